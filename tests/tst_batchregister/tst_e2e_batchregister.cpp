// Batch registration against the real stand-in with its demo factory: a new
// user registers two processes over three bundles and finds them in the
// order's registration list and on the registration page; the service stores
// a retried batch once and refuses what is not the caller's to register; a
// batch whose answer the lossy gateway loses is booked once, on a process
// without a limit, whatever the user does next.

#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "progress/batchregisterdialog.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testserver.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>

#include <memory>

namespace {

const QString kAdd = QStringLiteral("/admin/addzgy");
const QString kFree = QStringLiteral("钉扣");

struct Order
{
    QString id;
    QString number;
    QString style;
};

// The bundles of the batch requests the client sent (maincutid of each
// record), by the request id they went under.
QMap<QString, QStringList> bundlesById(const QList<TestServer::Request> &sent)
{
    QMap<QString, QStringList> byId;
    for (const TestServer::Request &r : sent) {
        for (const QJsonValue &v : QJsonDocument::fromJson(r.body).array())
            byId[r.header("X-Request-Id")] << v["maincutid"].toString();
    }
    return byId;
}

} // namespace

class TestE2eBatchRegister : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newUserRegistersTwoProcessesOverThreeBundles();
    void retriedBatchIsStoredOnce();
    void refusesWhatIsNotTheCallersToRegister();
    void fullBundleRefusalShowsInTheDialog();
    void lostBatchIsBookedOnce_data();
    void lostBatchIsBookedOnce();
    void changedBatchAfterALostAnswerIsBookedOnce_data();
    void changedBatchAfterALostAnswerIsBookedOnce();
    void lostBatchOutlivesARestart_data();
    void lostBatchOutlivesARestart();

private:
    QJsonObject post(const QString &path, const QJsonObject &body) const
    {
        return standin->post(path, body, login.userId, login.token);
    }
    QJsonObject postArray(const QJsonArray &records, const QString &requestId = QString(),
        const StandinProcess::Login *who = nullptr) const
    {
        const StandinProcess::Login &caller = who ? *who : login;
        QMap<QString, QString> headers { { "username", caller.userId }, { "password", caller.token } };
        if (!requestId.isEmpty())
            headers.insert("X-Request-Id", requestId);
        return standinPostRaw(standin->port(), kAdd, QJsonDocument(records).toJson(), headers);
    }
    Order order(const QString &style, const StandinProcess::Login *who = nullptr) const;
    qint64 registrationsOf(const QString &mainid) const;
    // A valid one-record batch for the order, worker and bundle given.
    QJsonArray oneRecord(const Order &o, const QString &bundleId, const QString &workerId) const;
    QJsonArray bundlesOf(const QString &mainid, const StandinProcess::Login *who = nullptr) const;
    // The demo's shirt order with a process of "不限制" (kFree), added once.
    Order orderWithFreeProcess() const;
    // The bookings of kFree on one bundle.
    int booked(const Order &o, const QString &bundleId) const;
    // A batch dialog of the order, kFree ticked on the bundles of the rows
    // given, for 钱师傅.
    std::unique_ptr<BatchRegisterDialog> openFree(const Order &o, const QList<int> &rows) const;

    std::unique_ptr<StandinProcess> standin;
    StandinProcess::Login login;
};

void TestE2eBatchRegister::initTestCase()
{
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    login = standin->signIn();
    QVERIFY(login.ok);
}

Order TestE2eBatchRegister::order(const QString &style, const StandinProcess::Login *who) const
{
    const StandinProcess::Login &caller = who ? *who : login;
    const QJsonArray orders
        = standin->post("/admin/getorderlist", { { "limit", 100 }, { "offset", 0 } }, caller.userId, caller.token)
              .value("data")
              .toArray();
    for (const QJsonValue &v : orders) {
        if (v["style"].toString() == style)
            return { v["_id"].toString(), v["id"].toString(), style };
    }
    return {};
}

qint64 TestE2eBatchRegister::registrationsOf(const QString &mainid) const
{
    return post("/admin/getzgylistpaged", { { "mainid", mainid }, { "limit", 10 } })
        .value("total")
        .toVariant()
        .toLongLong();
}

