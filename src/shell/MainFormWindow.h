#pragma once
// The main window: an MDI frame holding the two terminal windows, with the toolbar
// (Start, Initialise, five lamps, call progress), the menu and a status bar for hints.
#include "platform/Timer.h"
#include "platform/Views.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QMainWindow>

#include <functional>
#include <memory>

class ISerialDevices;
class QAction;
class THLP_Form_Help;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class TRecordSession;

// A 14 × 14 circle with a one-pixel black outline, filled with the lamp's colour.
class TLampShape : public QWidget {
    Q_OBJECT
public:
    TLampShape(const QString& name, QWidget* parent);
    void SetBrushColour(std::uint32_t rgb);
    std::uint32_t BrushColour() const { return rgb_; }
    // The text assistive technology reads: the lamp's hint (or name) and its state.
    void SetSpokenName(const QString& name);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void UpdateAccessibleName();
    std::uint32_t rgb_ = LAMP_WHITE;
    QString spokenName_;
};

class TMF_Form_MainForm : public QMainWindow {
    Q_OBJECT
public:
    // Runs FormCreate: the settings are loaded here, before any other window exists.
    TMF_Form_MainForm(ITimer& timer1SecDelay, ITimer& timerStartup, QWidget* parent = nullptr);
    ~TMF_Form_MainForm() override;

    // Views the core writes to.
    ILampView* LampView();
    ITextView* CallStatusView();

    // A terminal window's frame: a title bar and nothing else.
    static constexpr Qt::WindowFlags TERMINAL_WINDOW_FLAGS{Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint};
    // Places a terminal window in the MDI area, visible and maximised.
    QMdiSubWindow* AddTerminalWindow(QWidget* window);
    // The DTE Interface window (mode 0) or the PMR DTE window (other modes) maximised, in front.
    void BringTerminalToFront(int mode);
    // Hides the controls of a terminal window behind the maximised one in front, and lets
    // them take no action, until it comes to the front; runs whenever the front one changes.
    void UpdateCoveredTerminals();
    // Lamp captions and hints for the mode; shows the call progress in Trunk mode only.
    void ApplyModeCaptions(int mode);

    // Where Help > Contents looks for the user guide, first hit wins.
    static QStringList UserGuideCandidates();
    void SetUserGuideCandidates(const QStringList& candidates) { guideCandidates_ = candidates; }
    // The ports Help > Serial Ports lists.
    void SetSerialDevices(const ISerialDevices& devices) { serialDevices_ = &devices; }
    // The user guide's window once Help > Contents has shown it.
    THLP_Form_Help* HelpWindow() const;

    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* Exit1;
    QMenu* Options1;
    QAction* Setup1;
    QMenu* Help1;
    QAction* Contents1;
    QAction* About1;
    QAction* SerialPorts1; // Help > Serial Ports...
    QFrame* MF_Panel_Toolbar;
    QStatusBar* MF_StatusBar;
    QFrame* MF_Bevel_AbovePanel;
    QAction* SerialMonitor1;
    QPushButton* SpeedButton2;
    QPushButton* MF_SpeedBtn_RadioInfo;
    TLampShape* MF_Shape_LED1;
    TLampShape* MF_Shape_LED2;
    QFrame* Bevel2;
    QLabel* MF_Label_CallStatus;
    TLampShape* MF_Shape_LED3;
    TLampShape* MF_Shape_LED4;
    TLampShape* MF_Shape_LED5;
    QLabel* MF_Label_LED5;
    QLabel* MF_Label_LED4;
    QLabel* MF_Label_LED3;
    ITimer& Timer_1SecDelay;
    ITimer& Timer_Startup;
    QMdiArea* MF_MdiArea;
    // File > Record Session... and its status-bar label.
    TRecordSession* RecordSession;

public slots:
    void SpeedButton2Click();
    void MF_SpeedBtn_RadioInfoClick();
    void Timer_1SecDelayTimer();
    void Timer_StartupTimer();
    void Exit1Click();
    void Setup1Click();
    void SerialMonitor1Click();
    void Contents1Click();
    void About1Click();
    void SerialPorts1Click();
    void DisplayHint(const QString& hint);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void FormClose();
    void SaveSettingsOnce();
    void BuildMenu();
    void BuildToolbar();

    struct Views;
    std::unique_ptr<Views> views_;
    bool settingsSaved_ = false;
    const ISerialDevices* serialDevices_;
    QPointer<THLP_Form_Help> helpWindow_;
    QStringList guideCandidates_;
};

extern TMF_Form_MainForm* MF_Form_MainForm;
