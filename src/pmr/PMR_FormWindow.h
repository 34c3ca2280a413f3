#pragma once
// "PMR DTE": the PMR-mode terminal, an MDI child of the main window.
// Left: SUP data message to another mobile. Right: receive list, Clear, (debug) definition grid.
#include "platform/Views.h"
#include "shell/MainForm.h"

#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class TLineListBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TReceivePanel;

class TPMR_Form_Config : public QWidget {
    Q_OBJECT
public:
    explicit TPMR_Form_Config(QWidget* parent = nullptr);
    ~TPMR_Form_Config() override;

    IRxList* RxListView();
    IDefinitionGrid* GridView();

    // The fields as they stand, for SaveSettings.
    PmrEntries Entries() const;
    // The data text to send and store: the text given to the memo, as far as the operator left it.
    std::string DataText() const;
    void SetDataText(std::string_view text);

    // Lays the receive panel out for debug on or off, column widths set in both cases.
    void ApplyDebugLayout(bool on);

    QFrame* PMR_Panel_Left = nullptr;
    QLabel* PMR_Lbl_ToUnit = nullptr;
    QLineEdit* PMR_Edit_ToUnit = nullptr;
    QLabel* PMR_Lbl_DataFormat = nullptr;
    QComboBox* PMR_Combo_DataFormat = nullptr;
    QLabel* PMR_Lbl_RingTone = nullptr;
    QComboBox* PMR_Combo_RingTone = nullptr;
    QLabel* PMR_Label_JobNo = nullptr;
    QLineEdit* PMR_Edit_JobNo = nullptr;
    QLabel* PMR_Label_Channel = nullptr;
    QLineEdit* PMR_Edit_Channel = nullptr;
    QLabel* PMR_Label_Data = nullptr;
    QPlainTextEdit* PMR_Memo_Data = nullptr;
    QPushButton* PMR_Btn_SEND = nullptr;
    QPushButton* PMR_Btn_CANCEL = nullptr; // caption "Retry"

    QFrame* PMR_Panel2 = nullptr;
    QFrame* PMR_Panel_Heading = nullptr;
    QLabel* PMR_Label_Heading = nullptr;
    TLineListBox* PMR_ListBox_RxCmds = nullptr;
    QPushButton* PMR_Button_Clear = nullptr;
    QTableWidget* PMR_StrGrid_CmdDefinition = nullptr;
    QPushButton* PMR_Btn_TEST = nullptr;

    void ShowDataFormatFields();

public slots:
    void PMR_Combo_DataFormatChange();
    void PMR_ListBox_RxCmdsClick();
    void PMR_Button_ClearClick();
    void PMR_Btn_TESTClick();
    // Shared by SEND and Retry; Sender tells them apart.
    void PMR_Btn_SENDClick(QObject* Sender);
    void PMR_Edit_ToUnitChange();

    // The form's client area, which an MDI child takes when not maximised.
    QSize sizeHint() const override { return QSize(627, 371); }

private:
    void FormCreate();

    std::unique_ptr<TReceivePanel> receive_;
    std::string dataGiven_; // the text last given to PMR_Memo_Data, byte for byte
};

extern TPMR_Form_Config* PMR_Form_Config;
