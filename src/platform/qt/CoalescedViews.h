#pragma once
// Holds back the painting of the widgets the receive path writes into, so a stream of
// messages (thousands a second) repaints them once per tick rather than once per
// message. Their contents change at once; the grids' painting waits, and the lists show
// their new lines, and select the newest, at the tick. A change after a quiet spell shows
// REPAINT_MS later; while changes keep coming, the ticks are STREAM_REPAINT_MS apart. A tick
// due within IDLE_EARLY_MS comes IDLE_PAUSE_MS after the event loop has nothing left to handle.
#include "platform/Timer.h"
#include "platform/Views.h"
#include "platform/qt/LineListBox.h"

#include <QPointer>
#include <QTableWidget>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class TRepaintCoalescer {
public:
    static constexpr int REPAINT_MS = 50;
    static constexpr int STREAM_REPAINT_MS = 100;
    static constexpr int IDLE_EARLY_MS = 25;
    static constexpr int IDLE_PAUSE_MS = 2;
    // timer: a free timer the coalescer drives (enabled while painting is held).
    explicit TRepaintCoalescer(ITimer& timer);
    ~TRepaintCoalescer();
    TRepaintCoalescer(const TRepaintCoalescer&) = delete;
    TRepaintCoalescer& operator=(const TRepaintCoalescer&) = delete;

    // widget is about to change: it paints again at the next tick.
    void Touch(QWidget* widget);
    // list has lines to show: it publishes them at the next tick (a hidden one on show).
    void Defer(TLineListBox* list);
    // Shows and paints everything held back now.
    void Release();

private:
    // Starts the wait for the next tick, unless it runs already.
    void Arm();
    void ReleaseIfDueSoon();

    ITimer& timer_;
    bool ticked_ = false;
    std::int64_t lastTick_ = 0, dueAt_ = 0; // on the monotonic clock
    QMetaObject::Connection idle_;
    std::vector<QPointer<QWidget>> held_;
    std::vector<QPointer<TLineListBox>> deferred_;
};

// A view over inner whose widget is held back by the coalescer before each change.
template <typename View>
class TCoalesced : public View {
public:
    TCoalesced(View* inner, QWidget* widget, TRepaintCoalescer& coalescer)
        : inner_(inner), widget_(widget), coalescer_(coalescer) {}

protected:
    // The inner view, for a change: its widget paints again at the next tick.
    View& Changing()
    {
        coalescer_.Touch(widget_);
        return *inner_;
    }
    View* inner_;

private:
    QWidget* widget_;
    TRepaintCoalescer& coalescer_;
};

// A receive list whose lines are shown at the next tick.
class TCoalescedRxList final : public IRxList {
public:
    TCoalescedRxList(TLineListBox* list, TRepaintCoalescer& coalescer) : list_(list), coalescer_(coalescer) {}
    void AddLine(std::string_view text) override;

private:
    TLineListBox* list_;
    TRepaintCoalescer& coalescer_;
};

// The monitor with its trace lines shown at the next tick; the link state at once.
class TCoalescedMonitor final : public IMonitorView {
public:
    TCoalescedMonitor(IMonitorView* inner, TLineListBox* list, TRepaintCoalescer& coalescer)
        : inner_(inner), lines_(list, coalescer)
    {
    }
    void AddLine(std::string_view text) override { lines_.AddLine(text); }
    void SetLinkState(std::string_view text) override { inner_->SetLinkState(text); }

private:
    IMonitorView* inner_;
    TCoalescedRxList lines_;
};

// Each message writes every cell again; a grid showing those texts already is not held
// back, so it costs no repaint of the whole grid. What each cell shows is kept here too, so
// a cell written with its own text costs one comparison. Only this view writes the cells.
class TCoalescedGrid final : public TCoalesced<IDefinitionGrid> {
public:
    TCoalescedGrid(IDefinitionGrid* inner, QTableWidget* grid, TRepaintCoalescer& coalescer);
    ~TCoalescedGrid() override;
    TCoalescedGrid(const TCoalescedGrid&) = delete;
    TCoalescedGrid& operator=(const TCoalescedGrid&) = delete;
    int RowCount() const override { return inner_->RowCount(); }
    void SetCell(int col, int row, std::string_view text) override;
    void SetCurrentCell(int col, int row) override;

private:
    QTableWidget* grid_;
    const int rows_, cols_; // the grid's, fixed when it is made
    std::vector<std::string> shown_; // row by row
    // The cell this view last made current and the whole selection, until anything else
    // (the operator) moves the current cell or the selection; -1 when not known.
    int currentCol_ = -1, currentRow_ = -1;
    bool settingCurrent_ = false;
    QMetaObject::Connection currentMoved_, selectionMoved_;
};
