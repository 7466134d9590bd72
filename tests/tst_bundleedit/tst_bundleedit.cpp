// Bundles one by one and in batches on the cutting form, against the
// loopback test server: the record dialog's checks, what the add, the edits
// and the deletes send and show, the batch runs and the lookup.

#include "base/clock.h"
#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/addcutdialog.h"
#include "cutting/bundledialogs.h"
#include "cutting/bundletable.h"
#include "cutting/cutform.h"
#include "fixtures.h"
#include "heldtimeout.h"
#include "net/service.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The tests script answers and count requests under these same strings, so a form that posts to
// another path shows up as a count of 0.
const QString kList = QStringLiteral("/admin/getcuttinglist");
const QString kStats = QStringLiteral("/admin/getcuttingstats");
const QString kAdd = QStringLiteral("/admin/addcutting");
const QString kUpdate = QStringLiteral("/admin/updatecutting");
const QString kRemove = QStringLiteral("/admin/removecutting");
const QString kSearch = QStringLiteral("/admin/searchbundle");

// One bundle record as the list and the lookup return it. `bundleText` replaces the bundle number
// alone: bundle(1, "00") still has the id b-1 and the sequence 1. The pieces are the text "20"
// while the loss is a number, a difference the form has to cope with.
QJsonObject bundle(int n, const QString &bundleText = QString())
{
    return QJsonObject { { "_id", QStringLiteral("b-%1").arg(n) },
        { "bundle", bundleText.isEmpty() ? QString::number(n) : bundleText }, { "sequence", QString::number(n) },
        { "num", "20" }, { "size", "M" }, { "colour", "白" }, { "loss", 0 }, { "printed", false }, { "work", "王" },
        { "batch", "1" }, { "date", "2026-12-01 09:00:00" }, { "des", "" } };
}

// Consecutive records, so that table row r shows bundle from + r: bundles(11, 3) gives b-11, b-12
// and b-13.
QJsonArray bundles(int from, int count)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(bundle(from + i));
    return a;
}

// The totals follow the data, with no bundle printed. openForm() waits for totalCount to reach the
// form, so it has to agree with the number of rows.
QJsonObject listReply(const QJsonArray &data)
{
    return TestServer::ok(
        data, { { "totalCount", data.size() }, { "printedCount", 0 }, { "unprintedCount", data.size() } });
}

// maxBundle is what the add dialog's proposed number is worked out from; see proposedBundle().
QJsonObject stats(int maxBundle)
{
    return TestServer::ok(QJsonObject { { "maxBundle", maxBundle }, { "totalBundles", 1 } });
}

// Comparing the whole key list finds a field too many in a request as well as a missing one.
QStringList keysOf(const QJsonObject &o)
{
    QStringList k = o.keys();
    k.sort();
    return k;
}

// The recorded message boxes of one kind as "title/text". Comparing the full list also proves that
// no further box of that kind appeared.
QStringList shown(const QString &kind = QStringLiteral("information"))
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(kind))
        out << b.title + QLatin1Char('/') + b.text;
    return out;
}

// Runs `act` on the next modal dialog with that object name, once shown.
// The watcher stops itself then; a test that expects no such dialog deletes it.
QList<QPointer<QTimer>> watchers;

// A modal dialog keeps the code that opened it waiting, so the test cannot act on it in line. The
// timer fires inside the dialog's own event loop instead. Call this before the action that opens
// the dialog. Several watchers may wait at once, since each one reacts to its own object name.
QTimer *whenModal(const QString &name, std::function<void(QDialog *)> act)
{
    auto *timer = new QTimer;
    // The QPointer turns null once the timer has deleted itself, so cleanup() deletes only those
    // that never fired.
    watchers << timer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, name, act] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || d->objectName() != name)
            return;
        // Stopped before `act` runs, because `act` may open another dialog whose event loop would
        // let this timer fire again. deleteLater() is needed as the timer's own slot is still
        // running.
        timer->stop();
        timer->deleteLater();
        act(d);
    });
    timer->start();
    return timer;
}

// Buttons are found by their visible text, which must match exactly. It returns right after the
// click, as the click may close the dialog. QFAIL without a match marks the test as failed but
// leaves only this helper.
void clickText(QDialog *d, const QString &text)
{
    for (QPushButton *b : d->findChildren<QPushButton *>()) {
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

// Fills the record dialog and confirms it.
void fillRecord(const QString &bundle, const QString &num, const QString &loss = QString(), QString *proposed = nullptr)
{
    // This only arms the watcher; the caller opens the dialog afterwards. [=] copies the strings,
    // which may be temporaries that are gone when the timer fires. `proposed` is copied as a
    // pointer, so its target must still exist then.
    whenModal(QStringLiteral("addCutDialog"), [=](QDialog *d) {
        auto *dialog = static_cast<addCutDialog *>(d);
        // Read before the field is overwritten below, so the caller sees the number the form
        // itself put there.
        if (proposed)
            *proposed = dialog->ui.lineEdit_bundle->text();
        // "-" as the bundle means look and cancel: the proposal has been read and nothing is
        // added.
        if (bundle == QLatin1String("-")) {
            dialog->reject();
            return;
        }
        dialog->ui.lineEdit_bundle->setText(bundle);
        dialog->ui.lineEdit_num->setText(num);
        dialog->ui.lineEdit_loss->setText(loss);
        // Goes through the OK button, so the dialog's checks run as they do for a user.
        dialog->ui.pushButton_ok->click();
    });
}

} // namespace

// The tests share a pattern whose order matters: openForm() brings a form to rest with known rows,
// the server gets its answers, the dialog watchers are armed, and only then is the action
// triggered. After that the requests, the boxes and the table are compared. Answers or watchers
// set up after the action could come too late for it.
class TestBundleEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recordDialogChecks_data();
    void recordDialogChecks();
    void recordDialogRecord();
    void wholeNumberFields_data();
    void wholeNumberFields();
    void proposedBundle_data();
    void proposedBundle();
    void singleAdd();
    void failedAddLeavesNoRow();
    void editOfCurrentRow_data();
    void editOfCurrentRow();
    void rowDeletes();
    void detailEditAndDelete();
    void detailPrintedValues();
    void batchUpdateRun();
    void batchDeleteSkipsRowsWithoutId();
    void batchValueChecks();
    void batchCountsLateReplyOnce();
    void lookup();
    void lookupAfterTimeout();
    void bundleProgressFromRowAndDetail();

private:
    // The default statistics make 57 the highest bundle number, so the form proposes 58 unless a
    // test passes others.
    std::unique_ptr<cutForm> openForm(const QJsonArray &rows, const QJsonObject &statsReply = stats(57));

    // One server for all tests in the class, which is why cleanup() waits until it is idle and
    // init() clears it.
    TestServer server;
    std::unique_ptr<QWidget> mainWindow;
};

