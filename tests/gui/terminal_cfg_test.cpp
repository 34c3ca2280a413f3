// The DTE Interface window driven as the operator drives it.
#include "terminal_support.h"

#include "trunk/CFG_FormWindow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include "platform/qt/LineListBox.h"
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolTip>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class CfgWindowTest : public TerminalWindowTest<TCFG_Form_Config, &CFG_Form_Config> {
protected:
    void InstallTerminalViews(ViewSet& views) override
    {
        views.trunkRxList = form->RxListView();
        views.trunkGrid = form->GridView();
        views.npdButton = form->NpdButtonView();
    }

    // A radio with two-digit unit numbers: prefix 12, individual base 0x0200, highest ident 0x0300.
    static void RadioReady()
    {
        RadioParameters.OwnPrefix = 12;
        RadioParameters.IndividualBaseHigh = 0x02;
        RadioParameters.IndividualBaseLow = 0x00;
        RadioParameters.HighestIdent = 0x0300;
        LinkLampOn = 1;
        RadioLampOn = 1;
    }

    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    void ChooseDataType(int item)
    {
        QAbstractButton* button = form->CFG_RadioGrp_DataTypeButtons->button(item);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    void ClickLine(int row) { ClickListRow(form->CFG_ListBox_RxCmds, row); }
};

TEST_F(CfgWindowTest, CreationSetsCaptionFieldsAndCommandList)
{
    TCFG_Form_Config& f = Create();
    EXPECT_EQ(f.windowTitle(), "DTE Interface");
    EXPECT_EQ(f.size(), QSize(628, 371));
    EXPECT_EQ(f.CFG_Edit_JobNo->text(), "1");
    EXPECT_EQ(f.CFG_Edit_ToUnit->text(), "20");
    EXPECT_EQ(f.DataTypeIndex(), 1);
    EXPECT_EQ(f.CFG_Btn_SetupModem->text(), "Setup NPD Call");
    ASSERT_EQ(f.CFG_ComboBox_TxCommand->count(), TX_COMMAND_COUNT);
    EXPECT_EQ(f.CFG_ComboBox_TxCommand->itemText(0), "Send Status");
    EXPECT_EQ(f.CFG_ComboBox_TxCommand->itemText(5), "Send Modem Data");
    EXPECT_EQ(f.CFG_ComboBox_TxCommand->itemText(17), "User Defined");
    EXPECT_EQ(f.CFG_ComboBox_TxCommand->currentIndex(), -1);
    EXPECT_EQ(f.CFG_ComboBox_TxCommand->maxVisibleItems(), 14);
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(CfgWindowTest, TheWindowCannotBeClosedAndNamesItselfAtCreation)
{
    CFG_Form_Config = nullptr;
    form = std::make_unique<TCFG_Form_Config>();
    EXPECT_EQ(CFG_Form_Config, form.get());
    QMdiSubWindow* sub = host.Add(form.get());
    EXPECT_FALSE(sub->close());
    EXPECT_TRUE(form->isVisible());
    form.reset();
    EXPECT_EQ(CFG_Form_Config, nullptr);
}

TEST_F(CfgWindowTest, CreationShowsOnlyTheSdmFields)
{
    TCFG_Form_Config& f = CreateShown();
    EXPECT_TRUE(f.CFG_Memo_SendMsg->isVisible());
    EXPECT_TRUE(f.CFG_Btn_Send->isVisible());
    EXPECT_TRUE(f.CFG_Btn_Cancel->isVisible());
    EXPECT_FALSE(f.CFG_Btn_SetupModem->isVisible());
    EXPECT_FALSE(f.CFG_Lbl_StatusNumber->isVisible());
    EXPECT_FALSE(f.CFG_Edit_StatusNumber->isVisible());
    EXPECT_FALSE(f.CFG_GrpBox_Transmit->isVisible());
    EXPECT_FALSE(f.CFG_Btn_OpCondition->isVisible());
    EXPECT_FALSE(f.CFG_Btn_Disconnect->isVisible());
}

struct StoredAddress {
    int prefix, ident;
    const char* prefixText;
    const char* identText;
};

class CfgStoredAddressTest : public CfgWindowTest, public ::testing::WithParamInterface<StoredAddress> {};

TEST_P(CfgStoredAddressTest, CommandPanelShowsStoredPrefixAndIdentOnlyWhenBothSet)
{
    const StoredAddress& p = GetParam();
    SettingsRecord.TrunkPrefix = p.prefix;
    SettingsRecord.TrunkIdent = p.ident;
    TCFG_Form_Config& f = Create();
    EXPECT_EQ(f.CFG_Edit_Prefix->text(), p.prefixText);
    EXPECT_EQ(f.CFG_Edit_Ident->text(), p.identText);
    // An untouched empty field runs no change handler: the stored numbers stand.
    EXPECT_EQ(SettingsRecord.TrunkPrefix, p.prefix);
    EXPECT_EQ(SettingsRecord.TrunkIdent, p.ident);
    EXPECT_EQ(f.CFG_Edit_JobNo->text(), "1");
    EXPECT_EQ(f.CFG_Edit_ToUnit->text(), "20");
}

INSTANTIATE_TEST_SUITE_P(Stored, CfgStoredAddressTest,
                         ::testing::Values(StoredAddress{5, 0, "", ""}, StoredAddress{0, 300, "", ""},
                                           StoredAddress{0, 0, "", ""}, StoredAddress{5, 300, "5", "300"}));

TEST_F(CfgWindowTest, TypingPrefixAndIdentStoresThemAtOnce)
{
    TCFG_Form_Config& f = Create();
    f.CFG_GrpBox_Transmit->show(); // no operation shows the command panel; hidden, it takes no typing
    QTest::keyClicks(f.CFG_Edit_Prefix, "17");
    QTest::keyClicks(f.CFG_Edit_Ident, "300");
    EXPECT_EQ(SettingsRecord.TrunkPrefix, 17);
    EXPECT_EQ(SettingsRecord.TrunkIdent, 300);
    f.CFG_Edit_Ident->clear();
    EXPECT_EQ(SettingsRecord.TrunkIdent, 0);
}

TEST_F(CfgWindowTest, DebugOffAtCreationHidesTheGrid)
{
    DebugMode = 0;
    TCFG_Form_Config& f = CreateShown();
    EXPECT_FALSE(f.CFG_StrGrid_CmdDefinition->isVisible());
    EXPECT_EQ(f.CFG_ListBox_RxCmds->height(), 237);
    EXPECT_EQ(f.CFG_Button_Clear->y(), 280);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->height(), 66);
}

TEST_F(CfgWindowTest, DebugOnAtCreationSplitsTheDesignHeight)
{
    DebugMode = 1;
    TCFG_Form_Config& f = Create();
    EXPECT_EQ(f.CFG_Panel2->height(), 371);
    EXPECT_EQ(f.CFG_ListBox_RxCmds->height(), 129);
    EXPECT_EQ(f.CFG_Button_Clear->y(), 185);
    EXPECT_EQ(f.CFG_Button_Clear->x(), f.CFG_Panel2->width() / 2 - 40);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->height(), 156);
    EXPECT_FALSE(f.CFG_StrGrid_CmdDefinition->isHidden());
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->columnWidth(0), 50);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->columnWidth(1), 320);
    // The list sits under the heading, the grid on the panel's bottom edge, both full width.
    EXPECT_EQ(f.CFG_ListBox_RxCmds->y(), f.CFG_Panel_Heading->geometry().bottom() + 1);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->geometry().bottom(), f.CFG_Panel2->height() - 2);
    EXPECT_EQ(f.CFG_ListBox_RxCmds->width(), f.CFG_Panel2->width() - 2);
}

