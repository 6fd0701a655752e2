/*
 * Pins down the JSON form of AppConfig: what decode accepts, what it refuses, and the exact text
 * that encode writes. Decoding is all or nothing: a missing or null member keeps its default,
 * while one member of the wrong type rejects the whole record. Encoding writes each member in
 * sorted order, or gives empty bytes when a number has no JSON form. Most rows start from a
 * default record and change a few members through with(), so the expected value shows only what
 * differs. The comparisons rest on AppConfig's own ==, which has a test of its own here.
 */
#include "SettingsTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <limits>

using quillo::AppConfig;
using Style = AppConfig::CursorStyle;

namespace {

// Builds a record inside a single expression: a default AppConfig is made, handed to the lambda
// for changes and returned by value. A member the lambda leaves alone keeps its default, so these
// rows also notice a decoder that touches too much.
AppConfig with(const std::function<void(AppConfig&)>& change)
{
    AppConfig config;
    change(config);
    return config;
}

// A record in which every member differs from its default, so a member that is skipped in reading
// or writing shows up as a difference. A new member of AppConfig needs a line here, in the compact
// row of decodesStoredValues_data and in the key list of the sorted-order test.
AppConfig nonDefault()
{
    return with([](AppConfig& c) {
        c.hotKey.key = QStringLiteral("F7");
        // Deliberately not in alphabetical order, so that sorting the names would be noticed.
        c.hotKey.modifierKeys = {QStringLiteral("shift"), QStringLiteral("command"),
                                 QStringLiteral("ctrl")};
        // 7.25 and 2.5 are exact in binary, so they have one short decimal form and can be
        // searched for in the text.
        c.defaultPenWidth = 7.25;
        c.cursorStyle = Style::softRing;
        c.laserDuration = 2.5;
        c.laserWidth = 12;
        c.laserColorHex = QStringLiteral("#00ff7f");
        c.showDockIcon = true;
        c.showWindowOnLaunch = false;
    });
}

} // namespace

// Test methods with a _data partner run once per row of it, and Qt Test finds the partner by its
// name. Renaming one of a pair without the other cuts the test off from its rows.
class TestAppConfigCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodesStoredValues_data();
    void decodesStoredValues();
    void rejectsWholeRecord_data();
    void rejectsWholeRecord();
    void equality_data();
    void equality();
    void encodesDefaultsExactly();
    void encodesEveryMemberInSortedOrder();
    void roundTrip_data();
    void roundTrip();
    void noJsonFormForNonFiniteNumbers_data();
    void noJsonFormForNonFiniteNumbers();
    void cursorStyleTexts();
};

