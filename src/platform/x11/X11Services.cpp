#include "X11Services.h"

#include "X11DragFollower.h"
#include "X11DragScroller.h"
#include "X11HotKeys.h"
#include "X11WindowShape.h"
#include "XcbSupport.h"

#include <QAbstractNativeEventFilter>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/shape.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <syslog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace quillo::platform::x11 {

namespace {

bool hasExtension(xcb_connection_t* c, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present;
}

// The native window of `window`, without creating one as a side effect.
std::optional<xcb_window_t> nativeWindow(QWindow* window)
{
    if (!window || !window->handle())
        return std::nullopt;
    return static_cast<xcb_window_t>(window->winId());
}

bool isOverrideRedirect(xcb_connection_t* c, xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return attributes && attributes->override_redirect;
}

// Qt selects a window's pointer events on every input device, so each movement comes twice:
// from the master pointer and from the device that moved. Qt throws the device's copy
// away (a tablet's or wheel's events reach it through the master, which names its source),
// yet the server still makes, sends and wakes us for it: in a fast drag that is half of
// what the server does for us. Moves those events to the master devices only.
void selectPointerEventsOfMastersOnly(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
    if (!xinput || !xinput->present)
        return;
    Reply<xcb_input_xi_get_selected_events_reply_t> selected(xcb_input_xi_get_selected_events_reply(
        c, xcb_input_xi_get_selected_events(c, window), nullptr));
    if (!selected)
        return;
    // Masks go as bytes, bit n of the mask in byte n / 8 whatever the byte order.
    using Mask = std::vector<uint8_t>;
    Mask all;
    Mask masters;
    auto masks = xcb_input_xi_get_selected_events_masks_iterator(selected.get());
    for (; masks.rem; xcb_input_event_mask_next(&masks)) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(xcb_input_event_mask_mask(masks.data));
        const Mask mask(bytes, bytes + 4 * size_t(masks.data->mask_len));
        if (masks.data->deviceid == XCB_INPUT_DEVICE_ALL)
            all = mask;
        else if (masks.data->deviceid == XCB_INPUT_DEVICE_ALL_MASTER)
            masters = mask;
    }
    // Pointer, touch and gesture events; device state (hierarchy, properties) stays.
    Mask moved(8, 0);
    // The gestures (27 to 32) are numbered, not named: older xcb headers lack them.
    for (int event : {XCB_INPUT_BUTTON_PRESS, XCB_INPUT_BUTTON_RELEASE, XCB_INPUT_MOTION,
                      XCB_INPUT_ENTER, XCB_INPUT_LEAVE, XCB_INPUT_TOUCH_BEGIN,
                      XCB_INPUT_TOUCH_UPDATE, XCB_INPUT_TOUCH_END, 27, 28, 29, 30, 31, 32})
        moved[static_cast<size_t>(event) / 8] |= uint8_t(1u << (event % 8));
    bool any = false;
    masters.resize(std::max(all.size(), masters.size()), 0);
    for (size_t i = 0; i < all.size() && i < moved.size(); ++i) {
        const uint8_t bits = all[i] & moved[i];
        any = any || bits;
        masters[i] |= bits;
        all[i] &= uint8_t(~bits);
    }
    if (!any)
        return;
    // Trailing zero words go; an empty mask takes the device's selection away.
    size_t allBytes = all.size();
    while (allBytes >= 4 &&
           !(all[allBytes - 1] | all[allBytes - 2] | all[allBytes - 3] | all[allBytes - 4]))
        allBytes -= 4;
    std::vector<uint32_t> request;
    auto append = [&request](uint16_t device, const Mask& mask, size_t bytes) {
        const xcb_input_event_mask_t header{device, static_cast<uint16_t>(bytes / 4)};
        uint32_t word = 0;
        std::memcpy(&word, &header, sizeof word);
        request.push_back(word);
        for (size_t i = 0; i + 4 <= bytes; i += 4) {
            std::memcpy(&word, mask.data() + i, sizeof word);
            request.push_back(word);
        }
    };
    append(XCB_INPUT_DEVICE_ALL, all, allBytes);
    append(XCB_INPUT_DEVICE_ALL_MASTER, masters, masters.size());
    discardError(xcb_input_xi_select_events_checked(
        c, window, 2, reinterpret_cast<const xcb_input_event_mask_t*>(request.data())));
}

