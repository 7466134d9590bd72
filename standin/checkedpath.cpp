#include "checkedpath.h"

#include "lockholders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <vector>

#include <grp.h>
#include <pwd.h>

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

// This user's name as the system reports it; empty when it reports none.
QString ownName()
{
    struct passwd entry = {};
    struct passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString();
}

// Why the group `gid` is not this user's private group (empty when it is),
// each group asked once per check.
class GroupsAsked
{
public:
    QString notPrivate(gid_t gid)
    {
        const auto known = m_reasons.constFind(gid);
        if (known != m_reasons.constEnd())
            return *known;
        if (!m_named) {
            m_name = ownName();
            m_named = true;
        }
        const QString why = notPrivateBecause(GroupReports::of(gid), ::geteuid(), m_name);
        m_reasons.insert(gid, why);
        return why;
    }

private:
    QHash<gid_t, QString> m_reasons;
    QString m_name;
    bool m_named = false;
};

// Why another user may change what the folder `st` holds: its owner, or who
// may write into it; empty when nobody else may. `sticky`: a sticky folder
// others may write into passes (the entry below it is checked on its own).
QString othersMayChange(const struct stat &st, bool sticky, GroupsAsked &groups)
{
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return QStringLiteral("it belongs to user %1").arg(userName(st.st_uid));
    if (!(st.st_mode & (S_IWGRP | S_IWOTH)) || (sticky && (st.st_mode & S_ISVTX)))
        return QString();
    QString group;
    if (!(st.st_mode & S_IWOTH)) {
        group = groups.notPrivate(st.st_gid);
        if (group.isEmpty())
            return QString(); // the group is the user's alone
        group.prepend(QStringLiteral("; "));
    }
    return QStringLiteral("%1 may write into it (mode %2%3)%4")
        .arg((st.st_mode & S_IWOTH) ? QStringLiteral("every user") : QStringLiteral("its group"), modeText(st.st_mode),
            group, sticky ? QStringLiteral(" and it is not sticky") : QString());
}

// A folder on the way that others may change.
struct Unsafe
{
    QString folder;
    uid_t owner = 0;
    QString why; // othersMayChange's
    QString next; // the entry in it on the way; empty for the database's own folder
    QString links; // throughLinks'
};

// As a shell takes it: a path of plain characters as it is, else quoted.
QString shellWord(const QString &path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// Every folder on the way that others may change (`unsafe`, from the root
// down), each with why and what another user could do there, and what to
// do: one command for them all when they are all the user's.
[[noreturn]] void refuseFolders(const QString &path, const QList<Unsafe> &unsafe)
{
    QStringList found;
    QStringList command;
    bool allMine = true;
    bool own = false;
    for (const Unsafe &u : unsafe) {
        if (u.next.isEmpty()) {
            own = true;
            found << QStringLiteral("its folder %1%2 may be written by other users: %3, so another user could put a "
                                    "file under a name this service uses beside its database (its log, its lock) and "
                                    "read or change through it what the database holds")
                         .arg(u.folder, u.links, u.why);
        } else {
            found << QStringLiteral("the folder %1%2 on its way may be changed by other users: %3, so another user "
                                    "could rename %4 in it and put a folder of their own in its place, and this "
                                    "service would serve another file under the same path")
                         .arg(u.folder, u.links, u.why, u.next);
        }
        allMine = allMine && u.owner == ::geteuid();
        command << shellWord(u.folder);
    }
    const QString chmod = QStringLiteral("chmod go-w %1").arg(command.join(QLatin1Char(' ')));
    const QString fallback = QFileInfo(defaultDatabasePath()).absolutePath();
    QString then;
    if (allMine && own && unsafe.constLast().folder == fallback)
        then = QStringLiteral("%1 is this service's default folder: take the others' write permission away (%2)")
                   .arg(fallback, chmod);
    else if (own)
        then = QStringLiteral("Keep the database in a folder of your own that only you may write (the default "
                              "folder %1 is made so)%2")
                   .arg(fallback,
                       allMine ? QStringLiteral(", or take the others' write permission away (%1)").arg(chmod)
                               : QString());
    else
        then = QStringLiteral("Keep the database under folders that only you or the system may change%1")
                   .arg(allMine ? QStringLiteral(", or take the others' write permission away (%1)").arg(chmod)
                                : QString());
    refuseStart(QStringLiteral("cannot open %1: %2; %3. %4")
                    .arg(path, found.join(QStringLiteral("; and ")), pathLeft(path), then));
}

} // namespace

QString notPrivateBecause(const GroupReport &group, uid_t user, const QString &name)
{
    if (!group.found)
        return QStringLiteral("the system reports no such group");
    if (name.isEmpty() || group.name != name)
        return QStringLiteral("the group %1 is not your own").arg(group.name);
    for (const QString &member : group.members)
        if (member != name)
            return QStringLiteral("the group %1 holds user %2 too").arg(group.name, member);
    for (uid_t other : group.primaryOf)
        if (other != user)
            return QStringLiteral("the group %1 is user %2's group too").arg(group.name, userName(other));
    return QString();
}

std::function<GroupReport(gid_t)> &GroupReports::replaced()
{
    static std::function<GroupReport(gid_t)> report;
    return report;
}

GroupReport GroupReports::of(gid_t gid)
{
    if (replaced())
        return replaced()(gid);
    GroupReport report;
    struct group entry = {};
    struct group *found = nullptr;
    std::vector<char> buffer(16384);
    int error = 0;
    while ((error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE
        && buffer.size() < (1u << 24))
        buffer.resize(buffer.size() * 2);
    if (error != 0 || !found)
        return report;
    report.found = true;
    report.name = QString::fromLocal8Bit(found->gr_name);
    for (char **member = found->gr_mem; member && *member; ++member)
        report.members << QString::fromLocal8Bit(*member);
    // Every user the system lists, for whose primary group it is.
    struct passwd user = {};
    struct passwd *next = nullptr;
    std::vector<char> text(16384);
    ::setpwent();
    for (;;) {
        const int failed = ::getpwent_r(&user, text.data(), text.size(), &next);
        if (failed == ERANGE && text.size() < (1u << 24)) {
            text.resize(text.size() * 2);
            continue;
        }
        if (failed != 0 || !next)
            break;
        if (next->pw_gid == gid)
            report.primaryOf << next->pw_uid;
    }
    ::endpwent();
    return report;
}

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
    // Every one that fails is named at once: a refusal per start had a user
    // start again for each folder.
    const QString own = parentOf(resolved);
    QStringList chain { QStringLiteral("/") };
    for (const QString &part : own.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        chain << joined(chain.last(), part);
    GroupsAsked groups;
    QList<Unsafe> unsafe; // all of them, named in one refusal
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
        const QString why = othersMayChange(st, !isOwn, groups);
        if (!why.isEmpty())
            unsafe.append({ folder, st.st_uid, why, isOwn ? QString() : chain.at(i + 1), throughLinks(folder, links) });
    }
    if (!unsafe.isEmpty())
        refuseFolders(path, unsafe);
    return resolved;
}

} // namespace standin
