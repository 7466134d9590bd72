// Batch bundle creation by sets or multiples: the expansion of the grid by
// one factor per size, the dialog's factor row, its preview and the cutting
// form's batch button.

#include "base/settings.h"
#include "common/customheader.h"
#include "common/quantitygrid.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/bundletable.h"
#include "cutting/cutform.h"
#include "cutting/jggcutpreviewdialog.h"
#include "cutting/layercutdialog.h"
#include "cutting/layerruledialog.h"
#include "cutting/newbatchcutdialog.h"
#include "fixtures.h"
#include "net/service.h"
#include "records/factorexpansion.h"
#include "records/layergeneration.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QValidator>

#include <memory>

namespace {

using Grid = QVector<QVector<qint64>>;

// The order matters: colours are the rows and sizes the columns of the grids below, so
// kExample[1][0] is the 红 quantity in size S.
const QStringList kColours { QStringLiteral("黑"), QStringLiteral("红") };
const QStringList kSizes { QStringLiteral("S"), QStringLiteral("M") };
// 黑: S 10, M 20; 红: S 5, M 0.
const Grid kExample { { 10, 20 }, { 5, 0 } };

// "sequence size colour num" of each previewed row.
QStringList previewRows(jggCutPreviewDialog *p)
{
    // Each string starts with the running bundle number, before the sequence, as in "1 1-1 S 黑
    // 10". The batch is left out and has to be checked on its own.
    QStringList out;
    for (int r = 0; r < p->ui->tableWidget->rowCount(); ++r)
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(p->bundles()->text(r, BundleTable::COL_BUNDLE),
                       p->bundles()->text(r, BundleTable::COL_SEQUENCE), p->bundles()->text(r, BundleTable::COL_SIZE),
                       p->bundles()->text(r, BundleTable::COL_COLOUR), p->bundles()->text(r, BundleTable::COL_NUM));
    return out;
}

} // namespace

// Covers two ways of making bundles: the grid dialog with one factor per size, and the lay dialog
// with layers per colour and sets per size. For each, the plain calculation is tested first, then
// the dialog, then the cutting form that opens it. Dialogs are modal, so a test queues its checks
// with a zero timer before the click that opens one.
class TestBatchBundles : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void expansion_data();
    void expansion();
    void expansionLimits_data();
    void expansionLimits();

    void sampleGridAndFactorRow();
    void removalKeepsAutoFillInItsRow();
    void previewBySetsAndMultiples_data();
    void previewBySetsAndMultiples();
    void previewRefusedAboveTheLimit();
    void switchToOldStoresTheChoice();
    void cuttingFormOpensTheBatchDialogAndReloads();

    void layGeneration_data();
    void layGeneration();
    void layGuideExample();
    void layGenerationRefusals_data();
    void layGenerationRefusals();
    void ruleDialogChecks_data();
    void ruleDialogChecks();
    void ruleDialogHintsAndDots();
    void layDialogListsAndDecimalBox();
    void layDialogPreviewsAndSends();
    void cuttingFormOpensTheLayDialogAndReloads();

private:
    // The dialog with the example grid typed in, sample cleared first.
    void fillExample(newBatchCutDialog &dialog, const QList<qint64> &factors);

    // Replaced by init() before each test function and data row, so scripted replies and request
    // counts never carry over.
    std::unique_ptr<TestServer> server;
};

void TestBatchBundles::init()
{
    // The tests count recorded message boxes exactly, so boxes left by an earlier test would upset
    // them.
    UiSeam::clearRecords();
    server = std::make_unique<TestServer>();
    // Has to follow the creation of the server, whose address is new each time. Forms and dialogs
    // built later send their requests there.
    serviceBaseUrl = server->baseUrl();
    Fixtures::logInAs({ { "_id", "u-1" }, { "name", "张三" }, { "password", "tok" } });
    // These settings outlive a dialog, and some tests change them. Blank values bring back the
    // defaults, for example sets mode in the batch dialog and the built-in size and colour
    // presets.
    for (const char *key : { "CUT/ISCLEARCHECKED", "CUT/ISCLEARALLCHECKED", "CUT/BATCHADD_ISSETSMODE",
             "CUT/BATCHADD_USENEW", "CUT/ISROWCOPYCHECKED", "CUT/ISCOLCOPYCHECKED", "PRESET/SIZE", "PRESET/COLOUR" })
        SetInidate(QLatin1String(key), "");
    // The guides are switched off so that they do not come between a test and the dialog it opens.
    SetInidate(QStringLiteral("newBatchCutDialog/stepGuide"), "false");
    SetInidate(QStringLiteral("layerCutDialog/showGuide"), "false");
}

void TestBatchBundles::expansion_data()
{
    QTest::addColumn<Grid>("quantities");
    QTest::addColumn<QVector<qint64>>("factors");
    QTest::addColumn<bool>("setsMode");
    QTest::addColumn<QStringList>("sizes");
    QTest::addColumn<QStringList>("contents");

    // Contents run column by column, with the colours in order inside each size. Factor 2 repeats
    // column S (10, 5) and factor 1 leaves M once (20, 0). The zero cell keeps its place here and
    // is dropped only when bundles are made.
    QTest::newRow("sets repeat a column")
        << kExample << QVector<qint64> { 2, 1 } << true << QStringList { "S", "S", "M" }
        << QStringList { "10", "5", "10", "5", "20", "0" };
    // The same factors now change the quantities and not the number of columns: 10 x 2 = 20 and 5
    // x 2 = 10, while M stays at 20 and 0.
    QTest::newRow("multiples multiply a column") << kExample << QVector<qint64> { 2, 1 } << false
                                                 << QStringList { "S", "M" } << QStringList { "20", "10", "20", "0" };
    QTest::newRow("all ones, sets: unchanged") << kExample << QVector<qint64> { 1, 1 } << true
                                               << QStringList { "S", "M" } << QStringList { "10", "5", "20", "0" };
    QTest::newRow("all ones, multiples: unchanged") << kExample << QVector<qint64> { 1, 1 } << false
                                                    << QStringList { "S", "M" } << QStringList { "10", "5", "20", "0" };
    // One factor is given for two sizes: S has the zero and M has none at all, and both columns
    // come out unchanged.
    QTest::newRow("missing or zero factor counts 1")
        << kExample << QVector<qint64> { 0 } << false << QStringList { "S", "M" }
        << QStringList { "10", "5", "20", "0" };
    // 999999 x 999 = 998999001, which has nine digits and so is still allowed for one bundle.
    QTest::newRow("multiples beyond 32 bits") << Grid { { 999999, 0 }, { 0, 0 } } << QVector<qint64> { 999, 1 } << false
                                              << QStringList { "S", "M" } << QStringList { "998999001", "0", "0", "0" };
}

