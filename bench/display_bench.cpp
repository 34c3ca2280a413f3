// Display cost: the real program over a pseudo-terminal fed SDM link transfers at the
// line's maximum rate at credit 1 (about 43.6 a second), debug on and the serial monitor
// open, so every one takes the whole receive path and draws a monitor line, a hex line, a
// decoded line and the definition grid. Prints the program's CPU as a share of one core;
// the goal is under 5 %.
#include "BenchProgram.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    constexpr int SECONDS = 10;
    constexpr double GOAL_PERCENT = 5.0;
    const int count = static_cast<int>(SECONDS * 1e6 / LINE_LT_PERIOD_US);

    BenchProgram bench;
    if (!bench.Ok()) {
        std::fprintf(stderr, "the link did not come up\n");
        return 2;
    }
    bench.SetDebug(true);
    bench.ShowMonitor(true);
    BurstResult warmUp;
    bench.Burst(20, LINE_LT_PERIOD_US, warmUp);
    BurstResult result;
    if (!bench.Burst(count, LINE_LT_PERIOD_US, result)) {
        std::fprintf(stderr, "an LA did not come back\n");
        return 2;
    }
    const double share = result.CpuShare();
    std::printf("%d link transfers in %.2f s (%.1f/s), debug on, monitor open: program CPU %.3f s, %.1f %% of one "
                "core (goal < %.0f %%)\n",
                count, result.wallSeconds, count / result.wallSeconds, result.programCpuSeconds, share, GOAL_PERCENT);
    return share < GOAL_PERCENT ? 0 : 1;
}
