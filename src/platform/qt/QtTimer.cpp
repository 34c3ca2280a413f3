#include "platform/qt/QtTimer.h"

#include "platform/Operator.h"

QtTimer::QtTimer(QObject* parent) : QObject(parent)
{
    // Window-message timers are not coarsened; the link's 10 ms and 300 ms periods
    // should not drift by the 5 % a coarse timer allows.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &QtTimer::Fire);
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

void QtTimer::Restart(int ms)
{
    enabled_ = true;
    interval_ = ms;
    // A QTimer running at a period no longer than ms times out at or before the new tick.
    // In its own tick its next timeout is a whole period away, just short of the new
    // tick: moving the deadline would only make it time out once more.
    if (ms > 0 && timer_.isActive() && timer_.interval() <= ms && !inTick_) {
        deadline_ = QDeadlineTimer(ms, Qt::PreciseTimer);
        moved_ = true;
        return;
    }
    Rearm();
}

int QtTimer::RemainingMs() const
{
    if (!timer_.isActive()) return -1;
    return moved_ ? static_cast<int>(deadline_.remainingTime()) : timer_.remainingTime();
}

// Starts the period afresh, or silences the timer when disabled or at interval 0
// (a QTimer at 0 would fire on every pass of the event loop).
void QtTimer::Rearm()
{
    moved_ = false;
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

void QtTimer::Fire()
{
    if (moved_) {
        const qint64 leftNs = deadline_.remainingTimeNSecs();
        if (leftNs > 0) {
            // Restarted since the QTimer was: the rest of the period, in whole milliseconds
            // so that the tick never comes before its deadline.
            timer_.start(static_cast<int>((leftNs + 999'999) / 1'000'000));
            return;
        }
        // Whole periods again from this tick, as from a restart's first tick.
        moved_ = false;
        timer_.start(interval_);
    }
    const bool outer = inTick_; // a handler's nested event loop may tick it again
    inTick_ = true;
    if (handler_) RunHandler(handler_);
    inTick_ = outer;
}