QJsonArray TestE2eBatchRegister::bundlesOf(const QString &mainid, const StandinProcess::Login *who) const
{
    const StandinProcess::Login &caller = who ? *who : login;
    return standin->post("/admin/getcuttinglistforbatch", { { "mainid", mainid } }, caller.userId, caller.token)
        .value("data")
        .toArray();
}

QJsonArray TestE2eBatchRegister::oneRecord(const Order &o, const QString &bundleId, const QString &workerId) const
{
    return QJsonArray { QJsonObject { { "mainid", o.id }, { "orderid", o.number }, { "style", o.style },
        { "zgyname", "车缝" }, { "gyname", "车缝工坊" }, { "price", "2.5" }, { "wage", "" }, { "measure", "计件方式" },
        { "bundletype", "分扎登记" }, { "bundle", "1" }, { "num", "2" }, { "colour", "" }, { "size", "" },
        { "batch", "" }, { "maincutid", bundleId }, { "work", "x" }, { "workid", workerId }, { "loss", "0" },
        { "desc", "批量登记" }, { "logo", "" }, { "pushname", "someone else" }, { "pushid", "someone-else" } } };
}

void TestE2eBatchRegister::newUserRegistersTwoProcessesOverThreeBundles()
{
    const Order shirt = order(QStringLiteral("T恤-2401"));
    QVERIFY(!shirt.id.isEmpty());
    const qint64 before = registrationsOf(shirt.id);

    BatchRegisterDialog dialog(shirt.number, shirt.style, shirt.id);
    dialog.show();
    auto *bundles = dialog.findChild<QListWidget *>("bundleList");
    auto *processes = dialog.findChild<QListWidget *>("processList");
    auto *staff = dialog.findChild<QComboBox *>("staffCombo");
    QTRY_VERIFY(bundles->count() >= 3);
    QTRY_VERIFY(staff->findText(QStringLiteral("钱师傅")) > 0);
    QTRY_VERIFY(dialog.isEnabled());
    // Only the piece-rate processes of the order: its hourly check is left out.
    QCOMPARE(processes->count(), 4);
    for (int i = 0; i < processes->count(); ++i)
        QVERIFY(!processes->item(i)->text().contains(QStringLiteral("裁片检验")));
    for (int i = 0; i < 2; ++i)
        processes->item(i)->setCheckState(Qt::Checked);
    // The last bundles: the demo's first processes have registered the
    // first ones in full, and a bundle takes no more than it holds.
    for (int i = bundles->count() - 3; i < bundles->count(); ++i)
        bundles->item(i)->setCheckState(Qt::Checked);
    QCOMPARE(dialog.findChild<QLabel *>("summaryLabel")->text(), QStringLiteral("将生成 6 条登记\n(2个工序 × 3扎)"));
    staff->setCurrentIndex(staff->findText(QStringLiteral("钱师傅")));
    UiSeam::setNextAnswer(true);
    dialog.findChild<QPushButton *>("submitBtn")->click();
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));

    // The order's registration list.
    QCOMPARE(registrationsOf(shirt.id), before + 6);
    const QJsonArray mine = post("/admin/getzgylistpaged",
        { { "mainid", shirt.id }, { "limit", 100 }, { "searchWork", QStringLiteral("钱师傅") } })
                                .value("data")
                                .toArray();
    int batch = 0;
    for (const QJsonValue &v : mine) {
        if (v["desc"].toString() != QStringLiteral("批量登记"))
            continue;
        ++batch;
        QCOMPARE(v["measure"].toString(), QStringLiteral("计件方式"));
        QCOMPARE(v["pushid"].toString(), login.userId);
        QVERIFY(!v["price"].toString().isEmpty());
        QVERIFY(v["num"].toString().toInt() > 0);
    }
    QCOMPARE(batch, 6);
    // The registration page ("登记管理"), newest first.
    const QJsonArray page
        = post("/admin/findzgylistbyordermake", { { "limit", 6 }, { "offset", 0 } }).value("data").toArray();
    QCOMPARE(page.size(), 6);
    for (const QJsonValue &v : page) {
        QCOMPARE(v["work"].toString(), QStringLiteral("钱师傅"));
        QCOMPARE(v["style"].toString(), shirt.style);
    }
}