void TestBatchBundles::expansion()
{
    QFETCH(Grid, quantities);
    QFETCH(QVector<qint64>, factors);
    QFETCH(bool, setsMode);
    QFETCH(QStringList, sizes);
    QFETCH(QStringList, contents);
    const FactorExpansion e = FactorExpansion::expand(kColours, kSizes, quantities, factors, setsMode);
    // An empty error text is the sign of success. Refused input is covered by expansionLimits().
    QVERIFY(e.error.isEmpty());
    QCOMPARE(e.sizes, sizes);
    QCOMPARE(e.contents, contents);
}

void TestBatchBundles::expansionLimits_data()
{
    QTest::addColumn<Grid>("quantities");
    QTest::addColumn<QVector<qint64>>("factors");
    QTest::addColumn<bool>("setsMode");
    QTest::addColumn<bool>("refused");

    // Two non-zero cells in S: 5000 copies make the limit; one more cell in M passes it.
    QTest::newRow("sets at the limit") << Grid { { 10, 0 }, { 5, 0 } } << QVector<qint64> { 5000, 1 } << true << false;
    // 5000 x 2 cells in S plus the one non-zero cell in M makes 10001 bundles, one above the limit
    // of 10000.
    QTest::newRow("sets one above") << kExample << QVector<qint64> { 5000, 1 } << true << true;
    // 9999 x 2 = 19998 bundles.
    QTest::newRow("sets of 9999 on a full column")
        << Grid { { 1, 0 }, { 1, 0 } } << QVector<qint64> { 9999, 1 } << true << true;
    // Only non-zero cells count towards the limit. S adds 9999 x 0 and M adds 1, so a huge factor
    // on an empty column is accepted.
    QTest::newRow("sets of 9999 on zeros only")
        << Grid { { 0, 1 }, { 0, 0 } } << QVector<qint64> { 9999, 1 } << true << false;
    // One bundle above nine digits: 999999999 x 2 passed the 32-bit range.
    QTest::newRow("multiple above nine digits")
        << Grid { { 999999999, 0 }, { 0, 0 } } << QVector<qint64> { 2, 1 } << false << true;
    // 333333333 x 3 = 999999999, the largest quantity one bundle may have.
    QTest::newRow("multiple at nine digits")
        << Grid { { 333333333, 0 }, { 0, 0 } } << QVector<qint64> { 3, 1 } << false << false;
}

void TestBatchBundles::expansionLimits()
{
    QFETCH(Grid, quantities);
    QFETCH(QVector<qint64>, factors);
    QFETCH(bool, setsMode);
    QFETCH(bool, refused);
    const FactorExpansion e = FactorExpansion::expand(kColours, kSizes, quantities, factors, setsMode);
    QCOMPARE(!e.error.isEmpty(), refused);
    if (refused) {
        // A refusal yields no partial result: both lists stay empty, so a caller cannot go on with
        // half an expansion.
        QVERIFY(e.sizes.isEmpty());
        QVERIFY(e.contents.isEmpty());
    }
}

