#include "platform/qt/PortLocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folders QSerialPort tries, in its order.
QStringList LockFolders()
{
    return {QStringLiteral("/var/lock"),         QStringLiteral("/etc/locks"),  QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),   QStringLiteral("/tmp"),        QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

std::string UserName(uid_t uid)
{
    std::vector<char> buffer(static_cast<std::size_t>(std::max(::sysconf(_SC_GETPW_R_SIZE_MAX), 16384L)));
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return entry.pw_name;
    return std::to_string(uid);
}

std::string LocalHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// Alive unless the system says there is no such process; a holder on another host cannot be asked.
bool IsRunning(long long pid)
{
    if (pid <= 0) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::string ProcessName(long long pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return comm.readAll().trimmed().toStdString();
}

} // namespace

std::string PortLockPathFor(const std::string& device)
{
    // As QSerialPort names it: the device's path below /dev/, each '/' made '_'.
    QString name = QString::fromStdString(device);
    if (name.startsWith(QStringLiteral("/dev/"))) name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString file = QStringLiteral("/LCK..") + name;
    for (const QString& folder : LockFolders()) {
        const QFileInfo info(folder);
        if (!info.isReadable()) continue;
        if (QFileInfo::exists(folder + file) || info.isWritable()) return (folder + file).toStdString();
    }
    return {};
}

std::optional<PortLock> FindPortLock(const std::string& device)
{
    const std::string path = PortLockPathFor(device);
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    PortLock lock;
    lock.path = path;
    lock.owner = UserName(st.st_uid);

    // QLockFile writes the pid, the program and the host a line each; older serial programs
    // write the pid alone, or the pid and their name on one line.
    QFile file(QString::fromStdString(path));
    QStringList lines;
    if (file.open(QIODevice::ReadOnly)) lines = QString::fromLocal8Bit(file.read(4096)).split(QLatin1Char('\n'));
    const QStringList first = lines.value(0).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool isNumber = false;
    const long long pid = first.value(0).toLongLong(&isNumber);
    if (isNumber && pid > 0) lock.pid = pid;
    const QString program = lines.size() > 1 ? lines.value(1).trimmed() : first.value(1);
    const QString host = lines.value(2).trimmed();

    const bool elsewhere = !host.isEmpty() && host.toStdString() != LocalHostName();
    lock.holderAlive = elsewhere || IsRunning(lock.pid);
    lock.program = lock.holderAlive && !elsewhere ? ProcessName(lock.pid) : std::string();
    if (lock.program.empty()) lock.program = program.toStdString();
    return lock;
}

std::string CurrentUserName() { return UserName(::geteuid()); }
