#include "platform/win/WinSerialPort.h"

#include "platform/Operator.h"
#include "platform/qt/Latin1.h"
#include "platform/win/WinSerialDevices.h"
#include "platform/win/WinText.h"

WinSerialPort::WinSerialPort(QObject* parent) : QObject(parent), devices_(&WinSerialDevices::System())
{
    read_.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    write_.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    readDone_.setHandle(read_.hEvent);
    readDone_.setEnabled(false);
    connect(&readDone_, &QWinEventNotifier::activated, this, &WinSerialPort::ReadCompleted);
    received_.reserve(4096);
    writeSoon_.setSingleShot(true);
    writeSoon_.setInterval(0);
    connect(&writeSoon_, &QTimer::timeout, this, &WinSerialPort::WriteQueued);
    deviceCheck_.setInterval(DEVICE_CHECK_MS);
    connect(&deviceCheck_, &QTimer::timeout, this, &WinSerialPort::CheckDevice);
}

WinSerialPort::~WinSerialPort()
{
    Close();
    ::CloseHandle(read_.hEvent);
    ::CloseHandle(write_.hEvent);
}

QString WinSerialPort::DevicePathFor(int comNumber) { return QStringLiteral("\\\\.\\COM%1").arg(comNumber); }

QString WinSerialPort::PortLabel() const { return QStringLiteral("COM%1 (%2)").arg(comNumber_).arg(devicePath_); }

void WinSerialPort::SetOpen(bool open)
{
    if (open)
        Open();
    else
        Close();
}

void WinSerialPort::FailOpen(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: {
        // Windows opens a COM port for one program at a time and refuses the next one so.
        PortFault fault;
        fault.kind = PortFaultKind::HeldByOther;
        fault.comNumber = comNumber_;
        fault.device = ToLatin1(devicePath_);
        fault.reason = SystemErrorText(error);
        throw EAlreadyOpen(fault);
    }
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: {
        PortFault fault;
        fault.comNumber = comNumber_;
        fault.device = ToLatin1(devicePath_);
        fault.reason = "this computer has no COM" + std::to_string(comNumber_) +
                       ". Help > Serial Ports lists its COM ports and says how to give an adapter COM1 to COM4.";
        throw EPortError(fault);
    }
    default: {
        PortFault fault;
        fault.comNumber = comNumber_;
        fault.device = ToLatin1(devicePath_);
        fault.reason = SystemErrorText(error);
        throw EPortError(fault);
    }
    }
}

void WinSerialPort::Open()
{
    if (handle_ != INVALID_HANDLE_VALUE) {
        if (!losing_) return;
        Close(); // a loss not yet finished: start over on a fresh handle
    }
    devicePath_ = DevicePathFor(comNumber_);
    const std::wstring path = devicePath_.toStdWString();
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) FailOpen(::GetLastError());

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    bool ok = ::GetCommState(h, &dcb) != 0;
    if (ok) {
        dcb.BaudRate = CBR_19200;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        ok = ::SetCommState(h, &dcb) != 0;
    }
    // A read waits for its first byte, then ends at the first pause; a write may take as long
    // as its bytes need on the line, and a second more.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = READ_INTERVAL_MS;
    timeouts.WriteTotalTimeoutMultiplier = 1;
    timeouts.WriteTotalTimeoutConstant = 1000;
    ok = ok && ::SetCommTimeouts(h, &timeouts) && ::SetupComm(h, 4096, 4096);
    if (!ok) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(h);
        FailOpen(error);
    }
    // Bytes that waited in the driver before the open belong to no frame of ours.
    ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    handle_ = h;
    losing_ = false;
    received_.clear();
    head_ = 0;
    announced_ = 0;
    queued_.clear();
    StartRead();
    deviceCheck_.start();
}

void WinSerialPort::Close()
{
    losing_ = false;
    deviceCheck_.stop();
    writeSoon_.stop();
    readDone_.setEnabled(false);
    if (handle_ != INVALID_HANDLE_VALUE) {
        // Closing the handle ends the pending read, which then signals its event; its buffer
        // and event are used again only after that. A driver that never ends it (a device
        // gone for good) is given a second.
        if (readPending_) ::CancelIoEx(handle_, &read_);
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        if (readPending_) ::WaitForSingleObject(read_.hEvent, 1000);
    }
    readPending_ = false;
    received_.clear();
    head_ = 0;
    announced_ = 0;
    queued_.clear();
}

