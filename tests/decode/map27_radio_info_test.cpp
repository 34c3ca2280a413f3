#include "DecodeFixture.h"

#include <algorithm>
#include <ostream>
#include <tuple>

inline bool operator==(const TRadioParameters& a, const TRadioParameters& b)
{
    auto fields = [](const TRadioParameters& p) {
        return std::tie(p.OwnPrefix, p.IndividualBaseHigh, p.IndividualBaseLow, p.LongUnitNumbers, p.HighestIdent,
                        p.GroupBaseHigh, p.GroupBaseLow, p.LongGroupNumbers, p.HighestGroup);
    };
    return fields(a) == fields(b);
}

inline void PrintTo(const TRadioParameters& p, std::ostream* os)
{
    *os << "{" << p.OwnPrefix << ", " << p.IndividualBaseHigh << ", " << p.IndividualBaseLow << ", "
        << p.LongUnitNumbers << ", " << p.HighestIdent << ", " << p.GroupBaseHigh << ", " << p.GroupBaseLow << ", "
        << p.LongGroupNumbers << ", " << p.HighestGroup << "}";
}

namespace {

class RadioInfoTest : public DecodeTest {
protected:
    void SetUp() override
    {
        DecodeTest::SetUp();
        views.callStatus.text = "previous progress";
    }
    void TearDown() override
    {
        // None of these messages adds a receive-list line or touches the call progress.
        EXPECT_TRUE(views.trunkRx.lines.empty());
        EXPECT_EQ(views.callStatus.text, "previous progress");
    }
};

TEST_F(RadioInfoTest, NumberingInformationFillsEveryField)
{
    Map27(Hex("B1 05 0C 35 0C 1E 0C 80 8D 7A 0E 00 05 0D 7A"));
    EXPECT_EQ(RadioParameters, (TRadioParameters{5, 12, 30, 0, 3200, 13, 122, 1, 3584}));
    EXPECT_EQ(views.lamps.changes, (std::vector<std::pair<int, std::uint32_t>>{{1, LAMP_LIME}}));
    EXPECT_EQ(RadioLampOn, 1);

    const char* rows[] = {"Numbering Information (5.2.2.8.3)",
                          "Radio Unit PFIX1",
                          "Radio Unit IDENT 1a",
                          "Radio Unit IDENT 1b",
                          "L + Individual Base A ",
                          "Individual Base B ",
                          "Highest Ident A ",
                          "Highest Ident B ",
                          "L + Group Base A ",
                          "Group Base B ",
                          "Highest Group A ",
                          "Highest Group B ",
                          "Group PFIX1 ",
                          "Group IDENT 1a ",
                          "Group IDENT 1b "};
    for (int row = 0; row < 15; ++row) EXPECT_EQ(TrunkRow(row), rows[row]) << row;
    EXPECT_EQ(views.trunkGrid.cells[14][0], "7A");
    EXPECT_EQ(views.trunkGrid.cells[15][1], " ");
}

TEST_F(RadioInfoTest, NumberingInformationRowsFromFifteenAreUnlabelled)
{
    Map27(Hex("B1 05 0C 35 0C 1E 0C 80 8D 7A 0E 00 05 0D 7A 99 98"));
    EXPECT_EQ(TrunkRow(15), "  ");
    EXPECT_EQ(TrunkRow(16), "  ");
}

TEST_F(RadioInfoTest, SecondNumberingInformationReplacesEveryField)
{
    Map27(Hex("B1 05 0C 35 0C 1E 0C 80 8D 7A 0E 00 05 0D 7A"));
    Map27(Hex("B1 07 00 01 80 00 01 02 0E 03 04 05 00 00 00"));
    EXPECT_EQ(RadioParameters, (TRadioParameters{7, 0, 0, 1, 258, 14, 3, 0, 1029}));
}

TEST_F(RadioInfoTest, ShortNumberingInformationZeroesTheMissingFields)
{
    Map27(Hex("B1 05 0C 35 0C 1E 0C 80 8D 7A 0E 00 05 0D 7A"));
    Map27(Hex("B1 09 0C 35 8C 1E 0C"));
    EXPECT_EQ(RadioParameters, (TRadioParameters{9, 12, 30, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(views.trunkGrid.cells[7][1], " ");
    EXPECT_EQ(views.lamps.colour[1], LAMP_LIME);
}

TEST_F(RadioInfoTest, TheLastNumberingInformationIsKeptAsReceivedAndOtherMessagesLeaveIt)
{
    EXPECT_EQ(LastNumberingInformation.length, 0);
    const std::vector<std::uint8_t> first = Hex("B1 05 0C 35 0C 1E 0C 80 8D 7A 0E 00 05 0D 7A 99");
    Map27(first);
    Map27(Hex("B2 05 00 01")); // another radio report
    ASSERT_EQ(LastNumberingInformation.length, static_cast<int>(first.size()));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), LastNumberingInformation.body));
    const std::vector<std::uint8_t> shorter = Hex("B1 09 0C 35");
    Map27(shorter);
    ASSERT_EQ(LastNumberingInformation.length, 4);
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), LastNumberingInformation.body));
    Rxfunc_unit_ResetState();
    EXPECT_EQ(LastNumberingInformation.length, 0);
}

