/*
 * Draws mouse pointers as small vector pictures and turns them into cursors or preview images.
 * Each drawing function takes a transparent canvas with its hot spot from make(), limits the
 * requested diameter where it has one, and paints from back to front in points. The order of the
 * calls is therefore the stacking order, and the limits keep the shapes inside their fixed
 * canvases. forStyle() maps a configured style to one of these functions, laser excepted.
 * preview() and cursor() work from the finished pixels and never redraw the shape.
 */
#include "CursorArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// Replaces the colour's own alpha instead of multiplying it, so a translucent input colour does
// not thin the result further.
QColor at(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// A transparent image of `size` points at `dpr`, ready for antialiased drawing in points.
QImage blankImage(QSizeF size, qreal dpr)
{
    // Written as a negation so that NaN also falls back to 1; a plain dpr <= 0 would let it
    // through.
    if (!(dpr > 0))
        dpr = 1;
    // Rounded up so that a fractional ratio cuts nothing off: 30 points at 1.25 are 37.5 pixels,
    // which becomes 38.
    QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    // This makes a painter on the image work in points. It has to be set before the painter is
    // opened.
    image.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised pixels, and the shapes cover only part of them.
    image.fill(Qt::transparent);
    return image;
}

void beginPainting(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::NoPen);
}

QRectF centred(QSizeF size, double d)
{
    return QRectF(size.width() / 2 - d / 2, size.height() / 2 - d / 2, d, d);
}

// A negative g shrinks the rectangle, which the inner rims rely on.
QRectF grown(const QRectF& r, double g)
{
    return r.adjusted(-g, -g, g, g);
}

// The pen is centred on the edge of r, so half the width falls outside it: diameter 14 with width
// 1.5 reaches 7.75 from the centre.
void strokeOval(QPainter& p, const QRectF& r, const QColor& c, double width)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, width));
    p.drawEllipse(r);
}

void fillOval(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r);
}

CursorArt make(QSizeF size, QPointF hotSpot, qreal dpr)
{
    CursorArt art;
    art.size = size;
    art.hotSpot = hotSpot;
    art.image = blankImage(size, dpr);
    return art;
}

} // namespace

// An input of 6 gives 9.92; 4 would give 8.28 and is raised to 9, and 11 would give 14.02 and is
// held at 14.
double CursorArt::whiteRingDiameter(double d)
{
    return std::min(std::max(d * 0.82 + 5, 9.0), 14.0);
}

double CursorArt::solidDotDiameter(double d)
{
    return std::min(std::max(d * 0.9 + 2, 6.0), 12.0);
}

double CursorArt::crosshairDotDiameter(double d)
{
    return std::min(std::max(d * 0.38, 3.2), 7.0);
}

double CursorArt::softRingDiameter(double d)
{
    return std::min(std::max(d * 0.74 + 4, 9.0), 16.0);
}

// An input of 5 gives 8 and 10 gives 12, so only inputs between those change the size.
double CursorArt::laserDiameter(double d)
{
    return std::min(std::max(d * 0.8 + 4, 8.0), 12.0);
}

CursorArt CursorArt::whiteRingDot(double diameter, qreal dpr)
{
    CursorArt art = make(QSizeF(28, 28), QPointF(14, 14), dpr);
    const double D = whiteRingDiameter(diameter);
    const QRectF R = centred(art.size, D);
    QPainter p(&art.image);
    beginPainting(p);
    // The dark rim covers 0.2 to 1.4 points outside R. The white ring painted next reaches 0.75
    // outside and hides the overlap, leaving a thin dark edge that shows on light backgrounds.
    strokeOval(p, grown(R, 0.8), at(Qt::black, 0.2), 1.2);
    strokeOval(p, R, at(Qt::white, 0.98), 1.5);
    // The floor of 2.8 takes over for rings below 10: at 9 the factor alone would give 2.52.
    fillOval(p, centred(art.size, std::max(D * 0.28, 2.8)), at(Qt::white, 0.98));
    return art;
}

CursorArt CursorArt::solidDot(const QColor& c, double diameter, double alpha, qreal dpr)
{
    CursorArt art = make(QSizeF(28, 28), QPointF(14, 14), dpr);
    const QRectF R = centred(art.size, solidDotDiameter(diameter));
    QPainter p(&art.image);
    beginPainting(p);
    // The halo also lies under the disc, so with a low alpha the two blend there.
    fillOval(p, grown(R, 2.8), at(c, alpha * 0.25));
    fillOval(p, R, at(c, alpha));
    // The white rim ignores alpha, so the dot keeps a visible edge when its colour is faint.
    strokeOval(p, grown(R, -0.6), at(Qt::white, 0.95), 0.9);
    return art;
}

CursorArt CursorArt::crosshair(const QColor& c, double diameter, double alpha, qreal dpr)
{
    CursorArt art = make(QSizeF(30, 30), QPointF(15, 15), dpr);
    const double cx = art.size.width() / 2;
    const double cy = art.size.height() / 2;
    QPainterPath arms;
    arms.moveTo(cx - 11, cy);
    arms.lineTo(cx - 4.5, cy);
    arms.moveTo(cx + 4.5, cy);
    arms.lineTo(cx + 11, cy);
    arms.moveTo(cx, cy - 11);
    arms.lineTo(cx, cy - 4.5);
    arms.moveTo(cx, cy + 4.5);
    arms.lineTo(cx, cy + 11);
    QPainter p(&art.image);
    beginPainting(p);
    // The default square caps lengthen each arm by half a point at both ends: it covers 4 to 11.5
    // from the centre, still clear of the largest dot.
    p.strokePath(arms, QPen(at(c, alpha * 0.9), 1));
    fillOval(p, centred(art.size, crosshairDotDiameter(diameter)), at(Qt::white, 0.95));
    return art;
}

