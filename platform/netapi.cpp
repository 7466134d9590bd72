// The loader of the network module (netmodule.h); the module itself is
// netmodule.cpp.

#include "netmodule.h"

#include "lazymodule.h"

#include <QDebug>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace NetModule {

const Api *api(QString *error)
{
    static const Api *loaded = nullptr;
    static QString failure;
    if (loaded)
        return loaded;
    if (failure.isEmpty()) {
        QString why;
        const auto get = reinterpret_cast<GetApi>(resolveModuleFunction(QLatin1String(kModule), kGetApi, &why));
        loaded = get ? get() : nullptr;
        if (loaded) {
            qDebug() << "QSslSocket=" << loaded->sslBuildVersion();
            return loaded;
        }
        failure = why.isEmpty() ? QStringLiteral("no table") : why;
        qWarning().noquote() << "network module not loaded:" << failure;
    }
    if (error)
        *error = failure;
    return nullptr;
}

namespace {

// One part of an IPv4 address: decimal, octal with a leading 0 or hex
// with 0x, as inet_aton reads it.
bool readIpv4Part(const char *&p, quint64 *value)
{
    if (*p < '0' || *p > '9')
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 0);
    if (end == p || errno == ERANGE)
        return false;
    *value = v;
    p = end;
    return true;
}

// "a.b.c.d", "a.b.c", "a.b" or "a", each part as readIpv4Part reads it, the
// last part filling the bits the others leave.
bool parseIpv4(const QByteArray &text, quint32 *address)
{
    const char *p = text.constData();
    quint64 parts[4];
    int count = 0;
    for (;;) {
        if (count == 4 || !readIpv4Part(p, &parts[count]))
            return false;
        ++count;
        if (*p == '\0')
            break;
        if (*p != '.')
            return false;
        ++p;
    }
    quint64 result = 0;
    for (int i = 0; i < count - 1; ++i) {
        if (parts[i] > 0xff)
            return false;
        result = (result << 8) | parts[i];
    }
    const int lastBits = 8 * (5 - count);
    const quint64 last = parts[count - 1];
    if (lastBits < 64 && (last >> lastBits) != 0)
        return false;
    result = (result << lastBits) | last;
    *address = quint32(result);
    return true;
}

} // namespace

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QString text = host.simplified();
    if (text.isEmpty() || text.contains(QLatin1Char(' ')))
        return false;
    if (text.contains(QLatin1Char(':'))) {
        QString bare = text;
        const int scope = bare.lastIndexOf(QLatin1Char('%'));
        if (scope >= 0)
            bare.truncate(scope);
        unsigned char v6[16];
        if (inet_pton(AF_INET6, bare.toLatin1().constData(), v6) != 1)
            return false;
        static const unsigned char loopback[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
        if (std::memcmp(v6, loopback, 16) == 0)
            return true;
        // An IPv4 address written as IPv6 (::ffff:a.b.c.d).
        static const unsigned char mapped[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };
        return std::memcmp(v6, mapped, 12) == 0 && v6[12] == 127;
    }
    quint32 v4 = 0;
    return parseIpv4(text.toLatin1(), &v4) && (v4 >> 24) == 127;
}

} // namespace NetModule
