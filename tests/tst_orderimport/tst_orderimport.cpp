// The batch order import: the template it writes, the workbook read into the
// table, the checks before sending and the one request, driven through the
// real dialog against the loopback test server.

#include "base/settings.h"
#include "common/stepguidewidget.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/workbook.h"
#include "fixtures.h"
#include "heldtimeout.h"
#include "net/service.h"
#include "orders/orderimporter.h"
#include "standinprocess.h"
#include "stepguidewalk.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <unzip.h>

namespace {

// The one endpoint whose requests the loopback cases script and count. A count of 0 for it is how
// a case shows that nothing was sent.
const QString kImport = QStringLiteral("/admin/batchimportorders");

// Finds a button by its exact visible caption, at any depth below the widget. The first match
// wins, and a caption that is not found gives nullptr, which the callers hand on unchecked to the
// click. A changed caption therefore has to be changed in these cases too.
QPushButton *button(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Flattens the recorded message boxes to "title/text" so that a case can compare title, text,
// number and order in one go. A box without a title gives its bare text, as with "网络超时" in the
// time-out case. An empty kind takes the boxes of every kind.
QStringList boxTexts(const QString &kind = QString())
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : kind.isEmpty() ? UiSeam::boxes() : UiSeam::boxesOfKind(kind))
        out << (b.title.isEmpty() ? b.text : b.title + QLatin1Char('/') + b.text);
    return out;
}

// Reads one part of the xlsx file, which is a zip archive, as raw bytes, so that merges, widths,
// fonts and fills can be checked in the XML itself. A file that cannot be opened or a part that is
// not there gives an empty array. A check that something is absent would pass on that, so it needs
// a positive check on the same part beside it.
QByteArray zipPart(const QString &path, const char *name)
{
    unzFile uf = unzOpen64(QFile::encodeName(path).constData());
    if (!uf)
        return {};
    QByteArray out;
    // The last argument 1 makes the name lookup case-sensitive.
    if (unzLocateFile(uf, name, 1) == UNZ_OK && unzOpenCurrentFile(uf) == UNZ_OK) {
        char buf[8192];
        int n;
        // The read returns 0 at the end of the part and a negative code on an error. Both end the
        // loop, and what was read up to then is kept.
        while ((n = unzReadCurrentFile(uf, buf, sizeof buf)) > 0)
            out.append(buf, n);
        unzCloseCurrentFile(uf);
    }
    unzClose(uf);
    return out;
}

// An order workbook as a spreadsheet program leaves it: the template's title
// and column titles, then the given cells from row 4 (column → value).
QString writeOrders(const QString &path, const QList<QMap<int, QVariant>> &rows)
{
    Workbook book;
    // The blanks around the title are on purpose: imports of these files must succeed, so the
    // template check has to tolerate a padded title.
    book.write(1, 1, QStringLiteral(" 订单导入模板 "));
    // The titles are counted from 0 and the workbook's columns from 1, hence c + 1.
    for (int c = 0; c < 7; ++c)
        book.write(3, c + 1, OrderImportTemplate::columnTitles().at(c));
    int r = 4;
    for (const auto &row : rows) {
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            // An invalid value leaves the cell out of the file altogether, which is not the same
            // as writing an empty text. The empty quantity case relies on it.
            if (it.value().isValid())
                book.write(r, it.key(), it.value());
        }
        // Advances for a row without cells as well, so the position in the list decides the sheet
        // row: the third entry lands in row 6 whatever the second one holds.
        ++r;
    }
    // The path doubles as the success flag. Callers check that it is not empty before they import
    // the file, so a failed save is not mistaken for a failed import.
    return book.saveAs(path) ? path : QString();
}

// One complete order that passes the checks before sending, keyed by sheet column from 1. Cases
// vary the style to tell rows apart, and the quantity to break them. The table's own columns count
// from 0, so the style is key 2 here and column 1 there.
QMap<int, QVariant> order(const QString &style, const QVariant &num = QStringLiteral("100"))
{
    return { { 1, QStringLiteral("C-1") }, { 2, style }, { 3, num }, { 4, QStringLiteral("S:1") },
        { 5, QStringLiteral("2024-05-01") }, { 6, QStringLiteral("客户") }, { 7, QStringLiteral("款号") } };
}

// Counts the paint events of the object it is installed on. It returns false so that each event
// still reaches its widget and the painting goes on as usual. On a table it belongs on the
// viewport, because that is where the cells are painted.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// The cases share one loopback server, one logged-in user, one main window and one temporary
// folder. init() puts the server, the recorded boxes and the settings back before each case, but
// files stay in the folder. A case therefore writes the workbooks it needs itself, and several
// reuse names such as one.xlsx. Each case opens its own dialog and drives it by button captions
// and object names.
class TestOrderImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void templateLayout();
    void exportedTemplateImportsAsOneOrderAndAsksFirst();
    void deadlineCells_data();
    void deadlineCells();
    void deadlineFromTheFile();
    void badRowsStopTheSubmission_data();
    void badRowsStopTheSubmission();
    void sendsTrimmedCellsWithTheCaller();
    void importStopsAtBlankColumnA();
    void emptyImport();
    void foreignFilesLeaveTheTable();
    void editingAddingDeleting();
    void refusalsKeepTheTable_data();
    void refusalsKeepTheTable();
    void doubleClickSendsOneRequest();
    void retryAfterTimeOutStaysBusy();
    void oneRepaintPerFill();
    void stepGuide();
    void filledTemplateBecomesOrdersOnTheStandin();

