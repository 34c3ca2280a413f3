#pragma once
// The application shell assembled as the program does at start-up, over a loopback
// port and virtual timers, in a temporary working directory with a recording operator.
#include "CoreState.h"
#include "Doubles.h"
#include "VirtualClock.h"
#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"
#include "link/MON_FormWindow.h"
#include "pmr/PMR_FormWindow.h"
#include "shell/MainForm.h"
#include "shell/MainFormWindow.h"
#include "app/Program.h"
#include "trunk/CFG_FormWindow.h"
#include "trunk/Txfunc_unit.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <cstdint>
#include <memory>
#include <vector>

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(workDir.isValid());
        oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(workDir.path()));
        ResetCoreState();
        MainFormWindow_ResetState();
        InstallViews(ViewSet{});
    }

    void TearDown() override
    {
        InstallViews(ViewSet{});
        MON_Form_Monitor = nullptr;
        views.reset();
        monitor.reset();
        form.reset(); // takes the terminal windows with it
        serial.reset();
        QDir::setCurrent(oldCwd);
    }

    // A settings file as a previous run would have left it.
    void WriteSettings(int comIndex, int mode, int debug, int protocol)
    {
        TSettingsRecord record{};
        record.ComPortIndex = comIndex;
        record.ModeSetting = mode;
        record.DebugSetting = debug;
        record.ProtocolSetting = protocol;
        QFile f(QString::fromLatin1(SETTINGS_FILE_NAME));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(&record), sizeof record);
    }

    // The start-up order of the program: main window (settings loaded), serial module,
    // hidden monitor, DTE Interface window, PMR DTE window; then the views.
    void Create()
    {
        form = std::make_unique<TMF_Form_MainForm>(timer1SecDelay, timerStartup);
        serial = std::make_unique<TCOM_LVL0_Serial>(linkEstablish, retry, activity, port);
        port.onDataAvailable = [this](int count) { serial->ApdComPort1TriggerAvail(count); };
        monitor = std::make_unique<TMON_Form_Monitor>(form.get());
        MON_Form_Monitor = monitor.get();
        cfg = new TCFG_Form_Config;
        if (!CFG_Form_Config) CFG_Form_Config = cfg;
        form->AddTerminalWindow(cfg);
        pmr = new TPMR_Form_Config;
        if (!PMR_Form_Config) PMR_Form_Config = pmr;
        form->AddTerminalWindow(pmr);
        form->show();
        views = std::make_unique<TProgramViews>(*form, *cfg, *pmr, *monitor, repaintTimer);
        InstallViews(views->views);
    }

    QWidget* FrontTerminal() const
    {
        QMdiSubWindow* active = form->MF_MdiArea->currentSubWindow();
        return active ? active->widget() : nullptr;
    }

    QTemporaryDir workDir;
    QString oldCwd;
    InstalledOperator op;
    VirtualClock clock;
    VirtualTimer linkEstablish{clock}, retry{clock}, activity{clock};
    VirtualTimer timer1SecDelay{clock}, timerStartup{clock}, repaintTimer{clock};
    LoopbackPort port;
    std::unique_ptr<TMF_Form_MainForm> form;
    std::unique_ptr<TCOM_LVL0_Serial> serial;
    std::unique_ptr<TMON_Form_Monitor> monitor;
    TCFG_Form_Config* cfg = nullptr;
    TPMR_Form_Config* pmr = nullptr;
    std::unique_ptr<TProgramViews> views;
};
