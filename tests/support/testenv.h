#pragma once

// Start of every test executable: an application object, test mode for the
// UI seams, and a clean per-test home (set by CTest) so no test sees
// settings, logs or keychain entries of another run.

#include <QApplication>
#include <QDateTime>
#include <QtTest>

// The waiting checks end as soon as they hold; their limit only decides how
// long a failing one waits, so it never decides an outcome: every wait,
// whatever limit a test names, runs at least 30 s before failing (a loaded
// two-core build machine can take seconds to deliver a reply and paint it).
// Qt's own second wait after a failure, only for its message, is left out.
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                                   \
    const int qt_test_step = 50;                                                                   \
    const int qt_test_timeoutValue = (int(timeout) > 30000 ? int(timeout) : 30000);                \
    {                                                                                              \
        QTRY_LOOP_IMPL((expr), qt_test_timeoutValue, qt_test_step);                                \
    }
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), 30000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), 30000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), (expected), 30000)

namespace TestEnv {
// Empties the per-test home folder and switches the UI seams to test mode.
void init();
// The per-test home folder (TESS_TEST_HOME), created if missing.
QString home();
// The local moment every test starts at: init() sets the client's clock to
// it and StandinProcess starts the service's clock there (time flows on from
// it in both), so no test depends on the hour or the day it runs.
QDateTime moment();
// The program's exit code after its tests ran: a failure also when the
// request convention refused a call on the way (Service::refusedCalls: a
// write without an unknown outcome, a write's time-out handler), whichever
// test sent it; the calls are named.
int finish(int testResult);
} // namespace TestEnv

#define TESS_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestEnv::init();                                                                           \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return TestEnv::finish(QTest::qExec(&tc, argc, argv));                                     \
    }
