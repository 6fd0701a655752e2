#include "X11DragFollower.h"

#include "XcbSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <xcb/xinput.h>

#include <errno.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace quillo::platform::x11 {

namespace {

// The thread in which Qt reads the X connection, by its name; 0 when there is none.
pid_t xcbReaderThread()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "QXcbEventQueue")
            return static_cast<pid_t>(tid.toInt());
    }
    return 0;
}

} // namespace

void X11DragFollower::ThreadsTogether::begin()
{
    if (!m_saved.empty())
        return;
    if (!m_reader)
        m_reader = xcbReaderThread();
    const int cpu = sched_getcpu();
    if (!m_reader || cpu < 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    for (const pid_t tid : {gettid(), m_reader}) {
        Saved saved{tid, {}};
        if (sched_getaffinity(tid, sizeof(saved.mask), &saved.mask) != 0 ||
            !CPU_ISSET(cpu, &saved.mask) || CPU_COUNT(&saved.mask) < 2)
            continue;
        if (sched_setaffinity(tid, sizeof(one), &one) == 0)
            m_saved.push_back(saved);
    }
}

void X11DragFollower::ThreadsTogether::end()
{
    for (const Saved& saved : m_saved)
        sched_setaffinity(saved.tid, sizeof(saved.mask), &saved.mask);
    m_saved.clear();
}

X11DragFollower::X11DragFollower() = default;

X11DragFollower::~X11DragFollower()
{
    m_together.end();
    keepEverySample(false);
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11DragFollower::follow(QWindow* window, std::function<void(QPointF)> onMotion)
{
    if (window)
        m_together.begin();
    else
        m_together.end();
    keepEverySample(window != nullptr);
    m_window = window;
    m_paused = false;
    m_windowId = window ? static_cast<uint32_t>(window->winId()) : 0;
    m_scale = window ? window->devicePixelRatio() : 1;
    m_onMotion = window ? std::move(onMotion) : nullptr;
    if (!window || m_installed)
        return;
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
    if (!xinput || !xinput->present)
        return;
    m_opcode = xinput->major_opcode;
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_installed = true;
}

void X11DragFollower::keepEverySample(bool keep)
{
    // Qt drops a motion event that has another behind it in its queue, before any filter
    // sees it: the samples that wait out a rest, or a frame being painted, would be lost to
    // the stroke but the last.
    if (keep && !m_compressionSaved) {
        m_compressionWas = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
        m_compressionSaved = true;
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    } else if (!keep && m_compressionSaved) {
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, m_compressionWas);
        m_compressionSaved = false;
    }
}

void X11DragFollower::rest(double seconds)
{
    // Longer than a frame at 20 Hz, the slowest rate the canvas paints at, is no wait for one.
    if (!m_onMotion || !(seconds > 0) || seconds > 0.05)
        return;
    // The frame just painted must not wait with us.
    if (xcb_connection_t* c = connection())
        xcb_flush(c);
    timespec left{0, static_cast<long>(seconds * 1e9)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

bool X11DragFollower::isTablet(uint16_t device)
{
    const auto known = m_tablets.constFind(device);
    if (known != m_tablets.constEnd())
        return *known;
    // As Qt tells them: a pressure valuator, or a tablet tool's name. Either way the
    // motion is left to Qt, which makes tablet events of it.
    bool tablet = true;
    xcb_connection_t* c = connection();
    Reply<xcb_input_xi_query_device_reply_t> reply(
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, device), nullptr));
    if (reply) {
        tablet = false;
        auto infos = xcb_input_xi_query_device_infos_iterator(reply.get());
        for (; infos.rem; xcb_input_xi_device_info_next(&infos)) {
            const QByteArray name = QByteArray(xcb_input_xi_device_info_name(infos.data),
                                               xcb_input_xi_device_info_name_length(infos.data))
                                        .toLower();
            for (const char* word : {"pen", "stylus", "eraser", "cursor", "wacom", "tablet"})
                tablet = tablet || name.contains(word);
            auto classes = xcb_input_xi_device_info_classes_iterator(infos.data);
            for (; classes.rem; xcb_input_device_class_next(&classes)) {
                if (classes.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_VALUATOR)
                    continue;
                const auto* valuator =
                    reinterpret_cast<const xcb_input_valuator_class_t*>(classes.data);
                tablet = tablet || valuator->label == atom("Abs Pressure");
            }
        }
    }
    m_tablets.insert(device, tablet);
    return tablet;
}

bool X11DragFollower::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_onMotion || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return false;
    auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
    if (ge->extension != m_opcode)
        return false;
    if (ge->event_type == XCB_INPUT_BUTTON_PRESS || ge->event_type == XCB_INPUT_BUTTON_RELEASE) {
        // Qt queues a press or release before it reaches the canvas: motion after it goes
        // the same way until the canvas has had it and says whether to go on.
        m_paused = true;
        return false;
    }
    if (m_paused || ge->event_type != XCB_INPUT_MOTION)
        return false;
    auto* motion = reinterpret_cast<xcb_input_motion_event_t*>(event);
    if (motion->event != m_windowId)
        return false;
    const uint32_t* buttons = xcb_input_button_press_button_mask(motion);
    if (motion->buttons_len < 1 || !(buttons[0] & (1u << 1)) || isTablet(motion->sourceid))
        return false;
    if (!m_window)
        return false;
    if (motion->deviceid == motion->sourceid) {
        // The device's own copy of what its master pointer reports, on a window that still
        // hears every device (a prepared overlay hears the masters only). The master's event
        // carries the same move, so a copy that moves nothing but x and y (valuators 0 and
        // 1) is taken out here; one with more (a wheel, pressure) is left to Qt.
        const uint32_t* valuators = xcb_input_button_press_valuator_mask(motion);
        bool onlyPosition = true;
        for (int i = 0; i < motion->valuators_len; ++i)
            onlyPosition = onlyPosition && (valuators[i] & ~(i == 0 ? 3u : 0u)) == 0;
        return onlyPosition;
    }
    const QPointF at(motion->event_x / 65536.0 / m_scale, motion->event_y / 65536.0 / m_scale);
    const auto onMotion = m_onMotion; // it may stop following
    onMotion(at);
    return true;
}

} // namespace quillo::platform::x11
