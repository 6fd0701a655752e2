/*
 * Draws a picture over the outputs and takes the keyboard through layer-shell surfaces, on a
 * Wayland connection run by Qt's event loop. LayerShell::connect() binds the globals; afterwards a
 * socket notifier calls readEvents(), which dispatches to the static callbacks of Connection.
 * Showing the picture or holding the keyboard only creates and commits surfaces; painting starts
 * when configure arrives. Keys pass from key() through onKey() and the translator to the handler,
 * and a lost keyboard is asked for again by a timer. Requests are only queued until a flush() or
 * round trip sends them.
 */
#include "LayerShell.h"

#include "WaylandDisplay.h"

#include "platform/Platform.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <QPainter>
#include <QSocketNotifier>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <utility>
#include <vector>

namespace quillo::platform::wayland {

namespace {

// A shared-memory picture handed to the compositor; freed once it gives it back.
struct Buffer {
    // The destructor releases both the wl_buffer and the mapping, so a copy would release them
    // twice. Surface keeps its buffers in a std::list, which builds them in place and never moves
    // them.
    wl_buffer* buffer = nullptr;
    void* data = nullptr;
    size_t size = 0;

    ~Buffer()
    {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (data)
            munmap(data, size);
    }
};

struct Output {
    wl_output* output = nullptr;
    // The registry's number for this output, by which globalRemove() finds it again.
    uint32_t name = 0;
    int32_t scale = 1;
    QPoint position;
    zxdg_output_v1* xdg = nullptr;
    QPoint logicalPosition;
    // (0, 0) is a valid place, so a flag has to tell whether one was reported.
    bool hasLogicalPosition = false;

    ~Output()
    {
        // The xdg-output was made from the wl_output, so it goes first.
        if (xdg)
            zxdg_output_v1_destroy(xdg);
        if (output)
            wl_output_destroy(output);
    }
};

struct Surface {
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    Output* output = nullptr; // nullptr: the compositor's choice
    QSize size;
    int scale = 1;
    // A layer surface may get no buffer before its first configure; paint() returns early until
    // this is set.
    bool configured = false;
    bool painted = false;
    std::list<Buffer> buffers;

    ~Surface()
    {
        // The layer surface is the role of the wl_surface, and the protocol wants the role object
        // destroyed first.
        if (layer)
            zwlr_layer_surface_v1_destroy(layer);
        if (surface)
            wl_surface_destroy(surface);
    }
};

// A keyboard lost this many times in one holding is left with whoever takes it.
constexpr int maxRetakes = 20;
// Seconds before each new try. Twenty retakes thus wait one second in all, which bounds the
// contest with another client that keeps taking the focus.
constexpr double retakeDelay = 0.05;

} // namespace

struct LayerShell::Connection {
    // Null until the LayerShell constructor sets it; the keyboard callbacks reach the handler and
    // focus state through it.
    LayerShell* owner = nullptr;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    // A list, because the listeners and Surface::output keep plain pointers to the elements, which
    // must stay put as outputs come and go. `pictures` is a list for the same reason.
    std::list<Output> outputs;
    KeyTranslator keys;
    int32_t repeatRate = 25; // per second; 0: no repeat
    int32_t repeatDelay = 600; // ms
    std::unique_ptr<Surface> keySurface;
    std::list<Surface> pictures;
    PicturePainter painter;

    ~Connection()
    {
        // Surfaces go before the outputs they point to, and the objects before the display, since
        // disconnecting frees the connection they live on. Each pointer is checked because
        // connect() may give up with only some of them bound.
        keySurface.reset();
        pictures.clear();
        if (keyboard)
            wl_keyboard_release(keyboard);
        if (seat)
            wl_seat_destroy(seat);
        outputs.clear();
        if (xdgOutputs)
            zxdg_output_manager_v1_destroy(xdgOutputs);
        if (layerShell)
            zwlr_layer_shell_v1_destroy(layerShell);
        if (shm)
            wl_shm_destroy(shm);
        if (compositor)
            wl_compositor_destroy(compositor);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    // Adds a buffer of shared memory to the surface's list and returns it, or nullptr when the
    // memory can't be had. The size must not be empty, as mmap refuses a length of zero; paint()
    // sees to that.
    Buffer* newBuffer(Surface& s, int width, int height)
    {
        // Four bytes per pixel without padding: 3840 by 2160 gives a stride of 15360 and 33177600
        // bytes.
        const int stride = width * 4;
        const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
        const int fd = memfd_create("quillo-layer", MFD_CLOEXEC);
        if (fd < 0)
            return nullptr;
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            close(fd);
            return nullptr;
        }
        void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED) {
            close(fd);
            return nullptr;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
        // The mapping stays valid without the descriptor, and libwayland has duplicated it for the
        // request still in its queue.
        close(fd);
        Buffer& b = s.buffers.emplace_back();
        b.data = data;
        b.size = size;
        b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
        // The buffer keeps the pool's memory alive on the compositor's side, so the pool itself is
        // no longer needed.
        wl_shm_pool_destroy(pool);
        static const wl_buffer_listener listener = {&Connection::bufferReleased};
        // The listener keeps a pointer to the surface, so a Surface must not move while it has
        // buffers.
        wl_buffer_add_listener(b.buffer, &listener, &s);
        return &b;
    }

