#include "trunk/Txfunc_unit.h"

TxCommand TxCommandTable[TX_COMMAND_COUNT] = {
    {0x80, "Send Status", ""},
    {0x81, "Send SST", ""},
    {0x82, "Send MST", ""},
    {0xA4, "Setup Voice/Modem", ""},
    {0xA5, "Setup Emergency Voice/Modem", ""},
    {0xA3, "Send Modem Data", ""},
    {0x86, "Disconnect (Normal End)", ""},
    {0xA6, "Disconnect (Cancel Attempt)", ""},
    {0x87, "Diversion Request", ""},
    {0xA7, "Diversion Cancel", ""},
    {0xB0, "Radio Interrogation", ""},
    {0xB2, "Radio Control", ""},
    {0xB3, "Radio Management", ""},
    {0xB4, "Protocol Info", ""},
    {0xB6, "Volume Control", ""},
    {0xB7, "Dialled String", ""},
    {0x01, "Radio Test", ""},
    {0x00, "User Defined", ""},
};

// The question marks are where the operator types a digit.
const char* const TxCommandDefaultParams[TX_COMMAND_COUNT] = {
    "00 ",      // Send Status: address descriptor length
    "00 B7 ",   // Send SST: address descriptor length, coding
    "00 B7 ",   // Send MST
    "00 08 ",   // Setup Voice/Modem: address descriptor length, call details
    "00 ",      // Setup Emergency Voice/Modem
    nullptr,    // Send Modem Data
    "07 ",      // Disconnect (Normal End): cause
    "08 ",      // Disconnect (Cancel Attempt): cause
    "00 00 ",   // Diversion Request
    "00 00 ",   // Diversion Cancel
    nullptr,    // Radio Interrogation
    nullptr,    // Radio Control
    "?? 00 00", // Radio Management
    nullptr,    // Protocol Info
    "01 ?3",    // Volume Control
    nullptr,    // Dialled String
    nullptr,    // Radio Test
    nullptr,    // User Defined
};

bool TxCommandHasAddress(std::uint8_t code)
{
    switch (code) {
    case 0x80: case 0x81: case 0x82: case 0x86: case 0x87:
    case 0xA4: case 0xA5: case 0xA6: case 0xA7:
        return true;
    default:
        return false;
    }
}

void Txfunc_unit_ResetState()
{
    for (TxCommand& row : TxCommandTable) row.SavedParams[0] = '\0';
}
