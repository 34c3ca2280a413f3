#include "shell/RecordSessionWindow.h"

#include "platform/Operator.h"
#include "platform/WallClock.h"
#include "platform/qt/SystemSerialPort.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QStatusBar>

TRecordSession::TRecordSession(QMenu* menu, QAction* before, QStatusBar* statusBar)
    : QObject(menu),
      recorder_([](int comNumber) { return SystemSerialPort::DevicePathFor(comNumber).toStdString(); })
{
    RecordSession1 = new QAction(QStringLiteral("&Record Session..."), menu);
    RecordSession1->setObjectName(QStringLiteral("RecordSession1"));
    RecordSession1->setCheckable(true);
    RecordSession1->setStatusTip(QStringLiteral("Record every frame to and from the radio in a pcapng file."));
    menu->insertAction(before, RecordSession1);
    menu->insertSeparator(before);

    MF_Label_Recording = new QLabel(statusBar);
    MF_Label_Recording->setObjectName(QStringLiteral("MF_Label_Recording"));
    statusBar->addPermanentWidget(MF_Label_Recording);
    MF_Label_Recording->hide();

    // triggered, not toggled: unchecking the item from here after a failure is no click.
    connect(RecordSession1, &QAction::triggered, this, &TRecordSession::RecordSession1Click);
    recorder_.onRecorded = [this] { ShowCount(); };
    recorder_.onFailed = [this](const std::string& text) {
        Stopped();
        // Reported from inside a link handler: the box waits until that has returned,
        // since its nested event loop would run link steps inside this one.
        const std::string shown = QString::fromStdString(text).toLatin1().toStdString();
        QMetaObject::invokeMethod(
            this, [shown] { RunHandler([&] { Operator().ErrorBox(shown); }); }, Qt::QueuedConnection);
    };
}

QString TRecordSession::RecordingText(const QString& fileName, std::uint64_t frames)
{
    return QStringLiteral("Recording %1: %2 %3")
        .arg(fileName)
        .arg(frames)
        .arg(frames == 1 ? QStringLiteral("frame") : QStringLiteral("frames"));
}

void TRecordSession::RecordSession1Click(bool checked)
{
    RunHandler([this, checked] {
        if (checked) {
            StartRecording();
        } else {
            recorder_.Stop();
            Stopped();
        }
    });
}

void TRecordSession::StartRecording()
{
    // Unchecked until a recording runs: a cancelled dialog or a refused file leaves it so.
    RecordSession1->setChecked(false);
    const QString proposed = QDir::current().absoluteFilePath(
        QString::fromStdString(DefaultRecordingName(WallClock().NowMicroseconds())));
    std::string chosen;
    if (!Operator().AskSaveFileName(DIALOG_TITLE, proposed.toStdString(), DIALOG_FILTER, chosen)) return;
    std::string error;
    if (!recorder_.Start(chosen, error)) {
        Operator().ErrorBox(QString::fromStdString(error).toLatin1().toStdString());
        return;
    }
    fileName_ = QFileInfo(QString::fromStdString(chosen)).fileName();
    RecordSession1->setChecked(true);
    ShowCount();
    MF_Label_Recording->show();
}

void TRecordSession::Stopped()
{
    RecordSession1->setChecked(false);
    MF_Label_Recording->hide();
}

void TRecordSession::ShowCount()
{
    MF_Label_Recording->setText(RecordingText(fileName_, recorder_.FrameCount()));
}
