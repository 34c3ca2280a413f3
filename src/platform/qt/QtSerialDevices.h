#pragma once
// ISerialDevices over Qt's port information, /dev/serial/by-id and the kernel's own
// view of a node (sysfs, TIOCGSERIAL); and what the node and the user database say
// about a node the user may not open.
#include "platform/SerialDevices.h"
#include "platform/SerialPort.h"

class QtSerialDevices final : public ISerialDevices {
public:
    std::vector<SerialPortInfo> Ports() const override;
    bool IsSerialPortNode(const std::string& device) const override;
    bool ReportsNoUart(int handle) const override;

    // The one the application's ports use unless told otherwise.
    static const QtSerialDevices& System();
};

// False only when the system refuses this user read and write access to the node.
bool MayReadWrite(const std::string& device);
// Fills the user, group and membership fields of a permission fault for the node.
void DescribeAccess(const std::string& device, PortFault& fault);
