// The label printing window and the cutting form's print choice against the
// loopback test server: what is fetched per choice, what the preview prints
// (to PDF, read back page by page with its QR codes decoded), and what is
// reported as printed afterwards.

#include "base/settings.h"
#include "common/getlistdialog.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/cutform.h"
#include "net/service.h"
#include "pdfcodes.h"
#include "printing/labelprintchoice.h"
#include "printing/printerform.h"
#include "stepguidewalk.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <ZXing/ReadBarcode.h>

#include <functional>

using PageRuns = QList<QPair<int, int>>;
// QFETCH and addColumn carry values by metatype, so the list type must be declared. The alias is
// needed because the comma inside QPair<int, int> would split the macro's argument.
Q_DECLARE_METATYPE(PageRuns)

namespace {

const QString kFetch = QStringLiteral("/admin/getcuttingforprint");
const QString kReport = QStringLiteral("/admin/updateprintstatus");

// The one number n gives both the id and the bundle, so pages, codes and reports can be matched by
// it: record(2) has the id "r-2", the bundle "2" and a code ending in "D2412_2". Record 3 has no
// colour, which sends an empty field through the same path.
QJsonObject record(int n)
{
    return QJsonObject { { "_id", QStringLiteral("r-%1").arg(n) }, { "orderid", "D2412" }, { "style", "风衣" },
        { "bundle", QString::number(n) }, { "size", "M" }, { "num", "20" }, { "colour", n == 3 ? "" : "白" },
        { "batch", "1" }, { "sequence", "-" } };
}

// Counts from 1, so page k of a preview shows bundle k and id "r-k".
QJsonArray records(int count)
{
    QJsonArray a;
    for (int i = 1; i <= count; ++i)
        a.append(record(i));
    return a;
}

// Flattens the recorded boxes of one kind to plain strings, so a test can compare the whole list
// at once and a surplus box fails it as well as a missing one. A box with a title reads
// "title/text", one without a title just "text".
QStringList texts(const QString &kind)
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(kind))
        out << (b.title.isEmpty() ? b.text : b.title + QLatin1Char('/') + b.text);
    return out;
}

} // namespace

// Most tests follow one path: script the server's answers, open the labels through openPreview,
// act inside the preview by callback, close it, wait until the window has deleted itself, then
// compare the requests and boxes recorded. The server is shared by the whole run, while init gives
// each data row a fresh user, settings and opener. The remark and choice tests that need no
// preview call the function or dialog directly.
class TestPrinterForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fetchBodyPerFilter_data();
    void fetchBodyPerFilter();
    void styleFromSettings_data();
    void styleFromSettings();
    void fetchWithoutLabelsSaysSo_data();
    void fetchWithoutLabelsSaysSo();
    void failedFetchKeepsTheWindow();
    void printRunsReportThePrintedLabels_data();
    void printRunsReportThePrintedLabels();
    void refusedReportShowsTheError();
    void lostReportTellsTheOpener();
    void remarkCutting_data();
    void remarkCutting();
    void typedRemarkIsCut();
    void pickedRemarkPrintsWhole_data();
    void pickedRemarkPrintsWhole();
    void remarkPresets();
    void editRemarkPresets();
    void remarkPresetsAfterALostAnswer();
    void previewSaysMissingCodesOnce();
    void choiceDefaults_data();
    void choiceDefaults();
    void choiceChecks();
    void cutFormOpensLabelsWithTheChoice();
    void stepGuideOverThePreview();

private:
    // Shows the preview of `count` fetched labels and runs fn inside it.
    QPointer<printerform> openPreview(int count, std::function<void(printerform *, QPrintPreviewDialog *)> fn);

    std::unique_ptr<TestServer> server;
    std::unique_ptr<QWidget> opener;
    QTemporaryDir tmp;
};

void TestPrinterForm::initTestCase()
{
    TestOpener::installApp();
    // One server for the whole run: a server stopped with a kept-alive
    // connection open waits for it to time out.
    server = std::make_unique<TestServer>();
}

// Runs before every data row. The server, the user and the settings outlive a test, so whatever an
// earlier row scripted or stored would otherwise decide the style or the default choice of the
// next one.
void TestPrinterForm::init()
{
    server->clear();
    serviceBaseUrl = server->baseUrl();
    orderQrPrefix = serviceBaseUrl + QStringLiteral("/qrcode/o/");
    UserStore &user = UserStore::current();
    user.reset();
    user._id = QStringLiteral("u1");
    user.password = QStringLiteral("token");
    UiSeam::clearRecords();
    SetInidate("PRINT/PRINT_TYPE", "");
    SetInidate("PRINT/HIDE_QRCODE", "0");
    SetInidate("PRINT/QRCODE_TYPE", "");
    SetInidate("PRINT/QRCODE_FROM", "");
    SetInidate("PRINT/QRCODE_TO", "");
    SetInidate("PRINT/TUTORIAL_URL", "");
    // The window the user sees behind the labels: the report is told there.
    opener = std::make_unique<QWidget>();
    opener->resize(400, 300);
    opener->show();
}

void TestPrinterForm::cleanup()
{
    opener.reset();
}

