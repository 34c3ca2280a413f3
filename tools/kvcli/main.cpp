// kvcli: kvterm's core without windows, for scripted radio tests, CI reports and a second
// radio on the bench. The Qt event loop (QtCore only) carries the port, the timers, standard
// input and the signals; the headless session and the runner do the rest.
#include "JUnit.h"
#include "LineEditor.h"
#include "Runner.h"
#include "Usage.h"

#include "platform/qt/QtSerialPort.h"
#include "platform/qt/QtTimer.h"
#include "shell/HeadlessSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char b = 1;
    [[maybe_unused]] const ssize_t w = ::write(signalPipe[1], &b, 1);
}

class SteadyClock final : public ICliClock {
public:
    SteadyClock() { timer_.start(); }
    std::int64_t NowMs() const override { return timer_.elapsed(); }

private:
    QElapsedTimer timer_;
};

struct Arguments {
    CliOptions options;
    std::string dir;
    int com = 1;
    std::string device;
    std::string script;
    std::string junit;
};

int Usage(const std::string& complaint)
{
    std::fprintf(stderr, "kvcli: %s\nTry 'kvcli --help' for more information.\n", complaint.c_str());
    return EXIT_USAGE;
}

// 0 when the arguments are good, else the exit status (help and version give 0 through done).
std::optional<int> ParseArguments(int argc, char** argv, Arguments& a)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(KvcliUsage().c_str(), stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("kvcli (kvterm) %s\n", KV_VERSION);
            return 0;
        } else if (arg == "--dir") {
            if (!value(a.dir)) return Usage("--dir needs a directory");
        } else if (arg == "--com") {
            std::string v;
            if (!value(v) || v.empty() || v.size() > 2 || v.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(v) < 1)
                return Usage("--com needs a COM port number, 1 to 99");
            a.com = std::stoi(v);
        } else if (arg == "--device") {
            if (!value(a.device) || a.device.empty()) return Usage("--device needs a device path");
        } else if (arg == "--pmr") {
            a.options.setup.mode = 1;
        } else if (arg == "--sup") {
            a.options.setup.protocol = 1;
        } else if (arg == "--debug") {
            a.options.setup.debug = true;
        } else if (arg == "--grid") {
            a.options.grid = true;
        } else if (arg == "--trace") {
            a.options.trace = true;
        } else if (arg == "--json") {
            a.options.json = true;
        } else if (arg == "--script") {
            if (!value(a.script)) return Usage("--script needs a file");
        } else if (arg == "--junit") {
            if (!value(a.junit) || a.junit.empty()) return Usage("--junit needs a file");
        } else {
            return Usage("unknown option " + arg);
        }
    }
    if (!a.dir.empty() && !a.device.empty()) return Usage("--dir and --device exclude each other");
    a.options.setup.comPortIndex = a.com - 1;
    return std::nullopt;
}

// A standard stream that was closed is opened on /dev/null, so no file the program opens
// later takes its number.
void KeepStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines)
{
    std::ifstream in(path);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return !in.bad();
}

} // namespace

int main(int argc, char** argv)
{
    KeepStandardStreams();
    Arguments a;
    if (const std::optional<int> done = ParseArguments(argc, argv, a)) return *done;

    std::vector<std::string> scriptLines;
    if (!a.script.empty()) {
        if (!ReadLines(a.script, scriptLines)) return Usage("cannot read the script " + a.script);
        a.options.scriptName = a.script;
    }
    a.options.interactive = a.script.empty() && ::isatty(STDIN_FILENO);
    if (a.options.interactive) a.options.scriptName = "terminal";

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);

    if (::pipe(signalPipe) != 0) return Usage(std::string("pipe: ") + std::strerror(errno));
    ::fcntl(signalPipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(signalPipe[1], F_SETFD, FD_CLOEXEC);
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<TLineEditor> editor;
    auto print = [&](const std::string& line, bool toStderr) {
        if (editor) {
            editor->Print(line, toStderr);
            return;
        }
        std::FILE* out = toStderr ? stderr : stdout;
        std::fputs(line.c_str(), out);
        std::fputc('\n', out);
        std::fflush(out);
    };

    SteadyClock clock;
    QtSerialPort port;
    if (!a.device.empty())
        port.SetFixedDevice(QString::fromLocal8Bit(a.device.c_str()));
    else if (!a.dir.empty())
        port.SetComFolder(a.dir);
    QtTimer linkEstablishTimer, retryTimer, activityTimer, detectTimer;
    TCliRunner runner(
        a.options, clock, [&](const std::string& l) { print(l, false); }, [&](const std::string& l) { print(l, true); });
    THeadlessSession session(port, linkEstablishTimer, retryTimer, activityTimer, detectTimer, runner, a.options.setup);
    runner.SetSession(session);

    auto report = [&] {
        if (a.junit.empty()) return;
        std::string error;
        if (!WriteJUnitReport(runner, a.junit, error))
            std::fprintf(stderr, "kvcli: cannot write the report %s: %s\n", a.junit.c_str(), error.c_str());
    };
    if (!a.script.empty() && !runner.LoadScript(scriptLines)) {
        report();
        return runner.ExitStatus();
    }

    // The runner runs when an event lets it go on, and at its next deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    bool posted = false;
    std::function<void()> step = [&] {
        posted = false;
        runner.Run();
        if (runner.Finished()) {
            deadline.stop();
            app.quit();
            return;
        }
        const std::int64_t due = runner.NextDeadline();
        if (due < 0)
            deadline.stop();
        else
            deadline.start(static_cast<int>(std::max<std::int64_t>(0, due - clock.NowMs())));
    };
    QObject::connect(&deadline, &QTimer::timeout, &app, [&] { step(); });
    runner.onWake = [&] {
        if (posted) return;
        posted = true;
        QTimer::singleShot(0, &app, [&] { step(); });
    };

    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char buf[16];
        [[maybe_unused]] const ssize_t r = ::read(signalPipe[0], buf, sizeof buf);
        if (editor) editor->Close();
        runner.Interrupt();
        step();
    });

    std::unique_ptr<QSocketNotifier> input;
    std::string pending; // a line read in part
    if (a.options.interactive) {
        editor = std::make_unique<TLineEditor>("kvcli> ", [&](const char* line) {
            if (line)
                runner.AddLine(line);
            else
                runner.EndOfInput();
        });
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&] {
            if (editor) editor->ReadChar();
        });
    } else if (a.script.empty()) {
        ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&] {
            char buf[4096];
            const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
            if (r < 0 && (errno == EAGAIN || errno == EINTR)) return;
            if (r <= 0) {
                // Closed, perhaps in the middle of a line: what came is the last line.
                input->setEnabled(false);
                if (!pending.empty()) runner.AddLine(pending);
                pending.clear();
                runner.EndOfInput();
                return;
            }
            pending.append(buf, static_cast<std::size_t>(r));
            for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                runner.AddLine(std::string_view(pending).substr(0, nl));
                pending.erase(0, nl + 1);
            }
        });
    }

    QTimer::singleShot(0, &app, [&] { step(); });
    app.exec();
    if (editor) editor->Close();
    input.reset();
    report();
    return runner.ExitStatus();
}