TEST_F(CfgWindowTest, ApplyDebugLayoutOnAFourHundredPixelPanel)
{
    TCFG_Form_Config& f = CreateShown();
    f.resize(628, 400);
    ASSERT_EQ(f.CFG_Panel2->height(), 400);
    f.ApplyDebugLayout(true);
    EXPECT_EQ(f.CFG_ListBox_RxCmds->height(), 143);
    EXPECT_EQ(f.CFG_Button_Clear->y(), 200);
    EXPECT_EQ(f.CFG_Button_Clear->x(), f.CFG_Panel2->width() / 2 - 40);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->height(), 170);
    EXPECT_TRUE(f.CFG_StrGrid_CmdDefinition->isVisible());

    f.CFG_StrGrid_CmdDefinition->setColumnWidth(1, 99);
    f.ApplyDebugLayout(false);
    EXPECT_EQ(f.CFG_ListBox_RxCmds->height(), 237);
    EXPECT_EQ(f.CFG_Button_Clear->y(), 280);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->height(), 66);
    EXPECT_FALSE(f.CFG_StrGrid_CmdDefinition->isVisible());
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->columnWidth(0), 50);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->columnWidth(1), 320);
}

TEST_F(CfgWindowTest, ResizeKeepsClearCentredAndGridOnTheBottom)
{
    DebugMode = 1;
    TCFG_Form_Config& f = CreateShown();
    f.resize(839, 500);
    EXPECT_EQ(f.CFG_Panel2->width(), 600);
    EXPECT_EQ(f.CFG_Button_Clear->x(), 600 / 2 - 20);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->geometry().bottom(), 500 - 2);
    EXPECT_EQ(f.CFG_ListBox_RxCmds->width(), 598);
    EXPECT_EQ(f.CFG_Panel1->width(), 239);
}

struct DataTypeFields {
    int item;
    bool status, memo, setupModem;
};

class CfgDataTypeTest : public CfgWindowTest, public ::testing::WithParamInterface<DataTypeFields> {};

TEST_P(CfgDataTypeTest, ChoosingADataTypeShowsItsFieldsAndKeepsTexts)
{
    const DataTypeFields& p = GetParam();
    TCFG_Form_Config& f = CreateShown();
    QTest::keyClicks(f.CFG_Memo_SendMsg, "KEEP ME");
    ChooseDataType(p.item);
    EXPECT_EQ(f.DataTypeIndex(), p.item);
    EXPECT_EQ(f.CFG_Lbl_StatusNumber->isVisible(), p.status);
    EXPECT_EQ(f.CFG_Edit_StatusNumber->isVisible(), p.status);
    EXPECT_EQ(f.CFG_Memo_SendMsg->isVisible(), p.memo);
    EXPECT_EQ(f.CFG_Btn_SetupModem->isVisible(), p.setupModem);
    EXPECT_EQ(f.CFG_Memo_SendMsg->toPlainText(), "KEEP ME");
}

