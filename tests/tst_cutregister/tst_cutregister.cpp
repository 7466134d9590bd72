// Registering the cutting work of a bed: the registration dialog (measure
// and its price fields, the checks in order, the body sent, success and
// refusal), the cutting form's check box and button that open it, and the
// reminder when the form closes without a registration.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/cutform.h"
#include "cutting/cutregisterdialog.h"
#include "fixtures.h"
#include "modalanswerer.h"
#include "net/service.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>

#include <functional>
#include <memory>

namespace {

// Replies are scripted and requests counted under these same paths. kAdd receives a registration,
// kExists is asked when the cutting form closes, and kList and kStats are what that form loads
// while opening, so openForm has to answer both of them.
const QString kAdd = QStringLiteral("/admin/addzgymain");
const QString kExists = QStringLiteral("/admin/iszgyexist");
const QString kList = QStringLiteral("/admin/getcuttinglist");
const QString kStats = QStringLiteral("/admin/getcuttingstats");

// Batch and quantity are passed as text so that a case can leave the batch empty or give a
// quantity such as "x" that is not a number. The remaining columns are fixed, as no check here
// depends on them.
QJsonObject bundle(int n, const QString &batch, const QString &num)
{
    return { { "_id", QStringLiteral("b-%1").arg(n) }, { "bundle", QString::number(n) }, { "num", num },
        { "size", "M" }, { "colour", "白" }, { "batch", batch }, { "date", "2026-12-01 09:00:00" } };
}

// A box with a title becomes "title/text", one without becomes its text alone, which is how a
// toast such as "网络错误" appears in the expected lists. Comparing the whole list also proves that no
// further box was shown and that the order is right.
QStringList boxTexts()
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxes())
        out << (b.title.isEmpty() ? b.text : b.title + QLatin1Char('/') + b.text);
    return out;
}

// Runs `inspect` on the next modal registration dialog, then closes it.
void onNextRegisterDialog(std::function<void(cutRegisterDialog *)> inspect)
{
    // Has to be set up before the action that opens the dialog, because the callers read their
    // results straight after click() returns. The inspectors capture locals by reference, so those
    // must still exist when the dialog appears.
    onNextModal<cutRegisterDialog>([inspect](cutRegisterDialog *dialog) {
        inspect(dialog);
        // Rejecting ends the modal dialog without sending a registration and gives control back to
        // the form that opened it.
        dialog->reject();
    });
}

} // namespace

// Qt Test calls initTestCase once and then wraps every test function, or every row of its _data
// function, in init and cleanup. The server and the main window are shared by all of them, so a
// test starts from what init resets and must leave no request holding the main window. Dialog
// tests use dialog(), form tests use openForm(), and both hand ownership to the test.
class TestCutRegister : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogFields();
    void measureShowsItsPriceAndClearsBoth();
    void storedMeasure_data();
    void storedMeasure();
    void onlyAPickIsRemembered();
    void checksInOrder_data();
    void checksInOrder();
    void typingIsLimited();
    void exactBodyAndSuccess_data();
    void exactBodyAndSuccess();
    void refusalKeepsInput();
    void lostAnswerKeepsItsIdForTheSameForm();

    void checkBoxShowsButtonAndIsStored();
    void buttonWithoutBundles();
    void buttonTakesBatchAndTotalOfPage();
    void closeCheck_data();
    void closeCheck();
    void registerKeepsFormAndOpensDialog();

private:
    // Builds the registration dialog for one fixed order, m-1, with only the batch and the
    // quantity open to the caller. The stored measure is read while it opens, so a test that needs
    // one must store it before calling this.
    std::unique_ptr<cutRegisterDialog> dialog(
        const QString &batch = QStringLiteral("2"), const QString &total = QStringLiteral("120"))
    {
        auto d = std::make_unique<cutRegisterDialog>(
            QStringLiteral("m-1"), QStringLiteral("卫衣A"), QStringLiteral("NO-7"), batch, total, nullptr);
        // Shown rather than executed, so the test keeps control. The visibility checks depend on
        // it too: isVisible() is false for any child of a window that has not been shown.
        d->show();
        return d;
    }
    // Stores the check box state, scripts the list and the statistics, shows the form and waits
    // until both have been read. It then clears requests and box records, so a test counts only
    // what it causes itself. The wait expects exactly one request of each kind, so a second call
    // within a test works only while nothing has reloaded the list in between.
    std::unique_ptr<cutForm> openForm(const QJsonArray &rows, bool useCutZgy);

    TestServer server;
    // Registered with UserStore as the application's main window. It is disabled while a
    // registration is being sent, which exactBodyAndSuccess checks directly and cleanup waits to
    // see undone.
    std::unique_ptr<QWidget> mainWindow;
};

