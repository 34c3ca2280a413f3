// The Windows side of the platform layer: the named-mutex guard, COM n as the system's own
// port, the port list's COM numbers, the port's failures, UTF-16 paths, the ports window.
#include "../gui/shell_fixture.h"
#include "WinTestOptions.h"

#include "app/Program.h"
#include "platform/ComPorts.h"
#include "platform/OutputFile.h"
#include "platform/win/WinSerialDevices.h"
#include "platform/win/WinSerialPort.h"
#include "shell/MainFormWindow.h"
#include "shell/PRT_FormWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gmock/gmock.h>

#include <filesystem>

#include <windows.h>

using ::testing::HasSubstr;

TEST(WindowsInstanceGuard, IsTheNamedMutexAndRefusesASecondHolderUntilTheFirstLetsGo)
{
    auto first = std::make_unique<TInstanceGuard>();
    ASSERT_TRUE(first->TryAcquire());
    // Another program sees the mutex by its name.
    HANDLE seen = ::OpenMutexW(SYNCHRONIZE, FALSE, L"KVTERM_47316");
    EXPECT_NE(seen, nullptr);
    if (seen) ::CloseHandle(seen);
    TInstanceGuard second;
    EXPECT_FALSE(second.TryAcquire());
    first.reset();
    EXPECT_TRUE(second.TryAcquire());
}

TEST(WindowsInstanceGuard, ASecondProgramShowsTheBoxAndEndsBeforeAnyWindow)
{
    TInstanceGuard held;
    ASSERT_TRUE(held.TryAcquire());
    bool refused = false;
    EXPECT_EQ(RunKvterm(*qApp, [&] { refused = true; }), 0);
    EXPECT_TRUE(refused);
    EXPECT_EQ(MF_Form_MainForm, nullptr);
}

TEST(WindowsComPorts, ComNIsTheSystemsOwnPortWithNothingToLink)
{
    const ComPortTarget t = ResolveComPort(3, std::filesystem::current_path());
    EXPECT_EQ(t.device, "COM3");
    EXPECT_FALSE(t.hasEntry);
    EXPECT_FALSE(t.isLink);
    EXPECT_FALSE(ComPortsAreLinks());
    EXPECT_EQ(WinSerialPort::DevicePathFor(12), QStringLiteral("\\\\.\\COM12"));
    const LinkResult link = LinkComPort(2, "COM7", std::filesystem::current_path());
    EXPECT_EQ(link.outcome, LinkOutcome::Failed);
    EXPECT_THAT(link.text, HasSubstr("Device Manager"));
    // Wine's COM9 has no device behind it.
    EXPECT_FALSE(ResolveComPort(9, std::filesystem::current_path()).deviceExists);
}

TEST(WindowsSerialDevices, ReadsTheComNumberOfEveryWayAPortIsNamed)
{
    const struct {
        const char* name;
        int number;
    } cases[] = {{"COM1", 1}, {"com4", 4}, {"\\\\.\\COM12", 12}, {"COM", 0}, {"LPT1", 0}, {"COM3x", 0}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(ComNumberOf(c.name), c.number) << c.name;
}

TEST(WindowsSerialDevices, ListsTheComPortsTheSystemOffersInNumberOrder)
{
    // Wine's registry offers COM1 (the emulated radio's link when one runs) and more.
    const std::vector<SerialPortInfo> ports = WinSerialDevices::System().Ports();
    ASSERT_FALSE(ports.empty());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        EXPECT_GT(ComNumberOf(ports[i].device), 0) << ports[i].device;
        if (i > 0) {
            EXPECT_LT(ComNumberOf(ports[i - 1].device), ComNumberOf(ports[i].device));
        }
    }
}

