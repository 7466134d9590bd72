#pragma once

// The three values that describe this computer in every login request: a
// machine code, a hardware address and an IPv4 address. The rules are pure
// functions over raw texts so they can be checked with fixed inputs; the
// system* functions gather those texts from Linux.
//
// Where the texts come from on Linux:
// - processor id: on x86 the CPUID leaf 1 signature and feature words, written
//   as 16 upper-case hex digits (EDX then EAX), which is the form other
//   systems report as the processor id; elsewhere the "Serial" line of
//   /proc/cpuinfo when the processor offers one; otherwise empty.
// - board serial: /sys/class/dmi/id/board_serial, else product_uuid, when the
//   file is readable (often root only); otherwise empty.
// Both reads are immediate; nothing waits on a child process.

#include <QList>
#include <QString>
#include <QStringList>

namespace MachineId {

// Board serial that firmware leaves in place of a real one.
inline constexpr const char *kPlaceholderSerial = "To be filled by O.E.M.";

struct NetInterface
{
    QString name;
    bool up = false;
    bool loopback = false;
    QString hardwareAddress; // "AA:BB:CC:DD:EE:FF", may be empty
    QStringList ipv4; // dotted texts, in the platform's order
};

// The "Serial" value of a /proc/cpuinfo text ("Serial\t\t: 00000000abcd"),
// trimmed; empty when the processor offers none.
QString processorIdFromCpuinfo(const QString &cpuinfo);

// The text that is hashed: the processor id, then "-" and the board serial
// when the serial is usable (not empty, not the placeholder).
QString identityText(const QString &processorId, const QString &boardSerial);

// The machine code from the raw parts: MD5 (32 lower-case hex digits) of the
// identity text; when that is empty, of the first up, non-loopback interface's
// non-empty hardware address without colons; when there is none either, the
// bare millisecond count nowMs (not hashed).
QString machineCodeFrom(
    const QString &processorId, const QString &boardSerial, const QList<NetInterface> &interfaces, qint64 nowMs);

// Hardware address of the first up, non-loopback interface (colons kept, may
// be empty); empty when there is no such interface.
QString machineMacFrom(const QList<NetInterface> &interfaces);

// First IPv4 address of the last up, non-loopback interface that has one.
QString machineIpFrom(const QList<NetInterface> &interfaces);

// The system's texts.
QString systemProcessorId();
QString systemBoardSerial();
QList<NetInterface> systemInterfaces();

QString machineCode();
QString machineMac();
QString machineIp();

} // namespace MachineId
