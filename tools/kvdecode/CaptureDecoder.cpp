#include "CaptureDecoder.h"

#include "capture/Pcapng.h"
#include "capture/RecordingContext.h"
#include "decode/Rxfunc_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "link/FrameCodec.h"
#include "platform/Timer.h"
#include "shell/HeadlessSession.h"
#include "trunk/Txfunc_unit.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Hex2(int v)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", v & 0xFF);
    return text;
}

// A MAP27 frame taken apart: data undoubled, FCS checked.
struct Map27Frame {
    bool framed = false; // SYN DLE STX ... DLE ETX and two FCS bytes, nothing after
    bool fcsGood = false;
    Bytes data;
};

Map27Frame Unframe(const std::uint8_t* wire, std::size_t n)
{
    Map27Frame f;
    if (n < 3 || wire[0] != SYN || wire[1] != DLE || wire[2] != STX) return f;
    std::size_t i = 3;
    while (i < n) {
        const std::uint8_t b = wire[i++];
        if (b != DLE) {
            f.data.push_back(b);
            continue;
        }
        if (i >= n) return f;
        const std::uint8_t next = wire[i++];
        if (next == DLE) {
            f.data.push_back(DLE);
        } else if (next == ETX) {
            if (n - i != 2) return f;
            Bytes covered = f.data;
            covered.push_back(DLE);
            covered.push_back(ETX);
            const std::uint16_t fcs = Crc16Usb(covered.data(), covered.size());
            f.framed = true;
            f.fcsGood = wire[i] == (fcs & 0xFF) && wire[i + 1] == (fcs >> 8);
            return f;
        } else {
            return f;
        }
    }
    return f;
}

bool Outbound(std::uint32_t flags) { return (flags & EPB_FLAG_DIRECTION_MASK) == EPB_FLAG_OUTBOUND; }

// The terminal's messages are named as its command table names them, the radio's as the
// decoder does.
std::string Map27MessageName(std::uint8_t type, bool outbound)
{
    if (!outbound) return LabelFor(Map27TypeLabels(), type);
    for (const TxCommand& command : TxCommandTable)
        if (command.Code == type) return command.Name;
    return Map27TypeLabels().unknown;
}

// Why the terminal took nothing from a recorded frame, as the summary says it; empty when it
// took the frame. The recorder's verdict, and a record that is not exactly one frame.
std::string Map27Rejection(const Map27Frame& f, std::uint32_t flags)
{
    if (!f.framed || (flags & EPB_FLAG_TOO_SHORT)) return " rejected (incomplete frame)";
    if (!f.fcsGood || (flags & EPB_FLAG_CRC_ERROR)) return " rejected (bad FCS)";
    if ((flags & EPB_FLAG_TOO_LONG) || f.data.size() > static_cast<std::size_t>(MAX_FRAME_DATA))
        return " rejected (too long)";
    return {};
}

std::string SupRejection(const std::uint8_t* wire, std::size_t n, std::uint32_t flags)
{
    const std::size_t length = n > 0 ? wire[0] : 0;
    bool checksumGood = false;
    if (length >= 1 && n == length + 1) {
        unsigned sum = static_cast<unsigned>(length);
        for (std::size_t i = 1; i < length; ++i) sum += wire[i];
        checksumGood = (sum & 0xFF) == wire[length];
    }
    if (n == 0 || (flags & EPB_FLAG_TOO_SHORT) || n < length + 1) return " rejected (incomplete frame)";
    if (!checksumGood || (flags & EPB_FLAG_CRC_ERROR)) return " rejected (bad checksum)";
    if (flags & EPB_FLAG_TOO_LONG) return " rejected (too long)";
    return {};
}

