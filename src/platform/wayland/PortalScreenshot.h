#pragma once

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QDBusPendingCallWatcher;

namespace quillo::platform {
class Timer;
}

namespace quillo::platform::wayland {

// A picture of every screen from the desktop's Screenshot portal
// (org.freedesktop.portal.Screenshot on the session bus), the way a Wayland session lets an
// application see other applications' windows. Asks without a dialog first; a portal that
// refuses that is asked once more with its own dialog.
class PortalScreenshot final : public QObject {
    Q_OBJECT
public:
    struct Result {
        std::optional<QImage> image;
        QString problem; // for the user, when there is no image
    };

    // Seconds to wait for the portal's answer: without a dialog, and with one the user
    // works through.
    static constexpr double quietTimeout = 15;
    static constexpr double dialogTimeout = 120;

    explicit PortalScreenshot(QObject* parent = nullptr);
    ~PortalScreenshot() override;

    // Whether the session bus has the portal with its Screenshot interface. Asks the bus
    // (waiting a moment at most); the answer is kept.
    bool isAvailable();

    // `done` runs once, on the main thread. A request made while one is running fails.
    void take(std::function<void(Result)> done);

    // The text for a portal answer other than success (1 cancelled, 2 anything else).
    static QString problemForResponse(uint response);

    // Removes the portal's picture file once read, when it is one the portal wrote for a
    // request made at `requestedAt`: a file of our own user, with no other name, written
    // since. A file the user had (older, a link, someone else's) stays. Whether it went.
    static bool removePortalPicture(const QString& path, const QDateTime& requestedAt);

private Q_SLOTS:
    void handleResponse(uint response, const QVariantMap& results);
    void callFinished(QDBusPendingCallWatcher* watcher);

private:
    void request(bool interactive);
    void listen(const QString& path);
    void stopListening();
    void timedOut();
    void readPicture();
    void finish(Result result);

    std::function<void(Result)> m_done;
    QString m_requestPath;
    bool m_interactive = false;
    std::unique_ptr<platform::Timer> m_timeout;
    std::optional<bool> m_available;
    unsigned m_serial = 0;
    QString m_picturePath;
    QDateTime m_requestedAt;
    int m_readAttempts = 0;
};

} // namespace quillo::platform::wayland