// Rows that must decode, each with the full record expected. They show that reading checks the
// JSON type of a member and the spelling of a cursor style, but not ranges, colours or key names.
void TestAppConfigCodec::decodesStoredValues_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<AppConfig>("expected");

    // An empty object is a valid record in which every member is missing, so it equals the
    // defaults.
    QTest::newRow("empty object") << QByteArray("{}") << AppConfig();
    QTest::newRow("only laserWidth")
        << QByteArray(R"({"laserWidth": 8})") << with([](AppConfig& c) { c.laserWidth = 8; });
    // Key order and white space in the file do not matter: the members stand here in reverse order
    // and on one line.
    QTest::newRow("every member, compact layout")
        << QByteArray(R"({"showWindowOnLaunch":false,"showDockIcon":true,"laserWidth":12,)"
                      R"("laserDuration":2.5,"laserColorHex":"#00ff7f","hotKey":{"modifierKeys":)"
                      R"(["shift","command","ctrl"],"key":"F7"},"defaultPenWidth":7.25,)"
                      R"("cursorStyle":"soft_ring"})")
        << nonDefault();
    // Null counts as missing, so showDockIcon keeps its default false and the members after it are
    // still read.
    QTest::newRow("showDockIcon null keeps the rest")
        << QByteArray(R"({"showDockIcon": null, "showWindowOnLaunch": false, "laserWidth": 9})")
        << with([](AppConfig& c) {
               c.showWindowOnLaunch = false;
               c.laserWidth = 9;
           });
    // The whole hotKey may be null and then keeps its default; a null inside it is refused, as
    // rejectsWholeRecord_data shows.
    QTest::newRow("hotKey null keeps the rest")
        << QByteArray(R"({"hotKey": null, "cursorStyle": "solid_dot"})")
        << with([](AppConfig& c) { c.cursorStyle = Style::solidDot; });
    QTest::newRow("every member null")
        << QByteArray(R"({"cursorStyle": null, "defaultPenWidth": null, "hotKey": null,)"
                      R"("laserColorHex": null, "laserDuration": null, "laserWidth": null,)"
                      R"("showDockIcon": null, "showWindowOnLaunch": null})")
        << AppConfig();
    // Members that AppConfig does not know are passed over whatever they hold, even nested values,
    // so a file with additional settings still loads.
    QTest::newRow("unknown keys ignored")
        << QByteArray(R"({"version": 3, "theme": {"a": [1, null]}, "laserWidth": 5})")
        << with([](AppConfig& c) { c.laserWidth = 5; });
    QTest::newRow("number with fraction") << QByteArray(R"({"defaultPenWidth": 6.0})")
                                          << with([](AppConfig& c) { c.defaultPenWidth = 6; });
    // 2.5e1 is 25; any JSON spelling of a number will do.
    QTest::newRow("number with exponent") << QByteArray(R"({"defaultPenWidth": 2.5e1})")
                                          << with([](AppConfig& c) { c.defaultPenWidth = 25; });
    // Range is not checked in decoding, so code that uses these numbers must cope with negative,
    // zero and huge values.
    QTest::newRow("negative duration accepted") << QByteArray(R"({"laserDuration": -3})")
                                                << with([](AppConfig& c) { c.laserDuration = -3; });
    QTest::newRow("zero and huge widths accepted")
        << QByteArray(R"({"defaultPenWidth": 0, "laserWidth": 1e300})") << with([](AppConfig& c) {
               c.defaultPenWidth = 0;
               c.laserWidth = 1e300;
           });
    // Any string is accepted and kept, so a colour has to be parsed, and its failure handled,
    // where it is used.
    QTest::newRow("colour text not checked")
        << QByteArray(R"({"laserColorHex": "not a colour"})")
        << with([](AppConfig& c) { c.laserColorHex = QStringLiteral("not a colour"); });
    QTest::newRow("empty colour text") << QByteArray(R"({"laserColorHex": ""})")
                                       << with([](AppConfig& c) { c.laserColorHex.clear(); });
    // Neither the key nor the modifier names are checked or changed in case: "SHIFT" stays "SHIFT"
    // and does not become "shift".
    QTest::newRow("hotKey names kept as stored")
        << QByteArray(R"({"hotKey": {"key": "space", "modifierKeys": ["Hyper", "SHIFT"]}})")
        << with([](AppConfig& c) {
               c.hotKey.key = QStringLiteral("space");
               c.hotKey.modifierKeys = {QStringLiteral("Hyper"), QStringLiteral("SHIFT")};
           });
    // Empty is a stored value and not a missing one: the default G and its two modifiers must not
    // come back.
    QTest::newRow("hotKey empty key and no modifiers")
        << QByteArray(R"({"hotKey": {"key": "", "modifierKeys": []}})") << with([](AppConfig& c) {
               c.hotKey.key.clear();
               c.hotKey.modifierKeys.clear();
           });
    // The names are the default ones in the opposite order, so only a decoder that keeps the order
    // passes.
    QTest::newRow("hotKey modifier order kept")
        << QByteArray(R"({"hotKey": {"key": "G", "modifierKeys": ["shift", "command"]}})")
        << with([](AppConfig& c) {
               c.hotKey.modifierKeys = {QStringLiteral("shift"), QStringLiteral("command")};
           });
    QTest::newRow("hotKey extra members ignored")
        << QByteArray(R"({"hotKey": {"key": "K", "modifierKeys": ["ctrl"], "code": 40}})")
        << with([](AppConfig& c) {
               c.hotKey.key = QStringLiteral("K");
               c.hotKey.modifierKeys = {QStringLiteral("ctrl")};
           });
    // This is the default style, so the row shows only that its text is accepted; cursorStyleTexts
    // ties the text to the value.
    QTest::newRow("white_ring_dot")
        << QByteArray(R"({"cursorStyle": "white_ring_dot"})") << AppConfig();
    QTest::newRow("solid_dot") << QByteArray(R"({"cursorStyle": "solid_dot"})")
                               << with([](AppConfig& c) { c.cursorStyle = Style::solidDot; });
    QTest::newRow("crosshair") << QByteArray(R"({"cursorStyle": "crosshair"})")
                               << with([](AppConfig& c) { c.cursorStyle = Style::crosshair; });
    QTest::newRow("soft_ring") << QByteArray(R"({"cursorStyle": "soft_ring"})")
                               << with([](AppConfig& c) { c.cursorStyle = Style::softRing; });
    QTest::newRow("pencil_outline")
        << QByteArray(R"({"cursorStyle": "pencil_outline"})")
        << with([](AppConfig& c) { c.cursorStyle = Style::pencilOutline; });
    QTest::newRow("booleans") << QByteArray(
                                     R"({"showDockIcon": true, "showWindowOnLaunch": false})")
                              << with([](AppConfig& c) {
                                     c.showDockIcon = true;
                                     c.showWindowOnLaunch = false;
                                 });
    QTest::newRow("unicode text")
        << QByteArray(R"({"hotKey": {"key": "\u00e9\u4e2d", "modifierKeys": ["\ud83d\ude00"]}})")
        << with([](AppConfig& c) {
               c.hotKey.key = QStringLiteral("é中");
               c.hotKey.modifierKeys = {QStringLiteral("😀")};
           });
}

