// Help > Serial Ports over pseudo-terminals and a fake port list: what COM1 to COM4
// open, the machine's ports, and linking COM n to a chosen one.
#include "shell_fixture.h"

#include "platform/qt/QtSerialPort.h"
#include "pty_support.h"
#include "shell/PRT_FormWindow.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class PortsWindowTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ASSERT_GE(adapter.master, 0);
        ASSERT_GE(radio.master, 0);
        folder = fs::current_path();
        fs::create_directory(folder / "by-id");
        byId = (folder / "by-id" / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string();
        fs::create_symlink(adapter.slavePath, byId);

        SerialPortInfo usb;
        usb.device = adapter.slavePath;
        usb.description = "FT232R USB UART";
        usb.manufacturer = "FTDI";
        usb.serialNumber = "A50285BI";
        usb.vendorId = 0x0403;
        usb.productId = 0x6001;
        usb.byIdPath = byId;
        SerialPortInfo plain;
        plain.device = radio.slavePath;
        devices.ports = {usb, plain};
    }

    static QString Cell(QTableWidget* grid, int row, int col)
    {
        const QTableWidgetItem* item = grid->item(row, col);
        return item ? item->text() : QString();
    }
    static QStringList Row(QTableWidget* grid, int row)
    {
        QStringList cells;
        for (int col = 0; col < grid->columnCount(); ++col) cells << Cell(grid, row, col);
        return cells;
    }
    static QString Q(const std::string& s) { return QString::fromStdString(s); }

    Pty adapter, radio;
    fs::path folder;
    std::string byId;
    FakeSerialDevices devices;
};

} // namespace

TEST_F(PortsWindowTest, ListsWhatEachComPortOpensAndEveryPortOfTheMachine)
{
    fs::create_symlink(radio.slavePath, folder / "COM1");
    std::ofstream(folder / "COM2") << "notes";
    fs::create_symlink("/nonexistent/ttyUSB4", folder / "COM4");

    TPRT_Form_Ports window(devices);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Serial Ports"));
    EXPECT_EQ(window.PRT_Label_Folder->text(), QStringLiteral("COM ports are looked up in ") + Q(folder.string()));

    QTableWidget* com = window.PRT_Grid_ComPorts;
    ASSERT_EQ(com->rowCount(), 4);
    EXPECT_EQ(Row(com, 0), (QStringList{QStringLiteral("COM1"), QStringLiteral("-> ") + Q(radio.slavePath),
                                        Q(radio.slavePath) + QStringLiteral(" (pseudo-terminal)")}));
    EXPECT_EQ(Row(com, 1), (QStringList{QStringLiteral("COM2"), QStringLiteral("a file, not a link"),
                                        Q(fs::canonical(folder / "COM2").string())}));
    EXPECT_EQ(Cell(com, 2, TPRT_Form_Ports::COM_LINK), QStringLiteral("none"));
    EXPECT_TRUE(Cell(com, 2, TPRT_Form_Ports::COM_OPENS).startsWith(QStringLiteral("/dev/ttyS2")));
    EXPECT_EQ(Row(com, 3), (QStringList{QStringLiteral("COM4"), QStringLiteral("-> /nonexistent/ttyUSB4"),
                                        QStringLiteral("/nonexistent/ttyUSB4 (missing)")}));

    QTableWidget* ports = window.PRT_Grid_Adapters;
    ASSERT_EQ(ports->rowCount(), 2);
    EXPECT_EQ(Row(ports, 0), (QStringList{Q(adapter.slavePath), QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
                                          QStringLiteral("0403:6001"), QStringLiteral("A50285BI"), Q(byId)}));
    EXPECT_EQ(Row(ports, 1), (QStringList{Q(radio.slavePath), QStringLiteral("no description"), {}, {}, {}, {}}));
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(PortsWindowTest, AFolderInTheHomeFolderIsShownAsTheShellWritesIt)
{
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(folder.parent_path().string()));
    TPRT_Form_Ports inHome(devices);
    EXPECT_EQ(inHome.PRT_Label_Folder->text(),
              QStringLiteral("COM ports are looked up in ~/") + Q(folder.filename().string()));
    const std::string name = folder.string();
    qputenv("HOME", QByteArray::fromStdString(name.substr(0, name.size() - 1)));
    TPRT_Form_Ports elsewhere(devices); // a name that merely begins like the home folder's
    EXPECT_EQ(elsewhere.PRT_Label_Folder->text(), QStringLiteral("COM ports are looked up in ") + Q(folder.string()));
    qputenv("HOME", home);
}