private:
    std::unique_ptr<OrderImporter> open();
    // Found by object name, so the dialog must keep the names tableWidget, label_status and
    // label_count. The two label helpers below use the result without a null check.
    QTableWidget *table(QWidget *d) { return d->findChild<QTableWidget *>("tableWidget"); }
    QString status(QWidget *d) { return d->findChild<QLabel *>("label_status")->text(); }
    QString count(QWidget *d) { return d->findChild<QLabel *>("label_count")->text(); }
    QString path(const QString &name) { return dir.filePath(name); }

    TestServer server;
    // UserStore is given a bare pointer to this window, so the fixture owns it and keeps it for
    // the whole run.
    std::unique_ptr<QWidget> mainWindow;
    QTemporaryDir dir;
};

void TestOrderImport::initTestCase()
{
    // Has to come before a dialog is opened, so that its requests go to the loopback server.
    serviceBaseUrl = server.baseUrl();
    // These values come back in sendsTrimmedCellsWithTheCaller(), which expects the id, name and
    // both belong fields inside each order sent.
    Fixtures::logInAs({ { "_id", "u-1" }, { "name", "王跟单" }, { "password", "session-token" }, { "belong_id", "f-1" },
        { "belong_name", "一号厂" } });
    mainWindow = std::make_unique<QWidget>();
    UserStore::setMainWindow(mainWindow.get());
    QVERIFY(dir.isValid());
}

void TestOrderImport::init()
{
    server.clear();
    UiSeam::clearRecords();
    // Keeps the step guide from opening over the dialog in the other cases. stepGuide() blanks
    // this value again to get it.
    SetInidate("orderImporter/stepGuide", "false");
    // Both folders start blank, so a case can tell a folder that was stored from one left alone
    // after a cancelled file dialog.
    SetInidate("ExportDir", QString());
    SetInidate("ImportDir", QString());
    // As long as a hold: an immediate reply may take seconds on a busy
    // machine, and a time-out comes only where a case asks for one.
    Service::setTestLimits(120000, 0);
}

void TestOrderImport::cleanup()
{
    // Waits until the server has nothing left in hand, so that a late answer cannot run into the
    // next case, which clears the server's records.
    QTRY_VERIFY(server.idle());
    // The main window must be usable again after each case, whichever way its request ended.
    QTRY_VERIFY(mainWindow->isEnabled());
}

// Shows the dialog without running a modal loop, so control returns to the case at once. The
// caller owns the dialog, which is why its result and labels can still be read after it has
// closed.
std::unique_ptr<OrderImporter> TestOrderImport::open()
{
    auto d = std::make_unique<OrderImporter>();
    d->show();
    return d;
}

void TestOrderImport::templateLayout()
{
    auto d = open();
    QCOMPARE(d->windowTitle(), QStringLiteral("订单批量导入"));
    QCOMPARE(d->size(), QSize(1334, 756));
    QVERIFY(!(d->windowFlags() & Qt::WindowContextHelpButtonHint));

    // A name typed without the extension (in capitals elsewhere) gets it.
    QDir(dir.path()).mkdir("out");
    // Prepares the answer of the next file dialog. It has to be set before the click that opens
    // the dialog.
    UiSeam::setNextFileName(path("out/模板"));
    QTest::mouseClick(button(d.get(), "导出模板"), Qt::LeftButton);
    const QString file = path("out/模板.xlsx");
    QCOMPARE(boxTexts(), QStringList { "导出成功/模板已成功导出到:\n" + QDir::toNativeSeparators(file) });
    // The folder of the chosen file is stored, without the file name.
    QCOMPARE(GetInidate("ExportDir"), path("out"));
    QVERIFY(UiSeam::fileDialogCaptions().contains("保存Excel模板"));

    Workbook book;
    QVERIFY2(book.load(file), qPrintable(book.errorString()));
    QCOMPARE(book.sheetNames(), QStringList { Workbook::defaultSheetName() });
    QCOMPARE(book.text(1, 1), QStringLiteral("订单导入模板"));
    QCOMPARE(book.text(2, 1), QStringLiteral("请在下方表格中填写订单信息，从第4行开始填写数据"));
    QStringList titles, sample;
    for (int c = 1; c <= 7; ++c) {
        titles << book.text(3, c);
        sample << book.text(4, c);
        // If the quantity were written as a number, its text would still read "100". Only the cell
        // type shows the difference.
        QCOMPARE(book.read(4, c).type(), QVariant::String); // every value a text cell, the quantity too
    }
    QCOMPARE(titles, QStringList({ "款式分类", "款式", "数量", "码数比例", "货期", "客户名称", "客户款式" }));
    QCOMPARE(sample,
        QStringList({ "S22410248856635108", "21363187-3", "100", "S:20,M:30,L:30,XL:20", "2023-12-31", "示例客户",
            "客户款号-A001" }));
    // Row 4 and column 7 are the last ones used, so the template holds one sample order and
    // nothing beside or below it.
    QCOMPARE(book.lastRow(), 4);
    QCOMPARE(book.lastColumn(), 7);

    // The layout is checked in the stored XML, since the cell texts read above say nothing about
    // merges, widths or styles.
    const QByteArray sheet = zipPart(file, "xl/worksheets/sheet1.xml");
    QVERIFY(sheet.contains("<mergeCell ref=\"A1:G1\"/>"));
    QVERIFY(sheet.contains("<mergeCell ref=\"A2:G2\"/>"));
    // The closing quote is left out so that further decimals of the stored width do not matter.
    QVERIFY(sheet.contains("width=\"15.7"));
    QVERIFY(sheet.contains("min=\"1\"") && sheet.contains("max=\"7\""));
    // Together with the line above, this shows that the column settings end at the seventh column.
    // It would hold for an empty part too, so it counts only after the positive checks.
    QVERIFY(!sheet.contains("max=\"8\""));
    const QByteArray styles = zipPart(file, "xl/styles.xml");
    QVERIFY(styles.contains("<sz val=\"14\"/>"));
    QVERIFY(styles.contains("FFDCDCDC"));
    QVERIFY(styles.contains("style=\"thin\""));

    // Cancelled: nothing written, the folder stays.
    UiSeam::clearRecords();
    SetInidate("ExportDir", QString());
    // An empty file name stands for a cancelled dialog.
    UiSeam::setNextFileName(QString());
    QTest::mouseClick(button(d.get(), "导出模板"), Qt::LeftButton);
    QVERIFY(boxTexts().isEmpty());
    QCOMPARE(GetInidate("ExportDir"), QString());

    // A folder that cannot be written.
    UiSeam::setNextFileName(path("missing/模板.XLSX"));
    QTest::mouseClick(button(d.get(), "导出模板"), Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList { "导出失败/无法保存文件，请检查文件路径和权限" });
    QVERIFY(!QFile::exists(path("missing/模板.XLSX")));
}

