#include "platform/qt/QtSerialPort.h"

#include "platform/ComPorts.h"
#include "platform/Operator.h"
#include "platform/qt/Latin1.h"
#include "platform/qt/PortLocks.h"
#include "platform/qt/QtSerialDevices.h"

#include <QAbstractEventDispatcher>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <termios.h>
#include <unistd.h>

QtSerialPort::QtSerialPort(QObject* parent) : QObject(parent), devices_(&QtSerialDevices::System())
{
    connect(&port_, &QSerialPort::readyRead, this, &QtSerialPort::HandleReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPort::HandleError);
    deviceCheck_.setInterval(DEVICE_CHECK_MS);
    connect(&deviceCheck_, &QTimer::timeout, this, &QtSerialPort::CheckDevice);
}

void QtSerialPort::WriteOnTheNextPass()
{
    // Bytes put without a Flush are written once control is back in the event loop: as it
    // next looks for work, whether it may wait for more or not. A timer started for each
    // frame would cost more than the write itself.
    if (writeLaterHooked_) return;
    QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(thread());
    if (!loop) return;
    writeLaterHooked_ = true;
    auto flushQueued = [this] {
        if (queued_ > 0) Flush();
    };
    connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, flushQueued);
    connect(loop, &QAbstractEventDispatcher::awake, this, flushQueued);
}

QtSerialPort::~QtSerialPort() { Close(); }

QString QtSerialPort::DevicePathFor(int comNumber) { return DevicePathFor(comNumber, std::filesystem::current_path()); }

QString QtSerialPort::DevicePathFor(int comNumber, const std::filesystem::path& folder)
{
    return QString::fromStdString(ResolveComPort(comNumber, folder).device);
}

PortFault QtSerialPort::Fault(PortFaultKind kind, const QString& reason) const
{
    PortFault fault;
    fault.kind = kind;
    fault.comNumber = comNumber_;
    fault.device = devicePath_.toStdString();
    fault.reason = reason.toStdString();
    return fault;
}

// A device that refused a user who may open it is held: by a program whose lock file is there,
// or one that has it to itself. A lock whose holder has ended is what stands in the way.
void QtSerialPort::ThrowHeld(const QString& reason) const
{
    PortFault fault = Fault(PortFaultKind::HeldByOther, reason);
    fault.lock = FindPortLock(fault.device);
    fault.user = CurrentUserName();
    if (fault.lock && !fault.lock->holderAlive) {
        fault.kind = PortFaultKind::StaleLock;
        throw EPortError(fault);
    }
    throw EAlreadyOpen(fault);
}

QString QtSerialPort::PortLabel() const
{
    return QStringLiteral("COM%1 (%2)").arg(comNumber_).arg(devicePath_);
}

void QtSerialPort::SetOpen(bool open)
{
    if (open)
        Open();
    else
        Close();
}

void QtSerialPort::Open()
{
    if (port_.isOpen()) {
        if (!losing_) return;
        Close(); // a loss not yet finished: start over on a fresh handle
    }
    if (!fixedDevice_.isEmpty())
        devicePath_ = fixedDevice_;
    else
        devicePath_ = comFolder_.empty() ? DevicePathFor(comNumber_) : DevicePathFor(comNumber_, comFolder_);
    // An absolute path: a bare name would be looked up under /dev.
    port_.setPortName(devicePath_);
    port_.setBaudRate(QSerialPort::Baud19200);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.setReadBufferSize(4096);

    // Asked before opening: the port information opens a UART to list it, which our own
    // exclusive handle would refuse.
    const std::string device = devicePath_.toStdString();
    const bool serialNode = devices_->IsSerialPortNode(device);
    const bool listed = serialNode && ListsDevice(devices_->Ports(), device);

    opening_ = true;
    const bool opened = port_.open(QIODevice::ReadWrite);
    if (!opened) {
        opening_ = false;
        const QSerialPort::SerialPortError error = port_.error();
        const QString reason = port_.errorString();
        port_.clearError();
        // Qt reports a refused node, a busy one and a lock file alike.
        if (error == QSerialPort::PermissionError && !MayReadWrite(device)) {
            PortFault fault = Fault(PortFaultKind::PermissionDenied, reason);
            DescribeAccess(device, fault);
            throw EPortError(fault);
        }
        if (error == QSerialPort::PermissionError) ThrowHeld(reason);
        throw EPortError(Fault(PortFaultKind::Other, reason));
    }
    if (serialNode && (!listed || devices_->ReportsNoUart(static_cast<int>(port_.handle())))) {
        // It opens, but nothing is there to reach a radio through.
        opening_ = false;
        port_.close();
        port_.clearError();
        throw EPortError(Fault(PortFaultKind::NoHardware, {}));
    }
    // A pseudo-terminal has no modem lines and refuses these; the line works without them.
    port_.setDataTerminalReady(true);
    port_.setRequestToSend(true);
    // Bytes that waited in the driver before the open belong to no frame of ours.
    port_.clear(QSerialPort::Input);
    port_.clearError();
    opening_ = false;
    announced_ = 0;
    deviceCheck_.start();
}

