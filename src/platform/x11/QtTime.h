/*
 * Declares one object that serves both as clock and as timer source, so that code written against
 * the two interfaces runs on real time.
 */
#pragma once

#include "platform/Clock.h"
#include "platform/TimerSource.h"

#include <QElapsedTimer>

namespace quillo::platform::x11 {

// The real clock and QTimer-backed timers.
class QtTime final : public Clock, public TimerSource {
public:
    QtTime();
    double now() const override;
    QDateTime currentDateTime() const override;
    std::unique_ptr<Timer> start(double seconds, bool repeating, QObject* context,
                                 std::function<void()> callback) override;
    void singleShot(double seconds, QObject* context, std::function<void()> callback) override;

private:
    // Started in the constructor; now() counts from there.
    QElapsedTimer m_elapsed;
};

} // namespace quillo::platform::x11
