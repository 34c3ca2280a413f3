// Turnaround: the radio's LT to the terminal's LA, on the real program over a
// pseudo-terminal, with debug off, debug on, and debug on with the serial monitor open.
// Prints p50 and p99 for each; the goal is a p99 of at most 1.5 ms with the monitor open.
#include "BenchProgram.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    constexpr int SAMPLES = 400;
    constexpr double GOAL_P99_MS = 1.5;

    BenchProgram bench;
    if (!bench.Ok()) {
        std::fprintf(stderr, "the link did not come up\n");
        return 2;
    }
    struct Phase {
        const char* name;
        bool debug;
        bool monitor;
    };
    const Phase phases[] = {{"debug off", false, false}, {"debug on", true, false}, {"debug on, monitor open", true, true}};
    BurstResult warmUp;
    bench.Burst(20, LINE_LT_PERIOD_US, warmUp);
    double lastP99 = 0;
    for (const Phase& phase : phases) {
        bench.SetDebug(phase.debug);
        bench.ShowMonitor(phase.monitor);
        BurstResult result;
        if (!bench.Burst(SAMPLES, LINE_LT_PERIOD_US, result)) {
            std::fprintf(stderr, "%s: an LA did not come back\n", phase.name);
            return 2;
        }
        const double p50 = Percentile(result.turnaroundUs, 50) / 1000.0;
        lastP99 = Percentile(result.turnaroundUs, 99) / 1000.0;
        const double worst = Percentile(result.turnaroundUs, 100) / 1000.0;
        std::printf("%-24s LT to LA over %d transfers: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", phase.name, SAMPLES,
                    p50, lastP99, worst);
    }
    std::printf("goal: p99 <= %.1f ms with the monitor open: %s\n", GOAL_P99_MS, lastP99 <= GOAL_P99_MS ? "met" : "missed");
    return lastP99 <= GOAL_P99_MS ? 0 : 1;
}
