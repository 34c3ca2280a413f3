#include "platform/SerialPort.h"

namespace {

std::string Com(const PortFault& f) { return "COM" + std::to_string(f.comNumber); }

// What to do about a node the user may not open, by what the node and the user database say.
std::string PermissionRemedy(const PortFault& f)
{
    const std::string user = f.user.empty() ? std::string("$USER") : f.user;
    if (f.group.empty() || !f.groupMayReadWrite)
        return "    " + Com(f) + " is " + f.device + ", which gives you no read and write access.\n"
               "    Ask the administrator for access to it.";
    const std::string where = "    " + Com(f) + " is " + f.device + ", which belongs to the group " + f.group + ".\n";
    if (f.memberNotInSession)
        return where + "    " + user + " was added to that group after this session began:\n"
                       "    log out and log in again.";
    return where + "    Add your user to that group and log in again:\n"
                   "    sudo adduser " + user + " " + f.group;
}

} // namespace

std::string PortFaultText(const PortFault& f)
{
    switch (f.kind) {
    case PortFaultKind::PermissionDenied:
        return "No permission to open " + Com(f) + ".\n\n" + PermissionRemedy(f);
    case PortFaultKind::NoHardware:
        return "No serial hardware behind " + Com(f) + ".\n\n"
               "    " + Com(f) + " is " + f.device + ", a serial port with no device behind it.\n"
               "    Link " + Com(f) + " to your serial adapter in Help > Serial Ports,\n"
               "    or in the folder kvterm was started in: ln -s /dev/ttyUSB0 " + Com(f);
    case PortFaultKind::Other:
        break;
    }
    return Com(f) + " (" + f.device + ") could not be opened: " + f.reason;
}
