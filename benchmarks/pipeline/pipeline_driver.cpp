// The X side of the whole-pipeline benchmark (pipeline.py): feeds XTest input at a fixed
// rate and times what reaches the screen. One command per run, results on stdout as
// "key value" lines.
//
//   pipeline_driver drag X Y RATE SAMPLES [BUTTON] [KEYSYM|-] [WINDOW-NAME] [SETTLE] [band|rows]
//                                                  a drag of SAMPLES moves at RATE/s; the
//                                                  damage the named window reports, during
//                                                  it and until SETTLE s after the release
//   pipeline_driver fill COUNT SEED X Y W H                  COUNT short strokes, as fast as taken
//   pipeline_driver key KEYSYM...                            press the keys in order, release all
//   pipeline_driver show NAME WX WY WW WH KEYSYM...          hot key to mapped (or moved onto
//                                                            the screen)/cursor/pixels
//   pipeline_driver latency X Y COUNT RATE [steps]           movement to ink on screen
//   pipeline_driver wait-map NAME SECONDS                    until a window of that name is on
//                                                            screen
#include <poll.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

xcb_connection_t* conn = nullptr;
xcb_screen_t* screen = nullptr;

double now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void sleepUntil(double t)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t);
    ts.tv_nsec = static_cast<long>((t - static_cast<double>(ts.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "pipeline_driver: %s\n", what);
    std::exit(2);
}

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

void sync()
{
    Reply<xcb_get_input_focus_reply_t> r(
        xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

void motion(int x, int y)
{
    xcb_test_fake_input(conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root,
                        static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
}

void button(int b, bool down)
{
    xcb_test_fake_input(conn, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<uint8_t>(b),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

xcb_keycode_t keycodeFor(uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        conn,
        xcb_get_keyboard_mapping(conn, static_cast<xcb_keycode_t>(first),
                                 static_cast<uint8_t>(count)),
        nullptr));
    if (!map)
        die("no keyboard mapping");
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < per; ++i)
            if (syms[k * per + i] == keysym)
                return static_cast<xcb_keycode_t>(first + k);
    die("a key is not on the keyboard");
}

uint32_t keysymFromText(const char* text)
{
    static const struct {
        const char* name;
        uint32_t sym;
    } names[] = {{"shift", 0xffe1}, {"control", 0xffe3}, {"super", 0xffeb},
                 {"alt", 0xffe9},   {"F9", 0xffc6},      {"Escape", 0xff1b}};
    for (const auto& n : names)
        if (std::strcmp(text, n.name) == 0)
            return n.sym;
    if (std::strlen(text) == 1)
        return static_cast<unsigned char>(text[0]);
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

void keys(const std::vector<uint32_t>& syms)
{
    std::vector<xcb_keycode_t> codes;
    for (uint32_t s : syms)
        codes.push_back(keycodeFor(s));
    for (xcb_keycode_t c : codes)
        xcb_test_fake_input(conn, XCB_KEY_PRESS, c, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        xcb_test_fake_input(conn, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(conn);
}

const xcb_query_extension_reply_t* extension(xcb_extension_t* ext)
{
    const xcb_query_extension_reply_t* r = xcb_get_extension_data(conn, ext);
    if (!r || !r->present)
        die("an X extension is missing");
    return r;
}

std::string windowName(xcb_window_t w)
{
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr));
    if (!r)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<size_t>(xcb_get_property_value_length(r.get())));
}

// Whether a rectangle of the root lies (partly) on the screen.
bool onScreen(int x, int y, int w, int h)
{
    return x + w > 0 && y + h > 0 && x < screen->width_in_pixels && y < screen->height_in_pixels;
}

// A top-level window of that name on screen (mapped, and not kept off the screen), or none.
xcb_window_t findMapped(const std::string& name)
{
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(conn, xcb_query_tree(conn, screen->root), nullptr));
    if (!tree)
        return XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(
            conn, xcb_get_window_attributes(conn, children[i]), nullptr));
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || windowName(children[i]) != name)
            continue;
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(conn, xcb_get_geometry(conn, children[i]), nullptr));
        if (g && onScreen(g->x, g->y, g->width, g->height))
            return children[i];
    }
    return XCB_NONE;
}

// The pixels of a root rectangle, as bytes.
std::vector<uint8_t> grab(int x, int y, int w, int h)
{
    Reply<xcb_get_image_reply_t> r(
        xcb_get_image_reply(conn,
                            xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                          static_cast<int16_t>(x), static_cast<int16_t>(y),
                                          static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u),
                            nullptr));
    if (!r)
        return {};
    const uint8_t* data = xcb_get_image_data(r.get());
    return std::vector<uint8_t>(data, data + xcb_get_image_data_length(r.get()));
}