TEST_F(PortsWindowTest, LinksComNToTheChosenPortsStablePathAndThePortThenOpensIt)
{
    TPRT_Form_Ports window(devices);
    window.PRT_Grid_Adapters->selectRow(0);
    window.PRT_Combo_ComPort->setCurrentIndex(2);
    ASSERT_TRUE(window.PRT_Btn_Link->isEnabled());
    window.PRT_Btn_Link->click();

    EXPECT_EQ(fs::read_symlink(folder / "COM3").string(), byId);
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Info, "COM3 now links to " + byId + "."}));
    EXPECT_EQ(Row(window.PRT_Grid_ComPorts, 2),
              (QStringList{QStringLiteral("COM3"), QStringLiteral("-> ") + Q(byId),
                           Q(adapter.slavePath) + QStringLiteral(" (FT232R USB UART)")}));

    // A port without a stable path is linked by its node, over a link already there.
    fs::create_symlink("/nonexistent/ttyUSB4", folder / "COM4");
    window.PRT_Grid_Adapters->selectRow(1);
    window.PRT_Combo_ComPort->setCurrentIndex(3);
    window.PRT_Btn_Link->click();
    EXPECT_EQ(fs::read_symlink(folder / "COM4").string(), radio.slavePath);

    // The serial port finds the adapter through the new link.
    QtSerialPort port;
    Bytes received;
    port.onDataAvailable = [&](int count) {
        for (int i = 0; i < count; ++i) received.push_back(port.GetChar());
    };
    port.SetDevices(devices);
    port.SetComNumber(3);
    port.SetOpen(true);
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(port.DevicePath().toStdString(), adapter.slavePath);
    const Bytes sent{0x16, 0x10, 0x02};
    adapter.Write(sent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() >= sent.size(); }, 30000)); // a safety net only
    EXPECT_EQ(received, sent);
    port.SetOpen(false);
}

TEST_F(PortsWindowTest, AComEntryThatIsNoLinkIsNotOverwritten)
{
    std::ofstream(folder / "COM2") << "notes";
    TPRT_Form_Ports window(devices);
    window.PRT_Grid_Adapters->selectRow(0);
    window.PRT_Combo_ComPort->setCurrentIndex(1);
    window.PRT_Btn_Link->click();
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, "COM2 in " + folder.string() +
                                                          " is not a symbolic link.\nkvterm does not overwrite it: "
                                                          "move it away, then link again."}));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "COM2")));
}

TEST_F(PortsWindowTest, WithNoPortListedThereIsNothingToLink)
{
    devices.ports.clear();
    TPRT_Form_Ports window(devices);
    EXPECT_EQ(window.PRT_Grid_Adapters->rowCount(), 0);
    EXPECT_FALSE(window.PRT_Btn_Link->isEnabled());
    window.PRT_Btn_Link->click();
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "COM1")));
}

TEST_F(PortsWindowTest, HelpSerialPortsOpensTheWindowOverTheMachinesPorts)
{
    Create();
    form->SetSerialDevices(devices);
    EXPECT_EQ(form->SerialPorts1->text(), QStringLiteral("Serial &Ports..."));
    EXPECT_EQ(form->Help1->actions().indexOf(form->Contents1), 0);
    EXPECT_EQ(form->Help1->actions().indexOf(form->About1), 1);
    int rows = -1;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* window = form->findChild<TPRT_Form_Ports*>();
        ASSERT_NE(window, nullptr);
        title = window->windowTitle();
        rows = window->PRT_Grid_Adapters->rowCount();
        window->PRT_Btn_Close->click();
    });
    form->SerialPorts1->trigger();
    EXPECT_EQ(title, QStringLiteral("Serial Ports"));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(form->findChild<TPRT_Form_Ports*>(), nullptr);
}

namespace {

// The last column reaches the table's right edge (it takes what the others leave).
bool FillsItsWidth(QTableWidget* grid)
{
    const QHeaderView* header = grid->horizontalHeader();
    return header->length() == header->viewport()->width() && header->sectionSize(header->count() - 1) > 0;
}

} // namespace

TEST_F(PortsWindowTest, TablesKeepTheirLastColumnStretchedAfterRefreshAndLink)
{
    TPRT_Form_Ports window(devices);
    window.resize(820, 420);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(FillsItsWidth(window.PRT_Grid_ComPorts));
    EXPECT_TRUE(FillsItsWidth(window.PRT_Grid_Adapters));

    window.PRT_Btn_Refresh->click();
    QTest::qWait(20);
    EXPECT_TRUE(FillsItsWidth(window.PRT_Grid_ComPorts));
    EXPECT_TRUE(FillsItsWidth(window.PRT_Grid_Adapters));

    window.PRT_Grid_Adapters->selectRow(0);
    window.PRT_Btn_Link->click();
    QTest::qWait(20);
    EXPECT_TRUE(FillsItsWidth(window.PRT_Grid_ComPorts));
    EXPECT_TRUE(FillsItsWidth(window.PRT_Grid_Adapters));

    // A wider window gives the room to the last column, whatever was done before.
    window.resize(900, 420);
    QTest::qWait(20);
    EXPECT_TRUE(FillsItsWidth(window.PRT_Grid_ComPorts));
    EXPECT_TRUE(FillsItsWidth(window.PRT_Grid_Adapters));
}
