#pragma once
// ISerialDevices over SetupAPI's Ports class (friendly name, maker, USB ids and serial
// number of each COM port) and the registry's HARDWARE\DEVICEMAP\SERIALCOMM, which lists
// every COM port a driver offers, also those SetupAPI does not describe.
#include "platform/SerialDevices.h"

class WinSerialDevices final : public ISerialDevices {
public:
    // COM ports by number; device is "COM<n>".
    std::vector<SerialPortInfo> Ports() const override;
    // A COM port's driver answers for its handle; there are no nodes without hardware here.
    bool IsSerialPortNode(const std::string&) const override { return false; }
    bool ReportsNoUart(int) const override { return false; }

    static const WinSerialDevices& System();
};

// "COM3" from "COM3", "\\.\COM3" or "USB Serial Port (COM3)"'s port name; 0 when none.
int ComNumberOf(const std::string& name);
