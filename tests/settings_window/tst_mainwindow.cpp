/*
 * Drives the settings window through its controller and a real AppModel over a fake platform, then
 * checks frame, visibility reports, hot key recording and login status. Before each test init
 * builds platform, model and controller in that order, and cleanup drops them in reverse, because
 * the controller works on a reference to the model. Tests act on the window as a user would and
 * read the outcome from the model, the fake's records or the list of visibility reports. Many
 * steps need an active window, so they start with showAndActivate.
 */
#include "TestSupport.h"

#include "platform/fake/FakePlatform.h"
#include "settings_window/GeneralSection.h"
#include "settings_window/HotKeyRecorder.h"
#include "settings_window/MainView.h"
#include "settings_window/MainWindowController.h"
#include "settings_window/ShortcutSection.h"
#include "shell/AppModel.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include <memory>

using namespace quillo;
using namespace quillo::test;

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // One home serves the whole run, so a frame saved by one test would still be there for the
    // next; init deletes it for that reason.
    TestHome m_home;
    std::unique_ptr<platform::fake::FakePlatform> m_fp;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<MainWindowController> m_controller;
    // Reports in order of arrival. makeController does not clear the list, so a second controller
    // would append to it.
    QList<bool> m_visibility;

    void makeController()
    {
        // Assigning the new controller directly would build it while the old one still exists; the
        // reset keeps two from sharing the model.
        m_controller.reset();
        m_controller = std::make_unique<MainWindowController>(*m_model);
        m_controller->onVisibilityChange = [this](bool visible) {
            m_visibility << visible;
        };
    }

    HotKeyRecorderView* recorder() const
    {
        return m_controller->mainView()->shortcutSection()->recorder()->view();
    }

    // A failed QVERIFY returns from this helper only: the test counts as failed, but its body
    // carries on.
    void showAndActivate()
    {
        m_controller->show();
        QVERIFY(QTest::qWaitForWindowActive(m_controller->window()));
    }

private Q_SLOTS:
    void init()
    {
        m_fp = std::make_unique<platform::fake::FakePlatform>();
        QFile::remove(MainWindowController::frameSettingsPath());
        m_model = std::make_unique<AppModel>();
        m_visibility.clear();
        makeController();
    }

    void cleanup()
    {
        m_controller.reset();
        m_model.reset();
        m_fp.reset();
    }

    void firstShowIsCentredAtTheDefaultSize()
    {
        QWidget* window = m_controller->window();
        QCOMPARE(window->windowTitle(), QStringLiteral("Quillo"));
        showAndActivate();
        QCOMPARE(window->size(), QSize(580, 720));
        QCOMPARE(window->minimumSize(), QSize(520, 420));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::center() rounds to whole pixels: a width of 580 starting at 0 has its centre at
        // 289, not 289.5. Hence the tolerance of one.
        QVERIFY(qAbs(window->geometry().center().x() - available.center().x()) <= 1);
        QVERIFY(qAbs(window->geometry().center().y() - available.center().y()) <= 1);
        QCOMPARE(m_visibility, QList<bool>{true});
    }

    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void enterPressesTheFocusedButton()
    {
        QFETCH(int, key);
        showAndActivate();
        QPushButton* open = m_controller->mainView()->generalSection()->openFolderButton();
        open->setFocus(Qt::TabFocusReason);
        QVERIFY(open->hasFocus());
        // A keyboard sends the keypad's Enter with KeypadModifier, so the test does the same.
        QTest::keyClick(open, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // QTRY_COMPARE keeps the event loop running, so a press that takes effect after the key
        // event still counts.
        QTRY_COMPARE(m_fp->urls.opened.size(), 1);
    }

    void cannotShrinkBelowTheMinimum()
    {
        showAndActivate();
        m_controller->window()->resize(300, 200);
        QCOMPARE(m_controller->window()->size(), QSize(520, 420));
    }

    void frameIsRestoredInTheNextRun()
    {
        showAndActivate();
        // Differs from the default frame and stays above the 520 by 420 minimum, so neither a
        // default nor a clamp can pass for a restored frame.
        m_controller->window()->setGeometry(QRect(30, 40, 610, 500));
        m_controller->window()->close();
        // A later run: a new controller reads the frame back.
        makeController();
        m_controller->show();
        QCOMPARE(m_controller->window()->geometry(), QRect(30, 40, 610, 500));
    }

    void closingHidesAndEndsRecording()
    {
        int recordingChanges = 0;
        m_model->recordingHotKeyDidChange = [&](bool) {
            ++recordingChanges;
        };
        showAndActivate();
        QWidget* window = m_controller->window();
        // The click is the first of the two changes counted below; closing the window is the
        // second.
        QTest::mouseClick(recorder(), Qt::LeftButton);
        QVERIFY(m_model->isRecordingHotKey());

        window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(!m_model->isRecordingHotKey());
        QVERIFY(!recorder()->isRecording());
        QCOMPARE(recordingChanges, 2); // released, then registered again
        QCOMPARE(m_visibility, (QList<bool>{true, false}));

        // The same window comes back.
        m_controller->show();
        QCOMPARE(m_controller->window(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(m_visibility, (QList<bool>{true, false, true}));
    }

    void closingKeepsTheTaskbarEntryWhenAsked()
    {
        m_controller->setKeepsTaskbarEntry(true);
        showAndActivate();
        QWidget* window = m_controller->window();
        window->close();
        QVERIFY(window->isMinimized());
        // Qt calls a minimised window visible, yet the controller must report false, as the next
        // check shows.
        QVERIFY(window->isVisible());
        QCOMPARE(m_visibility, (QList<bool>{true, false}));
        // Turning the option off withdraws the minimised window.
        m_controller->setKeepsTaskbarEntry(false);
        QVERIFY(!window->isVisible());
    }

    void losingActivationEndsRecording()
    {
        showAndActivate();
        QTest::mouseClick(recorder(), Qt::LeftButton);
        QVERIFY(m_model->isRecordingHotKey());
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!m_model->isRecordingHotKey());
        QVERIFY(!recorder()->isRecording());
    }

    void showAndActivationRefreshLoginStatus()
    {
        // The model from init was made without a bundle, so a new one follows once the flag is
        // set.
        m_fp->bundle.isBundle = true;
        m_model = std::make_unique<AppModel>();
        makeController();
        // Changed in the session's autostart settings meanwhile.
        m_fp->loginItemService.current = AppModel::LoginItemStatus::enabled;
        m_controller->show();
        // Checked before waiting for activation, so showing alone must have refreshed the status.
        QCOMPARE(m_model->launchAtLoginStatus(), AppModel::LoginItemStatus::enabled);
        QVERIFY(QTest::qWaitForWindowActive(m_controller->window()));

        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // Changed while the other window is active, so only coming back can bring the new value
        // in.
        m_fp->loginItemService.current = AppModel::LoginItemStatus::notRegistered;
        m_controller->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_controller->window()));
        QCOMPARE(m_model->launchAtLoginStatus(), AppModel::LoginItemStatus::notRegistered);
    }

    void loginStatusIsNotQueriedOutsideABundle()
    {
        showAndActivate();
        QCOMPARE(m_fp->loginItemService.statusQueries, 0);
    }

    void mainMenuIsInstalled()
    {
        auto* menu = new QMenuBar;
        menu->addMenu(QStringLiteral("Quillo"));
        m_controller->setMainMenu(menu);
        auto* window = qobject_cast<QMainWindow*>(m_controller->window());
        QVERIFY(window);
        // menuBar() makes an empty bar when there is none, so the test compares pointers instead
        // of checking for null.
        QCOMPARE(window->menuBar(), menu);
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
