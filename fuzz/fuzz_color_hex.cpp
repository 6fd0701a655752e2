// Any colour text gives a colour or nothing; a colour read back from its text form is the
// same colour, and any colour's text form is "#" and six lower-case hex digits.
#include "settings/AppConfig.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkTextForm(const QString& text)
{
    require(text.size() == 7 && text.front() == QLatin1Char('#'));
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        require((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                (c >= QLatin1Char('a') && c <= QLatin1Char('f')));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<QColor> color = quillo::colorFromHex(text)) {
        require(color->isValid() && color->alpha() == 255);
        const std::optional<QString> back = quillo::hexString(*color);
        require(back.has_value());
        checkTextForm(*back);
        const std::optional<QColor> again = quillo::colorFromHex(*back);
        require(again.has_value() && again->rgb() == color->rgb());
    }

    // The same bytes as three float components, in or out of range.
    if (size >= 3 * sizeof(float)) {
        float components[3];
        std::memcpy(components, data, sizeof components);
        if (std::isfinite(components[0]) && std::isfinite(components[1]) &&
            std::isfinite(components[2]) && std::fabs(components[0]) < 60000.0f &&
            std::fabs(components[1]) < 60000.0f && std::fabs(components[2]) < 60000.0f) {
            const QColor color = QColor::fromRgbF(components[0], components[1], components[2]);
            if (color.isValid()) {
                const std::optional<QString> written = quillo::hexString(color);
                require(written.has_value());
                checkTextForm(*written);
            }
        }
    }
    return 0;
}