void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (uint32_t value : data) {
        if (i < 5)
            event.data.data32[i++] = value;
    }
    xcb_send_event(c, 0, rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_window_t root = rootWindow();
    for (int depth = 0; depth < 64 && window != XCB_WINDOW_NONE; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

xcb_extension_t xinputExtension = {"XInputExtension", 0};
xcb_extension_t xfixesExtension = {"XFIXES", 0};

// A press on one of our windows (a drag in progress) grabs the pointer for us, and while
// that grab holds, wheel buttons come back to us whatever lies under the pointer. Qt
// selects XInput 2 events, so its implicit grab is an XInput 2 one: the core ungrab does
// not end it, XIUngrabDevice on the master pointer does. Neither fails when we hold no grab.
void releasePointerGrab(xcb_connection_t* c)
{
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    if (!hasExtension(c, &xinputExtension))
        return;
    struct {
        uint8_t majorOpcode; // filled in by xcb
        uint8_t minorOpcode; // filled in by xcb
        uint16_t length;     // filled in by xcb
        uint32_t time;
        uint16_t deviceId;
        uint16_t pad;
    } request{0, 0, 0, XCB_CURRENT_TIME, 2 /* the virtual core pointer */, 0};
    static_assert(sizeof(request) == 12);
    constexpr uint8_t xiUngrabDevice = 52;
    static const xcb_protocol_request_t protocol = {2, &xinputExtension, xiUngrabDevice, 1};
    iovec parts[4];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    xcb_send_request(c, 0, parts + 2, &protocol);
}

} // namespace

void X11InputPassthrough::setIgnoresMouseEvents(QWindow* window, bool ignores)
{
    if (!window)
        return;
    // Keeps Qt's idea of the window (and its event mask) in step.
    window->setFlag(Qt::WindowTransparentForInput, ignores);

    xcb_connection_t* c = connection();
    const auto id = nativeWindow(window);
    if (!c || !id || !hasExtension(c, &xcb_shape_id))
        return;
    // Qt restores a rectangle of the size the window had at that moment; the default shape
    // follows later resizes, and an explicitly empty one is pass-through whatever Qt did.
    if (ignores) {
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             *id, 0, 0, 0, nullptr);
    } else {
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, *id, 0, 0, XCB_PIXMAP_NONE);
    }
    xcb_flush(c);
}

bool X11ScrollInjector::postScroll(int verticalLines, int horizontalLines)
{
    xcb_connection_t* c = connection();
    if (!c || !hasExtension(c, &xcb_test_id) || (verticalLines == 0 && horizontalLines == 0))
        return false;
    // No caller asks for more than a dozen lines; this only bounds a runaway value.
    constexpr int maxNotches = 120;
    auto notches = [&](int lines, uint8_t negativeButton, uint8_t positiveButton) {
        const uint8_t button = lines > 0 ? positiveButton : negativeButton;
        const int count = std::min(std::abs(lines), maxNotches);
        for (int i = 0; i < count; ++i) {
            xcb_test_fake_input(c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0,
                                0, 0);
            xcb_test_fake_input(c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0,
                                0, 0);
        }
    };
    releasePointerGrab(c);
    notches(verticalLines, 4, 5);
    notches(horizontalLines, 6, 7);
    xcb_flush(c);
    return true;
}

X11ScrollInjector::X11ScrollInjector() : m_dragScroller(std::make_unique<X11DragScroller>())
{
}

X11ScrollInjector::~X11ScrollInjector() = default;

