#include "Replay.h"

#include "CaptureDecoder.h"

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
    if (delivered.empty()) {
        error = "the capture holds no message from the radio";
        return false;
    }
    script.pmr = delivered.front().sup;
    // A MAP27 radio sends once the terminal has the link up; a SUP radio, which has no
    // link, once the terminal is there and has sent something.
    script.lines.push_back(script.pmr ? "await-frame" : "await-link");
    std::uint64_t previous = delivered.front().timestampUs;
    for (const DeliveredMessage& m : delivered) {
        if (m.sup != script.pmr) {
            ++script.skipped;
            continue;
        }
        const std::uint64_t gapMs = m.timestampUs > previous ? (m.timestampUs - previous + 500) / 1000 : 0;
        previous = m.timestampUs;
        if (gapMs > 0) script.lines.push_back("wait " + std::to_string(gapMs));
        std::string send = "send";
        static const char* const digits = "0123456789ABCDEF";
        for (std::uint8_t b : m.body) {
            send += ' ';
            send += digits[b >> 4];
            send += digits[b & 0x0F];
        }
        script.lines.push_back(send);
        ++script.messages;
    }
    return true;
}