// Damage the X server records on one window: how often the application drew, and how
// many pixels it sent.
struct DamageCounter {
    uint8_t firstEvent = 0;
    xcb_damage_damage_t damage = XCB_NONE;
    long events = 0;
    double pixels = 0;

    void start(xcb_window_t w)
    {
        firstEvent = extension(&xcb_damage_id)->first_event;
        Reply<xcb_damage_query_version_reply_t> v(
            xcb_damage_query_version_reply(conn, xcb_damage_query_version(conn, 1, 1), nullptr));
        damage = xcb_generate_id(conn);
        xcb_damage_create(conn, damage, w, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(conn);
    }
    void take(xcb_generic_event_t* e)
    {
        if (damage == XCB_NONE || (e->response_type & 0x7f) != firstEvent + XCB_DAMAGE_NOTIFY)
            return;
        auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
        ++events;
        pixels += static_cast<double>(d->area.width) * d->area.height;
    }
    void drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn)) {
            take(e);
            std::free(e);
        }
    }
};

// A path of 3-pixel steps: every sample moves. A band swept back and forth, or rows across
// the screen (always onto fresh ground, as an eraser in dense ink would go).
struct Path {
    double x0, y0, x, y, dir = 1;
    bool rows = false;
    int step = 0;
    Path(double sx, double sy, bool acrossRows) : x0(sx), y0(sy), x(sx), y(sy), rows(acrossRows) {}
    void next()
    {
        ++step;
        if (rows) {
            x += 3;
            if (x > screen->width_in_pixels - 40)
                x = 40, y += 40;
            return;
        }
        x += 3 * dir;
        if (x > x0 + 600 || x < x0)
            dir = -dir, x += 6 * dir;
        y = y0 + 40 * std::sin(step * 0.05);
    }
};

