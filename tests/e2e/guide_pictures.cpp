// kvterm_guide_pictures OUT_DIR WORK_DIR: the user guide's pictures of kvterm's windows, made
// from the program itself as an operator would see it (scripts/guide-pictures.sh runs it on a
// virtual X display). kvradio plays the radio in WORK_DIR; a Trunk session is recorded to
// WORK_DIR/session.pcapng and replayed into a fresh kvterm, so the script can also show
// kvdecode and tshark reading it. Exits 0 only when every picture was written.
#include "KvtermSession.h"
#include "RadioProcess.h"

#include "decode/Dat_unit.h"
#include "link/Com_lvl1.h"
#include "link/MON_FormWindow.h"
#include "platform/Operator.h"
#include "platform/SerialPort.h"
#include "platform/qt/QtOperator.h"
#include "pmr/PMR_FormWindow.h"
#include "shell/ABO_FormWindow.h"
#include "shell/MainFormWindow.h"
#include "shell/PRT_FormWindow.h"
#include "shell/RecordSessionWindow.h"
#include "shell/SET_FormWindow.h"
#include "trunk/CFG_FormWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include "platform/qt/LineListBox.h"
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Pictures {
    fs::path out;
    bool ok = true;

    void Save(QWidget* widget, const char* name)
    {
        const bool saved = SaveScreenshot(widget, out / name);
        Report(name, saved);
    }
    // What the screen shows over the widget, menus and boxes on top of it included.
    void SaveScreen(QWidget* widget, const char* name)
    {
        QTest::qWait(100);
        const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        QScreen* screen = widget->screen();
        const bool saved = screen && screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                         .save(QString::fromStdString((out / name).string()), "PNG");
        Report(name, saved);
    }
    bool Step(const char* what, bool happened)
    {
        if (!happened) std::printf("  FAILED: %s\n", what);
        ok = ok && happened;
        return happened;
    }

private:
    void Report(const char* name, bool saved)
    {
        std::printf("  %s %s\n", saved ? "wrote" : "FAILED to write", name);
        ok = ok && saved;
    }
};

// Runs show (which opens a modal window) and, once the window is up, pictures it and closes it.
void WhileModal(const std::function<void()>& show, const std::function<void(QWidget*)>& inside)
{
    bool done = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (done || !modal || !modal->isVisible()) return;
        done = true;
        poll.stop();
        QTest::qWait(100);
        inside(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
        else modal->close();
    });
    poll.start();
    show();
}

// The boxes of the desktop, and the recording's file named without a dialog.
class PictureOperator final : public IOperator {
public:
    explicit PictureOperator(QWidget* parent) : desktop_(parent) {}
    void Beep() override { desktop_.Beep(); }
    void ErrorBox(std::string_view text) override { desktop_.ErrorBox(text); }
    void WarningBox(std::string_view text) override { desktop_.WarningBox(text); }
    void InfoBox(std::string_view text) override { desktop_.InfoBox(text); }
    void ShowException(std::string_view text) override { desktop_.ShowException(text); }
    bool AskSaveFileName(std::string_view, std::string_view proposed, std::string_view, std::string& chosen) override
    {
        chosen = std::string(proposed);
        return true;
    }

private:
    QtOperator desktop_;
};

// The machine's serial ports vary; the picture shows a typical USB adapter and an on-board
// port with nothing to say about itself.
class SamplePorts final : public ISerialDevices {
public:
    std::vector<SerialPortInfo> Ports() const override
    {
        SerialPortInfo usb;
        usb.device = "/dev/ttyUSB0";
        usb.description = "FT232R USB UART";
        usb.manufacturer = "FTDI";
        usb.serialNumber = "A50285BI";
        usb.vendorId = 0x0403;
        usb.productId = 0x6001;
        usb.byIdPath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
        SerialPortInfo onBoard;
        onBoard.device = "/dev/ttyS0";
        return {usb, onBoard};
    }
    bool IsSerialPortNode(const std::string& device) const override { return device.rfind("/dev/ttyS", 0) == 0; }
    bool ReportsNoUart(int) const override { return false; }
};

// Whether the list shows line: the rows on show, which take new lines at the repaint tick.
bool ListHas(TLineListBox* list, const QString& line)
{
    for (int i = 0; i < list->model()->rowCount(); ++i)
        if (list->model()->index(i, 0).data().toString() == line) return true;
    return false;
}

