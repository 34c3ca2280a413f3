// The main window: layout, menu, hints, lamps, mobile detection, Initialise,
// the start-up timer and leaving the program.
#include "shell_fixture.h"

#include "link/FrameCodec.h"
#include "shell/ABO_FormWindow.h"
#include "shell/HLP_FormWindow.h"

#include <QAction>
#include <QApplication>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include "platform/qt/LineListBox.h"
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextBlock>
#include <QTest>
#include <QAccessible>

#include <functional>
#include <QPushButton>
#include <QTemporaryDir>
#include <QImage>
#include <QFile>
#include <QTimer>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::vector<std::uint8_t> Queued()
{
    std::vector<std::uint8_t> all;
    NetMessage m{};
    while (TakeNextMessage(m)) all.insert(all.end(), m, m + 1 + m[0]);
    return all;
}

std::vector<std::uint8_t> Map27Frame(std::vector<std::uint8_t> data)
{
    std::uint8_t out[MAP27_MAX_FRAME];
    const std::size_t n = BuildMap27Frame(data.data(), data.size(), out);
    return {out, out + n};
}

const Box CannotDetect{Box::Error, CANNOT_DETECT_MOBILE_TEXT};

} // namespace

class MainFormTest : public ShellFixture {};

TEST_F(MainFormTest, TitleAndFrameParts)
{
    Create();
    // A maximised MDI child adds " - [its title]", as MDI frames do.
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("KV4600  MAP27  Data Tool"))) << form->windowTitle().toStdString();
    EXPECT_EQ(form->MF_Panel_Toolbar->height(), 39);
    EXPECT_EQ(form->MF_Panel_Toolbar->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(form->MF_Panel_Toolbar->frameWidth(), 2);
    EXPECT_EQ(form->MF_Bevel_AbovePanel->height(), 2);
    EXPECT_EQ(form->MF_StatusBar->height(), 19);
    EXPECT_EQ(form->MF_Bevel_AbovePanel->y(), 0);
    EXPECT_EQ(form->MF_Panel_Toolbar->y(), 2);
    EXPECT_EQ(form->MF_MdiArea->parentWidget()->y() + form->MF_MdiArea->y(),
              form->centralWidget()->y() + 41);
}

struct ToolbarItem {
    const char* name;
    QRect geometry;
    const char* caption; // nullptr: no caption
    const char* hint;    // "": no hint
};

TEST_F(MainFormTest, ToolbarLayoutCaptionsAndHints)
{
    Create();
    const ToolbarItem items[] = {
        {"SpeedButton2", {32, 8, 75, 25}, "Start         ", "Start Serial communication between Radio and PC."},
        {"MF_SpeedBtn_RadioInfo", {134, 8, 75, 25}, "Initialise      ", "Get radio parameters.   (Prefix and IBI)"},
        {"MF_Shape_LED1", {86, 14, 14, 14}, nullptr, ""},
        {"MF_Shape_LED2", {190, 14, 14, 14}, nullptr, ""},
        {"Bevel2", {240, 0, 9, 38}, nullptr, ""},
        {"MF_Shape_LED3", {520, 16, 14, 14}, nullptr, "Service"},
        {"MF_Shape_LED4", {560, 16, 14, 14}, nullptr, "Busy"},
        {"MF_Shape_LED5", {600, 16, 14, 14}, nullptr, "Transmit"},
    };
    for (const ToolbarItem& item : items) {
        SCOPED_TRACE(item.name);
        auto* w = form->MF_Panel_Toolbar->findChild<QWidget*>(QString::fromLatin1(item.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), item.geometry);
        EXPECT_EQ(w->statusTip(), QString::fromLatin1(item.hint));
        if (item.caption) {
            EXPECT_EQ(qobject_cast<QPushButton*>(w)->text(), QString::fromLatin1(item.caption));
        }
    }
    EXPECT_EQ(form->MF_Label_CallStatus->text(), QStringLiteral("Call Progress"));
    EXPECT_EQ(form->MF_Label_CallStatus->pos(), QPoint(264, 16));
    EXPECT_EQ(form->MF_Label_CallStatus->statusTip(), QStringLiteral("Network call progress messages."));
    // Lamps 0 and 1 lie over the right-hand part of their buttons.
    EXPECT_TRUE(form->SpeedButton2->geometry().contains(form->MF_Shape_LED1->geometry()));
    EXPECT_TRUE(form->MF_SpeedBtn_RadioInfo->geometry().contains(form->MF_Shape_LED2->geometry()));
}

