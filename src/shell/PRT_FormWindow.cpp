#include "shell/PRT_FormWindow.h"

#include "platform/ComPorts.h"
#include "platform/Operator.h"
#include "platform/qt/DialogLook.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QTableWidget* Grid(QWidget* parent, const char* name, const QStringList& headings, const char* spoken)
{
    auto* grid = new QTableWidget(0, static_cast<int>(headings.size()), parent);
    grid->setObjectName(FromLatin1(name));
    grid->setHorizontalHeaderLabels(headings);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each column as wide as what it holds, the last one taking the rest, however often the
    // rows are filled again.
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setSectionResizeMode(static_cast<int>(headings.size()) - 1, QHeaderView::Stretch);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->setAccessibleName(FromLatin1(spoken));
    return grid;
}

void SetRow(QTableWidget* grid, int row, const QStringList& cells)
{
    for (int col = 0; col < cells.size(); ++col) {
        auto* item = new QTableWidgetItem(cells[col]);
        item->setToolTip(cells[col]); // whole, should the column be too narrow for it
        grid->setItem(row, col, item);
    }
}

QString UsbIds(const SerialPortInfo& p)
{
    if (p.vendorId < 0 || p.productId < 0) return {};
    return QStringLiteral("%1:%2").arg(p.vendorId, 4, 16, QLatin1Char('0')).arg(p.productId, 4, 16, QLatin1Char('0'));
}

const SerialPortInfo* Find(const std::vector<SerialPortInfo>& ports, const std::string& device)
{
    for (const SerialPortInfo& p : ports)
        if (ListsDevice({p}, device)) return &p;
    return nullptr;
}

// A folder in the user's home as the shell writes it, ~/radio.
QString HomeShortened(const QString& folder)
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == QStringLiteral("/")) return folder;
    if (folder == home) return QStringLiteral("~");
    if (folder.startsWith(home + QLatin1Char('/'))) return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption, const char* hint)
{
    auto* b = new QPushButton(FromLatin1(caption), parent);
    b->setObjectName(FromLatin1(name));
    b->setAutoDefault(false);
    b->setToolTip(FromLatin1(hint));
    return b;
}

// Where COM n is the system's own port (Windows).
constexpr const char* DEVICE_MANAGER_TEXT =
    "COM1 to COM4 are this computer's own COM ports. To give a USB serial adapter one of them, open "
    "Device Manager, Ports, the adapter's Properties, Port Settings, Advanced..., and choose "
    "its COM Port Number.";

} // namespace

