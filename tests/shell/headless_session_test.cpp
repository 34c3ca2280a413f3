// The headless session: what its text views report, the messages the link gives up, and that
// it leaves the core and the settings file as it found them.
#include "Doubles.h"
#include "Map27Deframer.h"
#include "RecordingDoubles.h"
#include "VirtualClock.h"

#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"
#include "link/FrameCodec.h"
#include "shell/HeadlessSession.h"
#include "shell/MainForm.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Wire(const Bytes& data)
{
    Bytes out(7 + 2 * data.size());
    out.resize(BuildMap27Frame(data.data(), data.size(), out.data()));
    return out;
}

Bytes Lt(std::uint8_t ns, const Bytes& message)
{
    Bytes lt = {0x04, ns, 0x01, 0x00};
    for (std::uint8_t b : message) lt.push_back(b);
    return lt;
}

Bytes Of(const std::uint8_t* message) { return Bytes(message + 1, message + 1 + message[0]); }

// Every report, as one line each.
class Events final : public IHeadlessEvents {
public:
    void RxLine(HeadlessTerminal, std::string_view text) override { Add("rx " + std::string(text)); }
    void GridShown(HeadlessTerminal, const std::vector<HeadlessGridRow>& rows) override
    {
        for (const HeadlessGridRow& r : rows) Add("grid " + r.value + " " + r.meaning);
    }
    void CallProgress(std::string_view text) override { Add("call " + std::string(text)); }
    void NpdCaption(std::string_view text) override { Add("npd " + std::string(text)); }
    void Lamp(int lamp, bool on) override { Add("lamp " + std::to_string(lamp) + (on ? " on" : " off")); }
    void LinkStateText(std::string_view text) override { Add("link " + std::string(text)); }
    void Box(HeadlessBox, std::string_view text) override { Add("box " + std::string(text)); }
    void Beep() override { Add("beep"); }
    void Sent(const std::uint8_t* message) override { sent.push_back(Of(message)); }
    void Lost(HeadlessLoss why, const std::uint8_t* message) override
    {
        (why == HeadlessLoss::Unacknowledged ? unacknowledged : discarded).push_back(Of(message));
    }
    void Add(std::string line) { lines.push_back(std::move(line)); }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken = std::move(lines);
        lines.clear();
        return taken;
    }
    std::vector<std::string> lines;
    std::vector<Bytes> sent, unacknowledged, discarded;
};

class HeadlessSessionTest : public ::testing::Test {
protected:
    HeadlessSessionTest() { InstallFileSystem(&files); }
    ~HeadlessSessionTest() override { InstallFileSystem(nullptr); }

    // Start, and the radio brings the link up with the credit given.
    void Establish(std::uint8_t credit)
    {
        ASSERT_TRUE(session.Start());
        clock.Advance(10);
        port.Deliver(Wire({0x01, 0x0E, 0x01, 0x01}));
        port.Deliver(Wire({0x02, 0x01, credit, 0x00}));
        ASSERT_EQ(LinkState, LINK_ESTABLISHED);
        deframer.Feed(port.TakeWritten());
    }

    VirtualClock clock;
    MemoryFileSystem files;
    VirtualTimer establish{clock}, retry{clock}, activity{clock}, detect{clock};
    LoopbackPort port;
    Events events;
    Map27Deframer deframer;
    THeadlessSession session{port, establish, retry, activity, detect, events, HeadlessSetup{}};
};

} // namespace

