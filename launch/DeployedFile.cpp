#include "DeployedFile.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

// Windows: whatever exists at the path is compared by digest. A copy out of
// the bundle carries the read-only attribute, which already lets the program
// start; setPermissions only toggles that attribute, so any set with a write
// flag clears it and makes the file deletable.
//
// POSIX: the name is looked at itself, never followed. Only a regular file or
// a folder is read for its digest; a link, a FIFO, a device or a socket
// would lead the launcher elsewhere or hold the click for good, so it is
// removed unread and the program copied in its place. Removing a name needs
// write permission on its folder, not on the file, so nothing's mode is
// changed for a removal, and no mode is ever changed through a link: a
// deployed copy is the launcher's own file with a single name. It is made
// 0555, readable and startable by everyone and writable by no one, because a
// copy out of the bundle comes out 0444, which no process can execute.

#ifndef Q_OS_WIN
namespace {

constexpr mode_t kDeployedMode = 0555;

// Gives the regular file at `path` the deployed program's mode. Opened
// without following a link and without waiting on a FIFO, and changed only
// when it is a regular file with no other name.
bool setDeployedMode(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    const bool changed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1
                         && ::fchmod(fd, kDeployedMode) == 0;
    ::close(fd);
    return changed;
}

} // namespace
#endif

DeployedFile::Entry DeployedFile::entryAt(const QString &path)
{
#ifdef Q_OS_WIN
    return QFile::exists(path) ? Entry::Present : Entry::Missing;
#else
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Entry::Missing;
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return Entry::Present;
    return Entry::Foreign;
#endif
}

void DeployedFile::copyFromBundle(const QString &bundlePath, const QString &target)
{
    if (!QFile::copy(bundlePath, target))
        return;
#ifndef Q_OS_WIN
    setDeployedMode(target);
#endif
}

void DeployedFile::makeRemovable(const QString &path)
{
#ifdef Q_OS_WIN
    QFile::setPermissions(path, QFileDevice::ReadOther | QFileDevice::WriteOther);
#else
    Q_UNUSED(path)
#endif
}

bool DeployedFile::keepStartable(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path)
    return true;
#else
    if (::access(QFile::encodeName(path).constData(), X_OK) == 0)
        return true;
    // Only a regular file with a single name is changed; anything else, such
    // as a file that shares its content with another name, is replaced, so
    // that the other name keeps its mode.
    return setDeployedMode(path);
#endif
}