void WinSerialPort::StartRead()
{
    if (!IsOpen() || readPending_) return;
    ::ResetEvent(read_.hEvent);
    read_.Offset = read_.OffsetHigh = 0;
    // Completed at once or later, the read signals its event; ReadCompleted takes the bytes.
    if (!::ReadFile(handle_, chunk_.data(), static_cast<DWORD>(chunk_.size()), nullptr, &read_) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        Lose();
        return;
    }
    readPending_ = true;
    readDone_.setEnabled(true);
}

void WinSerialPort::ReadCompleted()
{
    if (!readPending_ || handle_ == INVALID_HANDLE_VALUE) return;
    DWORD n = 0;
    if (!::GetOverlappedResult(handle_, &read_, &n, FALSE)) {
        if (::GetLastError() == ERROR_IO_INCOMPLETE) return;
        readPending_ = false;
        readDone_.setEnabled(false);
        Lose(); // the driver gave up on the device: unplugged, or the far end closed
        return;
    }
    readPending_ = false;
    if (losing_) return;
    received_.insert(received_.end(), chunk_.begin(), chunk_.begin() + n);
    StartRead();
    Announce();
}

void WinSerialPort::Announce()
{
    // A handler's message box runs a nested event loop in which more reads complete; the
    // outer loop here announces what they brought.
    if (announcing_) return;
    announcing_ = true;
    std::size_t fresh;
    while (IsOpen() && (fresh = received_.size() - head_ - announced_) > 0) {
        announced_ += fresh;
        if (onDataAvailable) RunHandler([&] { onDataAvailable(static_cast<int>(fresh)); });
        else break;
    }
    announcing_ = false;
}

std::uint8_t WinSerialPort::GetChar()
{
    if (!IsOpen() || head_ >= received_.size()) return 0;
    const std::uint8_t b = received_[head_++];
    if (announced_ > 0) --announced_;
    if (head_ == received_.size()) {
        received_.clear();
        head_ = 0;
    }
    return b;
}

void WinSerialPort::PutChar(std::uint8_t b)
{
    if (!IsOpen()) return;
    queued_.push_back(b);
    if (!writeSoon_.isActive()) writeSoon_.start();
}

void WinSerialPort::Flush()
{
    writeSoon_.stop();
    WriteQueued();
}

void WinSerialPort::WriteQueued()
{
    if (!IsOpen() || queued_.empty()) return;
    ::ResetEvent(write_.hEvent);
    write_.Offset = write_.OffsetHigh = 0;
    DWORD written = 0;
    const DWORD n = static_cast<DWORD>(queued_.size());
    // Waits for the driver to take the bytes. The write time-outs bound the wait, and so
    // does this, for a driver that ignores them.
    bool ok = ::WriteFile(handle_, queued_.data(), n, nullptr, &write_) || ::GetLastError() == ERROR_IO_PENDING;
    if (ok && ::WaitForSingleObject(write_.hEvent, WRITE_WAIT_MS) != WAIT_OBJECT_0) {
        ::CancelIoEx(handle_, &write_);
        ::WaitForSingleObject(write_.hEvent, 1000);
        ok = false;
    }
    ok = ok && ::GetOverlappedResult(handle_, &write_, &written, FALSE) && written == n;
    queued_.clear();
    if (!ok) Lose();
}

void WinSerialPort::CheckDevice()
{
    if (!IsOpen()) return;
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(handle_, &errors, &status)) Lose();
}

void WinSerialPort::Lose()
{
    if (!IsOpen()) return;
    // Counted as closed from now on; closed, and reported, once control is back in the event
    // loop, so nobody is told while the port's own code is still on the stack.
    losing_ = true;
    const std::string text = PortLostText(ToLatin1(PortLabel()));
    QTimer::singleShot(0, this, [this, text] {
        if (!losing_) return; // closed or reopened meanwhile
        Close();
        if (onLost) RunHandler([&] { onLost(text); });
    });
}
