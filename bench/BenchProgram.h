#pragma once
// The real program for the benchmarks: TProgram over QtSerialPort and Qt timers in a
// temporary working directory, COM1 a pseudo-terminal with PtyRadio at the far end,
// Start pressed and the link up. Traffic then takes the program's whole receive path:
// the port's data-available event, the receiver, LinkService writing the LA, delivery,
// decoding, the views and the monitor.
#include "PtyRadio.h"

#include "app/Program.h"
#include "platform/qt/QtSerialPort.h"
#include "platform/qt/QtTimer.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

// The line's limit for SDM link transfers at credit 1: 33 bytes out and 11 back per
// transfer at 520.8 us a byte (19200 baud, 8N1), about 43.6 a second.
constexpr double LINE_LT_PERIOD_US = 44 * 520.8;

struct BurstResult {
    std::vector<double> turnaroundUs;
    double wallSeconds = 0;
    double programCpuSeconds = 0; // the process less the responder
    double CpuShare() const { return wallSeconds > 0 ? 100.0 * programCpuSeconds / wallSeconds : 0; }
};

class BenchProgram {
public:
    BenchProgram();
    ~BenchProgram();
    // False when the link did not come up.
    bool Ok() const { return ok_; }
    // Debug mode as Setup's check box sets it: hex lines and the debug layout.
    void SetDebug(bool on);
    void ShowMonitor(bool on);
    // count LTs from the radio at one every periodUs, the event loop running meanwhile.
    bool Burst(int count, double periodUs, BurstResult& result);

private:
    QTemporaryDir workDir_;
    std::unique_ptr<PtyRadio> radio_;
    QtSerialPort port_;
    QtTimer linkEstablishTimer_, retryTimer_, activityTimer_, timer1SecDelay_, timerStartup_, repaintTimer_;
    std::unique_ptr<TProgram> program_;
    bool ok_ = false;
};