std::string Map27Summary(const std::uint8_t* wire, std::size_t n, std::uint32_t flags)
{
    const Map27Frame f = Unframe(wire, n);
    std::string s;
    const Bytes& d = f.data;
    if (d.empty()) {
        s = "frame without link message";
    } else if (d[0] == LINK_MSG_LR && d.size() >= 4) {
        s = "LR param1=" + std::to_string(d[1]) + " param2=" + std::to_string(d[2]) + " param3=" + std::to_string(d[3]);
    } else if (d[0] == LINK_MSG_LA && d.size() >= 3) {
        s = "LA N(R)=" + std::to_string(d[1]) + " credit=" + std::to_string(d[2]);
    } else if (d[0] == LINK_MSG_LT && d.size() >= 4) {
        // After N(S): AR, the acknowledgement request, and a reserved byte, named only when set.
        s = "LT N(S)=" + std::to_string(d[1]) + " AR=" + std::to_string(d[2]);
        if (d[3] != 0) s += " reserved=" + std::to_string(d[3]);
        if (d.size() > 4) s += ": " + Map27MessageName(d[4], Outbound(flags));
    } else {
        s = "link message " + Hex2(d[0]);
    }
    return s + Map27Rejection(f, flags);
}

std::string SupSummary(const std::uint8_t* wire, std::size_t n, std::uint32_t flags)
{
    if (n == 0) return "SUP empty frame rejected (incomplete frame)";
    const std::size_t length = wire[0];
    std::string s = "SUP L=" + std::to_string(length);
    // Message bytes: leading byte, type, the rest.
    const std::size_t available = n > 1 ? n - 1 : 0;
    const std::size_t messageBytes = std::min(length > 0 ? length - 1 : 0, available);
    if (messageBytes >= 2) {
        const std::uint8_t type = wire[2];
        if (Outbound(flags)) {
            // The decoder's names are for the radio's messages only.
            s += ": type " + Hex2(type);
        } else {
            s += std::string(": ") + LabelFor(SupTypeLabels(), type);
            if (type == 0xB4 && messageBytes >= 5) s += std::string(", ") + LabelFor(SupFormatLabels(), wire[5]);
        }
    }
    return s + SupRejection(wire, n, flags);
}

// The recorded bytes, handed out as a port's waiting bytes as its data-available event
// announces them; what the link layer sends goes nowhere.
class ReplayPort final : public ISerialPort {
public:
    void Arrive(const Bytes& bytes)
    {
        pending_.assign(bytes.begin(), bytes.end());
        if (open_ && onData_) onData_(static_cast<int>(bytes.size()));
    }
    void SetComNumber(int comNumber) override { com_ = comNumber; }
    int ComNumber() const override { return com_; }
    void SetAutoOpen(bool) override {}
    void SetOpen(bool open) override { open_ = open; }
    bool IsOpen() const override { return open_; }
    std::uint8_t GetChar() override
    {
        if (pending_.empty()) return 0;
        const std::uint8_t b = pending_.front();
        pending_.pop_front();
        return b;
    }
    void PutChar(std::uint8_t) override {}
    void SetDataAvailableHandler(std::function<void(int)> handler) override { onData_ = std::move(handler); }
    void SetLostHandler(std::function<void(const std::string&)>) override {}

private:
    std::deque<std::uint8_t> pending_;
    std::function<void(int)> onData_;
    int com_ = 1;
    bool open_ = false;
};

const char* ProtocolName(std::uint16_t linkType)
{
    if (linkType == LINKTYPE_USER0) return "MAP27";
    if (linkType == LINKTYPE_USER1) return "SUP";
    if (linkType == LINKTYPE_USER3) return "context";
    return "unknown link type";
}

// Runs the terminal's receive side over the capture through the headless session, one
// protocol at a time, as the program runs after Start or Setup: the protocol and the usual
// mode with it (or the recording context's), debug mode on. The receive-list lines and grid
// rows it reports go under the frame that brought them.
class Replayer final : public IHeadlessEvents {
public:
    Replayer(const DecodeOptions& options, std::vector<std::string>& out)
        : options_(options), out_(out), session_(port_, establish_, retry_, activity_, detect_, *this)
    {
    }

    void RxLine(HeadlessTerminal, std::string_view text) override
    {
        out_.push_back(std::string(DECODE_INDENT, ' ') + "> " + std::string(text));
    }
    void GridShown(HeadlessTerminal, const std::vector<HeadlessGridRow>& rows) override
    {
        // The rows of a context's Numbering Information are no message's of the recording.
        if (!options_.grid || learning_) return;
        for (const HeadlessGridRow& row : rows)
            out_.push_back(std::string(DECODE_INDENT, ' ') + "| " + row.value + "  " + row.meaning);
    }
    void Delivered(const std::uint8_t* message) override
    {
        const int header = protocol_ == PROTOCOL_MAP27 ? 1 + LT_HEADER : 1;
        if (message[0] < header) return;
        if (options_.delivered)
            options_.delivered->push_back(
                {timestampUs_, protocol_ == PROTOCOL_SUP, Bytes(message + header, message + 1 + message[0])});
    }
    void UnitNumbersWithoutNumbering() override
    {
        if (options_.warnings) options_.warnings->push_back(NoNumberingWarning(timestampUs_));
    }