void TestBundleEdit::initTestCase()
{
    // The address and the login must be in place before the first form is built, as a form starts
    // sending when it opens. The id and the name given here come back as workid and work in
    // singleAdd().
    serviceBaseUrl = server.baseUrl();
    Fixtures::logInAs(
        { { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" }, { "name", "陈厂长" } });
    mainWindow = std::make_unique<QWidget>();
    UserStore::setMainWindow(mainWindow.get());
}

void TestBundleEdit::init()
{
    // Answers and requests of the previous test go, so that counts start from zero and no old
    // script is used up by the next test.
    server.clear();
    UiSeam::clearRecords();
    Service::setTestLimits(-1, 0);
    mainWindow->setEnabled(true);
}

// The watchers are removed before the waiting starts, because the waits below run the event loop
// and a leftover watcher could still fire there.
void TestBundleEdit::cleanup()
{
    // A dialog a test waited for and never saw must not be answered in the next one.
    for (const QPointer<QTimer> &t : qAsConst(watchers))
        delete t.data();
    watchers.clear();
    QTRY_VERIFY(server.idle());
    QTRY_VERIFY(mainWindow->isEnabled());
    // init() sets the same limits, which covers a cleanup that a failed wait above ended early.
    Service::setTestLimits(-1, 0);
}

// Returns a shown form that has handled both its list and its statistics, with the request counts
// and the recorded boxes cleared. The caller owns the form.
std::unique_ptr<cutForm> TestBundleEdit::openForm(const QJsonArray &rows, const QJsonObject &statsReply)
{
    // What an earlier form of the test still sent is not counted here.
    [&] { QTRY_VERIFY(server.idle()); }();
    server.clearRequests();
    server.scriptJson("POST", kList, listReply(rows));
    server.scriptJson("POST", kStats, statsReply);
    auto form = std::make_unique<cutForm>(QStringLiteral("m-1"), QStringLiteral("卫衣A"), QStringLiteral("NO-7"),
        QStringLiteral("300"), QStringLiteral("S:1"), nullptr);
    form->show();
    // The QTRY macros leave the enclosing function with a plain return, which would not compile in
    // a function that returns a pointer. The lambda, called at once, gives them a void function to
    // leave. After a failed wait the form is still returned, with the test already marked as
    // failed.
    [&] {
        QTRY_COMPARE(server.count(kList), 1);
        QTRY_COMPARE(server.count(kStats), 1);
        QTRY_VERIFY(server.idle());
        QTRY_VERIFY(form->isEnabled());
        // The statistics (the highest bundle number) are read beside the
        // list without holding the form: answered is not yet handled.
        QTRY_VERIFY(TestHelpers::nothingInFlight());
        QTRY_COMPARE(form->m_totalCount, rows.size());
    }();
    // Counting starts afresh here: a later count of 1 for the list means that the tested action
    // reloaded it.
    server.clearRequests();
    UiSeam::clearRecords();
    return form;
}

void TestBundleEdit::recordDialogChecks_data()
{
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QString>("num");
    QTest::addColumn<QString>("loss");
    QTest::addColumn<QString>("box"); // empty: accepted
    QTest::newRow("no bundle") << ""
                               << "30"
                               << ""
                               << "请先输入匝号，再继续提交";
    QTest::newRow("no quantity") << "3"
                                 << ""
                                 << ""
                                 << "请先输入数量，再继续提交";
    // The limit itself: a loss of 30 out of 30 is refused, since the loss must stay below the
    // quantity.
    QTest::newRow("loss equal to quantity") << "3"
                                            << "30"
                                            << "30"
                                            << "损耗不能大于或等于裁床数量，请重新输入";
    // An empty loss passes the check; recordDialogRecord() shows that it is then stored as 0.
    QTest::newRow("empty loss") << "3"
                                << "30"
                                << ""
                                << "";
    // Bundle numbers and losses may have decimals, here 12.5 and 2.5, while the quantity may not.
    QTest::newRow("decimal bundle, loss below") << "12.5"
                                                << "30"
                                                << "2.5"
                                                << "";
}

void TestBundleEdit::recordDialogChecks()
{
    QFETCH(QString, bundle);
    QFETCH(QString, num);
    QFETCH(QString, loss);
    QFETCH(QString, box);
    UiSeam::clearRecords();
    // The dialog is never shown; validateInputs() is called directly and its outcome read from
    // result(), which is Rejected for a new dialog.
    addCutDialog d(QStringLiteral("m-1"));
    // The operator is filled in because the dialog accepts nothing without one, and the case under
    // test would be hidden by that refusal.
    d.setRecord({ { "work", "陈" } });
    d.ui.lineEdit_bundle->setText(bundle);
    d.ui.lineEdit_num->setText(num);
    d.ui.lineEdit_loss->setText(loss);
    d.validateInputs();
    // Exactly one of the two must happen: either the dialog is accepted, or the expected box
    // appears and it stays rejected.
    QCOMPARE(d.result() == QDialog::Accepted, box.isEmpty());
    QCOMPARE(shown(), box.isEmpty() ? QStringList() : QStringList { QStringLiteral("温馨提示/") + box });

    // Without an operator nothing passes.
    d.setResult(QDialog::Rejected);
    // The result was set back just before, since an accepted case leaves it at Accepted and the
    // final comparison would then look at the old outcome.
    d.ui.lineEdit_work->clear();
    UiSeam::clearRecords();
    d.validateInputs();
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

void TestBundleEdit::recordDialogRecord()
{
    // Emptied before the dialog is built, because the constructor is what fills in the default.
    SetInidate(QStringLiteral("PRESET/SIZE"), QString());
    addCutDialog d(QStringLiteral("m-1"));
    // An empty preset is filled with its default and written back.
    QCOMPARE(GetInidate(QStringLiteral("PRESET/SIZE")), QStringLiteral("F,XS,S,M,L,XL,XXL,XXXL"));
    // The loss and the batch are both given as numbers, but only the loss is read as one: 1.5
    // appears as "1.5", whereas 7 leaves the batch field empty.
    d.setRecord({ { "work", "陈" }, { "bundle", "12.5" }, { "num", "30" }, { "loss", 1.5 }, { "size", "M" },
        { "colour", "白" }, { "sequence", "S3" }, { "batch", 7 } });
    QCOMPARE(d.ui.lineEdit_loss->text(), QStringLiteral("1.5"));
    QCOMPARE(d.ui.lineEdit_batch->text(), QString()); // not a text
    // The operator comes from the record and cannot be edited in the dialog.
    QVERIFY(!d.ui.lineEdit_work->isEnabled());
    d.ui.lineEdit_loss->clear();
    QJsonObject r = d.record();
    QCOMPARE(r.value("bundle"), QJsonValue("12.5"));
    // The loss is always a JSON number, 0 for a cleared field, while the bundle number above stays
    // the text that was typed.
    QCOMPARE(r.value("loss"), QJsonValue(0.0));
    QCOMPARE(r.value("sequence"), QJsonValue("S3"));
    QCOMPARE(r.value("mainid"), QJsonValue("m-1"));
    // Ten keys. The form adds the order, the style and the operator's id when it sends the record,
    // so they must not appear here.
    QCOMPARE(keysOf(r),
        (QStringList { "batch", "bundle", "colour", "des", "loss", "mainid", "num", "sequence", "size", "work" }));

    // The quantity takes whole numbers only.
    d.ui.lineEdit_num->clear();
    d.show();
    QTest::keyClicks(d.ui.lineEdit_num, QStringLiteral("29.5"));
    // The point is dropped and the digits around it stay, which turns 29.5 into 295.
    QCOMPARE(d.ui.lineEdit_num->text(), QStringLiteral("295"));

    // A typed size or colour joins the items at every change of the text
    // that no item holds (case counts); the presets stay as they were.
    auto items = [](QComboBox *combo) {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return list;
    };
    // Taken before typing, so that the expected lists below are the earlier items plus exactly
    // what was added.
    const QStringList sizes = items(d.ui.comboBox_size);
    d.ui.comboBox_size->lineEdit()->clear();
    QTest::keyClicks(d.ui.comboBox_size->lineEdit(), QStringLiteral("4XL"));
    // Each key press changes the text, and each intermediate text was new: "4", then "4X", then
    // "4XL".
    QCOMPARE(items(d.ui.comboBox_size), sizes + QStringList({ "4", "4X", "4XL" }));
    QCOMPARE(d.record().value("size"), QJsonValue("4XL"));
    d.ui.comboBox_size->lineEdit()->clear();
    QTest::keyClicks(d.ui.comboBox_size->lineEdit(), QStringLiteral("m"));
    // "m" is added although "M" is already an item, because upper and lower case are told apart.
    QCOMPARE(items(d.ui.comboBox_size), sizes + QStringList({ "4", "4X", "4XL", "m" }));
    const QStringList colours = items(d.ui.comboBox_colour);
    d.ui.comboBox_colour->setEditText(QStringLiteral("藏青"));
    // setEditText() changes the text in one step, so a single item is added and no partial ones.
    QCOMPARE(items(d.ui.comboBox_colour), colours + QStringList({ "藏青" }));
    // The additions live in the combo box alone; the stored preset is the same as at the start.
    QCOMPARE(GetInidate(QStringLiteral("PRESET/SIZE")), QStringLiteral("F,XS,S,M,L,XL,XXL,XXXL"));
}

// The bundle's pieces and a batch cell keep only the digits typed: "1,000"
// read as 0 asked to lower the bundle to 0, "+5" was refused by the service.
void TestBundleEdit::wholeNumberFields_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("digits") << "30" << "30";
    QTest::newRow("group separator") << "1,000" << "1000";
    QTest::newRow("plus sign") << "+5" << "5";
    QTest::newRow("minus sign") << "-5" << "5";
    QTest::newRow("blank inside") << "1 000" << "1000";
    // Only 0 to 9 are kept. Full-width digits are digits to Unicode too, but here they are dropped
    // and the field stays empty.
    QTest::newRow("full-width digits") << QStringLiteral("１２") << "";
}

void TestBundleEdit::wholeNumberFields()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    addCutDialog d(QStringLiteral("m-1"));
    d.setRecord({ { "work", "陈" }, { "bundle", "3" } });
    d.show();
    d.ui.lineEdit_num->clear();
    // Separate inserts let a refused character fail alone: "1,000" is five inserts, of which four
    // leave something behind. The result is "1000".
    for (const QChar c : typed) // one key at a time
        d.ui.lineEdit_num->insert(QString(c));
    QCOMPARE(d.ui.lineEdit_num->text(), kept);
    // The quantity goes into the record as text, exactly as the field shows it.
    QCOMPARE(d.record().value("num"), QJsonValue(kept));

    // The batch column must exist for the model index below to be valid, hence one column more
    // than its number.
    QTableWidget table(1, BundleTable::COL_BATCH + 1);
    MyDelegate delegate;
    // The delegate's editor is created without starting an edit in the table. It is declared after
    // the table and so destroyed before it; otherwise the table, as its parent, would delete it
    // first and the pointer would delete it again.
    std::unique_ptr<QWidget> editor(
        delegate.createEditor(&table, QStyleOptionViewItem(), table.model()->index(0, BundleTable::COL_BATCH)));
    auto *cell = qobject_cast<QLineEdit *>(editor.get());
    QVERIFY(cell);
    for (const QChar c : typed)
        cell->insert(QString(c));
    QCOMPARE(cell->text(), kept);
}

void TestBundleEdit::proposedBundle_data()
{
    QTest::addColumn<QJsonObject>("statsReply");
    QTest::addColumn<QString>("proposed");
    // The proposal is the highest number plus one, so an order without bundles starts at 1 and 57
    // leads to 58.
    QTest::newRow("no bundles yet") << stats(0) << "1";
    QTest::newRow("highest 57") << stats(57) << "58";
    // Without statistics the highest number is unknown, and the field stays empty instead of
    // falling back to 1.
    QTest::newRow("statistics failed") << TestServer::refused(QStringLiteral("坏了")) << "";
}

void TestBundleEdit::proposedBundle()
{
    QFETCH(QJsonObject, statsReply);
    QFETCH(QString, proposed);
    auto form = openForm(bundles(1, 3), statsReply);
    // A marker that no case expects: if the dialog never opened, it would still be here, which an
    // empty start value could not tell from the failed statistics.
    QString seen = QStringLiteral("unset");
    fillRecord(QStringLiteral("-"), QString(), QString(), &seen);
    // The click returns once the dialog has closed, so `seen` can be compared without waiting.
    QTest::mouseClick(form->ui->pushButton_add, Qt::LeftButton);
    QCOMPARE(seen, proposed);
    QCOMPARE(server.count(kAdd), 0);
}

void TestBundleEdit::singleAdd()
{
    auto form = openForm(bundles(1, 3));
    // A bundle on the page is refused before anything is sent.
    fillRecord(QStringLiteral("3"), QStringLiteral("30"));
    // Bundle 3 is in the loaded rows, so the form can refuse it without asking the service.
    QTest::mouseClick(form->ui->pushButton_add, Qt::LeftButton);
    QCOMPARE(shown(), QStringList { "温馨提示/扎号已存在，不可重复提交，如需修改，请点击编辑扎" });
    QCOMPARE(server.count(kAdd), 0);
    UiSeam::clearRecords();

    // Held until the busy form is checked (init sets the limits again).
    Service::setTestLimits(120000, 0);
    // A held reply keeps the request open until releaseDelayedReplies(), which gives the test time
    // to look at the busy form.
    server.script("POST", kAdd, { TestServer::Reply::held(TestServer::ok()) });
    fillRecord(QStringLiteral("12.5"), QStringLiteral("30"));
    QTest::mouseClick(form->ui->pushButton_add, Qt::LeftButton);
    QTRY_COMPARE(server.count(kAdd), 1);
    QCOMPARE(form->ui->tableWidget->rowCount(), 4); // shown at once
    // Busy until the outcome: a second click sends nothing.
    QVERIFY(!form->isEnabled());
    QTest::mouseClick(form->ui->pushButton_add, Qt::LeftButton);
    // One request in flight is the add itself; the click on the disabled form started nothing.
    QCOMPARE(TestHelpers::requestsInFlight(), 1);
    server.releaseDelayedReplies();
    QTRY_VERIFY(form->isEnabled());
    QCOMPARE(server.count(kAdd), 1);
    QCOMPARE(shown(), QStringList { "温馨提示/单扎裁床数据已经添加成功" });
    QTRY_COMPARE(server.count(kList), 1); // reloaded

    // The service takes a list of bundles, so even a single one travels in a `data` array. The
    // main id stands beside the array and again in the element.
    const QJsonObject body = server.requests(kAdd).first().json();
    QCOMPARE(keysOf(body), (QStringList { "data", "mainid" }));
    const QJsonObject element = body.value("data").toArray().first().toObject();
    // The ten keys of the dialog's record plus orderid, style and workid, which the form supplies.
    QCOMPARE(keysOf(element),
        (QStringList { "batch", "bundle", "colour", "des", "loss", "mainid", "num", "orderid", "sequence", "size",
            "style", "work", "workid" }));
    QCOMPARE(element.value("bundle"), QJsonValue("12.5"));
    // The loss was left empty in the dialog and goes out as the number 0, not as an empty text.
    QCOMPARE(element.value("loss"), QJsonValue(0.0));
    QCOMPARE(element.value("sequence"), QJsonValue(""));
    QCOMPARE(element.value("size"), QJsonValue("F"));
    QCOMPARE(element.value("colour"), QJsonValue("白"));
    // The operator's name and id are those of the login in initTestCase().
    QCOMPARE(element.value("work"), QJsonValue("陈厂长"));
    QCOMPARE(element.value("workid"), QJsonValue("u-1"));
    // Style and order number are the arguments openForm() gave to the form.
    QCOMPARE(element.value("style"), QJsonValue("卫衣A"));
    QCOMPARE(element.value("orderid"), QJsonValue("NO-7"));
}

void TestBundleEdit::failedAddLeavesNoRow()
{
    // Three ways to fail: a refusal in a well-formed answer, an HTTP error, and a body that cannot
    // be parsed. The row is shown as soon as the add is sent, so each of them has to take it back.
    for (const TestServer::Reply &reply :
        { TestServer::Reply::json(TestServer::refused(QStringLiteral("扎号58已存在"))), TestServer::Reply::error(503),
            TestServer::Reply::raw("not json") }) {
        auto form = openForm(bundles(1, 3));
        server.script("POST", kAdd, { reply });
        // 58 is not among the rows 1 to 3, so the form's own duplicate check lets it through to
        // the server.
        fillRecord(QStringLiteral("58"), QStringLiteral("10"));
        QTest::mouseClick(form->ui->pushButton_add, Qt::LeftButton);
        QTRY_VERIFY(server.idle());
        QTRY_VERIFY(form->isEnabled());
        QCOMPARE(form->ui->tableWidget->rowCount(), 3);
        // The count alone would also be right if a wrong row had been removed, so the bundle
        // numbers are checked too.
        for (int r = 0; r < 3; ++r)
            QVERIFY(form->ui->tableWidget->item(r, cutForm::COL_BUNDLE)->text() != QLatin1String("58"));
    }
}

void TestBundleEdit::editOfCurrentRow_data()
{
    QTest::addColumn<QString>("newNum");
    // The row starts at 30 pieces. Only a smaller number raises the question, and its answer
    // decides both whether the edit is sent and the value of isSyncZgy.
    QTest::addColumn<QString>("answer"); // the decrease question's button, empty when none is expected
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("sync");
    QTest::newRow("same") << "30"
                          << "" << true << false;
    QTest::newRow("up") << "31"
                        << "" << true << false;
    QTest::newRow("down, sync") << "25"
                                << "更新扎信息且同步登记" << true << true;
    QTest::newRow("down, bundle only") << "25"
                                       << "只更新扎信息" << true << false;
    // Cancelling the question gives up the whole edit, although the record dialog had been
    // confirmed.
    QTest::newRow("down, cancel") << "25"
                                  << "取消" << false << false;
}

void TestBundleEdit::editOfCurrentRow()
{
    QFETCH(QString, newNum);
    QFETCH(QString, answer);
    QFETCH(bool, sent);
    QFETCH(bool, sync);
    QJsonObject row = bundle(4);
    row.insert("num", "30");
    // Bundle 4 is put in the second row, so an edit that took the first row instead of the current
    // one would send b-3.
    auto form = openForm({ bundle(3), row });
    server.scriptJson("POST", kUpdate, TestServer::ok());
    form->ui->tableWidget->setCurrentCell(1, cutForm::COL_NUM);
    fillRecord(QStringLiteral("4"), newNum);
    QString question;
    if (!answer.isEmpty()) {
        // `question` is captured by reference to carry the text out, while `answer` is copied. The
        // dialog is answered by the visible text of its button.
        whenModal(QStringLiteral("quantityDecreaseDialog"), [&question, answer](QDialog *d) {
            question = d->windowTitle() + QLatin1Char('|') + d->findChild<QLabel *>("label_question")->text();
            clickText(d, answer);
        });
    }
    // The slot runs the record dialog and the question before it returns, so both watchers must
    // already be waiting, and `question` is filled in by the next line.
    form->on_pushButton_edit_clicked();
    if (!answer.isEmpty()) {
        QVERIFY(question.startsWith(QStringLiteral("检测到 第4扎 数量减小|<b>第4扎 数量从 30 减少至 25</b>")));
    }
    if (!sent) {
        QCOMPARE(server.count(kUpdate), 0);
        return;
    }
    QTRY_COMPARE(server.count(kUpdate), 1);
    const QJsonObject body = server.requests(kUpdate).first().json();
    // The thirteen keys of an added bundle plus _id and isSyncZgy.
    QCOMPARE(keysOf(body),
        (QStringList { "_id", "batch", "bundle", "colour", "des", "isSyncZgy", "loss", "mainid", "num", "orderid",
            "sequence", "size", "style", "work", "workid" }));
    QCOMPARE(body.value("isSyncZgy"), QJsonValue(sync));
    QCOMPARE(body.value("_id"), QJsonValue("b-4"));
    // The row was loaded with the sequence "4", but an edit from the table sends it empty. The
    // detail dialog's edit does carry the sequence; see detailEditAndDelete().
    QCOMPARE(body.value("sequence"), QJsonValue(""));
    QCOMPARE(body.value("num"), QJsonValue(newNum));
    QTRY_VERIFY(form->isEnabled());
    QCOMPARE(shown(), QStringList { "更新成功/该条裁床数据已经更新成功，手机端请下拉刷新或再次扫码" });
    QTRY_COMPARE(server.count(kList), 1);
}

void TestBundleEdit::rowDeletes()
{
    auto form = openForm(bundles(1, 3));
    QTableWidget *table = form->ui->tableWidget;
    // A ticked row beats the current row.
    table->setCurrentCell(0, cutForm::COL_NUM);
    // Row 1 is ticked while row 0 is current, so the id in the request tells which of them was
    // used: b-2 is the ticked one.
    table->item(1, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);
    server.scriptJson("POST", kRemove, TestServer::ok());
    whenModal(QStringLiteral("deleteChoiceDialog"), [](QDialog *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("删除确认"));
        clickText(d, QStringLiteral("只删除扎"));
    });
    form->on_pushButton_cancel_clicked();
    QTRY_COMPARE(server.count(kRemove), 1);
    // The whole body is compared: a delete sends the id and the choice about the registrations,
    // and nothing else.
    QCOMPARE(server.requests(kRemove).first().json(), (QJsonObject { { "_id", "b-2" }, { "isSyncZgy", false } }));
    QTRY_VERIFY(form->isEnabled());
    // Deleting only the bundle builds its message from the row, here bundle 2 with 20 pieces.
    QCOMPARE(shown(), QStringList { "删除完成/已删除 第2扎 共20件" });

    // Synchronised with an empty message: no box.
    form = openForm(bundles(1, 3));
    // With no row ticked, the current one is deleted.
    form->ui->tableWidget->setCurrentCell(2, cutForm::COL_NUM);
    server.scriptJson("POST", kRemove, TestServer::ok());
    whenModal(QStringLiteral("deleteChoiceDialog"), [](QDialog *d) { clickText(d, QStringLiteral("删除并更新登记")); });
    form->on_pushButton_cancel_clicked();
    QTRY_COMPARE(server.count(kRemove), 1);
    QCOMPARE(server.requests(kRemove).first().json().value("isSyncZgy"), QJsonValue(true));
    QTRY_VERIFY(form->isEnabled());
    // Waiting for the reload gives a box time to appear before its absence is checked.
    QTRY_COMPARE(server.count(kList), 1);
    QCOMPARE(shown(), QStringList());

    // Cancelled: nothing sent.
    server.clearRequests();
    form->ui->tableWidget->setCurrentCell(0, cutForm::COL_NUM);
    whenModal(QStringLiteral("deleteChoiceDialog"), [](QDialog *d) { clickText(d, QStringLiteral("取消")); });
    form->on_pushButton_cancel_clicked();
    // No waiting is needed: the slot has returned, and the cancelled dialog came before any
    // request.
    QCOMPARE(server.count(kRemove), 0);
}

void TestBundleEdit::detailEditAndDelete()
{
    auto form = openForm(bundles(1, 3));
    // 88 is not among the loaded rows, so the form has to ask the service and then opens the
    // detail dialog.
    QJsonObject found = bundle(88);
    found.insert("num", "30");
    found.insert("sequence", "S9");
    server.scriptJson("POST", kSearch, TestServer::ok(found));
    server.scriptJson("POST", kUpdate, TestServer::ok());
    QString title;
    // The watchers for the two inner dialogs are armed from inside the outer one, before the click
    // that opens them. Lowering 30 to 28 brings up the decrease question on top of the record
    // dialog's confirmation.
    whenModal(QStringLiteral("bundleDetailDialog"), [&](QDialog *d) {
        title = d->windowTitle();
        fillRecord(QStringLiteral("88"), QStringLiteral("28"));
        whenModal(
            QStringLiteral("quantityDecreaseDialog"), [](QDialog *q) { clickText(q, QStringLiteral("只更新扎信息")); });
        d->findChild<QPushButton *>("pushButton_detailEdit")->click();
    });
    // The blanks around the number must be gone from the request, which is compared below with
    // plain "88".
    form->ui->lineEdit_bundleLocate->setText(QStringLiteral(" 88 "));
    QTest::keyClick(form->ui->lineEdit_bundleLocate, Qt::Key_Return);
    QTRY_COMPARE(title, QStringLiteral("第 88 扎 详情"));
    QCOMPARE(server.requests(kSearch).first().json(), (QJsonObject { { "mainid", "m-1" }, { "bundle", "88" } }));
    QTRY_COMPARE(shown(), QStringList { "更新成功/更新成功" });
    const QJsonObject body = server.requests(kUpdate).first().json();
    // The sequence of the found bundle survives the edit, as the full record is at hand here.
    QCOMPARE(body.value("sequence"), QJsonValue("S9"));
    QCOMPARE(body.value("isSyncZgy"), QJsonValue(false));
    QCOMPARE(body.value("_id"), QJsonValue("b-88"));
    // Compared again after the body was read, as a repeated message would make the list longer.
    QCOMPARE(shown(), QStringList { "更新成功/更新成功" });
    QTRY_VERIFY(form->isEnabled());
    QTRY_VERIFY(server.idle());

    // A synchronised delete with an empty message still says it is done.
    UiSeam::clearRecords();
    server.clearRequests();
    server.scriptJson("POST", kRemove, TestServer::ok());
    whenModal(QStringLiteral("bundleDetailDialog"), [&](QDialog *d) {
        whenModal(
            QStringLiteral("deleteChoiceDialog"), [](QDialog *q) { clickText(q, QStringLiteral("删除并更新登记")); });
        d->findChild<QPushButton *>("pushButton_detailRemove")->click();
    });
    // Called directly this time; the Return key in the search field was covered above.
    form->searchBundle(QStringLiteral("88"));
    QTRY_COMPARE(shown(), QStringList { "删除完成/" });
    // The answer that includes the registrations sets isSyncZgy, as it does for a delete from the
    // table.
    QCOMPARE(server.requests(kRemove).first().json(), (QJsonObject { { "_id", "b-88" }, { "isSyncZgy", true } }));
    QCOMPARE(shown(), QStringList { "删除完成/" });
    QTRY_VERIFY(form->isEnabled());
}

// The detail's "printed" reads yes by the common rule, whatever shape it
// comes in.
void TestBundleEdit::detailPrintedValues()
{
    // The case table is shared, so the forms of yes and no it lists are held to the same rule here
    // as wherever else it is used.
    for (const Fixtures::YesNoCase &c : Fixtures::yesNoCases()) {
        const QJsonObject record = Fixtures::withYesNo(
            QJsonObject { { "_id", "b-1" }, { "bundle", "1" }, { "num", "20" }, { "loss", 0 } }, "printed", c);
        bundleDetailDialog d(record, nullptr);
        // The case name is put on both sides of the comparison, so that a failure message says
        // which case it was.
        QCOMPARE(c.name + QLatin1Char(' ') + d.findChild<QLabel *>("label_printed")->text(),
            c.name + (c.yes ? QStringLiteral(" 已打印") : QStringLiteral(" 未打印")));
    }
}

void TestBundleEdit::batchUpdateRun()
{
    QJsonArray rows = bundles(11, 3);
    auto form = openForm(rows);
    QTableWidget *table = form->ui->tableWidget;
    for (int r = 0; r < 3; ++r)
        table->item(r, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);
    // The answers are used in the order of the requests. The refusal stands in the middle to show
    // that the run carries on after a failed bundle.
    server.script("POST", kUpdate,
        { TestServer::Reply::json(TestServer::ok()),
            TestServer::Reply::json(TestServer::refused(QStringLiteral("已锁定"))),
            TestServer::Reply::json(TestServer::ok()) });
    whenModal(QStringLiteral("batchValueDialog"), [](QDialog *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("批量修改数量"));
        d->findChild<QSpinBox *>()->setValue(30);
        clickText(d, QStringLiteral("确定"));
    });
    // The confirming question is a message box, answered through the seam rather than by a
    // watcher, and its answer must be set before the slot runs.
    UiSeam::setNextAnswer(true);
    QString summary, lines;
    whenModal(QStringLiteral("batchResultDialog"), [&](QDialog *d) {
        summary = d->findChild<QLabel *>("label_summary")->text();
        lines = d->findChild<QPlainTextEdit *>()->toPlainText();
        d->accept();
    });
    form->on_batchEditNum_triggered();
    // The requests are answered after the slot has returned, so the result dialog has to be waited
    // for.
    QTRY_COMPARE(summary, QStringLiteral("成功 2 扎，失败 1 扎"));
    QCOMPARE(lines,
        QStringLiteral(
            "√ 第11扎 数量 20 → 30 修改成功\n× 第12扎 数量修改失败：已锁定\n√ 第13扎 数量 20 → 30 修改成功"));
    const QList<TestServer::Request> sent = server.requests(kUpdate);
    QCOMPARE(sent.size(), 3);
    // One request per ticked row, in table order. A batch edit sends just the id and the changed
    // field; for the quantity, isSyncZgy is set without a question of its own.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(sent.at(i).json(),
            (QJsonObject { { "_id", QStringLiteral("b-%1").arg(11 + i) }, { "num", "30" }, { "isSyncZgy", true } }));
    // The question names the number of chosen rows and the new value before anything is sent.
    QCOMPARE(UiSeam::boxesOfKind("question").first().text,
        QStringLiteral("确定要将选中的 <b>3 扎</b> 的数量统一修改为 <b>30</b> 吗？"));
    QTRY_VERIFY(form->isEnabled());
    // One reload for the whole run, not one per bundle.
    QTRY_COMPARE(server.count(kList), 1);

    // Size of the current row when none is ticked: the old value is the cell's.
    form = openForm({ bundle(12) });
    form->ui->tableWidget->setCurrentCell(0, cutForm::COL_NUM);
    server.scriptJson("POST", kUpdate, TestServer::ok());
    whenModal(QStringLiteral("batchValueDialog"), [](QDialog *d) {
        // The blanks around the size are trimmed: " L " is reported and sent as "L".
        d->findChild<QComboBox *>()->setCurrentText(QStringLiteral(" L "));
        clickText(d, QStringLiteral("确定"));
    });
    UiSeam::setNextAnswer(true);
    lines.clear();
    whenModal(QStringLiteral("batchResultDialog"), [&](QDialog *d) {
        lines = d->findChild<QPlainTextEdit *>()->toPlainText();
        d->accept();
    });
    form->on_batchEditSize_triggered();
    QTRY_COMPARE(lines, QStringLiteral("√ 第12扎 尺码 M → L 修改成功"));
    // A size change carries no isSyncZgy, unlike the quantity above.
    QCOMPARE(server.requests(kUpdate).first().json(), (QJsonObject { { "_id", "b-12" }, { "size", "L" } }));
    QTRY_VERIFY(form->isEnabled());
}

