#include "LinkFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

Bytes Take()
{
    NetMessage out;
    if (!TakeNextMessage(out)) return {};
    return Bytes(out + 1, out + 1 + out[0]);
}

QueueResult QueueBytes(const Bytes& bytes)
{
    Message m(bytes);
    return QueueMessage(m.buffer);
}

} // namespace

class TxQueueTest : public LinkFixture {};

TEST_F(TxQueueTest, QueuesTheCountAndTheBytesAndGivesThemBack)
{
    EXPECT_TRUE(TxQueueEmpty());
    EXPECT_EQ(QueueBytes({0xB0, 0x01}), QueueResult::Queued);
    EXPECT_THAT(Bytes(TxQueue, TxQueue + 3), ElementsAre(0x02, 0xB0, 0x01));
    EXPECT_EQ(TxWriteIndex, 3);
    EXPECT_THAT(Take(), ElementsAre(0xB0, 0x01));
    EXPECT_TRUE(TxQueueEmpty());
    NetMessage out;
    EXPECT_FALSE(TakeNextMessage(out));
}

TEST_F(TxQueueTest, MessagesComeOutInQueuingOrderAcrossTheEndOfTheRing)
{
    // 37-byte messages (38 ring bytes) so the indices cross 1023 at varying offsets.
    for (int round = 0; round < 100; ++round) {
        const Bytes a(37, static_cast<std::uint8_t>(round));
        const Bytes b = {static_cast<std::uint8_t>(round), 0x10};
        ASSERT_EQ(QueueBytes(a), QueueResult::Queued);
        ASSERT_EQ(QueueBytes(b), QueueResult::Queued);
        ASSERT_EQ(Take(), a) << round;
        ASSERT_EQ(Take(), b) << round;
    }
    EXPECT_TRUE(TxQueueEmpty());
    EXPECT_EQ(TxReadIndex, (100 * 41) % TX_QUEUE_SIZE);
}

TEST_F(TxQueueTest, FullQueueRefusesAndKeepsWhatIsWaiting)
{
    const Bytes big(MAX_LT_MESSAGE, 0x5A);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(QueueBytes(big), QueueResult::Queued); // 4 * 252 = 1008
    EXPECT_EQ(QueueBytes(big), QueueResult::Full);
    EXPECT_EQ(QueueBytes(Bytes(14, 0x11)), QueueResult::Queued); // 1023: one byte stays free
    EXPECT_EQ(QueueBytes({}), QueueResult::Full);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Take(), big) << i;
    EXPECT_EQ(Take(), Bytes(14, 0x11));
    EXPECT_TRUE(TxQueueEmpty());
    EXPECT_EQ(QueueBytes(big), QueueResult::Queued);
}

TEST_F(TxQueueTest, LongestMessageDependsOnTheProtocol)
{
    const struct {
        int protocol;
        int longest;
    } cases[] = {{PROTOCOL_MAP27, 251}, {PROTOCOL_SUP, 254}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        ClearTxQueue();
        ProtocolMode = c.protocol;
        EXPECT_EQ(MaxQueuedMessageLength(), c.longest);
        EXPECT_EQ(QueueBytes(Bytes(static_cast<std::size_t>(c.longest) + 1, 0x01)), QueueResult::TooLong);
        EXPECT_TRUE(TxQueueEmpty());
        EXPECT_EQ(QueueBytes(Bytes(static_cast<std::size_t>(c.longest), 0x01)), QueueResult::Queued);
    }
}

TEST_F(TxQueueTest, LinkResetDiscardsWaitingMessagesAndBeepsOnce)
{
    ASSERT_EQ(StartComms(), 1);
    DebugMode = 1;
    QueueBytes({0x02, 0xB0, 0x01});
    QueueBytes({0x81, 0x05});
    LinkReset();
    EXPECT_TRUE(TxQueueEmpty());
    EXPECT_EQ(op.beeps, 1);
    EXPECT_THAT(views.trunkRx.lines, IsEmpty());
    EXPECT_THAT(views.pmrRx.lines, IsEmpty());
    EXPECT_EQ(DeliveryBuffer[0], 0);
}

TEST_F(TxQueueTest, MessagesQueuedBeforeTheLinkIsUpLeaveInOrderOnceItIs)
{
    Start(PROTOCOL_MAP27);
    Queue({0x11});
    Queue({0x22});
    LinkService();
    EXPECT_THAT(Sent(), IsEmpty());
    clock.Advance(10);
    RadioSends({0x01, 0x0E, 0x01, 0x01});
    RadioSends({0x02, 0x01, 0x01, 0x00}); // credit 1
    Sent();
    LinkService();
    EXPECT_THAT(Sent(), ElementsAre(Bytes{0x04, 0x01, 0x01, 0x00, 0x11}));
    RadioSends({0x02, 0x02, 0x01, 0x00});
    EXPECT_THAT(Sent(), ElementsAre(Bytes{0x04, 0x02, 0x01, 0x00, 0x22}));
}

TEST_F(TxQueueTest, DeliveryOfTheResetIndicationBeepsAndDecodesNothing)
{
    DebugMode = 1;
    OperatingMode = 1;
    ProtocolMode = PROTOCOL_SUP;
    DeliveryBuffer[0] = 1;
    DeliveryBuffer[1] = 0xFF;
    DeliverMessage();
    EXPECT_EQ(op.beeps, 1);
    EXPECT_EQ(DeliveryBuffer[0], 0);
    EXPECT_THAT(views.pmrRx.lines, IsEmpty());

    DeliveryBuffer[0] = 2;
    DeliveryBuffer[1] = 0xFF;
    DeliveryBuffer[2] = 0x01;
    DeliverMessage();
    EXPECT_EQ(op.beeps, 1);
    EXPECT_THAT(views.pmrRx.lines, ElementsAre("FF 01 "));
}

TEST_F(TxQueueTest, SupMessageOfTheSingleByteFFLooksLikeAReset)
{
    OperatingMode = 1;
    DebugMode = 1;
    Start(PROTOCOL_SUP);
    port.Deliver({0x02, 0xFF, 0x01});
    EXPECT_EQ(op.beeps, 2);
    EXPECT_THAT(views.pmrRx.lines, IsEmpty());
}