TEST_F(MainFormTest, NoToolbarCaptionIsCutOffOrCoveredByALamp)
{
    Create();
    for (auto* label : form->MF_Panel_Toolbar->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_GE(label->width(), label->sizeHint().width());
    }
    const std::pair<QLabel*, TLampShape*> captioned[] = {
        {form->MF_Label_LED3, form->MF_Shape_LED3}, {form->MF_Label_LED4, form->MF_Shape_LED4},
        {form->MF_Label_LED5, form->MF_Shape_LED5}};
    for (auto [label, lamp] : captioned) EXPECT_LT(label->geometry().right(), lamp->x());
    // Button captions end before the lamp on the button.
    const std::pair<QPushButton*, TLampShape*> buttons[] = {
        {form->SpeedButton2, form->MF_Shape_LED1}, {form->MF_SpeedBtn_RadioInfo, form->MF_Shape_LED2}};
    for (auto [button, lamp] : buttons) {
        const QFontMetrics fm(button->font());
        const QString caption = button->text();
        const int textLeft = button->x() + (button->width() - fm.horizontalAdvance(caption)) / 2;
        EXPECT_LT(textLeft + fm.horizontalAdvance(caption.trimmed()), lamp->x()) << caption.toStdString();
    }
}

TEST_F(MainFormTest, MenuItemsAndDebugOffHidesTheSerialMonitorItem)
{
    Create();
    EXPECT_EQ(form->File1->title(), QStringLiteral("&File"));
    EXPECT_EQ(form->Exit1->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(form->Exit1->statusTip(), QStringLiteral("Exit the program."));
    EXPECT_EQ(form->Options1->title(), QStringLiteral("&Options"));
    EXPECT_EQ(form->Help1->title(), QStringLiteral("&Help"));
    EXPECT_EQ(form->Contents1->text(), QStringLiteral("&Contents"));
    EXPECT_EQ(form->About1->text(), QStringLiteral("&About"));
    QStringList shown;
    for (QAction* a : form->Options1->actions())
        if (a->isVisible()) shown << a->text();
    EXPECT_EQ(shown, QStringList{QStringLiteral("&Setup")});
}

TEST_F(MainFormTest, DebugOnFromTheSettingsFileOffersTheSerialMonitor)
{
    WriteSettings(0, 0, 1, 0);
    Create();
    EXPECT_TRUE(form->SerialMonitor1->isVisible());
    EXPECT_EQ(form->SerialMonitor1->text(), QStringLiteral("Serial &Monitor"));
}

struct ModeCaptions {
    int mode;
    bool callStatusVisible;
    const char* captions[3];
    const char* hints[3];
};

TEST_F(MainFormTest, ModeCaptionsForTrunkAndPmr)
{
    Create();
    const ModeCaptions table[] = {
        {0, true, {"Srvc", "Bsy", "Tx"}, {"Service", "Busy", "Transmit"}},
        {1, false, {"  C", "  V", "Tx"}, {"Carrier", "Valid Signal", "Transmit"}},
        {7, false, {"  C", "  V", "Tx"}, {"Carrier", "Valid Signal", "Transmit"}},
    };
    SetLamp(3, 1);
    for (const ModeCaptions& row : table) {
        SCOPED_TRACE(row.mode);
        form->ApplyModeCaptions(row.mode);
        EXPECT_EQ(form->MF_Label_CallStatus->isVisible(), row.callStatusVisible);
        QLabel* labels[] = {form->MF_Label_LED3, form->MF_Label_LED4, form->MF_Label_LED5};
        TLampShape* lamps[] = {form->MF_Shape_LED3, form->MF_Shape_LED4, form->MF_Shape_LED5};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(labels[i]->text(), QString::fromLatin1(row.captions[i]));
            EXPECT_EQ(lamps[i]->statusTip(), QString::fromLatin1(row.hints[i]));
            EXPECT_EQ(lamps[i]->toolTip(), QString::fromLatin1(row.hints[i]));
        }
        // Captions change, colours stay.
        EXPECT_EQ(form->MF_Shape_LED4->BrushColour(), LAMP_LIME);
    }
}