void TestCutRegister::initTestCase()
{
    // Must be set before the first request, or the client would not reach the loopback server.
    serviceBaseUrl = server.baseUrl();
    // These values come back in the checks: "u-1" and "session-token" as request headers, "u-1"
    // again as workid, and the name 王裁床 as the worker shown in the dialog and sent in the body.
    Fixtures::logInAs(
        { { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" }, { "name", "王裁床" } });
    mainWindow = std::make_unique<QWidget>();
    UserStore::setMainWindow(mainWindow.get());
}

void TestCutRegister::init()
{
    server.clear();
    UiSeam::clearRecords();
    // Both settings outlive a dialog, so they are emptied before each test. With nothing stored
    // the dialog starts on 月薪人员 and the form's check box is off, and onlyAPickIsRemembered relies
    // on the empty value to see that nothing was written.
    SetInidate(QStringLiteral("CUT/CURTYPE"), QString());
    SetInidate(QStringLiteral("CUT/ISUSECUTZGY"), QString());
}

void TestCutRegister::cleanup()
{
    // Polled because the window is released by the outcome of a request, which may arrive after
    // the last check of a test. Without the wait a hold could reach into the next test.
    QTRY_VERIFY(mainWindow->isEnabled());
}

// ---------------------------------------------------------------- dialog

void TestCutRegister::dialogFields()
{
    // Batch and quantity differ from the defaults of dialog(), so the values found in the fields
    // can only have come through the constructor.
    auto d = dialog(QStringLiteral("5"), QStringLiteral("320"));
    QCOMPARE(d->windowTitle(), QStringLiteral("Tessaloom"));
    // The style, the order number, the process and the worker identify the registration and are
    // read-only. Batch and quantity are mere proposals: the batch stays editable, and
    // typingIsLimited types into the quantity.
    const QList<QPair<QLineEdit *, QString>> fixed { { d->ui.lineEdit_style, "卫衣A" },
        { d->ui.lineEdit_orderid, "NO-7" }, { d->ui.lineEdit_zgy, "裁床" }, { d->ui.lineEdit_work, "王裁床" } };
    for (const auto &f : fixed) {
        QCOMPARE(f.first->text(), f.second);
        QVERIFY2(f.first->isReadOnly(), qPrintable(f.first->objectName()));
    }
    QCOMPARE(d->ui.lineEdit_batch->text(), QStringLiteral("5"));
    QVERIFY(!d->ui.lineEdit_batch->isReadOnly());
    QCOMPARE(d->ui.lineEdit_num->text(), QStringLiteral("320"));
    QStringList items;
    for (int i = 0; i < d->ui.comboBox_measure->count(); ++i)
        items << d->ui.comboBox_measure->itemText(i);
    // The order counts as well as the texts: onlyAPickIsRemembered selects index 2 and expects one
    // step up to land on 按床收费.
    QCOMPARE(items, (QStringList { "月薪人员", "按床收费", "计件方式" }));
    QCOMPARE(d->ui.pushButton_confirm->text(), QStringLiteral("确定"));
    QCOMPARE(d->ui.pushButton_cancle->text(), QStringLiteral("取消"));
}

void TestCutRegister::measureShowsItsPriceAndClearsBoth()
{
    auto d = dialog();
    QComboBox *measure = d->ui.comboBox_measure;
    // The two flags are the expected visibility after the switch, price for the unit price field
    // and total for the per-bed total, each together with its label. Salaried work, 月薪人员, shows
    // neither.
    struct Step
    {
        const char *measure;
        bool price;
        bool total;
    };
    // Back and forth: each switch hides the other field and empties both.
    for (const Step &s : { Step { "按床收费", false, true }, Step { "计件方式", true, false },
             Step { "月薪人员", false, false }, Step { "计件方式", true, false }, Step { "按床收费", false, true } }) {
        // Both fields are filled before each switch, the hidden one included, so the test also
        // fails if only the field that disappears is emptied. Consecutive steps name different
        // measures, since selecting the current item again would change nothing.
        d->ui.lineEdit_price->setText(QStringLiteral("1.5"));
        d->ui.lineEdit_allprice->setText(QStringLiteral("80"));
        measure->setCurrentText(QString::fromUtf8(s.measure));
        QCOMPARE(d->ui.lineEdit_price->text(), QString());
        QCOMPARE(d->ui.lineEdit_allprice->text(), QString());
        QCOMPARE(d->ui.lineEdit_price->isVisible(), s.price);
        QCOMPARE(d->ui.label_price->isVisible(), s.price);
        QCOMPARE(d->ui.lineEdit_allprice->isVisible(), s.total);
        QCOMPARE(d->ui.label_allprice->isVisible(), s.total);
    }
}

void TestCutRegister::storedMeasure_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("priceVisible");
    QTest::addRow("piece rate") << "计件方式"
                                << "计件方式" << true;
    QTest::addRow("per bed") << "按床收费"
                             << "按床收费" << false;
    QTest::addRow("unset") << ""
                           << "月薪人员" << false;
    // A stored text that is not among the items must not leave the box blank or add an item: it
    // falls back to the first entry, the same as an empty setting.
    QTest::addRow("unknown") << "计时方式"
                             << "月薪人员" << false;
}

void TestCutRegister::storedMeasure()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(bool, priceVisible);
    // Stored before the dialog is built, because the choice is made while it opens.
    SetInidate(QStringLiteral("CUT/CURTYPE"), stored);
    auto d = dialog();
    QCOMPARE(d->ui.comboBox_measure->currentText(), shown);
    QCOMPARE(d->ui.lineEdit_price->isVisible(), priceVisible);
    // Opening writes nothing back.
    QCOMPARE(GetInidate(QStringLiteral("CUT/CURTYPE")), stored);
}

void TestCutRegister::onlyAPickIsRemembered()
{
    auto d = dialog();
    // A selection made by code changes the item but must not be stored. Qt draws the same line:
    // QComboBox sends activated() only for a choice by the user, while currentIndexChanged()
    // follows both.
    d->ui.comboBox_measure->setCurrentIndex(2);
    QCOMPARE(GetInidate(QStringLiteral("CUT/CURTYPE")), QString());
    // A pick from the list, as the user makes it.
    d->ui.comboBox_measure->setFocus();
    // One step up from index 2 (计件方式) gives index 1 (按床收费). The key goes through the widget's own
    // event handling, so it counts as a user's choice.
    QTest::keyClick(d->ui.comboBox_measure, Qt::Key_Up);
    QCOMPARE(d->ui.comboBox_measure->currentText(), QStringLiteral("按床收费"));
    QTRY_COMPARE(GetInidate(QStringLiteral("CUT/CURTYPE")), QStringLiteral("按床收费"));
}

// The quantity is checked first, for being present and then for being above 0. After that comes
// the amount that belongs to the measure, again present first and above 0 second. Rows for the
// quantity leave the amount empty as well, which shows that the earlier check wins.
void TestCutRegister::checksInOrder_data()
{
    QTest::addColumn<QString>("num");
    QTest::addColumn<QString>("measure");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("message");
    // Each row fails only at its check: everything before it holds.
    QTest::addRow("no quantity") << ""
                                 << "计件方式"
                                 << ""
                                 << ""
                                 << "裁床总量不能为空";
    QTest::addRow("quantity 0") << "0"
                                << "计件方式"
                                << ""
                                << ""
                                << "裁床总量必须大于0";
    // Three typed zeros are not the text "0", so this row shows that the quantity is judged by its
    // value.
    QTest::addRow("quantity 000") << "000"
                                  << "按床收费"
                                  << ""
                                  << ""
                                  << "裁床总量必须大于0";
    QTest::addRow("per bed without total") << "10"
                                           << "按床收费"
                                           << ""
                                           << ""
                                           << "总价不能为空";
    QTest::addRow("per bed total 0") << "10"
                                     << "按床收费"
                                     << ""
                                     << "0"
                                     << "总价必须大于0";
    QTest::addRow("per bed total 0.00") << "10"
                                        << "按床收费"
                                        << ""
                                        << "0.00"
                                        << "总价必须大于0";
    // A lone point passes the limit on typing although it is no number yet. The field is not
    // empty, so the expected message is the one for a value not above 0, not the one for a missing
    // total.
    QTest::addRow("per bed total just a point") << "10"
                                                << "按床收费"
                                                << ""
                                                << "."
                                                << "总价必须大于0";
    QTest::addRow("piece rate without price") << "10"
                                              << "计件方式"
                                              << ""
                                              << ""
                                              << "单价不能为空";
    QTest::addRow("piece rate price 0") << "10"
                                        << "计件方式"
                                        << "0"
                                        << ""
                                        << "单价必须大于0";
}

void TestCutRegister::checksInOrder()
{
    QFETCH(QString, num);
    QFETCH(QString, measure);
    QFETCH(QString, price);
    QFETCH(QString, total);
    QFETCH(QString, message);
    auto d = dialog();
    // The measure is chosen before any amount is typed, because switching it empties both price
    // fields.
    d->ui.comboBox_measure->setCurrentText(measure);
    d->ui.lineEdit_num->setText(num);
    QTest::keyClicks(d->ui.lineEdit_price, price);
    QTest::keyClicks(d->ui.lineEdit_allprice, total);
    QTest::mouseClick(d->ui.pushButton_confirm, Qt::LeftButton);
    // Exactly one box: the first failing check ends the confirmation. With no quantity and no unit
    // price, only "裁床总量不能为空" is reported.
    QCOMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/") + message });
    // A failed check leaves the dialog open and usable with its button text unchanged, so the user
    // can correct the input and confirm again.
    QVERIFY(d->isVisible());
    QVERIFY(d->isEnabled());
    QCOMPARE(d->ui.pushButton_confirm->text(), QStringLiteral("确定"));
    QVERIFY(TestHelpers::nothingInFlight()); // a request would be under way now
    QCOMPARE(server.count(kAdd), 0);
}

void TestCutRegister::typingIsLimited()
{
    auto d = dialog(QStringLiteral("1"), QString());
    // Unwanted characters are dropped one at a time as they are typed and the digits around them
    // stay: "1a2-b3.4" loses a, -, b and the point and leaves 1234.
    QTest::keyClicks(d->ui.lineEdit_num, QStringLiteral("1a2-b3.4"));
    QCOMPARE(d->ui.lineEdit_num->text(), QStringLiteral("1234"));
    // Prices stay plain decimals: no sign, no exponent, one point.
    d->ui.comboBox_measure->setCurrentText(QStringLiteral("计件方式"));
    // Traced key by key: the minus is dropped, 1 stays, e is dropped, then 3, the point and 5
    // stay, the second point is dropped and 6 stays, which gives 13.56.
    QTest::keyClicks(d->ui.lineEdit_price, QStringLiteral("-1e3.5.6"));
    QCOMPARE(d->ui.lineEdit_price->text(), QStringLiteral("13.56"));
    d->ui.comboBox_measure->setCurrentText(QStringLiteral("按床收费"));
    // E and the plus sign are dropped, and the 5 is refused as a third decimal, which leaves
    // 22.34. A per-bed total has two decimals where a unit price has four.
    QTest::keyClicks(d->ui.lineEdit_allprice, QStringLiteral("2E+2.345"));
    QCOMPARE(d->ui.lineEdit_allprice->text(), QStringLiteral("22.34"));
    // Below ten million, as the service takes a price and a per-bed total.
    d->ui.lineEdit_allprice->clear();
    // The field stops at seven digits before the point, so 8 and 9 are not taken.
    QTest::keyClicks(d->ui.lineEdit_allprice, QStringLiteral("123456789"));
    QCOMPARE(d->ui.lineEdit_allprice->text(), QStringLiteral("1234567"));
    d->ui.comboBox_measure->setCurrentText(QStringLiteral("计件方式"));
    d->ui.lineEdit_price->clear();
    // Seven digits and four decimals are the longest unit price the field accepts. The fifth
    // decimal is refused and nothing is rounded up.
    QTest::keyClicks(d->ui.lineEdit_price, QStringLiteral("9999999.99999"));
    QCOMPARE(d->ui.lineEdit_price->text(), QStringLiteral("9999999.9999"));
}

// The typed columns go into the fields, while price and sumup are what the body must carry. The
// amount that does not belong to the measure is sent as an empty string rather than left out, and
// a salaried registration sends both empty.
void TestCutRegister::exactBodyAndSuccess_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<QString>("typedPrice");
    QTest::addColumn<QString>("typedTotal");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("sumup");
    QTest::addRow("per bed") << "按床收费"
                             << ""
                             << "85.5"
                             << ""
                             << "85.5";
    QTest::addRow("piece rate") << "计件方式"
                                << "0.35"
                                << ""
                                << "0.35"
                                << "";
    QTest::addRow("salaried") << "月薪人员"
                              << ""
                              << ""
                              << ""
                              << "";
}

