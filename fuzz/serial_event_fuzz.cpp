// Good frames of either protocol among noise, corrupt and cut-off frames, cut into chunks of
// 1 to 4096 bytes, each chunk one data-available event through ApdComPort1TriggerAvail on
// virtual time. Every good frame must be handed on exactly once, whole and in order.
//
// The noise is such that a sound receiver finds every good frame after it: for MAP27 it
// never holds SYN DLE STX, and a cut-off frame is closed by DLE and a byte that is no
// ETX; for SUP it holds only bytes that no length byte can be, and a cut-off frame is
// followed by a silence past the inter-byte time-out. Frames handed on are read back from
// the trace (MAP27, link layer left in LINK_LOST so nothing else happens) or from the hex
// line of each delivery (SUP, LINK_DIRECT, operating mode 2 so nothing is decoded).
//
// Input: byte 0 bit 0 the protocol (1 SUP); then items from the front, chunk sizes from
// the back.
#include "shell/CoreState.h"
#include "FuzzCheck.h"
#include "VirtualClock.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "platform/Views.h"
#include "shell/MainForm.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

FUZZ_CHECKER void Check(bool ok)
{
    if (!ok) std::abort();
}

// The port of one event at a time: GetChar reads the chunk announced, nothing is copied.
class ChunkPort final : public ISerialPort {
public:
    void SetComNumber(int n) override { com_ = n; }
    int ComNumber() const override { return com_; }
    void SetAutoOpen(bool) override {}
    void SetOpen(bool open) override { open_ = open; }
    bool IsOpen() const override { return open_; }
    std::uint8_t GetChar() override
    {
        Check(next_ < end_); // the handler reads no more than was announced
        return *next_++;
    }
    void PutChar(std::uint8_t) override {}
    void SetDataAvailableHandler(std::function<void(int count)> handler) override { dataAvailable_ = std::move(handler); }
    void SetLostHandler(std::function<void(const std::string&)>) override {}
    // The data-available event for the bytes from..to.
    void Arrive(const std::uint8_t* from, const std::uint8_t* to)
    {
        next_ = from;
        end_ = to;
        Check(static_cast<bool>(dataAvailable_)); // the serial module listens from its creation
        dataAvailable_(static_cast<int>(to - from));
    }
    bool AllRead() const { return next_ == end_; }

private:
    int com_ = 0;
    bool open_ = false;
    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::function<void(int count)> dataAvailable_;
};

struct LineTap final : IRxList, IMonitorView {
    void AddLine(std::string_view text) override { lines.emplace_back(text); }
    void SetLinkState(std::string_view) override {}
    std::vector<std::string> lines;
};

// The hex pairs of a trace or receive-list line; blanks and the sent marker are skipped.
FUZZ_CHECKER Bytes FromHexLine(std::string_view line)
{
    Bytes out;
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == ' ' || line[i] == 'T') continue;
        out.push_back(static_cast<std::uint8_t>(value(line[i]) * 16 + value(line[i + 1])));
        ++i;
    }
    return out;
}

struct Stream {
    bool sup = false;
    Bytes bytes;
    std::vector<std::size_t> gaps; // offsets after which the line falls silent past the time-out
    std::vector<Bytes> good;

