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

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSnapshot, "quillo.snapshot", QtWarningMsg)

namespace quillo {

namespace {

// Why a snapshot file could not be written, in the user's words.
QString failureReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EROFS:
        return QStringLiteral("文件夹是只读的");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入这个文件夹的权限");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件夹不存在，也无法创建");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Why `folder` is not a folder that can hold the picture, or nothing when it is one.
std::optional<QString> folderProblem(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink() && !info.exists())
        return QStringLiteral("文件夹的链接指向不存在的位置");
    if (info.exists() && !info.isDir())
        return QStringLiteral("那里有一个同名的文件，不是文件夹");
    if (!info.exists())
        return QStringLiteral("文件夹不存在，也无法创建");
    return std::nullopt;
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

// Writes `data` to a new file named for `when`; never replaces an existing file, even one
// that appears between choosing the name and creating it. Answers why it failed, or
// nothing when the picture is saved.
std::optional<QString> writeNewSnapshotFile(const QString& folder, const QDateTime& when,
                                            const QByteArray& data)
{
    if (auto problem = folderProblem(folder))
        return problem;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = uniqueSnapshotPath(folder, when);
        const QByteArray name = QFile::encodeName(path);
        const int fd =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue; // taken meanwhile: the next name
            const int error = errno;
            qCDebug(lcSnapshot) << "cannot create" << path << std::strerror(error);
            return failureReason(error);
        }
        bool written = writeAll(fd, data);
        int error = written ? 0 : errno;
        if (::close(fd) != 0 && written) {
            written = false;
            error = errno;
        }
        if (!written) {
            qCDebug(lcSnapshot) << "cannot write" << path << std::strerror(error);
            ::unlink(name.constData()); // no truncated picture left behind
            return failureReason(error);
        }
        return std::nullopt;
    }
    return QStringLiteral("找不到可用的文件名");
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
    auto tellUser = [canvas](const QString& message) {
        if (canvas && canvas->onSnapshotNotSaved)
            canvas->onSnapshotNotSaved(message);
    };
    if (!result.image || result.image->isNull()) {
        showOverlayAgain(window, canvas);
        // A capture that failed for a reason the user can act on (a desktop portal that is
        // missing or refused) is said; one that simply gave nothing is not.
        if (!result.problem.isEmpty()) {
            qCInfo(lcSnapshot).noquote() << "not taken:" << result.problem;
            tellUser(result.problem);
        }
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
    const std::optional<QString> failure =
        writeNewSnapshotFile(folder, platform::current().clock().currentDateTime(), png);
    platform::current().clipboard().setImage(image, g.size());
    showOverlayAgain(window, canvas);
    // A picture the user believes saved but is not must be said.
    if (failure)
        tellUser(snapshotNotSavedMessage(folder, *failure));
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