TEST_F(MainFormTest, PmrModeFromTheSettingsFileHidesTheCallProgress)
{
    WriteSettings(0, 1, 0, 1);
    Create();
    EXPECT_FALSE(form->MF_Label_CallStatus->isVisible());
    EXPECT_EQ(form->MF_Label_LED3->text(), QStringLiteral("  C"));
}

TEST_F(MainFormTest, OnlyTheThreeRightHandLampsHaveTooltips)
{
    Create();
    QStringList withTooltip;
    for (auto* w : form->findChildren<QWidget*>(Qt::FindChildrenRecursively))
        if (!w->toolTip().isEmpty() && w->window() == form && form->MF_Panel_Toolbar->isAncestorOf(w))
            withTooltip << w->objectName();
    withTooltip.sort();
    EXPECT_EQ(withTooltip, (QStringList{"MF_Shape_LED3", "MF_Shape_LED4", "MF_Shape_LED5"}));
}

struct LampCase {
    int lamp;
    int state;
    std::uint32_t colour;
};

TEST_F(MainFormTest, SetLampPaintsTheShapes)
{
    Create();
    const LampCase cases[] = {
        {4, 1, LAMP_RED}, {2, 1, LAMP_LIME}, {2, 0, LAMP_WHITE}, {0, 1, LAMP_LIME}, {1, 2, LAMP_WHITE}, {3, 1, LAMP_LIME},
    };
    TLampShape* shapes[] = {form->MF_Shape_LED1, form->MF_Shape_LED2, form->MF_Shape_LED3, form->MF_Shape_LED4,
                            form->MF_Shape_LED5};
    for (const LampCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "lamp " << c.lamp << " state " << c.state);
        SetLamp(c.lamp, c.state);
        EXPECT_EQ(shapes[c.lamp]->BrushColour(), c.colour);
        EXPECT_TRUE(shapes[c.lamp]->isVisible());
    }
    EXPECT_EQ(RadioLampOn, 0);
    EXPECT_EQ(LinkLampOn, 1);
    std::uint32_t before[5];
    for (int i = 0; i < 5; ++i) before[i] = shapes[i]->BrushColour();
    SetLamp(5, 1);
    SetLamp(-1, 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(shapes[i]->BrushColour(), before[i]);
}

TEST_F(MainFormTest, LampsStartWhiteAndAreNamedByHintAndState)
{
    Create();
    for (auto* lamp : form->findChildren<TLampShape*>()) EXPECT_EQ(lamp->BrushColour(), LAMP_WHITE);
    EXPECT_EQ(form->MF_Shape_LED3->accessibleName(), QStringLiteral("Service: off"));
    SetLamp(2, 1);
    EXPECT_EQ(form->MF_Shape_LED3->accessibleName(), QStringLiteral("Service: on"));
    SetLamp(0, 1);
    EXPECT_EQ(form->MF_Shape_LED1->accessibleName(), QStringLiteral("Link: on"));
    form->ApplyModeCaptions(1);
    EXPECT_EQ(form->MF_Shape_LED3->accessibleName(), QStringLiteral("Carrier: on"));
}

