/*
 * Drives the hot key field inside a real window, with a real model and a fake clock, and checks
 * what the user sees, what the model holds and what reaches the settings file. A test starts
 * recording by click, key or the model's flag, then sends key events through pressKey and
 * releaseKey. A valid combination is stored and ends the recording; a refused one shows a message
 * for 1.6 seconds and recording goes on. The view and the model's recording flag have to agree at
 * each step, since the shell listens to that flag.
 */
#include "TestSupport.h"

#include "platform/fake/FakePlatform.h"
#include "settings_window/HotKeyRecorder.h"
#include "settings_window/ShortcutSection.h"
#include "shell/AppModel.h"

#include <QAccessible>
#include <QAction>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>

using namespace quillo;
using namespace quillo::test;

// Lets the data tables below carry this flag type in a column and fetch it again.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {
// Compared with the view's text character by character, so a change of wording there has to be
// made here too.
const QString unsupportedKey = QStringLiteral("只支持字母、数字和 F1–F12");
const QString missingModifier = QStringLiteral("请同时按住 Super、Alt 或 Ctrl");
const QString prompt = QStringLiteral("请按下新的快捷键");
} // namespace

class HotKeyRecorderTest : public QObject {
    Q_OBJECT

private:
    // Declared first, so the environment points to the temporary folder before the platform and
    // the model are built.
    TestHome m_home;
    // Declared before the model and the window, so it outlives both. Tests move its clock by hand
    // instead of waiting.
    platform::fake::FakePlatform m_fp;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<QWidget> m_window;
    // Owned by the window once it is in the layout; valid only between init and cleanup.
    ShortcutSection* m_section = nullptr;
    // Each change of the recording flag as the shell would hear it, in order.
    QList<bool> m_recordingReports;

    HotKeyRecorderView* view() const { return m_section->recorder()->view(); }

