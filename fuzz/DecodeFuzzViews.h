#pragma once
// Views for the decoder fuzz targets that abort on anything out of bounds: rows outside
// the grid, labels longer than a table entry holds, lines over 255 characters, lamps
// outside 0..4.
#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "platform/Views.h"
#include "shell/MainForm.h"

#include "shell/CoreState.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace decode_fuzz {

constexpr int GRID_ROWS = 48;

struct CheckingGrid final : IDefinitionGrid {
    int RowCount() const override { return GRID_ROWS; }
    void SetCell(int col, int row, std::string_view text) override
    {
        if (col < 0 || col > 1 || row < 0 || row >= GRID_ROWS || text.size() >= BYTE_MEANING_TEXT_SIZE) std::abort();
    }
    void SetCurrentCell(int col, int row) override
    {
        if (col != 0 || row != 0) std::abort();
    }
};

struct CheckingList final : IRxList {
    void AddLine(std::string_view text) override
    {
        if (text.size() > 255) std::abort();
    }
};

struct CheckingText final : ITextView {
    void SetText(std::string_view) override {}
    std::string Text() const override { return {}; }
};

struct CheckingLamps final : ILampView {
    void SetLampColour(int lamp, std::uint32_t) override
    {
        if (lamp < 0 || lamp > 4) std::abort();
    }
};

inline CheckingGrid grid;
inline CheckingList list;
inline CheckingText text;
inline CheckingLamps lamps;


// Runs one fuzz input through decode from the process-start state (RadioParameters and
// the rest learnt from earlier inputs would make a finding depend on what ran before):
// the first byte picks the operating mode and whether the checking views are installed,
// the rest (at most 255 bytes) is the body, copied to an exact-length buffer so that any
// read past it is caught.
template <typename Decode>
int DecodeFuzzInput(const std::uint8_t* data, std::size_t size, Decode decode)
{
    if (size == 0) return 0;
    ResetCoreState();
    const std::uint8_t control = data[0];
    OperatingMode = control & 1;
    if (control & 2) InstallViews({&list, &list, &grid, &grid, &text, &text, &lamps, nullptr});
    else InstallViews({});

    const std::size_t length = size - 1 > 255 ? 255 : size - 1;
    std::unique_ptr<std::uint8_t[]> body(new std::uint8_t[length]);
    if (length > 0) std::memcpy(body.get(), data + 1, length);
    decode(body.get(), static_cast<int>(length));
    return 0;
}

} // namespace decode_fuzz

