/*
 * Pins down how a stored hot key, a key text plus a list of modifier names, turns into the numbers
 * and texts other code uses. Names become a bit mask, the key becomes a code through a fixed
 * table, and both have fallbacks for values that are not recognised. Display text and menu
 * equivalent are derived from the same record without changing it. Nearly every test feeds a table
 * of rows to one short check, so new cases belong in the _data methods.
 */
#include "settings/AppConfig.h"

#include <QTest>

#include <map>

using HotKey = quillo::AppConfig::HotKey;

namespace {

// Sets both fields, so no test built on it depends on the default key or modifiers by accident.
HotKey hotKey(const QString& key, const QStringList& modifiers)
{
    HotKey h;
    h.key = key;
    h.modifierKeys = modifiers;
    return h;
}

// Makes a surrogate pair for values above 0xFFFF, which a single QChar could not hold.
QString scalar(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

} // namespace

class TestHotKey : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void modifiersValue_data();
    void modifiersValue();
    void modifierSymbols_data();
    void modifierSymbols();
    void keyTable_data();
    void keyTable();
    void keyTableHasNoOtherCodes();
    void unknownKeyCodes_data();
    void unknownKeyCodes();
    void effectiveValuesAndDisplay_data();
    void effectiveValuesAndDisplay();
    void menuKeyEquivalent_data();
    void menuKeyEquivalent();
    void longKeyTextIsShownCutShort_data();
    void longKeyTextIsShownCutShort();
};

// A default record is usable as it is. The mask is 0x0100 for command plus 0x0200 for shift, and
// the display puts Shift first although the list names command first.
void TestHotKey::defaults()
{
    const HotKey h;
    QCOMPARE(h.key, QStringLiteral("G"));
    QCOMPARE(h.modifierKeys, (QStringList{QStringLiteral("command"), QStringLiteral("shift")}));
    QCOMPARE(h.modifiersValue(), 0x0300u);
    QCOMPARE(h.displayText(), QStringLiteral("Shift+Super+G"));
}

void TestHotKey::modifiersValue_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<uint>("mask");

    QTest::newRow("command shift") << QStringList{"command", "shift"} << 0x0300u;
    QTest::newRow("capitalised") << QStringList{"Command", "SHIFT"} << 0x0300u;
    // 0x0100 for cmd, 0x0800 for alt and 0x1000 for ctrl make 0x1900.
    QTest::newRow("cmd alt ctrl") << QStringList{"cmd", "alt", "ctrl"} << 0x1900u;
    QTest::newRow("option control") << QStringList{"option", "control"} << 0x1800u;
    // Synonyms set the same bit, so seven names give only four bits: 0x1000 + 0x0800 + 0x0200 +
    // 0x0100.
    QTest::newRow("all seven names")
        << QStringList{"command", "cmd", "shift", "option", "alt", "control", "ctrl"} << 0x1B00u;
    // Bits are combined, not added: adding shift three times would give 0x0600.
    QTest::newRow("repeated") << QStringList{"shift", "shift", "Shift"} << 0x0200u;
    QTest::newRow("empty list") << QStringList{} << 0u;
    QTest::newRow("only unknown") << QStringList{"hyper"} << 0u;
    // The names super and meta are not accepted, even though the display text writes the command
    // bit as Super.
    QTest::newRow("unknown mixed in") << QStringList{"super", "alt", "meta"} << 0x0800u;
    // Names are compared without trimming, so a padded one counts as unknown.
    QTest::newRow("padded name") << QStringList{" shift", "command "} << 0u;
    QTest::newRow("empty name") << QStringList{""} << 0u;
}

void TestHotKey::modifiersValue()
{
    QFETCH(QStringList, names);
    QFETCH(uint, mask);
    // This is the raw mask, which may be 0; the fallback to 0x0300 belongs to
    // effectiveModifierMask.
    QCOMPARE(hotKey(QStringLiteral("G"), names).modifiersValue(), mask);
}

