// kvcli as a program against kvradio over a pseudo-terminal: a script per protocol, the run
// the issue names with its JUnit report, a port that does not open, standard input closed part
// way, and the interactive prompt with Ctrl-C. Every wait ends on its event; EVENT_MS is only
// the safety net.
#include "RadioProcess.h"

#include "app/Program.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// kvcli in a child process, in dir, its output in files there; standard input a pipe the
// test writes (or, with a terminal, a pseudo-terminal the test types on).
class KvcliProcess {
public:
    KvcliProcess(const std::filesystem::path& dir, std::vector<std::string> args, bool terminal = false)
        : out_(dir / "kvcli.out"), err_(dir / "kvcli.err")
    {
        std::vector<std::string> all = {KVCLI_PATH};
        all.insert(all.end(), args.begin(), args.end());
        int in[2] = {-1, -1};
        if (!terminal && pipe(in) != 0) return;
        const auto start = [&] {
            if (chdir(dir.c_str()) != 0) _exit(126);
            const int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (terminal) {
                dup2(e, STDERR_FILENO);
            } else {
                dup2(in[0], STDIN_FILENO);
                dup2(o, STDOUT_FILENO);
                dup2(e, STDERR_FILENO);
                close(in[0]);
                close(in[1]);
            }
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        };
        if (terminal) {
            pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
            if (pid_ == 0) start();
            if (master_ >= 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        } else {
            pid_ = fork();
            if (pid_ == 0) start();
            close(in[0]);
            stdin_ = in[1];
            fcntl(stdin_, F_SETFD, FD_CLOEXEC);
        }
    }
    ~KvcliProcess()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        CloseInput();
        if (master_ >= 0) close(master_);
    }

    void Write(const std::string& text)
    {
        const int fd = master_ >= 0 ? master_ : stdin_;
        if (fd >= 0) [[maybe_unused]] const ssize_t w = write(fd, text.data(), text.size());
    }
    void CloseInput()
    {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
    }
    // What it printed: its standard output (or the terminal's screen), then its standard error.
    std::string Out()
    {
        Pump();
        return master_ >= 0 ? screen_ : ReadFile(out_);
    }
    std::string Err() const { return ReadFile(err_); }
    bool WaitForOutput(const std::string& part) { return WaitUntil([&] { return Out().find(part) != std::string::npos; }, EVENT_MS); }
    // The exit status, or -1 when it did not end in time.
    int Wait()
    {
        if (exited_) return status_;
        int status = 0;
        const bool ended = WaitUntil(
            [&] {
                Pump();
                return waitpid(pid_, &status, WNOHANG) == pid_;
            },
            EVENT_MS);
        if (!ended) return -1;
        exited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }
    int Terminal() const { return master_; }

private:
    void Pump()
    {
        if (master_ < 0) return;
        char buf[4096];
        ssize_t r;
        while ((r = read(master_, buf, sizeof buf)) > 0) screen_.append(buf, static_cast<std::size_t>(r));
    }

    std::filesystem::path out_, err_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int master_ = -1;
    std::string screen_;
    bool exited_ = false;
    int status_ = -1;
};

const char* const DONE_WHEN_SCRIPT = "start\ninitialise\nexpect \"43   SDM: HELLO\" within 15000\nsdm 25 PING\n";

