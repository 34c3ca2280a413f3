#include "BenchProgram.h"

#include "link/Com_lvl1.h"
#include "link/MON_FormWindow.h"
#include "pmr/PMR_FormWindow.h"
#include "shell/MainForm.h"
#include "shell/MainFormWindow.h"
#include "trunk/CFG_FormWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

// Counts the lines the program adds to the trunk receive list on their way in.
class BenchProgram::CountingRxList final : public IRxList {
public:
    explicit CountingRxList(IRxList* inner) : inner_(inner) {}
    void AddLine(std::string_view text) override
    {
        ++lines;
        inner_->AddLine(text);
    }
    long long lines = 0;

private:
    IRxList* inner_;
};

namespace {

// programLink: the program's side must be up too. eventLoop: the program's event loop runs
// meanwhile (whenever there is a program: its link stays up).
bool AwaitLink(PtyRadio& radio, bool programLink, bool eventLoop)
{
    QElapsedTimer waited;
    waited.start();
    auto up = [&] { return radio.LinkUp() && (!programLink || LinkState == LINK_ESTABLISHED); };
    while (!up() && !radio.Failed() && waited.elapsed() < 10000) {
        if (eventLoop) QApplication::processEvents(QEventLoop::AllEvents, 10);
        else usleep(1000);
    }
    return up();
}

void StopProcess(pid_t& pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

pid_t ForkResponder(const PtyRadio& radio)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execl(KV_MIN_RESPONDER, KV_MIN_RESPONDER, radio.SlavePath().c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

} // namespace

BenchProgram::BenchProgram()
{
    // Quitting saves the settings: the working directory is a temporary one.
    QDir::setCurrent(workDir_.path());
    TSettingsRecord record{};
    record.DebugSetting = 1;
    std::ofstream(SETTINGS_FILE_NAME, std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);
    radio_ = std::make_unique<PtyRadio>(workDir_.path().toStdString());
    if (radio_->Ok()) radio_->Start();
}

BenchProgram::~BenchProgram()
{
    StopResponder();
    StopProcess(besideResponder_);
    if (besideRadio_) besideRadio_->Stop();
    if (radio_) radio_->Stop();
    InstallViews(ViewSet{});
    program_.reset();
}

bool BenchProgram::StartResponder()
{
    if (!radio_->Ok() || program_) return false;
    radio_->ExpectNewLink();
    responder_ = ForkResponder(*radio_);
    return responder_ > 0 && AwaitLink(*radio_, false, false);
}

bool BenchProgram::StartResponderBeside()
{
    if (besideRadio_) return false;
    // Its COM1 link goes in a folder of its own: the program's stays as it is.
    const std::filesystem::path dir = std::filesystem::path(workDir_.path().toStdString()) / "beside";
    std::error_code made;
    std::filesystem::create_directory(dir, made);
    if (made) return false;
    besideRadio_ = std::make_unique<PtyRadio>(dir);
    if (!besideRadio_->Ok()) return false;
    besideRadio_->Start();
    besideResponder_ = ForkResponder(*besideRadio_);
    return besideResponder_ > 0 && AwaitLink(*besideRadio_, false, program_ != nullptr);
}

void BenchProgram::StopResponder() { StopProcess(responder_); }

bool BenchProgram::StartProgram()
{
    if (!radio_->Ok()) return false;
    StopResponder();
    radio_->ExpectNewLink();
    program_ = std::make_unique<TProgram>(port_, linkEstablishTimer_, retryTimer_, activityTimer_, timer1SecDelay_,
                                          timerStartup_, repaintTimer_);
    ViewSet views = Views();
    counting_ = std::make_unique<CountingRxList>(views.trunkRxList);
    views.trunkRxList = counting_.get();
    InstallViews(views);
    program_->MainForm().show();
    program_->MainForm().BringTerminalToFront(0);
    program_->MainForm().SpeedButton2Click();
    return AwaitLink(*radio_, true, true);
}

void BenchProgram::SetDebug(bool on)
{
    DebugMode = on ? 1 : 0;
    program_->Config().ApplyDebugLayout(on);
    program_->PmrConfig().ApplyDebugLayout(on);
    QApplication::processEvents();
}

void BenchProgram::ShowMonitor(bool on)
{
    // Shown without its modal loop: the same painting, the benchmark keeps control.
    program_->Monitor().setVisible(on);
    QApplication::processEvents();
}

bool BenchProgram::Burst(int count, double periodUs, BurstResult& result)
{
    return BurstOn(*radio_, program_ != nullptr, count, periodUs, result);
}

bool BenchProgram::BurstBeside(int count, double periodUs, BurstResult& result)
{
    return besideRadio_ && BurstOn(*besideRadio_, false, count, periodUs, result);
}

bool BenchProgram::BurstOn(PtyRadio& radio, bool program, int count, double periodUs, BurstResult& result)
{
    QEventLoop loop;
    const double cpu = ProcessCpuSeconds();
    const long long lines = counting_ ? counting_->lines : 0;
    radio.RequestBurst(count, periodUs, [&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
    loop.exec();
    // Whatever the last message still had to show.
    if (program) QApplication::processEvents();
    result.wallSeconds = radio.BurstWallSeconds();
    result.programCpuSeconds = program ? ProcessCpuSeconds() - cpu - radio.BurstCpuSeconds() : 0;
    result.turnaroundUs = radio.TakeTurnarounds();
    result.linesShown = program && counting_ ? counting_->lines - lines : 0;
    return !radio.Failed() && static_cast<int>(result.turnaroundUs.size()) == count;
}

double ResidentMegabytes()
{
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
