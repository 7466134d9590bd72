// The cutting form's tools beside the bundle list: the cut sheet (its data,
// its pages and what is painted on them), the cut-sheet choice and request,
// the CSV export, the order detail view and the consumables card, against
// the loopback test server.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/windowhelpers.h"
#include "cutting/cutform.h"
#include "cutting/orderdetailview.h"
#include "fixtures.h"
#include "heldtimeout.h"
#include "modalanswerer.h"
#include "net/service.h"
#include "printing/cutsheetprint.h"
#include "printing/labelprintchoice.h"
#include "printing/printerform.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUrlQuery>
#include <QWidgetAction>

#include <memory>

namespace {

// The service paths the form posts to. Tests use them both to script a reply and to count the
// requests that arrived, so a changed path must be changed here too.
const QString kList = QStringLiteral("/admin/getcuttinglist");
const QString kStats = QStringLiteral("/admin/getcuttingstats");
const QString kPrint = QStringLiteral("/admin/getcuttingforprint");

// Builds one bundle record in the shape the service sends. The id is made from colour and size, so
// two bundles of 白 M share "id-白-M" unless extra carries its own "_id".
QJsonObject rec(const QString &colour, const QString &size, const QJsonValue &num, const QJsonObject &extra = {})
{
    QJsonObject b { { "_id", QStringLiteral("id-%1-%2").arg(colour, size) }, { "bundle", "1" }, { "sequence", "1" },
        { "num", num }, { "size", size }, { "colour", colour }, { "loss", 0 }, { "batch", "" }, { "work", "" },
        { "date", "" }, { "des", "" }, { "printed", false } };
    // Inserting under an existing key replaces its value, so extra can override a default as well
    // as add a field.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        b.insert(it.key(), it.value());
    return b;
}

// Makes n bundles of one colour and size, numbered 1 to n with ids b-1 to b-n. At 10 pieces apiece
// the sheet total is 10 × n, so three bundles print 30.
QJsonArray sameBundles(int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(rec(QStringLiteral("白"), QStringLiteral("M"), QStringLiteral("10"),
            { { "bundle", QString::number(i + 1) }, { "_id", QStringLiteral("b-%1").arg(i + 1) } }));
    return a;
}

// Handed to the cut sheet as the current time, which keeps its texts predictable: it is the
// cutting date when no bundle carries one, and the date in the "裁床单生成于" line.
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7));

// Lists the recorded message boxes as "title/text", leaving out toasts. Comparing with a
// one-element list therefore also proves that no second box came up.
QStringList boxTexts()
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxes())
        if (b.kind != QLatin1String("toast"))
            out << b.title + QLatin1Char('/') + b.text;
    return out;
}

// The text of each page of a PDF, through pdftotext.
QStringList pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") });
    // A tool that is absent, slow or failing gives an empty list, which the callers notice when
    // they compare the number of pages.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    // pdftotext ends a page with a form feed, so one page splits into its text and an empty tail.
    // That tail is dropped, or the page count would be one too high.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace

// The tests share one loopback server and one main window. Before a test or data row, init()
// resets both and the recorded boxes; cleanup() then checks the window was left usable. Tests that
// need the form get it from openForm(), while the sheet, choice and figure tests build their
// objects or call the functions directly.
class TestCutFormTools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gridAndTotals();
    // Qt Test calls a slot ending in _data first, then runs the slot without that ending once for
    // each row it added.
    void basicData_data();
    void basicData();
    void quantitiesAndRows();
    void pagesAtTheEdges_data();
    void pagesAtTheEdges();
    void paintedPagesMatchTheTotal();

    void choiceRestores_data();
    void choiceRestores();
    void choiceRangeChecks();

    void cutSheetRequestBodies();
    void labelReportReloadsPageAndCounters();
    void cutSheetOutcomes_data();
    void cutSheetOutcomes();
    void cutSheetPreviewTitle();
    void noBundlesNoDialog();

    void csvExport();
    void csvProposedName_data();
    void csvProposedName();
    void csvEmptyTableAndCancel();

    void consumablesLink();

    void orderDetailFigures_data();
    void orderDetailFigures();
    void orderDetailView();
    void orderDetailWithoutCutsOrDetail();

private:
    // Opens a shown form whose list reply holds rows and whose statistics reply is built from the
    // row count plus stats. It waits until both replies are read and then empties the request
    // record, so a test counts from zero.
    std::unique_ptr<cutForm> openForm(const QJsonArray &rows, const QJsonObject &stats = {});

    // Declared before the window and so destroyed after it. Its scripted replies and recorded
    // requests are shared by the tests until init() clears them.
    TestServer server;
    std::unique_ptr<QWidget> mainWindow;
};

// Runs once before the tests. The service address and the login have to be in place before a form
// is opened, since the form sends its requests on opening. The phone, factory name and session
// password set here are looked for again in the consumables test.
void TestCutFormTools::initTestCase()
{
    TestOpener::installApp();
    serviceBaseUrl = server.baseUrl();
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" },
        { "belong_name", "陈氏制衣" }, { "wxphone", "13800000001" } });
    mainWindow = std::make_unique<QWidget>();
    // The store gets the bare pointer; ownership stays with the test object, so the window must
    // outlive the forms.
    UserStore::setMainWindow(mainWindow.get());
}

// Also runs before each data row. Enabling the window here keeps a test that left it disabled from
// failing the ones after it.
void TestCutFormTools::init()
{
    server.clear();
    UiSeam::clearRecords();
    mainWindow->setEnabled(true);
}

// A form may disable the main window while it works. This check fails the very test that ends
// without enabling it again.
void TestCutFormTools::cleanup()
{
    QVERIFY(mainWindow->isEnabled());
}

// ---------------------------------------------------------------- sheet data

