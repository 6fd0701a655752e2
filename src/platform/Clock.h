#pragma once

#include <QDateTime>

namespace quillo::platform {

// Time as the program reads it; tests drive a fake one.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale: only differences mean anything.
    virtual double now() const = 0;
    // Local wall-clock time, for file names.
    virtual QDateTime currentDateTime() const = 0;
};

} // namespace quillo::platform
