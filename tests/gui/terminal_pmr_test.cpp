// The PMR DTE window driven as the operator drives it.
#include "terminal_support.h"

#include "pmr/PMR_FormWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include "platform/qt/LineListBox.h"
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCursor>

#include <cstring>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const char* const UNIT_ABOVE_65535 = "Invalid Unit Number.                  \nMust be between 0 - 65535.                 \n    ";
const char* const UNIT_ABOVE_65501 = "Invalid Unit Number.                    \nMust be between 0 - 65501.                   \n    ";

class PmrWindowTest : public TerminalWindowTest<TPMR_Form_Config, &PMR_Form_Config> {
protected:
    void InstallTerminalViews(ViewSet& views) override
    {
        views.pmrRxList = form->RxListView();
        views.pmrGrid = form->GridView();
    }

    static void StoreEntries(const char* toUnit, int format, int ringTone, const char* jobNo, const char* channel,
                             const char* data)
    {
        WriteTextField(SettingsRecord.PmrToUnit, sizeof SettingsRecord.PmrToUnit, toUnit);
        SettingsRecord.PmrDataFormat = format;
        SettingsRecord.PmrRingTone = ringTone;
        WriteTextField(SettingsRecord.PmrJobNo, sizeof SettingsRecord.PmrJobNo, jobNo);
        WriteTextField(SettingsRecord.PmrChannel, sizeof SettingsRecord.PmrChannel, channel);
        WriteTextField(SettingsRecord.PmrData, sizeof SettingsRecord.PmrData, data);
    }

    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    static void TypeMemo(QPlainTextEdit* memo, const QString& text)
    {
        memo->clear();
        QTest::keyClicks(memo, text);
    }

    // The operator picks an item from a drop-down list.
    static void Pick(QComboBox* combo, int item)
    {
        combo->setCurrentIndex(item);
        emit combo->activated(item);
    }

    void ClickLine(int row) { ClickListRow(form->PMR_ListBox_RxCmds, row); }
};

TEST_F(PmrWindowTest, FirstStartTakesTheDefaults)
{
    TPMR_Form_Config& f = CreateShown();
    EXPECT_EQ(f.windowTitle(), "PMR DTE");
    EXPECT_EQ(f.size(), QSize(627, 371));
    EXPECT_EQ(f.parentWidget()->windowTitle(), "PMR DTE");
    EXPECT_EQ(f.PMR_Edit_ToUnit->text(), "0");
    EXPECT_EQ(f.PMR_Combo_DataFormat->currentText(), "Data");
    EXPECT_EQ(f.PMR_Combo_RingTone->currentText(), "Bip Bip");
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "0");
    EXPECT_EQ(f.PMR_Edit_Channel->text(), "0");
    EXPECT_EQ(f.PMR_Memo_Data->toPlainText(), "Test Message");
    EXPECT_TRUE(f.PMR_Combo_RingTone->isVisible());
    EXPECT_TRUE(f.PMR_Edit_JobNo->isVisible());
    EXPECT_TRUE(f.PMR_Memo_Data->isVisible());
    EXPECT_FALSE(f.PMR_Edit_Channel->isVisible());
    EXPECT_FALSE(f.PMR_Label_Channel->isVisible());
    EXPECT_FALSE(f.PMR_Btn_TEST->isVisible());
    EXPECT_EQ(f.PMR_Btn_CANCEL->text(), "Retry");
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(PmrWindowTest, EntriesTakeAsManyCharactersAsTheFormAllowsTyping)
{
    TPMR_Form_Config& f = CreateShown();
    Type(f.PMR_Edit_ToUnit, "1234567");
    Type(f.PMR_Edit_JobNo, "ABCDEFGHIJ");
    Pick(f.PMR_Combo_DataFormat, 2); // Channel Change shows the channel
    Type(f.PMR_Edit_Channel, "98765");
    EXPECT_EQ(f.PMR_Edit_ToUnit->text(), "12345");
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "ABCDEFGH");
    EXPECT_EQ(f.PMR_Edit_Channel->text(), "987");
}

