#include "AppConfig.h"

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// Letters, marks and digits of all of Unicode: the alphanumeric set the text is trimmed to.
bool isAlphanumeric(char32_t c)
{
    if (QChar::isLetterOrNumber(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

int toByte(double component)
{
    if (!(component > 0.0))
        return 0;
    // Halves go away from zero, as std::round does.
    return static_cast<int>(std::round(std::min(component, 1.0) * 255.0));
}

} // namespace

std::optional<QColor> colorFromHex(const QString& text)
{
    // Trim by code points so that letters outside the BMP count as letters.
    const QList<uint> points = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = points.size();
    while (begin < end && !isAlphanumeric(points[begin]))
        ++begin;
    while (end > begin && !isAlphanumeric(points[end - 1]))
        --end;
    if (end - begin != 6)
        return std::nullopt;
    uint32_t value = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const char32_t c = points[i];
        uint32_t digit = 0;
        if (c >= U'0' && c <= U'9')
            digit = c - U'0';
        else if (c >= U'a' && c <= U'f')
            digit = c - U'a' + 10;
        else if (c >= U'A' && c <= U'F')
            digit = c - U'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return QColor::fromRgbF(static_cast<float>(((value >> 16) & 0xff) / 255.0),
                            static_cast<float>(((value >> 8) & 0xff) / 255.0),
                            static_cast<float>((value & 0xff) / 255.0), 1.0f);
}

std::optional<QString> hexString(const QColor& color)
{
    if (!color.isValid())
        return std::nullopt;
    // Extended-range colours keep components outside 0..1; the clamping handles them.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    const double r = rgb.redF();
    const double g = rgb.greenF();
    const double b = rgb.blueF();
    return QString::asprintf("#%02x%02x%02x", toByte(r), toByte(g), toByte(b));
}

} // namespace quillo