// Takes the template through the whole round trip: exported, imported unchanged, declined once and
// then sent. The sample row counts as an ordinary order, so an untouched template can be submitted
// after the question.
void TestOrderImport::exportedTemplateImportsAsOneOrderAndAsksFirst()
{
    auto d = open();
    UiSeam::setNextFileName(path("t.xlsx"));
    QTest::mouseClick(button(d.get(), "导出模板"), Qt::LeftButton);
    // Drops the record of the export, so that the file dialog captions checked below come from the
    // import.
    UiSeam::clearRecords();

    UiSeam::setNextFileName(path("t.xlsx"));
    QTest::mouseClick(button(d.get(), "导入Excel"), Qt::LeftButton);
    QCOMPARE(GetInidate("ImportDir"), dir.path());
    QVERIFY(UiSeam::fileDialogCaptions().contains("选择Excel文件"));
    QTableWidget *t = table(d.get());
    QCOMPARE(t->rowCount(), 1);
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("S22410248856635108"));
    QCOMPARE(t->item(0, 4)->text(), QStringLiteral("2023-12-31"));
    QCOMPARE(t->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(count(d.get()), QStringLiteral("订单数量: 1"));
    QCOMPARE(status(d.get()), QStringLiteral("已导入 1 条订单数据，请检查并提交"));
    // Filling the table sets its cells, but that must not count as an edit by the user. The
    // question before sending depends on this flag.
    QVERIFY(!d->isModified());

    // Unchanged since the import: asked first; "取消" sends nothing.
    UiSeam::setNextAnswer(false);
    QTest::mouseClick(button(d.get(), "提交保存"), Qt::LeftButton);
    QCOMPARE(boxTexts("question"), QStringList { "确认提交/导入后数据未修改，是否继续提交保存？" });
    QCOMPARE(server.count(kImport), 0);

    // The answer is scripted before the click that sends the request.
    server.scriptJson("POST", kImport, TestServer::ok(QJsonArray()));
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    QTest::mouseClick(button(d.get(), "提交保存"), Qt::LeftButton);
    QTRY_COMPARE(server.count(kImport), 1);
    QTRY_VERIFY(!d->isVisible()); // a success closes the dialog
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(boxTexts("information"), QStringList { "提交成功/订单数据已成功提交" });
    // The dialog is hidden by now but still alive in d, so its label can be read.
    QCOMPARE(status(d.get()), QStringLiteral("订单数据已成功提交"));
    const QJsonArray orders = server.requests(kImport).first().json().value("orders").toArray();
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.first().toObject().value("customerstyle").toString(), QStringLiteral("客户款号-A001"));
}

// Shows what becomes of a deadline cell by its type. Numbers from 2 up to the last day are day
// numbers, other numbers stay as their digits, texts stay as typed, and dates lose their time.
void TestOrderImport::deadlineCells_data()
{
    QTest::addColumn<QVariant>("cell");
    QTest::addColumn<QString>("text");
    QTest::newRow("day number") << QVariant(45291.0) << "2023-12-31";
    // The fraction is the time of day, here 18:00. It is dropped and must not round up to the next
    // day.
    QTest::newRow("day number with a time") << QVariant(45291.75) << "2023-12-31";
    QTest::newRow("one stays a number") << QVariant(1.0) << "1";
    // Day numbers count from 1899-12-30, so 2 gives 1900-01-01 and 45291 gives 2023-12-31.
    QTest::newRow("two is the first day") << QVariant(2.0) << "1900-01-01";
    QTest::newRow("below one") << QVariant(0.5) << "0.5";
    // One more than 2958465, the number of 9999-12-31, so there is no four-digit year for it and
    // the digits stay.
    QTest::newRow("past the last day") << QVariant(2958466.0) << "2958466";
    QTest::newRow("slashes kept") << QVariant(QStringLiteral("2024/05/01")) << "2024/05/01";
    // The blanks survive here. Trimming happens when the orders are sent.
    QTest::newRow("words kept") << QVariant(QStringLiteral(" 月底 ")) << " 月底 ";
    QTest::newRow("date cell") << QVariant(QDate(2024, 2, 29)) << "2024-02-29";
    QTest::newRow("date-time cell") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59))) << "2024-02-29";
    QTest::newRow("absent") << QVariant() << "";
}

// Calls the conversion directly, without a file or a dialog. deadlineFromTheFile() covers the way
// through a saved workbook.
void TestOrderImport::deadlineCells()
{
    QFETCH(QVariant, cell);
    QFETCH(QString, text);
    QCOMPARE(OrderImportTemplate::deadlineText(cell), text);
}

