#pragma once
// kvcli's output lines: a UTC timestamp to the millisecond, a tag and a text, as plain text
// or one JSON object a line.
#include <cstdint>
#include <string>
#include <string_view>

struct OutLine {
    std::uint64_t timeUs = 0; // wall clock, microseconds since 1970 (UTC)
    std::string tag;
    std::string text;         // UTF-8
    int line = 0;             // the script line it concerns, or 0
};

// "2026-12-22T09:00:25.123Z"
std::string Timestamp(std::uint64_t us);
// "2026-12-22T09:00:25" (UTC), the form JUnit reports take.
std::string TimestampSeconds(std::uint64_t us);

// "<time> <tag padded to 6> <text>", every control character of the text written as \n or
// \xNN so that one event stays one line and no byte from the radio reaches the terminal
// as a control sequence.
std::string FormatText(const OutLine& line);
// The text with its control characters written as \n or \xNN, C1 controls included.
std::string EscapeControls(std::string_view utf8);
// {"time":"...","tag":"...","text":"..."} and "line" when it has one.
std::string FormatJson(const OutLine& line);

// A UTF-8 text as a JSON string, quotes included.
std::string JsonString(std::string_view utf8);
