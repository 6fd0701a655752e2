#pragma once

#include "CanvasViewProbe.h"
#include "platform/fake/FakePlatform.h"

#include <QApplication>
#include <QTabletEvent>
#include <QWidget>

namespace quillo {

// A canvas inside a host window that has a native handle, over fake platform services.
struct CanvasFixture {
    explicit CanvasFixture(QSize size = {1200, 800}, const AppConfig& config = {})
    {
        host.resize(size);
        canvas = new CanvasView(QRectF(QPointF(0, 0), QSizeF(size)), config, &host);
        host.winId();
    }

    // A committed ink stroke through `points` with the current tool.
    void draw(const QList<QPointF>& points)
    {
        CanvasViewProbe::down(*canvas, points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            CanvasViewProbe::drag(*canvas, points[i]);
        CanvasViewProbe::up(*canvas, points.last());
    }

    bool sendTablet(QEvent::Type type, QPointF pos, double pressure)
    {
        const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons =
            type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QTabletEvent event(type, QPointingDevice::primaryPointingDevice(), pos,
                           canvas->mapToGlobal(pos), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                           button, buttons);
        QApplication::sendEvent(canvas, &event);
        return event.isAccepted();
    }

    QList<InkStroke>& strokes() { return CanvasViewProbe::strokes(*canvas); }

    platform::fake::FakePlatform fp; // first: everything below uses it
    QWidget host;
    CanvasView* canvas = nullptr;
};

} // namespace quillo
