#include "Script.h"

#include "platform/NetMessage.h"
#include "pmr/PMR_Form.h"
#include "trunk/Txfunc_unit.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

const std::vector<VerbInfo> VERBS = {
    {Verb::Start, "start", "", VerbMode::Any, "open the port and reset the link (Start)"},
    {Verb::Stop, "stop", "", VerbMode::Any, "close the port (the monitor's Stop)"},
    {Verb::Initialise, "initialise", "", VerbMode::Any, "ask the radio for its parameters (Initialise)"},
    {Verb::JobNo, "jobno", "TEXT", VerbMode::Any, "set the Job No. (it counts up after each send)"},
    {Verb::Send, "send", "HEX", VerbMode::Any, "a network-layer message, through the queue"},
    {Verb::Expect, "expect", "PATTERN [within MS]", VerbMode::Any, "wait for a line with PATTERN, or /REGEX/"},
    {Verb::Wait, "wait", "MS", VerbMode::Any, "pause for MS milliseconds"},
    {Verb::Echo, "echo", "TEXT", VerbMode::Any, "print TEXT"},
    {Verb::Help, "help", "[COMMAND]", VerbMode::Any, "list the commands, or say more of one"},
    {Verb::Quit, "quit", "", VerbMode::Any, "end once the messages have left"},
    {Verb::Status, "status", "UNIT N", VerbMode::Trunk, "status N to UNIT"},
    {Verb::Sdm, "sdm", "UNIT TEXT", VerbMode::Trunk, "short data message (SDM) to UNIT"},
    {Verb::Edm, "edm", "UNIT TEXT", VerbMode::Trunk, "extended data message (EDM) to UNIT"},
    {Verb::Modem, "modem", "UNIT TEXT", VerbMode::Trunk, "data on the NPD call (SEND with NPD)"},
    {Verb::Npd, "npd", "UNIT", VerbMode::Trunk, "set up an NPD call (Setup NPD Call)"},
    {Verb::Clear, "clear", "", VerbMode::Trunk, "clear the NPD call down (CLEAR DOWN)"},
    {Verb::Cancel, "cancel", "UNIT", VerbMode::Trunk, "cancel the call attempt (CANCEL)"},
    {Verb::Command, "command", "NAME [PARAMETERS]", VerbMode::Trunk, "a row of the command table, hex parameters"},
    {Verb::Address, "address", "PREFIX IDENT", VerbMode::Trunk, "the command panel's Prefix and Ident"},
    {Verb::Data, "data", "UNIT TEXT", VerbMode::Pmr, "data message with the ring tone and Job No."},
    {Verb::Gps, "gps", "UNIT", VerbMode::Pmr, "GPS poll request"},
    {Verb::Channel, "channel", "UNIT N", VerbMode::Pmr, "channel change request to channel N"},
    {Verb::Retry, "retry", "", VerbMode::Pmr, "the last message again, same Job No. (Retry)"},
    {Verb::RingTone, "ringtone", "TONE", VerbMode::Pmr, "a ring tone name or 0..5 (default Bip Bip)"},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view NextWord(std::string_view& rest)
{
    rest = Trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    const std::string_view word = rest.substr(0, end);
    rest = Trim(rest.substr(end));
    return word;
}

// A "quoted" text (\" and \\ inside) or the rest trimmed; false for an unclosed quote or
// anything after the closing one.
bool TakeText(std::string_view rest, std::string& out, std::string& error)
{
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '"') {
        out = rest;
        return true;
    }
    out.clear();
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '\\' && i + 1 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\')) {
            out.push_back(rest[++i]);
        } else if (c == '"') {
            if (!Trim(rest.substr(i + 1)).empty()) {
                error = "text after the closing quote";
                return false;
            }
            return true;
        } else {
            out.push_back(c);
        }
    }
    error = "no closing quote";
    return false;
}

bool ParseMs(std::string_view word, int& ms)
{
    if (word.empty() || word.size() > 9) return false;
    int v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    ms = v;
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHexMessage(std::string_view text, std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::string digits;
    for (char c : text) {
        if (IsBlank(c)) continue;
        if (HexValue(c) < 0) {
            error = std::string("not a hex digit: '") + c + "'";
            return false;
        }
        digits.push_back(c);
    }
    if (digits.empty() || digits.size() % 2 != 0) {
        error = "needs whole bytes, two hex digits each";
        return false;
    }
    if (digits.size() / 2 > NET_MESSAGE_SIZE - 1) {
        error = "longer than 255 bytes";
        return false;
    }
    bytes.assign(1, static_cast<std::uint8_t>(digits.size() / 2));
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(HexValue(digits[i]) * 16 + HexValue(digits[i + 1])));
    return true;
}

