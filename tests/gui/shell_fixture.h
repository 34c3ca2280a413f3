#pragma once
// The program as it starts (TProgram), over a loopback port and virtual timers, in a
// temporary working directory with a recording operator.
#include "shell/CoreState.h"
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
        InstallViews(ViewSet{});
    }

    void TearDown() override
    {
        program.reset();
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

    // The program put together, its main window shown.
    void Create()
    {
        program = std::make_unique<TProgram>(port, linkEstablish, retry, activity, timer1SecDelay, timerStartup,
                                             repaintTimer, &op);
        form = &program->MainForm();
        serial = &program->Serial();
        monitor = &program->Monitor();
        cfg = &program->Config();
        pmr = &program->PmrConfig();
        views = &program->Views();
        form->show();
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
    std::unique_ptr<TProgram> program;
    TMF_Form_MainForm* form = nullptr;
    TCOM_LVL0_Serial* serial = nullptr;
    TMON_Form_Monitor* monitor = nullptr;
    TCFG_Form_Config* cfg = nullptr;
    TPMR_Form_Config* pmr = nullptr;
    TProgramViews* views = nullptr;
};
