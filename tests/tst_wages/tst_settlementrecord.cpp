// The settlement list against the loopback test server: the moment a
// settlement shows, the paging, and cancelling a settlement. The time zone
// is fixed, so the local times below hold on any machine.

#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"
#include "wages/settlementconfirmstatusdialog.h"
#include "wages/settlementrecord.h"
#include "records/settlementtypes.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {

const QString kList = QStringLiteral("/admin/getsettlements");
const QString kCancel = QStringLiteral("/admin/unsettlerecords");

// Builds one reply of the list: count rows with ids from s-first on, and a total given apart from
// the rows. page(11, 10, 25) holds s-11 to s-20 and claims 25 settlements, three pages of ten;
// page(1, 0, 20) is an empty page of a list that still has 20.
QJsonObject page(int first, int count, int total)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject { { "_id", QStringLiteral("s-%1").arg(first + i) }, { "settledAt", 1767225900 },
            { "work", "陈厂长" }, { "totalAmount", 1234.5 }, { "desc", "赵小红选择结算" } });
    return QJsonObject { { "status", 1 }, { "message", "" }, { "settlements", rows }, { "total", total } };
}

// The action buttons sit inside a holder widget placed in the cell, so the button is looked up
// below that holder. A cell without a widget gives null, and the tests use the result unchecked,
// so row and column must name an action cell (columns 5 to 8).
QPushButton *buttonIn(QTableWidget *t, int row, int column)
{
    QWidget *holder = t->cellWidget(row, column);
    return holder ? holder->findChild<QPushButton *>() : nullptr;
}

} // namespace

// The list tests script the server, open the dialog through open() and then read the table, the
// page label, the recorded boxes and the requests the server received. The server is declared
// before the dialog, so it is destroyed after it.
class TestSettlementRecord : public QObject
{
    Q_OBJECT

    TestServer server;
    std::unique_ptr<SettlementRecord> dialog;

