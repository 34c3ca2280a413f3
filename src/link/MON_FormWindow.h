#pragma once
// The serial monitor: one hex line per frame sent or received, the link state,
// and its own Start and Stop of the connection. Hidden except while the operator has it open.
#include "platform/Views.h"

#include <QDialog>

class QLabel;
class TLineListBox;
class QPushButton;

class TMON_Form_Monitor : public QDialog, public IMonitorView {
    Q_OBJECT
public:
    static constexpr int MAX_MONITOR_LINES = 200;

    explicit TMON_Form_Monitor(QWidget* owner = nullptr);

    // IMonitorView, called from the send and receive paths whether shown or not.
    void AddLine(std::string_view text) override;
    void SetLinkState(std::string_view text) override;

    TLineListBox* MON_ListBox_CommsMsg;
    QPushButton* MON_Btn_Start;
    QPushButton* MON_Btn_Stop;
    QPushButton* MON_Btn_Clear;
    QLabel* MON_Label_LinkState;

public slots:
    void MON_Btn_StartClick();
    void MON_Btn_StopClick();
    void MON_Btn_ClearClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

extern TMON_Form_Monitor* MON_Form_Monitor;