INSTANTIATE_TEST_SUITE_P(Items, CfgDataTypeTest,
                         ::testing::Values(DataTypeFields{0, true, false, false}, DataTypeFields{1, false, true, false},
                                           DataTypeFields{2, false, true, false}, DataTypeFields{3, false, true, true}));

TEST_F(CfgWindowTest, ReceiveListKeepsTheLatestTwoHundredWithTheLastSelected)
{
    TCFG_Form_Config& f = Create();
    for (int i = 1; i <= 201; ++i) AddTrunkRxLine("line " + std::to_string(i));
    TLineListBox* list = f.CFG_ListBox_RxCmds;
    ASSERT_EQ(list->LineCount(), MAX_RX_LINES);
    EXPECT_EQ(list->LineText(0), "line 2");
    EXPECT_EQ(list->LineText(199), "line 201");
    EXPECT_EQ(list->CurrentRow(), 199);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(199, {}));
    EXPECT_TRUE(list->uniformItemSizes());
}

TEST_F(CfgWindowTest, ReceiveListShowsLatin1Texts)
{
    TCFG_Form_Config& f = Create();
    AddTrunkRxLine("Caf\xE9");
    EXPECT_EQ(f.CFG_ListBox_RxCmds->LineText(0), QString::fromUtf8("Caf\u00e9"));
}

constexpr const char* NUMBERING_INFORMATION = "B1 05 0C 35 0C 1E 0C 80 8D 7A 0E 00 05 0D 7A ";

TEST_F(CfgWindowTest, AddingALineDoesNotRedecodeIt)
{
    DebugMode = 1;
    Create();
    AddTrunkRxLine(NUMBERING_INFORMATION);
    EXPECT_EQ(RadioParameters.OwnPrefix, 0);
    EXPECT_EQ(RadioLampOn, 0);
}

TEST_F(CfgWindowTest, DroppingASelectedOldestLineDecodesNothing)
{
    DebugMode = 1;
    TCFG_Form_Config& f = CreateShown();
    AddTrunkRxLine("80 01 00 2A ");
    AddTrunkRxLine(NUMBERING_INFORMATION);
    for (int i = 2; i < MAX_RX_LINES; ++i) AddTrunkRxLine("80 01 00 2A ");
    // The operator selects the first line (debug briefly off, so the selection itself decodes nothing).
    DebugMode = 0;
    f.CFG_ListBox_RxCmds->setCurrentIndex(f.CFG_ListBox_RxCmds->model()->index(0, 0));
    DebugMode = 1;
    ASSERT_EQ(f.CFG_ListBox_RxCmds->CurrentRow(), 0);

    // The 201st line takes the selected first one away; the line that moves up is not decoded.
    AddTrunkRxLine("LAST");
    EXPECT_EQ(RadioParameters.OwnPrefix, 0);
    EXPECT_EQ(RadioLampOn, 0);
    ASSERT_EQ(f.CFG_ListBox_RxCmds->LineCount(), MAX_RX_LINES);
    EXPECT_EQ(f.CFG_ListBox_RxCmds->LineText(0), QString::fromLatin1(NUMBERING_INFORMATION));
    EXPECT_EQ(f.CFG_ListBox_RxCmds->LineText(MAX_RX_LINES - 1), "LAST");
    EXPECT_EQ(f.CFG_ListBox_RxCmds->CurrentRow(), MAX_RX_LINES - 1);
}

TEST_F(CfgWindowTest, ClickingANumberingInformationLineDecodesItAgain)
{
    DebugMode = 1;
    TCFG_Form_Config& f = CreateShown();
    AddTrunkRxLine("80 01 00 2A ");
    AddTrunkRxLine(NUMBERING_INFORMATION);
    ClickLine(1);
    EXPECT_EQ(RadioParameters.OwnPrefix, 5);
    EXPECT_EQ(RadioParameters.IndividualBaseHigh, 12);
    EXPECT_EQ(RadioParameters.IndividualBaseLow, 30);
    EXPECT_EQ(RadioParameters.HighestGroup, 3584);
    EXPECT_EQ(RadioLampOn, 1);
    QTableWidget* grid = f.CFG_StrGrid_CmdDefinition;
    EXPECT_EQ(grid->item(0, 0)->text(), "B1");
    EXPECT_EQ(grid->item(14, 0)->text(), "7A");
    EXPECT_EQ(grid->item(15, 0)->text(), " ");
    EXPECT_EQ(grid->item(47, 1)->text(), " ");
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 0);
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(CfgWindowTest, ClickingALineWithDebugOffChangesNothing)
{
    DebugMode = 0;
    TCFG_Form_Config& f = CreateShown();
    AddTrunkRxLine("80 01 00 2A ");
    AddTrunkRxLine(NUMBERING_INFORMATION);
    ClickLine(1);
    EXPECT_EQ(RadioParameters.OwnPrefix, 0);
    EXPECT_EQ(RadioLampOn, 0);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->item(0, 0)->text(), "");
    EXPECT_EQ(f.CFG_ListBox_RxCmds->LineCount(), 2);
}

