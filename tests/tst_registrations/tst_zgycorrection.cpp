// The correction windows against the loopback test server: one registration
// corrected, its detail, several changed at once, the registrations of one
// process. What they send, show and leave open.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "progress/batcheditzgydialog.h"
#include "records/zgycorrection.h"
#include "registrations/editregist.h"
#include "registrations/zgyrecorddetaildialog.h"
#include "registrations/zgyrecordlistdialog.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>

#include <memory>

namespace {

// The same constants script the replies and count or read back the requests, so a path that
// changes has to change in one place only.
const QString kOne = QStringLiteral("/admin/getzgyone");
const QString kUpdate = QStringLiteral("/admin/updatezgy");
const QString kFind = QStringLiteral("/admin/findzgybyid");
const QString kByIds = QStringLiteral("/admin/getzgybyids");
const QString kBatch = QStringLiteral("/admin/batchupdatezgy");
const QString kList = QStringLiteral("/admin/getzgylist");
const QString kRemove = QStringLiteral("/admin/removezgy");

// Builds a complete piece-rate registration whose figures agree: 20 pieces at 0.5 make the 10 in
// sumup. Tests pass just the keys that matter to them. The default id is z-1, so a test with
// several rows gives the further ones ids of their own, and there is no status key unless a test
// adds one.
QJsonObject zgy(const QJsonObject &extra = QJsonObject())
{
    QJsonObject o { { "_id", "z-1" }, { "orderid", "NO-1" }, { "style", "衬衫" }, { "batch", "3" },
        { "measure", "计件方式" }, { "work", "赵小红" }, { "zgyname", "上领" }, { "bundle", "5" }, { "size", "M" },
        { "colour", "白" }, { "price", "0.5" }, { "num", "20" }, { "duration", "1.5" }, { "wage", "20" },
        { "sumup", "10" }, { "desc", "" }, { "date", "2026-03-05 10:11:12" } };
    // insert() replaces the value of a key that is already there, so extras win over the defaults:
    // zgy({ { "num", "7" } }) has one num, "7". Keys the base lacks, such as status or updatename,
    // are added.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Searches all descendants by type and object name and gives null when none has both. Callers use
// the result at once without a check, so renaming a widget in one of the dialogs means renaming it
// here too.
template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QLatin1String(name));
}

} // namespace

// Drives the correction dialogs and the pure rules beneath them. A dialog test gets its window
// from a loaded...() helper, which scripts the first reply, opens the dialog and waits for the
// load. The test then edits through the child widgets and checks the request body, the boxes
// recorded by UiSeam and the dialog's result. The helpers stand outside the slots section because
// Qt Test runs private slots as tests.
class TestZgyCorrection : public QObject
{
    Q_OBJECT

private:
    // Shared by all the tests; init() clears it before each one, so request counts start from
    // zero.
    TestServer server;