void TestBundleEdit::batchDeleteSkipsRowsWithoutId()
{
    // A row without an id cannot be named to the service. It stands between two normal rows to
    // show that skipping it does not end the run.
    QJsonObject noId = bundle(2);
    noId.remove("_id");
    auto form = openForm({ bundle(1), noId, bundle(3) });
    for (int r = 0; r < 3; ++r)
        form->ui->tableWidget->item(r, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);
    server.scriptJson("POST", kRemove, TestServer::ok());
    QString text;
    whenModal(QStringLiteral("deleteChoiceDialog"), [&](QDialog *d) {
        text = d->windowTitle() + QLatin1Char('|') + d->findChild<QLabel *>()->text();
        clickText(d, QStringLiteral("只删除扎"));
    });
    QString summary, lines;
    whenModal(QStringLiteral("batchResultDialog"), [&](QDialog *d) {
        summary = d->windowTitle() + QLatin1Char('|') + d->findChild<QLabel *>("label_summary")->text();
        lines = d->findChild<QPlainTextEdit *>()->toPlainText();
        d->accept();
    });
    form->on_pushButton_cancel_clicked();
    // The question counts what was ticked, 3, whereas the summary counts what was sent, 2. The
    // skipped row is neither a success nor a failure and has no line in the result.
    QVERIFY(text.startsWith(QStringLiteral("批量删除确认|选中 3 扎，删除后无法找回。")));
    QTRY_COMPARE(summary, QStringLiteral("批量删除完成|成功 2 扎，失败 0 扎"));
    QCOMPARE(lines, QStringLiteral("√ 第1扎 共20件 删除成功\n√ 第3扎 共20件 删除成功"));
    const QList<TestServer::Request> sent = server.requests(kRemove);
    QCOMPARE(sent.size(), 2);
    // The second request is already for bundle 3, so nothing was sent for the row between.
    QCOMPARE(sent.at(1).json(), (QJsonObject { { "_id", "b-3" }, { "isSyncZgy", false } }));
    QTRY_VERIFY(form->isEnabled());
}