void TestCutFormTools::gridAndTotals()
{
    {
        // Two colours in one size: 10 and 12 stay apart as colour totals and meet in the size
        // total, 22. The first line's left text carries that sum, the third line's the number of
        // bundles, 2.
        CutSheetPrintDialog sheet(
            "m", "卫衣", "NO-1", "厂", { rec("白", "M", "10"), rec("黑", "M", "12") }, nullptr, kNow);
        QCOMPARE(sheet.sizes, QStringList { "M" });
        QCOMPARE(sheet.colours, (QStringList { "白", "黑" }));
        QCOMPARE(sheet.colourSizeQty.value("白").value("M"), 10);
        QCOMPARE(sheet.colourSizeQty.value("黑").value("M"), 12);
        QCOMPARE(sheet.colourTotals.value("白"), 10);
        QCOMPARE(sheet.colourTotals.value("黑"), 12);
        QCOMPARE(sheet.sizeTotals.value("M"), 22);
        QVERIFY(sheet.hasGrid());
        const auto lines = sheet.basicInfoLines();
        QCOMPARE(lines.at(0).first, QStringLiteral("总裁: 22"));
        QCOMPARE(lines.at(2).first, QStringLiteral("总扎: 共2扎"));
    }
    {
        // 黑 never comes in S: its cell stays out of the grid, its row total keeps M.
        CutSheetPrintDialog sheet("m", "卫衣", "NO-1", "厂",
            { rec("白", "S", "5"), rec("黑", "M", "12"), rec("白", "M", "3") }, nullptr, kNow);
        QCOMPARE(sheet.sizes, (QStringList { "S", "M" }));
        // The key itself is tested, because value() would give 0 for an absent cell just as for a
        // stored zero. The sums are 5 + 3 = 8 for 白 and 5 + 12 + 3 = 20 in all.
        QVERIFY(!sheet.colourSizeQty.value("黑").contains("S"));
        QCOMPARE(sheet.colourTotals.value("黑"), 12);
        QCOMPARE(sheet.colourTotals.value("白"), 8);
        QCOMPARE(sheet.totalNum, 20);
    }
    {
        // A single bundle leaves nothing to tabulate, so the grid is left out.
        CutSheetPrintDialog one("m", "卫衣", "NO-1", "厂", { rec("白", "M", "10") }, nullptr, kNow);
        QVERIFY(!one.hasGrid());
    }
}

void TestCutFormTools::basicData_data()
{
    // The merged objects become bundles of one piece each. The four expected texts are the
    // right-hand halves of the four information lines, and an empty loss means that the fourth
    // line has no right-hand text.
    QTest::addColumn<QJsonArray>("extras"); // one object per bundle
    QTest::addColumn<QString>("batches");
    QTest::addColumn<QString>("workers");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("loss");

    // Without a date on a bundle the sheet falls back to kNow, cut to minutes. Empty batch and
    // master become "-", and a zero loss is not printed.
    QTest::newRow("losses 0, no date, no batch")
        << QJsonArray { QJsonObject { { "loss", 0 } }, QJsonObject { { "loss", 0 } } } << "床次: -"
        << "师傅: -"
        << "裁床日期: 2026-03-04 05:06"
        << "";
    // The losses add up before the fraction is dropped: 2 + 0.5 + 0 = 2.5, printed as 2. The empty
    // first date is skipped, 09:07:33 loses its seconds, and the later third date is ignored.
    QTest::newRow("loss 2.5 prints its integer part, first date cut to minutes") << QJsonArray { QJsonObject { { "loss", 2 }, { "date", "" } },
        QJsonObject { { "loss", 0.5 }, { "date", "2026-12-01 09:07:33" } },
        QJsonObject { { "date", "2026-12-02 10:00:00" } } }
                                                         << "床次: -"
                                                         << "师傅: -"
                                                         << "裁床日期: 2026-12-01 09:07"
                                                         << "损耗: 2";
    // Batches 3, 1, 3 and an empty one give "3,1"; the masters 李, empty, 王, 李 give "李,王".
    // Duplicates and empty values are dropped without sorting what remains.
    QTest::newRow("batches and masters once, first appearance")
        << QJsonArray { QJsonObject { { "batch", "3" }, { "work", "李" } },
               QJsonObject { { "batch", "1" }, { "work", "" } }, QJsonObject { { "batch", "3" }, { "work", "王" } },
               QJsonObject { { "batch", "" }, { "work", "李" } } }
        << "床次: 3,1"
        << "师傅: 李,王"
        << "裁床日期: 2026-03-04 05:06"
        << "";
    // Unlike the quantity, which may arrive as text, the loss must be a JSON number to count.
    QTest::newRow("a loss sent as text counts 0") << QJsonArray { QJsonObject { { "loss", "4" } } } << "床次: -"
                                                  << "师傅: -"
                                                  << "裁床日期: 2026-03-04 05:06"
                                                  << "";
}

void TestCutFormTools::basicData()
{
    QFETCH(QJsonArray, extras);
    QJsonArray bundles;
    for (const QJsonValue &e : extras)
        bundles.append(rec("白", "M", "1", e.toObject()));
    CutSheetPrintDialog sheet("m", "卫衣", "NO-1", "厂", bundles, nullptr, kNow);
    const auto lines = sheet.basicInfoLines();
    QFETCH(QString, batches);
    QFETCH(QString, workers);
    QFETCH(QString, date);
    QFETCH(QString, loss);
    QCOMPARE(lines.at(0).second, batches);
    QCOMPARE(lines.at(1).second, workers);
    QCOMPARE(lines.at(2).second, date);
    QCOMPARE(lines.at(3).second, loss);
    QCOMPARE(lines.at(1).first, QStringLiteral("款式: 卫衣"));
    QCOMPARE(lines.at(3).first, QStringLiteral("单号: NO-1"));
}

void TestCutFormTools::quantitiesAndRows()
{
    // A number sent as a JSON number counts; a text that is no number counts
    // 0 but is printed as sent. Rows keep the reply's order.
    CutSheetPrintDialog sheet("m", "卫衣", "NO-1", "厂",
        { rec("白", "M", 7, { { "bundle", "9" }, { "sequence", "" } }), rec("白", "M", "abc", { { "bundle", "2" } }),
            rec("白", "M", " 5 ", { { "bundle", 3 } }) },
        nullptr, kNow);
    // 7 + 0 + 5 = 12: the number counts, "abc" adds nothing, and the blanks around " 5 " do not
    // stop it from being read.
    QCOMPARE(sheet.totalNum, 12);
    QCOMPARE(sheet.rows.size(), 3);
    QCOMPARE(sheet.rows.at(0).bundle, QStringLiteral("9"));
    // An empty sequence shows as "-" in its row, so the column has no blank cell there.
    QCOMPARE(sheet.rows.at(0).sequence, QStringLiteral("-"));
    QCOMPARE(sheet.rows.at(0).num, QStringLiteral("7"));
    QCOMPARE(sheet.rows.at(1).num, QStringLiteral("abc"));
    QCOMPARE(sheet.rows.at(2).bundle, QStringLiteral("3"));
    // The fraction is cut off, not rounded up, and the text is plain digits without an exponent.
    // 1e-7 becomes "0", and 1e20 prints in full although it is beyond a 64-bit integer.
    QCOMPARE(cutSheetLossText(2.5), QStringLiteral("2"));
    QCOMPARE(cutSheetLossText(3), QStringLiteral("3"));
    QCOMPARE(cutSheetLossText(1e-7), QStringLiteral("0"));
    QCOMPARE(cutSheetLossText(12345678.25), QStringLiteral("12345678"));
    QCOMPARE(cutSheetLossText(1e20), QStringLiteral("100000000000000000000"));
}

