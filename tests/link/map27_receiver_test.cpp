#include "LinkFixture.h"

#include "link/MON_Form.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

Bytes WithCount(const Bytes& data) { return Concat({static_cast<std::uint8_t>(data.size())}, data); }

std::string ReceivedLine(const Bytes& data)
{
    char line[MAX_TRACE_LINE];
    return std::string(line, FormatTraceLine(data.data(), data.size(), 0, line));
}

} // namespace

class Map27Receiver : public LinkFixture {};

TEST_F(Map27Receiver, StoresAFrameWithTheDoublingRemoved)
{
    Receive(Map27Wire({0x41, 0x10, 0x42}));
    EXPECT_EQ(RxFrameCount, 1);
    EXPECT_THAT(RecordAt(0), ElementsAre(0x03, 0x41, 0x10, 0x42));
    EXPECT_EQ(RxFrameStart, 4);
    EXPECT_EQ(RxState, RX_HUNT);
}

TEST_F(Map27Receiver, SkipsLeadingNoiseAndRepeatedSyn)
{
    Receive(Concat({0x00, 0x16, 0x16, 0x55, 0x16, 0x16}, Map27Wire({0x01, 0x0E, 0x01, 0x01})));
    EXPECT_EQ(RxFrameCount, 1);
    EXPECT_THAT(RecordAt(0), ElementsAre(0x04, 0x01, 0x0E, 0x01, 0x01));
}

TEST_F(Map27Receiver, WrongFcsInEitherByteIsDroppedAndTheNextFrameTakesItsPlace)
{
    for (std::size_t fcsByte : {1u, 2u}) {
        SCOPED_TRACE(fcsByte);
        ResetCoreState();
        Bytes bad = Map27Wire({0x02, 0x01, 0x01, 0x00});
        bad[bad.size() - fcsByte] ^= 0x01;
        Receive(bad);
        EXPECT_EQ(RxFrameCount, 0);
        Receive(Map27Wire({0x07, 0x08}));
        EXPECT_EQ(RxFrameCount, 1);
        EXPECT_THAT(RecordAt(0), ElementsAre(0x02, 0x07, 0x08));
    }
}

TEST_F(Map27Receiver, EndsAFrameHoldingTheComplementedCrcWhetherOrNotTheFcsMatched)
{
    const struct {
        Bytes data;
        bool corrupt;
        std::uint16_t crc;
        int count;
    } cases[] = {
        {{0x01, 0x0E, 0x01, 0x01}, false, 0x098A, 1},
        {{0x02, 0x01, 0x01, 0x00}, false, 0xFB8F, 1},
        {{0x02, 0x01, 0x01, 0x00}, true, 0xFB8F, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crc);
        ResetCoreState();
        Bytes wire = Map27Wire(c.data);
        if (c.corrupt) wire.back() ^= 0x80;
        Receive(wire);
        EXPECT_EQ(RxCrc, c.crc);
        EXPECT_EQ(RxFrameCount, c.count);
    }
}

TEST_F(Map27Receiver, EmptyFrameIsStoredAsAZeroCount)
{
    Receive(Map27Wire({}));
    EXPECT_EQ(RxFrameCount, 1);
    EXPECT_THAT(RecordAt(0), ElementsAre(0x00));
    EXPECT_EQ(RxFrameStart, 1);
}

TEST_F(Map27Receiver, MalformedEscapeAbandonsTheFrame)
{
    Receive({0x16, 0x10, 0x02, 0x41, 0x10, 0x42});
    EXPECT_EQ(RxState, RX_HUNT);
    Receive({0x10, 0x03, 0x00, 0x00});
    EXPECT_EQ(RxFrameCount, 0);
    Receive(Map27Wire({0x05}));
    EXPECT_THAT(RecordAt(0), ElementsAre(0x01, 0x05));
}

TEST_F(Map27Receiver, NewFrameStartInsideAFrameLosesBoth)
{
    Receive(Concat({0x16, 0x10, 0x02, 0x41}, Map27Wire({0x42})));
    EXPECT_EQ(RxFrameCount, 0);
}

TEST_F(Map27Receiver, LongestFrameIsStoredAndOneByteMoreIsRefused)
{
    Bytes longest(MAX_FRAME_DATA, DLE);
    Receive(Map27Wire(longest));
    ASSERT_EQ(RxFrameCount, 1);
    EXPECT_EQ(RecordAt(0), WithCount(longest));

    for (std::uint8_t fill : {std::uint8_t{0x20}, DLE}) {
        SCOPED_TRACE(int(fill));
        const int before = RxFrameStart;
        Receive(Map27Wire(Bytes(MAX_FRAME_DATA + 1, fill)));
        EXPECT_EQ(RxFrameCount, 1);
        EXPECT_EQ(RxFrameStart, before);
        EXPECT_EQ(RecordAt(0), WithCount(longest));
    }
    Receive(Map27Wire({0x33}));
    EXPECT_EQ(RxFrameCount, 2);
    EXPECT_THAT(RecordAt(256), ElementsAre(0x01, 0x33));
}

