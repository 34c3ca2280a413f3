#include "link/MON_FormWindow.h"

#include "decode/Dat_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "platform/Operator.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/TerminalViews.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

TMON_Form_Monitor* MON_Form_Monitor = nullptr;

namespace {

QPushButton* PlaceButton(QWidget* parent, const char* name, const char* caption, int left, int top)
{
    auto* b = new QPushButton(FromLatin1(caption), parent);
    b->setObjectName(FromLatin1(name));
    b->setAccessibleName(b->text());
    b->setGeometry(left, top, 75, 25);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TMON_Form_Monitor::TMON_Form_Monitor(QWidget* owner) : QDialog(owner)
{
    SetUpFixedDialog(this, "MON_Form_Monitor", "MAP27 Serial Monitor", 539, 376);

    // Every trace line is one row of 13 pixels.
    MON_ListBox_CommsMsg = new TLineListBox(this, MAX_MONITOR_LINES, 13, RowWidth::ByCount);
    MON_ListBox_CommsMsg->setObjectName(QStringLiteral("MON_ListBox_CommsMsg"));
    MON_ListBox_CommsMsg->setAccessibleName(QStringLiteral("Serial frames"));
    MON_ListBox_CommsMsg->setGeometry(8, 24, 425, 313);

    MON_Btn_Start = PlaceButton(this, "MON_Btn_Start", "Start", 448, 24);
    MON_Btn_Stop = PlaceButton(this, "MON_Btn_Stop", "Stop", 448, 64);
    MON_Btn_Clear = PlaceButton(this, "MON_Btn_Clear", "Clear", 448, 104);

    // Captioned by SetLinkState below, with its accessible name and width.
    MON_Label_LinkState = new QLabel(this);
    MON_Label_LinkState->setObjectName(QStringLiteral("MON_Label_LinkState"));
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(16);
    MON_Label_LinkState->setFont(bold);
    // The longest state, "Link Established ", is wider than the 74 pixels of the
    // design; the label grows to its text so none of it is cut off.
    MON_Label_LinkState->setGeometry(24, 344, 74, 20);
    SetLinkState("Link Lost");

    connect(MON_Btn_Start, &QPushButton::clicked, this, &TMON_Form_Monitor::MON_Btn_StartClick);
    connect(MON_Btn_Stop, &QPushButton::clicked, this, &TMON_Form_Monitor::MON_Btn_StopClick);
    connect(MON_Btn_Clear, &QPushButton::clicked, this, &TMON_Form_Monitor::MON_Btn_ClearClick);
}

void TMON_Form_Monitor::AddLine(std::string_view text) { MON_ListBox_CommsMsg->AddLine(FromLatin1(text)); }

void TMON_Form_Monitor::SetLinkState(std::string_view text)
{
    // The link reports its state on every pass; the caption shown again changes nothing.
    if (MON_Label_LinkState->text() == QLatin1String(text.data(), static_cast<qsizetype>(text.size()))) return;
    const QString caption = FromLatin1(text);
    MON_Label_LinkState->setText(caption);
    MON_Label_LinkState->setAccessibleName(QStringLiteral("Link state: ") + caption);
    const int width = std::max(74, MON_Label_LinkState->sizeHint().width());
    MON_Label_LinkState->resize(width, 20);
}

void TMON_Form_Monitor::MON_Btn_StartClick()
{
    RunHandler([] {
        if (StartComms() == 1) LinkReset();
    });
}

void TMON_Form_Monitor::MON_Btn_StopClick()
{
    RunHandler([] {
        SetLamp(0, 0);
        SetLamp(1, 0);
        StopComms();
    });
}

void TMON_Form_Monitor::MON_Btn_ClearClick()
{
    RunHandler([this] { MON_ListBox_CommsMsg->Clear(); });
}

// A window without a Cancel button: Esc leaves it open; its close box hides it.
void TMON_Form_Monitor::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) return;
    QDialog::keyPressEvent(e);
}

void TMON_Form_Monitor::showEvent(QShowEvent* e)
{
    CentreOnScreen(this);
    QDialog::showEvent(e);
    MON_ListBox_CommsMsg->scrollToBottom(); // lines added while hidden did not scroll
}
