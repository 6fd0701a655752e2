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
QColor secondaryLabel();

// The colour with its alpha replaced.
QColor withAlpha(QColor color, double alpha);

bool isDarkAppearance();

} // namespace quillo::colors