TEST_F(CfgWindowTest, ALineLongerThanFortyTwoBytesIsDecodedWhole)
{
    DebugMode = 1;
    TCFG_Form_Config& f = CreateShown();
    // An unknown type of 60 bytes: 180 characters of hex.
    std::string line = "7F ";
    for (int i = 1; i < 60; ++i) line += "00 ";
    AddTrunkRxLine(line);
    ClickLine(0);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->item(0, 0)->text(), "7F");
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->item(0, 1)->text(), "Unkown Command");
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(CfgWindowTest, ArrowKeySelectionDecodesTheLine)
{
    DebugMode = 1;
    TCFG_Form_Config& f = CreateShown();
    AddTrunkRxLine(NUMBERING_INFORMATION);
    AddTrunkRxLine("80 01 00 2A ");
    f.CFG_ListBox_RxCmds->setFocus();
    QTest::keyClick(f.CFG_ListBox_RxCmds, Qt::Key_Up);
    EXPECT_EQ(RadioParameters.OwnPrefix, 5);
}

TEST_F(CfgWindowTest, ClearEmptiesTheListButKeepsTheGrid)
{
    DebugMode = 1;
    TCFG_Form_Config& f = CreateShown();
    AddTrunkRxLine(NUMBERING_INFORMATION);
    ClickLine(0);
    QTest::mouseClick(f.CFG_Button_Clear, Qt::LeftButton);
    EXPECT_EQ(f.CFG_ListBox_RxCmds->LineCount(), 0);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->item(0, 0)->text(), "B1");
}

TEST_F(CfgWindowTest, SendOfAnSdmQueuesTheMessageAndCountsUpTheJob)
{
    RadioReady();
    TCFG_Form_Config& f = CreateShown();
    Type(f.CFG_Edit_JobNo, "7");
    Type(f.CFG_Edit_ToUnit, "25");
    QTest::keyClicks(f.CFG_Memo_SendMsg, "HELLO");
    QTest::mouseClick(f.CFG_Btn_Send, Qt::LeftButton);
    EXPECT_THAT(TakeQueued(),
                ElementsAre(Cat(Bytes{16, 0x81, 0x0C, 0x02, 0x05, 0x00, 0xB7}, Text("7    HELLO"))));
    EXPECT_EQ(f.CFG_Edit_JobNo->text(), "8");
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(CfgWindowTest, EntriesTakeAsManyCharactersAsTheFormAllowsTyping)
{
    TCFG_Form_Config& f = CreateShown();
    Type(f.CFG_Edit_JobNo, "1234567");
    Type(f.CFG_Edit_ToUnit, "98765");
    QTest::mouseClick(f.CFG_RadioGrp_DataTypeButtons->button(0), Qt::LeftButton); // Status shows its number
    Type(f.CFG_Edit_StatusNumber, "123");
    EXPECT_EQ(f.CFG_Edit_JobNo->text(), "12345");
    EXPECT_EQ(f.CFG_Edit_ToUnit->text(), "987");
    EXPECT_EQ(f.CFG_Edit_StatusNumber->text(), "12");
}

TEST_F(CfgWindowTest, JobNoCountsPastTheWidthOfItsEntryAndTheJobFieldTakesItsFirstFive)
{
    RadioReady();
    TCFG_Form_Config& f = CreateShown();
    Type(f.CFG_Edit_JobNo, "99999");
    Type(f.CFG_Edit_ToUnit, "25");
    QTest::keyClicks(f.CFG_Memo_SendMsg, "HI");
    QTest::mouseClick(f.CFG_Btn_Send, Qt::LeftButton);
    EXPECT_EQ(f.CFG_Edit_JobNo->text(), "100000");
    QTest::mouseClick(f.CFG_Btn_Send, Qt::LeftButton);
    EXPECT_EQ(f.CFG_Edit_JobNo->text(), "100001");
    EXPECT_THAT(TakeQueued(), ElementsAre(Cat(Bytes{13, 0x81, 0x0C, 0x02, 0x05, 0x00, 0xB7}, Text("99999HI")),
                                          Cat(Bytes{13, 0x81, 0x0C, 0x02, 0x05, 0x00, 0xB7}, Text("10000HI"))));
}

TEST_F(CfgWindowTest, SendOfAStatusSendsSevenBytesWhateverTheMessageField)
{
    RadioReady();
    TCFG_Form_Config& f = CreateShown();
    QTest::keyClicks(f.CFG_Memo_SendMsg, "IGNORED");
    ChooseDataType(0);
    QTest::keyClicks(f.CFG_Edit_StatusNumber, "5");
    QTest::mouseClick(f.CFG_Btn_Send, Qt::LeftButton);
    EXPECT_THAT(TakeQueued(), ElementsAre(Bytes{6, 0x80, 0x0C, 0x02, 0x00, 0x00, 5}));
    EXPECT_EQ(f.CFG_Edit_JobNo->text(), "2");
}

TEST_F(CfgWindowTest, SendWithoutTheRadioLampBeepsAndRefuses)
{
    RadioReady();
    RadioLampOn = 0;
    TCFG_Form_Config& f = CreateShown();
    QTest::mouseClick(f.CFG_Btn_Send, Qt::LeftButton);
    EXPECT_EQ(op.beeps, 1);
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, PLEASE_INITIALISE}));
    EXPECT_THAT(TakeQueued(), IsEmpty());
    EXPECT_EQ(f.CFG_Edit_JobNo->text(), "1");
}

