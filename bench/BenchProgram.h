#pragma once
// The real program for the benchmarks: TProgram over QtSerialPort and Qt timers in a
// temporary working directory, COM1 a pseudo-terminal with PtyRadio at the far end,
// Start pressed and the link up. Traffic then takes the program's whole receive path:
// the port's data-available event, the receiver, LinkService writing the LA, delivery,
// decoding, the views and the monitor. Before the program, the same pty can be answered
// by the minimal C responder, the floor any terminal on this machine stands on.
#include "PtyRadio.h"

#include "app/Program.h"
#include "platform/qt/QtSerialPort.h"
#include "platform/qt/QtTimer.h"

#include <QTemporaryDir>

#include <sys/types.h>

#include <memory>
#include <vector>

// The line's limit for SDM link transfers at credit 1: 33 bytes out and 11 back per
// transfer at 520.8 us a byte (19200 baud, 8N1), about 43.6 a second.
constexpr double LINE_LT_PERIOD_US = 44 * 520.8;

struct BurstResult {
    std::vector<double> turnaroundUs;
    double wallSeconds = 0;       // from the first LT to the last LA, as the radio saw it
    double programCpuSeconds = 0; // the process less the responder
    long long linesShown = 0;     // receive-list lines the program added meanwhile
    double CpuShare() const { return wallSeconds > 0 ? 100.0 * programCpuSeconds / wallSeconds : 0; }
    double MessagesPerSecond() const { return wallSeconds > 0 ? turnaroundUs.size() / wallSeconds : 0; }
};

class BenchProgram {
public:
    BenchProgram();
    ~BenchProgram();
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    // The minimal C responder on the pty, the link up with it. False when it did not come up.
    bool StartResponder();
    void StopResponder();
    // The minimal C responder on a pty of its own beside the program's, the link up with it,
    // so that the two can be measured in turns. False when it did not come up.
    bool StartResponderBeside();
    // The program on the pty, Start pressed, the link up. False when it did not come up.
    bool StartProgram();
    // Debug mode as Setup's check box sets it: hex lines and the debug layout.
    void SetDebug(bool on);
    void ShowMonitor(bool on);
    // count LTs from the radio at one every periodUs (0: each as soon as the LA before it
    // is back), the event loop running meanwhile.
    bool Burst(int count, double periodUs, BurstResult& result);
    // The same with the responder beside the program (StartResponderBeside).
    bool BurstBeside(int count, double periodUs, BurstResult& result);

private:
    bool BurstOn(PtyRadio& radio, bool program, int count, double periodUs, BurstResult& result);

    QTemporaryDir workDir_;
    std::unique_ptr<PtyRadio> radio_;
    pid_t responder_ = -1;
    std::unique_ptr<PtyRadio> besideRadio_;
    pid_t besideResponder_ = -1;
    QtSerialPort port_;
    QtTimer linkEstablishTimer_, retryTimer_, activityTimer_, timer1SecDelay_, timerStartup_, repaintTimer_;
    std::unique_ptr<TProgram> program_;
    class CountingRxList;
    std::unique_ptr<CountingRxList> counting_;
};

// The resident set of this process in MB.
double ResidentMegabytes();
