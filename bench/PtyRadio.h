#pragma once
// The far end of the line for the benchmarks: a pseudo-terminal whose slave the program
// opens as COM1, and a small responder on the master side, in a thread of its own so that
// its timing does not depend on the program's event loop. It brings the MAP27 link up
// (answers the terminal's LR with an LR and an LA of credit 1), then sends SDM link
// transfers at a fixed pace, or each as soon as the LA of the one before is back, and
// times the LA that comes back for each. The terminal at the slave end may change: after
// ExpectNewLink the responder brings the link up again and numbers its LTs from 1.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class PtyRadio {
public:
    // Makes the pty and links COM1 in dir to its slave.
    explicit PtyRadio(const std::filesystem::path& dir);
    ~PtyRadio();
    bool Ok() const { return master_ >= 0 && wake_ >= 0; }

    const std::string& SlavePath() const { return slavePath_; }
    // Starts the responder: the link brought up, then the bursts asked for.
    void Start();
    // The next terminal opens the slave: wait for its LR, numbering from 1 again.
    void ExpectNewLink();
    // From the program's thread: count LTs, one every periodUs (each after the LA of the
    // one before, credit 1); periodUs 0 sends each at once when the LA before it is back. Done when BurstDone(); then TakeTurnarounds() gives each
    // LA's turnaround in microseconds.
    // done runs on the responder's thread when the burst is over.
    void RequestBurst(int count, double periodUs, std::function<void()> done);
    // The responder's own CPU time in the last burst, in seconds.
    double BurstCpuSeconds() const { return burstCpu_; }
    bool BurstDone() const { return burstDone_.load(); }
    std::vector<double> TakeTurnarounds();
    bool LinkUp() const { return linkUp_.load(); }
    // Wall time of the last burst, from the first LT sent to the last LA back, in seconds.
    double BurstWallSeconds() const { return burstWall_; }
    // The link never came up, or an LA did not come back within a second.
    bool Failed() const { return failed_.load(); }
    void Stop();

private:
    void Respond();
    void WriteFrame(const std::vector<std::uint8_t>& data);
    // Reads and deframes until a frame arrives or timeoutMs passes; false on time-out, and
    // when untilWoken, as soon as Wake() is called.
    bool ReadFrame(std::vector<std::uint8_t>& data, int timeoutMs, bool untilWoken = false);
    // Ends the idle wait: a burst, a new link or the stop was asked for.
    void Wake();

    int master_ = -1;
    int wake_ = -1; // an eventfd
    std::string slavePath_;
    std::thread thread_;
    void RunBurst();

    void BringLinkUp();

    std::atomic<bool> linkUp_{false};
    std::atomic<bool> relink_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> burstAsked_{false};
    std::atomic<bool> burstDone_{false};
    int burstCount_ = 0;
    double burstPeriodUs_ = 0;
    double burstCpu_ = 0;
    double burstWall_ = 0;
    std::function<void()> done_;
    std::vector<double> turnarounds_;
    std::vector<std::uint8_t> held_;
    std::uint8_t ns_ = 1;
};

// Percentile p (0..100) of values (sorted in place).
double Percentile(std::vector<double>& values, double p);
// CPU time of the calling thread and of the process, in seconds.
double ThreadCpuSeconds();
double ProcessCpuSeconds();
