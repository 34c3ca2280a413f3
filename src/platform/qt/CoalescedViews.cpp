#include "platform/qt/CoalescedViews.h"


TRepaintCoalescer::TRepaintCoalescer(ITimer& timer) : timer_(timer)
{
    timer_.SetEnabled(false);
    timer_.SetInterval(REPAINT_MS);
    timer_.SetTickHandler([this] { Release(); });
}

TRepaintCoalescer::~TRepaintCoalescer()
{
    timer_.SetTickHandler(nullptr);
    Release();
}

void TRepaintCoalescer::Touch(QWidget* widget)
{
    // A widget not on show paints nothing anyway.
    if (!widget || !widget->isVisible() || !widget->updatesEnabled()) return;
    widget->setUpdatesEnabled(false);
    held_.emplace_back(widget);
    if (!timer_.Enabled()) timer_.SetEnabled(true);
}

void TRepaintCoalescer::Release()
{
    timer_.SetEnabled(false);
    for (const QPointer<QWidget>& w : held_)
        if (w) w->setUpdatesEnabled(true); // schedules one repaint of the whole widget
    held_.clear();
}
