// A new user edits the processes of a demo order: the real stand-in with its
// demo factory, the editor opened with the order list's row as its row menu
// does, a price typed in place, saved, and read again after reopening. The
// stand-in sits behind the loopback proxy, which loses the answers of a
// template save after the service stored it.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "modalanswerer.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "processes/processtemplateeditdialog.h"
#include "processes/processtemplatelistdialog.h"
#include "processes/zgymanager.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTimer>

#include <memory>

class TestE2eProcesses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void priceTypedInPlaceIsSaved();
    void lockedOrderIsRefused();
    void templateOfOneOrderAppendedToAnother();
    void lostTemplateSaveStoresOnce_data();
    void lostTemplateSaveStoresOnce();

private:
    std::unique_ptr<ZgyManager> openFromOrderList(const QString &style);
    int rowOf(QTableWidget *t, const QString &name);

    std::unique_ptr<StandinProcess> standin;
    std::unique_ptr<TestServer> proxy;
    StandinProcess::Login login;
    std::unique_ptr<allOrderForm> orders;
};

void TestE2eProcesses::initTestCase()
{
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    proxy = std::make_unique<TestServer>();
    proxy->forwardTo(standin->port());
    serviceBaseUrl = proxy->baseUrl();
    login = standin->login();
    QVERIFY(login.ok);
    Fixtures::logIn(login.reply);
    SetInidate("zgyManager/stepGuide", "false");

    orders = std::make_unique<allOrderForm>();
    orders->show();
    orders->switchUpdate();
    QTRY_VERIFY(orders->ui->label_msg->text().contains(QStringLiteral("全部12条记录")));
}

std::unique_ptr<ZgyManager> TestE2eProcesses::openFromOrderList(const QString &style)
{
    QTableWidget *t = orders->ui->tableWidget;
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->item(r, 0)->text() != style)
            continue;
        auto m = std::make_unique<ZgyManager>(
            t->item(r, 2)->data(Qt::UserRole).toString(), t->item(r, 0)->text(), t->item(r, 2)->text(), orders.get());
        m->show();
        return m;
    }
    return nullptr;
}

int TestE2eProcesses::rowOf(QTableWidget *t, const QString &name)
{
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->item(r, 0)->text() == name)
            return r;
    }
    return -1;
}

void TestE2eProcesses::priceTypedInPlaceIsSaved()
{
    auto m = openFromOrderList(QStringLiteral("风衣-2409"));
    QVERIFY(m);
    QTRY_VERIFY(m->isLoaded());
    QTRY_VERIFY(m->isEnabled());
    auto *t = m->findChild<QTableWidget *>("tableWidget");
    const int row = rowOf(t, QStringLiteral("车缝"));
    QVERIFY(row >= 0);
    QTest::mouseClick(
        t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(row, ZgyManager::COL_PRICE)).center());
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = t->findChild<QLineEdit *>("priceEditor")) && editor->isVisible());
    QTest::keyClicks(editor, QStringLiteral("3.25"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(t->item(row, ZgyManager::COL_PRICE)->text(), QStringLiteral("3.25"));

    for (QPushButton *b : m->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("确定保存"))
            QTest::mouseClick(b, Qt::LeftButton);
    }
    QTRY_VERIFY(UiSeam::boxesOfKind("information").size() == 1);
    QCOMPARE(UiSeam::boxesOfKind("information").first().text, QStringLiteral("工序数据已成功更新"));
    QTRY_VERIFY(m->isEnabled());
    m.reset();
    QTRY_VERIFY(orders->isEnabled());

    m = openFromOrderList(QStringLiteral("风衣-2409"));
    QTRY_VERIFY(m->isLoaded());
    t = m->findChild<QTableWidget *>("tableWidget");
    QCOMPARE(t->item(rowOf(t, QStringLiteral("车缝")), ZgyManager::COL_PRICE)->text(), QStringLiteral("3.25"));
    QCOMPARE(t->rowCount(), 5);
    QTRY_VERIFY(m->isEnabled());
}

