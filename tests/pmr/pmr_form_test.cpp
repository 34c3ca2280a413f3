// The PMR DTE window's SEND and Retry, and the check of the To Unit field.
#include "../trunk/ComposeFixture.h"
#include "platform/Convert.h"
#include "pmr/PMR_Form.h"

#include <gmock/gmock.h>

namespace {

using ::testing::IsEmpty;

const std::string INVALID_SEND_UNIT =
    "Invalid Unit Number.                    \nMust be between 0 - 65501.                   \n    ";
const std::string INVALID_TYPED_UNIT =
    "Invalid Unit Number.                  \nMust be between 0 - 65535.                 \n    ";
const std::string ONLY_241 =
    "Only 241 characters can be sent in a data message.                    \n"
    "Note: This does not include the 8 characters assigned to the job number.                   \n    ";

constexpr int DATA = 0, GPS_POLL = 1, CHANNEL_CHANGE = 2;
constexpr int RING_RING = 0, BIP = 1, NO_ALERT = 5;

PmrFields Fields(std::string toUnit, int format, int tone, std::string jobNo, std::string channel, std::string data)
{
    return PmrFields{std::move(toUnit), format, tone, std::move(jobNo), std::move(channel), std::move(data)};
}

class PmrSendTest : public ComposeTest {
protected:
    PmrSendTest()
    {
        ProtocolMode = PROTOCOL_SUP;
        LinkLampOn = 1;
        RadioLampOn = 1;
    }
};

TEST_F(PmrSendTest, DataCarriesRingToneJobFieldAndText)
{
    PmrFields f = Fields("4660", DATA, BIP, "12", "0", "HI");
    EXPECT_TRUE(SendPmrMessage(f, PmrSender::Send));
    EXPECT_EQ(OnlyQueued(), B({15, 0x00, 0xB3, 0x12, 0x34, 0x01}) + "12      HI");
    EXPECT_EQ(f.jobNo, "13");
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(PmrSendTest, GpsPollIgnoresJobAndTextButCountsTheJobUp)
{
    PmrFields f = Fields("7", GPS_POLL, NO_ALERT, "41", "12", "ignored text");
    EXPECT_TRUE(SendPmrMessage(f, PmrSender::Send));
    EXPECT_EQ(OnlyQueued(), B({7, 0x00, 0xB3, 0x00, 0x07, 0x08, 0xFF, 0xFF}));
    EXPECT_EQ(f.jobNo, "42");
}

TEST_F(PmrSendTest, ChannelChangeCarriesTheChannelNumber)
{
    PmrFields f = Fields("65501", CHANNEL_CHANGE, BIP, "1", "300", "x");
    EXPECT_TRUE(SendPmrMessage(f, PmrSender::Send));
    EXPECT_EQ(OnlyQueued(), B({7, 0x00, 0xB3, 0xFF, 0xDD, 0x09, 0x01, 0x2C}));
}

TEST_F(PmrSendTest, EmptyUnitAndChannelBecomeZeroAndAreSent)
{
    PmrFields f = Fields("", CHANNEL_CHANGE, BIP, "1", "", "");
    EXPECT_TRUE(SendPmrMessage(f, PmrSender::Send));
    EXPECT_EQ(OnlyQueued(), B({7, 0x00, 0xB3, 0x00, 0x00, 0x09, 0x00, 0x00}));
    EXPECT_EQ(f.toUnit, "0");
    EXPECT_EQ(f.channel, "0");

    PmrFields gps = Fields("3", GPS_POLL, BIP, "1", "", "");
    EXPECT_TRUE(SendPmrMessage(gps, PmrSender::Send));
    EXPECT_EQ(gps.channel, "0");
    EXPECT_EQ(OnlyQueued(), B({7, 0x00, 0xB3, 0x00, 0x03, 0x08, 0xFF, 0xFF}));
}

struct UnitCase {
    std::string toUnit;
    bool sent;
};

class PmrUnitTest : public PmrSendTest, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(PmrUnitTest, UnitsOutside0To65501AreRefused)
{
    const UnitCase& c = GetParam();
    PmrFields f = Fields(c.toUnit, GPS_POLL, BIP, "5", "0", "");
    EXPECT_EQ(SendPmrMessage(f, PmrSender::Send), c.sent) << c.toUnit;
    if (c.sent) {
        const int u = StrToInt(c.toUnit);
        EXPECT_EQ(OnlyQueued(), B({7, 0x00, 0xB3, u >> 8, u & 0xFF, 0x08, 0xFF, 0xFF}));
        EXPECT_THAT(op.boxes, IsEmpty());
        EXPECT_EQ(f.jobNo, "6");
    } else {
        EXPECT_THAT(Queued(), IsEmpty());
        EXPECT_EQ(op.boxes, std::vector<Box>{Error(INVALID_SEND_UNIT)});
        EXPECT_EQ(f.jobNo, "5");
    }
}

INSTANTIATE_TEST_SUITE_P(Units, PmrUnitTest, ::testing::Values(
    UnitCase{"0", true}, UnitCase{"65501", true}, UnitCase{"65502", false}, UnitCase{"65535", false},
    UnitCase{"99999", false},
    UnitCase{"-1", false}, // would go out as 0xFFFF, another unit
    UnitCase{"-65536", false}));

TEST_F(PmrSendTest, SendGateNeedsBothLamps)
{
    RadioLampOn = 0;
    PmrFields f = Fields("", DATA, BIP, "5", "", "HI");
    EXPECT_FALSE(SendPmrMessage(f, PmrSender::Send));
    LinkLampOn = 0;
    RadioLampOn = 1;
    EXPECT_FALSE(SendPmrMessage(f, PmrSender::Retry));
    EXPECT_EQ(op.beeps, 2);
    EXPECT_EQ(op.boxes, (std::vector<Box>{Error(PLEASE_INITIALISE), Error(PLEASE_INITIALISE)}));
    EXPECT_EQ(f.toUnit, ""); // the gate comes first
    EXPECT_EQ(f.jobNo, "5");
    EXPECT_THAT(Queued(), IsEmpty());
}

TEST_F(PmrSendTest, RetryResendsTheRaisedJobAndLeavesItAlone)
{
    PmrFields f = Fields("1", DATA, RING_RING, "5", "0", "");
    EXPECT_TRUE(SendPmrMessage(f, PmrSender::Send));
    EXPECT_EQ(OnlyQueued(), B({13, 0x00, 0xB3, 0x00, 0x01, 0x00}) + "5       ");
    EXPECT_EQ(f.jobNo, "6");
    EXPECT_TRUE(SendPmrMessage(f, PmrSender::Retry));
    EXPECT_EQ(OnlyQueued(), B({13, 0x00, 0xB3, 0x00, 0x01, 0x00}) + "6       ");
    EXPECT_EQ(f.jobNo, "6");
}

TEST_F(PmrSendTest, EmptyJobIsEightBlanksAndStaysEmpty)
{
    PmrFields f = Fields("2", DATA, BIP, "", "0", "A");
    EXPECT_TRUE(SendPmrMessage(f, PmrSender::Send));
    EXPECT_EQ(OnlyQueued(), B({14, 0x00, 0xB3, 0x00, 0x02, 0x01}) + "        A");
    EXPECT_EQ(f.jobNo, "");
}

TEST_F(PmrSendTest, LetteredJobIsSentThenTheCountingFails)
{
    PmrFields f = Fields("2", DATA, BIP, "AB12", "0", "");
    EXPECT_THROW(SendPmrMessage(f, PmrSender::Send), EConvertError);
    EXPECT_EQ(OnlyQueued(), B({13, 0x00, 0xB3, 0x00, 0x02, 0x01}) + "AB12    ");
    EXPECT_EQ(f.jobNo, "AB12");
    // Retry never converts the job.
    EXPECT_TRUE(SendPmrMessage(f, PmrSender::Retry));
    EXPECT_EQ(OnlyQueued(), B({13, 0x00, 0xB3, 0x00, 0x02, 0x01}) + "AB12    ");
}

TEST_F(PmrSendTest, JobNumberArithmetic)
{
    PmrFields f = Fields("2", DATA, BIP, "0042", "0", "");
    EXPECT_TRUE(SendPmrMessage(f, PmrSender::Send));
    EXPECT_EQ(f.jobNo, "43");
    f.jobNo = "99999999";
    EXPECT_TRUE(SendPmrMessage(f, PmrSender::Send));
    EXPECT_EQ(f.jobNo, "100000000");
    EXPECT_TRUE(SendPmrMessage(f, PmrSender::Send));
    const auto all = Queued();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2], B({13, 0x00, 0xB3, 0x00, 0x02, 0x01}) + "10000000");
}

