// Walks the buttons and menu entries of every window, opened as a user opens
// it against the real stand-in with its demo factory, once the window has
// loaded. A control that is disabled must be disabled for a reason the
// window states (nothing selected yet, the first page, a form not loaded);
// those reasons are listed below, and anything else fails the test.

#include "base/clock.h"
#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/addcutdialog.h"
#include "cutting/batchcutdialog.h"
#include "cutting/cutform.h"
#include "cutting/jggcutadddialog.h"
#include "cutting/layercutdialog.h"
#include "cutting/newbatchcutdialog.h"
#include "messages/messageform.h"
#include "net/httpclient.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "orders/historyform.h"
#include "orders/neworderform.h"
#include "orders/orderimporter.h"
#include "orders/trashbindialog.h"
#include "orders/usertrashdialog.h"
#include "processes/gydialog.h"
#include "processes/processtemplatelistdialog.h"
#include "processes/zgymanager.h"
#include "progress/dashboard.h"
#include "progress/progressform.h"
#include "registrations/allzgyform.h"
#include "registrations/batchregisterdialog.h"
#include "staff/newfakeuser.h"
#include "staff/usereditform.h"
#include "staff/userform.h"
#include "standinprocess.h"
#include "stepguidewalk.h"
#include "testenv.h"
#include "testhelpers.h"
#include "wages/allwageform.h"
#include "wages/employeedetaildialog.h"
#include "wages/monthsettleform.h"
#include "wages/ordersettlementform.h"
#include "wages/settlementrecord.h"
#include "wages/wageform.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>

#include <functional>
#include <memory>

namespace {

// A control found disabled at rest, and why that is right.
struct Reason
{
    const char *window; // class name
    const char *control; // text, else object name
    const char *why;
};

const Reason kReasons[] = {
    { "allOrderForm", "首页", "the first page is shown" },
    { "allOrderForm", "上一页", "the first page is shown" },
    { "allZgyForm", "首页", "the first page is shown" },
    { "allZgyForm", "上一页", "the first page is shown" },
    { "progressForm", "首页", "the first page is shown" },
    { "progressForm", "上一页", "the first page is shown" },
    { "cutForm", "首页", "the first page is shown" },
    { "cutForm", "上一页", "the first page is shown" },
    { "allWageForm", "首页", "the first page is shown" },
    { "allWageForm", "上一页", "the first page is shown" },
    { "SettlementRecord", "上一页", "the first page is shown" },
    { "monthSettleForm", "结算选中 (0人)", "nobody is ticked yet" },
    { "ZgyManager", "查看员工登记明细", "no process is selected yet" },
};

QString labelOf(const QObject *o)
{
    if (const auto *b = qobject_cast<const QAbstractButton *>(o))
        return b->text().isEmpty() ? b->objectName() : b->text();
    if (const auto *a = qobject_cast<const QAction *>(o))
        return a->text().isEmpty() ? a->objectName() : a->text();
    return o->objectName();
}

bool explained(const QString &window, const QString &control)
{
    for (const Reason &r : kReasons)
        if (window == QLatin1String(r.window) && control == QString::fromUtf8(r.control))
            return true;
    // Paging: the last page of a list is the only page of a small factory.
    return control == QStringLiteral("下一页") || control == QStringLiteral("尾页")
        || control == QStringLiteral("末页");
}

// The disabled buttons and menu entries of a window that nothing explains.
QStringList unexplained(QWidget *window)
{
    const QString name = QString::fromLatin1(window->metaObject()->className());
    QStringList out;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisibleTo(window) || b->isEnabled() || b->inherits("QScrollBar"))
            continue;
        // A control inside a disabled group is covered by the group's reason.
        if (b->parentWidget() && !b->parentWidget()->isEnabled() && b->parentWidget() != window)
            continue;
        if (!explained(name, labelOf(b)))
            out << name + QStringLiteral(" button ") + labelOf(b);
    }
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || a->isEnabled() || !a->isVisible())
                continue;
            if (!explained(name, labelOf(a)))
                out << name + QStringLiteral(" menu ") + labelOf(a);
        }
    }
    return out;
}

