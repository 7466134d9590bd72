/*
 * Creates files and folders, or narrows existing ones, so that only their owner has access, and
 * builds the path of the crash folder on top of that.
 */
#include "privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool makePrivateDir(const QString &path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool makePrivateFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Created with its final mode, so no other user can open it in between.
    const QByteArray name = QFile::encodeName(path);
    // There is no O_TRUNC, so an existing file keeps its contents.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    // The mode given to open() counts only for a new file; this narrows one that already existed.
    const bool narrowed = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ::close(fd);
    return narrowed;
}

QString crashDumpPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/crash");
}

QString crashDumpDir()
{
    const QString dir = crashDumpPath();
    return makePrivateDir(dir) ? dir : QString();
}
