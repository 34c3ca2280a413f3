// Throughput: SDM link transfers over a pseudo-terminal, each sent as soon as the LA of
// the one before is back (credit 1), first to the minimal C responder, then through the
// real program with debug on and the serial monitor open (receiver, LA, decoding, the
// receive list, the grid, the monitor). Prints both rates and the messages the program
// took without showing them (each shows a hex line and a decoded line); the goal is at
// least 5,000 a second with none lost.
#include "BenchProgram.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    constexpr int MESSAGES = 20000;

    BenchProgram bench;
    BurstResult warmUp, responder, program;
    if (!bench.StartResponder()) {
        std::fprintf(stderr, "flood_bench: the link with the C responder did not come up\n");
        return 2;
    }
    bench.Burst(200, 0, warmUp);
    if (!bench.Burst(MESSAGES, 0, responder)) {
        std::fprintf(stderr, "flood_bench: the C responder missed an LA\n");
        return 2;
    }
    if (!bench.StartProgram()) {
        std::fprintf(stderr, "flood_bench: the link did not come up\n");
        return 2;
    }
    bench.SetDebug(true);
    bench.ShowMonitor(true);
    bench.Burst(200, 0, warmUp);
    const bool allAcknowledged = bench.Burst(MESSAGES, 0, program);
    const long long shown = program.linesShown / 2;
    const long long lost = MESSAGES - std::min<long long>(shown, static_cast<long long>(program.turnaroundUs.size()));
    std::printf("%d messages: C responder %.2f s, program %.2f s (CPU %.2f s)%s\n", MESSAGES, responder.wallSeconds,
                program.wallSeconds, program.programCpuSeconds, allAcknowledged ? "" : ", an LA did not come back");
    const double rate = program.MessagesPerSecond();
    const double floor = responder.MessagesPerSecond();
    std::printf("flood: %.0f messages/s, responder %.0f messages/s, ratio %.2f, lost %lld\n", rate, floor,
                floor > 0 ? rate / floor : 0.0, lost);
    return 0;
}
