// The DTE Interface window's operations: what each queues, in which order the
// checks run, and what the operator is told.
#include "ComposeFixture.h"
#include "platform/Convert.h"
#include "trunk/CFG_Form.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::string INVALID_UNIT =
    "Invalid Unit Number.                    \nMust be between 20 - 89 or 200-899.                   \n    ";
const std::string UNKNOWN_LONG =
    "Unknown Radio Parameters.                    \nPress 'Start Comms' Button.                   \n"
    "Press 'Initialise' Button.                   \n                   \n"
    "Note: The radio will only 'Initialise' if it has the                   \n"
    "correct data software installed.                  \n"
    "Use the KV4600 KVLOAD to install radio software                   \nkvdfwnnn.bin.                   \n    ";
const std::string UNKNOWN_SHORT =
    "Unknown Radio Parameters.                    \nPress 'Start Comms' Button.                   \n"
    "Press 'Initialise' Button.                   \n    ";
const std::string ENTER_STATUS =
    "Please enter a Status Number.                    \nMust be between 1 - 30.                   \n    ";
const std::string INVALID_STATUS =
    "Invalid Status Number.                    \nMust be between 1 - 30.                   \n    ";
const std::string ONLY_25 =
    "Only 25 characters can be sent in an SDM message.                    \n"
    "Note: This includes the 5 characters assigned to the job number.                   \n    ";
const std::string ONLY_100 =
    "Only 100 characters can be sent in an EDM message.                    \n"
    "Note: This includes the 5 characters assigned to the job number.                   \n    ";
const std::string ONLY_29 =
    "Only 29 characters can be sent in an NPD message.                    \n"
    "Note: This includes the 5 characters assigned to the job number.                   \n    ";
const std::string UNIT_OOF_LONG =
    "Unit number Out-of-Fleet.                    \nMust be between 200 - 899.                   \n    ";

constexpr int STATUS = 0, SDM = 1, EDM = 2, NPD = 3;

CfgFields Fields(int type, std::string toUnit, std::string jobNo, std::string message, std::string status = "")
{
    CfgFields f;
    f.dataType = type;
    f.toUnit = std::move(toUnit);
    f.jobNo = std::move(jobNo);
    f.message = std::move(message);
    f.statusNumber = std::move(status);
    f.npdCaption = "Setup NPD Call";
    return f;
}

// --- SEND

TEST_F(ComposeTest, SdmCarriesAddressCodingJobFieldAndText)
{
    ReadyRadio();
    CfgFields f = Fields(SDM, "25", "7", "HELLO");
    EXPECT_TRUE(SendDataCall(f));
    EXPECT_EQ(OnlyQueued(), B({16, 0x81, 0x0C, 0x02, 0x05, 0x00, 0xB7}) + "7    HELLO");
    EXPECT_EQ(f.jobNo, "8");
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(ComposeTest, StatusSendsOneNumberByteWhateverTheMessageFieldHolds)
{
    ReadyRadio();
    CfgFields f = Fields(STATUS, "25", "1", std::string(80, 'x'), "5");
    EXPECT_TRUE(SendDataCall(f));
    EXPECT_EQ(OnlyQueued(), B({6, 0x80, 0x0C, 0x02, 0x05, 0x00, 5}));
    EXPECT_EQ(f.jobNo, "2"); // Status counts the job up as well
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(ComposeTest, EdmCarriesTheSameLayoutAsSdm)
{
    ReadyRadio();
    CfgFields f = Fields(EDM, "89", "12345678", "Hi there");
    EXPECT_TRUE(SendDataCall(f));
    // Only five characters of the job number go out.
    EXPECT_EQ(OnlyQueued(), B({19, 0x82, 0x0C, 0x02, 0x45, 0x00, 0xB7}) + "12345Hi there");
}

TEST_F(ComposeTest, NpdDataCarriesNoAddressButIsCheckedLikeACall)
{
    ReadyRadio();
    CfgFields f = Fields(NPD, "21", "3", "ATD");
    EXPECT_TRUE(SendDataCall(f));
    EXPECT_EQ(OnlyQueued(), B({9, 0xA3}) + "3    ATD");

    CfgFields outOfFleet = Fields(NPD, "250", "3", "ATD");
    EXPECT_FALSE(SendDataCall(outOfFleet));
    EXPECT_THAT(Queued(), IsEmpty());
    EXPECT_EQ(op.boxes.back(), Error("Unit number Out-of-Fleet.                    \nMust be between 20 - 89.                   \n    "));
}

struct LimitCase {
    int type;
    std::size_t textLength;
    int expectedCount;   // count byte of the message
    std::size_t textSent; // text characters after the job field
    std::string warning; // empty: none
};

class TextLimitTest : public ComposeTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TextLimitTest, CutsOverlongTextsWithAWarningAndStillSends)
{
    const LimitCase& c = GetParam();
    ReadyRadio();
    std::string text;
    for (std::size_t i = 0; i < c.textLength; ++i) text += static_cast<char>('A' + i % 26);
    CfgFields f = Fields(c.type, "20", "9", text);
    EXPECT_TRUE(SendDataCall(f));
    const Bytes m = OnlyQueued();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0], c.expectedCount);
    ASSERT_EQ(m.size(), static_cast<std::size_t>(c.expectedCount) + 1);
    const std::size_t head = c.type == NPD ? 2 : 7;
    EXPECT_EQ(std::string(m.begin() + head, m.end()), "9    " + text.substr(0, c.textSent));
    if (c.warning.empty())
        EXPECT_THAT(op.boxes, IsEmpty());
    else
        EXPECT_EQ(op.boxes, std::vector<Box>{Warning(c.warning)});
    EXPECT_EQ(f.jobNo, "10");
}

