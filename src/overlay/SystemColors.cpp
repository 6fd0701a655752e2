#include "SystemColors.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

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
namespace {

// `fg` laid over `bg` at opacity `t`, as an opaque colour.
QColor mixed(const QColor& fg, const QColor& bg, double t)
{
    return QColor::fromRgbF(static_cast<float>(fg.redF() * t + bg.redF() * (1 - t)),
                            static_cast<float>(fg.greenF() * t + bg.greenF() * (1 - t)),
                            static_cast<float>(fg.blueF() * t + bg.blueF() * (1 - t)));
}

// The text colour taken towards the backgrounds it stands on (the window and the form's
// cards), as far as it keeps `wanted` contrast against both. Palettes' placeholder and
// disabled roles are often far fainter, unreadably so in dark themes.
QColor reducedEmphasis(double startOpacity, double wanted)
{
    const QColor text = label();
    const QColor window = windowBackground();
    const QColor base = controlBackground();
    const QColor behind = mixed(window, base, 0.5);
    for (double t = startOpacity; t < 1.0; t += 0.02) {
        const QColor candidate = mixed(text, behind, t);
        if (std::min(contrastRatio(candidate, window), contrastRatio(candidate, base)) >= wanted)
            return candidate;
    }
    return text;
}

} // namespace

QColor secondaryLabel()
{
    // 4.5:1 is the least for body text; a little more leaves room for antialiasing.
    return reducedEmphasis(0.6, 4.7);
}

QColor controlBorder()
{
    // A control's edge must stay visible against its own fill and what is around it.
    return reducedEmphasis(0.3, 3.0);
}

double relativeLuminance(const QColor& color)
{
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

} // namespace quillo::colors