// The setFilter column tells a window whose filter was never set from one given values: the first
// row checks that the untouched default asks for "all".
void TestPrinterForm::fetchBodyPerFilter_data()
{
    QTest::addColumn<bool>("setFilter");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QJsonObject>("body");

    QTest::newRow("row menu: all") << false << QString() << QStringList() << 0 << 0
                                   << QJsonObject { { "mainid", "m1" }, { "filterType", "all" } };
    QTest::newRow("unprinted") << true << "unprinted" << QStringList() << 0 << 0
                               << QJsonObject { { "mainid", "m1" }, { "filterType", "unprinted" } };
    // The ends must go out as JSON numbers. A body with "5" instead of 5 would not compare equal.
    QTest::newRow("range as numbers") << true << "range" << QStringList() << 5 << 20
                                      << QJsonObject { { "mainid", "m1" }, { "filterType", "range" },
                                             { "bundleStart", 5 }, { "bundleEnd", 20 } };
    QTest::newRow("selected") << true << "selected" << QStringList { "a", "b" } << 0 << 0
                              << QJsonObject { { "mainid", "m1" }, { "filterType", "selected" },
                                     { "selectedIds", QJsonArray { "a", "b" } } };
    // With no ids the key is left out altogether, not sent as an empty array.
    QTest::newRow("selected without ids") << true << "selected" << QStringList() << 0 << 0
                                          << QJsonObject { { "mainid", "m1" }, { "filterType", "selected" } };
}

// The scripted refusal keeps this short: the request body can be checked and the window closes
// without a preview ever opening.
void TestPrinterForm::fetchBodyPerFilter()
{
    QFETCH(bool, setFilter);
    QFETCH(QString, filter);
    QFETCH(QStringList, ids);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QJsonObject, body);

    server->scriptJson("POST", kFetch, TestServer::refused(QStringLiteral("订单已删除")));
    // Made with new because the window deletes itself after a refusal. The QPointer then turns
    // null, which is how these tests see that it has gone.
    QPointer<printerform> form = new printerform(QStringLiteral("m1"), nullptr);
    if (setFilter)
        form->setPrintFilter(filter, ids, from, to);
    form->requestCuttingForPrint();
    QVERIFY(form->isVisible());
    QTRY_COMPARE(server->count(kFetch), 1);
    QCOMPARE(server->requests(kFetch).first().json(), body);
    // The request names the user by the id set in init.
    QCOMPARE(server->requests(kFetch).first().header("username"), QStringLiteral("u1"));
    // A refusal is shown and the window goes.
    QTRY_VERIFY(form.isNull());
    QCOMPARE(texts("information"), QStringList { QStringLiteral("温馨提示/订单已删除") });
}

void TestPrinterForm::styleFromSettings_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QSizeF>("pageMm");

    const QString classic = QStringLiteral("40x90经典常用样式");
    QTest::newRow("first start") << QString() << classic << QSizeF(40, 90);
    QTest::newRow("unknown name") << QStringLiteral("旧版样式") << classic << QSizeF(40, 90);
    QTest::newRow("saved style") << QStringLiteral("50x30胶贴无孔总数") << QStringLiteral("50x30胶贴无孔总数")
                                 << QSizeF(50, 30);
}

// The settings have to be written before the window is constructed, because the style, the hidden
// flag and the page size are checked straight after construction with nothing else called.
void TestPrinterForm::styleFromSettings()
{
    QFETCH(QString, stored);
    QFETCH(QString, style);
    QFETCH(QSizeF, pageMm);

    SetInidate("PRINT/PRINT_TYPE", stored);
    // The stored value is a number in text form, not a plain yes or no: "2" also counts as hidden.
    SetInidate("PRINT/HIDE_QRCODE", "2");
    printerform form(QStringLiteral("m1"));
    QCOMPARE(form.currentPrintType(), style);
    // The fallback is written back too: an unknown stored name such as "旧版样式" is replaced in the
    // settings by the classic style.
    QCOMPARE(GetInidate("PRINT/PRINT_TYPE"), style);
    QVERIFY(form.isQrCodeHidden());
    // fullRect is the whole sheet including margins, so it can be compared with the nominal label
    // size, for example 50 by 30 mm.
    const QSizeF page = form.labelPrinter()->pageLayout().fullRect(QPageLayout::Millimeter).size();
    QCOMPARE(page, pageMm);
    QCOMPARE(form.labelPrinter()->resolution(), 96);
}

// The replies are raw bytes, not JSON objects, so that one row can send something that does not
// parse.
void TestPrinterForm::fetchWithoutLabelsSaysSo_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no bundle") << QJsonDocument(TestServer::ok(QJsonArray())).toJson()
                               << QStringLiteral("温馨提示/没有符合条件的裁床数据");
    QTest::newRow("not JSON") << QByteArray("<html>") << QStringLiteral("温馨提示/服务器返回的数据有误，请稍后再试");
}

// Both an empty list and an unreadable answer end the same way: one box, no window left, and no
// report sent, as nothing was printed.
void TestPrinterForm::fetchWithoutLabelsSaysSo()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    server->script("POST", kFetch, { TestServer::Reply::raw(reply) });
    QPointer<printerform> form = new printerform(QStringLiteral("m1"), opener.get());
    form->setPrintFilter(QStringLiteral("unprinted"), {}, 0, 0);
    form->requestCuttingForPrint();
    QTRY_VERIFY(form.isNull());
    QCOMPARE(texts("information"), QStringList { shown });
    QCOMPARE(server->count(kReport), 0);
}

// An HTTP error is treated differently from a refusal: the user gets a toast, and the window stays
// open and enabled with no preview made. Since it does not close itself, the test has to close it.
void TestPrinterForm::failedFetchKeepsTheWindow()
{
    server->script("POST", kFetch, { TestServer::Reply::error(500) });
    QPointer<printerform> form = new printerform(QStringLiteral("m1"), opener.get());
    form->requestCuttingForPrint();
    QTRY_COMPARE(texts("toast"), QStringList { QStringLiteral("网络错误") });
    QVERIFY(form);
    QVERIFY(form->isVisible());
    QVERIFY(form->isEnabled());
    QVERIFY(!form->preview());
    form->close();
    QTRY_VERIFY(form.isNull());
}

