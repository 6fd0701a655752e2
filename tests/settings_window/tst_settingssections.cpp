/*
 * Checks each section of the settings form against a real AppModel, a fake platform and a settings
 * file in a test home. makeView starts every case: it drops the old view and model, prepares the
 * file, then builds a model and a view over it. Input goes in through widgets or through the
 * model's setters, and the tests compare widget state, the model's config, the stored file and the
 * fake's records. m_writes collects the reported config changes, which lets a test prove that an
 * action wrote once or not at all.
 */
#include "TestSupport.h"

#include "overlay/SnapshotFolder.h"
#include "overlay/SystemColors.h"
#include "platform/fake/FakePlatform.h"
#include "settings_window/AboutSection.h"
#include "settings_window/CursorStyleSection.h"
#include "settings_window/CursorStyleTile.h"
#include "settings_window/ErrorRow.h"
#include "settings_window/FormStyle.h"
#include "settings_window/GeneralSection.h"
#include "settings_window/HotKeyRecorderView.h"
#include "settings_window/KeyCap.h"
#include "settings_window/MainView.h"
#include "settings_window/PenSection.h"
#include "settings_window/ShortcutSection.h"
#include "settings_window/SliderRow.h"
#include "settings_window/StatusHeader.h"
#include "settings_window/ToggleSwitch.h"
#include "shell/AppModel.h"
#include <QAccessible>

#include <QColorDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWheelEvent>

#include <memory>

using namespace quillo;
using namespace quillo::test;

class SettingsSectionsTest : public QObject {
    Q_OBJECT

private:
    TestHome m_home;
    std::unique_ptr<platform::fake::FakePlatform> m_fp;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<MainView> m_view;
    // The configs passed to configDidChange since the last makeView, oldest first.
    QList<AppConfig> m_writes;

    // A fresh model over `config` (or the defaults); each effective change is one file write.
    void makeView(const std::optional<AppConfig>& config = std::nullopt)
    {
        // The view goes first because it works on a reference to the model. The file is removed
        // after both are gone, so nothing they might still write can reach the new model.
        m_view.reset();
        m_model.reset();
        QFile::remove(AppConfig::filePath());
        // A given config travels through the file, so the model has to load it as it would at a
        // real start.
        if (config)
            config->save();
        m_model = std::make_unique<AppModel>();
        m_writes.clear();
        // Hooked up only after the model exists, so loading the file never counts as a write.
        m_model->configDidChange = [this](const AppConfig& c) {
            m_writes << c;
        };
        m_view = std::make_unique<MainView>(*m_model);
        m_view->resize(580, 720);
        m_view->show();
    }

    // Asks whether the widget would show if its window did. That leaves out whether the window is
    // exposed yet and whether the widget is scrolled out of sight, so only an explicit hide of it
    // or a parent counts.
    static bool shown(QWidget* w) { return w->isVisibleTo(w->window()); }

private Q_SLOTS:
    void init()
    {
        m_fp = std::make_unique<platform::fake::FakePlatform>();
        // Settings and folders from the test before must not leak in. removeRecursively deletes
        // the home directory itself as well, so it is made again before makeView writes there.
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        makeView();
    }

    void cleanup()
    {
        m_view.reset();
        m_model.reset();
        m_fp.reset();
    }