void TestOrderImport::deadlineFromTheFile()
{
    // Numbers as a spreadsheet stores them, one of them shown as a date.
    Workbook book;
    book.write(1, 1, QStringLiteral("订单导入模板"));
    for (int c = 0; c < 7; ++c)
        book.write(3, c + 1, OrderImportTemplate::columnTitles().at(c));
    Workbook::Format date;
    date.numberFormat = QStringLiteral("yyyy/m/d");
    // The same kinds of value as in the table above, but saved and loaded again, so that the type
    // the reader gives back is part of the check.
    const QVariantList cells { 45291, 1, 2, QStringLiteral("2024/05/01"), 45413 };
    for (int i = 0; i < cells.size(); ++i) {
        book.write(4 + i, 1, QStringLiteral("C"));
        book.write(4 + i, 2, QStringLiteral("S"));
        book.write(4 + i, 3, 100); // a number cell in 数量 reads as its digits
        // The last cell alone carries a date format. 45291 in the first row has none and must
        // still come out as 2023-12-31, while 45413 with the format gives 2024-05-01.
        book.write(4 + i, 5, cells.at(i), i == 4 ? date : Workbook::Format());
    }
    QVERIFY(book.saveAs(path("dates.xlsx")));

    auto d = open();
    QVERIFY(d->importFile(path("dates.xlsx")));
    QStringList got;
    for (int r = 0; r < table(d.get())->rowCount(); ++r)
        got << table(d.get())->item(r, 4)->text();
    QCOMPARE(got, QStringList({ "2023-12-31", "1", "1900-01-01", "2024/05/01", "2024-05-01" }));
    QCOMPARE(table(d.get())->item(0, 2)->text(), QStringLiteral("100"));
}

// A quantity may be empty or one to nine plain digits once the blanks around it are gone. Signs,
// decimals, inner blanks, other numerals and full-width digits are refused.
void TestOrderImport::badRowsStopTheSubmission_data()
{
    QTest::addColumn<QVariant>("style");
    QTest::addColumn<QVariant>("num");
    QTest::addColumn<QString>("message"); // empty: sent
    // The table column, from 0, that must be current after the refusal: 1 for the style, 2 for the
    // quantity. Rows that are sent give -1, which is not looked at.
    QTest::addColumn<int>("column");
    const QString num = QStringLiteral("验证失败/第 2 行的数量必须是数字");
    QTest::newRow("decimal") << QVariant("裤") << QVariant("100.5") << num << 2;
    QTest::newRow("Chinese numerals") << QVariant("裤") << QVariant("一百") << num << 2;
    QTest::newRow("negative") << QVariant("裤") << QVariant("-5") << num << 2;
    QTest::newRow("plus sign") << QVariant("裤") << QVariant("+5") << num << 2;
    QTest::newRow("ten digits") << QVariant("裤") << QVariant("1234567890") << num << 2;
    QTest::newRow("full-width digits") << QVariant("裤") << QVariant("１００") << num << 2;
    QTest::newRow("inner blank") << QVariant("裤") << QVariant("1 00") << num << 2;
    // Both cells are wrong here. The expected message shows that the style is checked before the
    // quantity.
    QTest::newRow("style of blanks") << QVariant("   ") << QVariant("-5") << "验证失败/第 2 行的款式不能为空" << 1;
    // The longest quantity accepted. The ten digits above are one too many.
    QTest::newRow("nine digits") << QVariant("裤") << QVariant("123456789") << QString() << -1;
    QTest::newRow("padded") << QVariant("裤") << QVariant(" 7 ") << QString() << -1;
    QTest::newRow("empty quantity") << QVariant("裤") << QVariant() << QString() << -1;
}

void TestOrderImport::badRowsStopTheSubmission()
{
    QFETCH(QVariant, style);
    QFETCH(QVariant, num);
    QFETCH(QString, message);
    QFETCH(int, column);
    // A good order comes first, so the bad one is second. The message counts from 1 and says 2,
    // and the table counts from 0 and must select 1.
    QVERIFY(!writeOrders(path("bad.xlsx"), { order("衬衫"), order(style.toString(), num) }).isEmpty());
    auto d = open();
    QVERIFY(d->importFile(path("bad.xlsx")));
    // Scripted for the refused rows as well, so a request that slips through is answered normally
    // and shows up in the count.
    server.scriptJson("POST", kImport, TestServer::ok(QJsonArray()));
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    QTest::mouseClick(button(d.get(), "提交保存"), Qt::LeftButton);
    if (message.isEmpty()) {
        QTRY_COMPARE(server.count(kImport), 1);
        const QJsonObject sent = server.requests(kImport).first().json().value("orders").toArray().at(1).toObject();
        // The quantity travels as a JSON string, not as a number, and trimmed: " 7 " arrives as
        // "7".
        QCOMPARE(sent.value("num").toString(), num.toString().trimmed()); // an empty 数量 goes as ""
        QVERIFY(sent.value("num").isString());
        return;
    }
    // The list covers boxes of every kind, so the question about unchanged data must not have been
    // asked either. The checks come before it.
    QCOMPARE(boxTexts(), QStringList { message });
    QCOMPARE(table(d.get())->currentRow(), 1);
    QCOMPARE(table(d.get())->currentColumn(), column);
    QCOMPARE(server.count(kImport), 0);
}

void TestOrderImport::sendsTrimmedCellsWithTheCaller()
{
    // Each cell has blanks around it, and the style ends in a tab, so trimming has to cover more
    // than the space character.
    QMap<int, QVariant> padded { { 1, "  C-9 " }, { 2, " 夹克\t" }, { 3, " 30" }, { 4, " S:1,M:2 " },
        { 5, " 2024-06-01 " }, { 6, " 老王 " }, { 7, "  K-1" } };
    QVERIFY(!writeOrders(path("padded.xlsx"), { padded, order("裙") }).isEmpty());
    auto d = open();
    QVERIFY(d->importFile(path("padded.xlsx")));
    QCOMPARE(table(d.get())->item(0, 1)->text(), QStringLiteral(" 夹克\t")); // the table keeps what was read
    server.scriptJson("POST", kImport, TestServer::ok(QJsonArray()));
    UiSeam::setNextAnswer(true);
    QTest::mouseClick(button(d.get(), "提交保存"), Qt::LeftButton);
    QTRY_COMPARE(server.count(kImport), 1);
    const QJsonObject body = server.requests(kImport).first().json();
    // The factory id stands once beside the list and again inside each order.
    QCOMPARE(body.value("belong_id").toString(), QStringLiteral("f-1"));
    const QJsonArray orders = body.value("orders").toArray();
    QCOMPARE(orders.size(), 2);
    const QJsonObject expected { { "classid", "C-9" }, { "style", "夹克" }, { "num", "30" }, { "content", "S:1,M:2" },
        { "deadline", "2024-06-01" }, { "customer", "老王" }, { "customerstyle", "K-1" }, { "belong_id", "f-1" },
        { "belong_name", "一号厂" }, { "workid", "u-1" }, { "work", "王跟单" } };
    // Compares the whole object, so a field that is added, missing or renamed fails here.
    QCOMPARE(orders.at(0).toObject(), expected);
    QCOMPARE(orders.at(1).toObject().value("style").toString(), QStringLiteral("裙"));
}

