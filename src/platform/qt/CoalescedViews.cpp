#include "platform/qt/CoalescedViews.h"

#include "platform/qt/Latin1.h"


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

void TCoalescedGrid::SetCell(int col, int row, std::string_view text)
{
    const QTableWidgetItem* cell = grid_->item(row, col);
    if (cell && cell->text() == FromLatin1(text))
        inner_->SetCell(col, row, text);
    else
        Changing().SetCell(col, row, text);
}

void TCoalescedGrid::SetCurrentCell(int col, int row)
{
    // Setting the current cell also makes it the whole selection.
    const QList<QTableWidgetSelectionRange> ranges = grid_->selectedRanges();
    const bool already = grid_->currentRow() == row && grid_->currentColumn() == col && ranges.size() == 1 &&
                         ranges[0].topRow() == row && ranges[0].bottomRow() == row && ranges[0].leftColumn() == col &&
                         ranges[0].rightColumn() == col;
    if (already)
        inner_->SetCurrentCell(col, row);
    else
        Changing().SetCurrentCell(col, row);
}
