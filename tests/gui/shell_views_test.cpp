// The views as the program installs them: receive lists and grids that take their
// contents at once and repaint once per tick; the serial port's callbacks.
#include "shell_fixture.h"

#include "link/MON_Form.h"
#include "platform/qt/SystemSerialPort.h"

#include "platform/qt/LineListBox.h"
#include <QAbstractEventDispatcher>
#include <QTableWidget>

using ::testing::ElementsAre;

class ProgramViewsTest : public ShellFixture {};

TEST_F(ProgramViewsTest, ReceiveListTakesTheLineAtOnceAndShowsItAtTheNextTick)
{
    Create();
    form->BringTerminalToFront(0);
    TLineListBox* list = cfg->CFG_ListBox_RxCmds;
    ASSERT_TRUE(list->isVisible());
    AddTrunkRxLine("43   SDM: HELLO");
    EXPECT_EQ(list->LineCount(), 1);
    EXPECT_EQ(list->LineText(0), QStringLiteral("43   SDM: HELLO"));
    EXPECT_EQ(list->model()->rowCount(), 0); // what the view shows waits for the tick
    AddTrunkRxLine("43   SDM: AGAIN");
    clock.Advance(TRepaintCoalescer::REPAINT_MS - 1);
    EXPECT_EQ(list->model()->rowCount(), 0);
    clock.Advance(1);
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->CurrentRow(), 1);
    EXPECT_EQ(list->CurrentText(), QStringLiteral("43   SDM: AGAIN"));
    EXPECT_FALSE(repaintTimer.Enabled()); // idle until the next line
}

TEST_F(ProgramViewsTest, WhileLinesStreamTheTicksComeLessOftenAndAfterAPauseAsSoonAsBefore)
{
    Create();
    form->BringTerminalToFront(0);
    TLineListBox* list = cfg->CFG_ListBox_RxCmds;
    ASSERT_TRUE(list->isVisible());
    auto shown = [&] { return list->model()->rowCount(); };
    AddTrunkRxLine("1");
    clock.Advance(TRepaintCoalescer::REPAINT_MS);
    ASSERT_EQ(shown(), 1);
    // Lines on the heels of a tick: the next tick comes STREAM_REPAINT_MS after it.
    constexpr int gap = 20;
    clock.Advance(gap);
    AddTrunkRxLine("2");
    clock.Advance(TRepaintCoalescer::STREAM_REPAINT_MS - gap - 1);
    AddTrunkRxLine("3");
    EXPECT_EQ(shown(), 1);
    clock.Advance(1);
    EXPECT_EQ(shown(), 3);
    EXPECT_EQ(list->CurrentText(), QStringLiteral("3"));
    // Late in that spell a line still waits REPAINT_MS, no less.
    clock.Advance(TRepaintCoalescer::STREAM_REPAINT_MS - 10);
    AddTrunkRxLine("4");
    clock.Advance(TRepaintCoalescer::REPAINT_MS - 1);
    EXPECT_EQ(shown(), 3);
    clock.Advance(1);
    EXPECT_EQ(shown(), 4);
    // After a pause, a line shows REPAINT_MS later, as the first one did.
    clock.Advance(TRepaintCoalescer::STREAM_REPAINT_MS);
    AddTrunkRxLine("5");
    clock.Advance(TRepaintCoalescer::REPAINT_MS - 1);
    EXPECT_EQ(shown(), 4);
    clock.Advance(1);
    EXPECT_EQ(shown(), 5);
    EXPECT_EQ(list->CurrentText(), QStringLiteral("5"));
    EXPECT_FALSE(repaintTimer.Enabled());
}

TEST_F(ProgramViewsTest, GridCellsChangeAtOnce)
{
    WriteSettings(0, 0, 1, 0);
    Create();
    form->BringTerminalToFront(0);
    Views().trunkGrid->SetCell(1, 0, "Numbering Information");
    EXPECT_EQ(cfg->CFG_StrGrid_CmdDefinition->item(0, 1)->text(), QStringLiteral("Numbering Information"));
    clock.Advance(TRepaintCoalescer::REPAINT_MS);
    EXPECT_TRUE(cfg->CFG_StrGrid_CmdDefinition->updatesEnabled());
}

