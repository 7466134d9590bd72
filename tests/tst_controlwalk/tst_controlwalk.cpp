// Walks the buttons and menu entries of every window, opened as a user opens
// it against the real stand-in with its demo factory, once the window has
// loaded. A control that is disabled must be disabled for a reason the
// window states (nothing selected yet, the first page, a form not loaded);
// those reasons are listed below, and anything else fails the test.

#include "app/aboutusdialog.h"
#include "calendarcheck.h"
#include "app/downloader.h"
#include "app/loginform.h"
#include "app/mainview.h"
#include "app/qrcodepwdform.h"
#include "app/systemtray.h"
#include "app/updatewindow.h"
#include "base/clock.h"
#include "base/settings.h"
#include "common/getlistdialog.h"
#include "common/searchinputdialog.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/addcutdialog.h"
#include "cutting/batchcutdialog.h"
#include "cutting/bundledialogs.h"
#include "cutting/bundleprogressdialog.h"
#include "cutting/cutform.h"
#include "cutting/cutregisterdialog.h"
#include "cutting/jggcutadddialog.h"
#include "cutting/jggcutpreviewdialog.h"
#include "cutting/layercutdialog.h"
#include "cutting/layerruledialog.h"
#include "cutting/newbatchcutdialog.h"
#include "cutting/numruledialog.h"
#include "messages/messageform.h"
#include "net/httpclient.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "orders/historyform.h"
#include "orders/neworderform.h"
#include "orders/orderdetaildialog.h"
#include "orders/orderimporter.h"
#include "orders/qrcodeform.h"
#include "orders/trashbindialog.h"
#include "printing/cutsheetprint.h"
#include "printing/labelprintchoice.h"
#include "printing/printerform.h"
#include "processes/gydialog.h"
#include "processes/processclipboard.h"
#include "processes/processtemplateeditdialog.h"
#include "processes/processtemplatelistdialog.h"
#include "processes/zgymanager.h"
#include "progress/dashboard.h"
#include "progress/processstatsdialog.h"
#include "progress/progressform.h"
#include "progress/zgydetaildialog.h"
#include "registrations/allzgyform.h"
#include "progress/batcheditzgydialog.h"
#include "progress/batchregisterdialog.h"
#include "registrations/editregist.h"
#include "common/selectzgyitemshow.h"
#include "registrations/zgyrecorddetaildialog.h"
#include "registrations/zgyrecordlistdialog.h"
#include "staff/newfakeuser.h"
#include "staff/usereditform.h"
#include "staff/userform.h"
#include "staff/usertrashdialog.h"
#include "standinprocess.h"
#include "stepguidewalk.h"
#include "testenv.h"
#include "testhelpers.h"
#include "wages/allwageform.h"
#include "wages/batchbonusdialog.h"
#include "wages/bonusdialog.h"
#include "wages/employeedetaildialog.h"
#include "wages/monthsettleform.h"
#include "wages/ordersettlementform.h"
#include "wages/settlementconfirmstatusdialog.h"
#include "wages/settlementdetail.h"
#include "wages/settlementrecord.h"
#include "wages/wageform.h"
#include "testopener.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>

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
    // Paging of the lists: nothing before the first page.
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
    // The print previews' own page navigation (the toolkit's, untranslated
    // here): the first page is shown, and a one-page cut sheet is all there is.
    { "QPrintPreviewDialog", "First page", "the first page is shown" },
    { "QPrintPreviewDialog", "Previous page", "the first page is shown" },
    { "QPrintPreviewDialog", "Next page", "the last page is shown" },
    { "QPrintPreviewDialog", "Last page", "the last page is shown" },
    // The monthly page settles the ticked workers; its count says none is ticked.
    { "monthSettleForm", "结算选中 (0人)", "nobody is ticked yet" },
    // The process editor's row menu, opened on the first row: it cannot move
    // up (and, as the only row, not down either).
    { "ZgyManager", "上移", "the first row cannot move up" },
    { "ZgyManager", "下移", "the last row cannot move down" },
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

// The disabled entries of a menu and its submenus that nothing explains.
void collectMenu(const QString &name, QMenu *menu, const QString &where, QSet<QMenu *> *seen, QStringList *out)
{
    if (!menu || seen->contains(menu))
        return;
    seen->insert(menu);
    for (QAction *a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        if (a->menu())
            collectMenu(name, a->menu(), where, seen, out);
        if (!a->isEnabled() && !explained(name, labelOf(a)))
            out->append(name + QLatin1Char(' ') + where + QLatin1Char(' ') + labelOf(a));
    }
}