CursorArt CursorArt::softRing(const QColor& c, double diameter, double alpha, qreal dpr)
{
    CursorArt art = make(QSizeF(34, 34), QPointF(17, 17), dpr);
    const QRectF R = centred(art.size, softRingDiameter(diameter));
    QPainter p(&art.image);
    beginPainting(p);
    fillOval(p, grown(R, 4), at(c, alpha * 0.12));
    // Inside this oval both halos add up: at alpha 1 the coverage is 1 - 0.88 * 0.72, about 0.37,
    // against 0.12 in the outer band.
    fillOval(p, grown(R, 1.8), at(c, alpha * 0.28));
    strokeOval(p, R, at(Qt::white, 0.96), 1.3);
    return art;
}

CursorArt CursorArt::pencilOutline(qreal dpr)
{
    // The points are in the image's top-left space already: the tip (5, 6) is the hot spot.
    CursorArt art = make(QSizeF(32, 32), QPointF(5, 6), dpr);
    const QColor line = at(Qt::black, 0.96);
    const QColor fill = at(Qt::white, 0.98);

    QPainterPath body;
    body.moveTo(5, 6);
    body.lineTo(10.6, 11.3);
    body.lineTo(22.5, 23.3);
    body.cubicTo(24.1, 24.8, 25.1, 26.6, 24.8, 28.2);
    body.lineTo(20.4, 30.9);
    body.lineTo(8.5, 18.8);
    // Ending exactly on the start point closes the figure for the stroke as well as the fill.
    body.lineTo(5, 6);

    QPainterPath tipMarks;
    tipMarks.moveTo(9.8, 12.1);
    tipMarks.lineTo(13.7, 16);
    tipMarks.moveTo(8.3, 17.4);
    tipMarks.lineTo(12.8, 12.9);

    QPainterPath endMark;
    endMark.moveTo(20.8, 24);
    endMark.lineTo(24, 27.2);

    QPainterPath aboveTip;
    aboveTip.moveTo(7.7, 2.6);
    aboveTip.lineTo(11, 2.6);

    QPainter p(&art.image);
    beginPainting(p);
    // Filled before stroking, or the fill would cover the inner half of the 1.8 point outline.
    p.fillPath(body, fill);
    p.strokePath(body, QPen(line, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.strokePath(tipMarks, QPen(line, 1.45, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Open single segments: only the caps matter, joins keep the default.
    p.strokePath(endMark, QPen(line, 1.45, Qt::SolidLine, Qt::RoundCap));
    p.strokePath(aboveTip, QPen(line, 1.55, Qt::SolidLine, Qt::RoundCap));
    return art;
}

CursorArt CursorArt::laser(const QColor& c, double diameter, qreal dpr)
{
    CursorArt art = make(QSizeF(30, 30), QPointF(15, 15), dpr);
    const double D = laserDiameter(diameter);
    // The core follows the limited diameter: D = 12 gives 4.8, and the white centre below, cut by
    // 0.22 of that on each side, comes to about 2.7.
    const double k = D * 0.4;
    const QRectF R = centred(art.size, D);
    const QRectF K = centred(art.size, k);
    QPainter p(&art.image);
    beginPainting(p);
    fillOval(p, grown(R, 3.2), at(c, 0.18));
    strokeOval(p, R, at(c, 0.82), 1.1);
    // This ring covers 0.6 to 1.4 points inside R and the coloured one ends at 0.55, so they sit
    // side by side without mixing.
    strokeOval(p, grown(R, -1), at(Qt::white, 0.95), 0.8);
    fillOval(p, K, at(c, 0.98));
    fillOval(p, grown(K, -k * 0.22), at(Qt::white, 1));
    return art;
}

CursorArt CursorArt::forStyle(AppConfig::CursorStyle style, const QColor& c, double diameter,
                              double alpha, qreal dpr)
{
    switch (style) {
    case AppConfig::CursorStyle::whiteRingDot:
        return whiteRingDot(diameter, dpr);
    case AppConfig::CursorStyle::solidDot:
        return solidDot(c, diameter, alpha, dpr);
    case AppConfig::CursorStyle::crosshair:
        return crosshair(c, diameter, alpha, dpr);
    case AppConfig::CursorStyle::softRing:
        return softRing(c, diameter, alpha, dpr);
    case AppConfig::CursorStyle::pencilOutline:
        return pencilOutline(dpr);
    }
    // Reached only by a value outside the listed styles; it still yields a usable pointer.
    return whiteRingDot(diameter, dpr);
}

// Resamples the existing pixels, so enlarging softens them. Art made at ratio 1 has 28 pixels
// across; at scale 2 and dpr 2 they are spread over 112. Making the art at ratio scale * dpr
// supplies a source pixel for each target pixel.
QImage CursorArt::preview(double scale, qreal dpr) const
{
    const QSizeF target = size * scale;
    QImage out = blankImage(target, dpr);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.drawImage(QRectF(QPointF(0, 0), target), image);
    return out;
}

QCursor CursorArt::cursor() const
{
    // The image is drawn at the display's ratio, and the X server gets it pixel for pixel;
    // Qt 6.4 passes the hot spot on as given, not scaled by the pixmap's ratio, so it is
    // given in device pixels (at ratio 2 the ring's centre is at (28, 28), not (14, 14)).
    const qreal dpr = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    // Rounded because QCursor takes whole pixels: the pencil's (5, 6) at ratio 1.5 is (7.5, 9) and
    // becomes (8, 9).
    return QCursor(QPixmap::fromImage(image), int(std::lround(hotSpot.x() * dpr)),
                   int(std::lround(hotSpot.y() * dpr)));
}

} // namespace quillo
