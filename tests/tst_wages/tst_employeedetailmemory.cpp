// What a worker's details window leaves behind: opened and closed on a
// period of 50,000 registrations again and again, the program does not keep
// growing. A program of its own, so that no other case's memory is counted.

#include "common/uiseam.h"
#include "fixtures.h"
#include "net/service.h"
#include "testenv.h"
#include "testopener.h"
#include "testserver.h"
#include "wages/employeedetaildialog.h"
#include "wages/periodread.h"

#include <QFile>
#include <QPointer>
#include <QTableWidget>
#include <QtTest>

namespace {

const QString kLoad = QStringLiteral("/admin/getuserzgybydate");

// Resident memory of this process, in KiB.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

class TestEmployeeDetailMemory : public QObject
{
    Q_OBJECT

    TestServer server;

private slots:
    void initTestCase()
    {
        TestOpener::installApp();
        serviceBaseUrl = server.baseUrl();
        Service::setTestLimits(120000, 0);
        Fixtures::logInAs({ { "_id", "u-1" }, { "name", "陈厂长" }, { "password", "token" },
            { "belong_id", "f-1" }, { "permissions", QJsonArray { QStringLiteral("超级管理员") } } });
    }

    // Each round opens the window as the wage page does (deleted on close),
    // waits for all rows, closes it and measures once it is gone.
    void repeatedOpenAndCloseDoesNotGrow()
    {
        const QByteArray body = Fixtures::periodReply(kPeriodRegistrationLimit, 3);
        QVector<qint64> left;
        for (int round = 0; round < 3; ++round) {
            server.clear();
            server.script("POST", kLoad, { TestServer::Reply::raw(body) });
            QPointer<EmployeeDetailDialog> dialog
                = new EmployeeDetailDialog("w-1", "赵小红", "2026-11-26", "2026-12-25");
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->show();
            auto *table = dialog->findChild<QTableWidget *>("tableWidget");
            QVERIFY(table);
            QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), kPeriodRegistrationLimit, 120000);
            QTRY_VERIFY(dialog->isEnabled());
            dialog->close();
            QTRY_VERIFY(dialog.isNull());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            left << residentKiB();
            qInfo("round %d leaves %lld KiB", round + 1, left.last());
        }
        QVERIFY(left.first() > 0);
        QVERIFY2(left.last() <= left.first() * 11 / 10,
            qPrintable(QStringLiteral("first left %1 KiB, third %2 KiB").arg(left.first()).arg(left.last())));
    }
};

TESS_TEST_MAIN(TestEmployeeDetailMemory)
#include "tst_employeedetailmemory.moc"
