// The command table of the command panel.
#include "trunk/Txfunc_unit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Row {
    int code;
    const char* name;
    const char* defaults; // nullptr: none
    bool address;
};

const Row EXPECTED[TX_COMMAND_COUNT] = {
    {0x80, "Send Status", "00 ", true},
    {0x81, "Send SST", "00 B7 ", true},
    {0x82, "Send MST", "00 B7 ", true},
    {0xA4, "Setup Voice/Modem", "00 08 ", true},
    {0xA5, "Setup Emergency Voice/Modem", "00 ", true},
    {0xA3, "Send Modem Data", nullptr, false},
    {0x86, "Disconnect (Normal End)", "07 ", true},
    {0xA6, "Disconnect (Cancel Attempt)", "08 ", true},
    {0x87, "Diversion Request", "00 00 ", true},
    {0xA7, "Diversion Cancel", "00 00 ", true},
    {0xB0, "Radio Interrogation", nullptr, false},
    {0xB2, "Radio Control", nullptr, false},
    {0xB3, "Radio Management", "?? 00 00", false},
    {0xB4, "Protocol Info", nullptr, false},
    {0xB6, "Volume Control", "01 ?3", false},
    {0xB7, "Dialled String", nullptr, false},
    {0x01, "Radio Test", nullptr, false},
    {0x00, "User Defined", nullptr, false},
};

TEST(TxCommandTable, HoldsTheEighteenCommandsInOrder)
{
    Txfunc_unit_ResetState();
    for (int i = 0; i < TX_COMMAND_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TxCommandTable[i].Code, EXPECTED[i].code);
        EXPECT_STREQ(TxCommandTable[i].Name, EXPECTED[i].name);
        EXPECT_STREQ(TxCommandTable[i].SavedParams, "");
        if (EXPECTED[i].defaults)
            EXPECT_STREQ(TxCommandDefaultParams[i], EXPECTED[i].defaults);
        else
            EXPECT_EQ(TxCommandDefaultParams[i], nullptr);
        EXPECT_EQ(TxCommandHasAddress(TxCommandTable[i].Code), EXPECTED[i].address);
    }
}

TEST(TxCommandTable, ResetForgetsTheSavedParameters)
{
    std::strcpy(TxCommandTable[3].SavedParams, "00 18");
    Txfunc_unit_ResetState();
    EXPECT_STREQ(TxCommandTable[3].SavedParams, "");
}

TEST(TxCommandTable, OnlyCallAndDisconnectTypesCarryAnAddress)
{
    int withAddress = 0;
    for (int code = 0; code < 256; ++code) withAddress += TxCommandHasAddress(static_cast<std::uint8_t>(code));
    EXPECT_EQ(withAddress, 9);
}

} // namespace
