/*
 * Starts an AppDelegate on a fake platform and a fake tray, drives it with menu items, hot key
 * presses and settings changes, and checks the tray, windows, model and registrations that result.
 * A test writes settings and launch arguments first, then calls launch(), which builds the
 * delegate with a factory for the fake tray and runs applicationDidFinishLaunching(). init() and
 * cleanup() give each run its own home directory and platform. Work the delegate leaves to the
 * event loop is delivered by hand with sendPostedEvents(), so a test can look at the state before
 * and after it.
 */
#include "overlay/CanvasView.h"
#include "overlay/OverlayWindowController.h"
#include "platform/fake/FakePlatform.h"
#include "settings_window/ErrorRow.h"
#include "settings_window/MainView.h"
#include "settings_window/MainWindowController.h"
#include "settings_window/StatusHeader.h"
#include "shell/AppDelegate.h"
#include "shell/UserNotice.h"
#include "updates/UpdateController.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace quillo {
// Reads what the canvas holds, for checks the public interface does not answer.
struct CanvasViewProbe {
    // Returns a copy of the tool, so a value kept by a check stays as it was. config() below
    // returns a reference to the canvas's own settings, which must not be used after the canvas is
    // gone.
    static CanvasTool tool(const CanvasView& canvas) { return canvas.tool; }
    static const AppConfig& config(const CanvasView& canvas) { return canvas.config; }
};
} // namespace quillo

using namespace quillo;
using Policy = AppDelegate::ActivationPolicy;

namespace {

// Keeps what the delegate passes to the setters, for the tests to read back. The delegate owns the
// object, since the factory hands it over as a unique_ptr; the tests just hold a plain pointer to
// it.
class FakeTray final : public StatusTray {
public:
    bool isAvailable() const override { return available; }
    void setSymbol(const QString& name, const QIcon& image) override
    {
        symbol = name;
        icon = image;
    }
    void setToolTip(const QString& text) override { tip = text; }
    void setMenu(QMenu* m) override { currentMenu = m; }
    QString symbolName() const override { return symbol; }
    QString toolTip() const override { return tip; }
    QMenu* menu() const override { return currentMenu; }
    // Notes the message whether or not it counts as shown. The result decides where a notice ends
    // up: on false the delegate puts the text on the notice line of the settings window instead.
    bool showMessage(const QString& title, const QString& text) override
    {
        messages << title + QStringLiteral(": ") + text;
        return showsMessages;
    }

    // Changing this tells the delegate nothing by itself. A test that changes it after launch has
    // to call onAvailabilityChange() as well.
    bool available = true;
    bool showsMessages = true;
    QStringList messages;
    QString symbol;
    QIcon icon;
    QString tip;
    // Becomes null when the menu is destroyed, so menu() never returns a dangling pointer.
    QPointer<QMenu> currentMenu;
};

// One line per shown item: the title, the shortcut in brackets, "(off)" when disabled; "-"
// for a separator. The text in the shortcut column (after a tab) is written as "\t".
QStringList describe(const QMenu* menu)
{
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        // Hidden items are skipped before the separator check, so a hidden separator gives no "-"
        // either. The menu keeps its update entries hidden until there is an update, and this is
        // what keeps them out of the result.
        if (!action->isVisible())
            continue;
        if (action->isSeparator()) {
            lines << QStringLiteral("-");
            continue;
        }
        // The tab becomes a backslash and a "t", so an item with the text "开始标注", a tab and
        // "Shift+Super+G" reads "开始标注\tShift+Super+G". This tells a shortcut that is merely
        // written in the text from a real one, which appears in brackets.
        QString line = action->text().replace(u'\t', QStringLiteral("\\t"));
        if (!action->shortcut().isEmpty())
            line += QStringLiteral(" [") + action->shortcut().toString() + u']';
        if (!action->isEnabled())
            line += QStringLiteral(" (off)");
        lines << line;
    }
    return lines;
}

// The shown item of that title (the text before any shortcut column).
QAction* findItem(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        // Cutting at the tab lets a test find "开始标注" whatever hot key is shown beside it. Hidden
        // items do not match, so a null result also proves that an item is not shown.
        if (action->isVisible() && action->text().section(u'\t', 0, 0) == title)
            return action;
    }
    return nullptr;
}

