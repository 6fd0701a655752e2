/*
 * Draws the floating toolbar as a single widget and turns clicks on it into calls on the canvas.
 * The label strings tie it together: each label gets an item with a rectangle and an action, and
 * the hover, press and flash states are stored as labels, so they stay valid when the items are
 * rebuilt. Painting and pressing both lay the items out afresh from the current size. A press
 * stores the button's action, and the release runs it only when it lands on that same button.
 */
#include "PointerToolbarView.h"

#include "CanvasView.h"
#include "SystemColors.h"
#include "ToolbarLayout.h"
#include "platform/Platform.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr double buttonHeight = 38;
constexpr double gap = 6;
// One row needs 8 + 38 + 8 = 54 points, which is PointerToolbarView::height, so these values have
// to change together.
constexpr double margin = 8;
const QString swatchPrefix = QStringLiteral("pen:");

bool isSwatch(const QString& label)
{
    return label.startsWith(swatchPrefix);
}

// The text after "pen:" as a decimal number; empty or not a number means 0.
int swatchIndex(const QString& label)
{
    bool ok = false;
    const int index = label.mid(swatchPrefix.size()).toInt(&ok, 10);
    return ok ? index : 0;
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& c)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, c);
}

// The stroke is centred on the outline, so half of `width` falls outside `r`; callers inset the
// rectangle to make room for it.
void strokeRounded(QPainter& p, const QRectF& r, double radius, const QColor& c, double width)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.strokePath(path, QPen(c, width));
}

} // namespace

PointerToolbarView::PointerToolbarView(CanvasView* canvas, QWidget* parent)
    : QWidget(parent), m_canvas(canvas)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    // Hover without a pressed button and without being the active window.
    setMouseTracking(true);
    // mouseMoveEvent() tracks the hovered button and repaints only when it changes; WA_Hover would
    // add a repaint on every enter and leave.
    setAttribute(Qt::WA_Hover, false);
    const QSize size = preferredSize();
    setGeometry(0, 0, size.width(), size.height());
}

CanvasView* PointerToolbarView::canvas() const
{
    return m_canvas;
}

// A label is both the drawn text and the button's key. action() compares these exact strings, so a
// text changed only here gives a button that does nothing, and two equal labels would share their
// pressed and hovered look.
QStringList PointerToolbarView::labels()
{
    return {QStringLiteral("1 画笔"), QStringLiteral("pen:0"),  QStringLiteral("pen:1"),
            QStringLiteral("pen:2"),  QStringLiteral("pen:3"),  QStringLiteral("pen:4"),
            QStringLiteral("pen:5"),  QStringLiteral("↓"),      QStringLiteral("↑"),
            QStringLiteral("2 橡皮"), QStringLiteral("3 撤销"), QStringLiteral("4 清空"),
            QStringLiteral("5 截图"), QStringLiteral("6 隐藏"), QStringLiteral("8 激光"),
            QStringLiteral("完成")};
}

// Several rows need both a row too wide for `in` and a height of at least 2 * 38 + 6 + 2 * 8 = 98.
// A lower panel keeps one row even when it is too wide: with a total of 900 in a width of 600, x
// starts at 600 - 900 - 8 = -308, so the left end is cut off and the last button stays visible.
QList<PointerToolbarView::Item> PointerToolbarView::layOut(const QRectF& in)
{
    const QStringList all = labels();
    double total = gap * double(all.size() - 1);
    QList<double> widths;
    for (const QString& label : all) {
        widths.push_back(buttonWidth(label));
        total += widths.back();
    }
    QList<Item> items;
    // A panel sized for more rows (a narrow screen): rows right-aligned within the margins.
    if (total + 2 * margin >= in.width() && in.height() >= 2 * buttonHeight + gap + 2 * margin) {
        const QList<QRectF> rects =
            layOutToolbarRows(widths, gap, buttonHeight, in.width() - 2 * margin,
                              in.right() - margin, in.bottom() - margin);
        for (qsizetype i = 0; i < all.size(); ++i)
            items.push_back({all[i], rects[i], action(all[i])});
        return items;
    }
    // Right-aligned with the margin when the row does not fit.
    double x = total + 2 * margin < in.width() ? margin : in.right() - total - margin;
    // The row stands `margin` above the bottom edge.
    const double y = in.bottom() - margin - buttonHeight;
    for (qsizetype i = 0; i < all.size(); ++i) {
        items.push_back({all[i], QRectF(x, y, widths[i], buttonHeight), action(all[i])});
        x += widths[i] + gap;
    }
    return items;
}