TEST_F(PmrWindowTest, AStoredTextLongerThanItsEntryIsKeptWholeAndTypingCannotLengthenIt)
{
    StoreEntries("12345678901", 0, 2, "123456789", "1234567", "x");
    TPMR_Form_Config& f = CreateShown();
    EXPECT_EQ(f.PMR_Edit_ToUnit->text(), "12345678901");
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "123456789");
    EXPECT_EQ(f.PMR_Edit_Channel->text(), "1234567");

    f.PMR_Edit_JobNo->setFocus();
    f.PMR_Edit_JobNo->end(false);
    QTest::keyClicks(f.PMR_Edit_JobNo, "0");
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "123456789");
    QTest::keyClick(f.PMR_Edit_JobNo, Qt::Key_Backspace);
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "12345678");
    QTest::keyClicks(f.PMR_Edit_JobNo, "0");
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "12345678");
}

TEST_F(PmrWindowTest, TheDataTextKeepsItsNoBreakSpacesAndLineBreaksUntilEdited)
{
    StoreEntries("7", 0, 2, "1", "2", "a\xA0" "b\nc\rd\r\ne");
    TPMR_Form_Config& f = CreateShown();
    EXPECT_EQ(f.Entries().data, "a\xA0" "b\nc\rd\r\ne");

    f.PMR_Memo_Data->moveCursor(QTextCursor::End);
    QTest::keyClicks(f.PMR_Memo_Data, "!");
    EXPECT_EQ(f.Entries().data, "a\xA0" "b\nc\rd\r\ne!");
}

TEST_F(PmrWindowTest, TheWindowCannotBeClosedAndNamesItselfAtCreation)
{
    PMR_Form_Config = nullptr;
    form = std::make_unique<TPMR_Form_Config>();
    EXPECT_EQ(PMR_Form_Config, form.get());
    QMdiSubWindow* sub = host.Add(form.get());
    EXPECT_FALSE(sub->close());
    EXPECT_TRUE(form->isVisible());
    form.reset();
    EXPECT_EQ(PMR_Form_Config, nullptr);
}

TEST_F(PmrWindowTest, StoredEntriesAreRestored)
{
    StoreEntries("4660", 2, 4, "A12", "300", "Line one\r\nLine two");
    TPMR_Form_Config& f = CreateShown();
    EXPECT_EQ(f.PMR_Edit_ToUnit->text(), "4660");
    EXPECT_EQ(f.PMR_Combo_DataFormat->currentText(), "Channel Change");
    EXPECT_EQ(f.PMR_Combo_RingTone->currentText(), "Urgent");
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "A12");
    EXPECT_EQ(f.PMR_Edit_Channel->text(), "300");
    EXPECT_EQ(f.PMR_Memo_Data->toPlainText(), "Line one\nLine two");
    EXPECT_TRUE(f.PMR_Edit_Channel->isVisible());
    EXPECT_FALSE(f.PMR_Edit_JobNo->isVisible());

    const PmrEntries e = f.Entries();
    EXPECT_EQ(e.toUnit, "4660");
    EXPECT_EQ(e.dataFormat, 2);
    EXPECT_EQ(e.ringTone, 4);
    EXPECT_EQ(e.jobNo, "A12");
    EXPECT_EQ(e.channel, "300");
    EXPECT_EQ(e.data, "Line one\r\nLine two");
}

TEST_F(PmrWindowTest, StoredEntriesWithAnEmptyToUnitAllTakeTheDefaults)
{
    StoreEntries("", 2, 4, "A12", "300", "Stored");
    TPMR_Form_Config& f = Create();
    EXPECT_EQ(f.PMR_Edit_ToUnit->text(), "0");
    EXPECT_EQ(f.PMR_Combo_DataFormat->currentIndex(), 0);
    EXPECT_EQ(f.PMR_Combo_RingTone->currentIndex(), 2);
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "0");
    EXPECT_EQ(f.PMR_Edit_Channel->text(), "0");
    EXPECT_EQ(f.PMR_Memo_Data->toPlainText(), "Test Message");
}

