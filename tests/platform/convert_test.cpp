#include "platform/Convert.h"

#include <gtest/gtest.h>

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
