#pragma once

#include "platform/Clock.h"
#include "platform/TimerSource.h"

#include <QElapsedTimer>
#include <QPointer>

namespace quillo::platform::x11 {

class PreciseTimers;

// The real clock and QTimer-backed timers. One-shots are timed to a fraction of a
// millisecond (see PreciseTimers).
class QtTime final : public Clock, public TimerSource {
public:
    QtTime();
    ~QtTime() override;
    double now() const override;
    QDateTime currentDateTime() const override;
    std::unique_ptr<Timer> start(double seconds, bool repeating, QObject* context,
                                 std::function<void()> callback) override;
    void singleShot(double seconds, QObject* context, std::function<void()> callback) override;

private:
    QElapsedTimer m_elapsed;
    QPointer<PreciseTimers> m_precise;
    bool m_preciseUnavailable = false;
};

} // namespace quillo::platform::x11