void TestCutRegister::exactBodyAndSuccess()
{
    QFETCH(QString, measure);
    QFETCH(QString, typedPrice);
    QFETCH(QString, typedTotal);
    QFETCH(QString, price);
    QFETCH(QString, sumup);
    // Held until the waiting dialog has been looked at.
    Service::setTestLimits(120000, 0);
    // A failing check returns from the function at once, so the limits are put back by a guard
    // rather than by a last statement that would then be skipped.
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    server.script("POST", kAdd, { TestServer::Reply::held(TestServer::ok()) });
    auto d = dialog(QStringLiteral("3"), QStringLiteral("240"));
    d->ui.comboBox_measure->setCurrentText(measure);
    QTest::keyClicks(d->ui.lineEdit_price, typedPrice);
    QTest::keyClicks(d->ui.lineEdit_allprice, typedTotal);
    // The batch is changed after the dialog was filled with "3". The body must carry "3-A", which
    // proves that the field is read when the user confirms.
    d->ui.lineEdit_batch->setText(QStringLiteral("3-A"));
    // The spy is attached before the click so that the signal cannot be missed.
    QSignalSpy accepted(d.get(), &QDialog::accepted);
    QTest::mouseClick(d->ui.pushButton_confirm, Qt::LeftButton);
    // Checked without waiting: the button text changes and both windows are disabled within the
    // click itself. That leaves no moment in which a second click could send the registration
    // twice.
    QCOMPARE(d->ui.pushButton_confirm->text(), QStringLiteral("提交中..."));
    QVERIFY(!d->isEnabled());
    QVERIFY(!mainWindow->isEnabled());
    // The request has arrived but its answer is still held, so a dialog that closed on sending
    // instead of on success would be caught by the next check.
    QTRY_COMPARE(server.count(kAdd), 1);
    QCOMPARE(accepted.count(), 0);
    server.releaseDelayedReplies();
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(d->ui.pushButton_confirm->text(), QStringLiteral("确定"));
    QVERIFY(d->isEnabled());
    QCOMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/您的裁床工艺登记提交成功") });

    QCOMPARE(server.count(kAdd), 1);
    const TestServer::Request sent = server.requests(kAdd).first();
    // The whole object is compared, so a missing or an additional key fails too. The quantity
    // travels as the text "240", and 全部 for bundle, colour and size registers the bed as a whole.
    QCOMPARE(sent.json(),
        (QJsonObject { { "mainid", "m-1" }, { "batch", "3-A" }, { "orderid", "NO-7" }, { "style", "卫衣A" },
            { "work", "王裁床" }, { "workid", "u-1" }, { "gyname", "裁床" }, { "zgyname", "裁床" },
            { "measure", measure }, { "num", "240" }, { "price", price }, { "sumup", sumup }, { "bundle", "全部" },
            { "colour", "全部" }, { "size", "全部" } }));
    // The session is carried in the headers and not in the body.
    QCOMPARE(sent.header("username"), QStringLiteral("u-1"));
    QCOMPARE(sent.header("password"), QStringLiteral("session-token"));
}