// Scripts the fetch, hooks fn to the preview and only then sends the request, so the hook is in
// place before an answer can arrive. The tests pass lambdas that hold their locals by reference,
// so a caller must close the preview inside fn and wait for the returned pointer to turn null
// before it leaves its scope.
QPointer<printerform> TestPrinterForm::openPreview(
    int count, std::function<void(printerform *, QPrintPreviewDialog *)> fn)
{
    server->scriptJson("POST", kFetch, TestServer::ok(records(count)));
    QPointer<printerform> form = new printerform(QStringLiteral("m1"), opener.get());
    whenPreviewShown(form, [form, fn](QPrintPreviewDialog *preview) { fn(form, preview); });
    form->requestCuttingForPrint();
    return form;
}

void TestPrinterForm::printRunsReportThePrintedLabels_data()
{
    // Each run: from page, to page (0, 0: no range chosen).
    QTest::addColumn<PageRuns>("runs");
    QTest::addColumn<QStringList>("lastRunBundles");
    QTest::addColumn<QStringList>("reported");

    QTest::newRow("pages 2 to 3") << PageRuns { { 2, 3 } } << QStringList { "2", "3" } << QStringList { "r-2", "r-3" };
    // Every run writes the same file, so the PDF ends up with the last run only, while the report
    // covers both: pages 1 to 2 and then 2 to 4 leave bundles 2, 3, 4 in the file and report r-1
    // to r-4, with r-2 named once.
    QTest::newRow("two runs: the union") << PageRuns { { 1, 2 }, { 2, 4 } } << QStringList { "2", "3", "4" }
                                         << QStringList { "r-1", "r-2", "r-3", "r-4" };
    QTest::newRow("no range: every label, no empty page")
        << PageRuns { { 0, 0 } } << QStringList { "1", "2", "3", "4", "5" }
        << QStringList { "r-1", "r-2", "r-3", "r-4", "r-5" };
    QTest::newRow("nothing printed") << PageRuns {} << QStringList() << QStringList();
}

void TestPrinterForm::printRunsReportThePrintedLabels()
{
    QFETCH(PageRuns, runs);
    QFETCH(QStringList, lastRunBundles);
    QFETCH(QStringList, reported);

    server->scriptJson("POST", kReport, TestServer::ok(QJsonObject { { "updated", reported.size() } }));
    const QString pdf = tmp.filePath(QStringLiteral("labels.pdf"));
    // The rows share one file name. Without this a row could read back the pages of the row before
    // it.
    QFile::remove(pdf);
    // The answer is set in advance, because the question comes when the preview closes and nobody
    // is there to click.
    UiSeam::setNextAnswer(true); // "已打印成功"
    QPointer<printerform> form = openPreview(5, [&](printerform *f, QPrintPreviewDialog *preview) {
        QCOMPARE(f->preview()->windowTitle(), QStringLiteral("二维码打印预览"));
        // The tour points at the style, the remark and the print button.
        const QList<printerform::GuideStep> steps = f->stepGuideSteps();
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps.at(0).target, preview->findChild<QComboBox *>(QStringLiteral("comboBox_printType")));
        QCOMPARE(qobject_cast<QPushButton *>(steps.at(1).target)->text(), QStringLiteral("确认备注"));
        auto *print = qobject_cast<QToolButton *>(steps.at(2).target);
        QVERIFY(print);
        QCOMPARE(print->text(), QStringLiteral("开始打印"));
        QVERIFY(!f->isVisible());
        // The preview itself shows every label and marks nothing printed.
        QCOMPARE(f->previewWidget()->pageCount(), 5);
        QVERIFY(f->printedIds().isEmpty());
        QPrinter *printer = f->labelPrinter();
        // The print dialog offers every label's page, not "1 to 1".
        QCOMPARE(qMakePair(printer->fromPage(), printer->toPage()), qMakePair(1, 5));
        // All runs go through the same printer and preview, so the window has to add up the
        // printed labels across them. The range is set again before each print because it decides
        // which pages go out.
        for (const auto &run : runs) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            printer->setFromTo(run.first, run.second);
            f->previewWidget()->print();
        }
        preview->reject();
    });
    QTRY_VERIFY(form.isNull());
    // The question is asked even when no page was printed, so this is checked before the row
    // without runs returns.
    QCOMPARE(texts("box"),
        QStringList {
            QStringLiteral("打印状态确认/是否已成功打印？\n\n确认后将更新打印状态，下次可选择 仅打印未打印的。") });

    // With nothing printed, even a "yes" to the question sends no report and shows no toast.
    if (reported.isEmpty()) {
        QCOMPARE(server->count(kReport), 0);
        QVERIFY(texts("toast").isEmpty());
        return;
    }
    QTRY_COMPARE(server->count(kReport), 1);
    // Compared as a whole body: the ids must be in label order, without repeats, and come with the
    // printed flag.
    QCOMPARE(server->requests(kReport).first().json(),
        (QJsonObject { { "ids", QJsonArray::fromStringList(reported) }, { "printed", true } }));
    QTRY_COMPARE(texts("toast"), QStringList { QStringLiteral("已标记 %1 条为已打印").arg(reported.size()) });

    QString error;
    // Reading the codes back from the file shows that the right labels were printed, which the
    // report alone cannot: it would look the same if the pages carried other codes.
    const QStringList codes = pdfPageCodes(pdf, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList expected;
    for (const QString &bundle : lastRunBundles)
        expected << orderQrPrefix + QStringLiteral("D2412_") + bundle;
    QCOMPARE(codes, expected);
}

