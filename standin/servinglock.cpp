#include "servinglock.h"

#include "checkedpath.h"
#include "lockholders.h"
#include "proclocks.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace standin {

namespace {

// Whether the folder a start would make its database's folder in is a
// link to nothing (where it names, the link's text).
bool isLinkToNothing(const QString &folder, QString *names)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat link = {};
    struct stat target = {};
    if (::lstat(name.constData(), &link) != 0 || !S_ISLNK(link.st_mode) || ::stat(name.constData(), &target) == 0
        || errno != ENOENT)
        return false;
    char text[4096];
    const ssize_t n = ::readlink(name.constData(), text, sizeof text - 1);
    *names = n > 0 ? QFile::decodeName(QByteArray(text, int(n))) : QString();
    return true;
}

} // namespace

void ServingLock::take(const QString &path, int port)
{
    release();
    makeFolders(path);
    try {
        takeLockFile(checkedPath(path), port);
    } catch (...) {
        removeMadeFolders();
        throw;
    }
}

void ServingLock::takeLockFile(const QString &path, int port)
{
    const QString lock = lockFileOf(path);
    const QByteArray name = QFile::encodeName(lock);
    // A holder removes its lock file as it lets go: one opened just before
    // that is no longer the file of that name, and is given up for the new
    // one. Only a file changing hands on every attempt ends this.
    struct stat made = {}; // the lock file this start made, if it made one
    bool makes = false;
    int makerWaits = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            makes = ::fstat(fd, &made) == 0;
        } else if (errno == EEXIST) {
            fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
            if (fd < 0 && errno == ENOENT)
                continue; // its holder let go of it meanwhile
        }
        if (fd < 0)
            refuseClosedLockFile(path, lock, errno);
        struct stat held = {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || !isLockText(readAll(fd))) {
            ::close(fd);
            refuseStart(
                QStringLiteral("cannot open %1: %2 is not a lock file of this service; %3. Move that file away, "
                               "or start the service with another --db")
                    .arg(path, lock, bothLeft(path)));
        }
        // A second name of it may be any file of the user's that happens to
        // hold the first line: it is not the service's to write.
        if (held.st_nlink != 1) {
            ::close(fd);
            refuseStart(QStringLiteral("cannot open %1: its lock file %2 has another name too (a hard link), so it is "
                                       "not a lock file of this service alone; %3. Remove that name of it, or start "
                                       "the service with another --db")
                            .arg(path, lock, bothLeft(path)));
        }
        // Another user's (made in a shared folder, say) is never this
        // user's lock: whoever holds it is named, nothing is taken.
        if (held.st_uid != ::geteuid()) {
            ::close(fd);
            refuseOthersLockFile(path, lock, held,
                QStringLiteral("belongs to user %1 (this service takes no other user's file as its lock)")
                    .arg(userName(held.st_uid)));
        }
        int rc = 0;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
        if (rc != 0) {
            const int error = errno;
            if (error != EWOULDBLOCK) {
                ::close(fd);
                refuseStart(
                    QStringLiteral("cannot open %1: its lock file %2 cannot be locked: %3; %4. Keep the database "
                                   "on a local disk")
                        .arg(path, lock, systemError(error), pathLeft(path)));
            }
            // Who holds it is what the system lists. A stand-in writes its
            // lines just after it took the lock, then locks the file itself,
            // if it is there: a start that lost the race by a moment waits a
            // little for both (a moment only for a holder that is another
            // program). A holder that finds the file served under another
            // name is refused: that one is named.
            qint64 pid = 0;
            Holder lines;
            struct stat file = {};
            qint64 fileHolder = 0;
            for (int wait = 0; wait < 300; ++wait) {
                pid = lockHolder(held, "FLOCK", 1);
                if (pid == 0)
                    pid = lockHolder(held, "FLOCK");
                lines = holderIn(readAll(fd));
                const bool there = ::stat(QFile::encodeName(path).constData(), &file) == 0 && S_ISREG(file.st_mode);
                fileHolder = there ? lockHolder(file, "FLOCK", 1) : 0;
                if (pid == kUnnamedHolder || (pid != 0 && (pid < 0 || lines.pid == pid) && (!there || fileHolder != 0)))
                    break;
                if (pid == 0)
                    break; // let go meanwhile
                if (pid > 0 && wait >= 50 && programName(pid) != programName(::getpid()))
                    break;
                ::usleep(10000);
            }
            // Listed nowhere, yet held still on the file still at that name:
            // a holder the system does not list to this process (one in
            // another process namespace), said at once.
            struct stat at = {};
            if (pid == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK
                && ::stat(name.constData(), &at) == 0 && at.st_dev == held.st_dev && at.st_ino == held.st_ino)
                pid = kUnnamedHolder;
            ::close(fd);
            if (pid == 0)
                continue;
            if (fileHolder > 0 && fileHolder != pid)
                refuseFileHeld(path, file, fileHolder);
            refuseHeldLockFile(path, lock, held, pid, lines);
        }
        struct stat there = {};
        if (::stat(name.constData(), &there) != 0 || there.st_dev != held.st_dev || there.st_ino != held.st_ino) {
            ::close(fd);
            continue;
        }
        // Taken only when it is provably the service's: made by this start,
        // or left by a holder (its first line). An empty one this start did
        // not make is another start's only while that start, which made it
        // a moment ago, has it open and is about to lock it; else it is a
        // file of the user's, neither written nor removed.
        const bool madeHere = makes && held.st_dev == made.st_dev && held.st_ino == made.st_ino;
        const QByteArray text = madeHere ? QByteArray() : readAll(fd);
        if (!madeHere && !text.startsWith(kFirstLine)) {
            ::close(fd);
            if (text.isEmpty() && ++makerWaits <= 50 && openerByDescriptor(held) > 0) {
                ::usleep(10000);
                continue;
            }
            refuseStart(QStringLiteral("cannot open %1: %2 is not a lock file of this service (%3, and no start of "
                                       "this service is making it); %4. Move that file away, or start the service "
                                       "with another --db")
                            .arg(path, lock,
                                text.isEmpty() ? QStringLiteral("it is empty")
                                               : QStringLiteral("it holds only a beginning of the service's first line"),
                                bothLeft(path)));
        }
        // One other users may open (an older version made it readable by
        // all) may be open in one of their processes, which could hold it
        // once this one lets go: held now, it is replaced by one of this
        // user's alone. A start that opened it meanwhile finds it gone once
        // it has it, and makes its own.
        if (held.st_mode & 077) {
            if (::unlink(name.constData()) == 0) {
                ::close(fd);
                continue;
            }
            if (::fchmod(fd, 0600) != 0) { }
        }
        m_fd = fd;
        m_lockFile = name;
        m_path = path;
        // A crashed holder's lines go first, so that none is read as this one's.
        if (::ftruncate(fd, 0) != 0) { }
        m_written = 0;
        m_port = port > 0 ? port : 0;
        publishAddress();
        QByteArray lines = kFirstLine;
        if (m_port > 0)
            lines += "port " + QByteArray::number(m_port) + '\n';
        write(lines + "pid " + QByteArray::number(qint64(::getpid())) + '\n');
        try {
            lockFile(true);
        } catch (...) {
            release();
            throw;
        }
        return;
    }
    refuseStart(
        QStringLiteral("cannot open %1: its lock file %2 keeps changing hands; %3").arg(path, lock, pathLeft(path)));
}

