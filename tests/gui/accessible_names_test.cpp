// Assistive technology reads each control by its caption, also after the program
// changes the caption, and reaches no control of a terminal window that is behind the other.
#include "shell_fixture.h"

#include "link/MON_FormWindow.h"
#include "shell/ABO_FormWindow.h"
#include "shell/PRT_FormWindow.h"
#include "shell/SET_FormWindow.h"
#include "link/Com_lvl2.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdint>

namespace {

QString Spoken(QObject* control)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    return a ? a->text(QAccessible::Name) : QString();
}

QString Caption(QWidget* w)
{
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
    return text.remove(QLatin1Char('&')).trimmed();
}

// Every captioned control under root whose spoken name does not carry its caption.
QStringList Mismatched(QWidget* root)
{
    QStringList wrong;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QString caption = Caption(w);
        if (caption.isEmpty()) continue;
        const QString spoken = Spoken(w);
        if (!spoken.contains(caption)) wrong << w->objectName() + QStringLiteral(": \"") + spoken + QStringLiteral("\" for \"") + caption + QStringLiteral("\"");
    }
    return wrong;
}

class AccessibleNamesTest : public ShellFixture {};

// Whether an action assistive technology offers on the control does anything: a button is
// pressed, a drop-down list opens.
bool ActionWorks(QWidget* w, QAccessibleActionInterface* actions)
{
    if (!actions || actions->actionNames().isEmpty()) return false;
    auto* combo = qobject_cast<QComboBox*>(w);
    if (!combo) return true; // offered at all: a button's press is offered only while it works
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    const bool opened = combo->view()->isVisible();
    combo->hidePopup();
    return opened;
}

// The controls under root that assistive technology is told are showing, or can act on.
QStringList Reachable(QWidget* root)
{
    QStringList reachable;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (a && (!a->state().invisible || ActionWorks(w, a->actionInterface()))) reachable << w->objectName();
    }
    return reachable;
}

// Presses a button the way assistive technology does (an animated click).
void PressAccessibly(QWidget* button)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(250);
}

bool Queued(std::uint8_t type)
{
    bool found = false;
    NetMessage m{};
    while (TakeNextMessage(m)) found = found || (m[0] >= 2 && (m[1] == type || m[2] == type));
    return found;
}

} // namespace

TEST_F(AccessibleNamesTest, EveryWindowsControlsAreSpokenByTheirCaptions)
{
    Create();
    EXPECT_THAT(Mismatched(form), ::testing::IsEmpty());
    EXPECT_THAT(Mismatched(monitor), ::testing::IsEmpty());
    TABO_Form_About about(form);
    EXPECT_THAT(Mismatched(&about), ::testing::IsEmpty());
    TSET_Form_Setup setup(form);
    EXPECT_THAT(Mismatched(&setup), ::testing::IsEmpty());
    FakeSerialDevices devices;
    TPRT_Form_Ports ports(devices, form);
    EXPECT_THAT(Mismatched(&ports), ::testing::IsEmpty());
}

TEST_F(AccessibleNamesTest, NamesFollowCaptionsTheProgramChanges)
{
    Create();
    SetNpdButtonCaption("CLEAR DOWN");
    EXPECT_EQ(Spoken(cfg->CFG_Btn_SetupModem), QStringLiteral("CLEAR DOWN"));
    SetNpdButtonCaption("Setup NPD Call");
    EXPECT_EQ(Spoken(cfg->CFG_Btn_SetupModem), QStringLiteral("Setup NPD Call"));

    // The PMR data label reads "Channel" for a channel change.
    pmr->PMR_Combo_DataFormat->setCurrentIndex(2);
    EXPECT_THAT(Mismatched(pmr), ::testing::IsEmpty());
    pmr->PMR_Combo_DataFormat->setCurrentIndex(0);
    EXPECT_THAT(Mismatched(pmr), ::testing::IsEmpty());

    form->ApplyModeCaptions(1);
    EXPECT_THAT(Mismatched(form), ::testing::IsEmpty());
    form->ApplyModeCaptions(0);
    form->CallStatusView()->SetText("Called Unit Engaged");
    EXPECT_EQ(Spoken(form->MF_Label_CallStatus), QStringLiteral("Called Unit Engaged"));
    EXPECT_THAT(Mismatched(monitor), ::testing::IsEmpty());
}

