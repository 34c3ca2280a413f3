#include "Radio.h"

#include "link/FrameCodec.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <sys/time.h>

namespace {

// The MAP27 receiver refuses frames longer than a NetMessage can carry, doubled DLEs removed.
constexpr std::size_t MAX_FRAME_DATA = 255;
// SUP: a pause longer than this inside a frame abandons it, as in the terminal.
constexpr int SUP_INTER_BYTE_MS = 50;
// The time and position of the known example: 17:38:53, 037.50.395, 145.58.682.
constexpr std::uint8_t EXAMPLE_POSITION[11] = {0x17, 0x38, 0x53, 0x03, 0x75, 0x03,
                                               0x95, 0x14, 0x55, 0x86, 0x82};

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Splits off the first blank-separated word; rest keeps its inner blanks.
std::string_view NextWord(std::string_view& rest)
{
    rest = Trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
    std::string_view word = rest.substr(0, end);
    rest = Trim(rest.substr(end));
    return word;
}

// The script pauses that wait for the line rather than for time.
bool IsPause(std::string_view verb)
{
    return verb == "await-link" || verb == "await-frame" || verb == "await-numbering";
}

// Decimal, or hexadecimal with 0x.
bool ParseInt(std::string_view s, long& value)
{
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    return ec == std::errc() && ptr == s.data() + s.size();
}

bool ParseByte(std::string_view s, std::uint8_t& out)
{
    long v = 0;
    if (!ParseInt(s, v) || v < 0 || v > 255) return false;
    out = static_cast<std::uint8_t>(v);
    return true;
}

// Hex digit pairs, blanks allowed between pairs and inside ("0E 01", "0E01").
bool ParseHex(std::string_view s, Bytes& out)
{
    std::string digits;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        digits.push_back(c);
    }
    if (digits.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return true;
}

void Append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Eight characters, blank padded, as a job field.
void AppendJob(Bytes& out, std::string_view job)
{
    for (std::size_t i = 0; i < 8; ++i) out.push_back(i < job.size() ? job[i] : ' ');
}

// Optional eleven BCD bytes of time and position; the example when none are given.
bool AppendPosition(Bytes& out, std::string_view hex)
{
    if (Trim(hex).empty()) {
        out.insert(out.end(), std::begin(EXAMPLE_POSITION), std::end(EXAMPLE_POSITION));
        return true;
    }
    Bytes given;
    if (!ParseHex(hex, given) || given.size() != 11) return false;
    out.insert(out.end(), given.begin(), given.end());
    return true;
}

std::string LinkDescription(const Bytes& f)
{
    if (f.empty()) return "empty";
    char buf[64];
    switch (f[0]) {
    case 0x01:
        std::snprintf(buf, sizeof buf, "LR p1=%d p2=%d", f.size() > 1 ? f[1] : 0, f.size() > 2 ? f[2] : 0);
        return buf;
    case 0x02:
        std::snprintf(buf, sizeof buf, "LA nr=%d credit=%d", f.size() > 1 ? f[1] : 0, f.size() > 2 ? f[2] : 0);
        return buf;
    case 0x04:
        std::snprintf(buf, sizeof buf, "LT ns=%d", f.size() > 1 ? f[1] : 0);
        return buf;
    default:
        std::snprintf(buf, sizeof buf, "type 0x%02X", f[0]);
        return buf;
    }
}

} // namespace

void FrameLog::Line(std::string_view tag, std::string_view text)
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    const std::time_t secs = tv.tv_sec;
    gmtime_r(&secs, &tm);
    std::fprintf(out_, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ %.*s %.*s\n", tm.tm_year + 1900, tm.tm_mon + 1,
                 tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                 static_cast<int>(tv.tv_usec / 1000), static_cast<int>(tag.size()), tag.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(out_);
}

std::string FrameLog::Hex(const std::uint8_t* data, std::size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s.push_back(' ');
        s.push_back(digits[data[i] >> 4]);
        s.push_back(digits[data[i] & 0x0F]);
    }
    return s;
}

Radio::Radio(const RadioOptions& options, FrameLog& log, Writer write)
    : options_(options), log_(log), write_(std::move(write)), param1_(options.linkParam1),
      param2_(options.linkParam2)
{
}

// ---- receiving ----

void Radio::OnBytes(const std::uint8_t* data, std::size_t n, std::int64_t now)
{
    now_ = now;
    for (std::size_t i = 0; i < n; ++i) {
        if (options_.pmr) ReceiveSup(data[i]);
        else ReceiveMap27(data[i]);
    }
}

