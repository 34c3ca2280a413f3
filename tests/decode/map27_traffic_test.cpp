#include "DecodeFixture.h"

namespace {

constexpr const char* UNCHANGED = nullptr;

class Map27Test : public DecodeTest {
protected:
    void SetUp() override
    {
        DecodeTest::SetUp();
        // Sentinels that no decoder writes, so "unchanged" can be seen.
        views.callStatus.text = "previous progress";
        views.npdButton.text = "previous caption";
    }
    void ExpectProgressAndCaption(const char* progress, const char* caption)
    {
        EXPECT_EQ(views.callStatus.text, progress ? progress : "previous progress");
        EXPECT_EQ(views.npdButton.text, caption ? caption : "previous caption");
    }
    void Fleet(int high, int low, int longNumbers)
    {
        RadioParameters.IndividualBaseHigh = high;
        RadioParameters.IndividualBaseLow = low;
        RadioParameters.LongUnitNumbers = longNumbers;
    }
};

struct TypeCase {
    const char* hex;
    const char* label;
};

class Map27TypeTest : public Map27Test, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(Map27TypeTest, RowZeroNamesTheType)
{
    Map27(Hex(GetParam().hex));
    EXPECT_EQ(TrunkRow(0), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    Types, Map27TypeTest,
    ::testing::Values(TypeCase{"80", "Receive Status (5.2.2.1.2)"}, TypeCase{"81", "Receive SST (5.2.2.2.2)"},
                      TypeCase{"82", "Receive MST (5.2.2.3.2)"}, TypeCase{"A3", "Receive Modem Data (5.2.2.5.2)"},
                      TypeCase{"A4", "Incomming Call (5.2.2.4.4)"},
                      TypeCase{"A5", "Incomming Emergency Call (5.2.2.4.5)"}, TypeCase{"C0", "Ack Positive"},
                      TypeCase{"D0", "Ack Queuing"}, TypeCase{"E0", "Ack Negative"},
                      TypeCase{"C4", "Setup Progress Positive (5.2.2.4.3)"},
                      TypeCase{"D4", "Setup Progress Queuing (5.2.2.4.3)"},
                      TypeCase{"E4", "Setup Progress Negative (5.2.2.4.3)"},
                      TypeCase{"C5", "Receive Progress Positive (5.2.2.4.6)"},
                      TypeCase{"D5", "Receive Progress Queuing (5.2.2.4.6)"},
                      TypeCase{"E5", "Receive Progress Negative (5.2.2.4.6)"},
                      TypeCase{"86", "Cleared (Normal) (5.2.2.6.2)"},
                      TypeCase{"A6", "Cleared (Abnormal) (5.2.2.6.2)"},
                      TypeCase{"C7", "Diversion Ack Positive (5.2.2.7.3)"},
                      TypeCase{"E7", "Diversion Ack Negative (5.2.2.7.3)"},
                      TypeCase{"01", "Radio Test Results (5.2.2.8.12)"},
                      TypeCase{"B0", "Radio Personality (5.2.2.8.2)"},
                      TypeCase{"B1", "Numbering Information (5.2.2.8.3)"},
                      TypeCase{"B2", "Operating Condition (5.2.2.8.5)"},
                      TypeCase{"B3", "Radio Settings (5.2.2.8.8)"},
                      TypeCase{"B4", "Protocol Information (5.2.2.8.9)"},
                      TypeCase{"B5", "Network Information (5.2.2.8.6)"}, TypeCase{"7F", "Unkown Command"},
                      TypeCase{"00", "Unkown Command"}, TypeCase{"FF", "Unkown Command"}));

struct HeadCase {
    std::uint8_t type;
    const char* rows[4];
};

class Map27HeadTest : public Map27Test, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(Map27HeadTest, AddressingHeadIsLabelledByFamily)
{
    std::vector<std::uint8_t> body = Hex("05 0C 35 00 00 00");
    body.insert(body.begin(), GetParam().type);
    Map27(body);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TrunkRow(i + 1), GetParam().rows[i]) << i + 1;
}

constexpr HeadCase CalledParty(std::uint8_t type)
{
    return {type, {"Called Party PFIX1", "Called Party IDENT 1a", "Called Party IDENT 1b", "ADESC LENGTH"}};
}
constexpr HeadCase CallingParty(std::uint8_t type)
{
    return {type, {"Calling Party PFIX2", "Calling Party IDENT 2a", "Calling Party IDENT 2b", "ADESC LENGTH"}};
}

INSTANTIATE_TEST_SUITE_P(
    Families, Map27HeadTest,
    ::testing::Values(CalledParty(0xC0), CalledParty(0xD0), CalledParty(0xE0), CalledParty(0xC4),
                      CalledParty(0xD4), CalledParty(0xE4), CallingParty(0x80), CallingParty(0x81),
                      CallingParty(0x82), CallingParty(0xA4), CallingParty(0xA5), CallingParty(0xC5),
                      CallingParty(0xD5), CallingParty(0xE5),
                      HeadCase{0x86, {"Calling/Called PFIX1", "Calling/Called IDENT 1a", "Calling/Called IDENT 1b",
                                      "Cause: UNKNOWN"}},
                      HeadCase{0xA6, {"Calling/Called PFIX1", "Calling/Called IDENT 1a", "Calling/Called IDENT 1b",
                                      "Cause: CLEAR-All msg transactions cleared"}},
                      HeadCase{0xC7, {"Divert Target PFIX1", "Divert Target IDENT 1a", "Divert Target IDENT 1b",
                                      "ADESC LENGTH=0"}},
                      HeadCase{0xE7, {"Divert Target PFIX1", "Divert Target IDENT 1a", "Divert Target IDENT 1b",
                                      "ADESC LENGTH=0"}}));

struct CauseCase {
    std::uint8_t type;
    std::uint8_t cause;
    const char* label;
    const char* progress; // UNCHANGED: keeps the previous text
    const char* caption;  // UNCHANGED: keeps the previous caption
};

class Map27CauseTest : public Map27Test, public ::testing::WithParamInterface<CauseCase> {};

// Head with no extended address: the cause is b5 (b4 for Cleared, b5 always for Diversion).
TEST_P(Map27CauseTest, CauseGivesLabelProgressAndCaption)
{
    const CauseCase c = GetParam();
    const bool cleared = c.type == 0x86 || c.type == 0xA6;
    std::vector<std::uint8_t> body = {c.type, 0x05, 0x0C, 0x35};
    if (!cleared) body.push_back(0x00);
    body.push_back(c.cause);
    body.push_back(0x77); // a byte after the cause carries no label
    Map27(body);

    const int at = cleared ? 4 : 5;
    EXPECT_EQ(TrunkRow(at), c.label);
    EXPECT_EQ(TrunkRow(at + 1), "  ");
    ExpectProgressAndCaption(c.progress, c.caption);
}

INSTANTIATE_TEST_SUITE_P(
    AckPositive, Map27CauseTest,
    ::testing::Values(CauseCase{0xC0, 0x00, "Cause: Call Connected", " ", UNCHANGED},
                      CauseCase{0xC0, 0x5A, "Cause: Call Connected", " ", UNCHANGED}));
INSTANTIATE_TEST_SUITE_P(
    AckQueuing, Map27CauseTest,
    ::testing::Values(CauseCase{0xD0, 0x02, "Cause: ACKQ System Busy", "Call Queued", UNCHANGED},
                      CauseCase{0xD0, 0x0A, "Cause: ACKQ Called Unit Engaged", "Called Unit Engaged", UNCHANGED},
                      CauseCase{0xD0, 0x26, "Cause: ACKT Called Unit Diverted", UNCHANGED, UNCHANGED},
                      CauseCase{0xD0, 0x22, "Cause: TSC dosn't support MST", UNCHANGED, UNCHANGED},
                      CauseCase{0xD0, 0x01, "Cause: UNKNOWN", UNCHANGED, UNCHANGED}));
INSTANTIATE_TEST_SUITE_P(
    AckNegative, Map27CauseTest,
    ::testing::Values(CauseCase{0xE0, 0x08, "Cause: Transaction Aborted", "Call Cancelled", UNCHANGED},
                      CauseCase{0xE0, 0x03, "Cause: ACKX Invalid Call", "Invalid Call", UNCHANGED},
                      CauseCase{0xE0, 0x0B, "Cause: ACKX System Overload", "System Overload", UNCHANGED},
                      CauseCase{0xE0, 0x04, "Cause: ACKV Called Radio OutOfReach", "Radio Out-of-Reach", UNCHANGED},
                      CauseCase{0xE0, 0x0C, "Cause: ACKV Called Unit Engaged", "Called Unit Engaged", UNCHANGED},
                      CauseCase{0xE0, 0x06, "Cause: ACKT Called Unit Diverted", UNCHANGED, UNCHANGED},
                      CauseCase{0xE0, 0x16, "Cause: ACKT Called Unit Divrted to Grp", UNCHANGED, UNCHANGED},
                      CauseCase{0xE0, 0x0E, "Cause: ACKT Called Unit Diverted to Unknown Addr", UNCHANGED,
                                UNCHANGED},
                      CauseCase{0xE0, 0x07, "Cause: UNKNOWN", UNCHANGED, UNCHANGED}));
INSTANTIATE_TEST_SUITE_P(
    SetupProgressPositive, Map27CauseTest,
    ::testing::Values(CauseCase{0xC4, 0x00, "Cause: Call Connected", " ", "CLEAR DOWN"},
                      CauseCase{0xC4, 0xFF, "Cause: Call Connected", " ", "CLEAR DOWN"}));
INSTANTIATE_TEST_SUITE_P(
    SetupProgressQueuing, Map27CauseTest,
    ::testing::Values(
        CauseCase{0xD4, 0x01, "Cause: ACKI Called Unit Alerting", "Ringing - Please Wait", UNCHANGED},
        CauseCase{0xD4, 0x02, "Cause: ACKQ System Busy", "Call Queued", UNCHANGED},
        CauseCase{0xD4, 0x0A, "Cause: ACKQ Called Unit Engaged", "Called Unit Engaged", UNCHANGED},
        CauseCase{0xD4, 0x05, "Cause: ACKE Emergency Call Proceeding", UNCHANGED, UNCHANGED},
        CauseCase{0xD4, 0x26, "Cause: ACKT Called Unit Diverted", UNCHANGED, UNCHANGED},
        CauseCase{0xD4, 0x36, "Cause: ACKT Called Unit Diverted to Grp", UNCHANGED, UNCHANGED},
        CauseCase{0xD4, 0x08, "Cause: UNKNOWN", UNCHANGED, UNCHANGED}));
INSTANTIATE_TEST_SUITE_P(
    SetupProgressNegative, Map27CauseTest,
    ::testing::Values(
        CauseCase{0xE4, 0x08, "Cause: ACK Call Setup Aborted", "Call Cancelled", "Setup NPD Call"},
        CauseCase{0xE4, 0x03, "Cause: ACKX Invalid Call", "Invalid Call", "Setup NPD Call"},
        CauseCase{0xE4, 0x0B, "Cause: ACKX System Overload", "System Overload", "Setup NPD Call"},
        CauseCase{0xE4, 0x04, "Cause: ACKV Called Radio OutOfReach", "Radio out of reach", "Setup NPD Call"},
        CauseCase{0xE4, 0x0C, "Cause: ACKV Called Unit Engaged", "Called Radio Engaged", "Setup NPD Call"},
        CauseCase{0xE4, 0x06, "Cause: ACKT Called Unit Diverted", UNCHANGED, "Setup NPD Call"},
        CauseCase{0xE4, 0x16, "Cause: ACKT Called Unit Divrted to Grp", UNCHANGED, "Setup NPD Call"},
        CauseCase{0xE4, 0x0E, "Cause: ACKT Called Unit Diverted to Unknown Addr", UNCHANGED, "Setup NPD Call"},
        CauseCase{0xE4, 0x07, "Cause: ACKB Called accepted call for callback", UNCHANGED, "Setup NPD Call"},
        CauseCase{0xE4, 0x01, "Cause: UNKNOWN", UNCHANGED, "Setup NPD Call"}));
INSTANTIATE_TEST_SUITE_P(
    ReceiveProgress, Map27CauseTest,
    ::testing::Values(CauseCase{0xC5, 0x00, "Cause: GTC Call Connected", UNCHANGED, "CLEAR DOWN"},
                      CauseCase{0xC5, 0x01, "Cause: UNKNOWN", UNCHANGED, UNCHANGED},
                      CauseCase{0xD5, 0x01, "Cause: MAINT Transmission Disabled", UNCHANGED, UNCHANGED},
                      CauseCase{0xD5, 0x02, "Cause: Note 1: System Busy", UNCHANGED, UNCHANGED},
                      CauseCase{0xD5, 0x0A, "Cause: Local Clear Down Timer Warning", UNCHANGED, UNCHANGED},
                      CauseCase{0xD5, 0x00, "Cause: UNKNOWN", UNCHANGED, UNCHANGED},
                      CauseCase{0xE5, 0x03, "Cause: AHYX Call Setup Rejected", UNCHANGED, "Setup NPD Call"},
                      CauseCase{0xE5, 0x07, "Cause: Local Radio accepted call for callback", UNCHANGED,
                                "Setup NPD Call"},
                      CauseCase{0xE5, 0x00, "Cause: UNKNOWN", UNCHANGED, "Setup NPD Call"}));
INSTANTIATE_TEST_SUITE_P(
    Cleared, Map27CauseTest,
    ::testing::Values(
        CauseCase{0x86, 0x0B, "Cause: Voice/Modem call disconnected", UNCHANGED, "Setup NPD Call"},
        CauseCase{0x86, 0x00, "Cause: UNKNOWN", UNCHANGED, "Setup NPD Call"},
        CauseCase{0xA6, 0x00, "Cause: CLEAR-All msg transactions cleared", UNCHANGED, "Setup NPD Call"},
        CauseCase{0xA6, 0x01, "Cause: Local-Radio generated clear", UNCHANGED, "Setup NPD Call"},
        CauseCase{0xA6, 0x04, "Cause: Local-Service not available", UNCHANGED, "Setup NPD Call"},
        CauseCase{0xA6, 0x05, "Cause: Local-Transmission or msg too long (CallFail)", UNCHANGED, "Setup NPD Call"},
        CauseCase{0xA6, 0x06, "Cause: Local-Message coding not possible", UNCHANGED, "Setup NPD Call"},
        CauseCase{0xA6, 0x0E, "Cause: MAINT-Voice or modem disconnected", UNCHANGED, "Setup NPD Call"},
        CauseCase{0xA6, 0x0B, "Cause: UNKNOWN", UNCHANGED, "Setup NPD Call"}));
INSTANTIATE_TEST_SUITE_P(
    Diversion, Map27CauseTest,
    ::testing::Values(CauseCase{0xC7, 0x00, "Cause: ACK Call divert or cancel accepted", UNCHANGED, UNCHANGED},
                      CauseCase{0xC7, 0x03, "Cause: UNKNOWN", UNCHANGED, UNCHANGED},
                      CauseCase{0xE7, 0x03, "Cause: ACKX Invalid Diversion", UNCHANGED, UNCHANGED},
                      CauseCase{0xE7, 0x0B, "Cause: ACKX System Overload", UNCHANGED, UNCHANGED},
                      CauseCase{0xE7, 0x04, "Cause: ACKV Transaction Abandoned", UNCHANGED, UNCHANGED},
                      CauseCase{0xE7, 0x00, "Cause: UNKNOWN", UNCHANGED, UNCHANGED}));

TEST_F(Map27Test, ExtendedAddressBytesMoveTheCause)
{
    Map27(Hex("E0 05 0C 35 12 AA BB 0C"));
    EXPECT_EQ(TrunkRow(4), "ADESC LENGTH");
    EXPECT_EQ(TrunkRow(5), "  ");
    EXPECT_EQ(TrunkRow(6), "  ");
    EXPECT_EQ(TrunkRow(7), "Cause: ACKV Called Unit Engaged");
    EXPECT_EQ(views.callStatus.text, "Called Unit Engaged");
}

TEST_F(Map27Test, DiversionAckTakesItsCauseFromB5WhateverB4Says)
{
    Map27(Hex("E7 05 0C 35 03 04"));
    EXPECT_EQ(TrunkRow(4), "ADESC LENGTH=0");
    EXPECT_EQ(TrunkRow(5), "Cause: ACKV Transaction Abandoned");
}

TEST_F(Map27Test, IncomingCallLabelsItsCallDetails)
{
    Map27(Hex("A5 05 0C 35 01 99 42"));
    EXPECT_EQ(TrunkRow(5), "  ");
    EXPECT_EQ(TrunkRow(6), "Call Details");
    EXPECT_TRUE(views.trunkRx.lines.empty());
    ExpectProgressAndCaption(UNCHANGED, UNCHANGED);
}

TEST_F(Map27Test, CauseMissingFromAShortMessageGetsNoLabelButTheTypeStillActs)
{
    Map27(Hex("E4 05 0C 35 00"));
    EXPECT_EQ(TrunkRow(4), "ADESC LENGTH");
    EXPECT_EQ(views.trunkGrid.cells[5][1], " ");
    ExpectProgressAndCaption(UNCHANGED, "Setup NPD Call");

    Map27(Hex("C4"));
    ExpectProgressAndCaption(" ", "CLEAR DOWN");
}

TEST_F(Map27Test, ReceiveProgressPositiveWithoutItsCauseLeavesTheCaption)
{
    Map27(Hex("C5 05 0C 35 00"));
    ExpectProgressAndCaption(UNCHANGED, UNCHANGED);
}

struct FleetCase {
    int ident;
    int baseHigh, baseLow, longNumbers;
    const char* field;
};

class FleetNumberTest : public Map27Test, public ::testing::WithParamInterface<FleetCase> {};

TEST_P(FleetNumberTest, SenderIsShownByItsFleetNumber)
{
    const FleetCase c = GetParam();
    Fleet(c.baseHigh, c.baseLow, c.longNumbers);
    Map27({0x80, 0x05, static_cast<std::uint8_t>(c.ident >> 8), static_cast<std::uint8_t>(c.ident), 0x00, 0x05});
    ASSERT_EQ(views.trunkRx.lines.size(), 1u);
    EXPECT_EQ(views.trunkRx.lines[0], std::string(c.field) + "  STATUS  5 ");
}

INSTANTIATE_TEST_SUITE_P(Fields, FleetNumberTest,
                         ::testing::Values(FleetCase{0x0C35, 0x0C, 0x1E, 0, "43 "},
                                           FleetCase{0x0C35, 0x0C, 0x1E, 1, "223"},
                                           FleetCase{0x0C1E + 1214, 0x0C, 0x1E, 0, "123"}, // 1234
                                           FleetCase{0x0C1E - 13, 0x0C, 0x1E, 0, "7  "},
                                           FleetCase{0x0C1E - 25, 0x0C, 0x1E, 0, "-5 "},
                                           FleetCase{0x0000, 0x7F, 0xFF, 0, "-32"}, // -32747
                                           FleetCase{0x0010, 0x00, 0x00, 0, "36 "}));

TEST_F(Map27Test, ReceiveStatusLine)
{
    Fleet(0x0C, 0x1E, 0);
    Map27(Hex("80 05 0C 35 00 05"));
    EXPECT_EQ(views.trunkRx.lines, std::vector<std::string>{"43   STATUS  5 "});
    EXPECT_EQ(TrunkRow(5), "Status 0-31");
    ExpectProgressAndCaption(UNCHANGED, UNCHANGED);
}

TEST_F(Map27Test, StatusNumberIsAFieldOfTwo)
{
    Fleet(0x0C, 0x1E, 0);
    Map27(Hex("80 05 0C 35 00 FF"));
    EXPECT_EQ(views.trunkRx.lines.back(), "43   STATUS  25");
}

TEST_F(Map27Test, ShortDataTextLineAndMessageDataRows)
{
    Fleet(0x0C, 0x1E, 0);
    Map27(Concat(Hex("81 05 0C 35 00 B7"), "12345HELLO"));
    EXPECT_EQ(views.trunkRx.lines, std::vector<std::string>{"43   SDM: 12345HELLO"});
    EXPECT_EQ(TrunkRow(5), "CODING NLB");
    for (int row = 6; row <= 12; ++row) EXPECT_EQ(TrunkRow(row), "Message Data") << row;
    for (int row = 13; row <= 15; ++row) EXPECT_EQ(TrunkRow(row), "  ") << row;
    EXPECT_EQ(views.trunkGrid.cells[16][1], " ");
}

TEST_F(Map27Test, MessageDataRowsStopAtTheEndOfTheMessage)
{
    Map27(Concat(Hex("81 05 0C 35 01 00 BF"), "AB"));
    EXPECT_EQ(TrunkRow(6), "CODING NLB");
    EXPECT_EQ(TrunkRow(7), "Message Data");
    EXPECT_EQ(TrunkRow(8), "Message Data");
    EXPECT_EQ(views.trunkGrid.cells[9][1], " ");
}

struct SstCase {
    const char* name;
    std::vector<std::uint8_t> body; // after the head 81 05 0C 35 00
    const char* text;               // from column 10
};

class ShortDataTest : public Map27Test, public ::testing::WithParamInterface<SstCase> {};

TEST_P(ShortDataTest, TextFollowsTheCoding)
{
    Fleet(0x0C, 0x1E, 0);
    std::vector<std::uint8_t> body = Hex("81 05 0C 35 00");
    body.insert(body.end(), GetParam().body.begin(), GetParam().body.end());
    Map27(body);
    ASSERT_EQ(views.trunkRx.lines.size(), 1u);
    EXPECT_EQ(views.trunkRx.lines[0], std::string("43   SDM: ") + GetParam().text);
}

const std::vector<std::uint8_t> TIME_AND_POSITION = Hex("17 38 53 03 75 03 95 14 55 86 82");
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Codings, ShortDataTest,
    ::testing::Values(
        SstCase{"Text", Concat(Hex("B7"), "12345HELLO"), "12345HELLO"},
        SstCase{"TextEndsAtZero", Join({Hex("B7"), Hex("41 42 00 43 44")}), "AB"},
        SstCase{"OtherCoding", Concat(Hex("97"), "12345HELLO"), ""},
        SstCase{"NoCodingByte", {}, ""},
        SstCase{"StructuredWithoutData", Hex("80"), ""},
        SstCase{"Form1", Join({Hex("8D 01 07"), TIME_AND_POSITION}),
                "7  Time 17:38:53 Lat 037.50.395 Long 145.58.682"},
        SstCase{"Form1ShortOfPosition", Join({Hex("8D 01 07"), Hex("17 38 53 03 75 03 95 14 55 86")}), "7  "},
        SstCase{"Form2", Join({Hex("80 02 07 41 42 00 00 00 00 00 00")}), "7  AB      "},
        SstCase{"Form2NumberIsCut", Concat(Hex("8A 02 C8"), "ABCDEFGH"), "20 ABCDEFGH"},
        SstCase{"Form3", Join({Hex("80 03 2A"), Concat({}, "JOB1"), Hex("00 00 00 00"), TIME_AND_POSITION}),
                "42 JOB1     Time 17:38:53 Lat 037.50.395 Long 145.58.682"},
        SstCase{"Form3ShortOfPosition", Join({Hex("80 03 2A"), Concat({}, "JOB12345"), Hex("17 38")}),
                "42 JOB12345 "},
        SstCase{"Form1NoNumber", Hex("80 01"), "   "},
        SstCase{"OtherForm", Concat(Hex("80 05"), "XYZ"), "\x05XYZ"},
        SstCase{"OtherFormZeroEnds", Join({Hex("80 04 41 00 42")}), "\x04" "A"},
        SstCase{"DigitsAboveNine", Join({Hex("8D 01 07"), Hex("AB CD EF FA 00 00 00 00 00 00 00")}),
                "7  Time :;:<=:>? Lat ?:0.00.000 Long 000.00.000"}),
    [](const ::testing::TestParamInfo<SstCase>& info) { return std::string(info.param.name); });

