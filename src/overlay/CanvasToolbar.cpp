/*
 * Lays out, paints and runs the row of buttons at the bottom right of the canvas. A button's label
 * string is its identity throughout: it gives the width, the action, the drawn title or colour
 * dot, and the match for the highlights. Rectangles and actions are built on demand into one
 * shared list, which painting, hovering and the canvas's press handling all read, so what is drawn
 * and what can be hit agree. Hover, press and flash are each held as an optional label, and a
 * change to one repaints the buttons concerned rather than the whole toolbar.
 */
#include "CanvasView.h"
#include "ToolbarLayout.h"

#include "SystemColors.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace quillo {

namespace {

// The order here is the order given to the layout. Labels must stay distinct, since lookups stop
// at the first match, and a label changed here must change in toolbarAction too, or its button
// does nothing.
const QStringList& canvasToolbarLabels()
{
    static const QStringList labels = {
        QStringLiteral("1 画笔"), QStringLiteral("pen:0"),  QStringLiteral("pen:1"),
        QStringLiteral("pen:2"),  QStringLiteral("pen:3"),  QStringLiteral("pen:4"),
        QStringLiteral("pen:5"),  QStringLiteral("↓"),      QStringLiteral("↑"),
        QStringLiteral("2 橡皮"), QStringLiteral("3 撤销"), QStringLiteral("4 清空"),
        QStringLiteral("5 截图"), QStringLiteral("6 隐藏"), QStringLiteral("7 穿透"),
        QStringLiteral("8 激光"), QStringLiteral("完成"),
    };
    return labels;
}

bool isSwatch(const QString& label)
{
    return label.startsWith(QStringLiteral("pen:"));
}

// Expects a label that passed isSwatch: "pen:3" loses its first four characters and gives 3. A
// tail that is not a number gives 0, the first pen.
int swatchIndex(const QString& label)
{
    bool ok = false;
    const int index = label.mid(4).toInt(&ok, 10);
    return ok ? index : 0;
}

constexpr double buttonHeight = 38;
constexpr double gap = 6;
constexpr double margin = 24;

} // namespace

double CanvasView::toolbarLabelWidth(const QString& label)
{
    // Text widths depend on the font alone: measured once per label and font, for every
    // showing.
    static QHash<QString, double> widths;
    static QFont measuredWith;
    // Compared as fonts: the key, a long string, cost more than the rest of a repaint.
    const QFont font = toolbarFont();
    // The cache is shared by all canvases, so a change of font empties it whole: widths measured
    // with two fonts would not line up.
    if (widths.isEmpty() || font != measuredWith) {
        widths.clear();
        measuredWith = font;
    }
    auto it = widths.constFind(label);
    if (it != widths.constEnd())
        return *it;
    const double width = toolbarButtonWidth(label);
    widths.insert(label, width);
    return width;
}

// The 13-point semibold system font; a point is a device-independent pixel.
QFont toolbarFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

double toolbarButtonWidth(const QString& label)
{
    if (isSwatch(label) || label == QStringLiteral("↓") || label == QStringLiteral("↑"))
        return 38;
    const double textWidth = QFontMetricsF(toolbarFont()).horizontalAdvance(label);
    return std::max(std::ceil(textWidth + 24), 48.0);
}

// Nothing is laid out here: the next rebuild sees that the screen differs. The whole canvas is
// repainted because the toolbar leaves one place and appears in another.
void CanvasView::setToolbarScreen(const QRect& screen)
{
    toolbarScreen_ = screen;
    update();
}

void CanvasView::rebuildToolbarItems()
{
    // Asked for on every paint and pointer event; laid out anew only when what the layout
    // depends on has changed.
    const QFont font = toolbarFont();
    if (!toolbarItems.isEmpty() && m_toolbarLaidOut && m_toolbarLaidOut->size == size() &&
        m_toolbarLaidOut->screen == toolbarScreen_ && m_toolbarLaidOut->font == font)
        return;
    m_toolbarLaidOut = ToolbarLayoutInputs{size(), toolbarScreen_, font};
    const QStringList& labels = canvasToolbarLabels();
    QList<double> widths;
    widths.reserve(labels.size());
    for (const QString& label : labels)
        widths.append(toolbarLabelWidth(label));
    // One row 24 points above the bottom edge and 24 from the right; on a screen too
    // narrow for it, more rows with the same margins, so that every button stays usable.
    const QRect area = toolbarScreen_ ? *toolbarScreen_ & rect() : rect();
    // A screen that does not overlap the canvas leaves nothing to lay out in, so the whole canvas
    // serves instead.
    const QRect screen = area.isEmpty() ? rect() : area;
    // On a 1920 by 1080 screen at the origin, rows may be 1872 wide, end at x = 1896 and have
    // their lowest edge at y = 1056. The loop below relies on one rectangle per width, in the same
    // order.
    const QList<QRectF> rects = layOutToolbarRows(
        widths, gap, buttonHeight, screen.width() - 2 * margin,
        screen.x() + screen.width() - margin, screen.y() + screen.height() - margin);
    QList<ToolbarItem> items;
    items.reserve(labels.size());
    for (int i = 0; i < labels.size(); ++i)
        items.append({labels[i], rects[i], toolbarAction(labels[i], i)});
    toolbarItems = std::move(items);
}

