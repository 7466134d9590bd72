// Plain http is accepted only for this machine: the service address, the
// picture store and the update download all ask isLoopbackHost.

#include "platform/loopbackhost.h"
#include "testenv.h"

// Runs isLoopbackHost over a table of host spellings, one data row per test run, and compares the
// answer with the expected flag, so a new case needs only a new row.
class tst_LoopbackHost : public QObject
{
    Q_OBJECT

private slots:
    void hostIsThisMachine_data();
    void hostIsThisMachine();
};

void tst_LoopbackHost::hostIsThisMachine_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    const QList<QPair<const char *, bool>> rows { { "localhost", true }, { "LocalHost", true },
        { "127.0.0.1", true }, { "127.255.255.254", true }, { "127.1", true }, { "127.0.1", true },
        { "0x7f.0.0.1", true }, { "0177.0.0.1", true }, { "2130706433", true }, { " 127.0.0.1 ", true },
        { "::1", true }, { "0:0:0:0:0:0:0:1", true }, { "::ffff:127.0.0.1", true }, { "::ffff:7f00:1", true },
        { "::1%lo", true }, { "128.0.0.1", false }, { "126.255.255.255", false }, { "10.0.0.1", false },
        { "0.0.0.0", false }, { "::", false }, { "::2", false }, { "::127.0.0.1", false },
        { "::ffff:10.0.0.1", false }, { "fe80::1", false }, { "127.0.0.256", false }, { "127.0.0.1.1", false },
        { "127..0.1", false }, { "127.0.0.", false }, { "1270.0.0.1", false }, { "127.0.0.1x", false },
        { "127.0.0.1 x", false }, { "example.com", false }, { "127.example", false }, { "", false },
        { "[::1]", false }, { "localhost.", false }, { "::1::", false } };
    for (const auto &row : rows)
        QTest::newRow(row.first[0] ? row.first : "empty") << QString::fromLatin1(row.first) << row.second;
}

void tst_LoopbackHost::hostIsThisMachine()
{
    // Name and type must match the columns added in hostIsThisMachine_data.
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(isLoopbackHost(host), loopback);
}

TESS_TEST_MAIN(tst_LoopbackHost)
#include "tst_loopbackhost.moc"
