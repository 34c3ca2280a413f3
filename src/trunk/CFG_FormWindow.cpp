#include "trunk/CFG_FormWindow.h"

#include "decode/Rxfunc_unit.h"
#include "platform/Operator.h"
#include "platform/qt/OutOfReach.h"
#include "platform/qt/TerminalViews.h"
#include "shell/MainForm.h"
#include "trunk/CFG_Form.h"
#include "trunk/Txfunc_unit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <string>

TCFG_Form_Config* CFG_Form_Config = nullptr;

namespace {

constexpr int FORM_WIDTH = 628;
constexpr int FORM_HEIGHT = 371;
constexpr int PANEL1_WIDTH = 239;
constexpr int GRID_COLUMNS = 2;
constexpr int GRID_ROWS = 48;

} // namespace

TCFG_Form_Config::TCFG_Form_Config(QWidget* parent) : QWidget(parent)
{
    // As the form framework does, the instance variable names the window before its creation handler runs.
    if (!CFG_Form_Config) CFG_Form_Config = this;
    setObjectName(QStringLiteral("CFG_Form_Config"));
    setWindowTitle(QStringLiteral("DTE Interface"));
    setFont(FormFont());
    resize(FORM_WIDTH, FORM_HEIGHT);

    // Left panel: the data call.
    CFG_Panel1 = MakePanel(this, "CFG_Panel1", QFrame::Raised, "Transmit Data Message to another mobile.");

    CFG_Label_JobNo = MakeLabel(CFG_Panel1, "CFG_Label_JobNo", "Job No.", 32, 32);
    CFG_Edit_JobNo = MakeEdit(CFG_Panel1, "CFG_Edit_JobNo", QRect(72, 24, 41, 21), 5,
                              "A 5 digit job number assigned at the beginning of each SDM/EDM message.", "Job No.");
    CFG_Label_JobNo->setBuddy(CFG_Edit_JobNo);

    CFG_Label_ToUnit = MakeLabel(CFG_Panel1, "CFG_Label_ToUnit", "To Unit", 118, 32);
    CFG_Label_ToUnit->setStatusTip(QStringLiteral("Unit number of Mobile that is receiving this message."));
    CFG_Edit_ToUnit = MakeEdit(
        CFG_Panel1, "CFG_Edit_ToUnit", QRect(160, 24, 41, 21), 3,
        "Unit number of Mobile that is receiving this message. (Must be in the same fleet as the calling mobile)",
        "To Unit");
    CFG_Label_ToUnit->setBuddy(CFG_Edit_ToUnit);

    CFG_RadioGrp_DataType = new QGroupBox(QStringLiteral("Data Call Type"), CFG_Panel1);
    CFG_RadioGrp_DataType->setObjectName(QStringLiteral("CFG_RadioGrp_DataType"));
    CFG_RadioGrp_DataType->setGeometry(32, 60, 169, 61);
    CFG_RadioGrp_DataType->setStatusTip(QStringLiteral("Specify type of data call to make. "));
    CFG_RadioGrp_DataType->setAccessibleName(QStringLiteral("Data Call Type"));
    CFG_RadioGrp_DataTypeButtons = new QButtonGroup(this);
    {
        auto* grid = new QGridLayout(CFG_RadioGrp_DataType);
        grid->setContentsMargins(8, 2, 4, 2);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(0);
        const char* const items[] = {"Status", "SDM", "EDM", "NPD"};
        for (int i = 0; i < 4; ++i) {
            auto* item = new QRadioButton(QString::fromLatin1(items[i]), CFG_RadioGrp_DataType);
            item->setObjectName(QStringLiteral("CFG_RadioGrp_DataType_%1").arg(i));
            // Items run down the first column, then the second.
            grid->addWidget(item, i % 2, i / 2);
            CFG_RadioGrp_DataTypeButtons->addButton(item, i);
        }
        CFG_RadioGrp_DataTypeButtons->button(1)->setChecked(true);
    }

    CFG_Btn_SetupModem = MakeButton(CFG_Panel1, "CFG_Btn_SetupModem", "Setup NPD Call", QRect(32, 136, 97, 25),
                                    "Setup a NPD call.");
    CFG_Btn_SetupModem->hide();
    CFG_Lbl_StatusNumber = MakeLabel(CFG_Panel1, "CFG_Lbl_StatusNumber", "Status Number", 32, 160);
    CFG_Lbl_StatusNumber->hide();
    CFG_Edit_StatusNumber = MakeEdit(CFG_Panel1, "CFG_Edit_StatusNumber", QRect(112, 152, 41, 21), 2,
                                     "Status Number.   1 - 30", "Status Number");
    CFG_Edit_StatusNumber->hide();
    CFG_Lbl_StatusNumber->setBuddy(CFG_Edit_StatusNumber);

    CFG_Memo_SendMsg = new QPlainTextEdit(CFG_Panel1);
    CFG_Memo_SendMsg->setObjectName(QStringLiteral("CFG_Memo_SendMsg"));
    CFG_Memo_SendMsg->setGeometry(32, 168, 169, 105);
    CFG_Memo_SendMsg->setFont(FixedFont(12));
    CFG_Memo_SendMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CFG_Memo_SendMsg->setTabChangesFocus(true);
    CFG_Memo_SendMsg->setStatusTip(
        QStringLiteral("Data Message to send.  Note this message is appended to the job number."));
    CFG_Memo_SendMsg->setAccessibleName(QStringLiteral("Message"));
    CFG_Memo_SendMsg->installEventFilter(new SwallowReturnFilter(CFG_Memo_SendMsg));

    CFG_Btn_Send = MakeButton(CFG_Panel1, "CFG_Btn_Send", "SEND", QRect(32, 296, 73, 25),
                              "Transmit message to another mobile.");
    CFG_Btn_Cancel = MakeButton(CFG_Panel1, "CFG_Btn_Cancel", "CANCEL", QRect(126, 296, 75, 25),
                                "Cancel the current call.");

    // The command panel and its two fixed commands: created hidden, beyond the panel's width.
    CFG_GrpBox_Transmit = new QGroupBox(QStringLiteral("Transmit"), CFG_Panel1);
    CFG_GrpBox_Transmit->setObjectName(QStringLiteral("CFG_GrpBox_Transmit"));
    CFG_GrpBox_Transmit->setGeometry(264, 16, 129, 113);
    CFG_GrpBox_Transmit->hide();
    CFG_Label_TxCommand = MakeLabel(CFG_GrpBox_Transmit, "CFG_Label_TxCommand", "Command", 8, 16);
    CFG_Label_Prefix = MakeLabel(CFG_GrpBox_Transmit, "CFG_Label_Prefix", "Prefix /", 64, 16);
    _CFG_Label_Ident = MakeLabel(CFG_GrpBox_Transmit, "_CFG_Label_Ident", "Ident", 96, 16);
    CFG_ComboBox_TxCommand = new TPickList(CFG_GrpBox_Transmit);
    CFG_ComboBox_TxCommand->setObjectName(QStringLiteral("CFG_ComboBox_TxCommand"));
    CFG_ComboBox_TxCommand->setGeometry(8, 32, 33, 21);
    CFG_ComboBox_TxCommand->setMaxVisibleItems(14);
    CFG_ComboBox_TxCommand->setStatusTip(QStringLiteral("Select Command to send to Radio."));
    CFG_ComboBox_TxCommand->setAccessibleName(QStringLiteral("Command"));
    CFG_Label_TxCommand->setBuddy(CFG_ComboBox_TxCommand);
    CFG_Edit_Prefix = MakeEdit(CFG_GrpBox_Transmit, "CFG_Edit_Prefix", QRect(48, 32, 25, 21), 0,
                               "MPT1327 Prefix   ( 1-127 )", "Prefix");
    CFG_Label_Prefix->setBuddy(CFG_Edit_Prefix);
    CFG_Edit_Ident = MakeEdit(CFG_GrpBox_Transmit, "CFG_Edit_Ident", QRect(80, 32, 41, 21), 0,
                              "MPT1327 Ident. ", "Ident");
    _CFG_Label_Ident->setBuddy(CFG_Edit_Ident);
    CFG_Edit_Data = MakeEdit(
        CFG_GrpBox_Transmit, "CFG_Edit_Data", QRect(8, 56, 113, 21), 0,
        "MPT1327 Command Parameters.  Example:12 34 1A 2B    (Press Enter Key to send command to radio)",
        "Parameters");
    CFG_Button_Send = MakeButton(CFG_GrpBox_Transmit, "CFG_Button_Send", "SEND", QRect(24, 80, 75, 25),
                                 "Send MPT1327 Command and Parameters to the radio.");
    CFG_Btn_OpCondition = MakeButton(CFG_Panel1, "CFG_Btn_OpCondition", "Condition", QRect(264, 144, 57, 25),
                                     "Send Radio Interrogation Command (Operating Condition) to the radio.");
    CFG_Btn_OpCondition->hide();
    CFG_Btn_Disconnect = MakeButton(CFG_Panel1, "CFG_Btn_Disconnect", "Disconnect", QRect(336, 144, 57, 25),
                                    "Send Disconnect (Normal End) command to radio.");
    CFG_Btn_Disconnect->hide();

    // The radio group's items first, as one stop in the order of the form.
    for (int i = 0; i < 3; ++i)
        QWidget::setTabOrder(CFG_RadioGrp_DataTypeButtons->button(i), CFG_RadioGrp_DataTypeButtons->button(i + 1));
    QWidget::setTabOrder(CFG_RadioGrp_DataTypeButtons->button(3), CFG_Edit_JobNo);
    QWidget::setTabOrder(CFG_Edit_JobNo, CFG_Edit_ToUnit);
    QWidget::setTabOrder(CFG_Edit_ToUnit, CFG_Memo_SendMsg);
    QWidget::setTabOrder(CFG_Memo_SendMsg, CFG_Btn_Send);
    QWidget::setTabOrder(CFG_Btn_Send, CFG_Edit_StatusNumber);
    QWidget::setTabOrder(CFG_Edit_StatusNumber, CFG_Btn_SetupModem);
    QWidget::setTabOrder(CFG_Btn_SetupModem, CFG_Btn_Cancel);

    // Right panel: what the radio reported.
    CFG_Panel2 = MakePanel(this, "CFG_Panel2", QFrame::Raised, "Received Data Messages from the radio.");
    CFG_Panel_Heading = MakePanel(CFG_Panel2, "CFG_Panel_Heading", QFrame::Sunken, nullptr);
    CFG_Label_Heading = new QLabel(QStringLiteral("From Type    Message"), CFG_Panel_Heading);
    CFG_Label_Heading->setObjectName(QStringLiteral("CFG_Label_Heading"));
    CFG_Label_Heading->setFont(FixedFont(8));
    CFG_Label_Heading->move(4, 8);
    CFG_Label_Heading->adjustSize();

    CFG_ListBox_RxCmds = MakeListBox(CFG_Panel2, "CFG_ListBox_RxCmds", 14, 232, "Received Data Messages from the radio.",
                                     "Received Data Messages");
    CFG_ListBox_RxCmds->setFont(FixedFont(8));

    CFG_Button_Clear = MakeButton(CFG_Panel2, "CFG_Button_Clear", "Clear", QRect(161, 272, 75, 25),
                                  "Clear the received serial messages window.");

    CFG_StrGrid_CmdDefinition = MakeStringGrid(CFG_Panel2, "CFG_StrGrid_CmdDefinition", GRID_COLUMNS, GRID_ROWS, 66);
    {
        const QString hint = QStringLiteral("Display meaning of each byte in the current received serial message");
        CFG_StrGrid_CmdDefinition->setStatusTip(hint);
        CFG_StrGrid_CmdDefinition->setToolTip(hint);
        CFG_StrGrid_CmdDefinition->viewport()->setToolTip(hint);
    }
    CFG_StrGrid_CmdDefinition->hide();

    auto* hints = new InheritedHintFilter(this);
    hints->WatchDescendants(CFG_Panel1);
    hints->WatchDescendants(CFG_Panel2);

    receive_ = std::make_unique<TReceivePanel>(
        this,
        TReceivePanel::Parts{CFG_Panel1, PANEL1_WIDTH, CFG_Panel2, CFG_Panel_Heading, CFG_ListBox_RxCmds,
                             CFG_Button_Clear, CFG_StrGrid_CmdDefinition},
        [this] { CFG_ListBox_RxCmdsClick(); });
    npdButton_ = std::make_unique<ButtonCaptionView>(CFG_Btn_SetupModem);

    connect(CFG_RadioGrp_DataTypeButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) CFG_RadioGrp_DataTypeClick();
    });
    connect(CFG_Button_Clear, &QPushButton::clicked, this, &TCFG_Form_Config::CFG_Button_ClearClick);
    connect(CFG_Btn_Send, &QPushButton::clicked, this, &TCFG_Form_Config::CFG_Btn_SendClick);
    connect(CFG_Btn_SetupModem, &QPushButton::clicked, this, &TCFG_Form_Config::CFG_Btn_SetupModemClick);
    connect(CFG_Btn_Cancel, &QPushButton::clicked, this, &TCFG_Form_Config::CFG_Btn_CancelClick);
    connect(CFG_ComboBox_TxCommand, &QComboBox::activated, this, &TCFG_Form_Config::CFG_ComboBox_TxCommandChange);
    connect(CFG_Button_Send, &QPushButton::clicked, this, &TCFG_Form_Config::CFG_Button_SendClick);
    CFG_Edit_Data->installEventFilter(this);
    connect(CFG_Edit_Prefix, &QLineEdit::textChanged, this, &TCFG_Form_Config::CFG_Edit_PrefixChange);
    connect(CFG_Edit_Ident, &QLineEdit::textChanged, this, &TCFG_Form_Config::CFG_Edit_IdentChange);
    connect(CFG_Btn_OpCondition, &QPushButton::clicked, this, &TCFG_Form_Config::CFG_Btn_OpConditionClick);
    connect(CFG_Btn_Disconnect, &QPushButton::clicked, this, &TCFG_Form_Config::CFG_Btn_DisconnectClick);

    receive_->Align();
    DisableWhileHidden(this);
    FormCreate();
}

