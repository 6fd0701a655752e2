#include "AppConfig.h"

#include <QHash>

#include <array>
#include <utility>

namespace quillo {

namespace {

const QHash<QString, uint32_t>& modifierMap()
{
    static const QHash<QString, uint32_t> map = {
        {QStringLiteral("command"), AppConfig::HotKey::commandMask},
        {QStringLiteral("cmd"), AppConfig::HotKey::commandMask},
        {QStringLiteral("shift"), AppConfig::HotKey::shiftMask},
        {QStringLiteral("option"), AppConfig::HotKey::optionMask},
        {QStringLiteral("alt"), AppConfig::HotKey::optionMask},
        {QStringLiteral("control"), AppConfig::HotKey::controlMask},
        {QStringLiteral("ctrl"), AppConfig::HotKey::controlMask},
    };
    return map;
}

// Virtual key codes of the US ANSI key positions.
const std::array<std::pair<const char*, uint32_t>, 48> keyTable = {{
    {"A", 0},   {"B", 11},   {"C", 8},    {"D", 2},     {"E", 14},    {"F", 3},     {"G", 5},
    {"H", 4},   {"I", 34},   {"J", 38},   {"K", 40},    {"L", 37},    {"M", 46},    {"N", 45},
    {"O", 31},  {"P", 35},   {"Q", 12},   {"R", 15},    {"S", 1},     {"T", 17},    {"U", 32},
    {"V", 9},   {"W", 13},   {"X", 7},    {"Y", 16},    {"Z", 6},     {"0", 29},    {"1", 18},
    {"2", 19},  {"3", 20},   {"4", 21},   {"5", 23},    {"6", 22},    {"7", 26},    {"8", 28},
    {"9", 25},  {"F1", 122}, {"F2", 120}, {"F3", 99},   {"F4", 118},  {"F5", 96},   {"F6", 97},
    {"F7", 98}, {"F8", 100}, {"F9", 101}, {"F10", 109}, {"F11", 103}, {"F12", 111},
}};

const QHash<QString, uint32_t>& keyCodeMap()
{
    static const QHash<QString, uint32_t> map = [] {
        QHash<QString, uint32_t> m;
        for (const auto& [name, code] : keyTable)
            m.insert(QString::fromLatin1(name), code);
        return m;
    }();
    return map;
}

} // namespace

uint32_t AppConfig::HotKey::modifiersValue() const
{
    uint32_t mask = 0;
    for (const QString& name : modifierKeys)
        mask |= modifierMap().value(name.toLower(), 0);
    return mask;
}

QString AppConfig::HotKey::modifierSymbols(uint32_t mask)
{
    // Linux desktops write combinations as key names joined by "+"; Command is the Super key.
    QString text;
    if (mask & controlMask)
        text += QStringLiteral("Ctrl+");
    if (mask & optionMask)
        text += QStringLiteral("Alt+");
    if (mask & shiftMask)
        text += QStringLiteral("Shift+");
    if (mask & commandMask)
        text += QStringLiteral("Super+");
    return text;
}

std::optional<QString> AppConfig::HotKey::keyForKeyCode(uint32_t forKeyCode)
{
    for (const auto& [name, code] : keyTable) {
        if (code == forKeyCode)
            return QString::fromLatin1(name);
    }
    return std::nullopt;
}

std::optional<uint32_t> AppConfig::HotKey::keyCodeForKey(const QString& keyName)
{
    auto it = keyCodeMap().constFind(keyName.toUpper());
    if (it == keyCodeMap().constEnd())
        return std::nullopt;
    return *it;
}

QString AppConfig::HotKey::menuKeyEquivalent() const
{
    const QString upper = key.toUpper();
    if (upper.size() >= 2 && upper.startsWith(QLatin1Char('F'))) {
        const QString rest = upper.mid(1);
        // An optional sign and digits only; QString::toLongLong would also accept spaces.
        bool wellFormed = true;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            const QChar c = rest.at(i);
            const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
            if (!sign && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
                wellFormed = false;
        }
        bool ok = false;
        const qlonglong n = wellFormed ? rest.toLongLong(&ok) : 0;
        // 0xF704 is the F1 function-key character. Far-out n is rejected before the sum, which
        // could overflow; no such n gives a valid scalar anyway.
        if (ok && n <= 0x10FFFFLL && n >= -0x10FFFFLL) {
            const qlonglong value = 0xF704LL + n - 1;
            if (value >= 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                const char32_t scalar = static_cast<char32_t>(value);
                return QString::fromUcs4(&scalar, 1);
            }
        }
    }
    return upper.toLower();
}

uint32_t AppConfig::HotKey::effectiveModifierMask() const
{
    const uint32_t mask = modifiersValue();
    return mask == 0 ? (shiftMask | commandMask) : mask;
}

uint32_t AppConfig::HotKey::effectiveKeyCode() const
{
    return keyCodeForKey(key).value_or(defaultKeyCode);
}

QString AppConfig::HotKey::displayText() const
{
    // The longest key name is three characters; a stored text of any length is shown cut
    // short, so no label, menu or tooltip has to lay out all of it.
    constexpr qsizetype shownKeyLength = 16;
    const QString shownKey = key.size() > shownKeyLength
                                 ? key.left(shownKeyLength - 1).toUpper() + QChar(0x2026)
                                 : key.toUpper();
    return modifierSymbols(effectiveModifierMask()) + shownKey;
}

} // namespace quillo
