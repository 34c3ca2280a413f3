// kvterm_demo DIR [--pmr]: the headless demo. Starts kvradio in DIR, runs kvterm's program
// body in-process there and clicks through a session as an operator would (Trunk: Start,
// Initialise, an SDM and an NPD call; PMR: Start, Initialise, a data message, a slow frame),
// leaving screenshots, the serial monitor trace and the radio's frame log in DIR. Prints a
// summary; exits 0 only when every step happened.
#include "KvtermSession.h"
#include "RadioProcess.h"

#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "link/Com_lvl1.h"
#include "link/MON_FormWindow.h"
#include "pmr/PMR_FormWindow.h"
#include "shell/MainFormWindow.h"
#include "trunk/CFG_FormWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include "platform/qt/LineListBox.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// SDM to unit 25 of the emulator's fleet: ident 0x0C23, coding B7, job "1" and four blanks, HELLO.
const char* const SDM_TO_25 = "81 05 0C 23 00 B7 31 20 20 20 20 48 45 4C 4C 4F";

// Each step waits for its event; a step that does not come ends the session.
struct Steps {
    bool ok = true;
    bool Expect(const char* what, bool happened)
    {
        std::printf("%s %s\n", happened ? "  done:" : "  FAILED:", what);
        std::fflush(stdout);
        ok = ok && happened;
        return happened;
    }
};

void Shot(const std::filesystem::path& dir, const char* name)
{
    if (!SaveScreenshot(MF_Form_MainForm, dir / name)) std::printf("  (no screenshot %s)\n", name);
}

void WriteMonitorTrace(const std::filesystem::path& dir)
{
    std::ofstream trace(dir / "monitor-trace.txt");
    for (int i = 0; i < MON_Form_Monitor->MON_ListBox_CommsMsg->LineCount(); ++i)
        trace << MON_Form_Monitor->MON_ListBox_CommsMsg->LineText(i).toStdString() << "\n";
}

std::string CallStatus() { return MF_Form_MainForm->MF_Label_CallStatus->text().toStdString(); }
std::string NpdCaption() { return CFG_Form_Config->CFG_Btn_SetupModem->text().toStdString(); }

int RunTrunk(const std::filesystem::path& dir)
{
    WriteSettingsFile(dir, {0, 0, 1});
    RadioProcess radio(dir, {"--npd-delay", "200"});
    if (!radio.Running()) {
        std::printf("demo: kvradio did not come up\n");
        return 1;
    }
    KvtermSession session(dir);
    Steps s;
    bool linked = false, learned = false, acknowledged = false, called = false, cleared = false;
    char parameters[160] = "no";
    auto steps = [&] {
        s.Expect("DTE Interface window in front", WaitUntil([] {
            const QMdiSubWindow* front = MF_Form_MainForm->MF_MdiArea->activeSubWindow();
            return front && front->widget() == CFG_Form_Config;
        }, EVENT_MS));
        Click(MF_Form_MainForm->SpeedButton2);
        linked = s.Expect("Start: link established",
                          WaitUntil([] { return LinkState == LINK_ESTABLISHED && LinkLampOn == 1; }, EVENT_MS));
        if (!linked) return;
        Shot(dir, "1-started.png");

        Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo);
        learned = s.Expect("Initialise: radio parameters learned", WaitUntil([] { return RadioLampOn == 1; }, EVENT_MS));
        if (!learned) return;
        std::snprintf(parameters, sizeof parameters, "prefix %d, individual base 0x%02X%02X (%s units), highest ident %d",
                      RadioParameters.OwnPrefix, RadioParameters.IndividualBaseHigh, RadioParameters.IndividualBaseLow,
                      RadioParameters.LongUnitNumbers ? "three-digit" : "two-digit", RadioParameters.HighestIdent);
        Shot(dir, "2-initialised.png");

        CFG_Form_Config->CFG_Edit_ToUnit->setText("25");
        CFG_Form_Config->CFG_Edit_JobNo->setText("1");
        CFG_Form_Config->CFG_RadioGrp_DataTypeButtons->button(1)->click(); // SDM
        CFG_Form_Config->CFG_Memo_SendMsg->setPlainText("HELLO");
        Click(CFG_Form_Config->CFG_Btn_Send);
        acknowledged = s.Expect("SDM to unit 25 acknowledged",
                                radio.WaitForCount("msg-in", SDM_TO_25, 1, EVENT_MS) &&
                                    radio.WaitForCount("msg-out", "C0 05 0C 23 00 00", 1, EVENT_MS) &&
                                    WaitUntil([] { return CallStatus() == " "; }, EVENT_MS));
        if (!acknowledged) return;
        Shot(dir, "3-sdm-acknowledged.png");

        Click(CFG_Form_Config->CFG_RadioGrp_DataTypeButtons->button(3)); // NPD: shows Setup NPD Call
        Click(CFG_Form_Config->CFG_Btn_SetupModem);
        called = s.Expect("NPD call to unit 25 alerting, then connected",
                          radio.WaitForCount("msg-out", "D4 05 0C 23 00 01", 1, EVENT_MS) &&
                              WaitUntil([] { return NpdCaption() == "CLEAR DOWN"; }, EVENT_MS));
        if (!called) return;
        Click(CFG_Form_Config->CFG_Btn_SetupModem);
        cleared = s.Expect("NPD call cleared down", radio.WaitForCount("msg-in", "86 00 00 00 07", 1, EVENT_MS) &&
                                                        WaitUntil([] { return NpdCaption() == "Setup NPD Call"; }, EVENT_MS));
    };
    // The windows live only while the session runs: the trace is taken before it ends.
    session.Run([&] {
        steps();
        WriteMonitorTrace(dir);
    });
    for (const ShownBox& box : session.boxes) s.Expect(("no message box: " + box.text).c_str(), false);

    std::printf("kvterm demo summary\n");
    std::printf("  link established:          %s\n", linked ? "yes" : "no");
    std::printf("  radio parameters learned:  %s\n", parameters);
    std::printf("  SDM to unit 25:            %s\n", acknowledged ? "reached the radio, Ack Positive shown" : "NOT delivered");
    std::printf("  NPD call to unit 25:       %s\n", cleared  ? "alerting, connected, cleared down"
                                                     : called ? "alerting, connected, NOT cleared down"
                                                              : "NOT connected");
    return s.ok && cleared ? 0 : 1;
}

