#pragma once

// Files and folders of the user's own data (the settings file, the log, the
// crash dumps) are readable by the user alone: 0600 files, 0700 folders.

#include <QString>

// Creates the folder (and missing parents) and narrows it to 0700. False
// when it cannot be created.
bool makePrivateDir(const QString &path);
// Creates the file empty when missing (0600 from the start) and narrows an
// existing one to 0600. False when it cannot be created.
bool makePrivateFile(const QString &path);

// The folder crash dumps go to: under the user's own cache folder, created
// private. Empty when it cannot be created.
QString crashDumpDir();
// The same folder's path, nothing created (the crash handler makes it, 0700,
// should a crash come before crashDumpDir()).
QString crashDumpPath();
