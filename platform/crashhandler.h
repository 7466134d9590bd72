#pragma once

// Crash dumps. When the program dies of a fatal signal (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT), a handler running on a stack of its own writes a
// dump file into the crash folder: the signal, the faulting address, the
// process and a backtrace. It then starts the crash reporter, when one
// exists, with the dump's path as its one argument, and lets the signal end
// the process as it would have.
//
// The handler allocates nothing and takes no lock: everything it needs is
// prepared in plain buffers by init() and setReporter().

#include <QString>

class CrashHandler
{
public:
    // The one handler of the process.
    static CrashHandler *instance();

    // Installs the handler once, writing into dumpFolder; a second call
    // installs nothing more but sets the folder and the reporter again.
    // The reporter is "TessaloomCrashReporter" next to the executable.
    // Before the handler is installed it loads the unwinder library the
    // backtrace needs (loading it inside the handler would not be safe), so
    // every dump carries its stack, even one written before the first window.
    void init(const QString &dumpFolder);
    // Runs a first backtrace, so the handler's own finds the unwinder's
    // tables read; optional, the start-up calls it once its first window is up.
    void prepareBacktrace();
    // A relative path is taken next to the executable; an absolute path is
    // kept as given.
    void setReporter(const QString &path);

    bool isInstalled() const;
    QString dumpFolder() const;
    QString reporterPath() const;

    // Called by the handler once a dump was written (dumpPath is the file):
    // starts the reporter with that path as its only argument. Safe inside a
    // signal handler; false when no reporter could be started.
    static bool onMinidumpWritten(const char *dumpPath, bool succeeded);

    static constexpr const char *reporterName = "TessaloomCrashReporter";

private:
    CrashHandler() = default;
};
