#include "madefile.h"

#include "lockholders.h"
#include "proclocks.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

qint64 ns(const struct timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

void MadeFile::take(const struct stat &st)
{
    device = quint64(st.st_dev);
    inode = quint64(st.st_ino);
    size = qint64(st.st_size);
    modifiedNs = ns(st.st_mtim);
    changedNs = ns(st.st_ctim);
}

QString madeFileChange(const struct stat &st, const MadeFile *made)
{
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || (made && (quint64(st.st_dev) != made->device || quint64(st.st_ino) != made->inode)))
        return QStringLiteral("it is not the file this start made");
    if (st.st_nlink != 1)
        return QStringLiteral("it has another name now (a hard link)");
    if (made
        && (qint64(st.st_size) != made->size || ns(st.st_mtim) != made->modifiedNs
            || ns(st.st_ctim) != made->changedNs))
        return QStringLiteral("it has been written to since");
    return QString();
}

std::function<void(const QString &name, int leased)> &MadeFileRemoval::underLease()
{
    static std::function<void(const QString &, int)> hook;
    return hook;
}

QString removeMadeFile(const QString &name, const MadeFile *made)
{
    const QByteArray file = QFile::encodeName(name);
    // Not waiting for another program's lease on it: that program has it.
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return QString();
        if (error == EWOULDBLOCK)
            return QStringLiteral("another program holds a lease on it");
        return QStringLiteral("it cannot be examined (%1)").arg(systemError(error));
    }
    struct stat st = {};
    const auto unchanged = [&] {
        if (::fstat(fd, &st) != 0)
            return QStringLiteral("it cannot be examined (%1)").arg(systemError(errno));
        return madeFileChange(st, made);
    };
    QString why = unchanged();
    if (!why.isEmpty()) {
        ::close(fd);
        return why;
    }
    // The system grants a write lease only while no other descriptor of the
    // file is open, in any process; while it is held an open of the file
    // waits for it, and tells its holder with a signal (SIGIO, which would
    // end this process: ignored meanwhile).
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGIO, &ignore, &before);
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        const int error = errno;
        ::close(fd);
        ::sigaction(SIGIO, &before, nullptr);
        if (error == EAGAIN || error == EWOULDBLOCK || error == EBUSY) {
            const qint64 pid = openerOf(st);
            return pid > 0 ? QStringLiteral("another program has it open (%1)").arg(processText(pid))
                           : QStringLiteral("another program has it open");
        }
        return QStringLiteral("whether another program has it open cannot be told here (%1)").arg(systemError(error));
    }
    if (MadeFileRemoval::underLease())
        MadeFileRemoval::underLease()(name, fd);
    // Written and closed by another before the lease, or now at that name
    // no longer: left. An open begun meanwhile has broken the lease.
    why = unchanged();
    struct stat at = {};
    if (why.isEmpty() && (::stat(file.constData(), &at) != 0 || at.st_dev != st.st_dev || at.st_ino != st.st_ino))
        why = QStringLiteral("it is not the file this start made");
    if (why.isEmpty() && ::fcntl(fd, F_GETLEASE) != F_WRLCK)
        why = QStringLiteral("another program is opening it");
    // Two are not told apart (madefile.h): an open that breaks the lease
    // between the look above and the unlink, and a process that looked the
    // name up before it goes and opens it after.
    if (why.isEmpty() && ::unlink(file.constData()) != 0)
        why = QStringLiteral("it cannot be removed (%1)").arg(systemError(errno));
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    ::sigaction(SIGIO, &before, nullptr);
    return why;
}

} // namespace standin
