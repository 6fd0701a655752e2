/*
 * Runs timers on a simulated clock that moves only inside advance(). Both start() and singleShot()
 * put an Entry into a map through schedule(), and advance() picks the due entries one by one, sets
 * the clock to each and runs its callback. An Entry is shared between the map and the FakeTimer
 * handed out, so either side can end it and the other sees that through `active`.
 */
#include "FakeTime.h"

#include <QObject>

#include <cmath>
#include <limits>

namespace quillo::platform::fake {

struct FakeTime::Entry {
    uint64_t id = 0;
    double due = 0;
    double interval = 0;
    bool repeating = false;
    // Tells a timer that never had a context from one whose context was destroyed; the QPointer is
    // null in both cases.
    bool hasContext = false;
    QPointer<QObject> context;
    std::function<void()> callback;
    bool active = true;
};

class FakeTimer final : public Timer {
public:
    FakeTimer(FakeTime* time, std::shared_ptr<FakeTime::Entry> entry)
        : m_time(time), m_entry(std::move(entry))
    {
    }
    ~FakeTimer() override { cancel(); }
    void cancel() override
    {
        // Makes a second cancel() harmless, and keeps m_time untouched once the FakeTime is gone.
        if (m_entry->active) {
            m_entry->active = false;
            m_time->remove(m_entry->id);
        }
    }
    bool isActive() const override { return m_entry->active; }

private:
    FakeTime* m_time;
    std::shared_ptr<FakeTime::Entry> m_entry;
};

FakeTime::FakeTime() : m_base(QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53)))
{
}

FakeTime::~FakeTime()
{
    // Timers may outlive the clock: marked inactive, they no longer call remove() on it.
    for (auto& [id, entry] : m_entries)
        entry->active = false;
}

QDateTime FakeTime::currentDateTime() const
{
    // The base date belongs to m_now = 1000, the starting value: at 1001.5 the result is the base
    // plus 1500 ms.
    return m_base.addMSecs(static_cast<qint64>(std::llround((m_now - 1000.0) * 1000.0)));
}

std::shared_ptr<FakeTime::Entry>
FakeTime::schedule(double seconds, bool repeating, QObject* context, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    entry->id = m_nextId++;
    entry->due = m_now + std::max(seconds, 0.0);
    // Never zero, or a repeating timer would stay due at the same moment and advance() would not
    // end.
    entry->interval = std::max(seconds, 1e-6);
    entry->repeating = repeating;
    entry->hasContext = context != nullptr;
    entry->context = context;
    entry->callback = std::move(callback);
    m_entries[entry->id] = entry;
    return entry;
}

std::unique_ptr<Timer> FakeTime::start(double seconds, bool repeating, QObject* context,
                                       std::function<void()> callback)
{
    return std::make_unique<FakeTimer>(this,
                                       schedule(seconds, repeating, context, std::move(callback)));
}

void FakeTime::singleShot(double seconds, QObject* context, std::function<void()> callback)
{
    schedule(seconds, false, context, std::move(callback));
}

void FakeTime::remove(uint64_t id)
{
    m_entries.erase(id);
}

void FakeTime::advance(double seconds)
{
    const double target = m_now + std::max(seconds, 0.0);
    // Small tolerance so that 0.05 after 0.05 steps lands on time despite rounding.
    constexpr double epsilon = 1e-9;
    for (;;) {
        std::shared_ptr<Entry> next;
        for (auto& [id, entry] : m_entries) {
            // Searched afresh each round, since a callback may add or remove timers. With equal
            // due times the lower id wins, so the older timer fires first.
            if (entry->due + m_lateness <= target + epsilon && (!next || entry->due < next->due))
                next = entry;
        }
        if (!next)
            break;
        m_now = std::max(m_now, next->due + m_lateness);
        if (next->hasContext && !next->context) {
            next->active = false;
            m_entries.erase(next->id);
            continue;
        }
        if (next->repeating) {
            // Rescheduled or ended before the callback runs, so the callback sees the timer's new
            // state. Counting from the due time keeps lateness from adding up.
            next->due += next->interval;
        } else {
            next->active = false;
            m_entries.erase(next->id);
        }
        auto callback = next->callback; // the callback may cancel its own timer
        callback();
    }
    m_now = target;
}

int FakeTime::activeTimerCount() const
{
    int n = 0;
    // Entries of a destroyed context stay in the map until they fall due, so they are left out
    // here.
    for (const auto& [id, entry] : m_entries)
        n += (!entry->hasContext || entry->context) ? 1 : 0;
    return n;
}

int FakeTime::activeRepeatingTimerCount() const
{
    int n = 0;
    for (const auto& [id, entry] : m_entries)
        n += (entry->repeating && (!entry->hasContext || entry->context)) ? 1 : 0;
    return n;
}

std::optional<double> FakeTime::nextDueIn() const
{
    std::optional<double> best;
    for (const auto& [id, entry] : m_entries) {
        if (entry->hasContext && !entry->context)
            continue;
        // Lateness is not included: a timer held back by it gives a negative delay.
        if (!best || entry->due - m_now < *best)
            best = entry->due - m_now;
    }
    return best;
}

} // namespace quillo::platform::fake
