#pragma once
// The MAP27 command table of the DTE Interface window's command panel: the
// message types that can be sent by hand, their names and the parameter text
// last sent with each.
#include <cstdint>

constexpr int TX_COMMAND_COUNT = 18;
constexpr int TX_COMMAND_NAME_SIZE = 32;    // at most 31 characters and the terminator
constexpr int TX_COMMAND_PARAMS_SIZE = 127; // at most 126 characters and the terminator

struct TxCommand {
    std::uint8_t Code;                      // MAP27 message type sent
    char Name[TX_COMMAND_NAME_SIZE];        // shown in CFG_ComboBox_TxCommand, table order
    char SavedParams[TX_COMMAND_PARAMS_SIZE]; // parameter text last sent this run; empty at start
};
static_assert(sizeof(TxCommand) == 160);

extern TxCommand TxCommandTable[TX_COMMAND_COUNT];

// The parameter text offered when a row's SavedParams is empty, trailing blanks
// included; nullptr where the row has none (the field then holds a single space).
extern const char* const TxCommandDefaultParams[TX_COMMAND_COUNT];

// Address form (type, prefix, ident high, ident low, parameters) for the call and
// disconnect types 0x80 0x81 0x82 0x86 0x87 0xA4 0xA5 0xA6 0xA7; every other
// type is sent in plain form (type, parameters).
bool TxCommandHasAddress(std::uint8_t code);

// Process-start state: every SavedParams empty.
void Txfunc_unit_ResetState();
