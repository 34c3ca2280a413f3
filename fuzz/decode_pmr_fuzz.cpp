// Random SUP bodies of 0..255 bytes through the SUP decoder. The first input
// byte picks the operating mode and whether views are installed; the views check
// that rows stay in the grid and lines within 255 characters.
#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "platform/Views.h"
#include "shell/MainForm.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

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

CheckingGrid grid;
CheckingList list;
CheckingText text;
CheckingLamps lamps;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    OperatingMode = control & 1;
    if (control & 2) InstallViews({&list, &list, &grid, &grid, &text, &text, &lamps, nullptr});
    else InstallViews({});

    // An exact-length copy so that any read past the body is caught.
    const std::size_t length = size - 1 > 255 ? 255 : size - 1;
    std::unique_ptr<std::uint8_t[]> body(new std::uint8_t[length]);
    if (length > 0) std::memcpy(body.get(), data + 1, length);
    DecodePmrMessage(body.get(), static_cast<int>(length));
    return 0;
}