void TestBatchBundles::sampleGridAndFactorRow()
{
    newBatchCutDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("裁床扎号批量新增(新版)   款式：卫衣   编号：NO-1"));
    QuantityGrid *g = dialog.grid();
    QTableWidget *t = dialog.ui->tableWidget;
    QCOMPARE(g->sizeNames(), QStringList({ "S", "M", "L", "XL" }));
    // 黑 stands here twice. Rows are told apart by position, and equal colour names are not merged.
    QCOMPARE(g->colourNames(), QStringList({ "黑", "卡其", "黑" }));
    // Three colour rows, then the totals in row 3 and the factors in row 4. Column 4 holds the
    // totals of the colours.
    QCOMPARE(t->rowCount(), 5);
    QCOMPARE(t->verticalHeaderItem(4)->text(), QStringLiteral("套数"));
    QVERIFY(dialog.ui->radioButton_setsMode->isChecked());
    // Reads the edits afresh at each call, so the same check can be repeated after a factor
    // changes.
    const auto columnTotals = [&] {
        QStringList out;
        for (int c = 0; c < 4; ++c)
            out << g->totalsEdit(3, c)->text();
        return out;
    };
    QCOMPARE(columnTotals(), QStringList({ "6", "15", "24", "33" }));
    QStringList rowTotals;
    for (int r = 0; r < 3; ++r)
        rowTotals << g->totalsEdit(r, 4)->text();
    QCOMPARE(rowTotals, QStringList({ "22", "26", "30" }));
    // Both ways of adding agree while the factors are 1: 6 + 15 + 24 + 33 and 22 + 26 + 30 are
    // each 78.
    QCOMPARE(g->totalsEdit(3, 4)->text(), QStringLiteral("总数：78"));

    // A factor multiplies its column's total and the grand total, not the
    // colour totals; a cleared factor counts 1.
    QLineEdit *factorM = g->factorEdit(1);
    QVERIFY(factorM);
    QCOMPARE(factorM->text(), QStringLiteral("1"));
    factorM->setText(QStringLiteral("3"));
    // M goes from 15 to 15 x 3 = 45, so the grand total becomes 6 + 45 + 24 + 33 = 108.
    QCOMPARE(columnTotals(), QStringList({ "6", "45", "24", "33" }));
    QCOMPARE(g->totalsEdit(0, 4)->text(), QStringLiteral("22"));
    QCOMPARE(g->totalsEdit(3, 4)->text(), QStringLiteral("总数：108"));
    factorM->clear();
    QCOMPARE(columnTotals(), QStringList({ "6", "15", "24", "33" }));
    int pos = 0;
    for (const char *refused : { "0", "10000", "-1", "a" }) {
        // validate() takes its text by reference and may change it, so each case needs a variable
        // of its own. Invalid, unlike Intermediate, means that a line edit refuses the keystroke
        // at once.
        QString text = QLatin1String(refused);
        QCOMPARE(factorM->validator()->validate(text, pos), QValidator::Invalid);
    }

    // Multiples: the header and the setting follow, the totals do not change.
    dialog.ui->radioButton_multipleMode->setChecked(true);
    QVERIFY(!dialog.m_isSetsMode);
    // The choice is stored as soon as the button changes, without waiting for a preview or for the
    // dialog to close.
    QCOMPARE(GetInidate(QStringLiteral("CUT/BATCHADD_ISSETSMODE")), QStringLiteral("0"));
    QCOMPARE(t->verticalHeaderItem(4)->text(), QStringLiteral("倍数"));
    QCOMPARE(g->totalsEdit(3, 4)->text(), QStringLiteral("总数：78"));

    // A new size gets its own factor; clearing keeps the totals and factor rows.
    g->insertColumnBeforeLast(QStringLiteral("M"));
    QVERIFY(g->factorEdit(4));
    QCOMPARE(g->factorEdit(4)->text(), QStringLiteral("1"));
    // The factor edit carries its column in the "col" property. It has to match the real position,
    // or a factor would count for another size.
    QCOMPARE(g->factorEdit(4)->property("col").toInt(), 4);
    // This button empties the grid and leaves the dialog open. What remains is the totals row, the
    // factor row and the totals column.
    QTest::mouseClick(dialog.ui->pushButton_cancel, Qt::LeftButton);
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(t->columnCount(), 1);
    QCOMPARE(t->verticalHeaderItem(1)->text(), QStringLiteral("倍数"));
    QCOMPARE(g->totalsEdit(0, 0)->text(), QStringLiteral("总数：0"));

    // The next opening takes multiples from the setting.
    newBatchCutDialog again(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    QVERIFY(again.ui->radioButton_multipleMode->isChecked());
    QCOMPARE(again.ui->tableWidget->verticalHeaderItem(4)->text(), QStringLiteral("倍数"));
}

void TestBatchBundles::removalKeepsAutoFillInItsRow()
{
    newBatchCutDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    QuantityGrid *g = dialog.grid();
    QTableWidget *t = dialog.ui->tableWidget;
    // The header's requests for the totals row and the factor row do nothing.
    emit g->verticalHeader()->removeRow(3);
    emit g->verticalHeader()->removeRow(4);
    QCOMPARE(t->rowCount(), 5);
    QCOMPARE(g->colourCount(), 3);

    emit g->verticalHeader()->removeRow(0);
    QCOMPARE(g->colourNames(), QStringList({ "卡其", "黑" }));
    // The first colour's 22 pieces are gone: 78 - 22 = 56. The totals row has moved up from 3 to
    // 2.
    QCOMPARE(g->totalsEdit(2, 4)->text(), QStringLiteral("总数：56"));
    dialog.ui->checkBox_rowCopy->setChecked(true);
    // Typed after a row was removed. If the cell edits still held their old row numbers, the copy
    // would fill the wrong colour, which is why row 0 is compared as well.
    g->inputEdit(1, 0)->setText(QStringLiteral("7"));
    QStringList row0, row1;
    for (int c = 0; c < 4; ++c) {
        row0 << g->cellText(0, c);
        row1 << g->cellText(1, c);
    }
    QCOMPARE(row0, QStringList({ "2", "5", "8", "11" }));
    QCOMPARE(row1, QStringList({ "7", "7", "7", "7" }));
    // The factor row is never filled by the copy downwards.
    dialog.ui->checkBox_rowCopy->setChecked(false);
    dialog.ui->checkBox_colCopy->setChecked(true);
    // Typed in the first colour row, so the copy runs down through the second one and has to stop
    // before the totals and the factors.
    g->inputEdit(0, 2)->setText(QStringLiteral("9"));
    QCOMPARE(g->cellText(1, 2), QStringLiteral("9"));
    QCOMPARE(g->factorEdit(2)->text(), QStringLiteral("1"));

    // A removed size renumbers the factors after it.
    emit g->horizontalHeader()->removeColumn(0);
    QCOMPARE(g->sizeNames(), QStringList({ "M", "L", "XL" }));
    for (int c = 0; c < 3; ++c)
        QCOMPARE(g->factorEdit(c)->property("col").toInt(), c);
}

void TestBatchBundles::fillExample(newBatchCutDialog &dialog, const QList<qint64> &factors)
{
    QuantityGrid *g = dialog.grid();
    // The dialog opens with sample data. This button clears it, leaving only the totals and factor
    // rows and the totals column.
    QTest::mouseClick(dialog.ui->pushButton_cancel, Qt::LeftButton);
    // Each name goes in just before the totals, so inserting in list order keeps the order of
    // kSizes and kColours.
    for (const QString &s : kSizes)
        g->insertColumnBeforeLast(s);
    for (const QString &c : kColours)
        g->insertRowBeforeLast(c);
    // The zero for 红 in M is not typed, so that cell stays as the grid creates it. The preview has
    // to cope with it as with an empty one.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            if (kExample[r][c])
                g->setCellText(r, c, QString::number(kExample[r][c]));
    // Comes last, because a factor edit exists only once its size has been inserted. The list must
    // not be longer than kSizes.
    for (int c = 0; c < factors.size(); ++c)
        g->factorEdit(c)->setText(QString::number(factors.at(c)));
}

