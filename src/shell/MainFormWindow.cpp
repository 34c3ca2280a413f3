#include "shell/MainFormWindow.h"

#include "decode/Dat_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"
#include "link/MON_FormWindow.h"
#include "platform/Operator.h"
#include "platform/qt/DialogLook.h"
#include "pmr/PMR_FormWindow.h"
#include "platform/qt/SystemSerialPort.h"
#include "shell/ABO_FormWindow.h"
#include "shell/HLP_FormWindow.h"
#include "shell/MainForm.h"
#include "shell/PRT_FormWindow.h"
#include "shell/RecordSessionWindow.h"
#include "shell/SET_FormWindow.h"
#include "trunk/CFG_FormWindow.h"

#include <QAccessible>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>

TMF_Form_MainForm* MF_Form_MainForm = nullptr;

// ---- lamps ----

TLampShape::TLampShape(const QString& name, QWidget* parent) : QWidget(parent), spokenName_(name)
{
    setFixedSize(14, 14);
    UpdateAccessibleName();
}

void TLampShape::SetBrushColour(std::uint32_t rgb)
{
    if (rgb == rgb_) return;
    rgb_ = rgb;
    UpdateAccessibleName();
    update();
}

void TLampShape::SetSpokenName(const QString& name)
{
    spokenName_ = name;
    UpdateAccessibleName();
}

void TLampShape::UpdateAccessibleName()
{
    const QString state = rgb_ == LAMP_WHITE ? QStringLiteral("off") : QStringLiteral("on");
    setAccessibleName(spokenName_ + QStringLiteral(": ") + state);
}

void TLampShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor::fromRgb(static_cast<QRgb>(rgb_)));
    p.drawEllipse(QRectF(0.5, 0.5, 13.0, 13.0));
}

// ---- views the core writes to ----

struct TMF_Form_MainForm::Views {
    struct Lamps final : ILampView {
        TMF_Form_MainForm* form;
        void SetLampColour(int lamp, std::uint32_t rgb) override
        {
            TLampShape* shapes[] = {form->MF_Shape_LED1, form->MF_Shape_LED2, form->MF_Shape_LED3,
                                    form->MF_Shape_LED4, form->MF_Shape_LED5};
            if (lamp < 0 || lamp > 4) return;
            shapes[lamp]->SetBrushColour(rgb);
            shapes[lamp]->setVisible(true);
        }
    } lamps;
    struct CallStatus final : ITextView {
        QLabel* label;
        void SetText(std::string_view text) override
        {
            const QString caption = FromLatin1(text);
            if (caption == label->text()) return;
            label->setText(caption);
            label->setAccessibleName(caption);
            // Grows to its text like an auto-sized label; the design width fits "Call Progress" only.
            label->resize(std::max(61, label->sizeHint().width()), 13);
        }
        std::string Text() const override { return label->text().toLatin1().toStdString(); }
    } callStatus;
};

ILampView* TMF_Form_MainForm::LampView()
{
    return &views_->lamps;
}

ITextView* TMF_Form_MainForm::CallStatusView()
{
    return &views_->callStatus;
}

// ---- construction ----

namespace {

QLabel* ToolbarLabel(QWidget* parent, const char* name, int left, int top, int w, int h)
{
    auto* label = new QLabel(parent);
    label->setObjectName(FromLatin1(name));
    label->setGeometry(left, top, w, h);
    return label;
}

TLampShape* ToolbarLamp(QWidget* parent, const char* name, const char* spoken, int left, int top)
{
    auto* lamp = new TLampShape(FromLatin1(spoken), parent);
    lamp->setObjectName(FromLatin1(name));
    lamp->move(left, top);
    return lamp;
}

QPushButton* SpeedButton(QWidget* parent, const char* name, const char* caption, const char* hint, int left, int top)
{
    auto* b = new QPushButton(FromLatin1(caption), parent);
    b->setObjectName(FromLatin1(name));
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(left, top, 75, 25);
    b->setStatusTip(FromLatin1(hint));
    b->setAccessibleName(b->text().trimmed());
    b->setAccessibleDescription(b->statusTip());
    return b;
}

} // namespace

