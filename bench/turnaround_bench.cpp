// Turnaround: the radio's LT to the terminal's LA over a pseudo-terminal at the line's
// pace, for the real program with debug off, debug on, and debug on with the serial
// monitor open, and for the minimal C responder on a pty of its own beside it. The last two
// are measured in turns, a round each, so that what the machine does meanwhile falls on
// both alike. Prints p50 and p99 for each; the goal is a p99 with the monitor open of at
// most 1.3 times the responder's.
#include "BenchProgram.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int SAMPLES = 400;
constexpr int TURNS = 8;           // rounds of TURN_SAMPLES each, the responder and the program in turns
constexpr int TURN_SAMPLES = 100;

void Print(const char* name, std::vector<double>& turnaroundUs, double cpuShare, double& p99Ms)
{
    const double p50 = Percentile(turnaroundUs, 50) / 1000.0;
    p99Ms = Percentile(turnaroundUs, 99) / 1000.0;
    const double worst = Percentile(turnaroundUs, 100) / 1000.0;
    std::printf("%-24s LT to LA over %zu transfers: p50 %.3f ms, p99 %.3f ms, max %.3f ms; program CPU %.1f %%\n", name,
                turnaroundUs.size(), p50, p99Ms, worst, cpuShare);
}

// count LTs at the line's pace to the program, or to the responder beside it; says which
// one's LA did not come back.
bool Measure(BenchProgram& bench, bool beside, int count, const char* name, BurstResult& result)
{
    const bool done = beside ? bench.BurstBeside(count, LINE_LT_PERIOD_US, result)
                             : bench.Burst(count, LINE_LT_PERIOD_US, result);
    if (!done) std::fprintf(stderr, "turnaround_bench: %s: an LA did not come back\n", name);
    return done;
}

// The transfers of one round added to those of the rounds before.
struct Pooled {
    std::vector<double> turnaroundUs;
    double wallSeconds = 0, cpuSeconds = 0;
    void Add(const BurstResult& round)
    {
        turnaroundUs.insert(turnaroundUs.end(), round.turnaroundUs.begin(), round.turnaroundUs.end());
        wallSeconds += round.wallSeconds;
        cpuSeconds += round.programCpuSeconds;
    }
    double CpuShare() const { return wallSeconds > 0 ? 100.0 * cpuSeconds / wallSeconds : 0; }
};

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    BenchProgram bench;
    if (!bench.StartProgram()) {
        std::fprintf(stderr, "turnaround_bench: the link did not come up\n");
        return 2;
    }
    if (!bench.StartResponderBeside()) {
        std::fprintf(stderr, "turnaround_bench: the link with the C responder did not come up\n");
        return 2;
    }
    BurstResult warmUp;
    bench.BurstBeside(20, LINE_LT_PERIOD_US, warmUp);
    bench.Burst(20, LINE_LT_PERIOD_US, warmUp);
    double p99 = 0, responderP99 = 0;
    struct Phase {
        const char* name;
        bool debug;
    };
    for (const Phase& phase : {Phase{"debug off", false}, Phase{"debug on", true}}) {
        bench.SetDebug(phase.debug);
        BurstResult result;
        if (!Measure(bench, false, SAMPLES, phase.name, result)) return 2;
        Print(phase.name, result.turnaroundUs, result.CpuShare(), p99);
    }
    bench.ShowMonitor(true);
    bench.Burst(20, LINE_LT_PERIOD_US, warmUp);
    Pooled responder, program;
    for (int round = 0; round < TURNS; ++round) {
        BurstResult result;
        if (!Measure(bench, true, TURN_SAMPLES, "C responder", result)) return 2;
        responder.Add(result);
        if (!Measure(bench, false, TURN_SAMPLES, "debug on, monitor open", result)) return 2;
        program.Add(result);
    }
    Print("C responder", responder.turnaroundUs, 0.0, responderP99);
    Print("debug on, monitor open", program.turnaroundUs, program.CpuShare(), p99);
    std::printf("turnaround: monitor open p99 %.2f ms, responder p99 %.2f ms, ratio %.2f\n", p99, responderP99,
                responderP99 > 0 ? p99 / responderP99 : 0.0);
    return 0;
}