ScrollInjector::DragPost X11ScrollInjector::postDragScroll(int verticalLines)
{
    if (m_dragScroller->post(verticalLines))
        return DragPost::kept;
    // Without a second pointer: through the real one, which the window below then holds.
    return postScroll(verticalLines, 0) ? DragPost::handedOver : DragPost::failed;
}

void X11ScrollInjector::endDragScroll()
{
    m_dragScroller->end();
}

X11PointerQuery::X11PointerQuery() = default;
X11PointerQuery::~X11PointerQuery() = default;

void X11PointerQuery::followDrag(QWindow* window, std::function<void(QPointF)> onMotion)
{
    if (!m_follower && window)
        m_follower = std::make_unique<X11DragFollower>();
    if (m_follower)
        m_follower->follow(window, std::move(onMotion));
}

void X11PointerQuery::restUntilNextFrame(double seconds)
{
    if (m_follower)
        m_follower->rest(seconds);
}

std::optional<QPoint> X11PointerQuery::position()
{
    if (!connection())
        return std::nullopt;
    // Qt asks the server too (xcb_query_pointer), and maps the answer into its logical
    // coordinates across screens of any scale.
    return QCursor::pos();
}

bool X11PointerQuery::primaryButtonHeld()
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, rootWindow()), nullptr));
    // The mask names logical buttons, so a left-handed mapping still counts as primary.
    return pointer && (pointer->mask & XCB_BUTTON_MASK_1);
}

std::optional<QImage> X11ScreenCapture::capture(const QRect& globalRect)
{
    if (globalRect.isEmpty())
        return std::nullopt;

    struct Piece {
        QRect global;
        QImage image;
    };
    std::vector<Piece> pieces;
    qreal ratio = 1.0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect frame = screen->geometry();
        const QRect part = globalRect & frame;
        if (part.isEmpty())
            continue;
        const QPixmap grabbed = screen->grabWindow(0, part.x() - frame.x(), part.y() - frame.y(),
                                                   part.width(), part.height());
        if (grabbed.isNull())
            return std::nullopt;
        ratio = std::max(ratio, grabbed.devicePixelRatio());
        pieces.push_back({part, grabbed.toImage()});
    }
    if (pieces.empty())
        return std::nullopt;
    if (pieces.size() == 1 && pieces.front().global == globalRect)
        return pieces.front().image;

    // Across screens (or partly off them): one image, transparent where no screen is.
    QImage stitched(globalRect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    stitched.setDevicePixelRatio(ratio);
    stitched.fill(Qt::transparent);
    QPainter painter(&stitched);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Piece& piece : pieces)
        painter.drawImage(QRectF(piece.global.translated(-globalRect.topLeft())), piece.image);
    painter.end();
    return stitched;
}

std::optional<WindowId> X11ActiveWindow::activeWindow()
{
    return activeWindowLater()();
}