// Two prints in one test: the first is confirmed and refused by the service, the second is not
// confirmed. Both windows have to close all the same.
void TestPrinterForm::refusedReportShowsTheError()
{
    server->scriptJson("POST", kReport, TestServer::refused(QStringLiteral("扎已被删除")));
    UiSeam::setNextAnswer(true);
    QPointer<printerform> form = openPreview(2, [&](printerform *f, QPrintPreviewDialog *preview) {
        f->labelPrinter()->setOutputFormat(QPrinter::PdfFormat);
        f->labelPrinter()->setOutputFileName(tmp.filePath(QStringLiteral("refused.pdf")));
        f->previewWidget()->print();
        preview->reject();
    });
    QTRY_COMPARE(server->count(kReport), 1);
    // The service's own reason is put behind a fixed text, so the user learns both that the status
    // is unchanged and why.
    QTRY_COMPARE(texts("information"), QStringList { QStringLiteral("温馨提示/打印状态未能更新：扎已被删除") });
    QVERIFY(texts("toast").isEmpty());
    QTRY_VERIFY(form.isNull());

    // "未打印/取消" reports nothing, whatever was printed.
    UiSeam::clearRecords();
    // Resets the request count, so that the zero at the end speaks for the second print alone.
    server->clearRequests();
    UiSeam::setNextAnswer(false);
    form = openPreview(2, [&](printerform *f, QPrintPreviewDialog *preview) {
        f->labelPrinter()->setOutputFormat(QPrinter::PdfFormat);
        f->labelPrinter()->setOutputFileName(tmp.filePath(QStringLiteral("cancelled.pdf")));
        f->previewWidget()->print();
        preview->reject();
    });
    QTRY_VERIFY(form.isNull());
    QCOMPARE(texts("box").size(), 1);
    QCOMPARE(server->count(kReport), 0);
}

// The report's answer lost: the user is told to check, and the window that
// shows the bundles (the opener's callback) reads them again, since the
// service may have marked them printed.
void TestPrinterForm::lostReportTellsTheOpener()
{
    server->script("POST", kReport, { TestServer::Reply::dropped() });
    UiSeam::setNextAnswer(true);
    // Held outside the callback so that the counts can still be read after the window is gone, but
    // created inside it, before the preview closes and the report goes out.
    std::unique_ptr<QSignalSpy> unknown, updated;
    QPointer<printerform> form = openPreview(2, [&](printerform *f, QPrintPreviewDialog *preview) {
        unknown = std::make_unique<QSignalSpy>(f, &printerform::printStatusUnknown);
        updated = std::make_unique<QSignalSpy>(f, &printerform::printStatusUpdated);
        f->labelPrinter()->setOutputFormat(QPrinter::PdfFormat);
        f->labelPrinter()->setOutputFileName(tmp.filePath(QStringLiteral("lost.pdf")));
        f->previewWidget()->print();
        preview->reject();
    });
    QTRY_VERIFY(form.isNull());
    // A lower bound on purpose: the test does not depend on whether the dropped request is sent a
    // second time.
    QVERIFY(server->count(kReport) >= 1);
    QCOMPARE(texts("information"),
        QStringList { Service::unknownOutcomeTitle() + "/" + Service::unknownOutcomeFirstLine()
            + QStringLiteral("\n打印状态可能已经更新，请稍后确认打印状态") });
    // The two signals exclude each other here. A lost answer must not be announced as an update,
    // or the opener would take the new status for certain.
    QCOMPARE(unknown->count(), 1);
    QCOMPARE(updated->count(), 0);
}

// The rows pin down the limit: four characters when the text has ideographs but no letters,
// otherwise eight. "前幅后幅1234" has eight characters yet is cut to the first four, because digits do
// not make it mixed, while "前幅AB后幅CD" has letters, counts as mixed and keeps all eight.
void TestPrinterForm::remarkCutting_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("four CJK") << "前幅后幅"
                              << "前幅后幅";
    QTest::newRow("six CJK: four") << "前幅后幅上衣"
                                   << "前幅后幅";
    QTest::newRow("ten Latin: eight") << "ABCDE12345"
                                      << "ABCDE123";
    QTest::newRow("mixed: eight") << "前幅AB后幅CD"
                                  << "前幅AB后幅CD";
    QTest::newRow("CJK with digits counts as CJK: four") << "前幅后幅1234"
                                                         << "前幅后幅";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPrinterForm::remarkCutting()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QCOMPARE(cutLabelRemark(typed), kept);
}