INSTANTIATE_TEST_SUITE_P(Limits, TextLimitTest, ::testing::Values(
    LimitCase{SDM, 20, 31, 20, ""},
    LimitCase{SDM, 21, 31, 20, ONLY_25},
    LimitCase{SDM, 30, 31, 20, ONLY_25},
    LimitCase{EDM, 95, 106, 95, ""},
    LimitCase{EDM, 96, 106, 95, ONLY_100},
    LimitCase{EDM, 400, 106, 95, ONLY_100},
    LimitCase{NPD, 24, 30, 24, ""},
    LimitCase{NPD, 25, 30, 24, ONLY_29},
    LimitCase{SDM, 0, 11, 0, ""}));

TEST_F(ComposeTest, SendGateNeedsBothLamps)
{
    ReadyRadio();
    for (auto [link, radio] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{0, 0}}) {
        LinkLampOn = link;
        RadioLampOn = radio;
        op.boxes.clear();
        op.beeps = 0;
        CfgFields f = Fields(SDM, "25", "7", "HELLO");
        EXPECT_FALSE(SendDataCall(f));
        EXPECT_EQ(op.beeps, 1);
        EXPECT_EQ(op.boxes, std::vector<Box>{Error(PLEASE_INITIALISE)});
        EXPECT_EQ(f.jobNo, "7");
    }
    EXPECT_THAT(Queued(), IsEmpty());
}

struct OrderCase {
    const char* what;
    int type;
    std::string toUnit;
    std::string status;
    bool lamps;
    bool parameters;
    std::string box;
};

class CheckOrderTest : public ComposeTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(CheckOrderTest, FirstFailingCheckWinsAndNothingIsQueued)
{
    const OrderCase& c = GetParam();
    ReadyRadio();
    if (!c.lamps) RadioLampOn = 0;
    if (!c.parameters) RadioParameters.IndividualBaseHigh = RadioParameters.IndividualBaseLow = 0;
    CfgFields f = Fields(c.type, c.toUnit, "4", "text", c.status);
    EXPECT_FALSE(SendDataCall(f)) << c.what;
    EXPECT_EQ(op.boxes, std::vector<Box>{Error(c.box)}) << c.what;
    EXPECT_THAT(Queued(), IsEmpty());
    EXPECT_EQ(f.jobNo, "4");
}

INSTANTIATE_TEST_SUITE_P(Order, CheckOrderTest, ::testing::Values(
    OrderCase{"gate before unit", SDM, "19", "", false, false, PLEASE_INITIALISE},
    OrderCase{"unit before parameters", STATUS, "19", "", true, false, INVALID_UNIT},
    OrderCase{"100 is no unit", SDM, "100", "", true, true, INVALID_UNIT},
    OrderCase{"999 is no unit", SDM, "999", "", true, true, INVALID_UNIT},
    OrderCase{"parameters before status", STATUS, "25", "", true, false, UNKNOWN_LONG},
    OrderCase{"empty status", STATUS, "25", "", true, true, ENTER_STATUS},
    OrderCase{"status 0", STATUS, "25", "0", true, true, INVALID_STATUS},
    OrderCase{"status 31", STATUS, "25", "31", true, true, INVALID_STATUS},
    OrderCase{"status before the fleet rules", STATUS, "250", "31", true, true, INVALID_STATUS},
    OrderCase{"fleet rules last", STATUS, "250", "30", true, true,
              "Unit number Out-of-Fleet.                    \nMust be between 20 - 89.                   \n    "},
    OrderCase{"status is not asked of an SDM", SDM, "250", "", true, true,
              "Unit number Out-of-Fleet.                    \nMust be between 20 - 89.                   \n    "}));

