#pragma once
// Shared set-up for the radio link tests: the serial module on virtual timers and a
// loopback port, recording views and operator, and wire helpers for both protocols.
#include "shell/CoreState.h"
#include "Doubles.h"
#include "Map27Deframer.h"
#include "VirtualClock.h"

#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"
#include "link/FrameCodec.h"
#include "shell/MainForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A NetMessage holding bytes (count byte first).
struct Message {
    explicit Message(const Bytes& bytes)
    {
        std::fill(std::begin(buffer), std::end(buffer), 0);
        buffer[0] = static_cast<std::uint8_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), buffer + 1);
    }
    NetMessage buffer;
};

// a followed by b, byte by byte: GCC 12 misjudges vector::insert (and std::copy into a
// vector) behind a vector built from a brace list as writing out of bounds.
inline Bytes Concat(const Bytes& a, const Bytes& b)
{
    Bytes out;
    out.reserve(a.size() + b.size());
    for (std::uint8_t x : a) out.push_back(x);
    for (std::uint8_t x : b) out.push_back(x);
    return out;
}

inline Bytes Map27Wire(const Bytes& data)
{
    Bytes out(7 + 2 * data.size());
    out.resize(BuildMap27Frame(data.data(), data.size(), out.data()));
    return out;
}

inline Bytes SupWire(const Bytes& data)
{
    Bytes out(data.size() + 2);
    out.resize(BuildSupFrame(data.data(), data.size(), out.data()));
    return out;
}

// The record that starts at index in the receive ring (count byte, then its bytes).
inline Bytes RecordAt(int index)
{
    Bytes record;
    const int length = RxFrameRing[index];
    for (int i = 0; i <= length; ++i) record.push_back(RxFrameRing[(index + i) % RX_RING_SIZE]);
    return record;
}

// Wire bytes arriving one by one, as the receiver takes them.
inline void Receive(const Bytes& bytes)
{
    for (std::uint8_t b : bytes) ReceiveByte(b);
}

class LinkFixture : public ::testing::Test {
protected:
    LinkFixture() { ResetCoreState(); }
    ~LinkFixture() override { ResetCoreState(); }

    // Start pressed with the protocol given: port opened, link reset, nothing written yet.
    void Start(int protocol)
    {
        SettingsRecord.ProtocolSetting = protocol;
        ASSERT_EQ(StartComms(), 1);
        LinkReset();
        port.TakeWritten();
    }

    // The link messages the terminal has written since the last call.
    std::vector<Bytes> Sent() { return deframer.Feed(port.TakeWritten()); }

    void RadioSends(const Bytes& linkMessage) { port.Deliver(Map27Wire(linkMessage)); }

    // Drives the terminal to LINK_ESTABLISHED with the radio's credit given.
    void Establish(std::uint8_t credit = 1)
    {
        Start(PROTOCOL_MAP27);
        clock.Advance(10);
        RadioSends({0x01, 0x0E, 0x01, 0x01}); // RESET -> WAIT
        RadioSends({0x02, 0x01, credit, 0x00}); // WAIT -> ESTABLISHED
        ASSERT_EQ(LinkState, LINK_ESTABLISHED);
        Sent();
        views.monitor.lines.clear();
    }

    void Queue(const Bytes& bytes)
    {
        Message m(bytes);
        ASSERT_EQ(QueueMessage(m.buffer), QueueResult::Queued);
    }

    int RxLinesEqual(const std::string& text) const
    {
        return static_cast<int>(std::count(views.trunkRx.lines.begin(), views.trunkRx.lines.end(), text) +
                                std::count(views.pmrRx.lines.begin(), views.pmrRx.lines.end(), text));
    }

    VirtualClock clock;
    VirtualTimer establishTimer{clock};
    VirtualTimer retryTimer{clock};
    VirtualTimer activityTimer{clock};
    LoopbackPort port;
    RecordingViews views;
    InstalledOperator op;
    Map27Deframer deframer;
    TCOM_LVL0_Serial serial{establishTimer, retryTimer, activityTimer, port};
};
