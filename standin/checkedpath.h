#pragma once

// The path a start serves its database by, resolved once and checked from
// the root down, as a careful server checks the path of a key it trusts:
// every folder on it is root's or the user's, and no other user may write
// into it, except into a sticky one (/tmp), where nobody renames another's
// entry. Only then can no other user make the path lead to another file
// while the service runs: rename a folder on it and put one of their own in
// its place, or re-point a link it went through. The database's own folder
// is stricter: nobody else may write into it at all, sticky or not, since
// there another user could put a file of their own under a name the service
// uses beside the database (its log, its lock) and read or change through it
// what the database holds.
//
// A folder whose group may write into it passes when that group is the
// user's own private one (named as the user, listing no other member, and no
// other user's primary group): a umask of 002 with such groups makes every
// folder 0775, and nobody else can write there. A group that holds another
// user, or that the system does not report, counts as others.
//
// A folder with an access list (system.posix_acl_access) is judged by the
// list: there the mode's group bits are the list's mask, not the group's,
// so a 0700 folder that lets one other user write shows 0770 with the
// owner's group. Its owning group is judged by its own entry under the
// mask, and each named user or group that may write counts as others,
// except the user itself and the user's private group. A default list
// lets nobody write into the folder itself and is not read.
//
// A link on the way is followed once: the lock and every connection go by
// the resolved path (ServingLock::path(), DbPool), so a link another user
// re-points later changes nothing for this start. A refusal names every
// folder that must change at once, why (its owner, its mode, its group's
// other users, the entries of its access list), each link that led to it
// with that link's owner, and, when they are all the user's, one command
// line that closes them all (chmod go-w, setfacl -x).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

class StandinFilesTestAccess;

namespace standin {

// What the system reports of a group, as far as the folder check asks.
struct GroupReport
{
    bool found = false;
    QString name;
    QStringList members; // the users it lists
    QList<uid_t> primaryOf; // the users whose primary group it is
};

// Why `group` is not the private group of the user `user`, named
// `userName` (empty when that user has no name): empty when it is.
QString notPrivateBecause(const GroupReport &group, uid_t user, const QString &userName);

// The reports the folder check reads: the system's (getgrgid_r, and every
// user getpwent lists), unless a test put its own in.
class GroupReports
{
public:
    static GroupReport of(gid_t gid);

private:
    friend class ::StandinFilesTestAccess;
    static std::function<GroupReport(gid_t)> &replaced();
};

// What a folder's access list lets write into it, each entry's permissions
// under the list's mask as the system applies them.
struct AccessListWrites
{
    bool readable = false; // the bytes are such a list
    bool owningGroup = false; // its entry for the folder's group
    QList<uid_t> users; // its named users
    QList<gid_t> groups; // its named groups
};

// `list`: the bytes the system keeps as a folder's system.posix_acl_access
// (a version, then entries of tag, permissions and id, little-endian).
AccessListWrites accessListWrites(const QByteArray &list);

// `path` (relative to the working folder, or absolute) with every link
// followed and "." and ".." taken: its folder must be there; a last name
// where nothing is stays as it is, and so does one that is a link to
// nothing (the database's own open refuses it). Then every folder from the
// root down to the database's folder is checked. Throws DbError (a refusal
// of the start at `path`, saying what is left as it was) when one fails.
QString checkedPath(const QString &path);

// Where a start keeps its database when no --db names one:
// ~/.local/share/tessaloom-standin/standin.sqlite (XDG_DATA_HOME).
QString defaultDatabasePath();

} // namespace standin