    void Frame(const PcapngInterface& itf, const PcapngPacket& p)
    {
        const bool inbound = (p.flags & EPB_FLAG_DIRECTION_MASK) == EPB_FLAG_INBOUND;
        const bool outbound = (p.flags & EPB_FLAG_DIRECTION_MASK) == EPB_FLAG_OUTBOUND;
        out_.push_back(TimeOfDay(p.timestampUs) + "  " + (inbound ? "in " : outbound ? "out" : "?  ") + "  " +
                       LinkSummary(itf.linkType, p.data.data(), p.data.size(), p.flags));
        if (itf.linkType != LINKTYPE_USER0 && itf.linkType != LINKTYPE_USER1) return;
        const int protocol = itf.linkType == LINKTYPE_USER1 ? PROTOCOL_SUP : PROTOCOL_MAP27;
        if (protocol != protocol_) Start(protocol);
        const Map27Frame f = protocol == PROTOCOL_MAP27 ? Unframe(p.data.data(), p.data.size()) : Map27Frame{};
        const bool good = f.framed && f.fcsGood && !f.data.empty();
        if (good && f.data[0] == LINK_MSG_LR) linkKnown_ = true;
        if (inbound) {
            // A recording started while the link was up: take the radio's first LT as in sequence.
            if (protocol == PROTOCOL_MAP27 && !linkKnown_ && good && f.data[0] == LINK_MSG_LT && f.data.size() >= 2) {
                session_.JoinEstablishedLink(f.data[1]);
                linkKnown_ = true;
            }
            // The radio's LAs answer the terminal's LTs, whose send state is not replayed
            // here; an LA the terminal took as wrong made it reset, and its LR shows that.
            if (protocol == PROTOCOL_MAP27 && good && f.data[0] == LINK_MSG_LA && LinkState == LINK_ESTABLISHED) return;
            // A frame the terminal threw away gave it nothing, whatever its bytes would give
            // now; a damaged file's record may even hold frames the terminal never saw.
            const bool taken = protocol == PROTOCOL_MAP27 ? Map27Rejection(f, p.flags).empty()
                                                          : SupRejection(p.data.data(), p.data.size(), p.flags).empty();
            if (!taken) return;
            timestampUs_ = p.timestampUs;
            port_.Arrive(p.data);
            // Each record is one frame as the receiver saw it; whatever it left half-read is gone.
            session_.DropPartialFrame();
        } else if (outbound && good && f.data[0] == LINK_MSG_LR && LinkState == LINK_ESTABLISHED) {
            // The terminal left an established link for a reason the radio's frames do not
            // show (retries or keep-alives exhausted): it reset the link.
            session_.ResetLink();
        }
    }

    // The terminal's state when the recording began or its modes changed.
    void Context(const RecordingContext& context, std::uint64_t timeUs)
    {
        out_.push_back("# context: " + DescribeRecordingContext(context));
        context_ = context.modes;
        haveContext_ = true;
        if (protocol_ == context.modes.protocolMode) session_.SetOperatingMode(context.modes.operatingMode);
        const std::vector<std::uint8_t>& ni = context.numbering;
        const bool known = LastNumberingInformation.length == static_cast<int>(ni.size()) &&
                           std::equal(ni.begin(), ni.end(), LastNumberingInformation.body);
        if (ni.empty() || known) return;
        // Learnt as the terminal learnt it; it adds no receive-list line.
        learning_ = true;
        session_.DecodeMap27(ni.data(), static_cast<int>(ni.size()));
        learning_ = false;
        if (options_.delivered) options_.delivered->push_back({timeUs, false, ni, true});
    }

private:
    void Start(int protocol)
    {
        protocol_ = protocol;
        HeadlessSetup setup;
        setup.protocol = protocol;
        // The recorded mode where the context gives it for this protocol, else the usual one.
        setup.mode = haveContext_ && context_.protocolMode == protocol ? context_.operatingMode
                     : protocol == PROTOCOL_SUP                         ? 1
                                                                        : 0;
        setup.debug = true;
        session_.ApplySetup(setup);
        linkKnown_ = false;
    }