// The row counts are given relative to a full page, not as fixed numbers, so the cases stay on the
// edges if line heights or headings change.
void TestCutFormTools::pagesAtTheEdges_data()
{
    QTest::addColumn<int>("extra"); // rows beyond (or below) a full first page
    QTest::addColumn<int>("laterPages"); // full later pages before the extra
    QTest::addColumn<int>("pages");
    QTest::newRow("first page full") << 0 << 0 << 1;
    QTest::newRow("one row over") << 1 << 0 << 2;
    QTest::newRow("second page full") << 0 << 1 << 2;
    QTest::newRow("one row over the second") << 1 << 1 << 3;
}

void TestCutFormTools::pagesAtTheEdges()
{
    // The probe and the sheets under test share these metrics; the measured line counts hold for
    // no other page size.
    const CutSheetMetrics m = CutSheetMetrics::forPage(9000, 12800);
    // The lines of a first page (with the one-colour grid) and of a later page.
    CutSheetPrintDialog probe("m", "s", "o", "f", sameBundles(400), nullptr, kNow);
    const QList<CutSheetPage> probePages = probe.planPages(m);
    // With at least three pages the second one is certainly not the last, so its line count is
    // that of a full later page.
    QVERIFY(probePages.size() >= 3);
    const int k = probePages.at(0).lines;
    const int later = probePages.at(1).lines;
    // The first page also carries the order data above the rows, which leaves it fewer lines than
    // a later one.
    QVERIFY(later > k);

    QFETCH(int, extra);
    QFETCH(int, laterPages);
    QFETCH(int, pages);
    // A page sets its rows in two blocks side by side, so it holds twice its line count. Were k 20
    // and later 30, one row over the second page would be 40 + 60 + 1 = 101 rows and need a third
    // page.
    CutSheetPrintDialog sheet("m", "s", "o", "f", sameBundles(2 * k + laterPages * 2 * later + extra), nullptr, kNow);
    const QList<CutSheetPage> plan = sheet.planPages(m);
    QCOMPARE(plan.size(), pages);
    QCOMPARE(sheet.pageCount(m), pages);
    // The pages must join without a gap or an overlap: a page starts at the number of rows drawn
    // before it, and the last one ends at the number of rows.
    int covered = 0;
    for (const CutSheetPage &p : plan) {
        QCOMPARE(p.firstRow, covered);
        covered += p.rowsDrawn;
    }
    QCOMPARE(covered, sheet.rows.size());

    // k + 3 rows: the left block is full, the right one holds 3.
    CutSheetPrintDialog small("m", "s", "o", "f", sameBundles(k + 3), nullptr, kNow);
    const QList<CutSheetPage> one = small.planPages(m);
    QCOMPARE(one.size(), 1);
    QCOMPARE(one.at(0).lines, k);
    QCOMPARE(one.at(0).rowsDrawn - one.at(0).lines, 3);
}

void TestCutFormTools::paintedPagesMatchTheTotal()
{
    QTemporaryDir tmp;
    // Paints a sheet into a PDF in the temporary folder and returns the text of its pages. The
    // page count reported by paintPages goes to painted, so the caller can hold the two against
    // each other.
    auto render = [&](const QJsonArray &bundles, const QString &name, int *painted) {
        const QString path = tmp.filePath(name);
        QPdfWriter writer(path);
        // Page size, margins and resolution are set before the painter starts on the writer,
        // because the first page takes its layout from them.
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        writer.setResolution(300);
        CutSheetPrintDialog sheet("m", "卫衣", "NO-1", "陈氏制衣", bundles, nullptr, kNow);
        QPainter painter(&writer);
        *painted = sheet.paintPages(&painter, &writer, writer.pageLayout().paintRectPixels(writer.resolution()));
        // Ending the painter finishes the PDF file; pdftotext could not read it properly before
        // that.
        painter.end();
        return pdfPages(path);
    };
    int painted = 0;
    const QStringList single = render(sameBundles(3), "one.pdf", &painted);
    QCOMPARE(painted, 1);
    QCOMPARE(single.size(), 1);
    QVERIFY2(single.at(0).contains(QStringLiteral("陈氏制衣裁床单")), qPrintable(single.at(0)));
    // A sheet of one page carries no page number. Blanks are removed first, since the text
    // extraction may put some between the characters and the digits.
    QVERIFY(!QString(single.at(0)).remove(QLatin1Char(' ')).contains(QStringLiteral("第1/")));
    QVERIFY(single.at(0).contains(QStringLiteral("总裁: 30")));
    QVERIFY(single.at(0).contains(QStringLiteral("九宫格列表")));
    QVERIFY(single.at(0).contains(QStringLiteral("裁床单生成于 2026-03-04")));

    // Enough bundles for several pages. The count returned by the painting, the pages in the file
    // and the total printed in "第1/…页" all have to agree.
    const QStringList many = render(sameBundles(300), "many.pdf", &painted);
    QVERIFY(painted > 1);
    QCOMPARE(many.size(), painted);
    for (int p = 0; p < many.size(); ++p)
        QVERIFY2(
            QString(many.at(p)).remove(QLatin1Char(' ')).contains(QStringLiteral("第%1/%2页").arg(p + 1).arg(painted)),
            qPrintable(many.at(p)));
    // A later page repeats the heading of the bundle rows marked as continued, and the last
    // bundle's number, 300, stands on the last page.
    QVERIFY(many.last().contains(QStringLiteral("扎号明细（续）")));
    QVERIFY(many.last().contains(QStringLiteral("300")));
}

// ---------------------------------------------------------------- choice

void TestCutFormTools::choiceRestores_data()
{
    // The first three columns are the settings written before the dialog is built; the others are
    // the radio button and spin box values expected from them.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<int>("spinFrom");
    QTest::addColumn<int>("spinTo");
    QTest::newRow("nothing stored") << ""
                                    << ""
                                    << ""
                                    << "radioButton_all" << 1 << 100;
    // "unprinted" belongs to label printing and is no choice for a cut sheet, so the dialog falls
    // back to all bundles.
    QTest::newRow("the label choice") << "unprinted"
                                      << ""
                                      << ""
                                      << "radioButton_all" << 1 << 100;
    // Empty ends leave the spin boxes at 1 and 100, although the dialog is told of 10 bundles.
    QTest::newRow("range without ends") << "range"
                                        << ""
                                        << ""
                                        << "radioButton_range" << 1 << 100;
    QTest::newRow("range") << "range"
                           << "7"
                           << "9"
                           << "radioButton_range" << 7 << 9;
    // Stored ends are taken up only together with the range choice: the 3 and 4 here do not reach
    // the spin boxes.
    QTest::newRow("selected") << "selected"
                              << "3"
                              << "4"
                              << "radioButton_selected" << 1 << 100;
}

