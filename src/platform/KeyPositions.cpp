/*
 * Translates key codes both ways by scanning one table of pairs. No code occurs twice on either
 * side, so a key in the table survives a round trip; a new pair must keep that. The array's size
 * must match the number of pairs, since spare entries would be {0, 0} and match as real keys.
 */
#include "KeyPositions.h"

#include <array>
#include <utility>

namespace quillo::platform {

namespace {

// {evdev code, virtual key code}
// clang-format off
constexpr std::array<std::pair<uint32_t, uint32_t>, 74> table = {{
    {30, 0},   {48, 11},  {46, 8},   {32, 2},   {18, 14},  {33, 3},   {34, 5},   {35, 4},
    {23, 34},  {36, 38},  {37, 40},  {38, 37},  {50, 46},  {49, 45},  {24, 31},  {25, 35},
    {16, 12},  {19, 15},  {31, 1},   {20, 17},  {22, 32},  {47, 9},   {17, 13},  {45, 7},
    {21, 16},  {44, 6},                                                            // A-Z
    {11, 29},  {2, 18},   {3, 19},   {4, 20},   {5, 21},   {6, 23},   {7, 22},   {8, 26},
    {9, 28},   {10, 25},                                                           // 0-9
    {59, 122}, {60, 120}, {61, 99},  {62, 118}, {63, 96},  {64, 97},  {65, 98},  {66, 100},
    {67, 101}, {68, 109}, {87, 103}, {88, 111},                                    // F1-F12
    {1, 53},   {57, 49},  {28, 36},  {15, 48},  {14, 51},  {12, 27},  {13, 24},  {26, 33},
    {27, 30},  {39, 41},  {40, 39},  {41, 50},  {43, 42},  {51, 43},  {52, 47},  {53, 44},
    {103, 126}, {108, 125}, {105, 123}, {106, 124},                                // arrows
    {111, 117}, {102, 115}, {107, 119}, {104, 116}, {109, 121}, {110, 114},
}};
// clang-format on

} // namespace

std::optional<uint32_t> virtualKeyCodeFromX11(uint32_t x11KeyCode)
{
    // Below 8 the unsigned subtraction would wrap round to a huge number.
    if (x11KeyCode < 8)
        return std::nullopt;
    // For example, keycode 38 becomes 30, which the table maps to 0; 0 is a real key, so a miss is
    // nullopt.
    const uint32_t evdev = x11KeyCode - 8;
    for (const auto& [e, v] : table) {
        if (e == evdev)
            return v;
    }
    return std::nullopt;
}

std::optional<uint32_t> x11KeyCodeFromVirtual(uint32_t virtualKeyCode)
{
    for (const auto& [e, v] : table) {
        if (v == virtualKeyCode)
            return e + 8;
    }
    return std::nullopt;
}

} // namespace quillo::platform
