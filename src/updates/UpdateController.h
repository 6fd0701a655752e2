#pragma once

#include "Updater.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillo {

// The application's one contact with the updater. It sets the updater up when Quillo runs
// from a bundle that declares an update feed, and has scheduled findings announced gently
// (through `availableVersion`) while Quillo is not in immediate focus.
class UpdateController final : public QObject, public updater::UserDriverDelegate {
    Q_OBJECT
public:
    using UpdaterFactory = std::function<std::unique_ptr<updater::UpdaterControlling>(
        bool startingUpdater, updater::UpdaterDelegate* updaterDelegate,
        updater::UserDriverDelegate* userDriverDelegate)>;

    UpdateController();
    // Builds the updater through `makeController` instead of the standard one.
    explicit UpdateController(const UpdaterFactory& makeController);
    ~UpdateController() override;

    std::function<void()> onAvailableUpdateChange;
    // Whether an annotation is shown: then a scheduled finding is only ever a reminder.
    std::function<bool()> isAnnotating;

    const std::optional<QString>& availableVersion() const { return m_availableVersion; }
    bool hasController() const { return m_controller != nullptr; }
    updater::UpdaterControlling* controller() const { return m_controller.get(); }

    // A user-initiated check; does nothing without an updater.
    void checkForUpdates();

    // The bundle's version text, "dev" when there is none.
    static QString currentVersion();

    bool supportsGentleScheduledUpdateReminders() const override;
    bool shouldHandleShowingScheduledUpdate(const updater::UpdateItem& update,
                                            bool immediateFocus) override;
    void willHandleShowingUpdate(bool handleShowingUpdate, const updater::UpdateItem& update,
                                 const updater::UserUpdateState& state) override;
    void didReceiveUserAttention(const updater::UpdateItem& update) override;
    void willFinishUpdateSession() override;

private:
    void clearAvailableVersion();

    std::optional<QString> m_availableVersion;
    std::unique_ptr<updater::UpdaterControlling> m_controller;
};

} // namespace quillo