// In Trunk mode the PMR DTE window lies behind the DTE Interface window: none of its controls
// is showing or takes an action (its SEND would put a SUP message on the MAP27 link), and
// they come back when it is brought to the front.
TEST_F(AccessibleNamesTest, TheTerminalBehindTheOtherIsOutOfReach)
{
    Create();
    clock.Advance(1000); // Trunk mode: the DTE Interface window comes to the front
    ASSERT_EQ(FrontTerminal(), cfg);
    LinkLampOn = 1; // a send that got through would be queued
    RadioLampOn = 1;

    EXPECT_THAT(Reachable(pmr), ::testing::IsEmpty());
    EXPECT_THAT(Reachable(cfg), ::testing::Contains(QStringLiteral("CFG_Btn_Send")));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(pmr->PMR_Btn_SEND)->state().invisible);
    pmr->PMR_Btn_SEND->click(); // nor through the button itself
    EXPECT_FALSE(Queued(0xB3));

    form->BringTerminalToFront(1);
    ASSERT_EQ(FrontTerminal(), pmr);
    EXPECT_THAT(Reachable(cfg), ::testing::IsEmpty());
    EXPECT_THAT(Reachable(pmr), ::testing::IsSupersetOf({QStringLiteral("PMR_Btn_SEND"), QStringLiteral("PMR_Edit_ToUnit")}));
    EXPECT_FALSE(Reachable(pmr).contains(QStringLiteral("PMR_Btn_TEST"))); // hidden for good
    PressAccessibly(pmr->PMR_Btn_SEND);
    EXPECT_TRUE(Queued(0xB3));

    // A window minimised in front uncovers the one behind.
    form->BringTerminalToFront(0);
    for (QMdiSubWindow* sub : form->MF_MdiArea->subWindowList())
        if (sub->widget() == cfg) sub->close(); // closing a terminal minimises it
    EXPECT_THAT(Reachable(pmr), ::testing::Contains(QStringLiteral("PMR_Btn_SEND")));
}

// The controls no operation shows (the command panel, Condition, Disconnect, TEST), and those
// the chosen format hides, take no action from assistive technology either; shown, they do.
TEST_F(AccessibleNamesTest, HiddenControlsOfTheWindowInFrontAreOutOfReachToo)
{
    Create();
    clock.Advance(1000);
    ASSERT_EQ(FrontTerminal(), cfg);
    LinkLampOn = 1;
    RadioLampOn = 1;
    const QStringList reachable = Reachable(cfg);
    for (const char* hidden : {"CFG_GrpBox_Transmit", "CFG_ComboBox_TxCommand", "CFG_Button_Send", "CFG_Btn_OpCondition",
                               "CFG_Btn_Disconnect", "CFG_Btn_SetupModem", "CFG_Edit_StatusNumber"})
        EXPECT_FALSE(reachable.contains(QLatin1String(hidden))) << hidden;
    PressAccessibly(cfg->CFG_Btn_Disconnect);
    EXPECT_FALSE(Queued(0x86));

    cfg->CFG_Btn_Disconnect->show();
    EXPECT_TRUE(Reachable(cfg).contains(QStringLiteral("CFG_Btn_Disconnect")));
    cfg->CFG_Edit_Prefix->setText("2");
    cfg->CFG_Edit_Ident->setText("513");
    PressAccessibly(cfg->CFG_Btn_Disconnect);
    EXPECT_TRUE(Queued(0x86));

    form->BringTerminalToFront(1);
    pmr->PMR_Combo_DataFormat->setCurrentIndex(1); // GPS Poll Request: no ring tone, job or data
    emit pmr->PMR_Combo_DataFormat->activated(1);
    EXPECT_FALSE(Reachable(pmr).contains(QStringLiteral("PMR_Combo_RingTone")));
    EXPECT_TRUE(Reachable(pmr).contains(QStringLiteral("PMR_Combo_DataFormat")));
    pmr->PMR_Combo_DataFormat->setCurrentIndex(0);
    emit pmr->PMR_Combo_DataFormat->activated(0);
    EXPECT_TRUE(Reachable(pmr).contains(QStringLiteral("PMR_Combo_RingTone")));
}
