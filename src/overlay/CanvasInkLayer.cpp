#include "CanvasInkLayer.h"

#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

#include <sys/mman.h>

namespace quillo {

namespace {

// A transparent image in anonymous memory of its own: its pages are zero and cost nothing
// until touched. The layer is as large as the screen (33 MB at 3840x2160) and ink covers
// little of it; filled at once, the first stroke of every showing paid for every page.
QImage zeroedImage(QSize pixels)
{
    constexpr auto format = QImage::Format_ARGB32_Premultiplied;
    const qsizetype bytesPerLine = qsizetype(pixels.width()) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(pixels.height());
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data != MAP_FAILED) {
        struct Mapping {
            void* data;
            size_t bytes;
        };
        auto* mapping = new Mapping{data, bytes};
        QImage image(
            static_cast<uchar*>(data), pixels.width(), pixels.height(), bytesPerLine, format,
            [](void* info) {
                auto* m = static_cast<Mapping*>(info);
                ::munmap(m->data, m->bytes);
                delete m;
            },
            mapping);
        if (!image.isNull())
            return image;
        ::munmap(data, bytes);
        delete mapping;
    }
    QImage image(pixels, format);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

void CanvasInkLayer::ensure(QSize size, qreal devicePixelRatio)
{
    if (size == m_size && devicePixelRatio == m_dpr && !m_image.isNull())
        return;
    m_size = size;
    m_dpr = devicePixelRatio;
    const QSize pixels(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(size.height() * devicePixelRatio)));
    m_image = QImage(); // the old pages go before the new ones are asked for
    m_image = zeroedImage(pixels.expandedTo(QSize(1, 1)));
    m_image.setDevicePixelRatio(devicePixelRatio);
    m_inked = QRegion();
    m_inkedPointsDirty = true;
    m_valid = false;
}

void CanvasInkLayer::markInked(const QList<QRectF>& pieces)
{
    for (const QRectF& piece : pieces)
        m_inked += deviceRect(piece).adjusted(-1, -1, 1, 1) & m_image.rect();
    if (m_inked.rectCount() > 256)
        m_inked = m_inked.boundingRect();
    m_inkedPointsDirty = true;
}

namespace {

constexpr double cellSize = 128;

// Runs job(0) .. job(count - 1) on the global thread pool, `meanwhile` on this thread, and
// waits for all of them. Qt's raster engine hands big span fills to that same pool unless
// it paints on one of the pool's threads: there a tile's fills stay whole, with no thread
// hand-offs per stroke. (Qt 6.4 uses the global pool for that; the GUI thread calls this,
// never a pool thread, which could wait for jobs queued behind itself.)
void runOnPool(qsizetype count, const std::function<void(qsizetype)>& job,
               const std::function<void()>& meanwhile = {})
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const auto workers = static_cast<int>(std::min<qsizetype>(count, pool->maxThreadCount()));
    if (workers <= 1) {
        for (qsizetype i = 0; i < count; ++i)
            job(i);
        if (meanwhile)
            meanwhile();
        return;
    }
    std::atomic<qsizetype> next;
    std::mutex mutex;
    std::condition_variable finished;
    int running = workers;
    // Released here and acquired by each worker's first take: what was set up before
    // is seen by the jobs.
    next.store(0, std::memory_order_release);
    for (int w = 0; w < workers; ++w)
        pool->start([&] {
            for (qsizetype i = next.fetch_add(1, std::memory_order_acq_rel); i < count;
                 i = next.fetch_add(1, std::memory_order_acq_rel))
                job(i);
            const std::lock_guard lock(mutex);
            if (--running == 0)
                finished.notify_one();
        });
    if (meanwhile)
        meanwhile();
    std::unique_lock lock(mutex);
    finished.wait(lock, [&running] { return running == 0; });
}

// A painter on the layer's pixels through an image of its own over the same memory, so
// that several threads can paint disjoint parts at once. `clip` (device pixels) is cleared;
// the painter then works in points, as one on the layer's image does.
struct Pixels {
    explicit Pixels(QImage& image) // on the owning thread: bits() may detach
        : bits(image.bits()), size(image.size()), bytesPerLine(image.bytesPerLine()),
          format(image.format())
    {
    }
    uchar* bits;
    QSize size;
    qsizetype bytesPerLine;
    QImage::Format format;
};

template <typename F>
void paintDevicePart(const Pixels& layer, qreal dpr, const QRegion& clip, F&& paint)
{
    QImage view(layer.bits, layer.size.width(), layer.size.height(), layer.bytesPerLine,
                layer.format);
    QPainter painter(&view);
    painter.setClipRegion(clip);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : clip)
        painter.fillRect(r, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.scale(dpr, dpr);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
}

} // namespace

