#pragma once
// ISerialPort over the Win32 communications API: COM n is the system's own \\.\COMn, opened
// for overlapped I/O at 19200 baud, 8N1, no flow control, DTR and RTS asserted, 4096-byte
// driver buffers. Reads complete on the UI thread through a QWinEventNotifier on the read's
// event; writes are queued and handed to the driver from the event loop or at Flush.
#include "platform/SerialDevices.h"
#include "platform/SerialPort.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QWinEventNotifier>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

class WinSerialPort final : public QObject, public ISerialPort {
    Q_OBJECT
public:
    explicit WinSerialPort(QObject* parent = nullptr);
    ~WinSerialPort() override;

    void SetComNumber(int comNumber) override { comNumber_ = comNumber; }
    int ComNumber() const override { return comNumber_; }
    // Recorded only: a lost device is never reopened behind the caller's back.
    void SetAutoOpen(bool on) override { autoOpen_ = on; }
    bool AutoOpen() const { return autoOpen_; }
    void SetOpen(bool open) override;
    bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE && !losing_; }
    // A byte the data-available callback announced; 0 if none is waiting.
    std::uint8_t GetChar() override;
    // Queued and written from the event loop, or at Flush; dropped while the port is closed.
    void PutChar(std::uint8_t b) override;
    // Hands the queued bytes to the driver before returning.
    void Flush() override;

    // The device COM n stands for: \\.\COMn, which also reaches COM10 and above.
    static QString DevicePathFor(int comNumber);
    QString DevicePath() const { return devicePath_; }
    void SetDevices(const ISerialDevices& devices) { devices_ = &devices; }

    void SetDataAvailableHandler(std::function<void(int count)> handler) override
    {
        onDataAvailable = std::move(handler);
    }
    void SetLostHandler(std::function<void(const std::string& text)> handler) override { onLost = std::move(handler); }

    std::function<void(int count)> onDataAvailable;
    std::function<void(const std::string& text)> onLost;

    // Closes and reports the port when the driver no longer answers for its handle (an
    // unplugged USB adapter). Runs every DEVICE_CHECK_MS while the port is open.
    void CheckDevice();
    static constexpr int DEVICE_CHECK_MS = 250;

    // A read completes this long after the last byte of a burst; at 19200 baud a byte takes
    // 0.52 ms, so a frame's bytes arrive together and a pause ends the read.
    static constexpr DWORD READ_INTERVAL_MS = 5;
    // Bytes per read: at most what 0.13 s of a continuous stream brings.
    static constexpr std::size_t READ_CHUNK = 256;
    // The longest a write may wait for the driver: the longest frame takes 0.27 s on the line.
    static constexpr DWORD WRITE_WAIT_MS = 3000;

private:
    void Open();
    void Close();
    void StartRead();
    void ReadCompleted();
    void Announce();
    void WriteQueued();
    void Lose();
    QString PortLabel() const;
    [[noreturn]] void FailOpen(DWORD error);

    const ISerialDevices* devices_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    OVERLAPPED read_{};
    OVERLAPPED write_{};
    QWinEventNotifier readDone_;
    bool readPending_ = false;
    std::array<std::uint8_t, READ_CHUNK> chunk_{};
    // Bytes received and not yet taken by GetChar, from head_ on.
    std::vector<std::uint8_t> received_;
    std::size_t head_ = 0;
    // Bytes announced through onDataAvailable and not yet read; each byte is announced once,
    // also while a handler runs a nested event loop (a message box) and more arrive.
    std::size_t announced_ = 0;
    bool announcing_ = false;
    std::vector<std::uint8_t> queued_;
    QTimer writeSoon_;
    QTimer deviceCheck_;
    int comNumber_ = 1;
    bool autoOpen_ = false;
    bool losing_ = false;
    QString devicePath_;
};