void TestBundleEdit::batchValueChecks()
{
    auto form = openForm(bundles(1, 2));
    // No row chosen.
    form->on_batchEditBatch_triggered();
    QCOMPARE(shown(), QStringList { "温馨提示/请先勾选一行或多行，然后再批量修改床号" });
    UiSeam::clearRecords();
    // Blanks only.
    form->ui->tableWidget->setCurrentCell(0, cutForm::COL_NUM);
    whenModal(QStringLiteral("batchValueDialog"), [](QDialog *d) {
        d->findChild<QLineEdit *>()->setText(QStringLiteral("   "));
        clickText(d, QStringLiteral("确定"));
    });
    form->on_batchEditBatch_triggered();
    // The value is judged after trimming, so three blanks count as empty.
    QCOMPARE(shown(), QStringList { "温馨提示/新床号不能为空" });
    QCOMPARE(server.count(kUpdate), 0);
    // A refused value must not leave the form locked, since no answer would come to free it.
    QVERIFY(form->isEnabled());
}

void TestBundleEdit::batchCountsLateReplyOnce()
{
    auto form = openForm(bundles(1, 2));
    // Two rows, so the run still has work to do after the bundle whose first attempt timed out.
    for (int r = 0; r < 2; ++r)
        form->ui->tableWidget->item(r, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);
    // The first attempt is held and timed out once the server has it; the
    // retry's answer comes at once, under a long limit.
    Service::setTestLimits(120000, 1);
    const HeldRepliesTimeOut timeOut(server, 1);
    // The first request stays open and the second, the retry, is answered at once. The held answer
    // is released only after the run has finished.
    server.script(
        "POST", kRemove, { TestServer::Reply::held(TestServer::ok()), TestServer::Reply::json(TestServer::ok()) });
    whenModal(QStringLiteral("deleteChoiceDialog"), [](QDialog *d) { clickText(d, QStringLiteral("只删除扎")); });
    int results = 0;
    QString summary;
    // Counts the result dialogs and closes them. The run must end with one, whichever of the two
    // answers to the first bundle arrives later.
    std::function<void(QDialog *)> onResult = [&](QDialog *d) {
        ++results;
        summary = d->findChild<QLabel *>("label_summary")->text();
        d->accept();
    };
    whenModal(QStringLiteral("batchResultDialog"), onResult);
    form->on_pushButton_cancel_clicked();
    QTRY_COMPARE(results, 1);
    // Two bundles give two successes, although the first one was requested twice.
    QCOMPARE(summary, QStringLiteral("成功 2 扎，失败 0 扎"));
    server.releaseDelayedReplies();
    // Every late answer has reached the client: none brings a second outcome.
    QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
    QCOMPARE(results, 1);
    QTRY_VERIFY(form->isEnabled());
}

