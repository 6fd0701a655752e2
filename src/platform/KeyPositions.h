#pragma once

#include <cstdint>
#include <optional>

namespace quillo::platform {

// Key positions: the program's virtual key codes are those of the US ANSI layout
// ("G" 5, Esc 53, Z 6, Down 125, Up 126, F1 122...). X keycodes are evdev codes + 8,
// which is also what QKeyEvent::nativeScanCode() reports under xcb.
std::optional<uint32_t> virtualKeyCodeFromX11(uint32_t x11KeyCode);
std::optional<uint32_t> x11KeyCodeFromVirtual(uint32_t virtualKeyCode);

namespace keycodes {
constexpr uint32_t z = 6;
constexpr uint32_t y = 16;
constexpr uint32_t escape = 53;
constexpr uint32_t space = 49;
constexpr uint32_t leftArrow = 123;
constexpr uint32_t rightArrow = 124;
constexpr uint32_t downArrow = 125;
constexpr uint32_t upArrow = 126;
} // namespace keycodes

} // namespace quillo::platform