int drag(int argc, char** argv)
{
    if (argc < 6)
        die("drag X Y RATE SAMPLES [BUTTON] [KEYSYM|-] [WINDOW-NAME|-] [SETTLE] [band|rows]");
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const double rate = std::atof(argv[4]);
    const int samples = std::atoi(argv[5]);
    const int b = argc > 6 ? std::atoi(argv[6]) : 1;
    const uint32_t modifier =
        argc > 7 && std::strcmp(argv[7], "-") != 0 ? keysymFromText(argv[7]) : 0;
    const xcb_keycode_t modifierCode = modifier ? keycodeFor(modifier) : 0;

    motion(x, y);
    sync();
    DamageCounter damage;
    const xcb_window_t target = argc > 8 ? findMapped(argv[8]) : XCB_NONE;
    const double settleFor = argc > 9 ? std::atof(argv[9]) : 0.25;
    const bool rows = argc > 10 && std::strcmp(argv[10], "rows") == 0;
    if (target != XCB_NONE)
        damage.start(target);
    if (modifierCode)
        xcb_test_fake_input(conn, XCB_KEY_PRESS, modifierCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    button(b, true);
    xcb_flush(conn);
    Path path(x, y, rows);
    const double start = now() + 0.01;
    for (int i = 0; i < samples; ++i) {
        sleepUntil(start + i / rate);
        path.next();
        motion(static_cast<int>(path.x), static_cast<int>(path.y));
        xcb_flush(conn);
        damage.drain();
    }
    const double end = now();
    button(b, false);
    if (modifierCode)
        xcb_test_fake_input(conn, XCB_KEY_RELEASE, modifierCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
    sync();
    // What the application still draws for this drag comes in shortly after.
    double settle = now() + std::min(settleFor, 0.25);
    while (now() < settle) {
        damage.drain();
        sleepUntil(now() + 0.002);
    }
    const long during = damage.events;
    settle += std::max(settleFor - 0.25, 0.0);
    while (now() < settle) {
        damage.drain();
        sleepUntil(now() + 0.002);
    }
    std::printf("duration %.6f\nwindow 0x%x\ndamage_events %ld\ndamage_pixels %.0f\n"
                "damage_after %ld\n",
                end - start, target, during, damage.pixels, damage.events - during);
    return 0;
}

int fill(int argc, char** argv)
{
    if (argc < 8)
        die("fill COUNT SEED X Y W H");
    const int count = std::atoi(argv[2]);
    unsigned seed = static_cast<unsigned>(std::atoi(argv[3]));
    const int x = std::atoi(argv[4]), y = std::atoi(argv[5]), w = std::atoi(argv[6]),
              h = std::atoi(argv[7]);
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    };
    for (int i = 0; i < count; ++i) {
        int px = x + rnd(w), py = y + rnd(h);
        motion(px, py);
        button(1, true);
        for (int k = 0; k < 4; ++k) {
            px += 6 + rnd(5);
            py += rnd(9) - 4;
            motion(px, py);
        }
        button(1, false);
        // Both programs take every event; a round trip now and then keeps the queue short.
        if (i % 20 == 19) {
            sync();
            sleepUntil(now() + 0.004);
        }
    }
    sync();
    return 0;
}

int key(int argc, char** argv)
{
    std::vector<uint32_t> syms;
    for (int i = 2; i < argc; ++i)
        syms.push_back(keysymFromText(argv[i]));
    keys(syms);
    sync();
    return 0;
}

// Time from the hot key to: a window of the given name mapped (or moved onto the screen),
// the pointer's cursor changed, and the watched rectangle of the screen changed.
int show(int argc, char** argv)
{
    if (argc < 8)
        die("show NAME WX WY WW WH KEYSYM...");
    const std::string name = argv[2];
    const int wx = std::atoi(argv[3]), wy = std::atoi(argv[4]), ww = std::atoi(argv[5]),
              wh = std::atoi(argv[6]);
    std::vector<uint32_t> syms;
    for (int i = 7; i < argc; ++i)
        syms.push_back(keysymFromText(argv[i]));

    const uint8_t fixesEvent = extension(&xcb_xfixes_id)->first_event;
    Reply<xcb_xfixes_query_version_reply_t> v(
        xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 5, 0), nullptr));
    xcb_xfixes_select_cursor_input(conn, screen->root,
                                   XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, screen->root, XCB_CW_EVENT_MASK, &mask);
    sync();
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn))
        std::free(e);
    const std::vector<uint8_t> before = grab(wx, wy, ww, wh);

    keys(syms);
    const double t0 = now();
    double mapped = -1, cursor = -1, pixels = -1;
    // Every map, timed as it comes; whose window it is is asked only once the cursor has
    // changed too. A name lookup in between would hold back the reading of the events
    // behind it for as long as the server is busy with the program being shown, and time
    // them late.
    std::vector<std::pair<xcb_window_t, double>> maps;
    const int fd = xcb_get_file_descriptor(conn);
    while (now() - t0 < 5 && (mapped < 0 || cursor < 0 || pixels < 0)) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn)) {
            const double t = now() - t0;
            const uint8_t type = e->response_type & 0x7f;
            if (std::getenv("PIPELINE_DRIVER_TRACE"))
                std::fprintf(stderr, "%.3f ms: event %d\n", t * 1e3, type);
            if (type == XCB_MAP_NOTIFY && mapped < 0) {
                maps.emplace_back(reinterpret_cast<xcb_map_notify_event_t*>(e)->window, t);
            } else if (type == XCB_CONFIGURE_NOTIFY && mapped < 0) {
                // A window kept mapped off the screen between showings comes back by a move.
                const auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                if (onScreen(c->x, c->y, c->width, c->height))
                    maps.emplace_back(c->window, t);
            } else if (type == fixesEvent + XCB_XFIXES_CURSOR_NOTIFY && cursor < 0)
                cursor = t;
            std::free(e);
        }
        const bool settled = cursor >= 0 || now() - t0 > 0.25;
        if (mapped < 0 && settled && !maps.empty()) {
            for (const auto& [window, t] : maps) {
                if (windowName(window) == name) {
                    mapped = t;
                    break;
                }
            }
            maps.clear();
        }
        // The screen is read (a round trip of its own) once the window and its cursor are
        // there, or a quarter of a second has gone by: what it shows comes after them.
        const bool looking = (mapped >= 0 && cursor >= 0) || now() - t0 > 0.25;
        if (looking && pixels < 0 && grab(wx, wy, ww, wh) != before) {
            pixels = now() - t0;
            continue;
        }
        // Woken by the next event, or after a millisecond to read the screen again.
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, looking ? 1 : 5);
    }
    std::printf("mapped_ms %.3f\ncursor_ms %.3f\npixels_ms %.3f\n", mapped * 1e3, cursor * 1e3,
                pixels * 1e3);
    return 0;
}