TCFG_Form_Config::~TCFG_Form_Config()
{
    if (CFG_Form_Config == this) CFG_Form_Config = nullptr;
}

IRxList* TCFG_Form_Config::RxListView() { return receive_->RxList(); }
IDefinitionGrid* TCFG_Form_Config::GridView() { return receive_->Grid(); }
ITextView* TCFG_Form_Config::NpdButtonView() { return npdButton_.get(); }
void TCFG_Form_Config::ApplyDebugLayout(bool on) { receive_->ApplyDebugLayout(on); }

int TCFG_Form_Config::DataTypeIndex() const { return CFG_RadioGrp_DataTypeButtons->checkedId(); }

void TCFG_Form_Config::FormCreate()
{
    RunHandler([&] {
        for (const TxCommand& row : TxCommandTable) CFG_ComboBox_TxCommand->addItem(QString::fromLatin1(row.Name));
        CFG_ComboBox_TxCommand->setCurrentIndex(-1);

        receive_->LayOut(DebugMode == 1, false);

        const int prefix = SettingsRecord.TrunkPrefix;
        const int ident = SettingsRecord.TrunkIdent;
        if (prefix != 0 && ident != 0) {
            CFG_Edit_Prefix->setText(QString::number(prefix));
            CFG_Edit_Ident->setText(QString::number(ident));
        } else {
            // Clearing an already empty field runs no change handler, so the stored numbers stay.
            if (!CFG_Edit_Prefix->text().isEmpty()) CFG_Edit_Prefix->clear();
            if (!CFG_Edit_Ident->text().isEmpty()) CFG_Edit_Ident->clear();
        }

        const CfgFields initial = InitialCfgFields();
        CFG_Edit_JobNo->setText(FromLatin1(initial.jobNo));
        CFG_Edit_ToUnit->setText(FromLatin1(initial.toUnit));
    });
}

