// The order dashboard and its process detail dialogs against the loopback
// test server: when each tab asks, what the process summary shows, and what
// the detail dialogs colour.

#include "base/settings.h"
#include "common/progressdelegate.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "progress/cellbuttondelegate.h"
#include "progress/dashboard.h"
#include "progress/processsummary.h"
#include "progress/zgydetaildialog.h"
#include "testenv.h"
#include "testserver.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

const QString kSummary = QStringLiteral("/admin/getzgysumbyorder");
const QString kByBundle = QStringLiteral("/admin/getzgyjggsumbybundle");
const QString kByGrid = QStringLiteral("/admin/getzgyjggsumbyzgy");
const QString kRegistrations = QStringLiteral("/admin/getzgylistpaged");

QJsonObject process(const QString &name, const QJsonValue &total, const QJsonValue &progress,
    const QString &bundletype = QStringLiteral("分扎登记"))
{
    return QJsonObject { { "zgyname", name }, { "progress", progress }, { "totalNum", total }, { "actualnum", 200 },
        { "todayNum", 7 }, { "bundletype", bundletype } };
}

QJsonObject abnormal(const QString &name, const QString &id, const QJsonValue &today, const QJsonValue &total)
{
    return QJsonObject { { "zgyname", name }, { "_id", id }, { "todayNum", today }, { "totalNum", total } };
}

QJsonObject summary(const QJsonArray &processes, const QJsonArray &abnormals)
{
    return TestServer::ok(processes, QJsonObject { { "abnormalProcesses", abnormals } });
}

QJsonArray abnormals(int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(abnormal(QStringLiteral("外工序%1").arg(i), QString(), 1, 2));
    return a;
}

// Runs `trigger`, which opens a modal dialog; `inspect` sees the dialog once
// it is up, then it is closed. Returns the class name of what opened.
QString withModal(const std::function<void()> &trigger, const std::function<void(QWidget *)> &inspect = {})
{
    QString seen;
    bool busy = false;
    auto *poll = new QTimer;
    poll->setInterval(10);
    int tries = 0;
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (busy)
            return;
        if (QWidget *w = QApplication::activeModalWidget()) {
            busy = true;
            poll->stop();
            seen = QString::fromLatin1(w->metaObject()->className());
            if (inspect)
                inspect(w);
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
        } else if (++tries > 500) {
            poll->stop();
        }
    });
    poll->start();
    trigger();
    delete poll;
    return seen;
}