void ServingLock::publishAddress()
{
    // For another user's start refused beside this one, which may not open
    // the lock file: readable by all, holding no lock. A file at that name
    // is replaced only when it provably is one a holder of this user's left
    // (a crash): anything else there (a file of the user's that happens to
    // have the name, another stand-in's database) stays, nothing is
    // published, and the start says so.
    const QString address = addressFileOf(m_path);
    const QByteArray name = QFile::encodeName(address);
    const QString why = removeStaleAddressFile(name);
    if (!why.isEmpty()) {
        qWarning("tessaloom-standin: %s is not an address file this service left (%s); it is left as it is and no "
                 "address is published beside %s, so another user's start refused beside this one is not told its "
                 "port",
            qPrintable(address), qPrintable(why), qPrintable(m_path));
        return;
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
    if (fd < 0)
        return;
    if (::fchmod(fd, 0644) != 0) { }
    m_address = fd;
    m_addressFile = name;
}

QString ServingLock::removeStaleAddressFile(const QByteArray &name) const
{
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return QString();
        struct stat link = {};
        if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return QStringLiteral("it is a link");
        return QStringLiteral("it cannot be read: %1").arg(systemError(error));
    }
    struct stat st = {};
    QString why;
    if (::fstat(fd, &st) != 0)
        why = QStringLiteral("it cannot be examined: %1").arg(systemError(errno));
    else if (!S_ISREG(st.st_mode))
        why = QStringLiteral("it is not a plain file");
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("it belongs to user %1").arg(userName(st.st_uid));
    else if (st.st_nlink != 1)
        why = QStringLiteral("it has another name too (a hard link)");
    const QByteArray text = why.isEmpty() ? readAll(fd) : QByteArray();
    const Holder lines = holderIn(text);
    if (why.isEmpty() && !text.startsWith(kFirstLine))
        why = QStringLiteral("it does not start as this service's address files do");
    struct stat lock = {};
    if (why.isEmpty() && lines.pid > 0 && ::fstat(m_fd, &lock) == 0 && holdsLock(lines.pid, lock))
        why = QStringLiteral("process %1, which it names, holds the lock file of %2").arg(lines.pid).arg(m_path);
    // Removed only while that name is still the file examined.
    struct stat there = {};
    if (why.isEmpty()
        && (::lstat(name.constData(), &there) != 0 || there.st_dev != st.st_dev || there.st_ino != st.st_ino
            || ::unlink(name.constData()) != 0))
        why = QStringLiteral("it changed as it was examined");
    ::close(fd);
    return why;
}

