#pragma once

#include <QString>
#include <Qt>

#include <cstdint>
#include <memory>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace quillo::platform::wayland {

// One key as Qt would report it: what a QKeyEvent needs.
struct KeyInput {
    bool pressed = false;
    bool autoRepeat = false;
    int key = 0; // Qt::Key
    Qt::KeyboardModifiers modifiers;
    // The X keycode (evdev code + 8), as QKeyEvent::nativeScanCode() has it under xcb.
    uint32_t nativeScanCode = 0;
    uint32_t keysym = 0;
    uint32_t nativeModifiers = 0;
    QString text;
};

// The Qt key for an XKB keysym, as Qt's own translation gives it: letters in upper case,
// the keypad's digits as digits, other characters by their (upper-case) code point.
// Qt::Key_unknown when there is none.
int qtKeyForKeysym(uint32_t keysym);

// Turns a Wayland keyboard's events (its keymap, its modifier state, key codes of the
// evdev kind) into keys as Qt reports them.
class KeyTranslator {
public:
    KeyTranslator();
    ~KeyTranslator();
    KeyTranslator(const KeyTranslator&) = delete;
    KeyTranslator& operator=(const KeyTranslator&) = delete;

    // The compositor's keymap (xkb_v1 text). False when it does not compile.
    bool setKeymap(const char* text, size_t size);
    // A keymap by its names (empty: the system's defaults); for tests and as a fallback.
    bool setKeymapNames(const char* layout, const char* variant = nullptr);
    bool hasKeymap() const { return m_state != nullptr; }

    void setModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
    Qt::KeyboardModifiers modifiers() const;

    KeyInput translate(uint32_t evdevCode, bool pressed) const;
    bool repeats(uint32_t evdevCode) const;

private:
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
};

} // namespace quillo::platform::wayland
