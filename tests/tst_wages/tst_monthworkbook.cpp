// The monthly wage page's workbook, read back: layout, numbers, totals, the
// range the rows were queried for, the file name and the formats written.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/workbook.h"
#include "fixtures.h"
#include "moneyfigures.h"
#include "net/service.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"
#include "wages/batchbonusdialog.h"
#include "wages/monthsettleform.h"
#include "wages/monthworkbook.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <limits>
#include <memory>
#include <unzip.h>

namespace {

// Writes the monthly workbook, directly through buildMonthWorkbook() or by the page's export
// button, then loads the saved file into a second Workbook and compares it with the page or with
// given figures. The sheet has the title in row 1, the range in row 2, headings in row 4, workers
// from row 5 and the total row after them. Page columns count from 0 with the tick box first and
// sheet columns count from 1 without it, so a figure has the same column number in both. File
// dialogs and boxes go through UiSeam, whose file name is set before the click.
const QString kQuery = QStringLiteral("/admin/getmonthsalarytotal");

// settledNum is sent as text on purpose, to show that a numeric text becomes a number in the
// sheet. There is no unsettledCount, so 6 pieces can wait beside an amount of 0.
QJsonObject worker(const QString &id, const QString &name, double total, double unsettled)
{
    return QJsonObject { { "_id", id }, { "name", name }, { "zgyname", "车缝" }, { "totalNum", 10 },
        { "totalSumup", total }, { "settledNum", "4" }, { "settledAmount", 40 }, { "unsettledNum", 6 },
        { "unsettledAmount", unsettled } };
}

// Reads one part of the saved file straight from the zip, for what Workbook's reading calls are
// not used to check here: merged cells, colours and number formats. A file or part that cannot be
// opened gives an empty array, which then fails the contains() checks.
QByteArray zipPart(const QString &path, const QString &name)
{
    unzFile uf = unzOpen64(QFile::encodeName(path).constData());
    if (!uf)
        return {};
    QByteArray out;
    // The last argument asks for a case-sensitive match of the part's name. The part is opened
    // only after it was found, since opening acts on the located entry.
    if (unzLocateFile(uf, name.toUtf8().constData(), 1) == UNZ_OK && unzOpenCurrentFile(uf) == UNZ_OK) {
        char buf[8192];
        int n;
        // The call returns the bytes read, 0 at the end and a negative number on an error, so both
        // of the latter end the loop.
        while ((n = unzReadCurrentFile(uf, buf, sizeof buf)) > 0)
            out.append(buf, n);
        unzCloseCurrentFile(uf);
    }
    unzClose(uf);
    return out;
}

// Collects information boxes alone, as "title/text" in the order shown, so a comparison with a
// one-entry list also proves that no second one came.
QStringList boxTexts()
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind("information"))
        out << b.title + QLatin1Char('/') + b.text;
    return out;
}

} // namespace

class TestMonthWorkbook : public QObject
{
    Q_OBJECT

    TestServer server;
    // One folder for the whole class, removed with the test object. Files keep their names between
    // data rows, which is why the cases delete them before exporting again.
    QTemporaryDir dir;
    std::unique_ptr<monthSettleForm> page;