void TestCutFormTools::choiceRestores()
{
    QFETCH(QString, stored);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, checked);
    QFETCH(int, spinFrom);
    QFETCH(int, spinTo);
    // The dialog reads these settings while it is being built, so they have to be written first.
    SetInidate("PRINT/CUTSHEET_TYPE", stored);
    SetInidate("PRINT/CUTSHEET_FROM", from);
    SetInidate("PRINT/CUTSHEET_TO", to);
    LabelPrintChoiceDialog dialog(10, 4, 6, {}, nullptr, LabelPrintChoiceDialog::CutSheet);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("选择打印裁床单范围"));
    // In the cut-sheet mode the label shows the total of 10 alone; the other two counts passed in,
    // 4 and 6, do not appear.
    QCOMPARE(dialog.findChild<QLabel *>("label_printStats")->text(), QStringLiteral("<b>裁床单打印</b><br>总扎数: 10"));
    // The dialog is not shown in this test, so isVisible() would be false for every child.
    // isVisibleTo() tells whether the button itself was hidden.
    QVERIFY(!dialog.findChild<QRadioButton *>("radioButton_unprinted")->isVisibleTo(&dialog));
    // Looks at all the radio buttons, so a second one left checked would fail too.
    for (QRadioButton *r : dialog.findChildren<QRadioButton *>())
        QCOMPARE(r->isChecked(), r->objectName() == checked);
    auto *fromBox = dialog.findChild<QSpinBox *>("spinBox_from");
    auto *toBox = dialog.findChild<QSpinBox *>("spinBox_to");
    QCOMPARE(fromBox->value(), spinFrom);
    QCOMPARE(toBox->value(), spinTo);
    QCOMPARE(fromBox->isEnabled(), checked == QLatin1String("radioButton_range"));
    QCOMPARE(toBox->isEnabled(), checked == QLatin1String("radioButton_range"));
}

void TestCutFormTools::choiceRangeChecks()
{
    // Settings outlive a test, and the last row of choiceRestores leaves its values behind. They
    // are emptied here so the checks below can tell whether something was stored.
    SetInidate("PRINT/CUTSHEET_TYPE", "");
    SetInidate("PRINT/CUTSHEET_FROM", "");
    SetInidate("PRINT/CUTSHEET_TO", "");
    SetInidate("PRINT/QRCODE_TYPE", "");
    LabelPrintChoiceDialog d(10, 0, 10, {}, nullptr, LabelPrintChoiceDialog::CutSheet);
    d.findChild<QRadioButton *>("radioButton_range")->setChecked(true);
    d.findChild<QSpinBox *>("spinBox_from")->setValue(6);
    d.findChild<QSpinBox *>("spinBox_to")->setValue(5);
    auto *start = d.findChild<QPushButton *>("pushButton_start");
    start->click();
    // A new dialog's result is Rejected as well, so this line only shows that the click did not
    // accept it. That the range was looked at is proved by the box in the next check.
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/起始扎号不能大于结束扎号") });
    // A refused range must not be remembered: the settings stay as they were until a valid choice
    // is accepted.
    QCOMPARE(GetInidate("PRINT/CUTSHEET_TYPE"), QString());
    QCOMPARE(GetInidate("PRINT/CUTSHEET_FROM"), QString());

    // Equal ends are valid and mean one bundle. The same dialog is still usable after the refusal,
    // and this time type and ends are stored.
    d.findChild<QSpinBox *>("spinBox_from")->setValue(5);
    start->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.choice(), QStringLiteral("range"));
    QCOMPARE(GetInidate("PRINT/CUTSHEET_TYPE"), QStringLiteral("range"));
    QCOMPARE(GetInidate("PRINT/CUTSHEET_FROM"), QStringLiteral("5"));
    QCOMPARE(GetInidate("PRINT/CUTSHEET_TO"), QStringLiteral("5"));
    // The label choice is its own.
    QCOMPARE(GetInidate("PRINT/QRCODE_TYPE"), QString());
}

// ---------------------------------------------------------------- the form

std::unique_ptr<cutForm> TestCutFormTools::openForm(const QJsonArray &rows, const QJsonObject &stats)
{
    // Replies are scripted before the form is built, because the form asks for its page and its
    // statistics on opening.
    server.scriptJson("POST", kList,
        TestServer::ok(
            rows, { { "totalCount", rows.size() }, { "printedCount", 0 }, { "unprintedCount", rows.size() } }));
    // The defaults describe numbering without gaps: the highest bundle number equals the row
    // count. stats can override them or add the order tables.
    QJsonObject statsData { { "maxBundle", rows.size() }, { "totalBundles", rows.size() } };
    for (auto it = stats.begin(); it != stats.end(); ++it)
        statsData.insert(it.key(), it.value());
    server.scriptJson("POST", kStats, TestServer::ok(statsData));
    auto form = std::make_unique<cutForm>(QStringLiteral("m-1"), QStringLiteral("卫衣A"), QStringLiteral("NO-7"),
        QStringLiteral("300"), QStringLiteral("S:1 M:2"), nullptr);
    form->show();
    // The QTRY macros leave the enclosing function with a bare return when they fail, which a
    // function returning a pointer does not allow. Inside this lambda they compile; a failure is
    // recorded and the form is still returned.
    [&] {
        QTRY_COMPARE(server.count(kList), 1);
        QTRY_COMPARE(server.count(kStats), 1);
        QTRY_COMPARE(form->m_totalCount, rows.size());
        // The statistics reply has been read (the server having sent it is
        // not enough): the order detail and the label counters come with it.
        QTRY_VERIFY(form->isMaxBundleKnown());
        QTRY_VERIFY(form->isEnabled());
        QTRY_VERIFY(server.idle());
    }();
    // Drops the requests made on opening. Tests can then expect a count of 1, or of 0, for what
    // their own click caused.
    server.clearRequests();
    return form;
}

namespace {

// Answers the cut-sheet choice with the radio named, then closes whatever
// preview comes up, noting its title and whether its zoom box is shown.
struct ChoiceDriver
{
    QString previewTitle;
    // Starts as true so that a check for a hidden zoom box fails if no preview was ever looked at.
    bool zoomShown = true;
    bool previewSeen = false;
    bool previewEnabled = false;
    bool zoomFound = false;
    QSize previewSize;
    // Stays at -1, which is no zoom mode, when the preview has no view inside.
    int zoomMode = -1;
    int pages = 0;
    // The first and last page set on the preview's printer, which its print dialog offers.
    QPair<int, int> offeredPages;
    // The timer is a child of the context object, which may delete it first. The guarded pointer
    // is then null, and deleting null is harmless.
    QPointer<QTimer> poll;

    // The timer's slot uses this driver, while its parent, the test object, lives on. Deleting the
    // timer here keeps the slot from running on a driver that is gone.
    ~ChoiceDriver() { delete poll; }

