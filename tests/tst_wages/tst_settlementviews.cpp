// One settlement seen from the settlement list: its workbook (read back
// from the file), the export flow around it, the details dialog and the
// workers' confirmations, against the loopback test server. The time zone
// is UTC, so the times below hold on any machine.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/workbook.h"
#include "fixtures.h"
#include "heldtimeout.h"
#include "moneyfigures.h"
#include "net/service.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"
#include "wages/settlementconfirmstatusdialog.h"
#include "wages/settlementdetail.h"
#include "wages/settlementrecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {

const QString kList = QStringLiteral("/admin/getsettlements");
const QString kDetails = QStringLiteral("/admin/getsettlementdetails");
const QString kConfirm = QStringLiteral("/admin/getsalaryconfirmstatus");
// The client's time-out where no time-out is meant: as long as a held reply.
constexpr int kPatientMs = 120000;

// A cell's value with its type, so a number and a text of the same figure
// compare unequal (QVariant alone would convert one into the other).
QString typed(const QVariant &v)
{
    return QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
}

// Quantity, bundle and price are texts and only the income is a number, so a test can see which of
// them the workbook turns into numbers. The default price of 1.5 and the quantity of 10 agree with
// the income of 15.
QJsonObject record(const QString &id, const QString &price = QStringLiteral("1.5"))
{
    return QJsonObject { { "_id", id }, { "orderid", "NO-1" }, { "batch", "2" }, { "style", "风衣" },
        { "zgyname", "车缝" }, { "colour", "红" }, { "size", "M" }, { "bundle", "7" }, { "num", "10" },
        { "price", price }, { "income", 15 }, { "date", "2026-03-05 10:11:12" } };
}

// Here the two totals are JSON numbers and the price is a text. The totals are given freely and
// need not agree with the price.
QJsonObject group(const QString &price, qint64 num, double income)
{
    return QJsonObject { { "orderid", "NO-1" }, { "batch", "2" }, { "style", "风衣" }, { "zgyname", "车缝" },
        { "price", price }, { "totalNum", num }, { "totalIncome", income } };
}

// The worker's own totals are fixed at 12 and 1234.5 whatever groups and records are passed. That
// lets a test tell a figure copied from the worker from one summed over the rows.
QJsonObject worker(const QString &name, const QJsonArray &groups = {}, const QJsonArray &records = {})
{
    return QJsonObject { { "workname", name }, { "totalNum", 12 }, { "totalIncome", 1234.5 }, { "workGroups", groups },
        { "records", records } };
}

QJsonObject order()
{
    return QJsonObject { { "id", "NO-1" }, { "batch", "2" }, { "style", "风衣" }, { "actualnum", 300 },
        { "progress", 80 }, { "work", "陈厂长" }, { "time", "2026-03-01 08:00:00" }, { "desc", "返单" } };
}

// Fills in a job without the list dialog or the server, so writeExportWorkbook can be tested on
// its own. The settlement time goes in as finished text, since formatting it is not the writer's
// part here.
SettlementExportJob jobOf(const QJsonArray &workers, const SettlementExportOptions &options, const QString &path,
    const QJsonArray &orders = {})
{
    SettlementExportJob job;
    job.settlementId = QStringLiteral("s-1");
    job.settledAtText = QStringLiteral("2026-03-31 10:05");
    job.settlement = QJsonObject { { "_id", "s-1" }, { "desc", "三月工资" } };
    job.worklist = workers;
    job.orders = orders;
    job.options = options;
    job.filePath = path;
    return job;
}

SettlementExportOptions all()
{
    SettlementExportOptions o;
    o.summary = o.orders = o.allDetails = o.workGroups = o.details = true;
    return o;
}

// Finds only buttons that are visible, so null also means "there, but hidden";
// detailsReadTypedValues relies on that for the orders button. A button counts as visible only
// once its window is shown, so the widget must be shown before the call.
QPushButton *buttonOf(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

// The search goes through all descendants, so it also finds labels set as cell widgets of a table.
// That is how the tests see the placeholder text of an empty table.
QStringList labelTexts(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        out << l->text();
    return out;
}

} // namespace

// The workbook tests call the static writer and read the file back; the export tests go through
// the list, its options dialog and the server; the rest open the details or confirmation dialog
// directly. Export choices are kept in the settings, which init() does not clear, so an export
// test sets the "EXPORT/SUMMARY" key itself when it depends on it.
class TestSettlementViews : public QObject
{
    Q_OBJECT

    TestServer server;
    // Holds the workbooks of the whole run and is removed with the test object. Tests that check
    // whether a file exists delete their own path first.
    QTemporaryDir dir;
    std::unique_ptr<SettlementRecord> list;

