#include "platform/SerialPort.h"

#include <cctype>
#include <string_view>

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

// A path as a shell takes it in a command the operator may copy.
std::string ShellWord(const std::string& path)
{
    bool plain = !path.empty();
    for (char c : path)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("/._-+").find(c) == std::string_view::npos)
            plain = false;
    if (plain) return path;
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// "process 812 (kvterm) of the user root", as much as the lock file tells.
std::string LockHolder(const PortLock& lock)
{
    std::string holder = lock.pid > 0 ? "process " + std::to_string(lock.pid) : std::string("a program");
    if (!lock.program.empty()) holder += " (" + lock.program + ")";
    if (lock.owner.empty()) return holder;
    if (lock.pid <= 0 && lock.program.empty()) return "the user " + lock.owner;
    return holder + " of the user " + lock.owner;
}

std::string HeldText(const PortFault& f)
{
    const std::string port = Com(f) + " (" + f.device + ") is held by another program";
    if (f.lock) return port + ": its lock file " + f.lock->path + " belongs to " + LockHolder(*f.lock) + ".";
    if (!f.reason.empty()) return port + " (" + f.reason + ").";
    return port + ".";
}

std::string StaleLockText(const PortFault& f)
{
    const PortLock lock = f.lock.value_or(PortLock{});
    // Only the file's owner (or root) may remove it from the shared lock folder.
    const bool ours = !f.user.empty() && f.user == lock.owner;
    return Com(f) + " (" + f.device + ") is locked by a program that has ended.\n\n"
           "    Its lock file " + lock.path + " was left by " + LockHolder(lock) + ".\n"
           "    Remove it, then press Start again:\n"
           "    " + (ours ? "rm " : "sudo rm ") + ShellWord(lock.path);
}

} // namespace

std::string PortLostText(const std::string& label)
{
    return label + " was lost: the device hung up or was unplugged. Press Start when it is back.";
}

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
    case PortFaultKind::HeldByOther:
        return HeldText(f);
    case PortFaultKind::StaleLock:
        return StaleLockText(f);
    case PortFaultKind::Other:
        break;
    }
    return Com(f) + " (" + f.device + ") could not be opened: " + f.reason;
}