// Covers the two ways text gets into the remark box: key presses, which are cut as they come in,
// and text set at once, which is checked after the confirm button.
void TestPrinterForm::typedRemarkIsCut()
{
    UiSeam::setNextAnswer(false);
    QString markAfterTyping;
    QString comboAfterTyping;
    QString markAfterConfirm;
    QPointer<printerform> form = openPreview(1, [&](printerform *f, QPrintPreviewDialog *preview) {
        auto *combo = preview->findChild<QComboBox *>(QStringLiteral("comboBox_mark"));
        QVERIFY(combo);
        // Typed one character at a time, as an input method hands them over.
        for (const QChar c : QStringLiteral("前幅后幅上衣")) {
            // The key code is 0 and only the text is filled in, which is enough for a line edit to
            // insert the character. After six such events only the first four ideographs may be
            // left.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(combo->lineEdit(), &press);
        }
        markAfterTyping = f->mark();
        comboAfterTyping = combo->currentText();
        combo->setEditText(QStringLiteral("袖子"));
        // The button is picked by its caption, so renaming it in the window means changing it here
        // too.
        for (QPushButton *b : preview->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("确认备注"))
                b->click();
        }
        // Read again after the confirm click, to show that the new text replaced the remark kept
        // from typing.
        markAfterConfirm = f->mark();
        for (QPushButton *b : preview->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("打印机教程"))
                b->click();
        }
        preview->reject();
    });
    QTRY_VERIFY(form.isNull());
    QCOMPARE(markAfterTyping, QStringLiteral("前幅后幅"));
    QCOMPARE(comboAfterTyping, QStringLiteral("前幅后幅"));
    QCOMPARE(markAfterConfirm, QStringLiteral("袖子"));
    // The tutorial page is resolved against the service in use, so the expected address is built
    // from this run's serviceBaseUrl.
    QCOMPARE(UiSeam::openedUrls(), QList<QUrl> { QUrl(serviceBaseUrl + QStringLiteral("/help/labelprinter")) });
}

// The second row exists because the confirm button takes its text from the same box that typing
// uses. It must not cut a remark that was picked from the list.
void TestPrinterForm::pickedRemarkPrintsWhole_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("picked") << false;
    QTest::newRow("picked, then 确认备注") << true;
}

// Only typing cuts a remark: a preset of six ideographs is shown, kept and
// printed whole on every label.
void TestPrinterForm::pickedRemarkPrintsWhole()
{
    QFETCH(bool, confirm);
    const QString preset = QStringLiteral("前幅后幅袖子");
    // Set before the preview opens, since the remark box is filled from this list. The preset has
    // six ideographs, two more than typing would keep.
    UserStore::current().markList = QStringList { QStringLiteral("前幅"), preset };
    const QString pdf = tmp.filePath(QStringLiteral("remark.pdf"));
    QFile::remove(pdf);
    UiSeam::setNextAnswer(false);
    QString shown;
    QString mark;
    QPointer<printerform> form = openPreview(2, [&](printerform *f, QPrintPreviewDialog *preview) {
        auto *combo = preview->findChild<QComboBox *>(QStringLiteral("comboBox_mark"));
        QVERIFY(combo);
        const int index = combo->findText(preset);
        QVERIFY(index >= 0);
        // Changing the index is a pick from the list and sends no key events, unlike the typing
        // test.
        combo->setCurrentIndex(index);
        if (confirm) {
            for (QPushButton *b : preview->findChildren<QPushButton *>()) {
                if (b->text() == QStringLiteral("确认备注"))
                    b->click();
            }
        }
        shown = combo->currentText();
        mark = f->mark();
        f->labelPrinter()->setOutputFormat(QPrinter::PdfFormat);
        f->labelPrinter()->setOutputFileName(pdf);
        f->previewWidget()->print();
        preview->reject();
    });
    QTRY_VERIFY(form.isNull());
    QCOMPARE(shown, preset);
    QCOMPARE(mark, preset);
    QString error;
    const QStringList pages = pdfPageTexts(pdf, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pages.size(), 2);
    // Each page is searched, not only the first. A remark cut to "前幅后幅" would miss the last two
    // characters and fail the match.
    for (const QString &page : pages)
        QVERIFY2(page.contains(QStringLiteral("1床 ") + preset), qPrintable(page));
}

// The cleaning trims each entry, drops blank ones and keeps the first of equal ones in their
// order: " 前幅 " becomes "前幅", so the later "前幅" is dropped. Case counts, so "A" and "a" both stay.
void TestPrinterForm::remarkPresets()
{
    QCOMPARE(cleanRemarkPresets({ " 前幅 ", "", "后幅", "前幅", "  ", "后幅", "A", "a" }),
        (QStringList { "前幅", "后幅", "A", "a" }));

    // No presets of the user's own: the six defaults are offered, not uploaded.
    UiSeam::setNextAnswer(false);
    QStringList offered;
    QPointer<printerform> form = openPreview(1, [&](printerform *, QPrintPreviewDialog *preview) {
        auto *combo = preview->findChild<QComboBox *>(QStringLiteral("comboBox_mark"));
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        preview->reject();
    });
    QTRY_VERIFY(form.isNull());
    QCOMPARE(offered, defaultRemarkPresets());
    // The defaults also land in the user's list in memory, so later windows see the same presets
    // although nothing was sent to the service.
    QCOMPARE(UserStore::current().markList, defaultRemarkPresets());
    QCOMPARE(server->count(QStringLiteral("/miniapps/updateuser")), 0);
}