// The command table row whose name the text begins with (the longest such name), and
// what follows it; a "quoted" name must be a whole name.
bool FindCommandRow(std::string_view rest, int& row, std::string_view& after, std::string& error)
{
    row = -1;
    if (!rest.empty() && rest.front() == '"') {
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) {
            error = "no closing quote";
            return false;
        }
        const std::string name = Lower(rest.substr(1, close - 1));
        for (int i = 0; i < TX_COMMAND_COUNT; ++i)
            if (Lower(TxCommandTable[i].Name) == name) row = i;
        after = rest.substr(close + 1);
    } else {
        const std::string lower = Lower(rest);
        std::size_t best = 0;
        for (int i = 0; i < TX_COMMAND_COUNT; ++i) {
            const std::string name = Lower(TxCommandTable[i].Name);
            const bool wholeWords = lower.size() == name.size() || (lower.size() > name.size() && IsBlank(lower[name.size()]));
            if (name.size() > best && lower.compare(0, name.size(), name) == 0 && wholeWords) {
                best = name.size();
                row = i;
            }
        }
        after = rest.substr(best);
    }
    if (row < 0) {
        error = "no command of that name in the command table (help command lists them)";
        return false;
    }
    return true;
}

bool ParseRingTone(std::string_view word, int& tone)
{
    int n = 0;
    if (ParseMs(word, n)) {
        if (n >= PMR_RING_TONE_COUNT) return false;
        tone = n;
        return true;
    }
    auto squeeze = [](std::string_view s) {
        std::string out;
        for (char c : s)
            if (!IsBlank(c)) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        return out;
    };
    for (int i = 0; i < PMR_RING_TONE_COUNT; ++i)
        if (squeeze(PMR_RING_TONE_NAMES[i]) == squeeze(word)) {
            tone = i;
            return true;
        }
    return false;
}

// expect PATTERN [within MS]
bool ParseExpect(std::string_view rest, ScriptCommand& out, std::string& error)
{
    out.ms = DEFAULT_EXPECT_MS;
    rest = Trim(rest);
    // A trailing "within MS" belongs to the command; a pattern that ends so is written in quotes.
    const std::size_t at = rest.rfind("within");
    if (at != std::string_view::npos && at > 0 && IsBlank(rest[at - 1])) {
        std::string_view tail = rest.substr(at + 6);
        const std::string_view word = NextWord(tail);
        int ms = 0;
        if (tail.empty() && ParseMs(word, ms)) {
            out.ms = ms;
            rest = Trim(rest.substr(0, at));
        }
    }
    if (rest.empty()) {
        error = "expect needs a pattern";
        return false;
    }
    if (rest.size() >= 2 && rest.front() == '/' && rest.back() == '/') {
        out.pattern = rest.substr(1, rest.size() - 2);
        if (out.pattern.empty()) {
            error = "empty regular expression";
            return false;
        }
        try {
            out.regex = std::make_shared<const std::regex>(out.pattern, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            error = std::string("bad regular expression: ") + e.what();
            return false;
        }
        return true;
    }
    if (!TakeText(rest, out.pattern, error)) return false;
    if (out.pattern.empty()) {
        error = "expect needs a pattern";
        return false;
    }
    return true;
}

std::string Usage(const VerbInfo& v)
{
    std::string s = v.name;
    if (*v.arguments) s += std::string(" ") + v.arguments;
    return s;
}

} // namespace

const std::vector<VerbInfo>& Verbs() { return VERBS; }

const VerbInfo* FindVerb(std::string_view name)
{
    const std::string lower = Lower(name);
    if (lower == "initialize") return FindVerb("initialise");
    for (const VerbInfo& v : VERBS)
        if (lower == v.name) return &v;
    return nullptr;
}

