#include "shell/SET_FormWindow.h"

#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "platform/Operator.h"
#include "platform/qt/DialogLook.h"
#include "pmr/PMR_FormWindow.h"
#include "shell/MainForm.h"
#include "shell/MainFormWindow.h"
#include "trunk/CFG_FormWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusTipEvent>
#include <QStyle>

#include <algorithm>
#include <exception>

TSET_Form_Setup* SET_Form_Setup = nullptr;

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this))
{
    setAccessibleName(caption);
    group_->setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setAccessibleName(items[i]);
        group_->addButton(b, i);
        buttons_.push_back(b);
    }
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && id != index_) {
            index_ = id;
            emit Click();
        }
    });
}

int TRadioGroup::ItemIndex() const
{
    return index_;
}

void TRadioGroup::SetItemIndex(int index)
{
    index = std::min(index, Count() - 1);
    if (index < -1) index = -1;
    if (index == index_) return;
    if (index == -1) {
        // An exclusive group cannot uncheck its checked button.
        group_->setExclusive(false);
        for (auto* b : buttons_) b->setChecked(false);
        group_->setExclusive(true);
        index_ = -1;
        emit Click();
        return;
    }
    buttons_[static_cast<std::size_t>(index)]->setChecked(true); // idToggled emits Click
}

void TRadioGroup::resizeEvent(QResizeEvent* e)
{
    QGroupBox::resizeEvent(e);
    LayOutButtons();
}

// The choices share the height below the caption evenly, as a radio group lays them out.
void TRadioGroup::LayOutButtons()
{
    if (buttons_.empty()) return;
    const int top = 16;
    const int rowHeight = std::max(17, (height() - top - 4) / Count());
    for (int i = 0; i < Count(); ++i) {
        const int y = top + i * rowHeight + (rowHeight - 17) / 2;
        buttons_[static_cast<std::size_t>(i)]->setGeometry(8, y, width() - 12, 17);
    }
}

TSET_Form_Setup::TSET_Form_Setup(QWidget* owner) : QDialog(owner)
{
    SetUpFixedDialog(this, "SET_Form_Setup", "Setup", 367, 300);

    SET_Bevel1 = new QFrame(this);
    SET_Bevel1->setObjectName(QStringLiteral("SET_Bevel1"));
    SET_Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    SET_Bevel1->setGeometry(-1, 232, 370, 3);

    SET_RadioGrp_ComPort = new TRadioGroup(QStringLiteral("COM Port"),
        {QStringLiteral("COM 1"), QStringLiteral("COM 2"), QStringLiteral("COM 3"), QStringLiteral("COM 4")}, this);
    SET_RadioGrp_ComPort->setObjectName(QStringLiteral("SET_RadioGrp_ComPort"));
    SET_RadioGrp_ComPort->setGeometry(32, 24, 113, 137);
    SET_RadioGrp_ComPort->setStatusTip(QStringLiteral("Specify the Serial Communications Port."));

    SET_BitBtn_Cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
    SET_BitBtn_Cancel->setObjectName(QStringLiteral("SET_BitBtn_Cancel"));
    SET_BitBtn_Cancel->setAccessibleName(QStringLiteral("Cancel"));
    SET_BitBtn_Cancel->setGeometry(80, 256, 75, 25);
    // While it has the focus, Enter presses Cancel, not the default OK.
    SET_BitBtn_Cancel->setAutoDefault(true);

    SET_BitBtn_OK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    SET_BitBtn_OK->setObjectName(QStringLiteral("SET_BitBtn_OK"));
    SET_BitBtn_OK->setAccessibleName(QStringLiteral("OK"));
    SET_BitBtn_OK->setGeometry(208, 256, 75, 25);
    SET_BitBtn_OK->setDefault(true);

    SET_RadioGroup_Mode = new TRadioGroup(QStringLiteral("Mode"), {QStringLiteral("Trunk"), QStringLiteral("PMR")}, this);
    SET_RadioGroup_Mode->setObjectName(QStringLiteral("SET_RadioGroup_Mode"));
    SET_RadioGroup_Mode->setGeometry(200, 24, 113, 81);

    SET_CheckBox_Debug = new QCheckBox(QStringLiteral("Debug Mode"), this);
    SET_CheckBox_Debug->setObjectName(QStringLiteral("SET_CheckBox_Debug"));
    SET_CheckBox_Debug->setAccessibleName(QStringLiteral("Debug Mode"));
    SET_CheckBox_Debug->setGeometry(40, 184, 97, 17);

    SerialProtGroup = new TRadioGroup(QStringLiteral("Serial Protocol"), {QStringLiteral("MAP27"), QStringLiteral("SUP")}, this);
    SerialProtGroup->setObjectName(QStringLiteral("SerialProtGroup"));
    SerialProtGroup->setGeometry(200, 120, 113, 81);

    // Each group starts on its first choice, the check box cleared.
    SET_RadioGrp_ComPort->SetItemIndex(0);
    SET_RadioGroup_Mode->SetItemIndex(0);
    SerialProtGroup->SetItemIndex(0);

    connect(SET_RadioGroup_Mode, &TRadioGroup::Click, this, &TSET_Form_Setup::SET_RadioGroup_ModeClick);
    connect(SET_CheckBox_Debug, &QCheckBox::toggled, this, &TSET_Form_Setup::SET_CheckBox_DebugClick);
    connect(SET_BitBtn_Cancel, &QPushButton::clicked, this, [this] {
        SET_BitBtn_CancelClick();
        reject();
    });
    connect(SET_BitBtn_OK, &QPushButton::clicked, this, [this] {
        SET_BitBtn_OKClick();
        accept();
    });
}