void TestAppConfigCodec::decodesStoredValues()
{
    QFETCH(QByteArray, json);
    QFETCH(AppConfig, expected);
    const std::optional<AppConfig> decoded = AppConfig::decode(json);
    // Checked first because the next line dereferences the optional; QVERIFY leaves the method
    // when it fails.
    QVERIFY(decoded.has_value());
    QCOMPARE(*decoded, expected);
}

// Rows that must give no record at all. They fall into four groups: text that is not one JSON
// object, members of the wrong type, unknown cursor styles, and incomplete or wrongly typed hot
// keys.
void TestAppConfigCodec::rejectsWholeRecord_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("empty bytes") << QByteArray();
    QTest::newRow("whitespace") << QByteArray(" \n\t");
    QTest::newRow("array") << QByteArray("[]");
    // Null is accepted for a member but not for the document.
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("number") << QByteArray("42");
    // The document is a JSON string whose content happens to look like an object; it must not be
    // parsed a second time.
    QTest::newRow("string") << QByteArray(R"("{}")");
    QTest::newRow("not json") << QByteArray("laserWidth = 8");
    QTest::newRow("truncated object") << QByteArray(R"({"laserWidth": 8)");
    // A complete object is not enough: anything but white space after it spoils the file.
    QTest::newRow("trailing garbage") << QByteArray(R"({"laserWidth": 8} x)");
    QTest::newRow("two objects") << QByteArray("{}{}");
    // The length is given because the data starts with a zero byte; read as a C string it would be
    // empty and only repeat the first row.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{", 4);

    // Types are not converted: "4" is no number, and 1 below is no boolean.
    QTest::newRow("pen width as string") << QByteArray(R"({"defaultPenWidth": "4"})");
    QTest::newRow("laserWidth as bool") << QByteArray(R"({"laserWidth": true})");
    QTest::newRow("laserDuration as array") << QByteArray(R"({"laserDuration": [1.1]})");
    QTest::newRow("laserDuration as object") << QByteArray(R"({"laserDuration": {}})");
    QTest::newRow("showDockIcon as number") << QByteArray(R"({"showDockIcon": 1})");
    QTest::newRow("showWindowOnLaunch as string")
        << QByteArray(R"({"showWindowOnLaunch": "true"})");
    // 16723232 is 0xff2d20, the default colour as a number, and it is still refused because only
    // text counts.
    QTest::newRow("colour as number") << QByteArray(R"({"laserColorHex": 16723232})");
    QTest::newRow("cursorStyle as number") << QByteArray(R"({"cursorStyle": 2})");
    // Two good members come before the bad one; they must not survive in a half-filled record.
    QTest::newRow("wrong type among good members")
        << QByteArray(R"({"laserWidth": 8, "cursorStyle": "crosshair", "showDockIcon": "no"})");

    // Style names are matched exactly, with no folding of case and no trimming. An unknown style
    // rejects the record instead of falling back to the default.
    QTest::newRow("cursorStyle capitalised") << QByteArray(R"({"cursorStyle": "Crosshair"})");
    QTest::newRow("cursorStyle upper case") << QByteArray(R"({"cursorStyle": "SOLID_DOT"})");
    QTest::newRow("cursorStyle case name") << QByteArray(R"({"cursorStyle": "whiteRingDot"})");
    QTest::newRow("cursorStyle padded") << QByteArray(R"({"cursorStyle": " crosshair"})");
    QTest::newRow("cursorStyle empty") << QByteArray(R"({"cursorStyle": ""})");
    QTest::newRow("cursorStyle laser") << QByteArray(R"({"cursorStyle": "laser"})");

    QTest::newRow("hotKey as string") << QByteArray(R"({"hotKey": "shift+command+G"})");
    QTest::newRow("hotKey as array") << QByteArray(R"({"hotKey": ["G"]})");
    // Once hotKey is an object, both key and modifierKeys must be there. The defaults do not fill
    // in a missing half, which would join a stored key with modifiers nobody chose.
    QTest::newRow("hotKey empty object") << QByteArray(R"({"hotKey": {}})");
    QTest::newRow("hotKey without modifierKeys") << QByteArray(R"({"hotKey": {"key": "G"}})");
    QTest::newRow("hotKey without key")
        << QByteArray(R"({"hotKey": {"modifierKeys": ["command"]}})");
    QTest::newRow("hotKey key null")
        << QByteArray(R"({"hotKey": {"key": null, "modifierKeys": []}})");
    QTest::newRow("hotKey modifierKeys null")
        << QByteArray(R"({"hotKey": {"key": "G", "modifierKeys": null}})");
    QTest::newRow("hotKey key as number")
        << QByteArray(R"({"hotKey": {"key": 5, "modifierKeys": []}})");
    QTest::newRow("hotKey modifierKeys as string")
        << QByteArray(R"({"hotKey": {"key": "G", "modifierKeys": "command"}})");
    QTest::newRow("hotKey modifier as number")
        << QByteArray(R"({"hotKey": {"key": "G", "modifierKeys": [256]}})");
    // One bad element rejects the list; it is not dropped, as that would leave a different key
    // combination.
    QTest::newRow("hotKey modifier null")
        << QByteArray(R"({"hotKey": {"key": "G", "modifierKeys": ["shift", null]}})");
}

