#include "VirtualClock.h"

#include <algorithm>

VirtualTimer::VirtualTimer(VirtualClock& clock) : clock_(clock)
{
    clock_.timers_.push_back(this);
    Rearm();
}

VirtualTimer::~VirtualTimer()
{
    auto& t = clock_.timers_;
    t.erase(std::remove(t.begin(), t.end(), this), t.end());
}

void VirtualTimer::Rearm() { due_ = clock_.now_ + interval_; }

void VirtualTimer::SetInterval(int ms)
{
    interval_ = ms;
    Rearm();
}

void VirtualTimer::SetEnabled(bool on)
{
    if (on != enabled_) {
        enabled_ = on;
        Rearm();
    }
}

VirtualClock::~VirtualClock()
{
    if (&MonotonicClock() == this) InstallMonotonicClock(nullptr);
}

VirtualTimer* VirtualClock::NextDue(std::int64_t limit) const
{
    VirtualTimer* next = nullptr;
    for (VirtualTimer* t : timers_)
        if (t->Armed() && t->due_ <= limit && (!next || t->due_ < next->due_)) next = t;
    return next;
}

void VirtualClock::Advance(std::int64_t ms)
{
    const std::int64_t target = now_ + ms;
    while (VirtualTimer* t = NextDue(target)) {
        now_ = t->due_;
        t->due_ = now_ + t->interval_;
        ++t->ticks_;
        if (t->handler_) t->handler_();
    }
    now_ = target;
}

bool VirtualClock::FireNext(std::int64_t maxMs)
{
    VirtualTimer* t = NextDue(now_ + maxMs);
    if (!t) return false;
    Advance(t->due_ - now_);
    return true;
}
