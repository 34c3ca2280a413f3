// Arbitrary bytes through both receivers, with the ring's invariants checked after every
// byte (the slots the receiver writes; whole records every 64 bytes and when taken); any
// violation aborts.
//
// The first byte sets the run: bit 0 the protocol (1 SUP); bit 1 a structured feed, in
// which a byte >= 0x80 stands for a whole good frame of 3 * (b & 0x7F) data bytes (some
// too long to be taken) and any other byte goes in with check bytes made to pass, so that
// frames are committed often; bits 2..3 how many times the rest is fed (1, 4, 16 or 64, so
// that short inputs fill the ring); bits 4..7 how often, in units of 16 bytes, the records
// are taken out as the data-available handler would (0: never).
#include "shell/CoreState.h"
#include "FuzzCheck.h"
#include "link/COM_LVL00.h"

#include <algorithm>
#include <iterator>

#include <cstdint>
#include <cstdlib>

namespace {

FUZZ_CHECKER void Check(bool ok)
{
    if (!ok) std::abort();
}

FUZZ_CHECKER bool InRing(int i) { return i >= 0 && i < RX_RING_SIZE; }
static_assert((RX_RING_SIZE & (RX_RING_SIZE - 1)) == 0);
FUZZ_CHECKER int Wrap(int i) { return i & (RX_RING_SIZE - 1); }

// The records committed by the receiver and not yet taken, oldest first, and for every
// ring slot the byte an undelivered record holds there (-1: no record's slot). Checking a
// slot is then one comparison, so the slots the receiver may write are checked after
// every byte and the whole of every record only every so often and when it is taken.
struct Pending {
    struct Record {
        int start;
        int size;
    };
    Record records[RX_RING_SIZE];
    int first = 0;
    int count = 0;
    int used = 0;
    std::int16_t expected[RX_RING_SIZE];

    FUZZ_CHECKER void Clear()
    {
        first = count = used = 0;
        std::fill(std::begin(expected), std::end(expected), std::int16_t{-1});
    }
    FUZZ_CHECKER void Add(int start)
    {
        const int size = RxFrameRing[start] + 1;
        if (count > 0) {
            const Record& last = records[(first + count - 1) % RX_RING_SIZE];
            Check(start == Wrap(last.start + last.size)); // back to back, in arrival order
        }
        for (int i = 0; i < size; ++i) {
            const int at = Wrap(start + i);
            Check(expected[at] < 0); // records never overlap
            expected[at] = RxFrameRing[at];
        }
        records[(first + count) % RX_RING_SIZE] = {start, size};
        ++count;
        used += size;
    }
    FUZZ_CHECKER const Record& Oldest() const { return records[first]; }
    FUZZ_CHECKER void TakeOldest()
    {
        const Record r = Oldest();
        for (int i = 0; i < r.size; ++i) expected[Wrap(r.start + i)] = -1;
        first = (first + 1) % RX_RING_SIZE;
        --count;
        used -= r.size;
    }
    FUZZ_CHECKER bool SlotIntact(int i) const { return expected[i] < 0 || RxFrameRing[i] == expected[i]; }
    FUZZ_CHECKER bool RecordIntact(const Record& r) const
    {
        for (int i = 0; i < r.size; ++i)
            if (!SlotIntact(Wrap(r.start + i))) return false;
        return true;
    }
    FUZZ_CHECKER bool AllIntact() const
    {
        for (int k = 0; k < count; ++k)
            if (!RecordIntact(records[(first + k) % RX_RING_SIZE])) return false;
        return true;
    }
};

Pending pending;

FUZZ_CHECKER void CheckState()
{
    Check(InRing(RxWriteIndex) && InRing(RxFrameStart) && InRing(RxReadIndex));
    Check(RxFrameCount >= 0 && RxFrameCount == pending.count);
    Check(pending.used <= RX_RING_SIZE);
    if (pending.count > 0) Check(pending.Oldest().start == RxReadIndex);
    if (ProtocolMode == PROTOCOL_MAP27) {
        Check(RxState >= RX_HUNT && RxState <= RX_FCS2);
        Check(RxByteCount >= 0 && RxByteCount <= MAX_FRAME_DATA + 2); // data, closing DLE, ETX
    } else {
        Check(RxState == RX_HUNT || RxState == RX_DATA || RxState == RX_CHECKSUM || RxState == RX_SKIP_DATA ||
              RxState == RX_SKIP_CHECKSUM);
        Check(RxByteCount >= 0 && RxByteCount <= SUP_MAX_LENGTH - 1);
    }
}

// The receiver writes only at its write index and at the count byte of the frame it
// receives; both are checked, before and after the byte, and the slot behind the write
// index, which the MAP27 receiver steps back over.
FUZZ_CHECKER void CheckWrittenSlots(int writeBefore, int startBefore)
{
    const int slots[] = {writeBefore, Wrap(writeBefore - 1), startBefore, RxWriteIndex, Wrap(RxWriteIndex - 1),
                         RxFrameStart};
    for (int i : slots) Check(pending.SlotIntact(i));
}

FUZZ_CHECKER void TakeAll()
{
    while (RxFrameCount > 0) {
        Check(pending.count > 0 && pending.RecordIntact(pending.Oldest()));
        RxReadIndex = Wrap(RxReadIndex + pending.Oldest().size);
        pending.TakeOldest();
        --RxFrameCount;
    }
}

// The byte that makes the frame in progress pass its check, if b arrives as a check byte.
FUZZ_CHECKER std::uint8_t RightCheckByte(std::uint8_t b)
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

// Enough to wrap the ring and to fill it; more only slows the search.
constexpr std::size_t MAX_FED = 2 * RX_RING_SIZE;
// Every record is compared whole this often (in bytes fed), besides when it is taken.
constexpr std::size_t FULL_CHECK_EVERY = 64;

struct Feeder {
    std::size_t fed = 0;
    std::size_t takeEvery = 0;

    FUZZ_CHECKER void Byte(std::uint8_t b)
    {
        const int countBefore = RxFrameCount;
        const int startBefore = RxFrameStart;
        const int writeBefore = RxWriteIndex;
        ReceiveByte(b);
        CheckWrittenSlots(writeBefore, startBefore);
        if (RxFrameCount != countBefore) {
            Check(RxFrameCount == countBefore + 1);
            // MAP27 moves RxFrameStart past the record it commits; SUP leaves it on it.
            pending.Add(ProtocolMode == PROTOCOL_MAP27 ? startBefore : RxFrameStart);
        }
        CheckState();
        ++fed;
        if (fed % FULL_CHECK_EVERY == 0) Check(pending.AllIntact());
        if (takeEvery != 0 && fed % takeEvery == 0) {
            TakeAll();
            // The SUP time-out may strike between any two bytes.
            if (ProtocolMode == PROTOCOL_SUP && (fed / takeEvery) % 7 == 3) AbortPartialFrame();
            CheckState();
        }
    }
};

// The feeding loop is the harness too: only the receiver is traced.
FUZZ_CHECKER void Feed(const std::uint8_t* data, std::size_t size)
{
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
    Check(pending.AllIntact());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ResetCoreState();
    pending.Clear();
    if (size >= 2) Feed(data, size);
    return 0;
}
