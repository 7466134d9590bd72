#pragma once

// What tests may do to the stand-in's handling of its files beyond its
// public face: reach the moments in which another program may take a file
// a start made.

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
};