void QtSerialPort::Close()
{
    queued_ = 0;
    losing_ = false;
    announced_ = 0;
    deviceCheck_.stop();
    if (port_.isOpen()) port_.close();
    port_.clearError();
}

std::uint8_t QtSerialPort::GetChar()
{
    char c = 0;
    if (!IsOpen() || !port_.getChar(&c)) return 0;
    if (announced_ > 0) --announced_;
    return static_cast<std::uint8_t>(c);
}

void QtSerialPort::PutChar(std::uint8_t b)
{
    if (!IsOpen()) return;
    // Bytes still waiting for the device go first; behind them, this one waits as well.
    if (queued_ == queue_.size() || port_.bytesToWrite() > 0) {
        HandQueueToPort();
        port_.putChar(static_cast<char>(b));
        return;
    }
    queue_[queued_++] = static_cast<char>(b);
    if (queued_ == 1) WriteOnTheNextPass();
}

void QtSerialPort::Flush()
{
    if (!IsOpen()) return;
    if (queued_ > 0 && port_.bytesToWrite() == 0) {
        // Straight to the device: through QSerialPort, every write would have the event
        // loop watch the device until it is writable and then stop watching, two changes
        // that each wake the loop once more.
        ssize_t written;
        do
            written = ::write(port_.handle(), queue_.data(), queued_);
        while (written < 0 && errno == EINTR);
        if (written > 0) {
            std::memmove(queue_.data(), queue_.data() + written, queued_ - static_cast<std::size_t>(written));
            queued_ -= static_cast<std::size_t>(written);
        }
        // What the device did not take follows from the event loop once it is writable.
        if (queued_ > 0) HandQueueToPort();
        // A failed write is QSerialPort's to report, with its own error, as it always was.
        if (written < 0) port_.flush();
        return;
    }
    HandQueueToPort();
    port_.flush();
}

// The queued bytes go on through QSerialPort, written from the event loop.
void QtSerialPort::HandQueueToPort()
{
    if (queued_ == 0) return;
    port_.write(queue_.data(), static_cast<qint64>(queued_));
    queued_ = 0;
}

void QtSerialPort::HandleReadyRead()
{
    if (!IsOpen()) return;
    if (port_.bytesAvailable() == 0) {
        // Data announced and none there: the device may have hung up.
        CheckDevice();
        return;
    }
    // QSerialPort does not emit readyRead again while a handler of it is still running
    // (a message box's nested loop), so bytes that came meanwhile are announced here.
    qint64 fresh;
    while (IsOpen() && (fresh = port_.bytesAvailable() - announced_) > 0) {
        announced_ += fresh;
        if (onDataAvailable) RunHandler([&] { onDataAvailable(static_cast<int>(fresh)); });
        else break;
    }
}

void QtSerialPort::HandleError(QSerialPort::SerialPortError error)
{
    // clearError() itself reports NoError; answering that with clearError() would recurse.
    if (opening_ || !IsOpen() || error == QSerialPort::NoError) return;
    switch (error) {
    case QSerialPort::UnsupportedOperationError: // modem lines on a pseudo-terminal
    case QSerialPort::TimeoutError:
        break;
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        // A hung-up device reports a read error with a misleading text and stays
        // "open"; left open, its notifier would fire without pause.
        Lose();
        return;
    default:
        CheckDevice();
        if (!IsOpen()) return;
        break;
    }
    port_.clearError();
}

void QtSerialPort::CheckDevice()
{
    if (IsOpen() && !DeviceAlive()) Lose();
}

bool QtSerialPort::DeviceAlive() const
{
    termios attributes;
    return port_.handle() >= 0 && ::tcgetattr(port_.handle(), &attributes) == 0;
}

void QtSerialPort::Lose()
{
    if (!IsOpen()) return;
    // From now on the port counts as closed. The handle is closed, and the loss
    // reported, once control is back in the event loop: outside QSerialPort's own
    // notification code, and with the port closed before anyone is told.
    losing_ = true;
    const std::string text = PortLostText(ToLatin1(PortLabel()));
    QTimer::singleShot(0, this, [this, text] {
        if (!losing_) return; // closed or reopened meanwhile
        Close();
        if (onLost) RunHandler([&] { onLost(text); });
    });
}
