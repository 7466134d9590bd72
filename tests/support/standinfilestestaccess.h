#pragma once

// What tests may do to the stand-in's handling of its files beyond its
// public face: reach the moments in which another program may take a file
// a start made, and say what the system reports of users and groups.

#include "standin/checkedpath.h"
#include "standin/db.h"

#include <QString>

#include <functional>

class StandinFilesTestAccess
{
public:
    // Runs with the path of every database file a start makes, as soon as
    // it is made and before its first write; unset with {}.
    static void setWhenMade(std::function<void(const QString &path)> hook)
    {
        standin::Db::whenMade() = std::move(hook);
    }
    // Runs with the name of a file a refused start removes and the
    // descriptor holding its lease, once it is held, before the file is
    // looked at again and its name goes; unset with {}.
    static void setUnderLease(std::function<void(const QString &name, int leased)> hook)
    {
        standin::MadeFileRemoval::underLease() = std::move(hook);
    }
    // What the start's folder check hears of every group, instead of the
    // system's report; unset with {}.
    static void setGroupReports(std::function<standin::GroupReport(gid_t)> reports)
    {
        standin::GroupReports::replaced() = std::move(reports);
    }
};
