#include "platform/qt/CoalescedViews.h"

#include "platform/MonotonicClock.h"
#include "platform/qt/Latin1.h"

#include <QAbstractEventDispatcher>
#include <QItemSelectionModel>

#include <algorithm>


TRepaintCoalescer::TRepaintCoalescer(ITimer& timer) : timer_(timer)
{
    timer_.SetEnabled(false);
    timer_.SetInterval(REPAINT_MS);
    timer_.SetTickHandler([this] { Release(); });
    // The event loop has handled all it had (the port's bytes among them) and waits for more.
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance())
        idle_ = QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, [this] { ReleaseIfDueSoon(); });
}

TRepaintCoalescer::~TRepaintCoalescer()
{
    QObject::disconnect(idle_);
    timer_.SetTickHandler(nullptr);
    Release();
}

void TRepaintCoalescer::ReleaseIfDueSoon()
{
    // A tick holds up bytes that come meanwhile: one due shortly comes just after the last
    // bytes were handled, when the next are furthest away. Not at once: what was just
    // written to a pseudo-terminal reaches its far end once this thread lets the CPU go.
    if (!timer_.Enabled()) return;
    const std::int64_t now = MonotonicClock().NowMilliseconds();
    if (now < dueAt_ - IDLE_EARLY_MS || dueAt_ - now <= IDLE_PAUSE_MS) return;
    dueAt_ = now + IDLE_PAUSE_MS;
    timer_.SetInterval(IDLE_PAUSE_MS);
}

void TRepaintCoalescer::Touch(QWidget* widget)
{
    // A widget not on show paints nothing anyway.
    if (!widget || !widget->isVisible() || !widget->updatesEnabled()) return;
    widget->setUpdatesEnabled(false);
    held_.emplace_back(widget);
    Arm();
}

void TRepaintCoalescer::Defer(TLineListBox* list)
{
    // A hidden list shows its lines when it is shown.
    if (!list || !list->isVisible()) return;
    for (const QPointer<TLineListBox>& d : deferred_)
        if (d == list) return;
    deferred_.emplace_back(list);
    Arm();
}

void TRepaintCoalescer::Arm()
{
    if (timer_.Enabled()) return;
    // Each tick paints from a cold start (most of its cost): while lines stream, fewer
    // ticks, each showing more; after a pause the first change shows as soon as before.
    const std::int64_t now = MonotonicClock().NowMilliseconds();
    const std::int64_t since = now - lastTick_;
    const bool streaming = ticked_ && since >= 0 && since < STREAM_REPAINT_MS;
    const int wait = streaming ? std::max(REPAINT_MS, static_cast<int>(STREAM_REPAINT_MS - since)) : REPAINT_MS;
    dueAt_ = now + wait;
    timer_.SetInterval(wait);
    timer_.SetEnabled(true);
}

void TRepaintCoalescer::Release()
{
    timer_.SetEnabled(false);
    ticked_ = true;
    lastTick_ = MonotonicClock().NowMilliseconds();
    // Taken first: publishing runs handlers that may defer again.
    std::vector<QPointer<TLineListBox>> lists;
    lists.swap(deferred_);
    for (const QPointer<TLineListBox>& list : lists)
        if (list) list->Publish();
    for (const QPointer<QWidget>& w : held_)
        if (w) w->setUpdatesEnabled(true); // schedules one repaint of the whole widget
    held_.clear();
}

void TCoalescedRxList::AddLine(std::string_view text)
{
    list_->AddLineLater(text);
    coalescer_.Defer(list_);
}

TCoalescedGrid::TCoalescedGrid(IDefinitionGrid* inner, QTableWidget* grid, TRepaintCoalescer& coalescer)
    : TCoalesced(inner, grid, coalescer), grid_(grid), rows_(grid->rowCount()), cols_(grid->columnCount())
{
    shown_.resize(static_cast<std::size_t>(rows_ * cols_));
    for (int row = 0; row < rows_; ++row)
        for (int col = 0; col < cols_; ++col)
            if (const QTableWidgetItem* cell = grid->item(row, col))
                shown_[static_cast<std::size_t>(row * cols_ + col)] = ToLatin1(cell->text());
    auto forget = [this] {
        if (!settingCurrent_) currentCol_ = currentRow_ = -1;
    };
    currentMoved_ = QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, grid, forget);
    selectionMoved_ = QObject::connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, grid, forget);
}

TCoalescedGrid::~TCoalescedGrid()
{
    QObject::disconnect(currentMoved_);
    QObject::disconnect(selectionMoved_);
}

void TCoalescedGrid::SetCell(int col, int row, std::string_view text)
{
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) {
        inner_->SetCell(col, row, text);
        return;
    }
    std::string& shown = shown_[static_cast<std::size_t>(row * cols_ + col)];
    if (shown == text) return;
    shown.assign(text);
    Changing().SetCell(col, row, text);
}

void TCoalescedGrid::SetCurrentCell(int col, int row)
{
    if (col == currentCol_ && row == currentRow_) return;
    // Setting the current cell also makes it the whole selection.
    const QList<QTableWidgetSelectionRange> ranges = grid_->selectedRanges();
    const bool already = grid_->currentRow() == row && grid_->currentColumn() == col && ranges.size() == 1 &&
                         ranges[0].topRow() == row && ranges[0].bottomRow() == row && ranges[0].leftColumn() == col &&
                         ranges[0].rightColumn() == col;
    settingCurrent_ = true;
    if (already)
        inner_->SetCurrentCell(col, row);
    else
        Changing().SetCurrentCell(col, row);
    settingCurrent_ = false;
    const bool inGrid = row >= 0 && row < rows_ && col >= 0 && col < cols_;
    currentCol_ = inGrid ? col : -1;
    currentRow_ = inGrid ? row : -1;
}