// Opens the list editor twice from one preview, first cancelled and then accepted, and follows the
// accepted list into the remark box, the user store and the upload.
void TestPrinterForm::editRemarkPresets()
{
    const QString update = QStringLiteral("/miniapps/updateuser");
    server->scriptJson("POST", update, TestServer::ok());
    UserStore::current().markList = QStringList { "前幅", "后幅" };
    UiSeam::setNextAnswer(false);
    QStringList offered;
    QString shown;
    QPointer<printerform> form = openPreview(1, [&](printerform *, QPrintPreviewDialog *preview) {
        auto *combo = preview->findChild<QComboBox *>(QStringLiteral("comboBox_mark"));
        // This text is in neither the old list nor the new one. It has to survive the refilling of
        // the box, which is compared at the end.
        combo->setEditText(QStringLiteral("袖口"));
        QPushButton *edit = nullptr;
        for (QPushButton *b : preview->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("设置备注列表"))
                edit = b;
        }
        QVERIFY(edit && edit->isEnabled());
        // Cancelled: nothing changes.
        QTimer::singleShot(0, this, [] {
            auto *dialog = qobject_cast<getListDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(
                dialog->findChild<QLineEdit *>()->placeholderText(), QStringLiteral("请输入如\"前幅\"，并点击增加"));
            // An entry is added before cancelling, so that the test would notice if the dialog's
            // edits leaked through. The box must still offer two.
            dialog->findChild<QListWidget *>()->addItem(QStringLiteral("不要"));
            dialog->reject();
        });
        edit->click();
        QCOMPARE(combo->count(), 2);
        // A fresh timer for the second dialog, again queued before the click that blocks until the
        // dialog closes.
        QTimer::singleShot(0, this, [] {
            auto *dialog = qobject_cast<getListDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->getList(), (QStringList { "前幅", "后幅" }));
            auto *list = dialog->findChild<QListWidget *>();
            // Typed as a careless user would: of the four entries only "领子" is new. The blank ones
            // and the repeated "前幅" fall out and the spaces are trimmed, which leaves three
            // presets in all.
            list->addItems({ " 领子 ", "", "前幅", "  " });
            dialog->accept();
        });
        edit->click();
        // Collected before the wait for the toast below, so the box must already offer the new
        // list without waiting for that message.
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        shown = combo->currentText();
        // "设置完成" only once the service has taken the list.
        QTRY_COMPARE(texts("toast"), QStringList { QStringLiteral("设置完成") });
        preview->reject();
    });
    QTRY_VERIFY(form.isNull());
    const QStringList cleaned { "前幅", "后幅", "领子" };
    QCOMPARE(offered, cleaned);
    QCOMPARE(shown, QStringLiteral("袖口"));
    QCOMPARE(UserStore::current().markList, cleaned);
    QTRY_COMPARE(server->count(update), 1);
    // The upload carries the whole cleaned list and not just the added entry, so the service can
    // replace what it holds.
    QCOMPARE(server->requests(update).first().json(),
        (QJsonObject { { "_id", "u1" }, { "markArray", QJsonArray { "前幅", "后幅", "领子" } } }));
}

// The upload's answer is lost: the preview offers the list the service was
// found to hold, as its box says, not the one sent.
void TestPrinterForm::remarkPresetsAfterALostAnswer()
{
    Service::setTestLimits(120000, 0);
    // The limits are global, so they are put back by a guard that also runs when a failed check
    // returns early.
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    server->script("POST", QStringLiteral("/miniapps/updateuser"), { TestServer::Reply::dropped() });
    server->scriptJson("POST", QStringLiteral("/admin/getuserinfo"),
        TestServer::ok(QJsonObject { { "_id", "u1" }, { "markArray", QJsonArray { "前幅", "袖口" } } }));
    UserStore::current().markList = QStringList { "前幅", "后幅" };
    UiSeam::setNextAnswer(false);
    QStringList offered;
    QPointer<printerform> form = openPreview(1, [&](printerform *, QPrintPreviewDialog *preview) {
        auto *combo = preview->findChild<QComboBox *>(QStringLiteral("comboBox_mark"));
        QPushButton *edit = nullptr;
        for (QPushButton *b : preview->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("设置备注列表"))
                edit = b;
        }
        QVERIFY(edit);
        QTimer::singleShot(0, this, [] {
            auto *dialog = qobject_cast<getListDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QListWidget *>()->addItem(QStringLiteral("领子"));
            dialog->accept();
        });
        edit->click();
        // The wait comes before reading the box: the list can only be replaced once the upload has
        // failed and the service has been asked for what it holds.
        QTRY_COMPARE(texts("information"),
            QStringList { Service::unknownOutcomeTitle()
                + QStringLiteral("/设置结果未知：未收到服务器的确认，已按服务器上的数据显示") });
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        preview->reject();
    });
    QTRY_VERIFY(form.isNull());
    QCOMPARE(offered, (QStringList { "前幅", "袖口" }));
}

// A label whose code cannot be made: the preview says so in a box (the note
// is longer than a toast holds), once, not again at each repaint.
void TestPrinterForm::previewSaysMissingCodesOnce()
{
    QJsonArray rows = records(2);
    QJsonObject first = rows.at(0).toObject();
    // Only the first record gets an order number of 3000 characters. The second stays normal, so
    // the note must count exactly 1 label.
    first.insert("orderid", QString(3000, QLatin1Char('D')));
    rows.replace(0, first);
    server->scriptJson("POST", kFetch, TestServer::ok(rows));
    UiSeam::setNextAnswer(false);
    const QStringList said { QStringLiteral(
        "温馨提示/有 1 张菲票的单号或扎号过长，无法生成二维码，这些菲票未印二维码") };
    QStringList afterRepaint;
    QPointer<printerform> form = new printerform(QStringLiteral("m1"), opener.get());
    whenPreviewShown(form, [&](QPrintPreviewDialog *preview) {
        QTRY_COMPARE(texts("information"), said);
        // Forces the pages to be drawn again and lets pending events run. A second box would make
        // the recorded list longer than the expected one.
        preview->findChild<QPrintPreviewWidget *>()->updatePreview();
        QCoreApplication::processEvents();
        afterRepaint = texts("information");
        preview->reject();
    });
    form->requestCuttingForPrint();
    QTRY_VERIFY(form.isNull());
    QCOMPARE(afterRepaint, said);
    QVERIFY(texts("toast").isEmpty());
}

