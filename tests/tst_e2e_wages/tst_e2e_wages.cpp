// A worker's month as a new user handles it against the real stand-in with
// its demo factory: settled from the worker's registration details, found in
// the settlement list, cancelled there, and unsettled again.

#include "base/clock.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testhelpers.h"
#include "wages/employeedetaildialog.h"
#include "wages/settlementrecord.h"

#include <QJsonArray>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

// A cell without an item becomes an empty string instead of being skipped, so the list has one
// entry per row and its indexes match the table's.
QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return out;
}

// The expected value for column(): comparing the two lists checks the row count and the text of
// each row at once.
QStringList repeated(int n, const QString &text)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << text;
    return out;
}

} // namespace

class TestE2eWages : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinProcess> standin;
    StandinProcess::Login login;

private slots:
    void initTestCase()
    {
        standin = std::make_unique<StandinProcess>();
        QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
        serviceBaseUrl = standin->baseUrl();
        login = standin->signIn();
        QVERIFY(login.ok);
        UserStore::current().permissionTexts = QJsonArray { QStringLiteral("超级管理员") };
    }

    void settleFromDetailsThenCancel()
    {
        // The month so far, and a worker with registrations waiting in it.
        const QDate today = Clock::today();
        // On the first of a month start and end are the same day.
        const QString start = QDate(today.year(), today.month(), 1).toString("yyyy-MM-dd");
        const QString end = today.toString("yyyy-MM-dd");
        const QJsonObject totals = standin->post(QStringLiteral("/admin/getmonthsalarytotal"),
            { { "startDate", start }, { "endDate", end } }, login.userId, login.token);
        QString workerId, workerName;
        for (const QJsonValue &v : totals.value("data").toArray()) {
            const QJsonObject row = v.toObject();
            // Both conditions matter: a worker with 3 unsettled and 2 settled registrations is
            // passed over, because the details must show every row as unsettled at first. A
            // missing count reads as 0.
            if (row.value("unsettledNum").toInt() > 0 && row.value("settledNum").toInt() == 0) {
                workerId = row.value("_id").toString();
                workerName = row.value("name").toString();
                break;
            }
        }
        QVERIFY2(!workerId.isEmpty(), "the demo has a worker with unsettled registrations this month");

        EmployeeDetailDialog details(workerId, workerName, start, end);
        details.show();
        auto *table = details.findChild<QTableWidget *>("tableWidget");
        // Waiting for rows as well as for the enabled window keeps the row count taken next from
        // being 0, which would let the column comparisons pass on an empty table.
        QTRY_VERIFY(table->isEnabled() && table->rowCount() > 0 && details.isEnabled());
        const int rows = table->rowCount();
        QCOMPARE(column(table, 18), repeated(rows, QStringLiteral("未结算")));

        TestHelpers::buttonByText(&details, QStringLiteral("全选/取消"))->click();
        QCOMPARE(details.checkedRecordIds().size(), rows);
        UiSeam::setNextAnswer(true);
        TestHelpers::buttonByText(&details, QStringLiteral("结算选中"))->click();
        QTRY_VERIFY(UiSeam::boxesOfKind("information").size() == 1);
        QCOMPARE(UiSeam::boxesOfKind("information").first().text, QStringLiteral("选中记录结算成功！"));
        // The macro reads the column anew on each try, so it waits for the table to show the new
        // state after the message.
        QTRY_COMPARE(column(table, 18), repeated(rows, QStringLiteral("已结算")));

        SettlementRecord records;
        records.show();
        auto *list = records.findChild<QTableWidget *>("settlementTable");
        QTRY_VERIFY(records.isEnabled() && list->item(0, 4));
        QCOMPARE(list->item(0, 4)->text(), workerName + QStringLiteral("选择结算"));
        // Kept as text now, because the row may be gone or replaced once the settlement is
        // cancelled.
        const QString settlementId = list->item(0, 0)->text();

        // The success message of the settlement is still recorded; left there, the count would
        // reach 2 and first() would return the old text.
        UiSeam::clearRecords();
        UiSeam::setNextAnswer(true);
        list->cellWidget(0, 8)->findChild<QPushButton *>()->click();
        QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);
        QCOMPARE(UiSeam::boxesOfKind("information").first().text, QStringLiteral("结算记录已成功取消"));
        QTRY_VERIFY(records.isEnabled());
        // Either outcome counts as cancelled: an empty list, or another settlement in the first
        // row. The null test comes first so that text() is not called on a missing item.
        QTRY_VERIFY(!list->item(0, 0) || list->item(0, 0)->text() != settlementId);

        // The details window has been open since before the cancellation, so it is asked to load
        // again before its rows are compared with the earlier count.
        TestHelpers::buttonByText(&details, QStringLiteral("刷新"))->click();
        QTRY_VERIFY(details.isEnabled());
        QTRY_COMPARE(column(table, 18), repeated(rows, QStringLiteral("未结算")));
    }
};

TESS_TEST_MAIN(TestE2eWages)
#include "tst_e2e_wages.moc"