void TestE2eProcesses::lockedOrderIsRefused()
{
    UiSeam::clearRecords();
    auto m = openFromOrderList(QStringLiteral("POLO衫-2407"));
    QVERIFY(m);
    QTRY_VERIFY(m->isLoaded());
    QTRY_VERIFY(m->isEnabled());
    for (QPushButton *b : m->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("确定保存"))
            QTest::mouseClick(b, Qt::LeftButton);
    }
    QTRY_COMPARE(m->findChild<QLabel *>("label_status")->text(), QStringLiteral("提交失败"));
    QCOMPARE(UiSeam::boxesOfKind("information").last().text,
        QStringLiteral("该订单已锁定订单，不能修改订单。超级管理员解锁订单后才能修改订单"));
    QTRY_VERIFY(m->isEnabled());
}

namespace {

QPushButton *buttonOf(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QStringList names(QTableWidget *t)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << t->item(r, 0)->text();
    return out;
}

} // namespace

void TestE2eProcesses::templateOfOneOrderAppendedToAnother()
{
    UiSeam::clearRecords();
    auto m = openFromOrderList(QStringLiteral("T恤-2401"));
    QVERIFY(m);
    QTRY_VERIFY(m->isLoaded());
    QTRY_VERIFY(m->isEnabled());
    const QStringList source = names(m->findChild<QTableWidget *>("tableWidget"));
    QVERIFY(!source.isEmpty());
    onNextModal<ProcessTemplateEditDialog>([](ProcessTemplateEditDialog *e) {
        e->findChild<QLineEdit *>("templateName")->setText(QStringLiteral("T恤工序模板"));
        buttonOf(e, QStringLiteral("保存模板"))->click();
    });
    QTest::mouseClick(buttonOf(m.get(), QStringLiteral("保存为模板")), Qt::LeftButton);
    QTRY_VERIFY(m->isEnabled());
    m.reset();

    m = openFromOrderList(QStringLiteral("衬衫-2403"));
    QTRY_VERIFY(m->isLoaded());
    QTRY_VERIFY(m->isEnabled());
    auto *t = m->findChild<QTableWidget *>("tableWidget");
    const int before = t->rowCount();
    QVERIFY(before > 0);
    onNextModal<ProcessTemplateListDialog>([](ProcessTemplateListDialog *d) {
        auto *list = d->findChild<QTableWidget *>("templateList");
        auto *poll = new QTimer(d);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, d, list] {
            for (int r = 0; r < list->rowCount() && d->isEnabled(); ++r) {
                if (list->item(r, 0)->text() != QStringLiteral("T恤工序模板"))
                    continue;
                poll->stop();
                list->setCurrentCell(r, 0);
                UiSeam::setNextButton(QStringLiteral("追加到末尾"));
                buttonOf(d, QStringLiteral("应用选中模板"))->click();
                return;
            }
        });
        poll->start();
    });
    QTest::mouseClick(buttonOf(m.get(), QStringLiteral("模板管理")), Qt::LeftButton);
    QCOMPARE(t->rowCount(), before + source.size());
    // Read again, the order lists its processes category by category.
    QStringList applied = names(t);
    applied.sort();
    QVERIFY(m->hasUnsavedChanges());

    QTest::mouseClick(buttonOf(m.get(), QStringLiteral("确定保存")), Qt::LeftButton);
    QTRY_VERIFY(!m->hasUnsavedChanges());
    QTRY_VERIFY(m->isEnabled());
    m.reset();
    QTRY_VERIFY(orders->isEnabled());

    m = openFromOrderList(QStringLiteral("衬衫-2403"));
    QTRY_VERIFY(m->isLoaded());
    QTRY_VERIFY(m->isEnabled());
    QStringList stored = names(m->findChild<QTableWidget *>("tableWidget"));
    stored.sort();
    QCOMPARE(stored, applied);
}

// A template save whose answers are all lost: the editor asks the service
// whether the template is there before it offers to save again, and the
// service ends with one template of that name, whatever the user clicks
// next. "reached": the save reached the service (else the proxy drops it
// before); "checkLost": the editor's check is lost too, so the user saves
// again; "price": typed into the first row before that second save.
void TestE2eProcesses::lostTemplateSaveStoresOnce_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<bool>("reached");
    QTest::addColumn<bool>("checkLost");
    QTest::addColumn<QString>("price");
    QTest::newRow("new, from the list") << "新增模板" << true << false << "";
    QTest::newRow("new, from 保存为模板") << "保存为模板" << true << false << "";
    QTest::newRow("edit, from the list") << "编辑选中模板" << true << false << "";
    QTest::newRow("new, from 保存为模板, check lost, saved again") << "保存为模板" << true << true << "";
    QTest::newRow("new, from the list, check lost, price changed") << "新增模板" << true << true << "2.5";
    QTest::newRow("edit, check lost, price changed") << "编辑选中模板" << true << true << "3.5";
    QTest::newRow("new, from the list, never reached") << "新增模板" << false << false << "";
    QTest::newRow("new, from 保存为模板, never reached") << "保存为模板" << false << false << "";
}