TEST_F(MainFormTest, PointerOverAControlShowsItsHintInTheStatusBar)
{
    Create();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(form->SpeedButton2, &enter);
    EXPECT_EQ(form->MF_StatusBar->currentMessage(), QStringLiteral("Start Serial communication between Radio and PC."));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(form->SpeedButton2, &leave);
    EXPECT_EQ(form->MF_StatusBar->currentMessage(), QString());
    QApplication::sendEvent(form->MF_Shape_LED5, &enter);
    EXPECT_EQ(form->MF_StatusBar->currentMessage(), QStringLiteral("Transmit"));
    // A highlighted menu item shows its hint too.
    form->Exit1->showStatusText(form->MainMenu1);
    EXPECT_EQ(form->MF_StatusBar->currentMessage(), QStringLiteral("Exit the program."));
    // The lamps on the buttons let the pointer through to the button.
    EXPECT_TRUE(form->MF_Shape_LED1->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(form->MF_Shape_LED2->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(MainFormTest, NoRadioAnswersStartWithBeepAndMessageAfterThreeAndAHalfSeconds)
{
    Create();
    form->SpeedButton2Click();
    EXPECT_TRUE(port.IsOpen());
    const int beepsAtStart = op.beeps;
    clock.Advance(3499);
    EXPECT_THAT(op.boxes, IsEmpty());
    EXPECT_EQ(op.beeps, beepsAtStart);
    clock.Advance(1);
    EXPECT_THAT(op.boxes, ElementsAre(CannotDetect));
    EXPECT_EQ(op.beeps, beepsAtStart + 1);
    EXPECT_FALSE(timer1SecDelay.Enabled());
    EXPECT_EQ(DetectTicks, 0);
    // The link layer goes on trying, and a new Start begins a new detection.
    form->SpeedButton2Click();
    clock.Advance(3499);
    EXPECT_EQ(op.boxes.size(), 1u);
    clock.Advance(1);
    EXPECT_EQ(op.boxes.size(), 2u);
}

TEST_F(MainFormTest, PressingStartTwiceKeepsTheDetectionCount)
{
    Create();
    form->SpeedButton2Click();
    clock.Advance(1200);
    form->SpeedButton2Click();
    clock.Advance(2299);
    EXPECT_THAT(op.boxes, IsEmpty());
    clock.Advance(1);
    EXPECT_THAT(op.boxes, ElementsAre(CannotDetect));
}

TEST_F(MainFormTest, AnEstablishedLinkEndsDetectionSilently)
{
    Create();
    form->SpeedButton2Click();
    clock.Advance(1000);
    LinkState = LINK_ESTABLISHED;
    clock.Advance(500);
    EXPECT_FALSE(timer1SecDelay.Enabled());
    EXPECT_EQ(DetectTicks, 0);
    LinkState = LINK_LOST;
    clock.Advance(5000);
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(MainFormTest, SupWithAPortThatOpensNeverReportsAMissingMobile)
{
    WriteSettings(0, 1, 0, 1);
    Create();
    form->SpeedButton2Click();
    EXPECT_EQ(LinkState, LINK_DIRECT);
    const int beepsAtStart = op.beeps;
    clock.Advance(5000);
    EXPECT_THAT(op.boxes, IsEmpty());
    EXPECT_EQ(op.beeps, beepsAtStart);
    EXPECT_EQ(form->MF_Shape_LED1->BrushColour(), LAMP_LIME);
}

TEST_F(MainFormTest, PortInUseIsReportedAndDetectionStillEnds)
{
    Create();
    port.failAlreadyOpen = true;
    form->SpeedButton2Click();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, "Wrong COM Port specified.\nPlease change your COM Port."}));
    clock.Advance(3500);
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, "Wrong COM Port specified.\nPlease change your COM Port."},
                                      CannotDetect));
}

TEST_F(MainFormTest, AnyOtherOpenFailureEndsTheHandlerWithTheErrorText)
{
    Create();
    port.failOpenReason = "COM1 (/dev/ttyS0): No such file or directory";
    form->SpeedButton2Click();
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Exception, "COM1 (/dev/ttyS0): No such file or directory"}));
    EXPECT_TRUE(timer1SecDelay.Enabled());
}

TEST_F(MainFormTest, InitialiseInTrunkModeQueuesTheRadioInterrogation)
{
    Create();
    SetNpdButtonCaption("Clear NPD Call");
    form->MF_SpeedBtn_RadioInfoClick();
    EXPECT_EQ(NpdButtonCaption(), "Setup NPD Call");
    EXPECT_THAT(port.TakeWritten(), IsEmpty()); // port closed: it waits in the queue
    EXPECT_THAT(Queued(), ElementsAre(0x02, 0xB0, 0x01));
}

TEST_F(MainFormTest, InitialiseInPmrModeQueuesTheSupRequest)
{
    WriteSettings(0, 1, 0, 1);
    Create();
    SetNpdButtonCaption("Clear NPD Call");
    form->MF_SpeedBtn_RadioInfoClick();
    EXPECT_EQ(NpdButtonCaption(), "Clear NPD Call");
    EXPECT_THAT(Queued(), ElementsAre(0x07, 0x00, 0xB5, 0x00, 0x00, 0x00, 0x01, 0x06));
}

