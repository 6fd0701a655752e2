#include "QtTime.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cmath>
#include <ctime>
#include <map>

#include <sys/timerfd.h>
#include <unistd.h>

namespace quillo::platform::x11 {

namespace {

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

qint64 monotonicNanoseconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

// One-shots on a timer of the kernel's, to the microsecond. QTimer counts whole
// milliseconds and the event loop sleeps in them: a frame of ink came up to a millisecond
// late, and every sample in it waited that much longer to be seen.
class PreciseTimers final : public QObject {
public:
    explicit PreciseTimers(int fd) : QObject(QCoreApplication::instance()), m_fd(fd)
    {
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { fired(); });
    }
    ~PreciseTimers() override
    {
        delete m_notifier;
        ::close(m_fd);
    }

    // Null where the kernel has no such timers.
    static PreciseTimers* create()
    {
        const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        return fd < 0 ? nullptr : new PreciseTimers(fd);
    }

    void add(double seconds, QObject* context, std::function<void()> callback)
    {
        const qint64 due = monotonicNanoseconds() + std::llround(seconds * 1e9);
        const bool first = m_pending.empty() || due < m_pending.begin()->first;
        // Equal times keep the order they were asked in.
        m_pending.emplace(
            due, Pending{QPointer<QObject>(context), context != nullptr, std::move(callback)});
        if (first)
            arm();
    }

private:
    struct Pending {
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> callback;
    };

    void arm()
    {
        itimerspec spec{};
        if (!m_pending.empty()) {
            const qint64 due = std::max<qint64>(m_pending.begin()->first, 1);
            spec.it_value.tv_sec = static_cast<time_t>(due / 1'000'000'000);
            spec.it_value.tv_nsec = static_cast<long>(due % 1'000'000'000);
        }
        ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &spec, nullptr);
    }

    void fired()
    {
        quint64 expirations = 0;
        [[maybe_unused]] const auto n = ::read(m_fd, &expirations, sizeof expirations);
        // Only what was due when the timer went off: one asked for by a callback here
        // waits for the next turn of the event loop, as a QTimer's would.
        const qint64 now = monotonicNanoseconds();
        while (!m_pending.empty() && m_pending.begin()->first <= now) {
            Pending due = std::move(m_pending.begin()->second);
            m_pending.erase(m_pending.begin());
            if (due.hasContext && !due.context)
                continue;
            due.callback();
        }
        arm();
    }

    int m_fd;
    QSocketNotifier* m_notifier = nullptr;
    std::multimap<qint64, Pending> m_pending;
};

QtTime::QtTime()
{
    m_elapsed.start();
}

QtTime::~QtTime() = default;

double QtTime::now() const
{
    return static_cast<double>(m_elapsed.nsecsElapsed()) / 1e9;
}

QDateTime QtTime::currentDateTime() const
{
    return QDateTime::currentDateTime();
}

std::unique_ptr<Timer> QtTime::start(double seconds, bool repeating, QObject* context,
                                     std::function<void()> callback)
{
    return std::make_unique<QtTimer>(seconds, repeating, context, std::move(callback));
}

void QtTime::singleShot(double seconds, QObject* context, std::function<void()> callback)
{
    // Made with the application, and gone with it.
    if (seconds > 0 && !m_preciseUnavailable && QCoreApplication::instance()) {
        if (!m_precise) {
            m_precise = PreciseTimers::create();
            m_preciseUnavailable = !m_precise;
        }
        if (m_precise) {
            m_precise->add(seconds, context, std::move(callback));
            return;
        }
    }
    if (context)
        QTimer::singleShot(toMilliseconds(seconds), Qt::PreciseTimer, context, std::move(callback));
    else
        QTimer::singleShot(toMilliseconds(seconds), Qt::PreciseTimer, std::move(callback));
}

} // namespace quillo::platform::x11