    static void bufferReleased(void* data, wl_buffer* buffer)
    {
        auto* s = static_cast<Surface*>(data);
        // The newest stays: the compositor may want it again (a new output scale).
        if (s->buffers.empty() || s->buffers.back().buffer == buffer)
            return;
        // With buffers A and B in the list, the release of A destroys it, while a release of B
        // leaves it in place.
        s->buffers.remove_if([buffer](const Buffer& b) { return b.buffer == buffer; });
    }

    void paint(Surface& s)
    {
        // Also lets repaintPicture() run over surfaces that are still waiting for their configure;
        // they are painted when it comes.
        if (!s.configured || s.size.isEmpty())
            return;
        // The buffer is in device pixels: a surface of 1920 by 1080 on an output of scale 2 gets
        // 3840 by 2160. The keyboard's surface has no output and uses scale 1.
        const int scale = std::max(1, s.output ? s.output->scale : 1);
        const int width = s.size.width() * scale, height = s.size.height() * scale;
        Buffer* b = newBuffer(s, width, height);
        if (!b)
            return;
        // ARGB32_Premultiplied in memory is the compositor's premultiplied ARGB8888.
        QImage picture(static_cast<uchar*>(b->data), width, height, width * 4,
                       QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        // The keyboard's surface stays transparent; it needs a buffer only to be mapped.
        if (&s != keySurface.get() && painter) {
            QPoint at;
            if (s.output)
                at = s.output->hasLogicalPosition ? s.output->logicalPosition : s.output->position;
            // The painter gets the output's rectangle in logical coordinates and the scale
            // separately, while the image is already at the scaled size.
            painter(picture, QRect(at, s.size), scale);
        }
        wl_surface_set_buffer_scale(s.surface, scale);
        wl_surface_attach(s.surface, b->buffer, 0, 0);
        wl_surface_damage_buffer(s.surface, 0, 0, width, height);
        // Scale, buffer and damage are pending state until this commit, which applies them
        // together; a scale applied apart from its buffer would show the picture at a wrong size.
        wl_surface_commit(s.surface);
        s.painted = true;
        s.scale = scale;
        // Older pictures the compositor still holds go when it gives them back; those it
        // gave back already go now.
        while (s.buffers.size() > 3)
            s.buffers.pop_front();
    }

    // A layer surface that takes no pointer input at all.
    bool makeSurface(Surface& s, Output* output, const char* purpose)
    {
        s.output = output;
        s.surface = wl_compositor_create_surface(compositor);
        if (!s.surface)
            return false;
        // A new region is empty, so no click lands on the surface. Passing null instead would make
        // the whole surface take input. The compositor copies the region, so it can go right away.
        wl_region* none = wl_compositor_create_region(compositor);
        wl_surface_set_input_region(s.surface, none);
        wl_region_destroy(none);
        // A null output lets the compositor choose one.
        s.layer = zwlr_layer_shell_v1_get_layer_surface(
            layerShell, s.surface, output ? output->output : nullptr,
            ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, purpose);
        static const zwlr_layer_surface_v1_listener listener = {&Connection::configure,
                                                                &Connection::closed};
        zwlr_layer_surface_v1_add_listener(s.layer, &listener, this);
        return true;
    }

    // The picture's surface over one output: all of it, panels included, as the X11
    // overlay covers it.
    void addPicture(Output& o)
    {
        Surface& s = pictures.emplace_back();
        if (!makeSurface(s, &o, "quillo-ink")) {
            pictures.pop_back();
            return;
        }
        zwlr_layer_surface_v1_set_anchor(
            s.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // Zero asks the compositor for the size, which is allowed only because opposite edges are
        // anchored. The configure event then brings the real width and height.
        zwlr_layer_surface_v1_set_size(s.layer, 0, 0);
        zwlr_layer_surface_v1_set_exclusive_zone(s.layer, -1);
        // A commit without a buffer, as the protocol wants: it asks for the first configure, and
        // painting waits for that.
        wl_surface_commit(s.surface);
    }

    Surface* surfaceFor(zwlr_layer_surface_v1* layer)
    {
        if (keySurface && keySurface->layer == layer)
            return keySurface.get();
        for (Surface& s : pictures) {
            if (s.layer == layer)
                return &s;
        }
        return nullptr;
    }

    static void configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                          uint32_t width, uint32_t height)
    {
        auto* self = static_cast<Connection*>(data);
        // Must come before the commit that answers this configure, so it is done before paint().
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        Surface* s = self->surfaceFor(layer);
        if (!s)
            return;
        QSize size(static_cast<int>(width), static_cast<int>(height));
        // Zero leaves the size to us: the keyboard's surface is a single pixel.
        if (s == self->keySurface.get() && size.isEmpty())
            size = QSize(1, 1);
        // A repeated configure with the same size needs no new picture. If the earlier paint
        // failed, `painted` is still false and it is tried again.
        if (s->configured && s->size == size && s->painted)
            return;
        s->size = size;
        s->configured = true;
        self->paint(*s);
    }

    static void closed(void* data, zwlr_layer_surface_v1* layer)
    {
        auto* self = static_cast<Connection*>(data);
        if (self->keySurface && self->keySurface->layer == layer) {
            // The keyboard is not retaken here. holdsKeyboard() turns false, and the next
            // holdKeyboard() makes a new surface with a full count of retakes.
            self->keySurface.reset();
            return;
        }
        self->pictures.remove_if([layer](const Surface& s) { return s.layer == layer; });
    }

    // Registry.
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version)
    {
        auto* self = static_cast<Connection*>(data);
        auto is = [interface](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
        // paint() uses wl_surface_damage_buffer, which exists from version 4 on. An older
        // compositor global is passed over, and connect() then fails.
        if (is(wl_compositor_interface) && !self->compositor && version >= 4) {
            self->compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, 4));
        } else if (is(wl_shm_interface) && !self->shm) {
            self->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (is(zwlr_layer_shell_v1_interface) && !self->layerShell) {
            self->layerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
                registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 3u)));
        } else if (is(zxdg_output_manager_v1_interface) && !self->xdgOutputs) {
            self->xdgOutputs = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
                registry, name, &zxdg_output_manager_v1_interface, std::min(version, 2u)));
            // Globals come in no fixed order: outputs announced before the manager are caught up
            // here, later ones when they are added.
            for (Output& o : self->outputs)
                self->watchLogical(o);
        } else if (is(wl_seat_interface) && !self->seat) {
            self->seat = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
            static const wl_seat_listener listener = {&Connection::capabilities,
                                                      &Connection::seatName};
            wl_seat_add_listener(self->seat, &listener, self);
        } else if (is(wl_output_interface) && version >= 2) {
            Output& o = self->outputs.emplace_back();
            o.name = name;
            o.output =
                static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
            static const wl_output_listener listener = {
                &Connection::outputGeometry, &Connection::outputMode, &Connection::outputDone,
                &Connection::outputScale,    &Connection::outputName, &Connection::outputName};
            wl_output_add_listener(o.output, &listener, &o);
            if (self->xdgOutputs)
                self->watchLogical(o);
            // An output plugged in while the picture is shown gets its part too.
            if (self->painter && !self->pictures.empty())
                self->addPicture(o);
        }
    }

    static void globalRemove(void* data, wl_registry*, uint32_t name)
    {
        auto* self = static_cast<Connection*>(data);
        for (auto it = self->outputs.begin(); it != self->outputs.end(); ++it) {
            if (it->name != name)
                continue;
            Output* gone = &*it;
            // The surfaces point to this output, so they go before it is erased.
            self->pictures.remove_if([gone](const Surface& s) { return s.output == gone; });
            self->outputs.erase(it);
            return;
        }
    }

    void watchLogical(Output& o)
    {
        if (o.xdg)
            return;
        o.xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs, o.output);
        static const zxdg_output_v1_listener listener = {
            &Connection::logicalPosition, &Connection::logicalSize, &Connection::logicalDone,
            &Connection::logicalName, &Connection::logicalName};
        zxdg_output_v1_add_listener(o.xdg, &listener, &o);
    }

    static void outputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t,
                               int32_t, const char*, const char*, int32_t)
    {
        static_cast<Output*>(data)->position = QPoint(x, y);
    }
    // Events without use still need a handler: libwayland aborts the program when an event meets
    // an empty slot in the listener.
    static void outputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
    static void outputDone(void*, wl_output*) {}
    static void outputScale(void* data, wl_output*, int32_t factor)
    {
        // Only stored; the next paint uses it. At least 1, as the buffer size is multiplied by it.
        static_cast<Output*>(data)->scale = std::max(1, factor);
    }
    static void outputName(void*, wl_output*, const char*) {}
    static void logicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y)
    {
        auto* o = static_cast<Output*>(data);
        o->logicalPosition = QPoint(x, y);
        o->hasLogicalPosition = true;
    }
    static void logicalSize(void*, zxdg_output_v1*, int32_t, int32_t) {}
    static void logicalDone(void*, zxdg_output_v1*) {}
    static void logicalName(void*, zxdg_output_v1*, const char*) {}

    // Seat and keyboard.
    static void capabilities(void* data, wl_seat* seat, uint32_t caps)
    {
        auto* self = static_cast<Connection*>(data);
        const bool has = caps & WL_SEAT_CAPABILITY_KEYBOARD;
        // Capabilities are sent again whenever they change, so a keyboard is fetched only if none
        // is held and released only if one is.
        if (has && !self->keyboard) {
            self->keyboard = wl_seat_get_keyboard(seat);
            static const wl_keyboard_listener listener = {
                &Connection::keymap, &Connection::enter,     &Connection::leave,
                &Connection::key,    &Connection::modifiers, &Connection::repeatInfo};
            wl_keyboard_add_listener(self->keyboard, &listener, self);
        } else if (!has && self->keyboard) {
            wl_keyboard_release(self->keyboard);
            self->keyboard = nullptr;
        }
    }
    static void seatName(void*, wl_seat*, const char*) {}

    static void keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
    {
        auto* self = static_cast<Connection*>(data);
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
            void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (text != MAP_FAILED) {
                self->keys.setKeymap(static_cast<const char*>(text), size);
                munmap(text, size);
            }
        }
        // The descriptor belongs to the receiver, so it is closed whether or not the keymap could
        // be used; otherwise each new keymap would leak one.
        close(fd);
    }
    bool isOurs(wl_surface* surface) const
    {
        return keySurface && surface && keySurface->surface == surface;
    }
    static void enter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*)
    {
        auto* self = static_cast<Connection*>(data);
        // The list of keys already down is not read. Such a key is not reported as pressed, but
        // its later release still reaches the handler.
        if (self->isOurs(surface))
            self->owner->m_focused = true;
    }
    static void leave(void* data, wl_keyboard*, uint32_t, wl_surface* surface)
    {
        auto* self = static_cast<Connection*>(data);
        // The surface is null when it was destroyed on this side before the event came in, and
        // that counts as a loss too.
        if (self->isOurs(surface) || !surface) {
            self->owner->stopRepeat();
            // The compositor sends no releases for them: whoever got the presses would take
            // the keys for held.
            const std::vector<uint32_t> down = std::exchange(self->owner->m_down, {});
            // Runs over a copy, because onKey() removes keys from m_down. m_focused is cleared
            // only after these releases, so heldModifiers() still answers while the handler gets
            // them.
            for (uint32_t key : down)
                self->owner->onKey(key, false);
            self->owner->m_focused = false;
            self->owner->keyboardLost();
        }
    }
    static void key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state)
    {
        auto* self = static_cast<Connection*>(data);
        if (self->owner->m_focused)
            self->owner->onKey(key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
    }
    static void modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed,
                          uint32_t latched, uint32_t locked, uint32_t group)
    {
        // Followed even without the focus, so that the translator's state is current when keys
        // arrive.
        static_cast<Connection*>(data)->keys.setModifiers(depressed, latched, locked, group);
    }
    static void repeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay)
    {
        auto* self = static_cast<Connection*>(data);
        // Zero switches repeating off, and onKey() checks for it before dividing by the rate.
        self->repeatRate = std::max(0, rate);
        self->repeatDelay = std::max(0, delay);
    }
};