void TestBatchBundles::previewBySetsAndMultiples_data()
{
    QTest::addColumn<bool>("setsMode");
    QTest::addColumn<QStringList>("rows");
    // Two sets of S with two colours and one set of M make five bundles, since the zero 红 in M
    // gives none. The first part of the sequence counts sets and the second the bundle within its
    // set.
    QTest::newRow("sets") << true
                          << QStringList { "1 1-1 S 黑 10", "2 1-2 S 红 5", "3 2-1 S 黑 10", "4 2-2 S 红 5",
                                 "5 3-1 M 黑 20" };
    // Each size is a single set here, so the factor goes into the quantity: 10 x 2 = 20 and 5 x 2
    // = 10 for S.
    QTest::newRow("multiples") << false << QStringList { "1 1-1 S 黑 20", "2 1-2 S 红 10", "3 2-1 M 黑 20" };
}

void TestBatchBundles::previewBySetsAndMultiples()
{
    QFETCH(bool, setsMode);
    QFETCH(QStringList, rows);
    server->scriptJson("POST", QStringLiteral("/admin/addcutting"), TestServer::ok());
    newBatchCutDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    (setsMode ? dialog.ui->radioButton_setsMode : dialog.ui->radioButton_multipleMode)->setChecked(true);
    // The mode is chosen before this, and clearing the grid inside fillExample() keeps it.
    fillExample(dialog, { 2, 1 });
    QuantityGrid *g = dialog.grid();
    // With two colours the totals row is row 2. S gives (10 + 5) x 2 = 30 in both modes, because
    // sets and multiples differ in the number of bundles and not in the pieces.
    QCOMPARE(g->totalsEdit(2, 0)->text(), QStringLiteral("30"));
    QCOMPARE(g->totalsEdit(2, 1)->text(), QStringLiteral("20"));
    QCOMPARE(g->totalsEdit(2, 2)->text(), QStringLiteral("总数：50"));

    // Spaces count as no batch for the question but go on as typed.
    dialog.ui->lineEdit_batch->setText(QStringLiteral("  "));
    // Answering no to the question about the empty batch must stop before a preview is made.
    UiSeam::setNextAnswer(false);
    QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).size(), 1);
    QVERIFY(!dialog.lastPreview());
    // A widget has focus only in the active window. Where the platform does not activate the
    // test's window, the second half lets the check pass.
    QVERIFY(dialog.ui->lineEdit_batch->hasFocus() || !dialog.isActiveWindow());

    UiSeam::setNextAnswer(true);
    bool seen = false;
    // The click further down does not return until the preview closes. The zero timer is queued
    // first and fires inside the preview's own event loop, which is the only time it can be
    // inspected.
    QTimer::singleShot(0, [&] {
        jggCutPreviewDialog *p = dialog.lastPreview();
        QVERIFY(p);
        QCOMPARE(QApplication::activeModalWidget(), p);
        QCOMPARE(previewRows(p), rows);
        QCOMPARE(p->bundles()->text(0, BundleTable::COL_BATCH), QStringLiteral("  "));
        // A failed check returns only from this lambda, not from the test. The flag, read after
        // the click, also shows that the timer ran while the preview was open.
        seen = true;
        QTest::mouseClick(p->ui->pushButton_addCut, Qt::LeftButton);
    });
    QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
    QVERIFY(seen);
    // The dialog accepts itself only after the preview has sent its bundles, so the result needs a
    // wait.
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    const QJsonArray sent
        = server->requests(QStringLiteral("/admin/addcutting")).first().json().value("data").toArray();
    QCOMPARE(sent.size(), rows.size());
    // Field 4 of the expected row is the quantity, "10" in "1 1-1 S 黑 10". Going through QVariant
    // compares it whether num was sent as text or as a number.
    QCOMPARE(sent.first().toObject().value("num").toVariant().toString(), rows.first().section(' ', 4));
}

void TestBatchBundles::previewRefusedAboveTheLimit()
{
    newBatchCutDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    // A filled batch avoids the question about a missing one, so the message counted below can
    // only come from the limit.
    dialog.ui->lineEdit_batch->setText(QStringLiteral("1"));
    // 9999 copies of a column with three non-zero cells.
    dialog.grid()->factorEdit(0)->setText(QStringLiteral("9999"));
    QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    // The message names the limit itself. The sample would need 9999 x 3 = 29997 bundles for its
    // first size alone.
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("information")).first().text.contains(QStringLiteral("10000")));
    QVERIFY(!dialog.lastPreview());
    QCOMPARE(dialog.grid()->sizeCount(), 4); // the grid as it was

    // Multiples past nine digits per bundle.
    dialog.ui->radioButton_multipleMode->setChecked(true);
    // 999999999 x 2 = 1999999998 has ten digits. In this mode the number of bundles stays small,
    // so only the limit on one quantity can refuse it.
    dialog.grid()->setCellText(0, 0, QStringLiteral("999999999"));
    dialog.grid()->factorEdit(0)->setText(QStringLiteral("2"));
    QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
    // Recorded boxes add up within a test, so two means that the second click raised exactly one
    // more.
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 2);
    QVERIFY(!dialog.lastPreview());
}

void TestBatchBundles::switchToOldStoresTheChoice()
{
    newBatchCutDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    QVERIFY(dialog.ui->pushButton_switchOld->isEnabled());
    QCOMPARE(dialog.ui->pushButton_switchOld->text(), QStringLiteral("切换到老版本批量方式"));
    // Shown first, because the check after the refused switch is that the dialog is still visible.
    dialog.show();
    UiSeam::setNextAnswer(false);
    dialog.on_pushButton_switchOld_clicked();
    QVERIFY(!dialog.m_switchToOld);
    QVERIFY(dialog.isVisible());
    // Still blank, as init() left it: answering no stores nothing.
    QCOMPARE(GetInidate(QStringLiteral("CUT/BATCHADD_USENEW")), QString());
    UiSeam::setNextAnswer(true);
    dialog.on_pushButton_switchOld_clicked();
    QVERIFY(dialog.m_switchToOld);
    // The switch closes the dialog as rejected. The caller has to read m_switchToOld to tell it
    // from a plain cancel.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(GetInidate(QStringLiteral("CUT/BATCHADD_USENEW")), QStringLiteral("0"));
}

