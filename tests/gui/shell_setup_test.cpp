// Options > Setup: stored values shown through the click handlers, Cancel undoing
// the early effects, OK's steps in force at once, and the dialog's layout.
#include "shell_fixture.h"

#include "shell/SET_FormWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <QEnterEvent>
#include <QStatusBar>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SetupTest : public ShellFixture {
protected:
    // Opens Options > Setup and runs inside while it is shown; inside closes it.
    void WithSetup(const std::function<void(TSET_Form_Setup&)>& inside)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ASSERT_NE(SET_Form_Setup, nullptr);
            ran = true;
            TSET_Form_Setup* dialog = SET_Form_Setup;
            inside(*dialog);
            if (SET_Form_Setup && SET_Form_Setup->isVisible()) SET_Form_Setup->close();
        });
        form->Setup1Click();
        EXPECT_TRUE(ran);
        EXPECT_EQ(SET_Form_Setup, nullptr);
    }

    static void Choose(TRadioGroup* group, int index) { group->Button(index)->click(); }

    QByteArray SettingsFile() const
    {
        QFile f(QString::fromLatin1(SETTINGS_FILE_NAME));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

struct SetupControl {
    const char* name;
    QRect geometry;
    const char* caption;
    std::vector<const char*> choices;
};

TEST_F(SetupTest, LayoutCaptionsAndChoices)
{
    Create();
    WithSetup([](TSET_Form_Setup& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Setup"));
        EXPECT_EQ(d.size(), QSize(367, 300));
        const SetupControl controls[] = {
            {"SET_RadioGrp_ComPort", {32, 24, 113, 137}, "COM Port", {"COM 1", "COM 2", "COM 3", "COM 4"}},
            {"SET_RadioGroup_Mode", {200, 24, 113, 81}, "Mode", {"Trunk", "PMR"}},
            {"SerialProtGroup", {200, 120, 113, 81}, "Serial Protocol", {"MAP27", "SUP"}},
        };
        for (const SetupControl& c : controls) {
            SCOPED_TRACE(c.name);
            auto* group = d.findChild<TRadioGroup*>(QString::fromLatin1(c.name));
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->geometry(), c.geometry);
            EXPECT_EQ(group->title(), QString::fromLatin1(c.caption));
            ASSERT_EQ(group->Count(), static_cast<int>(c.choices.size()));
            for (int i = 0; i < group->Count(); ++i) {
                EXPECT_EQ(group->Button(i)->text(), QString::fromLatin1(c.choices[static_cast<std::size_t>(i)]));
                EXPECT_TRUE(group->rect().contains(group->Button(i)->geometry()));
                EXPECT_GE(group->Button(i)->width(), group->Button(i)->sizeHint().width());
            }
        }
        EXPECT_EQ(d.SET_RadioGrp_ComPort->statusTip(), QStringLiteral("Specify the Serial Communications Port."));
        EXPECT_EQ(d.SET_CheckBox_Debug->geometry(), QRect(40, 184, 97, 17));
        EXPECT_EQ(d.SET_CheckBox_Debug->text(), QStringLiteral("Debug Mode"));
        EXPECT_GE(d.SET_CheckBox_Debug->width(), d.SET_CheckBox_Debug->sizeHint().width());
        EXPECT_EQ(d.SET_Bevel1->geometry(), QRect(-1, 232, 370, 3));
        EXPECT_EQ(d.SET_BitBtn_Cancel->geometry(), QRect(80, 256, 75, 25));
        EXPECT_EQ(d.SET_BitBtn_Cancel->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(d.SET_BitBtn_OK->geometry(), QRect(208, 256, 75, 25));
        EXPECT_EQ(d.SET_BitBtn_OK->text(), QStringLiteral("OK"));
        EXPECT_TRUE(d.SET_BitBtn_OK->isDefault());
        // The all-zero record: first choices, debug off.
        EXPECT_EQ(d.SET_RadioGrp_ComPort->ItemIndex(), 0);
        EXPECT_EQ(d.SET_RadioGroup_Mode->ItemIndex(), 0);
        EXPECT_EQ(d.SerialProtGroup->ItemIndex(), 0);
        EXPECT_FALSE(d.SET_CheckBox_Debug->isChecked());
        d.SET_BitBtn_Cancel->click();
    });
}

TEST_F(SetupTest, StoredPmrModeBringsThePmrTerminalForwardAndCancelLeavesIt)
{
    WriteSettings(0, 1, 0, 1);
    Create();
    form->BringTerminalToFront(0);
    ASSERT_EQ(FrontTerminal(), cfg);
    WithSetup([&](TSET_Form_Setup& d) {
        EXPECT_EQ(FrontTerminal(), pmr);
        EXPECT_EQ(d.SET_RadioGroup_Mode->ItemIndex(), 1);
        EXPECT_EQ(d.SerialProtGroup->ItemIndex(), 1);
        d.SET_BitBtn_Cancel->click();
    });
    EXPECT_EQ(FrontTerminal(), pmr);
}

TEST_F(SetupTest, ChoosingPmrThenCancelBringsTheTrunkTerminalBack)
{
    Create();
    clock.Advance(1000); // the start-up timer puts the DTE Interface window in front
    ASSERT_EQ(FrontTerminal(), cfg);
    WithSetup([&](TSET_Form_Setup& d) {
        Choose(d.SET_RadioGroup_Mode, 1);
        EXPECT_EQ(FrontTerminal(), pmr);
        EXPECT_TRUE(pmr->parentWidget()->isMaximized());
        d.SET_BitBtn_Cancel->click();
    });
    EXPECT_EQ(FrontTerminal(), cfg);
    EXPECT_EQ(SettingsRecord.ModeSetting, 0);
    EXPECT_EQ(OperatingMode, 0);
}

TEST_F(SetupTest, DebugModeFollowsTheCheckBoxAtOnceAndCancelRestoresIt)
{
    Create();
    WithSetup([&](TSET_Form_Setup& d) {
        d.SET_CheckBox_Debug->click();
        EXPECT_EQ(DebugMode, 1);
        EXPECT_TRUE(form->SerialMonitor1->isVisible());
        EXPECT_EQ(SettingsRecord.DebugSetting, 0);
        d.SET_BitBtn_Cancel->click();
    });
    EXPECT_EQ(DebugMode, 0);
    EXPECT_FALSE(form->SerialMonitor1->isVisible());
}

TEST_F(SetupTest, EscapePressesCancel)
{
    Create();
    WithSetup([&](TSET_Form_Setup& d) {
        d.SET_CheckBox_Debug->click();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&d, &esc);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(DebugMode, 0);
    EXPECT_FALSE(form->SerialMonitor1->isVisible());
}

// Enter presses the button that has the focus, and OK from anywhere else.
struct EnterCase {
    const char* focus;
    int comPortIndexAfter; // COM 3 is chosen first: 2 when OK ran, 0 when Cancel did
};

class SetupEnterTest : public SetupTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(SetupEnterTest, EnterPressesTheFocusedButtonElseOk)
{
    Create();
    WithSetup([&](TSET_Form_Setup& d) {
        Choose(d.SET_RadioGrp_ComPort, 2);
        QApplication::setActiveWindow(&d);
        auto* target = d.findChild<QWidget*>(QString::fromLatin1(GetParam().focus));
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), target);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(SettingsRecord.ComPortIndex, GetParam().comPortIndexAfter);
}

TEST_F(SetupTest, EnterRightAfterOpeningPressesOk)
{
    Create();
    WithSetup([&](TSET_Form_Setup& d) {
        Choose(d.SET_RadioGrp_ComPort, 2);
        QApplication::setActiveWindow(&d);
        QApplication::processEvents();
        QWidget* focus = d.focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_NE(focus, d.SET_BitBtn_Cancel);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(focus, &enter);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(SettingsRecord.ComPortIndex, 2);
}

INSTANTIATE_TEST_SUITE_P(Focus, SetupEnterTest,
                         ::testing::Values(EnterCase{"SET_BitBtn_Cancel", 0}, EnterCase{"SET_BitBtn_OK", 2},
                                           EnterCase{"SET_CheckBox_Debug", 2}));

TEST_F(SetupTest, DebugModeOkKeepsTheMenuItemAndShowsBothGrids)
{
    Create();
    ASSERT_TRUE(cfg->CFG_StrGrid_CmdDefinition->isHidden());
    WithSetup([&](TSET_Form_Setup& d) {
        d.SET_CheckBox_Debug->click();
        d.SET_BitBtn_OK->click();
    });
    EXPECT_EQ(DebugMode, 1);
    EXPECT_EQ(SettingsRecord.DebugSetting, 1);
    EXPECT_TRUE(form->SerialMonitor1->isVisible());
    EXPECT_FALSE(cfg->CFG_StrGrid_CmdDefinition->isHidden());
    EXPECT_FALSE(pmr->PMR_StrGrid_CmdDefinition->isHidden());
}

TEST_F(SetupTest, TheCloseBoxRunsNeitherOkNorCancel)
{
    Create();
    clock.Advance(1000);
    WithSetup([&](TSET_Form_Setup& d) {
        d.SET_CheckBox_Debug->click();
        Choose(d.SET_RadioGroup_Mode, 1);
        d.close();
    });
    EXPECT_EQ(SettingsRecord.DebugSetting, 0);
    EXPECT_EQ(SettingsRecord.ModeSetting, 0);
    EXPECT_EQ(DebugMode, 1); // the check box's change stays in force
    EXPECT_TRUE(form->SerialMonitor1->isVisible());
    EXPECT_EQ(FrontTerminal(), pmr);
    EXPECT_TRUE(cfg->CFG_StrGrid_CmdDefinition->isHidden()); // only OK lays out
}

TEST_F(SetupTest, OkWithoutAChangeStillResetsTheLink)
{
    Create();
    form->SpeedButton2Click();
    SetLamp(0, 1);
    SetLamp(1, 1);
    form->MF_SpeedBtn_RadioInfoClick(); // waits in the queue: no link yet
    ASSERT_FALSE(TxQueueEmpty());
    WithSetup([](TSET_Form_Setup& d) { d.SET_BitBtn_OK->click(); });
    EXPECT_TRUE(TxQueueEmpty());
    EXPECT_EQ(LinkState, LINK_RESET);
    clock.Advance(10); // the first link step after the reset
    EXPECT_EQ(form->MF_Shape_LED1->BrushColour(), LAMP_WHITE);
    EXPECT_EQ(form->MF_Shape_LED2->BrushColour(), LAMP_WHITE);
    EXPECT_EQ(LinkLampOn, 0);
    EXPECT_EQ(RadioLampOn, 0);
}

TEST_F(SetupTest, OkMovesAnOpenPortToTheNewComNumberAtOnce)
{
    Create();
    form->SpeedButton2Click();
    ASSERT_TRUE(port.IsOpen());
    ASSERT_EQ(port.ComNumber(), 1);
    const int opens = port.openCount;
    WithSetup([](TSET_Form_Setup& d) {
        Choose(d.SET_RadioGrp_ComPort, 1);
        d.SET_BitBtn_OK->click();
    });
    EXPECT_EQ(port.ComNumber(), 2);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.openCount, opens + 1);
    EXPECT_EQ(SettingsRecord.ComPortIndex, 1);
}

TEST_F(SetupTest, OkWithAClosedPortOpensItOnTheNewNumberThroughTheLinkReset)
{
    Create();
    WithSetup([](TSET_Form_Setup& d) {
        Choose(d.SET_RadioGrp_ComPort, 3);
        d.SET_BitBtn_OK->click();
    });
    EXPECT_EQ(port.ComNumber(), 4);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.openCount, 1);
}

TEST_F(SetupTest, AFailedReopenIsShownAndEndsOkAfterTheComPort)
{
    Create();
    form->SpeedButton2Click();
    port.failOpenReason = "COM2 (/dev/ttyS1): Permission denied";
    WithSetup([](TSET_Form_Setup& d) {
        Choose(d.SET_RadioGrp_ComPort, 1);
        Choose(d.SET_RadioGroup_Mode, 1);
        d.SET_BitBtn_OK->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Exception, "COM2 (/dev/ttyS1): Permission denied"}));
    EXPECT_EQ(SettingsRecord.ComPortIndex, 1);
    EXPECT_EQ(SettingsRecord.ModeSetting, 0);
    EXPECT_EQ(OperatingMode, 0);
    EXPECT_TRUE(form->MF_Label_CallStatus->isVisible());
}

namespace {

// Notes whether the Setup dialog was still on screen under each box.
struct DialogWatchingOperator : RecordingOperator {
    void ShowException(std::string_view t) override
    {
        RecordingOperator::ShowException(t);
        dialogShown.push_back(SET_Form_Setup && SET_Form_Setup->isVisible());
    }
    std::vector<bool> dialogShown;
};

PortFault HeldFault(std::optional<PortLock> lock, std::string reason)
{
    return HeldPortFault(2, std::move(lock), std::move(reason));
}

} // namespace

// A port held by another program, or locked by one that has ended, on the three roads that
// open it: Start gives a held port its fixed text, Setup's OK shows the fault's own text,
// whether it opens a closed port or moves an open one, and only once the dialog has gone.
TEST_F(SetupTest, AHeldPortGetsTheSameAccountOnEveryRoad)
{
    const PortFault faults[] = {
        HeldFault(PortLock{"/var/lock/LCK..pts_4", 4242, "kvterm", "bob", true}, "Permission error while locking the device"),
        HeldFault(std::nullopt, "Device or resource busy"),
        HeldFault(PortLock{"/var/lock/LCK..pts_4", 812, "kvterm", "root", false}, "Permission error while locking the device"),
    };
    for (const PortFault& fault : faults) {
        SCOPED_TRACE(PortFaultText(fault));
        const bool held = fault.kind == PortFaultKind::HeldByOther;
        WriteSettings(1, 0, 0, 0);
        Create();
        DialogWatchingOperator watching;
        InstallOperator(&watching);

        port.failFault = fault;
        form->SpeedButton2Click();
        EXPECT_THAT(watching.boxes,
                    ElementsAre(Box{Box::Error, held ? "Wrong COM Port specified.\nPlease change your COM Port."
                                                     : PortFaultText(fault)}));
        EXPECT_FALSE(port.IsOpen());

        // OK with the port closed: the link reset opens it.
        watching.boxes.clear();
        port.failFault = fault;
        WithSetup([](TSET_Form_Setup& d) { d.SET_BitBtn_OK->click(); });
        EXPECT_THAT(watching.boxes, ElementsAre(Box{Box::Exception, PortFaultText(fault)}));

        // OK moving an open port: the old one is closed and its lamps go out.
        watching.boxes.clear();
        WithSetup([](TSET_Form_Setup& d) {
            Choose(d.SET_RadioGrp_ComPort, 0);
            d.SET_BitBtn_OK->click();
        });
        ASSERT_TRUE(port.IsOpen());
        SetLamp(0, 1);
        SetLamp(1, 1);
        port.failFault = fault;
        WithSetup([](TSET_Form_Setup& d) {
            Choose(d.SET_RadioGrp_ComPort, 1);
            d.SET_BitBtn_OK->click();
        });
        EXPECT_THAT(watching.boxes, ElementsAre(Box{Box::Exception, PortFaultText(fault)}));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(form->MF_Shape_LED1->BrushColour(), LAMP_WHITE);
        EXPECT_EQ(form->MF_Shape_LED2->BrushColour(), LAMP_WHITE);
        EXPECT_THAT(watching.dialogShown, ElementsAre(false, false));

        InstallOperator(&op);
        program.reset();
        ResetCoreState();
    }
}

TEST_F(SetupTest, OkChoosingSupGoesDirectAtOnce)
{
    Create();
    WithSetup([](TSET_Form_Setup& d) {
        Choose(d.SerialProtGroup, 1);
        d.SET_BitBtn_OK->click();
    });
    EXPECT_EQ(SettingsRecord.ProtocolSetting, 1);
    EXPECT_EQ(ProtocolMode, 1);
    EXPECT_EQ(LinkState, LINK_DIRECT);
    EXPECT_EQ(OperatingMode, 0); // mode and protocol are independent
    clock.FireNext();
    EXPECT_EQ(form->MF_Shape_LED1->BrushColour(), LAMP_LIME);
}

TEST_F(SetupTest, OkWithPmrAndMap27IsAcceptedAsChosen)
{
    Create();
    SetLamp(2, 1);
    WithSetup([](TSET_Form_Setup& d) {
        Choose(d.SET_RadioGroup_Mode, 1);
        d.SET_BitBtn_OK->click();
    });
    EXPECT_EQ(SettingsRecord.ModeSetting, 1);
    EXPECT_EQ(OperatingMode, 1);
    EXPECT_EQ(SettingsRecord.ProtocolSetting, 0);
    EXPECT_EQ(ProtocolMode, 0);
    EXPECT_FALSE(form->MF_Label_CallStatus->isVisible());
    EXPECT_EQ(form->MF_Label_LED3->text(), QStringLiteral("  C"));
    EXPECT_EQ(form->MF_Label_LED4->text(), QStringLiteral("  V"));
    EXPECT_EQ(form->MF_Label_LED5->text(), QStringLiteral("Tx"));
    EXPECT_EQ(form->MF_Shape_LED3->BrushColour(), LAMP_LIME);
}

struct ClampCase {
    int stored;
    int comShown;
    int modeShown;
};

TEST_F(SetupTest, OutOfRangeStoredValuesAreClampedByTheGroups)
{
    const ClampCase cases[] = {{9, 3, 1}, {-1, -1, -1}, {-7, -1, -1}, {2, 2, 1}};
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.stored);
        TearDown();
        SetUp();
        WriteSettings(c.stored, c.stored, 0, c.stored);
        Create();
        WithSetup([&](TSET_Form_Setup& d) {
            EXPECT_EQ(d.SET_RadioGrp_ComPort->ItemIndex(), c.comShown);
            EXPECT_EQ(d.SET_RadioGroup_Mode->ItemIndex(), c.modeShown);
            EXPECT_EQ(d.SerialProtGroup->ItemIndex(), c.modeShown);
            int checked = 0;
            for (int i = 0; i < d.SET_RadioGrp_ComPort->Count(); ++i) checked += d.SET_RadioGrp_ComPort->Button(i)->isChecked();
            EXPECT_EQ(checked, c.comShown >= 0 ? 1 : 0);
            d.SET_BitBtn_Cancel->click();
        });
    }
}

