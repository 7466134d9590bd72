// The environment every test gets from tess_add_test: nothing of the desktop
// the suite runs on is within reach, so no test can write into the
// developer's keychain or show anything on the screen.

#include "rawsocket.h"
#include "testenv.h"
#include "testserver.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QtTest>

#include <set>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

class TestTestEnv : public QObject
{
    Q_OBJECT

private slots:
    void desktopIsOutOfReach_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value"); // empty: not set at all
        QTest::newRow("session bus") << QByteArray("DBUS_SESSION_BUS_ADDRESS") << QByteArray("disabled:");
        QTest::newRow("platform") << QByteArray("QT_QPA_PLATFORM") << QByteArray("offscreen");
        for (const char *away : { "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "XDG_SESSION_TYPE",
                 "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORMTHEME" })
            QTest::newRow(away) << QByteArray(away) << QByteArray();
    }
    void desktopIsOutOfReach()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        const QByteArray actual = qgetenv(name.constData());
        QCOMPARE(actual, value);
    }

    // Whatever the address says, a connection to the session bus fails at
    // once.
    void sessionBusRefuses()
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(!bus.isConnected());
        QVERIFY(bus.lastError().isValid());
    }

    // A port handed to a test stays its own while the test lives: the system
    // hands it to no socket of its own choosing (below the range it picks
    // from), and copies of a test asking at once each get another. Twelve
    // processes ask from the same starting point and keep theirs until all
    // have answered.
    void aHandedPortIsTheTestsOwn()
    {
        QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
        QVERIFY(range.open(QIODevice::ReadOnly));
        const int firstPicked = range.readAll().simplified().split(' ').first().toInt();
        QVERIFY(firstPicked > 0);
        const int mine = TestServer::refusedPort();
        QVERIFY2(mine > 0 && mine < firstPicked, qPrintable(QString::number(mine)));
        QCOMPARE(RawSocket::connectLoopback(mine), -1);

        int answers[2] = { -1, -1 };
        int go[2] = { -1, -1 };
        QVERIFY(::pipe(answers) == 0 && ::pipe(go) == 0);
        std::vector<pid_t> copies;
        for (int i = 0; i < 12; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(go[1]);
                ::close(answers[0]);
                const int port = TestServer::refusedPort();
                (void)!::write(answers[1], &port, sizeof port);
                ::close(answers[1]); // a copy that never answers ends the test's read
                char byte;
                (void)!::read(go[0], &byte, 1); // until the test lets go
                ::_exit(0);
            }
            QVERIFY(pid > 0);
            copies.push_back(pid);
        }
        ::close(answers[1]);
        ::close(go[0]);
        std::set<int> theirs;
        for (size_t i = 0; i < copies.size(); ++i) {
            int port = 0;
            if (::read(answers[0], &port, sizeof port) == ssize_t(sizeof port) && port > 0)
                theirs.insert(port);
        }
        ::close(go[1]);
        ::close(answers[0]);
        for (pid_t pid : copies)
            ::waitpid(pid, nullptr, 0);
        QCOMPARE(int(theirs.size()), 12);
        QVERIFY(!theirs.count(mine));
        QVERIFY(*theirs.rbegin() < firstPicked);
    }
};

TESS_TEST_MAIN(TestTestEnv)
#include "tst_testenv.moc"