void clickCell(QTableWidget *table, int row, int column)
{
    const QRect rect = table->visualRect(table->model()->index(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

QString cellText(QTableWidget *table, int row, int column)
{
    QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

} // namespace

Q_DECLARE_METATYPE(TestServer::Reply)

class TestDashboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eachTabAsksOnceOnFirstShow();
    void summaryBlocks();
    void summaryShapes_data();
    void summaryShapes();
    void abnormalTableHeight_data();
    void abnormalTableHeight();
    void failedFirstLoadAsksAgainOnNextShow_data();
    void failedFirstLoadAsksAgainOnNextShow();
    void buttonsOpenTheOrdersWindows();
    void abnormalRowSearchesItsName();
    void bundleColours_data();
    void bundleColours();
    void gridColours_data();
    void gridColours();
    void bundleDialogOpensAtOnceAndFills();
    void gridDialogFills();
    void detailDialogEmptyAndRefused();

private:
    // A shown dashboard whose first tab has had its reply.
    std::unique_ptr<Dashboard> opened(const QJsonObject &reply);

    TestServer server;
    QWidget mainWindow;
};

void TestDashboard::initTestCase()
{
    serviceBaseUrl = server.baseUrl();
    UserStore &user = UserStore::current();
    user.reset();
    user.isLoggedIn = true;
    user._id = QStringLiteral("u-1");
    user.password = QStringLiteral("session-token");
    user.belong_id = QStringLiteral("f-1");
    user.permissionTexts = QJsonArray { QStringLiteral("超级管理员") };
    UserStore::setMainWindow(&mainWindow);
    Service::setTestLimits(2000, 0);
}

void TestDashboard::init()
{
    server.clear();
    UiSeam::clearRecords();
}

void TestDashboard::cleanup()
{
    QTRY_VERIFY(server.idle());
    QVERIFY(mainWindow.isEnabled());
}

std::unique_ptr<Dashboard> TestDashboard::opened(const QJsonObject &reply)
{
    server.scriptJson(QStringLiteral("POST"), kSummary, reply);
    auto d = std::make_unique<Dashboard>(QStringLiteral("oid-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"),
        QStringLiteral("500"), QStringLiteral("S:1 M:2"), nullptr);
    d->show();
    [&] { QTRY_VERIFY(d->isEnabled() && server.count(kSummary) == 1); }();
    return d;
}

void TestDashboard::eachTabAsksOnceOnFirstShow()
{
    SetInidate(QStringLiteral("MYLIST/SELFSELECT"), QStringLiteral("oid-9"));
    auto d = opened(summary({ process("车缝", 50, 25) }, {}));
    QCOMPARE(server.requests(kSummary).first().json(), QJsonObject({ { "mainid", "oid-1" } }));
    // The order is first on the recent list as soon as the dashboard opens.
    QCOMPARE(GetStockNumList().split(QLatin1Char(',')).first(), QStringLiteral("oid-1"));

    auto *tabs = d->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->count(), 5);
    QCOMPARE(tabs->tabText(2), QStringLiteral("各扎进度"));
    // An opener may open on another tab before exec; every later visit asks nothing.
    d->onTabChanged(Dashboard::WageSummaryTab);
    QCOMPARE(tabs->currentIndex(), 4);
    for (int index : { 1, 0, 2, 3, 4, 0, 1 })
        tabs->setCurrentIndex(index);
    QTest::qWait(50);
    QCOMPARE(server.count(kSummary), 1);
    QCOMPARE(server.requests().size(), 1);
    for (int index : { 1, 2, 3, 4 }) {
        auto *label = d->page(index)->findChild<QLabel *>(QStringLiteral("notAvailableLabel"));
        QVERIFY2(label, qPrintable(QString::number(index)));
        QCOMPARE(label->text(), QStringLiteral("该页的统计数据暂未开放"));
    }
    d->onTabChanged(7); // outside the tabs: nothing
    QCOMPARE(tabs->currentIndex(), 1);
}

void TestDashboard::summaryBlocks()
{
    auto d = opened(summary({ process("裁片检验", 12.6, 33.4), process("整烫", 200, 100, QStringLiteral("整单登记")),
                                process("包装", "x", QJsonValue()) },
        { abnormal(QString(), QStringLiteral("旧工序"), 1, 12.5) }));
    QWidget *page = d->page(0);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("summaryTitle"))->text(), QStringLiteral("订单工序进度总览"));

    auto *table = page->findChild<QTableWidget *>(QStringLiteral("processTable"));
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 3);
    // Fractional counts and progress are rounded, never shown as 0.
    QCOMPARE(cellText(table, 0, 0), QStringLiteral("1、裁片检验工序"));
    QCOMPARE(cellText(table, 0, 1), QStringLiteral("数量总进度：13/200  今日登记：7"));
    QCOMPARE(table->item(0, 2)->data(ProgressDelegate::ValueRole).toInt(), 33);
    QCOMPARE(cellText(table, 2, 1), QStringLiteral("数量总进度：0/200  今日登记：7"));
    QCOMPARE(table->item(2, 2)->data(ProgressDelegate::ValueRole).toInt(), 0);
    // Buttons for processes registered bundle by bundle, a note for the whole order.
    QCOMPARE(cellText(table, 0, 3), QStringLiteral("按各扎查看明细"));
    QCOMPARE(cellText(table, 0, 4), QStringLiteral("按尺码颜色查看"));
    QVERIFY(table->item(0, 3)->data(CellButtonDelegate::ButtonRole).toBool());
    QCOMPARE(cellText(table, 1, 3), QStringLiteral("整单登记 明细无效"));
    QVERIFY(!table->item(1, 3)->data(CellButtonDelegate::ButtonRole).toBool());
    QVERIFY(!table->item(1, 4));
    QCOMPARE(table->item(1, 2)->data(ProgressDelegate::ValueRole).toInt(), 100);
    // No widget per row.
    QVERIFY(!table->indexWidget(table->model()->index(0, 3)));

    auto *abnormalTable = page->findChild<QTableWidget *>(QStringLiteral("abnormalTable"));
    QVERIFY(abnormalTable);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("abnormalTitle"))->text(),
        QStringLiteral("异常登记 (工序表中不存在该工序)  共 1 个"));
    QCOMPARE(cellText(abnormalTable, 0, 0), QStringLiteral("旧工序"));
    QCOMPARE(cellText(abnormalTable, 0, 2), QStringLiteral("12.5"));
    QCOMPARE(cellText(abnormalTable, 0, 3), QStringLiteral("查看登记"));
}

