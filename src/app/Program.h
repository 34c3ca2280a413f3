#pragma once
// The program as a whole: the single-instance guard, the application object that
// lets no exception through the event loop, and start-up in its fixed order.
#include "platform/Timer.h"
#include "platform/Views.h"
#include "platform/qt/CoalescedViews.h"

#include <QApplication>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>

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

// Catches what a handler let escape and shows it with the standard error display.
class TKvtermApplication : public QApplication {
public:
    TKvtermApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

class QtSerialPort;
class TMF_Form_MainForm;
class TCFG_Form_Config;
class TPMR_Form_Config;
class TMON_Form_Monitor;

// Everything the core writes to, taken from the windows; the receive lists and
// definition grids repaint at most once per repaint tick.
struct TProgramViews {
    TProgramViews(TMF_Form_MainForm& mainForm, TCFG_Form_Config& config, TPMR_Form_Config& pmrConfig,
                  TMON_Form_Monitor& monitor, ITimer& repaintTimer);
    TRepaintCoalescer coalescer;
    TCoalescedRxList trunkRxList, pmrRxList;
    TCoalescedGrid trunkGrid, pmrGrid;
    ViewSet views;
};

// Received bytes go to COM_LVL0_Serial; a lost device turns lamps 0 and 1 off and is
// reported once in an error box.
void WireSerialPort(QtSerialPort& port);

constexpr const char* ALREADY_RUNNING_TEXT = "Application Already Running";

// The entry point's body on an existing application object. A second instance calls
// refuse (by default a plain box "Application Already Running") and returns 0 before
// creating any window. Returns 0.
int RunKvterm(QApplication& app, const std::function<void()>& refuse = {});
