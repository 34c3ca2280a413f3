#pragma once
// What a recording's frames do not carry but its readers need: the terminal's modes and
// the radio's last Numbering Information as the decoder received it. Without these, a
// recording started after Initialise decodes every unit with the wrong fleet number.
//
// Stored as an Enhanced Packet Block on an interface of its own (link type USER3, named
// "context"), with no direction in its flags and its text as the packet's comment, so that
// any pcapng reader shows it for what it is and Wireshark's times count from it. Its data:
//   0..3  "KVCX"
//   4     format version, 1; later versions only add bytes after the ones below
//   5     OperatingMode (0 Trunk, 1 PMR)
//   6     ProtocolMode (0 MAP27, 1 SUP)
//   7     DebugMode (0 off, 1 on)
//   8     n, the length of the Numbering Information (0: none decoded yet)
//   9..   its n bytes, from the message type on
#include "capture/Pcapng.h"
#include "decode/Rxfunc_unit.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr const char* RECORDING_CONTEXT_INTERFACE = "context";
constexpr const char* RECORDING_CONTEXT_DESCRIPTION = "kvterm's modes and the radio's numbering, no frames";
// The comment and the dissector's summary begin so.
constexpr const char* RECORDING_CONTEXT_PREFIX = "kvterm context: ";

struct RecordingModes {
    int operatingMode = 0;
    int protocolMode = 0;
    int debugMode = 0;
    friend bool operator==(const RecordingModes&, const RecordingModes&) = default;
};

struct RecordingContext {
    RecordingModes modes;
    std::vector<std::uint8_t> numbering; // empty: none decoded yet
};

// The modes in force (OperatingMode, ProtocolMode, DebugMode).
RecordingModes CurrentRecordingModes();

// The names the context's text gives each mode's values, read-only so that the dissector
// words the context as kvdecode does; another value is "mode N", "protocol N", "debug N".
struct ContextName {
    int value;
    const char* text;
};
std::span<const ContextName> OperatingModeNames();
std::span<const ContextName> ProtocolNames();
std::span<const ContextName> DebugModeNames();

// Longest text and data of a context, and the largest block AppendRecordingContext writes.
constexpr std::size_t MAX_RECORDING_CONTEXT_TEXT = 80 + 3 * MAX_NUMBERING_INFORMATION;
constexpr std::size_t MAX_RECORDING_CONTEXT_DATA = 9 + MAX_NUMBERING_INFORMATION;
constexpr std::size_t MAX_RECORDING_CONTEXT_BLOCK =
    EnhancedPacketBlockSize(MAX_RECORDING_CONTEXT_DATA) + CommentOptionSize(MAX_RECORDING_CONTEXT_TEXT);

// The context's interface, before its first context.
void AppendRecordingContextInterface(std::vector<std::uint8_t>& out);
// The terminal's context now, as a packet of that interface. Allocates only when out has
// not the room reserved.
void AppendRecordingContext(std::vector<std::uint8_t>& out, std::uint32_t interfaceId, std::uint64_t timeUs);

// False for data that is no kvterm context (another tag, too short).
bool ParseRecordingContext(const std::uint8_t* data, std::size_t n, RecordingContext& context);

// "Trunk mode, MAP27, debug on, Numbering Information B1 05 ..." or "..., no Numbering
// Information".
std::string DescribeRecordingContext(const RecordingContext& context);
