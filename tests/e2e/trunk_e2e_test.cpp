// kvterm in Trunk mode with MAP27 against kvradio over a real pseudo-terminal. What crosses
// the wire is read back from the radio's frame log.
#include "KvtermSession.h"
#include "RadioProcess.h"

#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "link/MON_FormWindow.h"
#include "shell/MainFormWindow.h"
#include "trunk/CFG_FormWindow.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include "platform/qt/LineListBox.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// SDM to unit 25 of the example fleet (prefix 5, base 0x0C1E, two-digit units): ident
// 0x0C23, coding B7, job field "1" and four blanks, then the text.
const char* const SDM_TO_25 = "81 05 0C 23 00 B7 31 20 20 20 20 48 45 4C 4C 4F";

class TrunkEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        workDir = temp.path;
        WriteSettingsFile(workDir, {0, 0, 1});
    }

    void StartRadio(std::vector<std::string> args = {})
    {
        radio = std::make_unique<RadioProcess>(workDir, std::move(args));
        ASSERT_TRUE(radio->Running());
    }

    static void PressStart() { Click(MF_Form_MainForm->SpeedButton2); }
    static void PressInitialise() { Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo); }
    static bool WaitEstablished(int ms = EVENT_MS)
    {
        return WaitUntil([] { return LinkState == LINK_ESTABLISHED; }, ms);
    }
    static bool WaitRadioLamp(int ms = EVENT_MS)
    {
        return WaitUntil([] { return RadioLampOn == 1; }, ms);
    }
    // Start, the link up, Initialise answered: both lamps on, ready to send.
    static bool StartAndInitialise()
    {
        PressStart();
        if (!WaitEstablished()) return false;
        PressInitialise();
        return WaitRadioLamp();
    }
    static void SendSdm(const char* unit, const char* text)
    {
        CFG_Form_Config->CFG_Edit_ToUnit->setText(unit);
        CFG_Form_Config->CFG_Edit_JobNo->setText("1");
        CFG_Form_Config->CFG_RadioGrp_DataTypeButtons->button(1)->click(); // SDM
        CFG_Form_Config->CFG_Memo_SendMsg->setPlainText(text);
        Click(CFG_Form_Config->CFG_Btn_Send);
    }
    // LRs the terminal has sent, as its serial monitor lists them.
    static int SentLinkRequests()
    {
        int n = 0;
        const TLineListBox* list = MON_Form_Monitor->MON_ListBox_CommsMsg;
        for (int i = 0; i < list->LineCount(); ++i) n += list->LineText(i).startsWith("01 0E 01 01   T") ? 1 : 0;
        return n;
    }
    static std::string CallStatus() { return MF_Form_MainForm->MF_Label_CallStatus->text().toStdString(); }
    static std::string NpdCaption() { return CFG_Form_Config->CFG_Btn_SetupModem->text().toStdString(); }

    TempDir temp;
    std::filesystem::path workDir;
    std::unique_ptr<RadioProcess> radio;
};

