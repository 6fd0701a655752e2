#include "SystemColors.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace quillo::colors {

namespace {

QPalette palette()
{
    return QGuiApplication::palette();
}

QColor pick(QColor light, QColor dark)
{
    return isDarkAppearance() ? dark : light;
}

} // namespace

bool isDarkAppearance()
{
    return palette().color(QPalette::Window).lightnessF() < 0.5;
}

// The desktop-standard values of these named colours in light and dark appearance.
QColor systemRed()
{
    return pick(QColor(255, 59, 48), QColor(255, 69, 58));
}
QColor systemBlue()
{
    return pick(QColor(0, 122, 255), QColor(10, 132, 255));
}
QColor systemYellow()
{
    return pick(QColor(255, 204, 0), QColor(255, 214, 10));
}
QColor systemGreen()
{
    return pick(QColor(52, 199, 89), QColor(48, 209, 88));
}
QColor systemOrange()
{
    return pick(QColor(255, 149, 0), QColor(255, 159, 10));
}
QColor systemPurple()
{
    return pick(QColor(175, 82, 222), QColor(191, 90, 242));
}

QColor windowBackground()
{
    return palette().color(QPalette::Window);
}
QColor controlBackground()
{
    return palette().color(QPalette::Base);
}
QColor separator()
{
    return palette().color(QPalette::Mid);
}
QColor selectedControl()
{
    // A soft tint of the highlight, as selected (not focused) controls show it.
    QColor highlight = palette().color(QPalette::Highlight);
    QColor base = palette().color(QPalette::Base);
    return QColor::fromRgbF(base.redF() * 0.6f + highlight.redF() * 0.4f,
                            base.greenF() * 0.6f + highlight.greenF() * 0.4f,
                            base.blueF() * 0.6f + highlight.blueF() * 0.4f);
}
QColor controlAccent()
{
    return palette().color(QPalette::Highlight);
}
QColor label()
{
    return palette().color(QPalette::WindowText);
}
QColor secondaryLabel()
{
    return palette().color(QPalette::PlaceholderText);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

} // namespace quillo::colors
