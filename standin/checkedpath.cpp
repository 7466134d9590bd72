#include "checkedpath.h"

#include "lockholders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

// A link followed on the way.
struct Link
{
    QString name; // the link, in its folder as resolved
    QString names; // what it names, as written
    uid_t owner = 0;
    QString folder; // the folder it lies in, resolved
};

// As the system follows them before it gives up (ELOOP).
constexpr int kMostLinks = 40;

QString joined(const QString &folder, const QString &name)
{
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

QString parentOf(const QString &path)
{
    return QFileInfo(path).path();
}

// Whether `folder` is `path` or a folder above it.
bool isAtOrAbove(const QString &folder, const QString &path)
{
    return folder == QLatin1String("/") || path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// `path` (absolute) with every link followed, "." and ".." taken, into
// `resolved`, the links followed appended to `links`; 0, or the error where
// a name on the way is not there (ENOENT) or cannot be followed.
int resolve(const QString &path, QString *resolved, QList<Link> *links)
{
    QStringList rest = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = QStringLiteral("/");
    int followed = 0;
    while (!rest.isEmpty()) {
        const QString part = rest.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            at = parentOf(at); // no link in it: its parent is its parent
            continue;
        }
        const QString next = joined(at, part);
        const QByteArray name = QFile::encodeName(next);
        struct stat st = {};
        if (::lstat(name.constData(), &st) != 0)
            return errno;
        if (S_ISLNK(st.st_mode)) {
            if (++followed > kMostLinks)
                return ELOOP;
            char text[4096];
            const ssize_t n = ::readlink(name.constData(), text, sizeof text - 1);
            if (n <= 0)
                return n < 0 ? errno : ENOENT;
            const QString names = QFile::decodeName(QByteArray(text, int(n)));
            links->append({ next, names, st.st_uid, at });
            rest = names.split(QLatin1Char('/'), Qt::SkipEmptyParts) + rest;
            if (names.startsWith(QLatin1Char('/')))
                at = QStringLiteral("/");
            continue;
        }
        if (!rest.isEmpty() && !S_ISDIR(st.st_mode))
            return ENOTDIR;
        at = next;
    }
    *resolved = at;
    return 0;
}

// " (reached through the link L, which belongs to user U and names T)" for
// the links that led to `folder`: those lying elsewhere than at or below it.
QString throughLinks(const QString &folder, const QList<Link> &links)
{
    QStringList through;
    for (const Link &link : links) {
        if (!isAtOrAbove(folder, link.folder))
            through << QStringLiteral("the link %1, which belongs to user %2 and names %3")
                           .arg(link.name, userName(link.owner), link.names);
    }
    return through.isEmpty() ? QString()
                             : QStringLiteral(" (reached through %1)").arg(through.join(QStringLiteral(", then ")));
}

QString modeText(mode_t mode)
{
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

// Why another user may change what the folder `st` holds: its owner, or who
// may write into it; empty when nobody else may. `sticky`: a sticky folder
// others may write into passes (the entry below it is checked on its own).
QString othersMayChange(const struct stat &st, bool sticky)
{
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return QStringLiteral("it belongs to user %1").arg(userName(st.st_uid));
    if (!(st.st_mode & (S_IWGRP | S_IWOTH)) || (sticky && (st.st_mode & S_ISVTX)))
        return QString();
    return QStringLiteral("%1 may write into it (mode %2)%3")
        .arg((st.st_mode & S_IWOTH) ? QStringLiteral("every user") : QStringLiteral("its group"), modeText(st.st_mode),
            sticky ? QStringLiteral(" and it is not sticky") : QString());
}

// The database's folder `folder` (st) may be written by others (`why`).
[[noreturn]] void refuseOwnFolder(
    const QString &path, const QString &folder, const struct stat &st, const QString &why, const QString &links)
{
    const QString fallback = QFileInfo(defaultDatabasePath()).absolutePath();
    const bool mine = st.st_uid == ::geteuid();
    QString then;
    if (mine && folder == fallback)
        then = QStringLiteral("%1 is this service's default folder: take the others' write permission away (chmod "
                              "go-w %1)")
                   .arg(folder);
    else
        then = QStringLiteral("Keep the database in a folder of your own that only you may write (the default "
                              "folder %1 is made so)%2")
                   .arg(fallback,
                       mine ? QStringLiteral(", or take the others' write permission away (chmod go-w %1)").arg(folder)
                            : QString());
    refuseStart(QStringLiteral("cannot open %1: its folder %2%3 may be written by other users: %4, so another user "
                               "could put a file under a name this service uses beside its database (its log, its "
                               "lock) and read or change through it what the database holds; %5. %6")
                    .arg(path, folder, links, why, pathLeft(path), then));
}

// A folder above the database's, `folder` (st), may be changed by others
// (`why`): they could rename its entry `next` and put their own there.
[[noreturn]] void refuseFolderAbove(const QString &path, const QString &folder, const struct stat &st,
    const QString &why, const QString &next, const QString &links)
{
    refuseStart(QStringLiteral("cannot open %1: the folder %2%3 on its way may be changed by other users: %4, so "
                               "another user could rename %5 in it and put a folder of their own in its place, and "
                               "this service would serve another file under the same path; %6. Keep the database "
                               "under folders that only you or the system may change%7")
                    .arg(path, folder, links, why, next, pathLeft(path),
                        st.st_uid == ::geteuid()
                            ? QStringLiteral(", or take the others' write permission away (chmod go-w %1)").arg(folder)
                            : QString()));
}

} // namespace

QString defaultDatabasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/tessaloom-standin/standin.sqlite");
}

