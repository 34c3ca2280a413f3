#include "Runner.h"

#include "platform/Convert.h"
#include "platform/WallClock.h"

#include <algorithm>

namespace {

constexpr std::int64_t DRAIN_POLL_MS = 20;

const char* BoxKindName(HeadlessBox kind)
{
    switch (kind) {
    case HeadlessBox::Error: return "error";
    case HeadlessBox::Warning: return "warning";
    case HeadlessBox::Info: return "info";
    case HeadlessBox::Exception: return "exception";
    }
    return "error";
}

std::string Hex(const std::uint8_t* bytes, std::size_t n)
{
    std::string out;
    char pair[3] = {};
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += ' ';
        PutHexByte(bytes[i], pair);
        out += pair;
    }
    return out;
}

// Script text as it may be written out: what is no UTF-8 taken as Latin-1.
std::string Printable(std::string_view text) { return FromCoreText(ToCoreText(text)); }

std::string Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

template <typename T>
void KeepAtMost(std::deque<T>& d, std::size_t n)
{
    while (d.size() > n) d.pop_front();
}

} // namespace

TCliRunner::TCliRunner(const CliOptions& options, const ICliClock& clock, Sink out, Sink err)
    : options_(options), clock_(clock), out_(std::move(out)), err_(std::move(err)), startedMs_(clock.NowMs()),
      startedWallUs_(WallClock().NowMicroseconds())
{
}

// ---- input ----

bool TCliRunner::LoadScript(const std::vector<std::string>& lines)
{
    std::vector<ScriptCommand> parsed;
    bool good = true;
    for (const std::string& text : lines) {
        ++linesRead_;
        ScriptCommand c;
        std::string error;
        if (!ParseCommand(text, linesRead_, options_.setup.mode, c, error)) {
            good = false;
            errors_.push_back({linesRead_, text, error});
            err_("kvcli: " + options_.scriptName + ":" + std::to_string(linesRead_) + ": " + error);
            Note("error", error, linesRead_);
            continue;
        }
        if (c.verb != Verb::None) parsed.push_back(std::move(c));
    }
    if (!good) {
        status_ = EXIT_USAGE;
        finished_ = true;
        return false;
    }
    for (ScriptCommand& c : parsed) commands_.push_back(std::move(c));
    inputEnded_ = true;
    return true;
}

void TCliRunner::AddLine(std::string_view line)
{
    if (finished_ || inputEnded_) return;
    ++linesRead_;
    ScriptCommand c;
    std::string error;
    if (!ParseCommand(line, linesRead_, options_.setup.mode, c, error)) {
        c.line = linesRead_;
        c.source = line;
        Fault(c, error);
        return;
    }
    if (c.verb == Verb::None) return;
    commands_.push_back(std::move(c));
    Wake();
}

void TCliRunner::EndOfInput()
{
    if (inputEnded_) return;
    inputEnded_ = true;
    Wake();
}

// ---- running ----

void TCliRunner::Wake()
{
    if (onWake) onWake();
}

std::int64_t TCliRunner::NextDeadline() const
{
    if (finished_) return -1;
    // What the drain waits for (an acknowledgement) reports no event: look again soon.
    if (block_ == Block::Drain) return std::min(deadlineMs_, clock_.NowMs() + DRAIN_POLL_MS);
    return block_ == Block::None ? -1 : deadlineMs_;
}

void TCliRunner::Run()
{
    if (finished_ || running_ || !session_) return;
    running_ = true;
    while (!finished_) {
        const std::int64_t now = clock_.NowMs();
        if (block_ == Block::Expect) {
            if (expectMet_)
                EndExpect(true, expectMatched_);
            else if (now >= deadlineMs_)
                EndExpect(false, {});
            else
                break;
        } else if (block_ == Block::Wait) {
            if (now < deadlineMs_) break;
            block_ = Block::None;
        } else if (block_ == Block::Drain) {
            if (session_->Idle() || now >= deadlineMs_) Finish(EXIT_MET);
            break;
        }
        if (!commands_.empty()) {
            const ScriptCommand c = std::move(commands_.front());
            commands_.pop_front();
            Execute(c);
        } else if (inputEnded_) {
            BeginDrain();
        } else {
            break;
        }
    }
    running_ = false;
}