TMF_Form_MainForm::TMF_Form_MainForm(ITimer& timer1SecDelay, ITimer& timerStartup, QWidget* parent)
    : QMainWindow(parent), Timer_1SecDelay(timer1SecDelay), Timer_Startup(timerStartup), views_(std::make_unique<Views>()),
      serialDevices_(&SystemSerialDevices::System()), guideCandidates_(UserGuideCandidates())
{
    MF_Form_MainForm = this;
    setObjectName(QStringLiteral("MF_Form_MainForm"));
    setWindowTitle(QStringLiteral("KV4600  MAP27  Data Tool"));
    setFont(DialogFont());
    // 640 × 480 outside, less a 4-pixel frame and a 23-pixel title bar.
    resize(632, 453);

    BuildMenu();

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    MF_Bevel_AbovePanel = new QFrame(central);
    MF_Bevel_AbovePanel->setObjectName(QStringLiteral("MF_Bevel_AbovePanel"));
    MF_Bevel_AbovePanel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    MF_Bevel_AbovePanel->setFixedHeight(2);
    column->addWidget(MF_Bevel_AbovePanel);
    MF_Panel_Toolbar = new QFrame(central);
    MF_Panel_Toolbar->setObjectName(QStringLiteral("MF_Panel_Toolbar"));
    // Lowered inner and outer bevel: two pixels of sunken edge.
    MF_Panel_Toolbar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    MF_Panel_Toolbar->setLineWidth(2);
    MF_Panel_Toolbar->setFixedHeight(39);
    MF_Panel_Toolbar->setAccessibleName(QStringLiteral("Toolbar"));
    column->addWidget(MF_Panel_Toolbar);
    MF_MdiArea = new QMdiArea(central);
    MF_MdiArea->setObjectName(QStringLiteral("MF_MdiArea"));
    MF_MdiArea->setAccessibleName(QStringLiteral("Terminal windows"));
    column->addWidget(MF_MdiArea, 1);
    setCentralWidget(central);

    BuildToolbar();

    MF_StatusBar = new QStatusBar(this);
    MF_StatusBar->setObjectName(QStringLiteral("MF_StatusBar"));
    MF_StatusBar->setFixedHeight(19);
    MF_StatusBar->setAccessibleName(QStringLiteral("Hint"));
    setStatusBar(MF_StatusBar);
    RecordSession = new TRecordSession(File1, Exit1, MF_StatusBar);

    views_->lamps.form = this;
    views_->callStatus.label = MF_Label_CallStatus;

    Timer_1SecDelay.SetEnabled(false);
    Timer_1SecDelay.SetInterval(500);
    Timer_1SecDelay.SetTickHandler([this] { Timer_1SecDelayTimer(); });
    Timer_Startup.SetEnabled(false);
    Timer_Startup.SetInterval(1000);
    Timer_Startup.SetTickHandler([this] { Timer_StartupTimer(); });

    FormCreate();
}

TMF_Form_MainForm::~TMF_Form_MainForm()
{
    // The MDI area and its windows go after this part of the window: no word from them may
    // reach it any more.
    MF_MdiArea->disconnect(this);
    for (QMdiSubWindow* sub : MF_MdiArea->subWindowList()) sub->disconnect(this);
    Timer_1SecDelay.SetTickHandler(nullptr);
    Timer_Startup.SetTickHandler(nullptr);
    if (MF_Form_MainForm == this) MF_Form_MainForm = nullptr;
}

