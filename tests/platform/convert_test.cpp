#include "platform/Convert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using ::testing::ElementsAreArray;
using Bytes = std::vector<std::uint8_t>;

struct ConvertCase {
    const char* text;
    bool ok;
    int value;
};

TEST(StrToInt, ReadsOperatorEntriesAsTheFieldsExpect)
{
    const ConvertCase cases[] = {
        {"0042", true, 42},      {"  7", true, 7},        {"-12", true, -12},
        {"+5", true, 5},         {"$FF", true, 255},      {"0x10", true, 16},
        {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
        {"", false, 0},          {"abc", false, 0},       {"12a", false, 0},
        {"1 ", false, 0},        {"-", false, 0},         {"2147483648", false, 0},
        {"99999999999", false, 0},
    };
    for (const auto& c : cases) {
        int v = -999;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << "text '" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(v, c.value) << "text '" << c.text << "'";
        }
    }
}

TEST(StrToInt, NamesTheTextInTheConversionError)
{
    try {
        StrToInt("abc");
        FAIL() << "no error raised";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

struct HexCase {
    std::string text;
    std::size_t length;
    Bytes expected;
};

class ParseHexTextTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(ParseHexTextTest, GivesTheBytesOfEachPair)
{
    const HexCase& c = GetParam();
    std::uint8_t out[256];
    const std::size_t k = ParseHexText(c.text, c.length, out, sizeof out);
    EXPECT_THAT(Bytes(out, out + k), ElementsAreArray(c.expected)) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(Examples, ParseHexTextTest, ::testing::Values(
    HexCase{"12 34 1A 2B", 255, Bytes({0x12, 0x34, 0x1A, 0x2B})},
    HexCase{"??", 255, Bytes({0xFF})},
    HexCase{"?3", 255, Bytes({0xF3})},
    HexCase{"G1", 255, Bytes({0x71})},
    HexCase{"ABC", 255, Bytes({0xAB})},          // the odd last character is ignored
    HexCase{"a1", 255, Bytes({0x11})},           // lower case is no hex digit: 'a' is 0x61
    HexCase{"?? 00 00", 255, Bytes({0xFF, 0x00, 0x00})},
    HexCase{"01 ?3", 255, Bytes({0x01, 0xF3})},
    HexCase{" 1 2 3 4 ", 255, Bytes({0x12, 0x34})}, // blanks fall out before pairing
    HexCase{"1\t2", 255, Bytes({0x19})},          // only the blank is dropped: tab is 0x09
    HexCase{"", 255, Bytes({})},
    HexCase{"     ", 255, Bytes({})},
    HexCase{"A", 255, Bytes({})},
    HexCase{"12 34", 4, Bytes({0x12})},           // "12 3": the 3 has no partner
    HexCase{"12 34", 0, Bytes({})},
    HexCase{"FF", 100, Bytes({0xFF})}));          // a length beyond the text reads to its end

TEST(ParseHexText, HighLatin1CharactersTakeTheirOwnCode)
{
    std::uint8_t out[4];
    ASSERT_EQ(ParseHexText("\xE9\xE9", 2, out, sizeof out), 1u);
    EXPECT_EQ(out[0], 0x99); // 0xE9 * 16 mod 256 = 0x90, 0xE9 mod 16 = 0x09
}

TEST(ParseHexText, NeverWritesPastItsCapacity)
{
    std::uint8_t out[4] = {0, 0, 0, 0xEE};
    EXPECT_EQ(ParseHexText("11 22 33 44 55", 255, out, 3), 3u);
    EXPECT_THAT(out, ElementsAreArray({0x11, 0x22, 0x33, 0xEE}));
}

TEST(PutHexByte, WritesTwoUpperCaseDigits)
{
    const struct {
        std::uint8_t value;
        const char* digits;
    } cases[] = {{0x00, "00"}, {0x09, "09"}, {0x0A, "0A"}, {0x5F, "5F"}, {0xA0, "A0"}, {0xFF, "FF"}};
    for (const auto& c : cases) {
        char out[3] = {'x', 'x', 'x'};
        EXPECT_EQ(PutHexByte(c.value, out), out + 2);
        EXPECT_EQ(std::string(out, 2), c.digits);
        EXPECT_EQ(out[2], 'x'); // nothing written past the pair
    }
}

TEST(LowHigh, SplitASixteenBitNumber)
{
    EXPECT_EQ(Low(0x1234), 0x34);
    EXPECT_EQ(High(0x1234), 0x12);
    EXPECT_EQ(Low(0xFFFF), 0xFF);
    EXPECT_EQ(High(0x00FF), 0x00);
    EXPECT_EQ(High(0x12345), 0x23); // bits above 15 fall away
}
