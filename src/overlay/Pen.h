#pragma once

#include "SystemColors.h"

#include <QColor>
#include <QList>

namespace quillo {

// The colour, width (points) and opacity of a line of ink.
struct Pen {
    QColor color;
    double width = 1;
    double alpha = 1;

    bool operator==(const Pen&) const = default;

    // The six pens the canvas starts from: four inks and two translucent highlighters.
    static const QList<Pen>& basePalette()
    {
        static const QList<Pen> palette = {
            {colors::systemRed(), 3, 1.0},      {colors::systemBlue(), 7, 1.0},
            {colors::systemYellow(), 8, 1.0},   {colors::systemGreen(), 7, 1.0},
            {colors::systemOrange(), 22, 0.45}, {colors::systemPurple(), 22, 0.45},
        };
        return palette;
    }
};

} // namespace quillo