    // Call this before the click that opens the choice: that click does not return while the
    // dialog is open, so the answer has to be waiting already. With from at 0 the spin boxes are
    // left as they are.
    void answer(QObject *context, const char *radio, int from = 0, int to = 0)
    {
        // A zero timer fires once events are processed again, which here happens inside the choice
        // dialog's own event loop, when it is the active modal widget.
        QTimer::singleShot(0, context, [this, context, radio, from, to] {
            auto *dialog = qobject_cast<LabelPrintChoiceDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QRadioButton *>(QLatin1String(radio))->setChecked(true);
            if (from > 0) {
                dialog->findChild<QSpinBox *>("spinBox_from")->setValue(from);
                dialog->findChild<QSpinBox *>("spinBox_to")->setValue(to);
            }
            // The polling starts before the click, since after it the form goes on to its request
            // and possibly straight into the modal preview.
            watchPreview(context);
            dialog->findChild<QPushButton *>("pushButton_start")->click();
        });
    }

    // Looks every 20 ms for a preview as the active modal widget, passing over other dialogs. On
    // finding one it notes what the tests need and closes it, which lets the form's blocked call
    // return.
    void watchPreview(QObject *context)
    {
        poll = new QTimer(context);
        QObject::connect(poll, &QTimer::timeout, context, [this] {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
            if (!preview)
                return;
            // Stopped first, so the preview is read and rejected once.
            poll->stop();
            previewSeen = true;
            previewEnabled = preview->isEnabled();
            previewTitle = preview->windowTitle();
            previewSize = preview->frameGeometry().size();
            if (auto *view = preview->findChild<QPrintPreviewWidget *>()) {
                zoomMode = view->zoomMode();
                pages = view->pageCount();
            }
            offeredPages = { preview->printer()->fromPage(), preview->printer()->toPage() };
            // From here on the flag means that at least one editable combo box is visible. The
            // zoom box is recognised by being editable.
            zoomShown = false;
            zoomFound = false;
            for (QComboBox *combo : preview->findChildren<QComboBox *>()) {
                if (!combo->isEditable())
                    continue;
                zoomFound = true;
                zoomShown = zoomShown || combo->isVisibleTo(preview);
            }
            preview->reject();
        });
        poll->start(20);
    }
};

} // namespace

void TestCutFormTools::cutSheetRequestBodies()
{
    auto form = openForm(sameBundles(3));
    // An empty list ends each request in the "no matching data" box, so the bodies can be compared
    // without a preview opening.
    server.scriptJson("POST", kPrint, TestServer::ok(QJsonArray()));
    // Table rows count from 0, so rows 1 and 2 are the bundles with the ids b-2 and b-3 expected
    // in the last case.
    form->ui->tableWidget->item(1, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);
    form->ui->tableWidget->item(2, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);

    struct Case
    {
        const char *radio;
        int from, to;
        QJsonObject body;
    };
    // The ticked rows go out only with the selected choice, and the ends only with the range. An
    // end of 9 is sent as entered, though the form holds three bundles.
    const Case cases[] = {
        { "radioButton_all", 0, 0, { { "mainid", "m-1" }, { "filterType", "all" } } },
        { "radioButton_range", 2, 9,
            { { "mainid", "m-1" }, { "filterType", "range" }, { "bundleStart", 2 }, { "bundleEnd", 9 } } },
        { "radioButton_selected", 0, 0,
            { { "mainid", "m-1" }, { "filterType", "selected" }, { "selectedIds", QJsonArray { "b-2", "b-3" } } } },
    };
    for (const Case &c : cases) {
        server.clearRequests();
        UiSeam::clearRecords();
        ChoiceDriver driver;
        driver.answer(this, c.radio, c.from, c.to);
        form->ui->pushButton_printCutSheet->click();
        QTRY_COMPARE(server.count(kPrint), 1);
        // The whole body is compared, so a key too many fails just like a missing one.
        QCOMPARE(server.requests(kPrint).at(0).json(), c.body);
        QTRY_COMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/没有符合条件的裁床数据") });
        // The next round clicks the same form again, and a click on a disabled button would do
        // nothing.
        QTRY_VERIFY(form->isEnabled());
    }
}

// Once label printing has reported its printed labels, the form shows the
// service's counters and its page again without a click on "刷新列表".
void TestCutFormTools::labelReportReloadsPageAndCounters()
{
    auto form = openForm(sameBundles(3));
    QCOMPARE(form->ui->label_printStats->text(), QStringLiteral("已打印: 0 | 未打印: 3"));
    server.scriptJson("POST", kPrint, TestServer::ok(QJsonArray()));
    ChoiceDriver driver;
    driver.answer(this, "radioButton_all");
    form->ui->pushButton_printQrcode->click();
    QPointer<printerform> labels = form->findChild<printerform *>();
    QVERIFY(labels);
    // Opening the label window must not reload the list by itself; the reload belongs to the
    // report sent below.
    QCOMPARE(server.count(kList), 0);

    // The new counters are scripted before the signal goes out, because the signal is what makes
    // the form ask again.
    server.scriptJson("POST", kList,
        TestServer::ok(sameBundles(3), { { "totalCount", 3 }, { "printedCount", 2 }, { "unprintedCount", 1 } }));
    server.scriptJson("POST", kStats,
        TestServer::ok(
            QJsonObject { { "maxBundle", 3 }, { "totalBundles", 3 }, { "printedCount", 2 }, { "unprintedCount", 1 } }));
    // Emitting the signal stands in for a print run of two labels. The label text then has to come
    // from the new replies: 2 printed and 1 left.
    emit labels->printStatusUpdated(2);
    QTRY_COMPARE(server.count(kList), 1);
    QTRY_COMPARE(server.count(kStats), 1);
    QTRY_COMPARE(form->ui->label_printStats->text(), QStringLiteral("已打印: 2 | 未打印: 1"));
    QTRY_VERIFY(form->isEnabled());
    QTRY_VERIFY(server.idle());
}

void TestCutFormTools::cutSheetOutcomes_data()
{
    // Refusal, broken transfer, time-out and a reply of the wrong shape each have their expected
    // text; in none of these cases may a preview open.
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<QString>("box");
    // A refusal shows the service's own message, while an HTTP error and a dropped connection
    // share one general text.
    QTest::newRow("refused") << TestServer::Reply::json(TestServer::refused("订单不存在或已被删除"))
                             << "温馨提示/订单不存在或已被删除";
    QTest::newRow("http 500") << TestServer::Reply::error(500) << "温馨提示/获取打印数据失败";
    QTest::newRow("dropped") << TestServer::Reply::dropped() << "温馨提示/获取打印数据失败";
    // Held past the time-out, then sent late.
    QTest::newRow("late") << TestServer::Reply::held(TestServer::ok(sameBundles(2))) << "温馨提示/获取打印数据超时";
    // The reply reports success but carries an object where a list of bundles is needed, so it is
    // treated as a bad reply and not as an empty list.
    QTest::newRow("data not a list") << TestServer::Reply::json(TestServer::ok(QJsonObject { { "x", 1 } }))
                                     << "温馨提示/" + Service::badReplyText();
}

