#include "CanvasView.h"

#include "SnapshotFolder.h"
#include "platform/Platform.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include <cmath>

Q_LOGGING_CATEGORY(lcSnapshot, "quillo.snapshot", QtWarningMsg)

namespace quillo {

namespace {

// Writes `data` to a new file named for `when`; never replaces an existing file, even one
// that appears between choosing the name and creating it.
bool writeNewSnapshotFile(const QString& folder, const QDateTime& when, const QByteArray& data)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = uniqueSnapshotPath(folder, when);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                continue; // taken meanwhile: the next name
            qCDebug(lcSnapshot) << "cannot create" << path << file.errorString();
            return false;
        }
        if (file.write(data) != data.size() || !file.flush()) {
            qCDebug(lcSnapshot) << "cannot write" << path << file.errorString();
            file.close();
            file.remove(); // no truncated picture left behind
            return false;
        }
        file.close();
        return true;
    }
    return false;
}

void showOverlayAgain(QWidget* window, CanvasView* canvas)
{
    window->show();
    window->raise();
    if (QWindow* handle = window->windowHandle())
        platform::current().overlayStacking().raiseAndFocus(handle);
    if (canvas)
        canvas->setFocus(Qt::OtherFocusReason);
}

void saveCapturedSnapshot(QWidget* window, CanvasView* canvas, const QRect& g,
                          const platform::SnapshotCapture& result)
{
    if (!result.image || result.image->isNull()) {
        if (!result.problem.isEmpty()) {
            qCInfo(lcSnapshot).noquote() << "not taken:" << result.problem;
            if (canvas && canvas->onSnapshotProblem)
                canvas->onSnapshotProblem(result.problem);
        }
        showOverlayAgain(window, canvas);
        return;
    }
    const QImage& image = *result.image;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        showOverlayAgain(window, canvas);
        return;
    }
    const QString folder = snapshotFolder();
    QDir().mkpath(folder);
    writeNewSnapshotFile(folder, platform::current().clock().currentDateTime(), png);
    platform::current().clipboard().setImage(image, g.size());
    showOverlayAgain(window, canvas);
}

// What a capture hands back when it is done.
struct SnapshotContinuation {
    QPointer<QWidget> window;
    QPointer<CanvasView> canvas;
    QRect g;
    void operator()(const platform::SnapshotCapture& result) const
    {
        if (QWidget* w = window.data())
            saveCapturedSnapshot(w, canvas.data(), g, result);
    }
};

// The capture may take a while (a desktop portal); the overlay stays hidden until it is
// done, whichever way.
void captureSnapshot(QWidget* window, CanvasView* canvas, const QRect& g)
{
    platform::current().screenCapture().captureSnapshot(
        g, SnapshotContinuation{QPointer<QWidget>(window), QPointer<CanvasView>(canvas), g});
}

} // namespace

void CanvasView::beginSnapshotSelection()
{
    tool = CanvasTool::snapshotTool();
    setPointerMode(false);
    setWindowIgnoresMouseEvents(false);
    refreshCursor();
}

void CanvasView::drawSnapshotSelection(QPainter& painter)
{
    if (!snapshotRect)
        return;
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.25f));
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(*snapshotRect, Qt::transparent);
    painter.restore();
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9f), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(*snapshotRect);
}

void CanvasView::saveSnapshot(const QRectF& selection)
{
    QWidget* w = hostWindow();
    if (!w)
        return;
    const QPointF origin = mapToGlobal(QPointF(0, 0));
    const QRectF globalF(origin + selection.topLeft(), selection.size());
    const QRect g(static_cast<int>(std::lround(globalF.x())),
                  static_cast<int>(std::lround(globalF.y())),
                  static_cast<int>(std::lround(globalF.width())),
                  static_cast<int>(std::lround(globalF.height())));
    w->hide();

    QPointer<QWidget> window(w);
    QPointer<CanvasView> canvas(this);
    // Long enough for the compositor to take the overlay off the screen.
    platform::current().timers().singleShot(0.15, w, [window, canvas, g] {
        if (window)
            captureSnapshot(window, canvas, g);
    });
}

} // namespace quillo
