#pragma once
// Process-start state for the composers, a recording operator, and what reached
// the transmit queue taken back out through the queue.
#include "shell/CoreState.h"
#include "Doubles.h"
#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"
#include "shell/MainForm.h"
#include "trunk/Txfunc_unit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

inline Bytes operator+(Bytes a, const std::string& text)
{
    a.insert(a.end(), text.begin(), text.end());
    return a;
}

class ComposeTest : public ::testing::Test {
protected:
    ComposeTest()
    {
        ResetCoreState();
    }

    // Lamps lit and a two-digit fleet: prefix 12, units from ident 0x0200 up to 0x0300.
    void ReadyRadio()
    {
        LinkLampOn = 1;
        RadioLampOn = 1;
        RadioParameters.OwnPrefix = 12;
        RadioParameters.IndividualBaseHigh = 0x02;
        RadioParameters.IndividualBaseLow = 0x00;
        RadioParameters.LongUnitNumbers = 0;
        RadioParameters.HighestIdent = 0x0300;
        RadioParameters.GroupBaseHigh = 0x1F;
        RadioParameters.GroupBaseLow = 0x00;
        RadioParameters.LongGroupNumbers = 0;
        RadioParameters.HighestGroup = 0x1F09;
    }

    // Every message waiting in the queue, count byte first, oldest first.
    static std::vector<Bytes> Queued()
    {
        std::vector<Bytes> out;
        NetMessage m{};
        while (TakeNextMessage(m)) out.emplace_back(m, m + 1 + m[0]);
        return out;
    }

    // The one message that must be waiting.
    static Bytes OnlyQueued()
    {
        auto all = Queued();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? Bytes{} : all.front();
    }

    // Fills the queue to the last byte it will take.
    static void FillQueue()
    {
        NetMessage filler{};
        for (int size : {200, 50, 10, 2, 0}) {
            filler[0] = static_cast<std::uint8_t>(size);
            while (QueueMessage(filler) == QueueResult::Queued) {}
        }
    }

    InstalledOperator op;
};

inline void PrintTo(const Box& box, std::ostream* os)
{
    static const char* const kinds[] = {"Error", "Warning", "Info", "Exception"};
    *os << kinds[box.kind] << "(\"" << box.text << "\")";
}

inline Box Error(std::string text) { return {Box::Error, std::move(text)}; }
inline Box Warning(std::string text) { return {Box::Warning, std::move(text)}; }

// The house texts, spelled out once for the tests.
inline const std::string PLEASE_INITIALISE =
    "Please Initialise Communication Link to Mobile.           \n\n    Press the \"Start\" button.           \n"
    "    Press the \"Initialise\" button.           \n    ";
inline const std::string QUEUE_FULL =
    "Message not sent.                    \nThe transmit queue is full. Try again once the waiting messages "
    "have gone.                   \n    ";
inline const std::string MESSAGE_TOO_LONG =
    "Message not sent.                    \nThe message is longer than the link can carry.                   \n    ";