void TestHotKey::modifierSymbols_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<QString>("symbols");

    // The order is fixed as Ctrl, Alt, Shift, Super, and each part brings its own plus sign, so a
    // key name can follow directly.
    QTest::newRow("all four") << 0x1B00u << QStringLiteral("Ctrl+Alt+Shift+Super+");
    QTest::newRow("shift command") << 0x0300u << QStringLiteral("Shift+Super+");
    QTest::newRow("control option command") << 0x1900u << QStringLiteral("Ctrl+Alt+Super+");
    QTest::newRow("control") << 0x1000u << QStringLiteral("Ctrl+");
    QTest::newRow("option") << 0x0800u << QStringLiteral("Alt+");
    QTest::newRow("shift") << 0x0200u << QStringLiteral("Shift+");
    QTest::newRow("command") << 0x0100u << QStringLiteral("Super+");
    QTest::newRow("none") << 0u << QString();
    // Bits other than the four known ones add nothing to the text, here alone and in the last row
    // together with the known ones.
    QTest::newRow("low bit") << 0x0001u << QString();
    QTest::newRow("caps lock bit") << 0x0400u << QString();
    QTest::newRow("every bit") << 0xFFFFFFFFu << QStringLiteral("Ctrl+Alt+Shift+Super+");
}

void TestHotKey::modifierSymbols()
{
    QFETCH(uint, mask);
    QFETCH(QString, symbols);
    QCOMPARE(HotKey::modifierSymbols(mask), symbols);
}

void TestHotKey::keyTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("code");

    // The codes follow neither the alphabet nor the digits, so none can be worked out from its
    // neighbour: 5 is 23 but 6 is 22.
    const std::pair<const char*, uint> rows[] = {
        {"A", 0},   {"B", 11},   {"C", 8},    {"D", 2},     {"E", 14},    {"F", 3},     {"G", 5},
        {"H", 4},   {"I", 34},   {"J", 38},   {"K", 40},    {"L", 37},    {"M", 46},    {"N", 45},
        {"O", 31},  {"P", 35},   {"Q", 12},   {"R", 15},    {"S", 1},     {"T", 17},    {"U", 32},
        {"V", 9},   {"W", 13},   {"X", 7},    {"Y", 16},    {"Z", 6},     {"0", 29},    {"1", 18},
        {"2", 19},  {"3", 20},   {"4", 21},   {"5", 23},    {"6", 22},    {"7", 26},    {"8", 28},
        {"9", 25},  {"F1", 122}, {"F2", 120}, {"F3", 99},   {"F4", 118},  {"F5", 96},   {"F6", 97},
        {"F7", 98}, {"F8", 100}, {"F9", 101}, {"F10", 109}, {"F11", 103}, {"F12", 111},
    };
    for (const auto& [name, code] : rows)
        QTest::newRow(name) << QString::fromLatin1(name) << code;
}

void TestHotKey::keyTable()
{
    QFETCH(QString, name);
    QFETCH(uint, code);
    // Both directions are checked, so the two lookups cannot drift apart. Going from code to name
    // gives upper case; going from name to code accepts either case.
    QCOMPARE(HotKey::keyForKeyCode(code), std::optional<QString>(name));
    QCOMPARE(HotKey::keyCodeForKey(name), std::optional<uint32_t>(code));
    QCOMPARE(HotKey::keyCodeForKey(name.toLower()), std::optional<uint32_t>(code));
    // An unknown name would give 5 here, the fallback, so for every key but G this also proves
    // that the name was found.
    QCOMPARE(hotKey(name.toLower(), {}).effectiveKeyCode(), code);
}

void TestHotKey::keyTableHasNoOtherCodes()
{
    // Every named code maps back to one name; 48 names in all.
    std::map<QString, uint32_t> names;
    // Scans well past the highest code in the table, 122, to catch entries that the rows above do
    // not list.
    for (uint32_t code = 0; code < 1024; ++code) {
        if (const auto name = HotKey::keyForKeyCode(code)) {
            // Two codes with one name would make the way back from name to code ambiguous.
            QVERIFY2(names.find(*name) == names.end(), qPrintable(*name));
            names[*name] = code;
        }
    }
    // 26 letters, 10 digits and 12 function keys.
    QCOMPARE(names.size(), size_t(48));
}

