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
#include <QtEndian>

#include <cerrno>
#include <vector>

#include <grp.h>
#include <pwd.h>

#include <sys/stat.h>
#include <sys/xattr.h>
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
// and its name, each group asked once per check.
class GroupsAsked
{
public:
    QString notPrivate(gid_t gid) { return asked(gid).why; }
    // Its name as the system reports it, else its number.
    QString name(gid_t gid) { return asked(gid).name; }

private:
    struct Asked
    {
        QString why;
        QString name;
    };
    const Asked &asked(gid_t gid)
    {
        const auto known = m_asked.constFind(gid);
        if (known != m_asked.constEnd())
            return *known;
        if (!m_named) {
            m_name = ownName();
            m_named = true;
        }
        const GroupReport report = GroupReports::of(gid);
        return *m_asked.insert(
            gid, { notPrivateBecause(report, ::geteuid(), m_name), report.found ? report.name : QString::number(gid) });
    }

    QHash<gid_t, Asked> m_asked;
    QString m_name;
    bool m_named = false;
};

// The folder's access list into `list`, none when it has none (or its file
// system keeps none): 0, or the error that kept it from being read. The
// folder itself is asked, never what a link at its name names.
int accessListOf(const QString &folder, QByteArray *list, bool *has)
{
    static const char attribute[] = "system.posix_acl_access";
    const QByteArray name = QFile::encodeName(folder);
    *has = false;
    for (;;) {
        const ssize_t size = ::lgetxattr(name.constData(), attribute, nullptr, 0);
        if (size >= 0) {
            list->resize(int(size));
            const ssize_t got = ::lgetxattr(name.constData(), attribute, list->data(), size_t(size));
            if (got >= 0) {
                list->resize(int(got));
                *has = true;
                return 0;
            }
        }
        if (errno == ERANGE)
            continue; // it grew between the two reads
        if (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP)
            return 0;
        return errno;
    }
}

// How other users may change what a folder holds, and what takes it away.
struct OthersWrite
{
    QString why; // empty when nobody else may
    bool byMode = false; // its mode lets them: chmod go-w
    QStringList entries; // its access list's entries that let them, as setfacl -x names them
};

// How another user may change what the folder `st` holds: its owner, or who
// may write into it by its mode or its access list (`list`, null when it has
// none). `sticky`: a sticky folder others may write into passes (the entry
// below it is checked on its own).
OthersWrite othersMayChange(const struct stat &st, const AccessListWrites *list, bool sticky, GroupsAsked &groups)
{
    OthersWrite found;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        found.why = QStringLiteral("it belongs to user %1").arg(userName(st.st_uid));
        return found;
    }
    if (sticky && (st.st_mode & S_ISVTX))
        return found;
    QStringList ways;
    if (st.st_mode & S_IWOTH) {
        ways << QStringLiteral("every user may write into it (mode %1)").arg(modeText(st.st_mode));
    } else if (list ? list->owningGroup : (st.st_mode & S_IWGRP)) {
        // With a list the mode's group bits are its mask: the group's own
        // entry says what the group may do.
        const QString group = groups.notPrivate(st.st_gid);
        if (!group.isEmpty())
            ways << QStringLiteral("its group may write into it (%1; %2)")
                        .arg(list ? QStringLiteral("its access list's entry group::, mode %1").arg(modeText(st.st_mode))
                                  : QStringLiteral("mode %1").arg(modeText(st.st_mode)),
                            group);
    }
    found.byMode = !ways.isEmpty();
    if (list) {
        // Root, as the owner of every folder above, changes what it will
        // anyway; the user's own entry is the user's.
        for (uid_t user : list->users) {
            if (user == ::geteuid() || user == 0)
                continue;
            const QString name = userName(user);
            ways << QStringLiteral("its access list's entry user:%1 lets that user write into it").arg(name);
            found.entries << QStringLiteral("u:") + name;
        }
        for (gid_t gid : list->groups) {
            const QString group = groups.notPrivate(gid);
            if (group.isEmpty())
                continue;
            const QString name = groups.name(gid);
            ways << QStringLiteral("its access list's entry group:%1 lets that group write into it (%2)")
                        .arg(name, group);
            found.entries << QStringLiteral("g:") + name;
        }
    }
    if (!ways.isEmpty())
        found.why = ways.join(QStringLiteral(", ")) + (sticky ? QStringLiteral(" and it is not sticky") : QString());
    return found;
}

