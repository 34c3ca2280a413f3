#include "RadioProcess.h"

#include "link/FrameCodec.h"

#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kve2e-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

RadioProcess::RadioProcess(const std::filesystem::path& dir, std::vector<std::string> args, const std::string& logName)
{
    linkPath = dir / "COM1";
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--port") linkPath = dir / ("COM" + args[i + 1]);
    logPath = dir / logName;
    std::vector<std::string> all = {KVRADIO_PATH, "--dir", dir.string(), "--log", logPath.string()};
    all.insert(all.end(), args.begin(), args.end());

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[0], STDIN_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[0]);
    if (pid < 0) {
        close(pipeFds[1]);
        return;
    }
    pid_ = pid;
    stdinFd_ = pipeFds[1];
    fcntl(stdinFd_, F_SETFD, FD_CLOEXEC);
    const bool linked = WaitUntil([&] { return std::filesystem::is_symlink(linkPath); }, 10000);
    if (!linked) Stop();
}

RadioProcess::~RadioProcess() { Stop(); }

void RadioProcess::Command(const std::string& line)
{
    if (stdinFd_ < 0) return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t w = write(stdinFd_, text.data(), text.size());
}

bool RadioProcess::CommandTaken(const std::string& line, int timeoutMs)
{
    const std::size_t before = Count("cmd", line);
    Command(line);
    return WaitForCount("cmd", line, before + 1, timeoutMs);
}

int RadioProcess::Stop()
{
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const pid_t pid = pid_;
    pid_ = -1;
    // Reap while the event loop keeps running, so a terminal in this process stays live.
    bool reaped = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000);
    if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (stdinFd_ >= 0) close(stdinFd_);
    stdinFd_ = -1;
    return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<LogLine> RadioProcess::Log() const
{
    std::vector<LogLine> lines;
    std::ifstream in(logPath);
    for (std::string s; std::getline(in, s);) {
        // "YYYY-MM-DDTHH:MM:SS.mmmZ tag text"
        std::tm tm{};
        int millis = 0;
        char zone = 0;
        if (s.size() < 26 || std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                         &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &millis, &zone) != 8 || zone != 'Z')
            continue;
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        LogLine l;
        l.ms = static_cast<std::int64_t>(timegm(&tm)) * 1000 + millis;
        const std::size_t tagEnd = s.find(' ', 25);
        l.tag = s.substr(25, tagEnd == std::string::npos ? std::string::npos : tagEnd - 25);
        if (tagEnd != std::string::npos) l.text = s.substr(tagEnd + 1);
        lines.push_back(std::move(l));
    }
    return lines;
}

std::vector<LogLine> RadioProcess::Find(const std::string& tag, const std::string& part) const
{
    std::vector<LogLine> out;
    for (LogLine& l : Log())
        if (l.tag == tag && l.text.find(part) != std::string::npos) out.push_back(std::move(l));
    return out;
}

bool RadioProcess::WaitForCount(const std::string& tag, const std::string& part, std::size_t n, int timeoutMs) const
{
    return WaitUntil([&] { return Count(tag, part) >= n; }, timeoutMs);
}

std::string RadioProcess::LogText() const
{
    std::ifstream in(logPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- PtyPeer ----

PtyPeer::PtyPeer(const std::filesystem::path& link)
{
    fd_ = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd_, TCSANOW, &tio);
}

PtyPeer::~PtyPeer()
{
    if (fd_ >= 0) close(fd_);
}

void PtyPeer::WriteRaw(const Bytes& bytes)
{
    if (fd_ >= 0) [[maybe_unused]] ssize_t w = write(fd_, bytes.data(), bytes.size());
}

void PtyPeer::SendMap27(const Bytes& data)
{
    sup_ = false;
    std::uint8_t frame[MAP27_MAX_FRAME];
    const std::size_t n = BuildMap27Frame(data.data(), data.size(), frame);
    WriteRaw(Bytes(frame, frame + n));
}

void PtyPeer::SendSup(const Bytes& message)
{
    sup_ = true;
    std::uint8_t frame[SUP_MAX_FRAME];
    const std::size_t n = BuildSupFrame(message.data(), message.size(), frame);
    WriteRaw(Bytes(frame, frame + n));
}

void PtyPeer::Pump()
{
    if (fd_ < 0) return;
    std::uint8_t buf[1024];
    ssize_t r;
    while ((r = read(fd_, buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < r; ++i) {
            raw.push_back(buf[i]);
            if (sup_) SupByte(buf[i]);
            else Map27Byte(buf[i]);
        }
    }
}

bool PtyPeer::WaitForFrames(std::size_t n, int timeoutMs)
{
    sup_ = false;
    return WaitUntil([&] { Pump(); return frames.size() >= n; }, timeoutMs);
}

bool PtyPeer::WaitForSup(std::size_t n, int timeoutMs)
{
    sup_ = true;
    return WaitUntil([&] { Pump(); return frames.size() >= n; }, timeoutMs);
}

void PtyPeer::Map27Byte(std::uint8_t b)
{
    switch (map27_.Take(b)) {
    case Map27Deframer::Taken::Nothing: break;
    case Map27Deframer::Taken::Frame:
        frames.push_back(map27_.Frame());
        break;
    case Map27Deframer::Taken::BadFrame: ++badFrames; break;
    }
}

void PtyPeer::SupByte(std::uint8_t b)
{
    if (state_ == 0) {
        if (b < 2) return;
        supExpected_ = b - 1u;
        current_.clear();
        state_ = 1;
        return;
    }
    if (current_.size() < supExpected_) {
        current_.push_back(b);
        return;
    }
    state_ = 0;
    std::uint8_t sum = static_cast<std::uint8_t>(supExpected_ + 1);
    for (std::uint8_t d : current_) sum = static_cast<std::uint8_t>(sum + d);
    if (sum == b) {
        frames.push_back(current_);
    } else {
        ++badFrames;
    }
}