void TestHotKey::unknownKeyCodes_data()
{
    QTest::addColumn<uint>("code");
    QTest::newRow("escape") << 53u;
    QTest::newRow("return") << 36u;
    QTest::newRow("space") << 49u;
    QTest::newRow("F13") << 105u;
    QTest::newRow("largest") << 0xFFFFFFFFu;
}

void TestHotKey::unknownKeyCodes()
{
    QFETCH(uint, code);
    // The lookup by code has no fallback: it reports nothing, so a caller can refuse the key.
    QCOMPARE(HotKey::keyForKeyCode(code), std::optional<QString>());
}

void TestHotKey::effectiveValuesAndDisplay_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("modifiers");
    QTest::addColumn<uint>("keyCode");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<QString>("display");

    QTest::newRow("default") << "G" << QStringList{"command", "shift"} << 5u << 0x0300u
                             << QStringLiteral("Shift+Super+G");
    QTest::newRow("lower-case key") << "g" << QStringList{"command", "shift"} << 5u << 0x0300u
                                    << QStringLiteral("Shift+Super+G");
    // An unknown name leaves the mask at 0, and a mask of 0 is replaced by the default 0x0300. The
    // next row gets there with an empty list.
    QTest::newRow("unknown modifier only")
        << "K" << QStringList{"hyper"} << 40u << 0x0300u << QStringLiteral("Shift+Super+K");
    QTest::newRow("no modifiers") << "5" << QStringList{} << 23u << 0x0300u
                                  << QStringLiteral("Shift+Super+5");
    // The two fallbacks are independent: the unknown key gives code 5 while ctrl is kept as
    // 0x1000. The display still shows the stored word in upper case, not the key that the code
    // belongs to.
    QTest::newRow("unknown key word")
        << "space" << QStringList{"ctrl"} << 5u << 0x1000u << QStringLiteral("Ctrl+SPACE");
    QTest::newRow("empty key") << "" << QStringList{"alt"} << 5u << 0x0800u
                               << QStringLiteral("Alt+");
    // The order and case of the stored names do not matter: the result is the same fixed Ctrl+Alt.
    QTest::newRow("function key") << "f5" << QStringList{"Alt", "ctrl"} << 96u << 0x1800u
                                  << QStringLiteral("Ctrl+Alt+F5");
    QTest::newRow("all modifiers") << "0" << QStringList{"shift", "cmd", "option", "control"} << 29u
                                   << 0x1B00u << QStringLiteral("Ctrl+Alt+Shift+Super+0");
    // The key is not trimmed, as the space in the display shows. The code alone says nothing here,
    // because 5 is both the fallback and the code of G.
    QTest::newRow("padded key") << " G" << QStringList{"shift"} << 5u << 0x0200u
                                << QStringLiteral("Shift+ G");
}

void TestHotKey::effectiveValuesAndDisplay()
{
    QFETCH(QString, key);
    QFETCH(QStringList, modifiers);
    QFETCH(uint, keyCode);
    QFETCH(uint, mask);
    QFETCH(QString, display);
    const HotKey h = hotKey(key, modifiers);
    QCOMPARE(h.effectiveKeyCode(), keyCode);
    QCOMPARE(h.effectiveModifierMask(), mask);
    QCOMPARE(h.displayText(), display);
}

