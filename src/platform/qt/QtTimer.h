#pragma once
// ITimer over a precise QTimer on the UI thread.
#include "platform/Timer.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

class QtTimer final : public QObject, public ITimer {
    Q_OBJECT
public:
    explicit QtTimer(QObject* parent = nullptr);
    void SetInterval(int ms) override;
    int Interval() const override { return interval_; }
    void SetEnabled(bool on) override;
    bool Enabled() const override { return enabled_; }
    void SetTickHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    // The link restarts its timers for every frame. A running QTimer that times out no
    // later than the new tick is left running and only the tick's deadline moves, instead
    // of unregistering the QTimer and registering it again.
    void Restart(int ms) override;

    // Whether the underlying QTimer runs: enabled with a non-zero interval.
    bool Ticking() const { return timer_.isActive(); }
    // Milliseconds left until the next tick; -1 when not ticking.
    int RemainingMs() const;

private:
    void Rearm();
    void Fire();

    QTimer timer_;
    int interval_ = 1000;
    bool enabled_ = true;
    // Set when a restart moved the tick past the QTimer's next timeout: the tick waits for
    // deadline_, the QTimer started again for the time left whenever it times out before.
    bool moved_ = false;
    QDeadlineTimer deadline_;
    bool inTick_ = false;
    std::function<void()> handler_;
};
