#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QWindow>

#include <cstdint>
#include <functional>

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

private:
    bool isTablet(uint16_t device);

    QPointer<QWindow> m_window;
    uint32_t m_windowId = 0;
    std::function<void(QPointF)> m_onMotion;
    uint8_t m_opcode = 0;
    bool m_installed = false;
    QHash<uint16_t, bool> m_tablets; // by device id
};

} // namespace quillo::platform::x11
