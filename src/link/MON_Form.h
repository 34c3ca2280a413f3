#pragma once
// Core side of the serial monitor: one hex line per frame and the link state text.
#include <cstddef>
#include <cstdint>
#include <string_view>

// A sent MAP27 frame shows its bytes as sent, so up to 255 doubled DLEs; "XX " each,
// plus the MAP27 separator of 7.
constexpr std::size_t MAX_TRACE_BYTES = 2 * 255;
constexpr std::size_t MAX_TRACE_LINE = MAX_TRACE_BYTES * 3 + 7;

// The line for n bytes shown (at most MAX_TRACE_BYTES), in the trace format of the
// protocol in force, written into out (room for MAX_TRACE_LINE). Returns its length;
// 0 (n < 1) means no line.
std::size_t FormatTraceLine(const std::uint8_t* bytes, std::size_t n, int transmitted, char* out);
// Adds the line for n bytes shown, if there are any.
void TraceBytes(const std::uint8_t* bytes, std::size_t n, int transmitted);
// frame: byte 0 a count, then bytes; transmitted 1 for a frame sent, 0 for one received.
// In SUP the count is one more than the bytes shown.
void TraceFrame(const std::uint8_t* frame, int transmitted);
void AddMonitorLine(std::string_view text);
void ShowLinkState(std::string_view text);
