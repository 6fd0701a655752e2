/*
 * Supplies time and timers from Qt, taking seconds and converting them to the whole milliseconds
 * QTimer uses. Repeating or cancellable timers are QtTimer objects owned by the caller, while
 * single shots are handed to Qt entirely. Timers fire only while their thread runs an event loop.
 */
#include "QtTime.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace quillo::platform::x11 {

namespace {

// Negative times become 0 and the rest is rounded: 0.0166 s gives 17 ms, 0.0004 s gives 0.
int toMilliseconds(double seconds)
{
    return static_cast<int>(std::lround(std::max(seconds, 0.0) * 1000.0));
}

class QtTimer final : public Timer {
public:
    QtTimer(double seconds, bool repeating, QObject* context, std::function<void()> callback)
        : m_context(context), m_hasContext(context != nullptr)
    {
        m_timer.setSingleShot(!repeating);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(toMilliseconds(seconds));
        QObject::connect(&m_timer, &QTimer::timeout, [this, callback = std::move(callback)] {
            // QPointer turns null when the context is destroyed; m_hasContext tells that apart
            // from a timer that never had one.
            if (m_hasContext && !m_context) {
                m_timer.stop();
                return;
            }
            callback();
        });
        m_timer.start();
    }
    void cancel() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    QPointer<QObject> m_context;
    bool m_hasContext;
};

} // namespace

QtTime::QtTime()
{
    m_elapsed.start();
}

double QtTime::now() const
{
    // Seconds since this object was constructed, so values from two QtTime objects cannot be
    // compared.
    return static_cast<double>(m_elapsed.nsecsElapsed()) / 1e9;
}

QDateTime QtTime::currentDateTime() const
{
    // Wall-clock time, which can jump when the system clock is set; now() is the one for measuring
    // intervals.
    return QDateTime::currentDateTime();
}

// The caller must keep the result: destroying it stops the timer.
std::unique_ptr<Timer> QtTime::start(double seconds, bool repeating, QObject* context,
                                     std::function<void()> callback)
{
    return std::make_unique<QtTimer>(seconds, repeating, context, std::move(callback));
}

void QtTime::singleShot(double seconds, QObject* context, std::function<void()> callback)
{
    // With a context, Qt drops the callback if that object is destroyed first; without one nothing
    // can call it off.
    if (context)
        QTimer::singleShot(toMilliseconds(seconds), Qt::PreciseTimer, context, std::move(callback));
    else
        QTimer::singleShot(toMilliseconds(seconds), Qt::PreciseTimer, std::move(callback));
}

} // namespace quillo::platform::x11
