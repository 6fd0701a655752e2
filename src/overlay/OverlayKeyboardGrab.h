#pragma once

#include "platform/TimerSource.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace quillo {

// Keeps the keyboard with the overlay while it is shown in drawing mode, so that no key
// press reaches another application: a window manager that focuses a window opening
// meanwhile, or a toolkit that moves the focus itself, would otherwise take the digits
// and Esc. The grab is retried for a short while when someone else holds the keyboard
// or the window is not on screen yet, the focus is taken back when it goes, and the
// keyboard is let go while the window is hidden (a snapshot capture), while not wanted
// (pointer mode) and when this object goes.
class OverlayKeyboardGrab : public QObject {
    Q_OBJECT

public:
    explicit OverlayKeyboardGrab(QWidget* window);
    ~OverlayKeyboardGrab() override;

    // Wanted unless in pointer mode; held only while the window is also shown.
    void setWanted(bool wanted);
    bool isWanted() const { return m_wanted; }
    bool isHeld() const { return m_held; }

    // How long and how often a refused grab is tried again.
    static constexpr double retryInterval = 0.02;
    static constexpr double retryFor = 1.5;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();
    void attempt();
    void takeFocusBack();
    void release();

    QPointer<QWidget> m_window;
    bool m_wanted = true;
    bool m_held = false;
    int m_attemptsLeft = 0;
    std::unique_ptr<platform::Timer> m_retry;
};

} // namespace quillo
