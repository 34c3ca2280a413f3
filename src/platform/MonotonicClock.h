#pragma once
// Elapsed time for the link layer's round-trip measurements: milliseconds on a clock that
// never goes back. The system's steady clock stands in until another is installed; tests
// install their virtual clock, so that the link measures the time its timers run on.
#include <cstdint>

class IMonotonicClock {
public:
    virtual ~IMonotonicClock() = default;
    virtual std::int64_t NowMilliseconds() const = 0;
};

IMonotonicClock& MonotonicClock();
// Null puts the steady clock back.
void InstallMonotonicClock(IMonotonicClock* clock);