void TCliRunner::Execute(const ScriptCommand& c)
{
    if (!options_.interactive) Note("cmd", Printable(Trimmed(c.source)), c.line);
    THeadlessSession& s = *session_;
    const std::vector<std::string>& a = c.args;
    switch (c.verb) {
    case Verb::Start:
        lastBox_.clear();
        if (!s.Start()) Fault(c, lastBox_.empty() ? std::string("the port could not be opened") : lastBox_);
        break;
    case Verb::Stop: s.Stop(); break;
    case Verb::Initialise: s.Initialise(); break;
    case Verb::Status: s.SendStatus(a[0], a[1]); break;
    case Verb::Sdm: s.SendSdm(a[0], a[1]); break;
    case Verb::Edm: s.SendEdm(a[0], a[1]); break;
    case Verb::Modem: s.SendNpdData(a[0], a[1]); break;
    case Verb::Npd: s.SetupNpdCall(a[0]); break;
    case Verb::Clear: s.ClearDown(); break;
    case Verb::Cancel: s.CancelCall(a[0]); break;
    case Verb::Command: s.SendCommand(c.row, c.hasParams ? &c.params : nullptr); break;
    case Verb::Address: s.SetCommandAddress(a[0], a[1]); break;
    case Verb::Data: s.SendPmrData(a[0], a[1]); break;
    case Verb::Gps: s.SendGpsPoll(a[0]); break;
    case Verb::Channel: s.SendChannelChange(a[0], a[1]); break;
    case Verb::Retry: s.RetryPmr(); break;
    case Verb::RingTone: s.SetRingTone(c.tone); break;
    case Verb::JobNo: s.SetJobNo(a[0]); break;
    case Verb::Send: s.SendRaw(c.bytes.data()); break;
    case Verb::Expect: StartExpect(c); break;
    case Verb::Wait:
        block_ = Block::Wait;
        current_ = c;
        blockStartMs_ = clock_.NowMs();
        deadlineMs_ = blockStartMs_ + c.ms;
        break;
    case Verb::Echo: Note("echo", Printable(a[0]), c.line); break;
    case Verb::Help: Help(c); break;
    case Verb::Quit:
        commands_.clear();
        inputEnded_ = true;
        break;
    case Verb::None: break;
    }
}

void TCliRunner::StartExpect(const ScriptCommand& c)
{
    block_ = Block::Expect;
    current_ = c;
    blockStartMs_ = clock_.NowMs();
    deadlineMs_ = blockStartMs_ + c.ms;
    expectMet_ = false;
    expectMatched_.clear();
    // Lines written since the last match count too; the first that fits, and all before it, are used up.
    for (std::size_t i = 0; i < unmatched_.size(); ++i) {
        if (!Matches(c, unmatched_[i])) continue;
        expectMet_ = true;
        expectMatched_ = unmatched_[i];
        unmatched_.erase(unmatched_.begin(), unmatched_.begin() + static_cast<long>(i) + 1);
        break;
    }
}

void TCliRunner::EndExpect(bool met, const std::string& matched)
{
    ExpectResult r;
    r.line = current_.line;
    r.source = Trimmed(current_.source);
    r.pattern = current_.pattern;
    r.met = met;
    r.startMs = blockStartMs_ - startedMs_;
    r.waitedMs = std::min<std::int64_t>(clock_.NowMs() - blockStartMs_, current_.ms);
    r.withinMs = current_.ms;
    r.matched = matched;
    block_ = Block::None;
    const std::string where = options_.scriptName + ":" + std::to_string(r.line);
    const std::string written = current_.regex ? "/" + r.pattern + "/" : "\"" + r.pattern + "\"";
    if (met) {
        Note("expect", "met: " + written, r.line);
    } else {
        r.lastLines.assign(recent_.begin(), recent_.end());
        status_ = std::max(status_, EXIT_NOT_MET);
        Note("expect", "not met within " + std::to_string(r.withinMs) + " ms: " + written, r.line);
        std::string report = "kvcli: " + where + ": expect " + written + " not met within " +
                             std::to_string(r.withinMs) + " ms; the last lines seen:";
        for (const std::string& l : r.lastLines) report += "\n    " + EscapeControls(l);
        if (r.lastLines.empty()) report += " none";
        err_(report);
    }
    expects_.push_back(std::move(r));
}

void TCliRunner::Help(const ScriptCommand& c)
{
    const std::vector<std::string> lines = c.args.empty() ? CommandHelp() : CommandHelp(c.args[0]);
    if (lines.empty()) {
        Note("error", "no command " + Printable(c.args[0]) + " (help lists them)", c.line);
        return;
    }
    for (const std::string& l : lines) {
        if (options_.json)
            Note("help", l, c.line);
        else
            out_(l);
    }
}

void TCliRunner::BeginDrain()
{
    if (session_->Idle() || !session_->PortOpen()) {
        Finish(EXIT_MET);
        return;
    }
    Note("note", "waiting for the messages sent or queued to leave");
    block_ = Block::Drain;
    blockStartMs_ = clock_.NowMs();
    deadlineMs_ = blockStartMs_ + options_.drainMs;
}