void TestCutFormTools::cutSheetOutcomes()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(QString, box);
    auto form = openForm(sameBundles(2));
    // A held reply's attempt times out once the server has it; any other
    // comes under the long limit.
    Service::setTestLimits(120000, 0);
    // A failing check leaves the function early. The guard puts the limits back on that path too,
    // or they would carry over into the tests that follow.
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, 0); });
    const HeldRepliesTimeOut timeOut(server);
    server.script("POST", kPrint, { reply });
    ChoiceDriver driver;
    driver.answer(this, "radioButton_all");
    form->ui->pushButton_printCutSheet->click();
    // Waits for the box first and for the form second: a failed request must also leave the form
    // enabled again.
    QTRY_VERIFY(!boxTexts().isEmpty());
    QTRY_VERIFY(form->isEnabled());
    // Lets a held reply go out only after its time-out box has been seen, so it arrives as a late
    // answer.
    server.releaseDelayedReplies();
    // A late answer after the time-out box opens no preview.
    QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
    // Checked once nothing is in flight, so a second box or a preview caused by the late reply
    // would have shown up by now.
    QCOMPARE(boxTexts(), QStringList { box });
    QVERIFY(!driver.previewSeen);
}

void TestCutFormTools::cutSheetPreviewTitle()
{
    auto form = openForm(sameBundles(2));
    server.scriptJson("POST", kPrint, TestServer::ok(sameBundles(2)));
    // The title carries the factory's name, or a fixed name when the user has none. The user
    // record is changed between the rounds while the form stays open, so the name must be read at
    // printing time.
    for (const QString &factory : { QStringLiteral("陈氏制衣"), QString() }) {
        UserStore::current().belong_name = factory;
        ChoiceDriver driver;
        driver.answer(this, "radioButton_all");
        form->ui->pushButton_printCutSheet->click();
        QTRY_VERIFY(driver.previewSeen);
        QCOMPARE(driver.previewTitle,
            QStringLiteral("打印预览 - ") + (factory.isEmpty() ? QStringLiteral("Tessaloom") : factory)
                + QStringLiteral("裁床单"));
        // Both flags are needed: if no editable combo box were found, the zoom box would merely
        // look hidden.
        QVERIFY(driver.zoomFound);
        QVERIFY(!driver.zoomShown);
        QVERIFY(driver.previewEnabled); // the form is usable again before the preview runs
        // It opens as large as the screen allows, a whole page in view, and
        // its print dialog offers the sheet's pages.
        const QRect screen = availableScreenArea(nullptr);
        // The limit is eight tenths of the usable screen in both directions; on an area of 1920 x
        // 1040 that is at least 1536 x 832, window frame included.
        QVERIFY2(driver.previewSize.height() >= screen.height() * 8 / 10
                && driver.previewSize.width() >= screen.width() * 8 / 10,
            qPrintable(QStringLiteral("%1 x %2").arg(driver.previewSize.width()).arg(driver.previewSize.height())));
        QCOMPARE(driver.zoomMode, int(QPrintPreviewWidget::FitInView));
        QCOMPARE(driver.offeredPages, qMakePair(1, driver.pages));
        QTRY_VERIFY(form->isEnabled());
    }
    // The user record is shared by the tests, and the consumables test expects this name.
    UserStore::current().belong_name = QStringLiteral("陈氏制衣");
    QVERIFY(boxTexts().isEmpty());
}

void TestCutFormTools::noBundlesNoDialog()
{
    // Without bundles the click ends in a box before the choice dialog opens, so no driver is
    // needed to answer one and nothing is asked of the service.
    auto form = openForm(QJsonArray());
    form->ui->pushButton_printCutSheet->click();
    QCOMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/暂无裁床数据，请先录入扎数据后再打印裁床单") });
    QCOMPARE(server.count(kPrint), 0);
}

// ---------------------------------------------------------------- CSV

void TestCutFormTools::csvExport()
{
    // The first row holds a comma and a text that starts like a formula, the second a line break;
    // each is written to the file in its own way.
    QJsonArray rows {
        rec("白", "M", "10", { { "bundle", "1" }, { "batch", "" }, { "des", "前幅,后幅" }, { "work", "=1+2" } }),
        rec("黑", "L", "12", { { "bundle", "2" }, { "batch", "B7" }, { "des", "第一行\n第二行" } }),
    };
    auto form = openForm(rows);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("out.csv"));
    // Set before the click, because the form keeps the folder of the last saved file under this
    // key.
    SetInidate("FILE/PROGRESSSELECTDIR", tmp.path());
    // Supplies the answer of the next file dialog, so no real one has to be operated.
    UiSeam::setNextFileName(path);
    form->ui->pushButton_saveFile->click();
    QCOMPARE(UiSeam::fileDialogCaptions(), QStringList { QStringLiteral("保存文件") });
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 byte order mark and ends its lines with CR LF. A field with a
    // comma is quoted, "=1+2" gets a leading apostrophe so a spreadsheet takes it as text, and the
    // line break inside a remark is removed.
    const QByteArray expected = QByteArray("\xEF\xBB\xBF")
        + QStringLiteral("扎号,套序,数量,尺码,颜色,损耗,打印,作业员,床号批次,日期,备注\r\n"
                         "1,1,10,M,白,0,未打印,'=1+2,,,\"前幅,后幅\"\r\n"
                         "2,1,12,L,黑,0,未打印,,B7,,第一行第二行\r\n")
              .toUtf8();
    QCOMPARE(file.readAll(), expected);
    // The table shows what it showed before.
    QCOMPARE(form->ui->tableWidget->item(1, cutForm::COL_DES)->text(), QStringLiteral("第一行\n第二行"));
    QCOMPARE(GetInidate("FILE/PROGRESSSELECTDIR"), tmp.path());
}

void TestCutFormTools::csvProposedName_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("orderid");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "卫衣A"
                           << "NO-7"
                           << "0"
                           << "卫衣A_NO-7_床号0_裁床数据.csv";
    // Slashes and backslashes become underscores, and so does a leading dot: "../../etc" turns
    // into "_._.._etc". The name then has no folder part left in it.
    QTest::newRow("folders") << "../../etc"
                             << "a/b"
                             << "1\\2"
                             << "_._.._etc_a_b_床号1_2_裁床数据.csv";
    // Each reserved character, and the tab, is replaced by one underscore without merging
    // neighbours: "a:b*c?" gives "a_b_c_" and the order number gives "_x___". The joining
    // underscores come on top, hence the long runs.
    QTest::newRow("reserved") << "a:b*c?"
                              << "<x>|\""
                              << "\t"
                              << "a_b_c___x____床号__裁床数据.csv";
}

void TestCutFormTools::csvProposedName()
{
    QFETCH(QString, style);
    QFETCH(QString, orderid);
    QFETCH(QString, batch);
    QFETCH(QString, name);
    QCOMPARE(cutSheetFileName(style, orderid, batch), name);
}