TEST_F(Map27Test, ExtendedDataLineTakesEveryCoding)
{
    Fleet(0x0C, 0x1E, 0);
    Map27(Concat(Hex("82 05 0C 35 00 07"), "HELLO"));
    Map27(Join({Hex("82 05 0C 35 00 B3"), Concat({}, "AB"), Hex("00"), Concat({}, "CD")}));
    EXPECT_EQ(views.trunkRx.lines, (std::vector<std::string>{"43   EDM     HELLO", "43   EDM     AB"}));
    EXPECT_EQ(TrunkRow(5), "CODING NLB");
    EXPECT_EQ(TrunkRow(6), "Message Data");
    EXPECT_EQ(TrunkRow(8), "Message Data");
    EXPECT_EQ(TrunkRow(9), "  ");
}

TEST_F(Map27Test, ModemDataLine)
{
    Map27(Hex("A3 31 32 33"));
    EXPECT_EQ(views.trunkRx.lines, std::vector<std::string>{"     NPD     23"});
    EXPECT_EQ(TrunkRow(1), "User Data (free format)");
    EXPECT_EQ(TrunkRow(2), "  ");
    EXPECT_EQ(TrunkRow(3), "  ");
}

TEST_F(Map27Test, ModemDataOfOneByteShowsNoData)
{
    Map27(Hex("A3"));
    EXPECT_EQ(views.trunkRx.lines, std::vector<std::string>{"     NPD     "});
}

