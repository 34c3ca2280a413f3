#include "platform/qt/QtTimer.h"

#include "platform/Operator.h"

QtTimer::QtTimer(QObject* parent) : QObject(parent)
{
    // Window-message timers are not coarsened; the link's 10 ms and 300 ms periods
    // should not drift by the 5 % a coarse timer allows.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &QtTimer::Tick);
    Rearm();
}

void QtTimer::SetInterval(int ms)
{
    interval_ = ms;
    Rearm();
}

void QtTimer::SetEnabled(bool on)
{
    if (on == enabled_) return;
    enabled_ = on;
    Rearm();
}

// Starts the period afresh, or silences the timer when disabled or at interval 0
// (a QTimer at 0 would fire on every pass of the event loop).
void QtTimer::Rearm()
{
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

void QtTimer::Tick()
{
    if (handler_) RunHandler(handler_);
}
