#pragma once

#include "Updater.h"

#include "platform/TimerSource.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quillo::updater {

class FeedFetcher;
class UpdateWindow;

// Quillo's small update checker. It reads the feed address from the bundle information,
// checks it shortly after starting and then once a day, and on request. It tells the user
// about a release and offers its page; it never downloads or runs anything.
class StandardUpdaterController final : public QObject, public UpdaterControlling {
    Q_OBJECT
public:
    static constexpr double startDelaySeconds = 10;
    static constexpr double checkIntervalSeconds = 24 * 60 * 60;

    StandardUpdaterController(bool startingUpdater, UpdaterDelegate* updaterDelegate,
                              UserDriverDelegate* userDriverDelegate, QObject* parent = nullptr);
    ~StandardUpdaterController() override;

    // Starts the schedule (done by the constructor when `startingUpdater` is set).
    void startUpdater();
    void checkForUpdates() override;

    bool isChecking() const;
    // The window of the current session, if one is open.
    UpdateWindow* window() const;

    // Whether Quillo is in immediate focus; replaceable for tests.
    std::function<bool()> isInImmediateFocus;

private:
    void scheduledCheck();
    void handleScheduledResult(const std::variant<UpdateItem, QString>& outcome);
    void handleUserResult(const std::variant<UpdateItem, QString>& outcome);
    void fetchFeed(std::function<void(std::variant<UpdateItem, QString>)> done);
    void showUpdateWindow(const UpdateItem& update);
    UpdateWindow* ensureWindow();
    void openReleasePage();
    void endSession();

    [[maybe_unused]] UpdaterDelegate* m_updaterDelegate;
    UserDriverDelegate* m_userDriver;
    FeedFetcher* m_fetcher;
    std::unique_ptr<platform::Timer> m_schedule;
    bool m_started = false;
    // The check in progress was asked for by the user (its outcome gets a window).
    bool m_userCheckInProgress = false;
    // Found by a scheduled check and left to the application to announce.
    std::optional<UpdateItem> m_pendingUpdate;
    // The release the window currently offers.
    std::optional<UpdateItem> m_shownUpdate;
    QPointer<UpdateWindow> m_window;
};

} // namespace quillo::updater