// The disabled buttons and menu entries of a window that nothing explains:
// its buttons, the menus it owns and those of its buttons.
QStringList unexplained(QWidget *window)
{
    const QString name = QString::fromLatin1(window->metaObject()->className());
    QStringList out;
    QSet<QMenu *> seen;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisibleTo(window) || b->inherits("QScrollBar"))
            continue;
        if (auto *push = qobject_cast<QPushButton *>(b))
            collectMenu(name, push->menu(), QStringLiteral("menu"), &seen, &out);
        if (auto *tool = qobject_cast<QToolButton *>(b))
            collectMenu(name, tool->menu(), QStringLiteral("menu"), &seen, &out);
        if (b->isEnabled())
            continue;
        // A control inside a disabled group is covered by the group's reason.
        if (b->parentWidget() && !b->parentWidget()->isEnabled() && b->parentWidget() != window)
            continue;
        if (!explained(name, labelOf(b)))
            out << name + QStringLiteral(" button ") + labelOf(b);
    }
    for (QMenu *menu : window->findChildren<QMenu *>())
        collectMenu(name, menu, QStringLiteral("menu"), &seen, &out);
    return out;
}

// The row menus of a window's lists, opened on the first row as a right
// click opens them (many are built or set per row only then, or held by the
// window outside its children): their disabled entries nothing explains.
QStringList unexplainedRowMenus(QWidget *window)
{
    const QString name = QString::fromLatin1(window->metaObject()->className());
    QStringList out;
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
        if (!view->isVisibleTo(window) || !view->isEnabled() || view->contextMenuPolicy() != Qt::CustomContextMenu
            || !view->model() || view->model()->rowCount() == 0)
            continue;
        QRect cell;
        QModelIndex index;
        for (int column = 0; column < view->model()->columnCount() && !cell.isValid(); ++column) {
            index = view->model()->index(0, column);
            cell = view->visualRect(index);
        }
        if (!cell.isValid())
            continue;
        // The right button's press makes the row current, as any press does.
        view->setCurrentIndex(index);
        QSet<QMenu *> seen;
        const QString where = QStringLiteral("row menu of ") + view->objectName();
        // A menu run with exec() is read from inside its own loop; one shown
        // with popup() is up once the request has been handled.
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                collectMenu(name, menu, where, &seen, &out);
                menu->close();
            }
        });
        poll.start();
        emit view->customContextMenuRequested(cell.center());
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            collectMenu(name, menu, where, &seen, &out);
            menu->close();
        }
        poll.stop();
    }
    return out;
}

// Settled: every request of the window has its outcome and the window is usable.
bool settle(QWidget *window, int timeoutMs = 30000)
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
    QString processName; // a process of the order
    QString registrationId; // a registration of the factory
    QString settlementId; // a settlement of the factory
    QJsonArray staffRows;
    QStringList failures;
    QSet<QString> calendarWindows; // the walked windows with a date field

    void walk(QWidget *window)
    {
        window->show();
        QVERIFY2(settle(window), window->metaObject()->className());
        TestHelpers::letTimersFire(150); // timers a window starts once shown (guides, first loads)
        QVERIFY2(settle(window), window->metaObject()->className());
        failures << unexplained(window);
        failures << unexplainedRowMenus(window);
        for (QDateTimeEdit *edit : window->findChildren<QDateTimeEdit *>()) {
            calendarWindows.insert(QString::fromLatin1(window->metaObject()->className()));
            failures << CalendarCheck::calendarFaults(edit);
        }
        QVERIFY2(settle(window), window->metaObject()->className());
    }

    // A window its opener runs modally, at once or once a reply came: walked
    // while it runs.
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
        QTRY_VERIFY(seen);
    }