TEST_F(ComposeTest, StatusNumbersAtBothEndsAreSent)
{
    ReadyRadio();
    for (const char* status : {"1", "30"}) {
        CfgFields f = Fields(STATUS, "20", "1", "", status);
        EXPECT_TRUE(SendDataCall(f));
        EXPECT_EQ(OnlyQueued(), B({6, 0x80, 0x0C, 0x02, 0x00, 0x00, StrToInt(status)}));
    }
}

TEST_F(ComposeTest, ThreeDigitFleetNumbersCarryIntoTheIdentHighByte)
{
    ReadyRadio();
    RadioParameters.LongUnitNumbers = 1;
    RadioParameters.IndividualBaseHigh = 0x01;
    RadioParameters.IndividualBaseLow = 0xF0;
    CfgFields f = Fields(SDM, "250", "1", "X");
    EXPECT_TRUE(SendDataCall(f));
    EXPECT_EQ(OnlyQueued(), B({12, 0x81, 0x0C, 0x02, 0x22, 0x00, 0xB7}) + "1    X");
}

TEST_F(ComposeTest, UnconvertibleFieldsEndTheSendBeforeQueuing)
{
    ReadyRadio();
    CfgFields badUnit = Fields(SDM, "2x", "1", "X");
    EXPECT_THROW(SendDataCall(badUnit), EConvertError);
    CfgFields badStatus = Fields(STATUS, "25", "1", "", "x");
    EXPECT_THROW(SendDataCall(badStatus), EConvertError);
    EXPECT_THAT(Queued(), IsEmpty());
    EXPECT_THAT(op.boxes, IsEmpty());
}

struct JobCase {
    std::string jobNo;
    std::string jobField;
    std::string next;
};

class JobNumberTest : public ComposeTest, public ::testing::WithParamInterface<JobCase> {};

TEST_P(JobNumberTest, JobNoCountsUpByItsValue)
{
    const JobCase& c = GetParam();
    ReadyRadio();
    CfgFields f = Fields(SDM, "20", c.jobNo, "A");
    EXPECT_TRUE(SendDataCall(f));
    EXPECT_EQ(OnlyQueued(), B({12, 0x81, 0x0C, 0x02, 0x00, 0x00, 0xB7}) + (c.jobField + "A"));
    EXPECT_EQ(f.jobNo, c.next);
}

INSTANTIATE_TEST_SUITE_P(Jobs, JobNumberTest, ::testing::Values(
    JobCase{"1", "1    ", "2"},
    JobCase{"0042", "0042 ", "43"},
    JobCase{"99999", "99999", "100000"},
    JobCase{"100000", "10000", "100001"},
    JobCase{"-1", "-1   ", "0"}));

TEST_F(ComposeTest, AJobNoThatIsNoNumberIsSentAndThenReported)
{
    ReadyRadio();
    for (const char* job : {"", "AB12"}) {
        CfgFields f = Fields(SDM, "20", job, "A");
        EXPECT_THROW(SendDataCall(f), EConvertError);
        EXPECT_EQ(f.jobNo, job);
        std::string field = std::string(job) + "     ";
        EXPECT_EQ(OnlyQueued(), B({12, 0x81, 0x0C, 0x02, 0x00, 0x00, 0xB7}) + (field.substr(0, 5) + "A"));
    }
}

TEST_F(ComposeTest, AFullQueueIsReportedAndTheJobStays)
{
    ReadyRadio();
    FillQueue();
    const int writeIndex = TxWriteIndex;
    CfgFields f = Fields(SDM, "20", "5", "A");
    EXPECT_FALSE(SendDataCall(f));
    EXPECT_EQ(op.boxes, std::vector<Box>{Error(QUEUE_FULL)});
    EXPECT_EQ(f.jobNo, "5");
    EXPECT_EQ(TxWriteIndex, writeIndex);
}