QRect CanvasInkLayer::deviceRect(const QRectF& r) const
{
    return QRectF(r.x() * m_dpr, r.y() * m_dpr, r.width() * m_dpr, r.height() * m_dpr)
        .toAlignedRect();
}

QRectF CanvasInkLayer::logicalRect(const QRect& device) const
{
    // One point more on every side: what rounding could move in or out.
    return QRectF(device.x() / m_dpr - 1, device.y() / m_dpr - 1, device.width() / m_dpr + 2,
                  device.height() / m_dpr + 2);
}

QRect CanvasInkLayer::tileRect(int column, int row) const
{
    return QRect(column * tileSize, row * tileSize, tileSize, tileSize) & m_image.rect();
}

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

void CanvasInkLayer::indexAppend(QList<QRectF> pieces)
{
    Entry entry{m_nextSerial++, std::move(pieces)};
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
    QList<qsizetype> indices;
    forHeld(serials, [&](qsizetype i, const Entry& entry) {
        if (std::any_of(entry.pieces.cbegin(), entry.pieces.cend(),
                        [&](const QRectF& piece) { return piece.intersects(area); }))
            indices.append(i);
    });
    return indices;
}

template <typename F> void CanvasInkLayer::forHeld(QList<quint64>& serials, F&& f) const
{
    std::sort(serials.begin(), serials.end());
    serials.erase(std::unique(serials.begin(), serials.end()), serials.end());
    auto entry = m_entries.cbegin();
    for (quint64 serial : std::as_const(serials)) {
        entry = std::lower_bound(entry, m_entries.cend(), serial,
                                 [](const Entry& e, quint64 s) { return e.serial < s; });
        if (entry == m_entries.cend())
            break;
        if (entry->serial == serial)
            f(qsizetype(entry - m_entries.cbegin()), *entry);
    }
}

void CanvasInkLayer::clear()
{
    if (!m_inked.isEmpty()) {
        uchar* bits = m_image.bits();
        const qsizetype bytesPerLine = m_image.bytesPerLine();
        for (const QRect& r : std::as_const(m_inked))
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::memset(bits + y * bytesPerLine + qsizetype(r.left()) * 4, 0,
                            size_t(r.width()) * 4);
    }
    m_inked = QRegion();
    m_inkedPointsDirty = true;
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
    qsizetype end = m_valid ? m_held : 0;
    while (end < strokes.size() && !strokes[end].isLaser())
        ++end;
    if (!m_valid) {
        rebuild(strokes, end);
        return;
    }
    if (!m_stale.isEmpty()) {
        const QRegion area = m_stale & QRect(QPoint(0, 0), m_size);
        QList<QRectF> pieces = std::move(m_stalePieces);
        if (pieces.size() > 256 || m_stale.rectCount() == 1)
            pieces = {QRectF(area.boundingRect())};
        m_stale = QRegion();
        m_stalePieces.clear();
        repaintStale(strokes, area, pieces);
    }
    if (end > m_held) {
        paintStrokes(strokes, m_held, end);
        for (qsizetype i = m_held; i < end; ++i) {
            QList<QRectF> pieces = strokes[i].paintPieces();
            markInked(pieces);
            indexAppend(std::move(pieces));
        }
        m_held = end;
    }
}