TEST_F(TrunkEndToEnd, StartInitialiseSdmAndNpdCallOverTheRadioLink)
{
    StartRadio({"--npd-delay", "200"});
    KvtermSession session(workDir);
    bool reachedEnd = false;
    session.Run([&] {
        // About a second after start-up Trunk mode brings the DTE Interface window to the front.
        EXPECT_TRUE(WaitUntil([] {
            const QMdiSubWindow* front = MF_Form_MainForm->MF_MdiArea->activeSubWindow();
            return front && front->widget() == CFG_Form_Config;
        }, EVENT_MS));
        EXPECT_EQ(radio->Count("rx", "LR"), 0u); // nothing goes out before Start
        PressStart();
        ASSERT_TRUE(radio->WaitForCount("rx", "LR p1=14 p2=1 | 01 0E 01 01", 1, EVENT_MS));
        ASSERT_TRUE(WaitEstablished());
        EXPECT_TRUE(WaitUntil([] { return LinkLampOn == 1; }, EVENT_MS));
        EXPECT_TRUE(radio->WaitForCount("rx", "LA nr=1 credit=1 | 02 01 01 00", 1, EVENT_MS));

        PressInitialise();
        ASSERT_TRUE(radio->WaitForCount("msg-in", "B0 01", 1, EVENT_MS));
        ASSERT_TRUE(WaitRadioLamp());
        EXPECT_EQ(MF_Form_MainForm->MF_Shape_LED2->BrushColour(), LAMP_LIME);
        EXPECT_EQ(RadioParameters.OwnPrefix, 5);
        EXPECT_EQ(RadioParameters.IndividualBaseHigh, 12);
        EXPECT_EQ(RadioParameters.IndividualBaseLow, 30);
        EXPECT_EQ(RadioParameters.LongUnitNumbers, 0);
        EXPECT_EQ(RadioParameters.HighestIdent, 3200);
        EXPECT_EQ(RadioParameters.GroupBaseHigh, 13);
        EXPECT_EQ(RadioParameters.GroupBaseLow, 122);
        EXPECT_EQ(RadioParameters.LongGroupNumbers, 1);
        EXPECT_EQ(RadioParameters.HighestGroup, 3584);

        SendSdm("25", "HELLO");
        ASSERT_TRUE(radio->WaitForCount("msg-in", SDM_TO_25, 1, EVENT_MS));
        // The second LT of this link, as the terminal framed it.
        EXPECT_EQ(radio->Count("rx", std::string("LT ns=2 | 04 02 01 00 ") + SDM_TO_25), 1u);
        EXPECT_TRUE(radio->WaitForCount("msg-out", "C0 05 0C 23 00 00", 1, EVENT_MS));
        ASSERT_TRUE(WaitUntil([] { return CallStatus() == " "; }, EVENT_MS)) << CallStatus();
        EXPECT_EQ(CFG_Form_Config->CFG_Edit_JobNo->text(), "2");

        Click(CFG_Form_Config->CFG_RadioGrp_DataTypeButtons->button(3)); // NPD: shows Setup NPD Call
        Click(CFG_Form_Config->CFG_Btn_SetupModem);
        ASSERT_TRUE(radio->WaitForCount("msg-in", "A4 05 0C 23 00 18", 1, EVENT_MS));
        EXPECT_TRUE(WaitUntil([] { return CallStatus() == "Ringing - Please Wait" || NpdCaption() == "CLEAR DOWN"; }, EVENT_MS));
        ASSERT_TRUE(WaitUntil([] { return NpdCaption() == "CLEAR DOWN"; }, EVENT_MS)) << NpdCaption();
        Click(CFG_Form_Config->CFG_Btn_SetupModem);
        ASSERT_TRUE(radio->WaitForCount("msg-in", "86 00 00 00 07", 1, EVENT_MS));
        ASSERT_TRUE(WaitUntil([] { return NpdCaption() == "Setup NPD Call"; }, EVENT_MS)) << NpdCaption();

        // Nothing was lost or repeated on the way.
        EXPECT_EQ(radio->Count("msg-in", SDM_TO_25), 1u);
        EXPECT_EQ(radio->Count("note", "repeated LT"), 0u);
        reachedEnd = true;
    });
    EXPECT_TRUE(reachedEnd);
    EXPECT_TRUE(session.boxes.empty()) << session.boxes.front().text;
}

TEST_F(TrunkEndToEnd, TrafficFromOtherUnitsReachesTheReceiveListThroughNoise)
{
    StartRadio();
    KvtermSession session(workDir);
    std::vector<std::string> lines;
    session.Run([&] {
        ASSERT_TRUE(StartAndInitialise());
        // Line noise first: the terminal's receiver hunts through it to the next frame.
        for (const char* command : {"noise 300", "status 43 5", "sdm 43 HELLO", "sdm-pos 43 7", "edm 21 LONG TEXT",
                                    "modem 123"})
            radio->Command(command);
        TLineListBox* list = CFG_Form_Config->CFG_ListBox_RxCmds;
        ASSERT_TRUE(WaitUntil([&] {
            return list->LineCount() > 0 && list->LineText(list->LineCount() - 1).startsWith("     NPD");
        }, EVENT_MS));
        for (int i = 0; i < list->LineCount(); ++i) lines.push_back(list->LineText(i).toStdString());
    });
    for (const char* expected : {"43   STATUS  5 ", "43   SDM: HELLO",
                                 "43   SDM: 7  Time 17:38:53 Lat 037.50.395 Long 145.58.682",
                                 "21   EDM     LONG TEXT", "     NPD     123"})
        EXPECT_THAT(lines, ::testing::Contains(std::string(expected)));
    EXPECT_TRUE(session.boxes.empty());
}

TEST_F(TrunkEndToEnd, SilentRadioGivesCannotDetectMobileAndLinkRequestsGoOn)
{
    StartRadio({"--silent"});
    KvtermSession session(workDir);
    int lrsAtBox = 0;
    session.Run([&] {
        PressStart();
        ASSERT_TRUE(WaitUntil([&] { return !session.boxes.empty(); }, EVENT_MS));
        // Counted on the terminal's own monitor, so the radio's pace does not matter.
        lrsAtBox = SentLinkRequests();
        // The link requests go on after the message, and reach the radio.
        ASSERT_TRUE(WaitUntil([&] { return SentLinkRequests() >= lrsAtBox + 2; }, EVENT_MS));
        ASSERT_TRUE(radio->WaitForCount("rx", "LR p1=14 p2=1", static_cast<std::size_t>(lrsAtBox) + 2, EVENT_MS));
        EXPECT_EQ(LinkState, LINK_RESET);
    });
    ASSERT_EQ(session.boxes.size(), 1u);
    EXPECT_EQ(session.boxes[0].icon, QMessageBox::Critical);
    EXPECT_THAT(session.boxes[0].text, StartsWith("Cannot Detect Mobile."));
    // The message follows repeated requests, not the first one.
    EXPECT_GE(lrsAtBox, 2);
    EXPECT_EQ(radio->Count("tx", ""), 0u);
}

