#pragma once
// Shared set-up for the terminal window tests: process-start state for every core
// module, a recording operator, an MDI host with a status bar, and the queue read back.
#include "shell/CoreState.h"
#include "Doubles.h"
#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"
#include "shell/MainForm.h"
#include "trunk/Txfunc_unit.h"

#include <QAbstractButton>
#include "platform/qt/LineListBox.h"
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>

#include <gmock/gmock.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline void ResetCore()
{
    ResetCoreState();
    InstallViews(ViewSet{});
}

// Every message waiting in TxQueue, count byte first, oldest first.
inline std::vector<Bytes> TakeQueued()
{
    std::vector<Bytes> out;
    std::uint8_t m[256];
    while (TakeNextMessage(m)) out.emplace_back(m, m + 1 + m[0]);
    return out;
}

// The main window's part in the tests: an MDI frame whose status bar shows hints.
struct MdiHost {
    MdiHost()
    {
        window.setCentralWidget(area);
        window.statusBar();
        window.resize(900, 600);
    }
    QMdiSubWindow* Add(QWidget* form)
    {
        QMdiSubWindow* sub = area->addSubWindow(form);
        window.show();
        sub->show();
        return sub;
    }
    QString StatusText() const { return window.statusBar()->currentMessage(); }
    QMainWindow window;
    QMdiArea* area = new QMdiArea;
};

inline constexpr const char* PLEASE_INITIALISE =
    "Please Initialise Communication Link to Mobile.           \n\n    Press the \"Start\" button.           \n"
    "    Press the \"Initialise\" button.           \n    ";

// A terminal window under test with a clean core around it. Form names itself in
// *Global at creation; the window's own views go in through InstallTerminalViews.
template <class Form, Form** Global>
class TerminalWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ResetCore(); }
    void TearDown() override
    {
        InstallViews(ViewSet{});
        form.reset();
        ResetCore();
    }

    virtual void InstallTerminalViews(ViewSet& views) = 0;

    // Creates the window as start-up does, with whatever settings the test has put in place.
    Form& Create()
    {
        form = std::make_unique<Form>();
        *Global = form.get();
        ViewSet views;
        InstallTerminalViews(views);
        views.lamps = &lamps;
        InstallViews(views);
        return *form;
    }

    Form& CreateShown()
    {
        Create();
        host.Add(form.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host.window));
        return *form;
    }

    InstalledOperator op;
    RecordingLamps lamps;
    MdiHost host;
    std::unique_ptr<Form> form;
};

inline void ClickListRow(TLineListBox* list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->RowRect(row).center());
}

// The next control after w that the Tab key stops on.
inline QWidget* NextTabStop(QWidget* w)
{
    do w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible());
    return w;
}

// The pointer enters a control, as the framework reports it.
inline void Hover(QWidget* w)
{
    const QPointF local(1, 1);
    QEnterEvent enter(local, w->mapTo(w->window(), local), w->mapToGlobal(local));
    QCoreApplication::sendEvent(w, &enter);
}

inline QString AccessibleName(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Captions of labels, buttons and group boxes under root that do not fit their widget.
inline QStringList ClippedCaptions(QWidget* root)
{
    QStringList clipped;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->sizeHint().width() > label->width() || label->sizeHint().height() > label->height())
            clipped << label->objectName();
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        // Push buttons centre their caption; radio buttons need the indicator as well.
        const bool fits = qobject_cast<QPushButton*>(button)
            ? button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width()
            : button->sizeHint().width() <= button->width();
        if (!fits || button->fontMetrics().height() > button->height()) clipped << button->objectName();
    }
    for (QGroupBox* group : root->findChildren<QGroupBox*>())
        if (group->fontMetrics().horizontalAdvance(group->title()) + 16 > group->width()) clipped << group->objectName();
    return clipped;
}
