#pragma once
// ITimer over a precise QTimer on the UI thread.
#include "platform/Timer.h"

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

    // Whether the underlying QTimer runs: enabled with a non-zero interval.
    bool Ticking() const { return timer_.isActive(); }
    // Milliseconds left of the running period; -1 when not ticking.
    int RemainingMs() const { return timer_.remainingTime(); }

private:
    void Rearm();
    void Tick();

    QTimer timer_;
    int interval_ = 1000;
    bool enabled_ = true;
    std::function<void()> handler_;
};
