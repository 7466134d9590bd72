#include "crashhandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Everything the handler reads, prepared outside it.
constexpr size_t kPathMax = 4096;
char g_dumpFolder[kPathMax];
char g_reporter[kPathMax];
volatile sig_atomic_t g_handling = 0;
bool g_installed = false;
bool g_backtraceWarm = false;

constexpr int kSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
constexpr size_t kAltStackBytes = 256 * 1024;

void storePath(char *buffer, const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    // A path too long for the buffer is dropped rather than cut.
    if (encoded.size() >= int(kPathMax)) {
        buffer[0] = '\0';
        return;
    }
    std::memcpy(buffer, encoded.constData(), size_t(encoded.size()));
    buffer[encoded.size()] = '\0';
}

// Small writers that are safe in a signal handler (no stdio, no malloc).
class Out
{
public:
    explicit Out(int fd)
        : m_fd(fd)
    {
    }
    Out &text(const char *s)
    {
        if (s)
            write(s, std::strlen(s));
        return *this;
    }
    Out &number(unsigned long long v, int base = 10)
    {
        char digits[32];
        int n = 0;
        do {
            const unsigned d = unsigned(v % unsigned(base));
            digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
            v /= unsigned(base);
        } while (v && n < 32);
        char out[34];
        int o = 0;
        if (base == 16) {
            out[o++] = '0';
            out[o++] = 'x';
        }
        while (n)
            out[o++] = digits[--n];
        write(out, size_t(o));
        return *this;
    }

private:
    void write(const char *s, size_t n)
    {
        while (n > 0) {
            const ssize_t w = ::write(m_fd, s, n);
            if (w <= 0)
                return;
            s += w;
            n -= size_t(w);
        }
    }
    int m_fd;
};

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Appends s to buffer at *len, within kPathMax.
void append(char *buffer, size_t *len, const char *s)
{
    while (*s && *len + 1 < kPathMax)
        buffer[(*len)++] = *s++;
    buffer[*len] = '\0';
}

void appendNumber(char *buffer, size_t *len, unsigned long long v)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 24);
    char out[25];
    int o = 0;
    while (n)
        out[o++] = digits[--n];
    out[o] = '\0';
    append(buffer, len, out);
}

// The dump folder and its missing parents, 0700, as mkdir -p would make
// them (mkdir is safe in a signal handler). The start-up leaves the folder
// to its first crash, or to the time after the login window's first paint.
void makeFolder(const char *folder)
{
    static char path[kPathMax];
    size_t len = 0;
    while (folder[len] && len + 1 < kPathMax) {
        path[len] = folder[len];
        ++len;
    }
    path[len] = '\0';
    for (size_t i = 1; i <= len; ++i) {
        if (path[i] == '/' || path[i] == '\0') {
            const char kept = path[i];
            path[i] = '\0';
            ::mkdir(path, S_IRWXU);
            path[i] = kept;
        }
    }
}

void onFatalSignal(int sig, siginfo_t *info, void *)
{
    // A crash inside the handler goes straight to the default action.
    if (g_handling) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    g_handling = 1;

    static char dumpPath[kPathMax];
    if (g_dumpFolder[0]) {
        size_t len = 0;
        dumpPath[0] = '\0';
        append(dumpPath, &len, g_dumpFolder);
        append(dumpPath, &len, "/crash-");
        appendNumber(dumpPath, &len, static_cast<unsigned long long>(::time(nullptr)));
        append(dumpPath, &len, "-");
        appendNumber(dumpPath, &len, static_cast<unsigned long long>(::getpid()));
        append(dumpPath, &len, ".dmp");

        makeFolder(g_dumpFolder);
        const int fd = ::open(dumpPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        const bool written = fd >= 0;
        if (written) {
            Out out(fd);
            out.text("Tessaloom crash dump\n");
            out.text("signal: ").number(static_cast<unsigned>(sig)).text(" (").text(signalName(sig)).text(")\n");
            if (info) {
                out.text("code: ").number(static_cast<unsigned>(info->si_code)).text("\n");
                out.text("address: ").number(reinterpret_cast<unsigned long long>(info->si_addr), 16).text("\n");
            }
            out.text("pid: ").number(static_cast<unsigned long long>(::getpid())).text("\n");
            out.text("time: ").number(static_cast<unsigned long long>(::time(nullptr))).text("\n");
            out.text("backtrace:\n");
            void *frames[64];
            const int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
            CrashHandler::onMinidumpWritten(dumpPath, true);
        } else {
            Out(2).text("crash dump could not be written: ").text(dumpPath).text("\n");
        }
    }

    // End the way the signal would have ended the process.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

CrashHandler *CrashHandler::instance()
{
    static CrashHandler handler;
    return &handler;
}

void CrashHandler::init(const QString &dumpFolder)
{
    storePath(g_dumpFolder, QDir::cleanPath(dumpFolder));
    if (!g_installed) {
        g_installed = true;
        // backtrace() loads libgcc's unwinder on its first call, which the
        // handler must not do (dlopen takes locks and allocates). A call for
        // no frames loads the library and unwinds nothing: about 60 us, the
        // library being mapped already for the C++ runtime.
        void *none[1];
        ::backtrace(none, 0);

        // The handler runs on a stack of its own, so a crash of an exhausted
        // stack is still written down. Kept for the whole run.
        static char altStack[kAltStackBytes];
        stack_t ss {};
        ss.ss_sp = altStack;
        ss.ss_size = sizeof altStack;
        ss.ss_flags = 0;
        ::sigaltstack(&ss, nullptr);

        struct sigaction action
        {
        };
        action.sa_sigaction = onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int sig : kSignals)
            ::sigaction(sig, &action, nullptr);
    }
    setReporter(QString::fromLatin1(reporterName));
}

void CrashHandler::prepareBacktrace()
{
    if (g_backtraceWarm)
        return;
    // The first unwinding reads the unwinder's tables and sets up its own
    // state once; done here, the handler's backtrace finds them ready.
    void *warm[2];
    ::backtrace(warm, 2);
    g_backtraceWarm = true;
}

void CrashHandler::setReporter(const QString &path)
{
    QString resolved = path;
    // Never from the current folder: whatever lies there under that name
    // would be run by the next crash.
    if (QFileInfo(path).isRelative()) {
        resolved = QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + path);
        qDebug("CrashHandler: setReporter: %s -> %s", qPrintable(path), qPrintable(resolved));
    }
    storePath(g_reporter, resolved);
}

bool CrashHandler::isInstalled() const
{
    return g_installed;
}

QString CrashHandler::dumpFolder() const
{
    return QFile::decodeName(g_dumpFolder);
}

QString CrashHandler::reporterPath() const
{
    return QFile::decodeName(g_reporter);
}

bool CrashHandler::onMinidumpWritten(const char *dumpPath, bool succeeded)
{
    if (!succeeded || !g_reporter[0] || ::access(g_reporter, X_OK) != 0)
        return false;
    // The reporter gets the path as one argument: no shell, nothing to split.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        char *const argv[] = { g_reporter, const_cast<char *>(dumpPath), nullptr };
        ::execv(g_reporter, argv);
        ::_exit(127);
    }
    if (child < 0) {
        Out(2).text("crash reporter could not be started\n");
        return false;
    }
    return true;
}