bool WellFormedXml(const std::filesystem::path& file)
{
    const std::string command = "xmllint --noout '" + file.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace

// The issue's run: kvradio linked as COM1 and told by its script to send an SDM once its link
// is up and it has given the terminal its numbering (so the SDM is decoded with it), the
// script waits for it and answers; the report holds the one expect, met. The same with an
// expectation that never comes true exits 1 with the failure in the report.
TEST(KvcliEndToEnd, ExpectedSdmArrivesAndTheAnswerReachesTheRadio)
{
    for (const bool met : {true, false}) {
        TempDir dir;
        WriteFile(dir.path / "radio.txt", "await-numbering\nsdm 43 HELLO\n");
        RadioProcess radio(dir.path, {"--script", (dir.path / "radio.txt").string()});
        ASSERT_TRUE(radio.Running());
        std::string script = DONE_WHEN_SCRIPT;
        if (!met) script.replace(script.find("HELLO"), 5, "NEVER");
        if (!met) script.replace(script.find("15000"), 5, "3000");
        WriteFile(dir.path / "S", script);
        KvcliProcess cli(dir.path, {"--dir", dir.path.string(), "--com", "1", "--script", "S", "--junit", "R.xml"});
        EXPECT_EQ(cli.Wait(), met ? 0 : 1) << cli.Out() << cli.Err();
        EXPECT_TRUE(radio.WaitForCount("msg-in", "81 05 0C 23 00 B7 31 20 20 20 20 50 49 4E 47", 1, EVENT_MS))
            << radio.LogText();
        EXPECT_THAT(cli.Out(), HasSubstr("rx     43   SDM: HELLO"));
        const std::string report = ReadFile(dir.path / "R.xml");
        EXPECT_TRUE(WellFormedXml(dir.path / "R.xml")) << report;
        if (met) {
            EXPECT_THAT(report, HasSubstr("tests=\"1\" failures=\"0\" errors=\"0\""));
            EXPECT_THAT(report, Not(HasSubstr("<failure")));
        } else {
            EXPECT_THAT(report, HasSubstr("tests=\"1\" failures=\"1\""));
            EXPECT_THAT(report, HasSubstr("<failure message=\"not met within 3000 ms\" type=\"expect\">"));
            EXPECT_THAT(cli.Err(), HasSubstr("S:3: expect \"43   SDM: NEVER\" not met within 3000 ms"));
        }
    }
}

TEST(KvcliEndToEnd, PmrScriptOverSupReachesTheRadio)
{
    TempDir dir;
    RadioProcess radio(dir.path, {"--pmr"});
    ASSERT_TRUE(radio.Running());
    WriteFile(dir.path / "P", "start\ninitialise\nexpect \"lamp Radio on\" within 10000\njobno 7\ndata 4660 HI\n"
                              "expect \"grid B2  Data Send Acknowledge\" within 10000\n");
    KvcliProcess cli(dir.path, {"--pmr", "--sup", "--grid", "--json", "--script", "P"});
    EXPECT_EQ(cli.Wait(), 0) << cli.Out() << cli.Err();
    EXPECT_EQ(radio.Count("msg-in", "00 B3 12 34 02 37 20 20 20 20 20 20 20 48 49"), 1u) << radio.LogText();
    EXPECT_THAT(cli.Out(), HasSubstr(R"("tag":"grid","text":"B2  Data Send Acknowledge"})"));
}

// Beside a running kvterm (its single-instance guard held) and over a settings file that says
// PMR mode and COM3: kvcli takes its modes from its options alone and leaves the file as it was.
TEST(KvcliEndToEnd, RunsBesideKvtermWithoutItsLockOrSettingsFile)
{
    TempDir dir;
    RadioProcess radio(dir.path, {});
    ASSERT_TRUE(radio.Running());
    // kvterm's lock in a runtime directory of the test's own (kvcli inherits it), so that
    // kvterms of other test programs running side by side neither hold it nor see it.
    const std::filesystem::path runtime = dir.path / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    TInstanceGuard kvterm;
    ASSERT_TRUE(kvterm.TryAcquire());
    std::string settings(752, '\0');
    settings[0] = 2; // COM3
    settings[4] = 1; // PMR mode
    WriteFile(dir.path / "SU47316.dat", settings);
    WriteFile(dir.path / "S", "start\ninitialise\nexpect \"lamp Radio on\" within 10000\n");
    KvcliProcess cli(dir.path, {"--script", "S"});
    EXPECT_EQ(cli.Wait(), 0) << cli.Out() << cli.Err();
    EXPECT_EQ(ReadFile(dir.path / "SU47316.dat"), settings);
}

// The sample scripts in tools/kvcli/examples pass against kvradio as their heads say.
TEST(KvcliEndToEnd, ExampleScriptsPassAgainstKvradio)
{
    struct Example {
        const char* file;
        std::vector<std::string> radio, cli;
    };
    const std::filesystem::path examples = std::filesystem::path(KV_SOURCE_DIR) / "tools/kvcli/examples";
    const Example cases[] = {
        {"trunk-radio-test.kvcli", {}, {"--grid"}},
        {"pmr-radio-test.kvcli", {"--pmr"}, {"--pmr", "--sup", "--grid"}},
    };
    for (const Example& e : cases) {
        TempDir dir;
        RadioProcess radio(dir.path, e.radio);
        ASSERT_TRUE(radio.Running());
        std::vector<std::string> args = e.cli;
        args.insert(args.end(), {"--dir", dir.path.string(), "--script", (examples / e.file).string(), "--junit", "report.xml"});
        KvcliProcess cli(dir.path, args);
        EXPECT_EQ(cli.Wait(), 0) << e.file << "\n" << cli.Out() << cli.Err();
        EXPECT_THAT(ReadFile(dir.path / "report.xml"), HasSubstr("failures=\"0\" errors=\"0\"")) << e.file;
    }
}

TEST(KvcliEndToEnd, PortThatDoesNotOpenExitsTwoWithTheReason)
{
    TempDir dir;
    WriteFile(dir.path / "S", "start\nexpect \"lamp Link on\"\n");
    KvcliProcess cli(dir.path, {"--device", (dir.path / "ttyUSB9").string(), "--script", "S", "--junit", "R.xml"});
    EXPECT_EQ(cli.Wait(), 2);
    EXPECT_THAT(cli.Err(), HasSubstr("S:1: COM1 (" + (dir.path / "ttyUSB9").string() + ") could not be opened"));
    EXPECT_THAT(ReadFile(dir.path / "R.xml"), HasSubstr("<error message=\"COM1 ("));
}

TEST(KvcliEndToEnd, UsageErrorsExitTwo)
{
    TempDir dir;
    WriteFile(dir.path / "S", "start\n\nsdm25 HI\n");
    KvcliProcess bad(dir.path, {"--script", "S"});
    EXPECT_EQ(bad.Wait(), 2);
    EXPECT_THAT(bad.Err(), HasSubstr("S:3: unknown command 'sdm25'"));
    KvcliProcess option(dir.path, {"--colour"});
    EXPECT_EQ(option.Wait(), 2);
    EXPECT_THAT(option.Err(), HasSubstr("unknown option --colour"));
    KvcliProcess help(dir.path, {"--help"});
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_THAT(help.Out(), HasSubstr("Usage: kvcli [OPTION]..."));
    EXPECT_THAT(help.Out(), HasSubstr("Exit status:"));
}

// Standard input closed in the middle of a line: what came is run, the last line too, and the
// port is closed at the end.
TEST(KvcliEndToEnd, StandardInputClosedPartWay)
{
    for (const bool met : {true, false}) {
        TempDir dir;
        RadioProcess radio(dir.path, {});
        ASSERT_TRUE(radio.Running());
        KvcliProcess cli(dir.path, {});
        cli.Write("start\ninitialise\n");
        ASSERT_TRUE(cli.WaitForOutput("cmd    initialise"));
        cli.Write(met ? "expect \"lamp Radio on\" within 10000" : "expect \"lamp Busy on\" within 1500");
        cli.CloseInput();
        EXPECT_EQ(cli.Wait(), met ? 0 : 1) << cli.Out() << cli.Err();
        EXPECT_THAT(cli.Out(), HasSubstr("lamp   Link off"));
    }
}

// From a terminal: a prompt, help, a command, and Ctrl-C that closes the port and gives the
// terminal back as it was.
TEST(KvcliEndToEnd, InteractivePromptAndCtrlC)
{
    TempDir dir;
    RadioProcess radio(dir.path, {});
    ASSERT_TRUE(radio.Running());
    KvcliProcess cli(dir.path, {}, true);
    ASSERT_GE(cli.Terminal(), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(cli.Terminal(), &before), 0);
    ASSERT_TRUE(cli.WaitForOutput("kvcli> ")) << cli.Out();
    cli.Write("help sdm\r");
    ASSERT_TRUE(cli.WaitForOutput("sdm UNIT TEXT: short data message (SDM) to UNIT")) << cli.Out();
    cli.Write("start\r");
    ASSERT_TRUE(cli.WaitForOutput("lamp   Link on")) << cli.Out();
    // A line typed part way when Ctrl-C comes.
    cli.Write("initia");
    cli.Write("\x03");
    EXPECT_EQ(cli.Wait(), 0) << cli.Out() << cli.Err();
    EXPECT_THAT(cli.Out(), HasSubstr("note   interrupted"));
    EXPECT_THAT(cli.Out(), HasSubstr("lamp   Link off"));
    // The terminal as it was before: lines, echo and signals.
    termios after{};
    ASSERT_EQ(tcgetattr(cli.Terminal(), &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
}
