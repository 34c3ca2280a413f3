// Arbitrary bytes through both receivers, with the ring's invariants checked after every
// byte; any violation aborts.
//
// The first byte sets the run: bit 0 the protocol (1 SUP); bit 1 a structured feed, in
// which a byte >= 0x80 stands for a whole good frame of 3 * (b & 0x7F) data bytes (some
// too long to be taken) and any other byte goes in with check bytes made to pass, so that
// frames are committed often; bits 2..3 how many times the rest is fed (1, 4, 16 or 64, so
// that short inputs fill the ring); bits 4..7 how often, in units of 16 bytes, the records
// are taken out as the data-available handler would (0: never).
#include "link/COM_LVL00.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

using Record = std::vector<std::uint8_t>;

std::deque<Record> pending; // committed by the receiver and not yet taken

void Check(bool ok)
{
    if (!ok) std::abort();
}

bool InRing(int i) { return i >= 0 && i < RX_RING_SIZE; }

int RecordSize(int index) { return RxFrameRing[index] + 1; }

Record RecordAt(int index)
{
    Record r(static_cast<std::size_t>(RecordSize(index)));
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = RxFrameRing[(index + static_cast<int>(i)) % RX_RING_SIZE];
    return r;
}

bool RecordIs(int index, const Record& r)
{
    for (std::size_t i = 0; i < r.size(); ++i)
        if (RxFrameRing[(index + static_cast<int>(i)) % RX_RING_SIZE] != r[i]) return false;
    return true;
}

void CheckInvariants()
{
    Check(InRing(RxWriteIndex) && InRing(RxFrameStart) && InRing(RxReadIndex));
    Check(RxFrameCount >= 0 && RxFrameCount == static_cast<int>(pending.size()));
    if (ProtocolMode == PROTOCOL_MAP27) {
        Check(RxState >= RX_HUNT && RxState <= RX_FCS2);
        Check(RxByteCount >= 0 && RxByteCount <= MAX_FRAME_DATA + 2); // data, closing DLE, ETX
    } else {
        Check(RxState == RX_HUNT || RxState == RX_DATA || RxState == RX_CHECKSUM || RxState == RX_SKIP_DATA ||
              RxState == RX_SKIP_CHECKSUM);
        Check(RxByteCount >= 0 && RxByteCount <= SUP_MAX_LENGTH - 1);
    }
    // Every undelivered record lies where it was committed, unchanged.
    int at = RxReadIndex;
    int used = 0;
    for (const Record& r : pending) {
        Check(RecordIs(at, r));
        used += static_cast<int>(r.size());
        at = (at + static_cast<int>(r.size())) % RX_RING_SIZE;
    }
    Check(used <= RX_RING_SIZE);
}

void TakeAll()
{
    while (RxFrameCount > 0) {
        Check(!pending.empty() && RecordIs(RxReadIndex, pending.front()));
        RxReadIndex = (RxReadIndex + static_cast<int>(pending.front().size())) % RX_RING_SIZE;
        pending.pop_front();
        --RxFrameCount;
    }
}

// The byte that makes the frame in progress pass its check, if b arrives as a check byte.
std::uint8_t RightCheckByte(std::uint8_t b)
{
    if (ProtocolMode == PROTOCOL_MAP27) {
        const auto fcs = static_cast<std::uint16_t>(RxCrc ^ CRC16_USB_XOROUT);
        if (RxState == RX_FCS1) return static_cast<std::uint8_t>(fcs & 0xFF);
        if (RxState == RX_FCS2) return static_cast<std::uint8_t>(fcs >> 8);
        return b;
    }
    if (RxState == RX_CHECKSUM) return RxChecksum;
    return b;
}

// Enough to wrap the ring many times; more only slows the search.
constexpr std::size_t MAX_FED = 4 * RX_RING_SIZE;

struct Feeder {
    std::size_t fed = 0;
    std::size_t takeEvery = 0;

    void Byte(std::uint8_t b)
    {
        const int countBefore = RxFrameCount;
        const int startBefore = RxFrameStart;
        ReceiveByte(b);
        if (RxFrameCount != countBefore) {
            Check(RxFrameCount == countBefore + 1);
            // MAP27 moves RxFrameStart past the record it commits; SUP leaves it on it.
            pending.push_back(RecordAt(ProtocolMode == PROTOCOL_MAP27 ? startBefore : RxFrameStart));
        }
        CheckInvariants();
        ++fed;
        if (takeEvery != 0 && fed % takeEvery == 0) {
            TakeAll();
            // The SUP time-out may strike between any two bytes.
            if (ProtocolMode == PROTOCOL_SUP && (fed / takeEvery) % 7 == 3) AbortPartialFrame();
            CheckInvariants();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    COM_LVL00_ResetState();
    pending.clear();
    ProtocolMode = (data[0] & 1) ? PROTOCOL_SUP : PROTOCOL_MAP27;
    const bool structured = (data[0] & 2) != 0;
    const std::size_t repeats = std::size_t{1} << (2 * ((data[0] >> 2) & 3));
    Feeder feeder;
    feeder.takeEvery = std::size_t{16} * (data[0] >> 4);

    std::uint8_t payload[3 * 0x7F];
    std::uint8_t frame[7 + 2 * sizeof payload];
    for (std::size_t round = 0; round < repeats && feeder.fed < MAX_FED; ++round) {
        for (std::size_t i = 1; i < size && feeder.fed < MAX_FED; ++i) {
            const std::uint8_t b = data[i];
            if (!structured) {
                feeder.Byte(b);
            } else if (b < 0x80) {
                feeder.Byte(RightCheckByte(b));
            } else {
                std::size_t n = 3u * (b & 0x7Fu);
                if (ProtocolMode != PROTOCOL_MAP27 && n > SUP_MAX_MESSAGE) n = SUP_MAX_MESSAGE;
                for (std::size_t k = 0; k < n; ++k) payload[k] = static_cast<std::uint8_t>(k * 7 + i);
                const std::size_t length = ProtocolMode == PROTOCOL_MAP27 ? BuildMap27Frame(payload, n, frame)
                                                                          : BuildSupFrame(payload, n, frame);
                for (std::size_t k = 0; k < length; ++k) feeder.Byte(frame[k]);
            }
        }
    }
    return 0;
}