void TestCutRegister::refusalKeepsInput()
{
    // Here the service does answer, but refuses. Its own message is shown unchanged, the dialog
    // stays open, and the typed price survives for another attempt.
    server.scriptJson("POST", kAdd, TestServer::refused(QStringLiteral("订单NO-7已锁定登记，不能登记")));
    auto d = dialog();
    d->ui.comboBox_measure->setCurrentText(QStringLiteral("计件方式"));
    QTest::keyClicks(d->ui.lineEdit_price, QStringLiteral("1.2"));
    QSignalSpy accepted(d.get(), &QDialog::accepted);
    QTest::mouseClick(d->ui.pushButton_confirm, Qt::LeftButton);
    QTRY_COMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/订单NO-7已锁定登记，不能登记") });
    QTRY_VERIFY(d->isEnabled());
    QVERIFY(d->isVisible());
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(d->ui.pushButton_confirm->text(), QStringLiteral("确定"));
    QCOMPARE(d->ui.lineEdit_price->text(), QStringLiteral("1.2"));

    // A failure (the service busy) frees the dialog too.
    UiSeam::clearRecords();
    server.script("POST", kAdd, { TestServer::Reply::error(503) });
    QTest::mouseClick(d->ui.pushButton_confirm, Qt::LeftButton);
    // An HTTP failure is reported by a toast, while a refusal opens a titled box. Waiting for this
    // kind keeps the two outcomes apart.
    QTRY_VERIFY(!UiSeam::boxesOfKind(QStringLiteral("toast")).isEmpty());
    QTRY_VERIFY(d->isEnabled());
    QCOMPARE(d->ui.pushButton_confirm->text(), QStringLiteral("确定"));
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("toast")).first().text, QStringLiteral("网络错误"));
    QCOMPARE(accepted.count(), 0);
}

