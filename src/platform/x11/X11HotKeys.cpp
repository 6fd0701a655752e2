#include "X11HotKeys.h"

#include "XcbSupport.h"
#include "platform/KeyPositions.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace quillo::platform::x11 {

namespace {

// Carbon-style modifier bits, as the settings keep them.
constexpr uint32_t carbonCommand = 0x100;
constexpr uint32_t carbonShift = 0x200;
constexpr uint32_t carbonOption = 0x800;
constexpr uint32_t carbonControl = 0x1000;

constexpr uint32_t keysymNumLock = 0xff7f;
constexpr uint32_t keysymScrollLock = 0xff14;

// The modifiers a hot key can be made of; everything else in a key event's state (locks,
// buttons, the keyboard group) is ignored when matching.
constexpr uint16_t chordModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

uint16_t xModifiersFromCarbon(uint32_t modifiers)
{
    uint16_t mask = 0;
    if (modifiers & carbonCommand)
        mask |= XCB_MOD_MASK_4;
    if (modifiers & carbonShift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & carbonOption)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & carbonControl)
        mask |= XCB_MOD_MASK_CONTROL;
    return mask;
}

// The modifier masks that Num Lock and Scroll Lock are bound to right now (0 when unbound).
struct LockMasks {
    uint16_t numLock = 0;
    uint16_t scrollLock = 0;
};

LockMasks readLockMasks(xcb_connection_t* c)
{
    LockMasks masks;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t first = setup->min_keycode;
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);

    Reply<xcb_get_keyboard_mapping_reply_t> keyboard(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr));
    Reply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!keyboard || !modifiers)
        return masks;

    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
    const int symCount = xcb_get_keyboard_mapping_keysyms_length(keyboard.get());
    const int perKey = keyboard->keysyms_per_keycode;
    auto keycodeHas = [&](xcb_keycode_t code, uint32_t keysym) {
        if (perKey <= 0 || code < first)
            return false;
        const int base = (code - first) * perKey;
        for (int i = 0; i < perKey && base + i < symCount; ++i) {
            if (syms[base + i] == keysym)
                return true;
        }
        return false;
    };

    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[mod * perModifier + i];
            if (code == 0)
                continue;
            if (keycodeHas(code, keysymNumLock))
                masks.numLock = static_cast<uint16_t>(masks.numLock | (1u << mod));
            if (keycodeHas(code, keysymScrollLock))
                masks.scrollLock = static_cast<uint16_t>(masks.scrollLock | (1u << mod));
        }
    }
    return masks;
}

// Every combination of the lock modifiers on top of `mask`, without duplicates. A lock bound
// to one of the chord's own modifiers is left out: it cannot be told apart from the chord.
std::vector<uint16_t> lockCombinations(uint16_t mask, const LockMasks& locks)
{
    std::vector<uint16_t> lockBits;
    for (uint16_t bit : {uint16_t(XCB_MOD_MASK_LOCK), locks.numLock, locks.scrollLock}) {
        if (bit != 0 && (bit & mask) == 0 &&
            std::find(lockBits.begin(), lockBits.end(), bit) == lockBits.end())
            lockBits.push_back(bit);
    }
    std::vector<uint16_t> result;
    for (unsigned subset = 0; subset < (1u << lockBits.size()); ++subset) {
        uint16_t combined = mask;
        for (size_t i = 0; i < lockBits.size(); ++i) {
            if (subset & (1u << i))
                combined = static_cast<uint16_t>(combined | lockBits[i]);
        }
        if (std::find(result.begin(), result.end(), combined) == result.end())
            result.push_back(combined);
    }
    return result;
}

} // namespace

namespace {
X11HotKeys::Private* liveHotKeys = nullptr;
}