TEST_F(HeadlessSessionTest, ReportsWhatTheWindowsWouldShowAndChangesOnlyWhereTheyAreState)
{
    Establish(1);
    events.Take();
    // Numbering Information: the radio lamp, the grid's rows of the message, nothing else.
    port.Deliver(Wire(Lt(1, {0xB1, 0x05, 0x0C, 0x35, 0x0C, 0x1E, 0x0C, 0x80, 0x8D, 0x7A, 0x0E, 0x00, 0x05, 0x0D, 0x7A})));
    std::vector<std::string> lines = events.Take();
    ASSERT_EQ(lines.size(), 18u) << ::testing::PrintToString(lines);
    // The step shows the link as it stands, then the decoding.
    EXPECT_EQ(lines[0], "link Link Established ");
    EXPECT_EQ(lines[1], "lamp 0 on");
    EXPECT_EQ(lines[2], "lamp 1 on");
    EXPECT_EQ(lines[3], "grid B1 Numbering Information (5.2.2.8.3)");
    EXPECT_EQ(lines[17], "grid 7A Group IDENT 1b ");
    // The same lamp again reports nothing; a link step shows the link state once.
    port.Deliver(Wire(Lt(2, {0xB2, 0x04, 0x1F, 0xFF})));
    lines = events.Take();
    EXPECT_EQ(lines[0], "lamp 2 on");
    EXPECT_EQ(lines[1], "grid B2 Operating Condition (5.2.2.8.5)");
    clock.Advance(1000);
    EXPECT_THAT(events.Take(), IsEmpty());
    // Call progress: every text, the same one again too; the NPD caption: its changes.
    for (int i = 0; i < 2; ++i) port.Deliver(Wire(Lt(static_cast<std::uint8_t>(3 + i), {0xC4, 0x05, 0x0C, 0x23, 0x00, 0x00})));
    EXPECT_THAT(events.Take(), ElementsAre("call  ", "npd CLEAR DOWN", "grid C4 Setup Progress Positive (5.2.2.4.3)",
                                           "grid 05 Called Party PFIX1", "grid 0C Called Party IDENT 1a",
                                           "grid 23 Called Party IDENT 1b", "grid 00 ADESC LENGTH",
                                           "grid 00 Cause: Call Connected", "call  ",
                                           "grid C4 Setup Progress Positive (5.2.2.4.3)", "grid 05 Called Party PFIX1",
                                           "grid 0C Called Party IDENT 1a", "grid 23 Called Party IDENT 1b",
                                           "grid 00 ADESC LENGTH", "grid 00 Cause: Call Connected"));
    EXPECT_EQ(session.NpdCaptionNow(), "CLEAR DOWN");
}

TEST_F(HeadlessSessionTest, ButtonsGoThroughTheWindowsComposersWithTheirJobNoCounting)
{
    Establish(5);
    port.Deliver(Wire(Lt(1, {0xB1, 0x05, 0x0C, 0x35, 0x0C, 0x1E, 0x0C, 0x80, 0x8D, 0x7A, 0x0E, 0x00, 0x05, 0x0D, 0x7A})));
    ASSERT_TRUE(session.SendSdm("25", "HI"));
    ASSERT_TRUE(session.SendStatus("25", "7"));
    EXPECT_FALSE(session.SendSdm("19", "HI"));
    ASSERT_TRUE(session.SendEdm("26", "HI"));
    EXPECT_EQ(session.TrunkFields().jobNo, "4");
    ASSERT_THAT(events.sent, ::testing::SizeIs(3));
    EXPECT_EQ(events.sent[0], (Bytes{0x81, 0x05, 0x0C, 0x23, 0x00, 0xB7, '1', ' ', ' ', ' ', ' ', 'H', 'I'}));
    EXPECT_EQ(events.sent[1], (Bytes{0x80, 0x05, 0x0C, 0x23, 0x00, 0x07}));
    EXPECT_EQ(events.sent[2], (Bytes{0x82, 0x05, 0x0C, 0x24, 0x00, 0xB7, '3', ' ', ' ', ' ', ' ', 'H', 'I'}));
    EXPECT_THAT(events.lines, ::testing::Contains(
                                  "box Invalid Unit Number.                    \nMust be between 20 - 89 or 200-899.                   \n    "));
    // A field that is no number: the standard error display, nothing sent.
    EXPECT_FALSE(session.SendStatus("2x", "7"));
    EXPECT_THAT(events.lines, ::testing::Contains("box '2x' is not a valid integer value"));
    EXPECT_THAT(events.sent, ::testing::SizeIs(3));
}

