#include "decode/Dat_unit.h"

#include "platform/Convert.h"
#include "platform/Operator.h"

#include <algorithm>
#include <cstring>

ByteMeaning ByteMeaningTable[MAX_BYTE_MEANINGS];
int LinkLampOn = 0;
int RadioLampOn = 0;

namespace {
constexpr int LAMP_COUNT = 5;
constexpr std::string_view PLEASE_INITIALISE =
    "Please Initialise Communication Link to Mobile.           \n\n"
    "    Press the \"Start\" button.           \n"
    "    Press the \"Initialise\" button.           \n    ";
}

void SetByteMeaning(int entry, std::string_view text)
{
    if (entry < 0 || entry >= MAX_BYTE_MEANINGS) return;
    const std::size_t n = std::min(text.size(), sizeof(ByteMeaning::Meaning) - 1);
    std::memcpy(ByteMeaningTable[entry].Meaning, text.data(), n);
    ByteMeaningTable[entry].Meaning[n] = '\0';
}

void ClearByteMeanings()
{
    for (ByteMeaning& entry : ByteMeaningTable) {
        entry.Value = 0;
        entry.Meaning[0] = '\0';
    }
}

void ShowByteMeanings(IDefinitionGrid* grid, int count)
{
    if (!grid) return;
    const int rows = grid->RowCount();
    count = std::clamp(count, 0, std::min(rows, MAX_BYTE_MEANINGS));
    // Each cell is written once with what it shows, so a grid already showing it has nothing to repaint.
    for (int row = 0; row < count; ++row) {
        const std::uint8_t v = ByteMeaningTable[row].Value;
        char hex[2];
        PutHexByte(v, hex);
        grid->SetCell(0, row, std::string_view(hex, 2));
        grid->SetCell(1, row, ByteMeaningTable[row].Meaning);
    }
    for (int row = count; row < rows; ++row) {
        grid->SetCell(0, row, " ");
        grid->SetCell(1, row, " ");
    }
    grid->SetCurrentCell(0, 0);
}

bool PassSendGate()
{
    if (LinkLampOn == 1 && RadioLampOn == 1) return true;
    Operator().Beep();
    Operator().ErrorBox(PLEASE_INITIALISE);
    return false;
}

void SetLamp(int lamp, int state)
{
    if (lamp < 0 || lamp >= LAMP_COUNT) return;
    const bool on = state == 1;
    // The transmit lamp lights red, the others lime.
    const std::uint32_t colour = !on ? LAMP_WHITE : (lamp == 4 ? LAMP_RED : LAMP_LIME);
    if (ILampView* lamps = Views().lamps) lamps->SetLampColour(lamp, colour);
    if (lamp == 0) LinkLampOn = on ? 1 : 0;
    if (lamp == 1) RadioLampOn = on ? 1 : 0;
}

void Dat_unit_ResetState()
{
    ClearByteMeanings();
    LinkLampOn = 0;
    RadioLampOn = 0;
}
