// The mapping of fleet numbers to MPT1327 addresses.
#include "ComposeFixture.h"
#include "platform/Convert.h"
#include "trunk/CFG_Form.h"

#include <gmock/gmock.h>

namespace {

using ::testing::IsEmpty;

// --- ValidateAddress

const std::string INVALID_UNIT =
    "Invalid Unit Number.                    \nMust be between 20 - 89 or 200-899.                   \n    ";
const std::string UNIT_OOF_LONG = "Unit number Out-of-Fleet.                    \nMust be between 200 - 899.                   \n    ";
const std::string UNIT_OOF_SHORT = "Unit number Out-of-Fleet.                    \nMust be between 20 - 89.                   \n    ";
const std::string UNIT_HIGHEST =
    "Unit number is greater than the radio's Highest Unit number.                    \n"
    "Change radio's configuration to call this number.                   \n    ";
const std::string GROUP_OOF_LONG = "Group number Out-of-Fleet.                    \nMust be between 900 - 998.                   \n    ";
const std::string GROUP_OOF_SHORT = "Group number Out-of-Fleet.                    \nMust be between 90 - 99.                   \n    ";
const std::string GROUP_HIGHEST =
    "Group number is greater than the radio's Highest Group number.                    \n"
    "Change radio's configuration to call this number.                   \n    ";

struct Fleet {
    int longUnits, base, highest, longGroups, groupBase, highestGroup;
};

struct AddressCase {
    const char* what;
    Fleet fleet;
    std::string text;
    int ident;         // expected ident on acceptance, -1 for a refusal
    std::string refusal;
};

class ValidateAddressTest : public ComposeTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(ValidateAddressTest, AcceptsCallableNumbersAndRefusesTheRest)
{
    const AddressCase& c = GetParam();
    RadioParameters.OwnPrefix = 0x21;
    RadioParameters.LongUnitNumbers = c.fleet.longUnits;
    RadioParameters.IndividualBaseHigh = c.fleet.base >> 8;
    RadioParameters.IndividualBaseLow = c.fleet.base & 0xFF;
    RadioParameters.HighestIdent = c.fleet.highest;
    RadioParameters.LongGroupNumbers = c.fleet.longGroups;
    RadioParameters.GroupBaseHigh = c.fleet.groupBase >> 8;
    RadioParameters.GroupBaseLow = c.fleet.groupBase & 0xFF;
    RadioParameters.HighestGroup = c.fleet.highestGroup;

    int prefix = -7, high = -7, low = -7;
    const bool ok = ValidateAddress(c.text, prefix, high, low);
    if (c.ident >= 0) {
        EXPECT_TRUE(ok) << c.what;
        EXPECT_EQ(prefix, 0x21);
        EXPECT_EQ(high, c.ident >> 8) << c.what;
        EXPECT_EQ(low, c.ident & 0xFF) << c.what;
        EXPECT_THAT(op.boxes, IsEmpty());
    } else {
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(prefix, -7); // outputs stay unwritten
        EXPECT_EQ(high, -7);
        EXPECT_EQ(low, -7);
        EXPECT_EQ(op.boxes, std::vector<Box>{Error(c.refusal)}) << c.what;
    }
    EXPECT_EQ(op.beeps, 0);
}

constexpr Fleet TWO_DIGIT{0, 0x0200, 0x0245, 0, 0x1F00, 0x1F05};
constexpr Fleet TWO_DIGIT_LOWER{0, 0x0200, 0x0244, 0, 0x1F00, 0x1F05};
constexpr Fleet THREE_DIGIT{1, 0x01F0, 0x0500, 1, 0x1F00, 0x1FFF};

INSTANTIATE_TEST_SUITE_P(FleetRules, ValidateAddressTest, ::testing::Values(
    AddressCase{"first two-digit unit", TWO_DIGIT, "20", 0x0200, ""},
    AddressCase{"ident equal to the highest", TWO_DIGIT, "89", 0x0245, ""},
    AddressCase{"ident above the highest", TWO_DIGIT_LOWER, "89", -1, UNIT_HIGHEST},
    AddressCase{"first three-digit unit", THREE_DIGIT, "200", 0x01F0, ""},
    AddressCase{"carry into the high byte", THREE_DIGIT, "250", 0x0222, ""},
    AddressCase{"last three-digit unit", {1, 0x0100, 0x0500, 0, 0, 0}, "899", 0x0100 + 699, ""},
    AddressCase{"two-digit unit in a three-digit fleet", THREE_DIGIT, "45", -1, UNIT_OOF_LONG},
    AddressCase{"three-digit unit in a two-digit fleet", TWO_DIGIT, "450", -1, UNIT_OOF_SHORT},
    AddressCase{"two-digit group accepted at the highest", TWO_DIGIT, "95", 0x1F05, ""},
    AddressCase{"two-digit group above the highest", TWO_DIGIT, "96", -1, GROUP_HIGHEST},
    AddressCase{"first three-digit group is the base", THREE_DIGIT, "900", 0x1F00, ""},
    AddressCase{"998 is the last group number", THREE_DIGIT, "998", 0x1F00 + 98, ""},
    AddressCase{"999 is no number", THREE_DIGIT, "999", -1, INVALID_UNIT},
    AddressCase{"three-digit group, two-digit groups", TWO_DIGIT, "900", -1, GROUP_OOF_SHORT},
    AddressCase{"two-digit group, three-digit groups", THREE_DIGIT, "90", -1, GROUP_OOF_LONG},
    AddressCase{"19", TWO_DIGIT, "19", -1, INVALID_UNIT},
    AddressCase{"100", TWO_DIGIT, "100", -1, INVALID_UNIT},
    AddressCase{"150", THREE_DIGIT, "150", -1, INVALID_UNIT},
    AddressCase{"199", THREE_DIGIT, "199", -1, INVALID_UNIT},
    AddressCase{"negative", TWO_DIGIT, "-20", -1, INVALID_UNIT},
    AddressCase{"leading blanks convert", TWO_DIGIT, "  21", 0x0201, ""}));

TEST_F(ComposeTest, ValidateAddressLetsAFailedConversionThrough)
{
    int prefix = -7, high = -7, low = -7;
    EXPECT_THROW(ValidateAddress("2O", prefix, high, low), EConvertError);
    EXPECT_EQ(prefix, -7);
    EXPECT_THAT(op.boxes, IsEmpty());
}

} // namespace
