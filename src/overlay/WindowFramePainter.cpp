#include "WindowFramePainter.h"

#include <QBackingStore>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformbackingstore.h>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

int floorTo(int v, int step)
{
    return (v >= 0 ? v / step : -((-v + step - 1) / step)) * step;
}

} // namespace

bool inSharedMapping(const void* p)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // Read whole: a file of /proc has no size, so it is always "at its end" beforehand.
    const QByteArray all = maps.readAll();
    const auto address = reinterpret_cast<quintptr>(p);
    // Each line: "start-end perms offset device inode path", perms like "rw-s".
    for (const QByteArray& line : all.split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash <= 0 || space <= dash || line.size() <= space + 4)
            continue;
        bool startOk = false;
        bool endOk = false;
        const quintptr start = line.first(dash).toULongLong(&startOk, 16);
        const quintptr end = line.sliced(dash + 1, space - dash - 1).toULongLong(&endOk, 16);
        if (startOk && endOk && address >= start && address < end)
            return line[space + 4] == 's';
    }
    return false;
}

QRect paintedPart(const QRect& area, qreal dpr, const QRect& image)
{
    // A painter fills a path over the whole of its device, whatever its clip lets through:
    // a few pixels of a line that passes through a frame would cost the whole line. So it
    // gets the part of the image the frame is in, a whole number of points from the
    // image's corner that is also a whole number of pixels: every coordinate then moves by
    // a whole pixel and is rasterized as on the whole image.
    int step = 0;
    for (int k = 1; k <= 8 && !step; ++k)
        step = k * dpr == std::round(k * dpr) ? k : 0;
    if (!step || area.isEmpty())
        return image;
    // A step further on each side for what the scaled clip rounds outward.
    const int left = std::max(floorTo(area.left(), step) - step, 0);
    const int top = std::max(floorTo(area.top(), step) - step, 0);
    const QRect part(QPoint(int(std::lround(left * dpr)), int(std::lround(top * dpr))),
                     QPoint(int(std::ceil((area.right() + 1 + step) * dpr)) - 1,
                            int(std::ceil((area.bottom() + 1 + step) * dpr)) - 1));
    return part & image;
}

void paintInPart(QImage& image, const QRegion& region, const std::function<void(QPainter&)>& paint)
{
    const qreal dpr = image.devicePixelRatio();
    const QRect part = paintedPart(region.boundingRect(), dpr, image.rect());
    if (part.isEmpty())
        return;
    QImage view(image.scanLine(part.y()) + qsizetype(part.x()) * (image.depth() / 8), part.width(),
                part.height(), image.bytesPerLine(), image.format());
    view.setDevicePixelRatio(dpr);
    QPainter painter(&view);
    // A whole number of points, and so exact.
    painter.translate(-QPointF(part.topLeft()) / dpr);
    paint(painter);
}

bool WindowFramePainter::present(QWidget& widget, const QRegion& region,
                                 const std::function<void(QPainter&)>& paint)
{
    // Where Qt's paint cycle does more than paint: on X11 the wait, above; offscreen, nothing
    // at all. Wayland's backing store must pick a free buffer in the cycle, and X11 without
    // shared memory (a remote display, an X server of another user) keeps a copy on the
    // server that the cycle updates; neither waits for the server, so their frames go
    // through Qt.
    static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    static const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    if ((!x11 && !offscreen) || region.isEmpty() || !widget.isVisible() || !widget.updatesEnabled())
        return false;
    QWidget* top = widget.window();
    QWindow* handle = top ? top->windowHandle() : nullptr;
    QBackingStore* store = top ? top->backingStore() : nullptr;
    if (!handle || !handle->isExposed() || !store || !store->handle() ||
        store->size() != top->size())
        return false;
    QPaintDevice* native = store->handle()->paintDevice();
    if (!native || native->devType() != QInternal::Image)
        return false;
    const QImage& image = *static_cast<const QImage*>(native);
    const qreal dpr = handle->devicePixelRatio();
    if (image.isNull() || image.size() != (QSizeF(top->size()) * dpr).toSize())
        return false; // Qt has not caught up with a resize or a change of scale yet
    if (x11) {
        if (image.constBits() != m_checkedBits || image.sizeInBytes() != m_checkedBytes) {
            m_checkedBits = image.constBits();
            m_checkedBytes = image.sizeInBytes();
            m_sharedWithServer = inSharedMapping(m_checkedBits);
        }
        if (!m_sharedWithServer)
            return false;
    }

    // Qt's cycle would first wait for the server to have read the last frame wherever this
    // one overlaps it. Nothing needs that: every pixel painted anew is in this frame's
    // upload too, so the server at worst reads a newer pixel a frame early. The painter
    // works on a view of the store's own pixels (no copy, and the store's image stays
    // unshared), scaled as Qt's would be.
    QImage view(const_cast<uchar*>(image.constBits()), image.width(), image.height(),
                image.bytesPerLine(), image.format());
    view.setDevicePixelRatio(dpr);
    const QPoint offset = widget.mapTo(top, QPoint());
    paintInPart(view, region.translated(offset), [&paint, offset](QPainter& painter) {
        painter.translate(offset);
        paint(painter);
    });
    store->flush(region.translated(offset), handle);
    return true;
}

} // namespace quillo