TEST_F(MainFormTest, InitialiseIntoAFullQueueIsRefusedAndSaidSo)
{
    Create();
    int pressed = 0;
    while (op.boxes.empty() && pressed < 1000) {
        form->MF_SpeedBtn_RadioInfoClick();
        ++pressed;
    }
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0], (Box{Box::Error, "Message not sent.                    \n"
                                          "The transmit queue is full. Try again once the waiting "
                                          "messages have gone.                   \n    "}));
    // Every message queued before is intact, none was overwritten.
    const auto all = Queued();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(3 * (pressed - 1)));
    for (std::size_t i = 0; i < all.size(); i += 3) {
        ASSERT_EQ(all[i], 0x02);
        ASSERT_EQ(all[i + 1], 0xB0);
        ASSERT_EQ(all[i + 2], 0x01);
    }
}

TEST_F(MainFormTest, InitialiseBeforeStartIsLostToTheLinkReset)
{
    Create();
    form->MF_SpeedBtn_RadioInfoClick();
    form->SpeedButton2Click();
    EXPECT_TRUE(TxQueueEmpty());
}

TEST_F(MainFormTest, StartWhileTheLinkIsUpResetsItAndOnlyTheLinkLampComesBack)
{
    Create();
    const auto establish = [&] {
        port.Deliver(Map27Frame({0x01, 0x0E, 0x01, 0x01})); // the radio's link request
        port.Deliver(Map27Frame({0x02, 0x01, 0x01, 0x00})); // its acknowledgement of ours
        clock.Advance(1000); // lamp 0 follows at the next link step
    };
    form->SpeedButton2Click();
    establish();
    ASSERT_EQ(LinkState, LINK_ESTABLISHED);
    SetLamp(1, 1); // as a decoded Numbering Information would
    ASSERT_EQ(form->MF_Shape_LED1->BrushColour(), LAMP_LIME);

    form->SpeedButton2Click();
    clock.Advance(10);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_NE(LinkState, LINK_ESTABLISHED);
    EXPECT_EQ(form->MF_Shape_LED1->BrushColour(), LAMP_WHITE);
    EXPECT_EQ(form->MF_Shape_LED2->BrushColour(), LAMP_WHITE);
    EXPECT_EQ(RadioLampOn, 0);

    establish();
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    EXPECT_EQ(form->MF_Shape_LED1->BrushColour(), LAMP_LIME);
    EXPECT_EQ(form->MF_Shape_LED2->BrushColour(), LAMP_WHITE);
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(MainFormTest, StartupTimerBringsTheTrunkTerminalToTheFront)
{
    Create();
    EXPECT_EQ(FrontTerminal(), pmr); // created last
    EXPECT_TRUE(timerStartup.Enabled());
    clock.Advance(999);
    EXPECT_EQ(FrontTerminal(), pmr);
    clock.Advance(1);
    EXPECT_EQ(FrontTerminal(), cfg);
    EXPECT_TRUE(cfg->parentWidget()->isMaximized());
    EXPECT_FALSE(timerStartup.Enabled());
}

TEST_F(MainFormTest, StartupTimerLeavesThePmrTerminalInFrontInPmrMode)
{
    WriteSettings(0, 1, 0, 0);
    Create();
    clock.Advance(1000);
    EXPECT_EQ(FrontTerminal(), pmr);
    EXPECT_FALSE(timerStartup.Enabled());
}

TEST_F(MainFormTest, TerminalWindowsHaveNoBorderIcons)
{
    Create();
    QApplication::processEvents();
    for (QWidget* terminal : {static_cast<QWidget*>(cfg), static_cast<QWidget*>(pmr)}) {
        auto* sub = qobject_cast<QMdiSubWindow*>(terminal->parentWidget());
        ASSERT_NE(sub, nullptr);
        const Qt::WindowFlags flags = sub->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        for (Qt::WindowType icon : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                    Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
            EXPECT_FALSE(flags & icon) << terminal->objectName().toStdString() << " flag " << std::hex << icon;
    }
    EXPECT_TRUE(form->MF_MdiArea->currentSubWindow()->isMaximized());
    // A maximised child puts its system menu and buttons in the menu bar's corners; these have none.
    for (Qt::Corner corner : {Qt::TopLeftCorner, Qt::TopRightCorner}) {
        QWidget* w = form->MainMenu1->cornerWidget(corner);
        EXPECT_TRUE(w == nullptr || !w->isVisible()) << "corner " << corner;
    }
}

TEST_F(MainFormTest, ClosingATerminalWindowMinimisesItAndItGoesOnReceiving)
{
    Create();
    QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(pmr->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->close();
    QApplication::processEvents();
    ASSERT_EQ(PMR_Form_Config, pmr);
    EXPECT_TRUE(sub->isMinimized());
    AddPmrRxLine("00 9B 00 00 91 40 01 2C");
    EXPECT_EQ(pmr->PMR_ListBox_RxCmds->LineCount(), 1);
    // Brought back to the front by a mode choice.
    form->BringTerminalToFront(1);
    EXPECT_TRUE(sub->isMaximized());
}

TEST_F(MainFormTest, ExitWritesTheSettingsFileOnce)
{
    Create();
    const QString file = QString::fromLatin1(SETTINGS_FILE_NAME);
    EXPECT_FALSE(QFileInfo::exists(file));
    form->Exit1Click();
    EXPECT_EQ(QFileInfo(file).size(), SETTINGS_RECORD_SIZE);
    QFile::remove(file);
    form->close();
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(MainFormTest, ClosingTheMainWindowWritesTheSettingsFile)
{
    Create();
    form->close();
    EXPECT_EQ(QFileInfo(QString::fromLatin1(SETTINGS_FILE_NAME)).size(), SETTINGS_RECORD_SIZE);
}

TEST_F(MainFormTest, TheLinkKeepsRunningWhileAModalBoxIsOpen)
{
    Create();
    form->SpeedButton2Click();
    port.TakeWritten();
    monitor->MON_Btn_ClearClick();
    int linesWhileOpen = -1;
    bool boxWasOpen = false;
    // Runs inside the About box's nested event loop.
    QTimer::singleShot(0, [&] {
        boxWasOpen = ABO_Form_About != nullptr && ABO_Form_About->isVisible();
        port.Deliver(Map27Frame({0x02, 0x01, 0x01, 0x00}));
        clock.Advance(600); // link requests go on being sent
        linesWhileOpen = monitor->MON_ListBox_CommsMsg->LineCount();
        if (ABO_Form_About) ABO_Form_About->ABO_BitBtn_OK->click();
    });
    form->About1Click();
    EXPECT_TRUE(boxWasOpen);
    EXPECT_EQ(ABO_Form_About, nullptr);
    EXPECT_GE(linesWhileOpen, 2);
    EXPECT_EQ(monitor->MON_ListBox_CommsMsg->LineText(0), QStringLiteral("02 01 01 00        "));
    EXPECT_FALSE(port.TakeWritten().empty());
}

TEST_F(MainFormTest, HelpContentsShowsTheUserGuideInsideTheProgramWithItsPictures)
{
    Create();
    form->Contents1Click();
    THLP_Form_Help* help = form->HelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_THAT(op.boxes, IsEmpty());
    EXPECT_TRUE(help->GuidePath().endsWith(QStringLiteral("USER-GUIDE.md")));
    const QString shown = help->HLP_Browser->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("kvterm user guide"))) << shown.left(80).toStdString();
    // Rendered, not shown as Markdown source.
    EXPECT_FALSE(shown.contains(QStringLiteral("## Connecting a radio")));

    // Every picture the guide names is found beside it.
    int pictures = 0;
    for (QTextBlock block = help->HLP_Browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QString name = format.toImageFormat().name();
            const QVariant image = help->HLP_Browser->loadResource(QTextDocument::ImageResource, QUrl(name));
            EXPECT_FALSE(image.isNull()) << name.toStdString();
            ++pictures;
        }
    }
    EXPECT_GE(pictures, 5);

    // A second Contents shows the same window again.
    help->hide();
    form->Contents1Click();
    EXPECT_EQ(form->HelpWindow(), help);
    EXPECT_TRUE(help->isVisible());
}

// A picture wider than the page at the very top of a long guide: the vertical bar that the
// length brings must not leave it a bar's width too wide.
TEST(HelpWindow, AWidePictureAtTheTopFitsThePageBesideTheScrollBar)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage wide(1200, 300, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    ASSERT_TRUE(wide.save(dir.filePath(QStringLiteral("wide.png"))));
    QFile guide(dir.filePath(QStringLiteral("guide.md")));
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.write("# Guide\n\n![wide](wide.png)\n\n");
    for (int i = 0; i < 200; ++i) guide.write("A paragraph that makes the guide taller than its window.\n\n");
    guide.close();

    THLP_Form_Help help;
    ASSERT_TRUE(help.ShowGuide({guide.fileName()}));
    help.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    ASSERT_TRUE(QTest::qWaitFor([&] { return help.HLP_Browser->verticalScrollBar()->maximum() > 0; }, 10000));
    const qreal page = help.HLP_Browser->viewport()->width() - 2 * help.HLP_Browser->document()->documentMargin();
    int pictures = 0;
    for (QTextBlock block = help.HLP_Browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextImageFormat picture = it.fragment().charFormat().toImageFormat();
            if (!picture.isValid()) continue;
            ++pictures;
            EXPECT_LE(picture.width(), page);
            EXPECT_GT(picture.width(), page - 1);
        }
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(help.HLP_Browser->horizontalScrollBar()->maximum(), 0);
}

// At its 760 pixels the guide needs no sideways scrolling (wide pictures are fitted to the
// page), and the window closes from a button of its own, which assistive technology finds.
TEST_F(MainFormTest, TheUserGuideFitsItsWindowAndHasACloseButton)
{
    Create();
    form->Contents1Click();
    THLP_Form_Help* help = form->HelpWindow();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    EXPECT_EQ(help->width(), 760);
    // The document is laid out from the event loop: once it is, the page scrolls down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return help->HLP_Browser->verticalScrollBar()->maximum() > 0; }, 10000));
    QScrollBar* sideways = help->HLP_Browser->horizontalScrollBar();
    EXPECT_EQ(sideways->maximum(), 0);
    EXPECT_FALSE(sideways->isVisible());
    // A picture wider than the page is shown at the page's width.
    const qreal page = help->HLP_Browser->viewport()->width() - 2 * help->HLP_Browser->document()->documentMargin();
    int fitted = 0;
    for (QTextBlock block = help->HLP_Browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextImageFormat picture = it.fragment().charFormat().toImageFormat();
            if (!picture.isValid()) continue;
            EXPECT_LE(picture.width(), page) << picture.name().toStdString();
            fitted += picture.width() > 0 ? 1 : 0;
        }
    EXPECT_GT(fitted, 0);

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(help);
    ASSERT_NE(window, nullptr);
    std::function<bool(QAccessibleInterface*)> hasClose = [&](QAccessibleInterface* node) {
        if (node->role() == QAccessible::Button && node->text(QAccessible::Name) == QStringLiteral("Close") &&
            !node->state().invisible)
            return true;
        for (int i = 0; i < node->childCount(); ++i)
            if (hasClose(node->child(i))) return true;
        return false;
    };
    EXPECT_TRUE(hasClose(window));
    help->HLP_Btn_Close->click();
    EXPECT_FALSE(help->isVisible());
}

TEST_F(MainFormTest, AMissingUserGuideIsSaidPlainly)
{
    Create();
    const QStringList nowhere{workDir.filePath(QStringLiteral("share/doc/kvterm/USER-GUIDE.md")),
                              workDir.filePath(QStringLiteral("docs/USER-GUIDE.md"))};
    form->SetUserGuideCandidates(nowhere);
    form->Contents1Click();
    const std::string text = "The user guide is not installed.\n\n    kvterm looked for it in:\n    "
                             + nowhere[0].toStdString() + "\n    " + nowhere[1].toStdString();
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, text}));
    EXPECT_TRUE(form->HelpWindow() == nullptr || !form->HelpWindow()->isVisible());
}

TEST_F(MainFormTest, HelpContentsLooksForTheInstalledAndTheSourceUserGuide)
{
    const QStringList candidates = TMF_Form_MainForm::UserGuideCandidates();
    ASSERT_GE(candidates.size(), 1);
    EXPECT_TRUE(candidates.front().endsWith(QStringLiteral("share/doc/kvterm/USER-GUIDE.md")));
    EXPECT_TRUE(candidates.back().endsWith(QStringLiteral("docs/USER-GUIDE.md")));
}