void ServingLock::makeFolders(const QString &path)
{
    m_madeFolders.clear();
    QStringList missing;
    QString folder = QFileInfo(path).absolutePath();
    while (!isThere(folder)) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    // The first folder that is there, followed: a link to nothing is named
    // as such (whatever it names is not made here).
    QString names;
    if (isLinkToNothing(folder, &names))
        refuseStart(
            QStringLiteral("cannot open %1: its folder %2 is a link to nothing (it names %3); nothing was made. "
                           "Make the folder it names, or start the service with a --db in a folder that is there")
                .arg(path, folder, names));
    for (const QString &folder : qAsConst(missing)) {
        // No other user's to write into (checkedPath), whatever the umask.
        if (::mkdir(QFile::encodeName(folder).constData(), 0755) == 0) {
            m_madeFolders.append(folder);
            continue;
        }
        const int error = errno;
        if (error == EEXIST)
            continue; // made by another start meanwhile: its own
        removeMadeFolders();
        refuseStart(
            QStringLiteral("cannot make the folder %1 for %2: %3; nothing was made. Start the service with a --db "
                           "in a folder you may write to")
                .arg(folder, path, systemError(error)));
    }
}

void ServingLock::removeMadeFolders()
{
    // The deepest first; one that holds something now is not this start's
    // alone and stays, with those above it.
    while (!m_madeFolders.isEmpty()) {
        if (::rmdir(QFile::encodeName(m_madeFolders.takeLast()).constData()) != 0)
            break;
    }
    m_madeFolders.clear();
}

void ServingLock::abandon()
{
    release();
    removeMadeFolders();
}

void ServingLock::holdFile()
{
    if (m_fd >= 0 && m_file < 0)
        lockFile(false);
}

void ServingLock::letGoOfFile()
{
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
}