    DecodeOptions options_;
    std::vector<std::string>& out_;
    ReplayPort port_;
    StillTimer establish_, retry_, activity_, detect_; // time does not pass offline
    THeadlessSession session_;
    int protocol_ = -1;
    bool linkKnown_ = false;
    std::uint64_t timestampUs_ = 0;
    RecordingModes context_;
    bool haveContext_ = false;
    bool learning_ = false;
};

// True for a packet of the recording's context, which it then gives.
bool ContextOf(const PcapngFile& file, const PcapngPacket& p, RecordingContext& context)
{
    return file.interfaces[p.interfaceId].linkType == LINKTYPE_USER3 &&
           ParseRecordingContext(p.data.data(), p.data.size(), context);
}

} // namespace

std::string NoNumberingWarning(std::uint64_t firstUs)
{
    return "warning: unit numbers are shown without the radio's numbering (no Numbering Information before the "
           "message at " +
           TimeOfDay(firstUs) + ")";
}

std::vector<std::string> ReceiveListLines(const std::vector<std::string>& decoded)
{
    const std::string marker = std::string(DECODE_INDENT, ' ') + "> ";
    std::vector<std::string> out;
    for (const std::string& line : decoded)
        if (line.rfind(marker, 0) == 0) out.push_back(line.substr(marker.size()));
    return out;
}

std::string DateOf(std::uint64_t us)
{
    const std::chrono::sys_days day{std::chrono::days{static_cast<std::int64_t>(us / 86'400'000'000ull)}};
    const std::chrono::year_month_day date{day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string TimeOfDay(std::uint64_t us)
{
    const std::uint64_t seconds = us / 1000000;
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%06u", static_cast<unsigned>(seconds / 3600 % 24),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60),
                  static_cast<unsigned>(us % 1000000));
    return text;
}

std::string LinkSummary(std::uint16_t linkType, const std::uint8_t* wire, std::size_t n, std::uint32_t flags)
{
    if (linkType == LINKTYPE_USER0) return Map27Summary(wire, n, flags);
    if (linkType == LINKTYPE_USER1) return SupSummary(wire, n, flags);
    return "frame of link type " + std::to_string(linkType) + ", not decoded";
}

bool DecodeCapture(const std::uint8_t* data, std::size_t n, const DecodeOptions& options,
                   std::vector<std::string>& lines, std::string& error)
{
    PcapngFile file;
    // A file cut short (a crash, a full disk, a pulled stick) still gives every block before
    // the cut; the reason comes after them, as tshark gives it.
    const bool whole = ReadPcapng(data, n, file, error);
    if (file.sections == 0) return false;
    // The frames on the line: the contexts are none.
    std::size_t frames = 0;
    const PcapngPacket* first = nullptr;
    for (const PcapngPacket& p : file.packets) {
        RecordingContext context;
        if (ContextOf(file, p, context)) continue;
        if (!first) first = &p;
        ++frames;
    }
    std::string head = "# " + (file.userAppl.empty() ? std::string("capture") : file.userAppl) + ", " +
                       std::to_string(frames) + " frames";
    if (first) head += " from " + DateOf(first->timestampUs) + " UTC";
    lines.push_back(head);
    {
        Replayer replayer(options, lines);
        std::int64_t lastInterface = -1;
        for (std::size_t i = 0; i < file.packets.size(); ++i) {
            const PcapngPacket& p = file.packets[i];
            const PcapngInterface& itf = file.interfaces[p.interfaceId];
            RecordingContext context;
            if (ContextOf(file, p, context)) {
                replayer.Context(context, p.timestampUs);
                continue;
            }
            if (p.interfaceId != lastInterface) {
                lines.push_back("# " + (itf.name.empty() ? std::string("(unnamed)") : itf.name) +
                                (itf.description.empty() ? "" : " " + itf.description) + ", " +
                                ProtocolName(itf.linkType));
                lastInterface = p.interfaceId;
            }
            replayer.Frame(itf, p);
        }
    }
    return whole;
}