TEST_F(RadioInfoTest, NumberingInformationOfOneByteZeroesAll)
{
    RadioParameters.OwnPrefix = 4;
    Map27(Hex("B1"));
    EXPECT_EQ(RadioParameters, TRadioParameters{});
}

struct ConditionCase {
    std::uint8_t conditions;
    const char* label;
    std::uint32_t lamp2, lamp3, lamp4;
};

class OperatingConditionTest : public RadioInfoTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(OperatingConditionTest, ConditionBitsDriveLampsTwoToFourInOrder)
{
    const ConditionCase c = GetParam();
    Map27({0xB2, c.conditions, 0x40, 0x01});
    EXPECT_EQ(TrunkRow(1), c.label);
    EXPECT_EQ(views.lamps.changes,
              (std::vector<std::pair<int, std::uint32_t>>{{2, c.lamp2}, {3, c.lamp3}, {4, c.lamp4}}));
}

INSTANTIATE_TEST_SUITE_P(
    Bits, OperatingConditionTest,
    ::testing::Values(ConditionCase{0x05, "Conditions: In Service", LAMP_LIME, LAMP_WHITE, LAMP_RED},
                      ConditionCase{0x00, "Conditions: Out of Service", LAMP_WHITE, LAMP_WHITE, LAMP_WHITE},
                      ConditionCase{0x02, "Conditions: Out of Service", LAMP_WHITE, LAMP_LIME, LAMP_WHITE},
                      ConditionCase{0xFF, "Conditions: In Service", LAMP_LIME, LAMP_LIME, LAMP_RED},
                      ConditionCase{0xF8, "Conditions: Out of Service", LAMP_WHITE, LAMP_WHITE, LAMP_WHITE}));

TEST_F(RadioInfoTest, OperatingConditionWithoutItsConditionByteLeavesTheLamps)
{
    Map27(Hex("B2"));
    EXPECT_TRUE(views.lamps.changes.empty());
}

TEST_F(RadioInfoTest, OperatingConditionLabelsFieldStrength)
{
    Map27(Hex("B2 04 40"));
    EXPECT_EQ(TrunkRow(2), "Field Strength");
    EXPECT_EQ(views.trunkGrid.cells[3][1], " ");
}

struct ValueCase {
    std::uint8_t value;
    const char* label;
};