void TestAppConfigCodec::rejectsWholeRecord()
{
    QFETCH(QByteArray, json);
    QVERIFY(!AppConfig::decode(json).has_value());
}

// Pairs with the expected result of ==. The rows cover the members one at a time, so a member left
// out of the comparison makes its row fail.
void TestAppConfigCodec::equality_data()
{
    QTest::addColumn<AppConfig>("a");
    QTest::addColumn<AppConfig>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("defaults") << AppConfig() << AppConfig() << true;
    QTest::newRow("4 equals 4.0") << with([](AppConfig& c) { c.laserWidth = 4; })
                                  << with([](AppConfig& c) { c.laserWidth = 4.0; }) << true;
    // The default order is command, shift. The same two names the other way round make a different
    // record, even though they mean the same keys.
    QTest::newRow("modifier order") << with([](AppConfig& c) {
        c.hotKey.modifierKeys = {QStringLiteral("shift"), QStringLiteral("command")};
    }) << AppConfig() << false;
    QTest::newRow("modifier case") << with([](AppConfig& c) {
        c.hotKey.modifierKeys = {QStringLiteral("Command"), QStringLiteral("shift")};
    }) << AppConfig() << false;
    QTest::newRow("key case") << with([](AppConfig& c) { c.hotKey.key = QStringLiteral("g"); })
                              << AppConfig() << false;
    QTest::newRow("defaultPenWidth")
        << with([](AppConfig& c) { c.defaultPenWidth = 4.5; }) << AppConfig() << false;
    QTest::newRow("cursorStyle") << with([](AppConfig& c) { c.cursorStyle = Style::pencilOutline; })
                                 << AppConfig() << false;
    QTest::newRow("laserDuration")
        << with([](AppConfig& c) { c.laserDuration = 1.0; }) << AppConfig() << false;
    QTest::newRow("laserWidth") << with([](AppConfig& c) { c.laserWidth = 3; }) << AppConfig()
                                << false;
    // This is the default colour in capitals; the text is compared, not the colour it describes.
    QTest::newRow("laserColorHex")
        << with([](AppConfig& c) { c.laserColorHex = QStringLiteral("#FF2D20"); }) << AppConfig()
        << false;
    QTest::newRow("showDockIcon") << with([](AppConfig& c) { c.showDockIcon = true; })
                                  << AppConfig() << false;
    QTest::newRow("showWindowOnLaunch")
        << with([](AppConfig& c) { c.showWindowOnLaunch = false; }) << AppConfig() << false;
}