void TestE2eBatchRegister::retriedBatchIsStoredOnce()
{
    const Order shirt = order(QStringLiteral("T恤-2401"));
    const QJsonArray bundles = bundlesOf(shirt.id);
    QVERIFY(!bundles.isEmpty());
    const qint64 before = registrationsOf(shirt.id);
    // A bundle with room left: the first ones are registered in full and
    // the batch dialog's case took the last three.
    QVERIFY(bundles.size() >= 5);
    const QJsonArray records = oneRecord(shirt, bundles.at(bundles.size() - 4)["_id"].toString(), login.userId);
    // The first reply is lost on its way back; the retry carries the same id.
    QCOMPARE(postArray(records, "retry-1").value("status").toInt(), 1);
    QCOMPARE(postArray(records, "retry-1").value("status").toInt(), 1);
    QCOMPARE(registrationsOf(shirt.id), before + 1);
    // Who entered it comes from the session, not from the body.
    const QJsonObject newest
        = post("/admin/findzgylistbyordermake", { { "limit", 1 } }).value("data").toArray().at(0).toObject();
    QCOMPARE(newest["pushid"].toString(), login.userId);
}

void TestE2eBatchRegister::refusesWhatIsNotTheCallersToRegister()
{
    // The administrator's account in the second demo factory.
    const QString openid = login.reply.value("data").toObject().value("openid").toString();
    const QJsonArray accounts = post("/admin/userbyopenid", { { "openid", openid } }).value("data").toArray();
    QString secondFactory;
    for (const QJsonValue &a : accounts) {
        if (a["belong_id"].toString() != login.belongId)
            secondFactory = a["belong_id"].toString();
    }
    QVERIFY(!secondFactory.isEmpty());
    QCOMPARE(post("/admin/cloneuserifneed", { { "openid", openid }, { "belong_id", secondFactory } })
                 .value("status")
                 .toInt(),
        1);
    const StandinProcess::Login other = standin->login();
    QVERIFY(other.ok);
    QCOMPARE(other.belongId, secondFactory);
    const Order knit = order(QStringLiteral("针织衫-B01"), &other);
    const QJsonArray otherBundles = bundlesOf(knit.id, &other);
    QVERIFY(!otherBundles.isEmpty());

    const Order shirt = order(QStringLiteral("T恤-2401"));
    const QJsonArray shirtBundles = bundlesOf(shirt.id);
    // One with room left, so that only the case's own fault refuses it.
    const QString shirtBundle = shirtBundles.at(shirtBundles.size() - 5)["_id"].toString();
    const Order coat = order(QStringLiteral("衬衫-2403"));
    const QString coatBundle = bundlesOf(coat.id).at(0)["_id"].toString();
    const Order locked = order(QStringLiteral("运动裤-2408"));
    const Order paused = order(QStringLiteral("夹克-2406"));
    const qint64 before = registrationsOf(shirt.id);

    struct Case
    {
        const char *name;
        QJsonArray records;
    };
    QJsonArray unknownProcess = oneRecord(shirt, shirtBundle, login.userId);
    QJsonObject r = unknownProcess.at(0).toObject();
    r["zgyname"] = QStringLiteral("裁片检验"); // hourly, not piece rate
    unknownProcess[0] = r;
    QJsonArray noPrice = oneRecord(shirt, shirtBundle, login.userId);
    r = noPrice.at(0).toObject();
    r["price"] = QString();
    noPrice[0] = r;
    // A good record first: nothing of a refused batch is kept.
    QJsonArray mixed = oneRecord(shirt, shirtBundle, login.userId);
    mixed.append(oneRecord(shirt, shirtBundle, other.userId).at(0));
    QJsonArray million = oneRecord(shirt, shirtBundle, login.userId);
    r = million.at(0).toObject();
    r["num"] = QStringLiteral("1000000");
    million[0] = r;
    QJsonArray infinitePrice = oneRecord(shirt, shirtBundle, login.userId);
    r = infinitePrice.at(0).toObject();
    r["price"] = QStringLiteral("1e308");
    infinitePrice[0] = r;
    QJsonArray tooMany;
    for (int i = 0; i < 20001; ++i)
        tooMany.append(QJsonObject());
    const QList<Case> cases {
        { "worker of another factory", oneRecord(shirt, shirtBundle, other.userId) },
        { "bundle of another order", oneRecord(shirt, coatBundle, login.userId) },
        { "bundle of another factory", oneRecord(shirt, otherBundles.at(0)["_id"].toString(), login.userId) },
        { "order of another factory", oneRecord(knit, otherBundles.at(0)["_id"].toString(), login.userId) },
        { "registration locked", oneRecord(locked, bundlesOf(locked.id).at(0)["_id"].toString(), login.userId) },
        { "registration paused", oneRecord(paused, bundlesOf(paused.id).at(0)["_id"].toString(), login.userId) },
        { "not a piece-rate process", unknownProcess },
        { "no price", noPrice },
        { "a price the process does not pay", infinitePrice },
        { "a million pieces on a bundle", million },
        // The demo registered the first bundles in full.
        { "a bundle registered in full", oneRecord(shirt, shirtBundles.at(0)["_id"].toString(), login.userId) },
        { "refused as a whole", mixed },
        { "empty batch", QJsonArray() },
        { "20,001 records", tooMany },
    };
    for (const Case &c : cases) {
        const QJsonObject reply = postArray(c.records);
        QVERIFY2(reply.value("status").toInt() == 0, c.name);
        QVERIFY2(!reply.value("message").toString().isEmpty(), c.name);
    }
    QCOMPARE(registrationsOf(shirt.id), before);
    // An object body is not a batch.
    const QJsonObject wrapped = standin->post(
        kAdd, { { "records", oneRecord(shirt, shirtBundle, login.userId) } }, login.userId, login.token);
    QCOMPARE(wrapped.value("status").toInt(), 0);
    QCOMPARE(registrationsOf(shirt.id), before);
}

