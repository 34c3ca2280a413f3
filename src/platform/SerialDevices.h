#pragma once
// The serial ports of the machine as its port information knows them, and what the
// serial port needs to know about a device node. The application implements it over
// Qt's port information and the system; tests use a fake list.
#include <string>
#include <vector>

struct SerialPortInfo {
    std::string device;       // the node, e.g. /dev/ttyUSB0
    std::string description;  // e.g. "FT232R USB UART"
    std::string manufacturer;
    std::string serialNumber;
    int vendorId = -1;        // USB ids; -1 when not a USB device
    int productId = -1;
    std::string byIdPath;     // the stable /dev/serial/by-id/ link to it, or empty
};

class ISerialDevices {
public:
    virtual ~ISerialDevices() = default;
    // Every serial port with hardware behind it, in the order the system lists them.
    virtual std::vector<SerialPortInfo> Ports() const = 0;
    // True for the node of a serial port driver (an on-board UART, a USB adapter), false for
    // pseudo-terminals, consoles and files: only those can lack hardware.
    virtual bool IsSerialPortNode(const std::string& device) const = 0;
    // True when the driver of the open handle reports that no UART answers at its port.
    virtual bool ReportsNoUart(int handle) const = 0;
};

// True when the list has the node (compared with links resolved).
bool ListsDevice(const std::vector<SerialPortInfo>& ports, const std::string& device);