void Radio::ReceiveMap27(std::uint8_t b)
{
    switch (rxState_) {
    case RxState::Hunt:
        if (b == SYN) rxState_ = RxState::Syn;
        break;
    case RxState::Syn:
        rxState_ = b == DLE ? RxState::SynDle : b == SYN ? RxState::Syn : RxState::Hunt;
        break;
    case RxState::SynDle:
        if (b == STX) {
            rxData_.clear();
            rxState_ = RxState::Data;
        } else {
            rxState_ = b == SYN ? RxState::Syn : RxState::Hunt;
        }
        break;
    case RxState::Data:
        if (b == DLE) {
            rxState_ = RxState::DataDle;
        } else if (rxData_.size() < MAX_FRAME_DATA) {
            rxData_.push_back(b);
        } else {
            log_.Line("rx", "overlong frame abandoned");
            rxState_ = RxState::Hunt;
        }
        break;
    case RxState::DataDle:
        if (b == DLE && rxData_.size() < MAX_FRAME_DATA) {
            rxData_.push_back(b);
            rxState_ = RxState::Data;
        } else if (b == ETX) {
            rxState_ = RxState::Fcs1;
        } else {
            log_.Line("rx", "malformed frame abandoned | " + FrameLog::Hex(rxData_.data(), rxData_.size()));
            rxState_ = b == SYN ? RxState::Syn : RxState::Hunt;
        }
        break;
    case RxState::Fcs1:
        rxFcs1_ = b;
        rxState_ = RxState::Fcs2;
        break;
    case RxState::Fcs2: {
        rxState_ = RxState::Hunt;
        // The FCS covers the data as before doubling plus the closing DLE ETX.
        std::uint16_t crc = CRC16_USB_INIT;
        for (std::uint8_t d : rxData_) crc = Crc16UsbUpdate(crc, d);
        crc = Crc16UsbUpdate(crc, DLE);
        crc = Crc16UsbUpdate(crc, ETX);
        crc ^= CRC16_USB_XOROUT;
        if (rxFcs1_ != (crc & 0xFF) || b != (crc >> 8)) {
            log_.Line("rx", "bad FCS | " + FrameLog::Hex(rxData_.data(), rxData_.size()));
            break;
        }
        FrameReceived(rxData_);
        break;
    }
    }
}

void Radio::ReceiveSup(std::uint8_t b)
{
    if (rxState_ == RxState::Data && now_ - rxLastByte_ > SUP_INTER_BYTE_MS) {
        log_.Line("rx", "SUP frame abandoned after a pause | " + FrameLog::Hex(rxData_.data(), rxData_.size()));
        rxState_ = RxState::Hunt;
    }
    rxLastByte_ = now_;
    if (rxState_ != RxState::Data) {
        if (b < 2 || b > 247) return; // not a length byte the terminal would send
        rxExpected_ = static_cast<std::size_t>(b - 1);
        rxData_.clear();
        rxState_ = RxState::Data;
        return;
    }
    if (rxData_.size() < rxExpected_) {
        rxData_.push_back(b);
        return;
    }
    rxState_ = RxState::Hunt;
    std::uint8_t sum = static_cast<std::uint8_t>(rxExpected_ + 1);
    for (std::uint8_t d : rxData_) sum = static_cast<std::uint8_t>(sum + d);
    if (b != sum) {
        log_.Line("rx", "bad checksum | " + FrameLog::Hex(rxData_.data(), rxData_.size()));
        return;
    }
    FrameReceived(rxData_);
}

void Radio::FrameReceived(const Bytes& frame)
{
    ++framesReceived_;
    const std::string hex = FrameLog::Hex(frame.data(), frame.size());
    const std::string what = options_.pmr ? std::string("SUP") : LinkDescription(frame);
    if (options_.silent) {
        log_.Line("rx", what + " (silent, ignored) | " + hex);
        return;
    }
    log_.Line("rx", what + " | " + hex);
    if (options_.pmr) {
        log_.Line("msg-in", hex);
        if (options_.answer) SupAnswer(frame);
    } else {
        LinkFrame(frame);
    }
}

// ---- sending ----

