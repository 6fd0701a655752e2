#pragma once

#include "settings/AppConfig.h"

#include <QKeySequence>
#include <QString>

#include <cstdint>

namespace quillo {

// A menu item's key equivalent in the menu model's own terms: one character and a mask of
// menu modifier flags.
struct MenuKeyEquivalent {
    static constexpr uint32_t shiftFlag = 0x20000;
    static constexpr uint32_t controlFlag = 0x40000;
    static constexpr uint32_t optionFlag = 0x80000;
    static constexpr uint32_t commandFlag = 0x100000;

    QString characters;
    uint32_t mask = commandFlag;

    bool operator==(const MenuKeyEquivalent&) const = default;
};

// The toggle item's equivalent: the hot key's character, its modifiers as menu flags
// (Shift and Command when it names none).
MenuKeyEquivalent toggleItemKeyEquivalent(const AppConfig::HotKey& hotKey);

// How a Linux menu shows the global hot key: Command is the Super key ("Meta"), F-keys
// are F1 to F12; built from the effective mask and key, so it is the combination grabbed.
QKeySequence hotKeySequence(const AppConfig::HotKey& hotKey);

// The other items' Command equivalents, which are Ctrl inside the application.
QKeySequence commandShortcut(Qt::Key key);

} // namespace quillo