void TMF_Form_MainForm::BuildMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);

    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    Exit1 = File1->addAction(QStringLiteral("E&xit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    Exit1->setStatusTip(QStringLiteral("Exit the program."));

    Options1 = MainMenu1->addMenu(QStringLiteral("&Options"));
    Options1->setObjectName(QStringLiteral("Options1"));
    Setup1 = Options1->addAction(QStringLiteral("&Setup"));
    Setup1->setObjectName(QStringLiteral("Setup1"));
    SerialMonitor1 = Options1->addAction(QStringLiteral("Serial &Monitor"));
    SerialMonitor1->setObjectName(QStringLiteral("SerialMonitor1"));

    Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Contents1 = Help1->addAction(QStringLiteral("&Contents"));
    Contents1->setObjectName(QStringLiteral("Contents1"));
    About1 = Help1->addAction(QStringLiteral("&About"));
    About1->setObjectName(QStringLiteral("About1"));
    Help1->addSeparator();
    SerialPorts1 = Help1->addAction(QStringLiteral("Serial &Ports..."));
    SerialPorts1->setObjectName(QStringLiteral("SerialPorts1"));
    SerialPorts1->setStatusTip(QStringLiteral("What COM1 to COM4 are, and link one to a serial adapter."));

    connect(Exit1, &QAction::triggered, this, &TMF_Form_MainForm::Exit1Click);
    connect(Setup1, &QAction::triggered, this, &TMF_Form_MainForm::Setup1Click);
    connect(SerialMonitor1, &QAction::triggered, this, &TMF_Form_MainForm::SerialMonitor1Click);
    connect(Contents1, &QAction::triggered, this, &TMF_Form_MainForm::Contents1Click);
    connect(About1, &QAction::triggered, this, &TMF_Form_MainForm::About1Click);
    connect(SerialPorts1, &QAction::triggered, this, &TMF_Form_MainForm::SerialPorts1Click);
}

void TMF_Form_MainForm::BuildToolbar()
{
    QWidget* bar = MF_Panel_Toolbar;
    SpeedButton2 = SpeedButton(bar, "SpeedButton2", "Start         ",
                               "Start Serial communication between Radio and PC.", 32, 8);
    MF_SpeedBtn_RadioInfo = SpeedButton(bar, "MF_SpeedBtn_RadioInfo", "Initialise      ",
                                        "Get radio parameters.   (Prefix and IBI)", 134, 8);
    MF_Shape_LED1 = ToolbarLamp(bar, "MF_Shape_LED1", "Link", 86, 14);
    MF_Shape_LED2 = ToolbarLamp(bar, "MF_Shape_LED2", "Radio", 190, 14);
    // The lamps on the buttons let the pointer through, so a click or hover there is the button's.
    MF_Shape_LED1->setAttribute(Qt::WA_TransparentForMouseEvents);
    MF_Shape_LED2->setAttribute(Qt::WA_TransparentForMouseEvents);

    Bevel2 = new QFrame(bar);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setFrameStyle(QFrame::VLine | QFrame::Raised);
    Bevel2->setGeometry(240, 0, 9, 38);

    MF_Label_CallStatus = ToolbarLabel(bar, "MF_Label_CallStatus", 264, 16, 61, 13);
    MF_Label_CallStatus->setText(QStringLiteral("Call Progress"));
    MF_Label_CallStatus->setAccessibleName(MF_Label_CallStatus->text());
    MF_Label_CallStatus->setStatusTip(QStringLiteral("Network call progress messages."));
    MF_Label_CallStatus->resize(std::max(61, MF_Label_CallStatus->sizeHint().width()), 13);

    MF_Label_LED3 = ToolbarLabel(bar, "MF_Label_LED3", 496, 16, 13, 13);
    MF_Shape_LED3 = ToolbarLamp(bar, "MF_Shape_LED3", "", 520, 16);
    MF_Label_LED4 = ToolbarLabel(bar, "MF_Label_LED4", 544, 16, 7, 13);
    MF_Shape_LED4 = ToolbarLamp(bar, "MF_Shape_LED4", "", 560, 16);
    MF_Label_LED5 = ToolbarLabel(bar, "MF_Label_LED5", 584, 16, 12, 13);
    MF_Shape_LED5 = ToolbarLamp(bar, "MF_Shape_LED5", "", 600, 16);

    connect(SpeedButton2, &QPushButton::clicked, this, &TMF_Form_MainForm::SpeedButton2Click);
    connect(MF_SpeedBtn_RadioInfo, &QPushButton::clicked, this, &TMF_Form_MainForm::MF_SpeedBtn_RadioInfoClick);
}

// ---- handlers ----

void TMF_Form_MainForm::FormCreate()
{
    RunHandler([this] {
        // DisplayHint: hints arrive as status-tip events (event() below).
        LoadSettings();
        if (DebugMode == 0) SerialMonitor1->setVisible(false);
        ApplyModeCaptions(OperatingMode);
        Timer_Startup.SetEnabled(true);
    });
}

void TMF_Form_MainForm::ApplyModeCaptions(int mode)
{
    const bool trunk = mode == 0;
    MF_Label_CallStatus->setVisible(trunk);
    struct Caption {
        QLabel* label;
        TLampShape* lamp;
        const char* trunkCaption;
        const char* pmrCaption;
        const char* trunkHint;
        const char* pmrHint;
        int designLeft;
    };
    const Caption captions[] = {
        {MF_Label_LED3, MF_Shape_LED3, "Srvc", "  C", "Service", "Carrier", 496},
        {MF_Label_LED4, MF_Shape_LED4, "Bsy", "  V", "Busy", "Valid Signal", 544},
        {MF_Label_LED5, MF_Shape_LED5, "Tx", "Tx", "Transmit", "Transmit", 584},
    };
    for (const Caption& c : captions) {
        const QString caption = FromLatin1(trunk ? c.trunkCaption : c.pmrCaption);
        const QString hint = FromLatin1(trunk ? c.trunkHint : c.pmrHint);
        c.label->setText(caption);
        // Auto-sized like the form's labels. The design widths are for MS Sans Serif;
        // a wider caption grows to the left so it stays clear of its lamp.
        const int width = c.label->sizeHint().width();
        const int left = std::min(c.designLeft, c.lamp->x() - 2 - width);
        c.label->setGeometry(left, 16, width, 13);
        c.label->setAccessibleName(caption.trimmed());
        c.lamp->setStatusTip(hint);
        c.lamp->setToolTip(hint);
        c.lamp->SetSpokenName(hint);
    }
}

bool TMF_Form_MainForm::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        DisplayHint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

void TMF_Form_MainForm::DisplayHint(const QString& hint)
{
    RunHandler([this, &hint] { MF_StatusBar->showMessage(hint); });
}

void TMF_Form_MainForm::SpeedButton2Click()
{
    RunHandler([this] {
        // A second Start within the detection time keeps the running count.
        if (!Timer_1SecDelay.Enabled()) Timer_1SecDelay.SetEnabled(true);
        if (StartComms() == 1) LinkReset();
    });
}

void TMF_Form_MainForm::Timer_1SecDelayTimer()
{
    RunHandler([this] { DetectMobileTick(Timer_1SecDelay); });
}

void TMF_Form_MainForm::MF_SpeedBtn_RadioInfoClick()
{
    RunHandler([] { SendInitialise(); });
}

void TMF_Form_MainForm::Timer_StartupTimer()
{
    RunHandler([this] {
        if (OperatingMode == 0) BringTerminalToFront(0);
        Timer_Startup.SetEnabled(false);
    });
}

void TMF_Form_MainForm::SaveSettingsOnce()
{
    if (settingsSaved_) return;
    settingsSaved_ = true;
    PmrEntries entries;
    if (PMR_Form_Config) {
        entries = PMR_Form_Config->Entries();
    } else {
        // No PMR DTE window to gather from: store back what the record holds.
        entries.dataFormat = SettingsRecord.PmrDataFormat;
        entries.ringTone = SettingsRecord.PmrRingTone;
        entries.toUnit = ReadTextField(SettingsRecord.PmrToUnit, sizeof SettingsRecord.PmrToUnit);
        entries.jobNo = ReadTextField(SettingsRecord.PmrJobNo, sizeof SettingsRecord.PmrJobNo);
        entries.channel = ReadTextField(SettingsRecord.PmrChannel, sizeof SettingsRecord.PmrChannel);
        entries.data = ReadTextField(SettingsRecord.PmrData, sizeof SettingsRecord.PmrData);
    }
    SaveSettings(entries);
}

void TMF_Form_MainForm::Exit1Click()
{
    RunHandler([this] {
        SaveSettingsOnce();
        QCoreApplication::quit();
    });
}

void TMF_Form_MainForm::closeEvent(QCloseEvent* e)
{
    FormClose();
    QMainWindow::closeEvent(e);
}

void TMF_Form_MainForm::FormClose()
{
    RunHandler([this] { SaveSettingsOnce(); });
}

namespace {

// A dialog created for one showing; its global names it while it runs, also when it throws.
template <typename Dialog>
void ShowOnce(QWidget* owner, Dialog*& global)
{
    auto dialog = std::make_unique<Dialog>(owner);
    global = dialog.get();
    struct Clear {
        Dialog*& global;
        ~Clear() { global = nullptr; }
    } clear{global};
    dialog->exec();
}

} // namespace

void TMF_Form_MainForm::Setup1Click()
{
    RunHandler([this] { ShowOnce(this, SET_Form_Setup); });
}

void TMF_Form_MainForm::SerialMonitor1Click()
{
    RunHandler([] {
        if (MON_Form_Monitor) MON_Form_Monitor->exec();
    });
}

QStringList TMF_Form_MainForm::UserGuideCandidates()
{
    QStringList candidates;
    const QString exeDir = QCoreApplication::applicationDirPath();
    candidates << QDir(exeDir).absoluteFilePath(QStringLiteral("../share/doc/kvterm/USER-GUIDE.md"));
#ifdef _WIN32
    // The Windows zip and installer keep the guide and its pictures beside kvterm.exe.
    candidates << QDir(exeDir).absoluteFilePath(QStringLiteral("USER-GUIDE.md"));
#endif
#ifdef KV_SOURCE_DIR
    candidates << QDir(QStringLiteral(KV_SOURCE_DIR)).absoluteFilePath(QStringLiteral("docs/USER-GUIDE.md"));
#endif
    return candidates;
}

void TMF_Form_MainForm::Contents1Click()
{
    RunHandler([this] {
        if (!helpWindow_) helpWindow_ = new THLP_Form_Help(this);
        if (!helpWindow_->ShowGuide(guideCandidates_)) {
            Operator().ErrorBox(GuideMissingText(guideCandidates_).toLatin1().toStdString());
            return;
        }
        helpWindow_->show();
        helpWindow_->raise();
        helpWindow_->activateWindow();
    });
}

THLP_Form_Help* TMF_Form_MainForm::HelpWindow() const { return helpWindow_.data(); }

void TMF_Form_MainForm::SerialPorts1Click()
{
    RunHandler([this] {
        TPRT_Form_Ports window(*serialDevices_, this);
        window.exec();
    });
}

void TMF_Form_MainForm::About1Click()
{
    RunHandler([this] { ShowOnce(this, ABO_Form_About); });
}

namespace {

// The terminal windows live for the whole run (the core writes into them): closing one
// minimises it, as an MDI child does by default.
class MinimiseOnClose final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Close) return false;
        e->ignore();
        static_cast<QMdiSubWindow*>(watched)->showMinimized();
        return true;
    }
};

} // namespace