std::function<std::optional<WindowId>()> X11ActiveWindow::activeWindowLater()
{
    xcb_connection_t* c = connection();
    if (!c)
        return [] {
            return std::optional<WindowId>();
        };
    // Both answers are asked for now, in one go, as they stand before anything of ours
    // changes them; which one counts is decided when they are read.
    const xcb_window_t root = rootWindow();
    const xcb_atom_t activeAtom = atom("_NET_ACTIVE_WINDOW");
    const xcb_get_property_cookie_t active =
        xcb_get_property(c, 0, root, activeAtom, XCB_ATOM_WINDOW, 0, 1);
    const xcb_get_input_focus_cookie_t focusCookie = xcb_get_input_focus(c);
    xcb_flush(c);
    // Read at most once; a pending answer never read is dropped with the function.
    struct Pending {
        Pending(xcb_connection_t* connection_, xcb_get_property_cookie_t active_,
                xcb_get_input_focus_cookie_t focus_)
            : c(connection_), active(active_), focus(focus_)
        {
        }
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        xcb_connection_t* c;
        xcb_get_property_cookie_t active;
        xcb_get_input_focus_cookie_t focus;
        bool read = false;
        std::optional<WindowId> answer;
        ~Pending()
        {
            if (!read && connection() == c) {
                xcb_discard_reply(c, active.sequence);
                xcb_discard_reply(c, focus.sequence);
            }
        }
    };
    auto pending = std::make_shared<Pending>(c, active, focusCookie);
    return [pending]() -> std::optional<WindowId> {
        Pending& p = *pending;
        if (p.read || connection() != p.c)
            return p.answer;
        p.read = true;
        Reply<xcb_get_property_reply_t> activeReply(xcb_get_property_reply(p.c, p.active, nullptr));
        Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(p.c, p.focus, nullptr));
        if (ewmhWindowManager()) {
            if (!activeReply || activeReply->format != 32 || activeReply->type != XCB_ATOM_WINDOW ||
                xcb_get_property_value_length(activeReply.get()) < 4)
                return p.answer;
            const uint32_t window =
                *static_cast<const uint32_t*>(xcb_get_property_value(activeReply.get()));
            if (window != XCB_WINDOW_NONE)
                p.answer = WindowId{window};
            return p.answer;
        }
        // No window manager: whoever held the input focus was in front.
        if (!focus || focus->focus == XCB_WINDOW_NONE ||
            focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == rootWindow())
            return p.answer;
        const xcb_window_t topLevel = topLevelOf(p.c, focus->focus);
        if (topLevel != XCB_WINDOW_NONE)
            p.answer = WindowId{topLevel};
        return p.answer;
    };
}

void X11ActiveWindow::activate(WindowId window)
{
    xcb_connection_t* c = connection();
    if (!c || window.value == 0 || window.value > 0xffffffffu)
        return;
    const auto id = static_cast<xcb_window_t>(window.value);
    if (ewmhWindowManager()) {
        // Source 2 (a pager): the request stands for the user, so focus stealing prevention
        // lets it through.
        sendToRoot(c, id, atom("_NET_ACTIVE_WINDOW"), {2, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
    } else {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        discardError(xcb_configure_window_checked(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &above));
        discardError(xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME));
    }
    xcb_flush(c);
}

// Qt paints a whole window when it is mapped, of its own accord, and then again for the
// server's Expose that follows the map: for the screen-sized overlay that is a second
// full-screen upload at every showing, just when the compositor is bringing the window in.
// The Expose of a map is left out where a compositor gives the window a picture of its
// own; any other Expose, and every one without a compositor (where the overlay's shape
// and the windows over it decide what must be painted again), still comes through.
class MapExposeFilter final : public QAbstractNativeEventFilter {
public:
    MapExposeFilter() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~MapExposeFilter() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }
    MapExposeFilter(const MapExposeFilter&) = delete;
    MapExposeFilter& operator=(const MapExposeFilter&) = delete;

    void watch(xcb_window_t window)
    {
        m_window = window;
        m_justMapped = false;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t" || !message || m_window == XCB_NONE)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
            if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == m_window)
                m_justMapped = X11CompositorProbe().isCompositing();
            return false;
        case XCB_EXPOSE: {
            const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
            if (expose->window != m_window || !m_justMapped)
                return false;
            if (expose->count == 0)
                m_justMapped = false;
            return true;
        }
        case XCB_UNMAP_NOTIFY:
            if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == m_window)
                m_justMapped = false;
            return false;
        case XCB_CONFIGURE_NOTIFY:
            if (reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == m_window)
                m_justMapped = false;
            return false;
        default:
            return false;
        }
    }

private:
    xcb_window_t m_window = XCB_NONE;
    bool m_justMapped = false;
};

X11OverlayStacking::X11OverlayStacking() = default;

X11OverlayStacking::~X11OverlayStacking() = default;

