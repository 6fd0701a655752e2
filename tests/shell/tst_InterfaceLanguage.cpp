/*
 * Checks two halves of the Chinese interface setup. The table-driven half passes a font's own
 * family list and an invented list of installed families to interfaceFontFamilies(), so its
 * outcome does not depend on the fonts of the machine. The other half calls
 * installInterfaceLanguage() on the real application and then looks at the default locale, at Qt's
 * own translated strings and at the application font. That call changes state of the whole
 * process, so everything it is meant to change is checked after it.
 */
#include "shell/InterfaceLanguage.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTest>

using namespace quillo;

class InterfaceLanguageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void simplifiedChineseFaceFollowsTheOwnFont_data()
    {
        QTest::addColumn<QStringList>("own");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("families");
        // The JP variant stands before SC and TC after it, so picking the first or the last CJK
        // family would fail: SC has to be found by name.
        const QStringList noto = {"DejaVu Sans", "Noto Sans CJK JP", "Noto Sans CJK SC",
                                  "Noto Sans CJK TC"};
        QTest::newRow("Noto, every variant installed")
            << QStringList{"DejaVu Sans"} << noto << QStringList{"DejaVu Sans", "Noto Sans CJK SC"};
        QTest::newRow("only WenQuanYi")
            << QStringList{"Cantarell"} << QStringList{"Cantarell", "WenQuanYi Zen Hei"}
            << QStringList{"Cantarell", "WenQuanYi Zen Hei"};
        QTest::newRow("no Chinese font")
            << QStringList{"DejaVu Sans"} << QStringList{"DejaVu Sans", "Noto Sans CJK JP"}
            << QStringList{"DejaVu Sans"};
        // SC is already in the font's own list, so it must not be added a second time.
        QTest::newRow("already asked for") << QStringList{"DejaVu Sans", "Noto Sans CJK SC"} << noto
                                           << QStringList{"DejaVu Sans", "Noto Sans CJK SC"};
    }

    void simplifiedChineseFaceFollowsTheOwnFont()
    {
        QFETCH(QStringList, own);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, families);
        QFont font;
        font.setFamilies(own);
        QCOMPARE(interfaceFontFamilies(font, installed), families);
    }

    void qtsOwnTextsSpeakChinese()
    {
        // A session in English, as on most machines.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // Without Qt's catalogue the string checks below could not succeed, so the test skips
        // before it has installed anything.
        if (!QFile::exists(folder + QStringLiteral("/qtbase_zh_CN.qm")))
            QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
        installInterfaceLanguage(*qApp);
        QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
        // The colour dialog of the laser colour and the message boxes' buttons.
        QCOMPARE(QColorDialog::tr("&Basic colors"), QStringLiteral("基本颜色(&B)"));
        // Only a difference from the source text is required, so the wording of this translation
        // may change.
        QVERIFY(QCoreApplication::translate("QColorDialog", "&Pick Screen Color") !=
                QStringLiteral("&Pick Screen Color"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));

        const QStringList families = QApplication::font().families();
        // The font check applies only where this family is installed; elsewhere there is nothing
        // to find in the application font.
        if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC")))
            QVERIFY2(families.contains(QStringLiteral("Noto Sans CJK SC")),
                     qPrintable(families.join(u',')));
    }
};

QTEST_MAIN(InterfaceLanguageTest)
#include "tst_InterfaceLanguage.moc"
