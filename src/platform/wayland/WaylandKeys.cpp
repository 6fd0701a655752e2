/*
 * Turns raw key codes into Qt keys with the help of libxkbcommon. A KeyTranslator needs a keymap
 * first, from setKeymap() or setKeymapNames(); the state built from it is then kept current by
 * setModifiers(), and translate() reads that state to find the keysym, the text and the modifiers.
 * translate() does not change the state, so a pressed Shift counts only once setModifiers() has
 * reported it. The keysym is mapped to a Qt key by qtKeyForKeysym(), which needs no translator.
 */
#include "WaylandKeys.h"

#include <xkbcommon/xkbcommon.h>

#include <QChar>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace quillo::platform::wayland {

namespace {

// Keysyms without a character of their own (or whose character Qt does not use as the key).
constexpr std::pair<uint32_t, int> namedKeys[] = {
    {XKB_KEY_Escape, Qt::Key_Escape},
    {XKB_KEY_Tab, Qt::Key_Tab},
    {XKB_KEY_ISO_Left_Tab, Qt::Key_Backtab},
    {XKB_KEY_BackSpace, Qt::Key_Backspace},
    {XKB_KEY_Return, Qt::Key_Return},
    {XKB_KEY_KP_Enter, Qt::Key_Enter},
    {XKB_KEY_Insert, Qt::Key_Insert},
    {XKB_KEY_Delete, Qt::Key_Delete},
    {XKB_KEY_KP_Delete, Qt::Key_Delete},
    {XKB_KEY_KP_Insert, Qt::Key_Insert},
    {XKB_KEY_Pause, Qt::Key_Pause},
    {XKB_KEY_Print, Qt::Key_Print},
    {XKB_KEY_Sys_Req, Qt::Key_SysReq},
    {XKB_KEY_Clear, Qt::Key_Clear},
    {XKB_KEY_KP_Begin, Qt::Key_Clear},
    {XKB_KEY_Home, Qt::Key_Home},
    {XKB_KEY_KP_Home, Qt::Key_Home},
    {XKB_KEY_End, Qt::Key_End},
    {XKB_KEY_KP_End, Qt::Key_End},
    {XKB_KEY_Left, Qt::Key_Left},
    {XKB_KEY_KP_Left, Qt::Key_Left},
    {XKB_KEY_Up, Qt::Key_Up},
    {XKB_KEY_KP_Up, Qt::Key_Up},
    {XKB_KEY_Right, Qt::Key_Right},
    {XKB_KEY_KP_Right, Qt::Key_Right},
    {XKB_KEY_Down, Qt::Key_Down},
    {XKB_KEY_KP_Down, Qt::Key_Down},
    {XKB_KEY_Prior, Qt::Key_PageUp},
    {XKB_KEY_KP_Prior, Qt::Key_PageUp},
    {XKB_KEY_Next, Qt::Key_PageDown},
    {XKB_KEY_KP_Next, Qt::Key_PageDown},
    {XKB_KEY_Shift_L, Qt::Key_Shift},
    {XKB_KEY_Shift_R, Qt::Key_Shift},
    {XKB_KEY_Control_L, Qt::Key_Control},
    {XKB_KEY_Control_R, Qt::Key_Control},
    {XKB_KEY_Meta_L, Qt::Key_Meta},
    {XKB_KEY_Meta_R, Qt::Key_Meta},
    {XKB_KEY_Super_L, Qt::Key_Meta},
    {XKB_KEY_Super_R, Qt::Key_Meta},
    {XKB_KEY_Alt_L, Qt::Key_Alt},
    {XKB_KEY_Alt_R, Qt::Key_Alt},
    {XKB_KEY_ISO_Level3_Shift, Qt::Key_AltGr},
    {XKB_KEY_Caps_Lock, Qt::Key_CapsLock},
    {XKB_KEY_Num_Lock, Qt::Key_NumLock},
    {XKB_KEY_Scroll_Lock, Qt::Key_ScrollLock},
    {XKB_KEY_Hyper_L, Qt::Key_Hyper_L},
    {XKB_KEY_Hyper_R, Qt::Key_Hyper_R},
    {XKB_KEY_Menu, Qt::Key_Menu},
    {XKB_KEY_Help, Qt::Key_Help},
    {XKB_KEY_KP_Space, Qt::Key_Space},
    {XKB_KEY_KP_Tab, Qt::Key_Tab},
    {XKB_KEY_KP_Equal, Qt::Key_Equal},
    {XKB_KEY_KP_Multiply, Qt::Key_Asterisk},
    {XKB_KEY_KP_Add, Qt::Key_Plus},
    {XKB_KEY_KP_Separator, Qt::Key_Comma},
    {XKB_KEY_KP_Subtract, Qt::Key_Minus},
    {XKB_KEY_KP_Decimal, Qt::Key_Period},
    {XKB_KEY_KP_Divide, Qt::Key_Slash},
    {XKB_KEY_KP_0, Qt::Key_0},
    {XKB_KEY_KP_1, Qt::Key_1},
    {XKB_KEY_KP_2, Qt::Key_2},
    {XKB_KEY_KP_3, Qt::Key_3},
    {XKB_KEY_KP_4, Qt::Key_4},
    {XKB_KEY_KP_5, Qt::Key_5},
    {XKB_KEY_KP_6, Qt::Key_6},
    {XKB_KEY_KP_7, Qt::Key_7},
    {XKB_KEY_KP_8, Qt::Key_8},
    {XKB_KEY_KP_9, Qt::Key_9},
    {XKB_KEY_dead_grave, Qt::Key_Dead_Grave},
    {XKB_KEY_dead_acute, Qt::Key_Dead_Acute},
    {XKB_KEY_dead_circumflex, Qt::Key_Dead_Circumflex},
    {XKB_KEY_dead_tilde, Qt::Key_Dead_Tilde},
    {XKB_KEY_dead_diaeresis, Qt::Key_Dead_Diaeresis},
    {XKB_KEY_Mode_switch, Qt::Key_Mode_switch},
    {XKB_KEY_Multi_key, Qt::Key_Multi_key},
    {XKB_KEY_Codeinput, Qt::Key_Codeinput},
    {XKB_KEY_Cancel, Qt::Key_Cancel},
    {XKB_KEY_Execute, Qt::Key_Execute},
};

// The range also holds the keypad's navigation keys and its Enter, so KP_Home gets the keypad
// modifier in translate() just as KP_7 does.
bool isKeypad(uint32_t keysym)
{
    return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal;
}

} // namespace

