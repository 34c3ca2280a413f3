// kvterm's program body over Wine's COM1, which tests/win/wine_link_test.sh maps to kvradio's
// pseudo-terminal: Start brings the link up, Initialise lights both lamps, an SDM is
// acknowledged; then the radio is unplugged, the one "was lost" box comes, and Start brings
// the link back. The script reads the radio's side from its log. Run only by that script.
#include "WinTestOptions.h"

#include "app/Program.h"
#include "decode/Dat_unit.h"
#include "link/Com_lvl1.h"
#include "platform/qt/CoalescedViews.h"
#include "shell/CoreState.h"
#include "shell/MainForm.h"
#include "shell/MainFormWindow.h"
#include "trunk/CFG_FormWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A safety net only: every step waits for its event.
constexpr int EVENT_MS = 30000;

struct ShownBox {
    QMessageBox::Icon icon;
    std::string text;
};

void WriteTrunkSettings()
{
    TSettingsRecord record{};
    std::memset(&record, 0, sizeof record);
    record.ComPortIndex = 0; // COM1
    record.DebugSetting = 1;
    std::ofstream(SETTINGS_FILE_NAME, std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);
}

void Click(QAbstractButton* button)
{
    button->click();
    QApplication::processEvents();
}

// For the script, which then unplugs the radio.
void Say(const char* step)
{
    std::ofstream("wine-link.step") << step << "\n";
}

void Shot(const char* name)
{
    if (ShotsFolder.empty()) return;
    QTest::qWait(2 * TRepaintCoalescer::STREAM_REPAINT_MS);
    MF_Form_MainForm->grab().save(QString::fromStdString(ShotsFolder + "/" + name), "PNG");
}

} // namespace

TEST(WineLink, Com1ReachesTheRadioAndALostRadioIsToldOnce)
{
    WriteTrunkSettings();
    ResetCoreState();
    std::vector<ShownBox> boxes;
    QTimer dismisser; // a modal box runs its own loop; this timer ticks inside it
    dismisser.setInterval(10);
    QObject::connect(&dismisser, &QTimer::timeout, [&] {
        // Any box on screen, whichever window the desktop holds active.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            boxes.push_back({box->icon(), box->text().toLatin1().toStdString()});
            box->done(QMessageBox::Ok);
        }
    });
    dismisser.start();

    bool inFront = false, linked = false, learned = false, acknowledged = false, lost = false, back = false;
    QTimer::singleShot(0, [&] {
        const auto until = [](const std::function<bool()>& what) { return QTest::qWaitFor(what, EVENT_MS); };
        // As an operator: once the Trunk terminal is in front, whose controls take clicks only then.
        inFront = until([] {
            const QMdiSubWindow* front = MF_Form_MainForm->MF_MdiArea->activeSubWindow();
            return front && front->widget() == CFG_Form_Config;
        });
        Click(MF_Form_MainForm->SpeedButton2);
        linked = inFront && until([] { return LinkState == LINK_ESTABLISHED && LinkLampOn == 1; });
        if (linked) {
            Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo);
            learned = until([] { return RadioLampOn == 1; });
        }
        if (learned) {
            CFG_Form_Config->CFG_Edit_ToUnit->setText(QStringLiteral("25"));
            CFG_Form_Config->CFG_Edit_JobNo->setText(QStringLiteral("1"));
            CFG_Form_Config->CFG_RadioGrp_DataTypeButtons->button(1)->click(); // SDM
            CFG_Form_Config->CFG_Memo_SendMsg->setPlainText(QStringLiteral("HELLO"));
            Click(CFG_Form_Config->CFG_Btn_Send);
            // The radio's Ack Positive clears the call-progress text.
            acknowledged = until([] { return MF_Form_MainForm->MF_Label_CallStatus->text() == QStringLiteral(" "); });
        }
        if (acknowledged) {
            Shot("kvterm-windows.png");
            Say("acknowledged");
            lost = until([&] { return !boxes.empty(); }) && LinkLampOn == 0;
        }
        if (lost) {
            Say("lost");
            QTest::qWait(3000); // the radio is back after 2 s
            Click(MF_Form_MainForm->SpeedButton2);
            back = until([] { return LinkState == LINK_ESTABLISHED && LinkLampOn == 1; });
        }
        QApplication::quit();
    });
    bool refused = false;
    EXPECT_EQ(RunKvterm(*qApp, [&] { refused = true; }), 0);
    dismisser.stop();

    EXPECT_FALSE(refused);
    EXPECT_TRUE(inFront) << "the DTE Interface window never came to the front";
    EXPECT_TRUE(linked) << "Start: no link over COM1";
    EXPECT_TRUE(learned) << "Initialise: lamp 1 stayed off";
    EXPECT_TRUE(acknowledged) << "the SDM to unit 25 was not acknowledged";
    EXPECT_TRUE(lost) << "no box when the radio went";
    EXPECT_TRUE(back) << "Start did not bring the link back";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].text, "COM1 (\\\\.\\COM1) was lost: the device hung up or was unplugged. Press Start when it is back.");
}
