#include "LinkFixture.h"

#include "link/MON_Form.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

struct TraceCase {
    const char* name;
    int protocol;
    Bytes frame; // count byte first, as passed to TraceFrame
    int transmitted;
    const char* line; // nullptr: no line
};

} // namespace

class TraceLine : public LinkFixture, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceLine, HasTheMonitorFormat)
{
    const TraceCase& c = GetParam();
    ProtocolMode = c.protocol;
    Bytes frame = c.frame;
    frame.resize(NET_MESSAGE_SIZE);
    TraceFrame(frame.data(), c.transmitted);
    if (c.line)
        EXPECT_THAT(views.monitor.lines, ElementsAre(c.line));
    else
        EXPECT_THAT(views.monitor.lines, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TraceLine,
    ::testing::Values(
        TraceCase{"Map27SentLinkRequest", 0, {4, 0x01, 0x0E, 0x01, 0x01}, 1, "01 0E 01 01   T   "},
        TraceCase{"Map27ReceivedLinkAck", 0, {4, 0x02, 0x01, 0x01, 0x00}, 0, "02 01 01 00        "},
        TraceCase{"Map27SentTransfer", 0, {6, 0x04, 0x01, 0x01, 0x00, 0xB0, 0x01}, 1, "04 01 01 00   T   B0 01 "},
        TraceCase{"Map27ThreeBytesNoSeparator", 0, {3, 0x05, 0xAB, 0xCD}, 0, "05 AB CD "},
        TraceCase{"Map27Empty", 0, {0}, 1, nullptr},
        TraceCase{"SupSentInitialise", 1, {8, 0x00, 0xB5, 0x00, 0x00, 0x00, 0x01, 0x06, 0xC4}, 1,
                  "00 B5 00 00 00 01 06   T"},
        TraceCase{"SupReceivedTwoBytes", 1, {2, 0x41, 0x42}, 0, "41     "},
        TraceCase{"SupSentEmpty", 1, {1, 0x01}, 1, nullptr},
        TraceCase{"SupReceivedOneByte", 1, {1, 0x41}, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

class Trace : public LinkFixture {};

TEST_F(Trace, SentMap27FrameShowsDoubledDlesAsOnTheWire)
{
    ASSERT_EQ(StartComms(), 1);
    Message m({0x04, 0x10, 0x01, 0x00, 0x10});
    SendFrame(m.buffer);
    EXPECT_THAT(views.monitor.lines, ElementsAre("04 10 10 01   T   00 10 10 "));
}

TEST_F(Trace, SentMap27FrameWithNoDataShowsNoLine)
{
    ASSERT_EQ(StartComms(), 1);
    Message m({});
    SendFrame(m.buffer);
    EXPECT_EQ(port.TakeWritten().size(), 7u);
    EXPECT_THAT(views.monitor.lines, IsEmpty());
}

TEST_F(Trace, LongestSentMap27FrameIsTracedWhole)
{
    ASSERT_EQ(StartComms(), 1);
    Message m(Bytes(255, DLE));
    SendFrame(m.buffer);
    EXPECT_EQ(port.TakeWritten().size(), MAP27_MAX_FRAME);
    ASSERT_EQ(views.monitor.lines.size(), 1u);
    EXPECT_EQ(views.monitor.lines[0].size(), 510u * 3 + 6); // a sent frame's separator is one short of 7
}

TEST_F(Trace, ReceivedFramesAreTracedOnceEachDleOnce)
{
    ASSERT_EQ(StartComms(), 1);
    port.Deliver(Map27Wire({0x04, 0x01, 0x10, 0x00, 0x10}));
    EXPECT_THAT(views.monitor.lines, ElementsAre("04 01 10 00        10 "));
}

TEST_F(Trace, LinkStateGoesToTheMonitorLabel)
{
    ShowLinkState("Link Lost - Wait");
    EXPECT_EQ(views.monitor.linkState, "Link Lost - Wait");
    AddMonitorLine("free text");
    EXPECT_THAT(views.monitor.lines, ElementsAre("free text"));
}

TEST(TraceWithoutMonitor, LinesAndStatesGoNowhereOnceTheMonitorIsTakenAway)
{
    RecordingMonitor earlier;
    InstallViews({.monitor = &earlier});
    AddMonitorLine("a");
    ShowLinkState("Link Established");
    InstallViews({});
    AddMonitorLine("x"); // no view: must simply return, and reach no view installed before
    ShowLinkState("Link Lost - Wait");
    EXPECT_THAT(earlier.lines, ElementsAre("a"));
    EXPECT_EQ(earlier.linkState, "Link Established");

    RecordingMonitor later;
    InstallViews({.monitor = &later});
    AddMonitorLine("z");
    EXPECT_THAT(later.lines, ElementsAre("z")); // nothing said meanwhile was kept for it
    ShowLinkState("Link Established");
    EXPECT_EQ(later.linkState, "Link Established");
    EXPECT_THAT(earlier.lines, ElementsAre("a"));
    InstallViews({});
}