class McdtTest : public RadioInfoTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(McdtTest, TimerValueIsNamed)
{
    Map27({0xB2, 0x04, 0x40, GetParam().value});
    EXPECT_EQ(TrunkRow(3), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Timer, McdtTest,
                         ::testing::Values(ValueCase{0x00, "MCDT: Reserved"},
                                           ValueCase{0x01, "MCDT: Call duration min (5min)"},
                                           ValueCase{0x09, "MCDT: Call duration min (13min)"},
                                           ValueCase{0x0A, "MCDT: Call duration sec (10sec)"},
                                           ValueCase{0xFE, "MCDT: Call duration sec (254sec)"},
                                           ValueCase{0xFF, "MCDT: Timer indefinite / Not supported"},
                                           ValueCase{0x02, "MCDT: UNKNOWN"}, ValueCase{0x80, "MCDT: UNKNOWN"}));

class ReasonTest : public RadioInfoTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ReasonTest, ReasonIsNamed)
{
    Map27({0xB4, GetParam().value, 0x00});
    EXPECT_EQ(TrunkRow(1), GetParam().label);
    EXPECT_EQ(TrunkRow(2), "  ");
}

INSTANTIATE_TEST_SUITE_P(Reasons, ReasonTest,
                         ::testing::Values(ValueCase{0x01, "Reason: Unrecognised Message "},
                                           ValueCase{0x02, "Reason: Facility or Addressing not supported"},
                                           ValueCase{0x03, "Reason: Protocol state mismatch detected"},
                                           ValueCase{0x04, "Reason: Message coding not supported"},
                                           ValueCase{0x10, "Reason: Spare for Cusomisation "},
                                           ValueCase{0x11, "Reason: Spare for Cusomisation "},
                                           ValueCase{0xFF, "Reason: Spare for Cusomisation "},
                                           ValueCase{0x00, "Reason: UNKNOWN"}, ValueCase{0x05, "Reason: UNKNOWN"},
                                           ValueCase{0xEF, "Reason: UNKNOWN"}));

struct RowsCase {
    const char* name;
    std::uint8_t type;
    std::vector<const char*> rows; // from row 1
};

class LabelOnlyTest : public RadioInfoTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(LabelOnlyTest, RowsAreLabelledAndTheRestLeftBlank)
{
    const RowsCase c = GetParam();
    std::vector<std::uint8_t> body(c.rows.size() + 3, 0x11);
    body[0] = c.type;
    Map27(body);
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(TrunkRow(static_cast<int>(i) + 1), c.rows[i]) << i + 1;
    for (std::size_t row = c.rows.size() + 1; row < body.size(); ++row)
        EXPECT_EQ(TrunkRow(static_cast<int>(row)), "  ") << row;
    EXPECT_TRUE(views.lamps.changes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Types, LabelOnlyTest,
    ::testing::Values(
        RowsCase{"RadioPersonality",
                 0xB0,
                 {"Radio Unit PFIX1", "Radio Unit IDENT 1a", "Radio Unit IDENT 1b", "Manufacturers Code",
                  "Model:8-5, Serial:2-1", "Serial-B", "Serial-C", "Supported Facilities A",
                  "Supported Facilities B = 0", "Supported Facilities C = 0", "Supported Codings "}},
        RowsCase{"NetworkInformation",
                 0xB5,
                 {"Radio Channel Number :2", "Radio Channel Number :8", "System Identity :2", "System Identity :8"}},
        RowsCase{"RadioSettings", 0xB3, {"Radio Settings A", "Radio Settings B = 0", "Radio Settings C = 0"}},
        RowsCase{"RadioTestResults", 0x01, {"Test Results"}},
        RowsCase{"UnknownType", 0x7F, {}}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

TEST_F(RadioInfoTest, UnknownTypeOfThreeBytes)
{
    Map27(Hex("7F 01 02"));
    EXPECT_EQ(TrunkRow(0), "Unkown Command");
    EXPECT_EQ(TrunkRow(1), "  ");
    EXPECT_EQ(TrunkRow(2), "  ");
    EXPECT_EQ(views.trunkGrid.cells[3][1], " ");
}

TEST_F(RadioInfoTest, LabelsBeyondAShortMessageAreNotShown)
{
    Map27(Hex("B0 05 0C"));
    EXPECT_EQ(TrunkRow(2), "Radio Unit IDENT 1a");
    EXPECT_EQ(views.trunkGrid.cells[3][1], " ");
    EXPECT_EQ(std::string(ByteMeaningTable[3].Meaning), "");
}

} // namespace
