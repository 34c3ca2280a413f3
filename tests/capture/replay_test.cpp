// Replay of a recorded session through the emulated radio into the terminal's core, on
// virtual time: the terminal shows the recorded lines again, with the recorded spacing.
#include "CaptureBuilder.h"
#include "CaptureDecoder.h"
#include "RadioBench.h"
#include "Replay.h"

#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"

#include <gmock/gmock.h>

using namespace capture_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

const std::string STATUS_5 = "80 05 0C 35 00 05";
const std::string NUMBERING = "B1 05 0C 35 0C 1E 0C 80 8D 7A 0E 00 05 0D 7A";

// The recorded session began with the link already up, so its sequence numbers (7, 8, 9)
// are not the ones a new link starts with.
Capture RecordedMap27Session()
{
    Capture c;
    c.Interface(LINKTYPE_USER0);
    c.In(Lt(7, STATUS_5)).Out(La(8));
    c.In(Lt(8, NUMBERING), 0, 1500).Out(La(9));
    c.In(Lt(8, NUMBERING), 0, 300).Out(La(9)); // a repeat: not a second message
    Bytes bad = Lt(9, STATUS_5);
    bad.back() ^= 0x55;
    c.In(bad, EPB_FLAG_CRC_ERROR, 100);        // rejected: not a message
    c.In(Lt(9, STATUS_5), 0, 100).Out(La(10));
    c.Out(Lt(1, "81 05 0C 35 00 B7 48 49"), 0, 50).In(La(2)); // the terminal's own: not replayed
    c.In(Lt(10, "81 05 0C 35 00 B7 48 49"), 0, 250);
    return c;
}


} // namespace

TEST(Replay, ScriptSendsTheDeliveredMessagesWithTheirSpacingOnceTheLinkIsUp)
{
    const Capture c = RecordedMap27Session();
    ReplayScript script;
    std::string error;
    ASSERT_TRUE(BuildReplayScript(c.bytes().data(), c.bytes().size(), script, error)) << error;
    EXPECT_FALSE(script.pmr);
    EXPECT_EQ(script.messages, 4);
    EXPECT_THAT(script.lines, ElementsAre("await-link", "send " + STATUS_5, "wait 1510", "send " + NUMBERING,
                                          "wait 520", "send " + STATUS_5, "wait 320", "send 81 05 0C 35 00 B7 48 49"));
}

TEST(Replay, AFreshTerminalShowsTheRecordedLinesAgainWithTheRecordedSpacing)
{
    const Capture c = RecordedMap27Session();
    ReplayScript script;
    std::string error;
    ASSERT_TRUE(BuildReplayScript(c.bytes().data(), c.bytes().size(), script, error)) << error;
    const std::vector<std::string> recorded = ListLinesOf(c);
    RadioOptions options;
    options.answer = false;
    Bench bench(options);
    bench.radio.LoadScript(script.lines, bench.clock.Now());
    bench.Run(4000);
    ASSERT_EQ(recorded.size(), 7u); // hex and status, hex of the numbering, hex and status, hex and SDM
    EXPECT_EQ(bench.lines(), recorded);
    ASSERT_EQ(bench.shownAt.size(), recorded.size());
    // Lines 0, 2, 3 and 5 are the hex lines of the four messages: 1510, 520, 320 ms apart,
    // give or take the link's own acknowledgement round.
    const std::int64_t gaps[] = {bench.shownAt[2] - bench.shownAt[0], bench.shownAt[3] - bench.shownAt[2],
                                 bench.shownAt[5] - bench.shownAt[3]};
    const std::int64_t recordedGaps[] = {1510, 520, 320};
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(gaps[i], recordedGaps[i]) << i;
        EXPECT_LE(gaps[i], recordedGaps[i] + 20) << i;
    }
    EXPECT_EQ(RecvSeq, 5); // the radio numbered its LTs 1..4 for the new link
}

TEST(Replay, SupMessagesGoOutOnceTheTerminalHasSentAFrame)
{
    Capture c;
    c.Interface(LINKTYPE_USER1, "COM1", "/dev/pts/3");
    Bytes hello = Hex("00 B4 0C 35 00");
    for (char ch : std::string("HELLO")) hello.push_back(static_cast<std::uint8_t>(ch));
    c.In(SupWire(Hex("00 9B 00 00 91 40 01 2C")));
    c.Out(SupWire(Hex("00 B3 0C 35 00 41")));
    c.In(SupWire(hello), 0, 700);
    ReplayScript script;
    std::string error;
    ASSERT_TRUE(BuildReplayScript(c.bytes().data(), c.bytes().size(), script, error)) << error;
    EXPECT_TRUE(script.pmr);
    EXPECT_EQ(script.lines.front(), "await-frame");
    const std::vector<std::string> recorded = ListLinesOf(c);
    RadioOptions options;
    options.pmr = true;
    options.answer = false;
    Bench bench(options);
    bench.radio.LoadScript(script.lines, bench.clock.Now());
    bench.Run(1000);
    EXPECT_TRUE(bench.views.pmrRx.lines.empty()); // no link: the radio waits for the terminal
    NetMessage request = {2, 0x00, 0x01};
    ASSERT_TRUE(SendQueuedMessage(request));
    bench.Run(1500);
    EXPECT_EQ(bench.views.pmrRx.lines, recorded);
    EXPECT_THAT(bench.views.pmrRx.lines, ElementsAre("00 9B 00 00 91 40 01 2C ", "00 B4 0C 35 00 48 45 4C 4C 4F ", "3125   HELLO"));
}

TEST(Replay, ACaptureCutShortReplaysTheMessagesBeforeTheCut)
{
    const Capture c = RecordedMap27Session();
    const Bytes cut(c.bytes().begin(), c.bytes().end() - 9); // inside the last LT
    ReplayScript script;
    std::string error;
    ASSERT_TRUE(BuildReplayScript(cut.data(), cut.size(), script, error)) << error;
    EXPECT_THAT(script.cut, HasSubstr("truncated file"));
    EXPECT_EQ(script.messages, 3);
    EXPECT_EQ(script.lines.back(), "send " + STATUS_5);
}

TEST(Replay, ACaptureWithoutRadioMessagesOrNoCaptureIsRefused)
{
    Capture c;
    c.Interface(LINKTYPE_USER0);
    c.Out(Lr(14, 1)).In(Lr(14, 1));
    ReplayScript script;
    std::string error;
    EXPECT_FALSE(BuildReplayScript(c.bytes().data(), c.bytes().size(), script, error));
    EXPECT_EQ(error, "the capture holds no message from the radio");
    const Bytes junk = Hex("00 01 02 03");
    EXPECT_FALSE(BuildReplayScript(junk.data(), junk.size(), script, error));
    EXPECT_THAT(error, HasSubstr("not a pcapng file"));
}