TEST_F(PmrSendTest, UnconvertibleUnitOrChannelQueuesNothing)
{
    PmrFields badUnit = Fields("12a", DATA, BIP, "5", "0", "");
    EXPECT_THROW(SendPmrMessage(badUnit, PmrSender::Send), EConvertError);
    for (int format : {GPS_POLL, CHANNEL_CHANGE}) {
        PmrFields badChannel = Fields("", format, BIP, "5", "c", "");
        EXPECT_THROW(SendPmrMessage(badChannel, PmrSender::Send), EConvertError);
        EXPECT_EQ(badChannel.toUnit, "0"); // changed before the failure: the window shows it
        EXPECT_EQ(badChannel.jobNo, "5");
    }
    EXPECT_THAT(Queued(), IsEmpty());
    EXPECT_THAT(op.boxes, IsEmpty());
}

struct TextCase {
    std::size_t length;
    std::size_t sent;
    bool warned;
};

class PmrTextTest : public PmrSendTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PmrTextTest, TextBeyond241CharactersIsCutWithAWarning)
{
    const TextCase& c = GetParam();
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
    PmrFields f = Fields("9", DATA, BIP, "7", "0", text);
    EXPECT_TRUE(SendPmrMessage(f, PmrSender::Send));
    EXPECT_EQ(OnlyQueued(), B({static_cast<int>(13 + c.sent), 0x00, 0xB3, 0x00, 0x09, 0x01}) +
                                ("7       " + text.substr(0, c.sent)));
    EXPECT_EQ(op.boxes, c.warned ? std::vector<Box>{Warning(ONLY_241)} : std::vector<Box>{});
    EXPECT_EQ(f.data, text);
    EXPECT_EQ(f.jobNo, "8");
}

