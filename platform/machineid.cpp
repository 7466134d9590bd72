/*
 * Derives a machine code, a hardware address and an IPv4 address for this computer. The system*
 * functions read the raw values, the *From functions choose among them without touching the
 * system, and machineCode(), machineMac() and machineIp() join the two. Nothing is cached, so each
 * call reads the system again.
 */
#include "machineid.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkInterface>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

Q_LOGGING_CATEGORY(lcMachineId, "tess.platform.machineid")

namespace MachineId {

QString processorIdFromCpuinfo(const QString &cpuinfo)
{
    const QStringList lines = cpuinfo.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("Serial")))
            continue;
        const int colon = line.indexOf(QLatin1Char(':'));
        // The prefix test also lets through longer keys such as "Serial Number"; comparing the
        // whole trimmed key rejects them.
        if (colon < 0 || line.left(colon).trimmed() != QLatin1String("Serial"))
            continue;
        const QString value = line.mid(colon + 1).trimmed();
        // A "Serial" line without a value does not end the search.
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

QString identityText(const QString &processorId, const QString &boardSerial)
{
    QString text = processorId.trimmed();
    const QString serial = boardSerial.trimmed();
    // The dash is added even when the processor id is empty: a serial "S1" alone gives "-S1",
    // which is not empty, so machineCodeFrom() hashes it and never looks at the interfaces.
    if (!serial.isEmpty() && serial != QLatin1String(kPlaceholderSerial))
        text += QLatin1Char('-') + serial;
    return text;
}

static bool usable(const NetInterface &iface)
{
    return iface.up && !iface.loopback;
}

QString machineCodeFrom(
    const QString &processorId, const QString &boardSerial, const QList<NetInterface> &interfaces, qint64 nowMs)
{
    QString text = identityText(processorId, boardSerial);
    if (text.isEmpty()) {
        for (const NetInterface &iface : interfaces) {
            qCDebug(lcMachineId) << "mac:" << iface.hardwareAddress;
            // Unlike machineMacFrom(), this passes over a usable interface without an address and
            // tries the next.
            if (usable(iface) && !iface.hardwareAddress.isEmpty()) {
                text = iface.hardwareAddress;
                text.remove(QLatin1Char(':'));
                break;
            }
        }
    }
    // The last resort depends on the clock, so the code then differs from one call to the next.
    if (text.isEmpty())
        return QString::number(nowMs);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString machineMacFrom(const QList<NetInterface> &interfaces)
{
    for (const NetInterface &iface : interfaces) {
        // The first usable interface decides, even if its address is empty.
        if (usable(iface))
            return iface.hardwareAddress;
    }
    return QString();
}

QString machineIpFrom(const QList<NetInterface> &interfaces)
{
    QString result;
    for (const NetInterface &iface : interfaces) {
        if (usable(iface) && !iface.ipv4.isEmpty())
            result = iface.ipv4.first();
    }
    return result;
}

QString systemProcessorId()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        // Padding keeps leading zeros and the fixed length of 16: EDX 0x178bfbff and EAX 0x306a9
        // give "178BFBFF000306A9".
        return QStringLiteral("%1%2").arg(edx, 8, 16, QLatin1Char('0')).arg(eax, 8, 16, QLatin1Char('0')).toUpper();
    }
    return QString();
#else
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return processorIdFromCpuinfo(QString::fromUtf8(file.readAll()));
#endif
}

static QString readSmallFile(const QString &path)
{
    QFile file(path);
    // An unreadable file looks the same as an empty one, which sends systemBoardSerial() on to its
    // second source.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(4096)).trimmed();
}

QString systemBoardSerial()
{
    QString serial = readSmallFile(QStringLiteral("/sys/class/dmi/id/board_serial"));
    if (serial.isEmpty() || serial == QLatin1String(kPlaceholderSerial))
        serial = readSmallFile(QStringLiteral("/sys/class/dmi/id/product_uuid"));
    return serial;
}

// Keeps the order Qt reports, which matters: machineMacFrom() takes the first match and
// machineIpFrom() the last.
QList<NetInterface> systemInterfaces()
{
    QList<NetInterface> result;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &qi : all) {
        NetInterface iface;
        iface.name = qi.name();
        iface.up = qi.flags().testFlag(QNetworkInterface::IsUp);
        iface.loopback = qi.flags().testFlag(QNetworkInterface::IsLoopBack);
        iface.hardwareAddress = qi.hardwareAddress();
        for (const QNetworkAddressEntry &entry : qi.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                iface.ipv4.append(entry.ip().toString());
        }
        result.append(iface);
    }
    return result;
}

QString machineCode()
{
    return machineCodeFrom(
        systemProcessorId(), systemBoardSerial(), systemInterfaces(), QDateTime::currentMSecsSinceEpoch());
}

QString machineMac()
{
    return machineMacFrom(systemInterfaces());
}

QString machineIp()
{
    return machineIpFrom(systemInterfaces());
}

} // namespace MachineId