// The registration counts toward wages: after a lost answer the box says it
// may be stored, and the unchanged form goes out again under the same id
// (the service answers it once); a changed form, or one confirmed after a
// definite answer, is a new registration.
void TestCutRegister::lostAnswerKeepsItsIdForTheSameForm()
{
    // The connection ends without an answer, so the client cannot know whether the registration
    // was stored. This one scripted reply serves all nine sends of the first three clicks, until
    // the refusal is scripted.
    server.script("POST", kAdd, { TestServer::Reply::dropped() });
    auto d = dialog();
    QSignalSpy unknown(d.get(), &cutRegisterDialog::outcomeUnknown);
    // Ids in the order the requests arrived, read afresh at each call. Index 0 is the first send
    // of the first click.
    const auto ids = [&] {
        QStringList out;
        for (const TestServer::Request &r : server.requests(kAdd))
            out << r.header("X-Request-Id");
        return out;
    };
    QTest::mouseClick(d->ui.pushButton_confirm, Qt::LeftButton);
    QTRY_COMPARE(unknown.count(), 1);
    QCOMPARE(boxTexts(), QStringList { Service::unknownOutcomeTitle() + "/" + Service::unknownOutcomeText() });
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("toast")).isEmpty());
    QTRY_VERIFY(d->isEnabled());
    QCOMPARE(d->ui.pushButton_confirm->text(), QStringLiteral("确定"));
    QVERIFY(d->isVisible());
    const QString first = ids().value(0);
    QVERIFY(!first.isEmpty());

    QTest::mouseClick(d->ui.pushButton_confirm, Qt::LeftButton);
    QTRY_COMPARE(unknown.count(), 2);
    // Each click makes three sends before it gives up, so two clicks make six requests. All six
    // must carry the first id, or the service could store the same work more than once.
    QCOMPARE(ids(), QStringList(QVector<QString>(6, first).toList()));

    QTRY_VERIFY(d->isEnabled());
    // Changing the quantity from 120 to 121 makes it another registration. Sends seven to nine,
    // index 6 to 8, therefore carry a new id.
    d->ui.lineEdit_num->setText(QStringLiteral("121"));
    QTest::mouseClick(d->ui.pushButton_confirm, Qt::LeftButton);
    QTRY_COMPARE(unknown.count(), 3);
    const QString changed = ids().value(6);
    QVERIFY(changed != first);

    QTRY_VERIFY(d->isEnabled());
    server.scriptJson("POST", kAdd, TestServer::refused(QStringLiteral("订单NO-7已暂停登记，不能登记")));
    // The form is unchanged since the last lost answer, so the tenth send, index 9, still carries
    // the changed id. The refusal is a definite answer: it is not sent again, and it closes that
    // id, so the next click gets a fresh one although no field was touched.
    QTest::mouseClick(d->ui.pushButton_confirm, Qt::LeftButton);
    QTRY_COMPARE(server.count(kAdd), 10);
    QCOMPARE(ids().value(9), changed);
    QTRY_VERIFY(d->isEnabled());
    QTest::mouseClick(d->ui.pushButton_confirm, Qt::LeftButton);
    QTRY_COMPARE(server.count(kAdd), 11);
    QVERIFY(ids().value(10) != changed);
    QTRY_VERIFY(d->isEnabled());
}

