// kvradio: an emulated KV4600 radio on a pseudo-terminal, reachable as COM<n> in a directory.
#include "CaptureFile.h"
#include "Radio.h"
#include "Replay.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

const char* const KVRADIO_USAGE =
    "Usage: kvradio [options]\n"
    "Emulates a KV4600 radio on a pseudo-terminal and links DIR/COM<n> to it, so kvterm\n"
    "started in DIR reaches it as that COM port. The link is removed on exit\n"
    "(also on SIGINT, SIGTERM, SIGHUP).\n"
    "\n"
    "  --dir DIR            directory for the COM link (default .)\n"
    "  --port N             COM port number 1..4 (default 1: COM1)\n"
    "  --pmr                SUP conventional radio instead of the MAP27 trunked radio\n"
    "  --log FILE           frame log (default: standard error)\n"
    "  --script FILE        run the commands of FILE, then go on reading standard input\n"
    "  --replay FILE.pcapng\n"
    "                       play the radio's side of a kvterm session capture: the messages\n"
    "                       the terminal received, with their recorded spacing, sent through\n"
    "                       this radio's link once the link is up (SUP: after the\n"
    "                       terminal's first frame, e.g. Initialise); the\n"
    "                       terminal's messages are taken and not answered\n"
    "  --no-stdin           do not read commands from standard input\n"
    "  --check              only check the --script file's commands, report faulty lines and end\n"
    "  --silent             start switched off: nothing is answered or sent\n"
    "MAP27 link:\n"
    "  --link-params P1,P2  link request parameters offered (default 14,1; lower ones make\n"
    "                       the terminal negotiate down)\n"
    "  --credit N           credit granted in every LA (default 1)\n"
    "  --keepalive MS       LA after MS without a frame sent, 0 = never (default 10000)\n"
    "  --retry MS           retransmission period of an unacknowledged LT (default 500)\n"
    "  --retries N          retransmissions before the link is restarted (default 10)\n"
    "  --credit-style S     when the next LT leaves: one (default; once the last is\n"
    "                       acknowledged and an LA granted credit), any-ack (on the credit\n"
    "                       of every LA, also one acknowledging nothing new, with earlier\n"
    "                       LTs unacknowledged) or every-ack (one new LT for each LA\n"
    "                       received, whatever its credit)\n"
    "  --resend-unacked     at a link-down send the LTs not yet acknowledged again, first,\n"
    "                       in the next link (default: they are dropped)\n"
    "  --restart-after N    restart the link (as lr 1) right after taking the N-th message\n"
    "                       from the terminal, once\n"
    "  --npd-delay MS       alerting to connected for an NPD set-up (default 300)\n"
    "  --link-style S       how a link request is met: table (default; in Wait an equal LR\n"
    "                       establishes and draws an LA) or answer-all (every LR, also while\n"
    "                       up, is answered with an LR and restarts the link; the terminal's\n"
    "                       LA after that exchange establishes it, as in the public MAP27\n"
    "                       procedure)\n"
    "  --no-negotiate       keep the offered link parameters whatever the terminal offers\n"
    "  --delay MS           everything sent reaches the line MS later (a slow bridge)\n"
    "Fleet (answered to the Initialise interrogation B0 01 as Numbering Information):\n"
    "  --prefix N           own prefix (default 5)\n"
    "  --ident N            own ident (default 0x0C35)\n"
    "  --base N             individual base ident (default 0x0C1E)\n"
    "  --long-units         units numbered 200..899 (default 20..89)\n"
    "  --highest N          highest individual ident (default 3200)\n"
    "  --group-base N       group base ident (default 0x0D7A)\n"
    "  --short-groups       groups numbered 90..99 (default 900..998)\n"
    "  --highest-group N    highest group ident (default 3584)\n"
    "  --condition HEX      Operating Condition bytes b1..b3 for B0 03 (default 04 1F FF)\n"
    "SUP:\n"
    "  --status-report HEX  answer to the Initialise message (default 00 9B 00 00 91 40 01 2C)\n"
    "\n"
    "Commands (standard input or script, one a line, # starts a comment):\n"
    "  send HEX             network-layer message to the terminal (MAP27 in an LT)\n"
    "  raw HEX              bytes straight onto the line, no framing\n"
    "  status U N           MAP27: status N from fleet unit U\n"
    "  sdm U TEXT           MAP27: short data, text coding\n"
    "  sdm-pos U N [BCD]    MAP27: structured short data, number and time/position\n"
    "  sdm-job U N JOB      MAP27: structured short data, number and 8-character job\n"
    "  sdm-jobpos U N JOB [BCD]  MAP27: number, job, time/position\n"
    "  edm U TEXT           MAP27: extended data\n"
    "  modem TEXT           MAP27: modem data of an NPD call\n"
    "  clear                MAP27: the far end clears the call (Cleared, Normal)\n"
    "  report [HEX]         SUP: a Status Report (default the configured one)\n"
    "  data U F ARGS        SUP: data message from unit U in format F: 0..7 TEXT, 8,\n"
    "                       9 CHANNEL, 10 S, 11 S [BCD], 12 S JOB, 13 S JOB [BCD]\n"
    "  error N              SUP: Error Report N\n"
    "  silent | talk        switch off (ignore and send nothing) | on again\n"
    "  corrupt N            spoil the check bytes of the next N frames sent\n"
    "  drop N               do not send the next N frames\n"
    "  withhold | ack       ignore the terminal's LTs (no acknowledgement) | take them again\n"
    "  keepalive MS         change the keep-alive period, 0 stops keep-alives\n"
    "  noise N              N random bytes onto the line\n"
    "  lr N                 restart the link side and send N (1..3) link requests at once\n"
    "  slow HEX             a frame of these message bytes, one byte per gap\n"
    "  gap MS               the gap of slow (default 60)\n"
    "  wait MS | await-link pause the following commands\n"
    "  await-frame          pause the following commands until the terminal sends a frame\n"
    "  await-numbering      pause the following commands until the radio has answered the\n"
    "                       terminal's Initialise with its Numbering Information, so that\n"
    "                       what follows is decoded with the radio's unit numbers\n"
    "  unplug MS            close the pty and remove the link for MS, then offer a new one\n"
    "  quit                 end\n"
    "BCD: eleven hex bytes hh mm ss, latitude, longitude; default 17 38 53 03 75 03 95 14 55 86 82.\n"
    "\n"
    "Log lines: YYYY-MM-DDTHH:MM:SS.mmmZ (UTC), then rx/tx (frames, with link type and sequence numbers),\n"
    "msg-in/msg-out (network-layer messages), note, cmd or error.\n";

