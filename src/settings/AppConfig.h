#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace quillo {

// The one persisted settings record, stored as JSON in the config folder.
struct AppConfig {
    struct HotKey {
        QString key = QStringLiteral("G");
        QStringList modifierKeys = {QStringLiteral("command"), QStringLiteral("shift")};

        // Carbon-style modifier bits, kept as the persisted contract.
        static constexpr uint32_t commandMask = 0x0100;
        static constexpr uint32_t shiftMask = 0x0200;
        static constexpr uint32_t optionMask = 0x0800;
        static constexpr uint32_t controlMask = 0x1000;
        static constexpr uint32_t defaultKeyCode = 5; // the G key position

        uint32_t modifiersValue() const;
        // The names "Ctrl+", "Alt+", "Shift+", "Super+" of the mask's bits, in that order.
        static QString modifierSymbols(uint32_t mask);
        static std::optional<QString> keyForKeyCode(uint32_t keyCode);
        static std::optional<uint32_t>
        keyCodeForKey(const QString& keyName); // table lookup, upper-cased
        QString menuKeyEquivalent() const;
        uint32_t effectiveModifierMask() const; // modifiersValue, or Shift+Command when 0
        uint32_t effectiveKeyCode() const;      // table code, or 5 when unknown
        QString displayText() const; // "Shift+Super+G": names of the effective mask + key

        bool operator==(const HotKey&) const = default;
    };

    enum class CursorStyle { whiteRingDot, solidDot, crosshair, softRing, pencilOutline };
    static QList<CursorStyle> allCursorStyles();
    static QString cursorStyleText(CursorStyle style);
    static std::optional<CursorStyle> cursorStyleFromText(const QString& text);

    HotKey hotKey;
    double defaultPenWidth = 4.0;
    CursorStyle cursorStyle = CursorStyle::whiteRingDot;
    double laserDuration = 1.1;
    double laserWidth = 4.0;
    QString laserColorHex = QStringLiteral("#ff2d20");
    bool showDockIcon = false;
    bool showWindowOnLaunch = true;

    bool operator==(const AppConfig&) const = default;

    // $XDG_CONFIG_HOME/Quillo/config.json, or ~/.config/Quillo/config.json.
    static QString filePath();
    // Never fails: any problem yields the defaults; a missing file is created with them.
    static AppConfig load();
    // Atomic replace; failures leave the old file as it was and are silent.
    void save() const;

    static std::optional<AppConfig> decode(const QByteArray& json);
    QByteArray encode() const; // empty when the record has no JSON form (a NaN or infinite number)
};

// "#rrggbb" text form of colours.
std::optional<QColor> colorFromHex(const QString& text);
std::optional<QString> hexString(const QColor& color);

} // namespace quillo
