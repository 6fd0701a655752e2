#pragma once

#include "settings/AppConfig.h"

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QPointF>
#include <QSizeF>

namespace quillo {

// A drawn cursor: a small vector drawing rendered at the display's pixel ratio, with the
// point that clicks. Nothing is cached; every call draws anew.
struct CursorArt {
    QImage image;    // rendered at devicePixelRatio, image.devicePixelRatio() set
    QSizeF size;     // in points (28x28, 30x30, ...)
    QPointF hotSpot; // top-left origin, points

    static CursorArt whiteRingDot(double diameter, qreal dpr = 1);
    static CursorArt solidDot(const QColor& c, double diameter, double alpha, qreal dpr = 1);
    static CursorArt crosshair(const QColor& c, double diameter, double alpha, qreal dpr = 1);
    static CursorArt softRing(const QColor& c, double diameter, double alpha, qreal dpr = 1);
    static CursorArt pencilOutline(qreal dpr = 1);
    static CursorArt laser(const QColor& c, double diameter, qreal dpr = 1);
    static CursorArt forStyle(AppConfig::CursorStyle style, const QColor& c, double diameter,
                              double alpha, qreal dpr = 1);

    // The art stretched into an image `scale` times its size.
    QImage preview(double scale, qreal dpr = 1) const;
    QCursor cursor() const;

    // Diameters of the drawn shapes for a size input, after their limits.
    static double whiteRingDiameter(double diameter);
    static double solidDotDiameter(double diameter);
    static double crosshairDotDiameter(double diameter);
    static double softRingDiameter(double diameter);
    static double laserDiameter(double diameter);
};

} // namespace quillo