void TestCutFormTools::csvEmptyTableAndCancel()
{
    {
        // An empty table is refused before a file name is asked for.
        auto form = openForm(QJsonArray());
        form->ui->pushButton_saveFile->click();
        QCOMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/请先录入扎数据后再保存") });
        QVERIFY(UiSeam::fileDialogCaptions().isEmpty());
    }
    // The box of the first part is still on record and would spoil the check for no boxes below.
    UiSeam::clearRecords();
    auto form = openForm(sameBundles(2));
    SetInidate("FILE/PROGRESSSELECTDIR", QStringLiteral("/kept"));
    // An empty file name is what a cancelled dialog returns. The remembered folder then stays and
    // no box comes up.
    UiSeam::setNextFileName(QString());
    form->ui->pushButton_saveFile->click();
    QCOMPARE(UiSeam::fileDialogCaptions().size(), 1);
    QCOMPARE(GetInidate("FILE/PROGRESSSELECTDIR"), QStringLiteral("/kept"));
    QVERIFY(boxTexts().isEmpty());

    // A folder that cannot be written: the warning, and the folder remembered.
    UiSeam::setNextFileName(QStringLiteral("/proc/no-such-dir/x.csv"));
    // The folder is stored once a name has been chosen, even though opening the file fails
    // afterwards.
    form->ui->pushButton_saveFile->click();
    QCOMPARE(boxTexts(), QStringList { QStringLiteral("警告/文件打开失败！") });
    QCOMPARE(GetInidate("FILE/PROGRESSSELECTDIR"), QStringLiteral("/proc/no-such-dir"));
}

// ---------------------------------------------------------------- consumables

void TestCutFormTools::consumablesLink()
{
    auto form = openForm(sameBundles(1));
    QVERIFY(form->ui->pushButton_buySupplies->isEnabled());
    QString factory;
    // Set up before the click, which blocks while the dialog is open. The first function accepts
    // whichever dialog comes next, the second works it and closes it.
    ModalAnswerer::onNext([](QWidget *) { return true; },
        [&](QWidget *dialog) {
            factory = dialog->findChild<QLabel *>("factoryLabel")->text();
            // The button is found by its caption, so a changed caption shows up below as a missing
            // opened address.
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("官网购买"))
                    b->click();
            dialog->close();
        });
    form->ui->pushButton_buySupplies->click();
    QCOMPARE(factory, QStringLiteral("当前工厂：陈氏制衣"));
    QCOMPARE(UiSeam::openedUrls().size(), 1);
    const QUrlQuery query(UiSeam::openedUrls().at(0));
    // The login's phone number goes out under both names. The session password set at login must
    // appear nowhere in the address.
    QCOMPARE(query.queryItemValue("phone"), QStringLiteral("13800000001"));
    QCOMPARE(query.queryItemValue("wxphone"), QStringLiteral("13800000001"));
    QVERIFY(!query.hasQueryItem("password_md5"));
    QVERIFY(!UiSeam::openedUrls().at(0).toString().contains("session-token"));
    // The address is built from the login data at hand; neither the dialog nor the button sends a
    // request to the service.
    QCOMPARE(server.requests().size(), 0);
}

// ---------------------------------------------------------------- order detail

namespace {

QJsonArray orderTable(bool withTotalRow)
{
    // Numbers and texts are mixed on purpose, as both have to count. The first row holds the
    // sizes, the first column the colours and the last column the row sums, 30 and 10.
    QJsonArray t { QJsonArray { "颜色/尺码", "S", "M", "合计" }, QJsonArray { "白", 10, "20", 30 },
        QJsonArray { "黑", "5", 5, 10 } };
    if (withTotalRow)
        t.append(QJsonArray { "合计", 15, 25, 40 });
    return t;
}

// 白 S over-cut, 白 M short, 黑 never cut; XL is not ordered.
QJsonArray cutTable()
{
    return { QJsonArray { "", "S", "M", "XL", "合计" }, QJsonArray { "白", 12, "8", 3, 23 },
        QJsonArray { "合计", 12, 8, 3, 23 } };
}

bool isOrderDetailDialog(QWidget *w)
{
    return w->objectName() == QLatin1String("orderDetailDialog");
}

// Gives a cell without an item its own mark, which keeps it apart from an item whose text is
// empty.
QStringList rowTexts(const QTableWidget *t, int row)
{
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c)
        out << (t->item(row, c) ? t->item(row, c)->text() : QStringLiteral("<none>"));
    return out;
}

} // namespace

void TestCutFormTools::orderDetailFigures_data()
{
    QTest::addColumn<QJsonArray>("order");
    QTest::addColumn<QJsonArray>("cut");
    QTest::addColumn<qint64>("orderTotal");
    QTest::addColumn<qint64>("cutTotal");
    QTest::addColumn<qint64>("uncutTotal");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QJsonArray>("uncut");

    // What is left is taken cell by cell and stops at 0: 白 S is 10 - 12, so 0, and 白 M is 20 - 8 =
    // 12. With 5 and 5 for 黑 that makes 22, not 40 - 20, because an over-cut cell does not make up
    // for a short one.
    const QJsonArray uncut { QJsonArray { "颜色/尺码", "S", "M", "合计" }, QJsonArray { "白", 0, 12, 12 },
        QJsonArray { "黑", 5, 5, 10 }, QJsonArray { "合计", 5, 17, 22 } };
    // Only ordered sizes count as cut: 12 + 8 = 20, without the 3 in XL. Progress is 20 × 100 / 40
    // = 50.
    QTest::newRow("with 合计 row") << orderTable(true) << cutTable() << qint64(40) << qint64(20) << qint64(22) << 50
                                   << uncut;
    // Without a total row the order is summed from its cells, 10 + 20 + 5 + 5 = 40, and the
    // expected result is the same.
    QJsonArray odd = orderTable(false);
    odd.replace(1, QJsonArray { "白", 10, "20", 999 }); // the row's own total is not used
    QTest::newRow("sum without 合计 row") << odd << cutTable() << qint64(40) << qint64(20) << qint64(22) << 50 << uncut;
    // With nothing cut, the whole order is left over, and quantities sent as text come out as
    // numbers.
    QTest::newRow("no cut data") << orderTable(true) << QJsonArray() << qint64(40) << qint64(0) << qint64(40) << 0
                                 << QJsonArray { QJsonArray { "颜色/尺码", "S", "M", "合计" },
                                        QJsonArray { "白", 10, 20, 30 }, QJsonArray { "黑", 5, 5, 10 },
                                        QJsonArray { "合计", 15, 25, 40 } };
    // cut x 100 is past 32 bits here; progress stops at 100.
    const QJsonArray bigOrder { QJsonArray { "", "M", "合计" }, QJsonArray { "白", "30000000", 30000000 } };
    // 45,000,000 × 100 is 4,500,000,000, above the 32-bit limit of 2,147,483,647. The quotient
    // would be 150, which is held at 100.
    const QJsonArray bigCut { QJsonArray { "", "M" }, QJsonArray { "白", 45000000 } };
    QTest::newRow("over-cut in 64 bits") << bigOrder << bigCut << qint64(30000000) << qint64(45000000) << qint64(0)
                                         << 100
                                         << QJsonArray { QJsonArray { "", "M", "合计" }, QJsonArray { "白", 0, 0 },
                                                QJsonArray { "合计", 0, 0 } };
    // An order total of 0 cannot be divided by, so progress is 0 even though pieces were cut.
    const QJsonArray zero { QJsonArray { "", "M", "合计" }, QJsonArray { "白", 0, 0 } };
    QTest::newRow("nothing ordered") << zero << bigCut << qint64(0) << qint64(45000000) << qint64(0) << 0
                                     << QJsonArray { QJsonArray { "", "M", "合计" }, QJsonArray { "白", 0, 0 },
                                            QJsonArray { "合计", 0, 0 } };
}