// The service's reason reaches the person: a bundle the demo registered in
// full is refused with the bundle and process named, and the dialog stays
// open with every tick kept.
void TestE2eBatchRegister::fullBundleRefusalShowsInTheDialog()
{
    const Order shirt = order(QStringLiteral("T恤-2401"));
    const qint64 before = registrationsOf(shirt.id);
    BatchRegisterDialog dialog(shirt.number, shirt.style, shirt.id);
    dialog.show();
    auto *bundles = dialog.findChild<QListWidget *>("bundleList");
    auto *processes = dialog.findChild<QListWidget *>("processList");
    auto *staff = dialog.findChild<QComboBox *>("staffCombo");
    QTRY_VERIFY(bundles->count() >= 3 && processes->count() > 0 && staff->count() > 1);
    QTRY_VERIFY(dialog.isEnabled());
    QCOMPARE(processes->item(0)->text(), QStringLiteral("1.车缝"));
    processes->item(0)->setCheckState(Qt::Checked);
    bundles->item(0)->setCheckState(Qt::Checked);
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    auto *submit = dialog.findChild<QPushButton *>("submitBtn");
    submit->click();
    QTRY_VERIFY(!UiSeam::boxesOfKind("information").isEmpty());
    const UiSeam::BoxRecord box = UiSeam::boxesOfKind("information").last();
    QCOMPARE(box.title, QStringLiteral("提交失败"));
    QVERIFY2(box.text.startsWith(QStringLiteral("第1扎的工序“车缝”已登记")), qPrintable(box.text));
    QTRY_VERIFY(dialog.isEnabled());
    QVERIFY(dialog.isVisible());
    QCOMPARE(submit->text(), QStringLiteral("确认登记"));
    QCOMPARE(bundles->item(0)->checkState(), Qt::Checked);
    QCOMPARE(registrationsOf(shirt.id), before);
}

Order TestE2eBatchRegister::orderWithFreeProcess() const
{
    const Order shirt = order(QStringLiteral("T恤-2401"));
    if (shirt.id.isEmpty())
        return shirt;
    const QJsonObject info
        = post("/admin/getorderinfobyorderid", { { "id", shirt.number }, { "belong_id", login.belongId } })
              .value("data")
              .toObject();
    QJsonArray cpgf = info.value("cpgf").toArray();
    for (const QJsonValue &v : cpgf) {
        if (v["zgyname"].toString() == kFree)
            return shirt;
    }
    cpgf.append(QJsonObject { { "zgyname", kFree }, { "measure", "计件方式" }, { "price", "1" },
        { "bundletype", "分扎登记" }, { "limit", "不限制" } });
    if (post("/admin/updateorder", { { "_id", shirt.id }, { "cpgf", cpgf } }).value("status").toInt() != 1)
        return {};
    return shirt;
}