QMenu* findMenu(QMenuBar* bar, const QString& title)
{
    for (QAction* action : bar->actions()) {
        // The whole text has to match, and the first match wins. The result is null when no menu
        // has that title.
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// The hot key's trip back through the event loop.
void deliverPosted()
{
    // Without a receiver or a type this delivers what is queued for all objects of the thread,
    // including events posted while it runs. Objects waiting after deleteLater() can stay pending,
    // so tests that need them gone send QEvent::DeferredDelete explicitly.
    QCoreApplication::sendPostedEvents();
}

QString versionItem()
{
    // Built from the running version, so the expected menu text needs no change when the version
    // number does.
    return QStringLiteral("版本 ") + UpdateController::currentVersion();
}

} // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT

private:
    // The delegate works on the platform and reads its settings from the home directory, so both
    // must exist before it starts and outlast it. cleanup() takes them down in that order.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<platform::fake::FakePlatform> m_fp;
    std::unique_ptr<AppDelegate> m_delegate;
    // Not owned. It is set when the factory runs and is valid as long as the delegate that holds
    // the tray; after m_delegate.reset() it must not be used until the next launch().
    FakeTray* m_tray = nullptr;
    // Read when the factory makes the tray, so it has an effect only if set before launch(). Later
    // changes go through the tray itself.
    bool m_trayAvailable = true;
    // Runs inside the factory, after m_tray is set but before the delegate has received the tray.
    // A test can use it to see how far the launch has come at that moment.
    std::function<void(AppDelegate&)> m_onTrayCreated;

    platform::fake::FakePlatform& fp() { return *m_fp; }
    FakeTray& tray() { return *m_tray; }

    // Settings on disk before the start, as a user left them.
    void writeSettings(const std::function<void(AppConfig&)>& edit)
    {
        // Starts from the default settings, so a test names just what differs. It has to run
        // before launch(), because the delegate picks the file up at its start, and it writes into
        // the temporary home set by init().
        AppConfig config;
        edit(config);
        config.save();
    }

    AppDelegate& launch()
    {
        // The factory uses m_delegate, which is assigned only when the constructor has returned.
        // This works because the tray is made during applicationDidFinishLaunching() and not in
        // the constructor.
        m_delegate = std::make_unique<AppDelegate>([this] {
            auto t = std::make_unique<FakeTray>();
            t->available = m_trayAvailable;
            // The plain pointer has to be taken before the unique_ptr is returned and the delegate
            // becomes the owner.
            m_tray = t.get();
            if (m_onTrayCreated)
                m_onTrayCreated(*m_delegate);
            return t;
        });
        m_delegate->applicationDidFinishLaunching();
        return *m_delegate;
    }

    void hotKey()
    {
        // A press alone does not toggle anything: the handler posts the toggle, and the delivery
        // carries it out. Tests that look at the state in between call the two steps separately.
        fp().hotKeyService.press();
        deliverPosted();
    }

    QAction* statusItem(const QString& title)
    {
        // Looks the item up afresh on each call, because its title changes with the state: "开始标注"
        // when idle, "结束标注" while drawing. The warning names the title that was not found, which a
        // null result would not show.
        QAction* action = tray().menu() ? findItem(tray().menu(), title) : nullptr;
        if (!action)
            qWarning() << "no status menu item" << title;
        return action;
    }

    void expectIdle()
    {
        // A failed check returns from this helper only. The test is marked as failed, but the
        // calling function goes on with its next line.
        QVERIFY(!m_delegate->overlay());
        QVERIFY(!m_delegate->model().isDrawing());
        // Symbol and tooltip are compared in full, so this holds only with the default hot key and
        // without an available update. Tests that change either check the tray themselves.
        QCOMPARE(tray().symbolName(), QStringLiteral("pencil.tip.crop.circle"));
        QCOMPARE(tray().toolTip(), QStringLiteral("Quillo - Shift+Super+G 开始标注"));
        QVERIFY(findItem(tray().menu(), QStringLiteral("开始标注")));
    }

    void expectDrawing()
    {
        QVERIFY(m_delegate->overlay());
        QVERIFY(m_delegate->overlay()->canvas());
        QVERIFY(m_delegate->model().isDrawing());
        // An available update would replace this symbol and tooltip even while drawing, so the
        // helper fits only when none is set.
        QCOMPARE(tray().symbolName(), QStringLiteral("pencil.tip.crop.circle.fill"));
        QCOMPARE(tray().toolTip(), QStringLiteral("Quillo - 正在标注"));
        QVERIFY(findItem(tray().menu(), QStringLiteral("结束标注")));
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        // Both variables point into the temporary directory before anything reads or saves
        // settings. Without them the tests would work on the settings of the user who runs them.
        qputenv("HOME", m_home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home->path() + QStringLiteral("/config")).toUtf8());
        m_fp = std::make_unique<platform::fake::FakePlatform>();
        // Qt Test uses one object for the whole run and calls init() before each test function and
        // each data row. What an earlier test left in these members has to be reset here.
        m_trayAvailable = true;
        m_onTrayCreated = nullptr;
        // The arguments are static and outlive the delegate. Without this reset, "--login-item"
        // from one test would keep the window closed in the next.
        AppDelegate::setLaunchArguments({QStringLiteral("quillo")});
    }

    void cleanup()
    {
        // The delegate goes first, while the platform it uses is still there, and takes the tray
        // with it. That is why m_tray is cleared right after.
        m_delegate.reset();
        m_tray = nullptr;
        // Controllers of ended annotations are deleted once control returns to the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_fp.reset();
        m_home.reset();
    }

    // The settings window hears, per feature, what a Wayland session gives; elsewhere nothing.
    void waylandNoticeFollowsTheSession()
    {
        launch();
        QVERIFY(!m_delegate->model().waylandNotice());
        // The delegate has to be gone before the session is changed, because the second launch()
        // must read the new values at its start. It also makes a new tray and replaces m_tray.
        m_delegate.reset();

        fp().sessionInfo.wayland.isWayland = true;
        fp().sessionInfo.wayland.snapshotPortal = false;
        fp().sessionInfo.wayland.virtualPointer = true;
        fp().hotKeyService.unavailable = QStringLiteral("Wayland 会话中无法使用全局快捷键");
        AppDelegate& d = launch();
        const auto notice = d.model().waylandNotice();
        QVERIFY(notice);
        QVERIFY(notice->contains(QStringLiteral("区域截图：不可用")));
        QVERIFY(notice->contains(QStringLiteral("激光笔滚动：X11 和 Wayland 应用都可以")));
        QVERIFY(notice->contains(QStringLiteral("quillo --toggle")));

        // A new combination is what the notice tells to bind.
        AppConfig config = d.model().config();
        // The key is stored as "K", but the command in the notice has it in lower case, hence "+k"
        // below.
        config.hotKey.key = QStringLiteral("K");
        d.model().setConfig(config);
        QVERIFY(d.model().waylandNotice()->contains(QStringLiteral("+k exec quillo --toggle")));
    }

    void launchRunsItsStepsInOrder()
    {
        struct AtTray {
            bool menuBuilt, callbacksSet, updatesMade, accessory, hotKeyTouched, windowMade;
        };
        // Empty until the tray is made, so the first check below also proves that the factory ran
        // at all. The values are copied at that moment, since everything they describe changes as
        // the launch goes on.
        std::optional<AtTray> atTray;
        m_onTrayCreated = [&](AppDelegate& d) {
            atTray = AtTray{d.pendingMainMenu() != nullptr,
                            d.model().configDidChange && d.model().recordingHotKeyDidChange,
                            d.updates() != nullptr,
                            d.activationPolicy() == Policy::accessory,
                            fp().hotKeyService.installCount > 0 ||
                                !fp().hotKeyService.registrations.empty(),
                            d.mainWindowController() != nullptr};
        };
        // The registration's outcome lands in the model: the handler is in place by then,
        // and the settings window is not open yet.
        std::optional<std::pair<int, bool>> atRegistration;
        AppDelegate* launching = nullptr;
        // launch() cannot be used here: the signal below must be connected after the delegate
        // exists and before applicationDidFinishLaunching() runs, and launch() does both in one
        // go.
        m_delegate = std::make_unique<AppDelegate>([&] {
            auto t = std::make_unique<FakeTray>();
            m_tray = t.get();
            m_onTrayCreated(*launching);
            return t;
        });
        launching = m_delegate.get();
        // The test needs this signal even though the registration succeeds and the error stays
        // empty. Only the first one is recorded, so later changes cannot overwrite the state at
        // the time of the registration.
        connect(&m_delegate->model(), &AppModel::hotKeyErrorChanged, this, [&] {
            if (!atRegistration)
                atRegistration = {fp().hotKeyService.installCount,
                                  launching->mainWindowController() != nullptr};
        });
        m_delegate->applicationDidFinishLaunching();

        QVERIFY(atTray);
        QVERIFY(atTray->menuBuilt);
        QVERIFY(atTray->callbacksSet);
        QVERIFY(atTray->updatesMade);
        QVERIFY(atTray->accessory);
        QVERIFY(!atTray->hotKeyTouched);
        QVERIFY(!atTray->windowMade);
        // The handler was installed once and no settings window existed when the result arrived.
        // The comparison also fails if the signal never came, since an empty optional equals no
        // pair.
        QCOMPARE(atRegistration, std::make_pair(1, false));

        // Default settings: G with Shift and Super, window shown, taskbar entry while open.
        using Registration = std::pair<uint32_t, uint32_t>;
        // Exactly one registration, as key code and modifier mask. A second entry would mean that
        // some step of the launch registered the key again.
        QCOMPARE(fp().hotKeyService.registrations, (std::vector<Registration>{{5u, 0x0300u}}));
        QCOMPARE(m_delegate->model().hotKeyError(), std::nullopt);
        QCOMPARE(m_delegate->registeredHotKey(), AppConfig().hotKey);
        QVERIFY(m_delegate->mainWindowController());
        QVERIFY(m_delegate->isMainWindowVisible());
        QCOMPARE(m_delegate->activationPolicy(), Policy::regular);
        // The settings window took the main menu.
        QVERIFY(!m_delegate->pendingMainMenu());
        QVERIFY(m_delegate->mainWindowController()->window()->findChild<QMenuBar*>());
        QCOMPARE(m_delegate->model().desktopNotice(), std::nullopt);
        expectIdle();
    }

    void windowAtLaunch_data()
    {
        QTest::addColumn<bool>("showWindowOnLaunch");
        QTest::addColumn<bool>("showDockIcon");
        QTest::addColumn<bool>("loginItem");
        QTest::addColumn<bool>("windowOpens");
        QTest::addColumn<bool>("iconic");
        // Regular stands for a taskbar entry and accessory for none. The rows show that the policy
        // is regular when the window opens or when showDockIcon is set, even if the window itself
        // was not asked for.
        QTest::addColumn<Policy>("policy");
        QTest::newRow("normal start") << true << false << false << true << false << Policy::regular;
        // The login item argument wins over showWindowOnLaunch: the setting is on, but no window
        // is made.
        QTest::newRow("login item") << true << false << true << false << false << Policy::accessory;
        // A taskbar entry needs a window: it is there, minimised.
        QTest::newRow("login item, taskbar entry wanted")
            << true << true << true << false << true << Policy::regular;
        QTest::newRow("window not wanted, taskbar entry wanted")
            << false << true << false << false << true << Policy::regular;
        QTest::newRow("window not wanted")
            << false << false << false << false << false << Policy::accessory;
    }

    void windowAtLaunch()
    {
        QFETCH(bool, showWindowOnLaunch);
        QFETCH(bool, showDockIcon);
        QFETCH(bool, loginItem);
        QFETCH(bool, windowOpens);
        QFETCH(bool, iconic);
        QFETCH(Policy, policy);
        writeSettings([&](AppConfig& c) {
            c.showWindowOnLaunch = showWindowOnLaunch;
            c.showDockIcon = showDockIcon;
        });
        if (loginItem)
            AppDelegate::setLaunchArguments(
                {QStringLiteral("quillo"), QStringLiteral("--login-item")});
        AppDelegate& d = launch();
        QCOMPARE(AppDelegate::launchedAsLoginItem(), loginItem);
        // A minimised window has a controller too. With neither a window nor a taskbar entry
        // wanted, the controller is not created at all.
        QCOMPARE(d.mainWindowController() != nullptr, windowOpens || iconic);
        QCOMPARE(d.isMainWindowVisible(), windowOpens);
        QCOMPARE(d.activationPolicy(), policy);
        if (d.mainWindowController()) {
            QWidget* window = d.mainWindowController()->window();
            // Qt reports a minimised window as visible, so isVisible() holds in both cases and
            // isMinimized() tells them apart. isMainWindowVisible() is stricter and is false for a
            // minimised window.
            QVERIFY(window->isVisible());
            QCOMPARE(window->isMinimized(), iconic);
        }
        if (iconic) {
            // Restoring it from the taskbar shows the window.
            d.mainWindowController()->window()->showNormal();
            QVERIFY(d.isMainWindowVisible());
        }
    }

    void taskbarEntryAskedForWhileTheWindowIsClosed()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        QVERIFY(!d.mainWindowController());
        AppConfig changed = d.model().config();
        // The model reports the change to the delegate, which creates the window minimised just to
        // have something in the taskbar. Switching the setting off again hides the window, but its
        // controller stays.
        changed.showDockIcon = true;
        d.model().setConfig(changed);
        QVERIFY(d.mainWindowController());
        QVERIFY(d.mainWindowController()->window()->isMinimized());
        QVERIFY(!d.isMainWindowVisible());
        changed.showDockIcon = false;
        d.model().setConfig(changed);
        QVERIFY(!d.mainWindowController()->window()->isVisible());
    }

    void aTrayThatComesLaterOrGoesIsNoticed()
    {
        // Neither the setting nor the login item asks for a window here. It opens all the same,
        // because without a tray there would be no other way to reach Quillo.
        m_trayAvailable = false;
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate::setLaunchArguments({QStringLiteral("quillo"), QStringLiteral("--login-item")});
        AppDelegate& d = launch();
        QVERIFY(d.isMainWindowVisible());
        QVERIFY(!d.model().hasTray());
        QVERIFY(d.model().desktopNotice());

        // The panel starts: the notice goes, and closing the window now withdraws it.
        tray().available = true;
        // Called by hand in place of the desktop, after the value has changed, since the delegate
        // asks the tray again from inside this callback.
        tray().onAvailabilityChange();
        QVERIFY(d.model().hasTray());
        QCOMPARE(d.model().desktopNotice(), std::nullopt);
        QVERIFY(!d.mainWindowController()->keepsTaskbarEntry());
        QWidget* window = d.mainWindowController()->window();
        window->close();
        QVERIFY(!window->isVisible());
        QCOMPARE(d.activationPolicy(), Policy::accessory);

        // The panel goes away: the window is put in the taskbar, so Quillo stays reachable.
        tray().available = false;
        tray().onAvailabilityChange();
        QVERIFY(!d.model().hasTray());
        QVERIFY(d.model().desktopNotice());
        QVERIFY(window->isVisible());
        QVERIFY(window->isMinimized());
        QCOMPARE(d.activationPolicy(), Policy::regular);
        QVERIFY(!d.isMainWindowVisible());
    }

    void anotherNoticeIsLeftAlone()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        // This text does not concern the tray. The tray is available, so the callback would clear
        // the tray's own notice, but it has to leave this one in place.
        d.model().setDesktopNotice(QStringLiteral("Wayland 会话中没有全局快捷键"));
        tray().onAvailabilityChange();
        QCOMPARE(d.model().desktopNotice(), QStringLiteral("Wayland 会话中没有全局快捷键"));
    }

    void closingTheWindowFollowsTheTaskbarSetting_data()
    {
        QTest::addColumn<bool>("showDockIcon");
        QTest::newRow("entry not wanted") << false;
        QTest::newRow("entry wanted") << true;
    }

    void closingTheWindowFollowsTheTaskbarSetting()
    {
        QFETCH(bool, showDockIcon);
        writeSettings([&](AppConfig& c) { c.showDockIcon = showDockIcon; });
        AppDelegate& d = launch();
        QVERIFY(d.mainWindowController());
        QCOMPARE(d.mainWindowController()->keepsTaskbarEntry(), showDockIcon);
        // With the setting off, closing removes the taskbar entry, so the policy becomes
        // accessory. With it on, the entry stays and the policy remains regular, yet the window no
        // longer counts as visible.
        d.mainWindowController()->window()->close();
        QVERIFY(!d.isMainWindowVisible());
        QCOMPARE(d.activationPolicy(), showDockIcon ? Policy::regular : Policy::accessory);

        // Switching the setting from the window follows at once.
        AppConfig changed = d.model().config();
        changed.showDockIcon = !showDockIcon;
        // The window is already closed at this point, so the policy follows the setting alone and
        // turns into the opposite of what the row began with.
        d.model().setConfig(changed);
        QCOMPARE(d.mainWindowController()->keepsTaskbarEntry(), !showDockIcon);
        QCOMPARE(d.activationPolicy(), !showDockIcon ? Policy::regular : Policy::accessory);

        // Opening Quillo again shows the same window.
        MainWindowController* controller = d.mainWindowController();
        // Reopening makes the policy regular in both rows, because an open window has a taskbar
        // entry whatever the setting says.
        QCOMPARE(d.applicationShouldHandleReopen(), false);
        QCOMPARE(d.mainWindowController(), controller);
        QVERIFY(d.isMainWindowVisible());
        QCOMPARE(d.activationPolicy(), Policy::regular);
    }

    void withoutATrayQuilloStaysReachable()
    {
        m_trayAvailable = false;
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate::setLaunchArguments({QStringLiteral("quillo"), QStringLiteral("--login-item")});
        AppDelegate& d = launch();
        QVERIFY(d.isMainWindowVisible());
        QVERIFY(d.mainWindowController()->keepsTaskbarEntry());
        QVERIFY(d.model().desktopNotice());
        QVERIFY(d.model().desktopNotice()->contains(QStringLiteral("系统托盘")));

        // showDockIcon was not switched on, but closing must still leave the taskbar entry. With
        // no tray icon, it is the remaining way back to the window.
        d.mainWindowController()->window()->close();
        QCOMPARE(d.activationPolicy(), Policy::regular);
        QVERIFY(d.mainWindowController()->keepsTaskbarEntry());
    }

    void problemsAreToldThroughTheTray()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        tellUser(QStringLiteral("门户没有回答"));
        QCOMPARE(tray().messages, QStringList{QStringLiteral("Quillo: 门户没有回答")});
        // The tray accepted the message, so the notice line stays empty. A problem is told in one
        // place, not in both.
        QVERIFY(!d.model().userNotice());

        // A snapshot the canvas could not write reaches the same place.
        d.toggleOverlay();
        CanvasView* canvas = d.overlay()->canvas();
        // The callback has to be set by the time the overlay is up. Calling it directly tests the
        // way from canvas to tray without a real failure to save.
        QVERIFY(canvas->onSnapshotNotSaved);
        canvas->onSnapshotNotSaved(QStringLiteral("截图没有保存"));
        QCOMPARE(tray().messages.last(), QStringLiteral("Quillo: 截图没有保存"));
        QVERIFY(d.model().isDrawing()); // the overlay is left as it was
    }

    void problemsWithoutATrayGoToTheNoticeLine_data()
    {
        QTest::addColumn<bool>("trayAvailable");
        QTest::newRow("no tray") << false;
        QTest::newRow("a tray that shows no messages") << true;
    }
    void problemsWithoutATrayGoToTheNoticeLine()
    {
        QFETCH(bool, trayAvailable);
        m_trayAvailable = trayAvailable;
        AppDelegate& d = launch();
        // Both rows refuse messages; they differ in whether the tray counts as available. In
        // either case the text has to reach the settings window.
        tray().showsMessages = false;
        // The window is opened before the notice is given, so the row must appear in a header that
        // already exists. It is checked to be hidden first.
        d.showMainWindow();
        StatusHeader* header = d.mainWindowController()->mainView()->statusHeader();
        QVERIFY(header->problemRow()->isHidden());

        tellUser(QStringLiteral("截图没有保存"));
        QCOMPARE(d.model().userNotice(), std::optional<QString>(QStringLiteral("截图没有保存")));
        QVERIFY(!header->problemRow()->isHidden());
        QCOMPARE(header->problemRow()->text()->text(), QStringLiteral("截图没有保存"));

        // Read once the window closes.
        d.mainWindowController()->window()->close();
        QVERIFY(!d.model().userNotice());
    }

    void noticesWithoutADelegateGoNowhere()
    {
        launch();
        // The launch comes first so that a delegate has been there to receive notices. The call
        // after it then shows that the delegate withdrew on its destruction.
        m_delegate.reset();
        tellUser(QStringLiteral("nobody listens")); // must not reach a deleted delegate
    }

    void hotKeyTogglesThroughTheEventLoop()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        launch();
        expectIdle();

        fp().hotKeyService.press();
        // The handler only schedules the toggle.
        QVERIFY(!m_delegate->overlay());
        deliverPosted();
        expectDrawing();
        QVERIFY(m_delegate->overlay()->window()->isVisible());

        // The guarded pointer shows whether the controller is really deleted after the second
        // press, not merely dropped by the delegate.
        QPointer<OverlayWindowController> first = m_delegate->overlay();
        hotKey();
        expectIdle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);

        // Two quick presses: two toggles, in order.
        fp().hotKeyService.press();
        fp().hotKeyService.press();
        // One delivery carries out both toggles: the first opens the overlay, the second closes
        // it, so the result is idle. Toggles merged into one would leave it drawing.
        deliverPosted();
        expectIdle();
        QCOMPARE(fp().hotKeyService.registrations.size(), size_t(1));
    }

    void everyShowingStartsFresh()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        d.toggleOverlay();
        CanvasView* canvas = d.overlay()->canvas();
        // Scale and tool are changed on the first canvas. The next toggle closes that overlay and
        // the one after it opens a second, which must start at scale 1.0 with a pen.
        canvas->brushScale = 2.0;
        canvas->selectLaserPen();
        d.toggleOverlay();
        d.toggleOverlay();
        QCOMPARE(d.overlay()->canvas()->brushScale, 1.0);
        QVERIFY(CanvasViewProbe::tool(*d.overlay()->canvas()).isPen());
    }

    void endingFromInsideLeavesTheSameStateAsTheHotKey_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("dismiss request") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("controller dismissed") << 2;
    }

    void endingFromInsideLeavesTheSameStateAsTheHotKey()
    {
        QFETCH(int, how);
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        hotKey();
        expectDrawing();
        CanvasView* canvas = d.overlay()->canvas();
        // The delegate lets go of the controller as soon as the overlay ends, so it is reached
        // through this guarded pointer from then on.
        QPointer<OverlayWindowController> controller = d.overlay();
        QWidget* window = controller->window();
        if (how == 0)
            canvas->onDismiss();
        else if (how == 1)
            QTest::keyClick(canvas, Qt::Key_Escape);
        else
            controller->dismiss();
        expectIdle();
        // The window is read before the deferred deletes are sent, while the controller still
        // exists. Swapping the two steps would use a pointer to a deleted window.
        QVERIFY(!window->isVisible());
        // The controller outlives its own close callback and goes after that.
        QVERIFY(controller);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!controller);

        // The next press starts a new annotation as usual.
        hotKey();
        expectDrawing();
    }

    void settingsReachAnOpenCanvasWithoutReRegistering()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        hotKey();
        // Counted before the settings change, so that unrelated changes can be shown to cause
        // neither a new registration nor an unregistration. Doing either would interrupt the hot
        // key in the middle of a drawing.
        const auto registrations = fp().hotKeyService.registrations.size();
        const int unregistered = fp().hotKeyService.unregisterCount;

        AppConfig changed = d.model().config();
        changed.laserColorHex = QStringLiteral("#00ff00");
        d.model().setConfig(changed);
        QCOMPARE(CanvasViewProbe::config(*d.overlay()->canvas()).laserColorHex,
                 QStringLiteral("#00ff00"));
        changed.defaultPenWidth = 8;
        d.model().setConfig(changed);
        QCOMPARE(CanvasViewProbe::config(*d.overlay()->canvas()).defaultPenWidth, 8.0);
        QCOMPARE(fp().hotKeyService.registrations.size(), registrations);
        QCOMPARE(fp().hotKeyService.unregisterCount, unregistered);
        expectDrawing();
    }

    void changedHotKeyIsRegisteredAndShown()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        AppConfig changed = d.model().config();
        changed.hotKey.key = QStringLiteral("F5");
        changed.hotKey.modifierKeys = {QStringLiteral("control")};
        d.model().setConfig(changed);
        // The mask for control alone is 0x1000. Together with the count below, this shows that the
        // old combination was released once and replaced by the new one.
        QCOMPARE(fp().hotKeyService.registered, std::make_pair(96u, 0x1000u));
        QCOMPARE(fp().hotKeyService.unregisterCount, 1);
        QCOMPARE(tray().toolTip(), QStringLiteral("Quillo - Ctrl+F5 开始标注"));
        // The combination is part of the item's text, and the item has no shortcut of its own.
        // Otherwise Qt could react to the same keys as the global hot key.
        QCOMPARE(statusItem(QStringLiteral("开始标注"))->text(),
                 QStringLiteral("开始标注\tCtrl+F5"));
        QVERIFY(statusItem(QStringLiteral("开始标注"))->shortcut().isEmpty());

        // Only the order of the modifiers changes: a new registration all the same.
        changed.hotKey = AppConfig::HotKey();
        d.model().setConfig(changed);
        changed.hotKey.modifierKeys = {QStringLiteral("shift"), QStringLiteral("command")};
        // Counted after the default combination is registered again, so only the reordered
        // modifiers can account for the one extra registration.
        const auto before = fp().hotKeyService.registrations.size();
        d.model().setConfig(changed);
        QCOMPARE(fp().hotKeyService.registrations.size(), before + 1);
    }

    void recordingSuspendsTheHotKey_data()
    {
        QTest::addColumn<bool>("recordNew");
        QTest::newRow("new key recorded") << true;
        QTest::newRow("recording cancelled") << false;
    }

    void recordingSuspendsTheHotKey()
    {
        QFETCH(bool, recordNew);
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        d.model().setIsRecordingHotKey(true);
        // The old key has to be free during recording. Otherwise pressing it in the recorder would
        // toggle the overlay instead of being recorded.
        QVERIFY(!fp().hotKeyService.registered);
        QVERIFY(!d.isHotKeyRegistered());
        QCOMPARE(d.registeredHotKey(), std::nullopt);
        // The old combination no longer toggles anything.
        hotKey();
        QVERIFY(!d.overlay());

        const auto registrations = fp().hotKeyService.registrations.size();
        if (recordNew) {
            AppConfig changed = d.model().config();
            changed.hotKey.key = QStringLiteral("K");
            changed.hotKey.modifierKeys = {QStringLiteral("ctrl"), QStringLiteral("alt")};
            d.model().setConfig(changed);
            // The new combination is held back while recording goes on. Registering it at once
            // would bring back the conflict that the suspension avoids.
            QCOMPARE(fp().hotKeyService.registrations.size(), registrations);
            // The menu follows at once, the registration only after recording.
            QCOMPARE(tray().toolTip(), QStringLiteral("Quillo - Ctrl+Alt+K 开始标注"));
        }
        d.model().setIsRecordingHotKey(false);
        QCOMPARE(fp().hotKeyService.registrations.size(), registrations + 1);
        // In the new row, 0x1800 is 0x1000 for control plus 0x0800 for alt, and 40 is the code for
        // K. After a cancelled recording the default pair comes back.
        const auto expected =
            recordNew ? std::make_pair(40u, 0x1800u) : std::make_pair(5u, 0x0300u);
        QCOMPARE(fp().hotKeyService.registered, expected);
        QCOMPARE(d.registeredHotKey(), d.model().config().hotKey);
        hotKey();
        QVERIFY(d.overlay());
    }

    void refusedHotKeyIsReportedAndQuilloRunsOn()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        // Set before launch(), since the first registration happens there. The fake keeps a
        // refused attempt in its list, which is why the size below is 1 and not 0.
        fp().hotKeyService.refuseWith = 10;
        AppDelegate& d = launch();
        QCOMPARE(fp().log.lines, QStringList{QStringLiteral("RegisterEventHotKey failed: 10")});
        QCOMPARE(d.model().hotKeyError(),
                 QStringLiteral("无法使用 Shift+Super+G（错误 10），请换一个组合。"));
        QVERIFY(!d.isHotKeyRegistered());
        // The refused combination is still remembered as the one last tried. That is how a later
        // settings change with the same hot key is told from one that needs a new attempt.
        QCOMPARE(d.registeredHotKey(), AppConfig().hotKey);

        // A settings change keeping the same combination does not try again.
        AppConfig changed = d.model().config();
        changed.laserWidth = 6;
        d.model().setConfig(changed);
        QCOMPARE(fp().hotKeyService.registrations.size(), size_t(1));

        // The menu still reaches the overlay.
        statusItem(QStringLiteral("开始标注"))->trigger();
        expectDrawing();

        // Negative statuses keep their sign; a later success clears the message.
        fp().hotKeyService.refuseWith = -9878;
        changed.hotKey.key = QStringLiteral("H");
        d.model().setConfig(changed);
        QCOMPARE(fp().log.lines.last(), QStringLiteral("RegisterEventHotKey failed: -9878"));
        QCOMPARE(d.model().hotKeyError(),
                 QStringLiteral("无法使用 Shift+Super+H（错误 -9878），请换一个组合。"));
        fp().hotKeyService.refuseWith = 0;
        // The hot key is unchanged here, so another settings change would not try it again.
        // Starting and ending a recording forces a new registration, and its success clears the
        // error.
        d.model().setIsRecordingHotKey(true);
        d.model().setIsRecordingHotKey(false);
        QCOMPARE(d.model().hotKeyError(), std::nullopt);
        QVERIFY(d.isHotKeyRegistered());
    }

    void desktopWithoutGlobalKeysSaysSo()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        fp().hotKeyService.unavailable = QStringLiteral("Wayland 会话中没有全局快捷键");
        AppDelegate& d = launch();
        QCOMPARE(d.model().hotKeyError(), QStringLiteral("Wayland 会话中没有全局快捷键"));
        // With a reason for being unavailable, no registration is tried and no failure is logged.
        // The reason itself becomes the message.
        QVERIFY(fp().hotKeyService.registrations.empty());
        QVERIFY(fp().log.lines.isEmpty());
        // The menu is the way in.
        statusItem(QStringLiteral("开始标注"))->trigger();
        expectDrawing();
    }

    void statusMenuInEachState_data()
    {
        QTest::addColumn<bool>("drawing");
        QTest::addColumn<bool>("updateFound");
        QTest::addColumn<bool>("updateFramework");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QStringList>("items");

        // Shared by all rows. The items have no "(off)" even in the idle rows: commands that need
        // an overlay stay enabled and simply do nothing without one.
        const QStringList tail = {QStringLiteral("撤销 [Ctrl+Z]"),
                                  QStringLiteral("清空"),
                                  QStringLiteral("笔变细 [Ctrl+[]"),
                                  QStringLiteral("笔变粗 [Ctrl+]]"),
                                  QStringLiteral("-"),
                                  QStringLiteral("鼠标穿透"),
                                  QStringLiteral("区域截图"),
                                  QStringLiteral("激光笔"),
                                  QStringLiteral("-"),
                                  QStringLiteral("设置… [Ctrl+,]")};
        // "@version" is a placeholder that the test replaces with the real version line. The
        // "(off)" after it survives, because just the matching part of the string is replaced.
        const QStringList end = {QStringLiteral("@version (off)"), QStringLiteral("-"),
                                 QStringLiteral("退出 Quillo [Ctrl+Q]")};
        const QString start = QStringLiteral("开始标注\\tShift+Super+G");
        const QString stop = QStringLiteral("结束标注\\tShift+Super+G");
        const QString check = QStringLiteral("检查更新…");
        const QString update = QStringLiteral("更新到 2.0…");

        QTest::newRow("idle, no update framework")
            << false << false << false << "pencil.tip.crop.circle"
            << QStringLiteral("Quillo - Shift+Super+G 开始标注")
            << (QStringList{start} + tail + end);
        QTest::newRow("idle with update framework")
            << false << false << true << "pencil.tip.crop.circle"
            << QStringLiteral("Quillo - Shift+Super+G 开始标注")
            << (QStringList{start} + tail + QStringList{check} + end);
        QTest::newRow("drawing") << true << false << true << "pencil.tip.crop.circle.fill"
                                 << QStringLiteral("Quillo - 正在标注")
                                 << (QStringList{stop} + tail + QStringList{check} + end);
        // An available update wins over drawing for symbol and tooltip, while the menu still
        // offers to end the annotation. The update item comes first, with a separator of its own.
        QTest::newRow("update found during drawing")
            << true << true << true << "pencil.tip.crop.circle.badge.arrow.forward"
            << QStringLiteral("Quillo - 有新版本")
            << (QStringList{update, QStringLiteral("-"), stop} + tail + QStringList{check} + end);
        QTest::newRow("update found while idle")
            << false << true << true << "pencil.tip.crop.circle.badge.arrow.forward"
            << QStringLiteral("Quillo - 有新版本")
            << (QStringList{update, QStringLiteral("-"), start} + tail + QStringList{check} + end);
    }

    void statusMenuInEachState()
    {
        QFETCH(bool, drawing);
        QFETCH(bool, updateFound);
        QFETCH(bool, updateFramework);
        QFETCH(QString, symbol);
        QFETCH(QString, tip);
        QFETCH(QStringList, items);
        items.replaceInStrings(QStringLiteral("@version"), versionItem());
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        QVERIFY(!d.model().canCheckForUpdates); // no feed in a build tree

        // Set directly on the model and not through a setter, so icon and menu are refreshed by
        // hand below before they are compared.
        d.model().canCheckForUpdates = updateFramework;
        if (drawing)
            d.toggleOverlay();
        if (updateFound)
            d.model().setAvailableUpdate(QStringLiteral("2.0"));
        d.refreshStatusIcon();
        d.refreshMenu();

        QCOMPARE(tray().symbolName(), symbol);
        QVERIFY(!tray().icon.isNull());
        // Panels that recolour symbolic icons find it by name; others take the pixmaps.
        const QString themed = symbol.endsWith(QStringLiteral(".fill"))
                                   ? QStringLiteral("org.quillo.Quillo-drawing-symbolic")
                               : symbol.endsWith(QStringLiteral(".forward"))
                                   ? QStringLiteral("org.quillo.Quillo-update-symbolic")
                                   : QStringLiteral("org.quillo.Quillo-symbolic");
        QCOMPARE(tray().icon.name(), themed);
        QVERIFY(!tray().icon.pixmap(QSize(22, 22)).isNull());
        QCOMPARE(tray().toolTip(), tip);
        QCOMPARE(describe(tray().menu()), items);
    }

    void statusMenuIsBuiltOnceAndChangedInPlace()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        // The guarded pointer would turn null if a refresh deleted the menu. The list of actions
        // is kept as well, to show that the items are the same objects in the same order.
        const QPointer<QMenu> menu = tray().menu();
        QVERIFY(menu);
        const QList<QAction*> actions = menu->actions();
        for (int i = 0; i < 50; ++i) {
            // Even rounds open the overlay and set an update, odd rounds close it and clear the
            // update. The last round is i = 49, so the loop ends idle with no update, as the
            // checks below expect.
            d.toggleOverlay();
            d.model().setAvailableUpdate(i % 2 == 0 ? std::optional<QString>(QStringLiteral("2.0"))
                                                    : std::nullopt);
            d.refreshMenu();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QCOMPARE(tray().menu(), menu.data());
        QCOMPARE(menu->actions(), actions);
        QVERIFY(findItem(menu, QStringLiteral("开始标注")));
        QVERIFY(!findItem(menu, QStringLiteral("更新到 2.0…")));
        d.model().setAvailableUpdate(QStringLiteral("2.0"));
        d.refreshMenu();
        QVERIFY(findItem(menu, QStringLiteral("更新到 2.0…")));
    }

    void aboutBoxIsWideEnoughForItsTitle()
    {
        AppDelegate& d = launch();
        QMenuBar* bar = d.mainWindowController()->window()->findChild<QMenuBar*>();
        QVERIFY(bar);
        QMenu* app = findMenu(bar, QStringLiteral("Quillo"));
        QVERIFY(app);
        int width = 0;
        QString title;
        // The timer has to be started before the item is triggered, because trigger() returns only
        // once the box is closed. The timer fires in the box's own event loop, measures it and
        // closes it; otherwise the test would hang.
        QTimer::singleShot(0, this, [&] {
            if (QWidget* box = d.aboutBox()) {
                width = box->width();
                title = box->windowTitle();
                box->close();
            }
        });
        findItem(app, QStringLiteral("关于 Quillo"))->trigger();
        // The box is gone by now, which is why width and title were copied in the timer. They are
        // still 0 and empty if the box never appeared, and the checks below then fail.
        QVERIFY(!d.aboutBox());
        QCOMPARE(title, QStringLiteral("关于 Quillo"));
        QVERIFY2(width >= AppDelegate::aboutBoxMinimumWidth, qPrintable(QString::number(width)));
    }

    void trayIconsAreDrawn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("idle") << "pencil.tip.crop.circle";
        QTest::newRow("drawing") << "pencil.tip.crop.circle.fill";
        QTest::newRow("update") << "pencil.tip.crop.circle.badge.arrow.forward";
        QTest::newRow("application") << "quillo";
    }

    void trayIconsAreDrawn()
    {
        QFETCH(QString, name);
        const QIcon icon(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
        const QImage image = icon.pixmap(QSize(32, 32)).toImage();
        QVERIFY(!image.isNull());
        // Something opaque is drawn, and not everything.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 200;
        // 32 * 32 / 20 is 51 in whole numbers, so at least 52 pixels with an alpha above 200 are
        // needed. An icon that loads but draws next to nothing fails here.
        QVERIFY2(opaque > 32 * 32 / 20, qPrintable(QString::number(opaque)));
        // A tray symbol that filled the whole square would be a solid block. The application icon
        // may do so, and is left out.
        if (name != QStringLiteral("quillo"))
            QVERIFY(opaque < 32 * 32);
    }

    void updateChangeReachesModelIconAndMenu()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        // A value the update controller never reported, so the test can see it replaced. The
        // callback makes the delegate read the version from the controller again and refresh icon
        // and menu itself.
        d.model().setAvailableUpdate(QStringLiteral("stale"));
        // The controller reports its own (absent) version: model, icon and menu follow it.
        d.updates()->onAvailableUpdateChange();
        QCOMPARE(d.model().availableUpdate(), d.updates()->availableVersion());
        QCOMPARE(tray().symbolName(), QStringLiteral("pencil.tip.crop.circle"));
        QVERIFY(!findItem(tray().menu(), QStringLiteral("更新到 stale…")));
    }

    void commandsNeedingAnOverlayDoNothingWithout_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("undo") << "撤销";
        QTest::newRow("clear") << "清空";
        QTest::newRow("thinner") << "笔变细";
        QTest::newRow("thicker") << "笔变粗";
        QTest::newRow("pointer mode") << "鼠标穿透";
    }

    void commandsNeedingAnOverlayDoNothingWithout()
    {
        QFETCH(QString, title);
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        statusItem(title)->trigger();
        QVERIFY(!d.overlay());
        QVERIFY(!d.model().isDrawing());
        // No call reached the platform's click-through service either, so "鼠标穿透" stops before any
        // window is touched.
        QVERIFY(fp().passthrough.calls.empty());
    }

    void commandsThatOpenTheOverlayFirst()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        statusItem(QStringLiteral("区域截图"))->trigger();
        expectDrawing();
        // One click both opens the overlay and picks the tool. A new canvas starts with a pen, so
        // the snapshot tool must have been selected after the overlay was made.
        QVERIFY(CanvasViewProbe::tool(*d.overlay()->canvas()).isSnapshot());
        OverlayWindowController* overlay = d.overlay();

        // With an overlay already there, the same one is used.
        statusItem(QStringLiteral("激光笔"))->trigger();
        QCOMPARE(d.overlay(), overlay);
        QVERIFY(CanvasViewProbe::tool(*d.overlay()->canvas()).isLaser());

        // Closes the overlay, so that the laser command is also tried from idle and has to open a
        // new one itself.
        d.toggleOverlay();
        statusItem(QStringLiteral("激光笔"))->trigger();
        expectDrawing();
        QVERIFY(CanvasViewProbe::tool(*d.overlay()->canvas()).isLaser());
    }

    void overlayCommandsReachTheCanvas()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        d.toggleOverlay();
        CanvasView* canvas = d.overlay()->canvas();

        statusItem(QStringLiteral("鼠标穿透"))->trigger();
        QVERIFY(canvas->pointerMode());
        statusItem(QStringLiteral("鼠标穿透"))->trigger();
        QVERIFY(!canvas->pointerMode());

        // Seven steps down from the fresh scale of 1.0 have to end at 0.35.
        for (int i = 0; i < 7; ++i)
            statusItem(QStringLiteral("笔变细"))->trigger();
        QCOMPARE(canvas->brushScale, 0.35);
        // Set just below the upper limit, so one step reaches 3.0. The second step has to leave it
        // there.
        canvas->brushScale = 2.9;
        statusItem(QStringLiteral("笔变粗"))->trigger();
        QCOMPARE(canvas->brushScale, 3.0);
        statusItem(QStringLiteral("笔变粗"))->trigger();
        QCOMPARE(canvas->brushScale, 3.0);
    }

    void mainMenuHasTheThreeMenus()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        // No settings window is open yet, so the delegate still holds the menu bar. The window
        // takes it over when it is first made.
        QMenuBar* bar = d.pendingMainMenu();
        QVERIFY(bar);
        QCOMPARE(bar->actions().size(), 3);
        QCOMPARE(describe(findMenu(bar, QStringLiteral("Quillo"))),
                 QStringList({QStringLiteral("关于 Quillo"), QStringLiteral("-"),
                              QStringLiteral("设置… [Ctrl+,]"), QStringLiteral("-"),
                              QStringLiteral("隐藏 Quillo [Ctrl+H]"),
                              QStringLiteral("隐藏其他 [Ctrl+Alt+H] (off)"),
                              QStringLiteral("全部显示 (off)"), QStringLiteral("-"),
                              QStringLiteral("退出 Quillo [Ctrl+Q]")}));
        QCOMPARE(describe(findMenu(bar, QStringLiteral("编辑"))),
                 QStringList({QStringLiteral("剪切 [Ctrl+X]"), QStringLiteral("拷贝 [Ctrl+C]"),
                              QStringLiteral("粘贴 [Ctrl+V]"), QStringLiteral("全选 [Ctrl+A]")}));
        QCOMPARE(describe(findMenu(bar, QStringLiteral("窗口"))),
                 QStringList({QStringLiteral("关闭 [Ctrl+W]"), QStringLiteral("最小化 [Ctrl+M]")}));

        // Settings from the main menu open the window, which then carries the menu.
        findItem(findMenu(bar, QStringLiteral("Quillo")), QStringLiteral("设置…"))->trigger();
        QVERIFY(d.isMainWindowVisible());
        // The same object, not a copy: the bar changes owner when the window opens, and the
        // pointer taken above stays valid.
        QCOMPARE(d.mainWindowController()->window()->findChild<QMenuBar*>(), bar);
    }

    void terminationReleasesTheHotKeyAndHandler()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        AppDelegate& d = launch();
        QVERIFY(fp().hotKeyService.registered);
        d.applicationWillTerminate();
        // Checked while the delegate still exists, so the release comes from
        // applicationWillTerminate() and not from the destructor. Both counts are exactly 1: the
        // key and the handler are each released once.
        QVERIFY(!fp().hotKeyService.registered);
        QCOMPARE(fp().hotKeyService.unregisterCount, 1);
        QCOMPARE(fp().hotKeyService.removeCount, 1);
        QVERIFY(!fp().hotKeyService.handler);
        QCOMPARE(d.registeredHotKey(), std::nullopt);
    }

    void callbacksDoNothingOnceTheDelegateIsGone()
    {
        writeSettings([](AppConfig& c) { c.showWindowOnLaunch = false; });
        launch();
        // A copy, because the platform's own handler may be cleared when the delegate goes.
        // Calling the copy acts out a press that arrives too late, and neither the call nor the
        // delivery after it may reach the deleted delegate.
        auto handler = fp().hotKeyService.handler;
        m_delegate.reset();
        handler();
        deliverPosted();
    }
};

// Provides main() with an application object and runs the private slots as tests. The moc file has
// to be included after it because the class with Q_OBJECT is defined in this .cpp and not in a
// header.
QTEST_MAIN(AppDelegateTest)
#include "tst_AppDelegate.moc"