    // The rows fix how a stored hot key becomes text: command reads as Super and option as Alt, an
    // empty modifier list falls back to Shift+Super, and a lower-case key is capitalised. The last
    // row lists the modifiers in another order than the text does, so the order must not depend on
    // the file.
    void reminderShowsTheHotKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("modifiers");
        QTest::addColumn<QString>("hotKeyText");
        QTest::newRow("default") << "G" << QStringList{"command", "shift"} << "Shift+Super+G";
        QTest::newRow("empty modifier list") << "G" << QStringList{} << "Shift+Super+G";
        QTest::newRow("lower-case key") << "g" << QStringList{"control"} << "Ctrl+G";
        QTest::newRow("symbol order")
            << "F5" << QStringList{"command", "shift", "option", "control"}
            << "Ctrl+Alt+Shift+Super+F5";
    }

    void reminderShowsTheHotKey()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, modifiers);
        QFETCH(QString, hotKeyText);
        AppConfig config = m_model->config();
        config.hotKey.key = key;
        config.hotKey.modifierKeys = modifiers;
        m_model->setConfig(config);
        // Fetched after setConfig, with no events processed in between: the text must be current
        // as soon as the model has changed.
        ReminderText* reminder = m_view->statusHeader()->reminder();
        QCOMPARE(reminder->plainText(), QStringLiteral("关掉这个窗口后，Quillo 仍会在系统托盘（") +
                                            QChar(QChar::ObjectReplacementCharacter) +
                                            QStringLiteral("）里运行。随时按 ") + hotKeyText +
                                            QStringLiteral(" 开始标注，按 Esc 结束。"));
        // A list with one entry, so the key combination is a single run and nothing else in the
        // sentence is emphasised.
        QCOMPARE(reminder->semiboldRuns(), QStringList{hotKeyText});
    }

    // The placeholder colours are what makes these rows hard. Half-transparent black on white
    // comes out near 127 grey, a contrast of about 4.0, and Breeze Dark's 44,49,53 on its window
    // reaches only about 1.2. Using the role as it stands would fail the 4.5 check in both.
    void secondaryTextIsReadableInEveryPalette_data()
    {
        // Window, view (fields, cards), text, and the placeholder role as the theme sets it.
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("view");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("placeholder");
        QTest::newRow("default light") << QColor(239, 239, 239) << QColor(255, 255, 255)
                                       << QColor(0, 0, 0) << QColor(0, 0, 0, 128);
        QTest::newRow("Breeze Dark") << QColor(32, 35, 38) << QColor(20, 22, 24)
                                     << QColor(252, 252, 252) << QColor(44, 49, 53);
        QTest::newRow("Breeze Dark, older") << QColor(49, 54, 59) << QColor(35, 38, 41)
                                            << QColor(239, 240, 241) << QColor(60, 64, 68);
        QTest::newRow("Adwaita-dark") << QColor(53, 53, 53) << QColor(45, 45, 45)
                                      << QColor(255, 255, 255) << QColor(255, 255, 255, 40);
    }

    void secondaryTextIsReadableInEveryPalette()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, view);
        QFETCH(QColor, text);
        QFETCH(QColor, placeholder);
        // The palette belongs to the whole application. It is put back right after each colour is
        // read and before any check, because a failing QVERIFY leaves the function at once and
        // would hand the altered palette to later tests.
        const QPalette before = QApplication::palette();
        QPalette palette = before;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::Base, view);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::PlaceholderText, placeholder);
        // Mid is set barely apart from the view: 20,22,24 becomes about 23,25,28. A border that
        // simply took this role would miss the 3.0 asked for below.
        palette.setColor(QPalette::Mid, view.lighter(115));
        QApplication::setPalette(palette);
        const QColor secondary = colors::secondaryLabel();
        QApplication::setPalette(before);

        // 4.5 is the WCAG minimum for normal text. The ratio is printed on failure because the row
        // name alone does not tell how far off the colour is.
        QVERIFY2(colors::contrastRatio(secondary, window) >= 4.5,
                 qPrintable(QString::number(colors::contrastRatio(secondary, window))));
        QVERIFY(colors::contrastRatio(secondary, view) >= 4.5);
        // Still secondary: not the text colour itself.
        QVERIFY(colors::contrastRatio(secondary, text) > 1.5);

        QApplication::setPalette(palette);
        const QColor border = colors::controlBorder();
        QApplication::setPalette(before);
        // Borders need less than text: WCAG asks 3.0 of the parts that outline a control. Both
        // backgrounds are tried, since a control's edge meets the view on one side and can meet
        // the window on the other.
        QVERIFY(colors::contrastRatio(border, view) >= 3.0);
        QVERIFY(colors::contrastRatio(border, window) >= 3.0);
    }

    void contrastRatioIsWcags()
    {
        // The formula is (L1 + 0.05) / (L2 + 0.05) with the lighter colour on top, so white
        // against black gives 1.05 / 0.05 = 21 and equal colours give 1. The grey in the last line
        // is a known near miss of 4.5.
        QCOMPARE(colors::contrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(colors::contrastRatio(Qt::white, Qt::white), 1.0);
        QVERIFY(qAbs(colors::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white) - 4.48) < 0.01);
    }

    // Works in two passes: the first presses Tab around the form and records each stop, the second
    // compares the positions of the recorded stops.
    void tabReachesEveryControlInVisualOrder()
    {
        m_view->activateWindow();
        // Keyboard focus only takes effect in an active window; without the wait focusWidget()
        // could be null and the walk would end early.
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        auto* recorder = m_view->findChild<HotKeyRecorderView*>();
        const QList<CursorStyleTile*> tiles = m_view->findChildren<CursorStyleTile*>();
        QVERIFY(recorder);
        QCOMPARE(tiles.size(), 5);

        // Walk the focus chain from the first control the way Tab does.
        QWidget* first = m_view->statusHeader()->toggleButton();
        first->setFocus(Qt::TabFocusReason);
        QList<QWidget*> reached;
        QStringList withoutIndicator;
        // Ends at the first widget seen before, or when nothing has the focus. A control that
        // traps Tab therefore stops the loop as well, and is caught below because the focus is
        // then not on the first control.
        for (QWidget* w = first; w && !reached.contains(w); w = QApplication::focusWidget()) {
            reached << w;
            // Taken while the control has the focus and compared with a second grab after Tab has
            // moved on. Equal images mean the focus left no trace. Such controls are collected, so
            // one failure names them all.
            const QImage focused = w->grab().toImage();
            QTest::keyClick(w, Qt::Key_Tab);
            // Every stop shows that it has the focus.
            if (w->grab().toImage() == focused)
                withoutIndicator << QString::fromLatin1(w->metaObject()->className()) + u' ' +
                                        w->accessibleName();
        }
        QVERIFY2(withoutIndicator.isEmpty(),
                 qPrintable(withoutIndicator.join(QStringLiteral(", "))));
        // Round to the start again, with no stop in between that shows nothing.
        QCOMPARE(QApplication::focusWidget(), first);
        QVERIFY(reached.contains(recorder));
        for (CursorStyleTile* tile : tiles)
            QVERIFY(reached.contains(tile));
        // Disabled or hidden toggles are no Tab stops and are let through. The launch-at-login
        // toggle is one, as it is disabled outside a bundle.
        for (ToggleSwitch* toggle : m_view->findChildren<ToggleSwitch*>())
            QVERIFY(!toggle->isEnabled() || !shown(toggle) || reached.contains(toggle));
        for (QSlider* slider : m_view->findChildren<QSlider*>())
            QVERIFY(reached.contains(slider));
        // Visual order: top to bottom, and left to right within a row.
        QPoint last(-1, -1);
        // Positions are mapped to the form's content widget, which gives controls with different
        // parents a common origin and keeps scrolling during the walk out of the result. The start
        // value of -1,-1 lets the first control pass.
        for (QWidget* w : reached) {
            const QPoint at = w->mapTo(m_view->widget(), QPoint(0, 0));
            const QRect frame(w->mapTo(m_view->widget(), QPoint(0, 0)), w->size());
            // Controls of different heights in one row have different tops, so a row is recognised
            // by overlap: the previous top, give or take 4 pixels, must lie within this frame.
            // With a previous top of 100, a control from 90 to 120 shares the row, since 90 < 104
            // and 120 > 96, although it starts higher.
            const bool sameRow = frame.top() < last.y() + 4 && frame.bottom() > last.y() - 4;
            QVERIFY2(frame.top() >= last.y() - 4 || sameRow,
                     qPrintable(QStringLiteral("%1 at %2,%3 after a control at %4,%5")
                                    .arg(QString::fromLatin1(w->metaObject()->className()))
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(last.x())
                                    .arg(last.y())));
            // Within a row the left edge must strictly grow, which also rules out two stops at the
            // same place.
            if (sameRow)
                QVERIFY2(frame.left() > last.x(), w->metaObject()->className());
            last = frame.topLeft();
        }
    }

    void tilesChooseFromTheKeyboardAndSpeakAsRadioButtons_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }

    void tilesChooseFromTheKeyboardAndSpeakAsRadioButtons()
    {
        QFETCH(int, key);
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const QList<CursorStyleTile*> tiles = m_view->findChildren<CursorStyleTile*>();
        // The index relies on the order in which the tiles were created; the next check guards
        // that assumption.
        CursorStyleTile* crosshair = tiles.at(2);
        QCOMPARE(crosshair->style, AppConfig::CursorStyle::crosshair);
        // Taken before the tile gets the focus, as the reference for the indicator check.
        const QImage before = crosshair->grab().toImage();
        crosshair->setFocus(Qt::TabFocusReason);
        QVERIFY(crosshair->grab().toImage() != before); // a focus indicator is drawn
        QTest::keyClick(crosshair, Qt::Key(key));
        // Waits, as the press may take effect only after the key event has been handled.
        QTRY_COMPARE(m_model->config().cursorStyle, AppConfig::CursorStyle::crosshair);

        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(crosshair);
        QVERIFY(a11y);
        QCOMPARE(a11y->role(), QAccessible::RadioButton);
        QCOMPARE(a11y->text(QAccessible::Name), QStringLiteral("细十字"));
        QVERIFY(a11y->state().checked);
        QAccessibleInterface* other = QAccessible::queryAccessibleInterface(tiles.at(0));
        // Choosing one tile must clear the state of the others for a screen reader too, not just
        // on screen.
        QVERIFY(!other->state().checked);
        // Pressing it through assistive technology chooses it.
        other->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press through the accessibility interface has to reach the model, as a click does; a
        // change of the tile's own state would not be enough.
        QCOMPARE(m_model->config().cursorStyle, AppConfig::CursorStyle::whiteRingDot);

        // The arrows move through the choices and round.
        tiles.at(0)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tiles.at(0), Qt::Key_Right);
        QCOMPARE(m_model->config().cursorStyle, AppConfig::CursorStyle::solidDot);
        QVERIFY(tiles.at(1)->hasFocus());
        // Sent to tile 1, which now has the focus. This press returns to tile 0, and the next one
        // wraps from there to tile 4, the last of five. Selection and focus must move together.
        QTest::keyClick(tiles.at(1), Qt::Key_Left);
        QTest::keyClick(tiles.at(0), Qt::Key_Left);
        QCOMPARE(m_model->config().cursorStyle, AppConfig::CursorStyle::pencilOutline);
        QVERIFY(tiles.at(4)->hasFocus());
    }

    void reminderWithoutATraySaysWhereQuilloIs()
    {
        ReminderText* reminder = m_view->statusHeader()->reminder();
        // Set on a view that already exists, so the sentence has to be rebuilt when the model
        // changes, not only at construction.
        m_model->setHasTray(false);
        const QString text = reminder->plainText();
        QCOMPARE(text, QStringLiteral("关掉这个窗口后，Quillo 仍会在任务栏里运行。随时按 "
                                      "Shift+Super+G 开始标注，按 Esc 结束。"));
        QVERIFY(!text.contains(QStringLiteral("系统托盘")));
        QCOMPARE(reminder->semiboldRuns(), QStringList{QStringLiteral("Shift+Super+G")});
        // The way back is checked too: a tray that turns up later restores the first wording.
        m_model->setHasTray(true);
        QVERIFY(reminder->plainText().contains(QStringLiteral("系统托盘")));
    }

    void inlineTrayIconReadsAsABadge()
    {
        // At 11 pixels: a solid disc with the pen cut out, not a ring with a slash. The
        // centre of a ring is empty; here the disc around the pen is ink, and the pen
        // itself (through the centre) is cut out.
        const QImage icon = form::inlineTrayIcon(11, 1, Qt::black).toImage();
        QCOMPARE(icon.size(), QSize(11, 11));
        // Only the alpha is read: the ink is one colour, so coverage alone describes the shape.
        const auto alphaAt = [&](int x, int y) {
            return qAlpha(icon.pixel(x, y));
        };
        QVERIFY(alphaAt(5, 5) < 80);  // the pen's body
        QVERIFY(alphaAt(2, 2) > 200); // the disc beside the pen, top left
        QVERIFY(alphaAt(8, 8) > 200); // and bottom right
        QVERIFY(alphaAt(0, 0) < 40);  // round, not square
        int inked = 0;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x)
                inked += alphaAt(x, y) > 128;
        // A full disc 11 pixels across covers about 95 of the 121 pixels, and the pen takes some
        // of them away. A filled square would exceed the upper bound, while a ring one pixel wide,
        // with about 30, would miss the lower one.
        QVERIFY2(inked > 50 && inked < 100, qPrintable(QString::number(inked)));
    }

    void reminderWrapsWithoutTruncation()
    {
        ReminderText* reminder = m_view->statusHeader()->reminder();
        const int narrow = reminder->heightForWidth(200);
        const int wide = reminder->heightForWidth(1000);
        // The text must need more lines in less room, which proves that it wraps at all before the
        // real layout is checked.
        QVERIFY(narrow > wide);
        m_view->resize(520, 420);
        // The resize only posts the layout work; the height read next would otherwise be the old
        // one.
        QCoreApplication::processEvents();
        QVERIFY(reminder->height() >= reminder->heightForWidth(reminder->width()));
    }

    void hugeKeyTextOpensTheWindow()
    {
        // A settings file may hold a key text of any length; the window still comes up, laid
        // out once, and shows the key cut short.
        AppConfig config;
        config.hotKey.key = QString(300'000, u'k');
        makeView(config);
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->resize(520, 420);
        QCoreApplication::processEvents();
        ReminderText* reminder = m_view->statusHeader()->reminder();
        // The bound covers the whole sentence, so the key has to be shortened before the text is
        // laid out, not clipped while painting.
        QVERIFY(reminder->plainText().size() < 200);
        // U+2026 is the ellipsis. It must end the emphasised run, so the cut is visible within the
        // key itself.
        QVERIFY(reminder->semiboldRuns().constFirst().endsWith(QChar(0x2026)));
        // Only the display is shortened. The model keeps the full text, so a later save would not
        // damage the user's setting.
        QCOMPARE(m_model->config().hotKey.key.size(), 300'000);
    }

    void headerFollowsDrawing()
    {
        int toggles = 0;
        // This handler only counts and does not report drawing back, so a label that changed on
        // the click alone would be caught below.
        m_model->toggleDrawing = [&] {
            ++toggles;
        };
        StatusHeader* header = m_view->statusHeader();
        QCOMPARE(header->stateText()->text(), QStringLiteral("正在运行"));
        QCOMPARE(header->toggleButton()->text(), QStringLiteral("开始标注"));
        QCOMPARE(header->dotColor(), colors::systemGreen());
        QTest::mouseClick(header->toggleButton(), Qt::LeftButton);
        QCOMPARE(toggles, 1);
        // The label waits for the shell to report the overlay.
        QCOMPARE(header->toggleButton()->text(), QStringLiteral("开始标注"));
        // Here the test plays the shell's part. State text, button and dot all have to follow this
        // one call.
        m_model->setIsDrawing(true);
        QCOMPARE(header->stateText()->text(), QStringLiteral("正在标注"));
        QCOMPARE(header->toggleButton()->text(), QStringLiteral("结束标注"));
        QCOMPARE(header->dotColor(), colors::systemOrange());
        m_model->setIsDrawing(false);
        QCOMPARE(header->toggleButton()->text(), QStringLiteral("开始标注"));
    }

    void desktopNoticeAppearsAndGoes()
    {
        StatusHeader* header = m_view->statusHeader();
        QVERIFY(!shown(header->noticeRow()));
        m_model->setDesktopNotice(QStringLiteral("没有系统托盘"));
        // The row must take effect within the setter call, since no events are processed between
        // the two lines.
        QVERIFY(shown(header->noticeRow()));
        QCOMPARE(header->noticeText()->text(), QStringLiteral("没有系统托盘"));
        m_model->setDesktopNotice(std::nullopt);
        QVERIFY(!shown(header->noticeRow()));

        // A problem Quillo tells of has a line of its own, in red, beside the desktop's.
        QVERIFY(!shown(header->problemRow()));
        m_model->setUserNotice(QStringLiteral("截图没有保存"));
        QVERIFY(shown(header->problemRow()));
        QCOMPARE(header->problemRow()->text()->text(), QStringLiteral("截图没有保存"));
        // The colour is read from the label's own palette, where the text colour of a QLabel comes
        // from.
        QCOMPARE(header->problemRow()->text()->palette().color(QPalette::WindowText),
                 colors::systemRed());
        m_model->setUserNotice(std::nullopt);
        QVERIFY(!shown(header->problemRow()));
    }

    void errorRowsAppearAndGo()
    {
        ShortcutSection* shortcuts = m_view->shortcutSection();
        GeneralSection* general = m_view->generalSection();
        QVERIFY(!shown(shortcuts->errorRow()));
        QVERIFY(!shown(general->loginErrorRow()));

        // The position check further down needs this row shown, as a layout gives hidden widgets
        // no place and their y would be stale.
        m_model->setHotKeyError(QStringLiteral("快捷键 Shift+Super+G 已被占用"));
        QVERIFY(shown(shortcuts->errorRow()));
        QCOMPARE(shortcuts->errorText()->text(), QStringLiteral("快捷键 Shift+Super+G 已被占用"));
        QCOMPARE(shortcuts->errorText()->palette().color(QPalette::WindowText),
                 colors::systemRed());
        // Between the recorder row and the key list.
        QVERIFY(shortcuts->errorRow()->y() < shortcuts->keyList()->y());
        m_model->setHotKeyError(std::nullopt);
        QVERIFY(!shown(shortcuts->errorRow()));

        // The two errors are independent: this one belongs to the general section and has its own
        // row there.
        m_model->setLaunchAtLoginError(QStringLiteral("无法写入自动启动项"));
        QVERIFY(shown(general->loginErrorRow()));
        QCOMPARE(general->loginErrorText()->text(), QStringLiteral("无法写入自动启动项"));
        m_model->setLaunchAtLoginError(std::nullopt);
        QVERIFY(!shown(general->loginErrorRow()));
    }

    void desktopShortcutRowOnlyWhereTheDesktopTakesPart()
    {
        ShortcutSection* shortcuts = m_view->shortcutSection();
        QPushButton* button = shortcuts->desktopShortcutButton();
        // Not GNOME, no desktop service: nothing of it shows.
        QVERIFY(!shown(button));
        QVERIFY(!shown(shortcuts->desktopNote()));

        // GNOME: the button, whose text says what a click does.
        int clicks = 0;
        // Stands in for the shell: a click flips the second flag and reports it back. The first
        // flag decides whether the button is shown, the second which of the two texts it carries.
        m_model->toggleDesktopShortcut = [&] {
            ++clicks;
            m_model->setDesktopShortcut(true, !m_model->hasDesktopShortcut());
        };
        m_model->setDesktopShortcut(true, false);
        QVERIFY(shown(button));
        QCOMPARE(button->text(), QStringLiteral("添加到系统快捷键"));
        // One click runs the handler once, and the text turns over through the model's report,
        // which takes the flag from false to true.
        button->click();
        QCOMPARE(clicks, 1);
        QCOMPARE(button->text(), QStringLiteral("从系统快捷键中移除"));
        button->click();
        QCOMPARE(button->text(), QStringLiteral("添加到系统快捷键"));

        // A desktop that uses another combination says which.
        m_model->setDesktopShortcut(false, false);
        m_model->setDesktopHotKeyNote(QStringLiteral("桌面的快捷键设置里用的是 Ctrl+Alt+Q"));
        // The note does not depend on the button: it shows although the shortcut cannot be added
        // from here.
        QVERIFY(!shown(button));
        QVERIFY(shown(shortcuts->desktopNote()));
        QCOMPARE(shortcuts->desktopNote()->text(),
                 QStringLiteral("桌面的快捷键设置里用的是 Ctrl+Alt+Q"));
        // The note may sit inside a nested row, so its own y would be relative to another parent
        // than the key list's. mapTo brings both into the section's coordinates.
        QVERIFY(shortcuts->desktopNote()->mapTo(shortcuts, QPoint()).y() <
                shortcuts->keyList()->y());
        m_model->setDesktopHotKeyNote(std::nullopt);
        QVERIFY(!shown(shortcuts->desktopNote()));
    }

    void moreKeysCardAfterTheKeyList()
    {
        ShortcutSection* shortcuts = m_view->shortcutSection();
        QWidget* more = shortcuts->moreKeys();
        QVERIFY(shown(more));
        QVERIFY(more->y() > shortcuts->keyList()->y());
        // The list of main keys stays outside this card, so the two are siblings and not one
        // wrapped in the other.
        QVERIFY(!more->isAncestorOf(shortcuts->keyList()));
        const QList<QLabel*> labels = more->findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* label : labels)
            texts << label->text();
        QCOMPARE(texts.first(), QStringLiteral("更多按键"));
        // The action serves as the failure message too, so a missing entry is named in the output.
        for (const char* action :
             {"重做", "拖动画直线", "拖动画矩形", "拖动画箭头", "按住拖动画椭圆", "点击处输入文字",
              "白板 / 收起", "黑板 / 收起"})
            QVERIFY2(texts.contains(QString::fromUtf8(action)), action);
        QStringList caps;
        for (KeyCap* cap : more->findChildren<KeyCap*>())
            caps << cap->text();
        // Nine caps for the eight actions above, because redo has two combinations. The comparison
        // fixes the order as well as the texts.
        QCOMPARE(caps, (QStringList{"Ctrl+Shift+Z", "Ctrl+Y", "Shift", "Ctrl", "Ctrl+Shift", "Tab",
                                    "T", "W", "K"}));
        // Every cell fits the window: nothing is cut at the right.
        for (KeyCap* cap : more->findChildren<KeyCap*>()) {
            const QWidget* cell = cap->parentWidget();
            QVERIFY(cell->mapTo(m_view.get(), QPoint(cell->width(), 0)).x() <= m_view->width());
            // A cap narrower than its size hint would clip its text even when the cell itself fits
            // the window.
            QVERIFY(cap->width() >= cap->sizeHint().width());
        }
        // With QUILLO_SHOT set, an image of the form is saved to the path it holds; without it the
        // test has no such side effect.
        if (qEnvironmentVariableIsSet("QUILLO_SHOT"))
            m_view->grab().save(qEnvironmentVariable("QUILLO_SHOT"));
    }

    void keyListShowsTenCaps()
    {
        const QList<KeyCap*> caps = m_view->shortcutSection()->keyList()->findChildren<KeyCap*>();
        QCOMPARE(caps.size(), 10);
        QStringList texts;
        for (KeyCap* cap : caps)
            texts << cap->text();
        QCOMPARE(texts, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "[  ]", "Esc"}));
        // These are the sizes after layout, so a narrow column must not squeeze a cap below the
        // minimum.
        for (KeyCap* cap : caps) {
            QVERIFY(cap->width() >= 24);
            QVERIFY(cap->height() >= 20);
        }
        // A single digit needs less than the minimum width and gets exactly 24, while Esc has to
        // grow beyond it.
        QCOMPARE(caps.at(0)->sizeHint().width(), 24);
        QVERIFY(caps.at(9)->sizeHint().width() > 24);
        // Two columns: "1" and "2" share a row, "[  ]" and "Esc" the fifth.
        auto cell = [&](int i) {
            return caps.at(i)->parentWidget();
        };
        // Cells fill row by row, so cap i sits in row i / 2: indexes 0 and 1 share the first row,
        // 8 and 9 the fifth. Equal x for 0 and 8 shows that the columns line up from top to
        // bottom.
        QCOMPARE(cell(0)->y(), cell(1)->y());
        QVERIFY(cell(0)->x() < cell(1)->x());
        QCOMPARE(cell(8)->y(), cell(9)->y());
        QCOMPARE(cell(8)->x(), cell(0)->x());
    }

    void tileClickMovesSelectionAndWritesOnce()
    {
        const QList<CursorStyleTile*>& tiles = m_view->cursorStyleSection()->tiles();
        QCOMPARE(tiles.size(), 5);
        // Returns every selected tile rather than the first, so comparing with a one-element list
        // also proves that no second tile stayed selected.
        auto selected = [&] {
            QList<AppConfig::CursorStyle> styles;
            for (CursorStyleTile* tile : tiles) {
                if (tile->isSelected())
                    styles << tile->style;
            }
            return styles;
        };
        QCOMPARE(selected(), QList{AppConfig::CursorStyle::whiteRingDot});

        QTest::mouseClick(tiles.at(3), Qt::LeftButton);
        QCOMPARE(selected(), QList{AppConfig::CursorStyle::softRing});
        QCOMPARE(m_writes.size(), 1);
        // Read back from the settings file, so this covers the saved value and not just the
        // model's copy.
        QCOMPARE(storedConfig()->cursorStyle, AppConfig::CursorStyle::softRing);
        QVERIFY(tiles.at(3)->isChecked());
        QVERIFY(!tiles.at(0)->isChecked());

        // The same style again changes nothing and writes nothing.
        QTest::mouseClick(tiles.at(3), Qt::LeftButton);
        // Still one from the first click: setting an equal config is not reported as a change.
        QCOMPARE(m_writes.size(), 1);
        QCOMPARE(selected(), QList{AppConfig::CursorStyle::softRing});
    }

    void tilesDrawForThePenWidth()
    {
        PenSection* pen = m_view->penSection();
        // The last slider position stands for the top of the range, which is 8 for the pen width.
        pen->penWidthRow()->slider()->setValue(SliderRow::positions);
        QCOMPARE(m_model->config().defaultPenWidth, 8.0);
        QCOMPARE(pen->penWidthRow()->valueLabel()->text(), QStringLiteral("8"));
        // The slider and the tiles are in different sections, so the new width can only reach the
        // tiles by way of the model.
        for (CursorStyleTile* tile : m_view->cursorStyleSection()->tiles())
            QCOMPARE(tile->penWidth(), 8.0);
    }

    void captionsStayOnOneLine()
    {
        // The narrowest window gives each tile the least width and is where a caption would wrap
        // first.
        m_view->resize(520, 420);
        QCoreApplication::processEvents();
        for (CursorStyleTile* tile : m_view->cursorStyleSection()->tiles()) {
            // What remains of the tile under its box is the caption's share. Less than two line
            // heights means there was no second line to make room for.
            const int captionRoom = tile->height() - CursorStyleTile::boxHeight;
            QVERIFY(captionRoom < 2 * QFontMetrics(tile->font()).height());
        }
    }

    void stepsAreWrittenOncePerStep()
    {
        // A value the slider itself wrote: 11 steps of 0.1.
        AppConfig config;
        // Written as a step count times the step, the same form in which the slider stores a
        // value.
        config.laserDuration = 0.1 * 11;
        makeView(config);
        SliderRow* row = m_view->penSection()->laserDurationRow();
        QCOMPARE(row->valueLabel()->text(), QStringLiteral("1.1 秒"));

        QStringList texts{row->valueLabel()->text()};
        // Visits every position between the two values, as a slow drag would. Several positions
        // round to the same step, and only the one that crosses to the next may write.
        for (int p = row->positionForValue(1.1); p <= row->positionForValue(1.2); ++p) {
            row->slider()->setValue(p);
            if (texts.last() != row->valueLabel()->text())
                texts << row->valueLabel()->text();
        }
        // A text is added only when it differs from the last one, so a label that flickered back
        // or showed an unrounded value would leave an extra entry here.
        QCOMPARE(texts, (QStringList{"1.1 秒", "1.2 秒"}));
        QCOMPARE(m_writes.size(), 1);
        // The stored number is 12 steps of 0.1, not the raw value of the position at which the
        // step changed.
        QCOMPARE(m_writes.first().laserDuration, 0.1 * 12);
        QCOMPARE(storedConfig()->laserDuration, 0.1 * 12);
    }

    void wheelOverAnUnfocusedSliderScrollsInstead()
    {
        SliderRow* row = m_view->penSection()->laserWidthRow();
        const int before = row->slider()->value();
        const QPointF at(row->slider()->width() / 2.0, row->slider()->height() / 2.0);
        auto wheel = [&] {
            // An angle delta of 120 is one notch of a common mouse wheel; the negative sign turns
            // it towards the user. The event goes straight to the slider, and its accepted flag
            // tells whether the slider kept it.
            QWheelEvent event(at, row->slider()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(row->slider(), &event);
            return event.isAccepted();
        };

        QVERIFY(!wheel()); // left for the form to scroll
        QCOMPARE(row->slider()->value(), before);
        QVERIFY(m_writes.isEmpty());

        QWidget* window = row->window();
        window->show();
        window->activateWindow();
        // setFocus on a widget in an inactive window does not give it the focus yet, so activation
        // comes first.
        QVERIFY(QTest::qWaitForWindowActive(window));
        row->slider()->setFocus();
        QVERIFY(row->slider()->hasFocus());
        wheel();
        QVERIFY(row->slider()->value() != before);
        // One notch must lead to one write, even if it moves the slider by several positions.
        QCOMPARE(m_writes.size(), 1);
    }

    void steppedWriteRoundsHalvesAwayFromZero_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("stored");
        // Rounding to even would give 4 here.
        QTest::newRow("4.5 up") << 4.5 << 1.0 << 5.0;
        QTest::newRow("3.5 up, not to even") << 3.5 << 1.0 << 4.0;
        // This row separates the rule from floor(x + 0.5), which would give -2. Halves go away
        // from zero on both sides.
        QTest::newRow("-2.5 away from zero") << -2.5 << 1.0 << -3.0;
        QTest::newRow("just below half") << 4.49 << 1.0 << 4.0;
        // 1.12 / 0.1 is about 11.2, which rounds to 11 steps. The result is 11 times the step,
        // with no second rounding to a decimal.
        QTest::newRow("stored unchanged") << 1.12 << 0.1 << 0.1 * 11;
    }

    void steppedWriteRoundsHalvesAwayFromZero()
    {
        QFETCH(double, x);
        QFETCH(double, step);
        QFETCH(double, stored);
        // QCOMPARE allows doubles a tiny relative difference, so the last bit of a product such as
        // 0.1 * 11 does not matter.
        QCOMPARE(SliderRow::stepped(x, step), stored);
    }

    void sliderHalfwayStoresTheUpperStep()
    {
        SliderRow* row = m_view->penSection()->penWidthRow();
        // Position 500 of 1..8 is exactly 4.5.
        QCOMPARE(row->valueForPosition(SliderRow::positions / 2), 4.5);
        // valueForPosition itself does not round: 1 + 7 / 2 = 4.5. The rounding happens on the way
        // to the model, and the label shows the rounded value.
        row->slider()->setValue(SliderRow::positions / 2);
        QCOMPARE(m_model->config().defaultPenWidth, 5.0);
        QCOMPARE(row->valueLabel()->text(), QStringLiteral("5"));
    }

    void valueOutsideTheRangeIsShownAsStored()
    {
        AppConfig config;
        config.laserWidth = 40;
        makeView(config);
        SliderRow* row = m_view->penSection()->laserWidthRow();
        QCOMPARE(row->valueLabel()->text(), QStringLiteral("40"));
        // The slider can go no further than its end, while the label keeps the true number.
        QCOMPARE(row->slider()->value(), SliderRow::positions);
        // Placing the slider at its end must not count as an edit, or merely opening the window
        // would overwrite 40 with the maximum.
        QCOMPARE(m_writes.size(), 0);
        QCOMPARE(storedConfig()->laserWidth, 40.0);
    }

    void colourPickWritesHex()
    {
        PenSection* pen = m_view->penSection();
        ColorWell* well = pen->laserColorWell();
        QCOMPARE(well->color(), QColor(0xff, 0x2d, 0x20));
        // The click has to return while the dialog is still open, as the lines below go on to
        // operate it.
        well->click();
        QColorDialog* dialog = well->dialog();
        QVERIFY(dialog);
        // The stored form has six hex digits and no place for an alpha value.
        QVERIFY(!dialog->testOption(QColorDialog::ShowAlphaChannel));
        dialog->setCurrentColor(QColor(0x12, 0xab, 0x56));
        dialog->accept();
        QCOMPARE(m_model->config().laserColorHex, QStringLiteral("#12ab56"));
        QCOMPARE(storedConfig()->laserColorHex, QStringLiteral("#12ab56"));
        QCOMPARE(well->color(), QColor(0x12, 0xab, 0x56));
        // Choosing a colour and accepting it are two steps in the dialog, yet together they make
        // one write.
        QCOMPARE(m_writes.size(), 1);
    }

    void unparsableColourShowsRedAndStays()
    {
        AppConfig config;
        // The setting expects the #rrggbb form, so a colour name counts as unparsable here.
        config.laserColorHex = QStringLiteral("red");
        makeView(config);
        PenSection* pen = m_view->penSection();
        QCOMPARE(pen->laserColorWell()->color(), colors::systemRed());
        // Other edits keep the text as it was.
        pen->penWidthRow()->slider()->setValue(SliderRow::positions);
        // Moving the pen slider saves the whole config. The text must be carried along as it was,
        // not replaced by the fallback colour on display.
        QCOMPARE(storedConfig()->laserColorHex, QStringLiteral("red"));
        // Only an explicit choice of colour replaces the text.
        pen->setLaserColor(QColor(0, 0, 255));
        QCOMPARE(storedConfig()->laserColorHex, QStringLiteral("#0000ff"));
    }

    void launchAtLoginOutsideABundle()
    {
        GeneralSection* general = m_view->generalSection();
        QVERIFY(!general->launchAtLoginRow()->toggle()->isEnabled());
        QVERIFY(!general->launchAtLoginRow()->toggle()->isChecked());
        QVERIFY(!shown(general->approvalRow()));
        QVERIFY(!shown(general->loginErrorRow()));
        // Outside a bundle the service is not even asked, so the disabled toggle does not stem
        // from a status reply.
        QCOMPARE(m_fp->loginItemService.statusQueries, 0);
    }

    void launchAtLoginShowsTheOutcome()
    {
        m_fp->bundle.isBundle = true;
        // The view from init was built without a bundle and has its toggle disabled, so both view
        // and model are made again.
        makeView();
        ToggleSwitch* toggle = m_view->generalSection()->launchAtLoginRow()->toggle();
        QVERIFY(toggle->isEnabled());

        // Makes the fake refuse the next request. The toggle has to fall back to the real status
        // instead of keeping what the click suggested.
        m_fp->loginItemService.failWith = QStringLiteral("无法创建自动启动项");
        QTest::mouseClick(toggle, Qt::LeftButton);
        // The request did reach the service, so the toggle is off because of the failure and not
        // because the click was ignored.
        QCOMPARE(m_fp->loginItemService.requests, std::vector<bool>{true});
        QVERIFY(!toggle->isChecked());
        QVERIFY(shown(m_view->generalSection()->loginErrorRow()));

        m_fp->loginItemService.failWith.reset();
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(toggle->isChecked());
        // A request that succeeds also clears the error left by the one before.
        QVERIFY(!shown(m_view->generalSection()->loginErrorRow()));
        QCOMPARE(m_writes.size(), 0); // the settings file is not involved

        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!toggle->isChecked());
        QCOMPARE(m_fp->loginItemService.current, AppModel::LoginItemStatus::notRegistered);
    }

    void approvalRowOnlyWhileApprovalIsNeeded()
    {
        m_fp->bundle.isBundle = true;
        // Set before makeView, so the row has to be right from the first showing and not only
        // after a refresh.
        m_fp->loginItemService.current = AppModel::LoginItemStatus::requiresApproval;
        makeView();
        GeneralSection* general = m_view->generalSection();
        // Waiting for approval counts as on: the user has asked for it and only the system's
        // consent is outstanding.
        QVERIFY(general->launchAtLoginRow()->toggle()->isChecked());
        QVERIFY(shown(general->approvalRow()));
        QPushButton* open = general->approvalRow()->findChild<QPushButton*>();
        QCOMPARE(open->text(), QStringLiteral("打开登录项设置"));
        open->click();
        QCOMPARE(m_fp->loginItemService.settingsOpened, 1);

        m_fp->loginItemService.current = AppModel::LoginItemStatus::enabled;
        // The fake changes silently, as the system would; the model learns of it only through this
        // call.
        m_model->refreshLaunchAtLoginStatus();
        QVERIFY(!shown(general->approvalRow()));
        QVERIFY(general->launchAtLoginRow()->toggle()->isChecked());
    }

    void optionTogglesWriteTheirMember_data()
    {
        // Picks the row in the test below: 0 is the show-window option, any other value the
        // taskbar icon.
        QTest::addColumn<int>("which");
        QTest::newRow("show window on launch") << 0;
        QTest::newRow("taskbar icon") << 1;
    }

    void optionTogglesWriteTheirMember()
    {
        QFETCH(int, which);
        GeneralSection* general = m_view->generalSection();
        ToggleRow* row = which == 0 ? general->showWindowRow() : general->taskbarRow();
        const AppConfig before = m_model->config();
        QTest::mouseClick(row->toggle(), Qt::LeftButton);
        // Built from the full config before the click, with one member flipped. Comparing all of
        // it with the file also catches a toggle that touches a second member.
        AppConfig expected = before;
        if (which == 0)
            expected.showWindowOnLaunch = !before.showWindowOnLaunch;
        else
            expected.showDockIcon = !before.showDockIcon;
        QCOMPARE(*storedConfig(), expected);
        QCOMPARE(m_writes.size(), 1);
        QCOMPARE(row->toggle()->isChecked(),
                 which == 0 ? expected.showWindowOnLaunch : expected.showDockIcon);

        // A change from elsewhere (the tray menu) shows at once.
        m_model->setConfig(before);
        // Goes back to the old value through the model, with no click, so the toggle must follow
        // the config and not just its own input.
        QCOMPARE(row->toggle()->isChecked(),
                 which == 0 ? before.showWindowOnLaunch : before.showDockIcon);
    }

    void taskbarRowTexts()
    {
        ToggleRow* row = m_view->generalSection()->taskbarRow();
        QCOMPARE(row->titleLabel()->text(), QStringLiteral("在任务栏中显示图标"));
        QCOMPARE(row->descriptionLabel()->text(),
                 QStringLiteral("关闭后，窗口关上时 Quillo 只在系统托盘显示图标。"));
    }

    void snapshotFolderIsCreatedAndOpened()
    {
        GeneralSection* general = m_view->generalSection();
        QCOMPARE(general->snapshotFolderLabel()->text(), QStringLiteral("~/Pictures/Quillo"));
        // Neither building the view nor showing the path may create the folder; only the click
        // does.
        QVERIFY(!QDir(snapshotFolder()).exists());
        QTest::mouseClick(general->openFolderButton(), Qt::LeftButton);
        QVERIFY(QDir(snapshotFolder()).exists());
        // The folder must be opened exactly once, as a local file URL.
        QCOMPARE(m_fp->urls.opened, QList{QUrl::fromLocalFile(snapshotFolder())});
    }

    void snapshotFolderThatCannotBeCreatedIsStillOpened()
    {
        // A file where the Pictures folder should be.
        QFile blocker(m_home.path() + QStringLiteral("/Pictures"));
        // An empty file is enough: no directory can be created below a path that is a file, so
        // making the snapshot folder fails.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Static, so it runs here without the button or the view.
        GeneralSection::openSnapshotFolder();
        // The failure to create the folder must not hold back the request to open it.
        QCOMPARE(m_fp->urls.opened.size(), 1);
    }

    void aboutRowFollowsUpdateState()
    {
        AboutSection* about = m_view->aboutSection();
        QCOMPARE(about->versionLabel()->text(), QStringLiteral("版本 dev"));
        QVERIFY(!shown(about->updateButton()));
        QCOMPARE(about->quitButton()->text(), QStringLiteral("退出 Quillo"));

        int checks = 0;
        m_model->checkForUpdates = [&] {
            ++checks;
        };
        m_model->canCheckForUpdates = true;
        // canCheckForUpdates is assigned directly and tells nobody. Setting the update, even to
        // none, is what makes the row look at both again.
        m_model->setAvailableUpdate(std::nullopt);
        QVERIFY(shown(about->updateButton()));
        QCOMPARE(about->updateButton()->text(), QStringLiteral("检查更新…"));
        about->updateButton()->click();
        QCOMPARE(checks, 1);

        m_model->setAvailableUpdate(QStringLiteral("2.0"));
        QCOMPARE(about->updateButton()->text(), QStringLiteral("更新到 2.0…"));
        // The text changes with an available update, but the click runs the same callback, so the
        // count goes on to 2.
        about->updateButton()->click();
        QCOMPARE(checks, 2);

        m_model->setAvailableUpdate(std::nullopt);
        QCOMPARE(about->updateButton()->text(), QStringLiteral("检查更新…"));
    }

    void sectionsInOrder()
    {
        const QList<QWidget*> sections{m_view->statusHeader(),       m_view->shortcutSection(),
                                       m_view->cursorStyleSection(), m_view->penSection(),
                                       m_view->generalSection(),     m_view->aboutSection()};
        // Starts at 1 because each section is compared with the one before it; a chain of such
        // pairs fixes the whole order.
        for (qsizetype i = 1; i < sections.size(); ++i) {
            // Mapped to the content widget, so sections are compared in the same coordinates
            // however deeply they are nested.
            const int above = sections.at(i - 1)->mapTo(m_view->widget(), QPoint()).y();
            const int below = sections.at(i)->mapTo(m_view->widget(), QPoint()).y();
            QVERIFY(above < below);
        }
        QCOMPARE(m_view->shortcutSection()->headerLabel()->text(), QStringLiteral("快捷键"));
        QCOMPARE(m_view->cursorStyleSection()->headerLabel()->text(), QStringLiteral("鼠标样式"));
        QCOMPARE(m_view->penSection()->headerLabel()->text(), QStringLiteral("画笔"));
        QCOMPARE(m_view->generalSection()->headerLabel()->text(), QStringLiteral("通用"));
        // This section stands without a heading and returns null for it, so callers that walk all
        // headers have to allow for that.
        QCOMPARE(m_view->aboutSection()->headerLabel(), nullptr);
    }
};

QTEST_MAIN(SettingsSectionsTest)
#include "tst_settingssections.moc"
