#pragma once
// "DTE Interface": the trunked-mode terminal, an MDI child of the main window.
// Left: data-call composition. Right: receive list, Clear, and (debug) the definition grid.
#include "platform/Views.h"

#include <QWidget>

#include <memory>

class ButtonCaptionView;
class QButtonGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class TLineListBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TReceivePanel;

class TCFG_Form_Config : public QWidget {
    Q_OBJECT
public:
    explicit TCFG_Form_Config(QWidget* parent = nullptr);
    ~TCFG_Form_Config() override;

    // Views the core writes to (install them with InstallViews).
    IRxList* RxListView();
    IDefinitionGrid* GridView();
    ITextView* NpdButtonView(); // CFG_Btn_SetupModem caption

    // Lays the receive panel out for debug on or off, column widths set in both cases.
    void ApplyDebugLayout(bool on);

    // Controls, named as on the form.
    QFrame* CFG_Panel1 = nullptr;
    QLabel* CFG_Label_JobNo = nullptr;
    QLineEdit* CFG_Edit_JobNo = nullptr;
    QLabel* CFG_Label_ToUnit = nullptr;
    QLineEdit* CFG_Edit_ToUnit = nullptr;
    QGroupBox* CFG_RadioGrp_DataType = nullptr;
    QButtonGroup* CFG_RadioGrp_DataTypeButtons = nullptr; // item index = button id
    QPushButton* CFG_Btn_SetupModem = nullptr;
    QLabel* CFG_Lbl_StatusNumber = nullptr;
    QLineEdit* CFG_Edit_StatusNumber = nullptr;
    QPlainTextEdit* CFG_Memo_SendMsg = nullptr;
    QPushButton* CFG_Btn_Send = nullptr;
    QPushButton* CFG_Btn_Cancel = nullptr;
    QGroupBox* CFG_GrpBox_Transmit = nullptr;
    QLabel* CFG_Label_TxCommand = nullptr;
    QLabel* CFG_Label_Prefix = nullptr;
    QLabel* _CFG_Label_Ident = nullptr;
    QComboBox* CFG_ComboBox_TxCommand = nullptr;
    QLineEdit* CFG_Edit_Prefix = nullptr;
    QLineEdit* CFG_Edit_Ident = nullptr;
    QLineEdit* CFG_Edit_Data = nullptr;
    QPushButton* CFG_Button_Send = nullptr;
    QPushButton* CFG_Btn_OpCondition = nullptr;
    QPushButton* CFG_Btn_Disconnect = nullptr;

    QFrame* CFG_Panel2 = nullptr;
    QFrame* CFG_Panel_Heading = nullptr;
    QLabel* CFG_Label_Heading = nullptr;
    TLineListBox* CFG_ListBox_RxCmds = nullptr;
    QPushButton* CFG_Button_Clear = nullptr;
    QTableWidget* CFG_StrGrid_CmdDefinition = nullptr;

    // Selected item of "Data Call Type", -1 for none.
    int DataTypeIndex() const;

public slots:
    void CFG_RadioGrp_DataTypeClick();
    void CFG_ListBox_RxCmdsClick();
    void CFG_Button_ClearClick();
    void CFG_Btn_SendClick();
    void CFG_Btn_SetupModemClick();
    void CFG_Btn_CancelClick();
    void CFG_ComboBox_TxCommandChange();
    void CFG_Button_SendClick();
    void CFG_Edit_DataKeyPress(char key); // a character typed in the parameter field
    void CFG_Edit_PrefixChange();
    void CFG_Edit_IdentChange();
    void CFG_Btn_OpConditionClick();
    void CFG_Btn_DisconnectClick();

    // The form's client area, which an MDI child takes when not maximised.
    QSize sizeHint() const override { return QSize(628, 371); }

protected:
    // Hands the characters typed in the parameter field to CFG_Edit_DataKeyPress.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();

    std::unique_ptr<TReceivePanel> receive_;
    std::unique_ptr<ButtonCaptionView> npdButton_;
};

// The one instance, created at start-up and kept for the run.
extern TCFG_Form_Config* CFG_Form_Config;
