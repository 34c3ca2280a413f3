#include "platform/win/WinSerialDevices.h"

#include "platform/win/WinText.h"

#include <algorithm>
#include <cwctype>

#include <windows.h>
#include <devguid.h>
#include <setupapi.h>

namespace {

std::string RegistryText(HKEY key, const wchar_t* value)
{
    wchar_t buffer[512];
    DWORD size = sizeof buffer - sizeof buffer[0];
    DWORD type = 0;
    if (::RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    buffer[size / sizeof buffer[0]] = L'\0';
    return Utf8FromWide(buffer);
}

std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property)
{
    wchar_t buffer[512];
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(buffer),
                                             sizeof buffer - sizeof buffer[0], nullptr))
        return {};
    buffer[511] = L'\0';
    return Utf8FromWide(buffer); // a multi-string's first entry
}

// "USB\VID_0403&PID_6001\A50285BI": the ids, and the serial number as the last part of a USB id.
void ReadUsbIds(const std::string& instance, SerialPortInfo& p)
{
    std::string upper = instance;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto vid = upper.find("VID_");
    const auto pid = upper.find("PID_");
    if (vid == std::string::npos || pid == std::string::npos) return;
    try {
        p.vendorId = std::stoi(upper.substr(vid + 4, 4), nullptr, 16);
        p.productId = std::stoi(upper.substr(pid + 4, 4), nullptr, 16);
    } catch (const std::exception&) {
        p.vendorId = p.productId = -1;
        return;
    }
    const auto last = instance.rfind('\\');
    // Windows makes up an instance with '&' in it for an adapter that has no serial number.
    if (upper.rfind("USB\\", 0) == 0 && last != std::string::npos && instance.find('&', last) == std::string::npos)
        p.serialNumber = instance.substr(last + 1);
}

void AddSetupApiPorts(std::vector<SerialPortInfo>& ports)
{
    HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        const std::string portName = RegistryText(key, L"PortName");
        ::RegCloseKey(key);
        if (ComNumberOf(portName) == 0) continue; // a printer port
        SerialPortInfo p;
        p.device = portName;
        p.description = DeviceProperty(set, device, SPDRP_FRIENDLYNAME);
        if (p.description.empty()) p.description = DeviceProperty(set, device, SPDRP_DEVICEDESC);
        p.manufacturer = DeviceProperty(set, device, SPDRP_MFG);
        wchar_t instance[512];
        if (::SetupDiGetDeviceInstanceIdW(set, &device, instance, 512, nullptr)) ReadUsbIds(Utf8FromWide(instance), p);
        ports.push_back(std::move(p));
    }
    ::SetupDiDestroyDeviceInfoList(set);
}

// Ports a driver offers that SetupAPI did not describe, named by their device object.
void AddDeviceMapPorts(std::vector<SerialPortInfo>& ports)
{
    HKEY key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        wchar_t value[256];
        DWORD nameSize = 255;
        DWORD valueSize = sizeof value - sizeof value[0];
        DWORD type = 0;
        if (::RegEnumValueW(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(value), &valueSize) !=
            ERROR_SUCCESS)
            break;
        if (type != REG_SZ) continue;
        value[valueSize / sizeof value[0]] = L'\0';
        const std::string port = Utf8FromWide(value);
        const int number = ComNumberOf(port);
        if (number == 0) continue;
        const bool known = std::any_of(ports.begin(), ports.end(),
                                       [&](const SerialPortInfo& p) { return ComNumberOf(p.device) == number; });
        if (known) continue;
        SerialPortInfo p;
        p.device = "COM" + std::to_string(number);
        p.description = Utf8FromWide(std::wstring(name, nameSize)); // e.g. \Device\Serial0
        ports.push_back(std::move(p));
    }
    ::RegCloseKey(key);
}

} // namespace

int ComNumberOf(const std::string& name)
{
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (upper.rfind("\\\\.\\", 0) == 0) upper.erase(0, 4);
    if (upper.size() < 4 || upper.rfind("COM", 0) != 0) return 0;
    int n = 0;
    for (std::size_t i = 3; i < upper.size(); ++i) {
        if (upper[i] < '0' || upper[i] > '9' || n > 10000) return 0;
        n = n * 10 + (upper[i] - '0');
    }
    return n;
}

std::vector<SerialPortInfo> WinSerialDevices::Ports() const
{
    std::vector<SerialPortInfo> ports;
    AddSetupApiPorts(ports);
    AddDeviceMapPorts(ports);
    std::stable_sort(ports.begin(), ports.end(),
                     [](const SerialPortInfo& a, const SerialPortInfo& b) { return ComNumberOf(a.device) < ComNumberOf(b.device); });
    return ports;
}

const WinSerialDevices& WinSerialDevices::System()
{
    static const WinSerialDevices devices;
    return devices;
}