// The dialog has no status bar of its own: its hints show in the main window's.
bool TSET_Form_Setup::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip && MF_Form_MainForm) {
        MF_Form_MainForm->DisplayHint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QDialog::event(e);
}

void TSET_Form_Setup::showEvent(QShowEvent* e)
{
    CentreOnScreen(this);
    QDialog::showEvent(e);
    if (!e->spontaneous()) FormShow();
}

// Esc presses Cancel (its handler runs); the close box closes without either handler.
void TSET_Form_Setup::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        SET_BitBtn_Cancel->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TSET_Form_Setup::ShowStoredValues()
{
    SET_RadioGrp_ComPort->SetItemIndex(SettingsRecord.ComPortIndex);
    SET_RadioGroup_Mode->SetItemIndex(SettingsRecord.ModeSetting);
    SET_CheckBox_Debug->setChecked(SettingsRecord.DebugSetting != 0);
    SerialProtGroup->SetItemIndex(SettingsRecord.ProtocolSetting);
}

void TSET_Form_Setup::FormShow()
{
    RunHandler([this] { ShowStoredValues(); });
}

void TSET_Form_Setup::SET_RadioGroup_ModeClick()
{
    RunHandler([this] {
        if (MF_Form_MainForm) MF_Form_MainForm->BringTerminalToFront(SET_RadioGroup_Mode->ItemIndex() == 0 ? 0 : 1);
    });
}

void TSET_Form_Setup::SET_CheckBox_DebugClick()
{
    RunHandler([this] {
        DebugMode = SET_CheckBox_Debug->isChecked() ? 1 : 0;
        if (MF_Form_MainForm) MF_Form_MainForm->SerialMonitor1->setVisible(DebugMode != 0);
    });
}

void TSET_Form_Setup::SET_BitBtn_CancelClick()
{
    RunHandler([this] { ShowStoredValues(); });
}

void TSET_Form_Setup::SET_BitBtn_OKClick()
{
    std::exception_ptr failure;
    try {
        SetupChoices choices;
        choices.comPortIndex = SET_RadioGrp_ComPort->ItemIndex();
        choices.mode = SET_RadioGroup_Mode->ItemIndex();
        choices.debug = SET_CheckBox_Debug->isChecked();
        choices.protocol = SerialProtGroup->ItemIndex();
        ApplySetup(choices);
        ApplyDebugLayout(SET_CheckBox_Debug->isChecked());
        if (MF_Form_MainForm) MF_Form_MainForm->ApplyModeCaptions(OperatingMode);
        LinkReset();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) return;
    // OK closes the dialog either way; its failure is shown once the dialog has gone, not over it.
    accept();
    RunHandler([&] { std::rethrow_exception(failure); });
}

void TSET_Form_Setup::ApplyDebugLayout(bool on)
{
    if (CFG_Form_Config) CFG_Form_Config->ApplyDebugLayout(on);
    if (PMR_Form_Config) PMR_Form_Config->ApplyDebugLayout(on);
}
