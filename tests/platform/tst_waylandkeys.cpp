/*
 * Checks how key events from a Wayland compositor become the Qt keys, text and modifiers that the
 * program works with. qtKeyForKeysym is tested alone on single keysyms, then KeyTranslator is
 * tested as a whole: it is given a keymap, then the modifier state, and then translates evdev
 * codes. The order matters, since a translator without a keymap yields no key. The remaining tests
 * cover key positions across layouts, which keys repeat, and what a keymap that does not parse
 * leaves behind.
 */
#include "platform/KeyPositions.h"
#include "platform/wayland/WaylandKeys.h"

#include <xkbcommon/xkbcommon.h>

#include <QTest>

using namespace quillo::platform::wayland;

namespace {

// evdev codes (linux/input-event-codes.h) of the keys used below.
constexpr uint32_t keyEsc = 1, key1 = 2, key3 = 4, keyTab = 15, keyZ = 44, keyA = 30,
                   keyLeftShift = 42, keyLeftCtrl = 29, keyLeftMeta = 125, keyUp = 103,
                   keyBracketLeft = 26, keyKp1 = 79, keyNumLock = 69, keyG = 34;

// The modifier masks of the keymap, as a compositor serialises them.
uint32_t mask(const char* name, xkb_keymap* keymap)
{
    // A modifier's bit is its index in this very keymap, so a mask is meaningful only for a keymap
    // that numbers its modifiers alike. The name must exist there, as an unknown one gives an
    // index too large to shift by.
    return 1u << xkb_keymap_mod_get_index(keymap, name);
}

} // namespace

class TestWaylandKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keysyms_data()
    {
        QTest::addColumn<uint>("keysym");
        QTest::addColumn<int>("key");
        QTest::newRow("Esc") << uint(XKB_KEY_Escape) << int(Qt::Key_Escape);
        QTest::newRow("digit") << uint(XKB_KEY_7) << int(Qt::Key_7);
        QTest::newRow("lower-case letter") << uint(XKB_KEY_z) << int(Qt::Key_Z);
        QTest::newRow("upper-case letter") << uint(XKB_KEY_Z) << int(Qt::Key_Z);
        QTest::newRow("bracket") << uint(XKB_KEY_bracketleft) << int(Qt::Key_BracketLeft);
        // The keysym already includes the effect of Shift, so the result is the exclamation mark
        // and not the digit under it.
        QTest::newRow("shifted digit") << uint(XKB_KEY_exclam) << int(Qt::Key_Exclam);
        QTest::newRow("Tab") << uint(XKB_KEY_Tab) << int(Qt::Key_Tab);
        // With Shift held, xkb reports a keysym of its own for Tab, and Qt likewise has a separate
        // key for it.
        QTest::newRow("Shift+Tab") << uint(XKB_KEY_ISO_Left_Tab) << int(Qt::Key_Backtab);
        QTest::newRow("Return") << uint(XKB_KEY_Return) << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << uint(XKB_KEY_KP_Enter) << int(Qt::Key_Enter);
        // Keypad digits and arrows share the Qt key of their main-block twins; what sets them
        // apart is the keypad modifier, which translate() checks. Only Enter has a key of its own.
        QTest::newRow("keypad digit") << uint(XKB_KEY_KP_3) << int(Qt::Key_3);
        QTest::newRow("keypad arrow") << uint(XKB_KEY_KP_Up) << int(Qt::Key_Up);
        QTest::newRow("BackSpace") << uint(XKB_KEY_BackSpace) << int(Qt::Key_Backspace);
        QTest::newRow("Delete") << uint(XKB_KEY_Delete) << int(Qt::Key_Delete);
        QTest::newRow("Down") << uint(XKB_KEY_Down) << int(Qt::Key_Down);
        QTest::newRow("Home") << uint(XKB_KEY_Home) << int(Qt::Key_Home);
        QTest::newRow("Shift") << uint(XKB_KEY_Shift_R) << int(Qt::Key_Shift);
        QTest::newRow("Ctrl") << uint(XKB_KEY_Control_L) << int(Qt::Key_Control);
        QTest::newRow("Super") << uint(XKB_KEY_Super_L) << int(Qt::Key_Meta);
        QTest::newRow("Alt") << uint(XKB_KEY_Alt_L) << int(Qt::Key_Alt);
        QTest::newRow("F1") << uint(XKB_KEY_F1) << int(Qt::Key_F1);
        QTest::newRow("F12") << uint(XKB_KEY_F12) << int(Qt::Key_F12);
        QTest::newRow("accented letter") << uint(XKB_KEY_eacute) << int(Qt::Key_Eacute);
        // Qt names letter keys by their capital: the small letter is U+0430, the capital U+0410.
        QTest::newRow("Cyrillic, by its upper case") << uint(XKB_KEY_Cyrillic_a) << 0x410;
        // An unmapped keysym gives Key_unknown, unlike a translator with no keymap, which gives 0.
        QTest::newRow("a keysym for nothing") << uint(XKB_KEY_NoSymbol) << int(Qt::Key_unknown);
    }
    void keysyms()
    {
        QFETCH(uint, keysym);
        QFETCH(int, key);
        QCOMPARE(qtKeyForKeysym(keysym), key);
    }

    // A US keyboard as the compositor hands it over: the key, its text, the modifiers
    // held and the X keycode that the canvas reads positions from.
    void translate_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        const QString shift = QStringLiteral(XKB_MOD_NAME_SHIFT);
        const QString ctrl = QStringLiteral(XKB_MOD_NAME_CTRL);
        const QString logo = QStringLiteral(XKB_MOD_NAME_LOGO);
        const QString num = QStringLiteral(XKB_MOD_NAME_NUM);
        QTest::newRow("Esc") << keyEsc << QStringList{} << int(Qt::Key_Escape)
                             << QStringLiteral("\x1b") << int(Qt::NoModifier);
        QTest::newRow("pen digit") << key1 << QStringList{} << int(Qt::Key_1) << QStringLiteral("1")
                                   << int(Qt::NoModifier);
        QTest::newRow("Shift+1 is no digit")
            << key1 << QStringList{shift} << int(Qt::Key_Exclam) << QStringLiteral("!")
            << int(Qt::ShiftModifier);
        // Ctrl turns the text into a control character, 0x7a & 0x1f = 0x1a, while the key stays Z.
        // Code that takes text as typed input must therefore look at the modifiers too.
        QTest::newRow("Ctrl+Z") << keyZ << QStringList{ctrl} << int(Qt::Key_Z)
                                << QStringLiteral("\x1a") << int(Qt::ControlModifier);
        QTest::newRow("Super+Shift+Z")
            << keyZ << QStringList{logo, shift} << int(Qt::Key_Z) << QStringLiteral("Z")
            << int(Qt::MetaModifier | Qt::ShiftModifier);
        QTest::newRow("label text") << keyA << QStringList{} << int(Qt::Key_A)
                                    << QStringLiteral("a") << int(Qt::NoModifier);
        // Backtab carries no text, so nothing is typed when it moves backwards.
        QTest::newRow("Shift+Tab") << keyTab << QStringList{shift} << int(Qt::Key_Backtab)
                                   << QString() << int(Qt::ShiftModifier);
        QTest::newRow("bracket") << keyBracketLeft << QStringList{} << int(Qt::Key_BracketLeft)
                                 << QStringLiteral("[") << int(Qt::NoModifier);
        QTest::newRow("Up") << keyUp << QStringList{} << int(Qt::Key_Up) << QString()
                            << int(Qt::NoModifier);
        // Num Lock selects the digit but is not reported as a modifier itself; the keypad flag
        // comes from the key.
        QTest::newRow("keypad 1 with Num Lock")
            << keyKp1 << QStringList{num} << int(Qt::Key_1) << QStringLiteral("1")
            << int(Qt::KeypadModifier);
        // The modifier state already includes the key being pressed, so Shift reports itself as
        // held.
        QTest::newRow("Shift itself, held") << keyLeftShift << QStringList{shift}
                                            << int(Qt::Key_Shift) << QString()
                                            << int(Qt::ShiftModifier);
    }
    void translate()
    {
        QFETCH(uint, code);
        QFETCH(QStringList, held);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        KeyTranslator translator;
        QVERIFY(translator.setKeymapNames("us"));
        // This second keymap serves only to look up modifier bits. It is built from the same
        // layout name as the translator's, so that the masks fit both.
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_rule_names names{};
        names.layout = "us";
        xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        QVERIFY(keymap);
        uint32_t depressed = 0, locked = 0;
        for (const QString& name : held) {
            // Num Lock is a state that stays on after release, so its bit goes into the locked
            // mask; the others are held down and go into the depressed mask.
            if (name == QStringLiteral(XKB_MOD_NAME_NUM))
                locked |= mask(XKB_MOD_NAME_NUM, keymap);
            else
                depressed |= mask(qPrintable(name), keymap);
        }
        // The masks are plain numbers by now, so the keymap and its context can go before the
        // translation.
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        translator.setModifiers(depressed, 0, locked, 0);

        const KeyInput input = translator.translate(code, true);
        QVERIFY(input.pressed);
        QCOMPARE(input.key, key);
        QCOMPARE(input.text, text);
        QCOMPARE(int(input.modifiers), modifiers);
        // X keycodes are evdev codes plus 8: Z is 44 here and 52 there.
        QCOMPARE(input.nativeScanCode, code + 8);
        QVERIFY(input.keysym != 0);
        // The same code with false must come back as a release.
        QVERIFY(!translator.translate(code, false).pressed);
    }

    // The canvas finds Z and Esc by position from the X keycode, as under xcb.
    void positionsAreTheXServers()
    {
        KeyTranslator translator;
        QVERIFY(translator.setKeymapNames("us"));
        QCOMPARE(quillo::platform::virtualKeyCodeFromX11(translator.translate(keyZ, true).nativeScanCode),
                 quillo::platform::keycodes::z);
        QCOMPARE(quillo::platform::virtualKeyCodeFromX11(translator.translate(keyEsc, true).nativeScanCode),
                 quillo::platform::keycodes::escape);
        // On a French keyboard the letter there is W, the position stays Z's.
        QVERIFY(translator.setKeymapNames("fr"));
        // The same translator now has the French keymap, which replaces the US one. The key
        // follows the layout while the scan code, 44 + 8 = 52, does not, so shortcuts found by
        // position stay where they were.
        const KeyInput w = translator.translate(keyZ, true);
        QCOMPARE(w.key, int(Qt::Key_W));
        QCOMPARE(quillo::platform::virtualKeyCodeFromX11(w.nativeScanCode), quillo::platform::keycodes::z);
    }

    void repeatsAsTheKeymapSays()
    {
        KeyTranslator translator;
        // This must come before the keymap is set: without one, nothing repeats.
        QVERIFY(!translator.repeats(keyA)); // no keymap yet
        QVERIFY(translator.setKeymapNames("us"));
        QVERIFY(translator.repeats(keyA));
        QVERIFY(translator.repeats(key3));
        // Modifiers and locks must not repeat while held, and the keymap itself says so; no list
        // of keys is needed here.
        QVERIFY(!translator.repeats(keyLeftShift));
        QVERIFY(!translator.repeats(keyLeftCtrl));
        QVERIFY(!translator.repeats(keyLeftMeta));
        QVERIFY(!translator.repeats(keyNumLock));
    }

    void aBrokenKeymapKeepsTheLastGoodOne()
    {
        KeyTranslator translator;
        // The length is passed separately and counts the 20 characters without the closing zero.
        QVERIFY(!translator.setKeymap("xkb_keymap { garbage", 20));
        QVERIFY(!translator.hasKeymap());
        // Translating without a keymap is allowed and gives key 0.
        QCOMPARE(translator.translate(keyG, true).key, 0);
        QVERIFY(translator.setKeymapNames("us"));
        QVERIFY(!translator.setKeymap("not a keymap", 12));
        // The failed load must leave the US keymap in use, so that a bad keymap does not silence
        // the keyboard.
        QCOMPARE(translator.translate(keyG, true).key, int(Qt::Key_G));
    }
};

QTEST_GUILESS_MAIN(TestWaylandKeys)
#include "tst_waylandkeys.moc"