// ---------------------------------------------------------------- the cutting form

std::unique_ptr<cutForm> TestCutRegister::openForm(const QJsonArray &rows, bool useCutZgy)
{
    // Written before the form is built, because the form reads the setting while it is
    // constructed.
    SetInidate(QStringLiteral("CUT/ISUSECUTZGY"), useCutZgy ? QStringLiteral("1") : QStringLiteral("0"));
    server.scriptJson("POST", kList,
        TestServer::ok(
            rows, { { "totalCount", rows.size() }, { "printedCount", 0 }, { "unprintedCount", rows.size() } }));
    server.scriptJson("POST", kStats, TestServer::ok(QJsonObject { { "maxBundle", rows.size() } }));
    auto form = std::make_unique<cutForm>(QStringLiteral("m-1"), QStringLiteral("卫衣A"), QStringLiteral("NO-7"),
        QStringLiteral("300"), QString(), nullptr);
    form->show();
    // On failure the QTRY macros run a plain return, which does not compile in a function that
    // returns a pointer. The lambda gives them a void function to leave. A failed wait is still
    // recorded, although the helper itself carries on.
    [&] {
        QTRY_COMPARE(server.count(kList), 1);
        QTRY_COMPARE(server.count(kStats), 1);
        QTRY_VERIFY(form->ui->label_pageInfo->text().contains(QStringLiteral("条)")));
        QTRY_VERIFY(form->isEnabled());
        // The statistics come beside the list without holding the form: the
        // server having answered them is not the form having read them.
        QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
    }();
    // What the form sent while loading is forgotten here, so the counts in the tests start at
    // zero.
    server.clearRequests();
    UiSeam::clearRecords();
    return form;
}

