// Display cost: the real program over a pseudo-terminal fed SDM link transfers at the
// line's maximum rate at credit 1 (about 43.6 a second), debug on and the serial monitor
// open, so every one takes the whole receive path and draws a monitor line, a hex line, a
// decoded line and the definition grid. Prints the program's CPU as a share of one core
// (goal: under 2 %), after the same with debug off and the monitor closed, what the
// receive path costs with no hex or trace lines to show. Runs on Qt's offscreen platform, or on the X server in DISPLAY when
// there is one (QT_QPA_PLATFORM, when set, decides).
#include "BenchProgram.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    constexpr int SECONDS = 10;
    const int count = static_cast<int>(SECONDS * 1e6 / LINE_LT_PERIOD_US);

    BenchProgram bench;
    if (!bench.StartProgram()) {
        std::fprintf(stderr, "display_bench: the link did not come up\n");
        return 2;
    }
    // At the line's pace with debug and the monitor as given, after a short warm-up.
    auto measure = [&](bool on, const char* name, BurstResult& result) {
        bench.SetDebug(on);
        bench.ShowMonitor(on);
        BurstResult warmUp;
        bench.Burst(20, LINE_LT_PERIOD_US, warmUp);
        if (!bench.Burst(count, LINE_LT_PERIOD_US, result)) return false;
        std::printf("%-26s %d link transfers in %.2f s, program CPU %.3f s, %.1f %% of one core\n", name, count,
                    result.wallSeconds, result.programCpuSeconds, result.CpuShare());
        return true;
    };
    // First what the receive path costs with nothing extra to show.
    BurstResult quiet, result;
    if (!measure(false, "debug off, monitor closed:", quiet) || !measure(true, "debug on, monitor open:", result)) {
        std::fprintf(stderr, "display_bench: an LA did not come back\n");
        return 2;
    }
    std::printf("display: %.1f %% of one core at %.1f LT/s (debug on, monitor open, %s)\n", result.CpuShare(),
                result.MessagesPerSecond(), qPrintable(QGuiApplication::platformName()));
    return 0;
}
