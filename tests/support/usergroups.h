#pragma once

// Groups as the system reports them, for tests that give a folder a group:
// the stand-in lets a folder's group write into it only when that group is
// the user's alone.

#include <QString>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace UserGroups {

// The name the system gives this user; empty when it gives none.
inline QString ownName()
{
    const struct passwd *me = ::getpwuid(::geteuid());
    return me ? QString::fromLocal8Bit(me->pw_name) : QString();
}

// Whether the system reports `gid` as this user's private group: named as
// the user, listing no one else, and no other user's primary group.
inline bool isPrivate(gid_t gid)
{
    const QString me = ownName();
    const struct group *group = ::getgrgid(gid);
    if (me.isEmpty() || !group || QString::fromLocal8Bit(group->gr_name) != me)
        return false;
    for (char **member = group->gr_mem; *member; ++member)
        if (QString::fromLocal8Bit(*member) != me)
            return false;
    bool alone = true;
    ::setpwent();
    while (const struct passwd *user = ::getpwent())
        alone = alone && !(user->pw_gid == gid && user->pw_uid != ::geteuid());
    ::endpwent();
    return alone;
}

// A group the test may give its folders that holds another user than this
// one (as root, nobody's own group; else one of the user's groups that is
// not the user's alone); -1 when there is none.
inline gid_t shared()
{
    if (::geteuid() == 0) {
        const struct passwd *nobody = ::getpwnam("nobody");
        return nobody ? nobody->pw_gid : gid_t(-1);
    }
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (!isPrivate(groups[i]))
            return groups[i];
    return gid_t(-1);
}

} // namespace UserGroups
