#include "Replay.h"

#include "CaptureDecoder.h"

#include <algorithm>

bool BuildReplayScript(const std::uint8_t* data, std::size_t n, ReplayScript& script, std::string& error)
{
    script = ReplayScript{};
    std::vector<DeliveredMessage> delivered;
    DecodeOptions options;
    options.delivered = &delivered;
    std::vector<std::string> text;
    if (!DecodeCapture(data, n, options, text, error)) {
        if (text.empty()) return false;
        script.cut = error;
    }
    const auto firstFrame = std::find_if(delivered.begin(), delivered.end(),
                                         [](const DeliveredMessage& m) { return !m.fromContext; });
    if (firstFrame == delivered.end()) {
        error = "the capture holds no message from the radio";
        return false;
    }
    script.pmr = firstFrame->sup;
    // A MAP27 radio sends once the terminal has the link up; a SUP radio, which has no
    // link, once the terminal is there and has sent something.
    script.lines.push_back(script.pmr ? "await-frame" : "await-link");
    std::uint64_t previous = firstFrame->timestampUs;
    for (const DeliveredMessage& m : delivered) {
        // The numbering the terminal held when the recording began goes first, at once, so
        // that the live terminal numbers the units as the recorded one did.
        if (m.fromContext && script.pmr) continue;
        if (m.sup != script.pmr) {
            ++script.skipped;
            continue;
        }
        if (!m.fromContext) {
            const std::uint64_t gapMs = m.timestampUs > previous ? (m.timestampUs - previous + 500) / 1000 : 0;
            previous = m.timestampUs;
            if (gapMs > 0) script.lines.push_back("wait " + std::to_string(gapMs));
        }
        std::string send = "send";
        static const char* const digits = "0123456789ABCDEF";
        for (std::uint8_t b : m.body) {
            send += ' ';
            send += digits[b >> 4];
            send += digits[b & 0x0F];
        }
        script.lines.push_back(send);
        if (!m.fromContext) ++script.messages;
    }
    return true;
}
