// Help > About: the eight fixed texts, the OK button, Enter closing the box.
#include "shell_fixture.h"

#include "shell/ABO_FormWindow.h"
#include "shell/SET_FormWindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include "platform/qt/LineListBox.h"
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

class AboutTest : public ShellFixture {};

struct AboutLabel {
    const char* name;
    QPoint position;
    const char* caption;
    bool title;
};

TEST_F(AboutTest, ShowsExactlyTheEightTextsAndTheOkButton)
{
    TABO_Form_About box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(box.size(), QSize(367, 300));
    EXPECT_EQ(box.ABO_Panel_AboutInfo->geometry(), QRect(48, 16, 273, 209));
    const AboutLabel labels[] = {
        {"ABO_Label_Title", {48, 24}, "KV4600", true},
        {"ABO_Label_Title2", {48, 48}, "MAP27 Data Tool", true},
        {"ABO_Label_SoftwareCode", {48, 96}, "Software Code:", false},
        {"Label1", {128, 96}, "6127 481 47316", false},
        {"ABO_Label_VersionNumber", {48, 112}, "Version:", false},
        {"Label2", {128, 112}, "1.05", false},
        {"ABO_Label_Date", {48, 128}, "Date:", false},
        {"Label3", {128, 128}, "4 February 2003", false},
    };
    const auto all = box.findChildren<QLabel*>();
    EXPECT_EQ(all.size(), static_cast<qsizetype>(std::size(labels)));
    for (const AboutLabel& l : labels) {
        SCOPED_TRACE(l.name);
        auto* label = box.ABO_Panel_AboutInfo->findChild<QLabel*>(QString::fromLatin1(l.name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromLatin1(l.caption));
        EXPECT_EQ(label->pos(), l.position);
        EXPECT_EQ(label->font().bold(), l.title);
        if (l.title) {
            EXPECT_EQ(label->font().pixelSize(), 19);
        }
        EXPECT_GE(label->width(), label->sizeHint().width());
        EXPECT_TRUE(box.ABO_Panel_AboutInfo->rect().contains(label->geometry()));
    }
    // "Software Code:" ends before its value starts.
    EXPECT_LT(box.ABO_Label_SoftwareCode->geometry().right(), box.Label1->x());
    const auto buttons = box.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front(), box.ABO_BitBtn_OK);
    EXPECT_EQ(box.ABO_BitBtn_OK->text(), QStringLiteral("OK"));
    EXPECT_EQ(box.ABO_BitBtn_OK->geometry(), QRect(152, 248, 75, 25));
    EXPECT_TRUE(box.ABO_BitBtn_OK->isDefault());
}

TEST_F(AboutTest, EnterClosesTheBoxAtOnce)
{
    Create();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(ABO_Form_About, nullptr);
        shown = ABO_Form_About->isVisible();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(ABO_Form_About, &enter);
    });
    form->About1Click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(ABO_Form_About, nullptr);
}

TEST_F(AboutTest, EscapeDoesNotCloseTheBoxOnlyOkDoes)
{
    Create();
    bool openAfterEscape = false;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(ABO_Form_About, nullptr);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(ABO_Form_About, &esc);
        QApplication::processEvents();
        openAfterEscape = ABO_Form_About && ABO_Form_About->isVisible();
        if (ABO_Form_About) ABO_Form_About->ABO_BitBtn_OK->click();
    });
    form->About1Click();
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(ABO_Form_About, nullptr);
}

namespace {

// What a screen reader announces for w.
QString SpokenName(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

void ExpectEveryControlNamed(QWidget* root)
{
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QListView*>(w)
                             || qobject_cast<TLampShape*>(w) || qobject_cast<QGroupBox*>(w)
                             || (qobject_cast<QLabel*>(w) && !qobject_cast<QLabel*>(w)->text().isEmpty());
        if (!control) continue;
        EXPECT_FALSE(SpokenName(w).trimmed().isEmpty()) << w->objectName().toStdString();
    }
}

} // namespace

TEST_F(AboutTest, EveryControlOfTheShellWindowsIsNamedForAssistiveTechnology)
{
    Create();
    ExpectEveryControlNamed(form->MF_Panel_Toolbar);
    ExpectEveryControlNamed(monitor);
    TABO_Form_About about;
    ExpectEveryControlNamed(&about);
    TSET_Form_Setup setup;
    ExpectEveryControlNamed(&setup);
    EXPECT_EQ(SpokenName(form->MF_Shape_LED5), QStringLiteral("Transmit: off"));
    EXPECT_EQ(SpokenName(form->SpeedButton2), QStringLiteral("Start"));
}