void TestDashboard::summaryShapes_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("label"); // object name of the label shown, or empty
    QTest::addColumn<bool>("processes");
    QTest::addColumn<bool>("abnormals");
    QTest::newRow("nothing") << summary({}, {}) << "emptyLabel" << false << false;
    QTest::newRow("no keys at all") << TestServer::ok() << "emptyLabel" << false << false;
    QTest::newRow("only abnormal") << summary({}, abnormals(2)) << "noProcessHint" << false << true;
    QTest::newRow("only processes") << summary({ process("车缝", 1, 1) }, {}) << QString() << true << false;
    QTest::newRow("both") << summary({ process("车缝", 1, 1) }, abnormals(1)) << QString() << true << true;
}

void TestDashboard::summaryShapes()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, label);
    QFETCH(bool, processes);
    QFETCH(bool, abnormals);
    auto d = opened(reply);
    QWidget *page = d->page(0);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("emptyLabel")) != nullptr, label == "emptyLabel");
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("noProcessHint")) != nullptr, label == "noProcessHint");
    if (label == "emptyLabel")
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("emptyLabel"))->text(), QStringLiteral("暂无数据"));
    if (label == "noProcessHint")
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("noProcessHint"))->text(),
            QStringLiteral("订单暂未定义工序，下方为已登记的异常工序。"));
    QCOMPARE(page->findChild<QTableWidget *>(QStringLiteral("processTable")) != nullptr, processes);
    QCOMPARE(page->findChild<QTableWidget *>(QStringLiteral("abnormalTable")) != nullptr, abnormals);
}

void TestDashboard::abnormalTableHeight_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    QTest::newRow("one row: the lower bound") << 1 << 80;
    QTest::newRow("five rows") << 5 << -1; // header + 5 x 32 + 4
    QTest::newRow("twenty rows: the upper bound") << 20 << 360;
}

void TestDashboard::abnormalTableHeight()
{
    QFETCH(int, rows);
    QFETCH(int, height);
    auto d = opened(summary({}, abnormals(rows)));
    auto *table = d->page(0)->findChild<QTableWidget *>(QStringLiteral("abnormalTable"));
    QVERIFY(table);
    if (height < 0)
        height = table->horizontalHeader()->sizeHint().height() + 5 * 32 + 4;
    QCOMPARE(table->minimumHeight(), height);
    QCOMPARE(table->maximumHeight(), height);
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(table->rowHeight(0), 32);

    QCOMPARE(::abnormalTableHeight(30, 0), 80);
    QCOMPARE(::abnormalTableHeight(30, 1000000), 360);
}