bool ParseCommand(std::string_view line, int lineNumber, int mode, ScriptCommand& out, std::string& error)
{
    out = ScriptCommand{};
    out.line = lineNumber;
    out.source = line;
    std::string_view rest = Trim(line);
    if (rest.empty() || rest.front() == '#') return true;
    const std::string_view word = NextWord(rest);
    const VerbInfo* info = FindVerb(word);
    if (!info) {
        error = "unknown command '" + std::string(word) + "' (help lists the commands)";
        return false;
    }
    if ((info->mode == VerbMode::Trunk && mode != 0) || (info->mode == VerbMode::Pmr && mode != 1)) {
        error = std::string(info->name) + " is a " + (info->mode == VerbMode::Trunk ? "Trunk" : "PMR") +
                " mode command; this run is in " + (mode == 1 ? "PMR mode (--pmr)" : "Trunk mode");
        return false;
    }
    out.verb = info->verb;
    auto usage = [&] {
        error = "usage: " + Usage(*info);
        return false;
    };
    auto words = [&](std::size_t n) {
        std::string_view r = rest;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view w = NextWord(r);
            if (w.empty()) return false;
            out.args.push_back(ToCoreText(w));
        }
        return r.empty();
    };
    // UNIT then a text: the text is the rest of the line, trimmed, or a "quoted" text.
    auto unitAndText = [&] {
        std::string_view r = rest;
        const std::string_view unit = NextWord(r);
        std::string text;
        if (unit.empty() || r.empty()) return usage();
        if (!TakeText(r, text, error)) return false;
        out.args = {ToCoreText(unit), ToCoreText(text)};
        return true;
    };

    switch (out.verb) {
    case Verb::Start:
    case Verb::Stop:
    case Verb::Initialise:
    case Verb::Clear:
    case Verb::Retry:
    case Verb::Quit:
        return rest.empty() ? true : usage();
    case Verb::Status:
    case Verb::Channel:
    case Verb::Address:
        return words(2) ? true : usage();
    case Verb::Npd:
    case Verb::Cancel:
    case Verb::Gps:
        return words(1) ? true : usage();
    case Verb::Sdm:
    case Verb::Edm:
    case Verb::Modem:
    case Verb::Data:
        return unitAndText();
    case Verb::JobNo: {
        std::string text;
        if (!TakeText(rest, text, error)) return false;
        out.args = {ToCoreText(text)};
        return true;
    }
    case Verb::Command: {
        if (rest.empty()) return usage();
        std::string_view after;
        if (!FindCommandRow(rest, out.row, after, error)) return false;
        after = Trim(after);
        out.hasParams = !after.empty();
        out.params = ToCoreText(after);
        return true;
    }
    case Verb::RingTone:
        if (rest.empty() || !ParseRingTone(rest, out.tone)) {
            error = "ringtone needs one of Ring Ring, Bip, Bip Bip, Beep, Urgent, No Alert, or 0..5";
            return false;
        }
        return true;
    case Verb::Send:
        if (rest.empty()) return usage();
        if (!ParseHexMessage(rest, out.bytes, error)) {
            error = "send: " + error;
            return false;
        }
        return true;
    case Verb::Expect:
        return ParseExpect(rest, out, error);
    case Verb::Wait:
        if (!ParseMs(rest, out.ms)) {
            error = "wait needs a number of milliseconds";
            return false;
        }
        return true;
    case Verb::Echo: {
        std::string text;
        if (!TakeText(rest, text, error)) return false;
        out.args = {text};
        return true;
    }
    case Verb::Help:
        if (!rest.empty()) out.args = {std::string(rest)};
        return true;
    case Verb::None:
        break;
    }
    return true;
}

bool Matches(const ScriptCommand& expect, std::string_view line)
{
    if (expect.regex) return std::regex_search(line.begin(), line.end(), *expect.regex);
    return line.find(expect.pattern) != std::string_view::npos;
}

std::string ToCoreText(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xC2 && b <= 0xDF ? 1 : 0;
        bool valid = extra > 0 && i + extra < utf8.size();
        std::uint32_t cp = b & (0x3Fu >> extra);
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + k]);
            valid = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (!valid) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
        i += extra + 1;
    }
    return out;
}

std::string FromCoreText(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::vector<std::string> CommandHelp()
{
    std::vector<std::string> lines;
    std::size_t width = 0;
    for (const VerbInfo& v : VERBS) width = std::max(width, Usage(v).size());
    const char* group = nullptr;
    for (const VerbInfo& v : VERBS) {
        const char* g = v.mode == VerbMode::Trunk ? "Trunk mode:" : v.mode == VerbMode::Pmr ? "PMR mode (--pmr):" : "Both modes:";
        if (!group || std::strcmp(g, group) != 0) {
            lines.push_back(g);
            group = g;
        }
        std::string u = Usage(v);
        u.resize(width, ' ');
        lines.push_back("  " + u + "  " + v.help);
    }
    return lines;
}

std::vector<std::string> CommandHelp(std::string_view name)
{
    std::vector<std::string> lines;
    const VerbInfo* v = FindVerb(Trim(name));
    if (!v) return lines;
    lines.push_back(Usage(*v) + ": " + v->help);
    if (v->verb == Verb::Command)
        for (int i = 0; i < TX_COMMAND_COUNT; ++i) {
            std::string row = std::string("  ") + TxCommandTable[i].Name;
            if (TxCommandDefaultParams[i]) row += std::string(" (") + TxCommandDefaultParams[i] + ")";
            lines.push_back(row);
        }
    if (v->verb == Verb::RingTone)
        for (int i = 0; i < PMR_RING_TONE_COUNT; ++i) lines.push_back("  " + std::to_string(i) + " " + PMR_RING_TONE_NAMES[i]);
    if (v->verb == Verb::Expect) {
        lines.push_back("  MS defaults to " + std::to_string(DEFAULT_EXPECT_MS) + ".");
        lines.push_back("  Lines are matched as \"TAG TEXT\" (for example \"rx 43   SDM: HELLO\"), each expect");
        lines.push_back("  looking at the lines after the one the previous expect matched.");
        lines.push_back("  A \"quoted\" pattern keeps its blanks; /REGEX/ is an ECMAScript regular expression.");
    }
    return lines;
}