int TestE2eBatchRegister::booked(const Order &o, const QString &bundleId) const
{
    return standin
        ->readValue(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE mainid = ? AND bundle_id = ?"
                                   " AND zgyname = ? AND deleted = 0"),
            { o.id, bundleId, kFree })
        .toInt();
}

std::unique_ptr<BatchRegisterDialog> TestE2eBatchRegister::openFree(const Order &o, const QList<int> &rows) const
{
    auto d = std::make_unique<BatchRegisterDialog>(o.number, o.style, o.id);
    d->show();
    auto *processes = d->findChild<QListWidget *>("processList");
    auto *bundleList = d->findChild<QListWidget *>("bundleList");
    auto *staff = d->findChild<QComboBox *>("staffCombo");
    [&] {
        QTRY_VERIFY(bundleList->count() >= 3 && processes->count() > 0 && staff->count() > 1);
        QTRY_VERIFY(d->isEnabled());
    }();
    for (int i = 0; i < processes->count(); ++i) {
        if (processes->item(i)->text().endsWith(QStringLiteral(".") + kFree))
            processes->item(i)->setCheckState(Qt::Checked);
    }
    for (int row : rows)
        bundleList->item(row)->setCheckState(Qt::Checked);
    staff->setCurrentIndex(staff->findText(QStringLiteral("钱师傅")));
    return d;
}

void TestE2eBatchRegister::lostBatchIsBookedOnce_data()
{
    QTest::addColumn<bool>("checkLost");
    QTest::addColumn<bool>("late");
    QTest::addColumn<bool>("oneMore");
    QTest::addColumn<bool>("reopen");
    QTest::newRow("the check finds it") << false << false << false << false;
    QTest::newRow("resend") << true << false << false << false;
    QTest::newRow("resend with one bundle more") << true << false << true << false;
    QTest::newRow("close and reopen") << true << false << false << true;
    QTest::newRow("stored after the check, resend") << false << true << false << false;
    QTest::newRow("stored after the check, resend with one bundle more") << false << true << true << false;
    QTest::newRow("stored after the check, close and reopen") << false << true << false << true;
}

// Behind the lossy gateway: every answer of the first "确认登记" is lost, on
// a process without a limit (the service would book it again). The service
// stores the batch at once, and the dialog's check of the list is lost too
// where the row says so; or ("late") the send reaches the service only after
// the check found nothing, just before the user's next send. The user goes
// on as the dialog says; the bundle holds one booking of the process, and
// the first bundle never went under another request id than the first
// send's.
void TestE2eBatchRegister::lostBatchIsBookedOnce()
{
    QFETCH(bool, checkLost);
    QFETCH(bool, late);
    QFETCH(bool, oneMore);
    QFETCH(bool, reopen);
    const Order shirt = orderWithFreeProcess();
    QVERIFY(!shirt.id.isEmpty());
    const QJsonArray bundles = bundlesOf(shirt.id);
    QVERIFY(bundles.size() >= 2);
    const QString first = bundles.at(0)["_id"].toString();
    const QString second = bundles.at(1)["_id"].toString();
    const int firstBefore = booked(shirt, first);
    const int secondBefore = booked(shirt, second);

    TestServer proxy;
    proxy.forwardTo(standin->port());
    const QString direct = serviceBaseUrl;
    serviceBaseUrl = proxy.baseUrl();
    const auto back = qScopeGuard([&] { serviceBaseUrl = direct; });
    const QString add = QStringLiteral("POST /admin/addzgy");
    const QString list = QStringLiteral("POST /admin/getzgylistpaged");
    const int attempts = 1 + Service::limitsFor(QStringLiteral("/admin/addzgy")).retryCount;
    if (late) {
        // The send and the kit's retries wait; the next send of the batch
        // finds them gone on before it.
        proxy.deferForwardOf(add, 1, attempts);
        proxy.onForward([&proxy](const TestServer::Request &r) {
            if (r.path == QLatin1String("/admin/addzgy"))
                proxy.forwardDeferred();
        });
    } else {
        // The send and the kit's retry under the same request id.
        proxy.addLossRule({ { add }, false, 1, 1, attempts });
    }
    // The list read before the send comes; the check after it, with its
    // retries, is lost.
    if (checkLost)
        proxy.addLossRule(
            { { list }, false, 1, 2, 2 + Service::limitsFor(QStringLiteral("/admin/getzgylistpaged")).retryCount });

    auto dialog = openFree(shirt, { 0 });
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    auto *submit = dialog->findChild<QPushButton *>("submitBtn");
    submit->click();
    if (!checkLost && !late) {
        QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(UiSeam::boxesOfKind("information").last().title, QStringLiteral("提交成功"));
    } else {
        QTRY_VERIFY(!UiSeam::boxesOfKind("information").isEmpty());
        const UiSeam::BoxRecord box = UiSeam::boxesOfKind("information").first();
        if (checkLost)
            QCOMPARE(box.title, Service::unknownOutcomeTitle());
        else
            QVERIFY2(box.text.contains(QStringLiteral("暂未找到这 1 条登记")), qPrintable(box.text));
        QTRY_VERIFY(dialog->isEnabled());
        if (reopen) {
            dialog.reset();
            dialog = openFree(shirt, { 0 });
            submit = dialog->findChild<QPushButton *>("submitBtn");
        }
        if (oneMore)
            dialog->findChild<QListWidget *>("bundleList")->item(1)->setCheckState(Qt::Checked);
        UiSeam::clearRecords();
        UiSeam::setNextAnswer(true);
        submit->click();
        QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    }
    QCOMPARE(proxy.droppedRequests().count(add), attempts);
    const QList<TestServer::Request> sent = proxy.requests(QStringLiteral("/admin/addzgy"));
    const QString firstId = sent.first().header("X-Request-Id");
    const QMap<QString, QStringList> byId = bundlesById(sent);
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        if (it.key() != firstId)
            QVERIFY2(!it.value().contains(first), "the lost record went again under a new request id");
    }
    QCOMPARE(booked(shirt, first), firstBefore + 1);
    QCOMPARE(booked(shirt, second), secondBefore + (oneMore ? 1 : 0));
}

