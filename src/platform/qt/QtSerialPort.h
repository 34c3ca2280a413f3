#pragma once
// ISerialPort over QSerialPort: 19200 baud, 8N1, no flow control, DTR and RTS
// asserted, a 4096-byte receive buffer. COM n is the file COM<n> in the working
// directory when there is one (usually a symbolic link to a USB adapter or a
// pseudo-terminal), otherwise /dev/ttyS<n-1>.
#include "platform/SerialDevices.h"
#include "platform/SerialPort.h"

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

class QtSerialPort final : public QObject, public ISerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject* parent = nullptr);
    ~QtSerialPort() override;

    void SetComNumber(int comNumber) override { comNumber_ = comNumber; }
    int ComNumber() const override { return comNumber_; }
    // Recorded only: a closed port is never opened behind the caller's back, so a
    // lost device is not reopened from a timer tick.
    void SetAutoOpen(bool on) override { autoOpen_ = on; }
    bool AutoOpen() const { return autoOpen_; }
    void SetOpen(bool open) override;
    bool IsOpen() const override { return port_.isOpen() && !losing_; }
    // A byte the data-available callback announced; 0 if none is waiting.
    std::uint8_t GetChar() override;
    // Queued and written from the event loop, or at Flush; dropped while the port is closed.
    void PutChar(std::uint8_t b) override;
    // Hands the queued bytes to the device without waiting for the event loop.
    void Flush() override;

    // The device COM n stands for, resolved in the current working directory, or in folder.
    static QString DevicePathFor(int comNumber);
    static QString DevicePathFor(int comNumber, const std::filesystem::path& folder);
    // Where COM n is looked for from the next open on; empty (the default) is the working
    // directory at each open.
    void SetComFolder(std::filesystem::path folder) { comFolder_ = std::move(folder); }
    // A device that every COM number opens instead, from the next open on; empty for none.
    void SetFixedDevice(QString device) { fixedDevice_ = std::move(device); }
    // The device of the last open attempt.
    QString DevicePath() const { return devicePath_; }
    // Where the port learns whether a node is a serial port with hardware behind it.
    void SetDevices(const ISerialDevices& devices) { devices_ = &devices; }

    void SetDataAvailableHandler(std::function<void(int count)> handler) override
    {
        onDataAvailable = std::move(handler);
    }
    void SetLostHandler(std::function<void(const std::string& text)> handler) override { onLost = std::move(handler); }

    // Called on the UI thread with the number of newly arrived bytes.
    std::function<void(int count)> onDataAvailable;
    // Closes and reports the port if its device has gone (its handle no longer
    // answers tcgetattr). Runs every DEVICE_CHECK_MS while the port is open, so a
    // loss is found even when QSerialPort reports nothing for it.
    void CheckDevice();
    static constexpr int DEVICE_CHECK_MS = 250;

    // Called once when an open device goes away (unplugged adapter, emulator gone);
    // the port is already closed by then and may be opened again later.
    std::function<void(const std::string& text)> onLost;

private:
    void Open();
    void Close();
    void HandleReadyRead();
    void HandleError(QSerialPort::SerialPortError error);
    bool DeviceAlive() const;
    void Lose();
    void HandQueueToPort();
    void WriteOnTheNextPass();
    QString PortLabel() const;
    PortFault Fault(PortFaultKind kind, const QString& reason) const;
    [[noreturn]] void ThrowHeld(const QString& reason) const;

    QSerialPort port_;
    const ISerialDevices* devices_;
    QTimer deviceCheck_;
    int comNumber_ = 1;
    bool autoOpen_ = false;
    bool opening_ = false;
    bool losing_ = false; // lost; the handle closes on the next pass of the event loop
    QString devicePath_;
    std::filesystem::path comFolder_;
    QString fixedDevice_;
    // Bytes announced through onDataAvailable and not yet read. Received bytes keep
    // arriving while a handler runs a nested event loop (a message box); only bytes
    // beyond these are announced, so each byte is announced exactly once.
    qint64 announced_ = 0;
    // Bytes put since the last Flush while QSerialPort had none of ours waiting: Flush
    // writes them to the device itself. Beyond the queue (room for the longest frame, 7 +
    // 2 x 255 bytes), or behind bytes the device has not taken yet, they go through
    // QSerialPort.
    std::array<char, 1024> queue_{};
    std::size_t queued_ = 0;
    bool writeLaterHooked_ = false; // the event loop writes what a Flush left queued
};
