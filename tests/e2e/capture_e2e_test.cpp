// A session recorded from the whole program against kvradio over a real pseudo-terminal;
// kvdecode reads the file as the receive list showed it, and `kvradio --replay` plays it
// into a fresh kvterm, which shows the same lines again.
#include "KvtermSession.h"
#include "RadioProcess.h"

#include "CaptureDecoder.h"
#include "capture/Pcapng.h"
#include "capture/SessionRecorder.h"
#include "decode/Dat_unit.h"
#include "link/Com_lvl1.h"
#include "shell/MainFormWindow.h"
#include "pmr/PMR_FormWindow.h"
#include "trunk/CFG_FormWindow.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include "platform/qt/LineListBox.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

using ::testing::Contains;

namespace {

std::vector<std::string> ListLines()
{
    std::vector<std::string> lines;
    TLineListBox* list = CFG_Form_Config->CFG_ListBox_RxCmds;
    for (int i = 0; i < list->LineCount(); ++i) lines.push_back(list->LineText(i).toLatin1().toStdString());
    return lines;
}

bool ListHas(const std::string& line)
{
    const std::vector<std::string> lines = ListLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> DecodedListLines(const std::vector<std::uint8_t>& file)
{
    std::vector<std::string> lines;
    std::string error;
    EXPECT_TRUE(DecodeCapture(file.data(), file.size(), DecodeOptions{}, lines, error)) << error;
    return ReceiveListLines(lines);
}

// `kvradio --replay` of a Trunk-mode capture into a fresh kvterm: the DTE Interface
// receive list once it shows `last`. No box may come up on the way.
std::vector<std::string> ReplayedTrunkLines(const std::filesystem::path& capture, const std::string& last)
{
    TempDir replayDir;
    WriteSettingsFile(replayDir.path, {0, 0, 1});
    RadioProcess replay(replayDir.path, {"--replay", capture.string()});
    EXPECT_TRUE(replay.Running());
    if (!replay.Running()) return {};
    KvtermSession fresh(replayDir.path);
    std::vector<std::string> replayed;
    fresh.Run([&] {
        // Trunk mode brings the DTE Interface window to the front about a second after start-up.
        EXPECT_TRUE(WaitUntil([] {
            const QMdiSubWindow* front = MF_Form_MainForm->MF_MdiArea->activeSubWindow();
            return front && front->widget() == CFG_Form_Config;
        }, EVENT_MS));
        Click(MF_Form_MainForm->SpeedButton2);
        EXPECT_TRUE(WaitUntil([&] { return ListHas(last); }, EVENT_MS)) << last;
        replayed = ListLines();
    });
    EXPECT_TRUE(fresh.boxes.empty());
    return replayed;
}

} // namespace

TEST(CaptureEndToEnd, RecordedSessionDecodesAndReplaysIntoAFreshKvterm)
{
    TempDir recordDir;
    WriteSettingsFile(recordDir.path, {0, 0, 1});
    const std::filesystem::path capture = recordDir.path / "session.pcapng";
    std::vector<std::string> shown;
    {
        RadioProcess radio(recordDir.path, {});
        ASSERT_TRUE(radio.Running());
        KvtermSession session(recordDir.path);
        session.Run([&] {
            TSessionRecorder recorder;
            std::string error;
            ASSERT_TRUE(recorder.Start(capture.string(), error)) << error;
            Click(MF_Form_MainForm->SpeedButton2); // Start
            ASSERT_TRUE(WaitUntil([] { return LinkState == LINK_ESTABLISHED; }, EVENT_MS));
            Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo); // Initialise: numbering information
            ASSERT_TRUE(WaitUntil([] { return RadioLampOn == 1; }, EVENT_MS));
            radio.Command("status 43 5");
            ASSERT_TRUE(WaitUntil([] { return ListHas("43   STATUS  5 "); }, EVENT_MS));
            radio.Command("corrupt 1"); // the SDM's first sending is spoilt, its retransmission taken
            radio.Command("sdm 44 HELLO");
            ASSERT_TRUE(WaitUntil([] { return ListHas("44   SDM: HELLO"); }, EVENT_MS));
            CFG_Form_Config->CFG_Edit_ToUnit->setText("25");
            CFG_Form_Config->CFG_Edit_JobNo->setText("1");
            CFG_Form_Config->CFG_RadioGrp_DataTypeButtons->button(1)->click(); // SDM
            CFG_Form_Config->CFG_Memo_SendMsg->setPlainText("OUT");
            Click(CFG_Form_Config->CFG_Btn_Send);
            ASSERT_TRUE(radio.WaitForCount("msg-in", "81 05 0C 23", 1, EVENT_MS));
            radio.Command("edm 45 A LONGER TEXT");
            ASSERT_TRUE(WaitUntil([] { return ListHas("45   EDM     A LONGER TEXT"); }, EVENT_MS));
            recorder.Stop();
            shown = ListLines();
        });
        EXPECT_TRUE(session.boxes.empty());
    }
    std::ifstream in(capture, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    PcapngFile parsed;
    std::string error;
    ASSERT_TRUE(ReadPcapng(file.data(), file.size(), parsed, error)) << error;
    EXPECT_TRUE(std::any_of(parsed.packets.begin(), parsed.packets.end(),
                            [](const PcapngPacket& p) { return (p.flags & EPB_FLAG_CRC_ERROR) != 0; }));
    EXPECT_EQ(DecodedListLines(file), shown);

    EXPECT_EQ(ReplayedTrunkLines(capture, "45   EDM     A LONGER TEXT"), shown);
}

TEST(CaptureEndToEnd, ARecordingStartedAfterInitialiseDecodesAndReplaysWithTheRadiosNumbering)
{
    TempDir recordDir;
    WriteSettingsFile(recordDir.path, {0, 0, 1});
    const std::filesystem::path capture = recordDir.path / "late.pcapng";
    std::vector<std::string> shown; // while the recording ran
    std::string numberingLine;
    {
        RadioProcess radio(recordDir.path, {});
        ASSERT_TRUE(radio.Running());
        KvtermSession session(recordDir.path);
        session.Run([&] {
            Click(MF_Form_MainForm->SpeedButton2); // Start
            ASSERT_TRUE(WaitUntil([] { return LinkState == LINK_ESTABLISHED; }, EVENT_MS));
            Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo); // Initialise: numbering information
            ASSERT_TRUE(WaitUntil([] { return RadioLampOn == 1; }, EVENT_MS));
            ASSERT_FALSE(ListLines().empty());
            numberingLine = ListLines().front();
            EXPECT_EQ(numberingLine.rfind("B1 ", 0), 0u) << numberingLine;
            const std::size_t before = ListLines().size();
            TSessionRecorder recorder;
            std::string error;
            ASSERT_TRUE(recorder.Start(capture.string(), error)) << error;
            radio.Command("status 43 5");
            radio.Command("sdm 44 HELLO");
            ASSERT_TRUE(WaitUntil([] { return ListHas("44   SDM: HELLO"); }, EVENT_MS));
            recorder.Stop();
            const std::vector<std::string> all = ListLines();
            shown.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        });
        EXPECT_TRUE(session.boxes.empty());
    }
    // Units 43 and 44, not both 314: the numbering the terminal had when the recording began.
    EXPECT_THAT(shown, Contains("43   STATUS  5 "));
    std::ifstream in(capture, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(DecodedListLines(file), shown);

    // The fresh terminal learns the numbering from the recording's context first.
    std::vector<std::string> expected = {numberingLine};
    expected.insert(expected.end(), shown.begin(), shown.end());
    EXPECT_EQ(ReplayedTrunkLines(capture, "44   SDM: HELLO"), expected);
}

TEST(CaptureEndToEnd, RecordedSupSessionReplaysOnceTheFreshKvtermSendsItsFirstFrame)
{
    TempDir recordDir;
    WriteSettingsFile(recordDir.path, {1, 1, 1});
    const std::filesystem::path capture = recordDir.path / "sup.pcapng";
    std::vector<std::string> shown;
    {
        RadioProcess radio(recordDir.path, {"--pmr"});
        ASSERT_TRUE(radio.Running());
        KvtermSession session(recordDir.path);
        session.Run([&] {
            TSessionRecorder recorder;
            std::string error;
            ASSERT_TRUE(recorder.Start(capture.string(), error)) << error;
            Click(MF_Form_MainForm->SpeedButton2);
            ASSERT_TRUE(WaitUntil([] { return LinkState == LINK_DIRECT && LinkLampOn == 1; }, EVENT_MS));
            Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo); // answered with a Status Report
            ASSERT_TRUE(WaitUntil([] { return RadioLampOn == 1; }, EVENT_MS));
            radio.Command("corrupt 1");
            radio.Command("data 25 0 LOST ONCE");            // spoilt: SUP has no retransmission
            radio.Command("data 25 12 7 JOB12345");
            TLineListBox* list = PMR_Form_Config->PMR_ListBox_RxCmds;
            ASSERT_TRUE(WaitUntil([&] { return list->LineCount() >= 3; }, EVENT_MS));
            recorder.Stop();
            for (int i = 0; i < list->LineCount(); ++i) shown.push_back(list->LineText(i).toLatin1().toStdString());
        });
    }
    std::ifstream in(capture, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(DecodedListLines(file), shown);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& l) { return l.find("LOST") != std::string::npos; }), 0);

    TempDir replayDir;
    WriteSettingsFile(replayDir.path, {1, 1, 1});
    RadioProcess replay(replayDir.path, {"--replay", capture.string()});
    ASSERT_TRUE(replay.Running());
    KvtermSession fresh(replayDir.path);
    std::vector<std::string> replayed;
    fresh.Run([&] {
        Click(MF_Form_MainForm->SpeedButton2);
        ASSERT_TRUE(WaitUntil([] { return LinkState == LINK_DIRECT; }, EVENT_MS));
        Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo); // the first frame: the replay begins
        TLineListBox* list = PMR_Form_Config->PMR_ListBox_RxCmds;
        ASSERT_TRUE(WaitUntil([&] { return list->LineCount() >= static_cast<int>(shown.size()); }, 10000));
        for (int i = 0; i < list->LineCount(); ++i) replayed.push_back(list->LineText(i).toLatin1().toStdString());
    });
    EXPECT_EQ(replayed, shown);
}
