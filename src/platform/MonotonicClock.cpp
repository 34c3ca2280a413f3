#include "platform/MonotonicClock.h"

#include <chrono>

namespace {
class SteadyClock final : public IMonotonicClock {
public:
    std::int64_t NowMilliseconds() const override
    {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
};
SteadyClock steadyClock;
IMonotonicClock* installedClock = &steadyClock;
} // namespace

IMonotonicClock& MonotonicClock() { return *installedClock; }

void InstallMonotonicClock(IMonotonicClock* clock) { installedClock = clock ? clock : &steadyClock; }
