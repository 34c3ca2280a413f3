#pragma once
// Holds back the painting of the widgets the receive path writes into, so a stream of
// messages (80 a second and more) repaints them once per tick rather than once per
// message. Their contents change at once; only the painting waits.
#include "platform/Timer.h"
#include "platform/Views.h"

#include <QPointer>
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

class TCoalescedRxList final : public IRxList {
public:
    TCoalescedRxList(IRxList* inner, QWidget* widget, TRepaintCoalescer& coalescer)
        : inner_(inner), widget_(widget), coalescer_(coalescer) {}
    void AddLine(std::string_view text) override;

private:
    IRxList* inner_;
    QWidget* widget_;
    TRepaintCoalescer& coalescer_;
};

class TCoalescedMonitor final : public IMonitorView {
public:
    TCoalescedMonitor(IMonitorView* inner, QWidget* list, TRepaintCoalescer& coalescer)
        : inner_(inner), list_(list), coalescer_(coalescer) {}
    void AddLine(std::string_view text) override;
    void SetLinkState(std::string_view text) override { inner_->SetLinkState(text); }

private:
    IMonitorView* inner_;
    QWidget* list_;
    TRepaintCoalescer& coalescer_;
};

class TCoalescedGrid final : public IDefinitionGrid {
public:
    TCoalescedGrid(IDefinitionGrid* inner, QWidget* widget, TRepaintCoalescer& coalescer)
        : inner_(inner), widget_(widget), coalescer_(coalescer) {}
    int RowCount() const override { return inner_->RowCount(); }
    void SetCell(int col, int row, std::string_view text) override;
    void SetCurrentCell(int col, int row) override;

private:
    IDefinitionGrid* inner_;
    QWidget* widget_;
    TRepaintCoalescer& coalescer_;
};
