#pragma once

#include "settings/AppConfig.h"

#include <QMetaType>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(quillo::AppConfig)
Q_DECLARE_METATYPE(std::optional<quillo::AppConfig>)

namespace quillo {

// Failure messages show the whole record in its file form.
inline char* toString(const AppConfig& config)
{
    return QTest::toString(QString::fromUtf8(config.encode()));
}

// The file form of the default record, byte for byte as the JSON writer gives it.
inline QByteArray defaultFileText()
{
    return QByteArrayLiteral("{\n"
                             "    \"cursorStyle\": \"white_ring_dot\",\n"
                             "    \"defaultPenWidth\": 4,\n"
                             "    \"hotKey\": {\n"
                             "        \"key\": \"G\",\n"
                             "        \"modifierKeys\": [\n"
                             "            \"command\",\n"
                             "            \"shift\"\n"
                             "        ]\n"
                             "    },\n"
                             "    \"laserColorHex\": \"#ff2d20\",\n"
                             "    \"laserDuration\": 1.1,\n"
                             "    \"laserWidth\": 4,\n"
                             "    \"showDockIcon\": false,\n"
                             "    \"showWindowOnLaunch\": true\n"
                             "}\n");
}

} // namespace quillo