TEST_F(PmrWindowTest, StoredIndexOutsideAListLeavesItWithoutSelection)
{
    StoreEntries("7", 5, -1, "1", "2", "x");
    TPMR_Form_Config& f = Create();
    EXPECT_EQ(f.PMR_Combo_DataFormat->currentIndex(), -1);
    EXPECT_EQ(f.PMR_Combo_RingTone->currentIndex(), -1);
    EXPECT_EQ(f.Entries().dataFormat, -1);
    EXPECT_EQ(f.Entries().ringTone, -1);
}

TEST_F(PmrWindowTest, StoredToUnitAbove65535ShowsTheErrorDuringCreation)
{
    StoreEntries("70000", 0, 0, "1", "2", "x");
    TPMR_Form_Config& f = Create();
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, UNIT_ABOVE_65535}));
    EXPECT_EQ(f.PMR_Edit_ToUnit->text(), "70000");
    EXPECT_EQ(f.PMR_Memo_Data->toPlainText(), "x");
}

struct FormatFields {
    int format;
    bool ringTone, jobNo, channel, data;
};

class PmrFormatTest : public PmrWindowTest, public ::testing::WithParamInterface<FormatFields> {};

TEST_P(PmrFormatTest, ChoosingADataFormatShowsItsFields)
{
    const FormatFields& p = GetParam();
    TPMR_Form_Config& f = CreateShown();
    Pick(f.PMR_Combo_DataFormat, p.format);
    EXPECT_EQ(f.PMR_Lbl_RingTone->isVisible(), p.ringTone);
    EXPECT_EQ(f.PMR_Combo_RingTone->isVisible(), p.ringTone);
    EXPECT_EQ(f.PMR_Label_JobNo->isVisible(), p.jobNo);
    EXPECT_EQ(f.PMR_Edit_JobNo->isVisible(), p.jobNo);
    EXPECT_EQ(f.PMR_Label_Channel->isVisible(), p.channel);
    EXPECT_EQ(f.PMR_Edit_Channel->isVisible(), p.channel);
    EXPECT_EQ(f.PMR_Label_Data->isVisible(), p.data);
    EXPECT_EQ(f.PMR_Memo_Data->isVisible(), p.data);
    EXPECT_TRUE(f.PMR_Edit_ToUnit->isVisible());
    EXPECT_TRUE(f.PMR_Combo_DataFormat->isVisible());
    EXPECT_EQ(f.PMR_Label_Channel->text(), "Channel");
    EXPECT_EQ(f.PMR_Label_Data->text(), "Data");
}

INSTANTIATE_TEST_SUITE_P(Formats, PmrFormatTest,
                         ::testing::Values(FormatFields{0, true, true, false, true},
                                           FormatFields{1, false, false, false, false},
                                           FormatFields{2, false, false, true, false}));

TEST_F(PmrWindowTest, BackToDataShowsTheOldContents)
{
    TPMR_Form_Config& f = CreateShown();
    Type(f.PMR_Edit_JobNo, "42");
    Pick(f.PMR_Combo_DataFormat, 2);
    Pick(f.PMR_Combo_DataFormat, 0);
    EXPECT_TRUE(f.PMR_Edit_JobNo->isVisible());
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "42");
    EXPECT_EQ(f.PMR_Combo_RingTone->currentText(), "Bip Bip");
    EXPECT_EQ(f.PMR_Memo_Data->toPlainText(), "Test Message");
}

class PmrSendTest : public PmrWindowTest {
protected:
    void SetUp() override
    {
        PmrWindowTest::SetUp();
        LinkLampOn = 1;
        RadioLampOn = 1;
    }
};

