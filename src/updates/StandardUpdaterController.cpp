/*
 * Runs timed checks and checks the user asks for over one shared fetcher, with at most one window.
 * A timed check fails silently, and its find is either shown or, if the delegate prefers to remind
 * gently, held in m_pendingUpdate. A user's check opens the window straight away and reports its
 * outcome there. m_shownUpdate holds what the window offers, and m_userCheckInProgress tells whose
 * fetch is running. The window's closed signal ends the session, which clears both and informs the
 * delegate.
 */
#include "StandardUpdaterController.h"

#include "FeedFetcher.h"
#include "UpdateFeed.h"
#include "UpdateWindow.h"
#include "UpdatesLog.h"
#include "Version.h"
#include "platform/Platform.h"

#include <QGuiApplication>

namespace quillo::updater {

namespace {

// A build without a version counts as "dev", both in the comparison with the feed and in the
// window's text.
QString runningVersion()
{
    const auto& version = platform::current().bundleInfo().version;
    return version ? *version : QStringLiteral("dev");
}

} // namespace

StandardUpdaterController::StandardUpdaterController(bool startingUpdater,
                                                     UpdaterDelegate* updaterDelegate,
                                                     UserDriverDelegate* userDriverDelegate,
                                                     QObject* parent)
    : QObject(parent), isInImmediateFocus([] {
          return QGuiApplication::applicationState() == Qt::ApplicationActive;
      }),
      m_updaterDelegate(updaterDelegate), m_userDriver(userDriverDelegate),
      m_fetcher(new FeedFetcher(this))
{
    if (startingUpdater)
        startUpdater();
}

StandardUpdaterController::~StandardUpdaterController()
{
    // The delegate may already be half gone; a closing window must not reach it.
    m_userDriver = nullptr;
    // ensureWindow() creates the window without a parent, so nothing else deletes it when the
    // controller goes first.
    delete m_window;
}

void StandardUpdaterController::startUpdater()
{
    // A second call leaves the running schedule as it is.
    if (m_started)
        return;
    m_started = true;
    // The first check comes after the start delay, and the repeating interval is counted from that
    // moment, not from the launch.
    m_schedule = platform::current().timers().start(startDelaySeconds, false, this, [this] {
        m_schedule = platform::current().timers().start(checkIntervalSeconds, true, this,
                                                        [this] { scheduledCheck(); });
        scheduledCheck();
    });
}

UpdateWindow* StandardUpdaterController::window() const
{
    return m_window;
}

bool StandardUpdaterController::isChecking() const
{
    return m_fetcher->isBusy();
}

// Merges download and parse errors into one plain reason, so callers deal with two outcomes only.
// done can run before this returns, when the fetcher refuses the address.
void StandardUpdaterController::fetchFeed(
    std::function<void(std::variant<UpdateItem, QString>)> done)
{
    const auto& feed = platform::current().bundleInfo().updateFeed;
    // Strict mode leaves a malformed address invalid where Qt's default would try to repair it.
    const QUrl url(feed.value_or(QString()), QUrl::StrictMode);
    m_fetcher->fetch(url, [done = std::move(done)](FetchResult result) {
        if (auto* error = std::get_if<FetchError>(&result)) {
            done(error->reason);
            return;
        }
        FeedResult parsed = parseFeed(std::get<QByteArray>(result));
        if (auto* bad = std::get_if<FeedError>(&parsed))
            done(bad->reason);
        else
            done(std::get<UpdateItem>(parsed));
    });
}

void StandardUpdaterController::scheduledCheck()
{
    // Never interrupt a check or a window the user is dealing with.
    if (m_fetcher->isBusy() || m_window)
        return;
    fetchFeed([this](const std::variant<UpdateItem, QString>& outcome) {
        handleScheduledResult(outcome);
    });
}

void StandardUpdaterController::handleScheduledResult(
    const std::variant<UpdateItem, QString>& outcome)
{
    // Nobody asked for this check, so a failure is only logged, and an update already held back
    // stays pending.
    if (const auto* reason = std::get_if<QString>(&outcome)) {
        qCDebug(lcUpdates) << "scheduled check failed:" << *reason;
        return;
    }
    const UpdateItem& update = std::get<UpdateItem>(outcome);
    if (!isNewerVersion(update.displayVersionString, runningVersion())) {
        // A release withdrawn from the feed is no longer worth a reminder.
        if (m_pendingUpdate) {
            m_pendingUpdate.reset();
            if (m_userDriver)
                m_userDriver->willFinishUpdateSession();
        }
        return;
    }
    // Showing is the default; only a delegate that supports gentle reminders can decline. It is
    // told of the decision either way.
    bool handleShowing = true;
    if (m_userDriver && m_userDriver->supportsGentleScheduledUpdateReminders())
        handleShowing = m_userDriver->shouldHandleShowingScheduledUpdate(
            update, isInImmediateFocus && isInImmediateFocus());
    if (m_userDriver)
        m_userDriver->willHandleShowingUpdate(handleShowing, update, UserUpdateState{});
    // The update is either on show or pending, not both. A later find replaces the one held
    // before.
    if (handleShowing) {
        m_pendingUpdate.reset();
        showUpdateWindow(update);
    } else {
        m_pendingUpdate = update;
    }
}

void StandardUpdaterController::checkForUpdates()
{
    // The cases go from what is already known to what must be fetched: a held update, one on
    // display, a user's check under way. Only when none applies is a new request sent.
    if (m_pendingUpdate) {
        // The application has been reminding the user; show what it reminded of.
        const UpdateItem update = *m_pendingUpdate;
        // The local copy is needed because this reset destroys the value inside the optional.
        m_pendingUpdate.reset();
        showUpdateWindow(update);
        if (m_userDriver)
            m_userDriver->didReceiveUserAttention(update);
        return;
    }
    if (m_window && m_shownUpdate) {
        ensureWindow()->showUpdate(*m_shownUpdate, runningVersion());
        if (m_userDriver)
            m_userDriver->didReceiveUserAttention(*m_shownUpdate);
        return;
    }
    // Being busy is not enough, as the running fetch may be a timed one whose result would not be
    // reported in the window.
    if (m_fetcher->isBusy() && m_userCheckInProgress) {
        ensureWindow()->showChecking();
        return;
    }
    // Set before fetchFeed(), since a refused address calls handleUserResult() before that
    // returns; set afterwards, the flag would stay true with no check running. A timed check still
    // under way is replaced by the fetcher, and its callback never runs.
    m_userCheckInProgress = true;
    m_shownUpdate.reset();
    ensureWindow()->showChecking();
    fetchFeed(
        [this](const std::variant<UpdateItem, QString>& outcome) { handleUserResult(outcome); });
}

void StandardUpdaterController::handleUserResult(const std::variant<UpdateItem, QString>& outcome)
{
    // Cleared first, so closing the window from here on has no fetch to cancel.
    m_userCheckInProgress = false;
    if (const auto* reason = std::get_if<QString>(&outcome)) {
        ensureWindow()->showFailure(*reason);
        return;
    }
    const UpdateItem& update = std::get<UpdateItem>(outcome);
    if (!isNewerVersion(update.displayVersionString, runningVersion())) {
        ensureWindow()->showUpToDate(runningVersion());
        return;
    }
    // The delegate is only informed here and has no say: the user asked, so the result is shown.
    if (m_userDriver)
        m_userDriver->willHandleShowingUpdate(true, update, UserUpdateState{{}, true});
    showUpdateWindow(update);
}

void StandardUpdaterController::showUpdateWindow(const UpdateItem& update)
{
    m_shownUpdate = update;
    ensureWindow()->showUpdate(update, runningVersion());
}

UpdateWindow* StandardUpdaterController::ensureWindow()
{
    if (!m_window) {
        m_window = new UpdateWindow;
        // The window deletes itself on closing and endSession() clears the pointer, so the next
        // call builds a fresh one.
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_window, &UpdateWindow::closed, this, &StandardUpdaterController::endSession);
        connect(m_window, &UpdateWindow::openReleasePageRequested, this,
                &StandardUpdaterController::openReleasePage);
    }
    return m_window;
}

void StandardUpdaterController::openReleasePage()
{
    // The address comes from the feed, so it is checked before being passed to the system. This
    // has to happen before the window closes, because endSession() clears m_shownUpdate.
    if (m_shownUpdate && isAllowedUrl(m_shownUpdate->releasePage))
        platform::current().urlOpener().openUrl(m_shownUpdate->releasePage);
    if (m_window)
        m_window->close();
}

void StandardUpdaterController::endSession()
{
    // Cancelling drops the callback, so a late result cannot open a new window after the user has
    // closed this one. A timed fetch is left running.
    if (m_userCheckInProgress) {
        m_fetcher->cancel();
        m_userCheckInProgress = false;
    }
    m_shownUpdate.reset();
    m_window = nullptr;
    if (m_userDriver)
        m_userDriver->willFinishUpdateSession();
}

} // namespace quillo::updater