void TestE2eBatchRegister::changedBatchAfterALostAnswerIsBookedOnce_data()
{
    QTest::addColumn<bool>("landsFirst");
    QTest::newRow("the lost send lands before the resend") << true;
    QTest::newRow("the lost send lands after the resend") << false;
}

// The first send (bundles 1 and 2) reaches the service only after the
// dialog's check found nothing; the user then takes bundle 2 out and adds
// bundle 3, and sends. Whichever lands first, bundle 1 is booked once,
// bundle 2 only by the lost send when it landed first, bundle 3 once; and the
// dialog says what it found.
void TestE2eBatchRegister::changedBatchAfterALostAnswerIsBookedOnce()
{
    QFETCH(bool, landsFirst);
    const Order shirt = orderWithFreeProcess();
    QVERIFY(!shirt.id.isEmpty());
    const QJsonArray bundles = bundlesOf(shirt.id);
    QVERIFY(bundles.size() >= 3);
    QStringList ids;
    QList<int> before;
    for (int i = 0; i < 3; ++i) {
        ids << bundles.at(i)["_id"].toString();
        before << booked(shirt, ids.last());
    }

    TestServer proxy;
    proxy.forwardTo(standin->port());
    const QString direct = serviceBaseUrl;
    serviceBaseUrl = proxy.baseUrl();
    const auto back = qScopeGuard([&] { serviceBaseUrl = direct; });
    const int attempts = 1 + Service::limitsFor(QStringLiteral("/admin/addzgy")).retryCount;
    proxy.deferForwardOf(QStringLiteral("POST /admin/addzgy"), 1, attempts);
    if (landsFirst) {
        proxy.onForward([&proxy](const TestServer::Request &r) {
            if (r.path == QLatin1String("/admin/addzgy"))
                proxy.forwardDeferred();
        });
    }

    auto dialog = openFree(shirt, { 0, 1 });
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    auto *submit = dialog->findChild<QPushButton *>("submitBtn");
    submit->click();
    QTRY_VERIFY(!UiSeam::boxesOfKind("information").isEmpty());
    const QString found = UiSeam::boxesOfKind("information").first().text;
    QVERIFY2(found.contains(QStringLiteral("暂未找到这 2 条登记")), qPrintable(found));
    QTRY_VERIFY(dialog->isEnabled());
    auto *bundleList = dialog->findChild<QListWidget *>("bundleList");
    bundleList->item(1)->setCheckState(Qt::Unchecked);
    bundleList->item(2)->setCheckState(Qt::Checked);
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    submit->click();
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    // Now the lost send gets there where it had not: its id is taken,
    // nothing is booked.
    if (!landsFirst)
        QCOMPARE(proxy.forwardDeferred(), attempts);
    QCOMPARE(booked(shirt, ids.at(0)), before.at(0) + 1);
    QCOMPARE(booked(shirt, ids.at(1)), before.at(1) + (landsFirst ? 1 : 0));
    QCOMPARE(booked(shirt, ids.at(2)), before.at(2) + 1);
    const UiSeam::BoxRecord done = UiSeam::boxesOfKind("information").last();
    QCOMPARE(done.title, QStringLiteral("提交成功"));
    QCOMPARE(done.text,
        landsFirst ? QStringLiteral("未收到服务器的确认，已向服务器核实：批量登记已保存，共 2 条记录。\n"
                                    "另有 1 条已不再勾选的登记在上次提交中已保存。")
                   : QStringLiteral("已向服务器核实：批量登记已保存，共 2 条记录。"));
}

