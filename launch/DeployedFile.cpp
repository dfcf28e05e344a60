#include "DeployedFile.h"

#include <QFile>

// Windows: a copy out of the bundle carries the read-only attribute, which
// already lets the program start; setPermissions only toggles that attribute,
// so any set with a write flag clears it and makes the file deletable.
//
// POSIX: a copy out of the bundle comes out 0444, which no process can
// execute, so it is given read and execute permission for everyone and still
// no write permission. Removability needs the owner's write bit only: the
// deployed program must never become writable for group or others, because
// it is started again when its removal fails.

void DeployedFile::copyFromBundle(const QString &bundlePath, const QString &target)
{
    if (!QFile::copy(bundlePath, target))
        return;
#ifndef Q_OS_WIN
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadUser | QFileDevice::ExeUser
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther);
#endif
}

void DeployedFile::makeRemovable(const QString &path)
{
#ifdef Q_OS_WIN
    QFile::setPermissions(path, QFileDevice::ReadOther | QFileDevice::WriteOther);
#else
    const QFileDevice::Permissions kept = QFile::permissions(path)
        & ~(QFileDevice::WriteGroup | QFileDevice::WriteOther);
    QFile::setPermissions(path, kept | QFileDevice::WriteOwner | QFileDevice::WriteUser);
#endif
}
