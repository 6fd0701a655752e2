/*
 * Checks two translations of one configured hot key: into the characters and modifier mask of a
 * menu key equivalent, and into the QKeySequence that is displayed. Both tables feed plain key and
 * modifier strings through hotKey(), which builds the configuration value, and compare the result
 * with a literal. The rows also fix the fallbacks for empty modifiers, and for unknown modifiers
 * or keys.
 */
#include "shell/MenuKeys.h"

#include <QTest>

using quillo::AppConfig;
using quillo::MenuKeyEquivalent;

namespace {
// Sets just the two fields the tables vary; whatever else the struct holds keeps its default.
AppConfig::HotKey hotKey(const QString& key, const QStringList& modifiers)
{
    AppConfig::HotKey h;
    h.key = key;
    h.modifierKeys = modifiers;
    return h;
}
} // namespace

class MenuKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toggleItemEquivalent_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("modifiers");
        QTest::addColumn<QString>("characters");
        QTest::addColumn<uint>("mask");
        // Command and shift together give 0x120000. The rows below show control alone as 0x40000
        // and option alone as 0x80000, so all four combine to 0x120000 | 0x40000 | 0x80000 =
        // 0x1E0000.
        QTest::newRow("default") << "G" << QStringList{"command", "shift"} << "g" << 0x120000u;
        // A function key becomes the single character U+F708, not the two letters "F5".
        QTest::newRow("F5 with control")
            << "F5" << QStringList{"control"} << QString(QChar(0xF708)) << 0x40000u;
        QTest::newRow("no modifiers") << "K" << QStringList{} << "k" << 0x120000u;
        // Names that are not recognised are dropped, and a list with nothing left falls back to
        // the default mask, just like an empty one.
        QTest::newRow("only unknown modifiers") << "K" << QStringList{"hyper"} << "k" << 0x120000u;
        QTest::newRow("all four") << "1" << QStringList{"ctrl", "alt", "shift", "cmd"} << "1"
                                  << 0x1E0000u;
        // Modifier names match regardless of case, and the key letter is lowered: "A" gives "a"
        // without implying shift.
        QTest::newRow("option alone") << "A" << QStringList{"Option"} << "a" << 0x80000u;
    }

    void toggleItemEquivalent()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, modifiers);
        QFETCH(QString, characters);
        QFETCH(uint, mask);
        const MenuKeyEquivalent equivalent =
            quillo::toggleItemKeyEquivalent(hotKey(key, modifiers));
        QCOMPARE(equivalent.characters, characters);
        QCOMPARE(equivalent.mask, mask);
    }

    // What the tray menu shows: the combination the global grab really listens for.
    void hotKeyAsShown_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("modifiers");
        QTest::addColumn<QKeySequence>("expected");
        QTest::newRow("default is Shift+Super+G") << "G" << QStringList{"command", "shift"}
                                                  << QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_G);
        QTest::newRow("F5 with control")
            << "F5" << QStringList{"control"} << QKeySequence(Qt::CTRL | Qt::Key_F5);
        QTest::newRow("F12, lower case")
            << "f12" << QStringList{"alt"} << QKeySequence(Qt::ALT | Qt::Key_F12);
        QTest::newRow("digit") << "7" << QStringList{"ctrl", "option"}
                               << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_7);
        QTest::newRow("empty modifiers mean Shift+Super")
            << "K" << QStringList{} << QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_K);
        // Only the key falls back here. The modifier list is not empty, so Super stays alone and
        // no Shift is added.
        QTest::newRow("unknown key is the G position")
            << "space" << QStringList{"command"} << QKeySequence(Qt::META | Qt::Key_G);
    }

    void hotKeyAsShown()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, modifiers);
        QFETCH(QKeySequence, expected);
        QCOMPARE(quillo::hotKeySequence(hotKey(key, modifiers)), expected);
    }
};

QTEST_GUILESS_MAIN(MenuKeysTest)
#include "tst_MenuKeys.moc"