void ServingLock::lockFile(bool mayBeAbsent)
{
    const QByteArray file = QFile::encodeName(m_path);
    // Not blocking on a pipe of that name; what is not a plain file is
    // refused by the database's own open.
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (mayBeAbsent)
            return;
        refuseStart(QStringLiteral("cannot lock %1: %2").arg(m_path, systemError(errno)));
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (mayBeAbsent)
            return;
        refuseStart(QStringLiteral("cannot lock %1: not a plain file").arg(m_path));
    }
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
    if (rc == 0) {
        m_file = fd;
        return;
    }
    const int error = errno;
    ::close(fd);
    // Of a file this start made, the start says what it left.
    if (!mayBeAbsent) {
        if (error != EWOULDBLOCK)
            refuseStart(QStringLiteral("cannot lock %1: %2").arg(m_path, systemError(error)));
        const qint64 pid = lockHolder(st, "FLOCK");
        refuseStart(QStringLiteral("another program holds %1 locked%2")
                        .arg(m_path, pid > 0 ? QStringLiteral(" (%1)").arg(processText(pid)) : QString()));
    }
    if (error != EWOULDBLOCK)
        refuseStart(QStringLiteral("cannot lock %1: %2; it is left as it was. Keep the database on a local disk")
                        .arg(m_path, systemError(error)));
    refuseFileHeld(m_path, st, lockHolder(st, "FLOCK"));
}

QString networkFileSystem(qint64 fsType)
{
    switch (quint32(fsType)) {
    case 0x6969:
        return QStringLiteral("NFS");
    case 0x517B:
        return QStringLiteral("SMB");
    case 0xFF534D42:
        return QStringLiteral("CIFS");
    case 0xFE534D42:
        return QStringLiteral("SMB2");
    case 0x01021997:
        return QStringLiteral("9P");
    default:
        return QString();
    }
}

QString networkFileSystemNote(const QString &path, qint64 fsType)
{
    const QString name = networkFileSystem(fsType);
    if (name.isEmpty())
        return QString();
    return QStringLiteral("%1 is on a network file system (%2): there one stand-in per file holds only by its path "
                          "(a start on another name of the file, a hard link, is not refused), and whether one on "
                          "another computer is refused depends on how the folder is mounted. Keep the database on a "
                          "local disk")
        .arg(path, name);
}

QString networkFileSystemNote(const QString &path)
{
    if (path == QLatin1String(":memory:"))
        return QString();
    struct statfs fs = {};
    if (::statfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &fs) != 0)
        return QString();
    return networkFileSystemNote(path, qint64(fs.f_type));
}

void ServingLock::setPort(int port)
{
    if (m_fd < 0 || m_port > 0 || port <= 0)
        return;
    m_port = port;
    write("port " + QByteArray::number(port) + '\n');
}

void ServingLock::write(const QByteArray &lines)
{
    // Only ever lengthened, its start unchanged (the file was emptied as the
    // lock was taken, the address file made new): a reader sees a beginning
    // of this holder's text, of which it takes whole lines only.
    for (const int fd : { m_fd, m_address }) {
        for (qint64 at = 0; fd >= 0 && at < lines.size();) {
            const ssize_t n = ::pwrite(fd, lines.constData() + at, size_t(lines.size() - at), off_t(m_written + at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // the lock holds without the holder's address
            at += n;
        }
    }
    m_written += lines.size();
}

void ServingLock::release()
{
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
    if (m_address >= 0) {
        // Still the one this holder published (nobody else removes it).
        struct stat published = {};
        struct stat there = {};
        if (::fstat(m_address, &published) == 0 && ::lstat(m_addressFile.constData(), &there) == 0
            && published.st_dev == there.st_dev && published.st_ino == there.st_ino)
            ::unlink(m_addressFile.constData());
        ::close(m_address);
        m_address = -1;
        m_addressFile.clear();
    }
    if (m_fd < 0)
        return;
    // Removed while still held: a start that opened it meanwhile finds it
    // gone once it has it, and makes its own. Only while that name is still
    // this holder's file.
    struct stat held = {};
    struct stat there = {};
    if (::fstat(m_fd, &held) == 0 && ::lstat(m_lockFile.constData(), &there) == 0 && held.st_dev == there.st_dev
        && held.st_ino == there.st_ino)
        ::unlink(m_lockFile.constData());
    ::close(m_fd);
    m_fd = -1;
    m_port = 0;
    m_written = 0;
    m_path.clear();
    m_lockFile.clear();
}

} // namespace standin