TEST_F(SetupTest, SettingTheIndexItHasRunsNoClick)
{
    Create();
    WithSetup([&](TSET_Form_Setup& d) {
        int clicks = 0;
        QObject::connect(d.SET_RadioGroup_Mode, &TRadioGroup::Click, [&] { ++clicks; });
        d.SET_RadioGroup_Mode->SetItemIndex(0);
        EXPECT_EQ(clicks, 0);
        d.SET_RadioGroup_Mode->SetItemIndex(1);
        d.SET_RadioGroup_Mode->SetItemIndex(5);
        EXPECT_EQ(clicks, 1);
        d.SET_RadioGroup_Mode->SetItemIndex(-1);
        EXPECT_EQ(clicks, 2);
        d.SET_BitBtn_Cancel->click();
    });
}

TEST_F(SetupTest, ChoicesReachTheFileOnlyWhenTheProgramEnds)
{
    Create();
    WithSetup([](TSET_Form_Setup& d) {
        Choose(d.SET_RadioGrp_ComPort, 2);
        Choose(d.SET_RadioGroup_Mode, 1);
        d.SET_BitBtn_OK->click();
    });
    EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(SETTINGS_FILE_NAME)));
    form->Exit1Click();
    const QByteArray file = SettingsFile();
    ASSERT_EQ(file.size(), SETTINGS_RECORD_SIZE);
    EXPECT_EQ(file.mid(0, 4), QByteArray::fromHex("02000000"));
    EXPECT_EQ(file.mid(4, 4), QByteArray::fromHex("01000000"));
}

