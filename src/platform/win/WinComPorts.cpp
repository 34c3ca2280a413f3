// COM n on Windows is the system's own COMn: there is no link to follow or make.
#include "platform/ComPorts.h"

#include <windows.h>

ComPortTarget ResolveComPort(int comNumber, const std::filesystem::path&)
{
    ComPortTarget t;
    t.comNumber = comNumber;
    t.device = "COM" + std::to_string(comNumber); // as the port list names it
    // The DOS device COMn exists while a driver offers that port.
    const std::wstring name = L"COM" + std::to_wstring(comNumber);
    wchar_t target[512];
    t.deviceExists = ::QueryDosDeviceW(name.c_str(), target, sizeof target / sizeof target[0]) != 0;
    return t;
}

bool ComPortsAreLinks() { return false; }

LinkResult LinkComPort(int comNumber, const std::string&, const std::filesystem::path&)
{
    return {LinkOutcome::Failed, "COM" + std::to_string(comNumber) +
                                     " is given to an adapter in Device Manager: Ports, the adapter's "
                                     "Properties, Port Settings, Advanced..., COM Port Number."};
}
