#pragma once
// The whole kvterm program in this process: the real entry point's body (RunKvterm) with its
// windows, Qt serial port, timers and desktop operator, run in a working directory of the
// test's choosing. Message boxes are recorded and dismissed as they appear.
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct ShownBox {
    int icon = 0; // QMessageBox::Icon
    std::string text;
};

struct SessionSettings {
    int mode = 0;     // 0 Trunk, 1 PMR
    int protocol = 0; // 0 MAP27, 1 SUP
    int debug = 1;
};

// Writes a settings file SU47316.dat for COM1 with these settings into dir.
void WriteSettingsFile(const std::filesystem::path& dir, const SessionSettings& settings);

class KvtermSession {
public:
    explicit KvtermSession(std::filesystem::path dir) : dir_(std::move(dir)) {}
    // Resets every module to process-start state, enters dir, runs the program and calls body
    // from its event loop once the windows exist and the terminal of the mode is in front;
    // the program ends when body returns.
    void Run(const std::function<void()>& body);

    std::vector<ShownBox> boxes;

private:
    std::filesystem::path dir_;
};

// Clicks a button by its object and lets the event loop deliver the click.
class QAbstractButton;
void Click(QAbstractButton* button);

// Saves a picture of the widget; returns false when it could not be written.
class QWidget;
bool SaveScreenshot(QWidget* widget, const std::filesystem::path& file);