// The first blank cell in column A ends the import. The gap row still holds its other six cells
// and a full order follows it, yet neither is read.
void TestOrderImport::importStopsAtBlankColumnA()
{
    auto gap = order("B");
    gap.remove(1);
    QVERIFY(!writeOrders(path("gap.xlsx"), { order("A"), gap, order("C") }).isEmpty());
    auto d = open();
    QVERIFY(d->importFile(path("gap.xlsx")));
    QCOMPARE(table(d.get())->rowCount(), 1);
    QCOMPARE(table(d.get())->item(0, 1)->text(), QStringLiteral("A"));
}

// A file with the right titles and no rows counts as a valid import of nothing. It clears the
// table and says so, unlike a foreign file, which leaves the table alone.
void TestOrderImport::emptyImport()
{
    QVERIFY(!writeOrders(path("empty.xlsx"), {}).isEmpty());
    auto d = open();
    // Rows from an earlier import go.
    QVERIFY(!writeOrders(path("one.xlsx"), { order("A") }).isEmpty());
    QVERIFY(d->importFile(path("one.xlsx")));
    UiSeam::clearRecords();
    UiSeam::setNextFileName(path("empty.xlsx"));
    QTest::mouseClick(button(d.get(), "导入Excel"), Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList { "导入提示/Excel文件中没有找到有效的订单数据，请检查文件" });
    QCOMPARE(status(d.get()), QStringLiteral("导入的Excel文件中没有订单数据"));
    QCOMPARE(table(d.get())->rowCount(), 0);
    QCOMPARE(count(d.get()), QStringLiteral("订单数量: 0"));

    UiSeam::clearRecords();
    // An empty table is refused by the checks, without the question and without a request.
    QTest::mouseClick(button(d.get(), "提交保存"), Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList { "验证失败/没有订单数据可提交" });
    QCOMPARE(server.count(kImport), 0);
}

// Tries two files that must be refused in different ways: a readable workbook with a wrong title,
// and a file that is no workbook at all. Two rows imported before show that the table and the
// status survive both.
void TestOrderImport::foreignFilesLeaveTheTable()
{
    QVERIFY(!writeOrders(path("good.xlsx"), { order("A"), order("B") }).isEmpty());
    Workbook other;
    other.write(1, 1, QStringLiteral("订单导入模板"));
    for (int c = 0; c < 7; ++c)
        other.write(3, c + 1, OrderImportTemplate::columnTitles().at(c));
    // Overwrites the sixth title, 客户名称, while the sheet's own title stays right. The column titles
    // are therefore compared one by one.
    other.write(3, 6, QStringLiteral("客户")); // one title changed
    QVERIFY(other.saveAs(path("other.xlsx")));
    // Plain text under an .xlsx name, so the refusal has to come from the content and not from the
    // extension.
    QFile text(path("orders.xlsx"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("款式分类,款式\r\nC,S\r\n");
    text.close();

    auto d = open();
    QVERIFY(d->importFile(path("good.xlsx")));
    const QString before = status(d.get());
    const QString notOurs = QStringLiteral(
        "导入订单失败/所选文件不是本系统导出的订单 Excel 模板。\n\n请按以下步骤操作：\n1. 先点击「导出模板」下载 Excel "
        "模板\n2. 在模板上修改并填充订单数据，保持格式不变\n3. 填写完成后保存 Excel 文件\n4. "
        "最后点击「导入Excel」，选择编辑好的模板文件");
    const QList<QPair<QString, QString>> cases { { path("other.xlsx"), notOurs },
        { path("orders.xlsx"), "导入失败/无法打开文件，请确认文件格式正确" } };
    for (const auto &c : cases) {
        UiSeam::clearRecords();
        QVERIFY(!d->importFile(c.first));
        QCOMPARE(boxTexts(), QStringList { c.second });
        QCOMPARE(table(d.get())->rowCount(), 2);
        QCOMPARE(status(d.get()), before);
    }
    // A cancelled file dialog changes nothing, not even the folder.
    UiSeam::clearRecords();
    UiSeam::setNextFileName(QString());
    QTest::mouseClick(button(d.get(), "导入Excel"), Qt::LeftButton);
    QVERIFY(boxTexts().isEmpty());
    // Still blank although a good file was imported above: that went through importFile()
    // directly, and the folder is stored on the way through the button.
    QCOMPARE(GetInidate("ImportDir"), QString());
}

// Follows the modified flag, the status and the row count through an edit, a deletion and an added
// row, then sends the result. The steps build on each other, so their order matters.
void TestOrderImport::editingAddingDeleting()
{
    QVERIFY(!writeOrders(path("two.xlsx"), { order("A"), order("B") }).isEmpty());
    auto d = open();
    QTableWidget *t = table(d.get());

    // No current row.
    UiSeam::clearRecords();
    QTest::mouseClick(button(d.get(), "删除行"), Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList { "提示/请先选择要删除的行" });

    QVERIFY(d->importFile(path("two.xlsx")));
    QVERIFY(!d->isModified());

    // Typed in place through the table's editor.
    t->setCurrentCell(1, 1);
    t->editItem(t->item(1, 1));
    // The open editor is a child of the table's viewport, which is how it can be found.
    auto *edit = t->viewport()->findChild<QLineEdit *>();
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("B"));
    edit->setText(QStringLiteral("B2"));
    // Stands in for the user finishing the cell: the first signal writes the editor's text to the
    // table, the second closes the editor.
    emit t->itemDelegate()->commitData(edit);
    emit t->itemDelegate()->closeEditor(edit);
    QCOMPARE(t->item(1, 1)->text(), QStringLiteral("B2"));
    QVERIFY(d->isModified());
    QCOMPARE(status(d.get()), QStringLiteral("数据已修改，请点击提交保存"));
    QVERIFY(d->findChild<QLabel *>("label_status")->styleSheet().isEmpty());

    // Deleting needs the question answered.
    t->setCurrentCell(0, 0);
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(false);
    QTest::mouseClick(button(d.get(), "删除行"), Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList { "确认删除/确定要删除选中的订单吗？" });
    QCOMPARE(t->rowCount(), 2);
    // The same row is still current after the refused deletion, so it need not be selected again.
    UiSeam::setNextAnswer(true);
    QTest::mouseClick(button(d.get(), "删除行"), Qt::LeftButton);
    QCOMPARE(t->rowCount(), 1);
    // The edited second order has moved up to row 0, so it was the first one that went.
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("B2"));
    QCOMPARE(count(d.get()), QStringLiteral("订单数量: 1"));
    QCOMPARE(status(d.get()), QStringLiteral("已删除订单，请点击提交保存"));

    QTest::mouseClick(button(d.get(), "添加行"), Qt::LeftButton);
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(count(d.get()), QStringLiteral("订单数量: 2"));
    // The added row must come with its items already made, because the text is set on one right
    // away.
    t->item(1, 1)->setText(QStringLiteral("新款"));

    // Changed: no question; the table as shown is sent.
    server.scriptJson("POST", kImport, TestServer::ok(QJsonArray()));
    UiSeam::clearRecords();
    QTest::mouseClick(button(d.get(), "提交保存"), Qt::LeftButton);
    QTRY_COMPARE(server.count(kImport), 1);
    QVERIFY(UiSeam::boxesOfKind("question").isEmpty());
    const QJsonArray orders = server.requests(kImport).first().json().value("orders").toArray();
    QCOMPARE(orders.size(), 2);
    QCOMPARE(orders.at(0).toObject().value("style").toString(), QStringLiteral("B2"));
    QCOMPARE(orders.at(1).toObject().value("style").toString(), QStringLiteral("新款"));
    // The added row has no 款式分类 and is sent all the same. A blank first column ends an import, but
    // it does not hold up a row typed into the table.
    QCOMPARE(orders.at(1).toObject().value("classid").toString(), QString());
}