void Radio::SendFrame(const Bytes& data, std::string_view what)
{
    std::uint8_t frame[MAP27_MAX_FRAME];
    std::size_t n = options_.pmr ? BuildSupFrame(data.data(), data.size(), frame)
                                 : BuildMap27Frame(data.data(), data.size(), frame);
    std::string line = std::string(what) + " | " + FrameLog::Hex(data.data(), data.size());
    if (n == 0) {
        log_.Line("tx", line + " (too long, not sent)");
        return;
    }
    if (options_.silent) {
        log_.Line("tx", line + " (silent, not sent)");
        return;
    }
    if (dropNext_ > 0) {
        --dropNext_;
        log_.Line("tx", line + " (dropped)");
        return;
    }
    if (corruptNext_ > 0) {
        --corruptNext_;
        frame[n - 1] ^= 0xFF; // the FCS high byte, or the SUP checksum
        line += " (check corrupted)";
    }
    log_.Line("tx", line);
    WireOut(frame, n);
}

void Radio::WireOut(const std::uint8_t* data, std::size_t n)
{
    if (options_.delayMs > 0) {
        delayed_.push_back({now_ + options_.delayMs, Bytes(data, data + n)});
        return;
    }
    if (write_) write_(data, n);
}

// ---- the radio side of the MAP27 link ----

void Radio::LinkFrame(const Bytes& f)
{
    if (f.empty()) return;
    switch (f[0]) {
    case 0x01: { // LR
        const int p = f.size() > 1 ? f[1] : 0;
        const int q = f.size() > 2 ? f[2] : 0;
        // The parameters only go down; with the table, equal offers in Wait complete the
        // establishment, otherwise only the terminal's LA does.
        const bool equal = p == param1_ && q == param2_;
        if (linkState_ == LinkState::Established) log_.Line("note", "link request while established: restarting");
        if (equal && linkState_ == LinkState::Wait && options_.linkStyle == LinkStyle::Table) {
            EnterEstablished();
            SendLinkAck();
            return;
        }
        if (options_.negotiate) {
            param1_ = std::min(param1_, p);
            param2_ = std::min(param2_, q);
        }
        if (linkState_ == LinkState::Established) SetAsideUnacked();
        linkState_ = LinkState::Wait;
        ResetSequence();
        SendLinkRequest();
        return;
    }
    case 0x02: { // LA
        if (f.size() < 3) return;
        const std::uint8_t nr = f[1];
        if (linkState_ == LinkState::Reset) {
            SendLinkRequest();
            return;
        }
        if (linkState_ == LinkState::Wait) {
            // The terminal took our LR as final; give it credit with our own LA.
            EnterEstablished();
            peerCredit_ = f[2];
            SendLinkAck();
            if (options_.creditStyle == CreditStyle::EveryAck) SendNewLt();
            else PumpLt();
            return;
        }
        peerCredit_ = f[2];
        Acknowledged(nr);
        if (options_.creditStyle == CreditStyle::EveryAck) SendNewLt();
        else PumpLt();
        return;
    }
    case 0x04: { // LT
        if (f.size() < 2) return;
        if (linkState_ != LinkState::Established) {
            log_.Line("note", "LT while the link is down: asking for a new link");
            SendLinkRequest();
            return;
        }
        const std::uint8_t ns = f[1];
        if (withhold_) {
            log_.Line("note", "LT withheld: neither taken nor acknowledged");
            return;
        }
        if (ns == recvSeq_) {
            ++recvSeq_;
            SendLinkAck();
            const Bytes message(f.begin() + std::min<std::size_t>(4, f.size()), f.end());
            log_.Line("msg-in", FrameLog::Hex(message.data(), message.size()));
            if (options_.answer) Map27Answer(message);
            if (++messagesTaken_ == options_.restartAfterMessages) RestartLink(1);
        } else if (static_cast<std::uint8_t>(ns + 1) == recvSeq_) {
            log_.Line("note", "repeated LT acknowledged again, not taken twice");
            SendLinkAck();
        } else {
            log_.Line("note", "LT out of sequence: restarting the link");
            GiveUpLink("out of sequence");
        }
        return;
    }
    default:
        log_.Line("note", "unknown link message ignored");
        return;
    }
}

void Radio::SendLinkRequest()
{
    const Bytes lr = {0x01, static_cast<std::uint8_t>(param1_), static_cast<std::uint8_t>(param2_), 0x01};
    SendFrame(lr, LinkDescription(lr));
}

void Radio::SendLinkAck()
{
    const Bytes la = {0x02, recvSeq_, static_cast<std::uint8_t>(options_.credit), 0x00};
    SendFrame(la, LinkDescription(la));
    keepAliveDue_ = options_.keepAliveMs > 0 ? now_ + options_.keepAliveMs : -1;
}

