// Bundle creation: the grid-to-bundle generation, the bundle table's edits,
// the submission's checks and body, and the preview dialog sending one
// cutting to the loopback server.

#include "base/settings.h"
#include "common/quantitygrid.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "records/bundlegeneration.h"
#include "cutting/bundletable.h"
#include "cutting/jggcutadddialog.h"
#include "cutting/jggcutpreviewdialog.h"
#include "net/service.h"
#include "testenv.h"
#include "testserver.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QValidator>

#include <memory>

namespace {

// "sequence size colour num" per bundle, with "!" after a red one.
QStringList describe(const QVector<GeneratedBundle> &bundles)
{
    QStringList out;
    // The quantity is inserted as text, so a typed "05" stays "05". A red bundle of 30 comes out
    // as "2-5 M 黑 30!".
    for (const GeneratedBundle &b : bundles)
        out << QStringLiteral("%1 %2 %3 %4%5").arg(b.sequence, b.size, b.colour, b.num, b.remainder ? "!" : "");
    return out;
}

// A BundleTable on a bare dialog, for testing the table's edits without the preview around it. The
// bundles member is declared last and therefore destroyed first, while the dialog and table it was
// given still exist.
struct Host
{
    QDialog dialog;
    QTableWidget *table = new QTableWidget(&dialog);
    std::unique_ptr<BundleTable> bundles;

    // Rows numbered 1..n, quantity 10 each, size "M".
    Host(BundleTable::Kind kind, int n)
    {
        bundles = std::make_unique<BundleTable>(table, kind, &dialog);
        for (int i = 1; i <= n; ++i)
            bundles->appendRow({ QString::number(i), QStringLiteral("-"), QStringLiteral("M"), QStringLiteral("黑"),
                QStringLiteral("A1"), QStringLiteral("10") });
        // Called after the loop so that the label covers all the rows: n = 5 gives 5 bundles and
        // 50 pieces.
        bundles->updateTotals();
    }
    // Reads the bundle number column from top to bottom, so the list shows order, gaps and
    // duplicates at once.
    QStringList numbers() const
    {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r)
            out << bundles->text(r, BundleTable::COL_BUNDLE);
        return out;
    }
    // Finds a menu entry by its exact visible text and returns nullptr when none matches, so the
    // texts used in the tests have to equal those in the menu.
    QAction *action(const QString &text) const
    {
        for (QAction *a : bundles->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
};

} // namespace

// Covers bundle creation from the pure generation up to the two dialogs. Slots ending in _data
// supply the rows for the slot of the same name, and init() gives each run its own server, login
// and emptied settings, so no test depends on what another one left there.
class TestBundles : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void generation_data();
    void generation();
    void generationLimit();
    void sequenceTexts();
    void fillPaintsOnceAndStretches();

    void menuEdits_data();
    void menuEdits();
    void menuOrderAndFillDown();
    void cutAndPasteAcrossWindows();
    void comboEditorKeepsCell();
    void totalsFollowEdits();

    void submitChecks_data();
    void submitChecks();
    void submissionSendsTextsAndCloses();
    void refusalKeepsRows();

    void addDialogOpensAndPreviews();

private:
    // Replaced before each test, so requests counted in one test never include those of another.
    std::unique_ptr<TestServer> server;
};

void TestBundles::init()
{
    // Qt Test runs this before every test slot and before each data row. The box records are
    // emptied first because many checks count boxes from zero.
    UiSeam::clearRecords();
    server = std::make_unique<TestServer>();
    // Each server brings its own address, so the URL has to be set again after the server is
    // replaced.
    serviceBaseUrl = server->baseUrl();
    // The name and id given here come back in a submitted bundle as "work" and "workid".
    Fixtures::logInAs({ { "_id", "u-1" }, { "name", "张三" }, { "password", "tok" } });
    // Settings outlive a dialog, so the values one test stores, such as a ticked checkbox or a
    // filled preset list, would otherwise change the next test's starting state.
    for (const char *key : { "CUT/ISCLEARCHECKED", "CUT/ISCLEARALLCHECKED", "PRESET/SIZE", "PRESET/COLOUR" })
        SetInidate(QLatin1String(key), "");
}

void TestBundles::generation_data()
{
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<QStringList>("sizes");
    // Cells are listed size by size, with all colours of one size together: the index is size *
    // number of colours + colour. With two colours, cell 2 is the first colour of the second size.
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("div");
    QTest::addColumn<QString>("divSub");
    QTest::addColumn<bool>("colourFirst");
    QTest::addColumn<QStringList>("expected");

    const QStringList wb { QStringLiteral("白"), QStringLiteral("黑") };
    const QStringList sm { QStringLiteral("S"), QStringLiteral("M") };
    const QStringList plain { "10", "20", "30", "40" }; // S白 S黑 M白 M黑
    // Without a division each filled cell becomes one bundle, and its sequence is size position,
    // then colour position. Colour-first changes only the order of the rows: 2-1 then comes before
    // 1-2, but each cell keeps its own sequence.
    QTest::newRow("no division, size first")
        << wb << sm << plain << ""
        << "" << false << QStringList { "1-1 S 白 10", "1-2 S 黑 20", "2-1 M 白 30", "2-2 M 黑 40" };
    QTest::newRow("no division, colour first")
        << wb << sm << plain << ""
        << "" << true << QStringList { "1-1 S 白 10", "2-1 M 白 30", "1-2 S 黑 20", "2-2 M 黑 40" };
    // "00", "0" and an empty cell all count as nothing, while "05" is passed on as typed. The
    // threshold of 20 has no effect when there is no division.
    QTest::newRow("no division keeps typed text, skips zeros") << wb << sm << QStringList { "05", "00", "", "0" } << ""
                                                               << "20" << false << QStringList { "1-1 S 白 05" };

    const QStringList bk { QStringLiteral("黑"), QStringLiteral("卡其") };
    // Traced with bundles of 50 and a threshold of 20: 230 gives four of 50 and a remainder of 30,
    // which is above 20 and becomes the red 2-5. 160 gives three of 50 and a remainder of 10,
    // which is added to the last one as a red 60. The empty cell uses up no ordinal, so M 卡其 is
    // number 3, not 4.
    const QStringList divided { "100", "", "230", "160" }; // S黑 S卡其 M黑 M卡其
    QTest::newRow("50/20, size first") << bk << sm << divided << "50"
                                       << "20" << false
                                       << QStringList { "1-1 S 黑 50", "1-2 S 黑 50", "2-1 M 黑 50", "2-2 M 黑 50",
                                              "2-3 M 黑 50", "2-4 M 黑 50", "2-5 M 黑 30!", "3-1 M 卡其 50",
                                              "3-2 M 卡其 50", "3-3 M 卡其 60!" };
    // The expected list equals the size-first one because only the empty cell changes places: the
    // filled cells come in the order S 黑, M 黑, M 卡其 either way.
    QTest::newRow("50/20, colour first: the ordinal follows the order")
        << bk << sm << divided << "50"
        << "20" << true
        << QStringList { "1-1 S 黑 50", "1-2 S 黑 50", "2-1 M 黑 50", "2-2 M 黑 50", "2-3 M 黑 50", "2-4 M 黑 50",
               "2-5 M 黑 30!", "3-1 M 卡其 50", "3-2 M 卡其 50", "3-3 M 卡其 60!" };
    const QStringList one { QStringLiteral("黑") };
    const QStringList s { QStringLiteral("S") };
    // 70 is 50 plus 20. A remainder has to exceed the threshold to stand alone, so 20 against 20
    // merges and leaves a single red 70.
    QTest::newRow("remainder equal to threshold merges") << one << s << QStringList { "70" } << "50"
                                                         << "20" << false << QStringList { "1-1 S 黑 70!" };
    // There is no full bundle to merge into, so the whole 30 is one remainder bundle.
    QTest::newRow("less than one bundle") << one << s << QStringList { "30" } << "50"
                                          << "20" << false << QStringList { "1-1 S 黑 30!" };
    // An empty threshold works like zero: 51 splits into 50 and a red bundle of a single piece.
    QTest::newRow("empty threshold splits any remainder")
        << one << s << QStringList { "51" } << "50"
        << "" << false << QStringList { "1-1 S 黑 50", "1-2 S 黑 1!" };
    QTest::newRow("exact multiple") << one << s << QStringList { "100" } << "50"
                                    << "20" << false << QStringList { "1-1 S 黑 50", "1-2 S 黑 50" };
    // A grid without quantities is not an error: it yields an empty list with an empty error text.
    QTest::newRow("nothing to cut") << wb << sm << QStringList { "", "0", "00", "" } << "50"
                                    << "20" << false << QStringList {};
}

// Runs each data row twice: once through generate() alone, then through a preview dialog, whose
// table is compared with the bundles from the first run.
void TestBundles::generation()
{
    QFETCH(QStringList, colours);
    QFETCH(QStringList, sizes);
    QFETCH(QStringList, cells);
    QFETCH(QString, div);
    QFETCH(QString, divSub);
    QFETCH(bool, colourFirst);
    QFETCH(QStringList, expected);
    const BundleGeneration g
        = BundleGeneration::generate(colours, sizes, cells, QStringLiteral("A1"), div, divSub, colourFirst);
    QVERIFY(g.error.isEmpty());
    QCOMPARE(describe(g.bundles), expected);
    for (const GeneratedBundle &b : g.bundles)
        QCOMPARE(b.batch, QStringLiteral("A1"));

    // The preview numbers the bundles 1..n and colours the remainders.
    jggCutPreviewDialog preview(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    QVERIFY(preview.startPreview(colours, sizes, cells, QStringLiteral("A1"), div, divSub, colourFirst));
    QTableWidget *t = preview.ui->tableWidget;
    QCOMPARE(t->rowCount(), expected.size());
    // The opening placeholder keeps the table disabled, so being enabled shows that a generated
    // list replaced it. This also holds for the empty result, which leaves zero rows.
    QVERIFY(t->isEnabled());
    qint64 total = 0;
    for (int r = 0; r < t->rowCount(); ++r) {
        QCOMPARE(t->item(r, 0)->text(), QString::number(r + 1));
        QCOMPARE(t->item(r, 0)->checkState(), Qt::Unchecked);
        const QColor colour = t->item(r, BundleTable::COL_NUM)->foreground().color();
        // Row r shows bundle r of the direct run, so the remainder flag there decides the colour
        // expected here.
        QCOMPARE(colour, g.bundles.at(r).remainder ? QColor(255, 0, 0) : QColor(40, 184, 161));
        // The sum is numeric although the cells hold text: a cell reading "05" adds 5 to the
        // total.
        total += t->item(r, BundleTable::COL_NUM)->text().toLongLong();
    }
    QCOMPARE(preview.bundles()->totalsLabel()->text(),
        QStringLiteral("总扎数：%1    总数量：%2").arg(expected.size()).arg(total));
}

// Generation is capped by the number of bundles it would produce. A refused run returns an error
// text and no bundles, and the preview turns that into one information box and a false result.
void TestBundles::generationLimit()
{
    // One cell of 999999999 pieces in bundles of one would never finish.
    const BundleGeneration huge = BundleGeneration::generate({ QStringLiteral("黑") }, { QStringLiteral("S") },
        { QStringLiteral("999999999") }, QString(), QStringLiteral("1"), QString(), false);
    QVERIFY(!huge.error.isEmpty());
    QVERIFY(huge.bundles.isEmpty());
    // The limit itself still passes; one more is refused.
    const QStringList colours { QStringLiteral("黑"), QStringLiteral("白") };
    // The limit of 10000 counts the bundles of all cells together: with bundles of one, 5000 +
    // 5000 passes and 5000 + 5001 does not, though each cell alone is well below it.
    QCOMPARE(BundleGeneration::generate(colours, { QStringLiteral("S") }, { "5000", "5000" }, QString(), "1", "", false)
                 .bundles.size(),
        10000);
    QVERIFY(!BundleGeneration::generate(colours, { QStringLiteral("S") }, { "5000", "5001" }, QString(), "1", "", false)
                 .error.isEmpty());

    jggCutPreviewDialog preview(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    QVERIFY(!preview.startPreview({ QStringLiteral("黑") }, { QStringLiteral("S") }, { QStringLiteral("999999999") },
        QString(), QStringLiteral("1"), QString(), false));
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QVERIFY(!preview.ui->tableWidget->isEnabled()); // still the opening placeholder
}

// The two numbers are joined by a dash without padding. The last case needs qint64, as 9999999999
// does not fit into 32 bits.
void TestBundles::sequenceTexts()
{
    const struct
    {
        qint64 first, second;
        const char *text;
    } cases[] = { { 1, 1, "1-1" }, { 10, 2, "10-2" }, { 0, 10, "0-10" }, { 123, 4567, "123-4567" },
        { 9999999999LL, 10000, "9999999999-10000" } };
    for (const auto &c : cases)
        QCOMPARE(BundleGeneration::sequenceText(c.first, c.second), QLatin1String(c.text));
}

// Checks that a whole fill costs the viewport exactly one paint, although the scroll bar that
// appears during it changes the column widths. Intermediate repaints would show up in the count.
void TestBundles::fillPaintsOnceAndStretches()
{
    // A viewport paint counter on a shown preview.
    struct Paints : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++count;
            // Returning false passes the event on, so the viewport is still painted while it is
            // being counted.
            return false;
        }
    } paints;
    // Declared after the counter and so destroyed before it: the filter object outlives the
    // viewport it watches.
    jggCutPreviewDialog preview(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    QTableWidget *t = preview.ui->tableWidget;
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    t->viewport()->installEventFilter(&paints);
    const auto settle = [] {
        // The views' own follow-ups run on zero-length timers and posted
        // events: a few rounds of the event loop deliver all of them.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };
    // Paints still pending from the first showing are delivered here, so that they do not fall
    // into the first round's count.
    settle();
    QVERIFY(!t->verticalScrollBar()->isVisible()); // the placeholder fits

    // 40 sizes x 10 colours: far more rows than the viewport holds, so the
    // first fill brings the scroll bar and narrows the stretched columns.
    QStringList colours, sizes, cells;
    for (int i = 1; i <= 10; ++i)
        colours << QStringLiteral("色%1").arg(i);
    for (int i = 1; i <= 40; ++i)
        sizes << QStringLiteral("码%1").arg(i);
    // Without a division each of the 400 cells becomes one bundle of 12, hence 400 rows, 4800
    // pieces and a last sequence of 40-10.
    for (int i = 0; i < 400; ++i)
        cells << QStringLiteral("12");
    // The second round fills a table that already has its rows and scroll bar: the old rows must
    // be replaced, not added to, and again with one paint.
    for (int round = 0; round < 2; ++round) {
        paints.count = 0;
        QVERIFY(preview.startPreview(colours, sizes, cells, QStringLiteral("A1"), QString(), QString(), false));
        // The first comparison waits for the paint to arrive. After the event loop has settled,
        // the second one catches a further paint that came late.
        QTRY_COMPARE(paints.count, 1);
        settle();
        QCOMPARE(paints.count, 1);
        QCOMPARE(t->rowCount(), 400);
        QVERIFY(t->verticalScrollBar()->isVisible());
        int widths = 0;
        for (int c = 0; c < t->columnCount(); ++c)
            widths += t->columnWidth(c);
        // The columns must fill the viewport exactly once the scroll bar has taken its share of
        // the width, with neither a gap nor an overhang.
        QCOMPARE(widths, t->viewport()->width());
        QCOMPARE(t->item(399, BundleTable::COL_SEQUENCE)->text(), QStringLiteral("40-10"));
        QCOMPARE(preview.bundles()->totalsLabel()->text(), QStringLiteral("总扎数：400    总数量：4800"));
    }
}

// Each row starts from five bundles numbered 1 to 5; "current" and "checked" are 0-based rows, and
// "numbers" is the bundle column expected afterwards.
void TestBundles::menuEdits_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("current"); // -1: none
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<QStringList>("numbers");

    const int batch = BundleTable::BatchKind;
    const int grid = BundleTable::GridPreviewKind;
    // The new row goes below the current one and takes its number plus one. Row index 2 holds "3",
    // so a second "4" appears and the rows after it are not shifted.
    QTest::newRow("insert below row 3") << grid << "插入空白行" << 2 << QList<int> {}
                                        << QStringList { "1", "2", "3", "4", "4", "5" };
    // Without a current row there is no place to insert at, and the table stays as it was.
    QTest::newRow("insert without current row")
        << grid << "插入空白行" << -1 << QList<int> {} << QStringList { "1", "2", "3", "4", "5" };
    QTest::newRow("copy a row duplicates its number")
        << grid << "复制多一行" << 1 << QList<int> {} << QStringList { "1", "2", "2", "3", "4", "5" };
    QTest::newRow("move up") << grid << "上移↑" << 2 << QList<int> {} << QStringList { "1", "3", "2", "4", "5" };
    // At the top and bottom edges a move does nothing; it neither wraps round nor shows a message.
    QTest::newRow("move up the first row")
        << grid << "上移↑" << 0 << QList<int> {} << QStringList { "1", "2", "3", "4", "5" };
    QTest::newRow("move down the last row")
        << grid << "下移↓" << 4 << QList<int> {} << QStringList { "1", "2", "3", "4", "5" };
    // The checked rows are deleted, not the current row 0. That leaves 1, 4 and 5, which the batch
    // kind renumbers to 1, 2, 3 while the grid preview keeps the gap.
    QTest::newRow("delete checked, batch renumbers")
        << batch << "删除/可多选" << 0 << QList<int> { 1, 2 } << QStringList { "1", "2", "3" };
    QTest::newRow("delete checked, preview keeps numbers")
        << grid << "删除/可多选" << 0 << QList<int> { 1, 2 } << QStringList { "1", "4", "5" };
    QTest::newRow("cut checked") << grid << "剪切/可多选" << 0 << QList<int> { 1, 4 } << QStringList { "1", "3", "4" };
}

void TestBundles::menuEdits()
{
    QFETCH(int, kind);
    QFETCH(QString, action);
    QFETCH(int, current);
    QFETCH(QList<int>, checked);
    QFETCH(QStringList, numbers);
    Host host(BundleTable::Kind(kind), 5);
    // For -1 no cell is made current, which is the state the "without current row" case needs.
    if (current >= 0)
        host.table->setCurrentCell(current, 1);
    for (int r : checked)
        host.bundles->setChecked(r, true);
    QAction *a = host.action(action);
    QVERIFY(a);
    a->trigger();
    QCOMPARE(host.numbers(), numbers);
    // This holds for the edits that change nothing as well: they stay silent.
    QVERIFY(UiSeam::boxes().isEmpty());
}

// Pins the order of the menu, then compares the two kinds where they differ: the sequence text of
// an inserted row and the fill-down in the quantity column.
void TestBundles::menuOrderAndFillDown()
{
    Host grid(BundleTable::GridPreviewKind, 5);
    QStringList texts;
    for (QAction *a : grid.bundles->actions())
        texts << a->text();
    QCOMPARE(texts,
        QStringList({ "编辑", "插入空白行", "复制多一行", "上移↑", "下移↓", "重排扎序号", "复制/可多选", "剪切/可多选",
            "粘贴/可多选", "删除/可多选", "取消" }));

    // An inserted row reads "-" as its sequence here, empty in the batch kind.
    grid.table->setCurrentCell(2, 1);
    grid.action(QStringLiteral("插入空白行"))->trigger();
    QCOMPARE(grid.bundles->text(3, BundleTable::COL_SEQUENCE), QStringLiteral("-"));
    grid.bundles->setChecked(0, true);
    // After the insertion the numbers read 1, 2, 3, 4, 4, 5. Renumbering makes them run from 1 to
    // 6 and also clears the check set just before.
    grid.action(QStringLiteral("重排扎序号"))->trigger();
    QCOMPARE(grid.numbers(), QStringList({ "1", "2", "3", "4", "5", "6" }));
    QVERIFY(!grid.bundles->isChecked(0));

    // Fill-down along the quantity column: offered to the batch kind only.
    QVERIFY(!grid.bundles->offersFillDown());
    grid.table->item(0, BundleTable::COL_NUM)->setText(QStringLiteral("33"));
    grid.table->setCurrentCell(0, BundleTable::COL_NUM);
    // Stepping one row down within the quantity column is the gesture that fills down in the batch
    // kind. Here the 10 has to survive it.
    grid.table->setCurrentCell(1, BundleTable::COL_NUM);
    QCOMPARE(grid.bundles->text(1, BundleTable::COL_NUM), QStringLiteral("10"));

    Host batch(BundleTable::BatchKind, 5);
    QVERIFY(batch.bundles->offersFillDown());
    batch.table->setCurrentCell(2, 1);
    batch.action(QStringLiteral("插入空白行"))->trigger();
    QCOMPARE(batch.bundles->text(3, BundleTable::COL_SEQUENCE), QString());
    batch.table->item(0, BundleTable::COL_NUM)->setText(QStringLiteral("33"));
    batch.table->setCurrentCell(0, BundleTable::COL_NUM);
    // The same step in the batch kind copies the 33 of row 0 over the 10 of row 1.
    batch.table->setCurrentCell(1, BundleTable::COL_NUM);
    QCOMPARE(batch.bundles->text(1, BundleTable::COL_NUM), QStringLiteral("33"));
    batch.table->setCurrentCell(0, BundleTable::COL_NUM); // upward: nothing
    QCOMPARE(batch.bundles->text(0, BundleTable::COL_NUM), QStringLiteral("33"));
    batch.table->setCurrentCell(2, BundleTable::COL_NUM); // two rows down: nothing
    QCOMPARE(batch.bundles->text(2, BundleTable::COL_NUM), QStringLiteral("10"));
}

void TestBundles::cutAndPasteAcrossWindows()
{
    // The copied rows are kept per kind outside any window, so rows from an earlier test could
    // still be there and would spoil the empty check below.
    BundleTable::copiedRows(BundleTable::GridPreviewKind).clear();
    {
        // This window lives only inside the block. It is gone before the paste, so the pasted rows
        // can only come from the shared store.
        Host first(BundleTable::GridPreviewKind, 5);
        // Without a checked row the cut only shows its message; it must not fall back on some
        // other row or touch the store.
        first.action(QStringLiteral("剪切/可多选"))->trigger(); // nothing checked, nothing selected
        QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
        QCOMPARE(UiSeam::boxes().first().text, QStringLiteral("请先勾选要剪切的行"));
        QVERIFY(BundleTable::copiedRows(BundleTable::GridPreviewKind).isEmpty());

        first.bundles->setChecked(1, true);
        first.bundles->setChecked(4, true);
        first.action(QStringLiteral("复制/可多选"))->trigger();
        QCOMPARE(first.numbers(), QStringList({ "1", "2", "3", "4", "5" }));
    }
    // Another window of the same kind pastes them, checked as they were.
    Host second(BundleTable::GridPreviewKind, 2);
    second.table->setCurrentCell(0, 1);
    second.action(QStringLiteral("粘贴/可多选"))->trigger();
    // Rows go in below the current row 0 and keep their own numbers, so "2" now occurs twice. Four
    // rows of 10 give the total of 40.
    QCOMPARE(second.numbers(), QStringList({ "1", "2", "5", "2" }));
    QVERIFY(second.bundles->isChecked(1));
    QVERIFY(second.bundles->isChecked(2));
    QCOMPARE(second.bundles->totalsLabel()->text(), QStringLiteral("总扎数：4    总数量：40"));

    // Nothing crosses to another kind.
    Host lay(BundleTable::LayKind, 2);
    lay.table->setCurrentCell(0, 1);
    lay.action(QStringLiteral("粘贴/可多选"))->trigger();
    QCOMPARE(lay.numbers(), QStringList({ "1", "2" }));
}

// The size cell is edited with a combo box of preset sizes. A text that is not among the presets
// must show up in the editor and survive leaving it.
void TestBundles::comboEditorKeepsCell()
{
    SetInidate(QStringLiteral("PRESET/SIZE"), "");
    Host host(BundleTable::GridPreviewKind, 1);
    host.dialog.show();
    host.table->item(0, BundleTable::COL_SIZE)->setText(QStringLiteral("童装110"));
    host.table->editItem(host.table->item(0, BundleTable::COL_SIZE));
    auto *combo = host.table->findChild<QComboBox *>();
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), QStringLiteral("童装110"));
    // The preset setting was emptied above; by the time the editor is open it holds the default
    // list of eight sizes.
    QCOMPARE(GetInidate(QStringLiteral("PRESET/SIZE")), QStringLiteral("F,XS,S,M,L,XL,XXL,XXXL"));
    // Leaving the editor without a choice keeps the text.
    host.table->setCurrentCell(0, 0);
    QCOMPARE(host.bundles->text(0, BundleTable::COL_SIZE), QStringLiteral("童装110"));
}

// Follows the totals label through a chain of edits, each starting from the state the one before
// has left.
void TestBundles::totalsFollowEdits()
{
    Host host(BundleTable::GridPreviewKind, 5);
    QCOMPARE(host.bundles->totalsLabel()->text(), QStringLiteral("总扎数：5    总数量：50"));
    host.bundles->setChecked(1, true);
    // The cut replaces what earlier tests left in the shared rows, so the paste further down
    // brings back exactly one row and the total returns to 50.
    host.action(QStringLiteral("剪切/可多选"))->trigger();
    QCOMPARE(host.bundles->totalsLabel()->text(), QStringLiteral("总扎数：4    总数量：40"));
    host.table->setCurrentCell(0, 1);
    host.action(QStringLiteral("粘贴/可多选"))->trigger();
    QCOMPARE(host.bundles->totalsLabel()->text(), QStringLiteral("总扎数：5    总数量：50"));
    host.table->setCurrentCell(0, 1);
    host.action(QStringLiteral("插入空白行"))->trigger();
    // The blank row counts as a bundle but adds no pieces: 5 becomes 6 while the quantity stays at
    // 50.
    QCOMPARE(host.bundles->totalsLabel()->text(), QStringLiteral("总扎数：6    总数量：50"));
    for (int r = 0; r < host.table->rowCount(); ++r)
        host.bundles->setChecked(r, true);
    host.action(QStringLiteral("删除/可多选"))->trigger();
    // Deleting the last rows brings back the placeholder. It takes up a table row of its own, yet
    // the totals leave it out and read zero.
    QVERIFY(host.bundles->showsPlaceholder());
    QCOMPARE(host.table->item(0, 0)->text(), QStringLiteral("------点击生成预览按钮生成扎数据------"));
    QCOMPARE(host.bundles->totalsLabel()->text(), QStringLiteral("总扎数：0    总数量：0"));
}