void TestBundleEdit::lookup()
{
    // Before the first list.
    {
        // With the list held back the form has no rows yet, so the lookup is refused with a
        // message of its own.
        server.script("POST", kList, { TestServer::Reply::held(listReply(bundles(1, 3))) });
        server.scriptJson("POST", kStats, stats(3));
        cutForm early(QStringLiteral("m-1"), QStringLiteral("卫衣A"), QStringLiteral("NO-7"), QString(), QString());
        early.searchBundle(QStringLiteral("7"));
        QCOMPARE(shown(), QStringList { "温馨提示/暂无裁床数据，无法定位" });
    }
    // The closed form's list, had it asked, is not answered into the next one.
    server.endDelayedReplies();
    // Fifty bundles, the first renumbered "00", so that a search for zero has a match and bundle n
    // stands in row n - 1 otherwise.
    QJsonArray rows = bundles(1, 50);
    rows.replace(0, bundle(1, QStringLiteral("00")));
    auto form = openForm(rows);
    QTableWidget *table = form->ui->tableWidget;
    // A found row's tint lasts 1.2 s on the user's clock, which stands still
    // here: every row found below is still tinted when the next is looked up.
    const TestHelpers::StillClock still;
    const QColor tint(QStringLiteral("#FFF2CC"));
    // Blanks around the number and leading zeros do not count: "007" and " 07 " both find bundle 7
    // in row 6, and "0" finds "00" in row 0.
    const QList<QPair<QString, int>> local { { "007", 6 }, { " 07 ", 6 }, { "0", 0 }, { "50", 49 } };
    for (const auto &c : local) {
        // The current cell is cleared first, as two cases in a row expect row 6 and the second
        // could pass on the first one's result.
        table->setCurrentCell(-1, -1);
        form->searchBundle(c.first);
        QCOMPARE(table->currentRow(), c.second);
        QCOMPARE(table->item(c.second, cutForm::COL_SIZE)->background().color(), tint);
    }
    // All of these were on the page, so the service was not asked.
    QCOMPARE(server.count(kSearch), 0);
    // Just short of the 1200 ms the tint lasts; one more millisecond below ends it. The clock
    // stood still during the lookups, so all three rows lose it together.
    Clock::advance(1199);
    QCOMPARE(table->item(49, cutForm::COL_SIZE)->background().color(), tint);
    Clock::advance(1);
    // The background brush must be removed, not replaced by a white one.
    for (const int row : { 0, 6, 49 })
        QCOMPARE(table->item(row, cutForm::COL_SIZE)->background().style(), Qt::NoBrush);

    // 70 is not 7: asked of the service, which does not know it.
    server.scriptJson("POST", kSearch, TestServer::refused(QStringLiteral("no")));
    form->ui->lineEdit_bundleLocate->setText(QStringLiteral("70"));
    QTest::keyClick(form->ui->lineEdit_bundleLocate, Qt::Key_Return);
    // The user sees the form's own wording; the service's text "no" does not appear.
    QTRY_COMPARE(shown(), QStringList { "温馨提示/未找到该扎号" });
    QCOMPARE(server.requests(kSearch).first().json().value("bundle"), QJsonValue("70"));
    QTRY_VERIFY(form->isEnabled());

    UiSeam::clearRecords();
    form->ui->lineEdit_bundleLocate->setText(QStringLiteral("   "));
    QTest::keyClick(form->ui->lineEdit_bundleLocate, Qt::Key_Return);
    // A search for blanks alone is refused with a hint. The records were cleared above, so this
    // box belongs to this search.
    QCOMPARE(shown(), QStringList { "温馨提示/请输入有效扎号" });
}

