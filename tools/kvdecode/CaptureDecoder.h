#pragma once
// Offline reading of a session capture: a head line (application, frame count, the date of
// the first frame), every frame's time, direction and link summary,
// and for every message the terminal delivered the lines its receive list showed (debug
// mode: the hex line and the decoded line), found by running the terminal's own receiver,
// link layer and decoders over the recorded inbound bytes, through the headless session.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A message as the terminal's link layer delivered it, body only (MAP27: from the message
// type on; SUP: from the leading byte on).
struct DeliveredMessage {
    std::uint64_t timestampUs;
    bool sup;
    std::vector<std::uint8_t> body;
    // Not a frame of the recording: the radio's Numbering Information that the terminal
    // held, from the recording's context (timestampUs is the context's).
    bool fromContext = false;
};

struct DecodeOptions {
    bool grid = false; // also the byte-definition rows of each decoded message
    std::vector<DeliveredMessage>* delivered = nullptr; // when set, gets every delivered message
    std::vector<std::string>* warnings = nullptr; // when set, gets the warnings (each once)
};

// Lines under a frame line are indented this far (to the summary column); receive-list
// lines then start with "> ", grid rows with "| ".
constexpr int DECODE_INDENT = 22;

// The warning given once when a fleet number is shown while the decoder has had no
// Numbering Information, neither from the recording's context nor from a message.
std::string NoNumberingWarning(std::uint64_t firstUs);

// One text line per frame, context, receive-list line or grid row. The recording's context
// (its modes and the radio's last Numbering Information) is applied where it stands. False with a one-line reason
// for a file that is no readable capture, or is damaged or cut short: lines then hold
// every frame before the fault. Runs the core through a headless session, which leaves it at
// its process-start state and puts the installed views back.
bool DecodeCapture(const std::uint8_t* data, std::size_t n, const DecodeOptions& options,
                   std::vector<std::string>& lines, std::string& error);

// The receive-list lines among DecodeCapture's lines, without their indent and marker.
std::vector<std::string> ReceiveListLines(const std::vector<std::string>& decoded);

// What a frame is at the link level, from its wire bytes: "LR param1=14 param2=1 param3=1",
// "LA N(R)=2 credit=1", "LT N(S)=1 AR=1: Receive SST (5.2.2.2.2)", "SUP L=5:
// Status Report"; a frame the receiver rejects is marked "rejected (...)".
std::string LinkSummary(std::uint16_t linkType, const std::uint8_t* wire, std::size_t n, std::uint32_t flags);

// "HH:MM:SS.uuuuuu" and "YYYY-MM-DD" of a time in microseconds since the epoch (UTC).
std::string TimeOfDay(std::uint64_t us);
std::string DateOf(std::uint64_t us);
