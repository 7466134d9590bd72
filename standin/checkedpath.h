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
// A link on the way is followed once: the lock and every connection go by
// the resolved path (ServingLock::path(), DbPool), so a link another user
// re-points later changes nothing for this start. A refusal names the
// folder, why (its owner or its mode), and each link that led to it with
// that link's owner.

#include <QString>

namespace standin {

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