void TestBundleEdit::lookupAfterTimeout()
{
    auto form = openForm(bundles(1, 3));
    // Every detail dialog that opens, by its title.
    QStringList opened;
    // whenModal() stops after its first dialog. This watcher keeps running, because the test has
    // to notice a second detail dialog that should not open.
    QTimer watcher;
    watcher.setInterval(5);
    connect(&watcher, &QTimer::timeout, [&opened] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (d && d->objectName() == QLatin1String("bundleDetailDialog") && d->isVisible()) {
            opened << d->windowTitle();
            // Closed at once, so that the lookup returns and a later dialog can be seen as well.
            d->accept();
        }
    });
    watcher.start();

    // The time-out is told; the retry then brings the bundle, which is shown.
    // The first attempt is held and timed out once the server has it; its
    // answer comes late.
    Service::setTestLimits(120000, 1);
    // From here until the end of the test, held replies are timed out by this object, so it covers
    // the second part too.
    const HeldRepliesTimeOut timeOut(server, 1);
    server.script("POST", kSearch,
        { TestServer::Reply::held(TestServer::ok(bundle(9))), TestServer::Reply::json(TestServer::ok(bundle(9))) });
    form->searchBundle(QStringLiteral("9"));
    QTRY_COMPARE(opened, QStringList { QStringLiteral("第 9 扎 详情") });
    // One message for the time-out, and none for the retry that succeeded.
    QCOMPARE(shown(), QStringList { "温馨提示/搜索超时" });
    // The attempt that timed out and its retry.
    QCOMPARE(server.count(kSearch), 2);
    server.releaseDelayedReplies();
    QTRY_VERIFY(server.idle());
    QTRY_VERIFY(form->isEnabled());

    // A lookup only reads, so its time-out frees the form (the test limits
    // hold every request, hence the direct call): the user looks up another
    // bundle while the first lookup's retry is on its way. Only the newer
    // one opens.
    opened.clear();
    UiSeam::clearRecords();
    // The counts start again: below, 2 stands for the first lookup's attempt and retry, and 3
    // includes the newer lookup.
    server.clearRequests();
    // The first lookup's answers are held: the first timed out as before,
    // the retry's until the newer lookup has opened; then both come late.
    server.script("POST", kSearch,
        { TestServer::Reply::held(TestServer::ok(bundle(9))), TestServer::Reply::held(TestServer::ok(bundle(9))),
            TestServer::Reply::json(TestServer::ok(bundle(8))) });
    form->searchBundle(QStringLiteral("9"));
    QTRY_COMPARE(shown(), QStringList { "温馨提示/搜索超时" });
    QTRY_COMPARE(server.count(kSearch), 2); // the retry has arrived, its answer waits
    // Must come after the retry has reached the server. Otherwise this request could take the
    // second held answer in the script, and not the one with bundle 8.
    form->searchBundle(QStringLiteral("8"));
    QTRY_COMPARE(opened, QStringList { QStringLiteral("第 8 扎 详情") });
    server.releaseDelayedReplies();
    // Waits until the late answers have reached the client; only then does the unchanged list
    // below show that bundle 9 was dropped.
    QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
    QCOMPARE(opened, QStringList { QStringLiteral("第 8 扎 详情") });
    QCOMPARE(server.count(kSearch), 3);
    // The replaced lookup ends silently: there is still just the one time-out message.
    QCOMPARE(shown(), QStringList { "温馨提示/搜索超时" });
    QTRY_VERIFY(form->isEnabled());
}