void TestDashboard::failedFirstLoadAsksAgainOnNextShow_data()
{
    QTest::addColumn<TestServer::Reply>("fault");
    QTest::addColumn<QString>("box"); // kind of what the user is told
    QTest::newRow("HTTP 500") << TestServer::Reply::error(500) << "toast";
    QTest::newRow("dropped") << TestServer::Reply::dropped() << "toast";
    QTest::newRow("refused") << TestServer::Reply::json(TestServer::refused("订单不存在")) << "information";
    QTest::newRow("not JSON") << TestServer::Reply::raw("<html>502</html>") << "information";
    QTest::newRow("data of the wrong type")
        << TestServer::Reply::json(QJsonObject { { "status", 1 }, { "data", "x" } }) << "information";
}

void TestDashboard::failedFirstLoadAsksAgainOnNextShow()
{
    QFETCH(TestServer::Reply, fault);
    QFETCH(QString, box);
    server.script(
        QStringLiteral("POST"), kSummary, { fault, TestServer::Reply::json(summary({ process("车缝", 10, 5) }, {})) });
    Dashboard d(QStringLiteral("oid-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"), QString(), QString());
    d.show();
    QTRY_VERIFY(server.count(kSummary) == 1 && d.isEnabled() && !UiSeam::boxesOfKind(box).isEmpty());
    QVERIFY(!d.page(0)->findChild<QTableWidget *>(QStringLiteral("processTable")));

    auto *tabs = d.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    QTRY_VERIFY(d.page(0)->findChild<QTableWidget *>(QStringLiteral("processTable")));
    QCOMPARE(server.count(kSummary), 2);
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    QTest::qWait(50);
    QCOMPARE(server.count(kSummary), 2);
}

void TestDashboard::buttonsOpenTheOrdersWindows()
{
    auto d = opened(summary({}, {}));
    const QList<QPair<QString, QString>> buttons {
        { QStringLiteral("员工登记明细"), QStringLiteral("progressForm") },
        { QStringLiteral("工价和工序管理"), QStringLiteral("ZgyManager") },
        { QStringLiteral("各扎进度管理"), QStringLiteral("cutForm") },
    };
    for (const auto &b : buttons) {
        QPushButton *button = nullptr;
        for (QPushButton *p : d->findChildren<QPushButton *>()) {
            if (p->text() == b.first)
                button = p;
        }
        QVERIFY2(button, qPrintable(b.first));
        QWidget *parentSeen = nullptr;
        QCOMPARE(
            withModal([button] { button->click(); }, [&](QWidget *w) { parentSeen = w->parentWidget(); }), b.second);
        QCOMPARE(parentSeen, d.get());
        QTRY_VERIFY(server.idle());
    }
    QCOMPARE(server.count(kSummary), 1); // nothing refreshes the dashboard
}

void TestDashboard::abnormalRowSearchesItsName()
{
    server.scriptJson(QStringLiteral("POST"), kRegistrations, TestServer::ok(QJsonArray()));
    auto d = opened(summary({}, { abnormal(QString(), QStringLiteral("旧工序"), 1, 3) }));
    auto *table = d->page(0)->findChild<QTableWidget *>(QStringLiteral("abnormalTable"));
    QString searched;
    const QString opened = withModal([&] { clickCell(table, 0, 3); },
        [&](QWidget *w) {
            (void)QTest::qWaitFor([&] {
                for (const auto &r : server.requests(kRegistrations)) {
                    if (r.json().value(QStringLiteral("searchZgyname")).toString() == QStringLiteral("旧工序"))
                        return true;
                }
                return false;
            });
            searched = w->findChild<QLineEdit *>(QStringLiteral("editSearchZgyname"))->text();
        });
    QCOMPARE(opened, QStringLiteral("progressForm"));
    QCOMPARE(searched, QStringLiteral("旧工序"));
    bool sent = false;
    for (const auto &r : server.requests(kRegistrations))
        sent = sent || r.json().value(QStringLiteral("searchZgyname")).toString() == QStringLiteral("旧工序");
    QVERIFY(sent);
}