// With credit for three, three LTs are out unacknowledged and two more wait in the queue when
// the link is reset: the watcher hears of all five, the sent ones oldest first.
TEST_F(HeadlessSessionTest, LinkResetGivesUpTheUnacknowledgedAndDiscardsTheQueued)
{
    Establish(3);
    for (std::uint8_t n = 1; n <= 5; ++n) {
        const NetMessage m = {2, 0xB6, n};
        ASSERT_TRUE(session.SendRaw(m));
    }
    ASSERT_THAT(events.sent, ::testing::SizeIs(3));
    EXPECT_FALSE(session.Idle());
    ASSERT_EQ(session.PendingMessages().size(), 5u);
    EXPECT_EQ(session.PendingMessages()[0].why, HeadlessLoss::Unacknowledged);
    EXPECT_EQ(session.PendingMessages()[4].why, HeadlessLoss::Queued);
    session.ResetLink();
    EXPECT_THAT(events.unacknowledged, ElementsAre(Bytes{0xB6, 1}, Bytes{0xB6, 2}, Bytes{0xB6, 3}));
    EXPECT_THAT(events.discarded, ElementsAre(Bytes{0xB6, 4}, Bytes{0xB6, 5}));
    EXPECT_TRUE(session.Idle());
    EXPECT_THAT(session.PendingMessages(), IsEmpty());
}

TEST_F(HeadlessSessionTest, AcknowledgedMessagesAreNotGivenUp)
{
    Establish(1);
    const NetMessage m = {2, 0xB6, 0x01};
    ASSERT_TRUE(session.SendRaw(m));
    port.Deliver(Wire({0x02, 0x02, 0x01, 0x00}));
    EXPECT_TRUE(session.Idle());
    session.ResetLink();
    EXPECT_THAT(events.unacknowledged, IsEmpty());
    EXPECT_THAT(events.discarded, IsEmpty());
}

// The radio restarts with one LT out: the LT is kept for the next link, not given up; it is
// pending until sent, and a reset before that gives it up.
TEST_F(HeadlessSessionTest, AnLtKeptForTheNextLinkIsPendingAndAResetGivesItUp)
{
    Establish(1);
    const NetMessage m = {2, 0xB6, 0x01};
    ASSERT_TRUE(session.SendRaw(m));
    clock.Advance(2 * LINK_REQUEST_INTERVAL_MS); // past the late answers
    port.Deliver(Wire({0x01, 0x0E, 0x01, 0x01})); // the radio restarting: LINK_WAIT
    port.Deliver(Wire({0x02, 0x01, 0x00, 0x00})); // up again, no credit yet
    ASSERT_EQ(LinkState, LINK_ESTABLISHED);
    EXPECT_THAT(events.unacknowledged, IsEmpty());
    EXPECT_FALSE(session.Idle());
    ASSERT_EQ(session.PendingMessages().size(), 1u);
    EXPECT_EQ(session.PendingMessages()[0].why, HeadlessLoss::Unacknowledged);
    session.ResetLink();
    EXPECT_THAT(events.unacknowledged, ElementsAre(Bytes{0xB6, 1}));
    EXPECT_TRUE(session.Idle());
}

TEST(HeadlessSession, NeverTouchesTheSettingsFileAndLeavesTheCoreAtItsStart)
{
    MemoryFileSystem files;
    InstallFileSystem(&files);
    VirtualClock clock;
    VirtualTimer a{clock}, b{clock}, c{clock}, d{clock};
    LoopbackPort port;
    Events events;
    RecordingRxList theirs;
    ViewSet before;
    before.trunkRxList = &theirs;
    InstallViews(before);
    {
        HeadlessSetup setup;
        setup.mode = 1;
        setup.protocol = 1;
        setup.debug = true;
        setup.comPortIndex = 2;
        THeadlessSession session(port, a, b, c, d, events, setup);
        EXPECT_EQ(OperatingMode, 1);
        EXPECT_EQ(DebugMode, 1);
        ASSERT_TRUE(session.Start());
        EXPECT_EQ(port.comNumber, 3);
        EXPECT_EQ(LinkState, LINK_DIRECT);
        EXPECT_EQ(session.PmrFieldsNow().data, "Test Message");
    }
    EXPECT_EQ(files.writes, 0);
    EXPECT_EQ(LinkState, LINK_LOST);
    EXPECT_EQ(OperatingMode, 0);
    EXPECT_EQ(COM_LVL0_Serial, nullptr);
    // The views installed before are back.
    EXPECT_EQ(Views().trunkRxList, &theirs);
    InstallViews(ViewSet{});
    InstallFileSystem(nullptr);
}
