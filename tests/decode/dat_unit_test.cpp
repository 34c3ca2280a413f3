#include "DecodeFixture.h"

#include <cstring>

namespace {

class ByteMeaningsTest : public DecodeTest {};

TEST_F(ByteMeaningsTest, ShowsTheCountedEntriesAndBlanksTheRest)
{
    ByteMeaningTable[0].Value = 0x0A;
    SetByteMeaning(0, "first");
    ByteMeaningTable[1].Value = 0xFF;
    SetByteMeaning(1, "second");
    ByteMeaningTable[2].Value = 0x00;
    SetByteMeaning(2, "  ");
    ByteMeaningTable[3].Value = 0x55;
    SetByteMeaning(3, "not shown");
    views.trunkGrid.cells[47] = {"XX", "left over"};

    ShowByteMeanings(&views.trunkGrid, 3);

    EXPECT_EQ(views.trunkGrid.cells[0][0], "0A");
    EXPECT_EQ(views.trunkGrid.cells[0][1], "first");
    EXPECT_EQ(views.trunkGrid.cells[1][0], "FF");
    EXPECT_EQ(views.trunkGrid.cells[1][1], "second");
    EXPECT_EQ(views.trunkGrid.cells[2][0], "00");
    EXPECT_EQ(views.trunkGrid.cells[2][1], "  ");
    for (int row = 3; row < RecordingGrid::ROWS; ++row) {
        EXPECT_EQ(views.trunkGrid.cells[row][0], " ") << row;
        EXPECT_EQ(views.trunkGrid.cells[row][1], " ") << row;
    }
    EXPECT_EQ(views.trunkGrid.currentCol, 0);
    EXPECT_EQ(views.trunkGrid.currentRow, 0);
}

TEST_F(ByteMeaningsTest, CountIsHeldToTheTableAndAtLeastZero)
{
    for (int k = 0; k < MAX_BYTE_MEANINGS; ++k) ByteMeaningTable[k].Value = static_cast<std::uint8_t>(k);
    ShowByteMeanings(&views.pmrGrid, 200);
    EXPECT_EQ(views.pmrGrid.cells[39][0], "27");
    EXPECT_EQ(views.pmrGrid.cells[40][0], " ");

    ShowByteMeanings(&views.pmrGrid, -3);
    EXPECT_EQ(views.pmrGrid.cells[0][0], " ");
    EXPECT_EQ(views.pmrGrid.currentRow, 0);
}

TEST_F(ByteMeaningsTest, NullGridIsIgnored)
{
    ByteMeaningTable[0].Value = 0x81;
    SetByteMeaning(0, "kept");
    ShowByteMeanings(nullptr, 5);
    EXPECT_EQ(views.trunkGrid.currentRow, -1); // no grid was written
    EXPECT_EQ(views.pmrGrid.currentRow, -1);
    EXPECT_EQ(views.trunkGrid.cells[0][0], "");
    EXPECT_EQ(ByteMeaningTable[0].Value, 0x81);
    EXPECT_STREQ(ByteMeaningTable[0].Meaning, "kept");
}

TEST_F(ByteMeaningsTest, OverlongLabelIsCutAndEntriesOutsideTheTableIgnored)
{
    const std::string longText(100, 'x');
    SetByteMeaning(5, longText);
    EXPECT_EQ(std::strlen(ByteMeaningTable[5].Meaning), sizeof(ByteMeaning::Meaning) - 1);
    SetByteMeaning(MAX_BYTE_MEANINGS, "beyond");
    SetByteMeaning(-1, "before");
    EXPECT_EQ(std::string(ByteMeaningTable[0].Meaning), "");
    EXPECT_EQ(std::string(ByteMeaningTable[MAX_BYTE_MEANINGS - 1].Meaning), "");
}

TEST_F(ByteMeaningsTest, LongestLabelFitsWhole)
{
    const char* label = "Cannot Transmit: Cannot send selcall on non-selcall channel. ";
    SetByteMeaning(0, label);
    EXPECT_STREQ(ByteMeaningTable[0].Meaning, label);
}

struct LampCase {
    int lamp, state;
    std::uint32_t colour;
};

class SetLampTest : public DecodeTest, public ::testing::WithParamInterface<LampCase> {};

TEST_P(SetLampTest, PaintsTheLamp)
{
    const LampCase c = GetParam();
    SetLamp(c.lamp, c.state);
    ASSERT_EQ(views.lamps.changes.size(), 1u);
    EXPECT_EQ(views.lamps.changes[0], std::make_pair(c.lamp, c.colour));
}

INSTANTIATE_TEST_SUITE_P(Colours, SetLampTest,
                         ::testing::Values(LampCase{4, 1, LAMP_RED}, LampCase{2, 1, LAMP_LIME},
                                           LampCase{2, 0, LAMP_WHITE}, LampCase{0, 1, LAMP_LIME},
                                           LampCase{1, 1, LAMP_LIME}, LampCase{3, 1, LAMP_LIME},
                                           LampCase{4, 0, LAMP_WHITE}, LampCase{1, 2, LAMP_WHITE},
                                           LampCase{3, -1, LAMP_WHITE}));

TEST_F(DecodeTest, LampFlagsFollowLampsZeroAndOne)
{
    SetLamp(0, 1);
    SetLamp(1, 1);
    EXPECT_EQ(LinkLampOn, 1);
    EXPECT_EQ(RadioLampOn, 1);
    SetLamp(2, 0); // lamps 2..4 have no flag
    EXPECT_EQ(LinkLampOn, 1);
    EXPECT_EQ(RadioLampOn, 1);
    SetLamp(1, 2); // anything but 1 is off
    EXPECT_EQ(RadioLampOn, 0);
    EXPECT_EQ(views.lamps.colour[1], LAMP_WHITE);
    SetLamp(0, 0);
    EXPECT_EQ(LinkLampOn, 0);
}

TEST_F(DecodeTest, LampNumbersOutsideZeroToFourChangeNothing)
{
    SetLamp(5, 1);
    SetLamp(-1, 1);
    EXPECT_TRUE(views.lamps.changes.empty());
    EXPECT_EQ(LinkLampOn, 0);
    EXPECT_EQ(RadioLampOn, 0);
}

TEST_F(DecodeTest, FlagsAreKeptWithoutALampView)
{
    InstallViews({});
    SetLamp(1, 1);
    EXPECT_EQ(RadioLampOn, 1);
}

} // namespace
