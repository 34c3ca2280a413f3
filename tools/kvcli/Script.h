#pragma once
// kvcli's commands: one a line, "#" starting a comment line. Parsing checks the shape of a
// line (the command, the number of its arguments, hex digits, numbers of milliseconds, the
// pattern of an expect); what the fields hold is left to kvterm's own checks when the
// command runs, so a bad unit number draws kvterm's box, not a kvcli complaint.
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

enum class Verb {
    None, // blank or comment
    Start,
    Stop,
    Initialise,
    Status,
    Sdm,
    Edm,
    Modem,
    Npd,
    Clear,
    Cancel,
    Command,
    Address,
    Data,
    Gps,
    Channel,
    Retry,
    RingTone,
    JobNo,
    Send,
    Expect,
    Wait,
    Echo,
    Help,
    Quit,
};

// Which mode a command belongs to.
enum class VerbMode { Any, Trunk, Pmr };

struct VerbInfo {
    Verb verb;
    const char* name;
    const char* arguments; // as help shows them
    VerbMode mode;
    const char* help;
};

// Every command, in the order help lists them.
const std::vector<VerbInfo>& Verbs();
const VerbInfo* FindVerb(std::string_view name);

constexpr int DEFAULT_EXPECT_MS = 5000;

struct ScriptCommand {
    Verb verb = Verb::None;
    int line = 0;         // in the script, from 1
    std::string source;   // the line as written
    // Texts as the core takes them (8-bit, Latin-1), by command:
    //   status: unit, number; sdm/edm/modem/data: unit, text; npd/cancel/gps: unit;
    //   channel: unit, channel; address: prefix, ident; jobno: text; echo: text (as written);
    //   help: the command asked about, or nothing.
    std::vector<std::string> args;
    int row = -1;                   // command: the TxCommandTable row
    bool hasParams = false;         // command: parameter text given (else the row's own)
    std::string params;             // command: the parameter text
    int tone = -1;                  // ringtone: 0..5
    std::vector<std::uint8_t> bytes; // send: the message, count byte first
    int ms = 0;                     // wait, and expect's "within"
    std::string pattern;            // expect: as written (UTF-8), without quotes or slashes
    std::shared_ptr<const std::regex> regex; // expect /REGEX/
};

// One line. False with a reason for a line that is no command this mode takes (mode 0
// Trunk, 1 PMR). A blank or comment line gives Verb::None.
bool ParseCommand(std::string_view line, int lineNumber, int mode, ScriptCommand& out, std::string& error);

// Whether a line (UTF-8, as the pattern is written) satisfies an expect.
bool Matches(const ScriptCommand& expect, std::string_view line);

// Text from a script or terminal (UTF-8 where it is valid) as the core's 8-bit Latin-1 bytes:
// characters beyond Latin-1 become "?", bytes that are no UTF-8 are taken as they are.
std::string ToCoreText(std::string_view utf8);
// The core's Latin-1 bytes as UTF-8.
std::string FromCoreText(std::string_view latin1);

// What `help` and --help print about the commands, one text line each.
std::vector<std::string> CommandHelp();
// help COMMAND: the lines about one command; empty when there is none of that name.
std::vector<std::string> CommandHelp(std::string_view name);