bool TCFG_Form_Config::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CFG_Edit_Data && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed.size() == 1) CFG_Edit_DataKeyPress(typed.at(0).toLatin1());
    }
    return QWidget::eventFilter(watched, event);
}

void TCFG_Form_Config::CFG_RadioGrp_DataTypeClick()
{
    RunHandler([&] {
        const int item = DataTypeIndex();
        const bool status = item == 0;
        CFG_Lbl_StatusNumber->setVisible(status);
        CFG_Edit_StatusNumber->setVisible(status);
        CFG_Memo_SendMsg->setVisible(item >= 1 && item <= 3);
        CFG_Btn_SetupModem->setVisible(item == 3);
    });
}

void TCFG_Form_Config::CFG_ListBox_RxCmdsClick()
{
    RunHandler([&] {
        if (DebugMode == 1) DecodeSelectedLine(CFG_ListBox_RxCmds, DecodeMap27Message);
    });
}

void TCFG_Form_Config::CFG_Button_ClearClick()
{
    RunHandler([&] { CFG_ListBox_RxCmds->Clear(); });
}

namespace {

CfgFields ReadFields(const TCFG_Form_Config& form)
{
    CfgFields f;
    f.jobNo = ToLatin1(form.CFG_Edit_JobNo->text());
    f.toUnit = ToLatin1(form.CFG_Edit_ToUnit->text());
    f.dataType = form.DataTypeIndex();
    f.statusNumber = ToLatin1(form.CFG_Edit_StatusNumber->text());
    f.message = MemoText(form.CFG_Memo_SendMsg);
    f.npdCaption = ToLatin1(form.CFG_Btn_SetupModem->text());
    return f;
}

void ApplyFields(TCFG_Form_Config& form, const CfgFields& f)
{
    SetTextIfChanged(form.CFG_Edit_JobNo, f.jobNo);
    SetTextIfChanged(form.CFG_Edit_ToUnit, f.toUnit);
    SetTextIfChanged(form.CFG_Edit_StatusNumber, f.statusNumber);
    if (MemoText(form.CFG_Memo_SendMsg) != f.message) SetMemoText(form.CFG_Memo_SendMsg, f.message);
}

CfgCommandFields ReadCommandFields(const TCFG_Form_Config& form)
{
    CfgCommandFields f;
    f.command = form.CFG_ComboBox_TxCommand->currentIndex();
    f.prefix = ToLatin1(form.CFG_Edit_Prefix->text());
    f.ident = ToLatin1(form.CFG_Edit_Ident->text());
    f.data = ToLatin1(form.CFG_Edit_Data->text());
    return f;
}

void ApplyCommandFields(TCFG_Form_Config& form, const CfgCommandFields& f)
{
    SetTextIfChanged(form.CFG_Edit_Prefix, f.prefix);
    SetTextIfChanged(form.CFG_Edit_Ident, f.ident);
    SetTextIfChanged(form.CFG_Edit_Data, f.data);
}

} // namespace