QString checkedPath(const QString &path)
{
    const QString absolute
        = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    const int slash = absolute.lastIndexOf(QLatin1Char('/'));
    const QString given = slash > 0 ? absolute.left(slash) : QStringLiteral("/");
    const QString last = absolute.mid(slash + 1);

    // The folder, every link followed; then the last name, followed only
    // where it leads to something.
    QList<Link> links;
    QString resolved;
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..")) {
        if (resolve(absolute, &resolved, &links) != 0)
            resolved = absolute; // not a file: its own open says so
    } else {
        QString folder;
        if (const int error = resolve(given, &folder, &links))
            refuseStart(QStringLiteral("cannot open %1: its folder %2 cannot be reached: %3; %4")
                            .arg(path, given, systemError(error), pathLeft(path)));
        resolved = joined(folder, last);
        struct stat st = {};
        if (::lstat(QFile::encodeName(resolved).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            QList<Link> more = links;
            QString file;
            if (resolve(resolved, &file, &more) == 0) {
                resolved = file;
                links = more;
            }
        }
    }

    // From the root down: each folder root's or the user's, and none that
    // another user may write into but a sticky one above the database's.
    const QString own = parentOf(resolved);
    QStringList chain { QStringLiteral("/") };
    for (const QString &part : own.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        chain << joined(chain.last(), part);
    for (int i = 0; i < chain.size(); ++i) {
        const QString &folder = chain.at(i);
        struct stat st = {};
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
            refuseStart(QStringLiteral("cannot open %1: its folder %2 cannot be examined: %3; %4")
                            .arg(path, folder, systemError(errno), pathLeft(path)));
        if (!S_ISDIR(st.st_mode))
            refuseStart(QStringLiteral("cannot open %1: %2 on its way changed as it was checked (it is no folder "
                                       "now); %3. Start it again")
                            .arg(path, folder, pathLeft(path)));
        const bool isOwn = i + 1 == chain.size();
        const QString why = othersMayChange(st, !isOwn);
        if (why.isEmpty())
            continue;
        if (isOwn)
            refuseOwnFolder(path, folder, st, why, throughLinks(folder, links));
        refuseFolderAbove(path, folder, st, why, chain.at(i + 1), throughLinks(folder, links));
    }
    return resolved;
}

} // namespace standin
