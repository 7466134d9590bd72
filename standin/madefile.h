#pragma once

// Removing what a refused start made: only what is provably that start's
// alone.

#include <QString>

namespace standin {

// What a file was as a start made it: a refused start removes it only while
// it still is so.
struct MadeFile
{
    quint64 device = 0;
    quint64 inode = 0; // 0: nothing made
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool isSet() const { return inode != 0; }
};

// Removes `name`, a file a refused start made, only as far as it is provably
// that start's alone: still the file it made (`made`, when given: the same
// file and unchanged since), of one name, and no descriptor of it open
// anywhere (a write lease the system grants only then, held while the name
// goes, so that an open meanwhile waits for it). The start must have closed
// its own descriptors of it first. Empty when it is gone (or was already);
// otherwise why it is left ("process N (NAME) has it open", "it has been
// written to since", ...), for the refusal to say.
QString removeMadeFile(const QString &name, const MadeFile *made = nullptr);

} // namespace standin
