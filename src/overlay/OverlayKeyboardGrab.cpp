#include "OverlayKeyboardGrab.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace quillo {

OverlayKeyboardGrab::OverlayKeyboardGrab(QWidget* window) : m_window(window)
{
    if (window)
        window->installEventFilter(this);
    // Quitting with the overlay up: let go before the windows go.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { setWanted(false); });
    update();
}

OverlayKeyboardGrab::~OverlayKeyboardGrab()
{
    if (m_window)
        m_window->removeEventFilter(this);
    release();
}

void OverlayKeyboardGrab::setWanted(bool wanted)
{
    m_wanted = wanted;
    update();
}

void OverlayKeyboardGrab::update()
{
    QWidget* window = m_window.data();
    const bool shown = window && window->isVisible() && window->windowHandle();
    if (!m_wanted || !shown) {
        release();
        return;
    }
    if (m_held || m_retry)
        return;
    m_attemptsLeft = static_cast<int>(std::ceil(retryFor / retryInterval));
    attempt();
}

void OverlayKeyboardGrab::attempt()
{
    QWidget* window = m_window;
    if (!m_wanted || !window || !window->isVisible() || !window->windowHandle()) {
        release();
        return;
    }
    if (platform::current().overlayStacking().grabKeyboard(window->windowHandle())) {
        m_held = true;
        m_retry.reset();
        return;
    }
    if (--m_attemptsLeft <= 0) {
        // Someone else keeps the keyboard: the focus we take at showing must do.
        m_retry.reset();
        return;
    }
    if (!m_retry)
        m_retry =
            platform::current().timers().start(retryInterval, true, this, [this] { attempt(); });
}

void OverlayKeyboardGrab::takeFocusBack()
{
    QWidget* window = m_window;
    if (!m_wanted || !window || !window->isVisible() || !window->windowHandle())
        return;
    window->raise();
    platform::current().overlayStacking().raiseAndFocus(window->windowHandle());
    window->activateWindow();
    if (QWidget* focus = window->focusWidget())
        focus->setFocus(Qt::ActiveWindowFocusReason);
    // A grab of ours that someone ended (a popup's own grab let go) is taken again.
    m_held = false;
    update();
}

void OverlayKeyboardGrab::release()
{
    m_retry.reset();
    if (!m_held)
        return;
    m_held = false;
    platform::current().overlayStacking().releaseKeyboard();
}

bool OverlayKeyboardGrab::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* window = m_window.data();
    if (window && watched == window) {
        switch (event->type()) {
        case QEvent::Show:
            // Qt sends this before it maps the window, and a grab of a window not yet
            // viewable fails (and waits a retry): a shown window is one that is mapped.
            if (event->spontaneous())
                update();
            break;
        case QEvent::ShowToParent:
            // Sent once the window has been asked to map: the grab follows the map
            // request at once, ahead of any key the server has yet to deliver.
            update();
            break;
        case QEvent::Hide:
            // Unmapping ends an X grab by itself; say so, so that showing takes it again.
            release();
            break;
        case QEvent::WindowDeactivate:
            if (m_wanted && window->isVisible() &&
                !(m_held && platform::current().overlayStacking().keyboardHeldWithoutFocus())) {
                // Not from inside the focus change, and a little later, so that a window
                // manager that insists is not fought at the speed of the event loop.
                const QPointer<OverlayKeyboardGrab> self(this);
                platform::current().timers().singleShot(0.05, this, [self] {
                    if (self)
                        self->takeFocusBack();
                });
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillo
