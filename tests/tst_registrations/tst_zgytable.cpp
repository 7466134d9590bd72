// The registration table both registration windows use, filled directly:
// the options that differ between the windows, the numbering under a sort
// the user chose, the placeholder and ticking all rows.

#include "base/settings.h"
#include "common/zgytable.h"
#include "fixtures.h"
#include "testenv.h"
#include "testhelpers.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>

namespace {

QJsonObject zgy(int n, const QString &process)
{
    return QJsonObject { { "_id", QStringLiteral("z-%1").arg(n) }, { "mainid", QStringLiteral("o-%1").arg(n) },
        { "orderid", QStringLiteral("NO-%1").arg(n) }, { "zgyname", process }, { "measure", "计件方式" },
        { "price", "0.5" }, { "num", "20" }, { "date", "2026-03-05 10:11:12" }, { "settled", n == 2 } };
}

ZgyTable::Options listPageOptions()
{
    ZgyTable::Options o;
    o.orderIdInOrderColumn = true;
    return o;
}

ZgyTable::Options orderListOptions()
{
    ZgyTable::Options o;
    o.sortIndicatorShown = true;
    o.defaultColumnWidth = 140;
    o.centredCells = true;
    return o;
}

} // namespace

class TestZgyTable : public QObject
{
    Q_OBJECT
private slots:
    void fillByOptions_data()
    {
        QTest::addColumn<bool>("listPage");
        QTest::newRow("registration list page") << true;
        QTest::newRow("registrations of one order") << false;
    }

