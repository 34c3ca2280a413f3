#include "LinkFixture.h"
#include "RecordingDoubles.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Bytes received and the frame the tap reports for them.
struct WireCase {
    const char* name;
    Bytes wire;
    Bytes tapped;
    FrameFault fault;
};

} // namespace

class FrameTap : public LinkFixture {
protected:
    FrameTap() { SettingsRecord.ComPortIndex = 2; } // COM3

    std::vector<SeenFrame>& Seen() { return sink.frames; }

    InstalledWallClock wallClock{clock};
    RecordingFrameSink sink;
};

TEST_F(FrameTap, ReceivedMap27FramesShowTheirWireBytesFromSynToTheFcsWhateverTheirEnd)
{
    Bytes good = Map27Wire({0x04, 0x01, 0x10, 0x00, 0x41});
    Bytes badFcs = Map27Wire({0x02, 0x01, 0x01, 0x00});
    badFcs.back() ^= 0x01;
    Bytes tooLong = Concat({SYN, DLE, STX}, Bytes(256, 0x55));
    tooLong.push_back(0x55); // the 257th byte counted gives the frame up
    const WireCase cases[] = {
        {"good, DLE doubled", good, good, FrameFault::None},
        {"noise and SYNs ahead", Concat({0x00, SYN, SYN, 0x55, SYN}, good), good, FrameFault::None},
        {"wrong FCS", badFcs, badFcs, FrameFault::CheckFailed},
        {"DLE then neither DLE nor ETX", {SYN, DLE, STX, 0x41, DLE, 0x42, 0x43}, {SYN, DLE, STX, 0x41, DLE, 0x42},
         FrameFault::CutShort},
        {"more data than a record counts", tooLong, tooLong, FrameFault::TooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCoreState();
        InstallFrameSink(&sink);
        Seen().clear();
        Receive(c.wire);
        ASSERT_EQ(Seen().size(), 1u);
        EXPECT_EQ(Seen()[0].bytes, c.tapped);
        EXPECT_EQ(Seen()[0].fault, c.fault);
        EXPECT_EQ(Seen()[0].direction, FrameDirection::FromRadio);
        EXPECT_EQ(Seen()[0].protocol, PROTOCOL_MAP27);
    }
}

TEST_F(FrameTap, ReceivedSupFramesShowTheirWireBytesFromTheLengthByteToTheChecksum)
{
    const WireCase cases[] = {
        {"good", {0x00, 0xFF, 0x03, 0x41, 0x42, 0x86}, {0x03, 0x41, 0x42, 0x86}, FrameFault::None},
        {"wrong checksum", {0x03, 0x41, 0x42, 0x87}, {0x03, 0x41, 0x42, 0x87}, FrameFault::CheckFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCoreState();
        InstallFrameSink(&sink);
        Seen().clear();
        ProtocolMode = PROTOCOL_SUP;
        Receive(c.wire);
        ASSERT_EQ(Seen().size(), 1u);
        EXPECT_EQ(Seen()[0].bytes, c.tapped);
        EXPECT_EQ(Seen()[0].fault, c.fault);
        EXPECT_EQ(Seen()[0].protocol, PROTOCOL_SUP);
    }
}

TEST_F(FrameTap, SupFrameAbandonedAfterTheGapIsCutShortAtTheTimeOfItsLastByte)
{
    Start(PROTOCOL_SUP);
    clock.Advance(5);
    port.Deliver({0x04, 0x41});
    clock.Advance(20);
    port.Deliver({0x42});
    EXPECT_TRUE(Seen().empty());
    clock.Advance(50);
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_THAT(Seen()[0].bytes, ElementsAre(0x04, 0x41, 0x42));
    EXPECT_EQ(Seen()[0].fault, FrameFault::CutShort);
    EXPECT_EQ(Seen()[0].timeUs, VIRTUAL_EPOCH_US + 25'000);
    EXPECT_EQ(Seen()[0].comNumber, 3);
}

TEST_F(FrameTap, SupFrameWithoutRoomInTheRingIsStillRecordedAsTheLineCarriedIt)
{
    ProtocolMode = PROTOCOL_SUP;
    for (int i = 0; i < 4; ++i) Receive(SupWire(Bytes(246, 0x20)));
    Receive(SupWire(Bytes(34, 0x40))); // the ring is full
    Seen().clear();
    Receive(SupWire({0x50, 0x51}));
    EXPECT_EQ(RxFrameCount, 5);
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].bytes, SupWire({0x50, 0x51}));
    EXPECT_EQ(Seen()[0].fault, FrameFault::None);
}

TEST_F(FrameTap, SentFramesShowExactlyTheBytesWritten)
{
    for (int protocol : {PROTOCOL_MAP27, PROTOCOL_SUP}) {
        SCOPED_TRACE(protocol);
        Seen().clear();
        Start(protocol);
        Message m({0x10, 0x41, 0x10});
        SendFrame(m.buffer);
        const Bytes written = port.TakeWritten();
        ASSERT_EQ(Seen().size(), 1u);
        EXPECT_EQ(Seen()[0].bytes, written);
        EXPECT_EQ(Seen()[0].direction, FrameDirection::ToRadio);
        EXPECT_EQ(Seen()[0].fault, FrameFault::None);
        EXPECT_EQ(Seen()[0].protocol, protocol);
    }
}

TEST_F(FrameTap, TransferFromTheRadioIsRecordedAfterItsAcknowledgementLeavesAndBeforeIt)
{
    Establish();
    clock.Advance(7);
    Seen().clear();
    std::vector<std::size_t> writtenWhenSeen;
    sink.onFrame = [&](const TappedFrame&) { writtenWhenSeen.push_back(port.written.size()); };
    const Bytes lt = Map27Wire({0x04, 0x01, 0x01, 0x00, 0x41});
    port.Deliver(lt);
    const Bytes la = Map27Wire({0x02, 0x02, 0x01, 0x00});
    EXPECT_EQ(port.TakeWritten(), la);
    ASSERT_EQ(Seen().size(), 2u);
    EXPECT_EQ(Seen()[0].bytes, lt);
    EXPECT_EQ(Seen()[1].bytes, la);
    EXPECT_THAT(writtenWhenSeen, ElementsAre(la.size(), la.size())); // the LA was out before either
    EXPECT_EQ(Seen()[0].timeUs, Seen()[1].timeUs);
    EXPECT_EQ(Seen()[0].timeUs, VIRTUAL_EPOCH_US + (clock.Now() * 1000));
}

TEST_F(FrameTap, EveryFrameOfAnEventFarLargerThanTheHoldingBufferIsRecordedInOrder)
{
    Start(PROTOCOL_SUP);
    Bytes wire;
    std::vector<Bytes> frames;
    for (int i = 0; i < 120; ++i) {
        frames.push_back(SupWire(Bytes(200, static_cast<std::uint8_t>(i))));
        if (i % 7 == 3) frames.back().back() ^= 0xFF; // some fail their checksum
        wire = Concat(wire, frames.back());
    }
    port.Deliver(wire);
    ASSERT_EQ(Seen().size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(Seen()[i].bytes, frames[i]) << i;
        EXPECT_EQ(Seen()[i].fault, i % 7 == 3 ? FrameFault::CheckFailed : FrameFault::None) << i;
    }
}

TEST_F(FrameTap, SinkInstalledInsideAFrameSeesTheWholeFrame)
{
    InstallFrameSink(nullptr);
    const Bytes good = Map27Wire({0x02, 0x01, 0x01, 0x00});
    Receive(Bytes(good.begin(), good.begin() + 5));
    InstallFrameSink(&sink);
    Receive(Bytes(good.begin() + 5, good.end()));
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].bytes, good);
}

TEST_F(FrameTap, NothingIsReportedWithoutASink)
{
    InstallFrameSink(nullptr);
    Establish();
    port.Deliver(Map27Wire({0x04, 0x01, 0x01, 0x00, 0x41}));
    InstallFrameSink(&sink);
    EXPECT_TRUE(Seen().empty());
    EXPECT_FALSE(TappedFramesNearlyFull());
}