TEST_F(CfgWindowTest, ToUnitThatIsNotANumberEndsTheSendInTheErrorDisplay)
{
    RadioReady();
    TCFG_Form_Config& f = CreateShown();
    Type(f.CFG_Edit_ToUnit, "2x");
    QTest::mouseClick(f.CFG_Btn_Send, Qt::LeftButton);
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Exception, "'2x' is not a valid integer value"}));
    EXPECT_THAT(TakeQueued(), IsEmpty());
}

TEST_F(CfgWindowTest, JobNoThatIsNotANumberFailsAfterTheMessageWentOut)
{
    RadioReady();
    TCFG_Form_Config& f = CreateShown();
    Type(f.CFG_Edit_JobNo, "AB");
    QTest::keyClicks(f.CFG_Memo_SendMsg, "X");
    QTest::mouseClick(f.CFG_Btn_Send, Qt::LeftButton);
    EXPECT_THAT(TakeQueued(), ElementsAre(Cat(Bytes{12, 0x81, 0x0C, 0x02, 0x00, 0x00, 0xB7}, Text("AB   X"))));
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Exception, "'AB' is not a valid integer value"}));
    EXPECT_EQ(f.CFG_Edit_JobNo->text(), "AB");
}

TEST_F(CfgWindowTest, ClearDownCaptionSendsTheDisconnectWithoutChecks)
{
    TCFG_Form_Config& f = CreateShown();
    ChooseDataType(3);
    SetNpdButtonCaption("CLEAR DOWN");
    EXPECT_EQ(f.CFG_Btn_SetupModem->text(), "CLEAR DOWN");
    EXPECT_EQ(NpdButtonCaption(), "CLEAR DOWN");
    f.CFG_Edit_ToUnit->clear();
    QTest::mouseClick(f.CFG_Btn_SetupModem, Qt::LeftButton);
    EXPECT_THAT(TakeQueued(), ElementsAre(Bytes{5, 0x86, 0, 0, 0, 7}));
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(CfgWindowTest, SetupNpdCallQueuesTheSetupToTheToUnit)
{
    RadioReady();
    TCFG_Form_Config& f = CreateShown();
    ChooseDataType(3);
    Type(f.CFG_Edit_ToUnit, "25");
    QTest::mouseClick(f.CFG_Btn_SetupModem, Qt::LeftButton);
    EXPECT_THAT(TakeQueued(), ElementsAre(Bytes{6, 0xA4, 0x0C, 0x02, 0x05, 0x00, 0x18}));
}

TEST_F(CfgWindowTest, CancelTakesItsCauseFromTheSelectedDataType)
{
    RadioParameters.OwnPrefix = 3;
    RadioParameters.IndividualBaseHigh = 0x01;
    RadioParameters.IndividualBaseLow = 0x10;
    TCFG_Form_Config& f = CreateShown();
    Type(f.CFG_Edit_ToUnit, "25");
    QTest::mouseClick(f.CFG_Btn_Cancel, Qt::LeftButton);
    ChooseDataType(3);
    QTest::mouseClick(f.CFG_Btn_Cancel, Qt::LeftButton);
    EXPECT_THAT(TakeQueued(), ElementsAre(Bytes{5, 0xA6, 3, 0x01, 0x15, 0x08}, Bytes{5, 0xA6, 3, 0x01, 0x15, 0x0C}));
}

TEST_F(CfgWindowTest, CommandPanelSendsTheChosenRowAndRemembersItsParameters)
{
    TCFG_Form_Config& f = Create();
    f.CFG_GrpBox_Transmit->show(); // as a form that offered the command panel would
    f.CFG_ComboBox_TxCommand->setCurrentIndex(0);
    emit f.CFG_ComboBox_TxCommand->activated(0);
    EXPECT_EQ(f.CFG_Edit_Data->text(), "00 ");
    QTest::keyClicks(f.CFG_Edit_Prefix, "1");
    QTest::keyClicks(f.CFG_Edit_Ident, "300");
    f.CFG_Edit_Data->setText("00 05");
    QTest::mouseClick(f.CFG_Button_Send, Qt::LeftButton);
    EXPECT_THAT(TakeQueued(), ElementsAre(Bytes{6, 0x80, 0x01, 0x01, 0x2C, 0x00, 0x05}));
    EXPECT_EQ(f.CFG_Edit_Data->text(), "00 05");

    f.CFG_ComboBox_TxCommand->setCurrentIndex(1);
    emit f.CFG_ComboBox_TxCommand->activated(1);
    EXPECT_EQ(f.CFG_Edit_Data->text(), "00 B7 ");
    f.CFG_ComboBox_TxCommand->setCurrentIndex(0);
    emit f.CFG_ComboBox_TxCommand->activated(0);
    EXPECT_EQ(f.CFG_Edit_Data->text(), "00 05");
}

TEST_F(CfgWindowTest, EnterInTheParameterFieldSendsAndUpperCasesIt)
{
    TCFG_Form_Config& f = Create();
    f.CFG_ComboBox_TxCommand->setCurrentIndex(16); // "Radio Test"
    emit f.CFG_ComboBox_TxCommand->activated(16);
    EXPECT_EQ(f.CFG_Edit_Data->text(), " ");
    f.CFG_Edit_Data->setText("a");
    QTest::keyClick(f.CFG_Edit_Data, Qt::Key_Return);
    EXPECT_THAT(TakeQueued(), ElementsAre(Bytes{1, 0x01}));
    EXPECT_EQ(f.CFG_Edit_Data->text(), "A");
}

struct ParameterKey {
    Qt::Key key;
    bool sends;
};

class CfgParameterKeyTest : public CfgWindowTest, public ::testing::WithParamInterface<ParameterKey> {};

// Each character typed in the parameter field reaches CFG_Edit_DataKeyPress; only Enter sends.
TEST_P(CfgParameterKeyTest, OnlyEnterInTheParameterFieldSends)
{
    TCFG_Form_Config& f = Create();
    f.CFG_ComboBox_TxCommand->setCurrentIndex(16); // "Radio Test"
    emit f.CFG_ComboBox_TxCommand->activated(16);
    QTest::keyClick(f.CFG_Edit_Data, GetParam().key);
    if (GetParam().sends)
        EXPECT_THAT(TakeQueued(), ElementsAre(Bytes{1, 0x01}));
    else
        EXPECT_THAT(TakeQueued(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Keys, CfgParameterKeyTest,
                         ::testing::Values(ParameterKey{Qt::Key_Return, true}, ParameterKey{Qt::Key_Enter, true},
                                           ParameterKey{Qt::Key_A, false}, ParameterKey{Qt::Key_Left, false}));

TEST_F(CfgWindowTest, ConditionAndDisconnectButtonsQueueTheirFixedCommands)
{
    TCFG_Form_Config& f = Create();
    // Shown as a form that offered them would; hidden, they take no click.
    f.CFG_Btn_OpCondition->click();
    f.CFG_Btn_Disconnect->click();
    EXPECT_THAT(TakeQueued(), IsEmpty());
    f.CFG_Btn_OpCondition->show();
    f.CFG_Btn_Disconnect->show();
    f.CFG_Edit_Prefix->setText("2");
    f.CFG_Edit_Ident->setText("513");
    f.CFG_Btn_OpCondition->click();
    f.CFG_Btn_Disconnect->click();
    EXPECT_THAT(TakeQueued(), ElementsAre(Bytes{2, 0xB0, 0x03}, Bytes{5, 0x86, 2, 0x02, 0x01, 0x07}));
}

TEST_F(CfgWindowTest, EnterInTheMessageFieldBreaksNoLine)
{
    TCFG_Form_Config& f = CreateShown();
    QTest::keyClicks(f.CFG_Memo_SendMsg, "AB");
    QTest::keyClick(f.CFG_Memo_SendMsg, Qt::Key_Return);
    QTest::keyClick(f.CFG_Memo_SendMsg, Qt::Key_Enter);
    QTest::keyClicks(f.CFG_Memo_SendMsg, "C");
    EXPECT_EQ(f.CFG_Memo_SendMsg->toPlainText(), "ABC");
}

// The pointer leaves a hinted control for the bare panel around it: the panel's hint shows again.
TEST_F(CfgWindowTest, BackOnThePanelFromAHintedControlShowsThePanelsHint)
{
    DebugMode = 0;
    TCFG_Form_Config& f = CreateShown();
    struct Case {
        QWidget* control;
        QFrame* panel;
        QPoint onPanel;
        const char* hint;
    };
    const Case cases[] = {
        {f.CFG_Edit_ToUnit, f.CFG_Panel1, QPoint(10, 200), "Transmit Data Message to another mobile."},
        {f.CFG_Btn_Send, f.CFG_Panel1, QPoint(220, 340), "Transmit Data Message to another mobile."},
        {f.CFG_Button_Clear, f.CFG_Panel2, QPoint(10, 320), "Received Data Messages from the radio."},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.panel->childAt(c.onPanel), nullptr);
        Hover(c.control);
        EXPECT_EQ(host.StatusText(), c.control->statusTip());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(c.control, &leave);
        QMouseEvent move(QEvent::MouseMove, QPointF(c.onPanel), c.panel->mapToGlobal(QPointF(c.onPanel)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(c.panel, &move);
        EXPECT_EQ(host.StatusText(), c.hint) << c.control->objectName().toStdString();
    }

    // A move over a child that tracks no moves reaches the panel as well; that child's hint stays.
    QWidget* const children[] = {f.CFG_Label_ToUnit, f.CFG_RadioGrp_DataTypeButtons->button(2)};
    for (QWidget* child : children) {
        Hover(child);
        const QString shown = host.StatusText();
        ASSERT_FALSE(shown.isEmpty());
        const QPoint onChild = child->mapTo(f.CFG_Panel1, QPoint(2, 2));
        QMouseEvent move(QEvent::MouseMove, QPointF(onChild), f.CFG_Panel1->mapToGlobal(QPointF(onChild)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.CFG_Panel1, &move);
        EXPECT_EQ(host.StatusText(), shown) << child->objectName().toStdString();
    }
}

TEST_F(CfgWindowTest, HintsGoToTheStatusBarAndOnlyTheGridHasATooltip)
{
    DebugMode = 1;
    TCFG_Form_Config& f = CreateShown();
    Hover(f.CFG_Btn_Send);
    EXPECT_EQ(host.StatusText(), "Transmit message to another mobile.");
    Hover(f.CFG_Edit_ToUnit);
    EXPECT_EQ(host.StatusText(),
              "Unit number of Mobile that is receiving this message. (Must be in the same fleet as the calling mobile)");
    // A control without a hint shows its panel's.
    Hover(f.CFG_Label_JobNo);
    EXPECT_EQ(host.StatusText(), "Transmit Data Message to another mobile.");
    Hover(f.CFG_Label_Heading);
    EXPECT_EQ(host.StatusText(), "Received Data Messages from the radio.");
    EXPECT_EQ(f.CFG_RadioGrp_DataType->statusTip(), "Specify type of data call to make. ");
    EXPECT_EQ(f.CFG_Edit_StatusNumber->statusTip(), "Status Number.   1 - 30");

    QWidget* cells = f.CFG_StrGrid_CmdDefinition->viewport();
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), cells->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(cells, &help);
    EXPECT_EQ(QToolTip::text(), "Display meaning of each byte in the current received serial message");
    QToolTip::hideText();
    for (QWidget* w : f.findChildren<QWidget*>()) {
        if (w != f.CFG_StrGrid_CmdDefinition && w != f.CFG_StrGrid_CmdDefinition->viewport()) {
            EXPECT_TRUE(w->toolTip().isEmpty()) << w->objectName().toStdString();
        }
    }
}

TEST_F(CfgWindowTest, ControlsAreNamedForAssistiveTechnology)
{
    TCFG_Form_Config& f = CreateShown();
    EXPECT_EQ(AccessibleName(f.CFG_Edit_JobNo), "Job No.");
    EXPECT_EQ(AccessibleName(f.CFG_Edit_ToUnit), "To Unit");
    EXPECT_EQ(AccessibleName(f.CFG_Edit_StatusNumber), "Status Number");
    EXPECT_EQ(AccessibleName(f.CFG_RadioGrp_DataType), "Data Call Type");
    EXPECT_EQ(AccessibleName(f.CFG_Btn_Send), "SEND");
    EXPECT_EQ(AccessibleName(f.CFG_Btn_Cancel), "CANCEL");
    EXPECT_EQ(AccessibleName(f.CFG_Button_Clear), "Clear");
    EXPECT_EQ(AccessibleName(f.CFG_RadioGrp_DataTypeButtons->button(3)), "NPD");
    for (QWidget* w : {static_cast<QWidget*>(f.CFG_Memo_SendMsg), static_cast<QWidget*>(f.CFG_ListBox_RxCmds),
                       static_cast<QWidget*>(f.CFG_StrGrid_CmdDefinition)})
        EXPECT_FALSE(AccessibleName(w).isEmpty()) << w->objectName().toStdString();
    EXPECT_EQ(f.CFG_Label_JobNo->buddy(), f.CFG_Edit_JobNo);
    EXPECT_EQ(f.CFG_Label_ToUnit->buddy(), f.CFG_Edit_ToUnit);
}

TEST_F(CfgWindowTest, LayoutFollowsTheFormDesign)
{
    TCFG_Form_Config& f = CreateShown();
    EXPECT_EQ(f.CFG_Edit_JobNo->geometry(), QRect(72, 24, 41, 21));
    EXPECT_EQ(f.CFG_Edit_ToUnit->geometry(), QRect(160, 24, 41, 21));
    EXPECT_EQ(f.CFG_RadioGrp_DataType->geometry(), QRect(32, 60, 169, 61));
    EXPECT_EQ(f.CFG_Btn_SetupModem->geometry(), QRect(32, 136, 97, 25));
    EXPECT_EQ(f.CFG_Edit_StatusNumber->geometry(), QRect(112, 152, 41, 21));
    EXPECT_EQ(f.CFG_Memo_SendMsg->geometry(), QRect(32, 168, 169, 105));
    EXPECT_EQ(f.CFG_Btn_Send->geometry(), QRect(32, 296, 73, 25));
    EXPECT_EQ(f.CFG_Btn_Cancel->geometry(), QRect(126, 296, 75, 25));
    EXPECT_EQ(f.CFG_Label_JobNo->pos(), QPoint(32, 32));
    EXPECT_EQ(f.CFG_Label_ToUnit->pos(), QPoint(118, 32));
    EXPECT_EQ(f.CFG_Lbl_StatusNumber->pos(), QPoint(32, 160));
    EXPECT_EQ(f.CFG_Panel1->width(), 239);
    EXPECT_EQ(f.CFG_Panel_Heading->height(), 27);
    EXPECT_EQ(f.CFG_Label_Heading->text(), "From Type    Message");
    EXPECT_EQ(f.CFG_Label_Heading->pos(), QPoint(4, 8));
    EXPECT_EQ(f.CFG_Button_Clear->size(), QSize(75, 25));
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->rowCount(), 48);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->columnCount(), 2);
    EXPECT_EQ(f.GridView()->RowCount(), 48);
    // Radio items run down the first column, then the second.
    QAbstractButton* status = f.CFG_RadioGrp_DataTypeButtons->button(0);
    QAbstractButton* sdm = f.CFG_RadioGrp_DataTypeButtons->button(1);
    QAbstractButton* edm = f.CFG_RadioGrp_DataTypeButtons->button(2);
    EXPECT_EQ(status->x(), sdm->x());
    EXPECT_GT(sdm->y(), status->y());
    EXPECT_GT(edm->x(), status->x());
    EXPECT_TRUE(f.CFG_Memo_SendMsg->font().fixedPitch());
    EXPECT_EQ(f.CFG_Memo_SendMsg->font().pointSize(), 12);
    EXPECT_EQ(f.CFG_ListBox_RxCmds->font().pointSize(), 8);
    EXPECT_EQ(f.font().pointSize(), 8);
    AddTrunkRxLine("80 ");
    EXPECT_EQ(f.CFG_ListBox_RxCmds->sizeHintForRow(0), 14);
}

// Every control the form places, left, top (and size where the form gives one) within its parent.
TEST_F(CfgWindowTest, EveryPlacedControlSitsWhereTheFormPutsIt)
{
    TCFG_Form_Config& f = CreateShown();
    struct Placed {
        const char* name;
        QRect at; // a zero size: the label sizes itself to its caption
    };
    const Placed table[] = {
        {"CFG_Label_JobNo", {32, 32, 0, 0}},           {"CFG_Edit_JobNo", {72, 24, 41, 21}},
        {"CFG_Label_ToUnit", {118, 32, 0, 0}},         {"CFG_Edit_ToUnit", {160, 24, 41, 21}},
        {"CFG_RadioGrp_DataType", {32, 60, 169, 61}},  {"CFG_Btn_SetupModem", {32, 136, 97, 25}},
        {"CFG_Lbl_StatusNumber", {32, 160, 0, 0}},     {"CFG_Edit_StatusNumber", {112, 152, 41, 21}},
        {"CFG_Memo_SendMsg", {32, 168, 169, 105}},     {"CFG_Btn_Send", {32, 296, 73, 25}},
        {"CFG_Btn_Cancel", {126, 296, 75, 25}},        {"CFG_GrpBox_Transmit", {264, 16, 129, 113}},
        {"CFG_Btn_OpCondition", {264, 144, 57, 25}},   {"CFG_Btn_Disconnect", {336, 144, 57, 25}},
        {"CFG_Label_TxCommand", {8, 16, 0, 0}},        {"CFG_Label_Prefix", {64, 16, 0, 0}},
        {"_CFG_Label_Ident", {96, 16, 0, 0}},          {"CFG_ComboBox_TxCommand", {8, 32, 33, 21}},
        {"CFG_Edit_Prefix", {48, 32, 25, 21}},         {"CFG_Edit_Ident", {80, 32, 41, 21}},
        {"CFG_Edit_Data", {8, 56, 113, 21}},           {"CFG_Button_Send", {24, 80, 75, 25}},
        {"CFG_Label_Heading", {4, 8, 0, 0}},
    };
    for (const Placed& p : table) {
        QWidget* w = f.findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->pos(), p.at.topLeft()) << p.name;
        if (!p.at.isEmpty()) {
            EXPECT_EQ(w->size(), p.at.size()) << p.name;
        }
    }
    EXPECT_EQ(f.CFG_GrpBox_Transmit->parentWidget(), f.CFG_Panel1);
    EXPECT_EQ(f.CFG_Edit_Data->parentWidget(), f.CFG_GrpBox_Transmit);
    EXPECT_EQ(f.CFG_ComboBox_TxCommand->maxVisibleItems(), 14);
    EXPECT_FALSE(f.CFG_ComboBox_TxCommand->isEditable());
}

TEST_F(CfgWindowTest, NoCaptionIsClipped)
{
    TCFG_Form_Config& f = CreateShown();
    ChooseDataType(0);
    f.CFG_GrpBox_Transmit->show();
    f.CFG_Btn_OpCondition->show();
    f.CFG_Btn_Disconnect->show();
    EXPECT_THAT(ClippedCaptions(&f), IsEmpty());
}

TEST_F(CfgWindowTest, TabOrderFollowsTheForm)
{
    TCFG_Form_Config& f = CreateShown();
    ChooseDataType(3);
    QWidget* expected[] = {f.CFG_Edit_JobNo, f.CFG_Edit_ToUnit, f.CFG_Memo_SendMsg, f.CFG_Btn_Send,
                           f.CFG_Btn_SetupModem, f.CFG_Btn_Cancel};
    QWidget* w = f.CFG_RadioGrp_DataTypeButtons->button(3);
    for (QWidget* next : expected) {
        w = NextTabStop(w);
        EXPECT_EQ(w, next) << w->objectName().toStdString();
    }
}

TEST_F(CfgWindowTest, GridCellsFollowEveryDecodedMessage)
{
    TCFG_Form_Config& f = Create();
    const std::uint8_t first[] = {0x7F, 0x01, 0x02};
    DecodeMap27Message(first, 3);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->item(2, 0)->text(), "02");
    const std::uint8_t second[] = {0x7F};
    DecodeMap27Message(second, 1);
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->item(0, 1)->text(), "Unkown Command");
    EXPECT_EQ(f.CFG_StrGrid_CmdDefinition->item(2, 0)->text(), " ");
}

} // namespace
