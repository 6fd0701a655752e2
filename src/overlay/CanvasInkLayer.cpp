#include "CanvasInkLayer.h"

#include <QPainter>

#include <algorithm>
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

namespace {

constexpr double cellSize = 128;

} // namespace

template <typename F> void CanvasInkLayer::forCells(const QRectF& r, F&& f)
{
    const auto x0 = static_cast<qint64>(std::floor(r.left() / cellSize));
    const auto x1 = static_cast<qint64>(std::floor(r.right() / cellSize));
    const auto y0 = static_cast<qint64>(std::floor(r.top() / cellSize));
    const auto y1 = static_cast<qint64>(std::floor(r.bottom() / cellSize));
    // A stroke far outside the canvas is kept in the cells at its edge, not in millions.
    auto clampCell = [](qint64 v) {
        return std::clamp<qint64>(v, -64, 1024);
    };
    for (qint64 y = clampCell(y0); y <= clampCell(y1); ++y)
        for (qint64 x = clampCell(x0); x <= clampCell(x1); ++x)
            f((static_cast<quint64>(static_cast<quint32>(y)) << 32) | static_cast<quint32>(x));
}

void CanvasInkLayer::indexAppend(const InkStroke& stroke)
{
    Entry entry{m_nextSerial++, stroke.paintPieces()};
    for (const QRectF& piece : std::as_const(entry.pieces))
        forCells(piece, [&](quint64 cell) {
            QList<quint64>& list = m_cells[cell];
            if (list.isEmpty() || list.last() != entry.serial)
                list.append(entry.serial);
        });
    m_entries.append(std::move(entry));
}

void CanvasInkLayer::indexRemove(qsizetype index)
{
    const Entry entry = m_entries.takeAt(index);
    for (const QRectF& piece : entry.pieces)
        forCells(piece, [&](quint64 cell) {
            auto it = m_cells.find(cell);
            if (it == m_cells.end())
                return;
            it->removeOne(entry.serial);
            if (it->isEmpty())
                m_cells.erase(it);
        });
}

QList<qsizetype> CanvasInkLayer::heldNear(const QRectF& area) const
{
    QList<quint64> serials;
    forCells(area, [&](quint64 cell) {
        auto it = m_cells.constFind(cell);
        if (it != m_cells.constEnd())
            serials.append(*it);
    });
    std::sort(serials.begin(), serials.end());
    serials.erase(std::unique(serials.begin(), serials.end()), serials.end());
    QList<qsizetype> indices;
    auto from = m_entries.cbegin();
    for (quint64 serial : std::as_const(serials)) {
        from = std::lower_bound(from, m_entries.cend(), serial,
                                [](const Entry& e, quint64 s) { return e.serial < s; });
        if (from == m_entries.cend())
            break;
        if (from->serial != serial)
            continue;
        if (std::any_of(from->pieces.cbegin(), from->pieces.cend(),
                        [&](const QRectF& piece) { return piece.intersects(area); }))
            indices.append(from - m_entries.cbegin());
    }
    return indices;
}

void CanvasInkLayer::clear()
{
    m_image.fill(Qt::transparent);
    m_held = 0;
    m_stale = QRegion();
    m_stalePieces.clear();
    m_entries.clear();
    m_cells.clear();
    m_valid = true;
}

void CanvasInkLayer::strokeRemoved(qsizetype index, const QList<QRectF>& pieces)
{
    if (!m_valid || index >= m_held)
        return;
    indexRemove(index);
    --m_held;
    for (const QRectF& piece : pieces)
        m_stale += piece.toAlignedRect();
    for (const QRectF& piece : pieces)
        m_stalePieces.append(QRectF(piece.toAlignedRect()));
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
        QList<QRectF> pieces = std::move(m_stalePieces);
        if (pieces.size() > 256 || m_stale.rectCount() == 1)
            pieces = {QRectF(area.boundingRect())};
        m_stale = QRegion();
        m_stalePieces.clear();
        repaintStale(strokes, area, pieces);
    }
    qsizetype end = m_held;
    while (end < strokes.size() && !strokes[end].isLaser())
        ++end;
    if (end > m_held) {
        paintStrokes(strokes, m_held, end, nullptr);
        for (qsizetype i = m_held; i < end; ++i)
            indexAppend(strokes[i]);
        m_held = end;
    }
}

void CanvasInkLayer::repaintStale(const QList<InkStroke>& strokes, const QRegion& area,
                                  const QList<QRectF>& pieces)
{
    // Only the strokes that the index finds near the pieces that went, each drawn once and
    // only along those pieces; no stroke of the pile is looked at unless it is close.
    QList<qsizetype> near;
    for (const QRectF& piece : pieces)
        near.append(heldNear(piece));
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());

    // Drawn unclipped into a picture of the area's bounds, then copied in through the area:
    // a many-sided clip would cost every stroke far more than its own pixels.
    const QRect bounds = area.boundingRect();
    QImage patch(bounds.size() * m_dpr, QImage::Format_ARGB32_Premultiplied);
    patch.setDevicePixelRatio(m_dpr);
    patch.fill(Qt::transparent);
    {
        QPainter painter(&patch);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-bounds.topLeft());
        for (qsizetype i : std::as_const(near))
            strokes[i].draw(painter, 0, {}, pieces);
    }
    QPainter painter(&m_image);
    painter.setClipRegion(area);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(bounds.topLeft(), patch);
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