// An F followed by a whole decimal number n stands for the single character 0xF703 + n, so F5
// gives 0xF708. If the rest is not such a number, or the sum is not a Unicode scalar value, the
// result is the key text in lower case.
void TestHotKey::menuKeyEquivalent_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("equivalent");

    QTest::newRow("letter") << "G"
                            << "g";
    QTest::newRow("lower-case letter") << "g"
                                       << "g";
    QTest::newRow("digit") << "5"
                           << "5";
    QTest::newRow("F1") << "F1" << scalar(0xF704);
    QTest::newRow("F5") << "F5" << scalar(0xF708);
    QTest::newRow("f5") << "f5" << scalar(0xF708);
    QTest::newRow("F12") << "F12" << scalar(0xF70F);
    // The number is not limited to keys that exist: 0, 35 and even negative values go through the
    // same sum.
    QTest::newRow("F0") << "F0" << scalar(0xF703);
    QTest::newRow("F35") << "F35" << scalar(0xF726);
    // Read as the number 7, and 0xF703 + 7 is 0xF70A.
    QTest::newRow("leading zeros") << "F007" << scalar(0xF70A);
    QTest::newRow("plus sign") << "F+3" << scalar(0xF706);
    QTest::newRow("minus sign") << "F-1" << scalar(0xF702);
    // With no number behind it, F is an ordinary letter.
    QTest::newRow("F alone") << "F"
                             << "f";
    QTest::newRow("F and a letter") << "FX"
                                    << "fx";
    QTest::newRow("sign without digits") << "F+"
                                         << "f+";
    QTest::newRow("double sign") << "F--1"
                                 << "f--1";
    QTest::newRow("inner space") << "F 5"
                                 << "f 5";
    QTest::newRow("trailing space") << "F5 "
                                    << "f5 ";
    QTest::newRow("digits then letter") << "F5A"
                                        << "f5a";
    // Only ASCII digits count, although the character is a digit in Unicode.
    QTest::newRow("non-ASCII digits") << "F٣"
                                      << "f٣";
    QTest::newRow("word") << "Space"
                          << "space";
    QTest::newRow("empty") << ""
                           << "";
    // 0xF703 is 63235, and 63235 + 1050876 is 1114111, or 0x10FFFF, the last code point. One more
    // falls back to the text.
    QTest::newRow("largest scalar") << "F1050876" << scalar(0x10FFFF);
    QTest::newRow("beyond unicode") << "F1050877"
                                    << "f1050877";
    // 63235 - 7940 is 55295, or 0xD7FF. The range 0xD800 to 0xDFFF that follows is reserved for
    // surrogates, so -7939 to -5892 fall back to the text.
    QTest::newRow("below surrogates") << "F-7940" << scalar(0xD7FF);
    QTest::newRow("first surrogate") << "F-7939"
                                     << "f-7939";
    QTest::newRow("last surrogate") << "F-5892"
                                    << "f-5892";
    QTest::newRow("after surrogates") << "F-5891" << scalar(0xE000);
    // The sum is exactly 0, which gives a text of one null character, not an empty text.
    QTest::newRow("scalar zero") << "F-63235" << QString(QChar(0));
    QTest::newRow("negative scalar") << "F-63236"
                                     << "f-63236";
    // This number still fits in 64 bits, but adding 63235 to it would overflow, so the sum must be
    // guarded as well as the parsing.
    QTest::newRow("64-bit maximum") << "F9223372036854775807"
                                    << "f9223372036854775807";
    QTest::newRow("64-bit minimum") << "F-9223372036854775808"
                                    << "f-9223372036854775808";
    QTest::newRow("beyond 64 bits") << "F99999999999999999999"
                                    << "f99999999999999999999";
}

void TestHotKey::menuKeyEquivalent()
{
    QFETCH(QString, key);
    QFETCH(QString, equivalent);
    QCOMPARE(hotKey(key, {}).menuKeyEquivalent(), equivalent);
}

void TestHotKey::longKeyTextIsShownCutShort_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("shown");

    // The limit is 16 characters in all. With 17, the first 15 are kept and the ellipsis takes the
    // last place.
    QTest::newRow("16 characters stay")
        << QStringLiteral("abcdefghijklmnop") << QStringLiteral("ABCDEFGHIJKLMNOP");
    QTest::newRow("17 are cut") << QStringLiteral("abcdefghijklmnopq")
                                << QStringLiteral("ABCDEFGHIJKLMNO…");
    QTest::newRow("300,000") << QString(300'000, u'x') << QString(15, u'X') + QStringLiteral("…");
}

void TestHotKey::longKeyTextIsShownCutShort()
{
    // Every label, menu item and tooltip shows this text: none may have to lay out a stored
    // text of any length.
    QFETCH(QString, key);
    QFETCH(QString, shown);
    const HotKey h = hotKey(key, {QStringLiteral("shift")});
    // Only the key part is cut; the modifiers come in front of it in full.
    QCOMPARE(h.displayText(), HotKey::modifierSymbols(HotKey::shiftMask) + shown);
    QCOMPARE(h.key, key); // the record keeps what it read
}

QTEST_GUILESS_MAIN(TestHotKey)
#include "tst_hotkey.moc"
