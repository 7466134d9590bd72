#include "launcherpipe.h"

#include <QByteArray>
#include <QString>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
int g_fd = -1;
}

namespace LauncherPipe {

const char *variable()
{
    return "TESSALOOM_LAUNCHER_FD";
}

bool adopt()
{
    const QByteArray value = qgetenv(variable());
    if (value.isEmpty())
        return false;
    // Programs this one starts inherit the environment: none of them may
    // take the number for a descriptor of its own.
    qunsetenv(variable());
#ifdef Q_OS_UNIX
    bool isNumber = false;
    const int fd = value.trimmed().toInt(&isNumber);
    // Standard input, output and error are never the launcher's pipe.
    if (!isNumber || fd <= 2)
        return false;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode))
        return false;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0)
        return false;
    if (g_fd >= 0 && g_fd != fd)
        ::close(g_fd);
    g_fd = fd;
    return true;
#else
    return false;
#endif
}

int descriptor()
{
    return g_fd;
}

HandOver::HandOver()
{
#ifdef Q_OS_UNIX
    // A plain dup() is not close-on-exec: the new copy, started while this
    // object lives, inherits it under the same number.
    if (g_fd >= 0)
        m_fd = ::dup(g_fd);
#endif
}

HandOver::~HandOver()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

QStringList HandOver::environment() const
{
    if (m_fd < 0)
        return {};
    return { QString::fromLatin1(variable()) + QLatin1Char('=') + QString::number(m_fd) };
}

} // namespace LauncherPipe