void TestE2eProcesses::lostTemplateSaveStoresOnce()
{
    QFETCH(QString, opener);
    QFETCH(bool, reached);
    QFETCH(bool, checkLost);
    QFETCH(QString, price);
    const QString kAdd = QStringLiteral("/admin/addprocesstemplate");
    const QString kUpdate = QStringLiteral("/admin/updateprocesstemplate");
    const QString kList = QStringLiteral("/admin/getprocesstemplatelist");
    const QString kDetail = QStringLiteral("/admin/getprocesstemplatedetail");
    const bool edit = opener == QStringLiteral("编辑选中模板");
    const QString save = edit ? kUpdate : kAdd;
    static int made = 0;
    const QString name = QStringLiteral("答复丢失的模板%1").arg(++made);
    const auto stored = [&] {
        return standin
            ->readValue(QStringLiteral("SELECT COUNT(*) FROM process_templates WHERE belong_id = ? AND name = ?"),
                { login.belongId, name })
            .toInt();
    };
    UiSeam::clearRecords();
    proxy->forwardTo(standin->port());
    proxy->clearRequests();

    QJsonObject process = ProcessTemplateEditDialog::defaultProcess();
    process.insert("zgyname", QStringLiteral("上领"));
    process.insert("price", QStringLiteral("1.5"));
    if (edit) {
        const QJsonObject created
            = standin->post(kAdd, { { "name", QStringLiteral("改名前") }, { "processes", QJsonArray { process } } },
                login.userId, login.token);
        QCOMPARE(created.value("status").toInt(), 1);
    }

    std::unique_ptr<ZgyManager> m;
    std::unique_ptr<ProcessTemplateListDialog> list;
    QTableWidget *listed = nullptr;
    if (opener == QStringLiteral("保存为模板")) {
        m = openFromOrderList(QStringLiteral("T恤-2401"));
        QVERIFY(m);
        QTRY_VERIFY(m->isLoaded() && m->isEnabled() && TestHelpers::nothingInFlight());
    } else {
        list = std::make_unique<ProcessTemplateListDialog>(QJsonArray { process });
        list->show();
        listed = list->findChild<QTableWidget *>("templateList");
        QTRY_VERIFY(proxy->count(kList) > 0 && list->isEnabled() && TestHelpers::nothingInFlight());
        if (edit) {
            for (int r = 0; r < listed->rowCount(); ++r)
                if (listed->item(r, 0)->text() == QStringLiteral("改名前"))
                    listed->setCurrentCell(r, 0);
            QVERIFY(listed->currentRow() >= 0);
        }
    }
    const auto listShows = [&] {
        int rows = 0;
        for (int r = 0; listed && r < listed->rowCount(); ++r)
            rows += listed->item(r, 0)->text() == name ? 1 : 0;
        return rows;
    };

    if (reached)
        proxy->loseEveryReplyOf({ QStringLiteral("POST ") + save });
    else
        proxy->script("POST", save, { TestServer::Reply::dropped() });

    // What the editor shows once the lost save has its outcome, and whether
    // it closed then (as saved) or after the user's next "保存模板".
    bool closedAtOnce = false;
    bool closedAfterAgain = false;
    bool answered = false;
    QString statusAfterLoss;
    QStringList lost;
    ModalAnswerer::onNext([](QWidget *w) { return qobject_cast<ProcessTemplateEditDialog *>(w) != nullptr; },
        [&](QWidget *w) {
            auto *e = qobject_cast<ProcessTemplateEditDialog *>(w);
            QPointer<ProcessTemplateEditDialog> guard(e);
            auto *status = e->findChild<QLabel *>("templateStatus");
            if (edit)
                e->findChild<QTableWidget *>("templateTable")->item(0, 2)->setText(QStringLiteral("2"));
            e->findChild<QLineEdit *>("templateName")->setText(name);
            // Editing has read the template's detail already; a new
            // template's save reads the list first, and that answer comes.
            if (checkLost && edit)
                proxy->loseEveryReplyOf({ QStringLiteral("POST ") + kDetail });
            else if (checkLost)
                proxy->addLossRule(TestServer::LossRule { { QStringLiteral("POST ") + kList }, true, 1, 2, -1 });
            buttonOf(e, QStringLiteral("保存模板"))->click();
            // The editor's own outcome: closed as saved, or open with what
            // its check learned; never a quiet moment between its requests.
            const auto settled = [&] {
                return !guard || !guard->isVisible()
                    || (guard->isEnabled()
                        && (status->text() == QStringLiteral("模板没有保存到服务器，请重新保存")
                            || status->text() == QStringLiteral("未能确认模板是否已保存")));
            };
            answered = QTest::qWaitFor(settled, 30000);
            lost = proxy->droppedRequests();
            if (!guard || !guard->isVisible()) {
                closedAtOnce = true;
                return;
            }
            statusAfterLoss = status->text();
            // The user saves again once the network is back.
            proxy->forwardTo(standin->port());
            proxy->script("POST", save, {});
            if (!price.isEmpty())
                guard->findChild<QTableWidget *>("templateTable")->item(0, 2)->setText(price);
            buttonOf(guard, QStringLiteral("保存模板"))->click();
            closedAfterAgain = QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, 30000);
            if (guard && guard->isVisible())
                guard->reject();
        });
    if (m)
        QTest::mouseClick(buttonOf(m.get(), opener), Qt::LeftButton);
    else
        QTest::mouseClick(buttonOf(list.get(), opener), Qt::LeftButton);
    // Editing opens the editor once the template's detail is in.
    QTRY_VERIFY(
        ModalAnswerer::pending() == 0 && !qobject_cast<ProcessTemplateEditDialog *>(QApplication::activeModalWidget()));
    QVERIFY(answered);

    // Said once, after the check: found stored, as a save is (no box);
    // not stored, in a box of its own; not learned, in the unknown
    // outcome's box.
    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind("information");
    const bool foundStored = reached && !checkLost;
    QCOMPARE(boxes.size(), foundStored ? 0 : 1);
    if (!foundStored)
        QVERIFY2(
            boxes.first().text.endsWith(Service::unknownOutcomeLine()) == checkLost, qPrintable(boxes.first().text));
    QCOMPARE(lost.contains(QStringLiteral("POST ") + save), reached);

    // One template of the name, holding what was saved last; every add went
    // under the first save's request id.
    QCOMPARE(stored(), 1);
    QSet<QString> addIds;
    for (const TestServer::Request &r : proxy->requests(kAdd))
        addIds << r.header("X-Request-Id");
    QCOMPARE(addIds.size(), edit ? 0 : 1);
    if (!m) {
        const QJsonArray kept = QJsonDocument::fromJson(standin
                                                            ->readValue(QStringLiteral("SELECT processes FROM "
                                                                                       "process_templates WHERE "
                                                                                       "belong_id = ? AND name = ?"),
                                                                { login.belongId, name })
                                                            .toString()
                                                            .toUtf8())
                                    .array();
        QCOMPARE(kept.first().toObject().value("price").toString(),
            !price.isEmpty() ? price
                : edit       ? QStringLiteral("2")
                             : QStringLiteral("1.5"));
    }

    // The editor learned the outcome before it offered to save again: a
    // stored save closes it as saved, else it says what it knows.
    QCOMPARE(closedAtOnce, reached && !checkLost);
    if (closedAtOnce) {
        QCOMPARE(UiSeam::boxesOfKind("toast").last().text, QStringLiteral("模板已保存"));
    } else {
        QCOMPARE(statusAfterLoss,
            checkLost ? QStringLiteral("未能确认模板是否已保存") : QStringLiteral("模板没有保存到服务器，请重新保存"));
        QVERIFY(closedAfterAgain);
    }

    if (list) {
        // The list reads the service's templates again once the editor is closed.
        QTRY_VERIFY(list->isEnabled() && TestHelpers::nothingInFlight() && listShows() == 1);
    } else {
        QTRY_VERIFY(m->isEnabled());
        QVERIFY(!m->hasUnsavedChanges());
    }
}

TESS_TEST_MAIN(TestE2eProcesses)
#include "tst_e2e_processes.moc"
