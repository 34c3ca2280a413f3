#pragma once
// Test doubles for the platform interfaces: a loopback serial port, an operator
// that records beeps and boxes, and views that record what the core shows.
#include "platform/Operator.h"
#include "platform/SerialDevices.h"
#include "platform/SerialPort.h"
#include "platform/Views.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class LoopbackPort final : public ISerialPort {
public:
    void SetComNumber(int n) override { comNumber = n; }
    int ComNumber() const override { return comNumber; }
    void SetAutoOpen(bool on) override { autoOpen = on; }
    void SetOpen(bool open) override;
    bool IsOpen() const override { return open_; }
    std::uint8_t GetChar() override;
    void PutChar(std::uint8_t b) override { written.push_back(b); }
    // Where each flush fell: the count of bytes written by then.
    void Flush() override { flushedAt.push_back(written.size()); }
    void SetDataAvailableHandler(std::function<void(int count)> handler) override
    {
        onDataAvailable = std::move(handler);
    }
    void SetLostHandler(std::function<void(const std::string& text)> handler) override { onLost = std::move(handler); }

    // Bytes arrive from the radio: queued, then the data-available event fires once with
    // the count of these new bytes (as the real port does on the UI thread).
    void Deliver(const std::vector<std::uint8_t>& bytes);
    // The device goes away: closed, then the lost event fires, as the real port does.
    void Lose(const std::string& text)
    {
        open_ = false;
        if (onLost) onLost(text);
    }
    // The bytes written since the last call.
    std::vector<std::uint8_t> TakeWritten();

    int comNumber = 0;
    bool autoOpen = false;
    bool failAlreadyOpen = false;      // next open throws EAlreadyOpen
    std::string failOpenReason;        // non-empty: next open throws EPortError
    std::optional<PortFault> failFault; // next open throws this fault (EAlreadyOpen when held, else EPortError)
    int openCount = 0;
    std::deque<std::uint8_t> waiting;
    std::vector<std::uint8_t> written;
    std::function<void(int count)> onDataAvailable;
    std::function<void(const std::string& text)> onLost;
    std::vector<std::size_t> flushedAt;

private:
    bool open_ = false;
};

// A port another program holds (a live lock, or lock none and busy), or locked by one that
// has ended (a lock whose holder is not alive), as the platform reports it to the user alice.
PortFault HeldPortFault(int comNumber, std::optional<PortLock> lock, std::string reason = {});

// A machine whose serial ports are what the test says.
class FakeSerialDevices final : public ISerialDevices {
public:
    std::vector<SerialPortInfo> Ports() const override { return ports; }
    bool IsSerialPortNode(const std::string& device) const override;
    bool ReportsNoUart(int) const override { return noUart; }

    std::vector<SerialPortInfo> ports;
    std::vector<std::string> serialNodes; // nodes that count as serial ports' (links resolved)
    bool noUart = false;
};

struct Box {
    enum Kind { Error, Warning, Info, Exception } kind;
    std::string text;
    bool operator==(const Box&) const = default;
};

class RecordingOperator : public IOperator {
public:
    void Beep() override { ++beeps; }
    void ErrorBox(std::string_view t) override { boxes.push_back({Box::Error, std::string(t)}); }
    void WarningBox(std::string_view t) override { boxes.push_back({Box::Warning, std::string(t)}); }
    void InfoBox(std::string_view t) override { boxes.push_back({Box::Info, std::string(t)}); }
    void ShowException(std::string_view t) override { boxes.push_back({Box::Exception, std::string(t)}); }
    // Keeps what the dialog proposed and answers saveAnswer; an empty answer cancels.
    bool AskSaveFileName(std::string_view title, std::string_view proposed, std::string_view filter,
                         std::string& chosen) override;
    struct SaveDialog {
        std::string title, proposed, filter;
    };
    std::vector<SaveDialog> saveDialogs;
    std::string saveAnswer;
    int beeps = 0;
    std::vector<Box> boxes;
};

class RecordingRxList final : public IRxList {
public:
    void AddLine(std::string_view text) override;
    std::vector<std::string> lines;
};

class RecordingGrid final : public IDefinitionGrid {
public:
    static constexpr int ROWS = 48;
    RecordingGrid();
    int RowCount() const override { return ROWS; }
    void SetCell(int col, int row, std::string_view text) override;
    void SetCurrentCell(int col, int row) override { currentCol = col; currentRow = row; }
    std::array<std::array<std::string, 2>, ROWS> cells;
    int currentCol = -1, currentRow = -1;
};

class RecordingText final : public ITextView {
public:
    explicit RecordingText(std::string initial = {}) : text(std::move(initial)) {}
    void SetText(std::string_view t) override { text = t; ++writes; }
    std::string Text() const override { return text; }
    std::string text;
    int writes = 0;
};

class RecordingLamps final : public ILampView {
public:
    RecordingLamps() { colour.fill(LAMP_WHITE); }
    void SetLampColour(int lamp, std::uint32_t rgb) override;
    std::array<std::uint32_t, 5> colour;
    std::vector<std::pair<int, std::uint32_t>> changes;
};

class RecordingMonitor final : public IMonitorView {
public:
    void AddLine(std::string_view text) override;
    void SetLinkState(std::string_view text) override { linkState = text; }
    std::vector<std::string> lines;
    std::string linkState = "Link Lost";
};

// All recording views at once, installed for the lifetime of the object.
struct RecordingViews {
    RecordingViews();
    ~RecordingViews();
    RecordingRxList trunkRx, pmrRx;
    RecordingGrid trunkGrid, pmrGrid;
    RecordingText callStatus{"Call Progress"};
    RecordingText npdButton{"Setup NPD Call"};
    RecordingLamps lamps;
    RecordingMonitor monitor;
};

// Installs a RecordingOperator for the lifetime of the object.
struct InstalledOperator : RecordingOperator {
    InstalledOperator() { InstallOperator(this); }
    ~InstalledOperator() override { InstallOperator(nullptr); }
};
