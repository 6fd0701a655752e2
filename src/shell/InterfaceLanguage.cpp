#include "InterfaceLanguage.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcLanguage, "quillo.language", QtWarningMsg)

// The Simplified Chinese faces of the CJK fonts Debian ships, best first.
const char* const simplifiedChineseFamilies[] = {
    "Noto Sans CJK SC",    "Source Han Sans SC", "Source Han Sans CN",
    "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",  "Droid Sans Fallback",
};

} // namespace

QStringList interfaceFontFamilies(const QFont& base, const QStringList& installed)
{
    QStringList families = base.families();
    if (families.isEmpty())
        families << base.family();
    for (const char* name : simplifiedChineseFamilies) {
        const QString family = QString::fromLatin1(name);
        if (!installed.contains(family, Qt::CaseInsensitive))
            continue;
        if (families.contains(family, Qt::CaseInsensitive))
            break;
        // A first family that has Chinese glyphs of its own (a Japanese CJK face that the
        // desktop set) would draw them itself: the Simplified Chinese face goes first then.
        const QString first = families.constFirst();
        const bool firstDrawsHan =
            installed.contains(first, Qt::CaseInsensitive) &&
            QFontDatabase::writingSystems(first).contains(QFontDatabase::SimplifiedChinese);
        if (firstDrawsHan)
            families.prepend(family);
        else
            families << family;
        break;
    }
    return families;
}

void installInterfaceLanguage(QApplication& app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);

    // Qt's texts: qt_zh_CN loads qtbase's and the other modules' catalogues.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    if (translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    else
        qCDebug(lcLanguage) << "no Qt translations for zh_CN in" << folder;

    // A character the first family lacks is looked for in the next ones before fontconfig's
    // own fallback, so Chinese gets the Simplified Chinese face.
    QFont font = QApplication::font();
    font.setFamilies(interfaceFontFamilies(font, QFontDatabase::families()));
    QApplication::setFont(font);
}

} // namespace quillo