void Radio::ResetSequence()
{
    sendSeq_ = 1;
    recvSeq_ = 1;
    peerCredit_ = 0;
    unacked_.clear();
    retryDue_ = -1;
    keepAliveDue_ = -1;
}

void Radio::EnterEstablished()
{
    ResetSequence();
    linkState_ = LinkState::Established;
    log_.Line("note", "link established");
}

// Retries exhausted or the terminal lost count: start again with our configured offer.
void Radio::GiveUpLink(std::string_view why)
{
    log_.Line("note", std::string("link reset: ") + std::string(why));
    param1_ = options_.linkParam1;
    param2_ = options_.linkParam2;
    SetAsideUnacked();
    ResetSequence();
    linkState_ = LinkState::Wait;
    SendLinkRequest();
}

void Radio::SetAsideUnacked()
{
    if (unacked_.empty()) return;
    const char* fate = options_.resendUnacked ? "kept for the next link" : "dropped";
    for (const Bytes& lt : unacked_) {
        const std::size_t header = std::min<std::size_t>(4, lt.size());
        log_.Line("note", std::string("link down: unacknowledged LT ") + fate + " | " +
                              FrameLog::Hex(lt.data() + header, lt.size() - header));
    }
    if (options_.resendUnacked)
        for (auto lt = unacked_.rbegin(); lt != unacked_.rend(); ++lt)
            txQueue_.emplace_front(lt->begin() + std::min<std::ptrdiff_t>(4, static_cast<std::ptrdiff_t>(lt->size())), lt->end());
    unacked_.clear();
}

// The terminal's N(R): every LT before it is acknowledged.
void Radio::Acknowledged(std::uint8_t nr)
{
    const auto before = unacked_.size();
    const std::size_t acked = static_cast<std::uint8_t>(nr - (unacked_.empty() ? nr : unacked_.front()[1]));
    if (acked == 0 || acked > unacked_.size()) return;
    unacked_.erase(unacked_.begin(), unacked_.begin() + static_cast<std::ptrdiff_t>(acked));
    if (unacked_.empty()) {
        retryDue_ = -1;
    } else if (unacked_.size() < before) {
        retriesLeft_ = options_.retries;
        retryDue_ = now_ + options_.retryMs;
    }
}

void Radio::SendNewLt()
{
    if (linkState_ != LinkState::Established || txQueue_.empty()) return;
    Bytes lt = {0x04, sendSeq_, 0x01, 0x00};
    lt.insert(lt.end(), txQueue_.front().begin(), txQueue_.front().end());
    txQueue_.pop_front();
    SendFrame(lt, LinkDescription(lt));
    unacked_.push_back(lt);
    ++sendSeq_;
    if (peerCredit_ > 0) --peerCredit_;
    retriesLeft_ = options_.retries;
    retryDue_ = now_ + options_.retryMs;
    keepAliveDue_ = options_.keepAliveMs > 0 ? now_ + options_.keepAliveMs : -1;
}

// As far as the credit style allows; OneAtATime waits for the last LT's acknowledgement.
void Radio::PumpLt()
{
    if (linkState_ != LinkState::Established) return;
    if (options_.creditStyle == CreditStyle::OneAtATime && !unacked_.empty()) return;
    while (peerCredit_ > 0 && !txQueue_.empty()) {
        SendNewLt();
        if (options_.creditStyle == CreditStyle::OneAtATime) return;
    }
}

// ---- the radio above the link ----

void Radio::Send(Bytes message)
{
    log_.Line("msg-out", FrameLog::Hex(message.data(), message.size()));
    if (options_.pmr) {
        SendFrame(message, "SUP");
        return;
    }
    txQueue_.push_back(std::move(message));
    PumpLt();
}

void Radio::SendLater(Bytes message, int delayMs) { later_.push_back({now_ + delayMs, std::move(message)}); }

