#pragma once
// The serial port as the link layer sees it: a COM number, an open state and
// one-byte reads and writes, and two events the serial module binds. The application
// implements it over a real device; tests use a loopback double.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

// Why a device could not be opened, or opened but cannot reach a radio.
enum class PortFaultKind {
    Other,            // the system's reason is all there is to say
    PermissionDenied, // the user may not read and write the device node
    NoHardware,       // a serial port's node with no UART or adapter behind it
    HeldByOther,      // another program holds the device: its live lock file, or it has the device to itself
    StaleLock,        // a lock file left by a program that has ended, which this user may not remove
};

// The lock file that serial programs leave beside a device they hold, as its writer left it.
struct PortLock {
    std::string path;
    long long pid = 0;     // the holder's process; 0 when the file names none
    std::string program;   // the holder's name, when known
    std::string owner;     // the user the file belongs to (a number when the user has no name)
    bool holderAlive = true; // false only when the process is known to have ended
};

// What the platform found out about a failed open; the core words it.
struct PortFault {
    PortFaultKind kind = PortFaultKind::Other;
    int comNumber = 0;
    std::string device; // the node opened, links resolved
    std::string reason; // the system's own words (Other)
    // PermissionDenied, read from the node and the user database:
    std::string user;
    std::string group;               // the node's owning group; empty when it has no name
    bool groupMayReadWrite = false;  // the node's mode lets its group read and write
    bool memberNotInSession = false; // the database lists the user in the group, this session lacks it
    // HeldByOther and StaleLock: the lock file, when there is one (user: who is told).
    std::optional<PortLock> lock;
};

// The operator's text for a fault; for Other "COM<n> (<device>) could not be opened: <reason>".
std::string PortFaultText(const PortFault& fault);
// The operator's text when an open port goes away; label is "COM<n> (<device>)".
std::string PortLostText(const std::string& label);

// Opening a device that another program holds (a lock file, busy, exclusive mode). Start
// answers it with its own fixed text; elsewhere the text says who holds the device.
class EAlreadyOpen : public std::runtime_error {
public:
    explicit EAlreadyOpen(const std::string& text) : std::runtime_error(text) {}
    explicit EAlreadyOpen(PortFault f) : std::runtime_error(PortFaultText(f)), fault(std::move(f)) {}
    PortFault fault;
};

// Any other failure to open; the text names the COM port and the device, and says what
// is wrong and what to do.
class EPortError : public std::runtime_error {
public:
    explicit EPortError(const std::string& text) : std::runtime_error(text) {}
    explicit EPortError(PortFault f) : std::runtime_error(PortFaultText(f)), fault(std::move(f)) {}
    PortFault fault;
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
    // Writes what PutChar has queued to the device now, not when the handler returns.
    // A port that writes at once has nothing to do.
    virtual void Flush() {}

    // Events, on the UI thread. Data available: the count of newly arrived bytes, each
    // byte announced once. Lost: an open device went away; the port is closed by then
    // and the text names the port and the cause.
    virtual void SetDataAvailableHandler(std::function<void(int count)> handler) = 0;
    virtual void SetLostHandler(std::function<void(const std::string& text)> handler) = 0;
};
