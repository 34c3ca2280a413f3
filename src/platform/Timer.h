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
};