void Radio::Map27Answer(const Bytes& m)
{
    if (m.empty()) return;
    const std::uint8_t type = m[0];
    auto addressed = [&](std::uint8_t answer, std::uint8_t cause) {
        Bytes a = {answer, m.size() > 1 ? m[1] : std::uint8_t{0}, m.size() > 2 ? m[2] : std::uint8_t{0},
                   m.size() > 3 ? m[3] : std::uint8_t{0}, 0x00, cause};
        return a;
    };
    switch (type) {
    case 0xB0: { // radio interrogation
        const std::uint8_t what = m.size() > 1 ? m[1] : 0xFF;
        if (what == 0x01) {
            Bytes b = {0xB1};
            b.insert(b.end(), std::begin(options_.numbering), std::end(options_.numbering));
            Send(b);
            ++numberingSent_;
        } else if (what == 0x03) {
            Bytes b = {0xB2};
            b.insert(b.end(), std::begin(options_.condition), std::end(options_.condition));
            Send(b);
        } else {
            Send({0xB4, 0x02}); // facility not supported
        }
        return;
    }
    case 0x80: // status
    case 0x81: // SDM
    case 0x82: // EDM
        Send(addressed(0xC0, 0x00));
        return;
    case 0xA4: // voice/modem set-up
    case 0xA5:
        for (int i = 0; i < 3; ++i) callAddress_[i] = m.size() > std::size_t(i + 1) ? m[i + 1] : 0;
        Send(addressed(0xD4, 0x01));                               // called unit alerting
        SendLater(addressed(0xC4, 0x00), options_.progressDelayMs); // connected
        return;
    case 0xA3: // modem data of the call
        log_.Line("note", "modem data: " + std::string(m.begin() + 1, m.end()));
        return;
    case 0x86: // disconnect
        Send({0x86, callAddress_[0], callAddress_[1], callAddress_[2], 0x0B});
        return;
    case 0xA6: // cancel attempt
        Send(addressed(0xE0, 0x08));
        return;
    case 0x87: // diversion request, cancel
    case 0xA7:
        Send(addressed(0xC7, 0x00));
        return;
    case 0x01:
        Send({0x01, 0x00}); // test results: all passed
        return;
    case 0xB2: // radio control, volume, dialled string: taken silently
    case 0xB6:
    case 0xB7:
        return;
    case 0xB3:
        Send({0xB3, 0x00, 0x00, 0x00});
        return;
    default:
        Send({0xB4, 0x01}); // unrecognised message
        return;
    }
}

void Radio::SupAnswer(const Bytes& m)
{
    const std::uint8_t type = m.size() > 1 ? m[1] : 0x00;
    if (type == 0xB5) Send(options_.statusReport);
    else if (type == 0xB3) Send({0x00, 0xB2, 0x00}); // data sent, no retries
    else Send({0x00, 0xC7, 0x00});                   // bad command
}

// ---- time ----

void Radio::Tick(std::int64_t now)
{
    now_ = now;
    while (!delayed_.empty() && delayed_.front().due <= now_) {
        const Bytes bytes = std::move(delayed_.front().message);
        delayed_.pop_front();
        if (write_) write_(bytes.data(), bytes.size());
    }
    if (!options_.silent && !options_.pmr && linkState_ == LinkState::Established) {
        if (!unacked_.empty() && retryDue_ >= 0 && now_ >= retryDue_) {
            if (retriesLeft_ > 0) {
                --retriesLeft_;
                const Bytes newest = unacked_.back();
                SendFrame(newest, LinkDescription(newest) + " retransmission");
                retryDue_ = now_ + options_.retryMs;
            } else {
                GiveUpLink("LT never acknowledged");
            }
        }
        if (linkState_ == LinkState::Established && keepAliveDue_ >= 0 && now_ >= keepAliveDue_)
            SendLinkAck();
    }
    for (std::size_t i = 0; i < later_.size();) {
        if (later_[i].due <= now_) {
            Bytes m = std::move(later_[i].message);
            later_.erase(later_.begin() + static_cast<std::ptrdiff_t>(i));
            Send(std::move(m));
        } else {
            ++i;
        }
    }
    if (slowDue_ >= 0 && now_ >= slowDue_) {
        if (slowBytes_.empty()) {
            // One gap after the last byte, so a reader's time-out has passed too.
            slowDue_ = -1;
            log_.Line("tx", "slow frame done");
        } else {
            const std::uint8_t b = slowBytes_.front();
            slowBytes_.pop_front();
            if (!options_.silent) WireOut(&b, 1);
            slowDue_ = now_ + slowGapMs_;
        }
    }
    RunScript();
}

std::int64_t Radio::NextDeadline() const
{
    std::int64_t next = -1;
    auto take = [&](std::int64_t t) {
        if (t >= 0 && (next < 0 || t < next)) next = t;
    };
    if (!options_.silent && linkState_ == LinkState::Established) {
        if (!unacked_.empty()) take(retryDue_);
        take(keepAliveDue_);
    }
    for (const Timed& t : later_) take(t.due);
    if (!delayed_.empty()) take(delayed_.front().due);
    take(slowDue_);
    if (!script_.empty()) {
        if (scriptAwaitLink_ || scriptAwaitFrame_ || scriptAwaitNumbering_) take(now_ + 20);
        else take(scriptDue_);
    }
    return next;
}