TEST_F(ProgramViewsTest, GridShowingTheTextAlreadyIsNotHeldBack)
{
    WriteSettings(0, 0, 1, 0);
    Create();
    form->BringTerminalToFront(0);
    QTableWidget* grid = cfg->CFG_StrGrid_CmdDefinition;
    ASSERT_TRUE(grid->isVisible());
    IDefinitionGrid* view = Views().trunkGrid;
    view->SetCell(1, 0, "Numbering Information");
    view->SetCurrentCell(0, 0);
    clock.Advance(TRepaintCoalescer::REPAINT_MS);
    ASSERT_TRUE(grid->updatesEnabled());

    view->SetCell(1, 0, "Numbering Information");
    view->SetCurrentCell(0, 0);
    EXPECT_TRUE(grid->updatesEnabled());
    EXPECT_FALSE(repaintTimer.Enabled());

    view->SetCell(1, 0, "Status");
    EXPECT_FALSE(grid->updatesEnabled());
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Status"));
    clock.Advance(TRepaintCoalescer::REPAINT_MS);

    // The operator's wider selection around the current cell is a change: it shrinks to the cell.
    grid->setRangeSelected(QTableWidgetSelectionRange(0, 0, 2, 1), true);
    view->SetCurrentCell(0, 0);
    EXPECT_FALSE(grid->updatesEnabled());
    ASSERT_EQ(grid->selectedRanges().size(), 1);
    EXPECT_EQ(grid->selectedRanges()[0].rowCount(), 1);
    EXPECT_EQ(grid->selectedRanges()[0].columnCount(), 1);
}

TEST_F(ProgramViewsTest, MonitorListTakesTheLineAtOnceAndShowsItAtTheNextTick)
{
    Create();
    monitor->show();
    TLineListBox* list = monitor->MON_ListBox_CommsMsg;
    ASSERT_TRUE(list->isVisible());
    AddMonitorLine("16 10 02 ");
    EXPECT_EQ(list->LineCount(), 1);
    EXPECT_EQ(list->model()->rowCount(), 0);
    AddMonitorLine("16 10 03 ");
    clock.Advance(TRepaintCoalescer::REPAINT_MS - 1);
    EXPECT_EQ(list->model()->rowCount(), 0);
    clock.Advance(1);
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->CurrentRow(), 1);

    // Hidden, it paints nothing anyway: no tick, and it shows what came when it is opened.
    monitor->hide();
    AddMonitorLine("16 10 04 ");
    EXPECT_EQ(list->LineCount(), 3);
    EXPECT_FALSE(repaintTimer.Enabled());
    monitor->show();
    EXPECT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(list->CurrentText(), QStringLiteral("16 10 04 "));
}

TEST(RepaintCoalescer, HiddenWidgetsAreNotHeldAndGoneOnesAreSkipped)
{
    VirtualClock clock;
    VirtualTimer timer(clock);
    TRepaintCoalescer coalescer(timer);
    QWidget hidden;
    coalescer.Touch(&hidden);
    EXPECT_TRUE(hidden.updatesEnabled());
    EXPECT_FALSE(timer.Enabled());
    auto* shown = new QWidget;
    shown->show();
    coalescer.Touch(shown);
    EXPECT_FALSE(shown->updatesEnabled());
    delete shown;
    clock.Advance(TRepaintCoalescer::REPAINT_MS); // must not touch the deleted widget
    EXPECT_FALSE(timer.Enabled());
}