INSTANTIATE_TEST_SUITE_P(Texts, PmrTextTest, ::testing::Values(
    TextCase{0, 0, false}, TextCase{240, 240, false}, TextCase{241, 241, false},
    TextCase{242, 241, true}, TextCase{600, 241, true}));

struct SelectionCase {
    int format;
    int tone;
    int formatByte;
};

class PmrSelectionTest : public PmrSendTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(PmrSelectionTest, NoSelectionMeansDataAndRingRing)
{
    const SelectionCase& c = GetParam();
    PmrFields f = Fields("1", c.format, c.tone, "3", "0", "Z");
    EXPECT_TRUE(SendPmrMessage(f, PmrSender::Send));
    EXPECT_EQ(OnlyQueued(), B({14, 0x00, 0xB3, 0x00, 0x01, c.formatByte}) + "3       Z");
}

INSTANTIATE_TEST_SUITE_P(Selections, PmrSelectionTest, ::testing::Values(
    SelectionCase{DATA, 0, 0x00}, SelectionCase{DATA, 2, 0x02}, SelectionCase{DATA, 3, 0x03},
    SelectionCase{DATA, 4, 0x04}, SelectionCase{DATA, NO_ALERT, 0x05},
    SelectionCase{-1, BIP, 0x01}, SelectionCase{3, BIP, 0x01},
    SelectionCase{DATA, -1, 0x00}, SelectionCase{DATA, 6, 0x00}, SelectionCase{-1, -1, 0x00}));

TEST_F(PmrSendTest, RefusedByTheQueueIsReportedAndTheJobStays)
{
    FillQueue();
    PmrFields f = Fields("1", GPS_POLL, BIP, "3", "0", "");
    EXPECT_FALSE(SendPmrMessage(f, PmrSender::Send));
    EXPECT_EQ(f.jobNo, "3");
    ClearTxQueue();

    // A full-length data message is too long for an MAP27 link.
    ProtocolMode = PROTOCOL_MAP27;
    PmrFields g = Fields("1", DATA, BIP, "3", "0", std::string(241, 'x'));
    EXPECT_FALSE(SendPmrMessage(g, PmrSender::Send));
    EXPECT_EQ(g.jobNo, "3");
    EXPECT_EQ(op.boxes, (std::vector<Box>{Error(QUEUE_FULL), Error(MESSAGE_TOO_LONG)}));
    EXPECT_THAT(Queued(), IsEmpty());
}

TEST_F(ComposeTest, TypedToUnitIsCheckedAgainst65535)
{
    PmrFields f;
    f.toUnit = "";
    CheckPmrToUnit(f);
    EXPECT_EQ(f.toUnit, "0");
    for (const char* typed : {"0", "65501", "65535", "-1"}) {
        f.toUnit = typed;
        CheckPmrToUnit(f);
        EXPECT_EQ(f.toUnit, typed);
    }
    EXPECT_THAT(op.boxes, IsEmpty());
    f.toUnit = "65536";
    CheckPmrToUnit(f);
    EXPECT_EQ(f.toUnit, "65536"); // left as typed
    EXPECT_EQ(op.boxes, std::vector<Box>{Error(INVALID_TYPED_UNIT)});
    f.toUnit = "6a";
    EXPECT_THROW(CheckPmrToUnit(f), EConvertError);
    EXPECT_THAT(Queued(), IsEmpty());
}

} // namespace
