#include "platform/qt/QtSerialDevices.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The stable name udev gives a USB adapter, whichever ttyUSB number it gets this time.
QString ByIdPathFor(const QString& device)
{
    const QString real = QFileInfo(device).canonicalFilePath();
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (!real.isEmpty() && link.canonicalFilePath() == real) return link.absoluteFilePath();
    return {};
}

std::string Std(const QString& text) { return text.toStdString(); }

} // namespace

std::vector<SerialPortInfo> QtSerialDevices::Ports() const
{
    std::vector<SerialPortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortInfo p;
        p.device = Std(info.systemLocation());
        p.description = Std(info.description());
        p.manufacturer = Std(info.manufacturer());
        p.serialNumber = Std(info.serialNumber());
        if (info.hasVendorIdentifier()) p.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) p.productId = info.productIdentifier();
        p.byIdPath = Std(ByIdPathFor(info.systemLocation()));
        ports.push_back(std::move(p));
    }
    return ports;
}

bool QtSerialDevices::IsSerialPortNode(const std::string& device) const
{
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    // A tty with a device behind it in sysfs belongs to a port driver; pseudo-terminals
    // and virtual consoles have none.
    return QFileInfo::exists(QStringLiteral("/sys/dev/char/%1:%2/device").arg(major(st.st_rdev)).arg(minor(st.st_rdev)));
}

bool QtSerialDevices::ReportsNoUart(int handle) const
{
    serial_struct info {};
    return handle >= 0 && ::ioctl(handle, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
}

const QtSerialDevices& QtSerialDevices::System()
{
    static const QtSerialDevices devices;
    return devices;
}

bool MayReadWrite(const std::string& device)
{
    if (::faccessat(AT_FDCWD, device.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return true;
    return errno != EACCES && errno != EPERM;
}

namespace {

std::vector<char> EntryBuffer()
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    return std::vector<char>(static_cast<std::size_t>(std::max(size, 16384L)));
}

} // namespace

void DescribeAccess(const std::string& device, PortFault& fault)
{
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return;
    // Adding a user to root's group is no remedy to offer.
    fault.groupMayReadWrite = st.st_gid != 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);

    std::vector<char> buffer = EntryBuffer();
    group g {};
    group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &g, buffer.data(), buffer.size(), &found) == 0 && found) fault.group = g.gr_name;

    passwd pw {};
    passwd* me = nullptr;
    std::vector<char> userBuffer = EntryBuffer();
    if (::getpwuid_r(::geteuid(), &pw, userBuffer.data(), userBuffer.size(), &me) != 0 || !me) return;
    fault.user = pw.pw_name;

    // In the group by the user database, but not in this session's groups: added since login.
    int count = 64;
    std::vector<gid_t> listed(static_cast<std::size_t>(count));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, listed.data(), &count) < 0) {
        listed.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(pw.pw_name, pw.pw_gid, listed.data(), &count) < 0) count = 0;
    }
    listed.resize(static_cast<std::size_t>(count));
    const bool inDatabase = std::find(listed.begin(), listed.end(), st.st_gid) != listed.end();
    std::vector<gid_t> session(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    session.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(session.size()), session.data()), 0)));
    const bool inSession = ::getegid() == st.st_gid || std::find(session.begin(), session.end(), st.st_gid) != session.end();
    fault.memberNotInSession = inDatabase && !inSession;
}