void TestDashboard::bundleColours_data()
{
    QTest::addColumn<QString>("show");
    QTest::addColumn<QString>("num");
    QTest::addColumn<QColor>("colour");
    const QColor red(255, 200, 200), green(200, 255, 200), yellow(255, 255, 200);
    QTest::newRow("nothing registered") << "0/20"
                                        << "20" << red;
    QTest::newRow("complete") << "20/20"
                              << "20" << green;
    QTest::newRow("under way") << "7/20"
                               << "20" << yellow;
    QTest::newRow("empty bundle reads as nothing registered") << "0/0"
                                                              << "0" << red;
    QTest::newRow("over registered") << "25/20"
                                     << "20" << yellow;
    QTest::newRow("not text") << ""
                              << "" << yellow;
}

void TestDashboard::bundleColours()
{
    QFETCH(QString, show);
    QFETCH(QString, num);
    QFETCH(QColor, colour);
    QCOMPARE(bundleShowColour(show, num), colour);
}

void TestDashboard::gridColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("background"); // empty: no colour
    QTest::addColumn<QString>("foreground");
    QTest::newRow("equal") << "5/5"
                           << "#dcf5dc"
                           << "#07c160";
    QTest::newRow("nothing planned nor done") << "0/0"
                                              << ""
                                              << "";
    QTest::newRow("more than planned") << "7/5"
                                       << "#ffd6d6"
                                       << "#fa5151";
    QTest::newRow("less than planned") << "3/5"
                                       << "#ffe9c9"
                                       << "#fa9d3b";
    QTest::newRow("done without a plan") << "3/0"
                                         << "#ffd6d6"
                                         << "#fa5151";
    QTest::newRow("no slash") << "35"
                              << ""
                              << "";
    QTest::newRow("not a whole number") << "3.5/5"
                                        << ""
                                        << "";
    QTest::newRow("spaces ignored") << " 3 / 5 "
                                    << "#ffe9c9"
                                    << "#fa9d3b";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestDashboard::gridColours()
{
    QFETCH(QString, text);
    QFETCH(QString, background);
    QFETCH(QString, foreground);
    QColor bg, fg;
    const bool coloured = gridCellColours(text, &bg, &fg);
    QCOMPARE(coloured, !background.isEmpty());
    if (coloured) {
        QCOMPARE(bg.name(), background);
        QCOMPARE(fg.name(), foreground);
    }
}

void TestDashboard::bundleDialogOpensAtOnceAndFills()
{
    const QJsonArray bundles { QJsonObject { { "bundle", "1" }, { "size", "M" }, { "colour", "白" }, { "num", "20" },
                                   { "show", "20/20" } },
        QJsonObject { { "bundle", "2" }, { "size", "L" }, { "colour", "白" }, { "num", "20" }, { "show", "0/20" } },
        QJsonObject { { "bundle", 3 }, { "size", "L" }, { "colour", "白" }, { "num", 20 }, { "show", "7/20" } } };
    server.script(QStringLiteral("POST"), kByBundle, { TestServer::Reply::slow(300, TestServer::ok(bundles)) });
    auto d = opened(summary({ process("车缝", 10, 5) }, {}));
    auto *table = d->page(0)->findChild<QTableWidget *>(QStringLiteral("processTable"));

    bool busyWhenShown = false;
    QStringList texts;
    QList<QColor> colours;
    const QString opened = withModal([&] { clickCell(table, 0, 3); },
        [&](QWidget *w) {
            // Up at once, busy until the reply.
            busyWhenShown = !w->isEnabled() && w->windowTitle() == QStringLiteral("按各扎查看明细 - 工序：车缝");
            (void)QTest::qWaitFor(
                [w] { return w->findChild<QTableWidget *>(QStringLiteral("detailTable")) && w->isEnabled(); });
            auto *detail = w->findChild<QTableWidget *>(QStringLiteral("detailTable"));
            if (!detail)
                return;
            for (int r = 0; r < detail->rowCount(); ++r) {
                texts << cellText(detail, r, 0) + QLatin1Char('|') + cellText(detail, r, 3) + QLatin1Char('|')
                        + cellText(detail, r, 4);
                colours << detail->item(r, 4)->background().color();
            }
        });
    QCOMPARE(opened, QStringLiteral("ZgyBundleDetailDialog"));
    QVERIFY(busyWhenShown);
    QCOMPARE(server.requests(kByBundle).first().json(), QJsonObject({ { "mainid", "oid-1" }, { "zgyname", "车缝" } }));
    // A value that is not text shows empty.
    QCOMPARE(texts, QStringList({ "1|20|20/20", "2|20|0/20", "||7/20" }));
    QCOMPARE(colours, QList<QColor>({ QColor(200, 255, 200), QColor(255, 200, 200), QColor(255, 255, 200) }));
}

