#pragma once
// Shared set-up for the radio link tests: the serial module on virtual timers and a
// loopback port, recording views and operator, and wire helpers for both protocols.
#include "CoreState.h"
#include "Doubles.h"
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

// Splits MAP27 wire bytes into the data of each complete frame whose FCS is right;
// written independently of the terminal's receiver. Bytes after the last frame stay.
class Map27Deframer {
public:
    std::vector<Bytes> Feed(const Bytes& wire)
    {
        std::vector<Bytes> frames;
        for (std::uint8_t b : wire) {
            held_.push_back(b);
            TryTake(frames);
        }
        return frames;
    }
    int badFrames = 0;

private:
    void TryTake(std::vector<Bytes>& frames)
    {
        // Drop anything ahead of SYN DLE STX.
        while (!held_.empty() && held_[0] != SYN) held_.erase(held_.begin());
        if (held_.size() < 3) return;
        if (held_[1] != DLE || held_[2] != STX) {
            held_.erase(held_.begin());
            return;
        }
        Bytes data;
        std::size_t i = 3;
        while (i + 1 < held_.size()) {
            if (held_[i] == DLE && held_[i + 1] == DLE) {
                data.push_back(DLE);
                i += 2;
            } else if (held_[i] == DLE && held_[i + 1] == ETX) {
                if (i + 3 >= held_.size()) return; // FCS not here yet
                Bytes covered = data;
                covered.push_back(DLE);
                covered.push_back(ETX);
                const std::uint16_t fcs = Crc16Usb(covered.data(), covered.size());
                if (held_[i + 2] == (fcs & 0xFF) && held_[i + 3] == (fcs >> 8))
                    frames.push_back(data);
                else
                    ++badFrames;
                held_.erase(held_.begin(), held_.begin() + static_cast<long>(i + 4));
                return;
            } else {
                data.push_back(held_[i]);
                ++i;
            }
        }
    }
    Bytes held_;
};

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