// Turns a label into the function its button runs. The function is copied out of the list on a
// press and run on release, so it holds a guarded pointer and does nothing once the canvas is
// gone.
std::function<void()> CanvasView::toolbarAction(const QString& label, int index)
{
    Q_UNUSED(index);
    QPointer<CanvasView> self(this);
    auto guarded = [self](void (*act)(CanvasView&)) {
        return [self, act] {
            if (self)
                act(*self);
        };
    };
    if (isSwatch(label)) {
        const int i = swatchIndex(label);
        return [self, i] {
            if (self)
                self->selectPen(i);
        };
    }
    // The pen index survives a switch to the eraser or laser, so this goes back to the pen last
    // used.
    if (label == QStringLiteral("1 画笔"))
        return guarded([](CanvasView& c) { c.selectPen(c.currentPenIndex_); });
    if (label == QStringLiteral("↓"))
        return guarded([](CanvasView& c) { c.makeBrushThinner(); });
    if (label == QStringLiteral("↑"))
        return guarded([](CanvasView& c) { c.makeBrushThicker(); });
    if (label == QStringLiteral("2 橡皮"))
        return guarded([](CanvasView& c) { c.selectEraser(); });
    if (label == QStringLiteral("3 撤销"))
        return guarded([](CanvasView& c) { c.undo(); });
    if (label == QStringLiteral("4 清空"))
        return guarded([](CanvasView& c) { c.clearInk(); });
    if (label == QStringLiteral("5 截图"))
        return guarded([](CanvasView& c) { c.beginSnapshotSelection(); });
    if (label == QStringLiteral("6 隐藏"))
        return guarded([](CanvasView& c) { c.setInkVisible(!c.inkVisible_); });
    if (label == QStringLiteral("7 穿透"))
        return guarded([](CanvasView& c) { c.togglePointerMode(); });
    if (label == QStringLiteral("8 激光"))
        return guarded([](CanvasView& c) { c.selectLaserPen(); });
    if (label == QStringLiteral("完成"))
        return guarded([](CanvasView& c) {
            // Called through a copy: the callback may end the overlay, and the member must not be
            // destroyed while it runs.
            if (auto callback = c.onDismiss)
                callback();
        });
    return [] {
    };
}

// The 8 added on each side is the panel around the buttons. It must match drawToolbar, because
// callers use this rectangle to decide what to repaint.
QRectF CanvasView::toolbarFrame()
{
    rebuildToolbarItems();
    QRectF frame;
    for (const ToolbarItem& item : toolbarItems)
        frame = frame.united(item.rect);
    return frame.adjusted(-8, -8, 8, 8);
}

QRectF CanvasView::toolbarButtonRect(const QString& label)
{
    rebuildToolbarItems();
    for (const ToolbarItem& item : toolbarItems) {
        if (item.label == label)
            return item.rect;
    }
    return {};
}

// Takes an empty label so that callers can pass the previous highlight unchecked. The margin of 2
// covers the accent outline, which reaches a quarter point outside the button when hovered.
void CanvasView::repaintToolbarButton(const std::optional<QString>& label)
{
    if (!label)
        return;
    const QRectF r = toolbarButtonRect(*label);
    if (!r.isNull())
        requestRepaint(r.adjusted(-2, -2, 2, 2));
}