std::unique_ptr<LayerShell> LayerShell::connect(const char* displayName, QString* whyNot)
{
    auto c = std::make_unique<Connection>();
    static const wl_registry_listener listener = {&Connection::global, &Connection::globalRemove};
    // The globals, then what they tell at once (outputs' places and scales, the keymap).
    if (!connectToGlobals(displayName, &listener, c.get(), c->display, c->registry, whyNot))
        return nullptr;
    if (wl_display_roundtrip(c->display) < 0)
        return failedBecause(whyNot, QStringLiteral("无法连接 Wayland 混成器"));
    if (!c->layerShell)
        return failedBecause(whyNot, QStringLiteral("混成器不提供 layer-shell 协议"));
    // Only the layer shell, the compositor and shared memory are required. Without xdg-output the
    // places come from the wl_output geometry; without a seat no keys arrive. Returning early
    // destroys `c`, which frees what was bound.
    if (!c->compositor || !c->shm)
        return failedBecause(whyNot, QStringLiteral("混成器缺少基本的 Wayland 接口"));
    return std::unique_ptr<LayerShell>(new LayerShell(std::move(c)));
}

LayerShell::LayerShell(std::unique_ptr<Connection> connection) : d(std::move(connection))
{
    d->owner = this;
    m_notifier = new QSocketNotifier(wl_display_get_fd(d->display), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

LayerShell::~LayerShell()
{
    // The timers' callbacks use `d`, so they are cancelled before it goes.
    m_repeatTimer.reset();
    m_retakeTimer.reset();
    // Before the connection closes its socket.
    delete m_notifier;
    m_notifier = nullptr;
    d.reset();
}

bool LayerShell::isConnected() const
{
    // A Wayland connection does not recover from an error, so once this is false it stays false.
    return d && d->display && wl_display_get_error(d->display) == 0;
}

void LayerShell::flush()
{
    if (isConnected())
        wl_display_flush(d->display);
}

void LayerShell::readEvents()
{
    if (!isConnected()) {
        m_notifier->setEnabled(false);
        return;
    }
    // Nonzero means that events are already queued and must be dispatched before reading; the
    // socket then stays readable and the notifier fires again. EAGAIN only means there was nothing
    // to read.
    if (wl_display_prepare_read(d->display) == 0) {
        if (wl_display_read_events(d->display) < 0 && errno != EAGAIN) {
            m_notifier->setEnabled(false);
            return;
        }
    }
    wl_display_dispatch_pending(d->display);
    // The callbacks just run may have painted or committed; this sends it.
    flush();
    if (!isConnected())
        m_notifier->setEnabled(false);
}

bool LayerShell::sync()
{
    // Blocks until the compositor has answered everything sent so far, and runs the callbacks for
    // events that arrive meanwhile.
    if (!isConnected() || wl_display_roundtrip(d->display) < 0)
        return false;
    return true;
}

bool LayerShell::holdKeyboard(KeyHandler onKey)
{
    m_onKey = std::move(onKey);
    if (!isConnected())
        return false;
    // The keyboard is already held: only the handler is exchanged, and the count of retakes goes
    // on.
    if (d->keySurface)
        return true;
    m_retakesLeft = maxRetakes;
    // True means that the keyboard was asked for. Keys come only after the compositor has
    // configured the surface and sent enter.
    return makeKeySurface();
}

void LayerShell::keyboardLost()
{
    // Reached with no surface after a release of our own, when there is nothing to win back.
    if (!d->keySurface || m_retakesLeft <= 0)
        return;
    // The compositor gave the keyboard to someone else (an X window asking for the focus
    // while ours came up): a new surface is given it again, as an exclusive one always is.
    --m_retakesLeft;
    m_retakeTimer = platform::current().timers().start(retakeDelay, false, this, [this] {
        // By now the keyboard may have been released, or the compositor may have given it back by
        // itself.
        if (!d->keySurface || m_focused)
            return;
        d->keySurface.reset();
        makeKeySurface();
    });
}

bool LayerShell::makeKeySurface()
{
    d->keySurface = std::make_unique<Surface>();
    // Made like a picture, but one pixel large in a corner and on no particular output, since it
    // is there only to receive the focus.
    Surface& s = *d->keySurface;
    if (!d->makeSurface(s, nullptr, "quillo-keys")) {
        d->keySurface.reset();
        return false;
    }
    zwlr_layer_surface_v1_set_anchor(s.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_size(s.layer, 1, 1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        s.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    // The first commit carries no buffer. configure() attaches one, and only then is the surface
    // mapped and able to get the keyboard.
    wl_surface_commit(s.surface);
    flush();
    return true;
}

void LayerShell::releaseKeyboard()
{
    // A pending retake would bring the surface back after the release, so it is cancelled first.
    // Keys still down are forgotten without a release being reported, as the handler is dropped
    // here.
    m_retakeTimer.reset();
    stopRepeat();
    m_down.clear();
    m_onKey = nullptr;
    m_focused = false;
    if (d && d->keySurface) {
        d->keySurface.reset();
        flush();
    }
}

bool LayerShell::holdsKeyboard() const
{
    return d && d->keySurface != nullptr;
}

Qt::KeyboardModifiers LayerShell::heldModifiers() const
{
    // Without the focus the modifiers belong to another client's typing, so none are reported.
    return m_focused ? d->keys.modifiers() : Qt::KeyboardModifiers();
}

void LayerShell::onKey(uint32_t key, bool pressed)
{
    if (!m_onKey)
        return;
    // Needed when no usable keymap came from the compositor, as translate() follows directly.
    if (!d->keys.hasKeymap())
        d->keys.setKeymapNames(nullptr);
    KeyInput input = d->keys.translate(key, pressed);
    // Removed before it is added, so a key is listed once at most even if two presses come without
    // a release between them.
    std::erase(m_down, key);
    if (pressed)
        m_down.push_back(key);
    // The new timer replaces and thereby cancels the running one, so only the key pressed last
    // repeats. A press of a key that does not repeat leaves the running one alone.
    if (pressed && d->repeatRate > 0 && d->keys.repeats(key)) {
        m_repeatKey = key;
        // With the defaults, rate 25 and delay 600, the first repeat is due 0.64 s after the
        // press: 0.6 s of delay and one interval of 0.04 s.
        const double every = 1.0 / d->repeatRate;
        m_repeatTimer = platform::current().timers().start(
            d->repeatDelay / 1000.0, false, this, [this, every] {
                m_repeatTimer = platform::current().timers().start(every, true, this, [this] {
                    // The handler or the focus may have gone since the last tick.
                    if (!m_onKey || !m_focused) {
                        stopRepeat();
                        return;
                    }
                    // As Qt reports a held key: a release and a press, both repeats.
                    KeyInput release = d->keys.translate(m_repeatKey, false);
                    KeyInput press = d->keys.translate(m_repeatKey, true);
                    release.autoRepeat = press.autoRepeat = true;
                    KeyHandler handler = m_onKey;
                    handler(release);
                    // The handler may have released the keyboard on the first of the two events;
                    // the press is then not delivered.
                    if (m_onKey)
                        handler(press);
                });
            });
    } else if (!pressed && key == m_repeatKey) {
        // Releasing another key does not end the repeat.
        stopRepeat();
    }
    // The handler may release the keyboard (Esc ends the annotation): a copy runs.
    KeyHandler handler = m_onKey;
    handler(input);
}

void LayerShell::stopRepeat()
{
    m_repeatTimer.reset();
    m_repeatKey = 0;
}

bool LayerShell::showPicture(PicturePainter paint)
{
    if (!isConnected())
        return false;
    // Set before the surfaces are made, since their first paint happens in configure() and uses
    // it. If surfaces exist already, they are kept and redrawn with the new painter.
    d->painter = std::move(paint);
    if (!d->pictures.empty()) {
        repaintPicture();
        return true;
    }
    for (Output& o : d->outputs)
        d->addPicture(o);
    flush();
    // True once a surface is requested for at least one output. Nothing is visible yet;
    // picturesOnScreen() tells how many have been painted.
    return !d->pictures.empty();
}

void LayerShell::repaintPicture()
{
    if (!isConnected())
        return;
    for (Surface& s : d->pictures)
        d->paint(s);
    flush();
}

void LayerShell::hidePicture()
{
    if (!d)
        return;
    // Without a painter, global() gives an output plugged in later no surface.
    d->painter = nullptr;
    if (!d->pictures.empty()) {
        d->pictures.clear();
        flush();
    }
}

bool LayerShell::showsPicture() const
{
    return d && !d->pictures.empty();
}

int LayerShell::picturesOnScreen() const
{
    if (!d)
        return 0;
    // Surfaces still waiting for their first configure, or whose buffer could not be made, are not
    // counted.
    return static_cast<int>(std::count_if(d->pictures.begin(), d->pictures.end(),
                                          [](const Surface& s) { return s.painted; }));
}

} // namespace quillo::platform::wayland
