/*
 * Draws a short text as a rounded key cap sized to fit it. The constructor sets the font that
 * sizeHint() measures with and paintEvent() draws with, and the fixed size policy makes layouts
 * keep to that hint.
 */
#include "KeyCap.h"

#include "overlay/SystemColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

QFont capFont(QFont font)
{
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

constexpr qreal horizontalPadding = 6;
constexpr qreal cornerRadius = 5;

} // namespace

KeyCap::KeyCap(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    setFont(capFont(font()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize KeyCap::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Literal text: spaces inside "[  ]" count.
    const qreal textWidth = metrics.horizontalAdvance(m_text);
    // Text 8 wide needs 8 + 12 = 20 and gets the minimum of 24; text 30 wide gets 42. Rounding up
    // keeps a fraction of a pixel from being cut off.
    const int width = std::max(24, static_cast<int>(std::ceil(textWidth + 2 * horizontalPadding)));
    const int height = std::max(20, static_cast<int>(std::ceil(metrics.height())));
    return {width, height};
}

void KeyCap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = colors::label();
    // An inner border: the stroke lies inside the shape's edge.
    const QRectF outer = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(outer, cornerRadius, cornerRadius);
    p.fillPath(shape, colors::withAlpha(ink, 0.06));
    QPainterPath border;
    // Half the pen's width is taken off both the edges and the radius, so the stroke ends at the
    // fill's edge and the corners stay concentric.
    border.addRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                          cornerRadius - 0.5);
    p.strokePath(border, QPen(colors::withAlpha(ink, 0.18), 1));
    p.setPen(ink);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace quillo
