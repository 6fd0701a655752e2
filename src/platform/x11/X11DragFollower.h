#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QWindow>

#include <sched.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace quillo::platform::x11 {

// Takes the XInput 2 motion of a mouse drag on one window as Qt's connection receives it,
// before Qt makes a mouse event of it: at a thousand samples a second, Qt's way (a queued
// window-system event, a wake-up of the event loop, a QMouseEvent through the widget
// machinery) costs more than drawing them. Everything else keeps Qt's way: presses and
// releases, motion without the primary button, motion of other windows and tablets.
class X11DragFollower final : public QAbstractNativeEventFilter {
public:
    X11DragFollower();
    ~X11DragFollower() override;

    void follow(QWindow* window, std::function<void(QPointF)> onMotion);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Sleeps `seconds` while a drag is followed, once what was asked of the X server is on
    // its way: Qt's reader thread wakes this one for every event it reads, a thousand times a
    // second with a fast mouse, and between two frames there is nothing to do with them.
    // What comes meanwhile waits in Qt's queue and is followed, in order, after.
    void rest(double seconds);

private:
    bool isTablet(uint16_t device);
    void keepEverySample(bool keep);

    // Qt reads the X connection in a thread of its own and wakes this one for each event
    // it reads: a thousand a second in a fast drag, each a wake-up from one processor to
    // another. The two take turns anyway, one waiting for the other: for the length of a
    // drag they share the processor this thread is on, and get their own masks back after.
    class ThreadsTogether {
    public:
        void begin();
        void end();

    private:
        struct Saved {
            pid_t tid;
            cpu_set_t mask;
        };
        std::vector<Saved> m_saved;
        pid_t m_reader = 0;
    };
    ThreadsTogether m_together;

    QPointer<QWindow> m_window;
    uint32_t m_windowId = 0;
    double m_scale = 1;              // device pixels a point, as the drag began
    bool m_paused = false;           // a press or release is on its way through Qt
    bool m_compressionSaved = false; // Qt's motion compression is off while following
    bool m_compressionWas = true;
    std::function<void(QPointF)> m_onMotion;
    uint8_t m_opcode = 0;
    bool m_installed = false;
    QHash<uint16_t, bool> m_tablets; // by device id
};

} // namespace quillo::platform::x11
