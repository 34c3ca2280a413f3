#include "platform/SerialDevices.h"

#include <filesystem>
#include <system_error>

namespace {

std::string Resolved(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? path : real.string();
}

} // namespace

bool ListsDevice(const std::vector<SerialPortInfo>& ports, const std::string& device)
{
    const std::string wanted = Resolved(device);
    for (const SerialPortInfo& p : ports)
        if (Resolved(p.device) == wanted) return true;
    return false;
}
