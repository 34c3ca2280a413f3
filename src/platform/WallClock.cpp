#include "platform/WallClock.h"

#include <chrono>

namespace {
class SystemWallClock final : public IWallClock {
public:
    std::uint64_t NowMicroseconds() const override
    {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    }
};
SystemWallClock systemClock;
IWallClock* installedClock = &systemClock;
} // namespace

IWallClock& WallClock() { return *installedClock; }

void InstallWallClock(IWallClock* clock) { installedClock = clock ? clock : &systemClock; }