// Separates two kinds of failure. With a status of 0 the server has answered no, and the failure
// is reported as such. An answer that cannot be read, or none, leaves the outcome unknown.
void TestOrderImport::refusalsKeepTheTable_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("status");
    QTest::newRow("refused") << TestServer::Reply::json(TestServer::refused("第 1 行的款式不能为空"))
                             << QStringList { "提交失败/第 1 行的款式不能为空" } << "订单数据提交失败";
    // Without a message from the server, the service's own text fills the box.
    QTest::newRow("refused without a message")
        << TestServer::Reply::raw("{\"status\":0}") << QStringList { "提交失败/" + Service::badReplyText() }
        << "订单数据提交失败";
    // The orders went out and the answer was lost, or a page came instead of
    // it: they may be created.
    QTest::newRow("not JSON") << TestServer::Reply::raw("<html>502</html>")
                              << QStringList { Service::unknownOutcomeTitle() + "/" + Service::unknownOutcomeText() }
                              << "提交结果未知，请查看订单列表";
    QTest::newRow("dropped") << TestServer::Reply::dropped()
                             << QStringList { Service::unknownOutcomeTitle() + "/" + Service::unknownOutcomeText() }
                             << "提交结果未知，请查看订单列表";
}

void TestOrderImport::refusalsKeepTheTable()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(QStringList, boxes);
    QFETCH(QString, status);
    QVERIFY(!writeOrders(path("one.xlsx"), { order("A") }).isEmpty());
    auto d = open();
    QVERIFY(d->importFile(path("one.xlsx")));
    server.script("POST", kImport, { reply });
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    QTest::mouseClick(button(d.get(), "提交保存"), Qt::LeftButton);
    // The fetched variable hides the method of the same name, hence this->.
    QTRY_COMPARE(this->status(d.get()), status);
    QTRY_VERIFY(d->isEnabled());
    QStringList shown = boxTexts();
    // The data is unchanged since the import, so the question is recorded as well. It is taken out
    // to leave the boxes that belong to the outcome.
    shown.removeAll("确认提交/导入后数据未修改，是否继续提交保存？");
    QCOMPARE(shown, boxes);
    // The dialog stays open with its row, so the user can correct the data or look up the order
    // list without losing the input.
    QVERIFY(d->isVisible());
    QCOMPARE(table(d.get())->rowCount(), 1);
}

// A held answer keeps the dialog in its waiting state for as long as the test needs to click on
// it. The button and the table must be locked as soon as the first click returns.
void TestOrderImport::doubleClickSendsOneRequest()
{
    QVERIFY(!writeOrders(path("one.xlsx"), { order("A") }).isEmpty());
    auto d = open();
    QVERIFY(d->importFile(path("one.xlsx")));
    table(d.get())->item(0, 2)->setText(QStringLiteral("200")); // changed: no question in between
    // Held until the clicks on the waiting dialog are done.
    server.script("POST", kImport, { TestServer::Reply::held(TestServer::ok(QJsonArray())) });
    QPushButton *submit = button(d.get(), "提交保存");
    QTest::mouseClick(submit, Qt::LeftButton);
    QVERIFY(!submit->isEnabled());
    QVERIFY(!table(d.get())->isEnabled());
    QTest::mouseDClick(submit, Qt::LeftButton);
    QTest::mouseClick(submit, Qt::LeftButton);
    QTRY_COMPARE(server.count(kImport), 1);
    // The dialog cannot close before this, because its answer is held until here.
    server.releaseDelayedReplies();
    QTRY_VERIFY(!d->isVisible());
    // Counted again after the close, so that a second request sent late would be seen too.
    QCOMPARE(server.count(kImport), 1);
}

