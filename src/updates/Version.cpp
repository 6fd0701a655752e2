/*
 * Parses dotted version texts and compares them number by number without converting to integers.
 * Components are stored as digit strings stripped of leading zeros by parse(), and
 * compareNumbers() depends on that. isNewerVersion() parses both texts and then compares: 1.10.2
 * is newer than 1.9, since 10 beats 9.
 */
#include "Version.h"

#include <algorithm>

namespace quillo::updater {

namespace {

// Bounds keep a hostile feed from making comparison costly.
constexpr qsizetype maxTextLength = 64;
constexpr qsizetype maxComponents = 8;

bool isDigits(QStringView part)
{
    // The split keeps empty parts, so "1..2" is refused here. Only ASCII digits pass, unlike with
    // QChar::isDigit().
    return !part.isEmpty() &&
           std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString withoutLeadingZeros(QStringView digits)
{
    qsizetype first = 0;
    // Stops before the last digit: "007" becomes "7" and "000" becomes "0", never empty.
    while (first + 1 < digits.size() && digits[first] == u'0')
        ++first;
    return digits.mid(first).toString();
}

int compareNumbers(const QString& a, const QString& b)
{
    // Without leading zeros the longer number is the larger; at equal length, text order is
    // numeric order.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

std::optional<Version> Version::parse(const QString& text)
{
    if (text.isEmpty() || text.size() > maxTextLength)
        return std::nullopt;
    const auto parts = QStringView(text).split(u'.');
    if (parts.size() > maxComponents)
        return std::nullopt;
    Version version;
    for (QStringView part : parts) {
        if (!isDigits(part))
            return std::nullopt;
        version.m_components.push_back(withoutLeadingZeros(part));
    }
    return version;
}

int Version::compare(const Version& other) const
{
    const qsizetype n = std::max(m_components.size(), other.m_components.size());
    static const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < n; ++i) {
        const QString& a = i < m_components.size() ? m_components[i] : zero;
        const QString& b = i < other.m_components.size() ? other.m_components[i] : zero;
        if (const int c = compareNumbers(a, b); c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

bool isNewerVersion(const QString& candidate, const QString& current)
{
    const auto found = Version::parse(candidate);
    if (!found)
        return false;
    const auto running = Version::parse(current);
    if (!running)
        return true;
    return running->compare(*found) < 0;
}

} // namespace quillo::updater
