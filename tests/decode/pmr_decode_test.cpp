#include "DecodeFixture.h"

namespace {

using LampChanges = std::vector<std::pair<int, std::uint32_t>>;

class PmrTest : public DecodeTest {};

// The PMR DTE window's TEST message: data message with status, job and position.
const char* const TEST_MESSAGE = "00 B4 12 35 0D 05 31 32 00 00 00 00 00 00 17 38 53 03 75 03 95 14 55 86 82 02 1C";

TEST_F(PmrTest, TestMessageFillsTwentySixRowsAndAddsItsLine)
{
    Pmr(Hex(TEST_MESSAGE));
    EXPECT_EQ(PmrRow(0), "Data Message Received");
    EXPECT_EQ(PmrRow(1), "Source Radio's Individual Address (High Byte)");
    EXPECT_EQ(PmrRow(2), "Source Radio's Individual Address (Low Byte)");
    EXPECT_EQ(PmrRow(3), "Msg Format: Data = Status + Job + GPS");
    for (int row = 4; row <= 25; ++row) EXPECT_EQ(PmrRow(row), "  ") << row;
    EXPECT_EQ(views.pmrGrid.cells[0][0], "B4");
    EXPECT_EQ(views.pmrGrid.cells[25][0], "1C");
    EXPECT_EQ(views.pmrGrid.cells[26][0], " ");
    EXPECT_EQ(views.pmrGrid.cells[26][1], " ");
    EXPECT_EQ(views.pmrRx.lines,
              std::vector<std::string>{"Status: 5  Job: 12  GPS: Time 17:38:53 Lat 037.50.395 Long 145.58.682"});
    EXPECT_TRUE(views.lamps.changes.empty());
    EXPECT_TRUE(views.trunkRx.lines.empty());
    EXPECT_EQ(views.trunkGrid.currentRow, -1);
}

TEST_F(PmrTest, SignalDataStatusReportSetsLampsTwoFourThreeThenOne)
{
    Pmr(Hex("00 9B 00 00 91 40 01 2C"));
    EXPECT_EQ(views.lamps.changes, (LampChanges{{2, LAMP_LIME}, {4, LAMP_RED}, {3, LAMP_LIME}, {1, LAMP_LIME}}));
    EXPECT_EQ(RadioLampOn, 1);
    const char* rows[] = {"Status Report",
                          "Response Type - Signal Data",
                          "Flags: - - - - - S DW G",
                          "Flags: V SC SD Tx - Sm Ct Cd",
                          "RSSI",
                          "Channel Number. (High Byte)",
                          "Channel Number. (Low Byte)"};
    for (int row = 0; row < 7; ++row) EXPECT_EQ(PmrRow(row), rows[row]) << row;
    EXPECT_TRUE(views.pmrRx.lines.empty());
}

TEST_F(PmrTest, ClearSignalFlagsTurnTheirLampsOff)
{
    Pmr(Hex("00 9B 00 00 6E 40 01 2C")); // bits 0, 4 and 7 clear
    EXPECT_EQ(views.lamps.changes, (LampChanges{{2, LAMP_WHITE}, {4, LAMP_WHITE}, {3, LAMP_WHITE}, {1, LAMP_LIME}}));
}

TEST_F(PmrTest, SignalDataWithoutItsSecondFlagByteLightsOnlyLampOne)
{
    Pmr(Hex("00 9B 00 00"));
    EXPECT_EQ(views.lamps.changes, (LampChanges{{1, LAMP_LIME}}));
    EXPECT_EQ(PmrRow(2), "Flags: - - - - - S DW G");
    EXPECT_EQ(views.pmrGrid.cells[3][1], " ");
}

struct ResponseCase {
    std::uint8_t type;
    std::vector<const char*> rows; // from row 1
};

class StatusResponseTest : public PmrTest, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(StatusResponseTest, OtherResponsesLightOnlyLampOne)
{
    Pmr({0x00, 0x9B, GetParam().type, 0xFF, 0xFF, 0xFF, 0xFF});
    const auto& rows = GetParam().rows;
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(PmrRow(static_cast<int>(i) + 1), rows[i]) << i + 1;
    for (std::size_t row = rows.size() + 1; row < 6; ++row) EXPECT_EQ(PmrRow(static_cast<int>(row)), "") << row;
    EXPECT_EQ(views.lamps.changes, (LampChanges{{1, LAMP_LIME}}));
}

INSTANTIATE_TEST_SUITE_P(
    Responses, StatusResponseTest,
    ::testing::Values(ResponseCase{0x01, {"Response Type - Software Version", "Version. Unit in BCD",
                                          "Version. Decimal in BCD"}},
                      ResponseCase{0x02, {"Response Type - GPS Data", "Data format not yet defined."}},
                      ResponseCase{0x03, {"Unknown Type"}}, ResponseCase{0xFF, {"Unknown Type"}}));

TEST_F(PmrTest, StatusReportOfTypeOnlyStillLightsLampOne)
{
    Pmr(Hex("00 9B"));
    EXPECT_EQ(PmrRow(0), "Status Report");
    EXPECT_EQ(views.lamps.changes, (LampChanges{{1, LAMP_LIME}}));
}

TEST_F(PmrTest, DataSendAcknowledgeNamesTheRetries)
{
    Pmr(Hex("00 B2 03 44"));
    EXPECT_EQ(PmrRow(0), "Data Send Acknowledge");
    EXPECT_EQ(PmrRow(1), "Retries");
    EXPECT_EQ(PmrRow(2), "");
    EXPECT_TRUE(views.pmrRx.lines.empty());
    EXPECT_TRUE(views.lamps.changes.empty());
}

struct FormatCase {
    int format;
    const char* label;
};

class DataFormatTest : public PmrTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(DataFormatTest, FormatIsNamed)
{
    Pmr({0x00, 0xB4, 0x12, 0x35, static_cast<std::uint8_t>(GetParam().format), 0x05, 0x41});
    EXPECT_EQ(PmrRow(3), GetParam().label);
    EXPECT_EQ(PmrRow(4), "  ");
    EXPECT_EQ(PmrRow(5), "  ");
}

INSTANTIATE_TEST_SUITE_P(Formats, DataFormatTest,
                         ::testing::Values(FormatCase{0, "Msg Format: ASCII Data - Alert: RingRing"},
                                           FormatCase{1, "Msg Format: ASCII Data - Alert: Bip"},
                                           FormatCase{2, "Msg Format: ASCII Data - Alert: BipBip"},
                                           FormatCase{3, "Msg Format: ASCII Data - Alert: Beep"},
                                           FormatCase{4, "Msg Format: ASCII Data - Alert: Urgent"},
                                           FormatCase{5, "Msg Format: ASCII Data - Alert: None"},
                                           FormatCase{6, "Msg Format: ASCII Data - Alert: None"},
                                           FormatCase{7, "Msg Format: ASCII Data - Alert: None"},
                                           FormatCase{8, "Msg Format: GPS Poll Request"},
                                           FormatCase{9, "Msg Format: Channel Change Request"},
                                           FormatCase{10, "Msg Format: Data = Status Only"},
                                           FormatCase{11, "Msg Format: Data = Status + GPS location"},
                                           FormatCase{12, "Msg Format: Data = Status + Job number"},
                                           FormatCase{13, "Msg Format: Data = Status + Job + GPS"},
                                           FormatCase{14, "Message Format: Unknown"},
                                           FormatCase{255, "Message Format: Unknown"}));

struct LineCase {
    const char* name;
    std::vector<std::uint8_t> data; // e3 onward, after 00 B4 12 35
    std::vector<std::string> lines;
};

class DataLineTest : public PmrTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DataLineTest, LineFollowsTheFormat)
{
    std::vector<std::uint8_t> body = Hex("00 B4 12 35");
    body.insert(body.end(), GetParam().data.begin(), GetParam().data.end());
    Pmr(body);
    EXPECT_EQ(views.pmrRx.lines, GetParam().lines);
}

