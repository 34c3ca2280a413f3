// Turnaround: the radio's LT to the terminal's LA over a pseudo-terminal at the line's
// pace, first with the minimal C responder on the pty, then with the real program with
// debug off, debug on, and debug on with the serial monitor open. Prints p50 and p99 for
// each; the goal is a p99 with the monitor open of at most 1.3 times the responder's.
#include "BenchProgram.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int SAMPLES = 400;

bool Measure(BenchProgram& bench, const char* name, double& p99Ms)
{
    BurstResult result;
    if (!bench.Burst(SAMPLES, LINE_LT_PERIOD_US, result)) {
        std::fprintf(stderr, "turnaround_bench: %s: an LA did not come back\n", name);
        return false;
    }
    const double p50 = Percentile(result.turnaroundUs, 50) / 1000.0;
    p99Ms = Percentile(result.turnaroundUs, 99) / 1000.0;
    const double worst = Percentile(result.turnaroundUs, 100) / 1000.0;
    std::printf("%-24s LT to LA over %d transfers: p50 %.3f ms, p99 %.3f ms, max %.3f ms; program CPU %.1f %%\n", name,
                SAMPLES, p50, p99Ms, worst, result.CpuShare());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    BenchProgram bench;
    double responderP99 = 0, p99 = 0;
    BurstResult warmUp;
    if (!bench.StartResponder()) {
        std::fprintf(stderr, "turnaround_bench: the link with the C responder did not come up\n");
        return 2;
    }
    bench.Burst(20, LINE_LT_PERIOD_US, warmUp);
    if (!Measure(bench, "C responder", responderP99)) return 2;
    if (!bench.StartProgram()) {
        std::fprintf(stderr, "turnaround_bench: the link did not come up\n");
        return 2;
    }
    struct Phase {
        const char* name;
        bool debug;
        bool monitor;
    };
    const Phase phases[] = {{"debug off", false, false}, {"debug on", true, false}, {"debug on, monitor open", true, true}};
    bench.Burst(20, LINE_LT_PERIOD_US, warmUp);
    for (const Phase& phase : phases) {
        bench.SetDebug(phase.debug);
        bench.ShowMonitor(phase.monitor);
        if (!Measure(bench, phase.name, p99)) return 2;
    }
    std::printf("turnaround: monitor open p99 %.2f ms, responder p99 %.2f ms, ratio %.2f\n", p99, responderP99,
                responderP99 > 0 ? p99 / responderP99 : 0.0);
    return 0;
}
