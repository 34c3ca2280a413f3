#include "link/FrameTap.h"

#include "link/COM_LVL00.h"
#include "platform/WallClock.h"

#include <cstring>

namespace {

IFrameSink* installedSink = nullptr;
int holdDepth = 0;

// Reports held back: each a header followed by its bytes, in the order reported.
struct HeldHeader {
    std::uint64_t timeUs;
    std::uint32_t size;
    std::int32_t protocol;
    std::int32_t comNumber;
    FrameDirection direction;
    FrameFault fault;
};
constexpr std::size_t HELD_SIZE = 16384;
// Longest report: a MAP27 frame at its largest plus the byte that broke it off.
constexpr std::size_t LONGEST_REPORT = sizeof(HeldHeader) + MAP27_MAX_FRAME + 1;
static_assert(HELD_SIZE >= 8 * LONGEST_REPORT);
alignas(HeldHeader) std::uint8_t held[HELD_SIZE];
std::size_t heldUsed = 0;

int CurrentComNumber() { return COM_LVL0_Serial ? COM_LVL0_Serial->ApdComPort1.ComNumber() : 0; }

void HandOnHeld()
{
    // A sink that fails uninstalls itself on the way, which empties the buffer.
    std::size_t at = 0;
    while (at < heldUsed) {
        HeldHeader h;
        std::memcpy(&h, held + at, sizeof h);
        TappedFrame frame;
        frame.timeUs = h.timeUs;
        frame.protocol = h.protocol;
        frame.comNumber = h.comNumber;
        frame.direction = h.direction;
        frame.fault = h.fault;
        frame.bytes = held + at + sizeof h;
        frame.size = h.size;
        at += sizeof h + h.size;
        if (installedSink) installedSink->Frame(frame);
    }
    heldUsed = 0;
}

void Report(const std::uint8_t* bytes, std::size_t n, FrameDirection direction, FrameFault fault,
            std::uint64_t timeUs)
{
    if (n > MAP27_MAX_FRAME + 1) n = MAP27_MAX_FRAME + 1;
    const HeldHeader h{timeUs ? timeUs : WallClock().NowMicroseconds(), static_cast<std::uint32_t>(n),
                       ProtocolMode, CurrentComNumber(), direction, fault};
    if (heldUsed + sizeof h + n > HELD_SIZE) HandOnHeld();
    std::memcpy(held + heldUsed, &h, sizeof h);
    std::memcpy(held + heldUsed + sizeof h, bytes, n);
    heldUsed += sizeof h + n;
    if (holdDepth == 0) HandOnHeld();
}

} // namespace

void InstallFrameSink(IFrameSink* sink)
{
    installedSink = sink;
    if (!sink) heldUsed = 0;
}

bool FrameSinkInstalled() { return installedSink != nullptr; }

void TapReceivedFrame(const std::uint8_t* bytes, std::size_t n, FrameFault fault, std::uint64_t eventTimeUs)
{
    if (!installedSink) return;
    Report(bytes, n, FrameDirection::FromRadio, fault, eventTimeUs);
}

void TapSentFrame(const std::uint8_t* bytes, std::size_t n)
{
    if (!installedSink) return;
    Report(bytes, n, FrameDirection::ToRadio, FrameFault::None, 0);
}

std::uint64_t TapEventTime() { return installedSink ? WallClock().NowMicroseconds() : 0; }

TFrameTapHold::TFrameTapHold() { ++holdDepth; }

TFrameTapHold::~TFrameTapHold()
{
    if (--holdDepth == 0) HandOnHeld();
}

void ReleaseTappedFrames() { HandOnHeld(); }

bool TappedFramesNearlyFull() { return heldUsed + LONGEST_REPORT > HELD_SIZE; }

void FrameTap_ResetState()
{
    installedSink = nullptr;
    holdDepth = 0;
    heldUsed = 0;
}
