#include "LinkFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

class SupReceiver : public LinkFixture {
protected:
    void SetUp() override { ProtocolMode = PROTOCOL_SUP; }
};

TEST_F(SupReceiver, StoresTheMessageWithoutLengthOffsetOrChecksum)
{
    Receive({0x03, 0x41, 0x42, 0x86});
    EXPECT_EQ(RxFrameCount, 1);
    EXPECT_THAT(RecordAt(0), ElementsAre(0x02, 0x41, 0x42));
    EXPECT_EQ(RxWriteIndex, 3);
    EXPECT_EQ(RxState, RX_HUNT);
}

TEST_F(SupReceiver, WrongChecksumGivesTheSpaceBackToTheNextFrame)
{
    Receive({0x03, 0x41, 0x42, 0x87});
    EXPECT_EQ(RxFrameCount, 0);
    EXPECT_EQ(RxWriteIndex, 0);
    Receive({0x02, 0x07, 0x09});
    EXPECT_EQ(RxFrameCount, 1);
    EXPECT_THAT(RecordAt(0), ElementsAre(0x01, 0x07));
}

TEST_F(SupReceiver, LengthBytesOutsideTwoTo247AreSkipped)
{
    Receive({0x00, 0x01, 0xF8, 0xFF});
    EXPECT_EQ(RxState, RX_HUNT);
    EXPECT_EQ(RxWriteIndex, 0);
    Receive({0x00, 0xFF, 0x03, 0x41, 0x42, 0x86});
    EXPECT_EQ(RxFrameCount, 1);
    EXPECT_THAT(RecordAt(0), ElementsAre(0x02, 0x41, 0x42));
}

TEST_F(SupReceiver, ChecksumWrapsModulo256)
{
    Receive({0x03, 0xFF, 0x02, 0x04});
    EXPECT_EQ(RxFrameCount, 1);
    EXPECT_THAT(RecordAt(0), ElementsAre(0x02, 0xFF, 0x02));
}

TEST_F(SupReceiver, LongestAcceptedFrameIsStored)
{
    Bytes message(246, 0x5A);
    Receive(SupWire(message));
    ASSERT_EQ(RxFrameCount, 1);
    EXPECT_EQ(RxFrameRing[0], 246);
    EXPECT_EQ(RxWriteIndex, 247);
}

TEST_F(SupReceiver, AbortDropsOnlyAFrameInProgress)
{
    Receive({0x03, 0x41, 0x42, 0x86, 0x04, 0x01});
    ASSERT_EQ(RxState, RX_DATA);
    AbortPartialFrame();
    EXPECT_EQ(RxState, RX_HUNT);
    EXPECT_EQ(RxWriteIndex, 3);
    EXPECT_EQ(RxFrameCount, 1);
    AbortPartialFrame();
    EXPECT_EQ(RxWriteIndex, 3);
    EXPECT_THAT(RecordAt(0), ElementsAre(0x02, 0x41, 0x42));
}

TEST_F(SupReceiver, RecordWrapsPastTheLastIndex)
{
    RxWriteIndex = RxReadIndex = RxFrameStart = 1022;
    Receive({0x04, 0x0A, 0x0B, 0x0C, 0x25});
    EXPECT_EQ(RxFrameCount, 1);
    EXPECT_THAT(RecordAt(1022), ElementsAre(0x03, 0x0A, 0x0B, 0x0C));
    EXPECT_EQ(RxWriteIndex, 2);
}

TEST_F(SupReceiver, FullRingRefusesTheNewFrameAndKeepsTheOldOnes)
{
    for (int i = 0; i < 4; ++i) Receive(SupWire(Bytes(246, static_cast<std::uint8_t>(0x20 + i))));
    ASSERT_EQ(RxFrameCount, 4); // 4 * 247 = 988 bytes
    Receive(SupWire(Bytes(35, 0x40)));  // exactly the 36 bytes left
    ASSERT_EQ(RxFrameCount, 5);
    EXPECT_EQ(RxWriteIndex, 0);
    Receive(SupWire({0x50, 0x51}));
    EXPECT_EQ(RxFrameCount, 5);
    EXPECT_EQ(RxState, RX_HUNT);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(RecordAt(i * 247), Concat({246}, Bytes(246, static_cast<std::uint8_t>(0x20 + i)))) << i;
    }
}

TEST_F(SupReceiver, StateNamesWhatTheReceiverWaitsFor)
{
    const struct {
        Bytes bytes;
        ReceiverState state;
    } cases[] = {
        {{}, RX_HUNT},
        {{0x01}, RX_HUNT},                   // no length byte
        {{0x03}, RX_DATA},                   // two message bytes to come
        {{0x03, 0x41}, RX_DATA},
        {{0x03, 0x41, 0x42}, RX_CHECKSUM},
        {{0x03, 0x41, 0x42, 0x86}, RX_HUNT}, // stored
        {{0x03, 0x41, 0x42, 0x87}, RX_HUNT}, // given back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        ResetCoreState();
        ProtocolMode = PROTOCOL_SUP;
        Receive(c.bytes);
        EXPECT_EQ(RxState, c.state);
    }
}

TEST_F(SupReceiver, FrameWithoutRoomIsReadToItsChecksumThenForgotten)
{
    for (int i = 0; i < 4; ++i) Receive(SupWire(Bytes(246, 0x20)));
    Receive(SupWire(Bytes(33, 0x40))); // leaves two bytes: a count byte and one message byte
    ASSERT_EQ(RxFrameCount, 5);
    Receive({0x04, 0x01});
    EXPECT_EQ(RxState, RX_DATA);
    Receive({0x02}); // finds the oldest record
    EXPECT_EQ(RxState, RX_SKIP_DATA);
    Receive({0x03});
    EXPECT_EQ(RxState, RX_SKIP_CHECKSUM);
    const int start = RxFrameStart;
    Receive({0x0A}); // the right checksum, but nothing was kept
    EXPECT_EQ(RxState, RX_HUNT);
    EXPECT_EQ(RxFrameCount, 5);
    EXPECT_EQ(RxWriteIndex, start);
}

TEST_F(SupReceiver, AbortDropsAFrameWaitingForItsChecksum)
{
    Receive({0x03, 0x41, 0x42});
    ASSERT_EQ(RxState, RX_CHECKSUM);
    AbortPartialFrame();
    EXPECT_EQ(RxState, RX_HUNT);
    EXPECT_EQ(RxWriteIndex, 0);
    Receive({0x86}); // now a length byte
    EXPECT_EQ(RxFrameCount, 0);
    EXPECT_EQ(RxState, RX_DATA);
}

class SupSend : public LinkFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartComms(), 1);
        ProtocolMode = PROTOCOL_SUP;
    }
};

TEST_F(SupSend, EmptyMessageShowsNoTraceLine)
{
    Message m({});
    SendFrame(m.buffer);
    EXPECT_TRUE(views.monitor.lines.empty());
}

TEST_F(SupSend, MessageTooLongToFrameIsRefused)
{
    Message longest(Bytes(SUP_MAX_MESSAGE, 0x01));
    SendFrame(longest.buffer);
    EXPECT_EQ(port.TakeWritten().size(), SUP_MAX_MESSAGE + 2);
    Message tooLong(Bytes(255, 0x01));
    SendFrame(tooLong.buffer);
    EXPECT_TRUE(port.TakeWritten().empty());
    EXPECT_EQ(views.monitor.lines.size(), 1u);
}
