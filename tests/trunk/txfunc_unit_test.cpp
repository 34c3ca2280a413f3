// The command table of the command panel, seen through what the panel does with each row:
// the text it offers and the message that text sends, both written out by hand.
#include "ComposeFixture.h"
#include "trunk/CFG_Form.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>

namespace {

struct Row {
    const char* name;
    const char* offered; // the parameter field after choosing the row
    Bytes sent;          // the message its offered text sends with Prefix 1, Ident 300 (0x012C)
};

const Row ROWS[TX_COMMAND_COUNT] = {
    {"Send Status", "00 ", {5, 0x80, 0x01, 0x01, 0x2C, 0x00}},
    {"Send SST", "00 B7 ", {6, 0x81, 0x01, 0x01, 0x2C, 0x00, 0xB7}},
    {"Send MST", "00 B7 ", {6, 0x82, 0x01, 0x01, 0x2C, 0x00, 0xB7}},
    {"Setup Voice/Modem", "00 08 ", {6, 0xA4, 0x01, 0x01, 0x2C, 0x00, 0x08}},
    {"Setup Emergency Voice/Modem", "00 ", {5, 0xA5, 0x01, 0x01, 0x2C, 0x00}},
    {"Send Modem Data", " ", {1, 0xA3}},
    {"Disconnect (Normal End)", "07 ", {5, 0x86, 0x01, 0x01, 0x2C, 0x07}},
    {"Disconnect (Cancel Attempt)", "08 ", {5, 0xA6, 0x01, 0x01, 0x2C, 0x08}},
    {"Diversion Request", "00 00 ", {6, 0x87, 0x01, 0x01, 0x2C, 0x00, 0x00}},
    {"Diversion Cancel", "00 00 ", {6, 0xA7, 0x01, 0x01, 0x2C, 0x00, 0x00}},
    {"Radio Interrogation", " ", {1, 0xB0}},
    {"Radio Control", " ", {1, 0xB2}},
    {"Radio Management", "?? 00 00", {4, 0xB3, 0xFF, 0x00, 0x00}},
    {"Protocol Info", " ", {1, 0xB4}},
    {"Volume Control", "01 ?3", {3, 0xB6, 0x01, 0xF3}},
    {"Dialled String", " ", {1, 0xB7}},
    {"Radio Test", " ", {1, 0x01}},
    {"User Defined", " ", {1, 0x00}},
};

class TxCommandTableTest : public ComposeTest {};

TEST_F(TxCommandTableTest, EachRowOffersItsTextAndSendsItsMessage)
{
    for (int row = 0; row < TX_COMMAND_COUNT; ++row) {
        SCOPED_TRACE(ROWS[row].name);
        EXPECT_STREQ(TxCommandTable[row].Name, ROWS[row].name);
        CfgCommandFields p{row, "1", "300", "left over"};
        ChooseTxCommand(p);
        EXPECT_EQ(p.data, ROWS[row].offered);
        EXPECT_TRUE(SendTxCommand(p));
        EXPECT_EQ(OnlyQueued(), ROWS[row].sent);
    }
}

TEST_F(TxCommandTableTest, ResetForgetsTheTextsLastSent)
{
    CfgCommandFields p{3, "", "", "00 18"};
    ASSERT_TRUE(SendTxCommand(p));
    p.data.clear();
    ChooseTxCommand(p);
    ASSERT_EQ(p.data, "00 18");
    Txfunc_unit_ResetState();
    ChooseTxCommand(p);
    EXPECT_EQ(p.data, "00 08 ");
}

TEST(TxCommandForm, OnlyTheCallAndDisconnectTypesCarryAnAddress)
{
    const std::uint8_t addressed[] = {0x80, 0x81, 0x82, 0x86, 0x87, 0xA4, 0xA5, 0xA6, 0xA7};
    for (int code = 0; code < 256; ++code) {
        const bool expected = std::find(std::begin(addressed), std::end(addressed), code) != std::end(addressed);
        EXPECT_EQ(TxCommandHasAddress(static_cast<std::uint8_t>(code)), expected) << code;
    }
}

} // namespace