QSize PointerToolbarView::preferredSize(double maxWidth) const
{
    // Measuring only: the layout of the fixed labels does not depend on the view's state.
    auto* self = const_cast<PointerToolbarView*>(this);
    // At a height of 54 layOut() never breaks the row, and a row wider than 1200 is only shifted
    // left, so the united width is right either way.
    QRectF united;
    for (const Item& item : self->layOut(QRectF(0, 0, 1200, height)))
        united = united.isNull() ? item.rect : united.united(item.rect);
    const QSize oneRow(int(std::ceil(united.width() + 2 * margin)), int(height));
    if (oneRow.width() <= maxWidth)
        return oneRow;
    // Too wide for the screen: as many rows as keep it within `maxWidth`.
    QList<double> widths;
    for (const QString& label : labels())
        widths.push_back(buttonWidth(label));
    // Only the size of the united rows is used, so they are laid out against a right and bottom
    // edge of 0. The default infinite `maxWidth` never gets this far.
    QRectF rows;
    for (const QRectF& r :
         layOutToolbarRows(widths, gap, buttonHeight, maxWidth - 2 * margin, 0, 0))
        rows = rows.isNull() ? r : rows.united(r);
    return QSize(int(std::ceil(rows.width() + 2 * margin)),
                 int(std::ceil(rows.height() + 2 * margin)));
}

void PointerToolbarView::rebuildItems(const QRectF& in)
{
    m_items = layOut(in);
}

// Builds the click handler for a label without running it. Values such as the current pen or the
// ink's visibility are read from the canvas at the click, not when the items are laid out.
std::function<void()> PointerToolbarView::action(const QString& label)
{
    // Handlers are stored in items and in m_pendingAction, so they hold a guarded pointer that
    // turns null once the view is destroyed.
    const QPointer<PointerToolbarView> view(this);
    // Flash the button first; the canvas part runs only while view and canvas exist.
    auto withCanvas = [view, label](std::function<void(CanvasView&)> operation) {
        return [view, label, operation = std::move(operation)]() {
            PointerToolbarView* self = view.data();
            if (!self)
                return;
            self->flashButton(label);
            if (CanvasView* canvas = self->m_canvas.data())
                operation(*canvas);
        };
    };

    if (label == QStringLiteral("1 画笔"))
        return withCanvas([](CanvasView& c) { c.selectPen(c.currentPenIndex()); });
    if (isSwatch(label)) {
        const int index = swatchIndex(label);
        return withCanvas([index](CanvasView& c) { c.selectPen(index); });
    }
    if (label == QStringLiteral("↓") || label == QStringLiteral("↑")) {
        const bool thicker = label == QStringLiteral("↑");
        // The scale is a plain field of the canvas, so the cursor and the picture have to be
        // refreshed by hand after it changes.
        return withCanvas([thicker](CanvasView& c) {
            c.brushScale = thicker ? CanvasView::thickerBrushScale(c.brushScale)
                                   : CanvasView::thinnerBrushScale(c.brushScale);
            c.refreshCursor();
            c.update();
        });
    }
    if (label == QStringLiteral("2 橡皮"))
        return withCanvas([](CanvasView& c) { c.selectEraser(); });
    if (label == QStringLiteral("3 撤销"))
        return withCanvas([](CanvasView& c) { c.undo(); });
    if (label == QStringLiteral("4 清空"))
        return withCanvas([](CanvasView& c) { c.clearInk(); });
    if (label == QStringLiteral("5 截图"))
        return withCanvas([](CanvasView& c) { c.beginSnapshotSelection(); });
    if (label == QStringLiteral("6 隐藏"))
        return withCanvas([](CanvasView& c) {
            c.setInkVisible(!c.inkVisible());
            c.update();
        });
    if (label == QStringLiteral("8 激光"))
        return withCanvas([](CanvasView& c) { c.selectLaserPen(); });
    if (label == QStringLiteral("完成"))
        return withCanvas([](CanvasView& c) {
            // Dismissing may drop the canvas: run a copy.
            if (auto dismiss = c.onDismiss)
                dismiss();
        });
    // An unknown label gets a callable that does nothing, not even flash.
    return [] {
    };
}

void PointerToolbarView::flashButton(const QString& label)
{
    m_flashedLabel = label;
    update();
    const QPointer<PointerToolbarView> view(this);
    // The label check protects a newer flash: if A is flashed and then B within 0.14 seconds, A's
    // timer finds B stored and leaves it alone.
    platform::current().timers().singleShot(flashSeconds, this, [view, label] {
        PointerToolbarView* self = view.data();
        if (!self || self->m_flashedLabel != label)
            return;
        self->m_flashedLabel.reset();
        self->update();
    });
}

