#pragma once
// kvcli's run: the commands of a script or a terminal carried out one after another on a
// headless session, every event the session reports written as an output line, and the
// expectations met against those lines. The runner never waits itself: whoever drives it
// (kvcli's event loop, or a test on virtual time) calls Run whenever time has passed or
// onWake asks, and sleeps until NextDeadline.
#include "Output.h"
#include "Script.h"

#include "shell/HeadlessSession.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Milliseconds of a clock that only goes forward.
class ICliClock {
public:
    virtual ~ICliClock() = default;
    virtual std::int64_t NowMs() const = 0;
};

struct CliOptions {
    HeadlessSetup setup;
    bool json = false;
    bool grid = false;  // the definition grid's rows after each decoding
    bool trace = false; // the serial monitor's line for every frame
    // From a terminal: a bad line or a port that does not open is reported and the run goes on.
    bool interactive = false;
    std::string scriptName = "stdin"; // in messages and the report
    // At the end, how long to wait for queued and unacknowledged messages to leave.
    int drainMs = 5000;
};

struct ExpectResult {
    int line = 0;
    std::string source;  // the expect line as written
    std::string pattern;
    bool met = false;
    std::int64_t startMs = 0;
    std::int64_t waitedMs = 0;
    int withinMs = 0;
    std::string matched;                // the line that met it
    std::vector<std::string> lastLines; // when not met: the last lines seen
    bool interrupted = false;
};

// What ended a run with status 2 after it had begun (for the report).
struct RunError {
    int line = 0;
    std::string source;
    std::string text;
};

constexpr int EXIT_MET = 0;
constexpr int EXIT_NOT_MET = 1;
constexpr int EXIT_USAGE = 2;
// How many of the last lines an unmet expectation shows.
constexpr std::size_t LAST_LINES_SHOWN = 12;

class TCliRunner final : public IHeadlessEvents {
public:
    using Sink = std::function<void(const std::string& line)>;
    // out gets each finished output line, err each message for standard error.
    TCliRunner(const CliOptions& options, const ICliClock& clock, Sink out, Sink err);

    // The session whose events this runner receives (it was built with this runner).
    void SetSession(THeadlessSession& session) { session_ = &session; }

    // Every line of a script, checked before anything runs: false (status 2) with each
    // faulty line reported.
    bool LoadScript(const std::vector<std::string>& lines);
    // One more line as it arrives (standard input or the terminal).
    void AddLine(std::string_view line);
    // No more lines will come: the run ends once the commands are done.
    void EndOfInput();

    // Carries out whatever can go on now; then returns.
    void Run();
    // When Run should be called next at the latest (the clock's ms), or -1.
    std::int64_t NextDeadline() const;
    // Called when an event lets the run go on: call Run soon, outside the event.
    std::function<void()> onWake;
    // Ctrl-C or a signal: stop now, the port closed.
    void Interrupt();

    bool Finished() const { return finished_; }
    int ExitStatus() const { return status_; }
    // A command is running (expect, wait, or the wait for messages to leave).
    bool Busy() const { return block_ != Block::None; }
    const std::vector<ExpectResult>& Expects() const { return expects_; }
    const std::vector<RunError>& Errors() const { return errors_; }
    // Every output line, as text, for the report (the latest MAX_TRANSCRIPT).
    const std::deque<std::string>& Transcript() const { return transcript_; }
    std::uint64_t StartedWallUs() const { return startedWallUs_; }
    std::int64_t ElapsedMs() const { return clock_.NowMs() - startedMs_; }
    const CliOptions& Options() const { return options_; }

    static constexpr std::size_t MAX_TRANSCRIPT = 10000;
    // Lines kept for expectations not yet written; the oldest go first.
    static constexpr std::size_t MAX_UNMATCHED = 10000;

    // IHeadlessEvents
    void RxLine(HeadlessTerminal list, std::string_view text) override;
    void GridShown(HeadlessTerminal grid, const std::vector<HeadlessGridRow>& rows) override;
    void CallProgress(std::string_view text) override;
    void NpdCaption(std::string_view text) override;
    void Lamp(int lamp, bool on) override;
    void LinkStateText(std::string_view text) override;
    void Trace(std::string_view text) override;
    void Box(HeadlessBox kind, std::string_view text) override;
    void Beep() override;
    void Sent(const std::uint8_t* message) override;
    void Lost(HeadlessLoss why, const std::uint8_t* message) override;
    void UnitNumbersWithoutNumbering() override;

private:
    enum class Block { None, Expect, Wait, Drain };

    // An event line: written, and kept for the expectations.
    void Event(std::string tag, std::string text);
    // kvcli's own line (commands, notes): written, never matched.
    void Note(std::string tag, std::string text, int line = 0);
    void Write(const OutLine& line);
    void Execute(const ScriptCommand& c);
    void StartExpect(const ScriptCommand& c);
    void EndExpect(bool met, const std::string& matched);
    void Help(const ScriptCommand& c);
    void BeginDrain();
    void Finish(int status);
    // Status 2 for a run from a script; a note for a terminal.
    void Fault(const ScriptCommand& c, const std::string& text);
    std::string MessageText(const std::uint8_t* message) const;
    void Wake();

    CliOptions options_;
    const ICliClock& clock_;
    Sink out_, err_;
    THeadlessSession* session_ = nullptr;

    std::deque<ScriptCommand> commands_;
    int linesRead_ = 0;
    bool inputEnded_ = false;
    bool finished_ = false;
    int status_ = EXIT_MET;

    Block block_ = Block::None;
    ScriptCommand current_;
    std::int64_t blockStartMs_ = 0;
    std::int64_t deadlineMs_ = -1;
    bool expectMet_ = false;
    std::string expectMatched_;

    std::deque<std::string> unmatched_; // event lines after the last match, as "TAG TEXT"
    std::deque<std::string> recent_;    // the last event lines, for a failure's report
    std::deque<std::string> transcript_;
    std::vector<ExpectResult> expects_;
    std::vector<RunError> errors_;
    std::string lastBox_;
    std::int64_t startedMs_ = 0;
    std::uint64_t startedWallUs_ = 0;
    bool running_ = false; // inside Run
};