private slots:
    void initTestCase()
    {
        TestOpener::installApp();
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
        staffRows = staff.value("data").toArray();

        const QJsonObject order
            = standin->post(QStringLiteral("/admin/getorderinfo"), { { "_id", orderId } }, login.userId, login.token);
        for (const char *category : { "cpgf", "bcpgy", "cpgy" }) {
            const QJsonArray processes = order.value("data").toObject().value(QLatin1String(category)).toArray();
            if (processName.isEmpty() && !processes.isEmpty())
                processName = processes.first().toObject().value("zgyname").toString();
        }
        const QJsonObject registrations = standin->post(QStringLiteral("/admin/findzgylistbyordermake"),
            { { "limit", 5 }, { "offset", 0 } }, login.userId, login.token);
        const QJsonObject registration = registrations.value("data").toArray().first().toObject();
        registrationId = registration.value("_id").toString();
        // A worker with registrations, so that the worker's windows show rows.
        if (!registration.value("workid").toString().isEmpty()) {
            workerId = registration.value("workid").toString();
            workerName = registration.value("work").toString();
        }
        const QJsonObject settlements = standin->post(
            QStringLiteral("/admin/getsettlements"), { { "page", 1 }, { "limit", 10 } }, login.userId, login.token);
        QJsonArray settled = settlements.value("settlements").toArray();
        if (settled.isEmpty())
            settled = settlements.value("data").toObject().value("settlements").toArray();
        settlementId = settled.first().toObject().value("_id").toString();
        QVERIFY(!processName.isEmpty());
        QVERIFY(!registrationId.isEmpty());
        QVERIFY(!settlementId.isEmpty());

        // The main window wires the windows of one library to those of
        // another (the order editor of the dashboard, the registrations of
        // one order); build it as the program does once logged in.
        mainView::instance();
        QVERIFY(settle(mainView::instance()));
    }

    void cleanup()
    {
        const QStringList found = failures;
        failures.clear();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    void pages()
    {
        historyForm home;
        walk(&home);
        allOrderForm orders;
        orders.switchUpdate();
        walk(&orders);
        allZgyForm registrations;
        registrations.switchUpdate(); // as the main window does when it shows the page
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
        EmployeeDetailDialog details(
            workerId, workerName, today.addYears(-1).toString(Qt::ISODate), today.toString(Qt::ISODate));
        walk(&details);
    }

    void mainWindowAndTray()
    {
        walk(mainView::instance());
        mainView::instance()->hide();
        QSet<QMenu *> seen;
        collectMenu(QStringLiteral("SystemTray"), SystemTray::instance()->accountMenu(), QStringLiteral("menu"), &seen,
            &failures);
        aboutUsDialog about;
        walk(&about);
        debugDialog engineering;
        walk(&engineering);
        qrcodePwdForm resetCode(QStringLiteral("https://example.invalid/reset"));
        walk(&resetCode);
        walk(updateWindow::instance());
        updateWindow::instance()->hide();
        Downloader download;
        walk(&download);
        walk(loginForm::instance());
        loginForm::instance()->hide();
    }

    void smallDialogs()
    {
        qrcodeForm orderCode(number);
        walk(&orderCode);
        getListDialog presets(
            nullptr, QStringLiteral("正在编辑预置尺码列表"), QStringLiteral("请输入如\"XL\"，并点击增加"));
        presets.setList({ QStringLiteral("S"), QStringLiteral("M") });
        walk(&presets);
        SearchInputDialog bundleSearch(SearchInputDialog::BundleNumber);
        walk(&bundleSearch);
        SearchInputDialog dateSearch(SearchInputDialog::DateRange);
        walk(&dateSearch);
        orderDetailDialog grid(QJsonArray {});
        walk(&grid);
        selectZgyItemShow columns;
        walk(&columns);
        LayerRuleDialog layerRule;
        walk(&layerRule);
        NumRuleDialog numRule;
        walk(&numRule);
        LabelPrintChoiceDialog labels(10, 4, 6, { QStringLiteral("b1") }, nullptr);
        walk(&labels);
        ProcessTemplateEditDialog newTemplate(0, QJsonObject {});
        walk(&newTemplate);
        ClipboardProcessViewDialog clipboard { QString() };
        walk(&clipboard);
    }

    // The label preview with the controls the printing window adds to its
    // tool bar, walked while it runs.
    void labelPreview()
    {
        SetInidate(QStringLiteral("printerform/stepGuide"), QStringLiteral("false"));
        QPointer<printerform> labels = new printerform(orderId, nullptr);
        bool walked = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            QPrintPreviewDialog *preview = labels ? labels->preview() : nullptr;
            if (walked || !preview || !preview->isVisible())
                return;
            walked = true;
            poll.stop();
            walk(preview);
            preview->reject();
        });
        poll.start();
        labels->requestCuttingForPrint();
        QTRY_VERIFY(walked);
        QTRY_VERIFY(labels.isNull() || !labels->isVisible());
        delete labels.data();
    }

    // The cut sheet's preview, walked while it runs.
    void cutSheetPreview()
    {
        const QJsonArray bundles { QJsonObject { { "bundle", "1" }, { "num", "20" }, { "size", "M" },
            { "colour", "红" }, { "batch", "1" }, { "sequence", "1" }, { "work", workerName } } };
        CutSheetPrintDialog sheet(orderId, style, number, QStringLiteral("演示服装厂"), bundles, nullptr);
        walkModal([&] { sheet.showPreview(); });
    }

    void dialogsOfOneProcessOrRecord()
    {
        const QJsonObject bundleRecord { { "_id", "b1" }, { "bundle", "1" }, { "num", "20" }, { "size", "M" },
            { "colour", "红" }, { "batch", "1" }, { "mainid", orderId }, { "style", style }, { "orderid", number } };
        bundleDetailDialog bundleDetail(bundleRecord, nullptr);
        walk(&bundleDetail);
        jggCutPreviewDialog preview(orderId, style, number);
        walk(&preview);
        cutRegisterDialog cutWork(orderId, style, number, QStringLiteral("1"), QStringLiteral("100"));
        walk(&cutWork);
        BundleProgressDialog bundle(orderId, QStringLiteral("1"), style, number);
        walk(&bundle);
        ZgyDetailDialog byProcess(orderId, style, number, processName);
        walk(&byProcess);
        ZgyBundleDetailDialog byBundle(orderId, style, number, processName);
        walk(&byBundle);
        ZgyRecordListDialog records(orderId, processName, QString(), style, number);
        walk(&records);
        ZgyRecordDetailDialog record(registrationId);
        walk(&record);
        editRegist correction(registrationId);
        walk(&correction);
        BatchEditZgyDialog batchEdit({ registrationId }, orderId);
        walk(&batchEdit);
        SettlementDetail settlement(settlementId);
        walk(&settlement);
        SettlementConfirmStatusDialog confirmations(settlementId);
        walk(&confirmations);
        const QDate today = Clock::today();
        const QString from = today.addMonths(-1).toString(Qt::ISODate);
        const QString to = today.toString(Qt::ISODate);
        ProcessStatsDialog stats(workerId, workerName, from, to);
        walk(&stats);
        BonusDialog bonus(workerId, workerName, from, to);
        walk(&bonus);
        BatchBonusDialog batchBonus(staffRows, from, to);
        walk(&batchBonus);
    }

    // The tours the other tests switch off, shown once each: their steps,
    // and "不再提示" stored under their key.
    void tours_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<bool>>("below"); // per step: the bubble stands below its control
        QTest::newRow("order list") << "allOrderForm"
                                    << "allOrderForm/stepGuide" << QStringList { "右键操作订单" }
                                    << QList<bool> { false };
        QTest::newRow("staff") << "userForm"
                               << "userForm/stepGuide" << QStringList { "右键操作员工" } << QList<bool> { false };
        QTest::newRow("wages") << "monthSettleForm"
                               << "monthSettleForm/stepGuide"
                               << QStringList { "第一步 · 选择结算范围", "第二步 · 查询统计", "第三步 · 全部结算",
                                      "第四步 · 结算记录" }
                               << QList<bool> { true, true, false, false };
        QTest::newRow("processes") << "ZgyManager"
                                   << "zgyManager/stepGuide"
                                   << QStringList { "第一步 · 导出模板", "第二步 · 导入工序", "第三步 · 保存为模板",
                                          "第四步 · 从模板导入", "第五步 · 复制工序", "第六步 · 粘贴工序",
                                          "第七步 · 确定保存" }
                                   << QList<bool> { true, true, true, true, true, true, false };
        QTest::newRow("batch cutting") << "newBatchCutDialog"
                                       << "newBatchCutDialog/stepGuide"
                                       << QStringList { "第一步 · 选择尺码", "第二步 · 选择颜色", "第三步 · 输入数量",
                                              "第四步 · 生成预览" }
                                       << QList<bool> { true, false, false, false };
        QTest::newRow("division cutting") << "jggCutAddDialog"
                                          << "jggCutAddDialog/stepGuide"
                                          << QStringList { "第一步 · 双击选择尺码", "第二步 · 双击选择颜色",
                                                 "第三步 · 填入总数", "第四步 · 填入分扎和余数", "第五步 · 生成预览" }
                                          << QList<bool> { true, false, false, false, false };
    }

    void tours()
    {
        QFETCH(QString, window);
        QFETCH(QString, key);
        QFETCH(QStringList, titles);
        QFETCH(QList<bool>, below);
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
        const StepGuideWalk walk = walkStepGuide(w.get());
        QCOMPARE(walk.titles, titles);
        QCOMPARE(walk.below, below);
        QVERIFY(walk.finished);
        QCOMPARE(GetInidate(key), QStringLiteral("false"));
        QVERIFY(settle(w.get()));
    }

    // Every window with a date field was walked, each field's calendar
    // checked on the way (walk): the one look, months and weekdays in Chinese.
    void everyCalendarWasChecked()
    {
        const QStringList withDates { "allOrderForm", "newOrderForm", "progressForm", "monthSettleForm",
            "allWageForm", "OrderSettlementForm", "wageForm", "BonusDialog", "BatchBonusDialog", "SearchInputDialog" };
        for (const QString &window : withDates)
            QVERIFY2(calendarWindows.contains(window), qPrintable(window));
    }
};

TESS_TEST_MAIN(TestControlWalk)
#include "tst_controlwalk.moc"
