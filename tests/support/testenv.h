#pragma once

// Start of every test executable: an application object, test mode for the
// UI seams, and a clean per-test home (set by CTest) so no test sees
// settings, logs or keychain entries of another run.

#include <QApplication>
#include <QtTest>

namespace TestEnv {
// Empties the per-test home folder and switches the UI seams to test mode.
void init();
// The per-test home folder (TESS_TEST_HOME), created if missing.
QString home();
} // namespace TestEnv

#define TESS_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestEnv::init();                                                                           \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