// An unknown stored type falls back to the unprinted choice. The spin boxes start at 1 and 100
// unless ends are stored, whatever the number of bundles: the dialog in the test is given 10.
void TestPrinterForm::choiceDefaults_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<int>("spinFrom");
    QTest::addColumn<int>("spinTo");

    QTest::newRow("nothing stored") << ""
                                    << ""
                                    << ""
                                    << "radioButton_unprinted" << 1 << 100;
    QTest::newRow("unknown") << "some"
                             << ""
                             << ""
                             << "radioButton_unprinted" << 1 << 100;
    QTest::newRow("all") << "all"
                         << ""
                         << ""
                         << "radioButton_all" << 1 << 100;
    QTest::newRow("selected") << "selected"
                              << ""
                              << ""
                              << "radioButton_selected" << 1 << 100;
    QTest::newRow("range") << "range"
                           << "7"
                           << "9"
                           << "radioButton_range" << 7 << 9;
    QTest::newRow("range without ends") << "range"
                                        << ""
                                        << ""
                                        << "radioButton_range" << 1 << 100;
}

void TestPrinterForm::choiceDefaults()
{
    QFETCH(QString, type);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, checked);
    QFETCH(int, spinFrom);
    QFETCH(int, spinTo);

    SetInidate("PRINT/QRCODE_TYPE", type);
    SetInidate("PRINT/QRCODE_FROM", from);
    SetInidate("PRINT/QRCODE_TO", to);
    // Ten bundles, four printed and six not. The caption checked at the end must show the 6.
    LabelPrintChoiceDialog dialog(10, 4, 6, {}, nullptr);
    // Compares every button with the expected name, so it proves both that the right one is set
    // and that no other is.
    for (QRadioButton *r : dialog.findChildren<QRadioButton *>())
        QCOMPARE(r->isChecked(), r->objectName() == checked);
    auto *fromBox = dialog.findChild<QSpinBox *>(QStringLiteral("spinBox_from"));
    auto *toBox = dialog.findChild<QSpinBox *>(QStringLiteral("spinBox_to"));
    QCOMPARE(fromBox->value(), spinFrom);
    QCOMPARE(toBox->value(), spinTo);
    // The ends can be edited only while the range is chosen, even though the boxes show values for
    // the other choices too.
    const bool range = checked == QLatin1String("radioButton_range");
    QCOMPARE(fromBox->isEnabled(), range);
    QCOMPARE(toBox->isEnabled(), range);
    QCOMPARE(dialog.findChild<QRadioButton *>(QStringLiteral("radioButton_unprinted"))->text(),
        QStringLiteral("仅打印未打印的 (6 扎)"));
}

// The three blocks build on each other through the settings: the first stores a range, the second
// must leave it alone when refused, and the third replaces the type. Changing their order would
// break the comparisons.
void TestPrinterForm::choiceChecks()
{
    auto pick = [](LabelPrintChoiceDialog &d, const char *radio) {
        d.findChild<QRadioButton *>(QLatin1String(radio))->setChecked(true);
    };
    auto start
        = [](LabelPrintChoiceDialog &d) { d.findChild<QPushButton *>(QStringLiteral("pushButton_start"))->click(); };
    {
        LabelPrintChoiceDialog d(10, 0, 10, {}, nullptr);
        pick(d, "radioButton_range");
        d.findChild<QSpinBox *>(QStringLiteral("spinBox_from"))->setValue(6);
        d.findChild<QSpinBox *>(QStringLiteral("spinBox_to"))->setValue(5);
        // From 6 to 5 is refused: the user gets a box, the dialog is not accepted and nothing is
        // stored. The same dialog can then be corrected and started again.
        start(d);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(texts("information"), QStringList { QStringLiteral("温馨提示/起始扎号不能大于结束扎号") });
        QCOMPARE(GetInidate("PRINT/QRCODE_TYPE"), QString());

        // Now both ends are 5. Equal ends are a valid range of one bundle, and only this accepted
        // start writes the type and the ends to the settings.
        d.findChild<QSpinBox *>(QStringLiteral("spinBox_from"))->setValue(5);
        start(d);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.choice(), QStringLiteral("range"));
        QCOMPARE(d.bundleStart(), 5);
        QCOMPARE(d.bundleEnd(), 5);
        QCOMPARE(GetInidate("PRINT/QRCODE_TYPE"), QStringLiteral("range"));
        QCOMPARE(GetInidate("PRINT/QRCODE_FROM"), QStringLiteral("5"));
        QCOMPARE(GetInidate("PRINT/QRCODE_TO"), QStringLiteral("5"));
    }
    UiSeam::clearRecords();
    {
        LabelPrintChoiceDialog d(10, 0, 10, {}, nullptr);
        // The dialog was given no ids, so this choice has nothing to print and is refused. The
        // stored type stays "range" from the block above.
        pick(d, "radioButton_selected");
        start(d);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(texts("information"), QStringList { QStringLiteral("温馨提示/请先勾选要打印的扎") });
        QCOMPARE(GetInidate("PRINT/QRCODE_TYPE"), QStringLiteral("range"));
    }
    {
        LabelPrintChoiceDialog d(10, 0, 10, { "x", "y" }, nullptr);
        pick(d, "radioButton_all");
        start(d);
        QCOMPARE(d.choice(), QStringLiteral("all"));
        // Two ids were passed in, but the dialog hands out only what belongs to the choice made:
        // for "all" there are no ids and both ends are 0.
        QCOMPARE(d.selectedIds(), QStringList());
        QCOMPARE(d.bundleStart(), 0);
        QCOMPARE(d.bundleEnd(), 0);
        QCOMPARE(GetInidate("PRINT/QRCODE_TYPE"), QStringLiteral("all"));
        // The range of an earlier choice stays as it was.
        QCOMPARE(GetInidate("PRINT/QRCODE_FROM"), QStringLiteral("5"));
    }
}

