#pragma once
// The serial port as the link layer sees it: a COM number, an open state and
// one-byte reads and writes, and two events the serial module binds. The application
// implements it over a real device; tests use a loopback double.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// Opening a device that another program holds.
class EAlreadyOpen : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Any other failure to open; the text names the COM port, the device and the OS reason.
class EPortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ISerialPort {
public:
    virtual ~ISerialPort() = default;
    virtual void SetComNumber(int comNumber) = 0;
    virtual int ComNumber() const = 0;
    virtual void SetAutoOpen(bool on) = 0;
    // Opens or closes the device. Opening may throw EAlreadyOpen or EPortError.
    virtual void SetOpen(bool open) = 0;
    virtual bool IsOpen() const = 0;
    // Reads one waiting byte; only called for bytes the data-available event announced.
    virtual std::uint8_t GetChar() = 0;
    virtual void PutChar(std::uint8_t b) = 0;

    // Events, on the UI thread. Data available: the count of newly arrived bytes, each
    // byte announced once. Lost: an open device went away; the port is closed by then
    // and the text names the port and the cause.
    virtual void SetDataAvailableHandler(std::function<void(int count)> handler) = 0;
    virtual void SetLostHandler(std::function<void(const std::string& text)> handler) = 0;
};
