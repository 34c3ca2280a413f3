#pragma once
// The wall clock, for stamping recorded frames: microseconds since 1970-01-01 UTC.
// The system clock stands in until another is installed; tests install a virtual one.
#include <cstdint>

class IWallClock {
public:
    virtual ~IWallClock() = default;
    virtual std::uint64_t NowMicroseconds() const = 0;
};

IWallClock& WallClock();
// Null puts the system clock back.
void InstallWallClock(IWallClock* clock);