void CanvasView::drawToolbar(QPainter& painter)
{
    rebuildToolbarItems();
    // paintFromScratch calls this without looking at the pointer mode, so the check has to be here
    // as well.
    if (pointerMode_)
        return;
    QRectF frame;
    for (const ToolbarItem& item : std::as_const(toolbarItems))
        frame = frame.united(item.rect);
    frame.adjust(-8, -8, 8, 8);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors::withAlpha(colors::separator(), 0.75), 1));
    painter.setBrush(colors::withAlpha(colors::windowBackground(), 0.9));
    painter.drawRoundedRect(frame, 8, 8);
    for (const ToolbarItem& item : std::as_const(toolbarItems))
        drawButton(painter, item.label, item.rect);
}

void CanvasView::drawButton(QPainter& painter, const QString& title, const QRectF& rect)
{
    const bool pressed = pressedToolbarLabel == title;
    const bool hovered = hoveredToolbarLabel == title;
    const bool flashed = flashedToolbarLabel == title;

    QRectF frame = rect;
    QColor fill;
    // Press and flash win over hover and shrink the button by 2 on each side, so it looks pushed
    // in.
    if (pressed || flashed) {
        frame = rect.adjusted(2, 2, -2, -2);
        fill = colors::withAlpha(colors::selectedControl(), 1.0);
    } else if (hovered) {
        fill = colors::withAlpha(colors::selectedControl(), 0.98);
    } else {
        fill = colors::withAlpha(colors::controlBackground(), 0.9);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 6, 6);

    if (pressed || hovered || flashed) {
        painter.setPen(QPen(colors::withAlpha(colors::controlAccent(), 0.75), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

    if (isSwatch(title)) {
        const int i = swatchIndex(title);
        // A swatch beyond the end of the palette keeps its background but gets no dot.
        if (i < 0 || i >= penPalette_.size())
            return;
        const Pen& pen = penPalette_[i];
        painter.setPen(Qt::NoPen);
        // Raised to at least 0.75 so that a faint pen can still be told by its colour.
        painter.setBrush(colors::withAlpha(pen.color, std::max(pen.alpha, 0.75)));
        painter.drawEllipse(frame.adjusted(11, 11, -11, -11));
        return;
    }

    const QFont font = toolbarFont();
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(title);
    const double h = metrics.height();
    painter.setFont(font);
    painter.setPen(colors::label());
    // drawText takes the baseline, not the top: with the centre at 19, a height of 16 and an
    // ascent of 12, the text starts at 11 and its baseline is at 23.
    painter.drawText(
        QPointF(frame.center().x() - w / 2, frame.center().y() - h / 2 + metrics.ascent()), title);
}

// Without mouse tracking Qt reports moves only while a button is held, and hovering would go
// unnoticed. The area is a copy of the canvas rectangle, so it has to be set again after each
// resize.
void CanvasView::updateTrackingAreas()
{
    setMouseTracking(true);
    trackingArea = rect();
}

void CanvasView::updateHoveredButton(QPointF p)
{
    rebuildToolbarItems();
    std::optional<QString> hovered;
    for (const ToolbarItem& item : std::as_const(toolbarItems)) {
        if (item.rect.contains(p)) {
            hovered = item.label;
            break;
        }
    }
    // Moves within one button, or outside them all, end here without a repaint.
    if (hovered == hoveredToolbarLabel)
        return;
    const std::optional<QString> before = hoveredToolbarLabel;
    hoveredToolbarLabel = hovered;
    // The cursor depends on the hovered label, so this comes after the assignment: an arrow over a
    // button, the tool's own cursor elsewhere.
    refreshCursor();
    repaintToolbarButton(before);
    repaintToolbarButton(hovered);
}

void CanvasView::mouseExited()
{
    const std::optional<QString> before = hoveredToolbarLabel;
    hoveredToolbarLabel.reset();
    refreshCursor();
    repaintToolbarButton(before);
}

// Lights a button for 0.14 seconds without a press. One flash is held at a time, so the button lit
// before is repainted to lose its highlight.
void CanvasView::flashToolbarButton(const QString& label)
{
    const std::optional<QString> before = flashedToolbarLabel;
    flashedToolbarLabel = label;
    repaintToolbarButton(before);
    repaintToolbarButton(label);
    QPointer<CanvasView> self(this);
    platform::current().timers().singleShot(0.14, this, [self, label] {
        if (CanvasView* canvas = self.data())
            canvas->endFlash(label);
    });
}

// If undo flashes and then clear within 0.14 seconds, the first timer finds the clear label here
// and leaves it lit.
void CanvasView::endFlash(const QString& label)
{
    if (flashedToolbarLabel != label)
        return; // a later flash owns the highlight now
    flashedToolbarLabel.reset();
    repaintToolbarButton(label);
}

} // namespace quillo
