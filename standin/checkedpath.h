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
// A link on the way is followed once: the lock and every connection go by
// the resolved path (ServingLock::path(), DbPool), so a link another user
// re-points later changes nothing for this start. A refusal names every
// folder that must change at once, why (its owner, its mode, its group's
// other users), each link that led to it with that link's owner, and, when
// they are all the user's, one command that closes them all.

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