    // Opens the correction of z-1 with the given records as the reply and hands it back once the
    // request has arrived and the dialog is enabled again. Callers still wait for a field to be
    // filled before they edit, so that the load cannot overwrite what they set.
    std::unique_ptr<editRegist> loadedCorrection(const QJsonArray &data)
    {
        // Scripted before the dialog exists, so the reply is ready whenever the dialog sends its
        // first request.
        server.scriptJson("POST", kOne, TestServer::ok(data));
        auto d = std::make_unique<editRegist>(QStringLiteral("z-1"));
        d->show();
        // On failure the QTRY macros execute a plain return, which does not compile in a function
        // that returns a value; the void lambda gives them a place to return from. A failed wait
        // therefore leaves just the lambda: the test is marked as failed, but the helper goes on
        // and still returns the dialog.
        [&] { QTRY_COMPARE(server.count(kOne), 1); }();
        [&] { QTRY_VERIFY(d->isEnabled()); }();
        return d;
    }
    // Takes the whole reply rather than its data, unlike loadedCorrection(), so that a test can
    // also pass a refusal.
    std::unique_ptr<ZgyRecordDetailDialog> loadedDetail(const QJsonObject &reply)
    {
        server.scriptJson("POST", kFind, reply);
        auto d = std::make_unique<ZgyRecordDetailDialog>(QStringLiteral("z-1"));
        d->show();
        [&] { QTRY_COMPARE(server.count(kFind), 1); }();
        [&] { QTRY_VERIFY(d->isEnabled()); }();
        return d;
    }
    // Opens the batch dialog on the ids of the very records the server will return, in the same
    // order, so the ids expected in later requests follow from the test's data. Each record needs
    // its own _id for that.
    std::unique_ptr<BatchEditZgyDialog> loadedBatch(const QJsonArray &data)
    {
        server.scriptJson("POST", kByIds, TestServer::ok(data));
        QStringList ids;
        for (const QJsonValue &v : data)
            ids << v.toObject().value(QStringLiteral("_id")).toString();
        auto d = std::make_unique<BatchEditZgyDialog>(ids, QStringLiteral("o-1"));
        d->show();
        [&] { QTRY_COMPARE(server.count(kByIds), 1); }();
        [&] { QTRY_VERIFY(d->isEnabled()); }();
        return d;
    }
    // Opens the list of process 上领 in order o-1. The bundle and the reply are what the tests vary:
    // a bundle number narrows the request, while 全部 asks for all bundles.
    std::unique_ptr<ZgyRecordListDialog> loadedList(const QString &bundle, const QJsonObject &reply)
    {
        server.scriptJson("POST", kList, reply);
        auto d = std::make_unique<ZgyRecordListDialog>(
            QStringLiteral("o-1"), QStringLiteral("上领"), bundle, QStringLiteral("衬衫"), QStringLiteral("NO-1"));
        d->show();
        [&] { QTRY_COMPARE(server.count(kList), 1); }();
        [&] { QTRY_VERIFY(d->isEnabled()); }();
        return d;
    }

private slots:
    // Runs once, before the first test. The service address has to point to the loopback server
    // before a dialog sends anything, and the session belongs to a user with the 业务跟单 permission.
    void initTestCase()
    {
        serviceBaseUrl = server.baseUrl();
        Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" },
            { "permissions", QJsonArray { "业务跟单" } } });
    }
    // Qt Test calls this before each test function and again before each data row. Clearing the
    // recorded boxes lets tests compare the full list of box texts, and setting both column
    // switches to 1 undoes what processListCells() changes.
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
        SetInidate(QStringLiteral("CUT/ISZGYSHOWWAGE"), QStringLiteral("1"));
        SetInidate(QStringLiteral("CUT/ISZGYSHOWDURATION"), QStringLiteral("1"));
    }

    // ---- pure rules

    void valueText_data()
    {
        // Text passes through as it is, trailing zero included, while numbers are written out in
        // plain digits. The large row guards the choice of format: Qt's default for a double keeps
        // six significant digits and would give 1.23457e+08. Booleans and null give an empty text.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << QJsonValue("0.50") << "0.50";
        QTest::newRow("whole number") << QJsonValue(12) << "12";
        QTest::newRow("fraction") << QJsonValue(1.5) << "1.5";
        QTest::newRow("large, no exponent") << QJsonValue(123456789.0) << "123456789";
        QTest::newRow("small, no exponent") << QJsonValue(0.0001) << "0.0001";
        QTest::newRow("boolean") << QJsonValue(true) << "";
        QTest::newRow("missing") << QJsonValue() << "";
    }
    void valueText()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(zgyValueText(value), text);
    }

    void settledState_data()
    {
        // Only the texts 1, true and 已结算 count as settled. The JSON values true and 1 do not,
        // although they look the same when printed, so a conversion to text before the comparison
        // would break these rows.
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<bool>("settled");
        QTest::newRow("\"1\"") << QJsonValue("1") << true;
        QTest::newRow("\"true\"") << QJsonValue("true") << true;
        QTest::newRow("已结算") << QJsonValue("已结算") << true;
        QTest::newRow("JSON true is no text") << QJsonValue(true) << false;
        QTest::newRow("the number 1 is no text") << QJsonValue(1) << false;
        QTest::newRow("empty") << QJsonValue("") << false;
        QTest::newRow("\"0\"") << QJsonValue("0") << false;
        QTest::newRow("false") << QJsonValue(false) << false;
    }
    void settledState()
    {
        QFETCH(QJsonValue, status);
        QFETCH(bool, settled);
        QCOMPARE(zgyStatusSettled(status), settled);
    }

    void correctionChecks_data()
    {
        QTest::addColumn<QString>("measure");
        // Just the first problem is reported. The quantity is checked before the rest and for the
        // monthly measure too; after it come only the fields the measure uses, so the empty ones
        // in the complete piece row raise no error.
        QTest::addColumn<QStringList>("values"); // num, price, duration, wage, sumup
        QTest::addColumn<QString>("error");
        QTest::newRow("empty quantity first") << "计件方式" << QStringList { "", "", "", "", "" } << "数量不能为空";
        QTest::newRow("piece without price") << "计件方式" << QStringList { "3", "", "1", "1", "1" } << "单价不能为空";
        // Hourly work needs both wage and duration and has one message for the two. This row and
        // the next leave out one of them each, so a check that looked at a single field would fail
        // one of the rows.
        QTest::newRow("hourly without wage")
            << "计时方式" << QStringList { "3", "", "2", "", "" } << "时长和时资不能为空";
        QTest::newRow("hourly without duration")
            << "计时方式" << QStringList { "3", "", "", "20", "" } << "时长和时资不能为空";
        QTest::newRow("per bed without total")
            << "按床收费" << QStringList { "3", "1", "1", "1", "" } << "床价不能为空";
        QTest::newRow("monthly: quantity only") << "月薪人员" << QStringList { "3", "", "", "", "" } << "";
        QTest::newRow("piece complete") << "计件方式" << QStringList { "3", "0.5", "", "", "" } << "";
    }
    void correctionChecks()
    {
        QFETCH(QString, measure);
        QFETCH(QStringList, values);
        QFETCH(QString, error);
        // The fields to check come from the measure, not from what is filled in. In the row "piece
        // without price" the quantity 3 passes, then the empty price gives 单价不能为空, whatever the
        // other three hold.
        QCOMPARE(
            zgyCorrectionError(zgyEditFields(measure), values[0], values[1], values[2], values[3], values[4]), error);
    }

    // ---- correction of one registration

    void measureChoosesTheEdits_data()
    {
        QTest::addColumn<QString>("measure");
        // The order must match the names array in the test, which walks both by index. It differs
        // from the num, price, duration, wage, sumup order of correctionChecks_data().
        QTest::addColumn<QList<bool>>("shown"); // price, wage, duration, sumup
        QTest::newRow("piece") << "计件方式" << QList<bool> { true, false, false, false };
        QTest::newRow("hourly") << "计时方式" << QList<bool> { false, true, true, false };
        QTest::newRow("per bed") << "按床收费" << QList<bool> { false, false, false, true };
        QTest::newRow("monthly") << "月薪人员" << QList<bool> { false, false, false, false };
    }
    void measureChoosesTheEdits()
    {
        QFETCH(QString, measure);
        QFETCH(QList<bool>, shown);
        auto d = loadedCorrection({ zgy({ { "measure", measure } }) });
        QTRY_COMPARE(child<QLineEdit>(d.get(), "lineEdit_num")->text(), QStringLiteral("20"));
        const char *names[] = { "lineEdit_price", "lineEdit_wage", "lineEdit_duration", "lineEdit_sumup" };
        // isHidden() tells whether the edit itself was hidden, whereas isVisible() also depends on
        // its parents. For piece work only index 0, the price, may be showing.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(!child<QLineEdit>(d.get(), names[i])->isHidden(), shown[i]);
        // The id of the registration travels as mainid in this request, whereas the detail request
        // sends it as _id.
        QCOMPARE(server.requests(kOne).first().json(),
            (QJsonObject { { "mainid", "z-1" }, { "limit", 10000 }, { "offset", 0 } }));
        // The reason comes filled in with a default text, which the user may clear before saving.
        QCOMPARE(child<QLineEdit>(d.get(), "lineEdit_des")->text(), QStringLiteral("管理员改正登记"));
    }

    void lastObjectWinsAndNumbersShowAsText()
    {
        // The reply holds two records for one id. The 7 of the first must not show: the fields
        // come from the last one, whose JSON numbers 12 and 1.5 appear as the texts 12 and 1.5.
        auto d = loadedCorrection({ zgy({ { "num", "7" } }), zgy({ { "num", 12 }, { "price", 1.5 } }) });
        QTRY_COMPARE(child<QLineEdit>(d.get(), "lineEdit_num")->text(), QStringLiteral("12"));
        QCOMPARE(child<QLineEdit>(d.get(), "lineEdit_price")->text(), QStringLiteral("1.5"));
    }

    // Pieces are whole: what is typed into the quantity keeps its digits
    // only (the service refuses a decimal quantity).
    void quantityTakesDigitsOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("digits") << "18"
                                << "18";
        QTest::newRow("decimal") << "12.5"
                                 << "125";
        QTest::newRow("sign") << "-3"
                              << "3";
        QTest::newRow("group separator") << "1,000"
                                         << "1000";
        QTest::newRow("above the limit") << "123456"
                                         << "12345";
    }
    void quantityTakesDigitsOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        auto d = loadedCorrection({ zgy() });
        auto *num = child<QLineEdit>(d.get(), "lineEdit_num");
        QTRY_COMPARE(num->text(), QStringLiteral("20"));
        // Without this the typed characters would be added to the loaded 20.
        num->clear();
        // Typed key by key, because setText() is not held back by a validator. For 12.5 the point
        // is refused and the 5 still follows the 2, giving 125; for 123456 the sixth digit is
        // refused.
        QTest::keyClicks(num, typed);
        QCOMPARE(num->text(), kept);
    }

    // The figures of a correction, one and many at once, take what the
    // service reads (0 to 99999, three decimals), in any locale: a comma
    // only where it groups thousands, no sign or exponent, and the point as
    // the decimal point.
    void figuresTakeWhatTheServiceReads_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char *name : { "zh_CN", "en_US", "C", "de_DE" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void figuresTakeWhatTheServiceReads()
    {
        QFETCH(QString, locale);
        // A default-constructed QLocale is a copy of the current default. The guard puts it back
        // even when a failed QCOMPARE returns early, so that a German locale does not leak into
        // the tests that follow.
        const QLocale was;
        auto restore = qScopeGuard([was] { QLocale::setDefault(was); });
        QLocale::setDefault(QLocale(locale));
        // In 1,23,4 the first comma may still group thousands, but the one after 23 cannot, so it
        // is dropped and 1,234 remains. In 1.2345 the fourth decimal is dropped, and in 1e3 the e,
        // which leaves 13.
        const QList<QPair<QString, QString>> typedAndKept { { "1,000.5", "1,000.5" }, { "12,345", "12,345" },
            { "1,23,4", "1,234" }, { "1.5", "1.5" }, { "1.2345", "1.234" }, { "-3", "3" }, { "1e3", "13" },
            { "123456", "12345" } };
        // Both dialogs are built after the default locale is set, so whatever they take from it
        // while being set up is the locale under test.
        auto one = loadedCorrection({ zgy() });
        auto many = loadedBatch({ zgy({ { "_id", "z-1" } }), zgy({ { "_id", "z-2" } }) });
        // Five edits share the rule: the price of the batch dialog and the four figures of the
        // single correction. Three of those four are hidden for a piece registration, but insert()
        // works on hidden edits too.
        QList<QLineEdit *> edits { child<QLineEdit>(many.get(), "priceEdit") };
        for (const char *name : { "lineEdit_price", "lineEdit_wage", "lineEdit_duration", "lineEdit_sumup" })
            edits << child<QLineEdit>(one.get(), name);
        for (QLineEdit *edit : edits) {
            for (const auto &row : typedAndKept) {
                edit->clear();
                // One character at a time, as in typing: insert() discards text that would make
                // the content invalid, so a refused character is lost alone and those before and
                // after it stay.
                for (const QChar c : row.first)
                    edit->insert(QString(c));
                // The object name is put on both sides so that a failure tells which of the five
                // edits went wrong.
                QCOMPARE(edit->objectName() + QLatin1Char(' ') + edit->text(),
                    edit->objectName() + QLatin1Char(' ') + row.second);
            }
        }
    }

    void pieceSaveSendsLoadedHiddenValues()
    {
        // A piece registration shows only its price, yet the save sends duration, wage and sumup
        // as well, with the values they were loaded with. Leaving out the hidden ones would change
        // the request.
        auto d = loadedCorrection({ zgy() });
        QTRY_COMPARE(child<QLineEdit>(d.get(), "lineEdit_num")->text(), QStringLiteral("20"));
        child<QLineEdit>(d.get(), "lineEdit_num")->setText(QStringLiteral("18"));
        // The cleared default reason must go out as an empty updatereason; the key is not left
        // out.
        child<QLineEdit>(d.get(), "lineEdit_des")->clear();
        server.scriptJson("POST", kUpdate, TestServer::ok());
        child<QPushButton>(d.get(), "pushButton_ok")->click();
        QTRY_COMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(server.requests(kUpdate).first().json(),
            (QJsonObject { { "_id", "z-1" }, { "num", "18" }, { "price", "0.5" }, { "duration", "1.5" },
                { "wage", "20" }, { "sumup", "10" }, { "updatereason", "" } }));
        QVERIFY(TestHelpers::boxTexts().contains(QStringLiteral("温馨提示/登记信息已经更新成功")));
    }

    void emptyQuantityIsCheckedFirst()
    {
        // Quantity and price are both empty, but one box appears, for the quantity. The check runs
        // within the click, so its result can be compared without waiting, and no update is sent.
        auto d = loadedCorrection({ zgy() });
        QTRY_COMPARE(child<QLineEdit>(d.get(), "lineEdit_num")->text(), QStringLiteral("20"));
        child<QLineEdit>(d.get(), "lineEdit_num")->clear();
        child<QLineEdit>(d.get(), "lineEdit_price")->clear();
        child<QPushButton>(d.get(), "pushButton_ok")->click();
        QCOMPARE(TestHelpers::boxTexts(), QStringList { QStringLiteral("温馨提示/数量不能为空") });
        QCOMPARE(server.count(kUpdate), 0);
    }

    void refusedSaveStaysOpenWithTheEdits()
    {
        auto d = loadedCorrection({ zgy() });
        QTRY_COMPARE(child<QLineEdit>(d.get(), "lineEdit_num")->text(), QStringLiteral("20"));
        child<QLineEdit>(d.get(), "lineEdit_num")->setText(QStringLiteral("18"));
        server.scriptJson("POST", kUpdate, TestServer::refused(QStringLiteral("该登记已结算，不能修改")));
        child<QPushButton>(d.get(), "pushButton_ok")->click();
        // The box shows the service's own words, so the user learns why the save was refused.
        QTRY_VERIFY(TestHelpers::boxTexts().contains(QStringLiteral("温馨提示/该登记已结算，不能修改")));
        // The dialog must be enabled again after a refusal, or the user could neither change the
        // entry nor try again. It also stays visible, without an accepted result, and keeps the 18
        // typed over the loaded 20.
        QTRY_VERIFY(d->isEnabled());
        QVERIFY(d->isVisible());
        QVERIFY(d->result() != QDialog::Accepted);
        QCOMPARE(child<QLineEdit>(d.get(), "lineEdit_num")->text(), QStringLiteral("18"));
    }

    // ---- detail

    void detailShowsTheCorrectionOnlyWhenThereIsOne()
    {
        // This record has no updatedate, updatename or updatereason, so the detail treats it as
        // never corrected.
        auto never = loadedDetail(TestServer::ok(zgy({ { "oldnum", "20" }, { "status", "0" } })));
        QTRY_COMPARE(child<QLineEdit>(never.get(), "lineEdit_oldnum")->text(), QStringLiteral("20"));
        QVERIFY(child<QGroupBox>(never.get(), "groupBox_update")->isHidden());
        // The reply does carry a num of 20, but this field is for the corrected quantity and stays
        // empty as long as there is no correction; the quantity shows in lineEdit_oldnum instead.
        QCOMPARE(child<QLineEdit>(never.get(), "lineEdit_num")->text(), QString());
        QCOMPARE(child<QLineEdit>(never.get(), "lineEdit_status")->text(), QStringLiteral("未结算"));
        QCOMPARE(child<QLineEdit>(never.get(), "lineEdit_batch")->text(), QStringLiteral("3"));
        QCOMPARE(server.requests(kFind).first().json(), (QJsonObject { { "_id", "z-1" } }));
        never.reset();

        // Now the record carries a correction: the group appears, and num, sent as a JSON number,
        // shows as the text 18.
        auto corrected = loadedDetail(TestServer::ok(zgy({ { "num", 18 }, { "updatedate", "2026-03-06 09:00:00" },
            { "updatename", "孙经理" }, { "updatereason", "数错了" }, { "status", "已结算" } })));
        QTRY_COMPARE(child<QLineEdit>(corrected.get(), "lineEdit_updatename")->text(), QStringLiteral("孙经理"));
        QVERIFY(!child<QGroupBox>(corrected.get(), "groupBox_update")->isHidden());
        QCOMPARE(child<QLineEdit>(corrected.get(), "lineEdit_num")->text(), QStringLiteral("18"));
        QCOMPARE(child<QLineEdit>(corrected.get(), "lineEdit_status")->text(), QStringLiteral("已结算"));
    }

    void refusedDetailClosesItself()
    {
        // A refused load leaves nothing to show, so the dialog reports the service's message and
        // closes without the user's help, its fields still empty.
        auto d = loadedDetail(TestServer::refused(QStringLiteral("登记不存在或已被删除")));
        QTRY_VERIFY(TestHelpers::boxTexts().contains(QStringLiteral("服务错误/登记不存在或已被删除")));
        QTRY_VERIFY(!d->isVisible());
        QCOMPARE(child<QLineEdit>(d.get(), "lineEdit_style")->text(), QString());
    }

    // ---- batch edit

    void batchOfOneProcessFillsTheName()
    {
        auto d = loadedBatch({ zgy({ { "_id", "z-1" } }), zgy({ { "_id", "z-2" } }) });
        QTRY_COMPARE(child<QLineEdit>(d.get(), "zgynameEdit")->text(), QStringLiteral("上领"));
        QCOMPARE(child<QLabel>(d.get(), "infoLabel")->text(), QStringLiteral("已选择 2 条登记记录，工序：上领"));
        QCOMPARE(child<QTableWidget>(d.get(), "tableWidget")->rowCount(), 2);
        QCOMPARE(server.requests(kByIds).first().json(),
            (QJsonObject { { "ids", QJsonArray { "z-1", "z-2" } }, { "mainid", "o-1" } }));
        // The remark starts empty: an untouched remark is not sent.
        QCOMPARE(child<QLineEdit>(d.get(), "descEdit")->text(), QString());
        // Emptying the name that the load filled in takes it out of the change, so the request
        // below has no zgyname.
        child<QLineEdit>(d.get(), "zgynameEdit")->clear();
        // The blanks around the figure are there to be trimmed: the request carries 1.5.
        child<QLineEdit>(d.get(), "priceEdit")->setText(QStringLiteral(" 1.5 "));
        server.scriptJson("POST", kBatch, TestServer::ok(QJsonValue(), { { "count", 2 } }));
        // A successful change makes the dialog read its registrations again, so this path needs a
        // second reply. The count of 2 awaited below is the opening load plus this reload.
        server.scriptJson("POST", kByIds, TestServer::ok(QJsonArray { zgy({ { "price", "1.5" } }) }));
        child<QPushButton>(d.get(), "submitButton")->click();
        QTRY_COMPARE(server.count(kByIds), 2);
        // Only the ids, the filled-in price and the fixed reason are sent. The empty name and
        // remark are left out entirely, because an empty value could be read as a wish to blank
        // the field.
        QCOMPARE(server.requests(kBatch).first().json(),
            (QJsonObject {
                { "ids", QJsonArray { "z-1", "z-2" } }, { "price", "1.5" }, { "updatereason", "批量修改登记" } }));
        QVERIFY(TestHelpers::boxTexts().contains(
            QStringLiteral("温馨提示/批量修改成功！共修改 2 条记录。\n您可以关闭此窗口。")));
        QTRY_VERIFY(d->isEnabled());
        // Closed after a change: the opener reads its list again.
        child<QPushButton>(d.get(), "cancelButton")->click();
        QCOMPARE(d->result(), int(QDialog::Accepted));
    }

    // The success text counts the registrations handed to the dialog,
    // whatever count the reply carries.
    void batchSuccessCountsTheChosen_data()
    {
        QTest::addColumn<QJsonValue>("count");
        QTest::newRow("as many") << QJsonValue(3);
        QTest::newRow("fewer") << QJsonValue(1);
        QTest::newRow("a fraction") << QJsonValue(2.5);
        QTest::newRow("below 0") << QJsonValue(-3);
        QTest::newRow("a text") << QJsonValue(QStringLiteral("7"));
        QTest::newRow("none") << QJsonValue(QJsonValue::Undefined);
    }
    void batchSuccessCountsTheChosen()
    {
        QFETCH(QJsonValue, count);
        auto d = loadedBatch({ zgy({ { "_id", "z-1" } }), zgy({ { "_id", "z-2" } }), zgy({ { "_id", "z-3" } }) });
        // The row "none" leaves the key out of the reply altogether; the others put in a count
        // that disagrees with the three chosen, or agrees in the first row.
        QJsonObject reply = TestServer::ok();
        if (!count.isUndefined())
            reply.insert(QStringLiteral("count"), count);
        server.scriptJson("POST", kBatch, reply);
        // Nothing is edited first: the process name filled in by the load is enough for the dialog
        // to have something to send.
        child<QPushButton>(d.get(), "submitButton")->click();
        QTRY_COMPARE(server.count(kByIds), 2);
        QTRY_VERIFY(d->isEnabled());
        // Compares the whole list, so a second box would fail the test as well. Three ids went in,
        // hence 3 even where the reply says 1, 2.5 or -3.
        QCOMPARE(TestHelpers::boxTexts(),
            QStringList { QStringLiteral("温馨提示/批量修改成功！共修改 3 条记录。\n您可以关闭此窗口。") });
    }

    // A process name as long as an order takes it is shown whole and sent
    // back whole when only the price changes.
    void batchKeepsALongProcessName()
    {
        // 149 characters and a final x make 150. The odd last character shows at once if the end
        // is cut off.
        const QString name = QString(149, QChar(0x5DE5)) + QLatin1Char('x');
        auto d = loadedBatch(
            { zgy({ { "_id", "z-1" }, { "zgyname", name } }), zgy({ { "_id", "z-2" }, { "zgyname", name } }) });
        QTRY_COMPARE(child<QLineEdit>(d.get(), "zgynameEdit")->text(), name);
        child<QLineEdit>(d.get(), "priceEdit")->setText(QStringLiteral("0.8"));
        server.scriptJson("POST", kBatch, TestServer::ok(QJsonValue(), { { "count", 2 } }));
        server.scriptJson("POST", kByIds, TestServer::ok(QJsonArray { zgy({ { "zgyname", name } }) }));
        child<QPushButton>(d.get(), "submitButton")->click();
        QTRY_COMPARE(server.count(kBatch), 1);
        // The untouched name is part of the request, which is why a shortened one would rename the
        // registrations by mistake.
        QCOMPARE(server.requests(kBatch).first().json(),
            (QJsonObject { { "ids", QJsonArray { "z-1", "z-2" } }, { "zgyname", name }, { "price", "0.8" },
                { "updatereason", "批量修改登记" } }));
        QTRY_COMPARE(server.count(kByIds), 2);
        QTRY_VERIFY(d->isEnabled());
    }

    // A remark as long as the service keeps one, pasted, is sent whole: the
    // edit took 200 characters and cut the rest without a word.
    void batchSendsALongRemarkWhole()
    {
        const QString remark = QString(499, QChar(0x5907)) + QLatin1Char('x');
        auto d = loadedBatch({ zgy({ { "_id", "z-1" } }), zgy({ { "_id", "z-2" } }) });
        auto *desc = child<QLineEdit>(d.get(), "descEdit");
        // insert() adds text as a paste does, subject to the edit's length limit. The remark has
        // 500 characters, 499 and a final x, so a lower limit shows in the next line before
        // anything is sent.
        desc->insert(remark);
        QCOMPARE(desc->text(), remark);
        server.scriptJson("POST", kBatch, TestServer::ok(QJsonValue(), { { "count", 2 } }));
        server.scriptJson("POST", kByIds, TestServer::ok(QJsonArray { zgy({ { "desc", remark } }) }));
        child<QPushButton>(d.get(), "submitButton")->click();
        QTRY_COMPARE(server.count(kBatch), 1);
        QCOMPARE(server.requests(kBatch).first().json().value("desc").toString(), remark);
        QTRY_COMPARE(server.count(kByIds), 2);
        QTRY_VERIFY(d->isEnabled());
    }

    void mixedProcessesWarnAndAskForAName()
    {
        // The second record has another process, so the dialog has no common name to offer: it
        // leaves the name empty and marks the label through its warning property.
        auto d = loadedBatch({ zgy({ { "_id", "z-1" } }), zgy({ { "_id", "z-2" }, { "zgyname", "整烫" } }) });
        QTRY_VERIFY(child<QLabel>(d.get(), "infoLabel")->property("warning").toBool());
        QCOMPARE(child<QLabel>(d.get(), "infoLabel")->text(),
            QStringLiteral("已选择 2 条登记记录，包含不同工序，请谨慎操作！"));
        QCOMPARE(child<QLineEdit>(d.get(), "zgynameEdit")->text(), QString());

        // A price alone asks nothing.
        child<QLineEdit>(d.get(), "priceEdit")->setText(QStringLiteral("2"));
        server.scriptJson("POST", kBatch, TestServer::ok());
        server.scriptJson("POST", kByIds, TestServer::ok(QJsonArray { zgy({ { "_id", "z-1" } }) }));
        child<QPushButton>(d.get(), "submitButton")->click();
        QTRY_COMPARE(server.count(kBatch), 1);
        // The question is about renaming different processes to one. With the name left empty
        // there is nothing to confirm, and the price goes out directly.
        QVERIFY(UiSeam::boxesOfKind(QStringLiteral("question")).isEmpty());
        QTRY_COMPARE(server.count(kByIds), 2);
        QTRY_VERIFY(d->isEnabled());
        // The reload shows one process now; the warning look stays.
        QTRY_COMPARE(child<QLabel>(d.get(), "infoLabel")->text(), QStringLiteral("已选择 1 条登记记录，工序：上领"));
        QVERIFY(child<QLabel>(d.get(), "infoLabel")->styleSheet().contains(QStringLiteral("#e67e22")));

        // A name over mixed processes asks first; "取消" sends nothing.
        d.reset();
        // The first half left a count of 2 for kByIds, and loadedBatch() waits for exactly 1, so
        // the counts have to start again.
        server.clear();
        d = loadedBatch({ zgy({ { "_id", "z-1" } }), zgy({ { "_id", "z-2" }, { "zgyname", "整烫" } }) });
        QTRY_VERIFY(child<QLabel>(d.get(), "infoLabel")->property("warning").toBool());
        child<QLineEdit>(d.get(), "zgynameEdit")->setText(QStringLiteral("锁眼"));
        // Drops the boxes of the first half, so that the single question counted below belongs to
        // this submit.
        UiSeam::clearRecords();
        // Has to be set before the click, since the question is asked and answered while the click
        // is being handled.
        UiSeam::setNextAnswer(false);
        child<QPushButton>(d.get(), "submitButton")->click();
        QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).size(), 1);
        QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).first().text,
            QStringLiteral("选中的登记包含不同工序，确定要统一修改为【锁眼】吗？"));
        QCOMPARE(server.count(kBatch), 0);
        // Not changed: closing leaves the opener's list alone.
        child<QPushButton>(d.get(), "cancelButton")->click();
        QCOMPARE(d->result(), int(QDialog::Rejected));
    }

    void batchWithNothingFilledSendsNothing()
    {
        auto d = loadedBatch({ zgy({ { "_id", "z-1" } }) });
        QTRY_COMPARE(child<QLineEdit>(d.get(), "zgynameEdit")->text(), QStringLiteral("上领"));
        // Two blanks replace the name filled in by the load. Trimmed they are empty, so with no
        // price or remark either, the dialog has nothing to change and says so instead of sending
        // a request.
        child<QLineEdit>(d.get(), "zgynameEdit")->setText(QStringLiteral("  "));
        child<QPushButton>(d.get(), "submitButton")->click();
        QCOMPARE(TestHelpers::boxTexts(), QStringList { QStringLiteral("温馨提示/请至少填写一项要修改的内容") });
        QCOMPARE(server.count(kBatch), 0);
    }

    // ---- registrations of one process

    void processListRequestAndTitle_data()
    {
        // 全部 is a word for the user, not a bundle: it must not reach the service, so that row
        // expects no bundle key and a title without a number.
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("sendsBundle");
        QTest::newRow("all bundles") << "全部"
                                     << "上领 - 登记记录" << false;
        QTest::newRow("bundle 5") << "5"
                                  << "上领 - 第 5 扎 登记记录" << true;
    }
    void processListRequestAndTitle()
    {
        QFETCH(QString, bundle);
        QFETCH(QString, title);
        QFETCH(bool, sendsBundle);
        auto d = loadedList(bundle, TestServer::ok(QJsonArray()));
        QCOMPARE(d->windowTitle(), title);
        QCOMPARE(child<QLabel>(d.get(), "label_title")->text(), title);
        const QJsonObject body = server.requests(kList).first().json();
        QCOMPARE(body.contains(QStringLiteral("bundle")), sendsBundle);
        if (sendsBundle)
            QCOMPARE(body.value(QStringLiteral("bundle")).toString(), bundle);
        QCOMPARE(body.value(QStringLiteral("limit")).toInt(), 1000);
        QCOMPARE(body.value(QStringLiteral("mainid")).toString(), QStringLiteral("o-1"));
        QCOMPARE(body.value(QStringLiteral("zgyname")).toString(), QStringLiteral("上领"));
        QTableWidget *t = child<QTableWidget>(d.get(), "tableWidget");
        // An empty list is shown as a row with a notice, and the table is disabled so that the
        // notice cannot be picked like a registration.
        QTRY_COMPARE(TestHelpers::cellText(t, 0, 0), QStringLiteral("------暂无登记数据------"));
        QVERIFY(!t->isEnabled());
        // The first row's captions are at least 90 px wide.
        QStringList narrow;
        for (QLabel *label : child<QWidget>(d.get(), "groupBox_info")->findChildren<QLabel *>()) {
            const bool firstRow
                = label->text() == QStringLiteral("工序名称：") || label->text() == QStringLiteral("扎号：");
            if (firstRow && label->minimumWidth() < 90)
                narrow << label->text();
        }
        QVERIFY2(narrow.isEmpty(), qPrintable(narrow.join(QLatin1Char(' '))));
    }

    void processListCells()
    {
        // Set before the dialog opens. Only the wage is switched off, so the checks at the end can
        // tell the two settings apart: column 6 hidden, column 7 still there.
        SetInidate(QStringLiteral("CUT/ISZGYSHOWWAGE"), QStringLiteral("0"));
        // One record for each way to an amount: 1.5 times 20 gives 30.00, per bed takes the sumup
        // of 60, and monthly gives 0.00. The last has a quantity of 12.5, which is not whole and
        // counts as 0, so its amount is 0.00 too. The allCount of 1500 exceeds the limit of 1000
        // the request asks for.
        auto d = loadedList(QStringLiteral("全部"),
            TestServer::ok(QJsonArray { zgy({ { "price", "1.5" }, { "num", "20" } }),
                               zgy({ { "_id", "z-2" }, { "measure", "按床收费" }, { "sumup", "60" } }),
                               zgy({ { "_id", "z-3" }, { "measure", "月薪人员" } }),
                               zgy({ { "_id", "z-4" }, { "num", "12.5" } }) },
                { { "allCount", 1500 } }));
        QTableWidget *t = child<QTableWidget>(d.get(), "tableWidget");
        QTRY_COMPARE(t->rowCount(), 4);
        QVERIFY(t->isEnabled());
        QCOMPARE(t->item(0, 9)->text(), QStringLiteral("30.00"));
        QCOMPARE(t->item(1, 9)->text(), QStringLiteral("60.00"));
        QCOMPARE(t->item(2, 9)->text(), QStringLiteral("0.00"));
        QCOMPARE(t->item(3, 8)->text(), QStringLiteral("0"));
        QCOMPARE(t->item(3, 9)->text(), QStringLiteral("0.00"));
        QCOMPARE(t->item(0, 3)->text(), QStringLiteral("3")); // 床号 is the batch
        QCOMPARE(t->item(0, 5)->text(), QStringLiteral("1.50"));
        // The first cell of a row carries the registration's id.
        QCOMPARE(t->item(1, 0)->data(Qt::UserRole).toString(), QStringLiteral("z-2"));
        QVERIFY(t->isColumnHidden(6)); // 时薪
        QVERIFY(!t->isColumnHidden(7)); // 时长
        // The list says nothing of the 1000 it is limited to.
        for (QLabel *label : d->findChildren<QLabel *>())
            QVERIFY2(!label->text().contains(QStringLiteral("1000")), qPrintable(label->text()));
    }

    // The terms a registration's measure does not use come empty: their
    // cells stay blank rather than reading 0.00 (an hourly row has no price);
    // a text that is no number still shows as 0.
    void emptyTermsShowBlank()
    {
        // Quantity stays at the default 20 in all three records. The rows hold empty terms, a term
        // of one blank, and terms that are no number.
        auto d = loadedList(QStringLiteral("全部"),
            TestServer::ok(
                QJsonArray { zgy({ { "measure", "计时方式" }, { "price", "" }, { "wage", "25" }, { "duration", "2" } }),
                    zgy({ { "_id", "z-2" }, { "price", "0.5" }, { "wage", "" }, { "duration", " " } }),
                    zgy({ { "_id", "z-3" }, { "price", "abc" }, { "wage", "x" }, { "duration", "y" } }) }));
        QTableWidget *t = child<QTableWidget>(d.get(), "tableWidget");
        QTRY_COMPARE(t->rowCount(), 3);
        // Collects price, wage, duration and amount of a row, so that one comparison covers all
        // four.
        const auto terms = [t](int row) {
            return QStringList { t->item(row, 5)->text(), t->item(row, 6)->text(), t->item(row, 7)->text(),
                t->item(row, 9)->text() };
        };
        // Hourly: 25 times 2 is 50.00, with the duration shown to one decimal and the unused price
        // blank. In the next row 0.5 times 20 is 10.00, and the duration of one blank counts as
        // empty.
        QCOMPARE(terms(0), (QStringList { "", "25.00", "2.0", "50.00" }));
        QCOMPARE(terms(1), (QStringList { "0.50", "", "", "10.00" }));
        QCOMPARE(terms(2), (QStringList { "0.00", "0.00", "0.0", "0.00" }));
    }

    void refusedDeleteKeepsTheList()
    {
        auto d = loadedList(QStringLiteral("5"), TestServer::ok(QJsonArray { zgy() }));
        QTableWidget *t = child<QTableWidget>(d.get(), "tableWidget");
        QTRY_COMPARE(t->rowCount(), 1);
        // The delete works on the current row, so one has to be chosen first.
        t->setCurrentCell(0, 2);
        server.scriptJson("POST", kRemove, TestServer::refused(QStringLiteral("该登记已结算，不能删除")));
        // Names the button the confirmation will be answered with; it has to be set before the
        // slot opens that box.
        UiSeam::setNextButton(QStringLiteral("删除"));
        // Calls the slot by its name, which also works when it is not public. The name is looked
        // up at run time, so renaming the slot breaks this test without a compile error.
        QMetaObject::invokeMethod(d.get(), "on_deleteRecord_clicked");
        QTRY_VERIFY(TestHelpers::boxTexts().contains(QStringLiteral("删除失败/该登记已结算，不能删除")));
        QCOMPARE(server.requests(kRemove).first().json(), (QJsonObject { { "_id", "z-1" } }));
        QTRY_VERIFY(d->isEnabled());
        // Still the opening load alone: after a refusal nothing has changed, so the list is not
        // read again.
        QCOMPARE(server.count(kList), 1);
        QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("box")).first().text,
            QStringLiteral("确定要删除 第5扎 的 上领 登记吗？"));

        // "取消" sends nothing.
        UiSeam::setNextButton(QStringLiteral("取消"));
        QMetaObject::invokeMethod(d.get(), "on_deleteRecord_clicked");
        // The 1 is the refused request from before; cancelling adds none.
        QCOMPARE(server.count(kRemove), 1);
    }
};

TESS_TEST_MAIN(TestZgyCorrection)

#include "tst_zgycorrection.moc"
