// Display cost: the windows fed about 80 received MAP27 link transfers a second (an SDM
// each, debug mode on: monitor line, hex line, decoded line and definition grid), on the
// offscreen platform. Prints the CPU used as a share of one core; the goal is under 25 %.
#include "decode/Rxfunc_unit.h"
#include "link/MON_Form.h"
#include "link/MON_FormWindow.h"
#include "platform/NetMessage.h"
#include "platform/Views.h"
#include "platform/qt/QtSerialPort.h"
#include "platform/qt/QtTimer.h"
#include "pmr/PMR_FormWindow.h"
#include "shell/MainForm.h"
#include "shell/MainFormWindow.h"
#include "app/Program.h"
#include "trunk/CFG_FormWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Quitting closes the main window, which saves the settings: keep them out of the way.
    QTemporaryDir workDir;
    QDir::setCurrent(workDir.path());
    constexpr int RATE_PER_SECOND = 80;
    constexpr int SECONDS = 4;

    MainForm_ResetState();
    DebugMode = 1;
    QtSerialPort port;
    QtTimer linkEstablishTimer, retryTimer, activityTimer, timer1SecDelay, timerStartup, repaintTimer;
    TProgram program(port, linkEstablishTimer, retryTimer, activityTimer, timer1SecDelay, timerStartup, repaintTimer);
    TMF_Form_MainForm& form = program.MainForm();
    TMON_Form_Monitor& monitor = program.Monitor();
    program.Config().ApplyDebugLayout(true);
    form.BringTerminalToFront(0);
    form.show();
    monitor.show(); // the worst case: the monitor on show as well
    QApplication::processEvents();

    // LT header 04 N(S) 01 00, then an SDM from unit 43: 81 05 0C 35 00 B7 and its text.
    const char text[] = "12345HELLO WORLD";
    NetMessage lt{};
    const std::uint8_t head[] = {0x04, 0x00, 0x01, 0x00, 0x81, 0x05, 0x0C, 0x35, 0x00, 0xB7};
    std::memcpy(lt + 1, head, sizeof head);
    std::memcpy(lt + 1 + sizeof head, text, sizeof text - 1);
    lt[0] = static_cast<std::uint8_t>(sizeof head + sizeof text - 1);

    int sent = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(1000 / RATE_PER_SECOND);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        lt[2] = static_cast<std::uint8_t>(sent);
        TraceFrame(lt, 0);
        DispatchReceived(lt);
        if (++sent == RATE_PER_SECOND * SECONDS) app.quit();
    });

    QElapsedTimer wall;
    const double cpuStart = CpuSeconds();
    wall.start();
    feed.start();
    app.exec();
    const double cpu = CpuSeconds() - cpuStart;
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;

    const double share = 100.0 * cpu / seconds;
    std::printf("%d link transfers in %.2f s (%.1f/s): CPU %.3f s, %.1f %% of one core (goal < 25 %%)\n", sent,
                seconds, sent / seconds, cpu, share);
    return share < 25.0 ? 0 : 1;
}