// ---- commands ----

void Radio::LoadScript(std::vector<std::string> lines, std::int64_t now)
{
    now_ = now;
    for (std::string& l : lines) script_.push_back(std::move(l));
    scriptDue_ = now;
    RunScript();
}

void Radio::RunScript()
{
    while (!script_.empty()) {
        if (scriptAwaitLink_) {
            if (!LinkEstablished()) return;
            scriptAwaitLink_ = false;
        }
        if (scriptAwaitFrame_) {
            if (framesReceived_ == framesAtAwait_) return;
            scriptAwaitFrame_ = false;
        }
        if (scriptAwaitNumbering_) {
            if (numberingSent_ == numberingAtAwait_) return;
            scriptAwaitNumbering_ = false;
        }
        if (scriptDue_ > now_) return;
        const std::string line = script_.front();
        script_.pop_front();
        std::string_view rest = line;
        const std::string_view verb = NextWord(rest);
        if (verb == "wait") {
            long ms = 0;
            if (ParseInt(rest, ms) && ms >= 0) scriptDue_ = now_ + ms;
            else log_.Line("error", "script: wait needs milliseconds: " + line);
            continue;
        }
        if (verb == "await-link") {
            scriptAwaitLink_ = true;
            continue;
        }
        if (verb == "await-frame") {
            scriptAwaitFrame_ = true;
            framesAtAwait_ = framesReceived_;
            continue;
        }
        if (verb == "await-numbering") {
            scriptAwaitNumbering_ = true;
            numberingAtAwait_ = numberingSent_;
            continue;
        }
        const std::string error = Execute(line);
        if (!error.empty()) log_.Line("error", "script: " + error);
        if (quit_) return;
    }
}

std::vector<std::string> Radio::CheckScript(const RadioOptions& options, const std::vector<std::string>& lines)
{
    std::vector<std::string> errors;
    std::FILE* sink = std::fopen("/dev/null", "w");
    if (!sink) return {"cannot open /dev/null"};
    FrameLog quiet(sink);
    Radio scratch(options, quiet, Writer());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view rest = lines[i];
        const std::string_view verb = NextWord(rest);
        std::string error;
        long ms = 0;
        if (verb == "wait") {
            if (!ParseInt(rest, ms) || ms < 0) error = "wait needs milliseconds";
        } else if (!IsPause(verb)) {
            error = scratch.Execute(lines[i]);
        }
        if (!error.empty()) errors.push_back("line " + std::to_string(i + 1) + ": " + error);
    }
    std::fclose(sink);
    return errors;
}

std::string Radio::Command(std::string_view line, std::int64_t now)
{
    now_ = now;
    std::string_view rest = line;
    const std::string_view verb = NextWord(rest);
    if (verb == "wait" || IsPause(verb)) {
        // From stdin these queue behind any script, so a piped sequence keeps its order.
        if (script_.empty() && scriptDue_ < now_) scriptDue_ = now_;
        script_.emplace_back(line);
        RunScript();
        return {};
    }
    // Behind a pause still running, a command waits its turn too.
    if (!script_.empty() || scriptAwaitLink_ || scriptAwaitFrame_ || scriptAwaitNumbering_ || scriptDue_ > now_) {
        if (script_.empty() && scriptDue_ < now_) scriptDue_ = now_;
        script_.emplace_back(line);
        RunScript();
        return {};
    }
    return Execute(line);
}