    void fillByOptions()
    {
        QFETCH(bool, listPage);
        ZgyTable table(listPage ? listPageOptions() : orderListOptions());
        // A value that is not an object is no row and takes no number.
        const QJsonArray rows { zgy(1, "B"), QJsonValue(7), zgy(2, "A"), zgy(3, "C") };
        table.fillRegistrations(rows, 101, QStringLiteral("空"));

        QVERIFY(table.showingRows());
        QVERIFY(table.isEnabled());
        QCOMPARE(table.rowCount(), 3);
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(table.item(r, ZgyColumn::Tick)->text(), QString::number(101 + r));
            QCOMPARE(table.registrationId(r), QStringLiteral("z-%1").arg(r + 1));
            QCOMPARE(table.orderId(r), listPage ? QStringLiteral("o-%1").arg(r + 1) : QString());
            QCOMPARE(table.item(r, ZgyColumn::Order)->text(), QStringLiteral("NO-%1").arg(r + 1));
            const int centred = listPage ? 0 : int(Qt::AlignCenter);
            QCOMPARE(table.item(r, ZgyColumn::Process)->textAlignment(), centred);
            QCOMPARE(table.item(r, ZgyColumn::Settled)->textAlignment(), centred);
            QCOMPARE(table.item(r, ZgyColumn::Tick)->textAlignment(), 0);
            QCOMPARE(table.item(r, ZgyColumn::Tick)->checkState(), Qt::Unchecked);
        }
        QCOMPARE(table.item(0, ZgyColumn::Amount)->text(), QStringLiteral("10.00"));
        QCOMPARE(table.item(1, ZgyColumn::Settled)->text(), QStringLiteral("已结算"));
        QCOMPARE(table.item(1, ZgyColumn::Settled)->background().color(), QColor(200, 200, 200));
    }

    // "settled" reads yes by the common rule, whatever shape it comes in, in
    // both registration windows.
    void figuresAreNeverCut_data()
    {
        QTest::addColumn<bool>("listPage");
        QTest::addColumn<int>("width");
        QTest::newRow("registration list page, in the main window") << true << 1240;
        QTest::newRow("registrations of one order, a window of their own") << false << 1340;
        QTest::newRow("registration list page, narrow") << true << 700;
    }

    // Under the program's look, with a factory's large figures: the date,
    // order number, bundle, price, pieces, hours, wage, amount and settled
    // state of every row and their headers are whole, also once sorted by
    // a figure (its header then draws its arrow). The text columns give way;
    // where even the figures do not fit, the table scrolls sideways.
    void figuresAreNeverCut()
    {
        QFETCH(bool, listPage);
        QFETCH(int, width);
        const TestHelpers::ProgramLook look;
        QVERIFY(look.loaded());
        ZgyTable table(listPage ? listPageOptions() : orderListOptions());
        table.resize(width, 600);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QJsonArray rows;
        for (int n = 1; n <= 30; ++n) {
            QJsonObject r = zgy(n, QStringLiteral("裁片检验"));
            r.insert("orderid", QStringLiteral("17972382%1").arg(n, 2, 10, QLatin1Char('0')));
            r.insert("date", "2026-12-16 16:24:50");
            r.insert("bundle", QString::number(1000 + n));
            r.insert("price", n == 7 ? "12.345678" : "1.5");
            r.insert("num", n == 9 ? "999999" : "20");
            r.insert("duration", "1234.5");
            r.insert("wage", "9999.99");
            r.insert("style", QStringLiteral("连衣裙-2404 春季新款"));
            r.insert("work", QStringLiteral("钱师傅"));
            rows.append(r);
        }
        // Piece work 1.5 x 999999: 1499998.50, the widest amount.
        table.fillRegistrations(rows, 1, QStringLiteral("空"));
        const QList<int> whole { ZgyColumn::Date, ZgyColumn::Order, ZgyColumn::Bundle, ZgyColumn::Price, ZgyColumn::Num,
            ZgyColumn::Duration, ZgyColumn::Wage, ZgyColumn::Amount, ZgyColumn::Settled };
        TestHelpers::drainEvents();
        QStringList cut = TestHelpers::cutCells(&table, whole);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        QCOMPARE(table.item(8, ZgyColumn::Amount)->text(), QStringLiteral("1499998.50"));

        table.sortItems(ZgyColumn::Amount, Qt::DescendingOrder);
        TestHelpers::drainEvents();
        cut = TestHelpers::cutCells(&table, whole);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));

        // The last column can be reached: wider than the view, the table
        // scrolls sideways; else the text columns fill the view exactly.
        // Figures this wide beside every header whole need more than
        // 1340 px.
        const int sections = table.horizontalHeader()->length();
        QVERIFY(sections >= table.viewport()->width());
        QCOMPARE(table.horizontalScrollBar()->maximum() > 0, sections > table.viewport()->width());
        if (width < 1000)
            QVERIFY(sections > table.viewport()->width());
        const QModelIndex last = table.model()->index(0, ZgyColumn::Settled);
        table.scrollTo(last);
        TestHelpers::drainEvents();
        QVERIFY(table.viewport()->rect().contains(table.visualRect(last)));
    }

    // No header is ever cut, the text columns' included: each keeps at
    // least its header's width (the sorted one's arrow too) as the table
    // narrows, a column is hidden or shown, or a text column is sorted;
    // where the width allows, the text columns fill the view between them,
    // as stretched columns did, and nothing scrolls.
    void textColumnsKeepTheirHeaders()
    {
        const TestHelpers::ProgramLook look;
        QVERIFY(look.loaded());
        for (const QString &k : zgyColumnKeys())
            SetInidate(k, QStringLiteral("1"));
        ZgyTable table(listPageOptions());
        table.resize(1240, 600);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QJsonArray rows;
        for (int n = 1; n <= 30; ++n) {
            QJsonObject r = zgy(n, QStringLiteral("裁片检验"));
            r.insert("orderid", QStringLiteral("179712345678901%1").arg(n, 2, 10, QLatin1Char('0')));
            r.insert("date", "2026-12-16 14:23:05");
            r.insert("style", QStringLiteral("外套-2404 春季新款"));
            r.insert("measure", QStringLiteral("计件方式"));
            rows.append(r);
        }
        table.fillRegistrations(rows, 1, QStringLiteral("空"));
        QHeaderView *header = table.horizontalHeader();
        const auto check = [&](const char *step, bool fills) {
            TestHelpers::drainEvents();
            const QStringList cut = TestHelpers::cutHeaders(&table);
            QVERIFY2(cut.isEmpty(), qPrintable(QString::fromUtf8(step) + QStringLiteral(": ") + cut.join("; ")));
            QCOMPARE(header->length() == table.viewport()->width(), fills);
            QCOMPARE(header->length() > table.viewport()->width(), !fills);
        };
        table.resize(2400, 600);
        check("2400 px", true);
        if (QTest::currentTestFailed())
            return;
        // The text columns share the room equally where their headers allow.
        QVERIFY(qAbs(table.columnWidth(ZgyColumn::Size) - table.columnWidth(ZgyColumn::Colour)) <= 1);
        QVERIFY(table.columnWidth(ZgyColumn::Style) >= table.columnWidth(ZgyColumn::Size) - 1);
        table.resize(900, 600);
        check("900 px", false);
        if (QTest::currentTestFailed())
            return;
        // Sorted by a text column: its header draws its arrow beside the text.
        header->setSortIndicator(ZgyColumn::Measure, Qt::AscendingOrder);
        check("sorted by 计量方式", false);
        if (QTest::currentTestFailed())
            return;
        // A column hidden and shown again by the chooser's keys.
        table.resize(2400, 600);
        SetInidate(zgyColumnKey(ZgyColumn::Batch), QStringLiteral("0"));
        table.applyColumnVisibility();
        QVERIFY(table.isColumnHidden(ZgyColumn::Batch));
        check("床号批次 hidden", true);
        if (QTest::currentTestFailed())
            return;
        SetInidate(zgyColumnKey(ZgyColumn::Batch), QStringLiteral("1"));
        table.applyColumnVisibility();
        QVERIFY(!table.isColumnHidden(ZgyColumn::Batch));
        check("床号批次 shown again", true);
    }

    void settledValues()
    {
        const QList<Fixtures::YesNoCase> cases = Fixtures::yesNoCases();
        QJsonArray rows;
        QStringList expected;
        for (int i = 0; i < cases.size(); ++i) {
            rows.append(Fixtures::withYesNo(zgy(i, "A"), "settled", cases.at(i)));
            expected << cases.at(i).name + (cases.at(i).yes ? QStringLiteral(" 已结算") : QStringLiteral(" 未结算"));
        }
        for (bool listPage : { true, false }) {
            ZgyTable table(listPage ? listPageOptions() : orderListOptions());
            table.fillRegistrations(rows, 1, QStringLiteral("空"));
            QStringList shown;
            for (int r = 0; r < table.rowCount(); ++r)
                shown << cases.at(r).name + QLatin1Char(' ') + table.item(r, ZgyColumn::Settled)->text();
            QCOMPARE(shown, expected);
        }
    }

    void aChosenSortAppliesBeforeTheNumbers()
    {
        ZgyTable table(orderListOptions());
        table.fillRegistrations({ zgy(1, "B"), zgy(2, "A"), zgy(3, "C") }, 1, QStringLiteral("空"));
        table.sortItems(ZgyColumn::Process, Qt::DescendingOrder);
        table.fillRegistrations({ zgy(4, "B"), zgy(5, "A"), zgy(6, "C") }, 21, QStringLiteral("空"));
        QCOMPARE(table.registrationId(0), QStringLiteral("z-6"));
        QCOMPARE(table.registrationId(2), QStringLiteral("z-5"));
        QCOMPARE(table.item(0, ZgyColumn::Tick)->text(), QStringLiteral("21"));
        QCOMPARE(table.item(2, ZgyColumn::Tick)->text(), QStringLiteral("23"));
    }

    void anEmptyPageShowsThePlaceholder()
    {
        ZgyTable table(listPageOptions());
        table.fillRegistrations({ zgy(1, "B") }, 1, QStringLiteral("空"));
        table.item(0, ZgyColumn::Tick)->setCheckState(Qt::Checked);
        table.fillRegistrations({}, 1, QStringLiteral("------暂无相关数据------"));
        QVERIFY(!table.showingRows());
        QVERIFY(!table.isEnabled());
        QCOMPARE(table.rowCount(), 1);
        QCOMPARE(table.columnSpan(0, 0), kZgyColumnCount);
        QCOMPARE(table.item(0, 0)->text(), QStringLiteral("------暂无相关数据------"));
        table.selectRow(0);
        QVERIFY(table.tickedRows().isEmpty());
        QVERIFY(table.selectedRegistrationId().isEmpty());
        QVERIFY(table.orderId(0).isEmpty());
        table.toggleAllTicks();
        QVERIFY(!table.item(0, 0)->data(Qt::CheckStateRole).isValid());
    }

    void tickAllSkipsHiddenRowsAndTogglesBack()
    {
        ZgyTable table(orderListOptions());
        table.fillRegistrations({ zgy(1, "A"), zgy(2, "B"), zgy(3, "C") }, 1, QStringLiteral("空"));
        table.item(0, ZgyColumn::Tick)->setCheckState(Qt::Checked);
        table.item(1, ZgyColumn::Tick)->setCheckState(Qt::Checked);
        table.setRowHidden(1, true);
        table.toggleAllTicks();
        QCOMPARE(table.tickedRows(), (QList<int> { 0, 2 }));
        table.toggleAllTicks();
        QVERIFY(table.tickedRows().isEmpty());
        table.selectRow(2);
        QCOMPARE(table.selectedRegistrationId(), QStringLiteral("z-3"));
    }
};

TESS_TEST_MAIN(TestZgyTable)
#include "tst_zgytable.moc"
