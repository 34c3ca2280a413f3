// kvterm against kvradio over a real pseudo-terminal where the timing is hostile: a radio
// whose every frame arrives 600 ms late, and a radio sending two link requests at once.
// What happens, and in what order, is read back from the radio's frame log.
#include "KvtermSession.h"
#include "RadioProcess.h"

#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "link/Com_lvl1.h"
#include "shell/MainFormWindow.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The detection timer's verdict falls 3.5 s after Start; a few LR periods beyond it.
constexpr int WATCH_MS = 5000;

class LinkSettleEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { WriteSettingsFile(temp.path, {0, 0, 1}); }

    void StartRadio(std::vector<std::string> args)
    {
        radio = std::make_unique<RadioProcess>(temp.path, std::move(args));
        ASSERT_TRUE(radio->Running());
    }
    // Runs the event loop for ms, noting whether the link ever left LINK_ESTABLISHED.
    static bool StaysEstablished(int ms)
    {
        bool left = false;
        WaitUntil(
            [&] {
                left = left || LinkState != LINK_ESTABLISHED;
                return false;
            },
            ms);
        return !left && LinkState == LINK_ESTABLISHED;
    }
    // Index of the first log line at or after from with this tag and part, or -1.
    static int IndexOf(const std::vector<LogLine>& log, const std::string& tag, const std::string& part, int from = 0)
    {
        for (int i = from; i < static_cast<int>(log.size()); ++i)
            if (log[static_cast<std::size_t>(i)].tag == tag && log[static_cast<std::size_t>(i)].text.find(part) != std::string::npos)
                return i;
        return -1;
    }

    TempDir temp;
    std::unique_ptr<RadioProcess> radio;
};

} // namespace

TEST_F(LinkSettleEndToEnd, RadioSixHundredMillisecondsLateGetsALinkThatComesUpAndStaysUp)
{
    StartRadio({"--delay", "600"});
    KvtermSession session(temp.path);
    bool stayedUp = false;
    session.Run([&] {
        Click(MF_Form_MainForm->SpeedButton2); // Start
        ASSERT_TRUE(WaitUntil([] { return LinkState == LINK_ESTABLISHED; }, 20000));
        Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo); // Initialise
        ASSERT_TRUE(WaitUntil([] { return RadioLampOn == 1; }, 20000));
        stayedUp = StaysEstablished(WATCH_MS);
        EXPECT_EQ(LinkLampOn, 1);
        EXPECT_EQ(RadioLampOn, 1);
        EXPECT_EQ(RadioParameters.OwnPrefix, 5); // the Numbering Information was delivered
    });
    EXPECT_TRUE(stayedUp) << radio->LogText();
    EXPECT_TRUE(session.boxes.empty()) << session.boxes.front().text; // no "Cannot Detect Mobile."
    // No LR from the terminal after the LA with which it came up: the answers still in
    // flight were acknowledged, not taken for a restart.
    const auto log = radio->Log();
    const int up = IndexOf(log, "rx", "LA nr=1 credit=1");
    ASSERT_GE(up, 0);
    EXPECT_EQ(IndexOf(log, "rx", "LR ", up), -1) << radio->LogText();
    EXPECT_EQ(radio->Count("note", "link reset"), 0u);
    // In order: the interrogation, its Numbering Information, and the terminal's LA for it.
    const int asked = IndexOf(log, "msg-in", "B0 01");
    ASSERT_GE(asked, 0);
    const int answered = IndexOf(log, "msg-out", "B1 05 0C 35", asked);
    ASSERT_GT(answered, asked);
    EXPECT_GT(IndexOf(log, "rx", "LA nr=2", answered), answered);
}

namespace {

class TwoRequestsAtOnce : public LinkSettleEndToEnd, public ::testing::WithParamInterface<const char*> {};

} // namespace

TEST_P(TwoRequestsAtOnce, SettleBackToKeepAliveTraffic)
{
    StartRadio({"--link-style", GetParam()});
    KvtermSession session(temp.path);
    std::size_t framesSettled = 0;
    std::size_t framesLater = 0;
    session.Run([&] {
        Click(MF_Form_MainForm->SpeedButton2);
        ASSERT_TRUE(WaitUntil([] { return LinkState == LINK_ESTABLISHED; }, 20000));
        ASSERT_TRUE(StaysEstablished(2000)); // past the answers a prompt exchange may still bring
        const std::size_t establishedBefore = radio->Count("note", "link established");
        ASSERT_TRUE(radio->CommandTaken("lr 2"));
        ASSERT_TRUE(WaitUntil(
            [&] { return radio->Count("note", "link established") > establishedBefore && LinkState == LINK_ESTABLISHED; },
            20000));
        // Settled: over the next LR periods nothing more crosses from the terminal (its
        // keep-alive is 15 s away), however fast the line is.
        WaitUntil([] { return false; }, 1000);
        framesSettled = radio->Find("rx", "").size();
        ASSERT_TRUE(StaysEstablished(2000));
        framesLater = radio->Find("rx", "").size();
    });
    EXPECT_EQ(framesLater, framesSettled) << radio->LogText();
    EXPECT_LT(framesSettled, 20u) << radio->LogText(); // a handful of frames, not a bounce
    // In order: the radio's two LRs, then the terminal's LR answering the first.
    const auto log = radio->Log();
    const int restart = IndexOf(log, "note", "link restarted");
    ASSERT_GE(restart, 0);
    const int first = IndexOf(log, "tx", "LR p1=14 p2=1", restart);
    const int second = IndexOf(log, "tx", "LR p1=14 p2=1", first + 1);
    ASSERT_GT(second, first);
    EXPECT_GT(IndexOf(log, "rx", "LR p1=14 p2=1", second), second);
    EXPECT_TRUE(session.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Radios, TwoRequestsAtOnce, ::testing::Values("table", "answer-all"),
                         [](const auto& info) { return std::string(info.param) == "table" ? "Table" : "AnswerAll"; });
