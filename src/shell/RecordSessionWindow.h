#pragma once
// File > Record Session...: while the item is checked the session is recorded into a
// pcapng file chosen in a save dialog. The status bar shows the recording and its frame
// count at its right-hand end, beside the hints, and only while one runs.
#include "capture/SessionRecorder.h"

#include <QObject>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;

class TRecordSession final : public QObject {
    Q_OBJECT
public:
    // Puts the item into menu ahead of before, with a separator between them, and the
    // recording's label into statusBar.
    TRecordSession(QMenu* menu, QAction* before, QStatusBar* statusBar);

    QAction* RecordSession1;
    QLabel* MF_Label_Recording;
    TSessionRecorder& Recorder() { return recorder_; }

    static constexpr const char* DIALOG_TITLE = "Record Session";
    static constexpr const char* DIALOG_FILTER = "pcapng captures (*.pcapng)";
    // "Recording NAME: N frames" ("1 frame").
    static QString RecordingText(const QString& fileName, std::uint64_t frames);

public slots:
    void RecordSession1Click(bool checked);

private:
    void StartRecording();
    void Stopped();
    void ShowCount();

    TSessionRecorder recorder_;
    QString fileName_;
};
