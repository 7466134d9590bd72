// The environment every test gets from tess_add_test: nothing of the desktop
// the suite runs on is within reach, so no test can write into the
// developer's keychain or show anything on the screen.

#include "testenv.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QtTest>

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
};

TESS_TEST_MAIN(TestTestEnv)
#include "tst_testenv.moc"
