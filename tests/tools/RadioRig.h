#pragma once
// The emulated radio in this process on virtual milliseconds: the test plays the terminal,
// hands the radio its bytes and the time, and reads back each write and the frame log.
#include "Radio.h"

#include "MemoryLog.h"
#include "link/FrameCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// One write of the radio onto the line, at the virtual time it happened.
struct Write {
    std::int64_t ms;
    Bytes bytes;
};

class RadioRig {
public:
    explicit RadioRig(const RadioOptions& options = {})
        : log_(memoryLog_.File()),
          radio(options, log_, [this](const std::uint8_t* d, std::size_t n) { writes.push_back({now, Bytes(d, d + n)}); })
    {
    }
    RadioRig(const RadioRig&) = delete;
    RadioRig& operator=(const RadioRig&) = delete;

    // The terminal's bytes arrive now; the shell then runs whatever became due, as kvradio's loop does.
    void Feed(const Bytes& wire)
    {
        radio.OnBytes(wire.data(), wire.size(), now);
        radio.Tick(now);
    }
    void TerminalSends(const Bytes& linkMessage)
    {
        std::uint8_t frame[MAP27_MAX_FRAME];
        Feed(Bytes(frame, frame + BuildMap27Frame(linkMessage.data(), linkMessage.size(), frame)));
    }
    void TerminalSendsSup(const Bytes& message)
    {
        std::uint8_t frame[SUP_MAX_FRAME];
        Feed(Bytes(frame, frame + BuildSupFrame(message.data(), message.size(), frame)));
    }
    std::string Command(const std::string& line)
    {
        std::string error = radio.Command(line, now);
        radio.Tick(now);
        return error;
    }

    // Moves virtual time on by ms, ticking the radio at each of its deadlines on the way.
    void Advance(std::int64_t ms)
    {
        const std::int64_t target = now + ms;
        for (int guard = 0; guard < 100000; ++guard) {
            const std::int64_t due = radio.NextDeadline();
            if (due < 0 || due > target || due <= now) break;
            now = due;
            radio.Tick(now);
        }
        now = target;
        radio.Tick(now);
    }

    // The data of each MAP27 frame the radio wrote, DLE doubling undone, FCS checked
    // against the two bytes on the wire (a spoilt one gives an empty entry).
    static Bytes Map27Data(const Bytes& w)
    {
        if (w.size() < 7 || w[0] != SYN || w[1] != DLE || w[2] != STX || w[w.size() - 4] != DLE ||
            w[w.size() - 3] != ETX)
            return {};
        Bytes data;
        for (std::size_t i = 3; i + 4 < w.size(); ++i) {
            data.push_back(w[i]);
            if (w[i] == DLE) ++i; // the doubled one
        }
        Bytes covered = data;
        covered.push_back(DLE);
        covered.push_back(ETX);
        const std::uint16_t fcs = Crc16Usb(covered.data(), covered.size());
        if (w[w.size() - 2] != (fcs & 0xFF) || w[w.size() - 1] != (fcs >> 8)) return {};
        return data;
    }
    static Bytes SupData(const Bytes& w)
    {
        if (w.size() < 2 || w[0] != w.size() - 1) return {};
        std::uint8_t sum = w[0];
        for (std::size_t i = 1; i + 1 < w.size(); ++i) sum = static_cast<std::uint8_t>(sum + w[i]);
        if (sum != w.back()) return {};
        return Bytes(w.begin() + 1, w.end() - 1);
    }
    // Link messages written since index from, in order.
    std::vector<Bytes> Frames(std::size_t from = 0) const
    {
        std::vector<Bytes> out;
        for (std::size_t i = from; i < writes.size(); ++i) out.push_back(Map27Data(writes[i].bytes));
        return out;
    }
    std::vector<Bytes> SupFrames(std::size_t from = 0) const
    {
        std::vector<Bytes> out;
        for (std::size_t i = from; i < writes.size(); ++i) out.push_back(SupData(writes[i].bytes));
        return out;
    }
    Bytes LastFrame() const { return writes.empty() ? Bytes{} : Map27Data(writes.back().bytes); }

    // Frame log lines "<time> tag text" whose tag is tag and whose text contains part.
    std::vector<std::string> Log(const std::string& tag, const std::string& part = {}) const
    {
        std::vector<std::string> out;
        std::istringstream in(memoryLog_.Text());
        for (std::string line; std::getline(in, line);) {
            const std::size_t tagStart = line.find(' ');
            if (tagStart == std::string::npos) continue;
            const std::size_t tagEnd = line.find(' ', tagStart + 1);
            const std::string t = line.substr(tagStart + 1, tagEnd - tagStart - 1);
            const std::string text = tagEnd == std::string::npos ? std::string() : line.substr(tagEnd + 1);
            if (t == tag && text.find(part) != std::string::npos) out.push_back(text);
        }
        return out;
    }
    std::size_t Count(const std::string& tag, const std::string& part) const { return Log(tag, part).size(); }

    std::int64_t now = 0;
    std::vector<Write> writes;

private:
    MemoryLog memoryLog_;
    FrameLog log_;

public:
    Radio radio;
};

// Link messages as the terminal sends them.
inline const Bytes TERMINAL_LR = {0x01, 0x0E, 0x01, 0x01};
inline Bytes La(std::uint8_t nr, std::uint8_t credit = 1) { return {0x02, nr, credit, 0x00}; }
inline Bytes Lt(std::uint8_t ns, const Bytes& message)
{
    Bytes lt = {0x04, ns, 0x01, 0x00};
    for (std::uint8_t b : message) lt.push_back(b);
    return lt;
}