    FUZZ_CHECKER Bytes Framed(const Bytes& data) const
    {
        Bytes out(7 + 2 * data.size());
        out.resize(sup ? BuildSupFrame(data.data(), data.size(), out.data())
                       : BuildMap27Frame(data.data(), data.size(), out.data()));
        return out;
    }
    FUZZ_CHECKER void Append(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    FUZZ_CHECKER void Good(const Bytes& data)
    {
        Append(Framed(data));
        good.push_back(data);
    }
    FUZZ_CHECKER void Noise(std::uint8_t b)
    {
        if (sup) {
            // Bytes a hunting SUP receiver passes over: no length byte of 2..247.
            if (b >= SUP_MIN_LENGTH && b <= SUP_MAX_LENGTH) b = static_cast<std::uint8_t>(0xF8 | (b & 7));
        } else {
            const std::size_t n = bytes.size();
            if (b == STX && n >= 2 && bytes[n - 2] == SYN && bytes[n - 1] == DLE) b = 0x00;
        }
        bytes.push_back(b);
    }
    // A frame that fails its check: a check byte changed.
    FUZZ_CHECKER void Corrupt(const Bytes& data, std::uint8_t flip)
    {
        Bytes f = Framed(data);
        f.back() ^= static_cast<std::uint8_t>(flip | 1);
        Append(f);
    }
    // A frame cut off inside its data, then what brings the receiver back to the hunt.
    FUZZ_CHECKER void CutOff(const Bytes& data, std::size_t at)
    {
        Bytes f = Framed(data);
        if (sup) {
            f.resize(1 + at % (f.size() - 1)); // at least the length byte, never the checksum
            Append(f);
            gaps.push_back(bytes.size());
        } else {
            f.resize(3 + at % (f.size() - 6)); // SYN DLE STX and part of the data, no DLE ETX
            Append(f);
            Append({DLE, 0x00, DLE, 0x00});
        }
    }
};

struct Input {
    const std::uint8_t* front;
    const std::uint8_t* back;
    FUZZ_CHECKER std::uint8_t Byte() { return front < back ? *front++ : 0; }
    FUZZ_CHECKER std::uint8_t Last() { return front < back ? *--back : 0; }
    FUZZ_CHECKER bool Done() const { return front >= back; }
};

constexpr std::size_t CHUNK_SIZES[] = {1, 2, 3, 7, 16, 64, 255, 256, 1000, 1023, 1024, 1025, 2048, 4096};
// Four events of the largest size; more only slows the search.
constexpr std::size_t MAX_STREAM = 4 * 4096;

// The harness is not traced; the receivers, the handler and the link step are.
FUZZ_CHECKER void RunInput(const std::uint8_t* data, std::size_t size)
{
    Input in{data, data + size};
    Stream s;
    s.sup = (in.Byte() & 1) != 0;
    const std::size_t maxData = s.sup ? SUP_MAX_LENGTH - 1 : MAX_FRAME_DATA;

    Bytes last = {0x01};
    auto frameData = [&](std::size_t n) {
        Bytes d(std::clamp<std::size_t>(n, 1, maxData));
        for (std::size_t k = 0; k < d.size(); ++k) d[k] = k < 8 ? in.Byte() : static_cast<std::uint8_t>(d[k - 8] * 5 + k);
        // A SUP message of the one byte FF is the reset indication and is not handed on as a message.
        if (s.sup && d.size() == 1 && d[0] == 0xFF) d[0] = 0xFE;
        return d;
    };
    while (!in.Done() && s.bytes.size() < MAX_STREAM) {
        const std::uint8_t code = in.Byte();
        switch (code % 8) {
        case 0:
        case 1:
            last = frameData(code >> 3); // short frames: 1..31 bytes
            s.Good(last);
            break;
        case 2:
            last = frameData(in.Byte());
            s.Good(last);
            break;
        case 3: // the last good frame again, often: fills the ring within one event
            for (int k = 0, n = 1 + (code >> 3) * 8; k < n && s.bytes.size() < MAX_STREAM; ++k) s.Good(last);
            break;
        case 4:
            for (int k = 0, n = 1 + (code >> 3); k < n; ++k) s.Noise(in.Byte());
            break;
        case 5:
            s.Corrupt(frameData(in.Byte()), in.Byte());
            break;
        case 6:
            s.CutOff(frameData(in.Byte()), in.Byte());
            break;
        case 7:
            if (!s.sup) { // a SUP frame is only noise to the MAP27 receiver
                const Bytes foreign = frameData(in.Byte());
                Bytes f(foreign.size() + 2);
                f.resize(BuildSupFrame(foreign.data(), foreign.size(), f.data()));
                for (std::uint8_t b : f) s.Noise(b);
            }
            break;
        }
    }

    {
        VirtualClock clock;
        VirtualTimer establish(clock), retry(clock), activity(clock);
        ChunkPort port;
        TCOM_LVL0_Serial serial(establish, retry, activity, port);
        LineTap tap;
        ViewSet views;
        if (s.sup) views.pmrRxList = &tap;
        else views.monitor = &tap;
        InstallViews(views);
        DebugMode = 1;
        OperatingMode = 2;
        if (s.sup) {
            SettingsRecord.ProtocolSetting = PROTOCOL_SUP;
            StartComms();
            LinkReset();
            Check(LinkState == LINK_DIRECT);
        } else {
            port.SetOpen(true); // LINK_LOST: every frame is traced and left alone
        }

        std::size_t at = 0, gap = 0;
        while (at < s.bytes.size()) {
            std::size_t end = std::min(s.bytes.size(), at + CHUNK_SIZES[in.Last() % std::size(CHUNK_SIZES)]);
            const bool silence = gap < s.gaps.size() && s.gaps[gap] <= end;
            if (silence) end = s.gaps[gap++];
            port.Arrive(s.bytes.data() + at, s.bytes.data() + end);
            Check(port.AllRead());
            at = end;
            // Within the time-out between events, unless the line falls silent here.
            clock.Advance(silence ? 2 * SUP_BYTE_TIMEOUT_MS : in.Last() % SUP_BYTE_TIMEOUT_MS);
        }
        clock.Advance(2 * SUP_BYTE_TIMEOUT_MS);

        std::vector<Bytes> handedOn;
        for (const std::string& line : tap.lines) handedOn.push_back(FromHexLine(line));
        Check(handedOn == s.good);
        InstallViews({});
    }
}

} // namespace

// Every event allocates a little in the harness; a small quarantine keeps the resident
// size well below the runs' limit while use-after-free is still caught for recent frees.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ResetCoreState();
    if (size >= 1) RunInput(data, size);
    return 0;
}