const std::vector<std::uint8_t> POSITION = Hex("17 38 53 03 75 03 95 14 55 86 82");
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
const std::string GPS = "Time 17:38:53 Lat 037.50.395 Long 145.58.682";

INSTANTIATE_TEST_SUITE_P(
    Lines, DataLineTest,
    ::testing::Values(
        // Sender 0x1235 = 4661 under "From", then the job field and text from e4.
        LineCase{"Text", Concat(Hex("03"), "12345HELLO"), {"4661   12345HELLO"}},
        LineCase{"TextFormatZero", Join({Hex("00"), Concat({}, "AB"), Hex("00"), Concat({}, "C")}), {"4661   AB C"}},
        LineCase{"TextWithoutData", Hex("07"), {"4661   "}},
        LineCase{"GpsPoll", Concat(Hex("08"), "XYZ"), {}},
        LineCase{"ChannelChange", Hex("09 01 02"), {}},
        LineCase{"UnknownFormat", Hex("0E 05"), {}},
        LineCase{"StatusOnly", Hex("0A 05"), {"Status: 5"}},
        LineCase{"StatusOf200", Hex("0A C8"), {"Status: 200"}},
        LineCase{"StatusMissing", Hex("0A"), {"Status: "}},
        LineCase{"StatusAndGps", Join({Hex("0B 07"), POSITION}), {"Status: 7  GPS: " + GPS}},
        LineCase{"StatusAndShortGps", Join({Hex("0B 07 17 38")}), {"Status: 7  GPS: "}},
        LineCase{"StatusAndJob", Concat(Hex("0C 05"), "ABCDEFGH"), {"Status: 5  Job: ABCDEFGH"}},
        LineCase{"JobIsEightCharacters", Concat(Hex("0C 05"), "ABCDEFGHIJ"), {"Status: 5  Job: ABCDEFGH"}},
        LineCase{"JobEndsAtZero", Join({Hex("0C 05"), Concat({}, "AB"), Hex("00"), Concat({}, "CDEFG")}),
                 {"Status: 5  Job: AB"}},
        LineCase{"JobGpsShortOfPosition", Join({Hex("0D 05"), Concat({}, "ABCDEFGH"), Hex("17")}),
                 {"Status: 5  Job: ABCDEFGH  GPS: "}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST_F(PmrTest, LongTextLineIsCutAt255Characters)
{
    std::vector<std::uint8_t> body = Hex("00 B4 12 35 01");
    body.resize(255, 'x');
    Pmr(body);
    ASSERT_EQ(views.pmrRx.lines.size(), 1u);
    EXPECT_EQ(views.pmrRx.lines[0], "4661   " + std::string(248, 'x'));
    EXPECT_EQ(views.pmrRx.lines[0].size(), 255u);
    EXPECT_EQ(views.pmrGrid.cells[39][1], "  ");
    EXPECT_EQ(views.pmrGrid.cells[40][1], " ");
}

struct ErrorCase {
    int number;
    const char* label;
};

class ErrorReportTest : public PmrTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorReportTest, ErrorIsNamedInTheGridOnly)
{
    Pmr({0x00, 0xC7, static_cast<std::uint8_t>(GetParam().number)});
    EXPECT_EQ(PmrRow(0), "Error Report");
    EXPECT_EQ(PmrRow(1), GetParam().label);
    EXPECT_TRUE(views.pmrRx.lines.empty());
    EXPECT_TRUE(views.lamps.changes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorReportTest,
    ::testing::Values(ErrorCase{0, "Bad Command - Unknown Command Byte."},
                      ErrorCase{1, "Invalid parameter within command. "},
                      ErrorCase{2, "Bad Length (for Selcall String or Modem Data) "},
                      ErrorCase{3, "Cannot Transmit: Tx not allowed on channel. "},
                      ErrorCase{4, "Cannot Transmit: Carrier Inhibit "},
                      ErrorCase{5, "Cannot Transmit: Tx-Lockout Channel "},
                      ErrorCase{6, "Cannot Transmit: Community repeater in use "},
                      ErrorCase{7, "Cannot Transmit: Scanning & Mic in cradle. "},
                      ErrorCase{8, "Cannot Transmit: Selcall PTT Inhibit has been set. "},
                      ErrorCase{9, "Cannot Transmit: Cannot send selcall on non-selcall channel. "},
                      ErrorCase{10, "Data message failed, no ack from destination radio. "},
                      ErrorCase{11, "Undefined Error Number"}, ErrorCase{255, "Undefined Error Number"}));

TEST_F(PmrTest, UnknownTypeLabelsTheRestBlank)
{
    Pmr(Hex("00 55 01 02"));
    EXPECT_EQ(PmrRow(0), "Unkown Command");
    EXPECT_EQ(PmrRow(1), "  ");
    EXPECT_EQ(PmrRow(2), "  ");
    EXPECT_EQ(views.pmrGrid.cells[3][1], " ");
}

TEST_F(PmrTest, AMessageAfterALongerOneKeepsNoOldLabels)
{
    Pmr(Hex(TEST_MESSAGE));
    Pmr(Hex("00 B2 03 05 06"));
    EXPECT_EQ(PmrRow(2), "");
    EXPECT_EQ(PmrRow(3), "");
    EXPECT_EQ(views.pmrGrid.cells[4][1], " ");
    EXPECT_EQ(ByteMeaningTable[5].Value, 0);
    EXPECT_STREQ(ByteMeaningTable[5].Meaning, "");
}

TEST_F(PmrTest, BodiesOfLengthZeroAndOneShowAnEmptyGrid)
{
    for (const auto& body : {std::vector<std::uint8_t>{}, Hex("00")}) {
        Pmr(Hex(TEST_MESSAGE));
        views.pmrRx.lines.clear();
        Pmr(body);
        for (int row = 0; row < RecordingGrid::ROWS; ++row) EXPECT_EQ(views.pmrGrid.cells[row][0], " ") << row;
        EXPECT_EQ(views.pmrGrid.currentRow, 0);
        EXPECT_STREQ(ByteMeaningTable[0].Meaning, ""); // the table is cleared
        EXPECT_TRUE(views.pmrRx.lines.empty());
        EXPECT_TRUE(views.lamps.changes.empty());
    }
}

TEST_F(PmrTest, LeadingByteIsNotDecoded)
{
    Pmr(Hex("9B B2 01"));
    EXPECT_EQ(PmrRow(0), "Data Send Acknowledge");
    EXPECT_TRUE(views.lamps.changes.empty());
}

} // namespace
