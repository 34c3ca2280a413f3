#pragma once
// The program as a whole: the single-instance guard, the application object that
// lets no exception through the event loop, and the one place that puts the windows,
// the serial module, the views and the operator together.
#include "platform/Operator.h"
#include "platform/SerialPort.h"
#include "platform/Timer.h"
#include "platform/Views.h"
#include "platform/qt/CoalescedViews.h"
#include "platform/qt/QtOperator.h"

#include <QApplication>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>

#ifdef _WIN32
#include "platform/win/WinInstanceGuard.h" // TInstanceGuard over the named mutex itself
#else
// One kvterm per user. A lock file named after "KVTERM_47316" in the user's runtime
// directory; the lock of a process that has died (crashed) counts as free.
class TInstanceGuard {
public:
    TInstanceGuard();
    // False when another live kvterm holds the guard.
    bool TryAcquire();
    static QString LockPath();
    // The lock in runtimeDir; without one, a per-user name in the temporary folder, so
    // users of one machine never refuse each other.
    static QString LockPathFor(const QString& runtimeDir);

private:
    QLockFile lock_;
};
#endif

// Catches what a handler let escape and shows it with the standard error display.
class TKvtermApplication : public QApplication {
public:
    TKvtermApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

class TCOM_LVL0_Serial;
class TMF_Form_MainForm;
class TCFG_Form_Config;
class TPMR_Form_Config;
class TMON_Form_Monitor;

// Everything the core writes to, taken from the windows; the receive lists, the
// definition grids and the monitor list repaint at most once per repaint tick.
struct TProgramViews {
    TProgramViews(TMF_Form_MainForm& mainForm, TCFG_Form_Config& config, TPMR_Form_Config& pmrConfig,
                  TMON_Form_Monitor& monitor, ITimer& repaintTimer);
    TRepaintCoalescer coalescer;
    TCoalescedRxList trunkRxList, pmrRxList;
    TCoalescedGrid trunkGrid, pmrGrid;
    TCoalescedMonitor monitorList;
    ViewSet views;
};

// The program over its port and six timers. Built in this order: the operator installed
// (op, or the desktop's boxes over the main window), the main window (which loads the
// settings), the serial module (binding the port's events and the three link timers),
// the hidden monitor, the DTE Interface window, the PMR DTE window, the views installed.
// The destructor takes it down in exactly the reverse order; the terminal windows belong
// to the main window's MDI area and go with it. Shown by the caller.
class TProgram {
public:
    TProgram(ISerialPort& port, ITimer& linkEstablishTimer, ITimer& retryTimer, ITimer& activityTimer,
             ITimer& timer1SecDelay, ITimer& timerStartup, ITimer& repaintTimer, IOperator* op = nullptr);
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    TMF_Form_MainForm& MainForm() const { return *mainForm_; }
    TCOM_LVL0_Serial& Serial() const { return *serial_; }
    TMON_Form_Monitor& Monitor() const { return *monitor_; }
    TCFG_Form_Config& Config() const { return *config_; }
    TPMR_Form_Config& PmrConfig() const { return *pmrConfig_; }
    TProgramViews& Views() const { return *views_; }

private:
    void Build(ISerialPort& port, ITimer& linkEstablishTimer, ITimer& retryTimer, ITimer& activityTimer,
               ITimer& timer1SecDelay, ITimer& timerStartup, ITimer& repaintTimer, IOperator* op);
    void TearDown();

    QtOperator desktop_;
    std::unique_ptr<TMF_Form_MainForm> mainForm_;
    std::unique_ptr<TCOM_LVL0_Serial> serial_;
    std::unique_ptr<TMON_Form_Monitor> monitor_;
    TCFG_Form_Config* config_ = nullptr;
    TPMR_Form_Config* pmrConfig_ = nullptr;
    std::unique_ptr<TProgramViews> views_;
};

constexpr const char* ALREADY_RUNNING_TEXT = "Application Already Running";

// The entry point's body on an existing application object: the guard, the program over
// the Qt port and timers, the event loop. A second instance calls refuse (by default a
// plain box "Application Already Running") and returns 0 before creating any window.
// Returns 0.
int RunKvterm(QApplication& app, const std::function<void()>& refuse = {});