void TestAppConfigCodec::equality()
{
    QFETCH(AppConfig, a);
    QFETCH(AppConfig, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    // Both directions are checked, since == has to be symmetric.
    QCOMPARE(b == a, equal);
}

// Compares every byte, with the four-space indent and the final newline, so a change in layout
// fails even if the JSON means the same.
void TestAppConfigCodec::encodesDefaultsExactly()
{
    QCOMPARE(AppConfig().encode(), quillo::defaultFileText());
}

void TestAppConfigCodec::encodesEveryMemberInSortedOrder()
{
    // Values equal to the defaults and values that are not must both be written.
    const QByteArray text = nonDefault().encode();
    // Matches only members of the outer object: they are indented by exactly four spaces, while
    // those inside hotKey have eight, so their fifth character is no quote. The multiline option
    // lets ^ match at each line start.
    static const QRegularExpression topLevelKey(QStringLiteral("^    \"(\\w+)\":"),
                                                QRegularExpression::MultilineOption);
    QStringList keys;
    for (auto it = topLevelKey.globalMatch(QString::fromUtf8(text)); it.hasNext();)
        keys << it.next().captured(1);
    const QStringList expected = {
        QStringLiteral("cursorStyle"),   QStringLiteral("defaultPenWidth"),
        QStringLiteral("hotKey"),        QStringLiteral("laserColorHex"),
        QStringLiteral("laserDuration"), QStringLiteral("laserWidth"),
        QStringLiteral("showDockIcon"),  QStringLiteral("showWindowOnLaunch")};
    // Comparing the whole list catches a missing member, an extra one and a wrong order at once.
    QCOMPARE(keys, expected);

    // The modifier names keep the record's order; they are not sorted.
    QVERIFY(text.contains("\"shift\",\n            \"command\",\n            \"ctrl\"\n"));
    // Members inside hotKey are sorted as well.
    QVERIFY(text.indexOf("\"key\"") < text.indexOf("\"modifierKeys\""));
    QVERIFY(text.contains("\"defaultPenWidth\": 7.25,"));
    // The double 12 is written without a fraction, as "12" and not "12.0".
    QVERIFY(text.contains("\"laserWidth\": 12,"));
    QVERIFY(text.contains("\"showDockIcon\": true,"));
}

// Records that have to survive writing and reading unchanged, among them numbers and texts that a
// careless writer would shorten or fail to escape.
void TestAppConfigCodec::roundTrip_data()
{
    QTest::addColumn<AppConfig>("config");

    QTest::newRow("defaults") << AppConfig();
    QTest::newRow("every member changed") << nonDefault();
    // A small negative number, one near the lower end of the double range and the largest finite
    // double; fixed-point output with a few digits would lose the first two.
    QTest::newRow("extreme numbers") << with([](AppConfig& c) {
        c.defaultPenWidth = -0.0001;
        c.laserDuration = 1e-300;
        c.laserWidth = std::numeric_limits<double>::max();
    });
    // The sum is 0.30000000000000004 and not 0.3, so the writer must give all 17 significant
    // digits to get the same double back.
    QTest::newRow("fraction digits") << with([](AppConfig& c) { c.laserDuration = 0.1 + 0.2; });
    QTest::newRow("odd hot key") << with([](AppConfig& c) {
        // Quotes, a backslash and a line break each need an escape in JSON.
        c.hotKey.key = QStringLiteral("\"quoted\"\\\n");
        // QString() is null and comes back as an empty string; Qt's == treats the two as equal, so
        // the row can pass.
        c.hotKey.modifierKeys = {QString(), QStringLiteral("中文")};
    });
}

void TestAppConfigCodec::roundTrip()
{
    QFETCH(AppConfig, config);
    const QByteArray text = config.encode();
    // Empty bytes are how encode reports failure, so this separates a failed write from a failed
    // read below.
    QVERIFY(!text.isEmpty());
    const std::optional<AppConfig> decoded = AppConfig::decode(text);
    QVERIFY(decoded.has_value());
    QCOMPARE(*decoded, config);
    // Writing the decoded record again must give the same bytes, so loading and saving does not
    // alter a file that encode wrote.
    QCOMPARE(decoded->encode(), text);
}

// One row for each of the three number members, and between them NaN and both infinities. The
// lambdas may capture the locals by reference because with() calls them at once.
void TestAppConfigCodec::noJsonFormForNonFiniteNumbers_data()
{
    QTest::addColumn<AppConfig>("config");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("NaN pen width") << with([&](AppConfig& c) { c.defaultPenWidth = nan; });
    QTest::newRow("infinite duration") << with([&](AppConfig& c) { c.laserDuration = inf; });
    QTest::newRow("negative infinite width") << with([&](AppConfig& c) { c.laserWidth = -inf; });
}

void TestAppConfigCodec::noJsonFormForNonFiniteNumbers()
{
    // JSON cannot hold these; writing null instead would silently reset the member later.
    QFETCH(AppConfig, config);
    // Code that saves a record must check for this before writing, or it would replace the stored
    // settings with an empty file, which decode then rejects.
    QVERIFY(config.encode().isEmpty());
}

// Ties each style to its stored text in both directions. The texts are part of the file format:
// changing one makes existing files that hold it unreadable as a whole.
void TestAppConfigCodec::cursorStyleTexts()
{
    const QList<Style> all = AppConfig::allCursorStyles();
    const QList<Style> expectedOrder = {Style::whiteRingDot, Style::solidDot, Style::crosshair,
                                        Style::softRing, Style::pencilOutline};
    // This also guards the loop below: it runs over all and indexes texts, so the two lists must
    // have the same length and order.
    QCOMPARE(all, expectedOrder);
    const QStringList texts = {QStringLiteral("white_ring_dot"), QStringLiteral("solid_dot"),
                               QStringLiteral("crosshair"), QStringLiteral("soft_ring"),
                               QStringLiteral("pencil_outline")};
    for (qsizetype i = 0; i < all.size(); ++i) {
        QCOMPARE(AppConfig::cursorStyleText(all[i]), texts[i]);
        // The way back gives an optional, since a text may match no style.
        QCOMPARE(AppConfig::cursorStyleFromText(texts[i]), std::optional<Style>(all[i]));
    }
}

QTEST_GUILESS_MAIN(TestAppConfigCodec)
#include "tst_appconfig_codec.moc"