// A folder on the way that others may change.
struct Unsafe
{
    QString folder;
    uid_t owner = 0;
    OthersWrite others; // othersMayChange's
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
    QStringList modes; // the folders chmod go-w closes
    QStringList lists; // a setfacl -x for each folder whose access list lets others write
    bool allMine = true;
    bool own = false;
    for (const Unsafe &u : unsafe) {
        if (u.next.isEmpty()) {
            own = true;
            found << QStringLiteral("its folder %1%2 may be written by other users: %3, so another user could put a "
                                    "file under a name this service uses beside its database (its log, its lock) and "
                                    "read or change through it what the database holds")
                         .arg(u.folder, u.links, u.others.why);
        } else {
            found << QStringLiteral("the folder %1%2 on its way may be changed by other users: %3, so another user "
                                    "could rename %4 in it and put a folder of their own in its place, and this "
                                    "service would serve another file under the same path")
                         .arg(u.folder, u.links, u.others.why, u.next);
        }
        allMine = allMine && u.owner == ::geteuid();
        if (u.others.byMode)
            modes << shellWord(u.folder);
        if (!u.others.entries.isEmpty())
            lists << QStringLiteral("setfacl -x %1 %2")
                         .arg(shellWord(u.others.entries.join(QLatin1Char(','))), shellWord(u.folder));
    }
    // One line a shell runs as it is.
    if (!modes.isEmpty())
        lists.prepend(QStringLiteral("chmod go-w %1").arg(modes.join(QLatin1Char(' '))));
    const QString command = lists.join(QStringLiteral("; "));
    const QString fallback = QFileInfo(defaultDatabasePath()).absolutePath();
    QString then;
    if (allMine && own && unsafe.constLast().folder == fallback)
        then = QStringLiteral("%1 is this service's default folder: take the others' write permission away (%2)")
                   .arg(fallback, command);
    else if (own)
        then = QStringLiteral("Keep the database in a folder of your own that only you may write (the default "
                              "folder %1 is made so)%2")
                   .arg(fallback,
                       allMine ? QStringLiteral(", or take the others' write permission away (%1)").arg(command)
                               : QString());
    else
        then = QStringLiteral("Keep the database under folders that only you or the system may change%1")
                   .arg(allMine ? QStringLiteral(", or take the others' write permission away (%1)").arg(command)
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

AccessListWrites accessListWrites(const QByteArray &list)
{
    enum Tag : quint16 { UserObj = 0x01, User = 0x02, GroupObj = 0x04, Group = 0x08, Mask = 0x10, Other = 0x20 };
    constexpr int kHead = 4;
    constexpr int kEntry = 8;
    constexpr quint16 kWrite = 02;
    struct Entry
    {
        quint16 tag;
        quint16 perm;
        quint32 id;
    };
    AccessListWrites writes;
    const auto *bytes = reinterpret_cast<const uchar *>(list.constData());
    if (list.size() < kHead || (list.size() - kHead) % kEntry != 0 || qFromLittleEndian<quint32>(bytes) != 2)
        return writes;
    // The mask bounds every entry but the owner's and others', wherever it
    // stands in the list (the system keeps it after the named entries).
    QList<Entry> entries;
    quint16 mask = 07; // a list of the three mode entries alone has none
    for (int at = kHead; at < list.size(); at += kEntry) {
        const Entry entry = { qFromLittleEndian<quint16>(bytes + at), qFromLittleEndian<quint16>(bytes + at + 2),
            qFromLittleEndian<quint32>(bytes + at + 4) };
        switch (entry.tag) {
        case UserObj:
        case Other:
            break;
        case Mask:
            mask = entry.perm;
            break;
        case User:
        case GroupObj:
        case Group:
            entries << entry;
            break;
        default:
            return writes; // no tag the system writes
        }
    }
    for (const Entry &entry : entries) {
        if (!(entry.perm & mask & kWrite))
            continue;
        if (entry.tag == User)
            writes.users << uid_t(entry.id);
        else if (entry.tag == Group)
            writes.groups << gid_t(entry.id);
        else
            writes.owningGroup = true;
    }
    writes.readable = true;
    return writes;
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
        QByteArray bytes;
        bool hasList = false;
        if (const int error = accessListOf(folder, &bytes, &hasList))
            refuseStart(QStringLiteral("cannot open %1: its folder %2 cannot be examined: its access list cannot be "
                                       "read: %3; %4")
                            .arg(path, folder, systemError(error), pathLeft(path)));
        const AccessListWrites list = hasList ? accessListWrites(bytes) : AccessListWrites();
        if (hasList && !list.readable)
            refuseStart(QStringLiteral("cannot open %1: its folder %2 cannot be examined: its access list is not one "
                                       "this service reads (%3 bytes); %4")
                            .arg(path, folder)
                            .arg(bytes.size())
                            .arg(pathLeft(path)));
        const bool isOwn = i + 1 == chain.size();
        const OthersWrite others = othersMayChange(st, hasList ? &list : nullptr, !isOwn, groups);
        if (!others.why.isEmpty())
            unsafe.append(
                { folder, st.st_uid, others, isOwn ? QString() : chain.at(i + 1), throughLinks(folder, links) });
    }
    if (!unsafe.isEmpty())
        refuseFolders(path, unsafe);
    return resolved;
}

} // namespace standin