TEST_F(Map27Test, RowsOfAShorterMessageDoNotKeepEarlierLabels)
{
    Map27(Concat(Hex("81 05 0C 35 00 BA"), "0123456789"));
    Map27(Hex("D0 05 0C 35 00 02 11 22 33 44 55 66"));
    for (int row = 6; row <= 11; ++row) EXPECT_EQ(TrunkRow(row), "  ") << row;
    EXPECT_EQ(views.trunkGrid.cells[12][1], " ");
    EXPECT_EQ(views.trunkGrid.cells[12][0], " ");
}

TEST_F(Map27Test, EmptyBodyShowsABlankGridAndChangesNothingElse)
{
    Map27(Concat(Hex("81 05 0C 35 00 B2"), "AB"));
    const std::string line = views.trunkRx.lines.back();
    Map27({});
    for (int row = 0; row < RecordingGrid::ROWS; ++row) EXPECT_EQ(views.trunkGrid.cells[row][0], " ") << row;
    EXPECT_EQ(views.trunkRx.lines.size(), 1u);
    EXPECT_EQ(std::string(ByteMeaningTable[0].Meaning), "Receive SST (5.2.2.2.2)");
    ExpectProgressAndCaption(UNCHANGED, UNCHANGED);
}

TEST_F(Map27Test, OneByteStatusMessageHasABlankSender)
{
    Map27(Hex("80"));
    EXPECT_EQ(views.trunkRx.lines, std::vector<std::string>{"     STATUS    "});
    EXPECT_EQ(views.trunkGrid.cells[0][0], "80");
    EXPECT_EQ(views.trunkGrid.cells[1][1], " ");
}

TEST_F(Map27Test, TimeAndPositionKnownAnswer)
{
    char text[TIME_AND_POSITION_LENGTH];
    EXPECT_EQ(FormatTimeAndPosition(TIME_AND_POSITION.data(), text),
              "Time 17:38:53 Lat 037.50.395 Long 145.58.682");
}

} // namespace
