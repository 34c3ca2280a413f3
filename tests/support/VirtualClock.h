#pragma once
// A virtual clock and timers that fire on it, so link timing is tested exactly
// and without waiting. Timers due at the same moment fire in creation order. While it
// lives, the clock is also the platform's monotonic clock, so what the link layer
// measures is virtual time too.
#include "platform/MonotonicClock.h"
#include "platform/Timer.h"

#include <cstdint>
#include <functional>
#include <vector>

class VirtualClock;

class VirtualTimer final : public ITimer {
public:
    explicit VirtualTimer(VirtualClock& clock);
    ~VirtualTimer() override;
    void SetInterval(int ms) override;
    int Interval() const override { return interval_; }
    void SetEnabled(bool on) override;
    bool Enabled() const override { return enabled_; }
    void SetTickHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

    bool Armed() const { return enabled_ && interval_ > 0; }
    std::int64_t DueAt() const { return due_; }
    int Ticks() const { return ticks_; }

private:
    friend class VirtualClock;
    void Rearm();
    VirtualClock& clock_;
    int interval_ = 1000;
    bool enabled_ = true;
    std::int64_t due_ = 0;
    int ticks_ = 0;
    std::function<void()> handler_;
};

class VirtualClock final : public IMonotonicClock {
public:
    VirtualClock() { InstallMonotonicClock(this); }
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    std::int64_t Now() const { return now_; }
    std::int64_t NowMilliseconds() const override { return now_; }
    // Moves time forward by ms, firing every due tick in time order on the way.
    void Advance(std::int64_t ms);
    // Moves to the next due tick (if any is due within maxMs) and fires it; returns false if none.
    bool FireNext(std::int64_t maxMs = 1'000'000);

private:
    friend class VirtualTimer;
    VirtualTimer* NextDue(std::int64_t limit) const;
    std::int64_t now_ = 0;
    std::vector<VirtualTimer*> timers_;
};