class X11HotKeys::Private final : public QAbstractNativeEventFilter {
public:
    Private() { liveHotKeys = this; }
    ~Private() override
    {
        if (liveHotKeys == this)
            liveHotKeys = nullptr;
        ungrabAll();
        if (filterInstalled && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    void ensureFilter()
    {
        if (filterInstalled || !QCoreApplication::instance())
            return;
        QCoreApplication::instance()->installNativeEventFilter(this);
        filterInstalled = true;
        if (xcb_connection_t* c = connection()) {
            static const char name[] = "XKEYBOARD";
            Reply<xcb_query_extension_reply_t> xkb(xcb_query_extension_reply(
                c, xcb_query_extension(c, sizeof(name) - 1, name), nullptr));
            if (xkb && xkb->present)
                xkbFirstEvent = xkb->first_event;
        }
    }

    // Grabs every lock combination; on a refusal releases what it got and returns the error.
    int grab()
    {
        xcb_connection_t* c = connection();
        const xcb_window_t root = rootWindow();
        if (!c || root == XCB_WINDOW_NONE)
            return noDisplayStatus;
        const auto combinations = lockCombinations(mask, readLockMasks(c));
        std::vector<xcb_void_cookie_t> cookies;
        cookies.reserve(combinations.size());
        for (uint16_t combined : combinations) {
            // owner_events off: the press reaches us on the root window even while one of
            // our own windows has the focus.
            cookies.push_back(xcb_grab_key_checked(c, 0, root, combined, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        int status = 0;
        for (size_t i = 0; i < cookies.size(); ++i) {
            Reply<xcb_generic_error_t> error(xcb_request_check(c, cookies[i]));
            if (error) {
                if (status == 0)
                    status = error->error_code;
            } else {
                grabbedMasks.push_back(combinations[i]);
            }
        }
        if (status != 0) {
            qCDebug(lcX11) << "hot key grab refused, X error" << status;
            ungrabAll();
        }
        return status;
    }

    void ungrabAll()
    {
        xcb_connection_t* c = connection();
        const xcb_window_t root = rootWindow();
        if (c && root != XCB_WINDOW_NONE) {
            for (uint16_t combined : grabbedMasks)
                xcb_ungrab_key(c, keycode, root, combined);
            if (!grabbedMasks.empty())
                xcb_flush(c);
        }
        grabbedMasks.clear();
        keyDown = false;
    }

    // The lock modifiers may have moved to other bits: grab again with the new masks.
    void scheduleRegrab()
    {
        if (!registered || regrabPending)
            return;
        regrabPending = true;
        QMetaObject::invokeMethod(
            &hop,
            [this] {
                regrabPending = false;
                if (!registered)
                    return;
                // Switching to another keyboard with the same lock bits changes nothing, and
                // renewing then would leave a moment in which a press slips past the grab.
                if (xcb_connection_t* c = connection()) {
                    auto wanted = lockCombinations(mask, readLockMasks(c));
                    auto held = grabbedMasks;
                    std::sort(wanted.begin(), wanted.end());
                    std::sort(held.begin(), held.end());
                    if (wanted == held)
                        return;
                }
                qCDebug(lcX11) << "keyboard changed: renewing the hot key grabs";
                ungrabAll();
                const int status = grab();
                if (status != 0)
                    qCDebug(lcX11) << "hot key lost after a keyboard change, X error" << status;
            },
            Qt::QueuedConnection);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        const bool synthetic = (event->response_type & 0x80) != 0;

        if (type == XCB_MAPPING_NOTIFY) {
            const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
            if (mapping->request != XCB_MAPPING_POINTER)
                scheduleRegrab();
            return false;
        }
        if (xkbFirstEvent != 0 && type == xkbFirstEvent) {
            // XKB events carry their kind in the second byte: 0 new keyboard, 1 map change.
            const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
            if (xkbType == 0 || xkbType == 1)
                scheduleRegrab();
            return false;
        }
        if (!registered || synthetic || (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE))
            return false;

        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // While the overlay holds the keyboard the combination comes to its window instead
        // of the root's passive grab.
        if (key->detail != keycode)
            return false;
        // The modifiers are often let go first: any release of the key ends the press.
        if (type == XCB_KEY_RELEASE) {
            const bool ours = keyDown;
            keyDown = false;
            if (holdingForRelease) {
                holdingForRelease = false;
                xcb_ungrab_keyboard(connection(), XCB_CURRENT_TIME);
                xcb_flush(connection());
            }
            return ours;
        }
        if ((key->state & chordModifiers) != mask)
            return false;
        // Holding the combination must not toggle again with every key repeat.
        if (keyDown)
            return true;
        keyDown = true;
        // Never call out from inside the event dispatch: the handler runs on a later pass
        // of the event loop.
        QMetaObject::invokeMethod(
            &hop,
            [this] {
                if (onPressed)
                    onPressed();
            },
            Qt::QueuedConnection);
        return true;
    }

    // A window of ours that held the keyboard let go of it. When the hot key pressed in it
    // is still down, its release would go to whichever window has the focus, and the next
    // press would pass for a key repeat: the root holds the keyboard until the release.
    void keyboardGrabEnded()
    {
        xcb_connection_t* c = connection();
        if (!keyDown || !c)
            return;
        // Hold the keyboard first, then look: a release after that comes to us, one before
        // it shows as the key being up.
        Reply<xcb_grab_keyboard_reply_t> grab(
            xcb_grab_keyboard_reply(c,
                                    xcb_grab_keyboard(c, 0, rootWindow(), XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr));
        if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS) {
            keyDown = false; // someone else has it: the next press is a new one
            return;
        }
        Reply<xcb_query_keymap_reply_t> keys(
            xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
        if (keys && (keys->keys[keycode / 8] & (1u << (keycode % 8)))) {
            holdingForRelease = true;
            return;
        }
        keyDown = false; // let go already
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }

    QObject hop;
    std::function<void()> onPressed;
    bool filterInstalled = false;
    uint8_t xkbFirstEvent = 0;

    bool registered = false;
    bool regrabPending = false;
    bool keyDown = false;
    bool holdingForRelease = false; // the root keeps the keyboard until the key is let go
    xcb_keycode_t keycode = 0;
    uint16_t mask = 0;
    std::vector<uint16_t> grabbedMasks;
};

X11HotKeys::X11HotKeys() : d(std::make_unique<Private>())
{
}

X11HotKeys::~X11HotKeys() = default;

void X11HotKeys::installHandler(std::function<void()> onPressed)
{
    d->ensureFilter();
    d->onPressed = std::move(onPressed);
}

void X11HotKeys::removeHandler()
{
    d->onPressed = nullptr;
}

int X11HotKeys::registerHotKey(uint32_t keyCode, uint32_t modifiers)
{
    unregisterHotKey();
    if (!connection())
        return noDisplayStatus;
    const auto x11Code = x11KeyCodeFromVirtual(keyCode);
    if (!x11Code || *x11Code > 255)
        return unknownKeyStatus;
    d->ensureFilter();
    d->keycode = static_cast<xcb_keycode_t>(*x11Code);
    d->mask = xModifiersFromCarbon(modifiers);
    const int status = d->grab();
    d->registered = status == 0;
    return status;
}

void X11HotKeys::unregisterHotKey()
{
    d->registered = false;
    d->ungrabAll();
}

std::optional<QString> X11HotKeys::unavailableReason() const
{
    if (isWaylandSession())
        return QStringLiteral("Wayland 会话中无法使用全局快捷键，请从托盘菜单或设置窗口开始标注。");
    return std::nullopt;
}

void keyboardGrabEnded()
{
    if (liveHotKeys)
        liveHotKeys->keyboardGrabEnded();
}

bool isWaylandSession()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    return qEnvironmentVariable("XDG_SESSION_TYPE")
               .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

} // namespace quillo::platform::x11