// Movement to ink: with the button held, each probed sample lands on untouched screen and
// the time until its pixel changes is taken. RATE 0: each probe after an idle 60 ms;
// otherwise samples keep coming at RATE while the probe waits. With "steps" the samples
// keep one clock from the start, as a mouse's reports do, and every fourth is a probe;
// without, a probe goes at a moment set by when the last one was seen.
int latency(int argc, char** argv)
{
    if (argc < 6)
        die("latency X Y COUNT RATE [steps]");
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), count = std::atoi(argv[4]);
    const double rate = std::atof(argv[5]);
    const bool onSteps = rate > 0 && argc > 6 && std::string(argv[6]) == "steps";
    std::vector<double> found;
    motion(x, y);
    button(1, true);
    xcb_flush(conn);
    sleepUntil(now() + 0.1);
    double px = x, py = y;
    const double interval = rate > 0 ? 1 / rate : 0.06;
    // On the steps: at 125/s a step is 0.48 of a 60 Hz frame, every fourth 1.92, so each
    // probe finds the frames 0.92 of one later than the last and 25 in a row find 25
    // evenly spaced phases, whatever the program's own latency. A probe whose step comes
    // before the last one was seen takes the next fourth.
    const double origin = now();
    long step = 0;
    auto stepAt = [&](long n) { return origin + static_cast<double>(n) * interval; };
    int probes = 0;
    double nextSample = now();
    double sx = px;
    // The stream goes on along the line, away from the probe.
    auto streamSample = [&] {
        sx += 1;
        motion(static_cast<int>(sx), static_cast<int>(py));
        xcb_flush(conn);
    };
    while (probes < count) {
        if (onSteps)
            sleepUntil(stepAt(step));
        // A probe: a jump onto fresh screen, then wait for its pixel.
        px += 14;
        if (px > x + 900)
            px = x, py += 24;
        const std::vector<uint8_t> before = grab(static_cast<int>(px), static_cast<int>(py), 1, 1);
        motion(static_cast<int>(px), static_cast<int>(py));
        xcb_flush(conn);
        const double t0 = now();
        double seen = -1;
        const long probeStep = step++;
        nextSample = onSteps ? stepAt(step) : t0 + interval;
        sx = px;
        while (now() - t0 < 1) {
            if (grab(static_cast<int>(px), static_cast<int>(py), 1, 1) != before) {
                seen = now() - t0;
                break;
            }
            if (rate > 0 && now() >= nextSample) {
                streamSample();
                nextSample = onSteps ? stepAt(++step) : nextSample + interval;
            }
            sleepUntil(now() + 0.0002);
        }
        px = sx;
        if (seen >= 0)
            found.push_back(seen * 1e3);
        ++probes;
        if (rate <= 0) {
            sleepUntil(now() + interval);
            continue;
        }
        if (onSteps) {
            long next = probeStep + 4;
            while (stepAt(next) <= now())
                next += 4;
            for (; step < next; ++step) {
                sleepUntil(stepAt(step));
                streamSample();
            }
            px = sx;
            continue;
        }
        // The next probe a varying while later, the stream going on meanwhile: sent right
        // after a frame came, every probe would wait for the whole next one. The delays
        // spread evenly over one 60 Hz frame (a golden-ratio sequence, the same for every
        // program): a few fixed steps that wrap round a frame unevenly would weigh some
        // phases of a program's frames twice, which favours or penalises a program whose
        // frames keep an exact rhythm by where they fall against the steps.
        const double spread = 0.6180339887498949 * probes;
        const double probeAt = now() + 0.003 + (spread - std::floor(spread)) / 60;
        while (now() < probeAt) {
            if (now() >= nextSample) {
                streamSample();
                nextSample += interval;
            }
            sleepUntil(std::min(probeAt, nextSample));
        }
        px = sx;
    }
    button(1, false);
    sync();
    std::sort(found.begin(), found.end());
    const double median = found.empty() ? -1 : found[found.size() / 2];
    double sum = 0;
    for (double v : found)
        sum += v;
    std::printf("latency_ms %.3f\nlatency_mean_ms %.3f\nlatency_max_ms %.3f\nlatency_seen %zu\n",
                median, found.empty() ? -1 : sum / static_cast<double>(found.size()),
                found.empty() ? -1 : found.back(), found.size());
    return 0;
}

int waitMap(int argc, char** argv)
{
    if (argc < 4)
        die("wait-map NAME SECONDS");
    const std::string name = argv[2];
    const double deadline = now() + std::atof(argv[3]);
    while (now() < deadline) {
        if (const xcb_window_t w = findMapped(name)) {
            std::printf("window 0x%x\n", w);
            return 0;
        }
        sleepUntil(now() + 0.02);
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        die("usage: pipeline_driver drag|fill|key|show|latency|wait-map ...");
    conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn))
        die("cannot open the display");
    screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    extension(&xcb_test_id);
    const std::string command = argv[1];
    int rc = 2;
    if (command == "drag")
        rc = drag(argc, argv);
    else if (command == "fill")
        rc = fill(argc, argv);
    else if (command == "key")
        rc = key(argc, argv);
    else if (command == "show")
        rc = show(argc, argv);
    else if (command == "latency")
        rc = latency(argc, argv);
    else if (command == "wait-map")
        rc = waitMap(argc, argv);
    else
        die("unknown command");
    xcb_disconnect(conn);
    return rc;
}
