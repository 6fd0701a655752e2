#include "UpdateController.h"

#include "StandardUpdaterController.h"
#include "platform/Platform.h"

namespace quillo {

namespace {

std::unique_ptr<updater::UpdaterControlling>
makeStandardController(bool startingUpdater, updater::UpdaterDelegate* updaterDelegate,
                       updater::UserDriverDelegate* userDriverDelegate)
{
    return std::make_unique<updater::StandardUpdaterController>(startingUpdater, updaterDelegate,
                                                                userDriverDelegate);
}

} // namespace

UpdateController::UpdateController() : UpdateController(makeStandardController)
{
}

UpdateController::UpdateController(const UpdaterFactory& makeController)
{
    const platform::BundleInfo& bundle = platform::current().bundleInfo();
    if (!bundle.isBundle)
        return;
    // Only the presence of the entry counts; a useless address makes checks fail visibly.
    if (!bundle.updateFeed.has_value())
        return;
    m_controller = makeController(true, nullptr, this);
}

UpdateController::~UpdateController()
{
    // The updater calls back into this object; it goes first.
    m_controller.reset();
}

void UpdateController::checkForUpdates()
{
    if (m_controller)
        m_controller->checkForUpdates();
}

QString UpdateController::currentVersion()
{
    const auto& version = platform::current().bundleInfo().version;
    return version ? *version : QStringLiteral("dev");
}

bool UpdateController::supportsGentleScheduledUpdateReminders() const
{
    return true;
}

bool UpdateController::shouldHandleShowingScheduledUpdate(const updater::UpdateItem&,
                                                          bool immediateFocus)
{
    // Over the overlay a window of its own would take the keys and the clicks meant for
    // the annotation: the user hears of it through the reminder and asks for it later.
    if (isAnnotating && isAnnotating())
        return false;
    return immediateFocus;
}

void UpdateController::willHandleShowingUpdate(bool handleShowingUpdate,
                                               const updater::UpdateItem& update,
                                               const updater::UserUpdateState&)
{
    if (handleShowingUpdate)
        return;
    const QString& version = update.displayVersionString;
    if (m_availableVersion == version)
        return;
    m_availableVersion = version;
    if (onAvailableUpdateChange)
        onAvailableUpdateChange();
}

void UpdateController::didReceiveUserAttention(const updater::UpdateItem&)
{
    clearAvailableVersion();
}

void UpdateController::willFinishUpdateSession()
{
    clearAvailableVersion();
}

void UpdateController::clearAvailableVersion()
{
    if (!m_availableVersion)
        return;
    m_availableVersion.reset();
    if (onAvailableUpdateChange)
        onAvailableUpdateChange();
}

} // namespace quillo