TEST_F(PmrSendTest, DataMessageCarriesRingToneJobFieldAndText)
{
    TPMR_Form_Config& f = CreateShown();
    Type(f.PMR_Edit_ToUnit, "4660");
    Pick(f.PMR_Combo_RingTone, 1);
    Type(f.PMR_Edit_JobNo, "12");
    TypeMemo(f.PMR_Memo_Data, "HI");
    QTest::mouseClick(f.PMR_Btn_SEND, Qt::LeftButton);
    EXPECT_THAT(TakeQueued(), ElementsAre(Cat(Bytes{15, 0x00, 0xB3, 0x12, 0x34, 0x01}, Text("12      HI"))));
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "13");
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(PmrSendTest, JobNoCountsPastTheWidthOfItsEntry)
{
    TPMR_Form_Config& f = CreateShown();
    Type(f.PMR_Edit_JobNo, "99999999");
    TypeMemo(f.PMR_Memo_Data, "");
    QTest::mouseClick(f.PMR_Btn_SEND, Qt::LeftButton);
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "100000000");
    QTest::mouseClick(f.PMR_Btn_CANCEL, Qt::LeftButton);
    EXPECT_THAT(TakeQueued(), ElementsAre(Cat(Bytes{13, 0x00, 0xB3, 0x00, 0x00, 0x02}, Text("99999999")),
                                          Cat(Bytes{13, 0x00, 0xB3, 0x00, 0x00, 0x02}, Text("10000000"))));
}

TEST_F(PmrSendTest, RetryAfterSendCarriesTheRaisedJobAndKeepsIt)
{
    TPMR_Form_Config& f = CreateShown();
    Type(f.PMR_Edit_JobNo, "5");
    TypeMemo(f.PMR_Memo_Data, "");
    QTest::mouseClick(f.PMR_Btn_SEND, Qt::LeftButton);
    QTest::mouseClick(f.PMR_Btn_CANCEL, Qt::LeftButton);
    EXPECT_THAT(TakeQueued(), ElementsAre(Cat(Bytes{13, 0x00, 0xB3, 0x00, 0x00, 0x02}, Text("5       ")),
                                          Cat(Bytes{13, 0x00, 0xB3, 0x00, 0x00, 0x02}, Text("6       "))));
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "6");
}

TEST_F(PmrSendTest, GpsPollAndChannelChangeIgnoreTheHiddenFields)
{
    TPMR_Form_Config& f = CreateShown();
    Type(f.PMR_Edit_ToUnit, "7");
    Pick(f.PMR_Combo_DataFormat, 1);
    QTest::mouseClick(f.PMR_Btn_SEND, Qt::LeftButton);
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "1");
    Type(f.PMR_Edit_ToUnit, "65501");
    Pick(f.PMR_Combo_DataFormat, 2);
    Type(f.PMR_Edit_Channel, "300");
    QTest::mouseClick(f.PMR_Btn_SEND, Qt::LeftButton);
    EXPECT_THAT(TakeQueued(), ElementsAre(Bytes{7, 0x00, 0xB3, 0x00, 0x07, 0x08, 0xFF, 0xFF},
                                          Bytes{7, 0x00, 0xB3, 0xFF, 0xDD, 0x09, 0x01, 0x2C}));
}

TEST_F(PmrSendTest, SendWithoutTheLinkLampBeepsAndRefuses)
{
    LinkLampOn = 0;
    TPMR_Form_Config& f = CreateShown();
    QTest::mouseClick(f.PMR_Btn_SEND, Qt::LeftButton);
    EXPECT_EQ(op.beeps, 1);
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, PLEASE_INITIALISE}));
    EXPECT_THAT(TakeQueued(), IsEmpty());
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "0");
}

TEST_F(PmrSendTest, UnitOf65502IsRefusedOnSend)
{
    TPMR_Form_Config& f = CreateShown();
    Type(f.PMR_Edit_ToUnit, "65502");
    QTest::mouseClick(f.PMR_Btn_SEND, Qt::LeftButton);
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, UNIT_ABOVE_65501}));
    EXPECT_THAT(TakeQueued(), IsEmpty());
}