std::string Radio::Execute(std::string_view line)
{
    std::string_view rest = Trim(line);
    if (rest.empty() || rest.front() == '#') return {};
    const std::string_view verb = NextWord(rest);
    log_.Line("cmd", line);
    long n = 0;
    auto count = [&]() { return ParseInt(rest, n) && n >= 0; };

    if (verb == "quit") {
        quit_ = true;
        return {};
    }
    if (verb == "silent") {
        options_.silent = true;
        return {};
    }
    if (verb == "talk") {
        options_.silent = false;
        if (!unacked_.empty()) retryDue_ = now_ + options_.retryMs;
        if (linkState_ == LinkState::Established && options_.keepAliveMs > 0)
            keepAliveDue_ = now_ + options_.keepAliveMs;
        return {};
    }
    if (verb == "corrupt" || verb == "drop") {
        if (!count()) return std::string(verb) + " needs a frame count";
        (verb == "corrupt" ? corruptNext_ : dropNext_) = static_cast<int>(n);
        return {};
    }
    if (verb == "withhold") {
        withhold_ = true;
        return {};
    }
    if (verb == "ack") {
        withhold_ = false;
        return {};
    }
    if (verb == "keepalive") {
        if (!count()) return "keepalive needs milliseconds (0 = none)";
        options_.keepAliveMs = static_cast<int>(n);
        keepAliveDue_ = (n > 0 && linkState_ == LinkState::Established) ? now_ + n : -1;
        return {};
    }
    if (verb == "noise") {
        if (!count() || n > 4096) return "noise needs a byte count up to 4096";
        Bytes junk;
        for (long i = 0; i < n; ++i) {
            noiseSeed_ = noiseSeed_ * 1103515245u + 12345u;
            std::uint8_t b = static_cast<std::uint8_t>(noiseSeed_ >> 16);
            if (b == SYN) b = 0x55; // noise that never opens a frame, so it cannot swallow the next one
            junk.push_back(b);
        }
        log_.Line("tx", "noise | " + FrameLog::Hex(junk.data(), junk.size()));
        if (!options_.silent) WireOut(junk.data(), junk.size());
        return {};
    }
    if (verb == "gap") {
        if (!count()) return "gap needs milliseconds";
        slowGapMs_ = static_cast<int>(n);
        return {};
    }
    if (verb == "lr") {
        if (!count() || n < 1 || n > 3) return "lr needs a count 1..3";
        RestartLink(static_cast<int>(n));
        return {};
    }
    if (verb == "unplug") {
        if (!count() || n < 1) return "unplug needs milliseconds";
        unplugMs_ = static_cast<int>(n);
        return {};
    }
    if (verb == "raw" || verb == "send" || verb == "slow") {
        Bytes bytes;
        if (!ParseHex(rest, bytes) || bytes.empty()) return std::string(verb) + " needs hex bytes";
        if (verb == "raw") {
            log_.Line("tx", "raw | " + FrameLog::Hex(bytes.data(), bytes.size()));
            if (!options_.silent) WireOut(bytes.data(), bytes.size());
        } else if (verb == "send") {
            Send(bytes);
        } else {
            std::uint8_t frame[MAP27_MAX_FRAME];
            const std::size_t len = options_.pmr ? BuildSupFrame(bytes.data(), bytes.size(), frame)
                                                 : BuildMap27Frame(bytes.data(), bytes.size(), frame);
            if (len == 0) return "slow: message too long";
            log_.Line("tx", "slow frame, " + std::to_string(slowGapMs_) + " ms between bytes | " +
                                FrameLog::Hex(bytes.data(), bytes.size()));
            slowBytes_.insert(slowBytes_.end(), frame, frame + len);
            if (slowDue_ < 0) slowDue_ = now_;
            Tick(now_);
        }
        return {};
    }
    Bytes message;
    const std::string error = options_.pmr ? SupTraffic(verb, rest, message) : Map27Traffic(verb, rest, message);
    if (!error.empty()) return error;
    Send(message);
    return {};
}

bool Radio::UnitToAddress(int unit, std::uint8_t& prefix, std::uint8_t& high, std::uint8_t& low) const
{
    const bool longUnits = (options_.numbering[3] & 0x80) != 0;
    const int first = longUnits ? 200 : 20;
    const int last = longUnits ? 899 : 89;
    if (unit < first || unit > last) return false;
    const int base = (options_.numbering[3] & 0x7F) * 256 + options_.numbering[4];
    const int ident = (base + unit - first) & 0xFFFF;
    prefix = options_.numbering[0];
    high = static_cast<std::uint8_t>(ident >> 8);
    low = static_cast<std::uint8_t>(ident & 0xFF);
    return true;
}