void TestCutRegister::checkBoxShowsButtonAndIsStored()
{
    auto form = openForm(QJsonArray { bundle(1, "1", "10") }, true);
    QCheckBox *box = form->ui->checkBox_useCutZgy;
    QVERIFY(box->isEnabled());
    QVERIFY(box->isChecked());
    QVERIFY(form->ui->pushButton_gyRegister->isVisible());
    QVERIFY(form->ui->pushButton_gyRegister->isEnabled());
    QVERIFY(form->ui->pushButton_gyRegister->toolTip().contains(
        QStringLiteral("登记裁床工艺，即登记工作内容，以便核算工资。")));
    // click() toggles the box as a user would. The button and the stored setting must follow at
    // once, without waiting for the form to close.
    box->click();
    QVERIFY(!form->ui->pushButton_gyRegister->isVisible());
    QCOMPARE(GetInidate(QStringLiteral("CUT/ISUSECUTZGY")), QStringLiteral("0"));
    box->click();
    QVERIFY(form->ui->pushButton_gyRegister->isVisible());
    QCOMPARE(GetInidate(QStringLiteral("CUT/ISUSECUTZGY")), QStringLiteral("1"));

    // Anything but "1" reads as off.
    SetInidate(QStringLiteral("CUT/ISUSECUTZGY"), QStringLiteral("true"));
    cutForm other(QStringLiteral("m-1"), QStringLiteral("卫衣A"), QStringLiteral("NO-7"), QString(), QString());
    QVERIFY(!other.ui->checkBox_useCutZgy->isChecked());
    // This form is not shown, so isVisible() would be false in any case. isHidden() tells whether
    // the button itself was hidden.
    QVERIFY(other.ui->pushButton_gyRegister->isHidden());
    QCOMPARE(GetInidate(QStringLiteral("CUT/ISUSECUTZGY")), QStringLiteral("true"));
}

void TestCutRegister::buttonWithoutBundles()
{
    auto form = openForm(QJsonArray(), true);
    form->ui->pushButton_gyRegister->click();
    QCOMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/请先录入扎数据后再登记裁床工艺") });
    // Without rows there is no batch or quantity to propose, so the click ends with the message
    // and opens no registration dialog.
    QVERIFY(!qobject_cast<cutRegisterDialog *>(QApplication::activeModalWidget()));
}

void TestCutRegister::buttonTakesBatchAndTotalOfPage()
{
    // The first non-empty batch from the top, the sum of the page's quantities.
    auto form = openForm(
        QJsonArray { bundle(1, "", "10"), bundle(2, "4", "25"), bundle(3, "5", "7"), bundle(4, "4", "x") }, true);
    QString batch, total, work;
    onNextRegisterDialog([&](cutRegisterDialog *d) {
        batch = d->ui.lineEdit_batch->text();
        total = d->ui.lineEdit_num->text();
        work = d->ui.lineEdit_work->text();
    });
    form->ui->pushButton_gyRegister->click();
    // The row with the empty batch is skipped, so the second row decides. The batch "5" further
    // down has no influence.
    QCOMPARE(batch, QStringLiteral("4"));
    // 10 + 25 + 7 = 42: the quantity "x" counts as 0, while the row without a batch still counts
    // toward the sum.
    QCOMPARE(total, QStringLiteral("42"));
    QCOMPARE(work, QStringLiteral("王裁床"));
    // Nothing is reloaded afterwards.
    QVERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(server.count(kList), 0);

    // No row with a batch: "0".
    auto noBatch = openForm(QJsonArray { bundle(1, "", "3") }, true);
    onNextRegisterDialog([&](cutRegisterDialog *d) { batch = d->ui.lineEdit_batch->text(); });
    noBatch->ui->pushButton_gyRegister->click();
    QCOMPARE(batch, QStringLiteral("0"));
}