TEST_F(PmrSendTest, ChannelThatIsNotANumberEndsTheSendInTheErrorDisplay)
{
    TPMR_Form_Config& f = CreateShown();
    Pick(f.PMR_Combo_DataFormat, 2);
    Type(f.PMR_Edit_Channel, "C1");
    QTest::mouseClick(f.PMR_Btn_SEND, Qt::LeftButton);
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Exception, "'C1' is not a valid integer value"}));
    EXPECT_THAT(TakeQueued(), IsEmpty());
}

TEST_F(PmrSendTest, JobNoWithLettersIsSentThenFailsToCountUp)
{
    TPMR_Form_Config& f = CreateShown();
    Type(f.PMR_Edit_JobNo, "AB");
    TypeMemo(f.PMR_Memo_Data, "");
    QTest::mouseClick(f.PMR_Btn_SEND, Qt::LeftButton);
    EXPECT_THAT(TakeQueued(), ElementsAre(Cat(Bytes{13, 0x00, 0xB3, 0x00, 0x00, 0x02}, Text("AB      "))));
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Exception, "'AB' is not a valid integer value"}));
    EXPECT_EQ(f.PMR_Edit_JobNo->text(), "AB");
}

TEST_F(PmrWindowTest, TypingToUnitChecksTheRangeAndEmptyBecomesZero)
{
    TPMR_Form_Config& f = CreateShown();
    Type(f.PMR_Edit_ToUnit, "65535");
    EXPECT_THAT(op.boxes, IsEmpty());
    Type(f.PMR_Edit_ToUnit, "65536");
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, UNIT_ABOVE_65535}));
    EXPECT_EQ(f.PMR_Edit_ToUnit->text(), "65536");
    f.PMR_Edit_ToUnit->selectAll();
    QTest::keyClick(f.PMR_Edit_ToUnit, Qt::Key_Delete);
    EXPECT_EQ(f.PMR_Edit_ToUnit->text(), "0");
}

TEST_F(PmrWindowTest, ReceiveListKeepsTheLatestTwoHundredWithTheLastSelected)
{
    TPMR_Form_Config& f = Create();
    for (int i = 1; i <= 201; ++i) AddPmrRxLine("line " + std::to_string(i));
    TLineListBox* list = f.PMR_ListBox_RxCmds;
    ASSERT_EQ(list->LineCount(), MAX_RX_LINES);
    EXPECT_EQ(list->LineText(0), "line 2");
    EXPECT_EQ(list->LineText(199), "line 201");
    EXPECT_EQ(list->CurrentRow(), 199);
    EXPECT_TRUE(list->uniformItemSizes());
    EXPECT_EQ(list->sizeHintForRow(0), 13);
}

constexpr const char* STATUS_REPORT = "00 9B 00 00 91 40 01 2C ";

TEST_F(PmrWindowTest, ClickingAStatusReportLineDecodesItAgain)
{
    DebugMode = 1;
    TPMR_Form_Config& f = CreateShown();
    AddPmrRxLine(STATUS_REPORT);
    EXPECT_THAT(lamps.changes, IsEmpty());
    ClickLine(0);
    EXPECT_EQ(lamps.colour[1], LAMP_LIME);
    EXPECT_EQ(lamps.colour[2], LAMP_LIME);
    EXPECT_EQ(lamps.colour[3], LAMP_LIME);
    EXPECT_EQ(lamps.colour[4], LAMP_RED);
    EXPECT_EQ(RadioLampOn, 1);
    EXPECT_EQ(f.PMR_StrGrid_CmdDefinition->item(0, 0)->text(), "9B");
    EXPECT_EQ(f.PMR_StrGrid_CmdDefinition->item(7, 0)->text(), " ");
    EXPECT_EQ(f.PMR_StrGrid_CmdDefinition->currentRow(), 0);
}