// Rows are 0-based here but 1-based in the messages: spoiling row 3 is reported as 第4行.
void TestBundles::submitChecks_data()
{
    QTest::addColumn<int>("row"); // the row to spoil (0-based)
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    const int num = BundleTable::COL_NUM;
    // Only a whole number above zero is a valid quantity, so decimals, zero, negatives, an empty
    // cell, the input hint and letters all get the same message.
    for (const char *bad : { "12.5", "0", "-3", "", "双击输入数量", "abc" })
        QTest::newRow(bad) << 3 << num << QString::fromUtf8(bad) << QStringLiteral("第4行未输入有效数量，请输入数量");
    QTest::newRow("size") << 3 << int(BundleTable::COL_SIZE) << "" << QStringLiteral("第4行未输入尺码，请输入尺码");
    // A single space counts as a missing bundle number, not as a text.
    QTest::newRow("bundle number") << 2 << int(BundleTable::COL_BUNDLE) << " "
                                   << QStringLiteral("第3行未输入扎号，请输入扎号");
}

void TestBundles::submitChecks()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, message);
    jggCutPreviewDialog preview(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    // Filled directly from a generation: three sizes by two colours without a division give the
    // six rows counted at the end.
    preview.bundles()->fill(BundleGeneration::generate(
        { "黑", "白" }, { "S", "M", "L" }, { "1", "2", "3", "4", "5", "6" }, QString(), QString(), QString(), false)
                                .bundles);
    // Row 2 lacks a size too: the quantity check runs over all rows first.
    preview.ui->tableWidget->item(1, BundleTable::COL_SIZE)->setText(QString());
    // The size and bundle number cases give row 2 its size back; otherwise its missing size could
    // be reported in place of the row under test.
    if (column == BundleTable::COL_SIZE || column == BundleTable::COL_BUNDLE)
        preview.ui->tableWidget->item(1, BundleTable::COL_SIZE)->setText(QStringLiteral("S"));
    preview.ui->tableWidget->item(row, column)->setText(text);
    QTest::mouseClick(preview.ui->pushButton_addCut, Qt::LeftButton);
    const auto boxes = UiSeam::boxesOfKind(QStringLiteral("information"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, message);
    // The checks come before any network traffic, so a refused table reaches the server not even
    // in part.
    QVERIFY(server->requests().isEmpty());
    QCOMPARE(preview.ui->tableWidget->rowCount(), 6);
}

// Follows one successful submission through its stages: the click, the wait for the server, the
// closing of the dialog and finally the body that was sent.
void TestBundles::submissionSendsTextsAndCloses()
{
    // An empty table answers first.
    jggCutPreviewDialog empty(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    // This preview was never started and holds only its placeholder, which must not be taken for a
    // bundle.
    QTest::mouseClick(empty.ui->pushButton_addCut, Qt::LeftButton);
    QCOMPARE(UiSeam::boxes().last().text, QStringLiteral("无预览列表数据，请先点击生成预览，再确认添加"));
    UiSeam::clearRecords();

    // Held until the waiting dialog has been looked at.
    Service::setTestLimits(120000, 0);
    // The guard resets the limits on each way out, including the early return of a failed
    // comparison, so that they do not carry over into later tests.
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    // A held reply lets the request arrive but keeps the answer back until it is released, so the
    // waiting state can be checked without racing the server.
    server->script(QStringLiteral("POST"), QStringLiteral("/admin/addcutting"),
        { TestServer::Reply::held(QJsonObject { { "status", 1 }, { "message", "ok" } }) });
    jggCutPreviewDialog preview(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    preview.show();
    QVERIFY(preview.startPreview({ QStringLiteral("黑") }, { QStringLiteral("S") }, { QStringLiteral("20") },
        QStringLiteral("B2"), QString(), QString(), false));
    preview.ui->tableWidget->item(0, BundleTable::COL_COLOUR)->setText(QString()); // sent empty, not checked
    // Set up before the click so that the signal cannot be missed.
    QSignalSpy accepted(&preview, &QDialog::accepted);
    QTest::mouseClick(preview.ui->pushButton_addCut, Qt::LeftButton);
    // The changed button text and the disabled dialog are there as soon as the click returns,
    // which rules out a second submission during the wait.
    QCOMPARE(preview.ui->pushButton_addCut->text(), QStringLiteral("提交中..."));
    QVERIFY(!preview.isEnabled());
    QTRY_COMPARE(server->count(QStringLiteral("/admin/addcutting")), 1);
    // The request has arrived but is unanswered: the dialog may close only on the server's
    // success.
    QCOMPARE(accepted.count(), 0);
    server->releaseDelayedReplies();
    QVERIFY(accepted.wait(30000));
    QCOMPARE(preview.ui->pushButton_addCut->text(), QStringLiteral("确认添加"));
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).last().text, QStringLiteral("已成功批量添加裁床数据"));

    const auto sent = server->requests(QStringLiteral("/admin/addcutting"));
    QCOMPARE(sent.size(), 1);
    const QJsonObject body = sent.first().json();
    // QJsonObject returns its keys sorted, so this comparison does not depend on the order in
    // which they were written.
    QCOMPARE(body.keys(), QStringList({ "data", "mainid" }));
    QCOMPARE(body.value("mainid").toString(), QStringLiteral("m-1"));
    const QJsonObject b = body.value("data").toArray().first().toObject();
    const QJsonObject expected { { "bundle", "1" }, { "sequence", "1-1" }, { "size", "S" }, { "colour", "" },
        { "batch", "B2" }, { "num", "20" }, { "mainid", "m-1" }, { "style", QStringLiteral("卫衣") },
        { "orderid", "NO-1" }, { "work", QStringLiteral("张三") }, { "workid", "u-1" } };
    // Comparing the whole object also catches an extra field. The bundle number and quantity are
    // sent as strings, and the emptied colour goes out as an empty one.
    QCOMPARE(b, expected);
}

// A reply with status 0 must show the server's own message and leave the dialog open with its
// rows, so that the user can correct them and submit again.
void TestBundles::refusalKeepsRows()
{
    server->scriptJson(QStringLiteral("POST"), QStringLiteral("/admin/addcutting"),
        QJsonObject { { "status", 0 }, { "message", QStringLiteral("扎号3已存在，请重排扎序号后再添加") } });
    jggCutPreviewDialog preview(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    // 120 in bundles of 50 with an empty threshold gives 50, 50 and 20, the three rows that must
    // still be there after the refusal.
    QVERIFY(preview.startPreview({ QStringLiteral("黑") }, { QStringLiteral("S") }, { QStringLiteral("120") },
        QString(), QStringLiteral("50"), QString(), false));
    QTest::mouseClick(preview.ui->pushButton_addCut, Qt::LeftButton);
    QTRY_VERIFY(preview.isEnabled());
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).first().text,
        QStringLiteral("扎号3已存在，请重排扎序号后再添加"));
    // Rejected is also the result of a QDialog that has not been closed yet; here it says that the
    // dialog was not accepted.
    QCOMPARE(preview.result(), int(QDialog::Rejected));
    QCOMPARE(preview.ui->tableWidget->rowCount(), 3);
    QCOMPARE(preview.ui->pushButton_addCut->text(), QStringLiteral("确认添加"));
}

