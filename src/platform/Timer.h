#pragma once
// A repeating UI-thread timer with the semantics the link layer relies on:
// default interval 1000 ms; interval 0 never fires, even while enabled;
// disabling and re-enabling (or setting a new interval) starts the period afresh.
#include <functional>

class ITimer {
public:
    virtual ~ITimer() = default;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;
    // The handler runs on the UI thread at every tick.
    virtual void SetTickHandler(std::function<void()> handler) = 0;
    // Enabled at interval ms with the period started afresh, as disabling, setting the
    // interval and enabling again leave it; a timer may get there more cheaply.
    virtual void Restart(int ms)
    {
        SetEnabled(false);
        SetInterval(ms);
        SetEnabled(true);
    }
};

// A timer that keeps its settings but never ticks: for running the core where no time
// passes (reading a recording, measuring the receive path alone).
class StillTimer final : public ITimer {
public:
    void SetInterval(int ms) override { interval_ = ms; }
    int Interval() const override { return interval_; }
    void SetEnabled(bool on) override { enabled_ = on; }
    bool Enabled() const override { return enabled_; }
    void SetTickHandler(std::function<void()>) override {}

private:
    int interval_ = 1000;
    bool enabled_ = false;
};