TEST_F(PmrWindowTest, ClickingADataMessageLineAddsItsTextLineOnce)
{
    DebugMode = 1;
    TPMR_Form_Config& f = CreateShown();
    AddPmrRxLine("00 B4 12 35 0D 05 31 32 00 00 00 00 00 00 17 38 53 03 75 03 95 14 55 86 82 02 1C ");
    ClickLine(0);
    ASSERT_EQ(f.PMR_ListBox_RxCmds->LineCount(), 2);
    EXPECT_EQ(f.PMR_ListBox_RxCmds->LineText(1),
              "Status: 5  Job: 12  GPS: Time 17:38:53 Lat 037.50.395 Long 145.58.682");
    EXPECT_EQ(f.PMR_ListBox_RxCmds->CurrentRow(), 1);
}

TEST_F(PmrWindowTest, ClickingALineWithDebugOffChangesNothing)
{
    DebugMode = 0;
    TPMR_Form_Config& f = CreateShown();
    AddPmrRxLine(STATUS_REPORT);
    ClickLine(0);
    EXPECT_THAT(lamps.changes, IsEmpty());
    EXPECT_EQ(RadioLampOn, 0);
    EXPECT_EQ(f.PMR_StrGrid_CmdDefinition->item(0, 0)->text(), "");
}

TEST_F(PmrWindowTest, ClearEmptiesTheListButKeepsTheGrid)
{
    DebugMode = 1;
    TPMR_Form_Config& f = CreateShown();
    AddPmrRxLine(STATUS_REPORT);
    ClickLine(0);
    QTest::mouseClick(f.PMR_Button_Clear, Qt::LeftButton);
    EXPECT_EQ(f.PMR_ListBox_RxCmds->LineCount(), 0);
    EXPECT_EQ(f.PMR_StrGrid_CmdDefinition->item(0, 0)->text(), "9B");
}

TEST_F(PmrWindowTest, TestButtonDecodesTheFixedDataMessage)
{
    TPMR_Form_Config& f = Create();
    f.PMR_Btn_TEST->click(); // hidden, it takes no click
    EXPECT_EQ(f.PMR_ListBox_RxCmds->LineCount(), 0);
    f.PMR_Btn_TEST->show(); // as a form that offered it would
    f.PMR_Btn_TEST->click();
    QTableWidget* grid = f.PMR_StrGrid_CmdDefinition;
    EXPECT_EQ(grid->item(0, 0)->text(), "B4");
    EXPECT_EQ(grid->item(3, 1)->text(), "Msg Format: Data = Status + Job + GPS");
    EXPECT_EQ(grid->item(25, 0)->text(), "1C");
    EXPECT_EQ(grid->item(26, 0)->text(), " ");
    ASSERT_EQ(f.PMR_ListBox_RxCmds->LineCount(), 1);
    EXPECT_EQ(f.PMR_ListBox_RxCmds->LineText(0),
              "Status: 5  Job: 12  GPS: Time 17:38:53 Lat 037.50.395 Long 145.58.682");
}

TEST_F(PmrWindowTest, DebugLayoutAtCreationAndFromSetup)
{
    DebugMode = 0;
    TPMR_Form_Config& f = CreateShown();
    EXPECT_FALSE(f.PMR_StrGrid_CmdDefinition->isVisible());
    EXPECT_EQ(f.PMR_ListBox_RxCmds->height(), 237);
    EXPECT_EQ(f.PMR_Button_Clear->y(), 280);
    EXPECT_EQ(f.PMR_StrGrid_CmdDefinition->columnWidth(1), 64); // unchanged at creation with debug off

    f.resize(627, 400);
    ASSERT_EQ(f.PMR_Panel2->height(), 400);
    f.ApplyDebugLayout(true);
    EXPECT_EQ(f.PMR_ListBox_RxCmds->height(), 143);
    EXPECT_EQ(f.PMR_Button_Clear->y(), 200);
    EXPECT_EQ(f.PMR_Button_Clear->x(), f.PMR_Panel2->width() / 2 - 40);
    EXPECT_EQ(f.PMR_StrGrid_CmdDefinition->height(), 170);
    EXPECT_TRUE(f.PMR_StrGrid_CmdDefinition->isVisible());
    EXPECT_EQ(f.PMR_StrGrid_CmdDefinition->columnWidth(0), 50);
    EXPECT_EQ(f.PMR_StrGrid_CmdDefinition->columnWidth(1), 320);
    EXPECT_EQ(f.PMR_StrGrid_CmdDefinition->geometry().bottom(), 400 - 2);

    f.resize(841, 400);
    EXPECT_EQ(f.PMR_Button_Clear->x(), f.PMR_Panel2->width() / 2 - 20);
}