// Takes the add dialog through two openings: the first with the sample grid, a declined and a
// confirmed preview, the second to see which settings were carried over.
void TestBundles::addDialogOpensAndPreviews()
{
    // A first opening shows the sample grid and its box; the help page and
    // the tour are switched off here.
    SetInidate(QStringLiteral("jggCutAddDialog/showGuide"), "false");
    SetInidate(QStringLiteral("jggCutAddDialog/stepGuide"), "false");
    SetInidate(QStringLiteral("CUT/ISCLEARCHECKED"), "0");
    SetInidate(QStringLiteral("PRESET/SIZE"), "");
    {
        jggCutAddDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("分包模式添加裁床   款式：卫衣   编号：NO-1"));
        QCOMPARE(dialog.grid()->sizeNames(), QStringList({ "S", "M", "L", "XL" }));
        QCOMPARE(dialog.grid()->colourNames(), QStringList({ "黑", "卡其", "黑", "卡其" }));
        // The total fits a 4 by 4 grid counting 1 to 16 size by size, as in the values 1, 5, 9 and
        // 13 traced for 黑 below.
        QCOMPARE(dialog.grid()->grandTotal(), 136);
        QCOMPARE(GetInidate(QStringLiteral("PRESET/SIZE")), QStringLiteral("F,XS,S,M,L,XL,XXL,XXXL"));
        QCOMPARE(dialog.ui->listWidget_preSize->count(), 8);
        // Waited for rather than checked at once, because the box may come up only when the event
        // loop runs.
        QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("box")).size(), 1);

        // The division fields take 1 to 9999 only.
        int pos = 0;
        QString zero = QStringLiteral("0");
        // Invalid, unlike Intermediate, makes a line edit refuse the typed character, so neither
        // "0" nor a fifth digit can be entered.
        QCOMPARE(dialog.ui->lineEdit_div->validator()->validate(zero, pos), QValidator::Invalid);
        QString big = QStringLiteral("10000");
        QCOMPARE(dialog.ui->lineEdit_divSub->validator()->validate(big, pos), QValidator::Invalid);

        dialog.ui->checkBox_isColourFirst->setChecked(true);
        // The tick is stored at once, without confirming the dialog; the second opening below
        // finds the box ticked.
        QCOMPARE(GetInidate(QStringLiteral("CUT/ISCLEARALLCHECKED")), QStringLiteral("1"));
        dialog.ui->checkBox_isClear->setChecked(true);

        // No batch: the question; declining keeps the dialog as it is.
        UiSeam::setNextAnswer(false);
        QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
        QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).last().text,
            QStringLiteral("床号或批次还未填写，要继续预览吗？"));
        // Declining must not create a preview at all, so there is still no last one.
        QVERIFY(!dialog.lastPreview());

        // Confirmed: the preview opens with the grid in colour-first order.
        UiSeam::setNextAnswer(true);
        dialog.ui->lineEdit_div->setText(QStringLiteral("5"));
        dialog.ui->lineEdit_divSub->setText(QStringLiteral("2"));
        // Queued before the click for the same reason the answers are: the preview runs modally,
        // and only code already waiting in the event loop can inspect and close it.
        QTimer::singleShot(0, [&] {
            jggCutPreviewDialog *p = dialog.lastPreview();
            QVERIFY(p);
            // 黑 S 1 → 1 red; 黑 M 5 → 5; 黑 L 9 → 5, 4 red; 黑 XL 13 → 5, 5, 3 red ...
            QCOMPARE(p->bundles()->text(0, BundleTable::COL_SIZE), QStringLiteral("S"));
            // In size-first order row 1 would still be size S, of the next colour. Size M here
            // shows that the ticked box reached the generation.
            QCOMPARE(p->bundles()->text(1, BundleTable::COL_SIZE), QStringLiteral("M"));
            // 黑 L holds 9: a full 5 numbered 3-1, then a remainder of 4, which is above the
            // threshold of 2 and so gets row 3 to itself.
            QCOMPARE(p->bundles()->text(2, BundleTable::COL_SEQUENCE), QStringLiteral("3-1"));
            QCOMPARE(p->bundles()->text(3, BundleTable::COL_NUM), QStringLiteral("4"));
            // Ends the preview's event loop, so that the click that opened it can return.
            p->reject();
        });
        QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
        // Leaving the preview without adding must not accept the add dialog either.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.grid()->grandTotal(), 136); // the grid stays for another preview
    }
    // The next opening starts empty and without the box.
    UiSeam::clearRecords();
    jggCutAddDialog again(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    QVERIFY(again.ui->checkBox_isColourFirst->isChecked());
    QTRY_COMPARE(again.grid()->sizeCount(), 0);
    QCOMPARE(again.grid()->colourCount(), 0);
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("box")).isEmpty());
}

TESS_TEST_MAIN(TestBundles)
#include "tst_bundles.moc"