void TestCutFormTools::orderDetailFigures()
{
    QFETCH(QJsonArray, order);
    QFETCH(QJsonArray, cut);
    QFETCH(QJsonArray, uncut);
    // The first row holds the sizes, so a cut table needs at least two rows to contain data.
    const bool hasCut = cut.size() >= 2;
    const OrderDetailTotals t = orderDetailTotals(order, hasCut, cut);
    QTEST(t.orderTotal, "orderTotal");
    QTEST(t.cutTotal, "cutTotal");
    QTEST(t.uncutTotal, "uncutTotal");
    QTEST(t.progress, "progress");
    QCOMPARE(buildUncutTable(order, hasCut, cut), uncut);
}

void TestCutFormTools::orderDetailView()
{
    // A cut quantity is found by colour and size. XL is found although it was not ordered; an
    // unknown colour or size gives 0.
    QCOMPARE(lookupCutQuantity(cutTable(), "白", "XL"), 3);
    QCOMPARE(lookupCutQuantity(cutTable(), "白", ""), 0); // the corner cell is no size
    QCOMPARE(lookupCutQuantity(cutTable(), "黑", "S"), 0);
    QCOMPARE(lookupCutQuantity(cutTable(), "白", "L"), 0);

    // The order tables travel in the statistics reply, which openForm() has waited for.
    auto form = openForm(sameBundles(2),
        { { "ordertabledata", orderTable(true) }, { "tabledatacut", cutTable() }, { "content", "S:1 M:2" } });
    QString title, summary;
    QStringList grid1[3];
    QStringList grid2[3];
    QColor white, whiteM, black;
    bool read = false;
    ModalAnswerer::onNext(isOrderDetailDialog, [&](QWidget *dialog) {
        title = dialog->windowTitle();
        auto *g1 = dialog->findChild<QTableWidget *>("tableWidget_orderDetail");
        auto *g2 = dialog->findChild<QTableWidget *>("tableWidget_uncut");
        // A missing table leaves read false, and the check after the dialog reports it.
        if (g1 && g2) {
            for (int r = 0; r < 3; ++r) {
                grid1[r] = rowTexts(g1, r);
                grid2[r] = rowTexts(g2, r);
            }
            // The size row becomes the table's header, so table row 0 is 白. The three cells are
            // over-cut, partly cut and not cut at all.
            white = g1->item(0, 1)->foreground().color();
            whiteM = g1->item(0, 2)->foreground().color();
            black = g1->item(1, 1)->foreground().color();
            read = true;
        }
        summary = dialog->findChild<QLabel *>("label_summary")->text();
        dialog->findChild<QPushButton *>("SmallBlackButton")->click();
    });
    form->ui->pushButton_orderDetail->click();
    QVERIFY2(boxTexts().isEmpty(), qPrintable(boxTexts().join(QLatin1Char('\n'))));
    QCOMPARE(title, QStringLiteral("客户下单 / 裁床 对比明细"));
    QVERIFY(read);
    // Cells read cut/ordered. The row sum is 20/30 because the XL pieces stay out, and the total
    // row shows the ordered figures alone.
    QCOMPARE(grid1[0], (QStringList { "白", "12/10", "8/20", "20/30" }));
    QCOMPARE(grid1[1], (QStringList { "黑", "0/5", "0/5", "0/10" }));
    QCOMPARE(grid1[2], (QStringList { "合计", "15", "25", "40" }));
    QCOMPARE(white, QColor("#07C160"));
    QCOMPARE(whiteM, QColor("#FA9D3B"));
    QCOMPARE(black, QColor("#FA5151"));
    QCOMPARE(grid2[0], (QStringList { "白", "0", "12", "12" }));
    QCOMPARE(grid2[2], (QStringList { "合计", "5", "17", "22" }));
    QVERIFY2(summary.startsWith(QStringLiteral("下单总数：<b>40</b>  |  裁床总数：<b>20</b>  |  未裁总数：<b "
                                               "style='color:#FA9D3B;'>22</b>  |  裁床进度：<b>50%</b>")),
        qPrintable(summary));
    // The dialog works from the statistics already loaded and asks the service for nothing.
    QCOMPARE(server.requests().size(), 0);
}

void TestCutFormTools::orderDetailWithoutCutsOrDetail()
{
    {
        auto form = openForm(sameBundles(2), { { "ordertabledata", orderTable(false) }, { "content", "S:1 M:2" } });
        bool shown = false;
        // Starts as true, so the check for a missing second table cannot pass without the dialog
        // having been read.
        bool second = true;
        QString summary;
        QStringList row;
        ModalAnswerer::onNext(isOrderDetailDialog, [&](QWidget *dialog) {
            shown = true;
            second = dialog->findChild<QTableWidget *>("tableWidget_uncut") != nullptr;
            if (auto *grid = dialog->findChild<QTableWidget *>("tableWidget_orderDetail"))
                row = rowTexts(grid, 0);
            summary = dialog->findChild<QLabel *>("label_summary")->text();
            dialog->close();
        });
        form->ui->pushButton_orderDetail->click();
        QVERIFY2(shown, qPrintable(boxTexts().join(QLatin1Char('\n'))));
        QVERIFY(!second);
        // Without cut data the cells show the ordered quantity alone, the table of uncut pieces is
        // left out, and the summary gives the ratio text instead of the progress.
        QCOMPARE(row, (QStringList { "白", "10", "20", "30" }));
        QVERIFY2(summary.startsWith(QStringLiteral("下单总数：<b>40</b>  |  比例：<b>S:1 M:2</b>  |  暂无裁床数据")),
            qPrintable(summary));
    }
    // Statistics without an order table lead to a box; no detail dialog opens, so none has to be
    // answered.
    auto form = openForm(sameBundles(2));
    form->ui->pushButton_orderDetail->click();
    QCOMPARE(
        boxTexts(), QStringList { QStringLiteral("暂无下单明细/该订单尚未录入客户下单明细，请在订单编辑页面添加。") });
}

TESS_TEST_MAIN(TestCutFormTools)
#include "tst_cutformtools.moc"