void TestBatchBundles::cuttingFormOpensTheBatchDialogAndReloads()
{
    const QString list = QStringLiteral("/admin/getcuttinglist");
    const QString stats = QStringLiteral("/admin/getcuttingstats");
    // An empty list and a highest bundle number of 0 are enough for the form to open and finish
    // loading.
    server->scriptJson("POST", list, TestServer::ok(QJsonArray(), QJsonObject { { "total", 0 } }));
    server->scriptJson("POST", stats, TestServer::ok(QJsonObject { { "maxBundle", 0 } }));
    cutForm form(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-7"), QStringLiteral("300"),
        QStringLiteral("S:1"), nullptr);
    form.show();
    QTRY_COMPARE(server->count(list), 1);
    // The form is disabled while its list loads, and a click sent too early would be lost.
    QTRY_VERIFY(form.isEnabled());
    // The statistics are read beside the list, without holding the form.
    QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
    QVERIFY(form.ui->pushButton_batchAdd->isEnabled());

    bool opened = false;
    // Queued before the click for the same reason as in the preview test: the dialog blocks the
    // click until it is closed, here by reject().
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<newBatchCutDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(dialog->windowTitle().endsWith(QStringLiteral("款式：卫衣   编号：NO-7")));
        QCOMPARE(server->count(list), 1); // no reload while it is open
        opened = true;
        dialog->reject();
    });
    QTest::mouseClick(form.ui->pushButton_batchAdd, Qt::LeftButton);
    QVERIFY(opened);
    // A cancel reloads the list and the statistics, once.
    QTRY_COMPARE(server->count(list), 2);
    QTRY_COMPARE(server->count(stats), 2);
    QTRY_VERIFY(form.isEnabled());
    // Repeated after the form is enabled again. The wait above ends as soon as the count reaches
    // two, and a further reload would show only here.
    QCOMPARE(server->count(list), 2);
}

// "sequence size colour num" of each generated bundle.
static QStringList describe(const QVector<GeneratedBundle> &bundles)
{
    // The batch is not part of the text, so layGeneration() compares it separately.
    QStringList out;
    for (const GeneratedBundle &b : bundles)
        out << QStringLiteral("%1 %2 %3 %4").arg(b.sequence, b.size, b.colour, b.num);
    return out;
}

void TestBatchBundles::layGeneration_data()
{
    QTest::addColumn<QStringList>("sizes");
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<QStringList>("layers");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("expected");

    const QStringList sm { "S", "M" };
    const QStringList wr { QStringLiteral("白"), QStringLiteral("红") };
    // Each set holds one bundle per colour band. S has sets 1 and 2, and M goes on with set 3
    // where a count per size would start again at 1.
    QTest::newRow("sets run on across sizes")
        << sm << wr << QStringList { "2", "1" } << QStringList { "18", "21" } << "1"
        << QStringList { "1-1 S 白 18", "1-2 S 红 21", "2-1 S 白 18", "2-2 S 红 21", "3-1 M 白 18", "3-2 M 红 21" };
    // The base multiplies the layers of each band: 18 x 2 = 36 and 21 x 2 = 42. The number of sets
    // stays the same.
    QTest::newRow("base 2 doubles") << sm << wr << QStringList { "1", "1" } << QStringList { "18", "21" } << "2"
                                    << QStringList { "1-1 S 白 36", "1-2 S 红 42", "2-1 M 白 36", "2-2 M 红 42" };
    QTest::newRow("layers only: one set per size")
        << sm << wr << QStringList {} << QStringList { "18", "21" } << "1"
        << QStringList { "1-1 S 白 18", "1-2 S 红 21", "2-1 M 白 18", "2-2 M 红 21" };
    // With no layers given, each band counts as one layer, so its quantity is 1 x base = 5.
    QTest::newRow("sets only: one layer per band")
        << QStringList { "S" } << wr << QStringList { "2" } << QStringList {} << "5"
        << QStringList { "1-1 S 白 5", "1-2 S 红 5", "2-1 S 白 5", "2-2 S 红 5" };
    // Bands are matched to their layers by position. Merging equal colours would lose the
    // difference between 3 and 4.
    QTest::newRow("the same colour twice is two bands")
        << QStringList { "L" } << QStringList { QStringLiteral("白"), QStringLiteral("白") } << QStringList { "1" }
        << QStringList { "3", "4" } << "1"
        << QStringList { QStringLiteral("1-1 L 白 3"), QStringLiteral("1-2 L 白 4") };
}

void TestBatchBundles::layGeneration()
{
    QFETCH(QStringList, sizes);
    QFETCH(QStringList, colours);
    QFETCH(QStringList, sets);
    QFETCH(QStringList, layers);
    QFETCH(QString, base);
    QFETCH(QStringList, expected);
    const LayerGeneration g = LayerGeneration::generate(sizes, colours, sets, layers, base, QStringLiteral("7"));
    // The error text is passed along so that a failing row says why generation was refused.
    QVERIFY2(g.error.isEmpty(), qPrintable(g.error));
    QCOMPARE(describe(g.bundles), expected);
    // The batch is handed through unchanged to each bundle, whatever its size or colour.
    for (const GeneratedBundle &b : g.bundles)
        QCOMPARE(b.batch, QStringLiteral("7"));
}