TEST(RepaintCoalescer, ATickDueSoonComesShortlyAfterTheEventLoopRunsOutOfWork)
{
    VirtualClock clock;
    VirtualTimer timer(clock);
    TRepaintCoalescer coalescer(timer);
    QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    ASSERT_NE(loop, nullptr);
    QWidget shown;
    shown.show();
    auto held = [&] { return !shown.updatesEnabled(); };
    coalescer.Touch(&shown);
    ASSERT_TRUE(held());
    // Due at 50: too far off at 24, so the loop's wait changes nothing.
    clock.Advance(TRepaintCoalescer::REPAINT_MS - TRepaintCoalescer::IDLE_EARLY_MS - 1);
    emit loop->aboutToBlock();
    clock.Advance(TRepaintCoalescer::IDLE_PAUSE_MS);
    EXPECT_TRUE(held());
    // From 25 on it comes IDLE_PAUSE_MS after the loop's wait, and a later wait moves it no further.
    emit loop->aboutToBlock();
    clock.Advance(1);
    emit loop->aboutToBlock();
    EXPECT_TRUE(held());
    clock.Advance(TRepaintCoalescer::IDLE_PAUSE_MS - 1);
    EXPECT_FALSE(held());
    EXPECT_FALSE(timer.Enabled());
    // With nothing held, the loop's wait starts nothing.
    emit loop->aboutToBlock();
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(ProgramViewsTest, ALostPortTurnsTheLinkLampsOffAndSaysSoOnce)
{
    Create();
    form->SpeedButton2Click();
    SetLamp(0, 1);
    SetLamp(1, 1);
    SetLamp(2, 1);
    port.Lose("COM1 (/dev/pts/3) was lost");
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, "COM1 (/dev/pts/3) was lost"}));
    EXPECT_EQ(form->MF_Shape_LED1->BrushColour(), LAMP_WHITE);
    EXPECT_EQ(form->MF_Shape_LED2->BrushColour(), LAMP_WHITE);
    EXPECT_EQ(form->MF_Shape_LED3->BrushColour(), LAMP_LIME);
    EXPECT_EQ(LinkLampOn + RadioLampOn, 0);
}

TEST_F(ProgramViewsTest, PortDataReachesTheSerialModule)
{
    Create();
    form->SpeedButton2Click();
    port.Deliver({0x16, 0x10, 0x02});
    EXPECT_TRUE(port.waiting.empty());
    EXPECT_EQ(RxState, RX_DATA);
}

TEST_F(ProgramViewsTest, TakingTheProgramDownReleasesThePortTimersViewsAndOperator)
{
    Create();
    program.reset();
    EXPECT_FALSE(port.onDataAvailable);
    EXPECT_FALSE(port.onLost);
    EXPECT_EQ(COM_LVL0_Serial, nullptr);
    EXPECT_EQ(MON_Form_Monitor, nullptr);
    EXPECT_EQ(MF_Form_MainForm, nullptr);
    EXPECT_EQ(CFG_Form_Config, nullptr);
    EXPECT_EQ(PMR_Form_Config, nullptr);
    EXPECT_EQ(Views().monitor, nullptr);
    EXPECT_EQ(Views().lamps, nullptr);
    // The timers tick into nothing.
    linkEstablish.SetInterval(10);
    linkEstablish.SetEnabled(true);
    timer1SecDelay.SetEnabled(true);
    clock.Advance(1000);
    EXPECT_TRUE(port.written.empty());
    Operator().ErrorBox("after");
    EXPECT_TRUE(op.boxes.empty());
}

TEST(SerialModuleOverQtPort, BindsThePortsEventsForItsLifetime)
{
    VirtualClock clock;
    VirtualTimer establish{clock}, retry{clock}, activity{clock};
    SystemSerialPort qtPort;
    {
        TCOM_LVL0_Serial serial(establish, retry, activity, qtPort);
        EXPECT_TRUE(qtPort.onDataAvailable);
        EXPECT_TRUE(qtPort.onLost);
    }
    EXPECT_FALSE(qtPort.onDataAvailable);
    EXPECT_FALSE(qtPort.onLost);
}