void PointerToolbarView::paintEvent(QPaintEvent*)
{
    // The rectangles used for hover and release are the ones painted here, so hit testing follows
    // a resize as soon as the widget is repainted.
    rebuildItems(QRectF(rect()));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    fillRounded(p, frame, 8, colors::withAlpha(colors::windowBackground(), 0.92));
    // The orange frame marks pointer mode.
    strokeRounded(p, frame, 8, colors::withAlpha(colors::systemOrange(), 0.85), 1.5);
    for (const Item& item : std::as_const(m_items))
        drawButton(p, item.label, item.rect);
}

void PointerToolbarView::drawButton(QPainter& p, const QString& title, const QRectF& rect)
{
    // Pressed and flashed look the same and win over hovered. The frame shrinks by 2 on each side,
    // but the hit area stays the full item rectangle.
    const bool pressed = m_pressedLabel == title || m_flashedLabel == title;
    const bool hovered = m_hoveredLabel == title;
    QRectF frame = rect;
    QColor fill;
    if (pressed) {
        frame = rect.adjusted(2, 2, -2, -2);
        fill = colors::withAlpha(colors::selectedControl(), 1.0);
    } else if (hovered) {
        fill = colors::withAlpha(colors::selectedControl(), 0.92);
    } else {
        fill = colors::withAlpha(colors::controlBackground(), 0.92);
    }
    fillRounded(p, frame, 6, fill);
    if (pressed || hovered)
        strokeRounded(p, frame.adjusted(0.5, 0.5, -0.5, -0.5), 6,
                      colors::withAlpha(colors::controlAccent(), 0.75), 1.5);

    if (isSwatch(title)) {
        const CanvasView* canvas = m_canvas.data();
        if (!canvas)
            return;
        const QList<Pen>& palette = canvas->penPalette();
        if (palette.isEmpty())
            return;
        // With a palette of four pens, "pen:5" is clamped to index 3 and shows the last pen's
        // colour.
        const int index = std::clamp(swatchIndex(title), 0, int(palette.size()) - 1);
        const Pen& pen = palette[index];
        p.setPen(Qt::NoPen);
        // A highlighter at opacity 0.45 is drawn at 0.75, so that its dot stays visible on the
        // button.
        p.setBrush(colors::withAlpha(pen.color, std::max(double(pen.alpha), 0.75)));
        p.drawEllipse(frame.adjusted(11, 11, -11, -11));
        return;
    }
    p.setFont(buttonFont());
    p.setPen(colors::label());
    const QFontMetricsF metrics(p.font());
    const QSizeF size(metrics.horizontalAdvance(title), metrics.height());
    const QRectF textRect(frame.center().x() - size.width() / 2,
                          frame.center().y() - size.height() / 2, size.width(), size.height());
    p.drawText(textRect, Qt::AlignCenter, title);
}

// Before the first layout there are no items, so nothing is hovered. The gaps between buttons also
// count as no button.
void PointerToolbarView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    std::optional<QString> hovered;
    for (const Item& item : std::as_const(m_items)) {
        if (item.rect.contains(at)) {
            hovered = item.label;
            break;
        }
    }
    if (hovered == m_hoveredLabel)
        return;
    m_hoveredLabel = hovered;
    update();
}

// Only the hover ends here; a button held down stays pressed until the release decides whether it
// counts.
void PointerToolbarView::leaveEvent(QEvent*)
{
    m_hoveredLabel.reset();
    update();
}

void PointerToolbarView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    // Laying out again makes the press hit the buttons at the widget's current size, even if no
    // paint has followed a resize.
    rebuildItems(QRectF(rect()));
    for (const Item& item : std::as_const(m_items)) {
        if (item.rect.contains(at)) {
            m_pressedLabel = item.label;
            m_pendingAction = item.action;
            update();
            return;
        }
    }
}

// Releasing elsewhere cancels the click. A press that hit no button left m_pressedLabel empty, so
// its release is ignored.
void PointerToolbarView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressedLabel)
        return;
    const QPointF at = event->position();
    bool counts = false;
    // A repaint during the press may have rebuilt the items, so the button is found again by its
    // label.
    for (const Item& item : std::as_const(m_items)) {
        if (item.label == *m_pressedLabel && item.rect.contains(at)) {
            counts = true;
            break;
        }
    }
    // The action is moved into a local and the press state cleared first, so no member has to be
    // touched after it has run.
    std::function<void()> pending = std::move(m_pendingAction);
    m_pendingAction = nullptr;
    m_pressedLabel.reset();
    update();
    // The action may end pointer mode and with it this view's panel.
    if (counts && pending)
        pending();
}

} // namespace quillo
