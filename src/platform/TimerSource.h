#pragma once

#include <functional>
#include <memory>

class QObject;

namespace quillo::platform {

// A scheduled callback. Destroying it cancels it.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// Every delay of the program goes through here, so tests can run them exactly.
// Callbacks run on the main thread and never after `context` is destroyed.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<Timer> start(double seconds, bool repeating, QObject* context,
                                         std::function<void()> callback) = 0;
    // One-shot that nobody needs to cancel.
    virtual void singleShot(double seconds, QObject* context, std::function<void()> callback) = 0;
};

} // namespace quillo::platform