void TestDashboard::gridDialogFills()
{
    const QJsonArray grid { QJsonArray { "颜色/尺码", "S", "M", "合计" }, QJsonArray { "白", "5/5", "3/5", "8/10" },
        QJsonArray { "黑", "7/5" }, QJsonArray { "合计", "12/10", "3/5", "15/15" } };
    server.scriptJson(QStringLiteral("POST"), kByGrid, TestServer::ok(grid));
    ZgyDetailDialog dialog(
        QStringLiteral("oid-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"), QStringLiteral("车缝"));
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("按尺码颜色查看进度 - 工序：车缝"));
    QTRY_VERIFY(dialog.findChild<QTableWidget *>(QStringLiteral("detailTable")) && dialog.isEnabled());
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("detailTable"));
    QCOMPARE(server.requests(kByGrid).first().json(), QJsonObject({ { "mainid", "oid-1" }, { "zgyname", "车缝" } }));
    QCOMPARE(table->columnCount(), 4);
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("S"));
    QCOMPARE(table->item(0, 1)->background().color(), QColor(QStringLiteral("#DCF5DC")));
    QCOMPARE(table->item(0, 2)->foreground().color(), QColor(QStringLiteral("#FA9D3B")));
    QCOMPARE(table->item(1, 1)->background().color(), QColor(QStringLiteral("#FFD6D6")));
    // A short row leaves its cells empty; no "0" is made up.
    QVERIFY(!table->item(1, 2));
    QVERIFY(!table->item(1, 3));
    // The colour column is not coloured; the last row and column are bold.
    QCOMPARE(table->item(0, 0)->background().style(), Qt::NoBrush);
    QVERIFY(table->item(2, 0)->font().bold());
    QVERIFY(table->item(0, 3)->font().bold());
    QVERIFY(!table->item(0, 1)->font().bold());
}

void TestDashboard::detailDialogEmptyAndRefused()
{
    server.scriptJson(QStringLiteral("POST"), kByBundle, TestServer::ok(QJsonArray()));
    {
        ZgyBundleDetailDialog dialog(QStringLiteral("oid-1"), QString(), QString(), QStringLiteral("车缝"));
        dialog.show();
        QTRY_VERIFY(dialog.findChild<QLabel *>(QStringLiteral("emptyLabel")) && dialog.isEnabled());
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("emptyLabel"))->text(), QStringLiteral("暂无数据"));
        QVERIFY(!dialog.findChild<QTableWidget *>(QStringLiteral("detailTable"))->isVisibleTo(&dialog));
    }
    server.scriptJson(QStringLiteral("POST"), kByGrid, TestServer::refused(QStringLiteral("订单不存在或已被删除")));
    {
        ZgyDetailDialog dialog(QStringLiteral("oid-1"), QString(), QString(), QStringLiteral("车缝"));
        dialog.show();
        QTRY_VERIFY(dialog.isEnabled() && !UiSeam::boxesOfKind(QStringLiteral("information")).isEmpty());
        QCOMPARE(
            UiSeam::boxesOfKind(QStringLiteral("information")).last().text, QStringLiteral("订单不存在或已被删除"));
        QVERIFY(!dialog.findChild<QTableWidget *>());
    }
}

TESS_TEST_MAIN(TestDashboard)
#include "tst_dashboard.moc"
