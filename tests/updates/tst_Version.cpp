/*
 * Table-driven Qt tests that pin down how dotted version strings are parsed, ordered and judged as
 * updates. Qt Test runs each private slot as a test and calls the slot of the same name ending in
 * _data first, then repeats the test once per row. The rows reach the test through QFETCH, which
 * looks columns up by name and type, so both must match the addColumn calls.
 */
#include "updates/Version.h"

#include <QTest>

using quillo::updater::isNewerVersion;
using quillo::updater::Version;

class TestVersion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("equal") << "1.2.3"
                               << "1.2.3" << 0;
        // Absent components count as zero, so 1.2 and 1.2.0 are equal.
        QTest::newRow("trailing zero") << "1.2"
                                       << "1.2.0" << 0;
        QTest::newRow("several trailing zeros") << "2"
                                                << "2.0.0.0" << 0;
        // As text "1.10" sorts before "1.9"; as numbers 10 beats 9.
        QTest::newRow("numeric not textual") << "1.10"
                                             << "1.9" << 1;
        QTest::newRow("minor older") << "1.2"
                                     << "1.3" << -1;
        QTest::newRow("major beats minor") << "2.0"
                                           << "1.99.99" << 1;
        QTest::newRow("longer is newer") << "1.2.1"
                                         << "1.2" << 1;
        QTest::newRow("leading zeros") << "1.02"
                                       << "1.2" << 0;
        QTest::newRow("zero itself") << "0"
                                     << "0.0" << 0;
        // These 23-digit components exceed the 20 digits of the largest unsigned 64-bit value and
        // differ only in the last digit, so a conversion to integer or double would fail or lose
        // the difference.
        QTest::newRow("beyond 64 bits") << "1.99999999999999999999999"
                                        << "1.99999999999999999999998" << 1;
        QTest::newRow("long against short number") << "1.100000000000000000000"
                                                   << "1.9" << 1;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        const auto va = Version::parse(a);
        const auto vb = Version::parse(b);
        // QVERIFY returns from the test on failure, so the dereferences below run only when both
        // parses succeeded.
        QVERIFY(va && vb);
        QCOMPARE(va->compare(*vb), expected);
        // Swapping the operands must flip the sign. QCOMPARE checks exact values, so compare must
        // return -1, 0 or 1, not just any negative or positive number.
        QCOMPARE(vb->compare(*va), -expected);
    }

    void notAVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("prefix v") << "v1.2";
        QTest::newRow("pre-release") << "1.2-beta";
        QTest::newRow("empty component") << "1..2";
        QTest::newRow("trailing dot") << "1.2.";
        QTest::newRow("leading dot") << ".1";
        QTest::newRow("spaces") << " 1.2";
        QTest::newRow("negative") << "-1.0";
        QTest::newRow("plus sign") << "+1.0";
        QTest::newRow("word") << "dev";
        // QChar::isDigit accepts these Arabic-Indic digits, so a parser relying on it would let
        // this row through.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("١.٢");
        QTest::newRow("too many components") << "1.2.3.4.5.6.7.8.9";
        QTest::newRow("absurdly long") << QString(200, u'9');
    }
    void notAVersion()
    {
        QFETCH(QString, text);
        QVERIFY(!Version::parse(text));
        // An unparsable candidate is never an update, even against a valid current version.
        QVERIFY(!isNewerVersion(text, QStringLiteral("1.0")));
    }

    void newer_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("newer") << "2.0"
                               << "1.0" << true;
        QTest::newRow("same") << "1.0"
                              << "1.0" << false;
        QTest::newRow("same, other spelling") << "1.0.0"
                                              << "1" << false;
        QTest::newRow("older") << "0.9"
                               << "1.0" << false;
        QTest::newRow("1.10 after 1.9") << "1.10"
                                        << "1.9" << true;
        QTest::newRow("candidate garbage") << "2.0-rc1"
                                           << "1.0" << false;
        // Here the current version is the unparsable side, and a valid candidate then counts as
        // newer.
        QTest::newRow("unversioned bundle") << "1.0"
                                            << "dev" << true;
    }
    void newer()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(isNewerVersion(candidate, current), newer);
    }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_Version.moc"