void X11OverlayStacking::prepareOverlayWindow(QWindow* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // A parked window is being shown: its showing puts it back where it belongs.
    if (m_parkedId == id)
        m_parkedId = 0;
    if (m_eventsNarrowed.insert(id).second)
        selectPointerEventsOfMastersOnly(c, id);
    const xcb_atom_t netWmState = atom("_NET_WM_STATE");
    const std::vector<xcb_atom_t> wanted = {
        atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_STAYS_ON_TOP"),
        atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
    const uint32_t allDesktops = 0xffffffffu;

    if (window->isVisible() && ewmhWindowManager() && !isOverrideRedirect(c, id)) {
        // A managed, mapped window changes its state by asking the window manager.
        constexpr uint32_t add = 1;
        for (size_t i = 0; i < wanted.size(); i += 2)
            sendToRoot(c, id, netWmState, {add, wanted[i], wanted[i + 1], 2});
        sendToRoot(c, id, atom("_NET_WM_DESKTOP"), {allDesktops, 2});
    } else if (m_prepared == window && m_preparedId == id) {
        // A kept window has them from its last showing: Qt only adds its own states at a
        // map, and nothing manages an override-redirect window that could take ours off.
        return;
    } else {
        // Before mapping the properties are the request; Qt merges its own states into them.
        auto states = readCardinals(id, netWmState, XCB_ATOM_ATOM);
        for (xcb_atom_t state : wanted) {
            if (std::find(states.begin(), states.end(), state) == states.end())
                states.push_back(state);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(states.size()), states.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_DESKTOP"),
                            XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
        if (window->flags().testFlag(Qt::X11BypassWindowManagerHint)) {
            m_prepared = window;
            m_preparedId = id;
            if (!m_exposeFilter && QCoreApplication::instance())
                m_exposeFilter = std::make_unique<MapExposeFilter>();
            if (m_exposeFilter)
                m_exposeFilter->watch(id);
        }
    }
    xcb_flush(c);
}

void X11OverlayStacking::raiseAndFocus(QWindow* window)
{
    if (!window)
        return;
    xcb_connection_t* c = connection();
    const auto id = nativeWindow(window);
    if (!c || !id || (ewmhWindowManager() && !isOverrideRedirect(c, *id))) {
        // A managed window: the window manager raises and focuses it on request.
        window->raise();
        window->requestActivate();
        return;
    }
    // Nobody else gives an override-redirect window (or any window without a window
    // manager) the focus: raise it and take the focus, so keys work without a click.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, *id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // Fails harmlessly while the window is not viewable yet.
    discardError(xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, *id, XCB_CURRENT_TIME));
    xcb_flush(c);
}

bool X11OverlayStacking::mapAhead(QWindow* window)
{
    xcb_connection_t* c = connection();
    const auto id = nativeWindow(window);
    if (c && id && m_parkedId == *id) {
        // Still mapped, with its picture on the server: back on screen and on top at once.
        m_parkedId = 0;
        const uint32_t values[] = {static_cast<uint32_t>(int32_t{m_homeX}),
                                   static_cast<uint32_t>(int32_t{m_homeY}), XCB_STACK_MODE_ABOVE};
        xcb_configure_window(
            c, *id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_STACK_MODE,
            values);
        xcb_flush(c);
        return true;
    }
    // Only the override-redirect window whose states are written already: nothing manages
    // it, so nothing Qt does when showing it has to come before the map.
    if (!c || !id || !window->isTopLevel() || window->isVisible() || m_prepared != window ||
        m_preparedId != *id)
        return false;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, *id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_map_window(c, *id);
    xcb_flush(c);
    return true;
}

std::optional<QPoint> X11OverlayStacking::parkingPlace(QWindow* window)
{
    xcb_connection_t* c = connection();
    const auto id = nativeWindow(window);
    // Only an override-redirect window, which nothing manages, and only where a compositor
    // keeps the desktop live under it: without one, the showing first takes a picture of the
    // screen, and the window maps anew after it.
    if (!c || !id || !window->isVisible() || !window->isTopLevel() ||
        !window->flags().testFlag(Qt::X11BypassWindowManagerHint) ||
        !X11CompositorProbe().isCompositing())
        return std::nullopt;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, *id), nullptr));
    if (!geometry)
        return std::nullopt;
    // Coordinates are 16 bits wide: the place, twice the window's width to the left of the
    // screens, must fit.
    const int width = geometry->width + 2 * geometry->border_width;
    if (3 * width + 256 > 32767)
        return std::nullopt;
    m_homeX = geometry->x;
    m_homeY = geometry->y;
    return QPoint(-2 * window->width() - 64, window->y());
}