// Tries the function keys, then the table, then the keysym's character. The table has to come
// before the character: Tab, Return and Escape would yield control codes there and end as
// Key_unknown.
int qtKeyForKeysym(uint32_t keysym)
{
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35)
        return Qt::Key_F1 + static_cast<int>(keysym - XKB_KEY_F1);
    for (const auto& [sym, key] : namedKeys) {
        if (sym == keysym)
            return key;
    }
    const uint32_t ucs = xkb_keysym_to_utf32(keysym);
    // Zero means the keysym has no character; the rest are the C0 controls, DEL and the C1
    // controls. XKB_KEY_a passes with 0x61 and becomes 0x41, Key_A.
    if (ucs == 0 || ucs < 0x20 || (ucs >= 0x7f && ucs < 0xa0))
        return Qt::Key_unknown;
    // Qt's keys for characters are their upper-case code points ('a' and 'A' are Key_A).
    const char32_t upper = QChar::toUpper(ucs);
    return static_cast<int>(upper);
}

KeyTranslator::KeyTranslator() : m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

KeyTranslator::~KeyTranslator()
{
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_context)
        xkb_context_unref(m_context);
}

// The new keymap and state are built in full before the old ones are let go, so a text that fails
// to compile leaves the translator working as before. The fresh state has no modifiers set; the
// next setModifiers() brings them.
bool KeyTranslator::setKeymap(const char* text, size_t size)
{
    if (!m_context || !text)
        return false;
    // The compositor's text may carry its terminating NUL in the size.
    while (size > 0 && text[size - 1] == '\0')
        --size;
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(m_context, text, size, XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    m_state = state;
    return true;
}

// Compiles the names, writes the result out as text and passes that to setKeymap(), so both ways
// of loading share one path and its swap.
bool KeyTranslator::setKeymapNames(const char* layout, const char* variant)
{
    if (!m_context)
        return false;
    // Zeroed so that the rules, model and options are null, which makes libxkbcommon use its
    // defaults.
    xkb_rule_names names{};
    names.layout = layout;
    names.variant = variant;
    xkb_keymap* keymap = xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    xkb_keymap_unref(keymap);
    if (!text)
        return false;
    const bool ok = setKeymap(text, std::char_traits<char>::length(text));
    free(text);
    return ok;
}

// Wayland sends one group number, which goes in as the locked layout; the two zeros are the
// depressed and latched layouts. Before there is a keymap the call is dropped.
void KeyTranslator::setModifiers(uint32_t depressed, uint32_t latched, uint32_t locked,
                                 uint32_t group)
{
    if (m_state)
        xkb_state_update_mask(m_state, depressed, latched, locked, 0, 0, group);
}

Qt::KeyboardModifiers KeyTranslator::modifiers() const
{
    Qt::KeyboardModifiers mods;
    if (!m_state)
        return mods;
    auto active = [this](const char* name) {
        // The result is negative when the keymap has no modifier of that name, so only a value
        // above 0 counts as active.
        return xkb_state_mod_name_is_active(m_state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    if (active(XKB_MOD_NAME_SHIFT))
        mods |= Qt::ShiftModifier;
    if (active(XKB_MOD_NAME_CTRL))
        mods |= Qt::ControlModifier;
    if (active(XKB_MOD_NAME_ALT))
        mods |= Qt::AltModifier;
    if (active(XKB_MOD_NAME_LOGO))
        mods |= Qt::MetaModifier;
    return mods;
}

KeyInput KeyTranslator::translate(uint32_t evdevCode, bool pressed) const
{
    KeyInput input;
    input.pressed = pressed;
    // X keycodes sit 8 above evdev's, and the XKB keymap uses the same numbers: evdev 30 is 38.
    input.nativeScanCode = evdevCode + 8;
    if (!m_state)
        return input;
    const xkb_keycode_t code = evdevCode + 8;
    // A key with no symbol or with several gives 0 here, which ends as Key_unknown.
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(m_state, code);
    input.keysym = sym;
    input.key = qtKeyForKeysym(sym);
    input.modifiers = modifiers();
    if (isKeypad(sym))
        input.modifiers |= Qt::KeypadModifier;
    input.nativeModifiers =
        static_cast<uint32_t>(xkb_state_serialize_mods(m_state, XKB_STATE_MODS_EFFECTIVE));
    char utf8[64] = {};
    // Returns the length the text needs, even if that exceeds the buffer. A text of 70 bytes is
    // cut to the 63 that fit before the NUL.
    const int length = xkb_state_key_get_utf8(m_state, code, utf8, sizeof utf8);
    if (length > 0)
        input.text = QString::fromUtf8(utf8, std::min<int>(length, sizeof utf8 - 1));
    return input;
}

bool KeyTranslator::repeats(uint32_t evdevCode) const
{
    return m_keymap && xkb_keymap_key_repeats(m_keymap, evdevCode + 8) == 1;
}

} // namespace quillo::platform::wayland