TEST_F(Map27Receiver, ClosingDleAtTheLastIndexIsTakenBackAndTheRecordWraps)
{
    RxFrameStart = RxReadIndex = RxWriteIndex = 1019;
    // Count byte at 1019, data at 1020..1022, closing DLE stored at 1023 then taken back.
    Receive({0x16, 0x10, 0x02, 0x0A, 0x0B, 0x0C, 0x10, 0x03});
    EXPECT_EQ(RxWriteIndex, 1023);
    const Bytes fcs = [] {
        const Bytes covered = {0x0A, 0x0B, 0x0C, 0x10, 0x03};
        const std::uint16_t crc = Crc16Usb(covered.data(), covered.size());
        return Bytes{static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8)};
    }();
    Receive(fcs);
    EXPECT_EQ(RxFrameCount, 1);
    EXPECT_EQ(RxFrameStart, 1023);
    EXPECT_THAT(RecordAt(1019), ElementsAre(0x03, 0x0A, 0x0B, 0x0C));

    Receive(Map27Wire({0x21, 0x10, 0x22}));
    EXPECT_EQ(RxFrameCount, 2);
    EXPECT_THAT(RecordAt(1023), ElementsAre(0x03, 0x21, 0x10, 0x22));
    EXPECT_EQ(RxFrameStart, 3);
}

TEST_F(Map27Receiver, NeverWritesOverUndeliveredRecords)
{
    // Three 255-byte records (768 ring bytes) and then frames until one is refused.
    std::vector<Bytes> stored;
    for (int i = 0; i < 3; ++i) {
        stored.push_back(WithCount(Bytes(MAX_FRAME_DATA, static_cast<std::uint8_t>(0x61 + i))));
        Receive(Map27Wire(Bytes(MAX_FRAME_DATA, static_cast<std::uint8_t>(0x61 + i))));
    }
    ASSERT_EQ(RxFrameCount, 3);
    // 768 + 4 * 62 = 1016: four 61-byte records fit, a fifth would reach the oldest one.
    for (int i = 0; i < 5; ++i) Receive(Map27Wire(Bytes(61, static_cast<std::uint8_t>(0x71 + i))));
    EXPECT_EQ(RxFrameCount, 7);
    // The ring is now nearly full; a frame of any size is refused and nothing moves.
    const int start = RxFrameStart;
    Receive(Map27Wire(Bytes(20, 0x7F)));
    EXPECT_EQ(RxFrameCount, 7);
    EXPECT_EQ(RxFrameStart, start);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(RecordAt(i * 256), stored[i]) << i;
    EXPECT_EQ(RecordAt(768), WithCount(Bytes(61, 0x71)));
}

TEST_F(Map27Receiver, LastFreeSlotCannotTakeEvenAnEmptyFrame)
{
    for (int i = 0; i < 3; ++i) Receive(Map27Wire(Bytes(MAX_FRAME_DATA, 0x01)));
    // 768 used; a 254-byte record leaves only index 1023, since the closing DLE of a
    // 255-byte one would need the oldest record's count byte.
    Receive(Map27Wire(Bytes(MAX_FRAME_DATA, 0x02)));
    EXPECT_EQ(RxFrameCount, 3);
    Receive(Map27Wire(Bytes(MAX_FRAME_DATA - 1, 0x02)));
    ASSERT_EQ(RxFrameCount, 4);
    ASSERT_EQ(RxFrameStart, 1023);
    Receive(Map27Wire({}));
    EXPECT_EQ(RxFrameCount, 4);
    EXPECT_EQ(RecordAt(0), WithCount(Bytes(MAX_FRAME_DATA, 0x01)));
    EXPECT_EQ(RecordAt(768), WithCount(Bytes(MAX_FRAME_DATA - 1, 0x02)));
}

// Through the data-available event: frames reach the link layer (and the trace) whole.
class Map27Delivery : public LinkFixture {
protected:
    void SetUp() override { ASSERT_EQ(StartComms(), 1); } // LINK_LOST: frames are traced, not acted on
};

TEST_F(Map27Delivery, EventWithCountZeroReadsNothing)
{
    port.waiting.assign({0x16, 0x10});
    serial.ApdComPort1TriggerAvail(0);
    EXPECT_EQ(port.waiting.size(), 2u);
    EXPECT_EQ(RxState, RX_HUNT);
    EXPECT_TRUE(views.monitor.lines.empty());
}

