#include "BenchProgram.h"

#include "link/Com_lvl1.h"
#include "link/MON_FormWindow.h"
#include "pmr/PMR_FormWindow.h"
#include "shell/MainForm.h"
#include "shell/MainFormWindow.h"
#include "trunk/CFG_FormWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <fstream>

BenchProgram::BenchProgram()
{
    // Quitting saves the settings: the working directory is a temporary one.
    QDir::setCurrent(workDir_.path());
    TSettingsRecord record{};
    record.DebugSetting = 1;
    std::ofstream(SETTINGS_FILE_NAME, std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);
    radio_ = std::make_unique<PtyRadio>(workDir_.path().toStdString());
    if (!radio_->Ok()) return;
    program_ = std::make_unique<TProgram>(port_, linkEstablishTimer_, retryTimer_, activityTimer_, timer1SecDelay_,
                                          timerStartup_, repaintTimer_);
    program_->MainForm().show();
    program_->MainForm().BringTerminalToFront(0);
    radio_->Start();
    program_->MainForm().SpeedButton2Click();
    QElapsedTimer waited;
    waited.start();
    while (!(radio_->LinkUp() && LinkState == LINK_ESTABLISHED) && !radio_->Failed() && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ok_ = radio_->LinkUp() && LinkState == LINK_ESTABLISHED;
}

BenchProgram::~BenchProgram()
{
    if (radio_) radio_->Stop();
    program_.reset();
}

void BenchProgram::SetDebug(bool on)
{
    DebugMode = on ? 1 : 0;
    program_->Config().ApplyDebugLayout(on);
    program_->PmrConfig().ApplyDebugLayout(on);
    QApplication::processEvents();
}

void BenchProgram::ShowMonitor(bool on)
{
    // Shown without its modal loop: the same painting, the benchmark keeps control.
    program_->Monitor().setVisible(on);
    QApplication::processEvents();
}

bool BenchProgram::Burst(int count, double periodUs, BurstResult& result)
{
    QEventLoop loop;
    QElapsedTimer wall;
    const double cpu = ProcessCpuSeconds();
    wall.start();
    radio_->RequestBurst(count, periodUs, [&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
    loop.exec();
    result.wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    result.programCpuSeconds = ProcessCpuSeconds() - cpu - radio_->BurstCpuSeconds();
    result.turnaroundUs = radio_->TakeTurnarounds();
    return !radio_->Failed() && static_cast<int>(result.turnaroundUs.size()) == count;
}
