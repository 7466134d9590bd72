#pragma once

// Removing what a refused start made: only what is provably that start's
// alone. Two narrow gaps stay, since no call removes a name only while
// nobody is opening it: an open that starts between the last look at the
// lease and the unlink, and a process that looked the name up before the
// unlink and opens it after, each get the file as it goes.

#include <QString>

#include <functional>

#include <sys/stat.h>

class StandinFilesTestAccess;

namespace standin {

// What a file was as a start made it, and as its own writes since left it:
// a refused start removes it only while it still is so.
struct MadeFile
{
    quint64 device = 0;
    quint64 inode = 0; // 0: nothing made
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool isSet() const { return inode != 0; }
    // What the file `st` is now: as made, or after one of the start's own
    // writes.
    void take(const struct stat &st);
};

// The one check of "still the file this start made": empty when the file
// `st` is a plain file of this user's of one name and (with `made`) the
// same file, unchanged since `made` was taken; else why not ("it has been
// written to since", ...). The start's first write asks it under the file's
// write lock; the start takes the file again after each of its own writes,
// so that what it wrote itself is not taken for another program's.
QString madeFileChange(const struct stat &st, const MadeFile *made);

// Removes `name`, a file a refused start made, only as far as it is provably
// that start's alone: still the file it made (`made`, when given: the same
// file and unchanged since), of one name, and no descriptor of it open
// anywhere (a write lease the system grants only then, held while the name
// goes, so that an open meanwhile waits for it). The start must have closed
// its own descriptors of it first. Empty when it is gone (or was already);
// otherwise why it is left ("process N (NAME) has it open", "it has been
// written to since", ...), for the refusal to say.
QString removeMadeFile(const QString &name, const MadeFile *made = nullptr);

// Where tests reach into removeMadeFile (tests/support/standinfilestestaccess.h).
class MadeFileRemoval
{
    friend QString removeMadeFile(const QString &name, const MadeFile *made);
    friend class ::StandinFilesTestAccess;
    // Runs with the name and the descriptor holding its lease, before the
    // file is looked at again and its name goes: the moment another program
    // may open it or give it another name. Unset in the service.
    static std::function<void(const QString &name, int leased)> &underLease();
};

} // namespace standin