void TestCutRegister::closeCheck_data()
{
    QTest::addColumn<bool>("useCutZgy");
    QTest::addColumn<bool>("withRows");
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<QString>("answer"); // the button clicked in the reminder
    QTest::addColumn<int>("requests");
    QTest::addColumn<QStringList>("shown");

    // An accepted answer with the given isexist. Rows that need an answer without that key use
    // TestServer::ok() directly.
    const auto exists = [](const QJsonValue &v) {
        return TestServer::Reply::json(TestServer::ok(QJsonValue(), { { "isexist", v } }));
    };
    // For rows in which nothing may be asked. Should a request go out after all, the expected
    // count of 0 fails.
    const TestServer::Reply none = TestServer::Reply::error(404);
    const QString reminder = QStringLiteral("登记提示/<h3>工艺登记用于统计裁床工的薪资</h3>");
    QTest::addRow("box off") << false << true << none << "" << 0 << QStringList();
    QTest::addRow("no bundles") << true << false << none << "" << 0 << QStringList();
    QTest::addRow("registered") << true << true << exists(true) << "" << 1 << QStringList();
    QTest::addRow("not registered, 退出") << true << true << exists(false) << "退出" << 1 << QStringList { reminder };
    // Whatever the question ends in, a refusal, an unusable answer or a failure, the user is told
    // and the form still closes. A service in trouble must not trap the user in the form.
    QTest::addRow("refused") << true << true
                             << TestServer::Reply::json(TestServer::refused(QStringLiteral("会话已过期"))) << "" << 1
                             << QStringList { QStringLiteral("温馨提示/会话已过期") };
    // A missing isexist is not read as false. The user gets the text for a bad reply and not the
    // reminder, which would claim that no registration exists.
    QTest::addRow("answer without isexist") << true << true << TestServer::Reply::json(TestServer::ok()) << "" << 1
                                            << QStringList { QStringLiteral("温馨提示/") + Service::badReplyText() };
    // A server error is tried three times in all before the toast appears.
    QTest::addRow("HTTP 500") << true << true << TestServer::Reply::error(500) << "" << 3
                              << QStringList { QStringLiteral("网络错误") };
}

void TestCutRegister::closeCheck()
{
    QFETCH(bool, useCutZgy);
    QFETCH(bool, withRows);
    QFETCH(TestServer::Reply, reply);
    QFETCH(QString, answer);
    QFETCH(int, requests);
    QFETCH(QStringList, shown);
    auto form = openForm(withRows ? QJsonArray { bundle(1, "1", "10") } : QJsonArray(), useCutZgy);
    // The same reply is given three times, enough for the row in which the question is sent three
    // times.
    server.script("POST", kExists, { reply, reply, reply });
    // The answer is set before closing, because the reminder appears during the close. Rows that
    // expect no reminder leave it unset.
    if (!answer.isEmpty())
        UiSeam::setNextButton(answer);
    QSignalSpy rejected(form.get(), &QDialog::rejected);
    form->close();
    QTRY_VERIFY(!form->isVisible());
    // The close is interrupted by the question and completed later, yet the form may report its
    // end only once.
    QCOMPARE(rejected.count(), 1);
    // Waiting for the client to finish comes before counting, so that a late further send would be
    // included.
    QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
    QCOMPARE(server.count(kExists), requests);
    if (requests > 0)
        QCOMPARE(server.requests(kExists).first().json(),
            (QJsonObject { { "mainid", "m-1" }, { "gyname", "裁床" }, { "zgyname", "裁床" } }));
    QCOMPARE(boxTexts(), shown);
    QVERIFY(form->isEnabled());
    QVERIFY(!qobject_cast<cutRegisterDialog *>(QApplication::activeModalWidget()));
}

void TestCutRegister::registerKeepsFormAndOpensDialog()
{
    auto form = openForm(QJsonArray { bundle(1, "2", "10"), bundle(2, "2", "15") }, true);
    server.scriptJson("POST", kExists, TestServer::ok(QJsonValue(), { { "isexist", false } }));
    UiSeam::setNextButton(QStringLiteral("登记"));
    bool opened = false;
    QString total;
    onNextRegisterDialog([&](cutRegisterDialog *d) {
        opened = true;
        total = d->ui.lineEdit_num->text();
    });
    QSignalSpy rejected(form.get(), &QDialog::rejected);
    form->close();
    // Polled, since the reminder comes only after the service has answered and the dialog only
    // after the reminder's button 登记.
    QTRY_VERIFY(opened);
    QCOMPARE(total, QStringLiteral("25"));
    // Choosing to register cancels the close: the form stays visible and has not reported
    // rejection.
    QVERIFY(form->isVisible());
    QCOMPARE(rejected.count(), 0);
    QTRY_VERIFY(form->isEnabled());
    QCOMPARE(boxTexts(), QStringList { QStringLiteral("登记提示/<h3>工艺登记用于统计裁床工的薪资</h3>") });
    // The question itself is in the informative text, which boxTexts() leaves out, so it is
    // checked separately.
    QCOMPARE(UiSeam::boxes().first().informative, QStringLiteral("已完成扎数据录入，但未登记裁床工艺，要去登记吗？"));

    // Registered meanwhile: the next close lets the form go.
    server.scriptJson("POST", kExists, TestServer::ok(QJsonValue(), { { "isexist", true } }));
    form->close();
    QTRY_VERIFY(!form->isVisible());
    // One question per close: the earlier answer is not remembered, which is how a registration
    // made in between is noticed.
    QCOMPARE(server.count(kExists), 2);
}

TESS_TEST_MAIN(TestCutRegister)
#include "tst_cutregister.moc"