// --- Setup NPD Call / CLEAR DOWN

TEST_F(ComposeTest, ClearDownNeedsNothingAtAll)
{
    CfgFields f = Fields(NPD, "", "1", "");
    f.npdCaption = "CLEAR DOWN";
    EXPECT_TRUE(SetupOrClearNpdCall(f));
    EXPECT_EQ(OnlyQueued(), B({5, 0x86, 0x00, 0x00, 0x00, 0x07}));
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(ComposeTest, SetupNpdCallAddressesTheUnitWithoutTheSendGate)
{
    ReadyRadio();
    LinkLampOn = RadioLampOn = 0;
    CfgFields f = Fields(NPD, "30", "1", "");
    EXPECT_TRUE(SetupOrClearNpdCall(f));
    EXPECT_EQ(OnlyQueued(), B({6, 0xA4, 0x0C, 0x02, 0x0A, 0x00, 0x18}));
    EXPECT_EQ(f.jobNo, "1");
}

TEST_F(ComposeTest, SetupNpdCallChecksInOrder)
{
    CfgFields f = Fields(NPD, "150", "1", "");
    EXPECT_FALSE(SetupOrClearNpdCall(f)); // unit before parameters
    f.toUnit = "25";
    EXPECT_FALSE(SetupOrClearNpdCall(f));
    ReadyRadio();
    f.toUnit = "250";
    EXPECT_FALSE(SetupOrClearNpdCall(f));
    f.toUnit = "x";
    EXPECT_THROW(SetupOrClearNpdCall(f), EConvertError);
    f.npdCaption = "CLEAR DOWN "; // only the exact caption clears down
    f.toUnit = "19";
    EXPECT_FALSE(SetupOrClearNpdCall(f));
    EXPECT_EQ(op.boxes, (std::vector<Box>{Error(INVALID_UNIT), Error(UNKNOWN_SHORT),
                                          Error("Unit number Out-of-Fleet.                    \nMust be between 20 - 89.                   \n    "),
                                          Error(INVALID_UNIT)}));
    EXPECT_THAT(Queued(), IsEmpty());
}

// --- CANCEL

struct CancelCase {
    const char* what;
    int longUnits;
    int base;
    int groupBase;
    std::string toUnit;
    int type;
    Bytes expected;
};

class CancelTest : public ComposeTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, AddressesTheUnitByItsFleetNumber)
{
    const CancelCase& c = GetParam();
    RadioParameters.OwnPrefix = 0x21;
    RadioParameters.LongUnitNumbers = c.longUnits;
    RadioParameters.IndividualBaseHigh = c.base >> 8;
    RadioParameters.IndividualBaseLow = c.base & 0xFF;
    RadioParameters.GroupBaseHigh = c.groupBase >> 8;
    RadioParameters.GroupBaseLow = c.groupBase & 0xFF;
    CfgFields f = Fields(c.type, c.toUnit, "1", "");
    EXPECT_TRUE(CancelCall(f)) << c.what;
    EXPECT_EQ(OnlyQueued(), c.expected) << c.what;
    EXPECT_THAT(op.boxes, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cancel, CancelTest, ::testing::Values(
    CancelCase{"two-digit unit", 0, 0x0210, 0, "25", SDM, B({5, 0xA6, 0x21, 0x02, 0x15, 0x08})},
    CancelCase{"NPD cancel cause", 0, 0x0210, 0, "25", NPD, B({5, 0xA6, 0x21, 0x02, 0x15, 0x0C})},
    CancelCase{"two-digit unit, carry", 0, 0x01F0, 0, "89", STATUS, B({5, 0xA6, 0x21, 0x02, 0x35, 0x08})},
    CancelCase{"three-digit unit", 1, 0x0010, 0, "250", SDM, B({5, 0xA6, 0x21, 0x00, 0x42, 0x08})},
    CancelCase{"three-digit unit, carry", 1, 0x01F0, 0, "250", SDM, B({5, 0xA6, 0x21, 0x02, 0x22, 0x08})},
    CancelCase{"fleet length not checked", 0, 0x01F0, 0, "250", SDM, B({5, 0xA6, 0x21, 0x02, 0x22, 0x08})},
    CancelCase{"group", 0, 0x0200, 0x1F00, "95", SDM, B({5, 0xA6, 0x21, 0x1F, 0x05, 0x08})},
    CancelCase{"three-digit group", 1, 0x0200, 0x1E80, "998", SDM, B({5, 0xA6, 0x21, 0x1E, 0xE2, 0x08})},
    CancelCase{"no range: borrow from the high byte", 0, 0x0200, 0, "5", SDM, B({5, 0xA6, 0x21, 0x01, 0xF1, 0x08})},
    CancelCase{"no range: 999", 1, 0x0200, 0, "999", SDM, B({5, 0xA6, 0x21, 0x05, 0xD3, 0x08})},
    CancelCase{"no range, no parameters", 0, 0x0000, 0, "0", SDM, B({5, 0xA6, 0x21, 0xFF, 0xEC, 0x08})},
    // u - 20 must not overflow: the ident is the sum modulo 65536.
    CancelCase{"no range: the lowest integer", 0, 0x0200, 0, "-2147483648", SDM, B({5, 0xA6, 0x21, 0x01, 0xEC, 0x08})}));

TEST_F(ComposeTest, CancelRefusesOnlyATextThatIsNoNumber)
{
    CfgFields f = Fields(SDM, "", "1", "");
    EXPECT_THROW(CancelCall(f), EConvertError);
    EXPECT_THAT(Queued(), IsEmpty());
}

// --- command panel

CfgCommandFields Panel(int command, std::string prefix, std::string ident, std::string data)
{
    return CfgCommandFields{command, std::move(prefix), std::move(ident), std::move(data)};
}

TEST_F(ComposeTest, SendStatusFromThePanelAndChooseItAgain)
{
    CfgCommandFields p = Panel(0, "1", "300", "00 05");
    EXPECT_TRUE(SendTxCommand(p));
    EXPECT_EQ(OnlyQueued(), B({6, 0x80, 0x01, 0x01, 0x2C, 0x00, 0x05}));
    EXPECT_EQ(p.data, "00 05");
    p.data = "something else";
    ChooseTxCommand(p);
    EXPECT_EQ(p.data, "00 05");
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(ComposeTest, PanelKeepsTheTextAsTypedAndSendsItUpperCased)
{
    CfgCommandFields p = Panel(16, "", "", "a");
    EXPECT_TRUE(SendTxCommand(p));
    EXPECT_EQ(OnlyQueued(), B({1, 0x01})); // the lone character is dropped
    EXPECT_EQ(p.data, "A");
    EXPECT_STREQ(TxCommandTable[16].SavedParams, "a");

    CfgCommandFields volume = Panel(14, "", "", "01 fc");
    EXPECT_TRUE(SendTxCommand(volume));
    EXPECT_EQ(OnlyQueued(), B({3, 0xB6, 0x01, 0xFC}));
    EXPECT_EQ(volume.data, "01 FC");
}

struct PanelCase {
    const char* what;
    int row;
    std::string prefix, ident, data;
    Bytes expected;
};

class PanelSendTest : public ComposeTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelSendTest, BuildsTheRowsForm)
{
    const PanelCase& c = GetParam();
    CfgCommandFields p = Panel(c.row, c.prefix, c.ident, c.data);
    EXPECT_TRUE(SendTxCommand(p)) << c.what;
    EXPECT_EQ(OnlyQueued(), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Forms, PanelSendTest, ::testing::Values(
    PanelCase{"user defined sends type 0", 17, "5", "6", "12 34", B({3, 0x00, 0x12, 0x34})},
    PanelCase{"plain form ignores the address", 10, "5", "6", "01", B({2, 0xB0, 0x01})},
    PanelCase{"modem data is plain", 5, "5", "6", "41 42", B({3, 0xA3, 0x41, 0x42})},
    PanelCase{"empty prefix and ident are 0", 6, "", "", "07 ", B({5, 0x86, 0, 0, 0, 0x07})},
    PanelCase{"only the prefix's low byte, the ident's low 16 bits", 7, "300", "74565", "08",
              B({5, 0xA6, 0x2C, 0x23, 0x45, 0x08})},
    PanelCase{"prefix hint not enforced", 8, "0", "65535", "", B({4, 0x87, 0x00, 0xFF, 0xFF})},
    PanelCase{"question marks convert", 12, "", "", "?? 00 00", B({4, 0xB3, 0xFF, 0x00, 0x00})}));

TEST_F(ComposeTest, PanelSavesAtMost126CharactersAndParsesAtMost255)
{
    std::string text;
    for (int i = 0; i < 150; ++i) text += "12";
    CfgCommandFields p = Panel(15, "", "", text);
    EXPECT_TRUE(SendTxCommand(p));
    EXPECT_EQ(std::string(TxCommandTable[15].SavedParams), text.substr(0, 126));
    EXPECT_EQ(p.data, text); // the field itself keeps all of it
    const Bytes m = OnlyQueued();
    ASSERT_EQ(m.size(), 129u); // 255 characters: 127 pairs
    EXPECT_EQ(m[0], 128);
    EXPECT_EQ(m[1], 0xB7);
    EXPECT_EQ(m[128], 0x12);

    p.data.clear();
    ChooseTxCommand(p);
    EXPECT_EQ(p.data, text.substr(0, 126));
}

TEST_F(ComposeTest, PanelWithoutASelectedCommandDoesNothing)
{
    CfgCommandFields p = Panel(-1, "x", "y", "ab");
    EXPECT_FALSE(SendTxCommand(p));
    ChooseTxCommand(p);
    EXPECT_EQ(p.data, "ab");
    EXPECT_THAT(Queued(), IsEmpty());
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(ComposeTest, PanelStopsAtAnUnconvertiblePrefixBeforeSavingAnything)
{
    CfgCommandFields p = Panel(0, "1x", "2", "ab");
    EXPECT_THROW(SendTxCommand(p), EConvertError);
    EXPECT_STREQ(TxCommandTable[0].SavedParams, "");
    EXPECT_EQ(p.data, "ab");
    CfgCommandFields q = Panel(0, "1", "2y", "ab");
    EXPECT_THROW(SendTxCommand(q), EConvertError);
    EXPECT_THAT(Queued(), IsEmpty());
}

TEST_F(ComposeTest, EnterInTheParameterFieldSends)
{
    CfgCommandFields p = Panel(10, "", "", "01");
    EXPECT_FALSE(TxCommandKeyPress('1', p));
    EXPECT_THAT(Queued(), IsEmpty());
    EXPECT_TRUE(TxCommandKeyPress('\r', p));
    EXPECT_EQ(OnlyQueued(), B({2, 0xB0, 0x01}));
}

TEST_F(ComposeTest, ConditionAndDisconnect)
{
    EXPECT_TRUE(SendOpCondition());
    EXPECT_EQ(OnlyQueued(), B({2, 0xB0, 0x03}));
    EXPECT_TRUE(SendDisconnect(Panel(-1, "261", "4660", "")));
    EXPECT_EQ(OnlyQueued(), B({5, 0x86, 0x05, 0x12, 0x34, 0x07}));
    EXPECT_TRUE(SendDisconnect(Panel(-1, "", "", "")));
    EXPECT_EQ(OnlyQueued(), B({5, 0x86, 0x00, 0x00, 0x00, 0x07}));
    EXPECT_THROW(SendDisconnect(Panel(-1, "a", "", "")), EConvertError);
    EXPECT_THAT(Queued(), IsEmpty());
}

TEST_F(ComposeTest, PrefixAndIdentGoStraightIntoTheSettings)
{
    StoreTrunkPrefix("17");
    StoreTrunkIdent("1234");
    EXPECT_EQ(SettingsRecord.TrunkPrefix, 17);
    EXPECT_EQ(SettingsRecord.TrunkIdent, 1234);
    StoreTrunkPrefix("");
    StoreTrunkIdent("");
    EXPECT_EQ(SettingsRecord.TrunkPrefix, 0);
    EXPECT_EQ(SettingsRecord.TrunkIdent, 0);
    EXPECT_THROW(StoreTrunkIdent("12a"), EConvertError);
    EXPECT_EQ(SettingsRecord.TrunkIdent, 0);
}

TEST_F(ComposeTest, EveryOperationRefusesIntoAFullQueueWithABox)
{
    ReadyRadio();
    FillQueue();
    CfgFields f = Fields(NPD, "25", "1", "");
    CfgCommandFields p = Panel(10, "", "", "01");
    EXPECT_FALSE(SetupOrClearNpdCall(f));
    EXPECT_FALSE(CancelCall(f));
    EXPECT_FALSE(SendTxCommand(p));
    EXPECT_FALSE(SendOpCondition());
    EXPECT_FALSE(SendDisconnect(p));
    EXPECT_EQ(op.boxes, std::vector<Box>(5, Error(QUEUE_FULL)));
}

} // namespace