TEST_F(SetupTest, CancelChangesNothingInTheFile)
{
    WriteSettings(1, 0, 1, 0);
    const QByteArray before = SettingsFile();
    Create();
    WithSetup([](TSET_Form_Setup& d) {
        Choose(d.SET_RadioGrp_ComPort, 3);
        Choose(d.SerialProtGroup, 1);
        d.SET_CheckBox_Debug->click();
        d.SET_BitBtn_Cancel->click();
    });
    form->Exit1Click();
    // The PMR DTE window's entries are gathered at exit; Setup's fields are unchanged.
    const QByteArray after = SettingsFile();
    EXPECT_EQ(after.left(392), before.left(392));
    EXPECT_EQ(after.mid(688), before.mid(688));
}

TEST_F(SetupTest, TheComPortHintShowsInTheMainWindowsStatusBar)
{
    Create();
    WithSetup([&](TSET_Form_Setup& d) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(d.SET_RadioGrp_ComPort, &enter);
        EXPECT_EQ(form->MF_StatusBar->currentMessage(), QStringLiteral("Specify the Serial Communications Port."));
        // Over one of its choices, which has no hint of its own, the group's hint stays.
        QApplication::sendEvent(d.SET_RadioGrp_ComPort->Button(2), &enter);
        EXPECT_EQ(form->MF_StatusBar->currentMessage(), QStringLiteral("Specify the Serial Communications Port."));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(d.SET_RadioGrp_ComPort, &leave);
        EXPECT_EQ(form->MF_StatusBar->currentMessage(), QString());
        d.SET_BitBtn_Cancel->click();
    });
}
