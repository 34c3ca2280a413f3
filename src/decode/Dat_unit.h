#pragma once
// The byte-meaning table that the decoders fill and the definition grids show,
// and the five indicator lamps of the main window.
#include "platform/Views.h"

#include <cstdint>
#include <string_view>

// A body has at most this many bytes that the table can describe.
constexpr int MAX_BYTE_MEANINGS = 40;
// Longest label is 61 characters ("Cannot Transmit: Cannot send selcall on non-selcall channel. ").
constexpr int BYTE_MEANING_TEXT_SIZE = 64;

struct ByteMeaning {
    std::uint8_t Value;                  // byte k of the message, counted from the type byte
    char Meaning[BYTE_MEANING_TEXT_SIZE]; // zero-terminated label; empty when unlabelled
};

extern ByteMeaning ByteMeaningTable[MAX_BYTE_MEANINGS];

// Labels entry k; entries outside the table are ignored, over-long texts are cut.
void SetByteMeaning(int entry, std::string_view text);
// Value 0 and an empty meaning in every entry.
void ClearByteMeanings();

// Blanks every row of the grid, then shows entries 0..count-1 (hex byte, meaning)
// and moves the current cell to the first row. A null grid shows nothing.
void ShowByteMeanings(IDefinitionGrid* grid, int count);

// 1 while lamp 0 (link) / lamp 1 (radio) is lit; both SEND operations require both.
extern int LinkLampOn;
extern int RadioLampOn;

// The send gate of both terminals' SEND: true when LinkLampOn and RadioLampOn are both 1;
// otherwise beeps, shows the "Please Initialise" error and returns false.
bool PassSendGate();

// Lamp 0..4 on when state is exactly 1, otherwise off; other lamp numbers are ignored.
void SetLamp(int lamp, int state);

// Process-start state: empty table, lamp flags 0.
void Dat_unit_ResetState();