namespace {

volatile std::sig_atomic_t StopSignal = 0;

void OnSignal(int sig) { StopSignal = sig; }

std::int64_t NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool ParseNumber(const std::string& s, long& out)
{
    try {
        std::size_t used = 0;
        out = std::stol(s, &used, 0);
        return used == s.size();
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseHexBytes(const std::string& s, Bytes& out)
{
    std::string digits;
    for (char c : s)
        if (c != ' ' && c != ',') digits.push_back(c);
    if (digits.empty() || digits.size() % 2) return false;
    out.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        long v = 0;
        if (!ParseNumber("0x" + digits.substr(i, 2), v)) return false;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

struct Pty {
    int master = -1;
    int slave = -1;
    std::string linkPath;
};

// Opens a raw pty and points linkPath at its slave. The slave stays open here as well, so the
// master never sees a hang-up when the terminal program closes and reopens its side.
bool OpenPty(Pty& pty, std::string& error)
{
    char name[256] = {};
    if (openpty(&pty.master, &pty.slave, name, nullptr, nullptr) != 0) {
        error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    termios tio{};
    tcgetattr(pty.slave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B19200);
    cfsetospeed(&tio, B19200);
    tcsetattr(pty.slave, TCSANOW, &tio);
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    fcntl(pty.master, F_SETFD, FD_CLOEXEC);
    fcntl(pty.slave, F_SETFD, FD_CLOEXEC);

    struct stat st{};
    if (lstat(pty.linkPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = pty.linkPath + " exists and is not a symbolic link; not replacing it";
            close(pty.master);
            close(pty.slave);
            pty.master = pty.slave = -1;
            return false;
        }
        unlink(pty.linkPath.c_str());
    }
    if (symlink(name, pty.linkPath.c_str()) != 0) {
        error = "symlink " + pty.linkPath + ": " + std::strerror(errno);
        close(pty.master);
        close(pty.slave);
        pty.master = pty.slave = -1;
        return false;
    }
    error = name;
    return true;
}

void ClosePty(Pty& pty)
{
    if (pty.master >= 0) close(pty.master);
    if (pty.slave >= 0) close(pty.slave);
    pty.master = pty.slave = -1;
    unlink(pty.linkPath.c_str());
}

int Usage(const char* complaint)
{
    std::fprintf(stderr, "kvradio: %s\n\n%s", complaint, KVRADIO_USAGE);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    RadioOptions options;
    std::string dir = ".";
    int port = 1;
    std::string logPath;
    std::string scriptPath;
    std::string replayPath;
    bool readStdin = true;
    bool checkOnly = false;
    // Fleet, as numbers; folded into the Numbering Information bytes below.
    long prefix = 5, ident = 0x0C35, base = 0x0C1E, highest = 3200, groupBase = 0x0D7A, highestGroup = 3584;
    bool longUnits = false, longGroups = true;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        auto number = [&](long& out, long lo, long hi) {
            std::string v;
            return value(v) && ParseNumber(v, out) && out >= lo && out <= hi;
        };
        long n = 0;
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::fputs(KVRADIO_USAGE, stdout);
            return 0;
        } else if (arg == "--dir") {
            if (!value(dir)) return Usage("--dir needs a directory");
        } else if (arg == "--port") {
            if (!number(n, 1, 4)) return Usage("--port needs 1..4");
            port = static_cast<int>(n);
        } else if (arg == "--pmr") {
            options.pmr = true;
        } else if (arg == "--log") {
            if (!value(logPath)) return Usage("--log needs a file");
        } else if (arg == "--script") {
            if (!value(scriptPath)) return Usage("--script needs a file");
        } else if (arg == "--replay") {
            if (!value(replayPath)) return Usage("--replay needs a capture file");
        } else if (arg == "--no-stdin") {
            readStdin = false;
        } else if (arg == "--check") {
            checkOnly = true;
        } else if (arg == "--silent") {
            options.silent = true;
        } else if (arg == "--link-params") {
            long a = 0, b = 0;
            if (!value(v)) return Usage("--link-params needs P1,P2");
            const auto comma = v.find(',');
            if (comma == std::string::npos || !ParseNumber(v.substr(0, comma), a) ||
                !ParseNumber(v.substr(comma + 1), b) || a < 0 || a > 255 || b < 0 || b > 255)
                return Usage("--link-params needs two numbers 0..255, as 10,1");
            options.linkParam1 = static_cast<int>(a);
            options.linkParam2 = static_cast<int>(b);
        } else if (arg == "--credit") {
            if (!number(n, 0, 255)) return Usage("--credit needs 0..255");
            options.credit = static_cast<int>(n);
        } else if (arg == "--keepalive") {
            if (!number(n, 0, 3600000)) return Usage("--keepalive needs milliseconds");
            options.keepAliveMs = static_cast<int>(n);
        } else if (arg == "--retry") {
            if (!number(n, 10, 60000)) return Usage("--retry needs 10..60000 ms");
            options.retryMs = static_cast<int>(n);
        } else if (arg == "--retries") {
            if (!number(n, 0, 1000)) return Usage("--retries needs 0..1000");
            options.retries = static_cast<int>(n);
        } else if (arg == "--credit-style") {
            if (!value(v) || (v != "one" && v != "any-ack" && v != "every-ack"))
                return Usage("--credit-style needs one, any-ack or every-ack");
            options.creditStyle = v == "one" ? CreditStyle::OneAtATime
                                  : v == "any-ack" ? CreditStyle::AnyAck
                                                   : CreditStyle::EveryAck;
        } else if (arg == "--resend-unacked") {
            options.resendUnacked = true;
        } else if (arg == "--restart-after") {
            if (!number(n, 1, 1000000)) return Usage("--restart-after needs a message count");
            options.restartAfterMessages = static_cast<int>(n);
        } else if (arg == "--npd-delay") {
            if (!number(n, 0, 600000)) return Usage("--npd-delay needs milliseconds");
            options.progressDelayMs = static_cast<int>(n);
        } else if (arg == "--link-style") {
            if (!value(v) || (v != "table" && v != "answer-all")) return Usage("--link-style needs table or answer-all");
            options.linkStyle = v == "table" ? LinkStyle::Table : LinkStyle::AnswerEveryRequest;
        } else if (arg == "--no-negotiate") {
            options.negotiate = false;
        } else if (arg == "--delay") {
            if (!number(n, 0, 60000)) return Usage("--delay needs 0..60000 ms");
            options.delayMs = static_cast<int>(n);
        } else if (arg == "--prefix") {
            if (!number(prefix, 0, 255)) return Usage("--prefix needs 0..255");
        } else if (arg == "--ident") {
            if (!number(ident, 0, 65535)) return Usage("--ident needs 0..65535");
        } else if (arg == "--base") {
            if (!number(base, 0, 0x7FFF)) return Usage("--base needs 0..0x7FFF");
        } else if (arg == "--long-units") {
            longUnits = true;
        } else if (arg == "--highest") {
            if (!number(highest, 0, 65535)) return Usage("--highest needs 0..65535");
        } else if (arg == "--group-base") {
            if (!number(groupBase, 0, 0x7FFF)) return Usage("--group-base needs 0..0x7FFF");
        } else if (arg == "--short-groups") {
            longGroups = false;
        } else if (arg == "--highest-group") {
            if (!number(highestGroup, 0, 65535)) return Usage("--highest-group needs 0..65535");
        } else if (arg == "--condition") {
            Bytes c;
            if (!value(v) || !ParseHexBytes(v, c) || c.size() != 3) return Usage("--condition needs three hex bytes");
            std::copy(c.begin(), c.end(), options.condition);
        } else if (arg == "--status-report") {
            if (!value(v) || !ParseHexBytes(v, options.statusReport)) return Usage("--status-report needs hex bytes");
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }

    std::uint8_t* nb = options.numbering;
    nb[0] = static_cast<std::uint8_t>(prefix);
    nb[1] = static_cast<std::uint8_t>(ident >> 8);
    nb[2] = static_cast<std::uint8_t>(ident);
    nb[3] = static_cast<std::uint8_t>((base >> 8) | (longUnits ? 0x80 : 0));
    nb[4] = static_cast<std::uint8_t>(base);
    nb[5] = static_cast<std::uint8_t>(highest >> 8);
    nb[6] = static_cast<std::uint8_t>(highest);
    nb[7] = static_cast<std::uint8_t>((groupBase >> 8) | (longGroups ? 0x80 : 0));
    nb[8] = static_cast<std::uint8_t>(groupBase);
    nb[9] = static_cast<std::uint8_t>(highestGroup >> 8);
    nb[10] = static_cast<std::uint8_t>(highestGroup);
    nb[11] = static_cast<std::uint8_t>(prefix);
    nb[12] = static_cast<std::uint8_t>(groupBase >> 8);
    nb[13] = static_cast<std::uint8_t>(groupBase);

    std::FILE* logFile = stderr;
    if (!logPath.empty()) {
        logFile = std::fopen(logPath.c_str(), "a");
        if (!logFile) {
            std::fprintf(stderr, "kvradio: cannot open log %s: %s\n", logPath.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::vector<std::string> script;
    if (!scriptPath.empty()) {
        std::ifstream in(scriptPath);
        if (!in) {
            std::fprintf(stderr, "kvradio: cannot read script %s\n", scriptPath.c_str());
            return 1;
        }
        for (std::string line; std::getline(in, line);) script.push_back(line);
    }

    int replayed = 0;
    if (!replayPath.empty()) {
        std::vector<std::uint8_t> bytes;
        ReplayScript replay;
        std::string error;
        if (!ReadCaptureFile(replayPath, bytes, error) || !BuildReplayScript(bytes.data(), bytes.size(), replay, error)) {
            std::fprintf(stderr, "kvradio: %s: %s\n", replayPath.c_str(), error.c_str());
            return 1;
        }
        if (!replay.cut.empty())
            std::fprintf(stderr, "kvradio: %s: %s; replaying the %d messages before it\n", replayPath.c_str(),
                         replay.cut.c_str(), replay.messages);
        if (replay.skipped > 0)
            std::fprintf(stderr, "kvradio: %s: %d messages of the other protocol left out\n", replayPath.c_str(),
                         replay.skipped);
        options.pmr = replay.pmr;
        options.answer = false;
        script.insert(script.end(), replay.lines.begin(), replay.lines.end());
        replayed = replay.messages;
    }

    if (checkOnly) {
        if (scriptPath.empty() && replayPath.empty()) return Usage("--check needs --script FILE");
        const std::vector<std::string> errors = Radio::CheckScript(options, script);
        for (const std::string& e : errors) std::fprintf(stderr, "%s: %s\n", scriptPath.c_str(), e.c_str());
        return errors.empty() ? 0 : 1;
    }

    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Pty pty;
    pty.linkPath = dir + "/COM" + std::to_string(port);
    std::string info;
    if (!OpenPty(pty, info)) {
        std::fprintf(stderr, "kvradio: %s\n", info.c_str());
        return 1;
    }

    FrameLog log(logFile);
    Radio radio(options, log, [&pty, &log](const std::uint8_t* data, std::size_t n) {
        if (pty.master < 0) return;
        std::size_t done = 0;
        while (done < n) {
            const ssize_t w = write(pty.master, data + done, n - done);
            if (w > 0) {
                done += static_cast<std::size_t>(w);
            } else if (w < 0 && errno == EINTR) {
                continue;
            } else {
                // Nobody is draining the line: like a radio, the bytes are simply lost.
                log.Line("note", "line full, " + std::to_string(n - done) + " bytes lost");
                return;
            }
        }
    });
    log.Line("note", std::string(options.pmr ? "SUP" : "MAP27") + " radio on " + pty.linkPath + " -> " + info);
    if (!replayPath.empty())
        log.Line("note", "replay of " + std::to_string(replayed) + " messages from " + replayPath);
    radio.LoadScript(std::move(script), NowMs());

    std::string stdinLine;
    std::int64_t replugAt = -1;
    while (!StopSignal && !radio.QuitRequested()) {
        pollfd fds[2];
        nfds_t count = 0;
        int masterIndex = -1, stdinIndex = -1;
        if (pty.master >= 0) {
            masterIndex = static_cast<int>(count);
            fds[count++] = {pty.master, POLLIN, 0};
        }
        if (readStdin) {
            stdinIndex = static_cast<int>(count);
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        }
        std::int64_t now = NowMs();
        std::int64_t due = radio.NextDeadline();
        if (replugAt >= 0 && (due < 0 || replugAt < due)) due = replugAt;
        int timeout = due < 0 ? 1000 : static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(due - now, 1000)));
        const int ready = poll(fds, count, timeout);
        if (ready < 0 && errno != EINTR) {
            log.Line("error", std::string("poll: ") + std::strerror(errno));
            break;
        }
        now = NowMs();
        if (ready > 0 && masterIndex >= 0 && (fds[masterIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
            std::uint8_t buf[4096];
            const ssize_t r = read(pty.master, buf, sizeof buf);
            if (r > 0) radio.OnBytes(buf, static_cast<std::size_t>(r), now);
        }
        if (ready > 0 && stdinIndex >= 0 && (fds[stdinIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[1024];
            const ssize_t r = read(STDIN_FILENO, buf, sizeof buf);
            if (r <= 0) {
                readStdin = false; // end of input: keep running on the script and the line alone
            } else {
                stdinLine.append(buf, static_cast<std::size_t>(r));
                for (std::size_t nl; (nl = stdinLine.find('\n')) != std::string::npos;) {
                    const std::string line = stdinLine.substr(0, nl);
                    stdinLine.erase(0, nl + 1);
                    const std::string error = radio.Command(line, now);
                    if (!error.empty()) {
                        log.Line("error", error);
                        if (logFile != stderr) std::fprintf(stderr, "kvradio: %s\n", error.c_str());
                    }
                }
            }
        }
        radio.Tick(now);
        if (const int ms = radio.TakeUnplugRequest(); ms > 0 && pty.master >= 0) {
            ClosePty(pty);
            log.Line("note", "unplugged for " + std::to_string(ms) + " ms");
            replugAt = now + ms;
        }
        if (replugAt >= 0 && now >= replugAt) {
            replugAt = -1;
            if (!OpenPty(pty, info)) {
                log.Line("error", "cannot offer a new pty: " + info);
                break;
            }
            radio.PortReplaced();
            log.Line("note", "plugged in again on " + pty.linkPath + " -> " + info);
        }
    }

    ClosePty(pty);
    log.Line("note", StopSignal ? "stopped by signal" : "quit");
    if (logFile != stderr) std::fclose(logFile);
    return 0;
}