void CanvasInkLayer::rebuild(const QList<InkStroke>& strokes, qsizetype end)
{
    m_held = 0;
    m_stale = QRegion();
    m_stalePieces.clear();
    m_entries.clear();
    m_cells.clear();
    m_valid = true;

    // Each tile gets, in order, the strokes whose pieces meet it, drawn along the segments
    // that can reach it: every stroke's outline is worked out about once in all.
    const int columns = (m_image.width() + tileSize - 1) / tileSize;
    const int rows = (m_image.height() + tileSize - 1) / tileSize;
    QList<QList<qsizetype>> onTile(qsizetype(columns) * rows);
    QList<QList<QRectF>> pieces;
    pieces.reserve(end);
    for (qsizetype i = 0; i < end; ++i) {
        pieces.append(strokes[i].paintPieces());
        for (const QRectF& piece : std::as_const(pieces.last())) {
            const QRect d = deviceRect(piece).adjusted(-1, -1, 1, 1) & m_image.rect();
            if (d.isEmpty())
                continue;
            for (int row = d.top() / tileSize; row <= d.bottom() / tileSize; ++row)
                for (int column = d.left() / tileSize; column <= d.right() / tileSize; ++column) {
                    QList<qsizetype>& list = onTile[qsizetype(row) * columns + column];
                    if (list.isEmpty() || list.last() != i)
                        list.append(i);
                }
        }
    }
    // Tiles with no ink, before or now, are transparent already. The busiest tiles first,
    // so that no long one is left for the end.
    QList<qsizetype> order;
    for (qsizetype t = 0; t < onTile.size(); ++t)
        if (!onTile[t].isEmpty() || m_inked.intersects(tileRect(static_cast<int>(t % columns),
                                                                static_cast<int>(t / columns))))
            order.append(t);
    m_inked = QRegion();
    m_inkedPointsDirty = true;
    std::stable_sort(order.begin(), order.end(), [&onTile](qsizetype a, qsizetype b) {
        return onTile[a].size() > onTile[b].size();
    });
    const Pixels pixels(m_image);
    runOnPool(
        order.size(),
        [&](qsizetype k) {
            const qsizetype t = order[k];
            const QRect tile =
                tileRect(static_cast<int>(t % columns), static_cast<int>(t / columns));
            const QList<QRectF> within = {logicalRect(tile)};
            paintDevicePart(pixels, m_dpr, QRegion(tile), [&](QPainter& painter) {
                for (qsizetype i : std::as_const(onTile[t]))
                    strokes[i].draw(painter, 0, {}, within);
            });
        },
        [&] {
            for (QList<QRectF>& p : pieces) {
                markInked(p);
                indexAppend(std::move(p));
            }
        });
    m_held = end;
}