void TCliRunner::Finish(int status)
{
    if (finished_) return;
    if (session_) {
        for (const THeadlessSession::Pending& p : session_->PendingMessages())
            Event("lost", std::string(p.why == HeadlessLoss::Unacknowledged ? "left unacknowledged at the end: "
                                                                              : "left queued at the end: ") +
                              MessageText(p.message.data()));
        session_->Stop();
    }
    block_ = Block::None;
    status_ = status == EXIT_USAGE ? EXIT_USAGE : std::max(status_, status);
    finished_ = true;
    Wake();
}

void TCliRunner::Interrupt()
{
    if (finished_) return;
    Note("note", "interrupted");
    const bool cut = !options_.interactive && (block_ != Block::None || !commands_.empty() || !inputEnded_);
    if (block_ == Block::Expect) {
        EndExpect(expectMet_, expectMatched_);
        if (!expects_.back().met) expects_.back().interrupted = true;
    }
    Finish(cut ? EXIT_NOT_MET : EXIT_MET);
}

void TCliRunner::Fault(const ScriptCommand& c, const std::string& text)
{
    const std::string where = options_.scriptName + ":" + std::to_string(c.line);
    Note("error", text, c.line);
    if (options_.interactive) {
        err_("kvcli: " + text);
        return;
    }
    err_("kvcli: " + where + ": " + text);
    errors_.push_back({c.line, Trimmed(c.source), text});
    Finish(EXIT_USAGE);
}

// ---- output ----

void TCliRunner::Write(const OutLine& line)
{
    out_(options_.json ? FormatJson(line) : FormatText(line));
    transcript_.push_back(FormatText(line));
    KeepAtMost(transcript_, MAX_TRANSCRIPT);
}

void TCliRunner::Note(std::string tag, std::string text, int line)
{
    OutLine l;
    l.timeUs = WallClock().NowMicroseconds();
    l.tag = std::move(tag);
    l.text = std::move(text);
    l.line = line;
    Write(l);
}

void TCliRunner::Event(std::string tag, std::string text)
{
    std::string seen = text.empty() ? tag : tag + " " + text;
    OutLine l;
    l.timeUs = WallClock().NowMicroseconds();
    l.tag = std::move(tag);
    l.text = std::move(text);
    Write(l);
    recent_.push_back(seen);
    KeepAtMost(recent_, LAST_LINES_SHOWN);
    if (block_ == Block::Expect && !expectMet_ && Matches(current_, seen)) {
        expectMet_ = true;
        expectMatched_ = seen;
        unmatched_.clear();
        Wake();
        return;
    }
    unmatched_.push_back(std::move(seen));
    KeepAtMost(unmatched_, MAX_UNMATCHED);
}

std::string TCliRunner::MessageText(const std::uint8_t* message) const
{
    return SentMessageName(message, options_.setup.protocol) + ": " + Hex(message + 1, message[0]);
}

void TCliRunner::RxLine(HeadlessTerminal, std::string_view text) { Event("rx", FromCoreText(text)); }

void TCliRunner::GridShown(HeadlessTerminal, const std::vector<HeadlessGridRow>& rows)
{
    if (!options_.grid) return;
    for (const HeadlessGridRow& row : rows) Event("grid", row.value + "  " + FromCoreText(row.meaning));
}

void TCliRunner::CallProgress(std::string_view text) { Event("call", FromCoreText(text)); }

void TCliRunner::NpdCaption(std::string_view text) { Event("npd", FromCoreText(text)); }

void TCliRunner::Lamp(int lamp, bool on)
{
    Event("lamp", std::string(HeadlessLampName(lamp, options_.setup.mode)) + (on ? " on" : " off"));
}

void TCliRunner::LinkStateText(std::string_view text) { Event("link", FromCoreText(text)); }

void TCliRunner::Trace(std::string_view text)
{
    if (options_.trace) Event("trace", FromCoreText(text));
}

void TCliRunner::Box(HeadlessBox kind, std::string_view text)
{
    lastBox_ = FromCoreText(text);
    Event("box", std::string(BoxKindName(kind)) + ": " + lastBox_);
    err_("kvcli: " + std::string(BoxKindName(kind)) + " box:\n" + lastBox_);
}

void TCliRunner::Beep() { Event("beep", {}); }

void TCliRunner::Sent(const std::uint8_t* message) { Event("sent", MessageText(message)); }

void TCliRunner::UnitNumbersWithoutNumbering()
{
    Note("note", "unit numbers are shown without the radio's numbering: no Numbering Information has been "
                 "decoded yet (initialise, and wait for the radio's answer)");
}

void TCliRunner::Lost(HeadlessLoss why, const std::uint8_t* message)
{
    Event("lost", std::string(why == HeadlessLoss::Unacknowledged ? "sent, never acknowledged: " : "queued, discarded: ") +
                      MessageText(message));
}
