// Recording cost: the terminal's core fed received MAP27 link transfers at the line's
// maximum rate (19200 baud: 1920 bytes a second, an SDM of 40 text bytes in each LT),
// answering each with an LA, once without and once with the session recorder writing every
// frame to a file (each write flushed). Prints the CPU each run used per second of line
// time and the recorder's extra as a share of one core; the goal is under 5 %.
#include "capture/SessionRecorder.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "FeedPort.h"
#include "link/FrameCodec.h"
#include "platform/Timer.h"
#include "shell/CoreState.h"
#include "shell/MainForm.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds for `frames` LTs through the core, recording to path when it is not empty.
double Run(int frames, const std::string& path, std::uint64_t& recorded)
{
    ResetCoreState();
    FeedPort port;
    StillTimer a, b, c;
    TCOM_LVL0_Serial serial(a, b, c, port);
    TSessionRecorder recorder;
    std::string error;
    if (!path.empty() && !recorder.Start(path, error)) {
        std::fprintf(stderr, "recording_bench: %s\n", error.c_str());
        return -1;
    }
    port.SetOpen(true);
    LinkReset();
    port.Deliver(Map27Frame({0x01, 0x0E, 0x01, 0x01}));
    port.Deliver(Map27Frame({0x01, 0x0E, 0x01, 0x01}));
    Bytes lt = {0x04, 0x01, 0x01, 0x00, 0x81, 0x05, 0x0C, 0x35, 0x00, 0xB7};
    for (int i = 0; i < 40; ++i) lt.push_back(static_cast<std::uint8_t>('A' + i % 26));
    const double start = CpuSeconds();
    for (int i = 0; i < frames; ++i) {
        lt[1] = RecvSeq; // in sequence, so each is taken and acknowledged
        port.Deliver(Map27Frame(lt));
    }
    const double used = CpuSeconds() - start;
    recorder.Stop();
    recorded = recorder.FrameCount();
    return used;
}

} // namespace

int main()
{
    constexpr int LINE_SECONDS = 600;
    const std::size_t wireBytes = Map27Frame(Bytes(50, 0x41)).size();
    const int frames = static_cast<int>(1920.0 * LINE_SECONDS / static_cast<double>(wireBytes));
    const std::string path = "/tmp/kvterm-recording-bench-" + std::to_string(getpid()) + ".pcapng";
    std::uint64_t recorded = 0, none = 0;
    const double without = Run(frames, "", none);
    const double with = Run(frames, path, recorded);
    std::remove(path.c_str());
    if (without < 0 || with < 0) return 1;
    const double extraShare = (with - without) / LINE_SECONDS * 100.0;
    std::printf("%d LTs (%zu wire bytes each) = %d s of line at 19200 baud\n", frames, wireBytes, LINE_SECONDS);
    std::printf("  without recording: %.3f s CPU (%.3f %% of a core)\n", without, without / LINE_SECONDS * 100.0);
    std::printf("  with recording:    %.3f s CPU (%.3f %% of a core), %llu frames written\n", with,
                with / LINE_SECONDS * 100.0, static_cast<unsigned long long>(recorded));
    std::printf("recording: %.3f %% of one core extra at the line's full rate (goal under 5 %%)\n", extraShare);
    return 0;
}