void TrunkSession(Pictures& p, const fs::path& dir)
{
    WriteSettingsFile(dir, {0, 0, 1});
    RadioProcess radio(dir, {});
    if (!p.Step("kvradio came up", radio.Running())) return;
    KvtermSession session(dir);
    session.Run([&] {
        TMF_Form_MainForm* form = MF_Form_MainForm;
        PictureOperator op(form);
        InstallOperator(&op);
        TLineListBox* list = CFG_Form_Config->CFG_ListBox_RxCmds;

        // File > Record Session..., to the name it proposes.
        form->RecordSession->RecordSession1->trigger();
        Click(form->SpeedButton2);
        if (!p.Step("link established", WaitUntil([] { return LinkState == LINK_ESTABLISHED; }, EVENT_MS))) return;
        Click(form->MF_SpeedBtn_RadioInfo);
        if (!p.Step("radio initialised", WaitUntil([] { return RadioLampOn == 1; }, EVENT_MS))) return;
        radio.Command("status 43 5");
        radio.Command("corrupt 1"); // the SDM's first sending is spoilt: a rejected frame in the recording
        radio.Command("sdm 44 HELLO");
        p.Step("traffic shown", WaitUntil([&] { return ListHas(list, QStringLiteral("44   SDM: HELLO")); }, EVENT_MS));
        CFG_Form_Config->CFG_Edit_ToUnit->setText("25");
        CFG_Form_Config->CFG_Edit_JobNo->setText("1");
        Click(CFG_Form_Config->CFG_RadioGrp_DataTypeButtons->button(1)); // SDM
        CFG_Form_Config->CFG_Memo_SendMsg->setPlainText("HELLO");
        Click(CFG_Form_Config->CFG_Btn_Send);
        p.Step("SDM acknowledged", radio.WaitForCount("msg-out", "C0 05 0C 23 00 00", 1, EVENT_MS));
        radio.Command("edm 45 A LONGER TEXT");
        p.Step("EDM shown", WaitUntil([&] { return ListHas(list, QStringLiteral("45   EDM     A LONGER TEXT")); }, EVENT_MS));

        // The File menu over the running recording.
        form->MainMenu1->setActiveAction(form->File1->menuAction());
        WaitUntil([&] { return form->File1->isVisible(); }, EVENT_MS);
        form->File1->setActiveAction(form->RecordSession->RecordSession1);
        form->RecordSession->RecordSession1->showStatusText(form); // its hint, as under the pointer
        p.SaveScreen(form, "kvterm-record.png");
        form->File1->hide();
        form->RecordSession->RecordSession1->trigger(); // stops the recording
        p.Step("recording stopped", !form->RecordSession->Recorder().Recording());
        p.Save(form, "kvterm-trunk.png");

        WhileModal([&] { form->SerialMonitor1Click(); }, [&](QWidget* w) { p.Save(w, "kvterm-monitor.png"); });
        WhileModal([&] { form->Setup1Click(); }, [&](QWidget* w) { p.Save(w, "kvterm-setup.png"); });
        WhileModal([&] { form->About1Click(); }, [&](QWidget* w) { p.Save(w, "kvterm-about.png"); });
        SamplePorts ports;
        form->SetSerialDevices(ports);
        WhileModal([&] { form->SerialPorts1Click(); }, [&](QWidget* w) { p.Save(w, "kvterm-ports.png"); });
        InstallOperator(nullptr);
    });
    for (const ShownBox& box : session.boxes) p.Step(("no unexpected box: " + box.text).c_str(), false);
}

fs::path Recording(const fs::path& dir)
{
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".pcapng") return e.path();
    return {};
}

// The box Start shows a user outside the device's group, as a user alice would see it.
void PermissionBox(Pictures& p)
{
    PortFault denied;
    denied.kind = PortFaultKind::PermissionDenied;
    denied.comNumber = 1;
    denied.device = "/dev/ttyUSB0";
    denied.user = "alice";
    denied.group = "dialout";
    denied.groupMayReadWrite = true;
    QtOperator desktop;
    WhileModal([&] { desktop.ErrorBox(PortFaultText(denied)); }, [&](QWidget* w) { p.Save(w, "kvterm-permission.png"); });
}

void ReplaySession(Pictures& p, const fs::path& dir, const fs::path& capture)
{
    fs::create_directories(dir);
    WriteSettingsFile(dir, {0, 0, 1});
    RadioProcess replay(dir, {"--replay", capture.string()});
    if (!p.Step("kvradio replays the recording", replay.Running())) return;
    KvtermSession session(dir);
    session.Run([&] {
        TLineListBox* list = CFG_Form_Config->CFG_ListBox_RxCmds;
        Click(MF_Form_MainForm->SpeedButton2);
        if (!p.Step("replayed to the end", WaitUntil([&] {
                return ListHas(list, QStringLiteral("45   EDM     A LONGER TEXT"));
            }, EVENT_MS)))
            return;
        p.Save(MF_Form_MainForm, "kvterm-replay.png");
    });
}

void PmrSession(Pictures& p, const fs::path& dir)
{
    fs::create_directories(dir);
    WriteSettingsFile(dir, {1, 1, 1});
    // Carrier and a valid signal, not transmitting.
    RadioProcess radio(dir, {"--pmr", "--status-report", "00 9B 00 00 91 40 01 2C"});
    if (!p.Step("kvradio (SUP) came up", radio.Running())) return;
    KvtermSession session(dir);
    session.Run([&] {
        Click(MF_Form_MainForm->SpeedButton2);
        if (!p.Step("direct link", WaitUntil([] { return LinkState == LINK_DIRECT; }, EVENT_MS))) return;
        Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo);
        if (!p.Step("status report", WaitUntil([] { return RadioLampOn == 1; }, EVENT_MS))) return;
        radio.Command("data 4660 0 HELLO");
        TLineListBox* list = PMR_Form_Config->PMR_ListBox_RxCmds;
        p.Step("data message shown", WaitUntil([&] { return list->model()->rowCount() >= 3; }, EVENT_MS));
        p.Save(MF_Form_MainForm, "kvterm-pmr.png");
    });
    for (const ShownBox& box : session.boxes) p.Step(("no unexpected box: " + box.text).c_str(), false);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvterm_guide_pictures OUT_DIR WORK_DIR\n");
        return 2;
    }
    Pictures p;
    p.out = fs::absolute(argv[1]);
    const fs::path work = fs::absolute(argv[2]);
    fs::create_directories(work);
    // First: a session's end leaves the application quitting, and a box's loop would not run.
    PermissionBox(p);
    TrunkSession(p, work);
    const fs::path capture = Recording(work);
    if (p.Step("a recording was made", !capture.empty())) {
        fs::copy_file(capture, work / "session.pcapng", fs::copy_options::overwrite_existing);
        ReplaySession(p, work / "replay", work / "session.pcapng");
    }
    PmrSession(p, work / "pmr");
    return p.ok ? 0 : 1;
}