void TestOrderImport::retryAfterTimeOutStaysBusy()
{
    QVERIFY(!writeOrders(path("one.xlsx"), { order("A") }).isEmpty());
    auto d = open();
    QVERIFY(d->importFile(path("one.xlsx")));
    table(d.get())->item(0, 2)->setText(QStringLiteral("200"));
    // The first answer is held, its attempt timed out once the server has
    // it (and the answer sent late); the retry's comes at once, under the
    // long limit.
    Service::setTestLimits(120000, 2);
    // Has to exist before the click, and stays in force until the end of the case.
    const HeldRepliesTimeOut timeOut(server, 1);
    server.script("POST", kImport,
        { TestServer::Reply::held(TestServer::ok(QJsonArray())), TestServer::Reply::json(TestServer::ok(QJsonArray())) });
    QPushButton *submit = button(d.get(), "提交保存");
    // Watched until the outcome: neither the button nor the table may be
    // usable while the same request is tried again.
    bool freedEarly = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        // The success box marks the outcome. From then on, an enabled button or table is no longer
        // a mistake.
        const bool outcome = !UiSeam::boxesOfKind("information").isEmpty();
        if (!outcome && (submit->isEnabled() || table(d.get())->isEnabled()))
            freedEarly = true;
    });
    QTest::mouseClick(submit, Qt::LeftButton);
    // Looks every 5 ms while QTRY_VERIFY keeps the event loop running. The timer is declared after
    // the dialog it reads, so it is gone before the dialog is.
    watch.start(5);
    QTRY_VERIFY(!d->isVisible());
    watch.stop();
    QVERIFY(!freedEarly);
    QVERIFY(boxTexts().contains("网络超时")); // the user was told at the time-out
    QVERIFY(boxTexts().contains("提交成功/订单数据已成功提交"));
    // Lets the late first answer out after the retry has succeeded, so that the server can become
    // idle. It must not lead to another request: the count below stays at 2.
    server.releaseDelayedReplies();
    QTRY_VERIFY(server.idle());
    const auto sent = server.requests(kImport);
    QCOMPARE(sent.size(), 2);
    QVERIFY(!sent.at(0).header("X-Request-Id").isEmpty());
    // Both attempts carry the same id, which marks them as one submission and not as two batches
    // of orders.
    QCOMPARE(sent.at(1).header("X-Request-Id"), sent.at(0).header("X-Request-Id"));
}

// Fills the table twice and counts the paints of the second fill. A fill that repainted row by row
// would show up as many paint events instead of one.
void TestOrderImport::oneRepaintPerFill()
{
    QList<QMap<int, QVariant>> rows;
    for (int i = 0; i < 300; ++i)
        rows << order(QStringLiteral("款%1").arg(i));
    QVERIFY(!writeOrders(path("many.xlsx"), rows).isEmpty());
    // The second file is one row shorter, 299 instead of 300, so the row count at the end proves
    // that the second fill took place.
    rows.removeLast();
    QVERIFY(!writeOrders(path("fewer.xlsx"), rows).isEmpty());
    auto d = open();
    // A window that is not exposed gets no paint events, and the count would mean nothing.
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(d->importFile(path("many.xlsx")));
    QTableWidget *t = table(d.get());
    // With a fixed mode the row heights do not follow the contents, so a fill need not measure its
    // cells.
    QVERIFY(t->verticalHeader()->sectionResizeMode(0) == QHeaderView::Fixed);
    QVERIFY(qobject_cast<OrderItemDelegate *>(t->itemDelegate()));
    TestHelpers::drainEvents(); // the first fill's paints are done

    PaintCounter counter;
    t->viewport()->installEventFilter(&counter);
    QVERIFY(d->importFile(path("fewer.xlsx")));
    // Waits for the first paint before draining. Otherwise the exact count below could be taken
    // too early.
    QTRY_VERIFY(counter.paints >= 1);
    TestHelpers::drainEvents(); // whatever else the fill asked to repaint arrives now
    QCOMPARE(counter.paints, 1);
    QCOMPARE(t->rowCount(), 299);
}

void TestOrderImport::stepGuide()
{
    // Undoes the "false" from init(), so the guide appears as it does for a user who has not
    // dismissed it.
    SetInidate("orderImporter/stepGuide", QString());
    auto d = open();
    // The guide is created some time after the dialog is shown, so it has to be waited for.
    QTRY_VERIFY(d->findChild<StepGuideWidget *>());
    StepGuideWidget *guide = d->findChild<StepGuideWidget *>();
    QTRY_VERIFY(guide->isVisible());
    QCOMPARE(guide->currentStep(), 0);
    QVERIFY(guide->findChildren<QLabel *>().size() > 0);
    bool named = false;
    for (QLabel *l : guide->findChildren<QLabel *>())
        named |= l->text().contains(QStringLiteral("第一步 · 导出模板"));
    QVERIFY(named);
    d->resize(1000, 700); // placed again, no crash
    // Deleted from outside while the dialog lives on. The resize that follows would reach a stale
    // pointer if the dialog still held one.
    delete guide; // forgotten once gone
    d->resize(1100, 700);

    // Walked to its end with "不再提示" ticked: its three steps in place, and
    // "false" stored under its key.
    auto walked = open();
    const StepGuideWalk walk = walkStepGuide(walked.get());
    QCOMPARE(walk.titles,
        QStringList({ QStringLiteral("第一步 · 导出模板"), QStringLiteral("第二步 · 导入 Excel"),
            QStringLiteral("第三步 · 提交保存") }));
    QCOMPARE(walk.below, QList<bool>({ true, true, false }));
    QVERIFY(walk.finished);
    QCOMPARE(GetInidate("orderImporter/stepGuide"), QStringLiteral("false"));

    // Dismissed for good: not shown again.
    SetInidate("orderImporter/stepGuide", "false");
    auto again = open();
    // An absent guide proves nothing until its time has passed, so the timers are run first.
    TestHelpers::letTimersFire(100); // the guide would come 100 ms after opening
    QVERIFY(!again->findChild<StepGuideWidget *>());
}