void TestBatchBundles::layGuideExample()
{
    // 白 18, 红 21, 白 11, 黄 22 layers; 3 sets of S, 6 of M, 8 of L.
    const LayerGeneration g = LayerGeneration::generate({ "S", "M", "L" },
        { QStringLiteral("白"), QStringLiteral("红"), QStringLiteral("白"), QStringLiteral("黄") }, { "3", "6", "8" },
        { "18", "21", "11", "22" }, QStringLiteral("1"), QStringLiteral("1"));
    QVERIFY(g.error.isEmpty());
    // 3 + 6 + 8 = 17 sets with four bands each give 68 bundles.
    QCOMPARE(g.bundles.size(), 68);
    const QStringList quantities { "18", "21", "11", "22" };
    for (int i = 0; i < g.bundles.size(); ++i) {
        const GeneratedBundle &b = g.bundles.at(i);
        // Whole division finds the set: bundle index 12 gives 12 / 4 + 1 = 4, the first set of M,
        // with 12 % 4 + 1 = 1 as its place in the set.
        const int set = i / 4 + 1;
        QCOMPARE(b.sequence, QStringLiteral("%1-%2").arg(set).arg(i % 4 + 1));
        // The base is 1, so the quantity equals the layers of the band. The two 白 bands keep their
        // own 18 and 11.
        QCOMPARE(b.num, quantities.at(i % 4));
        // Sets 1 to 3 are S, 4 to 9 are M and 10 to 17 are L, following the counts 3, 6 and 8.
        QCOMPARE(b.size, QString(set <= 3 ? "S" : set <= 9 ? "M" : "L"));
    }
}

void TestBatchBundles::layGenerationRefusals_data()
{
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<QStringList>("layers");
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("refused");
    // Two bands: 5000 sets make the limit, one more passes it.
    QTest::newRow("at the limit") << QStringList { "5000" } << QStringList { "1", "1" } << "1" << false;
    // 5001 sets x 2 bands = 10002 bundles. With two bands the count moves in steps of two, so
    // 10001 cannot occur.
    QTest::newRow("one set above") << QStringList { "5001" } << QStringList { "1", "1" } << "1" << true;
    // 999999999 sets x 2 bands is far past the limit. The refusal has to come from the calculated
    // count, before the bundles are built.
    QTest::newRow("a huge set count") << QStringList { "999999999" } << QStringList {} << "1" << true;
    // 999999 x 999999 = 999998000001 has twelve digits, above the nine allowed for one quantity.
    QTest::newRow("layers x base above nine digits")
        << QStringList { "1" } << QStringList { "999999", "1" } << "999999" << true;
    // The base arrives as text and must be a whole number from 1 up. Fractions, zero and an empty
    // text are each refused and not replaced by a default.
    QTest::newRow("base 1.5") << QStringList { "1" } << QStringList {} << "1.5" << true;
    QTest::newRow("base 0") << QStringList { "1" } << QStringList {} << "0" << true;
    QTest::newRow("base empty") << QStringList { "1" } << QStringList {} << "" << true;
}

void TestBatchBundles::layGenerationRefusals()
{
    QFETCH(QStringList, sets);
    QFETCH(QStringList, layers);
    QFETCH(QString, base);
    QFETCH(bool, refused);
    const LayerGeneration g = LayerGeneration::generate(
        { "S" }, { QStringLiteral("白"), QStringLiteral("红") }, sets, layers, base, QString());
    QCOMPARE(!g.error.isEmpty(), refused);
    if (refused)
        QVERIFY(g.bundles.isEmpty());
    else
        QCOMPARE(g.bundles.size(), 10000);
}

void TestBatchBundles::ruleDialogChecks_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("colourText");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QString>("message"); // empty: accepted

    const QString colourCount = QStringLiteral("颜色层数输入错误，请对比颜色层数和颜色个数是否一致");
    const QString sizeCount = QStringLiteral("尺码套数输入错误，请对比尺码套数和尺码个数是否一致");
    QTest::newRow("both right") << "1"
                                << "18:21"
                                << "3:6:8"
                                << "";
    // One of the two texts may be left empty, as generation then takes one layer per band or one
    // set per size.
    QTest::newRow("sizes only") << "1"
                                << ""
                                << "3:6:8"
                                << "";
    // The lone "18" is wrong for two colours as well, so this row fixes the order: the base is
    // checked before the counts.
    QTest::newRow("empty base comes first") << ""
                                            << "18"
                                            << "3" << QStringLiteral("基础倍数不能为空");
    QTest::newRow("both empty") << "1"
                                << ""
                                << "" << QStringLiteral("颜色层数和尺码套数至少输入一个");
    QTest::newRow("one colour count short") << "1"
                                            << "18"
                                            << "3:6:8" << colourCount;
    QTest::newRow("three sizes, two counts") << "1"
                                             << ""
                                             << "1:2" << sizeCount;
    // The trailing colon leaves an empty third part. It must count as missing, although splitting
    // the text gives three parts.
    QTest::newRow("three sizes, an empty third part") << "1"
                                                      << ""
                                                      << "1:2:" << sizeCount;
    // Both texts have the wrong number of parts here, and only the message about the colours
    // appears.
    QTest::newRow("colours checked before sizes") << "1"
                                                  << "1:2:3"
                                                  << "1" << colourCount;
}

void TestBatchBundles::ruleDialogChecks()
{
    QFETCH(QString, base);
    QFETCH(QString, colourText);
    QFETCH(QString, sizeText);
    QFETCH(QString, message);
    LayerRuleDialog rule;
    rule.setSizeList({ "S", "M", "L" });
    rule.setColorList({ QStringLiteral("白"), QStringLiteral("红") });
    rule.show();
    // setText() does not ask the validator, so incomplete texts reach the checks behind the OK
    // button.
    rule.ui->lineEdit_base->setText(base);
    rule.ui->lineEdit_color->setText(colourText);
    rule.ui->lineEdit_size->setText(sizeText);
    QTest::mouseClick(rule.ui->pushButton_ok, Qt::LeftButton);
    if (message.isEmpty()) {
        // Accepting must be silent: no box of whatever kind.
        QVERIFY(UiSeam::boxes().isEmpty());
        QCOMPARE(rule.result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
        QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).first().text, message);
        // After a refusal the dialog stays open with its texts, so the user can correct them and
        // try again.
        QVERIFY(rule.isVisible());
        QCOMPARE(rule.ui->lineEdit_size->text(), sizeText); // kept as typed
    }
}

