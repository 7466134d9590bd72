#pragma once

// What the small measuring programs print for tess-bench: the times of the
// repeats in milliseconds and the process's peak resident memory.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstdio>
#include <cstdlib>

namespace BenchSupport {

inline qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// "times 1.234 ..." and "peak_kib N", each on a line.
inline void printTimes(const QList<double> &times)
{
    std::printf("times");
    for (double t : times)
        std::printf(" %.3f", t);
    std::printf("\npeak_kib %lld\n", peakKiB());
    std::fflush(stdout);
}

[[noreturn]] inline void fail(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace BenchSupport
