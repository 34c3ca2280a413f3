#pragma once
// Every frame's wire bytes, both ways, for whoever records the session. The receivers
// and SendFrame report frames here; while a data-available event is being handled the
// reports are held back and handed on when the link layer is done with the event's
// bytes, so an acknowledgement leaves before the frame it answers is recorded. With no
// sink installed a report costs one test.
#include <cstddef>
#include <cstdint>

enum class FrameDirection : std::uint8_t {
    FromRadio, // received
    ToRadio,   // sent
};

// Why the receiver did not take a received frame.
enum class FrameFault : std::uint8_t {
    None,
    CheckFailed, // MAP27 FCS or SUP checksum wrong
    CutShort,    // ended before its end: SUP 50 ms gap, MAP27 DLE followed by neither DLE nor ETX
    TooLong,     // MAP27 data beyond what a record can count
};

struct TappedFrame {
    std::uint64_t timeUs = 0; // wall clock when its last byte was read or written
    int protocol = 0;         // PROTOCOL_MAP27 or PROTOCOL_SUP, in force for the frame
    int comNumber = 0;        // of the port it crossed
    FrameDirection direction = FrameDirection::FromRadio;
    FrameFault fault = FrameFault::None;
    const std::uint8_t* bytes = nullptr; // MAP27: SYN .. second FCS byte, DLEs doubled; SUP: length .. checksum
    std::size_t size = 0;
};

class IFrameSink {
public:
    virtual ~IFrameSink() = default;
    // Called on the UI thread outside the link layer's own work; must not run a nested
    // event loop (no message box).
    virtual void Frame(const TappedFrame& frame) = 0;
};

// Null uninstalls. Reports still held back for an uninstalled sink are dropped.
void InstallFrameSink(IFrameSink* sink);
bool FrameSinkInstalled();

// Reports, from the serial module. The frame's time is taken here from the wall clock,
// for received frames once per data-available event (the bytes' arrival as far as it is
// known), given as eventTimeUs; 0 means "now".
void TapReceivedFrame(const std::uint8_t* bytes, std::size_t n, FrameFault fault, std::uint64_t eventTimeUs);
void TapSentFrame(const std::uint8_t* bytes, std::size_t n);

// The wall-clock time for the event now starting, when a sink wants it; 0 otherwise.
std::uint64_t TapEventTime();

// Holds reports back while alive; the outermost one hands them on when it ends.
class TFrameTapHold {
public:
    TFrameTapHold();
    ~TFrameTapHold();
    TFrameTapHold(const TFrameTapHold&) = delete;
    TFrameTapHold& operator=(const TFrameTapHold&) = delete;
};

// Hands held reports on now (when the holding buffer might not take the next frame).
void ReleaseTappedFrames();
// True when the reports held back leave less room than one more frame needs.
bool TappedFramesNearlyFull();

void FrameTap_ResetState();