void TestBatchBundles::ruleDialogHintsAndDots()
{
    LayerRuleDialog rule;
    QCOMPARE(rule.windowTitle(), QStringLiteral("颜色层数和尺码套数设置"));
    QCOMPARE(rule.baseMultiple(), QStringLiteral("1"));
    const QStringList colours { QStringLiteral("白"), QStringLiteral("红"), QStringLiteral("白"),
        QStringLiteral("黄") };
    rule.setSizeList({ "S", "M", "L" });
    rule.setColorList(colours);
    // Before anything is typed the hint lists just the names. The counts appear behind them once
    // the text is no longer empty.
    QCOMPARE(rule.ui->label_color->text(), QStringLiteral("颜色层数  【白:红:白:黄】"));
    // Typed key by key, so that the validator and the change from dot to colon work together as
    // they do for a user.
    QTest::keyClicks(rule.ui->lineEdit_color, QStringLiteral("18.21"));
    QCOMPARE(rule.ui->lineEdit_color->text(), QStringLiteral("18:21"));
    // Two counts for four colours: the bands still without a count show 0.
    QCOMPARE(rule.ui->label_color->text(), QStringLiteral("颜色层数  【白18:红21:白0:黄0】"));
    // Goes on at the end of the text, where the cursor must still be after a dot was replaced. A
    // cursor thrown back would scramble the digits.
    QTest::keyClicks(rule.ui->lineEdit_color, QStringLiteral(".11.22"));
    QCOMPARE(rule.ui->lineEdit_color->text(), QStringLiteral("18:21:11:22"));
    QCOMPARE(rule.ui->label_color->text(), QStringLiteral("颜色层数  【白18:红21:白11:黄22】"));
    QCOMPARE(rule.colorLayers(), QStringList({ "18", "21", "11", "22" }));
    // Here the whole text is set at once, so dots must be replaced in pasted or programmed text
    // too and not only on key presses.
    rule.ui->lineEdit_size->setText(QStringLiteral("1.2.3"));
    QCOMPARE(rule.ui->lineEdit_size->text(), QStringLiteral("1:2:3"));
    QCOMPARE(rule.ui->label_size->text(), QStringLiteral("尺码套数  【S1:M2:L3】"));

    // Whole counts from 1 only; the base likewise (a decimal base made 0 pieces).
    int pos = 0;
    // Each case breaks a different rule: a zero, a leading zero, a zero in a later part, an empty
    // middle part and a letter.
    for (const char *bad : { "0", "01", "1:0", "1::2", "a" }) {
        QString text = QLatin1String(bad);
        QCOMPARE(rule.ui->lineEdit_color->validator()->validate(text, pos), QValidator::Invalid);
    }
    for (const char *bad : { "0", "1.5", "-1" }) {
        QString text = QLatin1String(bad);
        QCOMPARE(rule.ui->lineEdit_base->validator()->validate(text, pos), QValidator::Invalid);
    }
}

void TestBatchBundles::layDialogListsAndDecimalBox()
{
    // Set to "1" before the dialog is built, so that the "0" read afterwards shows that opening
    // the dialog resets it.
    SetInidate(QStringLiteral("CUT/BUNDLETYPE"), "1");
    layerCutDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    QCOMPARE(dialog.windowTitle(),
        QStringLiteral("按铺布层数智能生成   款式：卫衣   编号：NO-1 【添加流程请按序号1-6，一步步操作】"));
    QCOMPARE(GetInidate(QStringLiteral("CUT/BUNDLETYPE")), QStringLiteral("0"));
    // The table stays disabled, with a placeholder in its first cell, until a preview has filled
    // it.
    QVERIFY(!dialog.ui->tableWidget->isEnabled());
    QCOMPARE(dialog.ui->tableWidget->item(0, 0)->text(), BundleTable::openingPlaceholder());

    // The box never stays ticked.
    dialog.ui->checkBox_bundleType->setChecked(true);
    // The tick is taken back within the same signal and a message explains why, so there is
    // nothing to wait for.
    QVERIFY(!dialog.ui->checkBox_bundleType->isChecked());
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).last().text,
        QStringLiteral("已增加套序功能，不再支持小数点扎号"));

    // Presets, typed entries and removal with renumbering.
    QListWidget *presets = dialog.ui->listWidget_preSize;
    dialog.on_listWidget_preSize_itemDoubleClicked(presets->findItems("S", Qt::MatchExactly).first());
    dialog.on_listWidget_preSize_itemDoubleClicked(presets->findItems("M", Qt::MatchExactly).first());
    // Nothing has been typed yet, so the button only answers with a message and the selection
    // stays as it is.
    dialog.on_pushButton_sizeAdd_clicked();
    QCOMPARE(
        UiSeam::boxesOfKind(QStringLiteral("information")).last().text, QStringLiteral("请输入其它尺码后再点击增加"));
    dialog.ui->lineEdit_otherSize->setText(QStringLiteral("4XL"));
    dialog.on_pushButton_sizeAdd_clicked();
    QVERIFY(dialog.ui->lineEdit_otherSize->text().isEmpty());
    QCOMPARE(dialog.selectedSizes(), QStringList({ "S", "M", "4XL" }));
    // A double click on a selected row takes it out again, here S in row 0.
    dialog.on_tableWidget_sizeSelect_cellDoubleClicked(0, 0);
    QCOMPARE(dialog.selectedSizes(), QStringList({ "M", "4XL" }));
    QTableWidget *sel = dialog.ui->tableWidget_sizeSelect;
    // The row headers are numbered anew from 1 after the removal, without a gap.
    QCOMPARE(sel->verticalHeaderItem(0)->text(), QStringLiteral("1"));
    QCOMPARE(sel->verticalHeaderItem(1)->text(), QStringLiteral("2"));

    // Nothing selected among the colours: a message and no rule dialog.
    dialog.ui->lineEdit_batch->setText(QStringLiteral("3"));
    dialog.on_pushButton_preview_clicked();
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).last().text,
        QStringLiteral("请先添加 颜色 到 已选 再点击预览"));
    QVERIFY(!dialog.ui->tableWidget->isEnabled());
    // The batch takes one to four digits.
    int pos = 0;
    QString five = QStringLiteral("12345");
    QCOMPARE(dialog.ui->lineEdit_batch->validator()->validate(five, pos), QValidator::Invalid);
}

