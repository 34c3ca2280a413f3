// kvterm in PMR mode with SUP against kvradio's conventional radio over a real pseudo-terminal.
#include "KvtermSession.h"
#include "RadioProcess.h"

#include "decode/Dat_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "pmr/PMR_FormWindow.h"
#include "shell/MainFormWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include "platform/qt/LineListBox.h"
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Lines of the PMR receive list that read exactly text.
int PmrLines(const QString& text)
{
    int n = 0;
    for (int i = 0; i < PMR_Form_Config->PMR_ListBox_RxCmds->LineCount(); ++i)
        if (PMR_Form_Config->PMR_ListBox_RxCmds->LineText(i) == text) ++n;
    return n;
}

TEST(PmrEndToEnd, StatusReportLampsDataMessageAndASlowFrameDropped)
{
    TempDir temp;
    const std::filesystem::path workDir = temp.path;
    WriteSettingsFile(workDir, {1, 1, 1});
    // Second flag byte 0x11: carrier (bit 0) and transmit (bit 4), no valid signal (bit 7).
    RadioProcess radio(workDir, {"--pmr", "--status-report", "00 9B 00 00 11 40 01 2C"});
    ASSERT_TRUE(radio.Running());
    KvtermSession session(workDir);
    bool reachedEnd = false;
    session.Run([&] {
        Click(MF_Form_MainForm->SpeedButton2);
        ASSERT_TRUE(WaitUntil([] { return LinkState == LINK_DIRECT && LinkLampOn == 1; }, EVENT_MS));

        Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo);
        ASSERT_TRUE(radio.WaitForCount("msg-in", "00 B5 00 00 00 01 06", 1, EVENT_MS));
        ASSERT_TRUE(WaitUntil([] { return RadioLampOn == 1; }, EVENT_MS));
        EXPECT_EQ(MF_Form_MainForm->MF_Shape_LED3->BrushColour(), LAMP_LIME);  // lamp 2, carrier
        EXPECT_EQ(MF_Form_MainForm->MF_Shape_LED4->BrushColour(), LAMP_WHITE); // lamp 3, valid signal
        EXPECT_EQ(MF_Form_MainForm->MF_Shape_LED5->BrushColour(), LAMP_RED);   // lamp 4, transmit

        PMR_Form_Config->PMR_Edit_ToUnit->setText("4660");
        PMR_Form_Config->PMR_Combo_DataFormat->setCurrentIndex(0); // Data
        PMR_Form_Config->PMR_Combo_RingTone->setCurrentIndex(1);   // Bip
        PMR_Form_Config->PMR_Edit_JobNo->setText("12");
        PMR_Form_Config->PMR_Memo_Data->setPlainText("HI");
        Click(PMR_Form_Config->PMR_Btn_SEND);
        ASSERT_TRUE(radio.WaitForCount("msg-in", "00 B3 12 34 01 31 32 20 20 20 20 20 20 48 49", 1, EVENT_MS));
        EXPECT_TRUE(radio.WaitForCount("msg-out", "00 B2 00", 1, EVENT_MS));
        EXPECT_EQ(PMR_Form_Config->PMR_Edit_JobNo->text(), "13");

        // A status-only data message with 300 ms between its bytes, far past the terminal's
        // 50 ms inter-byte limit however the two processes are scheduled: dropped; the same
        // message sent whole gives its line.
        ASSERT_TRUE(radio.CommandTaken("gap 300", EVENT_MS));
        ASSERT_TRUE(radio.CommandTaken("slow 00 B4 12 34 0A 05", EVENT_MS));
        ASSERT_TRUE(radio.WaitForCount("tx", "slow frame done", 1, EVENT_MS));
        EXPECT_EQ(PmrLines("Status: 5"), 0);
        // The last slow byte opens a frame of its own until the 50 ms limit drops it; a
        // whole frame arriving before then would be read into it.
        ASSERT_TRUE(WaitUntil([] { return RxState == RX_HUNT; }, EVENT_MS));
        ASSERT_TRUE(radio.CommandTaken("send 00 B4 12 34 0A 05", EVENT_MS));
        ASSERT_TRUE(WaitUntil([&] { return PmrLines("Status: 5") > 0; }, EVENT_MS));
        EXPECT_EQ(PmrLines("Status: 5"), 1);

        reachedEnd = true;
    });
    EXPECT_TRUE(reachedEnd);
    EXPECT_TRUE(session.boxes.empty()) << session.boxes.front().text;
}

} // namespace