void TestE2eBatchRegister::lostBatchOutlivesARestart_data()
{
    QTest::addColumn<bool>("landsBeforeReopen");
    QTest::newRow("the lost send lands before the dialog opens again") << true;
    QTest::newRow("the lost send lands just before the next send") << false;
}

// Every answer of the first send is lost and the send reaches the service
// only after the dialog's check found nothing; the program is started again
// (nothing held in memory) before it lands. The dialog opened again for the
// order by the same user still knows of it: the bundle is booked once.
void TestE2eBatchRegister::lostBatchOutlivesARestart()
{
    QFETCH(bool, landsBeforeReopen);
    const Order shirt = orderWithFreeProcess();
    QVERIFY(!shirt.id.isEmpty());
    const QJsonArray bundles = bundlesOf(shirt.id);
    QVERIFY(!bundles.isEmpty());
    const QString first = bundles.at(0)["_id"].toString();
    const int before = booked(shirt, first);

    TestServer proxy;
    proxy.forwardTo(standin->port());
    const QString direct = serviceBaseUrl;
    serviceBaseUrl = proxy.baseUrl();
    const auto back = qScopeGuard([&] { serviceBaseUrl = direct; });
    const int attempts = 1 + Service::limitsFor(QStringLiteral("/admin/addzgy")).retryCount;
    proxy.deferForwardOf(QStringLiteral("POST /admin/addzgy"), 1, attempts);
    if (!landsBeforeReopen) {
        proxy.onForward([&proxy](const TestServer::Request &r) {
            if (r.path == QLatin1String("/admin/addzgy"))
                proxy.forwardDeferred();
        });
    }

    auto dialog = openFree(shirt, { 0 });
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    dialog->findChild<QPushButton *>("submitBtn")->click();
    QTRY_VERIFY(!UiSeam::boxesOfKind("information").isEmpty());
    const QString found = UiSeam::boxesOfKind("information").first().text;
    QVERIFY2(found.contains(QStringLiteral("暂未找到这 1 条登记")), qPrintable(found));
    QTRY_VERIFY(dialog->isEnabled());

    dialog.reset();
    BatchSends::clearMemory();
    if (landsBeforeReopen)
        QCOMPARE(proxy.forwardDeferred(), attempts);
    QCOMPARE(booked(shirt, first), before + (landsBeforeReopen ? 1 : 0));

    dialog = openFree(shirt, { 0 });
    const QString told = dialog->findChild<QLabel *>("lostBatchLabel")->text();
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    dialog->findChild<QPushButton *>("submitBtn")->click();
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(booked(shirt, first), before + 1);
    QVERIFY2(told.contains(QStringLiteral("结果尚未核实")), qPrintable(told));
    QCOMPARE(UiSeam::boxesOfKind("information").last().title, QStringLiteral("提交成功"));
    // Whatever went again went under the first send's id, byte for byte.
    const QList<TestServer::Request> sent = proxy.requests(QStringLiteral("/admin/addzgy"));
    QCOMPARE(sent.size(), attempts + (landsBeforeReopen ? 0 : 1));
    for (const TestServer::Request &r : sent) {
        QCOMPARE(r.header("X-Request-Id"), sent.first().header("X-Request-Id"));
        QCOMPARE(r.body, sent.first().body);
    }
}

TESS_TEST_MAIN(TestE2eBatchRegister)
#include "tst_e2e_batchregister.moc"
