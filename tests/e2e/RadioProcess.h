#pragma once
// kvradio in a child process, in its own directory, with a pipe to its command input and a
// log file that the test reads back; and a raw peer on its pty for tests without the terminal.
#include "Map27Deframer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct LogLine {
    std::int64_t ms = 0; // since the epoch, from the line's UTC timestamp
    std::string tag;     // rx, tx, msg-in, msg-out, note, cmd, error
    std::string text;
};

// How long a test waits for an event before it gives up: only a safety net, long enough for
// two processes on a loaded two-core machine, since every wait ends when its event comes.
constexpr int EVENT_MS = 30000;

// Waits for a condition while the Qt event loop runs; true when it held in time.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

// A fresh directory under the system's temporary directory, removed on destruction.
struct TempDir {
    TempDir();
    ~TempDir();
    std::filesystem::path path;
};

class RadioProcess {
public:
    // Starts kvradio with --dir dir --log dir/<logName> and the extra arguments; returns once
    // the COM link exists (check Running()).
    RadioProcess(const std::filesystem::path& dir, std::vector<std::string> args,
                 const std::string& logName = "kvradio.log");
    ~RadioProcess();
    RadioProcess(const RadioProcess&) = delete;
    RadioProcess& operator=(const RadioProcess&) = delete;

    bool Running() const { return pid_ > 0; }
    void Command(const std::string& line);
    // Command, then wait until the radio has logged taking it (stdin and the pty are not ordered).
    bool CommandTaken(const std::string& line, int timeoutMs = EVENT_MS);
    // SIGTERM and reap; returns the exit status (or -1).
    int Stop();

    std::vector<LogLine> Log() const;
    // Lines with this tag whose text contains part.
    std::vector<LogLine> Find(const std::string& tag, const std::string& part) const;
    std::size_t Count(const std::string& tag, const std::string& part) const { return Find(tag, part).size(); }
    bool WaitForCount(const std::string& tag, const std::string& part, std::size_t n, int timeoutMs) const;
    std::string LogText() const;

    std::filesystem::path linkPath;
    std::filesystem::path logPath;

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
};

// The terminal's end of the line, opened through the COM link: frames in and out.
class PtyPeer {
public:
    explicit PtyPeer(const std::filesystem::path& link);
    ~PtyPeer();
    bool Open() const { return fd_ >= 0; }
    void SendMap27(const Bytes& data);
    void SendSup(const Bytes& message);
    void WriteRaw(const Bytes& bytes);
    // Waits until n good MAP27 frames (data bytes, DLE doubling removed) have arrived.
    bool WaitForFrames(std::size_t n, int timeoutMs);
    // Waits until n good SUP messages have arrived.
    bool WaitForSup(std::size_t n, int timeoutMs);
    void Pump();

    std::vector<Bytes> frames; // good frames, oldest first
    int badFrames = 0;         // FCS or checksum failures
    Bytes raw;                 // every byte received

private:
    void Map27Byte(std::uint8_t b);
    void SupByte(std::uint8_t b);

    int fd_ = -1;
    bool sup_ = false;
    Map27Deframer map27_;
    int state_ = 0; // SUP: 0 waiting for a length byte, 1 in a message
    Bytes current_;
    std::size_t supExpected_ = 0;
};
