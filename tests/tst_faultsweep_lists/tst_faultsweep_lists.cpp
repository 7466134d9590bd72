// The recent list, favourites, the registration page, the registrations of
// one order, label printing and the message centre under every fault (see
// faultsweep.h).

#include "faultsweep.h"

#include "messages/messageform.h"
#include "orders/allorderform.h"
#include "orders/historyform.h"
#include "printing/printerform.h"
#include "progress/progressform.h"
#include "registrations/allzgyform.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Wraps the rows as a complete first page: allCount is the number of rows passed and offset is 0,
// so one order gives allCount 1 and leaves nothing for a second page.
QJsonObject paged(const QJsonArray &rows)
{
    return TestServer::ok(rows, { { "type", "SUCCESS" }, { "allCount", rows.size() }, { "offset", 0 } });
}

// The one registration that both delete rows load first, on the registration page and in the
// window of a single order; its mainid is the o-1 which that window is opened with.
QJsonObject registration()
{
    return QJsonObject { { "_id", "z-1" }, { "mainid", "o-1" }, { "orderid", "NO-1" }, { "style", "款1" },
        { "zgyname", "车缝" }, { "bundle", "1" }, { "num", "20" }, { "date", "2026-03-05 10:11:12" } };
}

} // namespace

// Runs the faults over several unrelated windows, with one member per window so that the closures
// of a row can share it. Opening closures script whatever the window needs before the request
// under test, wait until that has loaded, and give back null if it does not arrive within 30
// seconds. Rows whose window asks by itself have an empty trigger. Only the windows a row has used
// exist at its end, and cleanup() clears all the members whichever they were.
class FaultSweepLists : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    // A shorthand into the harness; members are built in the order they are declared, so this has
    // to stay below harness.
    TestServer &server = harness.server;

    std::unique_ptr<historyForm> recent;
    std::unique_ptr<allOrderForm> orders;
    std::unique_ptr<allZgyForm> registrations;
    std::unique_ptr<progressForm> progress;
    std::unique_ptr<MessageForm> messages;
    std::unique_ptr<QWidget> opener;
    // A guarded pointer, because this window can close and be deleted by itself during a row; it
    // then reads as null instead of dangling.
    QPointer<printerform> printing;
    // The message button's text as the page opened, kept for the check that runs after the fault.
    QString m_caption;
    // Receives the PDF of the label row, and is removed with its contents when the test object is
    // destroyed.
    QTemporaryDir m_tmp;

    QList<SweepRow> rows()
    {
        return {
            // The recent list loads itself 100 ms after the page is built.
            { "POST", "/admin/getorderlistbyids", true, [this] { return recentPage(); }, [] {} },
            // A 10-digit order number, "搜索添加订单".
            { "POST", "/admin/getorderinfobyorderid", true,
                [this]() -> QWidget * {
                    // The page's own load gets an empty list, so that only the order number search
                    // is left to meet the fault.
                    server.scriptJson("POST", "/admin/getorderlistbyids", TestServer::ok(QJsonArray()));
                    recentPage();
                    // The page's own first load is over before the user types.
                    if (!QTest::qWaitFor(
                            [&] {
                                // Being idle is not enough by itself, as it is also true during
                                // the 100 ms before the load starts; the count shows that the
                                // request has really been made.
                                return server.count("/admin/getorderlistbyids") >= 1 && server.idle()
                                    && AeaQt::HttpClient::instance()->requestsInFlight() == 0 && recent->isEnabled();
                            },
                            30000))
                        return nullptr;
                    return recent.get();
                },
                [this] {
                    recent->ui->lineEdit_Search->setText(QStringLiteral("1234567890"));
                    QTest::mouseClick(recent->ui->pushButton_add, Qt::LeftButton);
                } },
            // The unread count, asked by itself a second after the page is
            // built: a failure says nothing and leaves the caption.
            { "GET", "/messages/u-1", true,
                [this] {
                    server.scriptJson("POST", "/admin/getorderlistbyids", TestServer::ok(QJsonArray()));
                    recentPage(false);
                    // Read straight after the page is shown and before events are processed again,
                    // so the count asked for a second later cannot have changed it yet.
                    m_caption = recent->ui->pushButton_message->text();
                    return recent.get();
                },
                [] {}, true,
                [this] {
                    const QString caption = recent->ui->pushButton_message->text();
                    return caption == m_caption ? QString() : QStringLiteral("caption changed: ") + caption;
                },
                "unread count" },
            // The order list's row menu, "添加到收藏".
            { "POST", "/miniapps/updateuser", true,
                [this]() -> QWidget * {
                    const QJsonObject order { { "_id", "oid-1" }, { "id", "NO-1" }, { "style", "款1" }, { "batch", 1 },
                        { "num", 100 }, { "progress", 0 } };
                    server.scriptJson("POST", "/admin/getorderlist", paged(QJsonArray { order }));
                    orders = std::make_unique<allOrderForm>();
                    orders->resize(1280, 720);
                    orders->show();
                    // The load is started by hand here, and the wait below ends when the one
                    // scripted order has become one table row.
                    orders->getListData(0);
                    if (!QTest::qWaitFor(
                            [&] { return orders->ui->tableWidget->rowCount() == 1 && orders->isEnabled(); }, 30000))
                        return nullptr;
                    return orders.get();
                },
                [this] {
                    // The menu itself is never opened: the row is made current, the action's text
                    // is refreshed for row 0, and the action is triggered directly.
                    orders->ui->tableWidget->setCurrentCell(0, 0);
                    orders->orderTable->updateFavoriteMenuText(0);
                    orders->orderTable->favoriteAction->trigger();
                },
                false, {}, "favourites" },
            { "POST", "/admin/findzgylistbyordermake", true, [this] { return registrationPage(); },
                [this] { registrations->switchUpdate(); } },
            // "登记搜索".
            { "POST", "/admin/searchzgy", true, [this] { return registrationPage(); },
                [this] {
                    registrations->ui->lineEdit_Search->setText(QStringLiteral("车缝"));
                    QTest::mouseClick(registrations->ui->pushButton_Search, Qt::LeftButton);
                } },
            // The registration page's "删除登记" on a loaded row, confirmed.
            { "POST", "/admin/removezgy", true,
                [this]() -> QWidget * {
                    // The list must hold a row before anything can be deleted, so it is answered
                    // properly here and only the removal is left to the fault.
                    server.scriptJson("POST", "/admin/findzgylistbyordermake", paged(QJsonArray { registration() }));
                    registrationPage();
                    registrations->switchUpdate();
                    if (!QTest::qWaitFor(
                            [&] { return registrations->showingRows() && registrations->isEnabled(); }, 30000))
                        return nullptr;
                    // Forgets the list request made while setting up, so the requests recorded
                    // from here on start with the removal.
                    server.clearRequests();
                    return registrations.get();
                },
                [this] {
                    registrations->ui->tableWidget->setCurrentCell(0, 1);
                    // The answer has to be waiting before the slot is called, because the question
                    // is asked and answered inside that call.
                    UiSeam::setNextAnswer(true);
                    registrations->on_pushButton_delete_clicked();
                    UiSeam::clearRecords(); // the question
                },
                false, {}, "registration page", true },
            // The registrations of one order: "删除" on a ticked row, confirmed.
            { "POST", "/admin/removezgy", true,
                [this]() -> QWidget * {
                    server.scriptJson("POST", "/admin/getzgylistpaged", paged(QJsonArray { registration() }));
                    progress = std::make_unique<progressForm>(
                        QStringLiteral("o-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"));
                    progress->show();
                    if (!QTest::qWaitFor([&] { return progress->showingRows() && progress->isEnabled(); }, 30000))
                        return nullptr;
                    server.clearRequests();
                    return progress.get();
                },
                [this] {
                    progress->tableWidget->setCurrentCell(0, 1);
                    // Column 0 carries the tick that marks a registration for deletion, while the
                    // current cell is in column 1. The cell may have no item, in which case
                    // nothing is ticked.
                    if (QTableWidgetItem *tick = progress->tableWidget->item(0, 0))
                        tick->setCheckState(Qt::Checked);
                    UiSeam::setNextAnswer(true);
                    progress->on_pushButton_delete_clicked();
                    UiSeam::clearRecords(); // the question
                },
                false, {}, "one order", true },
            // The label printing window fetches as it opens; on a failure it
            // stays, on a refusal it says so and closes.
            { "POST", "/admin/getcuttingforprint", true,
                [this] {
                    opener = std::make_unique<QWidget>();
                    new QPushButton(QStringLiteral("打印菲票"), opener.get());
                    opener->show();
                    return opener.get();
                },
                [this] {
                    printing = new printerform(QStringLiteral("m-1"), opener.get());
                    printing->requestCuttingForPrint();
                },
                false,
                [this] {
                    // The condition groups as (no window, or window enabled): a printing window
                    // that has closed and been deleted counts as a good end, and only one still
                    // there but disabled is reported.
                    return !printing || printing->isEnabled() ? QString() : QStringLiteral("printing window disabled");
                } },
            // Labels printed from the preview, "已打印成功": the report of the
            // printed bundles. The outcome is told on the window behind.
            { "POST", "/admin/updateprintstatus", true,
                [this] {
                    opener = std::make_unique<QWidget>();
                    new QPushButton(QStringLiteral("打印菲票"), opener.get());
                    opener->show();
                    return opener.get();
                },
                [this] {
                    const QJsonObject label { { "_id", "r-1" }, { "orderid", "D2412" }, { "style", "风衣" },
                        { "bundle", "1" }, { "size", "M" }, { "num", "20" }, { "colour", "白" }, { "batch", "1" } };
                    // One label is supplied so that a preview can open; the fault is for the
                    // status report sent after printing.
                    server.scriptJson("POST", "/admin/getcuttingforprint", TestServer::ok(QJsonArray { label }));
                    UiSeam::setNextAnswer(true); // "已打印成功"
                    printing = new printerform(QStringLiteral("m-1"), opener.get());
                    QPointer<printerform> form = printing;
                    // The preview appears only after the label request is answered, so a timer
                    // looks for it every 20 ms and does nothing until it is visible. Being a child
                    // of the printing window, the timer ends with it.
                    auto *poll = new QTimer(printing);
                    QObject::connect(poll, &QTimer::timeout, printing, [this, form, poll] {
                        QPrintPreviewDialog *preview = form ? form->preview() : nullptr;
                        if (!preview || !preview->isVisible())
                            return;
                        // Stopped before printing, so that a further tick arriving while the
                        // preview prints or closes cannot print a second time.
                        poll->stop();
                        // Output goes to a file in the temporary directory, so the row needs no
                        // real printer and brings up no printer's own dialog.
                        form->labelPrinter()->setOutputFormat(QPrinter::PdfFormat);
                        form->labelPrinter()->setOutputFileName(m_tmp.filePath(QStringLiteral("labels.pdf")));
                        form->previewWidget()->print();
                        preview->reject();
                    });
                    poll->start(20);
                    printing->requestCuttingForPrint();
                },
                false,
                [] {
                    // Besides the question, the outcome: a message or a toast.
                    return UiSeam::boxes().size() >= 2 ? QString() : QStringLiteral("the outcome was not told");
                },
                "", true },
            // The message centre asks for its first page as it opens; no
            // failure is shown, and the list stays usable.
            { "GET", "/messages/u-1", true,
                [this] {
                    messages = std::make_unique<MessageForm>();
                    messages->resize(1000, 700);
                    messages->show();
                    return messages.get();
                },
                [] {}, true, {}, "message centre", false, true, "page=" },
            // "全部已读".
            { "PUT", "/messages/u-1/markAllAsRead", true,
                [this]() -> QWidget * {
                    // The opening load gets an empty page of messages, and the wait below lets it
                    // finish, so that it cannot overlap with the request to mark all as read.
                    server.scriptJson("GET", "/messages/u-1", QJsonObject { { "data", QJsonArray() } });
                    messages = std::make_unique<MessageForm>();
                    messages->resize(1000, 700);
                    messages->show();
                    if (!QTest::qWaitFor(
                            [&] { return server.count("/messages/u-1") >= 1 && FaultSweepHarness::clientIdle(); },
                            30000))
                        return nullptr;
                    return messages.get();
                },
                [this] { QTest::mouseClick(messages->findChild<QPushButton *>("btnMarkAll"), Qt::LeftButton); }, true },
        };
    }

    // The recent list; unless the count is the row's, it is answered with none.
    QWidget *recentPage(bool answerCount = true)
    {
        // Scripted before the page is built, since the page asks for the count without being told
        // to. With answerCount false the path is left alone, so that the row's own fault can
        // answer it.
        if (answerCount)
            server.scriptJson("GET", "/messages/u-1", QJsonObject { { "total", 0 } });
        recent = std::make_unique<historyForm>();
        recent->resize(1280, 720);
        recent->show();
        return recent.get();
    }

    // Only builds and shows the page; rows that need the list filled call switchUpdate()
    // themselves, which is why the search row can start from an empty page.
    QWidget *registrationPage()
    {
        registrations = std::make_unique<allZgyForm>();
        registrations->resize(1280, 720);
        registrations->show();
        return registrations.get();
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        recent.reset();
        orders.reset();
        registrations.reset();
        progress.reset();
        messages.reset();
        // Goes before opener, which the window was created with. If the window has already been
        // deleted the pointer is null, and deleting null does nothing.
        delete printing.data();
        opener.reset();
        harness.cleanupHarness();
    }
    void cleanupTestCase() { harness.finishHarness(); }

    void sweep_data() { FaultSweepHarness::addRows(rows()); }
    // The list made by rows() lives until runRow() returns, so its closures are valid for the
    // whole run but must not be kept beyond it.
    void sweep()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        harness.runRow(rows().at(row), fault);
    }
};

TESS_TEST_MAIN(FaultSweepLists)

#include "tst_faultsweep_lists.moc"
