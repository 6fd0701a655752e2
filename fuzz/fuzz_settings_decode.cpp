// Any bytes read from the settings file give a record or the defaults. A record that
// decodes must also survive being written and read back.
#include "settings/AppConfig.h"

#include <cstddef>
#include <cstdint>

using quillo::AppConfig;

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void exerciseHotKey(const AppConfig::HotKey& hotKey)
{
    require(hotKey.effectiveModifierMask() != 0);
    (void)hotKey.effectiveKeyCode();
    (void)hotKey.displayText();
    const QString equivalent = hotKey.menuKeyEquivalent();
    (void)equivalent;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The whole input as a key name stored in the file.
    AppConfig::HotKey raw;
    raw.key = QString::fromUtf8(bytes);
    exerciseHotKey(raw);

    const AppConfig config = AppConfig::decode(bytes).value_or(AppConfig());
    exerciseHotKey(config.hotKey);
    (void)quillo::colorFromHex(config.laserColorHex);

    // What save() writes, load() reads back to the same record.
    const QByteArray written = config.encode();
    require(!written.isEmpty());
    const std::optional<AppConfig> reread = AppConfig::decode(written);
    require(reread.has_value());
    require(reread->encode() == written);
    return 0;
}
