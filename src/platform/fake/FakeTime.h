#pragma once

#include "platform/Clock.h"
#include "platform/TimerSource.h"

#include <QPointer>

#include <algorithm>
#include <map>
#include <memory>

namespace quillo::platform::fake {

// A clock that stands still until a test advances it, and timers that fire only then,
// in due order, each at its exact due time (or a set lateness after it).
class FakeTime final : public Clock, public TimerSource {
public:
    FakeTime();
    ~FakeTime() override;

    double now() const override { return m_now; }
    QDateTime currentDateTime() const override;
    std::unique_ptr<Timer> start(double seconds, bool repeating, QObject* context,
                                 std::function<void()> callback) override;
    void singleShot(double seconds, QObject* context, std::function<void()> callback) override;

    // Moves time forward by `seconds`, firing every timer that falls due on the way.
    void advance(double seconds);
    void setDateTime(const QDateTime& base) { m_base = base; }
    // From now on each timer runs `seconds` after it falls due, as under a busy event loop
    // or with timers of whole milliseconds.
    void setLateness(double seconds) { m_lateness = std::max(seconds, 0.0); }

    int activeTimerCount() const;
    int activeRepeatingTimerCount() const;
    // Delay (from now) of the next due timer, if any.
    std::optional<double> nextDueIn() const;

    struct Entry;

private:
    friend class FakeTimer;
    std::shared_ptr<Entry> schedule(double seconds, bool repeating, QObject* context,
                                    std::function<void()> callback);
    void remove(uint64_t id);

    double m_now = 1000.0;
    double m_lateness = 0;
    QDateTime m_base;
    uint64_t m_nextId = 1;
    std::map<uint64_t, std::shared_ptr<Entry>> m_entries;
};

} // namespace quillo::platform::fake
