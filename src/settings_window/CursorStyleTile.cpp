/*
 * Implements one choice in a radio-like group as a checkable button that paints itself. Mouse,
 * arrow keys, Enter and assistive technology all end in the clicked signal, which calls select and
 * changes no selection itself. The owner answers through setSelected(), which sets m_isSelected,
 * the state that painting and accessibility read. Pen width arrives by setPenWidth() and takes
 * effect when the preview is next painted.
 */
#include "CursorStyleTile.h"

#include "FormStyle.h"
#include "overlay/CursorArt.h"
#include "overlay/SystemColors.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quillo {

namespace {
constexpr int spacing = 6;
constexpr int checkSize = 12;
constexpr int checkSpacing = 3;
constexpr qreal cornerRadius = 8;
constexpr double previewScale = 1.6;
} // namespace

namespace {

// The tiles are a choice of one: assistive technology hears radio buttons, checked when
// selected, that are pressed to choose.
class TileAccessible final : public QAccessibleWidget {
public:
    explicit TileAccessible(CursorStyleTile* tile)
        : QAccessibleWidget(tile, QAccessible::RadioButton,
                            CursorStyleTile::displayName(tile->style))
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // Read from isSelected(), not isChecked(), because a click flips the button's checked
        // state for a moment.
        s.checked = tile()->isSelected();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return CursorStyleTile::displayName(tile()->style);
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override
    {
        // click() takes the same path as the mouse, so the choice still passes through select.
        if (actionName == pressAction())
            tile()->click();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    CursorStyleTile* tile() const { return static_cast<CursorStyleTile*>(widget()); }
};

QAccessibleInterface* tileAccessibleFactory(const QString& className, QObject* object)
{
    // Qt asks with a class name and accepts null as "not mine", going on to other factories. The
    // name check is also what makes the cast here and the one in tile() valid.
    if (className == QLatin1String(CursorStyleTile::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new TileAccessible(static_cast<CursorStyleTile*>(object));
    return nullptr;
}

} // namespace

CursorStyleTile::CursorStyleTile(AppConfig::CursorStyle style_, QWidget* parent)
    : QAbstractButton(parent), style(style_)
{
    // The static's initialiser runs once, with the first tile built, so the factory is in place
    // before that tile can be queried.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(tileAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setFont(form::captionFont());
    // Needed by setSelected(): setChecked() does nothing on a button that is not checkable.
    setCheckable(true);
    setAccessibleName(displayName(style));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The selection follows the settings, not the click.
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Qt has already flipped the checked state when clicked arrives, so a click on the
        // selected tile would leave it unchecked. Restore it before select runs, since that may
        // call setSelected() with the new value.
        setChecked(m_isSelected);
        if (auto callback = select)
            callback();
    });
}

QString CursorStyleTile::displayName(AppConfig::CursorStyle style)
{
    switch (style) {
    case AppConfig::CursorStyle::whiteRingDot:
        return QStringLiteral("白环点");
    case AppConfig::CursorStyle::solidDot:
        return QStringLiteral("实心圆点");
    case AppConfig::CursorStyle::crosshair:
        return QStringLiteral("细十字");
    case AppConfig::CursorStyle::softRing:
        return QStringLiteral("柔光圆环");
    case AppConfig::CursorStyle::pencilOutline:
        return QStringLiteral("铅笔轮廓");
    }
    // Reached only by a value outside the enum. With no default label, compilers can warn when a
    // new style lacks a name.
    return {};
}

void CursorStyleTile::setPenWidth(double penWidth)
{
    if (m_penWidth == penWidth)
        return;
    m_penWidth = penWidth;
    update();
}

void CursorStyleTile::setSelected(bool selected)
{
    // Compare before the assignment below; afterwards the old value is gone and no change could be
    // reported.
    const bool changed = selected != m_isSelected;
    m_isSelected = selected;
    setChecked(selected);
    update();
    if (changed && QAccessible::isActive()) {
        QAccessible::State state;
        // The event carries which state bits changed, not their new values, so checked is set on
        // deselection too.
        state.checked = true;
        QAccessibleStateChangeEvent event(this, state);
        QAccessible::updateAccessibility(&event);
    }
}

void CursorStyleTile::keyPressEvent(QKeyEvent* event)
{
    // The arrows go through the choices, as in any group of radio buttons.
    const int key = event->key();
    const int step = (key == Qt::Key_Right || key == Qt::Key_Down) ? 1
                     : (key == Qt::Key_Left || key == Qt::Key_Up)  ? -1
                                                                   : 0;
    // Arrow keys from the numeric keypad carry KeypadModifier, so that one is ignored. With
    // another modifier held, the key goes on to the base class.
    if (step != 0 && !(event->modifiers() & ~Qt::KeypadModifier) && parentWidget()) {
        const QList<CursorStyleTile*> tiles =
            parentWidget()->findChildren<CursorStyleTile*>(Qt::FindDirectChildrenOnly);
        const qsizetype at = tiles.indexOf(this);
        if (at >= 0 && tiles.size() > 1) {
            // Adding the size keeps the sum from going negative. With five tiles, Left on the
            // first gives (0 - 1 + 5) % 5 = 4, the last, and Right on the last gives (4 + 1 + 5) %
            // 5 = 0.
            CursorStyleTile* next = tiles.at((at + step + tiles.size()) % tiles.size());
            // Focus moves along with the choice, so the next arrow key starts from the new tile.
            next->setFocus(Qt::TabFocusReason);
            next->click();
            event->accept();
            return;
        }
    }
    // Space presses a button already; Enter does too, as in the rest of the form.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CursorStyleTile::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    // The focus ring is painted from hasFocus(), so gaining or losing focus needs a repaint.
    update();
}

void CursorStyleTile::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

QImage CursorStyleTile::previewImage(qreal dpr) const
{
    // Asked for anew at each call; the tile keeps no image that a new pen width or pixel ratio
    // would make stale.
    return CursorArt::forStyle(style, colors::systemRed(), m_penWidth, 1, dpr)
        .preview(previewScale, dpr);
}

int CursorStyleTile::captionHeight() const
{
    // At least the check mark's size, so the mark fits beside a small font and selecting a tile
    // does not change its height.
    return std::max(QFontMetrics(font()).height(), checkSize);
}

QSize CursorStyleTile::sizeHint() const
{
    // With a font 15 high this is 64 + 6 + 15 = 85.
    return {80, boxHeight + spacing + captionHeight()};
}

QSize CursorStyleTile::minimumSizeHint() const
{
    return {56, boxHeight + spacing + captionHeight()};
}

void CursorStyleTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF box(0, 0, width(), boxHeight);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.33f, 0.39f, 0.48f));
    gradient.setColorAt(1, QColor::fromRgbF(0.55f, 0.62f, 0.71f));
    p.fillPath(shape, gradient);

    const QImage preview = previewImage(devicePixelRatioF());
    // The image's size is in device pixels, the painter's in logical ones: at ratio 2, an image 96
    // wide is drawn 48 wide.
    const QSizeF previewSize = QSizeF(preview.size()) / preview.devicePixelRatio();
    p.drawImage(QRectF(box.center() - QPointF(previewSize.width() / 2, previewSize.height() / 2),
                       previewSize),
                preview);

    // Inner borders: the stroke stays inside the box.
    if (m_isSelected) {
        // A stroke is centred on its path, so the path moves in by half the width, 1.25. The
        // radius shrinks equally, from 8 to 6.75, to keep the corners parallel to the box.
        const qreal w = 2.5;
        QPainterPath border;
        border.addRoundedRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), cornerRadius - w / 2,
                              cornerRadius - w / 2);
        p.strokePath(border, QPen(colors::controlAccent(), w));
    } else {
        QPainterPath border;
        border.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                              cornerRadius - 0.5);
        p.strokePath(border, QPen(colors::withAlpha(colors::label(), 0.12), 1));
    }

    const QFontMetrics metrics(font());
    const int captionTop = boxHeight + spacing;
    const int captionH = captionHeight();
    // The check mark and its gap take 15 from the caption: a selected tile 80 wide leaves 65 for
    // the name. Narrower than 15 would go negative, hence the clamp at 0 below.
    const int available = width() - (m_isSelected ? checkSize + checkSpacing : 0);
    const QString name =
        metrics.elidedText(displayName(style), Qt::ElideRight, std::max(0, available));
    const int nameWidth = metrics.horizontalAdvance(name);
    const int total = nameWidth + (m_isSelected ? checkSize + checkSpacing : 0);
    // Mark and name are centred as one block. In a selected tile 100 wide with a name of 45, total
    // is 60, the mark starts at 20 and the text at 35.
    int x = (width() - total) / 2;
    if (m_isSelected) {
        const QPixmap check =
            form::checkmarkCircle(colors::controlAccent(), checkSize, devicePixelRatioF());
        p.drawPixmap(QPointF(x, captionTop + (captionH - checkSize) / 2.0), check);
        x += checkSize + checkSpacing;
    }
    p.setPen(m_isSelected ? colors::label() : colors::secondaryLabel());
    p.drawText(QRect(x, captionTop, nameWidth + 1, captionH),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);

    if (hasFocus()) {
        // The keyboard's place: a ring round the caption, apart from the selection's
        // border on the box, so a focused selected tile shows both.
        const QRectF ring =
            QRectF((width() - total) / 2.0 - 4, captionTop - 2, total + 8, captionH + 2)
                .adjusted(0.75, 0.75, -0.75, -0.75);
        // The inset of 0.75 is half the pen, which keeps the stroke within the ring's rectangle. A
        // radius of half the height makes the ends round.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colors::controlAccent(), 1.5));
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

} // namespace quillo