TEST_F(Map27Delivery, EventAfterThePortClosedIsIgnored)
{
    StopComms();
    port.Deliver(Map27Wire({0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(port.waiting.size(), 11u);
    EXPECT_EQ(RxFrameCount, 0);
}

TEST_F(Map27Delivery, BackToBackFramesInOneEventAreHandedOnInOrder)
{
    port.Deliver(Concat(Map27Wire({0x01, 0x02, 0x03, 0x04, 0x05}), Map27Wire({0x10, 0x11, 0x12, 0x13})));
    EXPECT_THAT(views.monitor.lines, ElementsAre(ReceivedLine({0x01, 0x02, 0x03, 0x04, 0x05}),
                                                 ReceivedLine({0x10, 0x11, 0x12, 0x13})));
    EXPECT_EQ(RxFrameCount, 0);
    EXPECT_EQ(RxReadIndex, RxFrameStart);
}

TEST_F(Map27Delivery, FrameSplitAtEveryOffsetIsHandedOnWithItsLastByte)
{
    const Bytes data = {0x04, 0x01, 0x10, 0x00, 0x16, 0x10, 0x02, 0x03};
    const Bytes wire = Map27Wire(data);
    for (std::size_t split = 0; split <= wire.size(); ++split) {
        SCOPED_TRACE(split);
        views.monitor.lines.clear();
        port.Deliver(Bytes(wire.begin(), wire.begin() + static_cast<long>(split)));
        EXPECT_EQ(views.monitor.lines.size(), split == wire.size() ? 1u : 0u);
        port.Deliver(Bytes(wire.begin() + static_cast<long>(split), wire.end()));
        EXPECT_THAT(views.monitor.lines, ElementsAre(ReceivedLine(data)));
    }
}

TEST_F(Map27Delivery, EveryByteDeliveredAloneStillMakesOneFrame)
{
    const Bytes data = {0x10, 0x10, 0x03, 0x10, 0x02};
    for (std::uint8_t b : Map27Wire(data)) port.Deliver({b});
    EXPECT_THAT(views.monitor.lines, ElementsAre(ReceivedLine(data)));
}

TEST_F(Map27Delivery, OneFlippedBitAnywhereLosesTheFrame)
{
    const Bytes data = {0x04, 0x01, 0x01, 0x00, 0x10, 0xB0, 0x01};
    const Bytes wire = Map27Wire(data);
    // Bytes that leave any receiver state for RX_HUNT, so the next good frame is read.
    const Bytes resync = {0x00, 0x10, 0xFF, 0x00};
    for (std::size_t pos = 0; pos < wire.size(); ++pos) {
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE(::testing::Message() << "byte " << pos << " bit " << bit);
            views.monitor.lines.clear();
            Bytes bad = wire;
            bad[pos] ^= static_cast<std::uint8_t>(1u << bit);
            port.Deliver(bad);
            port.Deliver(resync);
            EXPECT_TRUE(views.monitor.lines.empty());
            port.Deliver(Map27Wire({0x09}));
            EXPECT_THAT(views.monitor.lines, ElementsAre(ReceivedLine({0x09})));
        }
    }
}

TEST_F(Map27Delivery, RecordsWrapPastTheEndOfTheRingIntact)
{
    // 7-byte records over 300 events walk the indices round the ring twice, so every
    // record position relative to index 1023 occurs.
    for (int i = 0; i < 300; ++i) {
        const Bytes data = {static_cast<std::uint8_t>(i), 0x10, 0x20, 0x30, 0x40, static_cast<std::uint8_t>(~i)};
        views.monitor.lines.clear();
        port.Deliver(Map27Wire(data));
        ASSERT_THAT(views.monitor.lines, ElementsAre(ReceivedLine(data))) << i;
        ASSERT_THAT(Bytes(CurrentFrame, CurrentFrame + 7), ElementsAreArray(WithCount(data)));
    }
    EXPECT_EQ(RxReadIndex, (300 * 7) % RX_RING_SIZE);
}

TEST_F(Map27Delivery, MoreFramesInOneEventThanTheRingHoldsAreAllHandedOnInOrder)
{
    Bytes wire;
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        const Bytes data(200, static_cast<std::uint8_t>(0x30 + i));
        wire = Concat(wire, Map27Wire(data));
        expected.push_back(ReceivedLine(data));
    }
    port.Deliver(wire);
    EXPECT_EQ(views.monitor.lines, expected);
    EXPECT_EQ(RxFrameCount, 0);
}

namespace {
// Notes how many records wait in the ring whenever a trace line is added.
struct WaitingProbe final : IMonitorView {
    void AddLine(std::string_view) override { waiting.push_back(RxFrameCount); }
    void SetLinkState(std::string_view) override {}
    std::vector<int> waiting;
};
} // namespace

TEST_F(Map27Delivery, AllBytesOfAnEventAreReceivedBeforeTheFirstFrameIsHandedOn)
{
    WaitingProbe probe;
    InstallViews({.monitor = &probe});
    Bytes wire;
    for (std::uint8_t i = 1; i <= 3; ++i) {
        wire = Concat(wire, Map27Wire({i, i, i, i}));
    }
    port.Deliver(wire);
    EXPECT_THAT(probe.waiting, ElementsAre(3, 2, 1));
    InstallViews({});
}