// Settled: every request of the window has its outcome and the window is usable.
bool settle(QWidget *window, int timeoutMs = 15000)
{
    return QTest::qWaitFor(
        [window] { return AeaQt::HttpClient::instance()->requestsInFlight() == 0 && window->isEnabled(); },
        timeoutMs);
}

} // namespace

class TestControlWalk : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandinProcess> standin;
    QString orderId, style, number;
    QString workerId, workerName;
    QStringList failures;

    void walk(QWidget *window)
    {
        window->show();
        QVERIFY2(settle(window), window->metaObject()->className());
        TestHelpers::letTimersFire(150); // timers a window starts once shown (guides, first loads)
        QVERIFY2(settle(window), window->metaObject()->className());
        failures << unexplained(window);
    }

    // A window its opener runs modally: walked while it runs.
    void walkModal(const std::function<void()> &open)
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || seen)
                return;
            seen = true;
            poll.stop();
            walk(d);
            d->reject();
        });
        poll.start();
        open();
        QVERIFY(seen);
    }

private slots:
    void initTestCase()
    {
        standin = std::make_unique<StandinProcess>();
        QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
        serviceBaseUrl = standin->baseUrl();
        const StandinProcess::Login login = standin->signIn();
        QVERIFY2(login.ok, QJsonDocument(login.reply).toJson().constData());
        // Boxes are answered "取消" and recorded, never shown; the help pages
        // that run modally at a first opening have been read.
        UiSeam::clearRecords();
        for (const char *key : { "jggCutAddDialog/showGuide", "layerCutDialog/showGuide" })
            SetInidate(QLatin1String(key), QStringLiteral("false"));
        SetInidate(QStringLiteral("FIRST/FILE_ISFIRSTSHOWHELP"), QStringLiteral("1"));

        const QJsonObject orders = standin->post(QStringLiteral("/admin/getorderlist"),
            { { "limit", 5 }, { "offset", 0 } }, login.userId, login.token);
        const QJsonObject first = orders.value("data").toArray().first().toObject();
        orderId = first.value("_id").toString();
        style = first.value("style").toString();
        number = first.value("id").toString();
        QVERIFY(!orderId.isEmpty());
        const QJsonObject staff = standin->post(QStringLiteral("/admin/getuserlist"),
            { { "limit", 5 }, { "offset", 0 } }, login.userId, login.token);
        const QJsonObject member = staff.value("data").toArray().first().toObject();
        workerId = member.value("_id").toString();
        workerName = member.value("name").toString();
    }

    void cleanup()
    {
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        failures.clear();
    }

    void pages()
    {
        historyForm home;
        walk(&home);
        allOrderForm orders;
        orders.switchUpdate();
        walk(&orders);
        allZgyForm registrations;
        walk(&registrations);
        userForm staff;
        walk(&staff);
        monthSettleForm wages;
        walk(&wages);
        allWageForm olderWages;
        walk(&olderWages);
        newOrderForm order(QString(), QStringLiteral("new"));
        walk(&order);
    }

    void windowsOfOneOrder()
    {
        cutForm cutting(orderId, style, number, QStringLiteral("100"), QString());
        walk(&cutting);
        progressForm progress(orderId, style, number);
        walk(&progress);
        ZgyManager processes(orderId, style, number);
        walk(&processes);
        Dashboard dashboard(orderId, style, number, QStringLiteral("100"), QString());
        walk(&dashboard);
        auto *edit = new newOrderForm(orderId, QStringLiteral("edit"));
        QPointer<newOrderForm> guard = edit;
        walk(edit);
        delete guard.data();
    }

    void dialogsOfOneOrder()
    {
        newBatchCutDialog batch(orderId, style, number);
        walk(&batch);
        batchCutDialog olderBatch(orderId, style, number);
        walk(&olderBatch);
        layerCutDialog layers(orderId, style, number);
        walk(&layers);
        jggCutAddDialog grid(orderId, style, number);
        walk(&grid);
        addCutDialog single(orderId);
        walk(&single);
        BatchRegisterDialog registering(number, style, orderId);
        walk(&registering);
        gyDialog process(nullptr, QStringLiteral("新增工序"), false);
        walk(&process);
        ProcessTemplateListDialog templates(QJsonArray {});
        walk(&templates);
    }

    void windowsOfTheFactory()
    {
        OrderSettlementForm byOrder;
        walk(&byOrder);
        SettlementRecord settlements;
        walk(&settlements);
        wageForm allStaff;
        walk(&allStaff);
        TrashBinDialog bin;
        walk(&bin);
        UserTrashDialog staffBin;
        walk(&staffBin);
        OrderImporter importer;
        walk(&importer);
        MessageForm messages;
        walk(&messages);
        newFakeUser virtualStaff;
        walk(&virtualStaff);
        userEditForm member(workerId);
        walk(&member);
        const QDate today = Clock::today();
        EmployeeDetailDialog details(workerId, workerName, today.addMonths(-1).toString(Qt::ISODate),
            today.toString(Qt::ISODate));
        walk(&details);
    }

    // The tours the other tests switch off, shown once each: their steps,
    // and "不再提示" stored under their key.
    void tours_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("order list") << "allOrderForm"
                                    << "allOrderForm/stepGuide" << QStringList { "右键操作订单" };
        QTest::newRow("staff") << "userForm"
                               << "userForm/stepGuide" << QStringList { "右键操作员工" };
        QTest::newRow("wages") << "monthSettleForm"
                               << "monthSettleForm/stepGuide"
                               << QStringList { "第一步 · 选择结算范围", "第二步 · 查询统计", "第三步 · 全部结算",
                                      "第四步 · 结算记录" };
        QTest::newRow("processes") << "ZgyManager"
                                   << "zgyManager/stepGuide"
                                   << QStringList { "第一步 · 导出模板", "第二步 · 导入工序", "第三步 · 保存为模板",
                                          "第四步 · 从模板导入", "第五步 · 复制工序", "第六步 · 粘贴工序",
                                          "第七步 · 确定保存" };
        QTest::newRow("batch cutting") << "newBatchCutDialog"
                                       << "newBatchCutDialog/stepGuide"
                                       << QStringList { "第一步 · 选择尺码", "第二步 · 选择颜色", "第三步 · 输入数量",
                                              "第四步 · 生成预览" };
        QTest::newRow("division cutting")
            << "jggCutAddDialog"
            << "jggCutAddDialog/stepGuide"
            << QStringList { "第一步 · 双击选择尺码", "第二步 · 双击选择颜色", "第三步 · 填入总数",
                   "第四步 · 填入分扎和余数", "第五步 · 生成预览" };
    }

    void tours()
    {
        QFETCH(QString, window);
        QFETCH(QString, key);
        QFETCH(QStringList, titles);
        SetInidate(key, QString());
        std::unique_ptr<QWidget> w;
        if (window == QLatin1String("allOrderForm")) {
            auto *list = new allOrderForm;
            w.reset(list);
            list->switchUpdate();
        } else if (window == QLatin1String("userForm")) {
            w = std::make_unique<userForm>();
        } else if (window == QLatin1String("monthSettleForm")) {
            w = std::make_unique<monthSettleForm>();
        } else if (window == QLatin1String("ZgyManager")) {
            w = std::make_unique<ZgyManager>(orderId, style, number);
        } else if (window == QLatin1String("newBatchCutDialog")) {
            w = std::make_unique<newBatchCutDialog>(orderId, style, number);
        } else {
            w = std::make_unique<jggCutAddDialog>(orderId, style, number);
        }
        w->show();
        const StepGuideWalk walk = walkStepGuide(w.get(), 15000);
        QCOMPARE(walk.titles, titles);
        QVERIFY(walk.finished);
        QCOMPARE(GetInidate(key), QStringLiteral("false"));
        QVERIFY(settle(w.get()));
    }
};

TESS_TEST_MAIN(TestControlWalk)
#include "tst_controlwalk.moc"
