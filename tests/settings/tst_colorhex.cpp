/*
 * Checks the conversion between colours and six-digit hex text in both directions. The parser
 * drops surrounding characters that are neither letters nor digits, then insists on exactly six
 * ASCII hex digits. The writer gives lower-case text with a leading # and rounds each channel to a
 * byte. A closing loop joins both and expects the text to come back unchanged.
 */
#include "settings/AppConfig.h"

#include <QTest>

using quillo::colorFromHex;
using quillo::hexString;

class TestColorHex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parses_data();
    void parses();
    void rejects_data();
    void rejects();
    void writes_data();
    void writes();
    void everyByteSurvivesARoundTrip();
};

void TestColorHex::parses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");

    QTest::newRow("default") << "#ff2d20" << 255 << 45 << 32;
    QTest::newRow("without #") << "ff2d20" << 255 << 45 << 32;
    QTest::newRow("upper case") << "#FF2D20" << 255 << 45 << 32;
    QTest::newRow("mixed case") << "#Ff2D20" << 255 << 45 << 32;
    QTest::newRow("space and line break") << " #ff2d20\n" << 255 << 45 << 32;
    // The # has no role of its own: it goes with the other punctuation at the ends, so two of them
    // do no harm.
    QTest::newRow("two #") << "##ff2d20" << 255 << 45 << 32;
    QTest::newRow("punctuation at both ends") << "(#ff2d20);" << 255 << 45 << 32;
    QTest::newRow("tabs and CRLF") << "\t\t#ff2d20\r\n" << 255 << 45 << 32;
    QTest::newRow("no-break space") << QString(QChar(0xA0)) + "ff2d20" << 255 << 45 << 32;
    // Each emoji is two UTF-16 units, so trimming has to recognise the pair as one symbol.
    QTest::newRow("emoji outside the BMP") << "😀ff2d20😀" << 255 << 45 << 32;
    QTest::newRow("black") << "#000000" << 0 << 0 << 0;
    QTest::newRow("white") << "#ffffff" << 255 << 255 << 255;
    // Three different small values reveal swapped channels, which black and white cannot.
    QTest::newRow("channel order") << "#010203" << 1 << 2 << 3;
}

void TestColorHex::parses()
{
    QFETCH(QString, text);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    const std::optional<QColor> color = colorFromHex(text);
    QVERIFY(color.has_value());
    QCOMPARE(color->spec(), QColor::Rgb);
    QCOMPARE(color->red(), red);
    QCOMPARE(color->green(), green);
    QCOMPARE(color->blue(), blue);
    QCOMPARE(color->alpha(), 255);
    // Checks the stored fraction as well as the byte: 45 has to give 45 / 255, about 0.1765.
    QCOMPARE(color->greenF(), float(green / 255.0));
}

void TestColorHex::rejects_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("only #") << "#";
    QTest::newRow("three digits") << "#f20";
    QTest::newRow("five digits") << "#ff2d2";
    QTest::newRow("seven digits") << "#ff2d200";
    QTest::newRow("eight digits") << "#ff2d20ff";
    // Only the ends are trimmed; a stray character in the middle rejects the text.
    QTest::newRow("inner space") << "#ff2 d20";
    QTest::newRow("inner #") << "ff2#d20";
    QTest::newRow("letter after f") << "#ff2d2g";
    // Six characters long, like the next row, so a length check alone would let both through. A
    // lenient number parser might accept the prefix or the sign.
    QTest::newRow("hex prefix") << "0x2d20";
    QTest::newRow("sign") << "+f2d20";
    // Letters are kept when trimming, so é stays and spoils the six digits.
    QTest::newRow("letter kept at the start") << "éff2d20";
    QTest::newRow("letter kept at the end") << "#ff2d20é";
    QTest::newRow("combining mark kept at the end") << QString("#ff2d20") + QChar(0x0301);
    QTest::newRow("full-width digits") << "ｆｆ２ｄ２０";
    QTest::newRow("arabic-indic digits") << "٠١٢٣٤٥";
    QTest::newRow("letter outside the BMP") << "ff2d2𝐀";
}

void TestColorHex::rejects()
{
    QFETCH(QString, text);
    QCOMPARE(colorFromHex(text).has_value(), false);
}

void TestColorHex::writes_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("text"); // empty: no text form

    QTest::newRow("default") << QColor(255, 45, 32) << "#ff2d20";
    QTest::newRow("lower case, zero padded") << QColor(0, 10, 171) << "#000aab";
    QTest::newRow("alpha dropped") << QColor(1, 2, 3, 0) << "#010203";
    // 0.5 * 255 is 127.5, which rounds to 128, or 80 in hex.
    QTest::newRow("half rounds up") << QColor::fromRgbF(0.5f, 0.5f, 0.5f) << "#808080";
    // Channels outside 0 to 1 are clamped: 1.2 gives ff and -0.25 gives 00.
    QTest::newRow("extended range") << QColor::fromRgbF(1.2f, 0.5f, -0.25f) << "#ff8000";
    QTest::newRow("just below a half") << QColor::fromRgbF(127.4f / 255, 0, 1) << "#7f00ff";
    QTest::newRow("hsv red") << QColor::fromHsv(0, 255, 255) << "#ff0000";
    QTest::newRow("cmyk") << QColor::fromCmyk(0, 255, 255, 0) << "#ff0000";
    QTest::newRow("named") << QColor(Qt::darkCyan) << "#008080";
    QTest::newRow("invalid") << QColor() << "";
}

void TestColorHex::writes()
{
    QFETCH(QColor, color);
    QFETCH(QString, text);
    const std::optional<QString> written = hexString(color);
    // An empty expected text stands for nullopt; a returned empty string would fail here.
    if (text.isEmpty())
        QCOMPARE(written.has_value(), false);
    else
        QCOMPARE(written, std::optional<QString>(text));
}

void TestColorHex::everyByteSurvivesARoundTrip()
{
    for (int v = 0; v < 256; ++v) {
        // For v = 3 this is #03fc15. Since 7 is odd, v * 7 modulo 256 also takes each byte value
        // once, so all three channels run through the full range.
        const QString text = QString::asprintf("#%02x%02x%02x", v, 255 - v, (v * 7) % 256);
        const std::optional<QColor> color = colorFromHex(text);
        QVERIFY2(color.has_value(), qPrintable(text));
        QCOMPARE(hexString(*color), std::optional<QString>(text));
    }
}

QTEST_GUILESS_MAIN(TestColorHex)
#include "tst_colorhex.moc"