// First an order without bundles, which must stop at a message, then one with three, where the
// ticked rows have to travel through the choice into the fetch request.
void TestPrinterForm::cutFormOpensLabelsWithTheChoice()
{
    // An order without bundles: no choice at all.
    server->scriptJson("POST", QStringLiteral("/admin/getcuttingstats"), TestServer::refused(QString()));
    server->scriptJson("POST", QStringLiteral("/admin/getcuttinglist"),
        QJsonObject { { "status", 0 }, { "message", "查无裁床数据，请和管理员确认是否已录入" } });
    {
        cutForm form(QStringLiteral("m1"), QStringLiteral("风衣"), QStringLiteral("D2412"), "100", "", nullptr);
        form.show();
        QTRY_COMPARE(server->count(QStringLiteral("/admin/getcuttinglist")), 1);
        QTRY_VERIFY(form.ui->pushButton_printQrcode->isEnabled());
        // Both refusals read, not only answered.
        QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
        // Loading the empty order may have shown messages of its own. They are dropped so that the
        // comparison sees only what the click says.
        UiSeam::clearRecords();
        form.ui->pushButton_printQrcode->click();
        QCOMPARE(texts("information"),
            QStringList { QStringLiteral("温馨提示/暂无裁床数据，请先录入扎数据后再打印菲票二维码") });
    }

    QJsonArray rows;
    for (int i = 1; i <= 3; ++i) {
        QJsonObject r = record(i);
        r.insert("printed", false);
        rows.append(r);
    }
    server->scriptJson("POST", QStringLiteral("/admin/getcuttinglist"),
        TestServer::ok(rows, { { "totalCount", 3 }, { "printedCount", 0 }, { "unprintedCount", 3 } }));
    // The test ends at the request: a refused fetch closes the label window again, so no preview
    // has to be handled.
    server->scriptJson("POST", kFetch, TestServer::refused(QStringLiteral("停止")));
    server->clearRequests();
    cutForm form(QStringLiteral("m1"), QStringLiteral("风衣"), QStringLiteral("D2412"), "100", "", nullptr);
    form.show();
    QTRY_COMPARE(form.ui->tableWidget->rowCount(), 3);
    QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
    // Rows 0 and 2 are ticked, which are bundles 1 and 3, so the request must name "r-1" and "r-3"
    // and leave out "r-2". The tick sits on the bundle column's cell.
    form.ui->tableWidget->item(0, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);
    form.ui->tableWidget->item(2, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);

    QString stats;
    // Reads the statistics and makes the choice from inside the modal dialog. The text is kept in
    // a local and compared once the click has returned.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<LabelPrintChoiceDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        stats = dialog->findChild<QLabel *>(QStringLiteral("label_printStats"))->text();
        dialog->findChild<QRadioButton *>(QStringLiteral("radioButton_selected"))->setChecked(true);
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton_start"))->click();
    });
    form.ui->pushButton_printQrcode->click();
    // The three numbers match the totals sent along with the list answer.
    QCOMPARE(stats, QStringLiteral("<b>打印统计</b><br>总扎数: 3 | 已打印: 0 | 未打印: 3"));
    QTRY_COMPARE(server->count(kFetch), 1);
    QCOMPARE(server->requests(kFetch).first().json(),
        (QJsonObject {
            { "mainid", "m1" }, { "filterType", "selected" }, { "selectedIds", QJsonArray { "r-1", "r-3" } } }));
    // The label window is a child of the cutting form. Waiting for it to go lets the refusal be
    // handled before the form itself leaves scope.
    QTRY_VERIFY(form.findChildren<printerform *>().isEmpty());
}

// The three-step tour starts over the preview, follows its resizes and,
// dismissed for good, stores "false".
void TestPrinterForm::stepGuideOverThePreview()
{
    const QString key = QStringLiteral("printerform/stepGuide");
    // Clears what an earlier walk stored, since a tour dismissed for good would not start again.
    SetInidate(key, QString());
    UiSeam::setNextAnswer(false);
    StepGuideWalk walk;
    QPointer<printerform> form = openPreview(2, [&](printerform *, QPrintPreviewDialog *preview) {
        // A failed check leaves the preview, never a hanging test.
        const auto close = qScopeGuard([guarded = QPointer<QPrintPreviewDialog>(preview)] {
            if (guarded)
                guarded->reject();
        });
        QTRY_VERIFY(findStepGuide(preview));
        QVERIFY(findStepGuide(preview)->isVisible());
        // Brought back to a normal window first, because resizing a maximized one would not
        // reliably give the width the next check counts on.
        preview->showNormal();
        preview->resize(1000, 640);
        // The bubble follows the preview into its new size.
        QTRY_VERIFY(findStepGuide(preview)->geometry().right() <= 1000 - 12);
        // The result is copied to a variable outside the callback, because the checks run after
        // the preview and its guide are gone.
        walk = walkStepGuide(preview);
    });
    QTRY_VERIFY(form.isNull());
    QCOMPARE(walk.titles,
        QStringList({ QStringLiteral("第一步 · 选择菲票大小"), QStringLiteral("第二步 · 备注部位"),
            QStringLiteral("第三步 · 开始打印") }));
    // In all three steps the bubble has to sit below the control it points at.
    QCOMPARE(walk.below, QList<bool>({ true, true, true }));
    QVERIFY(walk.finished);
    QCOMPARE(GetInidate(key), QStringLiteral("false"));
}

TESS_TEST_MAIN(TestPrinterForm)
#include "tst_printerform.moc"