// As a new user would: the exported template, two rows filled in by a
// spreadsheet program, imported and submitted to the real stand-in; both
// orders are in the list with the processes of their 款式分类.
void TestOrderImport::filledTemplateBecomesOrdersOnTheStandin()
{
    StandinProcess standin;
    QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
    const auto login = standin.login();
    QVERIFY(login.ok);
    const QString oldUrl = serviceBaseUrl;
    const UserStore saved = UserStore::current();
    serviceBaseUrl = standin.baseUrl();
    Fixtures::logIn(login.reply);
    // The check macros leave the function on a failure, so the restore has to run on every way
    // out. Without it the fixture's address would stay on a process that ends with this case.
    auto restore = qScopeGuard([&] {
        serviceBaseUrl = oldUrl;
        UserStore::current() = saved;
    });

    // What the latest demo order of each 款式分类 holds.
    auto processNames = [](const QJsonObject &o) {
        QStringList names;
        for (const char *key : { "bcpgy", "cpgf", "cpgy" })
            for (const QJsonValue &p : o.value(QLatin1String(key)).toArray())
                names << p.toObject().value("zgyname").toString();
        return names;
    };
    QMap<QString, QStringList> latest;
    const QJsonObject before
        = standin.post("/admin/getorderlist", { { "offset", 0 }, { "limit", 50 } }, login.userId, login.token);
    for (const QJsonValue &v : before.value("data").toArray()) {
        const QString classId = v.toObject().value("classid").toString();
        // The first order seen for each 款式分类 is kept and later ones are passed over. This takes
        // the list to be sorted with the newest first.
        if (!latest.contains(classId))
            latest.insert(classId, processNames(v.toObject()));
    }
    QVERIFY(latest.contains("上衣") && latest.contains("裤装"));
    // If neither order had processes, the comparison at the end would pass on two empty lists.
    QVERIFY(!(latest.value("上衣") + latest.value("裤装")).isEmpty());

    auto d = open();
    UiSeam::setNextFileName(path("blank.xlsx"));
    QTest::mouseClick(button(d.get(), "导出模板"), Qt::LeftButton);
    Workbook sheet;
    QVERIFY(sheet.load(path("blank.xlsx")));
    // The first order leaves the deadline empty and the second the quantity as well, so blanks in
    // these columns must get through to the server.
    const QList<QStringList> filled { { "上衣", "导入上衣", "120", "S:1,M:1", "", "新客户", "KX-1" },
        { "裤装", "导入裤装", "", "L:2", "", "新客户", "KX-2" } };
    // Starts at row 4 and so writes over the template's sample order. The empty texts matter
    // there: they also clear its sample deadline.
    for (int r = 0; r < filled.size(); ++r)
        for (int c = 0; c < 7; ++c)
            sheet.write(4 + r, c + 1, filled.at(r).at(c));
    // Row 5, column 5 is the deadline of the second order, stored as a number in place of the
    // text. It comes back from the server as 2024-05-01 at the end of the case.
    sheet.write(5, 5, 45413); // a date typed into the spreadsheet
    QVERIFY(sheet.saveAs(path("filled.xlsx")));

    UiSeam::clearRecords();
    UiSeam::setNextFileName(path("filled.xlsx"));
    QTest::mouseClick(button(d.get(), "导入Excel"), Qt::LeftButton);
    QCOMPARE(table(d.get())->rowCount(), 2);
    UiSeam::setNextAnswer(true);
    QTest::mouseClick(button(d.get(), "提交保存"), Qt::LeftButton);
    QTRY_VERIFY(!d->isVisible());
    // On a failure the message lists every box that was shown, which tells why the submission did
    // not succeed.
    QVERIFY2(
        boxTexts("information") == QStringList { "提交成功/订单数据已成功提交" }, qPrintable(boxTexts().join('|')));

    const QJsonObject list
        = standin.post("/admin/getorderlist", { { "offset", 0 }, { "limit", 50 } }, login.userId, login.token);
    // Keyed by style, because the two imported styles are names made up for this case and so pick
    // out the new orders among the existing ones.
    QMap<QString, QJsonObject> byStyle;
    for (const QJsonValue &v : list.value("data").toArray())
        byStyle.insert(v.toObject().value("style").toString(), v.toObject());
    QVERIFY(byStyle.contains("导入上衣") && byStyle.contains("导入裤装"));
    for (const QString &classId : { QStringLiteral("上衣"), QStringLiteral("裤装") }) {
        // The styles were chosen as 导入 followed by the 款式分类, so the key can be put together from
        // the class.
        const QJsonObject o = byStyle.value(QStringLiteral("导入") + classId);
        // The workbook has no column for processes. The new order must have received those of the
        // latest earlier order of its class.
        QCOMPARE(processNames(o), latest.value(classId));
        QCOMPARE(o.value("id").toString().size(), 10);
    }
    QCOMPARE(byStyle.value("导入裤装").value("deadline").toString(), QStringLiteral("2024-05-01"));
}

TESS_TEST_MAIN(TestOrderImport)
#include "tst_orderimport.moc"
