// File > Record Session...: the item, its save dialog, the status-bar count, the file it
// leaves and what a failing file does.
#include "shell_fixture.h"

#include "RecordingDoubles.h"
#include "capture/Pcapng.h"
#include "link/FrameCodec.h"
#include "shell/RecordSessionWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>


using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Map27Frame(const Bytes& data)
{
    std::uint8_t out[MAP27_MAX_FRAME];
    return Bytes(out, out + BuildMap27Frame(data.data(), data.size(), out));
}

PcapngFile ReadCapture(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    PcapngFile file;
    std::string error;
    EXPECT_TRUE(ReadPcapng(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           static_cast<std::size_t>(bytes.size()), file, error))
        << error;
    return file;
}

} // namespace

class RecordSessionTest : public ShellFixture {
protected:
    TRecordSession& Recording() { return *form->RecordSession; }
    QAction* Item() { return form->RecordSession->RecordSession1; }
    QLabel* Label() { return form->RecordSession->MF_Label_Recording; }
    QString InWorkDir(const char* name) const { return QDir(workDir.path()).absoluteFilePath(QString::fromLatin1(name)); }

    // The operator picks path in the dialog.
    void Choose(const QString& path)
    {
        op.saveAnswer = path.toStdString();
        Item()->trigger();
    }

    LocalZone utc{"UTC"}; // so the proposed name is known
    InstalledWallClock wallClock{clock};
};

TEST_F(RecordSessionTest, FileMenuOffersTheCheckableItemAboveExitAndTheStatusBarShowsNothingYet)
{
    Create();
    QStringList items;
    for (QAction* a : form->File1->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("&Record Session..."), QStringLiteral("-"), QStringLiteral("E&xit")}));
    EXPECT_TRUE(Item()->isCheckable());
    EXPECT_FALSE(Item()->isChecked());
    EXPECT_EQ(Item()->statusTip(), QStringLiteral("Record every frame to and from the radio in a pcapng file."));
    EXPECT_TRUE(Label()->isHidden());
}

TEST_F(RecordSessionTest, DialogProposesADatedNameInTheWorkingDirectoryAndCancelRecordsNothing)
{
    Create();
    clock.Advance(3'723'000); // 10:02:03
    Choose(QString());
    ASSERT_EQ(op.saveDialogs.size(), 1u);
    EXPECT_EQ(op.saveDialogs[0].title, "Record Session");
    EXPECT_EQ(op.saveDialogs[0].proposed, InWorkDir("kvterm-20261222-100203.pcapng").toStdString());
    EXPECT_EQ(op.saveDialogs[0].filter, "pcapng captures (*.pcapng)");
    EXPECT_FALSE(Item()->isChecked());
    EXPECT_FALSE(Recording().Recorder().Recording());
    EXPECT_TRUE(Label()->isHidden());
    EXPECT_TRUE(QDir(workDir.path()).entryList({QStringLiteral("*.pcapng")}).isEmpty());
}

TEST_F(RecordSessionTest, RecordingCountsFramesInTheStatusBarBesideTheHintsAndUncheckingStopsIt)
{
    Create();
    const QString path = InWorkDir("bench.pcapng");
    Choose(path);
    EXPECT_TRUE(Item()->isChecked());
    EXPECT_FALSE(Label()->isHidden());
    EXPECT_EQ(Label()->text(), QStringLiteral("Recording bench.pcapng: 0 frames"));

    form->SpeedButton2Click();
    clock.Advance(10); // the first LR
    EXPECT_EQ(Label()->text(), QStringLiteral("Recording bench.pcapng: 1 frame"));
    port.Deliver(Map27Frame({0x01, 0x0E, 0x01, 0x01})); // in, and an LR out
    EXPECT_EQ(Label()->text(), QStringLiteral("Recording bench.pcapng: 3 frames"));
    // A hint still takes the status bar's message area.
    form->Exit1->showStatusText(form->MainMenu1);
    EXPECT_EQ(form->MF_StatusBar->currentMessage(), QStringLiteral("Exit the program."));
    EXPECT_FALSE(Label()->isHidden());

    Item()->trigger(); // unchecks
    EXPECT_FALSE(Item()->isChecked());
    EXPECT_FALSE(Recording().Recorder().Recording());
    EXPECT_TRUE(Label()->isHidden());
    clock.Advance(500); // another LR, not recorded
    const PcapngFile file = ReadCapture(path);
    // The recording's context first, on its own interface; then the three frames.
    ASSERT_EQ(file.interfaces.size(), 2u);
    EXPECT_EQ(file.interfaces[0].linkType, LINKTYPE_USER3);
    EXPECT_EQ(file.interfaces[1].name, "COM1");
    EXPECT_EQ(file.interfaces[1].linkType, LINKTYPE_USER0);
    ASSERT_EQ(file.packets.size(), 4u);
    EXPECT_EQ(file.packets[0].interfaceId, 0u);
    EXPECT_EQ(file.packets[2].data, Map27Frame({0x01, 0x0E, 0x01, 0x01}));
    EXPECT_EQ(file.packets[2].flags, EPB_FLAG_INBOUND);
    EXPECT_EQ(file.packets[3].flags, EPB_FLAG_OUTBOUND);
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(RecordSessionTest, FileThatCannotBeCreatedIsRefusedInABoxAndTheItemStaysUnchecked)
{
    Create();
    const QString path = InWorkDir("missing/a.pcapng");
    Choose(path);
    EXPECT_FALSE(Item()->isChecked());
    EXPECT_TRUE(Label()->isHidden());
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, "Cannot record the session to\n" + path.toStdString() +
                                                          "\n\nNo such file or directory."}));
}

TEST_F(RecordSessionTest, FullDiskStopsTheRecordingWithOneBoxShownAfterTheLinkStepAndTheLinkGoesOn)
{
    InstalledFileSystem files;
    Create();
    Choose(QStringLiteral("full.pcapng"));
    ASSERT_TRUE(Item()->isChecked());
    form->SpeedButton2Click();
    files.spaceLeft = 0;
    clock.Advance(10); // the LR leaves; its record does not fit
    EXPECT_EQ(port.TakeWritten(), Map27Frame({0x01, 0x0E, 0x01, 0x01}));
    EXPECT_FALSE(Item()->isChecked());
    EXPECT_TRUE(Label()->isHidden());
    EXPECT_THAT(op.boxes, IsEmpty()); // not inside the timer's link step
    QCoreApplication::processEvents();
    const std::string stopped = "Recording stopped: writing to\nfull.pcapng\nfailed (No space left on device).\n\n"
                                "The frames recorded before are kept. The link to the radio goes on.";
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, stopped}));
    clock.Advance(500);
    EXPECT_EQ(port.TakeWritten(), Map27Frame({0x01, 0x0E, 0x01, 0x01}));
    QCoreApplication::processEvents();
    EXPECT_EQ(op.boxes.size(), 1u);
}
