#include "CanvasInkLayer.h"

#include <QPainter>

#include <cmath>

namespace quillo {

void CanvasInkLayer::ensure(QSize size, qreal devicePixelRatio)
{
    if (size == m_size && devicePixelRatio == m_dpr && !m_image.isNull())
        return;
    m_size = size;
    m_dpr = devicePixelRatio;
    const QSize pixels(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(size.height() * devicePixelRatio)));
    m_image = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(devicePixelRatio);
    m_valid = false;
}

void CanvasInkLayer::clear()
{
    m_image.fill(Qt::transparent);
    m_held = 0;
    m_stale = QRegion();
    m_valid = true;
}

void CanvasInkLayer::strokeRemoved(qsizetype index, const QList<QRectF>& pieces)
{
    if (!m_valid || index >= m_held)
        return;
    --m_held;
    for (const QRectF& piece : pieces)
        m_stale += piece.toAlignedRect();
    // Past a point, one rectangle redrawn whole costs less than clipping to the pieces.
    if (m_stale.rectCount() > 512)
        m_stale = m_stale.boundingRect();
}

void CanvasInkLayer::sync(const QList<InkStroke>& strokes)
{
    if (m_image.isNull())
        return;
    if (!m_valid) {
        clear();
    } else if (!m_stale.isEmpty()) {
        const QRegion area = m_stale & QRect(QPoint(0, 0), m_size);
        m_stale = QRegion();
        paintStrokes(strokes, 0, m_held, &area);
    }
    qsizetype end = m_held;
    while (end < strokes.size() && !strokes[end].isLaser())
        ++end;
    if (end > m_held) {
        paintStrokes(strokes, m_held, end, nullptr);
        m_held = end;
    }
}

void CanvasInkLayer::paintStrokes(const QList<InkStroke>& strokes, qsizetype from, qsizetype to,
                                  const QRegion* clip)
{
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF bounds(QPointF(0, 0), QSizeF(m_size));
    QList<QRectF> within;
    if (clip) {
        painter.setClipRegion(*clip);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : *clip)
            painter.fillRect(r, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        bounds = clip->boundingRect();
        for (const QRect& r : *clip)
            within.append(r);
    }
    for (qsizetype i = from; i < to; ++i) {
        const InkStroke& stroke = strokes[i];
        if (clip && !stroke.paintBounds().intersects(bounds))
            continue;
        stroke.draw(painter, 0, {}, within);
    }
}

void CanvasInkLayer::paint(QPainter& painter) const
{
    painter.drawImage(QPointF(0, 0), m_image);
}

} // namespace quillo
