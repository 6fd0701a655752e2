#pragma once

#include <QColor>

namespace quillo::colors {

// Named system colours with light and dark values, picked by the palette's lightness.
QColor systemRed();
QColor systemBlue();
QColor systemYellow();
QColor systemGreen();
QColor systemOrange();
QColor systemPurple();

// Control colours from the application palette.
QColor windowBackground();
QColor controlBackground();
QColor separator();
QColor selectedControl();
QColor controlAccent();
QColor label();
// The text colour at reduced emphasis, at least 4.5:1 against the window and the controls'
// background in any palette.
QColor secondaryLabel();
// The edge of a field or a box, at least 3:1 against those backgrounds.
QColor controlBorder();

// WCAG's relative luminance and contrast ratio (1 to 21).
double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);

// The colour with its alpha replaced.
QColor withAlpha(QColor color, double alpha);

bool isDarkAppearance();

} // namespace quillo::colors
