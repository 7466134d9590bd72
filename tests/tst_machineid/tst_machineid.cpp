/*
 * Checks how a machine's code, MAC, IP and processor serial are derived from plain values, so that
 * nearly all cases run without looking at the real hardware. The table-driven tests pair a _data
 * method, which fills the rows, with a body that fetches one row and compares. Interfaces are made
 * by a small helper, and several lists begin with a loopback entry that must be passed over. The
 * last test alone asks the real machine, and so can check no more than the form of the answers.
 */
#include "machineid.h"
#include "testenv.h"

#include <QCryptographicHash>

using MachineId::NetInterface;

// Lets the list travel through QVariant, as a test column of this type needs.
Q_DECLARE_METATYPE(QList<NetInterface>)

namespace {

// Gives 32 lowercase hex digits over the UTF-8 bytes, so a row can name the text to be hashed
// instead of a bare digest.
QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

NetInterface iface(const QString &name, bool up, bool loopback, const QString &mac, const QStringList &ipv4 = {})
{
    NetInterface i;
    i.name = name;
    i.up = up;
    i.loopback = loopback;
    i.hardwareAddress = mac;
    i.ipv4 = ipv4;
    return i;
}

// Up and with an address of its own, so the loopback flag is what has to rule it out.
const NetInterface kLoopback = iface("lo", true, true, "00:00:00:00:00:00", { "127.0.0.1" });

} // namespace

class TestMachineId : public QObject
{
    Q_OBJECT

private slots:
    void machineCode_data();
    void machineCode();
    void timeFallbackIsABareCount();
    void macAndIp_data();
    void macAndIp();
    void cpuinfoSerial_data();
    void cpuinfoSerial();
    void systemValuesHaveTheirForm();
};

void TestMachineId::machineCode_data()
{
    QTest::addColumn<QString>("processorId");
    QTest::addColumn<QString>("boardSerial");
    QTest::addColumn<QList<NetInterface>>("interfaces");
    QTest::addColumn<QString>("expected");

    // eth0 is usable, so the rows with an id also show that the MAC stays unused while an id is
    // there.
    const QList<NetInterface> net { kLoopback, iface("eth0", true, false, "AA:BB:CC:DD:EE:FF") };

    QTest::newRow("cpu id, placeholder serial") << "ABC"
                                                << "To be filled by O.E.M." << net << md5("ABC");
    QTest::newRow("cpu id and serial") << "ABC"
                                       << "123" << net << md5("ABC-123");
    // The dash belongs to the serial and not to the pair: with no processor id, "123" is hashed as
    // "-123".
    QTest::newRow("serial only keeps its dash") << ""
                                                << "123" << net << md5("-123");
    QTest::newRow("values are trimmed") << " ABC \r"
                                        << " 123\r" << net << md5("ABC-123");
    QTest::newRow("no ids: first usable mac") << ""
                                              << "" << net << md5("AABBCCDDEEFF");
    // The placeholder counts as no serial, so not even its dash remains and the MAC is taken, its
    // colons removed before hashing.
    QTest::newRow("placeholder alone: mac") << ""
                                            << "To be filled by O.E.M." << net << md5("AABBCCDDEEFF");
    // The first three each fail on one point: lo is loopback, wlan0 is down, tun0 has no address.
    // That leaves eth1.
    QTest::newRow("mac skips down and empty interfaces")
        << ""
        << ""
        << QList<NetInterface> { kLoopback, iface("wlan0", false, false, "11:11:11:11:11:11"),
               iface("tun0", true, false, ""), iface("eth1", true, false, "22:22:22:22:22:22") }
        << md5("222222222222");
}

void TestMachineId::machineCode()
{
    QFETCH(QString, processorId);
    QFETCH(QString, boardSerial);
    QFETCH(QList<NetInterface>, interfaces);
    QFETCH(QString, expected);
    const QString code = MachineId::machineCodeFrom(processorId, boardSerial, interfaces, 1700000000000);
    QCOMPARE(code, expected);
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(code).hasMatch());
}

void TestMachineId::timeFallbackIsABareCount()
{
    const QList<NetInterface> nothing { kLoopback, iface("eth0", false, false, "AA:BB:CC:DD:EE:FF") };
    QCOMPARE(MachineId::machineCodeFrom("", "", nothing, 1765700000123), QString("1765700000123"));
    QCOMPARE(MachineId::machineCodeFrom("", "", {}, 1765700000123), QString("1765700000123"));
}

void TestMachineId::macAndIp_data()
{
    QTest::addColumn<QList<NetInterface>>("interfaces");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("ip");

    // The MAC comes from the first usable interface, the IP from the last one that has any, and
    // there it is the first address.
    QTest::newRow("two up interfaces: mac of the first, ip of the last")
        << QList<NetInterface> { kLoopback, iface("A", true, false, "AA:AA:AA:AA:AA:AA", { "10.0.0.1", "10.0.0.2" }),
               iface("B", true, false, "BB:BB:BB:BB:BB:BB", { "192.168.1.5", "192.168.1.6" }) }
        << "AA:AA:AA:AA:AA:AA"
        << "192.168.1.5";
    QTest::newRow("first usable has an empty address, kept empty")
        << QList<NetInterface> { iface("tun0", true, false, "", { "10.8.0.2" }),
               iface("eth0", true, false, "AA:BB:CC:DD:EE:FF") }
        << ""
        << "10.8.0.2";
    QTest::newRow("down and loopback interfaces are skipped")
        << QList<NetInterface> { kLoopback, iface("eth0", false, false, "AA:BB:CC:DD:EE:FF", { "10.0.0.1" }) } << ""
        << "";
}

void TestMachineId::macAndIp()
{
    QFETCH(QList<NetInterface>, interfaces);
    QFETCH(QString, mac);
    QFETCH(QString, ip);
    QCOMPARE(MachineId::machineMacFrom(interfaces), mac);
    QCOMPARE(MachineId::machineIpFrom(interfaces), ip);
}

void TestMachineId::cpuinfoSerial_data()
{
    QTest::addColumn<QString>("cpuinfo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("arm board") << "processor\t: 0\nHardware\t: BCM2835\nSerial\t\t: 10000000abcdef01\nModel\t: Pi\n"
                               << "10000000abcdef01";
    QTest::newRow("no serial line") << "processor\t: 0\nmodel name\t: Some CPU\n"
                                    << "";
    QTest::newRow("empty serial") << "Serial\t\t: \n"
                                  << "";
    // The key must match as a whole, and a single blank before the colon does as well as tabs.
    QTest::newRow("other key starting alike") << "SerialPort\t: x\nSerial : 42\n"
                                              << "42";
}

void TestMachineId::cpuinfoSerial()
{
    QFETCH(QString, cpuinfo);
    QFETCH(QString, expected);
    QCOMPARE(MachineId::processorIdFromCpuinfo(cpuinfo), expected);
}

void TestMachineId::systemValuesHaveTheirForm()
{
    // Whatever this machine offers, each value has one of its allowed forms.
    const QString code = MachineId::machineCode();
    // Either the hex digest or the bare count used when there is nothing to hash.
    QVERIFY2(QRegularExpression("^([0-9a-f]{32}|\\d{13,})$").match(code).hasMatch(), qPrintable(code));
    const QString ip = MachineId::machineIp();
    QVERIFY(ip.isEmpty() || QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(ip).hasMatch());
    MachineId::machineMac();
}

TESS_TEST_MAIN(TestMachineId)
#include "tst_machineid.moc"