std::string Radio::Map27Traffic(std::string_view verb, std::string_view args, Bytes& out) const
{
    if (verb == "modem") {
        out = {0xA3, 0x01};
        Append(out, args);
        return {};
    }
    if (verb == "clear") {
        out = {0x86, callAddress_[0], callAddress_[1], callAddress_[2], 0x0B};
        return {};
    }
    const bool known = verb == "status" || verb == "sdm" || verb == "sdm-pos" || verb == "sdm-job" ||
                       verb == "sdm-jobpos" || verb == "edm";
    if (!known) return "'" + std::string(verb) + "' is not a command of the MAP27 radio (see --help)";
    long unit = 0;
    std::uint8_t p = 0, ih = 0, il = 0;
    if (!ParseInt(NextWord(args), unit) || !UnitToAddress(static_cast<int>(unit), p, ih, il))
        return std::string(verb) + " needs a unit number of this fleet";
    auto head = [&](std::uint8_t type) { out = {type, p, ih, il, 0x00}; };
    auto coding = [](std::uint8_t high, std::size_t m) {
        return static_cast<std::uint8_t>(high | std::min<std::size_t>(m, 15));
    };
    if (verb == "status") {
        std::uint8_t s = 0;
        if (!ParseByte(args, s) || s > 31) return "status needs a status number 0..31";
        head(0x80);
        out.push_back(s);
    } else if (verb == "sdm" || verb == "edm") {
        head(verb == "sdm" ? 0x81 : 0x82);
        out.push_back(coding(0xB0, args.size()));
        Append(out, args);
    } else {
        std::uint8_t number = 0;
        if (!ParseByte(NextWord(args), number)) return std::string(verb) + " needs a number 0..255";
        Bytes data;
        if (verb == "sdm-pos") {
            data = {0x01, number};
            if (!AppendPosition(data, args)) return "sdm-pos: the position is 11 hex bytes";
        } else if (verb == "sdm-job") {
            data = {0x02, number};
            AppendJob(data, NextWord(args));
        } else {
            data = {0x03, number};
            AppendJob(data, NextWord(args));
            if (!AppendPosition(data, args)) return "sdm-jobpos: the position is 11 hex bytes";
        }
        head(0x81);
        out.push_back(coding(0x80, data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    return {};
}

std::string Radio::SupTraffic(std::string_view verb, std::string_view args, Bytes& out) const
{
    if (verb == "report") {
        out = options_.statusReport;
        if (!Trim(args).empty()) {
            out.clear();
            if (!ParseHex(args, out) || out.empty()) return "report needs hex bytes";
        }
        return {};
    }
    if (verb == "error") {
        std::uint8_t e = 0;
        if (!ParseByte(args, e)) return "error needs an error number";
        out = {0x00, 0xC7, e};
        return {};
    }
    if (verb != "data") return "'" + std::string(verb) + "' is not a command of the SUP radio (see --help)";
    long unit = 0;
    std::uint8_t format = 0;
    if (!ParseInt(NextWord(args), unit) || unit < 0 || unit > 65535) return "data needs a unit 0..65535";
    if (!ParseByte(NextWord(args), format)) return "data needs a format 0..255";
    out = {0x00, 0xB4, static_cast<std::uint8_t>(unit >> 8), static_cast<std::uint8_t>(unit & 0xFF), format};
    if (format <= 7) {
        Append(out, args);
    } else if (format == 8) {
        out.push_back(0xFF);
        out.push_back(0xFF);
    } else if (format == 9) {
        long channel = 0;
        if (!ParseInt(args, channel) || channel < 0 || channel > 65535) return "data 9 needs a channel";
        out.push_back(static_cast<std::uint8_t>(channel >> 8));
        out.push_back(static_cast<std::uint8_t>(channel & 0xFF));
    } else if (format <= 13) {
        std::uint8_t status = 0;
        if (!ParseByte(NextWord(args), status)) return "data 10..13 needs a status 0..255";
        out.push_back(status);
        if (format == 12 || format == 13) AppendJob(out, NextWord(args));
        if ((format == 11 || format == 13) && !AppendPosition(out, args)) return "data: the position is 11 hex bytes";
    } else {
        Bytes rawData;
        if (!ParseHex(args, rawData)) return "data of an unknown format takes hex bytes";
        out.insert(out.end(), rawData.begin(), rawData.end());
    }
    return {};
}

int Radio::TakeUnplugRequest()
{
    const int ms = unplugMs_;
    unplugMs_ = 0;
    return ms;
}

void Radio::RestartLink(int count)
{
    log_.Line("note", "link restarted, " + std::to_string(count) + " link request(s) at once");
    SetAsideUnacked();
    ResetSequence();
    linkState_ = LinkState::Wait;
    for (int i = 0; i < count; ++i) SendLinkRequest();
}

void Radio::PortReplaced()
{
    rxState_ = RxState::Hunt;
    rxData_.clear();
    linkState_ = LinkState::Reset;
    param1_ = options_.linkParam1;
    param2_ = options_.linkParam2;
    ResetSequence();
    txQueue_.clear();
    later_.clear();
    slowBytes_.clear();
    slowDue_ = -1;
    delayed_.clear();
    log_.Line("note", "port replaced: link down");
}
