#include "shell/CoreState.h"
#include "KvtermSession.h"

#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"
#include "shell/MainForm.h"
#include "shell/MainFormWindow.h"
#include "platform/qt/CoalescedViews.h"
#include "pmr/PMR_FormWindow.h"
#include "RadioProcess.h"
#include "trunk/CFG_FormWindow.h"
#include "app/Program.h"
#include "platform/qt/PortLocks.h"
#include "trunk/Txfunc_unit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>
#include <unistd.h>
#include <cstring>
#include <fstream>

void WriteSettingsFile(const std::filesystem::path& dir, const SessionSettings& s)
{
    TSettingsRecord record{};
    std::memset(&record, 0, sizeof record);
    record.ComPortIndex = 0;
    record.ModeSetting = s.mode;
    record.DebugSetting = s.debug;
    record.ProtocolSetting = s.protocol;
    record.PmrDataFormat = 0;
    record.PmrRingTone = 0;
    std::ofstream out(dir / SETTINGS_FILE_NAME, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
}

namespace {

// A lock file of this process in the folder QSerialPort keeps them in, if any is left.
std::optional<std::string> LockOfThisProcess()
{
    const std::filesystem::path folder = std::filesystem::path(PortLockPathFor("/dev/pts/0")).parent_path();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind("LCK..", 0) != 0) continue;
        std::ifstream in(entry.path());
        long long pid = 0;
        if (in >> pid && pid == ::getpid()) return entry.path().string();
    }
    return std::nullopt;
}

} // namespace

void KvtermSession::Run(const std::function<void()>& body)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    // The single-instance lock lives in the runtime directory: one of our own, so test
    // programs running side by side (and a kvterm on the desktop) do not refuse each other.
    const std::filesystem::path runtime = dir_ / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    ResetCoreState();

    // A modal box runs its own loop; this timer keeps ticking inside it.
    QTimer dismisser;
    dismisser.setInterval(10);
    QObject::connect(&dismisser, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back({static_cast<int>(box->icon()), box->text().toLatin1().toStdString()});
            box->done(QMessageBox::Ok);
        }
    });
    dismisser.start();

    QTimer::singleShot(0, [&] {
        // As an operator would, begin once the terminal of the mode has come to the front
        // (in Trunk mode a second after start-up): the one behind takes no clicks.
        WaitUntil([] {
            const QWidget* terminal = OperatingMode == 0 ? static_cast<QWidget*>(CFG_Form_Config)
                                                         : static_cast<QWidget*>(PMR_Form_Config);
            return terminal && terminal->isEnabled() && terminal->isVisible();
        }, EVENT_MS);
        body();
        QApplication::quit();
    });
    bool refused = false;
    RunKvterm(*qApp, [&] { refused = true; });
    dismisser.stop();
    // The program has ended: the lock file of the port it held must be gone with it.
    if (const std::optional<std::string> left = LockOfThisProcess())
        ADD_FAILURE() << "kvterm ended and left its port's lock file " << *left;
    std::filesystem::current_path(previous);
    if (refused) boxes.push_back({0, ALREADY_RUNNING_TEXT});
}

void Click(QAbstractButton* button)
{
    if (button) button->click();
    QApplication::processEvents();
}

bool SaveScreenshot(QWidget* widget, const std::filesystem::path& file)
{
    if (!widget) return false;
    // The receive lists and grids hold their painting back for up to one repaint tick
    // while traffic flows; let that tick pass so the picture shows what the operator sees.
    QTest::qWait(2 * TRepaintCoalescer::STREAM_REPAINT_MS);
    return widget->grab().save(QString::fromStdString(file.string()), "PNG");
}