void TCFG_Form_Config::CFG_Btn_SendClick()
{
    RunHandler([&] {
        CfgFields f = ReadFields(*this);
        RunThenApply([&] { SendDataCall(f); }, [&] { ApplyFields(*this, f); });
    });
}

void TCFG_Form_Config::CFG_Btn_SetupModemClick()
{
    RunHandler([&] { SetupOrClearNpdCall(ReadFields(*this)); });
}

void TCFG_Form_Config::CFG_Btn_CancelClick()
{
    RunHandler([&] { CancelCall(ReadFields(*this)); });
}

void TCFG_Form_Config::CFG_ComboBox_TxCommandChange()
{
    RunHandler([&] {
        CfgCommandFields f = ReadCommandFields(*this);
        RunThenApply([&] { ChooseTxCommand(f); }, [&] { ApplyCommandFields(*this, f); });
    });
}

void TCFG_Form_Config::CFG_Button_SendClick()
{
    RunHandler([&] {
        CfgCommandFields f = ReadCommandFields(*this);
        RunThenApply([&] { SendTxCommand(f); }, [&] { ApplyCommandFields(*this, f); });
    });
}

void TCFG_Form_Config::CFG_Edit_DataKeyPress(char key)
{
    // The key still reaches the field afterwards.
    RunHandler([&] {
        CfgCommandFields f = ReadCommandFields(*this);
        RunThenApply([&] { TxCommandKeyPress(key, f); }, [&] { ApplyCommandFields(*this, f); });
    });
}

void TCFG_Form_Config::CFG_Edit_PrefixChange()
{
    RunHandler([&] { StoreTrunkPrefix(ToLatin1(CFG_Edit_Prefix->text())); });
}

void TCFG_Form_Config::CFG_Edit_IdentChange()
{
    RunHandler([&] { StoreTrunkIdent(ToLatin1(CFG_Edit_Ident->text())); });
}

void TCFG_Form_Config::CFG_Btn_OpConditionClick()
{
    RunHandler([] { SendOpCondition(); });
}

void TCFG_Form_Config::CFG_Btn_DisconnectClick()
{
    RunHandler([&] { SendDisconnect(ReadCommandFields(*this)); });
}
