#pragma once
// Session captures built in memory: frames as the terminal and the radio put them on the
// line, written with the pcapng codec.
#include "capture/Pcapng.h"
#include "link/FrameCodec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace capture_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Hex(const std::string& text)
{
    Bytes out;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair) out.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    return out;
}

// A file name under the temporary folder that no other test process uses at the same time.
inline std::string TempPath(const std::string& name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/kvterm-" + std::to_string(getpid()) + "-" + name;
}

// Such a file, removed when the test is done with it.
struct TempFile {
    explicit TempFile(const std::string& name) : path(TempPath(name)) {}
    ~TempFile() { std::remove(path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string path;
};

inline Bytes Map27Wire(const Bytes& data)
{
    Bytes wire(MAP27_MAX_FRAME);
    wire.resize(BuildMap27Frame(data.data(), data.size(), wire.data()));
    return wire;
}

inline Bytes SupWire(const Bytes& message)
{
    Bytes wire(SUP_MAX_FRAME);
    wire.resize(BuildSupFrame(message.data(), message.size(), wire.data()));
    return wire;
}

inline Bytes Lr(int p1, int p2) { return Map27Wire({0x01, std::uint8_t(p1), std::uint8_t(p2), 0x01}); }
inline Bytes La(int nr, int credit = 1) { return Map27Wire({0x02, std::uint8_t(nr), std::uint8_t(credit), 0x00}); }
inline Bytes Lt(int ns, const std::string& message)
{
    Bytes data = {0x04, std::uint8_t(ns), 0x01, 0x00};
    const Bytes m = Hex(message);
    data.insert(data.end(), m.begin(), m.end());
    return Map27Wire(data);
}

// A capture of one section: interfaces added as needed, frames appended in order.
class Capture {
public:
    explicit Capture(std::uint64_t startUs = 1'766'394'000'000'000ull) : now_(startUs)
    {
        AppendSectionHeader(bytes_, "kvterm 1.0.0");
        blockEnds_.push_back(bytes_.size());
    }
    std::uint32_t Interface(std::uint16_t linkType, const std::string& name = "COM1",
                            const std::string& device = "/dev/pts/9")
    {
        AppendInterfaceDescription(bytes_, linkType, name, device);
        blockEnds_.push_back(bytes_.size());
        current_ = interfaces_++;
        return current_;
    }
    Capture& In(const Bytes& wire, std::uint32_t errors = 0, int afterMs = 10)
    {
        return Frame(wire, EPB_FLAG_INBOUND | errors, afterMs);
    }
    Capture& Out(const Bytes& wire, std::uint32_t errors = 0, int afterMs = 10)
    {
        return Frame(wire, EPB_FLAG_OUTBOUND | errors, afterMs);
    }
    Capture& Frame(const Bytes& wire, std::uint32_t flags, int afterMs)
    {
        now_ += static_cast<std::uint64_t>(afterMs) * 1000;
        AppendEnhancedPacket(bytes_, current_, now_, wire.data(), wire.size(), flags);
        blockEnds_.push_back(bytes_.size());
        return *this;
    }
    // The terminal's context as kvterm records it, on an interface of its own made the
    // first time: modes and the last Numbering Information. The next frame goes on the
    // interface it went on before.
    Capture& Context(int operatingMode, int protocolMode, int debugMode, const Bytes& numbering = {})
    {
        if (contextInterface_ < 0) {
            AppendInterfaceDescription(bytes_, LINKTYPE_USER3, "context", "");
            blockEnds_.push_back(bytes_.size());
            contextInterface_ = static_cast<int>(interfaces_++);
        }
        Bytes data = {'K', 'V', 'C', 'X', 1, std::uint8_t(operatingMode), std::uint8_t(protocolMode),
                      std::uint8_t(debugMode), std::uint8_t(numbering.size())};
        data.insert(data.end(), numbering.begin(), numbering.end());
        AppendEnhancedPacket(bytes_, static_cast<std::uint32_t>(contextInterface_), now_, data.data(), data.size(), 0,
                             "kvterm context");
        blockEnds_.push_back(bytes_.size());
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }
    // The offset after each block, in order.
    const std::vector<std::size_t>& blockEnds() const { return blockEnds_; }

private:
    Bytes bytes_;
    std::vector<std::size_t> blockEnds_;
    std::uint64_t now_;
    std::uint32_t interfaces_ = 0;
    std::uint32_t current_ = 0;
    int contextInterface_ = -1;
};

} // namespace capture_test