    void open(const QJsonArray &rows, const QJsonObject &stats = {})
    {
        server.scriptJson("POST", kQuery, TestServer::ok(rows, { { "stats", stats } }));
        page = std::make_unique<monthSettleForm>();
        page->show();
        QTRY_COMPARE(server.count(kQuery), 1);
        QTRY_VERIFY(page->isEnabled());
        // An empty reply still leaves one row in the table, so 1 is expected for no workers as
        // well as for one.
        QTRY_VERIFY(page->findChild<QTableWidget *>("tableWidget")->rowCount() == qMax(1, int(rows.size())));
    }

private slots:
    void initTestCase()
    {
        serviceBaseUrl = server.baseUrl();
        // As long as a hold: an immediate reply may take seconds on a busy
        // machine, and a time-out comes only where a case asks for one.
        Service::setTestLimits(120000, 0);
        Fixtures::logInAs({ { "_id", "u-1" }, { "password", "token" }, { "belong_id", "f-1" } });
        SetInidate(QStringLiteral("monthSettleForm/stepGuide"), QStringLiteral("false"));
    }
    // Also clears the stored export folder, because an export through the page writes it and the
    // next function should not start from it.
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
        SetInidate(QStringLiteral("MonthSettleExportDir"), QString());
    }
    // Timers that a case creates with the page as parent are destroyed with it, so none fires into
    // a later function.
    void cleanup() { page.reset(); }

    // Needs neither the page nor the server. The total 1234567.125 is exact in binary, so it is a
    // true half cent and must go up to 1234567.13.
    void oneEmployee()
    {
        Workbook book;
        buildMonthWorkbook(book, { worker("w1", "赵小红", 1234567.125, 0) }, QDate(2026, 11, 26), QDate(2026, 12, 25));
        const QString file = dir.filePath("one.xlsx");
        QVERIFY(book.saveAs(file));
        // A second object, so the values compared come from the file and not from what the first
        // one holds in memory.
        Workbook in;
        QVERIFY(in.load(file));
        QCOMPARE(in.text(1, 1), QStringLiteral("工资统计表"));
        QCOMPARE(in.text(2, 1), QStringLiteral("统计范围: 2026-11-26 至 2026-12-25"));
        QCOMPARE(in.text(4, 9), QStringLiteral("待结金额"));
        QCOMPARE(in.text(5, 2), QStringLiteral("车缝等"));
        QCOMPARE(in.text(5, 3), QStringLiteral("已结清")); // 0.00 waits, though six pieces do, as the page says
        // The figure to the cent, as the page shows it: a spreadsheet's sum adds what it shows.
        QCOMPARE(in.read(5, 5).toDouble(), 1234567.13);
        QCOMPARE(in.read(5, 6).toDouble(), 4.0); // a count sent as text
        // Headings in row 4, one worker in row 5 and the total in row 6, with nothing written
        // below.
        QCOMPARE(in.lastRow(), 6);
        QCOMPARE(in.text(6, 1), QStringLiteral("合计"));
        QCOMPARE(in.text(6, 2), QStringLiteral("1人"));
        QCOMPARE(in.read(6, 5).toDouble(), 1234567.13);
        const QByteArray sheet = zipPart(file, "xl/worksheets/sheet1.xml");
        // The merge runs from A to I, the nine columns of the table, whose last heading was read
        // from column 9 above.
        QVERIFY(sheet.contains("<mergeCell ref=\"A1:I1\"/>"));
        QVERIFY(sheet.contains("<mergeCell ref=\"A2:I2\"/>"));
        const QByteArray styles = zipPart(file, "xl/styles.xml");
        QVERIFY(styles.contains("FFDCDCDC"));
        QVERIFY(styles.contains("FFFFFFC8"));
        QVERIFY(styles.contains("formatCode=\"0.00\""));
    }

    // The file name carries the range without dashes. The suffix test ignores case, so ".XLSX" is
    // kept, while ".xls" counts as part of the name and gets ".xlsx" after it.
    void names()
    {
        QCOMPARE(monthWorkbookFileName(QDate(2026, 11, 26), QDate(2026, 12, 25)),
            QStringLiteral("工资统计_20261126-20261225.xlsx"));
        QCOMPARE(withXlsxSuffix("/a/b"), QStringLiteral("/a/b.xlsx"));
        QCOMPARE(withXlsxSuffix("/a/b.XLSX"), QStringLiteral("/a/b.XLSX"));
        QCOMPARE(withXlsxSuffix("/a/b.xls"), QStringLiteral("/a/b.xls.xlsx"));
    }

    // Rows hidden by the filter go too; the range is the one queried, not
    // what the date edits were changed to since.
    void fromThePage()
    {
        open({ worker("w1", "赵小红", 100, 10), worker("w2", "钱多多", 200.5, 0) });
        auto *start = page->findChild<QDateEdit *>("dateStart");
        auto *end = page->findChild<QDateEdit *>("dateEnd");
        // Read before the edit below moves the start back three months; these are the dates the
        // rows were queried for and the ones the sheet must name.
        const QDate queriedStart = start->date();
        const QDate queriedEnd = end->date();
        page->findChild<QLineEdit *>("search")->setText("钱");
        start->setDate(queriedStart.addMonths(-3));
        const QString chosen = dir.filePath("sub/月表");
        // The folder has to exist before the export, which does not create it: the last part of
        // this case gets the failure box for a missing one.
        QDir().mkpath(dir.filePath("sub"));
        UiSeam::setNextFileName(chosen);
        TestHelpers::buttonByText(page.get(), "导出保存")->click();
        const QString file = chosen + ".xlsx";
        QCOMPARE(boxTexts(), QStringList { "成功/数据已成功导出到:\n" + file });
        QCOMPARE(GetInidate("MonthSettleExportDir"), dir.filePath("sub"));
        Workbook in;
        QVERIFY(in.load(file));
        QCOMPARE(in.text(2, 1),
            QStringLiteral("统计范围: %1 至 %2")
                .arg(queriedStart.toString("yyyy-MM-dd"), queriedEnd.toString("yyyy-MM-dd")));
        QCOMPARE(in.text(5, 1), QStringLiteral("赵小红"));
        // Two workers take rows 5 and 6, so the total is in row 7: 100 + 200.5 = 300.5 for the
        // amount and 10 + 10 = 20 for the pieces, the worker hidden by the search included.
        QCOMPARE(in.text(7, 2), QStringLiteral("2人"));
        QCOMPARE(in.read(7, 5).toDouble(), 300.5);
        QCOMPARE(in.read(7, 4).toDouble(), 20.0);
        QVERIFY(UiSeam::fileDialogCaptions().contains("保存Excel文件"));

        // A folder that cannot be written: the failure box, the folder kept.
        UiSeam::clearRecords();
        UiSeam::setNextFileName(dir.filePath("missing/x.xlsx"));
        TestHelpers::buttonByText(page.get(), "导出保存")->click();
        QCOMPARE(boxTexts(), QStringList { "失败/导出失败，请检查文件路径和权限" });
        QCOMPARE(GetInidate("MonthSettleExportDir"), dir.filePath("missing"));
    }

    // A total a service added up in floating point: its cents on the page
    // and in the workbook's cell and total row.
    void totalWithFloatingResidue_data() { addReplyFigureRows(); }
    void totalWithFloatingResidue()
    {
        QFETCH(double, value);
        QFETCH(QString, shown);
        open({ worker("w1", "赵小红", value, 0) });
        QCOMPARE(TestHelpers::cellText(page->findChild<QTableWidget *>("tableWidget"), 0, 5), shown);
        const QString file = dir.filePath("residue.xlsx");
        // Without this, an export that wrote nothing would leave the file of the previous data row
        // to be loaded and compared.
        QFile::remove(file);
        UiSeam::setNextFileName(file);
        TestHelpers::buttonByText(page.get(), "导出保存")->click();
        Workbook in;
        QVERIFY(in.load(file));
        QCOMPARE(in.read(5, 5).toDouble(), shown.toDouble());
        // With one worker the total row must repeat the worker's own cents, so a residue cannot
        // show up in the sum either.
        QCOMPARE(in.read(6, 5).toDouble(), shown.toDouble());
    }

    // The status a row shows is the one its workbook row gets, decided by the
    // cents of the waiting amount alone as its cell shows them: a
    // floating-point residue of 0 is "已结清" beside its "0.00", never an
    // orange "待结算", and so is an amount of 0.00 or less while entries wait.
    void statusOnThePageAndInTheWorkbook_data()
    {
        // "figures" holds just the keys that a row adds to or replaces in the worker built below;
        // a case named "no count" leaves unsettledCount out altogether.
        QTest::addColumn<QJsonObject>("figures");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("status");
        const double residue = 0.1 + 0.2 - 0.3; // 5.55e-17
        QTest::newRow("residue above 0") << QJsonObject { { "unsettledAmount", residue }, { "unsettledCount", 0 } }
                                         << "0.00"
                                         << "已结清";
        // A tiny amount below 0 must lose its sign in rounding too: the cell reads "0.00", not
        // "-0.00".
        QTest::newRow("residue below 0") << QJsonObject { { "unsettledAmount", -residue }, { "unsettledCount", 0 } }
                                         << "0.00"
                                         << "已结清";
        QTest::newRow("residue, no count")
            << QJsonObject { { "unsettledAmount", residue }, { "unsettledNum", 0 } } << "0.00"
            << "已结清";
        QTest::newRow("residue, entries waiting")
            << QJsonObject { { "unsettledAmount", residue }, { "unsettledCount", 2 } } << "0.00"
            << "已结清";
        QTest::newRow("0.00, pieces waiting, no count")
            << QJsonObject { { "unsettledAmount", 0 }, { "unsettledNum", 6 } } << "0.00"
            << "已结清";
        QTest::newRow("below half a cent, entries waiting")
            << QJsonObject { { "unsettledAmount", 0.004 }, { "unsettledCount", 3 } } << "0.00"
            << "已结清";
        // The turning point: 0.005 rounds to 0.01 and waits although no entries are counted, while
        // 0.004 above rounds to 0.00 and is settled although 3 are.
        QTest::newRow("half a cent") << QJsonObject { { "unsettledAmount", 0.005 }, { "unsettledCount", 0 } } << "0.01"
                                     << "待结算";
        QTest::newRow("deductions net below 0, entries waiting")
            << QJsonObject { { "unsettledAmount", -20 }, { "unsettledCount", 2 } } << "-20.00"
            << "已结清";
        QTest::newRow("below 0, nothing waiting")
            << QJsonObject { { "unsettledAmount", -20 }, { "unsettledNum", 0 } } << "-20.00"
            << "已结清";
    }
    void statusOnThePageAndInTheWorkbook()
    {
        QFETCH(QJsonObject, figures);
        QFETCH(QString, amount);
        QFETCH(QString, status);
        QJsonObject row { { "_id", "w1" }, { "name", "赵小红" }, { "zgyname", "车缝" }, { "totalNum", 10 },
            { "totalSumup", 100 }, { "settledNum", 10 }, { "settledAmount", 100 }, { "unsettledNum", 0 } };
        // insert() replaces a key that is already there, so the unsettledNum of 0 above stands
        // unless the case brings its own.
        for (auto it = figures.begin(); it != figures.end(); ++it)
            row.insert(it.key(), it.value());
        open({ row });
        auto *table = page->findChild<QTableWidget *>("tableWidget");
        QCOMPARE(TestHelpers::cellText(table, 0, 9), amount);
        QCOMPARE(TestHelpers::cellText(table, 0, 3), status);
        QCOMPARE(table->item(0, 3)->foreground().color(),
            QColor(status == QStringLiteral("待结算") ? "#fa8c16" : "#52c41a"));
        // Chosen for a settlement whatever it reads: entries may still wait.
        TestHelpers::buttonByText(page.get(), "选择结算")->click();
        table->item(0, 0)->setCheckState(Qt::Checked);
        QVERIFY(TestHelpers::buttonByText(page.get(), "结算选中 (1人)")->isEnabled());
        // Leaves the selection again, so the export is taken from the page in its ordinary state.
        TestHelpers::buttonByText(page.get(), "取消")->click();
        const QString file = dir.filePath("status.xlsx");
        QFile::remove(file);
        UiSeam::setNextFileName(file);
        TestHelpers::buttonByText(page.get(), "导出保存")->click();
        Workbook in;
        QVERIFY(in.load(file));
        QCOMPARE(in.text(5, 3), status);
        QCOMPARE(in.read(5, 9).toDouble(), amount.toDouble());
    }

    // A count of pieces reads the same in the row, on the cards and in the
    // workbook's row and total: a number or a numeric text, rounded half
    // away from zero and saturated; anything else is 0.
    void countsOnThePageAndInTheWorkbook_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("count");
        QTest::newRow("number") << QJsonValue(12) << qint64(12);
        QTest::newRow("text") << QJsonValue("12") << qint64(12);
        QTest::newRow("text with blanks") << QJsonValue(" 12 ") << qint64(12);
        QTest::newRow("fraction text") << QJsonValue("12.5") << qint64(13);
        QTest::newRow("half") << QJsonValue(12.5) << qint64(13);
        QTest::newRow("below half") << QJsonValue(12.4) << qint64(12);
        QTest::newRow("negative half") << QJsonValue(-2.5) << qint64(-3);
        // This is 2^53 + 1, which a double cannot hold: read through one, the text would come out
        // as 9007199254740992. The page's cells are compared as text and would show the
        // difference.
        QTest::newRow("long whole text") << QJsonValue("9007199254740993") << qint64(9007199254740993LL);
        // 1e20 is past the 64-bit limit of about 9.22e18, so the count stays at the largest value,
        // and at the smallest for the negative case below.
        QTest::newRow("huge") << QJsonValue(1e20) << std::numeric_limits<qint64>::max();
        QTest::newRow("huge negative") << QJsonValue(-1e20) << std::numeric_limits<qint64>::min();
        QTest::newRow("word") << QJsonValue("十二") << qint64(0);
        QTest::newRow("true") << QJsonValue(true) << qint64(0);
        QTest::newRow("null") << QJsonValue() << qint64(0);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(0);
        QTest::newRow("list") << QJsonValue(QJsonArray { 12 }) << qint64(0);
    }
    void countsOnThePageAndInTheWorkbook()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, count);
        const QStringList keys { "totalNum", "settledNum", "unsettledNum" };
        QJsonObject row { { "_id", "w1" }, { "name", "赵小红" }, { "zgyname", "车缝" }, { "totalSumup", 100 },
            { "settledAmount", 40 }, { "unsettledAmount", 60 } };
        QJsonObject stats { { "settledAmount", 40 }, { "unsettledAmount", 60 } };
        for (const QString &key : keys) {
            // An undefined value stands for a missing key, so the key is left out of both the rows
            // and the stats.
            if (!value.isUndefined()) {
                row.insert(key, value);
                stats.insert(key, value);
            }
        }
        // Two workers alike: the total row adds them, and a sum past the
        // 64-bit range stays at its end.
        QJsonObject second = row;
        second.insert("_id", "w2");
        open({ row, second }, stats);
        auto *table = page->findChild<QTableWidget *>("tableWidget");
        const QString shown = QString::number(count);
        // Columns 4, 6 and 8 are the total, settled and waiting pieces, the three keys given the
        // same value above.
        for (const int row : { 0, 1 })
            for (const int column : { 4, 6, 8 })
                QCOMPARE(TestHelpers::cellText(table, row, column), shown);
        // The cards show the stats' count once and not the sum of the two rows: for 12 they read
        // "12 件", while the workbook's total row has 24.
        QCOMPARE(page->findChild<QLabel *>("cardSettledNum")->text(), shown + QStringLiteral(" 件"));
        QCOMPARE(page->findChild<QLabel *>("cardWaitNum")->text(), shown + QStringLiteral(" 件"));
        const QString file = dir.filePath("counts.xlsx");
        QFile::remove(file);
        UiSeam::setNextFileName(file);
        TestHelpers::buttonByText(page.get(), "导出保存")->click();
        Workbook in;
        QVERIFY(in.load(file));
        qint64 sum = 0;
        // The builtin returns true when the sum does not fit in 64 bits. Both addends are the
        // same, so the sign of one tells at which end to stop: twice the largest value stays at
        // the largest.
        if (__builtin_add_overflow(count, count, &sum))
            sum = count < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        for (const int column : { 4, 6, 8 }) {
            // The cells are read as doubles, so the expected count goes through the same
            // conversion; for 2^53 + 1 both sides are 9007199254740992.
            QCOMPARE(in.read(5, column).toDouble(), double(count));
            QCOMPARE(in.read(6, column).toDouble(), double(count));
            QCOMPARE(in.read(7, column).toDouble(), double(sum));
        }
    }

    // "批量奖扣" offers every employee of the last query; closing it reads
    // nothing again.
    void batchBonusFromThePage()
    {
        open({ worker("w1", "赵小红", 100, 10), worker("w2", "钱多多", 200.5, 0) });
        // Stays at -1 if the dialog never comes up, which the comparison with 2 then tells apart
        // from a dialog with an empty table.
        int listed = -1;
        // The click below returns when the modal dialog has closed, so the dialog must be read and
        // closed from inside its own event loop. A timer does that, trying every 20 ms until the
        // dialog is the active modal widget.
        auto *closer = new QTimer(page.get());
        connect(closer, &QTimer::timeout, closer, [&listed, closer] {
            if (auto *d = qobject_cast<BatchBonusDialog *>(QApplication::activeModalWidget())) {
                listed = d->table->rowCount();
                // Stopped before the click, so that no further tick closes the dialog a second
                // time.
                closer->stop();
                d->closeButton->click();
            }
        });
        closer->start(20);
        TestHelpers::buttonByText(page.get(), "批量奖扣")->click();
        QCOMPARE(listed, 2);
        QCOMPARE(server.count(kQuery), 1);
    }

    // The two buttons share the case and differ in the text of their box.
    void nothingToExport_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("box");
        QTest::newRow("导出保存") << "导出保存"
                                  << "提示/暂无数据可导出";
        QTest::newRow("批量奖扣") << "批量奖扣"
                                  << "提示/暂无员工数据，请先查询";
    }
    // Nothing queried yet: a word instead of an empty dialog or file.
    void nothingToExport()
    {
        QFETCH(QString, button);
        QFETCH(QString, box);
        // The table has one row even now, so the page must not take a row in the table for a
        // worker to export.
        open({});
        bool dialogOpened = false;
        // A dialog opened against expectation would hold the click below for ever. The watcher
        // rejects it and notes it, which turns a hang into a failed check.
        auto *watcher = new QTimer(page.get());
        connect(watcher, &QTimer::timeout, watcher, [&dialogOpened] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                dialogOpened = true;
                d->reject();
            }
        });
        watcher->start(20);
        TestHelpers::buttonByText(page.get(), button)->click();
        QCOMPARE(boxTexts(), QStringList { box });
        QVERIFY(!dialogOpened);
        // The page refuses before it asks for a file name, so no file dialog caption has been
        // recorded.
        QVERIFY(UiSeam::fileDialogCaptions().isEmpty());
    }
};

TESS_TEST_MAIN(TestMonthWorkbook)
#include "tst_monthworkbook.moc"
