#pragma once

#include <QString>
#include <QUrl>

namespace quillo::updater {

// What a feed announces about one release.
struct UpdateItem {
    QString displayVersionString; // as the feed writes it, shown to the user
    QUrl releasePage;             // already checked: https, or http on loopback
    QString notes;                // plain text, may be empty
    QString date;                 // as the feed writes it, may be empty
};

struct UserUpdateState {
    // Quillo only tells users about releases; nothing is ever downloaded.
    enum class Stage { notDownloaded };
    Stage stage = Stage::notDownloaded;
    bool userInitiated = false;
};

// Hooks into the updater's own decisions. Quillo needs none; the parameter keeps the
// updater's construction in the usual three-argument form.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
};

// How the application wants updates presented. Called on the main thread.
class UserDriverDelegate {
public:
    virtual ~UserDriverDelegate() = default;
    // Whether the application can announce a scheduled update gently itself.
    virtual bool supportsGentleScheduledUpdateReminders() const = 0;
    // Asked for a scheduled check's update when gentle reminders are supported: true lets
    // the updater open its own window, false leaves the announcement to the application.
    virtual bool shouldHandleShowingScheduledUpdate(const UpdateItem& update,
                                                    bool immediateFocus) = 0;
    // Told once the updater has decided whether it shows `update` itself.
    virtual void willHandleShowingUpdate(bool handleShowingUpdate, const UpdateItem& update,
                                         const UserUpdateState& state) = 0;
    // The user is now looking at `update` (they asked for it).
    virtual void didReceiveUserAttention(const UpdateItem& update) = 0;
    // The current update session (a check and whatever it showed) is ending.
    virtual void willFinishUpdateSession() = 0;
};

// The ready-made controller the application holds.
class UpdaterControlling {
public:
    virtual ~UpdaterControlling() = default;
    // A check the user asked for: its outcome is always shown in a window.
    virtual void checkForUpdates() = 0;
};

} // namespace quillo::updater
