#include "app/Program.h"

#include "decode/Dat_unit.h"
#include "link/COM_LVL00.h"
#include "link/MON_FormWindow.h"
#include "platform/Operator.h"
#include "platform/Views.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/QtOperator.h"
#include "platform/qt/QtSerialPort.h"
#include "platform/qt/QtTimer.h"
#include "pmr/PMR_FormWindow.h"
#include "shell/MainFormWindow.h"
#include "trunk/CFG_FormWindow.h"

#include <QDir>
#include <QListWidget>
#include <QTableWidget>
#include <QIcon>
#include <QStandardPaths>

#include <unistd.h>

TInstanceGuard::TInstanceGuard() : lock_(LockPath())
{
    // Only a dead owner makes the lock stale, never its age: a kvterm may run for weeks.
    lock_.setStaleLockTime(0);
}

QString TInstanceGuard::LockPath()
{
    return LockPathFor(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

QString TInstanceGuard::LockPathFor(const QString& runtimeDir)
{
    if (!runtimeDir.isEmpty()) return QDir(runtimeDir).absoluteFilePath(QStringLiteral("KVTERM_47316.lock"));
    return QDir(QDir::tempPath())
        .absoluteFilePath(QStringLiteral("KVTERM_47316-%1.lock").arg(static_cast<qulonglong>(::getuid())));
}

bool TInstanceGuard::TryAcquire()
{
    return lock_.tryLock(0);
}

TKvtermApplication::TKvtermApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKvtermApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

TProgramViews::TProgramViews(TMF_Form_MainForm& mainForm, TCFG_Form_Config& config, TPMR_Form_Config& pmrConfig,
                             TMON_Form_Monitor& monitor, ITimer& repaintTimer)
    : coalescer(repaintTimer),
      trunkRxList(config.RxListView(), config.CFG_ListBox_RxCmds, coalescer),
      pmrRxList(pmrConfig.RxListView(), pmrConfig.PMR_ListBox_RxCmds, coalescer),
      trunkGrid(config.GridView(), config.CFG_StrGrid_CmdDefinition, coalescer),
      pmrGrid(pmrConfig.GridView(), pmrConfig.PMR_StrGrid_CmdDefinition, coalescer)
{
    views.trunkRxList = &trunkRxList;
    views.pmrRxList = &pmrRxList;
    views.trunkGrid = &trunkGrid;
    views.pmrGrid = &pmrGrid;
    views.npdButton = config.NpdButtonView();
    views.callStatus = mainForm.CallStatusView();
    views.lamps = mainForm.LampView();
    views.monitor = &monitor;
}

void WireSerialPort(QtSerialPort& port)
{
    port.onDataAvailable = [](int count) {
        if (COM_LVL0_Serial) COM_LVL0_Serial->ApdComPort1TriggerAvail(count);
    };
    port.onLost = [](const std::string& text) {
        RunHandler([&] {
            SetLamp(0, 0);
            SetLamp(1, 0);
            Operator().ErrorBox(text);
        });
    };
}

int RunKvterm(QApplication& app, const std::function<void()>& refuse)
{
    TInstanceGuard guard;
    if (!guard.TryAcquire()) {
        if (refuse) {
            refuse();
        } else {
            QtOperator plain;
            plain.InfoBox(ALREADY_RUNNING_TEXT);
        }
        return 0;
    }

    QApplication::setApplicationName(QStringLiteral("KVTERM"));
    QApplication::setFont(DialogFont());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kvterm/kvterm.png")));

    QtOperator desktop;
    InstallOperator(&desktop);

    // Declared in creation order and so destroyed in reverse: windows before the
    // serial module, the module before its port and timers.
    QtTimer linkEstablishTimer, retryTimer, activityTimer;
    QtSerialPort port;
    QtTimer timer1SecDelay, timerStartup;
    QtTimer repaintTimer;

    RunHandler([&] {
        TMF_Form_MainForm mainForm(timer1SecDelay, timerStartup);
        desktop.SetParent(&mainForm);

        TCOM_LVL0_Serial serial(linkEstablishTimer, retryTimer, activityTimer, port);
        WireSerialPort(port);

        TMON_Form_Monitor monitor(&mainForm);
        MON_Form_Monitor = &monitor;

        // The terminal windows belong to their MDI frames from here on.
        auto* config = new TCFG_Form_Config;
        if (!CFG_Form_Config) CFG_Form_Config = config;
        mainForm.AddTerminalWindow(config);
        auto* pmrConfig = new TPMR_Form_Config;
        if (!PMR_Form_Config) PMR_Form_Config = pmrConfig;
        mainForm.AddTerminalWindow(pmrConfig);

        TProgramViews views(mainForm, *config, *pmrConfig, monitor, repaintTimer);
        InstallViews(views.views);
        // Nothing may write into the windows once they start to go, however this ends.
        struct Unwire {
            QtSerialPort& port;
            QtOperator& desktop;
            ~Unwire()
            {
                InstallViews(ViewSet{});
                port.onDataAvailable = nullptr;
                port.onLost = nullptr;
                MON_Form_Monitor = nullptr;
                desktop.SetParent(nullptr);
            }
        } unwire{port, desktop};

        mainForm.show();
        CentreOnScreen(&mainForm);
        app.exec();
    });
    InstallOperator(nullptr);
    return 0;
}