int PmrLines(const QString& text)
{
    int n = 0;
    for (int i = 0; i < PMR_Form_Config->PMR_ListBox_RxCmds->LineCount(); ++i)
        if (PMR_Form_Config->PMR_ListBox_RxCmds->LineText(i) == text) ++n;
    return n;
}

int RunPmr(const std::filesystem::path& dir)
{
    WriteSettingsFile(dir, {1, 1, 1});
    // Second flag byte 0x11: carrier and transmit, no valid signal.
    RadioProcess radio(dir, {"--pmr", "--status-report", "00 9B 00 00 11 40 01 2C"});
    if (!radio.Running()) {
        std::printf("demo: kvradio did not come up\n");
        return 1;
    }
    KvtermSession session(dir);
    Steps s;
    bool direct = false, reported = false, acknowledged = false, slowDropped = false;
    auto steps = [&] {
        Click(MF_Form_MainForm->SpeedButton2);
        direct = s.Expect("Start: direct link", WaitUntil([] { return LinkState == LINK_DIRECT && LinkLampOn == 1; }, EVENT_MS));
        if (!direct) return;
        Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo);
        reported = s.Expect("Initialise: status report, lamps lit", WaitUntil([] { return RadioLampOn == 1; }, EVENT_MS));
        if (!reported) return;

        PMR_Form_Config->PMR_Edit_ToUnit->setText("4660");
        PMR_Form_Config->PMR_Combo_DataFormat->setCurrentIndex(0); // Data
        PMR_Form_Config->PMR_Combo_RingTone->setCurrentIndex(1);   // Bip
        PMR_Form_Config->PMR_Edit_JobNo->setText("12");
        PMR_Form_Config->PMR_Memo_Data->setPlainText("HI");
        Click(PMR_Form_Config->PMR_Btn_SEND);
        acknowledged = s.Expect("data message to unit 4660 acknowledged",
                                radio.WaitForCount("msg-in", "00 B3 12 34 01 31 32 20 20 20 20 20 20 48 49", 1, EVENT_MS) &&
                                    radio.WaitForCount("msg-out", "00 B2 00", 1, EVENT_MS));
        if (!acknowledged) return;

        // 300 ms between bytes: past the terminal's 50 ms limit, so the message is dropped;
        // the same message sent whole gives its line.
        radio.CommandTaken("gap 300", EVENT_MS);
        radio.CommandTaken("slow 00 B4 12 34 0A 05", EVENT_MS);
        const bool slowDone = radio.WaitForCount("tx", "slow frame done", 1, EVENT_MS);
        slowDropped = s.Expect("slow frame dropped, the whole one shown",
                               slowDone && PmrLines("Status: 5") == 0 &&
                                   radio.CommandTaken("send 00 B4 12 34 0A 05", EVENT_MS) &&
                                   WaitUntil([] { return PmrLines("Status: 5") > 0; }, EVENT_MS));
        Shot(dir, "pmr-after-send.png");
    };
    session.Run([&] {
        steps();
        WriteMonitorTrace(dir);
    });
    for (const ShownBox& box : session.boxes) s.Expect(("no message box: " + box.text).c_str(), false);

    std::printf("kvterm demo summary (PMR, SUP)\n");
    std::printf("  link direct:               %s\n", direct ? "yes" : "no");
    std::printf("  status report, lamp 1:     %s\n", reported ? "on" : "off");
    std::printf("  data message to unit 4660: %s\n", acknowledged ? "reached the radio, Data Send Acknowledge" : "NOT acknowledged");
    std::printf("  slow frame:                %s\n", slowDropped ? "dropped by the 50 ms limit, sent whole it is shown" : "NOT as expected");
    return s.ok && slowDropped ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2 || (argc == 3 && std::strcmp(argv[2], "--pmr") != 0) || argc > 3) {
        std::fprintf(stderr, "usage: kvterm_demo DIR [--pmr]\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
    return argc == 3 ? RunPmr(dir) : RunTrunk(dir);
}
