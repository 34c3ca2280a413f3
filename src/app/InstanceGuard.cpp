// The single-instance guard on POSIX systems: a lock file, since they have no named mutex.
#include "app/Program.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

TInstanceGuard::TInstanceGuard() : lock_(LockPath())
{
    // Only a dead owner makes the lock stale, never its age: a kvterm may run for weeks.
    lock_.setStaleLockTime(0);
}

QString TInstanceGuard::LockPath()
{
    return LockPathFor(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

QString TInstanceGuard::LockPathFor(const QString& runtimeDir)
{
    if (!runtimeDir.isEmpty()) return QDir(runtimeDir).absoluteFilePath(QStringLiteral("KVTERM_47316.lock"));
    return QDir(QDir::tempPath())
        .absoluteFilePath(QStringLiteral("KVTERM_47316-%1.lock").arg(static_cast<qulonglong>(::getuid())));
}

bool TInstanceGuard::TryAcquire()
{
    return lock_.tryLock(0);
}