    // The list with one settlement on it.
    void openList(double totalAmount = 30)
    {
        server.scriptJson("POST", kList,
            QJsonObject { { "status", 1 }, { "total", 1 },
                { "settlements",
                    QJsonArray { QJsonObject { { "_id", "s-1" }, { "settledAt", "2026-03-31T10:05:00Z" },
                        { "work", "陈厂长" }, { "totalAmount", totalAmount }, { "desc", "三月工资" } } } } });
        list = std::make_unique<SettlementRecord>();
        list->show();
        QTRY_COMPARE(server.count(kList), 1);
        QTRY_VERIFY(list->isEnabled());
    }
    // Row 0 is the only settlement openList() puts in the list. Column 5 opens the details, 6 the
    // confirmations and 7 starts the export.
    QPushButton *rowButton(int column)
    {
        QWidget *holder = list->findChild<QTableWidget *>("settlementTable")->cellWidget(0, column);
        return holder ? holder->findChild<QPushButton *>() : nullptr;
    }
    // Clicks "导出Excel" and answers the options dialog: checks[i] for each
    // box, or the stored states when checks is empty; true clicks "导出".
    void startExport(const QList<bool> &checks, bool accept, QList<bool> *shown = nullptr)
    {
        bool answered = false;
        // When no dialog has opened, the lambda leaves answered false and the check after the
        // click reports it.
        QTimer::singleShot(0, this, [&] {
            QDialog *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            const QList<QCheckBox *> boxes = d->findChildren<QCheckBox *>();
            // The state is noted before it is changed, so shown holds what the dialog offered.
            // Boxes beyond the end of checks keep that state; an empty list therefore accepts the
            // stored choices.
            for (int i = 0; i < boxes.size(); ++i) {
                if (shown)
                    *shown << boxes.at(i)->isChecked();
                if (i < checks.size())
                    boxes.at(i)->setChecked(checks.at(i));
            }
            // Set before the button is pressed, because the press closes the dialog.
            answered = true;
            buttonOf(d, accept ? QStringLiteral("导出") : QStringLiteral("取消"))->click();
        });
        QTest::mouseClick(rowButton(7), Qt::LeftButton);
        QVERIFY(answered);
    }

private slots:
    // The zone is set before a time is formatted. With UTC, a settledAt of 10:05 with a Z is shown
    // as 10:05, so the expected texts match the replies.
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
        QVERIFY(dir.isValid());
        serviceBaseUrl = server.baseUrl();
        // Only a reply held on purpose meets a time-out (each such case sets
        // its own): a large reply on a busy machine takes seconds.
        Service::setTestLimits(kPatientMs, 0);
        Fixtures::logInAs({ { "_id", "u-1" }, { "name", "陈厂长" }, { "password", "token" }, { "belong_id", "f-1" } });
    }
    // Clears requests, scripts and recorded boxes, so a test can count from zero. Settings written
    // by an earlier test stay.
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
    }
    void cleanup() { list.reset(); }

    // ---- the workbook, read back ----

    void workbookSheetsAndOrder()
    {
        const QString path = dir.filePath("all.xlsx");
        const QJsonArray workers { worker("赵小红", { group("1.5", 10, 15) }, { record("z-1") }),
            worker("钱师傅", {}, { record("z-2"), record("z-3") }) };
        QList<int> steps;
        QString error;
        QVERIFY(SettlementRecord::writeExportWorkbook(
            jobOf(workers, all(), path, { order() }), [&](const QString &, int p) { steps << p; }, &error));
        QVERIFY(error.isEmpty());
        Workbook wb;
        QVERIFY(wb.load(path));
        QCOMPARE(wb.sheetNames(),
            QStringList({ "员工合计", "结算订单数据", "明细总表", "赵小红-工序汇总", "赵小红-明细记录",
                "钱师傅-工序汇总", "钱师傅-明细记录" }));
        // The percentages depend on the chosen sheets: 40 is missing without an orders sheet, and
        // 30, 40 and 55 are all missing when only group sheets are written. Two workers give a
        // single step of 65; 90 and 95 close the run.
        QCOMPARE(steps, QList<int>({ 30, 40, 55, 65, 90, 95 }));
        // The file opens on the summary.
        QCOMPARE(wb.currentSheetName(), QStringLiteral("员工合计"));
        QCOMPARE(wb.text(3, 2), QStringLiteral("s-1"));
        QCOMPARE(wb.text(4, 2), QStringLiteral("2026-03-31 10:05"));
        // Workers start in row 7 of the summary, so two of them fill rows 7 and 8. Row 9 is where
        // a total row would stand.
        QCOMPARE(wb.text(7, 1), QStringLiteral("赵小红"));
        QCOMPARE(wb.read(7, 2), QVariant(12.0));
        QCOMPARE(wb.read(7, 3), QVariant(1234.5)); // a number, not a text
        QVERIFY(wb.read(9, 1).isNull()); // no total row

        QVERIFY(wb.selectSheet(QStringLiteral("结算订单数据")));
        QCOMPARE(wb.text(4, 1), QStringLiteral("NO-1"));
        QCOMPARE(wb.read(4, 4), QVariant(300.0));
        QCOMPARE(wb.text(4, 8), QStringLiteral("返单"));

        QVERIFY(wb.selectSheet(QStringLiteral("明细总表")));
        QCOMPARE(wb.text(6, 13), QStringLiteral("日期"));
        // One record of the first worker and two of the second take rows 7 to 9, so row 9 is the
        // last record of the second worker, z-3.
        QCOMPARE(wb.lastRow(), 9); // three records from row 7
        QCOMPARE(wb.text(9, 1), QStringLiteral("钱师傅"));
        QCOMPARE(wb.text(9, 2), QStringLiteral("z-3"));
        // Price, quantity and bundle are numbers a spreadsheet can sum.
        QCOMPARE(typed(wb.read(7, 11)), typed(QVariant(1.5)));
        QCOMPARE(typed(wb.read(7, 10)), typed(QVariant(10.0)));
        QCOMPARE(typed(wb.read(7, 9)), typed(QVariant(7.0)));
        QCOMPARE(typed(wb.read(7, 12)), typed(QVariant(15.0)));
        // Record id, order number and batch stay texts.
        QCOMPARE(typed(wb.read(7, 2)), typed(QVariant(QStringLiteral("z-1"))));
        QCOMPARE(typed(wb.read(7, 3)), typed(QVariant(QStringLiteral("NO-1"))));
        QCOMPARE(typed(wb.read(7, 4)), typed(QVariant(QStringLiteral("2"))));

        QVERIFY(wb.selectSheet(QStringLiteral("赵小红-工序汇总")));
        // A group sheet has its headings in row 3 and its groups from row 4. The one group here
        // puts the total in row 5.
        QCOMPARE(wb.text(2, 2), QStringLiteral("三月工资"));
        QCOMPARE(typed(wb.read(4, 5)), typed(QVariant(1.5)));
        QCOMPARE(typed(wb.read(4, 2)), typed(QVariant(QStringLiteral("2"))));
        QCOMPARE(wb.text(5, 5), QStringLiteral("总计"));

        QVERIFY(wb.selectSheet(QStringLiteral("钱师傅-明细记录")));
        // A worker's own record sheet starts its rows at 4 and has no column for the worker. The
        // columns therefore stand one to the left of those in the common sheet: price is 10 here
        // and 11 there.
        QCOMPARE(wb.text(5, 1), QStringLiteral("z-3"));
        QCOMPARE(typed(wb.read(5, 10)), typed(QVariant(1.5)));
        QCOMPARE(typed(wb.read(5, 3)), typed(QVariant(QStringLiteral("2"))));
    }

    // Bundle, quantity and price texts: a plain decimal number becomes that
    // number in every sheet that shows them; any other text stays as it was.
    void workbookNumbersFromTexts_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QVariant>("written");
        // Keeps the text as a QString variant, so that typed() expects a text in the cell and not
        // a number.
        const auto same = [](const char *t) { return QVariant(QString::fromUtf8(t)); };
        QTest::newRow("whole") << "12" << QVariant(12.0);
        QTest::newRow("decimal") << "12.5" << QVariant(12.5);
        QTest::newRow("trailing zero") << "1.50" << QVariant(1.5);
        QTest::newRow("below one") << "0.25" << QVariant(0.25);
        QTest::newRow("zero") << "0" << QVariant(0.0);
        QTest::newRow("negative") << "-2" << QVariant(-2.0);
        // A double keeps 15 significant decimal digits, so this figure (12 before the point, 3
        // after) survives as a number. The next row has 13 and 3, one digit too many, and must
        // stay text.
        QTest::newRow("fifteen digits") << "123456789012.345" << QVariant(123456789012.345);
        QTest::newRow("sixteen digits") << "1234567890123.456" << same("1234567890123.456");
        // As a number this would become 7 and lose its zeros. The rows after it are texts that
        // some parsers would accept or trim, but that are not plain decimal numbers.
        QTest::newRow("leading zero") << "007" << same("007");
        QTest::newRow("exponent") << "1e3" << same("1e3");
        QTest::newRow("blank around") << " 12" << same(" 12");
        QTest::newRow("comma") << "1,5" << same("1,5");
        QTest::newRow("point only first") << ".5" << same(".5");
        QTest::newRow("word") << "无" << same("无");
    }
    void workbookNumbersFromTexts()
    {
        QFETCH(QString, given);
        QFETCH(QVariant, written);
        // The same text goes into price, quantity and bundle of the record and into the price of
        // the group, so one run covers every cell the rule applies to.
        QJsonObject r = record("z-1", given);
        r.insert("num", given);
        r.insert("bundle", given);
        SettlementExportOptions o;
        // The summary and the orders are left out, since they show none of these fields.
        o.allDetails = o.workGroups = o.details = true;
        const QString path = dir.filePath("numbers.xlsx");
        QVERIFY(SettlementRecord::writeExportWorkbook(
            jobOf({ worker("赵小红", { group(given, 10, 15) }, { r }) }, o, path), {}, nullptr));
        Workbook wb;
        QVERIFY(wb.load(path));
        QVERIFY(wb.selectSheet(QStringLiteral("明细总表")));
        // Bundle, quantity and price of the common sheet. In the worker's record sheet below the
        // same three are columns 8 to 10, and the group sheet has only the price, in column 5.
        for (int c : { 9, 10, 11 })
            QCOMPARE(typed(wb.read(7, c)), typed(written));
        QVERIFY(wb.selectSheet(QStringLiteral("赵小红-明细记录")));
        for (int c : { 8, 9, 10 })
            QCOMPARE(typed(wb.read(4, c)), typed(written));
        QVERIFY(wb.selectSheet(QStringLiteral("赵小红-工序汇总")));
        QCOMPARE(typed(wb.read(4, 5)), typed(written));
    }

    // A settlement's counts (pieces, an order's cut quantity and progress)
    // read the same in the details dialog and in the workbook: a whole JSON
    // number; a text, a fraction, a figure beyond 9e15 or anything else is 0.
    void countsInTheDetailsAndTheWorkbook_data()
    {
        // 9e15 itself is still accepted. It lies just under 2 to the power of 53, up to which a
        // double holds every whole number exactly; 1e20 is beyond it and reads as 0. Fractions are
        // not rounded: 12.6 gives 0, not 12 or 13.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("count");
        QTest::newRow("number") << QJsonValue(12) << qint64(12);
        QTest::newRow("negative") << QJsonValue(-3) << qint64(-3);
        QTest::newRow("largest") << QJsonValue(9e15) << qint64(9000000000000000LL);
        QTest::newRow("text") << QJsonValue("12") << qint64(0);
        QTest::newRow("fraction") << QJsonValue(12.6) << qint64(0);
        QTest::newRow("negative fraction") << QJsonValue(-2.5) << qint64(0);
        QTest::newRow("huge") << QJsonValue(1e20) << qint64(0);
        QTest::newRow("true") << QJsonValue(true) << qint64(0);
        QTest::newRow("null") << QJsonValue() << qint64(0);
        // Undefined stands for a key that is absent, as opposed to the null of the row before.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(0);
    }
    void countsInTheDetailsAndTheWorkbook()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, count);
        // Works on a copy of the object. The key is removed first and put back only when there is
        // a value, so the undefined row really sends an object without the key.
        const auto withCount = [&value](QJsonObject o, const QStringList &keys) {
            for (const QString &key : keys) {
                o.remove(key);
                if (!value.isUndefined())
                    o.insert(key, value);
            }
            return o;
        };
        // The group's count is replaced first and then the worker's, so both levels carry the
        // value under test.
        const QJsonObject w
            = withCount(worker("赵小红", { withCount(group("1.5", 0, 15), { "totalNum" }) }), { "totalNum" });
        const QJsonObject o = withCount(order(), { "actualnum", "progress" });

        server.scriptJson("POST", kDetails,
            QJsonObject { { "status", 1 }, { "worklist", QJsonArray { w } }, { "orderIds", QJsonArray { o } } });
        SettlementDetail d(QStringLiteral("s-1"));
        d.show();
        // This button shows only when the reply lists orders, so seeing it means the reply has
        // been read and the tables are filled.
        QTRY_VERIFY(buttonOf(&d, QStringLiteral("结算的订单")));
        const QString shown = QString::number(count);
        QCOMPARE(d.findChild<QTableWidget *>("workerTable")->item(0, 1)->text(), shown);
        QCOMPARE(d.findChild<QTableWidget *>("groupTable")->item(0, 5)->text(), shown);
        QStringList orderCells;
        // The orders dialog is modal and the click further down waits for it to close. This timer
        // runs inside that wait, copies the two cells and closes the dialog; without the closing
        // click the test would hang. If no dialog comes, orderCells stays empty and the comparison
        // fails.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = QApplication::activeModalWidget();
            if (QTableWidget *t = dialog ? dialog->findChild<QTableWidget *>() : nullptr)
                orderCells << t->item(0, 3)->text() << t->item(0, 4)->text();
            if (dialog)
                buttonOf(dialog, QStringLiteral("关闭"))->click();
        });
        buttonOf(&d, QStringLiteral("结算的订单"))->click();
        QCOMPARE(orderCells, QStringList({ shown, shown }));

        const QString path = dir.filePath("counts.xlsx");
        // The same worker and order objects now go straight to the writer, so the dialog and the
        // workbook are compared on identical input.
        QVERIFY(SettlementRecord::writeExportWorkbook(jobOf({ w }, all(), path, { o }), {}, nullptr));
        Workbook wb;
        QVERIFY(wb.load(path));
        const QVariant number { double(count) };
        QCOMPARE(wb.read(7, 2), number);
        QVERIFY(wb.selectSheet(QStringLiteral("结算订单数据")));
        QCOMPARE(wb.read(4, 4), number);
        QCOMPARE(wb.read(4, 5), number);
        QVERIFY(wb.selectSheet(QStringLiteral("赵小红-工序汇总")));
        QCOMPARE(wb.read(4, 6), number);
        // With a single group the total equals that group's count, so a count read as 0 must give
        // a total of 0 as well.
        QCOMPARE(wb.read(5, 6), number); // the total
    }

    void workbookChosenSheetsOnly()
    {
        const QString path = dir.filePath("summary.xlsx");
        SettlementExportOptions o;
        o.summary = true;
        // Choosing the orders sheet is not enough: with an empty order list neither the sheet nor
        // its progress step of 40 may appear.
        o.orders = true; // but the settlement has none
        QList<int> steps;
        QVERIFY(SettlementRecord::writeExportWorkbook(
            jobOf({ worker("赵小红") }, o, path), [&](const QString &, int p) { steps << p; }, nullptr));
        Workbook wb;
        QVERIFY(wb.load(path));
        QCOMPARE(wb.sheetNames(), QStringList { "员工合计" });
        QVERIFY(!steps.contains(40));
    }

    void workbookTotalsAndSignature()
    {
        const QString path = dir.filePath("totals.xlsx");
        SettlementExportOptions o;
        o.workGroups = true;
        // The totals are the rows' sums, not the worker's own figures.
        QJsonObject many = worker("赵小红", { group("1.5", 10, 15.25), group("2", 3, 6) });
        // Two workers cover both ends: one without groups and one with two. The rows of the second
        // sum to 10 + 3 = 13 pieces and 15.25 + 6 = 21.25, while its own figures are 12 and
        // 1234.5.
        QVERIFY(SettlementRecord::writeExportWorkbook(jobOf({ worker("空组"), many }, o, path), {}, nullptr));
        Workbook wb;
        QVERIFY(wb.load(path));
        QVERIFY(wb.selectSheet(QStringLiteral("空组-工序汇总")));
        QCOMPARE(wb.text(3, 1), QStringLiteral("订单号"));
        // Without groups the total follows the headings directly and holds the number 0, not an
        // empty cell. The signature line stands two rows below the total, here in row 6 and in row
        // 8 for the worker with two groups.
        QCOMPARE(wb.text(4, 5), QStringLiteral("总计"));
        QCOMPARE(wb.read(4, 6), QVariant(0.0));
        QCOMPARE(wb.read(4, 7), QVariant(0.0));
        QCOMPARE(wb.text(6, 4), QStringLiteral("员工签名："));
        QVERIFY(wb.selectSheet(QStringLiteral("赵小红-工序汇总")));
        QCOMPARE(wb.read(6, 6), QVariant(13.0));
        QCOMPARE(wb.read(6, 7), QVariant(21.25));
        QCOMPARE(wb.text(8, 4), QStringLiteral("员工签名："));
    }

    // The 25 workers give three worker steps (65, 75, 85), where the two workers of
    // workbookSheetsAndOrder give one. The report is thus made once for each ten workers begun and
    // not for each sheet.
    void workbookProgressEveryTenWorkers()
    {
        QJsonArray workers;
        for (int i = 0; i < 25; ++i)
            workers.append(worker(QStringLiteral("员工%1").arg(i)));
        SettlementExportOptions o;
        o.workGroups = true;
        QList<int> steps;
        QVERIFY(SettlementRecord::writeExportWorkbook(
            jobOf(workers, o, dir.filePath("25.xlsx")), [&](const QString &, int p) { steps << p; }, nullptr));
        QCOMPARE(steps, QList<int>({ 65, 75, 85, 90, 95 }));
    }

    void workbookSheetNamesOfAnyWorker()
    {
        const QString path = dir.filePath("names.xlsx");
        // Forty characters are more than the 31 a sheet name may have, so the name must be cut.
        // The second long name differs only in its 41st character; cut, the two would be the same,
        // and the writer has to keep them apart as it does the two workers called 王芳.
        const QString longName(40, QChar(0x5F20));
        SettlementExportOptions o;
        o.workGroups = o.details = true;
        QVERIFY(SettlementRecord::writeExportWorkbook(
            jobOf(
                { worker("王芳"), worker("王芳"), worker("a/b?"), worker(longName), worker(longName + "x") }, o, path),
            {}, nullptr));
        Workbook wb;
        QVERIFY(wb.load(path));
        const QStringList names = wb.sheetNames();
        QCOMPARE(names.size(), 10); // two of each worker, none lost or overwritten
        for (const QString &n : names)
            QVERIFY2(Workbook::isValidSheetName(n), qPrintable(n));
        // The characters "/" and "?" are not allowed in a sheet name, and each becomes an
        // underscore.
        QVERIFY(names.contains(QStringLiteral("a_b_-工序汇总")));
        // Each sheet carries its own worker's title.
        int titled = 0;
        for (const QString &n : names) {
            wb.selectSheet(n);
            titled += wb.text(1, 1).startsWith(longName) ? 1 : 0;
        }
        // The title is not shortened like the sheet name, so it begins with all forty characters.
        // Two workers match (the longer name begins with the shorter one), with two sheets each.
        QCOMPARE(titled, 4);
    }

    // The writer does not create the missing folders. It returns false and fills the error text,
    // which the workbook tests with a null error pointer do without.
    void workbookUnwritableFolder()
    {
        QString error;
        QVERIFY(!SettlementRecord::writeExportWorkbook(
            jobOf({ worker("赵小红") }, all(), dir.filePath("missing/folder/x.xlsx")), {}, &error));
        QCOMPARE(error, QStringLiteral("无法保存文件，请检查文件路径和权限"));
    }

    // The name is a fixed prefix, the settlement time and the moment of the export, joined by
    // underscores. The last row shows what becomes of separators: each "/" and "\" turns into an
    // underscore and the leading dots are dropped, so "../../a\b" ends up as "_.._a_b".
    void suggestedName_data()
    {
        QTest::addColumn<QString>("settledAt");
        QTest::addColumn<QString>("name");
        QTest::newRow("display form") << "2026-03-01 08:05"
                                      << "结算数据_2026-03-01 08-05_20260302_091011.xlsx";
        QTest::newRow("unreadable text as sent, colons replaced") << "昨天 10:00"
                                                                  << "结算数据_昨天 10-00_20260302_091011.xlsx";
        QTest::newRow("no folder can be named") << "../../a\\b"
                                                << "结算数据__.._a_b_20260302_091011.xlsx";
    }
    void suggestedName()
    {
        QFETCH(QString, settledAt);
        QFETCH(QString, name);
        // The moment is passed in, so the expected name is fixed: 2 March 2026, 09:10:11 becomes
        // 20260302_091011.
        QCOMPARE(
            SettlementRecord::suggestedExportName(settledAt, QDateTime(QDate(2026, 3, 2), QTime(9, 10, 11))), name);
    }

    // ---- the export flow ----

    void exportNothingChosen()
    {
        openList();
        // Accepting with no box ticked still stores the five choices, although the export stops at
        // the message and no details are asked for.
        startExport({ false, false, false, false, false }, true);
        QCOMPARE(UiSeam::boxesOfKind("information").size(), 1);
        QCOMPARE(UiSeam::boxesOfKind("information").at(0).text, QStringLiteral("请至少选择一项要导出的内容"));
        for (const char *key :
            { "EXPORT/SUMMARY", "EXPORT/WORKGROUP", "EXPORT/DETAIL", "EXPORT/ALLDETAIL", "EXPORT/ORDER" })
            QCOMPARE(GetInidate(QLatin1String(key)), QStringLiteral("0"));
        QCOMPARE(server.count(kDetails), 0);
        // Next time every box starts unchecked.
        QList<bool> shown;
        // An empty list of checks leaves the boxes as the dialog offers them, and cancelling ends
        // the attempt with the list still enabled.
        startExport({}, false, &shown);
        QCOMPARE(shown, QList<bool>({ false, false, false, false, false }));
        QVERIFY(list->isEnabled());
    }

    void exportWritesTheFile()
    {
        // An empty summary key alone makes the dialog offer everything. After exportNothingChosen
        // the other four keys hold "0", and yet all five boxes are expected to be ticked.
        SetInidate("EXPORT/SUMMARY", "");
        openList();
        const QString chosen = dir.filePath("chosen.XLSX");
        // Answers the file dialog in advance, so it has to be set before the export starts.
        UiSeam::setNextFileName(chosen);
        server.scriptJson("POST", kDetails,
            QJsonObject { { "status", 1 }, { "worklist", QJsonArray { worker("赵小红", {}, { record("z-1") }) } } });
        QList<bool> shown;
        startExport({}, true, &shown);
        QCOMPARE(shown, QList<bool>({ true, true, true, true, true })); // first time: all
        QVERIFY(!list->isEnabled()); // busy for the whole export
        // Closing the progress window stops its updates, not the export.
        QTRY_VERIFY(list->findChild<QDialog *>("exportProgressWindow"));
        // The window is closed while the export is under way. The success box below still has to
        // come, and the file must be complete.
        list->findChild<QDialog *>("exportProgressWindow")->close();
        QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);
        const UiSeam::BoxRecord box = UiSeam::boxesOfKind("information").at(0);
        QCOMPARE(box.title, QStringLiteral("导出成功"));
        QCOMPARE(box.text, QStringLiteral("数据已成功导出到:\n") + chosen); // ".XLSX" kept as chosen
        QTRY_VERIFY(list->isEnabled());
        // The folder of the chosen file is remembered for the next export.
        QCOMPARE(GetInidate("SettlementRecordExportDir"), dir.path());
        const QJsonObject body = server.requests(kDetails).at(0).json();
        QCOMPARE(body.value("settlementId").toString(), QStringLiteral("s-1"));
        QCOMPARE(body.value("belong_id").toString(), QStringLiteral("f-1"));
        Workbook wb;
        QVERIFY(wb.load(chosen));
        // All five kinds were chosen, but the reply has no orders: that leaves the summary, the
        // common record sheet and the two sheets of the one worker.
        QCOMPARE(wb.sheetNames().size(), 4);
    }

    // Amounts a service added up in floating point: the list shows their
    // cents, and the workbook holds them to the cent.
    void amountsWithFloatingResidue_data() { addReplyFigureRows(); }
    void amountsWithFloatingResidue()
    {
        QFETCH(double, value);
        QFETCH(QString, shown);
        openList(value);
        QCOMPARE(TestHelpers::cellText(list->findChild<QTableWidget *>("settlementTable"), 0, 3), shown);
        const QString chosen = dir.filePath("residue.xlsx");
        // The rows of this test share one path, so the file of the row before is deleted; what is
        // read back was written by this row.
        QFile::remove(chosen);
        UiSeam::setNextFileName(chosen);
        // The value goes in twice, as the group's income and as the worker's own, because the
        // summary takes its figure from the worker and the group sheet from the group.
        QJsonObject w = worker("赵小红", { group("1.5", 10, value) }, { record("z-1") });
        w.insert("totalIncome", value);
        server.scriptJson("POST", kDetails, QJsonObject { { "status", 1 }, { "worklist", QJsonArray { w } } });
        startExport({ true, true, true, true, true }, true);
        QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);
        QCOMPARE(UiSeam::boxesOfKind("information").at(0).title, QStringLiteral("导出成功"));
        QTRY_VERIFY(list->isEnabled());
        Workbook wb;
        QVERIFY(wb.load(chosen));
        QVERIFY(wb.selectSheet(QStringLiteral("员工合计")));
        QCOMPARE(wb.text(7, 1), QStringLiteral("赵小红"));
        QCOMPARE(wb.read(7, 3).toDouble(), shown.toDouble());
        QVERIFY(wb.selectSheet(QStringLiteral("赵小红-工序汇总")));
        QCOMPARE(wb.read(4, 7).toDouble(), shown.toDouble());
    }

    // An empty box text marks the time-out, which is reported by a toast; the other two rows
    // expect a box with the given text.
    void exportEndsOnEveryFailure_data()
    {
        QTest::addColumn<TestServer::Reply>("reply");
        QTest::addColumn<QString>("boxText");
        // Held until the test ends it: only the client's time-out answers.
        QTest::newRow("no answer in time") << TestServer::Reply::held(TestServer::ok()) << QString();
        QTest::newRow("refused") << TestServer::Reply::json(TestServer::refused("结算记录不存在或已取消"))
                                 << "结算记录不存在或已取消";
        QTest::newRow("not JSON") << TestServer::Reply::raw("<html>") << Service::badReplyText();
    }
    void exportEndsOnEveryFailure()
    {
        QFETCH(TestServer::Reply, reply);
        QFETCH(QString, boxText);
        // With "1" stored the summary box starts ticked, so accepting the dialog unchanged goes on
        // to the request and does not stop at the message about choosing nothing.
        SetInidate("EXPORT/SUMMARY", "1");
        openList();
        const QString path = dir.filePath("failed.xlsx");
        QFile::remove(path);
        UiSeam::setNextFileName(path);
        server.script("POST", kDetails, { reply });
        // The held reply's attempt times out once the server has it.
        const HeldRepliesTimeOut timeOut(server);
        startExport({}, true);
        // Whatever the failure, the list must be usable again, isExporting() must be false and the
        // progress window gone. The window is awaited because it is not deleted at the moment it
        // closes.
        QTRY_VERIFY(list->isEnabled());
        QVERIFY(!list->isExporting());
        QTRY_VERIFY(!list->findChild<QDialog *>("exportProgressWindow"));
        if (!boxText.isEmpty()) {
            QCOMPARE(UiSeam::boxesOfKind("information").size(), 1);
            QCOMPARE(UiSeam::boxesOfKind("information").at(0).title, QStringLiteral("导出失败"));
            QCOMPARE(UiSeam::boxesOfKind("information").at(0).text, boxText);
        } else {
            QVERIFY(!UiSeam::boxesOfKind("toast").isEmpty());
            QCOMPARE(UiSeam::boxesOfKind("toast").at(0).text, QStringLiteral("网络超时"));
        }
        // A failed export leaves no file behind; the path was cleared above, so a file found here
        // would be from this run.
        QVERIFY(!QFile::exists(path));
        // Lets go of a reply that is still held; for the other two rows there is none.
        server.endDelayedReplies();
    }

    // The export's time-out ends its request: the service is not asked to
    // build the details again, and no toast comes later for the export that
    // already ended. The attempts get the retries every read has; the reply
    // is held, and its attempt timed out once the server has it.
    void exportTimeOutEndsItsRequest()
    {
        SetInidate("EXPORT/SUMMARY", "1");
        openList();
        const QString path = dir.filePath("timedout.xlsx");
        QFile::remove(path);
        UiSeam::setNextFileName(path);
        server.script("POST", kDetails, { TestServer::Reply::held(TestServer::ok()) });
        // Two retries are allowed here, unlike in the other tests. Without them a single request
        // would prove nothing, as no second one could follow.
        Service::setTestLimits(kPatientMs, 2);
        // A failed comparison returns from the test at once, so the limits are put back by a guard
        // and not by a last line that might be skipped.
        const auto restore = qScopeGuard([] { Service::setTestLimits(kPatientMs, 0); });
        const HeldRepliesTimeOut timeOut(server);
        startExport({}, true);
        QTRY_VERIFY(!list->isExporting() && list->isEnabled());
        // Nothing of the export is left with the kit: no retry can follow.
        QTRY_VERIFY(TestHelpers::nothingInFlight());
        // Counted only after nothing is in flight any more, so a late retry would be seen here.
        QCOMPARE(server.count(kDetails), 1);
        QStringList toasts;
        for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind("toast"))
            toasts << b.text;
        // Exactly one toast: the whole list is compared, so a second one from the request that was
        // ended would fail the test.
        QCOMPARE(toasts, QStringList { QStringLiteral("网络超时") });
        QVERIFY(UiSeam::boxesOfKind("information").isEmpty());
        // Its close is queued and the window deletes itself later.
        QTRY_VERIFY(!list->findChild<QDialog *>("exportProgressWindow"));
        QVERIFY(!QFile::exists(path));
        server.endDelayedReplies();
    }

    void closingTheListMidExport()
    {
        SetInidate("EXPORT/SUMMARY", "1");
        openList();
        const QString path = dir.filePath("closed.xlsx");
        UiSeam::setNextFileName(path);
        QJsonArray records;
        // 600 records for each of 40 workers are 24,000 rows, repeated in the common sheet.
        // Writing them takes long enough for the list to be destroyed in the meantime.
        for (int i = 0; i < 600; ++i)
            records.append(record(QStringLiteral("z-%1").arg(i)));
        QJsonArray workers;
        for (int i = 0; i < 40; ++i)
            workers.append(worker(QStringLiteral("员工%1").arg(i), { group("1", 1, 1) }, records));
        server.scriptJson("POST", kDetails, QJsonObject { { "status", 1 }, { "worklist", workers } });
        startExport({}, true);
        // The writer has started: the list goes while it writes.
        QTRY_VERIFY(list->findChild<QThread *>() || !list->isExporting());
        // The file is loaded right after this, so destroying the list has to wait for the writer
        // to finish. Returning earlier would leave a missing or partial workbook.
        list.reset();
        Workbook wb;
        QVERIFY(wb.load(path));
        // The summary and the common record sheet, plus two sheets for each of the 40 workers,
        // make 82. The reply has no orders.
        QCOMPARE(wb.sheetNames().size(), 2 + 2 * 40);
    }

    void progressSway()
    {
        openList();
        // The bar sways between the reported percent and 8 above it.
        SetInidate("EXPORT/SUMMARY", "1");
        UiSeam::setNextFileName(dir.filePath("sway.xlsx"));
        // Held while the bar is read, whatever the machine's speed; the
        // client waits for it as long.
        server.script("POST", kDetails, { TestServer::Reply::held(TestServer::ok()) });
        // The reply is held, so the reported percentage stays at its first value of 15 while the
        // bar is read.
        startExport({}, true);
        QTRY_VERIFY(list->findChild<QProgressBar *>());
        QProgressBar *bar = list->findChild<QProgressBar *>();
        QCoreApplication::processEvents(); // the first report, queued
        QCOMPARE(bar->format(), QStringLiteral("15%"));
        // Both start at the opposite end, so the first reading replaces them. Thirty steps have to
        // be enough to touch both ends of the range, 15 and 15 + 8 = 23.
        int low = 100, high = 0;
        for (int i = 0; i < 30; ++i) {
            // The animation step is called directly, so the test need not wait for a timer.
            list->animateExportProgress();
            low = qMin(low, bar->value());
            high = qMax(high, bar->value());
        }
        QCOMPARE(low, 15);
        QCOMPARE(high, 23);
        QTRY_COMPARE(server.count(kDetails), 1); // what is released must have arrived
        // The export must come to an end before the list is destroyed. Only that end is checked,
        // not its outcome.
        server.releaseDelayedReplies();
        QTRY_VERIFY(list->isEnabled());
    }

    // ---- details ----

    void detailsReadTypedValues()
    {
        server.scriptJson("POST", kDetails,
            QJsonObject { { "status", 1 },
                { "worklist",
                    QJsonArray { worker("赵小红",
                                     { QJsonObject { { "price", 2.5 }, { "totalIncome", 7 } },
                                         QJsonObject { { "price", "2.5" } } },
                                     {}),
                        QJsonObject { { "workname", "钱师傅" } } } } });
        SettlementDetail d(QStringLiteral("s-1"));
        d.show();
        QTRY_COMPARE(server.count(kDetails), 1);
        QTRY_VERIFY(d.isEnabled());
        QCOMPARE(server.requests(kDetails).at(0).json().value("settlementId").toString(), QStringLiteral("s-1"));
        auto *workers = d.findChild<QTableWidget *>("workerTable");
        auto *groups = d.findChild<QTableWidget *>("groupTable");
        QCOMPARE(workers->rowCount(), 2);
        QCOMPARE(workers->item(0, 2)->text(), QStringLiteral("1234.50"));
        QCOMPARE(workers->item(1, 2)->text(), QStringLiteral("0.00"));
        QCOMPARE(workers->item(1, 1)->text(), QStringLiteral("0"));
        // Row 0 chosen without a click.
        QCOMPARE(d.findChild<QLabel *>("groupsTitle")->text(), QStringLiteral("赵小红 的工序合计信息"));
        QCOMPARE(workers->currentRow(), 0);
        QCOMPARE(groups->rowCount(), 2);
        QCOMPARE(groups->item(0, 4)->text(), QString()); // a number is no price text
        QCOMPARE(groups->item(1, 4)->text(), QStringLiteral("2.5"));
        QCOMPARE(groups->item(0, 6)->text(), QStringLiteral("7.00"));
        QCOMPARE(groups->item(1, 6)->text(), QStringLiteral("0.00"));
        // The details have arrived by now, so a missing button means hidden and not merely late.
        QVERIFY(!buttonOf(&d, QStringLiteral("结算的订单"))); // no orders: hidden
        // An employee without records: the records dialog refuses.
        buttonOf(&d, QStringLiteral("查看他工序明细"))->click();
        // The worker does exist here, so the message differs from the one in
        // detailsWithoutWorkers, where nobody is chosen.
        QCOMPARE(UiSeam::boxesOfKind("information").last().text, QStringLiteral("该员工没有工序明细记录"));
        // The second employee has no groups.
        QTest::mouseClick(
            workers->viewport(), Qt::LeftButton, {}, workers->visualRect(workers->model()->index(1, 0)).center());
        QCOMPARE(d.currentEmployee(), 1);
        // The single row is the placeholder of an empty table, not a group.
        QCOMPARE(groups->rowCount(), 1);
        QVERIFY(labelTexts(groups).contains(QStringLiteral("暂无明细数据")));
    }

    // The second record sends quantity and price as numbers, which leaves their cells empty, while
    // its income of 1234.5 is shown as "1234.50". The first record sends texts and shows its price
    // unchanged.
    void detailsOrdersAndRecords()
    {
        server.scriptJson("POST", kDetails,
            QJsonObject { { "status", 1 }, { "orderIds", QJsonArray { order() } },
                { "worklist",
                    QJsonArray { worker("赵小红", {},
                        { record("z-1"), QJsonObject { { "num", 3 }, { "price", 2.5 }, { "income", 1234.5 } } }) } } });
        SettlementDetail d(QStringLiteral("s-1"));
        d.show();
        QTRY_VERIFY(buttonOf(&d, QStringLiteral("结算的订单")));
        QStringList seen;
        // Runs inside the modal dialog that the click below opens, reads what it shows and closes
        // it so that the click can return. The cells go into seen only when a table is found, so a
        // dialog that fails to open shows up as an empty list.
        QTimer::singleShot(0, this, [&] {
            auto *w = QApplication::activeModalWidget();
            QTableWidget *t = w ? w->findChild<QTableWidget *>() : nullptr;
            if (t) {
                seen << w->windowTitle() << t->item(0, 0)->text() << t->item(0, 3)->text() << t->item(0, 7)->text();
            }
            if (w)
                buttonOf(w, QStringLiteral("关闭"))->click();
        });
        buttonOf(&d, QStringLiteral("结算的订单"))->click();
        QCOMPARE(seen, QStringList({ "结算订单信息", "NO-1", "300", "返单" }));
        // The list is used again for the second dialog, so the entries of the first must go before
        // that timer fires.
        seen.clear();
        QTimer::singleShot(0, this, [&] {
            auto *w = QApplication::activeModalWidget();
            QTableWidget *t = w ? w->findChild<QTableWidget *>() : nullptr;
            if (t) {
                seen << w->windowTitle() << QString::number(t->rowCount()) << t->item(0, 8)->text()
                     << t->item(1, 7)->text() << t->item(1, 8)->text() << t->item(1, 9)->text();
            }
            if (w)
                buttonOf(w, QStringLiteral("关闭"))->click();
        });
        buttonOf(&d, QStringLiteral("查看他工序明细"))->click();
        QCOMPARE(seen, QStringList({ "赵小红 的工序明细", "2", "1.5", "", "", "1234.50" }));
    }

    // An empty worker list is a valid answer, unlike the replies in unreadableRepliesSaySo. The
    // table shows its placeholder and no error box is expected.
    void detailsWithoutWorkers()
    {
        server.scriptJson("POST", kDetails, QJsonObject { { "status", 1 }, { "worklist", QJsonArray() } });
        SettlementDetail d(QStringLiteral("s-1"));
        d.show();
        QTRY_VERIFY(d.isEnabled());
        QTRY_VERIFY(labelTexts(d.findChild<QTableWidget *>("workerTable")).contains(QStringLiteral("暂无明细数据")));
        auto *workers = d.findChild<QTableWidget *>("workerTable");
        // The click lands on the placeholder row and must not choose an employee: the title stays
        // general and the records button asks for a choice first.
        QTest::mouseClick(workers->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(d.findChild<QLabel *>("groupsTitle")->text(), QStringLiteral("明细信息"));
        buttonOf(&d, QStringLiteral("查看他工序明细"))->click();
        QCOMPARE(UiSeam::boxesOfKind("information").last().text, QStringLiteral("请先选择一个员工"));
    }

    // All these replies have status 1, so only their content can give them away. The first and
    // third send the list under its right name but with a wrong type; the other two leave it out.
    void unreadableRepliesSaySo_data()
    {
        QTest::addColumn<bool>("confirmations");
        QTest::addColumn<QJsonObject>("reply");
        QTest::newRow("details: workers no list") << false << QJsonObject { { "status", 1 }, { "worklist", "x" } };
        // A success that names none of the reply's lists is no answer to the
        // request: read as empty lists it would show a settlement without
        // details, or every worker as confirmed.
        QTest::newRow("details: nothing of its own") << false << QJsonObject { { "status", 1 }, { "data", 5 } };
        QTest::newRow("confirmations: workers no list")
            << true << QJsonObject { { "status", 1 }, { "workers", QJsonObject() } };
        QTest::newRow("confirmations: nothing of its own") << true << QJsonObject { { "status", 1 } };
    }
    void unreadableRepliesSaySo()
    {
        QFETCH(bool, confirmations);
        QFETCH(QJsonObject, reply);
        // The flag picks the address here and the dialog below, and the two must match, or the
        // dialog would ask an address that has no script.
        server.scriptJson("POST", confirmations ? kConfirm : kDetails, reply);
        std::unique_ptr<QDialog> d;
        if (confirmations)
            d = std::make_unique<SettlementConfirmStatusDialog>(QStringLiteral("s-1"));
        else
            d = std::make_unique<SettlementDetail>(QStringLiteral("s-1"));
        d->show();
        QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);
        QCOMPARE(UiSeam::boxesOfKind("information").at(0).text, Service::badReplyText());
        // After the message the dialog has to be usable again, so that it can be closed.
        QTRY_VERIFY(d->isEnabled());
    }

    // Both replies are scripted beforehand, as each view asks for its data when it opens. Their
    // empty lists are enough, since only the window titles and the request are checked.
    void listOpensTheViews()
    {
        openList();
        server.scriptJson("POST", kDetails, QJsonObject { { "status", 1 }, { "worklist", QJsonArray() } });
        server.scriptJson("POST", kConfirm, QJsonObject { { "status", 1 }, { "workers", QJsonArray() } });
        QStringList titles;
        for (int column : { 5, 6 }) {
            // The click at the end of the loop waits in the modal view. This runs inside that
            // wait, holds on until the view has handled its reply and is enabled, and then closes
            // it, which lets the loop go on to the next column.
            QTimer::singleShot(0, this, [&] {
                QTRY_VERIFY(QApplication::activeModalWidget());
                QWidget *w = QApplication::activeModalWidget();
                titles << w->windowTitle();
                QTRY_VERIFY(w->isEnabled());
                w->close();
            });
            QTest::mouseClick(rowButton(column), Qt::LeftButton);
        }
        QCOMPARE(titles, QStringList({ "结算明细", "查询确认" }));
        QCOMPARE(server.requests(kConfirm).at(0).json().value("settlementId").toString(), QStringLiteral("s-1"));
        QVERIFY(list->isEnabled());
    }

    // ---- confirmations ----

    void confirmationTimesAndNumbers()
    {
        // The last eight characters of a 24-character id are shown; an id that is shorter than
        // that is shown whole.
        QCOMPARE(SettlementConfirmStatusDialog::workerNumber("65f0c1a2b3c4d5e6f7a8b9c0"), QStringLiteral("f7a8b9c0"));
        QCOMPARE(SettlementConfirmStatusDialog::workerNumber("a1b2c"), QStringLiteral("a1b2c"));
        QCOMPARE(
            SettlementConfirmStatusDialog::formatDateTime("2025-03-31T10:05:00Z"), QStringLiteral("2025-03-31 10:05"));
        QCOMPARE(SettlementConfirmStatusDialog::formatDateTime("2025/03/31 10:05"), QStringLiteral("2025/03/31 10:05"));
    }

    // "hasConfirmed" reads yes by the common rule, whatever shape it comes in.
    void confirmationValues()
    {
        QJsonArray workers;
        QStringList yes;
        QStringList no;
        // The cases and their expected answers come from the shared fixtures. Each case becomes
        // one worker whose name is the case's name, so a wrong reading shows by name in the
        // comparison below.
        for (const Fixtures::YesNoCase &c : Fixtures::yesNoCases()) {
            workers.append(Fixtures::withYesNo(
                QJsonObject { { "_id", "w-" + c.name }, { "workname", c.name }, { "totalIncome", 1 } }, "hasConfirmed",
                c));
            (c.yes ? yes : no) << c.name;
        }
        server.scriptJson("POST", kConfirm,
            QJsonObject {
                { "status", 1 }, { "settlement", QJsonObject { { "desc", "三月" } } }, { "workers", workers } });
        SettlementConfirmStatusDialog d(QStringLiteral("s-1"));
        d.show();
        QTRY_VERIFY(d.findChild<QTableWidget *>("confirmedTable"));
        // A table that was not created gives an empty list, so the comparison fails with the names
        // and does not crash.
        auto names = [&d](const char *table) {
            QStringList out;
            auto *t = d.findChild<QTableWidget *>(QLatin1String(table));
            for (int r = 0; t && r < t->rowCount(); ++r)
                out << t->item(r, 0)->text();
            return out;
        };
        QCOMPARE(names("confirmedTable"), yes);
        QCOMPARE(names("unconfirmedTable"), no);
    }

    void confirmationSections_data()
    {
        QTest::addColumn<QJsonArray>("workers");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<int>("unconfirmedRows");
        QTest::addColumn<int>("confirmedRows");
        const QJsonObject yes { { "_id", "65f0c1a2b3c4d5e6f7a8b9c0" }, { "workname", "赵小红" }, { "totalIncome", 30 },
            { "hasConfirmed", true }, { "confirmTime", "2025-04-01T08:30:00Z" } };
        const QJsonObject no { { "_id", "a1b2c" }, { "workname", "钱师傅" }, { "totalIncome", 1234.5 },
            { "hasConfirmed", false } };
        // Has neither "hasConfirmed" nor an income. It must count as not confirmed, and the tags
        // in its name must be shown as characters.
        const QJsonObject missing { { "_id", "w-3" }, { "workname", "<b>孙</b>" } };
        QTest::newRow("all confirmed") << QJsonArray { yes } << true << 0 << 1;
        QTest::newRow("none confirmed") << QJsonArray { no, missing } << false << 2 << 0;
        // With no workers nobody is left unconfirmed, so the panel for "all confirmed" appears
        // here as well.
        QTest::newRow("no workers") << QJsonArray() << true << 0 << 0;
        QTest::newRow("mixed") << QJsonArray { no, yes } << false << 1 << 1;
    }
    void confirmationSections()
    {
        QFETCH(QJsonArray, workers);
        QFETCH(bool, panel);
        QFETCH(int, unconfirmedRows);
        QFETCH(int, confirmedRows);
        server.scriptJson("POST", kConfirm,
            QJsonObject { { "status", 1 },
                { "settlement",
                    QJsonObject { { "desc", "<i>三月</i>" }, { "settledAt", "2025-03-31T10:05:00Z" },
                        { "totalAmount", 1264.5 } } },
                { "workers", workers } });
        SettlementConfirmStatusDialog d(QStringLiteral("s-1"));
        d.show();
        QTRY_COMPARE(server.count(kConfirm), 1);
        // The label is built from the reply, so the request reaching the server is not enough; the
        // label itself has to be awaited.
        QTRY_VERIFY(d.findChild<QLabel *>("summaryLabel"));
        QLabel *summary = d.findChild<QLabel *>("summaryLabel");
        // The amount is the settlement's own total: 1264.50 is expected in every row, also when
        // there are no workers or their incomes do not add up to it. The tags in the description
        // are to appear as typed, hence the check for plain text below.
        QCOMPARE(summary->text(), QStringLiteral("结算：<i>三月</i>    时间：2025-03-31 10:05    总额：1264.50 元"));
        QCOMPARE(summary->textFormat(), Qt::PlainText);
        QCOMPARE(bool(d.findChild<QWidget *>("allConfirmedPanel")), panel);
        auto *open = d.findChild<QTableWidget *>("unconfirmedTable");
        auto *done = d.findChild<QTableWidget *>("confirmedTable");
        // A section without workers has no table at all, so a missing table counts as zero rows.
        QCOMPARE(open ? open->rowCount() : 0, unconfirmedRows);
        QCOMPARE(done ? done->rowCount() : 0, confirmedRows);
        // Without confirmed workers a label with the placeholder text takes the table's place.
        if (!done)
            QVERIFY(labelTexts(&d).contains(QStringLiteral("暂无数据")));
        for (int r = 0; open && r < open->rowCount(); ++r)
            QCOMPARE(open->item(r, 3)->text(), QStringLiteral("未确认"));
        // In both rows that have a confirmed table its first worker is the same one, so the cells
        // can be checked with fixed values: the last eight characters of the id, the income with
        // two decimals and the time to the minute.
        if (done) {
            QCOMPARE(done->horizontalHeaderItem(3)->text(), QStringLiteral("确认时间"));
            QCOMPARE(done->item(0, 1)->text(), QStringLiteral("f7a8b9c0"));
            QCOMPARE(done->item(0, 2)->text(), QStringLiteral("30.00"));
            QCOMPARE(done->item(0, 3)->text(), QStringLiteral("2025-04-01 08:30"));
        }
        // Only the "none confirmed" row has two open workers, and the second of them is the one
        // with tags in the name.
        if (open && unconfirmedRows == 2)
            QCOMPARE(open->item(1, 0)->text(), QStringLiteral("<b>孙</b>"));
    }
};

// As the class has Q_OBJECT and lives in a .cpp, its moc output is included after it; without that
// the test would not link.
TESS_TEST_MAIN(TestSettlementViews)
#include "tst_settlementviews.moc"
