#pragma once

#include "InkStroke.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QRegion>

class QPainter;

namespace quillo {

// Committed ink, rendered once into an image so that painting the canvas does not cost
// more as strokes pile up. It holds the leading ink strokes of the canvas's list (up to
// the first laser stroke, which is painted live with its fading opacity), in order, so
// compositing it onto a cleared target gives exactly the pixels of drawing them directly.
class CanvasInkLayer {
public:
    // Size in points and the device pixel ratio; a change drops the contents.
    void ensure(QSize size, qreal devicePixelRatio);
    // Forget everything: the next sync renders all strokes again.
    void invalidate() { m_valid = false; }
    // Empty, with nothing pending.
    void clear();
    // The stroke at `index` of the list was removed; `pieces` cover what it painted.
    void strokeRemoved(qsizetype index, const QList<QRectF>& pieces);
    // Brings the image up to date with `strokes`: repaints removed areas, then appends
    // every ink stroke that directly follows the ones already held.
    void sync(const QList<InkStroke>& strokes);
    // Strokes [0, heldCount()) of the list are in the image.
    qsizetype heldCount() const { return m_held; }
    bool isValid() const { return m_valid; }
    const QImage& image() const { return m_image; }
    // Composites the layer where it meets `area` (points).
    void paint(QPainter& painter, const QRegion& area) const;
    // Indices, in order, of the held strokes whose paint may reach `area` (their pieces
    // meet it); the others certainly do not.
    QList<qsizetype> heldNear(const QRectF& area) const;

    // Rebuilds and repairs are painted in square tiles of this many device pixels, side by
    // side on the thread pool.
    static constexpr int tileSize = 256;
    // Repairs after a removal, in smaller ones: their clip follows the removed pieces.
    static constexpr int repairTileSize = 128;

private:
    void paintStrokes(const QList<InkStroke>& strokes, qsizetype from, qsizetype to);
    void rebuild(const QList<InkStroke>& strokes, qsizetype end);
    void repaintStale(const QList<InkStroke>& strokes, const QRegion& area,
                      const QList<QRectF>& pieces);
    QRect deviceRect(const QRectF& r) const;
    QRectF logicalRect(const QRect& device) const;
    QRect tileRect(int column, int row) const;
    void markInked(const QList<QRectF>& pieces);

    // A spatial index of the held strokes: their pieces, by cells of the canvas. Serial
    // numbers follow the list order, so a stroke's index is found by its serial.
    struct Entry {
        quint64 serial = 0;
        QList<QRectF> pieces;
    };
    void indexAppend(QList<QRectF> pieces);
    void indexRemove(qsizetype index);
    template <typename F> static void forCells(const QRectF& r, F&& f);
    // Calls f(index, entry), in list order, for each held stroke among `serials` (sorted
    // and made unique here).
    template <typename F> void forHeld(QList<quint64>& serials, F&& f) const;
    QList<Entry> m_entries; // one per held stroke, in list order
    QHash<quint64, QList<quint64>> m_cells;
    quint64 m_nextSerial = 0;

    QImage m_image;
    QSize m_size;
    qreal m_dpr = 0;
    qsizetype m_held = 0;
    bool m_valid = false;
    // Device pixels that may hold ink; the rest of the image is transparent. A fresh image
    // is all zeroes, mapped by the kernel only where it is touched, and a clear or a
    // rebuild touches only what was inked.
    QRegion m_inked;
    mutable QRegion m_inkedPoints; // the same in points, rounded outward
    mutable bool m_inkedPointsDirty = true;
    QRegion m_stale; // areas whose strokes changed: cleared and repainted at the next sync
    QList<QRectF> m_stalePieces; // the same, as the pieces of the strokes that went
};

} // namespace quillo