    // The replies are scripted before the dialog exists, since it asks for its first page on its
    // own. They answer the list requests in order, so a test passes one for each request it
    // expects. The dialog is disabled while it loads; once it is enabled again, the first reply
    // has been handled.
    void open(const QList<TestServer::Reply> &replies)
    {
        server.script("POST", kList, replies);
        dialog = std::make_unique<SettlementRecord>();
        dialog->show();
        QTRY_COMPARE(server.count(kList), 1);
        QTRY_VERIFY(dialog->isEnabled());
    }
    QTableWidget *table() { return dialog->findChild<QTableWidget *>("settlementTable"); }
    QString pageLabel() { return dialog->findChild<QLabel *>("pageLabel")->text(); }

private slots:
    // TZ must be set and tzset() called before a time is formatted, or the conversions could use
    // the machine's own zone. The user's belong_id, f-1, is what pagesOfTheList expects to find in
    // the request.
    void initTestCase()
    {
        qputenv("TZ", "Asia/Shanghai");
        tzset();
        serviceBaseUrl = server.baseUrl();
        // As long as a hold: an immediate reply may take seconds on a busy
        // machine, and a time-out comes only where a case asks for one.
        Service::setTestLimits(120000, 0);
        Fixtures::logInAs({ { "_id", "u-1" }, { "name", "陈厂长" }, { "password", "token" }, { "belong_id", "f-1" } });
    }
    // The tests compare absolute counts, such as one, two or five list requests, so the requests
    // and boxes of the test before must be gone.
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
    }
    void cleanup() { dialog.reset(); }

    // A number above 1000000000000 counts as milliseconds, one up to it as seconds, so 1767225900
    // and 1767225900000 name the same moment. Text ending in Z is moved to local time, and text
    // that cannot be read as a time comes back unchanged.
    void settledAtText_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("shown");
        // 2026-01-01 00:05 UTC is 08:05 in Shanghai.
        QTest::newRow("seconds") << QJsonValue(1767225900) << "2026-01-01 08:05";
        QTest::newRow("milliseconds") << QJsonValue(1767225900000.0) << "2026-01-01 08:05";
        QTest::newRow("milliseconds with a fraction") << QJsonValue(1767225900999.5) << "2026-01-01 08:05";
        // This many milliseconds is 2001-09-09 01:46:40 UTC, eight hours behind the 09:46 shown.
        // Read as seconds it would land beyond the year 33000.
        QTest::newRow("just above the bound") << QJsonValue(1000000000001.0) << "2001-09-09 09:46";
        QTest::newRow("ISO in UTC") << QJsonValue("2026-01-01T00:05:00Z") << "2026-01-01 08:05";
        QTest::newRow("ISO with milliseconds") << QJsonValue("2026-01-01T00:05:00.250Z") << "2026-01-01 08:05";
        // Converted, this would be 22:05 UTC of the day before and so 06:05 in Shanghai; the
        // expected 00:05 is the clock time as written.
        QTest::newRow("with an offset keeps its clock")
            << QJsonValue("2026-01-01T00:05:00+02:00") << "2026-01-01 00:05";
        // The 59 seconds are cut off, not rounded up to 00:06.
        QTest::newRow("plain text is local") << QJsonValue("2026-01-01 00:05:59") << "2026-01-01 00:05";
        QTest::newRow("unreadable text as it is") << QJsonValue("昨天 10:00") << "昨天 10:00";
        QTest::newRow("other separators as sent") << QJsonValue("2025/03/31 10:05") << "2025/03/31 10:05";
        QTest::newRow("empty") << QJsonValue("") << "";
        QTest::newRow("missing") << QJsonValue() << "";
    }
    void settledAtText()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, shown);
        QCOMPARE(SettlementRecord::formatSettledAt(value), shown);
        // The confirmation view shows its times, sent as text, the same way:
        // in the factory's own time.
        if (value.isString())
            QCOMPARE(SettlementConfirmStatusDialog::formatDateTime(value.toString()), shown);
    }

    void readingTheReplies()
    {
        // The bound itself still counts seconds: far in the future.
        QVERIFY(SettlementRecord::formatSettledAt(QJsonValue(1000000000000.0)).startsWith(QStringLiteral("33658-")));
        // Pages are rounded up: 25 settlements at ten a page need a third page for the last five,
        // and 20 fill two exactly. None make zero pages, which is where the label of the empty
        // list gets its 0.
        QCOMPARE(settlementPageCount(25, 10), 3);
        QCOMPARE(settlementPageCount(20, 10), 2);
        QCOMPARE(settlementPageCount(0, 10), 0);
        // The worker has no "workGroups" and the reply no "orderIds"; both must come out as empty
        // lists. "num" is sent as a number on purpose, beside "price" as text.
        const SettlementDetails d = SettlementDetails::fromJson(QJsonObject { { "status", 1 },
            { "worklist",
                QJsonArray { QJsonObject { { "workname", "赵小红" }, { "totalNum", 12 }, { "totalIncome", 30.5 },
                    { "records",
                        QJsonArray { QJsonObject { { "num", 10 }, { "price", "2.5" }, { "bundle", "3" } } } } } } } });
        QCOMPARE(d.status, 1);
        QCOMPARE(d.worklist.size(), 1);
        QCOMPARE(d.worklist.first().totalNum, 12);
        QVERIFY(d.worklist.first().workGroups.isEmpty());
        QVERIFY(d.orderIds.isEmpty());
        // A number where text is sent reads as empty text.
        QCOMPARE(d.worklist.first().records.first().num, QString());
        QCOMPARE(d.worklist.first().records.first().price, QStringLiteral("2.5"));
    }

    void pagesOfTheList()
    {
        open({ TestServer::Reply::json(page(1, 10, 25)), TestServer::Reply::json(page(11, 10, 25)),
            TestServer::Reply::json(page(21, 5, 25)) });
        const QJsonObject sent = server.requests(kList).first().json();
        QCOMPARE(sent.value("page").toInt(), 1);
        QCOMPARE(sent.value("limit").toInt(), 10);
        QCOMPARE(sent.value("belong_id").toString(), QStringLiteral("f-1"));
        QCOMPARE(pageLabel(), QStringLiteral("第 1 页 / 共 3 页"));
        QCOMPARE(table()->rowCount(), 10);
        QCOMPARE(table()->item(0, 0)->text(), QStringLiteral("s-1"));
        QCOMPARE(table()->item(0, 1)->text(), QStringLiteral("2026-01-01 08:05"));
        QCOMPARE(table()->item(0, 3)->text(), QStringLiteral("1234.50"));
        // Both buttons are looked up once and used across page changes, so the dialog has to keep
        // them when it fills in another page.
        QPushButton *previous = TestHelpers::buttonByText(dialog.get(), QStringLiteral("上一页"));
        QPushButton *next = TestHelpers::buttonByText(dialog.get(), QStringLiteral("下一页"));
        QVERIFY(!previous->isEnabled());
        QVERIFY(next->isEnabled());
        // Every row action is there to use.
        for (int column = 5; column <= 8; ++column)
            QVERIFY(buttonIn(table(), 0, column)->isEnabled());
        QCOMPARE(buttonIn(table(), 0, 7)->text(), QStringLiteral("导出Excel"));

        // The label is awaited after each click, so the second click starts from page 2 with the
        // dialog ready for it. A click on a disabled button does nothing.
        next->click();
        QTRY_COMPARE(pageLabel(), QStringLiteral("第 2 页 / 共 3 页"));
        next->click();
        QTRY_COMPARE(pageLabel(), QStringLiteral("第 3 页 / 共 3 页"));
        QCOMPARE(server.requests(kList).last().json().value("page").toInt(), 3);
        QCOMPARE(table()->rowCount(), 5);
        QVERIFY(!next->isEnabled());
        QVERIFY(previous->isEnabled());
    }

    void emptyListShowsPageOneOfNone()
    {
        open({ TestServer::Reply::json(page(1, 0, 0)) });
        QCOMPARE(pageLabel(), QStringLiteral("第 1 页 / 共 0 页"));
        QVERIFY(!TestHelpers::buttonByText(dialog.get(), QStringLiteral("下一页"))->isEnabled());
        QCOMPARE(server.count(kList), 1); // no page asked for again
        // The one row is the placeholder: its text is a label set as the cell's widget, not an
        // item, so it is read through cellWidget().
        QCOMPARE(table()->rowCount(), 1);
        auto *empty = qobject_cast<QLabel *>(table()->cellWidget(0, 0));
        QVERIFY(empty);
        QCOMPARE(empty->text(), QStringLiteral("暂无结算记录"));
        QVERIFY(!TestHelpers::buttonByText(dialog.get(), QStringLiteral("上一页"))->isEnabled());
        QVERIFY(!TestHelpers::buttonByText(dialog.get(), QStringLiteral("下一页"))->isEnabled());
    }

    void cancelReloadsThePage()
    {
        open({ TestServer::Reply::json(page(1, 3, 3)), TestServer::Reply::json(page(2, 2, 2)) });
        server.scriptJson("POST", kCancel, TestServer::ok());
        // The answer must be set before the click, because the question is asked and answered
        // within it.
        UiSeam::setNextAnswer(true);
        buttonIn(table(), 0, 8)->click();
        QTRY_COMPARE(server.count(kCancel), 1);
        QCOMPARE(server.requests(kCancel).first().json().value("settlementId").toString(), QStringLiteral("s-1"));
        const UiSeam::BoxRecord question = UiSeam::boxesOfKind("question").first();
        QCOMPARE(question.title, QStringLiteral("确认取消"));
        QCOMPARE(question.text, QStringLiteral("确定要取消此结算记录吗？此操作不可恢复。"));
        QTRY_COMPARE(server.count(kList), 2);
        QCOMPARE(UiSeam::boxesOfKind("information").first().text, QStringLiteral("结算记录已成功取消"));
        QCOMPARE(server.requests(kList).last().json().value("page").toInt(), 1);
        // The second list request reaching the server does not mean its reply is in the table, so
        // the row count is awaited separately. The two rows are now s-2 and s-3.
        QTRY_COMPARE(table()->rowCount(), 2);
        QTRY_VERIFY(dialog->isEnabled());

        // Answering "取消" sends nothing; a refusal says why and reloads nothing.
        UiSeam::setNextAnswer(false);
        buttonIn(table(), 0, 8)->click();
        QCOMPARE(server.count(kCancel), 1);
        server.scriptJson("POST", kCancel, TestServer::refused("结算记录不存在或已取消"));
        UiSeam::setNextAnswer(true);
        // After the reload row 1 is s-3, which the request below must name.
        buttonIn(table(), 1, 8)->click();
        QTRY_COMPARE(UiSeam::boxesOfKind("information").last().text, QStringLiteral("结算记录不存在或已取消"));
        QCOMPARE(UiSeam::boxesOfKind("information").last().title, QStringLiteral("操作失败"));
        QCOMPARE(server.requests(kCancel).last().json().value("settlementId").toString(), QStringLiteral("s-3"));
        QTRY_VERIFY(dialog->isEnabled());
        QCOMPARE(server.count(kList), 2);
    }

    void cancellingTheLastOfTheLastPageStepsBack()
    {
        // Page 3 holds one settlement; once it is cancelled the list has 20,
        // so page 3 no longer exists and page 2 is shown.
        open({ TestServer::Reply::json(page(1, 10, 21)), TestServer::Reply::json(page(11, 10, 21)),
            TestServer::Reply::json(page(21, 1, 21)), TestServer::Reply::json(page(1, 0, 20)),
            TestServer::Reply::json(page(11, 10, 20)) });
        TestHelpers::buttonByText(dialog.get(), QStringLiteral("下一页"))->click();
        QTRY_COMPARE(pageLabel(), QStringLiteral("第 2 页 / 共 3 页"));
        TestHelpers::buttonByText(dialog.get(), QStringLiteral("下一页"))->click();
        QTRY_COMPARE(pageLabel(), QStringLiteral("第 3 页 / 共 3 页"));
        server.scriptJson("POST", kCancel, TestServer::ok());
        UiSeam::setNextAnswer(true);
        buttonIn(table(), 0, 8)->click();
        // Five requests: three to reach page 3, the reload of page 3, and page 2. The reload comes
        // back empty with a total of 20, which makes two pages, so the dialog asks again by
        // itself.
        QTRY_COMPARE(server.count(kList), 5);
        QCOMPARE(server.requests(kList).at(3).json().value("page").toInt(), 3);
        QCOMPARE(server.requests(kList).at(4).json().value("page").toInt(), 2);
        QTRY_COMPARE(pageLabel(), QStringLiteral("第 2 页 / 共 2 页"));
        QCOMPARE(table()->rowCount(), 10);
        QVERIFY(!TestHelpers::buttonByText(dialog.get(), QStringLiteral("下一页"))->isEnabled());
        QTRY_VERIFY(dialog->isEnabled());
    }

    // The refusal's message is shown as it was sent. The label then reads one page in all, unlike
    // the zero pages of a list that was read and is empty.
    void refusedListSaysWhy()
    {
        open({ TestServer::Reply::json(TestServer::refused("没有查看工资的权限，请联系管理员")) });
        QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);
        QCOMPARE(UiSeam::boxesOfKind("information").first().title, QStringLiteral("温馨提示"));
        QCOMPARE(UiSeam::boxesOfKind("information").first().text, QStringLiteral("没有查看工资的权限，请联系管理员"));
        QCOMPARE(pageLabel(), QStringLiteral("第 1 页 / 共 1 页"));
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included here, after the
// class.
TESS_TEST_MAIN(TestSettlementRecord)
#include "tst_settlementrecord.moc"