TPRT_Form_Ports::TPRT_Form_Ports(const ISerialDevices& devices, QWidget* owner) : QDialog(owner), devices_(devices)
{
    setObjectName(QStringLiteral("PRT_Form_Ports"));
    setWindowTitle(QStringLiteral("Serial Ports"));
    setFont(DialogFont());
    // Room for an adapter's whole stable path beside its other columns.
    resize(820, 420);

    auto* column = new QVBoxLayout(this);
    PRT_Label_Folder = new QLabel(this);
    PRT_Label_Folder->setObjectName(QStringLiteral("PRT_Label_Folder"));
    PRT_Label_Folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(PRT_Label_Folder);

    PRT_Grid_ComPorts = Grid(this, "PRT_Grid_ComPorts",
                             {QStringLiteral("Port"), QStringLiteral("COM link in this folder"), QStringLiteral("Opens")},
                             "COM ports");
    PRT_Grid_ComPorts->setSelectionMode(QAbstractItemView::NoSelection);
    column->addWidget(PRT_Grid_ComPorts);

    auto* heading = new QLabel(QStringLiteral("Serial ports on this machine:"), this);
    column->addWidget(heading);
    PRT_Grid_Adapters = Grid(this, "PRT_Grid_Adapters",
                             {QStringLiteral("Device"), QStringLiteral("Description"), QStringLiteral("Maker"),
                              QStringLiteral("USB ids"), QStringLiteral("Serial number"), QStringLiteral("Stable path")},
                             "Serial ports on this machine");
    column->addWidget(PRT_Grid_Adapters, 1);

    auto* row = new QHBoxLayout;
    PRT_Combo_ComPort = new QComboBox(this);
    PRT_Combo_ComPort->setObjectName(QStringLiteral("PRT_Combo_ComPort"));
    for (int n = FIRST_COM_PORT; n <= LAST_COM_PORT; ++n) PRT_Combo_ComPort->addItem(QStringLiteral("COM%1").arg(n));
    PRT_Combo_ComPort->setAccessibleName(QStringLiteral("COM port to link"));
    PRT_Btn_Link = Button(this, "PRT_Btn_Link", "Link to chosen port",
                          "Make COM n in this folder a link to the port chosen above.");
    PRT_Btn_Refresh = Button(this, "PRT_Btn_Refresh", "Refresh", "Look at the ports again.");
    PRT_Btn_Close = Button(this, "PRT_Btn_Close", "Close", "Close this window.");
    row->addWidget(PRT_Combo_ComPort);
    row->addWidget(PRT_Btn_Link);
    row->addStretch(1);
    row->addWidget(PRT_Btn_Refresh);
    row->addWidget(PRT_Btn_Close);
    column->addLayout(row);

    if (!ComPortsAreLinks()) {
        // Windows: COM n is the system's own port, given to an adapter in Device Manager.
        PRT_Grid_ComPorts->setHorizontalHeaderLabels(
            {QStringLiteral("Port"), QStringLiteral("Adapter"), QStringLiteral("Opens")});
        PRT_Grid_Adapters->hideColumn(PORT_STABLE);
        PRT_Label_Folder->setWordWrap(true);
        PRT_Combo_ComPort->hide();
        PRT_Btn_Link->hide();
    }

    connect(PRT_Btn_Link, &QPushButton::clicked, this, &TPRT_Form_Ports::PRT_Btn_LinkClick);
    connect(PRT_Btn_Refresh, &QPushButton::clicked, this, &TPRT_Form_Ports::Refresh);
    connect(PRT_Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    connect(PRT_Grid_Adapters, &QTableWidget::itemSelectionChanged, this,
            [this] { PRT_Btn_Link->setEnabled(PRT_Grid_Adapters->currentRow() >= 0); });
    Refresh();
}

void TPRT_Form_Ports::Refresh()
{
    RunHandler([this] {
        const std::filesystem::path folder = std::filesystem::current_path();
        const bool links = ComPortsAreLinks();
        PRT_Label_Folder->setText(links ? QStringLiteral("COM ports are looked up in %1").arg(HomeShortened(Q(folder.string())))
                                        : FromLatin1(DEVICE_MANAGER_TEXT));
        ports_ = devices_.Ports();

        PRT_Grid_ComPorts->setRowCount(LAST_COM_PORT - FIRST_COM_PORT + 1);
        for (int n = FIRST_COM_PORT; n <= LAST_COM_PORT; ++n) {
            const ComPortTarget t = ResolveComPort(n, folder);
            if (!links) {
                const SerialPortInfo* listed = Find(ports_, t.device);
                const QString adapter = !listed                       ? QStringLiteral("none on this computer")
                                        : listed->description.empty() ? Q(listed->device)
                                                                      : Q(listed->description);
                SetRow(PRT_Grid_ComPorts, n - FIRST_COM_PORT,
                       {QStringLiteral("COM%1").arg(n), adapter, QStringLiteral("\\\\.\\COM%1").arg(n)});
                continue;
            }
            const QString link = !t.hasEntry ? QStringLiteral("none")
                                 : t.isLink  ? QStringLiteral("-> %1").arg(Q(t.linkTarget))
                                             : QStringLiteral("a file, not a link");
            QString opens = Q(t.device);
            const SerialPortInfo* listed = Find(ports_, t.device);
            if (!t.deviceExists)
                opens += QStringLiteral(" (missing)");
            else if (listed && !listed->description.empty())
                opens += QStringLiteral(" (%1)").arg(Q(listed->description));
            else if (!listed && devices_.IsSerialPortNode(t.device))
                opens += QStringLiteral(" (no hardware)");
            else if (t.device.rfind("/dev/pts/", 0) == 0)
                opens += QStringLiteral(" (pseudo-terminal)");
            SetRow(PRT_Grid_ComPorts, n - FIRST_COM_PORT, {QStringLiteral("COM%1").arg(n), link, opens});
        }

        PRT_Grid_Adapters->setRowCount(static_cast<int>(ports_.size()));
        for (std::size_t i = 0; i < ports_.size(); ++i) {
            const SerialPortInfo& p = ports_[i];
            const QString description = p.description.empty() ? QStringLiteral("no description") : Q(p.description);
            SetRow(PRT_Grid_Adapters, static_cast<int>(i),
                   {Q(p.device), description, Q(p.manufacturer), UsbIds(p), Q(p.serialNumber), Q(p.byIdPath)});
        }
        // All four COM ports in view, without a scroll bar.
        PRT_Grid_ComPorts->setFixedHeight(PRT_Grid_ComPorts->horizontalHeader()->sizeHint().height()
                                          + PRT_Grid_ComPorts->verticalHeader()->length()
                                          + 2 * PRT_Grid_ComPorts->frameWidth());
        if (!ports_.empty() && PRT_Grid_Adapters->currentRow() < 0) PRT_Grid_Adapters->selectRow(0);
        PRT_Btn_Link->setEnabled(PRT_Grid_Adapters->currentRow() >= 0);
    });
}

QString TPRT_Form_Ports::LinkTargetOfRow(int row) const
{
    if (row < 0 || row >= static_cast<int>(ports_.size())) return {};
    const SerialPortInfo& p = ports_[static_cast<std::size_t>(row)];
    return Q(p.byIdPath.empty() ? p.device : p.byIdPath);
}

void TPRT_Form_Ports::PRT_Btn_LinkClick()
{
    RunHandler([this] {
        const QString target = LinkTargetOfRow(PRT_Grid_Adapters->currentRow());
        if (target.isEmpty()) return;
        const int comNumber = FIRST_COM_PORT + PRT_Combo_ComPort->currentIndex();
        const LinkResult result = LinkComPort(comNumber, target.toStdString(), std::filesystem::current_path());
        Refresh();
        const bool linked = result.outcome == LinkOutcome::Created || result.outcome == LinkOutcome::Replaced;
        if (linked)
            Operator().InfoBox(result.text);
        else
            Operator().ErrorBox(result.text);
    });
}