TEST_F(PmrWindowTest, LayoutFollowsTheFormDesign)
{
    TPMR_Form_Config& f = CreateShown();
    EXPECT_EQ(f.PMR_Panel_Left->width(), 241);
    EXPECT_EQ(f.PMR_Edit_ToUnit->geometry(), QRect(96, 24, 57, 21));
    EXPECT_EQ(f.PMR_Combo_DataFormat->geometry(), QRect(96, 56, 113, 21));
    EXPECT_EQ(f.PMR_Combo_RingTone->geometry(), QRect(96, 88, 113, 21));
    EXPECT_EQ(f.PMR_Edit_JobNo->geometry(), QRect(96, 120, 57, 21));
    EXPECT_EQ(f.PMR_Edit_Channel->geometry(), QRect(96, 152, 57, 21));
    EXPECT_EQ(f.PMR_Memo_Data->geometry(), QRect(32, 200, 177, 89));
    EXPECT_EQ(f.PMR_Btn_SEND->geometry(), QRect(32, 312, 75, 25));
    EXPECT_EQ(f.PMR_Btn_CANCEL->geometry(), QRect(136, 312, 75, 25));
    EXPECT_EQ(f.PMR_Btn_TEST->geometry(), QRect(288, 0, 75, 25));
    EXPECT_EQ(f.PMR_Lbl_ToUnit->pos(), QPoint(32, 32));
    EXPECT_EQ(f.PMR_Label_Data->pos(), QPoint(32, 184));
    EXPECT_EQ(f.PMR_Label_Heading->text(), "From   Message");
    EXPECT_EQ(f.PMR_Label_Heading->pos(), QPoint(8, 8));
    EXPECT_EQ(f.PMR_Panel_Heading->height(), 27);
    EXPECT_EQ(f.PMR_StrGrid_CmdDefinition->rowCount(), 48);
    EXPECT_EQ(f.PMR_StrGrid_CmdDefinition->columnCount(), 2);
    EXPECT_FALSE(f.PMR_Combo_DataFormat->isEditable());
    QStringList tones;
    for (int i = 0; i < f.PMR_Combo_RingTone->count(); ++i) tones << f.PMR_Combo_RingTone->itemText(i);
    EXPECT_EQ(tones, QStringList({"Ring Ring", "Bip", "Bip Bip", "Beep", "Urgent", "No Alert"}));
    QStringList formats;
    for (int i = 0; i < f.PMR_Combo_DataFormat->count(); ++i) formats << f.PMR_Combo_DataFormat->itemText(i);
    EXPECT_EQ(formats, QStringList({"Data", "GPS Poll Request", "Channel Change"}));
}

TEST_F(PmrWindowTest, EveryLabelSitsWhereTheFormPutsIt)
{
    TPMR_Form_Config& f = CreateShown();
    const std::pair<QLabel*, QPoint> table[] = {
        {f.PMR_Lbl_ToUnit, {32, 32}},  {f.PMR_Lbl_DataFormat, {32, 64}}, {f.PMR_Lbl_RingTone, {32, 96}},
        {f.PMR_Label_JobNo, {32, 128}}, {f.PMR_Label_Channel, {32, 160}}, {f.PMR_Label_Data, {32, 184}},
        {f.PMR_Label_Heading, {8, 8}},
    };
    for (const auto& [label, at] : table) {
        EXPECT_EQ(label->pos(), at) << label->objectName().toStdString();
        // Each label ends before the field it names begins.
        if (label->parentWidget() == f.PMR_Panel_Left) {
            EXPECT_LE(label->geometry().right(), 95);
        }
    }
}