void CanvasInkLayer::repaintStale(const QList<InkStroke>& strokes, const QRegion& area,
                                  const QList<QRectF>& pieces)
{
    // In device pixels, rounded outward: every pixel a removed stroke may have touched.
    QRegion device;
    for (const QRect& r : area)
        device += deviceRect(QRectF(r));
    device &= m_image.rect();
    const QRect bounds = device.boundingRect();
    if (bounds.isEmpty())
        return;

    // Small tiles, each clipped to its part of the area and painted at once: a clip of few
    // sides costs a stroke little. Each stroke is drawn only along the pieces that went.
    struct Job {
        QRegion clip;
        QRect bounds;
        QList<QRectF> within;
        QList<qsizetype> strokes;
    };
    constexpr int rt = repairTileSize;
    const int column0 = bounds.left() / rt, row0 = bounds.top() / rt;
    const int columns = bounds.right() / rt - column0 + 1;
    const int rows = bounds.bottom() / rt - row0 + 1;
    QList<Job> grid(qsizetype(columns) * rows);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            Job& job = grid[qsizetype(row) * columns + column];
            job.clip = device & QRect((column0 + column) * rt, (row0 + row) * rt, rt, rt);
            if (job.clip.isEmpty())
                continue;
            job.bounds = job.clip.boundingRect();
            const QRectF reach = logicalRect(job.bounds);
            for (const QRectF& piece : pieces)
                if (piece.intersects(reach))
                    job.within.append(piece.intersected(reach));
        }

    // Only the strokes that the index holds in the cells of the pieces that went are
    // looked at, each put into the tiles its own pieces meet, in list order.
    QList<quint64> cells;
    for (const QRectF& piece : pieces)
        forCells(piece.adjusted(-1, -1, 1, 1), [&cells](quint64 cell) { cells.append(cell); });
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    QList<quint64> serials;
    for (quint64 cell : std::as_const(cells)) {
        auto it = m_cells.constFind(cell);
        if (it != m_cells.constEnd())
            serials.append(*it);
    }
    forHeld(serials, [&](qsizetype i, const Entry& entry) {
        for (const QRectF& piece : entry.pieces) {
            const QRect d = deviceRect(piece).adjusted(-1, -1, 1, 1) & bounds;
            if (d.isEmpty())
                continue;
            for (int row = d.top() / rt; row <= d.bottom() / rt; ++row)
                for (int column = d.left() / rt; column <= d.right() / rt; ++column) {
                    Job& job = grid[qsizetype(row - row0) * columns + (column - column0)];
                    if (!job.clip.isEmpty() && job.bounds.intersects(d) &&
                        (job.strokes.isEmpty() || job.strokes.last() != i))
                        job.strokes.append(i);
                }
        }
    });
    // A tile in the thick of the ink would hold up the rest: it goes in quarters.
    qsizetype total = 0, busy = 0;
    for (const Job& job : std::as_const(grid))
        if (!job.clip.isEmpty()) {
            total += job.strokes.size();
            ++busy;
        }
    const qsizetype heavy = busy > 0 ? std::max<qsizetype>(2 * total / busy, 16) : 0;
    QList<Job> jobs;
    for (Job& job : grid) {
        if (job.clip.isEmpty())
            continue;
        if (job.strokes.size() <= heavy) {
            jobs.append(std::move(job));
            continue;
        }
        const int half = rt / 2;
        const QPoint origin(job.bounds.left() / rt * rt, job.bounds.top() / rt * rt);
        for (int quarter = 0; quarter < 4; ++quarter) {
            Job part;
            part.clip = job.clip & QRect(origin + QPoint(quarter % 2 * half, quarter / 2 * half),
                                         QSize(half, half));
            if (part.clip.isEmpty())
                continue;
            part.bounds = part.clip.boundingRect();
            const QRectF reach = logicalRect(part.bounds);
            for (const QRectF& piece : std::as_const(job.within))
                if (piece.intersects(reach))
                    part.within.append(piece.intersected(reach));
            for (qsizetype i : std::as_const(job.strokes)) {
                const QList<QRectF>& held = m_entries[i].pieces;
                if (std::any_of(held.cbegin(), held.cend(), [&](const QRectF& p) {
                        return part.bounds.intersects(deviceRect(p).adjusted(-1, -1, 1, 1));
                    }))
                    part.strokes.append(i);
            }
            jobs.append(std::move(part));
        }
    }
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
        return a.strokes.size() > b.strokes.size();
    });
    const Pixels pixels(m_image);
    runOnPool(jobs.size(), [&](qsizetype k) {
        const Job& job = jobs[k];
        paintDevicePart(pixels, m_dpr, job.clip, [&](QPainter& painter) {
            for (qsizetype i : job.strokes)
                strokes[i].draw(painter, 0, {}, job.within);
        });
    });
}

void CanvasInkLayer::paintStrokes(const QList<InkStroke>& strokes, qsizetype from, qsizetype to)
{
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = from; i < to; ++i)
        strokes[i].draw(painter, 0);
}

void CanvasInkLayer::paint(QPainter& painter, const QRegion& area) const
{
    // Only where ink may be: elsewhere the layer is transparent, compositing it there is
    // work for nothing, and its pages there have never been touched (each first read
    // would be a page fault, frame after frame on fresh ground).
    if (m_inkedPointsDirty) {
        m_inkedPoints = QRegion();
        for (const QRect& r : m_inked)
            m_inkedPoints += logicalRect(r).toAlignedRect();
        m_inkedPointsDirty = false;
    }
    const QRegion where = m_inkedPoints & area;
    if (where.isEmpty())
        return;
    painter.save();
    painter.setClipRegion(where, Qt::IntersectClip);
    painter.drawImage(QPointF(0, 0), m_image);
    painter.restore();
}

} // namespace quillo