    // A click toggles, so this must be called while the field is idle. A failed check leaves only
    // this helper, not the test that called it.
    void startRecording()
    {
        QTest::mouseClick(view(), Qt::LeftButton);
        QVERIFY(view()->isRecording());
    }

private Q_SLOTS:
    // Runs before every test and every data row, so each starts with default settings, a new model
    // and an empty report list.
    void init()
    {
        // Must come before the model is created, or it could start with the hot key that the
        // previous row recorded.
        QFile::remove(AppConfig::filePath());
        m_model = std::make_unique<AppModel>();
        m_recordingReports.clear();
        // Set before the section exists, so no report can be missed.
        m_model->recordingHotKeyDidChange = [this](bool on) {
            m_recordingReports << on;
        };
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_section = new ShortcutSection(*m_model, ShortcutSection::standardOverlayKeys());
        layout->addWidget(m_section);
        m_window->show();
        m_window->activateWindow();
        // Focus works only in an active window, and pressKey sends its events to the focused
        // widget.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    // The window goes first, because the section in it was built with a reference to the model.
    void cleanup()
    {
        m_window.reset();
        m_model.reset();
    }

    void judgesKeys_data()
    {
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<QString>("recordedKey");
        QTest::addColumn<QStringList>("recordedModifiers");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("stillRecording");

        const QStringList none;
        // Super is recorded as command and Alt as option. The names come in the fixed order
        // command, shift, option, control.
        QTest::newRow("Shift+Super+A")
            << xkey::a << int(Qt::Key_A) << (Qt::MetaModifier | Qt::ShiftModifier) << "A"
            << QStringList{"command", "shift"} << QString() << false;
        QTest::newRow("Ctrl+Alt+Shift+Super+F5")
            << xkey::f5 << int(Qt::Key_F5)
            << (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)
            << "F5" << QStringList{"command", "shift", "option", "control"} << QString() << false;
        QTest::newRow("Alt+1") << xkey::digit1 << int(Qt::Key_1)
                               << Qt::KeyboardModifiers(Qt::AltModifier) << "1"
                               << QStringList{"option"} << QString() << false;
        // The key at the A position is recorded as "A" whatever the layout types there.
        QTest::newRow("Ctrl at the A position on AZERTY")
            << xkey::a << int(Qt::Key_Q) << Qt::KeyboardModifiers(Qt::ControlModifier) << "A"
            << QStringList{"control"} << QString() << false;
        // Shift alone does not count as a modifier here: with it the letter would still be
        // ordinary typing.
        QTest::newRow("Shift+A alone")
            << xkey::a << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ShiftModifier) << QString()
            << none << missingModifier << true;
        QTest::newRow("A without modifiers") << xkey::a << int(Qt::Key_A) << Qt::KeyboardModifiers()
                                             << QString() << none << missingModifier << true;
        QTest::newRow("Super+Space")
            << xkey::space << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::MetaModifier)
            << QString() << none << unsupportedKey << true;
        QTest::newRow("Super+Tab")
            << xkey::tab << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::MetaModifier) << QString()
            << none << unsupportedKey << true;
        // Escape cancels only without modifiers. With Super, three rows down, it is judged like
        // any other key and refused.
        QTest::newRow("Esc alone cancels")
            << xkey::escape << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << QString() << none
            << QString() << false;
        QTest::newRow("Super+Esc is judged as a key")
            << xkey::escape << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::MetaModifier)
            << QString() << none << unsupportedKey << true;
        // With scan code 0 there is no position to look up, so the key is refused instead of
        // guessed from the Qt key.
        QTest::newRow("unknown position")
            << quint32(0) << int(Qt::Key_unknown) << Qt::KeyboardModifiers(Qt::MetaModifier)
            << QString() << none << unsupportedKey << true;
    }

    void judgesKeys()
    {
        QFETCH(quint32, scanCode);
        QFETCH(int, qtKey);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(QString, recordedKey);
        QFETCH(QStringList, recordedModifiers);
        QFETCH(QString, message);
        QFETCH(bool, stillRecording);

        // A copy, taken before recording starts, to prove that a refused or cancelled key changes
        // nothing.
        const AppConfig::HotKey before = m_model->config().hotKey;
        startRecording();
        QVERIFY(m_model->isRecordingHotKey());
        QCOMPARE(m_recordingReports, QList<bool>{true});

        pressKey(m_window.get(), scanCode, qtKey, mods);

        QCOMPARE(view()->isRecording(), stillRecording);
        QCOMPARE(m_model->isRecordingHotKey(), stillRecording);
        // No message and an empty message look the same here; rows without a message expect an
        // empty text.
        QCOMPARE(view()->message().value_or(QString()), message);
        if (!message.isEmpty())
            QCOMPARE(view()->displayedText(), message);
        // Covers cancelled and refused keys alike: neither the model nor the file may have
        // changed.
        if (recordedKey.isEmpty()) {
            QCOMPARE(m_model->config().hotKey, before);
            QCOMPARE(storedConfig()->hotKey, before);
        } else {
            QCOMPARE(m_model->config().hotKey.key, recordedKey);
            QCOMPARE(m_model->config().hotKey.modifierKeys, recordedModifiers);
            // Written at once, and shown by the idle field.
            QCOMPARE(storedConfig()->hotKey, m_model->config().hotKey);
            QCOMPARE(view()->displayedText(), m_model->config().hotKey.displayText());
        }
        // Exactly one start and one end: a repeated report would make the list longer and fail.
        if (!stillRecording)
            QCOMPARE(m_recordingReports, (QList<bool>{true, false}));
    }

    void menuShortcutsDoNotFireWhileRecording()
    {
        // Belongs to the window, so cleanup removes it and its shortcut before the next test.
        auto* action = new QAction(m_window.get());
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
        m_window->addAction(action);
        QSignalSpy triggered(action, &QAction::triggered);

        pressKey(m_window.get(), xkey::a, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(triggered.count(), 1); // the shortcut works while idle

        startRecording();
        pressKey(m_window.get(), xkey::a, Qt::Key_A, Qt::ControlModifier);
        // Still 1: the recording field claims the key before the shortcut can take it, and Ctrl+A
        // is recorded instead.
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(m_model->config().hotKey.key, QStringLiteral("A"));
        QCOMPARE(m_model->config().hotKey.modifierKeys, QStringList{"control"});
    }

    void showsHeldModifiers()
    {
        startRecording();
        QCOMPARE(view()->displayedText(), prompt);
        // X reports a modifier key's press with the state from before it.
        pressKey(m_window.get(), xkey::leftSuper, Qt::Key_Super_L, Qt::NoModifier);
        QCOMPARE(view()->displayedText(), QStringLiteral("Super+ …"));
        // The state carries only Super, so the view has to add the Alt being pressed by itself.
        pressKey(m_window.get(), xkey::leftAlt, Qt::Key_Alt, Qt::MetaModifier);
        QCOMPARE(view()->displayedText(), QStringLiteral("Alt+Super+ …"));
        // On release it is the other way round: the state still contains Alt, and the view has to
        // take it out.
        releaseKey(m_window.get(), xkey::leftAlt, Qt::Key_Alt, Qt::MetaModifier | Qt::AltModifier);
        QCOMPARE(view()->displayedText(), QStringLiteral("Super+ …"));
        releaseKey(m_window.get(), xkey::leftSuper, Qt::Key_Super_L, Qt::MetaModifier);
        QCOMPARE(view()->displayedText(), prompt);
        QVERIFY(view()->isRecording());
        QCOMPARE(view()->heldModifiers(), Qt::KeyboardModifiers());
    }

    void messageLastsOnePointSixSeconds()
    {
        startRecording();
        pressKey(m_window.get(), xkey::a, Qt::Key_A, Qt::ShiftModifier);
        QCOMPARE(view()->displayedText(), missingModifier);
        // Just short of 1.6 seconds; the next step brings the total to 1.61.
        m_fp.time.advance(1.59);
        QCOMPARE(view()->displayedText(), missingModifier);
        m_fp.time.advance(0.02);
        QCOMPARE(view()->message(), std::nullopt);
        QCOMPARE(view()->displayedText(), prompt);
        QVERIFY(view()->isRecording());
    }

    void newerMessageOutlivesTheOlderTimer()
    {
        startRecording();
        pressKey(m_window.get(), xkey::a, Qt::Key_A, Qt::ShiftModifier);
        m_fp.time.advance(1.0);
        // Shown at 1.0, so this message is due to end at 2.6. The first one would have ended at
        // 1.6.
        pressKey(m_window.get(), xkey::space, Qt::Key_Space, Qt::MetaModifier);
        // The clock is at 1.7 now. If the older timer cleared whatever is shown, the second
        // message would vanish after 0.7 seconds.
        m_fp.time.advance(0.7); // the first message's timer has run out
        QCOMPARE(view()->displayedText(), unsupportedKey);
        // At 2.7 the second message's own time is over.
        m_fp.time.advance(1.0);
        QCOMPARE(view()->displayedText(), prompt);
    }

    void modifierChangeClearsTheMessage()
    {
        startRecording();
        pressKey(m_window.get(), xkey::a, Qt::Key_A, Qt::ShiftModifier);
        // Pressing another modifier starts a new attempt, so the message gives way at once to the
        // modifiers now held: Shift from the state and Ctrl from the key itself.
        pressKey(m_window.get(), xkey::leftControl, Qt::Key_Control, Qt::ShiftModifier);
        QCOMPARE(view()->message(), std::nullopt);
        QCOMPARE(view()->displayedText(), QStringLiteral("Ctrl+Shift+ …"));
    }

    void releasingModifiersKeepsTheMessage_data()
    {
        QTest::addColumn<quint32>("modifierKey");
        QTest::addColumn<int>("qtModifierKey");
        QTest::addColumn<Qt::KeyboardModifiers>("modifier");
        QTest::addColumn<quint32>("key");
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<QString>("message");
        QTest::newRow("Shift+A") << quint32(xkey::leftShift) << int(Qt::Key_Shift)
                                 << Qt::KeyboardModifiers(Qt::ShiftModifier) << quint32(xkey::a)
                                 << int(Qt::Key_A) << missingModifier;
        QTest::newRow("Super+Space")
            << quint32(xkey::leftSuper) << int(Qt::Key_Super_L)
            << Qt::KeyboardModifiers(Qt::MetaModifier) << quint32(xkey::space) << int(Qt::Key_Space)
            << unsupportedKey;
    }

    // Unlike a new press, letting go must not clear the message, or it would be gone before anyone
    // could read it.
    void releasingModifiersKeepsTheMessage()
    {
        QFETCH(quint32, modifierKey);
        QFETCH(int, qtModifierKey);
        QFETCH(Qt::KeyboardModifiers, modifier);
        QFETCH(quint32, key);
        QFETCH(int, qtKey);
        QFETCH(QString, message);
        startRecording();
        // A normal press and release, as a hand does it.
        pressKey(m_window.get(), modifierKey, qtModifierKey, Qt::NoModifier);
        pressKey(m_window.get(), key, qtKey, modifier);
        QCOMPARE(view()->displayedText(), message);
        releaseKey(m_window.get(), key, qtKey, modifier);
        releaseKey(m_window.get(), modifierKey, qtModifierKey, modifier);
        QCOMPARE(view()->displayedText(), message);
        // Releasing does not restart the time either: the message is still there at 1.5 and gone
        // at 1.7, counted from the refused key.
        m_fp.time.advance(1.5);
        QCOMPARE(view()->displayedText(), message);
        m_fp.time.advance(0.2);
        QCOMPARE(view()->displayedText(), prompt);
        QVERIFY(view()->isRecording());
    }

    void keyboardStartsRecording_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<quint32>("scanCode");
        QTest::newRow("Space") << int(Qt::Key_Space) << quint32(xkey::space);
        QTest::newRow("Enter") << int(Qt::Key_Return) << quint32(36);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << quint32(104);
    }

    void keyboardStartsRecording()
    {
        QFETCH(int, key);
        QFETCH(quint32, scanCode);
        // Tab reaches the field; focus alone does not record.
        view()->setFocus(Qt::TabFocusReason);
        QVERIFY(view()->hasFocus());
        QVERIFY(!view()->isRecording());
        pressKey(m_window.get(), scanCode, key, Qt::NoModifier);
        QVERIFY(view()->isRecording());
        QVERIFY(m_model->isRecordingHotKey());
        // The release of the key that started the recording must neither end it nor be judged as a
        // hot key.
        releaseKey(m_window.get(), scanCode, key, Qt::NoModifier);
        QVERIFY(view()->isRecording());
        // Then keys are recorded as with the mouse; the field keeps the focus afterwards.
        pressKey(m_window.get(), xkey::a, Qt::Key_A, Qt::MetaModifier | Qt::ShiftModifier);
        QVERIFY(!view()->isRecording());
        QCOMPARE(m_model->config().hotKey.key, QStringLiteral("A"));
        QVERIFY(view()->hasFocus());
    }

    void focusIsShownWithoutRecording()
    {
        // The field may already have the focus from the window's activation, and the first picture
        // needs it without.
        view()->clearFocus();
        const QImage idle = view()->grab().toImage();
        view()->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QImage focused = view()->grab().toImage();
        // Compares whole pictures, so any visible difference will do; how the focus is drawn is
        // left open.
        QVERIFY(idle != focused);
        startRecording();
        QVERIFY(view()->grab().toImage() != focused);
    }

    // A second click cancels: the recording ends, and the shell hears of both changes.
    void clickTogglesRecording()
    {
        startRecording();
        QTest::mouseClick(view(), Qt::LeftButton);
        QVERIFY(!view()->isRecording());
        QVERIFY(!m_model->isRecordingHotKey());
        QCOMPARE(m_recordingReports, (QList<bool>{true, false}));
    }

    void focusElsewhereEndsRecording()
    {
        // Something else that can take the focus; without it the field would have nowhere to lose
        // it to.
        auto* other = new QWidget(m_window.get());
        other->setFocusPolicy(Qt::StrongFocus);
        m_window->layout()->addWidget(other);
        other->show();
        startRecording();
        other->setFocus(Qt::MouseFocusReason);
        QVERIFY(!view()->isRecording());
        QVERIFY(!m_model->isRecordingHotKey());
    }

    void followsTheSharedFlag()
    {
        // The flag works in both directions: setting it on the model starts the view, which also
        // takes the focus so that keys reach it.
        m_model->setIsRecordingHotKey(true);
        QVERIFY(view()->isRecording());
        QVERIFY(view()->hasFocus());
        m_model->setIsRecordingHotKey(false);
        QVERIFY(!view()->isRecording());
        QCOMPARE(view()->displayedText(), m_model->config().hotKey.displayText());
    }

    void hiddenWindowRefusesRecording()
    {
        m_window->hide();
        m_model->setIsRecordingHotKey(true);
        QVERIFY(!view()->isRecording());
        // The flag is checked only after pending events have run, so the view may report its
        // refusal later than the call that caused it.
        QCoreApplication::processEvents();
        // The refusal is reported back, so the shell registers the hot key again.
        QVERIFY(!m_model->isRecordingHotKey());
        QCOMPARE(m_recordingReports, (QList<bool>{true, false}));
    }

    void showsAndAnnouncesTheHotKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("modifiers");
        QTest::addColumn<QString>("shown");
        QTest::newRow("default") << "G" << QStringList{"command", "shift"} << "Shift+Super+G";
        // The display uses the effective modifiers, so an empty list shows the default pair, and
        // the key appears in upper case.
        QTest::newRow("no modifiers: Shift+Super+") << "k" << QStringList{} << "Shift+Super+K";
        QTest::newRow("symbol order")
            << "F5" << QStringList{"command", "control", "option"} << "Ctrl+Alt+Super+F5";
    }

    void showsAndAnnouncesTheHotKey()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, modifiers);
        QFETCH(QString, shown);
        AppConfig config = m_model->config();
        config.hotKey.key = key;
        config.hotKey.modifierKeys = modifiers;
        // Set through the model, not the view: the field has to follow changes made elsewhere.
        m_model->setConfig(config);
        QCOMPARE(view()->displayedText(), shown);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view());
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("开始或结束标注的快捷键"));
        // A screen reader has to hear the same text that the field shows.
        QCOMPARE(accessible->text(QAccessible::Value), shown);
        QCOMPARE(view()->toolTip(), QStringLiteral("点击后按下新的快捷键，按 Esc 取消"));
    }

    void withoutHotKeyShowsNoText()
    {
        // Built without a section or a model, so it has no hot key to show.
        HotKeyRecorderView bare;
        QCOMPARE(bare.size(), QSize(168, 28));
        QCOMPARE(bare.displayedText(), QString());
        // Assistive tools get no value at all here, which differs from an empty one.
        QCOMPARE(bare.accessibleValue(), std::nullopt);
        // Nothing but the frame: the centre stays the field's background.
        const QImage image = bare.grab().toImage();
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        // Any glyph in the middle row would change a pixel. The outer 20 on each side are left out
        // so that the frame does not count.
        for (int x = 20; x < image.width() - 20; ++x)
            QCOMPARE(image.pixelColor(x, image.height() / 2), centre);
    }
};

// Widgets, focus and pictures need a full QApplication, which this macro creates.
QTEST_MAIN(HotKeyRecorderTest)
#include "tst_hotkeyrecorder.moc"