void TestBundleEdit::bundleProgressFromRowAndDetail()
{
    const QString progressPath = QStringLiteral("/admin/getbundlezgysumbyzgyname");
    auto form = openForm(bundles(1, 3));
    server.scriptJson("POST", progressPath,
        TestServer::ok(QJsonArray { QJsonObject { { "zgyname", "车缝" }, { "totalNum", 5 }, { "cutnum", 20 } } }));
    // What the progress dialog showed once its figures were in.
    QStringList seen;
    // `requests` is the total expected on this path so far, not the number for one dialog, since
    // the counts are not cleared between the two parts.
    auto watchProgress = [&](int requests) {
        // `requests` is captured by value because the parameter is gone when the timer fires. The
        // rest refers to locals of the test.
        whenModal(QStringLiteral("BundleProgressDialog"), [&, requests](QDialog *d) {
            auto *table = d->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
            (void)QTest::qWaitFor(
                [&] { return server.count(progressPath) == requests && table->rowCount() == 1; }, 30000);
            // Recorded even if the wait ran out; the row count in the text then makes the
            // comparison below fail instead of leaving the dialog open.
            seen << d->windowTitle() + QLatin1Char('|') + QString::number(table->rowCount());
            d->reject();
        });
    };

    // "扎的进度" of the current row.
    form->ui->tableWidget->setCurrentCell(1, cutForm::COL_BUNDLE);
    watchProgress(1);
    // Returns after the watcher has closed the progress dialog, so `seen` is complete on the next
    // line.
    form->on_viewBundleProgress_clicked();
    QCOMPARE(seen, QStringList { "第 2 扎 - 工序进度|1" });
    // The current row 1 holds bundle 2, and the request names the bundle by its number, not by its
    // id.
    QCOMPARE(server.requests(progressPath).at(0).json(), (QJsonObject { { "mainid", "m-1" }, { "bundle", "2" } }));

    // "查看进度" of a bundle the service found, its detail staying open.
    server.scriptJson("POST", kSearch, TestServer::ok(bundle(88)));
    bool detailOpenAfter = false;
    whenModal(QStringLiteral("bundleDetailDialog"), [&](QDialog *d) {
        watchProgress(2);
        // The click returns when the progress dialog has been closed. Whether the detail is still
        // visible is read right after it, before the test closes the detail itself.
        d->findChild<QPushButton *>("pushButton_detailProgress")->click();
        detailOpenAfter = d->isVisible();
        d->accept();
    });
    form->searchBundle(QStringLiteral("88"));
    // The lookup is answered after searchBundle() returns, so this waits for the watcher to have
    // gone through both dialogs.
    QTRY_VERIFY(detailOpenAfter);
    QCOMPARE(seen, (QStringList { "第 2 扎 - 工序进度|1", "第 88 扎 - 工序进度|1" }));
    QCOMPARE(server.requests(progressPath).at(1).json(), (QJsonObject { { "mainid", "m-1" }, { "bundle", "88" } }));
    QTRY_VERIFY(form->isEnabled());
}

TESS_TEST_MAIN(TestBundleEdit)
#include "tst_bundleedit.moc"
