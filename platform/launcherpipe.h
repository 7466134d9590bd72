#pragma once

// A launcher that must know when this program has ended, together with every
// copy it restarted (scripts/run.sh stops the stand-in service then), starts
// it holding the write end of a pipe and names that descriptor in the
// environment. Each copy keeps the descriptor for its whole life and passes it
// to the copy it restarts; the launcher's read of the other end returns when
// the last holder has ended. Nothing else this program starts (a browser, the
// messaging client) gets it, or the launcher would wait for that program too.

#include <QStringList>

namespace LauncherPipe {

// The variable naming the descriptor, "TESSALOOM_LAUNCHER_FD".
const char *variable();

// Called first thing at start: takes the descriptor the environment names (a
// pipe's or a FIFO's end only), keeps it open and close-on-exec, and removes
// the variable from the environment. Returns whether one was taken.
bool adopt();

// The descriptor adopted, -1 when none.
int descriptor();

// For the start of a restarted copy: a duplicate of the descriptor the new
// copy inherits, and the environment entry naming it. It exists only while
// this object does, so programs started before or after do not get it: build
// it just before the start and let it go just after.
class HandOver
{
public:
    HandOver();
    ~HandOver();
    HandOver(const HandOver &) = delete;
    HandOver &operator=(const HandOver &) = delete;

    // {"TESSALOOM_LAUNCHER_FD=<n>"}; empty when there is nothing to hand over.
    QStringList environment() const;

private:
    int m_fd = -1;
};

} // namespace LauncherPipe