TEST_F(TrunkEndToEnd, CorruptedAcknowledgementMeansOneRetransmissionAndOneDelivery)
{
    StartRadio();
    KvtermSession session(workDir);
    session.Run([&] {
        ASSERT_TRUE(StartAndInitialise());
        ASSERT_TRUE(radio->WaitForCount("rx", "LA nr=2", 1, EVENT_MS)); // the terminal took the Numbering Information

        ASSERT_TRUE(radio->CommandTaken("corrupt 1"));
        SendSdm("25", "HELLO");
        // LT 2 arrives, its LA is spoilt, the terminal sends LT 2 again after 300 ms.
        ASSERT_TRUE(radio->WaitForCount("rx", "LT ns=2 |", 2, EVENT_MS));
        ASSERT_TRUE(radio->WaitForCount("note", "repeated LT", 1, EVENT_MS));
        ASSERT_TRUE(WaitUntil([] { return CallStatus() == " "; }, EVENT_MS));
        EXPECT_EQ(radio->Count("msg-in", SDM_TO_25), 1u);
        EXPECT_EQ(radio->Count("tx", "(check corrupted)"), 1u);
        EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    });
    EXPECT_TRUE(session.boxes.empty());
    EXPECT_EQ(radio->Count("rx", "LT ns=2 |"), 2u);
}

TEST_F(TrunkEndToEnd, RadioGoneSilentMeansTenRetriesThenLinkReset)
{
    StartRadio();
    KvtermSession session(workDir);
    session.Run([&] {
        ASSERT_TRUE(StartAndInitialise());
        ASSERT_TRUE(radio->WaitForCount("rx", "LA nr=2", 1, EVENT_MS));
        ASSERT_TRUE(radio->CommandTaken("silent"));
        const std::size_t lrsBefore = radio->Count("rx", "LR p1=14");
        SendSdm("25", "HELLO");
        // 300 ms apart: the first sending and ten retransmissions, then the reset's LR.
        ASSERT_TRUE(radio->WaitForCount("rx", "LR p1=14", lrsBefore + 1, EVENT_MS));
        EXPECT_NE(LinkState, LINK_ESTABLISHED);
        EXPECT_EQ(LinkLampOn, 0);
    });
    // The first sending and ten retransmissions, and only then the reset's LR.
    std::vector<std::string> order;
    for (const LogLine& l : radio->Log()) {
        if (l.tag != "rx") continue;
        if (l.text.find("LT ns=2 (silent, ignored)") != std::string::npos) order.push_back("LT");
        else if (l.text.find("LR p1=14") != std::string::npos && !order.empty()) order.push_back("LR");
    }
    ASSERT_GE(order.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 12),
              std::vector<std::string>({"LT", "LT", "LT", "LT", "LT", "LT", "LT", "LT", "LT", "LT", "LT", "LR"}));
    EXPECT_EQ(radio->Count("msg-in", SDM_TO_25), 0u);
}

TEST_F(TrunkEndToEnd, NegotiatesDownToTheRadiosLowerParameters)
{
    StartRadio({"--link-params", "10,1"});
    KvtermSession session(workDir);
    session.Run([&] {
        PressStart();
        ASSERT_TRUE(WaitEstablished());
        EXPECT_EQ(LinkParam1, 10);
        EXPECT_EQ(LinkParam2, 1);
    });
    EXPECT_GE(radio->Count("rx", "LR p1=10 p2=1 | 01 0A 01 01"), 1u);
}

TEST_F(TrunkEndToEnd, PortGoingAwayIsReportedOnceAndStartWorksAgain)
{
    StartRadio();
    KvtermSession session(workDir);
    bool closed = false;
    session.Run([&] {
        PressStart();
        ASSERT_TRUE(WaitEstablished());
        // The emulator drops its end and the COM link, as an unplugged adapter does.
        radio->Command("unplug 2500");
        ASSERT_TRUE(WaitUntil([&] { return !session.boxes.empty(); }, EVENT_MS));
        closed = !COM_LVL0_Serial->ApdComPort1.IsOpen();
        // While the device is gone: no second report.
        EXPECT_FALSE(WaitUntil([&] { return session.boxes.size() > 1; }, 1500));

        ASSERT_TRUE(radio->WaitForCount("note", "plugged in again", 1, EVENT_MS));
        PressStart();
        ASSERT_TRUE(WaitEstablished());
        EXPECT_TRUE(COM_LVL0_Serial->ApdComPort1.IsOpen());
    });
    EXPECT_TRUE(closed);
    ASSERT_EQ(session.boxes.size(), 1u);
    EXPECT_EQ(session.boxes[0].icon, QMessageBox::Critical);
    EXPECT_THAT(session.boxes[0].text, HasSubstr("COM1"));
}

} // namespace
