#include "pmr/PMR_FormWindow.h"

#include "decode/Rxfunc_unit.h"
#include "platform/Operator.h"
#include "platform/qt/OutOfReach.h"
#include "platform/qt/TerminalViews.h"
#include "pmr/PMR_Form.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <cstdint>
#include <optional>
#include <string>

TPMR_Form_Config* PMR_Form_Config = nullptr;

namespace {

constexpr int FORM_WIDTH = 627;
constexpr int FORM_HEIGHT = 371;
constexpr int PANEL_LEFT_WIDTH = 241;
constexpr int GRID_COLUMNS = 2;
constexpr int GRID_ROWS = 48;

QComboBox* MakePickList(QWidget* parent, const char* name, const QRect& geometry, const char* const* items, int count,
                        const char* hint, const char* accessibleName)
{
    auto* combo = new TPickList(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setGeometry(geometry);
    combo->setEditable(false);
    for (int i = 0; i < count; ++i) combo->addItem(QString::fromLatin1(items[i]));
    combo->setStatusTip(QString::fromLatin1(hint));
    combo->setAccessibleName(QString::fromLatin1(accessibleName));
    return combo;
}

// An index the list does not hold leaves it without a selection.
void SelectItem(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

PmrFields ReadFields(const TPMR_Form_Config& form)
{
    PmrFields f;
    f.toUnit = ToLatin1(form.PMR_Edit_ToUnit->text());
    f.dataFormat = form.PMR_Combo_DataFormat->currentIndex();
    f.ringTone = form.PMR_Combo_RingTone->currentIndex();
    f.jobNo = ToLatin1(form.PMR_Edit_JobNo->text());
    f.channel = ToLatin1(form.PMR_Edit_Channel->text());
    f.data = form.DataText();
    return f;
}

void ApplyFields(TPMR_Form_Config& form, const PmrFields& f)
{
    SetTextIfChanged(form.PMR_Edit_ToUnit, f.toUnit);
    SetTextIfChanged(form.PMR_Edit_JobNo, f.jobNo);
    SetTextIfChanged(form.PMR_Edit_Channel, f.channel);
    if (form.DataText() != f.data) form.SetDataText(f.data);
}

} // namespace

TPMR_Form_Config::TPMR_Form_Config(QWidget* parent) : QWidget(parent)
{
    // As the form framework does, the instance variable names the window before its creation handler runs.
    if (!PMR_Form_Config) PMR_Form_Config = this;
    setObjectName(QStringLiteral("PMR_Form_Config"));
    setWindowTitle(QStringLiteral("PMR DTE"));
    setFont(FormFont());
    resize(FORM_WIDTH, FORM_HEIGHT);

    // Left panel: the data message.
    PMR_Panel_Left = MakePanel(this, "PMR_Panel_Left", QFrame::Raised, nullptr);

    PMR_Lbl_ToUnit = MakeLabel(PMR_Panel_Left, "PMR_Lbl_ToUnit", "To Unit", 32, 32);
    PMR_Edit_ToUnit = MakeEdit(PMR_Panel_Left, "PMR_Edit_ToUnit", QRect(96, 24, 57, 21), 5,
                               "Select Mobile to Call.   Range: 0 - 65501", "To Unit");
    PMR_Lbl_ToUnit->setBuddy(PMR_Edit_ToUnit);

    PMR_Lbl_DataFormat = MakeLabel(PMR_Panel_Left, "PMR_Lbl_DataFormat", "Data Format", 32, 64);
    {
        PMR_Combo_DataFormat = MakePickList(PMR_Panel_Left, "PMR_Combo_DataFormat", QRect(96, 56, 113, 21),
                                            PMR_DATA_FORMAT_NAMES,
                                            PMR_DATA_FORMAT_COUNT, "Select the Data Format.", "Data Format");
    }
    PMR_Lbl_DataFormat->setBuddy(PMR_Combo_DataFormat);

    PMR_Lbl_RingTone = MakeLabel(PMR_Panel_Left, "PMR_Lbl_RingTone", "Ring Tone", 32, 96);
    {
        PMR_Combo_RingTone = MakePickList(PMR_Panel_Left, "PMR_Combo_RingTone", QRect(96, 88, 113, 21),
                                          PMR_RING_TONE_NAMES,
                                          PMR_RING_TONE_COUNT, "Select the Ring Tone.", "Ring Tone");
    }
    PMR_Lbl_RingTone->setBuddy(PMR_Combo_RingTone);

    PMR_Label_JobNo = MakeLabel(PMR_Panel_Left, "PMR_Label_JobNo", "Job No.", 32, 128);
    PMR_Edit_JobNo = MakeEdit(PMR_Panel_Left, "PMR_Edit_JobNo", QRect(96, 120, 57, 21), 8,
                              "Enter a Job Number. (A-Z,0-9 or Blank)", "Job No.");
    PMR_Label_JobNo->setBuddy(PMR_Edit_JobNo);

    PMR_Label_Channel = MakeLabel(PMR_Panel_Left, "PMR_Label_Channel", "Channel", 32, 160);
    PMR_Edit_Channel = MakeEdit(PMR_Panel_Left, "PMR_Edit_Channel", QRect(96, 152, 57, 21), 3,
                                "Enter a Channel/Status number.", "Channel");
    PMR_Label_Channel->setBuddy(PMR_Edit_Channel);

    PMR_Label_Data = MakeLabel(PMR_Panel_Left, "PMR_Label_Data", "Data", 32, 184);
    PMR_Memo_Data = new QPlainTextEdit(PMR_Panel_Left);
    PMR_Memo_Data->setObjectName(QStringLiteral("PMR_Memo_Data"));
    PMR_Memo_Data->setGeometry(32, 200, 177, 89);
    PMR_Memo_Data->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PMR_Memo_Data->setTabChangesFocus(true);
    PMR_Memo_Data->setStatusTip(QStringLiteral("Data message. Up to 256 characters."));
    PMR_Memo_Data->setAccessibleName(QStringLiteral("Data"));
    PMR_Label_Data->setBuddy(PMR_Memo_Data);

    PMR_Btn_SEND = MakeButton(PMR_Panel_Left, "PMR_Btn_SEND", "SEND", QRect(32, 312, 75, 25),
                              "Send the message.  (The job number will then be incremented)");
    PMR_Btn_CANCEL = MakeButton(PMR_Panel_Left, "PMR_Btn_CANCEL", "Retry", QRect(136, 312, 75, 25),
                                "Re-sends the message. (Job number is not incremented.)");

    QWidget::setTabOrder(PMR_Edit_ToUnit, PMR_Combo_DataFormat);
    QWidget::setTabOrder(PMR_Combo_DataFormat, PMR_Combo_RingTone);
    QWidget::setTabOrder(PMR_Combo_RingTone, PMR_Edit_JobNo);
    QWidget::setTabOrder(PMR_Edit_JobNo, PMR_Edit_Channel);
    QWidget::setTabOrder(PMR_Edit_Channel, PMR_Memo_Data);
    QWidget::setTabOrder(PMR_Memo_Data, PMR_Btn_SEND);
    QWidget::setTabOrder(PMR_Btn_SEND, PMR_Btn_CANCEL);

    // Right panel: messages of remote mobiles.
    PMR_Panel2 = MakePanel(this, "PMR_Panel2", QFrame::Raised, nullptr);
    PMR_Panel_Heading = MakePanel(PMR_Panel2, "PMR_Panel_Heading", QFrame::Sunken, nullptr);
    PMR_Label_Heading = MakeLabel(PMR_Panel_Heading, "PMR_Label_Heading", "From   Message", 8, 8);

    PMR_ListBox_RxCmds = MakeListBox(PMR_Panel2, "PMR_ListBox_RxCmds", 13, 219, "Display messages from remote mobile.",
                                     "Messages from remote mobile");

    PMR_Button_Clear = MakeButton(PMR_Panel2, "PMR_Button_Clear", "Clear", QRect(152, 272, 75, 25),
                                  "Delete all messages.");

    PMR_StrGrid_CmdDefinition = MakeStringGrid(PMR_Panel2, "PMR_StrGrid_CmdDefinition", GRID_COLUMNS, GRID_ROWS, 66);

    PMR_Btn_TEST = MakeButton(PMR_Panel2, "PMR_Btn_TEST", "TEST", QRect(288, 0, 75, 25), nullptr);
    PMR_Btn_TEST->hide();

    receive_ = std::make_unique<TReceivePanel>(
        this,
        TReceivePanel::Parts{PMR_Panel_Left, PANEL_LEFT_WIDTH, PMR_Panel2, PMR_Panel_Heading, PMR_ListBox_RxCmds,
                             PMR_Button_Clear, PMR_StrGrid_CmdDefinition, PMR_Btn_TEST},
        [this] { PMR_ListBox_RxCmdsClick(); });

    connect(PMR_Edit_ToUnit, &QLineEdit::textChanged, this, &TPMR_Form_Config::PMR_Edit_ToUnitChange);
    connect(PMR_Combo_DataFormat, &QComboBox::activated, this, &TPMR_Form_Config::PMR_Combo_DataFormatChange);
    connect(PMR_Button_Clear, &QPushButton::clicked, this, &TPMR_Form_Config::PMR_Button_ClearClick);
    connect(PMR_Btn_TEST, &QPushButton::clicked, this, &TPMR_Form_Config::PMR_Btn_TESTClick);
    connect(PMR_Btn_SEND, &QPushButton::clicked, this, [this] { PMR_Btn_SENDClick(PMR_Btn_SEND); });
    connect(PMR_Btn_CANCEL, &QPushButton::clicked, this, [this] { PMR_Btn_SENDClick(PMR_Btn_CANCEL); });

    receive_->Align();
    DisableWhileHidden(this);
    FormCreate();
}

TPMR_Form_Config::~TPMR_Form_Config()
{
    if (PMR_Form_Config == this) PMR_Form_Config = nullptr;
}

IRxList* TPMR_Form_Config::RxListView() { return receive_->RxList(); }
IDefinitionGrid* TPMR_Form_Config::GridView() { return receive_->Grid(); }
void TPMR_Form_Config::ApplyDebugLayout(bool on) { receive_->ApplyDebugLayout(on); }

PmrEntries TPMR_Form_Config::Entries() const
{
    PmrEntries e;
    e.dataFormat = PMR_Combo_DataFormat->currentIndex();
    e.toUnit = ToLatin1(PMR_Edit_ToUnit->text());
    e.ringTone = PMR_Combo_RingTone->currentIndex();
    e.jobNo = ToLatin1(PMR_Edit_JobNo->text());
    e.channel = ToLatin1(PMR_Edit_Channel->text());
    e.data = DataText();
    return e;
}

std::string TPMR_Form_Config::DataText() const { return MemoKeptText(dataGiven_, MemoShown(PMR_Memo_Data)); }

void TPMR_Form_Config::SetDataText(std::string_view text)
{
    dataGiven_ = text;
    PMR_Memo_Data->setPlainText(FromLatin1(MemoShownText(text)));
}

void TPMR_Form_Config::FormCreate()
{
    RunHandler([&] { receive_->LayOut(DebugMode == 1, false); });
    RunHandler([&] {
        // Texts are set whole, longer than their entries take or not: leaving changes no byte.
        if (const std::optional<PmrEntries> stored = StoredPmrEntries(SettingsRecord)) {
            // Setting To Unit runs its change handler, which may show its error box.
            PMR_Edit_ToUnit->setText(FromLatin1(stored->toUnit));
            SelectItem(PMR_Combo_RingTone, stored->ringTone);
            PMR_Edit_JobNo->setText(FromLatin1(stored->jobNo));
            PMR_Edit_Channel->setText(FromLatin1(stored->channel));
            SelectItem(PMR_Combo_DataFormat, stored->dataFormat);
            SetDataText(stored->data);
        } else {
            const PmrFields first = DefaultPmrFields();
            PMR_Edit_ToUnit->setText(FromLatin1(first.toUnit));
            SelectItem(PMR_Combo_DataFormat, first.dataFormat);
            SelectItem(PMR_Combo_RingTone, first.ringTone);
            PMR_Edit_JobNo->setText(FromLatin1(first.jobNo));
            PMR_Edit_Channel->setText(FromLatin1(first.channel));
            SetDataText(first.data);
        }
        ShowDataFormatFields();
    });
}

void TPMR_Form_Config::ShowDataFormatFields()
{
    const int format = PMR_Combo_DataFormat->currentIndex();
    if (format < 0 || format >= PMR_DATA_FORMAT_COUNT) return;
    const bool data = format == 0;
    PMR_Lbl_RingTone->setVisible(data);
    PMR_Combo_RingTone->setVisible(data);
    PMR_Label_JobNo->setVisible(data);
    PMR_Edit_JobNo->setVisible(data);
    if (data) {
        PMR_Label_Data->setText(QStringLiteral("Data"));
        PMR_Label_Data->adjustSize();
    } else {
        PMR_Label_Channel->setText(QStringLiteral("Channel"));
        PMR_Label_Channel->adjustSize();
    }
    PMR_Label_Channel->setVisible(format == 2);
    PMR_Edit_Channel->setVisible(format == 2);
    PMR_Label_Data->setVisible(data);
    PMR_Memo_Data->setVisible(data);
}

void TPMR_Form_Config::PMR_Combo_DataFormatChange()
{
    RunHandler([&] { ShowDataFormatFields(); });
}

void TPMR_Form_Config::PMR_ListBox_RxCmdsClick()
{
    RunHandler([&] {
        if (DebugMode == 1) DecodeSelectedLine(PMR_ListBox_RxCmds, DecodePmrMessage);
    });
}

void TPMR_Form_Config::PMR_Button_ClearClick()
{
    RunHandler([&] { PMR_ListBox_RxCmds->Clear(); });
}

void TPMR_Form_Config::PMR_Btn_TESTClick()
{
    RunHandler([] {
        // A data message from unit 0x1235: format 0x0D, status 5, job "12", then position data.
        static constexpr std::uint8_t testMessage[27] = {0x00, 0xB4, 0x12, 0x35, 0x0D, 0x05, 0x31, 0x32, 0x00,
                                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0x38, 0x53, 0x03,
                                                         0x75, 0x03, 0x95, 0x14, 0x55, 0x86, 0x82, 0x02, 0x1C};
        DecodePmrMessage(testMessage, static_cast<int>(sizeof testMessage));
    });
}

void TPMR_Form_Config::PMR_Btn_SENDClick(QObject* Sender)
{
    RunHandler([&] {
        const PmrSender which = Sender == PMR_Btn_CANCEL ? PmrSender::Retry : PmrSender::Send;
        PmrFields f = ReadFields(*this);
        RunThenApply([&] { SendPmrMessage(f, which); }, [&] { ApplyFields(*this, f); });
    });
}

void TPMR_Form_Config::PMR_Edit_ToUnitChange()
{
    RunHandler([&] {
        PmrFields f;
        f.toUnit = ToLatin1(PMR_Edit_ToUnit->text());
        // An empty text becomes "0"; that change runs this handler once more.
        RunThenApply([&] { CheckPmrToUnit(f); }, [&] { SetTextIfChanged(PMR_Edit_ToUnit, f.toUnit); });
    });
}
