#pragma once
// Holds back the painting of the widgets the receive path writes into, so a stream of
// messages (80 a second and more) repaints them once per tick rather than once per
// message. Their contents change at once; only the painting waits.
#include "platform/Timer.h"
#include "platform/Views.h"

#include <QPointer>
#include <QTableWidget>
#include <QWidget>

#include <vector>

class TRepaintCoalescer {
public:
    static constexpr int REPAINT_MS = 50;
    // timer: a free timer the coalescer drives (interval REPAINT_MS while painting is held).
    explicit TRepaintCoalescer(ITimer& timer);
    ~TRepaintCoalescer();
    TRepaintCoalescer(const TRepaintCoalescer&) = delete;
    TRepaintCoalescer& operator=(const TRepaintCoalescer&) = delete;

    // widget is about to change: it paints again at the next tick.
    void Touch(QWidget* widget);
    // Paints everything held back now.
    void Release();

private:
    ITimer& timer_;
    std::vector<QPointer<QWidget>> held_;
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

class TCoalescedRxList final : public TCoalesced<IRxList> {
public:
    using TCoalesced::TCoalesced;
    void AddLine(std::string_view text) override { Changing().AddLine(text); }
};

class TCoalescedMonitor final : public TCoalesced<IMonitorView> {
public:
    using TCoalesced::TCoalesced;
    void AddLine(std::string_view text) override { Changing().AddLine(text); }
    void SetLinkState(std::string_view text) override { inner_->SetLinkState(text); }
};

// Each message writes every cell again; a grid showing those texts already is not held
// back, so it costs no repaint of the whole grid.
class TCoalescedGrid final : public TCoalesced<IDefinitionGrid> {
public:
    TCoalescedGrid(IDefinitionGrid* inner, QTableWidget* grid, TRepaintCoalescer& coalescer)
        : TCoalesced(inner, grid, coalescer), grid_(grid) {}
    int RowCount() const override { return inner_->RowCount(); }
    void SetCell(int col, int row, std::string_view text) override;
    void SetCurrentCell(int col, int row) override;

private:
    QTableWidget* grid_;
};
