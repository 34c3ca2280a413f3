// Assistive technology reads each control by its caption, also after the program
// changes the caption.
#include "shell_fixture.h"

#include "link/MON_FormWindow.h"
#include "shell/ABO_FormWindow.h"
#include "shell/PRT_FormWindow.h"
#include "shell/SET_FormWindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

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
