// The network module: its loader, and the loopback check that has to work
// before the module is loaded.

#include "platform/netmodule.h"
#include "testenv.h"

#include <QHostAddress>
#include <QNetworkAccessManager>

class tst_NetModule : public QObject
{
    Q_OBJECT

private slots:
    void loopbackHostReadsAddressesAsTheNetworkLibrary_data();
    void loopbackHostReadsAddressesAsTheNetworkLibrary();
    void moduleLoadsWithEveryEntry();
};

void tst_NetModule::loopbackHostReadsAddressesAsTheNetworkLibrary_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    const QList<QPair<const char *, bool>> rows {
        { "localhost", true }, { "LocalHost", true }, { "127.0.0.1", true }, { "127.255.255.254", true },
        { "127.1", true }, { "127.0.1", true }, { "0x7f.0.0.1", true }, { "0177.0.0.1", true },
        { "2130706433", true }, { " 127.0.0.1 ", true }, { "::1", true }, { "0:0:0:0:0:0:0:1", true },
        { "::ffff:127.0.0.1", true }, { "::ffff:7f00:1", true }, { "::1%lo", true },
        { "128.0.0.1", false }, { "126.255.255.255", false }, { "10.0.0.1", false }, { "0.0.0.0", false },
        { "::", false }, { "::2", false }, { "::127.0.0.1", false }, { "::ffff:10.0.0.1", false },
        { "fe80::1", false }, { "127.0.0.256", false }, { "127.0.0.1.1", false }, { "127..0.1", false },
        { "127.0.0.", false }, { "1270.0.0.1", false }, { "127.0.0.1x", false }, { "127.0.0.1 x", false },
        { "example.com", false }, { "127.example", false }, { "", false }, { "[::1]", false },
        { "localhost.", false }, { "::1::", false } };
    for (const auto &row : rows)
        QTest::newRow(row.first[0] ? row.first : "empty") << QString::fromLatin1(row.first) << row.second;
}

// The check runs before any request (the service address is refused at
// start when it sends the password in the clear), so it cannot wait for the
// network library; it must still read every address as that library does.
void tst_NetModule::loopbackHostReadsAddressesAsTheNetworkLibrary()
{
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    const QHostAddress address(host);
    const bool library = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || (!address.isNull() && address.isLoopback());
    QCOMPARE(library, loopback); // the table itself says what the library says
    QCOMPARE(NetModule::isLoopbackHost(host), loopback);
}

void tst_NetModule::moduleLoadsWithEveryEntry()
{
    QString error;
    const NetModule::Api *net = NetModule::api(&error);
    QVERIFY2(net, qPrintable(error));
    const auto *entries = reinterpret_cast<void *const *>(net);
    for (size_t i = 0; i < sizeof(NetModule::Api) / sizeof(void *); ++i)
        QVERIFY2(entries[i], qPrintable(QString::number(i)));
    QCOMPARE(net->errorName(0), QByteArray("NoError"));
    QCOMPARE(net->errorName(5), QByteArray("OperationCanceledError"));
    // The manager is Qt's own: tests and the module share one library.
    QObject owner;
    QNetworkAccessManager *manager = net->newManager(&owner);
    QCOMPARE(manager->parent(), &owner);
}

TESS_TEST_MAIN(tst_NetModule)
#include "tst_netmodule.moc"