QMdiSubWindow* TMF_Form_MainForm::AddTerminalWindow(QWidget* window)
{
    // Both terminal forms have a fixed border and no border icons: no system menu,
    // minimise, maximise or close buttons, in their title bar or in the menu bar.
    QMdiSubWindow* sub = MF_MdiArea->addSubWindow(window, TERMINAL_WINDOW_FLAGS);
    sub->installEventFilter(new MinimiseOnClose(sub));
    connect(sub, &QMdiSubWindow::windowStateChanged, this, &TMF_Form_MainForm::UpdateCoveredTerminals);
    if (MF_MdiArea->subWindowList().size() == 1)
        connect(MF_MdiArea, &QMdiArea::subWindowActivated, this, &TMF_Form_MainForm::UpdateCoveredTerminals);
    sub->showMaximized();
    UpdateCoveredTerminals();
    return sub;
}

namespace {

constexpr const char* HIDDEN_WHILE_COVERED = "kvHiddenWhileCovered";

// A terminal window behind a maximised one is out of the operator's reach, and so out of
// assistive technology's: its controls are hidden and it takes no action until it is in
// front again. What the core writes into it goes on.
void SetReachable(QWidget* form, bool reachable)
{
    if (!form || form->isEnabled() == reachable) return;
    form->setEnabled(reachable);
    for (QWidget* part : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!reachable && !part->isHidden()) {
            part->setProperty(HIDDEN_WHILE_COVERED, true);
            part->hide();
        } else if (reachable && part->property(HIDDEN_WHILE_COVERED).toBool()) {
            part->setProperty(HIDDEN_WHILE_COVERED, QVariant());
            part->show();
        }
    }
}

} // namespace

void TMF_Form_MainForm::UpdateCoveredTerminals()
{
    // From the front back: everything behind a maximised window is covered.
    const QList<QMdiSubWindow*> stack = MF_MdiArea->subWindowList(QMdiArea::StackingOrder);
    bool covered = false;
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        QMdiSubWindow* sub = *it;
        SetReachable(sub->widget(), !covered);
        if (!sub->isHidden() && sub->isMaximized() && !sub->isMinimized()) covered = true;
    }
}

void TMF_Form_MainForm::BringTerminalToFront(int mode)
{
    QWidget* window = mode == 0 ? static_cast<QWidget*>(CFG_Form_Config) : static_cast<QWidget*>(PMR_Form_Config);
    if (!window) return;
    for (QMdiSubWindow* sub : MF_MdiArea->subWindowList()) {
        if (sub->widget() != window) continue;
        sub->showMaximized();
        MF_MdiArea->setActiveSubWindow(sub);
        sub->raise();
        UpdateCoveredTerminals();
        return;
    }
}
