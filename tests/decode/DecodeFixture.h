#pragma once
// Common ground of the decoder tests: process-start state, recording views and
// messages written as hex text.
#include "shell/CoreState.h"
#include "Doubles.h"
#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "link/COM_LVL00.h"
#include "shell/MainForm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "B1 05 0C" -> {0xB1, 0x05, 0x0C}
inline std::vector<std::uint8_t> Hex(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return bytes;
}

inline std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, std::string_view chars)
{
    a.insert(a.end(), chars.begin(), chars.end());
    return a;
}

class DecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCoreState();
    }

    void Map27(const std::vector<std::uint8_t>& body)
    {
        DecodeMap27Message(body.data(), static_cast<int>(body.size()));
    }
    void Pmr(const std::vector<std::uint8_t>& body)
    {
        DecodePmrMessage(body.data(), static_cast<int>(body.size()));
    }
    const std::string& TrunkRow(int row) const { return views.trunkGrid.cells[row][1]; }
    const std::string& PmrRow(int row) const { return views.pmrGrid.cells[row][1]; }

    RecordingViews views;
};
