// The serial monitor window: its layout, the 200-line list, Clear, Start and Stop,
// and lines traced while it is hidden.
#include "shell_fixture.h"

#include "link/MON_Form.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include "platform/qt/LineListBox.h"
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using ::testing::IsEmpty;

class MonitorTest : public ShellFixture {
protected:
    QStringList Lines() const
    {
        QStringList out;
        for (int i = 0; i < monitor->MON_ListBox_CommsMsg->LineCount(); ++i) out << monitor->MON_ListBox_CommsMsg->LineText(i);
        return out;
    }
};

TEST_F(MonitorTest, LayoutAndInitialState)
{
    Create();
    TMON_Form_Monitor& m = *monitor;
    EXPECT_EQ(m.windowTitle(), QStringLiteral("MAP27 Serial Monitor"));
    EXPECT_EQ(m.size(), QSize(539, 376));
    EXPECT_FALSE(m.isVisible());
    EXPECT_EQ(m.MON_ListBox_CommsMsg->geometry(), QRect(8, 24, 425, 313));
    const std::tuple<QPushButton*, QRect, const char*> buttons[] = {
        {m.MON_Btn_Start, {448, 24, 75, 25}, "Start"},
        {m.MON_Btn_Stop, {448, 64, 75, 25}, "Stop"},
        {m.MON_Btn_Clear, {448, 104, 75, 25}, "Clear"},
    };
    for (const auto& [button, geometry, caption] : buttons) {
        EXPECT_EQ(button->geometry(), geometry);
        EXPECT_EQ(button->text(), QString::fromLatin1(caption));
    }
    EXPECT_EQ(m.MON_Label_LinkState->text(), QStringLiteral("Link Lost"));
    EXPECT_EQ(m.MON_Label_LinkState->pos(), QPoint(24, 344));
    EXPECT_TRUE(m.MON_Label_LinkState->font().bold());
    EXPECT_EQ(m.MON_Label_LinkState->font().pixelSize(), 16);
    EXPECT_EQ(m.MON_ListBox_CommsMsg->LineCount(), 0);
    // A title bar with the close box only.
    EXPECT_TRUE(m.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(m.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    AddMonitorLine("01 0E 01 01   T   ");
    m.show();
    EXPECT_EQ(m.MON_ListBox_CommsMsg->sizeHintForRow(0), 13);
}

TEST_F(MonitorTest, EscapeLeavesTheMonitorOpenAndTheCloseBoxHidesIt)
{
    Create();
    bool openAfterEscape = false;
    QTimer::singleShot(0, [&] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(monitor, &esc);
        QApplication::processEvents();
        openAfterEscape = monitor->isVisible();
        AddMonitorLine("02 01 01 00        ");
        monitor->close();
    });
    form->SerialMonitor1Click();
    EXPECT_TRUE(openAfterEscape);
    EXPECT_FALSE(monitor->isVisible());
    EXPECT_EQ(monitor->MON_ListBox_CommsMsg->LineCount(), 1); // closing only hides it
}

// The link reports its state on every pass; the label, its spoken name and its width follow
// each change, the first state included, and the same state again leaves them as they are.
TEST_F(MonitorTest, TheLinkStateLabelFollowsEachChangeAndIsNotCutOff)
{
    Create();
    QLabel* label = monitor->MON_Label_LinkState;
    const char* const states[] = {nullptr, // as created
                                  "Link Established ", "Link Established ", "Retrying ", "Link Lost - Wait",
                                  "Link Lost - Wait", "Link Established ", "Link Lost"};
    for (const char* state : states) {
        if (state) ShowLinkState(state);
        const QString caption = QString::fromLatin1(state ? state : "Link Lost");
        SCOPED_TRACE(caption.toStdString());
        EXPECT_EQ(label->text(), caption);
        EXPECT_EQ(label->accessibleName(), QStringLiteral("Link state: ") + caption);
        EXPECT_EQ(label->geometry(), QRect(24, 344, std::max(74, label->sizeHint().width()), 20));
        EXPECT_LE(label->geometry().right(), monitor->width());
    }
}

TEST_F(MonitorTest, The201stLineRemovesTheFirstAndClearStartsAgain)
{
    Create();
    for (int i = 1; i <= 201; ++i) AddMonitorLine(("line " + std::to_string(i)).c_str());
    TLineListBox* list = monitor->MON_ListBox_CommsMsg;
    ASSERT_EQ(list->LineCount(), 200);
    EXPECT_EQ(list->LineText(0), QStringLiteral("line 2"));
    EXPECT_EQ(list->LineText(199), QStringLiteral("line 201"));
    // Opened, it shows the newest line selected.
    monitor->show();
    EXPECT_EQ(list->CurrentRow(), 199);
    monitor->MON_Btn_Clear->click();
    EXPECT_EQ(list->LineCount(), 0);
    AddMonitorLine("again");
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("again")});
    clock.Advance(TRepaintCoalescer::REPAINT_MS);
    EXPECT_EQ(list->CurrentRow(), 0);
}

TEST_F(MonitorTest, FramesAreTracedWhileHiddenAndShownWhenOpened)
{
    WriteSettings(0, 0, 1, 0);
    Create();
    form->SpeedButton2Click();
    clock.Advance(10); // the first link request goes out
    ASSERT_FALSE(monitor->isVisible());
    const QStringList traced = Lines();
    ASSERT_FALSE(traced.isEmpty());
    EXPECT_TRUE(traced.back().endsWith(QStringLiteral("   T   "))) << traced.back().toStdString();
    QStringList seenInWindow;
    QTimer::singleShot(0, [&] {
        seenInWindow = Lines();
        monitor->close();
    });
    form->SerialMonitor1Click();
    EXPECT_EQ(seenInWindow, traced);
    EXPECT_FALSE(monitor->isVisible());
    EXPECT_EQ(Lines(), traced); // closing only hides
}

TEST_F(MonitorTest, StartOpensThePortAndResetsTheLink)
{
    Create();
    monitor->MON_Btn_Start->click();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(LinkState, LINK_RESET);
    // Unlike the main window's Start, no mobile detection.
    EXPECT_FALSE(timer1SecDelay.Enabled());
}

TEST_F(MonitorTest, StartWithThePortInUseDoesNotResetTheLink)
{
    Create();
    port.failAlreadyOpen = true;
    monitor->MON_Btn_Start->click();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(LinkState, LINK_LOST);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, "Wrong COM Port specified.\nPlease change your COM Port.");
}

TEST_F(MonitorTest, StopTurnsLampsOffAndClosesThePortLeavingTheLinkState)
{
    Create();
    monitor->MON_Btn_Start->click();
    LinkState = LINK_ESTABLISHED;
    ShowLinkState("Link Established ");
    SetLamp(0, 1);
    SetLamp(1, 1);
    monitor->MON_Btn_Stop->click();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(form->MF_Shape_LED1->BrushColour(), LAMP_WHITE);
    EXPECT_EQ(form->MF_Shape_LED2->BrushColour(), LAMP_WHITE);
    EXPECT_EQ(LinkLampOn + RadioLampOn, 0);
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    EXPECT_EQ(monitor->MON_Label_LinkState->text(), QStringLiteral("Link Established "));
    EXPECT_FALSE(linkEstablish.Enabled());
    // Nothing ticks after Stop.
    const auto lines = Lines();
    clock.Advance(5000);
    EXPECT_EQ(Lines(), lines);
}