TEST_F(PmrWindowTest, HintsGoToTheStatusBarWithoutTooltips)
{
    TPMR_Form_Config& f = CreateShown();
    Hover(f.PMR_Btn_SEND);
    EXPECT_EQ(host.StatusText(), "Send the message.  (The job number will then be incremented)");
    Hover(f.PMR_Edit_ToUnit);
    EXPECT_EQ(host.StatusText(), "Select Mobile to Call.   Range: 0 - 65501");
    EXPECT_EQ(f.PMR_Btn_CANCEL->statusTip(), "Re-sends the message. (Job number is not incremented.)");
    EXPECT_EQ(f.PMR_ListBox_RxCmds->statusTip(), "Display messages from remote mobile.");
    EXPECT_EQ(f.PMR_Button_Clear->statusTip(), "Delete all messages.");
    for (QWidget* w : f.findChildren<QWidget*>()) EXPECT_TRUE(w->toolTip().isEmpty()) << w->objectName().toStdString();
}

TEST_F(PmrWindowTest, ControlsAreNamedForAssistiveTechnology)
{
    TPMR_Form_Config& f = CreateShown();
    EXPECT_EQ(AccessibleName(f.PMR_Edit_ToUnit), "To Unit");
    // A drop-down list's accessible name on Linux is its value; the label is its "labelled by" relation.
    EXPECT_EQ(f.PMR_Combo_DataFormat->accessibleName(), "Data Format");
    EXPECT_EQ(f.PMR_Combo_RingTone->accessibleName(), "Ring Tone");
    EXPECT_EQ(f.PMR_Lbl_DataFormat->buddy(), f.PMR_Combo_DataFormat);
    EXPECT_EQ(f.PMR_Lbl_RingTone->buddy(), f.PMR_Combo_RingTone);
    EXPECT_EQ(AccessibleName(f.PMR_Edit_JobNo), "Job No.");
    EXPECT_EQ(AccessibleName(f.PMR_Edit_Channel), "Channel");
    EXPECT_EQ(AccessibleName(f.PMR_Memo_Data), "Data");
    EXPECT_EQ(AccessibleName(f.PMR_Btn_SEND), "SEND");
    EXPECT_EQ(AccessibleName(f.PMR_Btn_CANCEL), "Retry");
    EXPECT_FALSE(AccessibleName(f.PMR_ListBox_RxCmds).isEmpty());
    EXPECT_FALSE(AccessibleName(f.PMR_StrGrid_CmdDefinition).isEmpty());
    EXPECT_EQ(f.PMR_Lbl_ToUnit->buddy(), f.PMR_Edit_ToUnit);
}

TEST_F(PmrWindowTest, NoCaptionIsClippedAndTabOrderFollowsTheForm)
{
    TPMR_Form_Config& f = CreateShown();
    f.PMR_Label_Channel->show();
    f.PMR_Btn_TEST->show();
    EXPECT_THAT(ClippedCaptions(&f), IsEmpty());
    f.PMR_Btn_TEST->hide();
    f.PMR_Label_Channel->hide();

    Pick(f.PMR_Combo_DataFormat, 0);
    f.PMR_Edit_Channel->show();
    QWidget* expected[] = {f.PMR_Combo_DataFormat, f.PMR_Combo_RingTone, f.PMR_Edit_JobNo, f.PMR_Edit_Channel,
                           f.PMR_Memo_Data, f.PMR_Btn_SEND, f.PMR_Btn_CANCEL};
    QWidget* w = f.PMR_Edit_ToUnit;
    for (QWidget* next : expected) {
        w = NextTabStop(w);
        EXPECT_EQ(w, next) << w->objectName().toStdString();
    }
}

} // namespace