void TestBatchBundles::layDialogPreviewsAndSends()
{
    server->scriptJson("POST", QStringLiteral("/admin/addcutting"), TestServer::ok());
    layerCutDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    dialog.show();
    // The order of selection becomes the order of the sets and bands in the bundles generated
    // below.
    for (const char *s : { "S", "M" })
        dialog.on_listWidget_preSize_itemDoubleClicked(
            dialog.ui->listWidget_preSize->findItems(QLatin1String(s), Qt::MatchExactly).first());
    for (const QString &c : { QStringLiteral("白"), QStringLiteral("红") })
        dialog.on_listWidget_preColour_itemDoubleClicked(
            dialog.ui->listWidget_preColour->findItems(c, Qt::MatchExactly).first());
    dialog.ui->lineEdit_batch->setText(QStringLiteral("3"));

    // Cancelling the rule keeps the table as it was.
    QTimer::singleShot(0, [] {
        auto *rule = qobject_cast<LayerRuleDialog *>(QApplication::activeModalWidget());
        QVERIFY(rule);
        rule->reject();
    });
    QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
    QVERIFY(!dialog.ui->tableWidget->isEnabled());

    QTimer::singleShot(0, [] {
        auto *rule = qobject_cast<LayerRuleDialog *>(QApplication::activeModalWidget());
        QVERIFY(rule);
        QCOMPARE(rule->ui->label_size->text(), QStringLiteral("尺码套数  【S:M】"));
        // Dots are used on purpose: the rule dialog turns "2.1" into "2:1" before the counts are
        // checked.
        rule->ui->lineEdit_size->setText(QStringLiteral("2.1"));
        rule->ui->lineEdit_color->setText(QStringLiteral("18.21"));
        QTest::mouseClick(rule->ui->pushButton_ok, Qt::LeftButton);
    });
    QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
    QTableWidget *t = dialog.ui->tableWidget;
    // Two sets of S and one of M, each with two bands, make 3 x 2 = 6 rows.
    QTRY_COMPARE(t->rowCount(), 6);
    QVERIFY(t->isEnabled());
    QStringList rows;
    // The columns read in order are bundle number, sequence, size, colour, batch and quantity, so
    // the 3 before each quantity is the batch entered above.
    for (int r = 0; r < t->rowCount(); ++r)
        rows << QStringList { dialog.bundles()->text(r, 0), dialog.bundles()->text(r, 1), dialog.bundles()->text(r, 2),
            dialog.bundles()->text(r, 3), dialog.bundles()->text(r, 4), dialog.bundles()->text(r, 5) }
                    .join(' ');
    QCOMPARE(rows,
        QStringList({ "1 1-1 S 白 3 18", "2 1-2 S 红 3 21", "3 2-1 S 白 3 18", "4 2-2 S 红 3 21", "5 3-1 M 白 3 18",
            "6 3-2 M 红 3 21" }));
    // Three sets of 18 + 21 layers: 3 x 39 = 117 pieces.
    QCOMPARE(dialog.bundles()->totalsLabel()->text(), QStringLiteral("总扎数：6    总数量：117"));

    // Past the limit: refused with a message, the table as it was.
    QTimer::singleShot(0, [] {
        auto *rule = qobject_cast<LayerRuleDialog *>(QApplication::activeModalWidget());
        QVERIFY(rule);
        // 5000 + 1 sets x 2 bands = 10002 bundles. The rule dialog accepts this, as the number of
        // parts is right, and the limit is found only when the bundles are generated.
        rule->ui->lineEdit_size->setText(QStringLiteral("5000:1"));
        QTest::mouseClick(rule->ui->pushButton_ok, Qt::LeftButton);
    });
    QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("information")).last().text.contains(QStringLiteral("10000")));
    QCOMPARE(t->rowCount(), 6);
    QCOMPARE(dialog.bundles()->totalsLabel()->text(), QStringLiteral("总扎数：6    总数量：117"));

    // Sends the six bundles of the last successful preview, which the refused attempt left in
    // place.
    QTest::mouseClick(dialog.ui->pushButton_addCut, Qt::LeftButton);
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    const QJsonArray sent
        = server->requests(QStringLiteral("/admin/addcutting")).first().json().value("data").toArray();
    QCOMPARE(sent.size(), 6);
    // The last bundle is the second band of the third set, so the sequences go out in the order
    // shown in the table.
    QCOMPARE(sent.at(5).toObject().value("sequence").toString(), QStringLiteral("3-2"));
}

void TestBatchBundles::cuttingFormOpensTheLayDialogAndReloads()
{
    const QString list = QStringLiteral("/admin/getcuttinglist");
    const QString stats = QStringLiteral("/admin/getcuttingstats");
    // The same two requests as for the batch dialog: the form reads them on opening and again
    // after a dialog has closed.
    server->scriptJson("POST", list, TestServer::ok(QJsonArray(), QJsonObject { { "total", 0 } }));
    server->scriptJson("POST", stats, TestServer::ok(QJsonObject { { "maxBundle", 0 } }));
    cutForm form(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-7"), QStringLiteral("300"),
        QStringLiteral("S:1"), nullptr);
    form.show();
    QTRY_COMPARE(server->count(list), 1);
    QTRY_VERIFY(form.isEnabled());
    // The statistics are read beside the list, without holding the form.
    QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
    QVERIFY(form.ui->pushButton_layerCutAdd->isEnabled());
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<layerCutDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Reached only if the active modal widget is the lay dialog. The check after the click
        // turns a wrong or missing dialog into a failure.
        opened = true;
        dialog->reject();
    });
    QTest::mouseClick(form.ui->pushButton_layerCutAdd, Qt::LeftButton);
    QVERIFY(opened);
    // A cancelled dialog also leads to a reload, so the second request for the list is expected
    // although nothing was added.
    QTRY_COMPARE(server->count(list), 2);
    QTRY_COMPARE(server->count(stats), 2);
    QTRY_VERIFY(form.isEnabled());
}

TESS_TEST_MAIN(TestBatchBundles)
#include "tst_batchbundles.moc"