bool X11OverlayStacking::parked(QWindow* window)
{
    xcb_connection_t* c = connection();
    const auto id = nativeWindow(window);
    if (!c || !id)
        return false;
    // Qt has sent the move: the answer comes after it.
    const auto geometryCookie = xcb_get_geometry(c, *id);
    const auto focusCookie = xcb_get_input_focus(c);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, focusCookie, nullptr));
    if (!geometry || geometry->x + geometry->width + 2 * geometry->border_width > 0)
        return false;
    if (focus && focus->focus == *id) {
        // What unmapping it would have done: the focus reverts to the root, which a window
        // manager takes as its cue to focus a window of its choice.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, rootWindow(), XCB_CURRENT_TIME);
    }
    m_parkedId = *id;
    xcb_flush(c);
    return true;
}

void X11OverlayStacking::setVisibleRegion(QWindow* window, const std::optional<QRegion>& region)
{
    setWindowVisibleRegion(window, region);
}

bool X11OverlayStacking::grabKeyboard(QWindow* window)
{
    xcb_connection_t* c = connection();
    const auto id = nativeWindow(window);
    if (!c || !id)
        return !c; // no X at all: nothing to hold
    // Owner events: a window of ours with the focus (a menu of the tray) still gets its keys.
    Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 1, *id, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void X11OverlayStacking::releaseKeyboard()
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    keyboardGrabEnded();
    xcb_flush(c);
}

bool X11CompositorProbe::isCompositing()
{
    // Qt follows the selection's owner through XFixes events, read in order with the
    // input that reaches us: its answer needs no round trip (the hot key asks before the
    // overlay is mapped). Without XFixes it would never change, so the server is asked.
    xcb_connection_t* c = connection();
    QScreen* screen = QGuiApplication::primaryScreen();
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (c && screen && native && hasExtension(c, &xfixesExtension))
        return native->nativeResourceForScreen(QByteArrayLiteral("compositingenabled"), screen);
    return screenSelectionOwned(QByteArrayLiteral("_NET_WM_CM_S")).value_or(true);
}

void QtClipboardService::setImage(const QImage& image, QSize pointSize)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || image.isNull())
        return;
    // A HiDPI capture keeps its pixels; the PNG's resolution says how large the selection
    // was on the screen, so applications that honour it paste it at that size.
    QImage stored = image;
    if (pointSize.width() > 0 && pointSize.height() > 0 && stored.size() != pointSize) {
        const QImage standard(1, 1, QImage::Format_ARGB32);
        stored.setDotsPerMeterX(
            qRound(standard.dotsPerMeterX() * double(stored.width()) / pointSize.width()));
        stored.setDotsPerMeterY(
            qRound(standard.dotsPerMeterY() * double(stored.height()) / pointSize.height()));
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !stored.save(&buffer, "PNG"))
        return;
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    data->setImageData(stored);
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

void SyslogSystemLog::log(const QString& line)
{
    static const bool opened = [] {
        openlog("quillo", LOG_PID, LOG_USER);
        return true;
    }();
    Q_UNUSED(opened);
    syslog(LOG_WARNING, "%s", line.toUtf8().constData());
}

} // namespace quillo::platform::x11
