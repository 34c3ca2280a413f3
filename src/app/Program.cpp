#include "app/Program.h"

#include "decode/Dat_unit.h"
#include "link/COM_LVL00.h"
#include "link/MON_FormWindow.h"
#include "platform/Operator.h"
#include "platform/Views.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/QtOperator.h"
#include "platform/qt/SystemSerialPort.h"
#include "platform/qt/QtTimer.h"
#include "pmr/PMR_FormWindow.h"
#include "shell/MainFormWindow.h"
#include "trunk/CFG_FormWindow.h"

#include <QDir>
#include <QTableWidget>
#include <QIcon>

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
      trunkRxList(config.CFG_ListBox_RxCmds, coalescer),
      pmrRxList(pmrConfig.PMR_ListBox_RxCmds, coalescer),
      trunkGrid(config.GridView(), config.CFG_StrGrid_CmdDefinition, coalescer),
      pmrGrid(pmrConfig.GridView(), pmrConfig.PMR_StrGrid_CmdDefinition, coalescer),
      monitorList(&monitor, monitor.MON_ListBox_CommsMsg, coalescer)
{
    views.trunkRxList = &trunkRxList;
    views.pmrRxList = &pmrRxList;
    views.trunkGrid = &trunkGrid;
    views.pmrGrid = &pmrGrid;
    views.npdButton = config.NpdButtonView();
    views.callStatus = mainForm.CallStatusView();
    views.lamps = mainForm.LampView();
    views.monitor = &monitorList;
}

TProgram::TProgram(ISerialPort& port, ITimer& linkEstablishTimer, ITimer& retryTimer, ITimer& activityTimer,
                   ITimer& timer1SecDelay, ITimer& timerStartup, ITimer& repaintTimer, IOperator* op)
{
    try {
        Build(port, linkEstablishTimer, retryTimer, activityTimer, timer1SecDelay, timerStartup, repaintTimer, op);
    } catch (...) {
        TearDown();
        throw;
    }
}

void TProgram::Build(ISerialPort& port, ITimer& linkEstablishTimer, ITimer& retryTimer, ITimer& activityTimer,
                     ITimer& timer1SecDelay, ITimer& timerStartup, ITimer& repaintTimer, IOperator* op)
{
    // Boxes raised while the settings load already need an operator.
    InstallOperator(op ? op : &desktop_);
    mainForm_ = std::make_unique<TMF_Form_MainForm>(timer1SecDelay, timerStartup);
    desktop_.SetParent(mainForm_.get());
    serial_ = std::make_unique<TCOM_LVL0_Serial>(linkEstablishTimer, retryTimer, activityTimer, port);
    monitor_ = std::make_unique<TMON_Form_Monitor>(mainForm_.get());
    MON_Form_Monitor = monitor_.get();
    // Each terminal window makes itself the global of its kind.
    config_ = new TCFG_Form_Config;
    mainForm_->AddTerminalWindow(config_);
    pmrConfig_ = new TPMR_Form_Config;
    mainForm_->AddTerminalWindow(pmrConfig_);
    views_ = std::make_unique<TProgramViews>(*mainForm_, *config_, *pmrConfig_, *monitor_, repaintTimer);
    InstallViews(views_->views);
}

TProgram::~TProgram() { TearDown(); }

void TProgram::TearDown()
{
    // Also after a Build that stopped part way. Nothing may write into the windows once they start to go.
    InstallViews(ViewSet{});
    views_.reset();
    // The terminal windows go with the main window below.
    MON_Form_Monitor = nullptr;
    monitor_.reset();
    // No port event or link tick reaches a window from here on.
    serial_.reset();
    desktop_.SetParent(nullptr);
    mainForm_.reset();
    InstallOperator(nullptr);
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

    SystemSerialPort port;
    QtTimer linkEstablishTimer, retryTimer, activityTimer;
    QtTimer timer1SecDelay, timerStartup, repaintTimer;
    RunHandler([&] {
        TProgram program(port, linkEstablishTimer, retryTimer, activityTimer, timer1SecDelay, timerStartup,
                         repaintTimer);
        program.MainForm().show();
        CentreOnScreen(&program.MainForm());
        app.exec();
    });
    return 0;
}