TEST(WindowsSerialPort, APortTheSystemHasNotIsSaidPlainly)
{
    WinSerialPort port;
    port.SetComNumber(9);
    try {
        port.SetOpen(true);
        FAIL() << "COM9 opened";
    } catch (const EPortError& e) {
        EXPECT_EQ(e.fault.kind, PortFaultKind::Other);
        EXPECT_STREQ(e.what(), "COM9 (\\\\.\\COM9) could not be opened: this computer has no COM9. Help > Serial "
                               "Ports lists its COM ports and says how to give an adapter COM1 to COM4.");
    }
    EXPECT_FALSE(port.IsOpen());
    // Closed, it takes nothing and gives nothing.
    port.PutChar(0x16);
    port.Flush();
    EXPECT_EQ(port.GetChar(), 0);
}

TEST(WindowsFiles, PathsAreUtf16AndFilesBinary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = (dir.path() + QStringLiteral("/Sitzung-\u00fc\u03a9.bin")).toStdString(); // UTF-8
    std::string error;
    auto file = FileSystem().Create(path, error);
    ASSERT_TRUE(file) << error;
    const std::uint8_t bytes[] = {0x0A, 0x0D, 0x0A, 0x1A, 0x00, 0x0A};
    ASSERT_TRUE(file->Write(bytes, sizeof bytes, error)) << error;
    file.reset();
    const std::uint8_t over[] = {0x0A, 0x0A};
    ASSERT_TRUE(FileSystem().WriteOver(path, over, sizeof over, error)) << error;
    QFile back(QString::fromStdString(path));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("\x0A\x0A\x0A\x1A\x00\x0A", 6));
}

namespace {

class WindowsPortsWindowTest : public ShellFixture {};

} // namespace

TEST_F(WindowsPortsWindowTest, NamesTheAdapterBehindEachComPortAndSaysHowToGiveOneAPort)
{
    FakeSerialDevices devices;
    SerialPortInfo usb;
    usb.device = "COM3";
    usb.description = "USB Serial Port (COM3)";
    usb.manufacturer = "FTDI";
    usb.serialNumber = "A50285BI";
    usb.vendorId = 0x0403;
    usb.productId = 0x6001;
    SerialPortInfo board;
    board.device = "COM1";
    board.description = "Communications Port (COM1)";
    devices.ports = {board, usb};
    TPRT_Form_Ports window(devices);

    EXPECT_THAT(window.PRT_Label_Folder->text().toStdString(), HasSubstr("Device Manager"));
    EXPECT_TRUE(window.PRT_Btn_Link->isHidden());
    EXPECT_TRUE(window.PRT_Combo_ComPort->isHidden());
    EXPECT_TRUE(window.PRT_Grid_Adapters->isColumnHidden(TPRT_Form_Ports::PORT_STABLE));
    QTableWidget* com = window.PRT_Grid_ComPorts;
    ASSERT_EQ(com->rowCount(), 4);
    const auto cell = [&](int row, int col) { return com->item(row, col)->text(); };
    EXPECT_EQ(com->horizontalHeaderItem(TPRT_Form_Ports::COM_LINK)->text(), QStringLiteral("Adapter"));
    EXPECT_EQ(cell(0, TPRT_Form_Ports::COM_LINK), QStringLiteral("Communications Port (COM1)"));
    EXPECT_EQ(cell(2, TPRT_Form_Ports::COM_LINK), QStringLiteral("USB Serial Port (COM3)"));
    EXPECT_EQ(cell(3, TPRT_Form_Ports::COM_LINK), QStringLiteral("none on this computer"));
    EXPECT_EQ(cell(2, TPRT_Form_Ports::COM_OPENS), QStringLiteral("\\\\.\\COM3"));
    EXPECT_EQ(window.PRT_Grid_Adapters->rowCount(), 2);
    EXPECT_EQ(window.PRT_Grid_Adapters->item(1, TPRT_Form_Ports::PORT_USB_IDS)->text(), QStringLiteral("0403:6001"));
    if (!ShotsFolder.empty()) {
        window.show();
        QTest::qWait(100);
        window.grab().save(QString::fromStdString(ShotsFolder + "/kvterm-windows-ports.png"), "PNG");
    }
}

TEST(WindowsHelp, FindsTheUserGuideBesideTheProgram)
{
    const QStringList candidates = TMF_Form_MainForm::UserGuideCandidates();
    EXPECT_TRUE(candidates.contains(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("USER-GUIDE.md"))));
}
