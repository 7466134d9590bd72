// Money and record writes whose every answer is lost on the way back, sent
// through their windows to the real stand-in behind the loopback proxy: the
// service acts once (the request id is kept across the retries), the window
// says the outcome is unknown in one box, reads the service's state again and
// shows it.

#include "base/clock.h"
#include "base/settings.h"
#include "common/quantitygrid.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/addcutdialog.h"
#include "cutting/cutform.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "orders/neworderform.h"
#include "orders/orderdetaildialog.h"
#include "processes/gydialog.h"
#include "processes/processtemplateeditdialog.h"
#include "processes/processtemplatelistdialog.h"
#include "progress/batchregisterdialog.h"
#include "progress/progressform.h"
#include "records/settlerequest.h"
#include "registrations/allzgyform.h"
#include "registrations/editregist.h"
#include "staff/newfakeuser.h"
#include "staff/userform.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"
#include "wages/allwageform.h"
#include "wages/batchbonusdialog.h"
#include "wages/bonusdialog.h"
#include "wages/employeedetaildialog.h"
#include "wages/monthsettleform.h"
#include "wages/ordersettlementform.h"
#include "wages/settlementrecord.h"
#include "wages/zgypagemodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The box of an unknown outcome as the user reads it: a title and a first
// line of its own, never a window's failure text.
const QString kUnknownTitle = QStringLiteral("结果未知");
// Used on both sides of the picture upload: initTestCase() puts the pair into the process
// environment and createAnOrder() writes it into the client's settings. The two must agree, so
// change them here and not at one of those places.
const char kStoreKeyId[] = "AKIDtessaloomstandin0000000000000000";
const char kStoreSecret[] = "tessaloomstandinsecret0000000000";
// The first line is spelled out here, so a changed wording in the client fails the tests. The
// second is taken from Service, so the shared line can be reworded without touching them.
QString unknownBoxText()
{
    return QStringLiteral("未收到服务器的确认，这次操作的结果未知。\n") + Service::unknownOutcomeLine();
}

// The monthly wage page on screen, asked for this month's totals; its table.
QTableWidget *showThisMonth(monthSettleForm &page)
{
    // Returns as soon as the totals have been asked for, before the reply is in: the table may
    // still be empty, so each caller waits for rows and an enabled page first. The table is looked
    // up without a name, which holds as long as the page's wage table is the first QTableWidget
    // found in it.
    page.resize(1400, 800);
    page.show();
    page.onThisMonthClicked();
    page.querySalaryTotals();
    return page.findChild<QTableWidget *>();
}

// Gives one entry per row, an empty string where a cell is missing, so the result has the length
// of the table and can be compared as a whole with an expected list.
QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return out;
}

// Runs `act` on the next modal dialog of type T once it is up.
template <typename T> void onNextModal(std::function<void(T *)> act)
{
    // The dialogs are run modally, so the call that opens one does not return until it is closed.
    // The timer must therefore be armed before that call; its ticks then arrive inside the
    // dialog's own event loop. Arm it just before a call that does open such a dialog, because it
    // goes on polling until it meets one.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, since `act` may open a further dialog or spin an event
            // loop in which another tick would start it twice. The timer goes by deleteLater()
            // because the lambda now running, with its copy of `act`, belongs to the timer's
            // connection.
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start();
}

// Runs `act` on the next modal dialog named `name` once it is up.
void onNextDialog(const QString &name, std::function<void(QDialog *)> act)
{
    // Goes by object name where the type alone would not tell the dialogs apart. Two of these can
    // wait at the same time, as in removeTwoTickedBundles(), because each passes over a dialog
    // that bears another name.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, name, act] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->objectName() == name) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start();
}

// The one date form the requests and the windows' period arguments take here: 5 March 2024 becomes
// 2024-03-05.
QString day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Runs each write as one data row against a single service process whose data lasts from row to
// row. A row follows one pattern: open the window, note the database counts and the number of list
// requests, call lose() for the write's path, queue the answer to the confirmation, click. Then it
// checks the one box and the shared request id, waits for the window's reload, and compares the
// database with the count noted before. The windows talk through the proxy; the checks read the
// database directly.
class TestE2eUnknownOutcome : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinProcess> standin;
    // Filled together with `login` by signInBehindProxy() in initTestCase(). It records what the
    // windows send, so its counts show whether a window asked again.
    std::unique_ptr<TestServer> proxy;
    // The signed-in administrator's ids and token: belongId narrows the queries to one factory,
    // userId and token authorise the requests the tests post themselves.
    StandinProcess::Login login;

    // Reads what the service has stored without going through the proxy, so a lost answer cannot
    // hide or alter what is checked.
    QSqlDatabase database() { return standin->readDatabase(); }
    QVariant value(const QString &sql, const QVariantList &binds = {}) { return standin->readValue(sql, binds); }
    // Reads the first value of a query as an integer, so it also serves for single columns such as
    // `deleted` or `settled`, not just for COUNT(*). An invalid value reads as 0, which is why the
    // checks for a done write expect 1.
    int count(const QString &sql, const QVariantList &binds = {}) { return value(sql, binds).toInt(); }

    // Workers of this month with registrations waiting for a settlement.
    QList<QPair<QString, QString>> waitingWorkers()
    {
        // Asks for the period from the first of the month to today, the same one
        // settleFromTheWorkersDetails() then opens, so that a worker found here has rows in that
        // dialog.
        const QDate today = Clock::today();
        const QJsonObject totals = standin->post(QStringLiteral("/admin/getmonthsalarytotal"),
            { { "startDate", day(QDate(today.year(), today.month(), 1)) }, { "endDate", day(today) } }, login.userId,
            login.token);
        QList<QPair<QString, QString>> out;
        for (const QJsonValue &v : totals.value("data").toArray()) {
            const QJsonObject row = v.toObject();
            // Workers with part of the month already settled are left out: the caller first checks
            // that no row is settled and later expects each row to be.
            if (row.value("unsettledNum").toInt() > 0 && row.value("settledNum").toInt() == 0)
                out << qMakePair(row.value("_id").toString(), row.value("name").toString());
        }
        return out;
    }

    // An order the service lets anyone write to, with bundles (or without
    // registrations when `quiet`).
    QStringList openOrder(bool quiet) { return standin->openOrder(login.belongId, quiet); }

    // The proxy names a request by method and path, so the bare path gets its "POST " here. The
    // loss lasts until forwardTo() is called again, which init() does before the next row and some
    // tests do midway to let answers through.
    void lose(const QString &path) { proxy->loseEveryReplyOf({ QStringLiteral("POST ") + path }); }

    // Registrations the service lets the user delete: not settled, their
    // order not locked.
    bool deletable(const QString &id)
    {
        // The id picks one registration and the other conditions can only remove it, so the count
        // is 1 or 0. An unknown id, or one whose order is deleted, gives 0 and so false.
        return count(QStringLiteral("SELECT COUNT(*) FROM registrations r JOIN orders o ON o._id = r.mainid"
                                    " WHERE r._id = ? AND r.deleted = 0 AND r.settled = 0 AND o.deleted = 0"
                                    " AND o.lockorder = 0 AND o.lockregister = 0"),
                   { id })
            == 1;
    }
    // The first value of a query over the factory's registrations that are
    // deletable, grouped by `key`, for a group of at least `atLeast`; `since`
    // limits them to what was registered from that moment on.
    QString groupWithDeletable(const QString &key, int atLeast, qint64 since = 0)
    {
        // The column name is put into the SQL text, as a name cannot be bound; pass a literal
        // column of registrations. Both %1 places take it. The largest group comes first: with
        // groups of 2, 5 and 9 and atLeast 3 the key of the 9 is returned. No group large enough
        // gives an empty string, which the callers check.
        return value(QStringLiteral("SELECT r.%1 FROM registrations r JOIN orders o ON o._id = r.mainid"
                                    " WHERE r.belong_id = ? AND r.deleted = 0 AND r.settled = 0 AND o.deleted = 0"
                                    " AND o.lockorder = 0 AND o.lockregister = 0 AND r.created_at >= ?"
                                    " GROUP BY r.%1 HAVING COUNT(*) >= ? ORDER BY COUNT(*) DESC LIMIT 1")
                         .arg(key),
            { login.belongId, since, atLeast })
            .toString();
    }
    // Local midnight of the first of this month in seconds since the epoch, the unit in which
    // registrations.created_at is compared.
    qint64 monthStart()
    {
        const QDate today = Clock::today();
        return QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)).toSecsSinceEpoch();
    }

    // The older wage page showing one worker's registrations of its period.
    void chooseWorker(allWageForm &page, const QString &worker)
    {
        // Leaves the page with the worker's registrations loaded, whichever worker it opened on. A
        // failed check in here returns from this helper alone; the test is marked failed, but its
        // caller goes on to its own next line.
        auto *staff = page.findChild<QTableWidget *>(QStringLiteral("tableWidget_user"));
        // Waiting for the page's own first registrations request keeps it out of the count taken
        // below; otherwise that request could pass for the chosen worker's.
        QTRY_VERIFY(
            page.isEnabled() && staff->rowCount() > 0 && proxy->count(QStringLiteral("/admin/getuserzgybydate")) > 0);
        int row = -1;
        for (int r = 0; r < staff->rowCount(); ++r)
            if (staff->item(r, 0)->data(Qt::UserRole).toString() == worker)
                row = r;
        QVERIFY2(row >= 0, "the worker is in the staff list");
        // Taken before the selection, so that the final wait needs a request sent for this call
        // and not an earlier one.
        const int loads = proxy->count(QStringLiteral("/admin/getuserzgybydate"));
        // Selecting the row that is current already would change nothing and so load nothing, and
        // the wait below would time out. For that case the first page is asked for directly.
        if (page.currentUserId() != worker)
            staff->selectRow(row);
        else
            page.getListData(0);
        // The request count rises when the request is sent, before its reply is shown. The enabled
        // page, the matching worker and the model's records together say that the reply has
        // arrived.
        QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getuserzgybydate")) > loads && page.isEnabled()
            && page.currentUserId() == worker && page.pageModel()->hasRecords());
    }
    // The settlement state of each registration the older page shows.
    QStringList olderPageStates(allWageForm &page)
    {
        // Gives an empty list while the page has no records. A caller that checks for the absence
        // of 未结算 must therefore also check that the list is not empty, or a page still loading
        // would pass.
        QStringList out;
        ZgyPageModel *m = page.pageModel();
        for (int r = 0; m->hasRecords() && r < m->recordCount(); ++r)
            out << (m->isSettled(r) ? QStringLiteral("已结算") : QStringLiteral("未结算"));
        return out;
    }
    // A worker with registrations of this month waiting for a settlement.
    QString workerWaitingThisMonth()
    {
        // Takes the worker with the largest number of unsettled registrations since the start of
        // the month, and an empty string when nobody has any. Locked orders are not left out,
        // since the rows that use it settle and do not delete.
        return value(
            QStringLiteral("SELECT userid FROM registrations WHERE belong_id = ? AND deleted = 0"
                           " AND settled = 0 AND created_at >= ? GROUP BY userid ORDER BY COUNT(*) DESC LIMIT 1"),
            { login.belongId, monthStart() })
            .toString();
    }

    // The one box of the lost write: the unknown outcome's own title and
    // lines, never the window's failure text.
    void expectUnknownBox(const QString &path)
    {
        // Waits for the first information box, then insists that it is the sole one, with the
        // exact title and text. The records must have been cleared since any earlier box; init()
        // does so before each row.
        QTRY_VERIFY(!UiSeam::boxesOfKind("information").isEmpty());
        const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind("information");
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, kUnknownTitle);
        QCOMPARE(boxes.first().text, unknownBoxText());
        expectLostUnderOneId(path);
    }
    // The write's answers were lost, and every attempt carried the same
    // request id.
    void expectLostUnderOneId(const QString &path)
    {
        // Confirms that the proxy really dropped an answer for this path, so that a test cannot
        // pass on an ordinary success.
        QVERIFY(proxy->droppedRequests().contains(QStringLiteral("POST ") + path));
        const QList<TestServer::Request> sent = proxy->requests(path);
        // At least two attempts are needed for the comparison below to mean anything: a single
        // request would always match its own id. The id is what lets the service recognise a retry
        // and act once.
        QVERIFY(sent.size() >= 2);
        for (const TestServer::Request &r : sent)
            QCOMPARE(r.header("X-Request-Id"), sent.first().header("X-Request-Id"));
    }

    // Plain private methods and not slots, because QtTest runs each private slot as a test of its
    // own. lostAnswer() calls them by their position in its table, so a new one needs an entry
    // there and a row in lostAnswer_data().
    void settleChosenWorkerOnTheMonthPage();
    void settleFromTheWorkersDetails();
    void cancelASettlement();
    void addABonus();
    void addABatchOfBonuses();
    void registerABatch();
    void correctARegistration();
    void deleteARegistration();
    void addABundle();
    void deleteAnOrder();
    void settleOrders();
    void settleTheWholeMonth();
    void createAnOrder();
    void settleTickedOnTheOlderPage();
    void settleThePeriodOnTheOlderPage();
    void removeABundleFromItsDetail();
    void removeTwoTickedBundles();
    void addATemplate();
    void registerCutWorkTwice();
    void addAVirtualMember();

    // A cutting form on an order without registrations, its first page shown.
    std::unique_ptr<cutForm> openCutForm(QString *mainid = nullptr)
    {
        // Gives a null pointer when no suitable order exists or the form is not ready in time, so
        // callers check the pointer first. The order's id, style and number come in the sequence
        // the form's constructor takes.
        const QStringList order = openOrder(true);
        if (order.isEmpty())
            return nullptr;
        // Set before the form opens, for a caller that wants to look up the order's registrations
        // in the database afterwards.
        if (mainid)
            *mainid = order.at(0);
        auto form = std::make_unique<cutForm>(order.at(0), order.at(1), order.at(2), QString(), QString());
        form->show();
        // qWaitFor() and not QTRY_VERIFY, because the macro leaves with a plain return, which a
        // function with a result cannot do. Two rows are asked for since removeTwoTickedBundles()
        // ticks two; the limit is 30 seconds.
        const bool ready = QTest::qWaitFor(
            [&] {
                return form->isEnabled() && proxy->count(QStringLiteral("/admin/getcuttinglist")) > 0
                    && form->ui->tableWidget->rowCount() >= 2 && TestHelpers::nothingInFlight();
            },
            30000);
        return ready ? std::move(form) : nullptr;
    }
    // The service's id of a bundle is kept as user data on its quantity cell. It is not the bundle
    // number shown in COL_BUNDLE, which other orders may use as well.
    static QString bundleId(cutForm &form, int row)
    {
        return form.ui->tableWidget->item(row, cutForm::COL_NUM)->data(Qt::UserRole).toString();
    }
    static QStringList shownBundleIds(cutForm &form)
    {
        // Rows without a quantity cell are skipped because bundleId() reads that cell unchecked.
        QStringList out;
        for (int r = 0; r < form.ui->tableWidget->rowCount(); ++r)
            if (form.ui->tableWidget->item(r, cutForm::COL_NUM))
                out << bundleId(form, r);
        return out;
    }

private slots:
    void initTestCase()
    {
        // The store's key pair, for a created order's picture.
        qputenv("TESSALOOM_STORE_KEY_ID", kStoreKeyId);
        // Both variables are set before the service process is created below, since a process
        // receives its environment when it starts.
        qputenv("TESSALOOM_STORE_SECRET", kStoreSecret);
        standin = std::make_unique<StandinProcess>();
        // Creates the proxy in front of the running service and signs in, giving an error text or
        // an empty string. It must come before the next step, which takes the address from the
        // proxy.
        const QString error = signInBehindProxy(*standin, proxy, login);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // From here on the client's requests go to the proxy and can be counted or lost.
        serviceBaseUrl = proxy->baseUrl();
        SetInidate(QStringLiteral("monthSettleForm/stepGuide"), "false");
        SetInidate(QStringLiteral("allOrderForm/stepGuide"), "false");
    }

    // QtTest calls this before each data row as well as each function. Forwarding again ends the
    // loss the previous row set up, and the cleared requests and boxes let the new row count from
    // nothing. What earlier rows stored in the service stays.
    void init()
    {
        proxy->forwardTo(standin->port());
        proxy->clearRequests();
        UiSeam::clearRecords();
        // The older wage page opens on the calendar month.
        SetInidate(QStringLiteral("MONTH/STARTDATE"), QString());
    }

    // Several ticked registrations deleted at once, every answer lost: one
    // box for all of them, then one reload showing them gone.
    void severalDeletionsLost_data()
    {
        // `window` chooses the branch in severalDeletionsLost(), and `listPath` is the request by
        // which that window reads its list, counted there to prove the reload. Rows 2 and 3 share
        // a path because both windows show one worker's registrations.
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("listPath");
        QTest::newRow("registration list") << 0 << QStringLiteral("/admin/findzgylistbyordermake");
        QTest::newRow("registrations of one order") << 1 << QStringLiteral("/admin/getzgylistpaged");
        QTest::newRow("older wage page") << 2 << QStringLiteral("/admin/getuserzgybydate");
        QTest::newRow("a worker's registration details") << 3 << QStringLiteral("/admin/getuserzgybydate");
    }

    // Each branch opens its window, ticks three registrations and fills in `remove` and
    // `shownIds`; everything from the check of three ids onwards is common to the four windows. A
    // further window needs just another branch and data row.
    void severalDeletionsLost()
    {
        QFETCH(int, window);
        QFETCH(QString, listPath);
        // Owns the window to the end of the function, also when a failed check returns early. The
        // lambdas below hold plain pointers into it.
        std::unique_ptr<QWidget> owner;
        QStringList ids;
        std::function<void()> remove;
        std::function<QStringList()> shownIds;
        // Ticks up to three deletable rows of a table whose column 0 ticks.
        const auto tick = [&](QTableWidget *t, const std::function<QString(int)> &idOf) {
            // Asks the database row by row which registrations may be deleted, as the list also
            // shows others. With the rows settled, free, free, locked, free it ticks the second,
            // third and fifth. Finding fewer than three is caught by the check after the branches.
            for (int r = 0; r < t->rowCount() && ids.size() < 3; ++r) {
                if (deletable(idOf(r))) {
                    t->item(r, 0)->setCheckState(Qt::Checked);
                    ids << idOf(r);
                }
            }
        };
        if (window == 0) {
            auto *page = new allZgyForm;
            owner.reset(page);
            page->show();
            // The page is told to load its list explicitly; the wait below then covers the reply.
            page->switchUpdate();
            QTRY_VERIFY(page->showingRows() && page->isEnabled());
            tick(page->ui->tableWidget, [page](int r) { return page->registrationId(r); });
            remove = [page] { page->on_pushButton_delete_clicked(); };
            shownIds = [page] {
                QStringList out;
                // Row ids are read only while the page shows registrations, so a list that is
                // loading or empty gives no ids.
                for (int r = 0; page->showingRows() && r < page->ui->tableWidget->rowCount(); ++r)
                    out << page->registrationId(r);
                return out;
            };
        } else if (window == 1) {
            // Needs an order with three deletable registrations of its own, as this window lists a
            // single order.
            const QString order = groupWithDeletable(QStringLiteral("mainid"), 3);
            QVERIFY(!order.isEmpty());
            // In the orders table `_id` is the key and `id` the order number people read. The form
            // takes the key, the style and then that number.
            auto *form = new progressForm(order,
                value(QStringLiteral("SELECT style FROM orders WHERE _id = ?"), { order }).toString(),
                value(QStringLiteral("SELECT id FROM orders WHERE _id = ?"), { order }).toString());
            owner.reset(form);
            form->show();
            QTRY_VERIFY(form->isEnabled() && form->showingRows());
            tick(form->tableWidget, [form](int r) { return form->registrationId(r); });
            remove = [form] { form->on_pushButton_delete_clicked(); };
            shownIds = [form] {
                QStringList out;
                for (int r = 0; form->showingRows() && r < form->tableWidget->rowCount(); ++r)
                    out << form->registrationId(r);
                return out;
            };
        } else if (window == 3) {
            // Limited to registrations since the start of the month, because the dialog is opened
            // for the first of the month to today and would not list older ones.
            const QString worker = groupWithDeletable(QStringLiteral("userid"), 3, monthStart());
            QVERIFY(!worker.isEmpty());
            const QDate today = Clock::today();
            auto *details = new EmployeeDetailDialog(worker,
                value(QStringLiteral("SELECT work FROM registrations WHERE userid = ? LIMIT 1"), { worker }).toString(),
                day(QDate(today.year(), today.month(), 1)), day(today));
            owner.reset(details);
            details->show();
            auto *table = details->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
            QTRY_VERIFY(
                details->isEnabled() && table->isEnabled() && table->rowCount() > 0 && proxy->count(listPath) > 0);
            // This dialog keeps the registration's id as user data on column 1, while the tick box
            // sits in column 0.
            const auto idOf = [table](int r) { return table->item(r, 1)->data(Qt::UserRole).toString(); };
            tick(table, idOf);
            remove = [details] { details->onDeleteRecord(); };
            shownIds = [table, idOf] {
                QStringList out;
                // A disabled table counts as showing nothing, which also keeps idOf() from reading
                // cells that are not there.
                for (int r = 0; table->isEnabled() && r < table->rowCount(); ++r)
                    out << idOf(r);
                return out;
            };
        } else {
            const QString worker = groupWithDeletable(QStringLiteral("userid"), 3, monthStart());
            QVERIFY(!worker.isEmpty());
            auto *page = new allWageForm;
            owner.reset(page);
            page->show();
            chooseWorker(*page, worker);
            ZgyPageModel *m = page->pageModel();
            // This page is a view on a model without table items, so the tick is set through the
            // model's check-state role instead of by tick().
            for (int r = 0; r < m->recordCount() && ids.size() < 3; ++r) {
                if (deletable(m->recordId(r))) {
                    m->setData(m->index(r, 0), Qt::Checked, Qt::CheckStateRole);
                    ids << m->recordId(r);
                }
            }
            remove = [page] { page->on_pushButton_delete_clicked(); };
            shownIds = [page] {
                QStringList out;
                for (int r = 0; page->pageModel()->hasRecords() && r < page->pageModel()->recordCount(); ++r)
                    out << page->pageModel()->recordId(r);
                return out;
            };
        }
        // Three and not one, so that a box or a reload for each deletion would show up in the
        // checks below.
        QCOMPARE(ids.size(), 3);
        const int loads = proxy->count(listPath);

        lose(QStringLiteral("/admin/removezgy"));
        // Queued before remove(), which asks for confirmation while it runs. One answer is enough
        // because the question is put once for the whole selection.
        UiSeam::setNextAnswer(true);
        remove();
        // Done once the window has read its list again: a box shown with
        // nothing in flight is no sign of that by itself.
        QTRY_VERIFY(!UiSeam::boxesOfKind("information").isEmpty() && proxy->count(listPath) > loads
            && TestHelpers::nothingInFlight() && owner->isEnabled());
        const QList<UiSeam::BoxRecord> said = UiSeam::boxesOfKind("information");
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().title, kUnknownTitle);
        QCOMPARE(said.first().text, unknownBoxText());
        // Exactly one further list request: three lost deletions must not make the window reload
        // three times.
        QCOMPARE(proxy->count(listPath), loads + 1);

        // Each was sent (and lost) under one request id of its own, and the
        // service deleted each once.
        QStringList sent;
        // Retries repeat the registration's id, so each id is noted the first time it appears.
        // Both lists are then sorted because the order of sending is not part of what is checked.
        for (const TestServer::Request &r : proxy->requests(QStringLiteral("/admin/removezgy")))
            if (!sent.contains(r.json().value("_id").toString()))
                sent << r.json().value("_id").toString();
        sent.sort();
        ids.sort();
        QCOMPARE(sent, ids);
        for (const QString &id : qAsConst(ids)) {
            QCOMPARE(count(QStringLiteral("SELECT deleted FROM registrations WHERE _id = ?"), { id }), 1);
            QVERIFY(!shownIds().contains(id));
        }
    }

    // The number is the position of a method in lostAnswer()'s table, while the order of the lines
    // here is the order in which they run. That order matters, because the rows share the
    // service's data: what one settles is no longer waiting for the next.
    void lostAnswer_data()
    {
        QTest::addColumn<int>("write");
        QTest::newRow("settlerecords, a worker's ticked registrations") << 1;
        QTest::newRow("settlerecords, chosen workers of the month") << 0;
        QTest::newRow("unsettlerecords") << 2;
        QTest::newRow("addbonusrecord") << 3;
        QTest::newRow("addbonusbatch") << 4;
        QTest::newRow("addzgy") << 5;
        QTest::newRow("updatezgy") << 6;
        QTest::newRow("removezgy") << 7;
        QTest::newRow("addcutting") << 8;
        QTest::newRow("removeorder") << 9;
        QTest::newRow("basicinfo") << 12;
        QTest::newRow("settlerecords, ticked registrations on the older wage page") << 13;
        QTest::newRow("settlerecords, the period on the older wage page") << 14;
        QTest::newRow("settlerecords, chosen orders") << 10;
        QTest::newRow("removecutting, from the bundle's detail") << 15;
        QTest::newRow("removecutting, a run over two ticked bundles") << 16;
        QTest::newRow("addprocesstemplate") << 17;
        QTest::newRow("addzgymain, confirmed again") << 18;
        QTest::newRow("adduserinfo, confirmed again") << 19;
        // Last: it leaves nothing of the month to settle.
        QTest::newRow("settlerecords, every worker of the month") << 11;
    }

    void createBehindAGateway_data();
    void createBehindAGateway();

    void lostAnswer()
    {
        QFETCH(int, write);
        using Row = void (TestE2eUnknownOutcome::*)();
        // Indexed directly by `write`, so the order must match the numbers in lostAnswer_data(): 0
        // is the first entry, 9 is deleteAnOrder and 19 addAVirtualMember. Add at the end;
        // inserting in the middle shifts the numbers after it. There is no range check.
        const Row rows[] = { &TestE2eUnknownOutcome::settleChosenWorkerOnTheMonthPage,
            &TestE2eUnknownOutcome::settleFromTheWorkersDetails, &TestE2eUnknownOutcome::cancelASettlement,
            &TestE2eUnknownOutcome::addABonus, &TestE2eUnknownOutcome::addABatchOfBonuses,
            &TestE2eUnknownOutcome::registerABatch, &TestE2eUnknownOutcome::correctARegistration,
            &TestE2eUnknownOutcome::deleteARegistration, &TestE2eUnknownOutcome::addABundle,
            &TestE2eUnknownOutcome::deleteAnOrder, &TestE2eUnknownOutcome::settleOrders,
            &TestE2eUnknownOutcome::settleTheWholeMonth, &TestE2eUnknownOutcome::createAnOrder,
            &TestE2eUnknownOutcome::settleTickedOnTheOlderPage, &TestE2eUnknownOutcome::settleThePeriodOnTheOlderPage,
            &TestE2eUnknownOutcome::removeABundleFromItsDetail, &TestE2eUnknownOutcome::removeTwoTickedBundles,
            &TestE2eUnknownOutcome::addATemplate, &TestE2eUnknownOutcome::registerCutWorkTwice,
            &TestE2eUnknownOutcome::addAVirtualMember };
        (this->*rows[write])();
    }
};

// Settles one ticked worker from the monthly page and expects one new settlement, with the worker
// shown as 已结清 once the page has asked for its totals again.
void TestE2eUnknownOutcome::settleChosenWorkerOnTheMonthPage()
{
    monthSettleForm page;
    QTableWidget *table = showThisMonth(page);
    QTRY_VERIFY(table->rowCount() > 0 && table->item(0, 3) && page.isEnabled());
    QString worker;
    // Searches from the bottom and stops at the first worker still waiting. The name is remembered
    // and not the row number, since the reload may order the table differently.
    for (int r = table->rowCount() - 1; r >= 0 && worker.isEmpty(); --r)
        if (table->item(r, 3) && table->item(r, 3)->text() == QStringLiteral("待结算"))
            worker = table->item(r, 1)->text();
    QVERIFY2(!worker.isEmpty(), "the demo has a worker waiting for a settlement this month");
    // Looks the worker up afresh on each call, giving -1 while the table is being refilled. The
    // checks test for that before they read a cell.
    const auto workerRow = [&] {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 1) && table->item(r, 1)->text() == worker)
                return r;
        return -1;
    };
    const int settlements = count(QStringLiteral("SELECT COUNT(*) FROM settlements"));

    TestHelpers::buttonByText(&page, QStringLiteral("选择结算"))->click();
    // Ticked after 选择结算 has been clicked and before the settle button is looked up: that button
    // carries the number of ticked workers in its text, so finding "(1人)" also proves that exactly
    // one is chosen.
    table->item(workerRow(), 0)->setCheckState(Qt::Checked);
    lose(SettleRequest::path());
    // Noted before the click, so the wait further down needs a query sent after the settlement.
    const int queries = proxy->count(QStringLiteral("/admin/getmonthsalarytotal"));
    UiSeam::setNextAnswer(true);
    TestHelpers::buttonByText(&page, QStringLiteral("结算选中 (1人)"))->click();
    expectUnknownBox(SettleRequest::path());

    // The page asked again and shows the worker settled.
    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getmonthsalarytotal")) > queries && page.isEnabled());
    // A second wait, as the count above rises when the query is sent and the table is filled by
    // its reply.
    QTRY_VERIFY(workerRow() >= 0 && table->item(workerRow(), 3)->text() == QStringLiteral("已结清"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM settlements")), settlements + 1);
}

// Settles all of one worker's registrations of the month from the detail dialog, starting from a
// worker with none settled yet.
void TestE2eUnknownOutcome::settleFromTheWorkersDetails()
{
    const auto workers = waitingWorkers();
    QVERIFY(!workers.isEmpty());
    const QDate today = Clock::today();
    EmployeeDetailDialog details(
        workers.first().first, workers.first().second, day(QDate(today.year(), today.month(), 1)), day(today));
    details.show();
    auto *table = details.findChild<QTableWidget *>("tableWidget");
    QTRY_VERIFY(table->isEnabled() && table->rowCount() > 0 && details.isEnabled());
    const int rows = table->rowCount();
    // Column 18 holds the settlement state. None may be settled beforehand, or the final
    // comparison would not prove that this click settled them.
    QVERIFY(!column(table, 18).contains(QStringLiteral("已结算")));
    const int settlements = count(QStringLiteral("SELECT COUNT(*) FROM settlements"));

    TestHelpers::buttonByText(&details, QStringLiteral("全选/取消"))->click();
    lose(SettleRequest::path());
    UiSeam::setNextAnswer(true);
    TestHelpers::buttonByText(&details, QStringLiteral("结算选中"))->click();
    expectUnknownBox(SettleRequest::path());

    // Expects as many rows as before, each of them settled: with 4 rows the column must read 已结算
    // four times. A missing or extra row fails as well.
    QTRY_COMPARE(column(table, 18), QStringList(QVector<QString>(rows, QStringLiteral("已结算")).toList()));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM settlements")), settlements + 1);
}

// Cancels the first settlement listed. The list needs a second one, because the final wait looks
// for another id in the first row.
void TestE2eUnknownOutcome::cancelASettlement()
{
    SettlementRecord records;
    records.show();
    auto *list = records.findChild<QTableWidget *>("settlementTable");
    QTRY_VERIFY(records.isEnabled() && list->item(0, 4));
    const QString id = list->item(0, 0)->text();
    const int settlements = count(QStringLiteral("SELECT COUNT(*) FROM settlements"));

    lose(QStringLiteral("/admin/unsettlerecords"));
    UiSeam::setNextAnswer(true);
    // Set up before the click so that no signal is missed.
    QSignalSpy cancelled(&records, &SettlementRecord::settlementCancelled);
    // The cancel button is a widget inside column 8 of the row, so it is reached through the cell
    // and not by its text.
    list->cellWidget(0, 8)->findChild<QPushButton *>()->click();
    expectUnknownBox(QStringLiteral("/admin/unsettlerecords"));

    // The list read again no longer holds it, and the opener hears of it.
    QTRY_VERIFY(records.isEnabled() && list->item(0, 0) && list->item(0, 0)->text() != id);
    // The signal must come once even though no answer did, since other windows' figures depend on
    // the settlement that is gone.
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM settlements")), settlements - 1);
}

// Adds one bonus through the dialog and checks that it appears there once and is stored once.
void TestE2eUnknownOutcome::addABonus()
{
    QSqlQuery q(database());
    // Any member of the factory other than the signed-in administrator will do; the test looks at
    // the difference in count and not at the person's earlier bonuses.
    q.prepare(QStringLiteral("SELECT _id, name FROM users WHERE belong_id = ? AND deleted = 0 AND _id <> ? LIMIT 1"));
    q.addBindValue(login.belongId);
    q.addBindValue(login.userId);
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    const QDate today = Clock::today();
    BonusDialog dialog(
        q.value(0).toString(), q.value(1).toString(), day(QDate(today.year(), today.month(), 1)), day(today));
    dialog.show();
    QTRY_VERIFY(dialog.isEnabled() && !dialog.statsLabel->text().isEmpty());
    // Counts the rows that match by reason in column 3 and amount in column 2. The amount is
    // compared by its beginning, so +12.5 and +12.50 both count. The comparison is with the number
    // found before, as an equal bonus might exist already.
    const auto shown = [&] {
        int n = 0;
        for (int r = 0; r < dialog.table->rowCount(); ++r)
            n += dialog.table->item(r, 3) && dialog.table->item(r, 3)->text() == QStringLiteral("全勤奖")
                && dialog.table->item(r, 2)->text().startsWith(QStringLiteral("+12.5"));
        return n;
    };
    const int before = shown();
    const int bonuses = count(QStringLiteral("SELECT COUNT(*) FROM bonuses WHERE deleted = 0"));

    dialog.bonusCheck->setChecked(true);
    dialog.amountEdit->setText(QStringLiteral("12.5"));
    dialog.reasonEdit->setText(QStringLiteral("全勤奖"));
    lose(QStringLiteral("/admin/addbonusrecord"));
    UiSeam::setNextAnswer(true);
    dialog.addButton->click();
    expectUnknownBox(QStringLiteral("/admin/addbonusrecord"));

    QTRY_VERIFY(dialog.isEnabled() && shown() == before + 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM bonuses WHERE deleted = 0")), bonuses + 1);
}

// One request carries the bonuses of two members, so its retries share one id while the database
// gains two rows.
void TestE2eUnknownOutcome::addABatchOfBonuses()
{
    monthSettleForm page;
    QTableWidget *table = showThisMonth(page);
    QTRY_VERIFY(table->rowCount() > 1 && page.isEnabled());
    const int bonuses = count(QStringLiteral("SELECT COUNT(*) FROM bonuses WHERE deleted = 0"));
    const int queries = proxy->count(QStringLiteral("/admin/getmonthsalarytotal"));

    lose(QStringLiteral("/admin/addbonusbatch"));
    bool sent = false;
    // Runs inside the click on 批量奖扣 below, which does not return until the dialog has closed. That
    // is why it may use this function's variables by reference.
    onNextModal<BatchBonusDialog>([&](BatchBonusDialog *d) {
        d->table->item(0, 0)->setCheckState(Qt::Checked);
        d->table->item(1, 0)->setCheckState(Qt::Checked);
        d->bonusCheck->setChecked(true);
        d->amountEdit->setText(QStringLiteral("8"));
        d->reasonEdit->setText(QStringLiteral("加班补贴"));
        // Queued here, after the fields are filled and right before the click that asks for
        // confirmation.
        UiSeam::setNextAnswer(true);
        d->addButton->click();
        sent = true;
        // Closed once its outcome is known, as the user would after the box.
        auto *closer = new QTimer(d);
        // Closes the dialog once the box has been recorded and the dialog is enabled again, that
        // is, done with its request. Without it the click that opened the dialog would not return.
        // The timer belongs to the dialog and ends with it.
        connect(closer, &QTimer::timeout, d, [d] {
            if (d->isEnabled() && !UiSeam::boxesOfKind("information").isEmpty())
                d->closeButton->click();
        });
        closer->start(20);
    });
    TestHelpers::buttonByText(&page, QStringLiteral("批量奖扣"))->click();
    // Shows that the dialog did come up; otherwise the checks below would fail with a less telling
    // message.
    QVERIFY(sent);
    expectUnknownBox(QStringLiteral("/admin/addbonusbatch"));

    // The page read its totals again while the dialog stood open.
    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getmonthsalarytotal")) > queries && page.isEnabled());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM bonuses WHERE deleted = 0")), bonuses + 2);
}

// Differs from the other rows in its outcome: the dialog checks with the service and finds the
// batch, so the box must say it is saved. expectUnknownBox() does not fit here, and the attempts
// are checked separately.
void TestE2eUnknownOutcome::registerABatch()
{
    const QStringList order = openOrder(false);
    QVERIFY(!order.isEmpty());
    progressForm form(order.at(0), order.at(1), order.at(2));
    form.show();
    QTRY_VERIFY(form.isEnabled() && proxy->count(QStringLiteral("/admin/getzgylistpaged")) > 0);
    const int registrations
        = count(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE mainid = ? AND deleted = 0"), { order.at(0) });
    const int loads = proxy->count(QStringLiteral("/admin/getzgylistpaged"));

    lose(QStringLiteral("/admin/addzgy"));
    bool sent = false;
    onNextModal<BatchRegisterDialog>([&](BatchRegisterDialog *d) {
        auto *bundles = d->findChild<QListWidget *>("bundleList");
        auto *processes = d->findChild<QListWidget *>("processList");
        auto *staff = d->findChild<QComboBox *>("staffCombo");
        auto *poll = new QTimer(d);
        // Works in two stages on one timer. Until `sent` is set it waits for the three lists to
        // load and then submits; afterwards it waits for the box and closes the dialog if it is
        // still open, so that the call which opened it can return.
        connect(poll, &QTimer::timeout, d, [=, &sent] {
            if (!sent) {
                // The staff box needs more than one entry because the entry at 1 is chosen below;
                // the two lists need one each.
                if (!(bundles->count() > 0 && processes->count() > 0 && staff->count() > 1 && d->isEnabled()))
                    return;
                staff->setCurrentIndex(1);
                // One process and one bundle are ticked, which makes one registration: this is the
                // "共 1 条记录" in the expected text and the +1 in the final count.
                processes->item(processes->count() - 1)->setCheckState(Qt::Checked);
                bundles->item(bundles->count() - 1)->setCheckState(Qt::Checked);
                UiSeam::setNextAnswer(true);
                // Set before the click, so a tick that arrives while the click is still being
                // handled goes to the second stage and does not submit again.
                sent = true;
                d->findChild<QPushButton *>("submitBtn")->click();
                return;
            }
            if (d->isVisible() && d->isEnabled() && !UiSeam::boxesOfKind("information").isEmpty())
                d->reject();
        });
        poll->start(20);
    });
    // Blocks until the dialog is closed by the timer set up above.
    form.onBatchRegisterClicked();
    QVERIFY(sent);
    // The dialog looked for the batch on the service: found, it is said
    // done, not unknown.
    QTRY_VERIFY(!UiSeam::boxesOfKind("information").isEmpty());
    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind("information");
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("提交成功"));
    QCOMPARE(boxes.first().text, QStringLiteral("未收到服务器的确认，已向服务器核实：批量登记已保存，共 1 条记录。"));
    QVERIFY(proxy->droppedRequests().contains(QStringLiteral("POST /admin/addzgy")));
    const QList<TestServer::Request> attempts = proxy->requests(QStringLiteral("/admin/addzgy"));
    QVERIFY(attempts.size() >= 2);
    for (const TestServer::Request &r : attempts)
        QCOMPARE(r.header("X-Request-Id"), attempts.first().header("X-Request-Id"));

    // The order's own list must be read again behind the dialog, or the new registration would be
    // missing from it.
    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getzgylistpaged")) > loads && form.isEnabled());
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE mainid = ? AND deleted = 0"), { order.at(0) }),
        registrations + 1);
}

// Lowers a registration's quantity by one, for example from 10 to 9, and loses the answer. The
// dialog must then show and the database hold the lower number.
void TestE2eUnknownOutcome::correctARegistration()
{
    const QPair<QString, int> registration = standin->correctableRegistration(login.belongId, 1);
    const QString id = registration.first;
    const int num = registration.second;
    QVERIFY(!id.isEmpty());

    editRegist dialog(id);
    dialog.show();
    auto *numEdit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_num"));
    auto *reasonEdit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_des"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("pushButton_ok"));
    QVERIFY(numEdit && reasonEdit && ok);
    // The field holding the stored quantity is the sign that the registration has been loaded;
    // text entered earlier could be overwritten by the reply.
    QTRY_VERIFY(dialog.isEnabled() && numEdit->text() == QString::number(num));
    const int loads = proxy->count(QStringLiteral("/admin/getzgyone"));
    numEdit->setText(QString::number(num - 1));
    reasonEdit->setText(QStringLiteral("少记一件"));
    lose(QStringLiteral("/admin/updatezgy"));
    ok->click();
    expectUnknownBox(QStringLiteral("/admin/updatezgy"));

    // The dialog read the registration again: what it shows is stored.
    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getzgyone")) > loads && dialog.isEnabled());
    QCOMPARE(numEdit->text(), QString::number(num - 1));
    QCOMPARE(value(QStringLiteral("SELECT num FROM registrations WHERE _id = ?"), { id }).toInt(), num - 1);
    // An unknown outcome must not close the dialog as accepted, since its opener would take that
    // for a confirmed save.
    QVERIFY(dialog.result() != QDialog::Accepted);
}

// Deletes one registration without ticking any: the page falls back on the current row, which the
// test sets.
void TestE2eUnknownOutcome::deleteARegistration()
{
    allZgyForm page;
    page.show();
    page.switchUpdate();
    QTableWidget *t = page.ui->tableWidget;
    QTRY_VERIFY(page.showingRows() && page.isEnabled());
    int row = -1;
    for (int r = 0; r < t->rowCount() && row < 0; ++r) {
        if (t->item(r, 18)->text() != QStringLiteral("未结算"))
            continue;
        // The four flags are added up, so the sum is 0 just when none is set. This asks for more
        // than deletable(), as an order that is completed or closed to registration is passed over
        // too.
        const int locks = count(QStringLiteral("SELECT o.lockorder + o.lockregister + o.stopregister + o.completed"
                                               " FROM registrations r JOIN orders o ON o._id = r.mainid"
                                               " WHERE r._id = ?"),
            { page.registrationId(r) });
        if (locks == 0)
            row = r;
    }
    QVERIFY(row >= 0);
    const QString id = page.registrationId(row);
    t->setCurrentCell(row, 2);
    lose(QStringLiteral("/admin/removezgy"));
    UiSeam::setNextAnswer(true);
    page.on_pushButton_delete_clicked();
    expectUnknownBox(QStringLiteral("/admin/removezgy"));

    const auto shown = [&] {
        for (int r = 0; r < t->rowCount(); ++r)
            if (page.registrationId(r) == id)
                return true;
        return false;
    };
    // showingRows() belongs in the condition: an emptied table would not show the registration
    // either, without proving that the list had been read again.
    QTRY_VERIFY(page.isEnabled() && page.showingRows() && !shown());
    QCOMPARE(count(QStringLiteral("SELECT deleted FROM registrations WHERE _id = ?"), { id }), 1);
}

// Adds a bundle of 5 pieces through the add dialog, leaving the bundle number the dialog proposes.
void TestE2eUnknownOutcome::addABundle()
{
    const QStringList order = openOrder(false);
    QVERIFY(!order.isEmpty());
    cutForm form(order.at(0), order.at(1), order.at(2), QString(), QString());
    form.show();
    // The new bundle's number comes from the figures' reply: wait for it as
    // well as for the list, however late a busy machine brings it.
    QTRY_VERIFY(form.isEnabled() && proxy->count(QStringLiteral("/admin/getcuttinglist")) > 0
        && form.statistics().isMaxBundleKnown());
    const int bundles
        = count(QStringLiteral("SELECT COUNT(*) FROM bundles WHERE mainid = ? AND deleted = 0"), { order.at(0) });
    const int loads = proxy->count(QStringLiteral("/admin/getcuttinglist"));

    lose(QStringLiteral("/admin/addcutting"));
    QString bundle;
    onNextModal<addCutDialog>([&](addCutDialog *dialog) {
        // Read before confirming, while the dialog exists. A number that is not empty shows later
        // that the dialog came up with a proposal.
        bundle = dialog->ui.lineEdit_bundle->text();
        dialog->ui.lineEdit_num->setText(QStringLiteral("5"));
        dialog->ui.pushButton_ok->click();
    });
    form.on_pushButton_add_clicked();
    QVERIFY(!bundle.isEmpty());
    expectUnknownBox(QStringLiteral("/admin/addcutting"));

    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getcuttinglist")) > loads && form.isEnabled());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM bundles WHERE mainid = ? AND deleted = 0"), { order.at(0) }),
        bundles + 1);
}

// Deletes the first unlocked order of the list and checks the list, the total in its footer and
// the stored row.
void TestE2eUnknownOutcome::deleteAnOrder()
{
    allOrderForm orders;
    orders.resize(1400, 800);
    orders.show();
    orders.switchUpdate();
    QTableWidget *t = orders.ui->tableWidget;
    const QString footer = QStringLiteral("全部%1条记录");
    // More than one order is required, so that the list still has rows after the deletion.
    QTRY_VERIFY(orders.isEnabled() && t->rowCount() > 1 && t->item(0, 2));
    int row = -1;
    for (int r = 0; r < t->rowCount() && row < 0; ++r) {
        const QString id = t->item(r, 2)->data(Qt::UserRole).toString();
        if (count(QStringLiteral("SELECT lockorder FROM orders WHERE _id = ?"), { id }) == 0)
            row = r;
    }
    QVERIFY(row >= 0);
    const QString id = t->item(row, 2)->data(Qt::UserRole).toString();
    const int all
        = count(QStringLiteral("SELECT COUNT(*) FROM orders WHERE belong_id = ? AND deleted = 0"), { login.belongId });
    // Page and database must agree at the start, because the end is checked against all - 1: with
    // 24 orders the footer goes from 全部24条记录 to 全部23条记录. The words around the number keep 24 from
    // matching inside 124.
    QVERIFY(orders.ui->label_msg->text().contains(footer.arg(all)));

    t->setCurrentCell(row, 0);
    lose(QStringLiteral("/admin/removeorder"));
    // Two answers are queued because deleting an order asks twice; with one, the second question
    // would have no answer prepared.
    UiSeam::setNextAnswer(true);
    UiSeam::setNextAnswer(true);
    orders.tableDelRow();
    expectUnknownBox(QStringLiteral("/admin/removeorder"));

    const auto shown = [&] {
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, 2) && t->item(r, 2)->data(Qt::UserRole).toString() == id)
                return true;
        return false;
    };
    QTRY_VERIFY(orders.isEnabled() && !shown() && orders.ui->label_msg->text().contains(footer.arg(all - 1)));
    QCOMPARE(count(QStringLiteral("SELECT deleted FROM orders WHERE _id = ?"), { id }), 1);
}

// Settles the orders the form has ticked on opening. They share one settlement, so the count rises
// by one however many orders are chosen.
void TestE2eUnknownOutcome::settleOrders()
{
    OrderSettlementForm form;
    form.show();
    auto *table = form.findChild<QTableWidget *>("tableWidget");
    QTRY_VERIFY(form.isEnabled() && table->rowCount() > 0);
    // The test ticks nothing itself and relies on the form's own selection, which must therefore
    // not be empty.
    QVERIFY(!form.checkedOrderIds().isEmpty());
    const int settlements = count(QStringLiteral("SELECT COUNT(*) FROM settlements"));
    const int loads = proxy->count(QStringLiteral("/admin/getorderforsettle"));

    form.findChild<QLineEdit *>("lineEdit_desc")->setText(QStringLiteral("按单结算"));
    lose(SettleRequest::path());
    UiSeam::setNextAnswer(true);
    TestHelpers::buttonByText(&form, QStringLiteral("结算选中订单"))->click();
    expectUnknownBox(SettleRequest::path());

    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getorderforsettle")) > loads && form.isEnabled());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM settlements")), settlements + 1);
    // Booked once: a second settlement of the same orders has nothing left.
    proxy->forwardTo(standin->port());
    // The records still hold the box of the lost write. They are cleared so that the wait for
    // exactly one box below means the second attempt's.
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    TestHelpers::buttonByText(&form, QStringLiteral("结算选中订单"))->click();
    QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);
    // This time the service's answer gets through and is an error, as the orders have nothing left
    // to settle. The number of settlements must stay where the first attempt put it.
    QCOMPARE(UiSeam::boxesOfKind("information").first().title, QStringLiteral("错误"));
    QTRY_VERIFY(form.isEnabled());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM settlements")), settlements + 1);
}

// Settles everybody still waiting in the month, which makes one settlement for all of them. It
// needs at least one waiting worker, so rows before it must not use them all up.
void TestE2eUnknownOutcome::settleTheWholeMonth()
{
    monthSettleForm page;
    QTableWidget *table = showThisMonth(page);
    QTRY_VERIFY(table->rowCount() > 0 && table->item(0, 3) && page.isEnabled());
    QVERIFY(column(table, 3).contains(QStringLiteral("待结算")));
    const int settlements = count(QStringLiteral("SELECT COUNT(*) FROM settlements"));
    const int queries = proxy->count(QStringLiteral("/admin/getmonthsalarytotal"));

    lose(SettleRequest::path());
    UiSeam::setNextAnswer(true);
    TestHelpers::buttonByText(&page, QStringLiteral("全部结算"))->click();
    expectUnknownBox(SettleRequest::path());

    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getmonthsalarytotal")) > queries && page.isEnabled());
    QTRY_VERIFY(!column(table, 3).contains(QStringLiteral("待结算")));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM settlements")), settlements + 1);
}

// A whole form (customer, colour x size quantities, priced processes in
// each category, a picture) whose create's answer is lost after the service
// stored it: the service gives the order back in its own forms (numbers,
// prices, the table), and the check must still read it as this form's. It
// says so in one box, then sets the picture as after a success.
void TestE2eUnknownOutcome::createAnOrder()
{
    // Used by this test alone, so the order can be counted by style and the count must be 0 before
    // the form is sent.
    const QString style = QStringLiteral("答复丢失款");
    const auto stored = [&] {
        return count(QStringLiteral("SELECT COUNT(*) FROM orders WHERE belong_id = ? AND style = ? AND deleted = 0"),
            { login.belongId, style });
    };
    QCOMPARE(stored(), 0);

    SetInidate(QStringLiteral("CONFIG/SHOW_NO_PIC_TIP"), "false");
    SetInidate(QStringLiteral("newOrderForm/stepGuide"), "false");
    SetInidate(QStringLiteral("OBJECTSTORE/HOST"), QString()); // the service's own store
    SetInidate(QStringLiteral("OBJECTSTORE/SECRETID"), QString::fromLatin1(kStoreKeyId));
    SetInidate(QStringLiteral("OBJECTSTORE/SECRETKEY"), QString::fromLatin1(kStoreSecret));
    // The process dialog is another feature's window: the program's opener.
    TestOpener::installApp();
    // A shared_ptr runs its deleter even for a null pointer, so the opener is removed on each way
    // out of the function, a failed check included. It is declared before the form and so outlives
    // it.
    const std::shared_ptr<void> noOpenerAfter(nullptr, [](void *) { TestOpener::uninstall(); });
    newOrderForm form(QString(), QStringLiteral("new"));
    form.resize(1300, 800);
    form.show();
    // Shortens the lookup by object name. The result is used unchecked, so a renamed field shows
    // up as a crash here.
    const auto edit = [&](const char *name) { return form.findChild<QLineEdit *>(QLatin1String(name)); };
    auto *number = edit("line_orderid");
    QTRY_VERIFY(form.isEnabled());
    // A number of its own: the clock proposes the same one within a second.
    number->setText(QStringLiteral("8000000001"));
    const QString used = number->text();
    edit("lineEdit_style")->setText(style);
    // The blanks around the customer's name are intended: the check after the lost answer has to
    // recognise the order although the name was not typed neatly.
    edit("lineEdit_customer")->setText(QStringLiteral(" 丢失客户 "));
    edit("lineEdit_customerStyle")->setText(QStringLiteral("KS-77"));
    edit("lineEdit_classid")->setText(QStringLiteral("秋装"));
    form.findChild<QTextEdit *>(QStringLiteral("textEdit_orderdesc"))->setPlainText(QStringLiteral("面料先到"));
    newOrderForm::setDeadlineFromText(form.findChild<QDateEdit *>(QStringLiteral("dateEdit_deadline")),
        Clock::today().addDays(30).toString(QStringLiteral("yyyy-MM-dd")));

    // Two colours by three sizes.
    onNextModal<orderDetailDialog>([](orderDetailDialog *d) {
        QuantityGrid *grid = d->grid();
        const QStringList sizes { "S", "M", "L" };
        const QStringList colours { QStringLiteral("白"), QStringLiteral("黑") };
        // Sizes and colours go in before the grid's last column and row, in the order given, so
        // the rows and columns counted from 0 below are the new ones.
        for (const QString &size : sizes)
            grid->insertColumnBeforeLast(size);
        for (const QString &colour : colours)
            grid->insertRowBeforeLast(colour);
        // Fills 10, 11, 12 for the first colour and 20, 21, 22 for the second. Their sum, 33 + 63
        // = 96, is the total the form must show afterwards.
        for (int r = 0; r < colours.size(); ++r)
            for (int c = 0; c < sizes.size(); ++c)
                grid->setCellText(r, c, QString::number(10 * (r + 1) + c));
        d->findChild<QPushButton *>(QStringLiteral("pushButton_save"))->click();
    });
    form.on_pushButton_setDetail_clicked();
    QCOMPARE(edit("lineEdit_ordernum")->text(), QStringLiteral("96"));

    // Priced processes in each category; prices whose binary value is no
    // decimal one.
    struct Step
    {
        void (newOrderForm::*add)();
        const char *table;
        QString name;
        QString price;
    };
    // The second and third step go into the same category, which is why its table is checked for 2
    // rows after the loop.
    const QList<Step> steps { { &newOrderForm::on_pushButton_bcpgy_add_clicked, "tableWidget_bcpgy",
                                  QStringLiteral("裁片"), QStringLiteral("0.1") },
        { &newOrderForm::on_pushButton_cpgf_add_clicked, "tableWidget_cpgf", QStringLiteral("平车"),
            QStringLiteral("0.35") },
        { &newOrderForm::on_pushButton_cpgf_add_clicked, "tableWidget_cpgf", QStringLiteral("锁边"),
            QStringLiteral("1.1") },
        { &newOrderForm::on_pushButton_cpgy_add_clicked, "tableWidget_cpgy", QStringLiteral("钉扣"),
            QStringLiteral("2") } };
    for (const Step &step : steps) {
        // Armed anew for each step because a waiting handler serves one dialog. The step is copied
        // into it, so it does not depend on the loop variable.
        onNextModal<gyDialog>([step](gyDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("lineEdit_name"))->setText(step.name);
            d->findChild<QLineEdit *>(QStringLiteral("lineEdit_price"))->setText(step.price);
            TestHelpers::buttonByText(d, QStringLiteral("确定"))->click();
        });
        (form.*step.add)();
    }
    QCOMPARE(form.findChild<QTableWidget *>(QStringLiteral("tableWidget_cpgf"))->rowCount(), 2);

    // The style picture.
    QTemporaryDir files;
    // The directory is removed when `files` goes out of scope at the end of the function. The file
    // has to last until then, because the form keeps the picture pending and uploads it after the
    // order is stored.
    const QString picture = files.filePath(QStringLiteral("style.png"));
    QImage image(400, 480, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QVERIFY(image.save(picture, "PNG"));
    // Answers the file dialog in advance; it must be set before the click handler that asks for a
    // file.
    UiSeam::setNextFileName(picture);
    form.on_pushButton_addPic_clicked();
    QVERIFY(form.hasPendingPicture());

    lose(QStringLiteral("/admin/basicinfo"));
    form.findChild<QPushButton *>(QStringLiteral("pushButton_comfirm"))->click();
    // Submitting ends after the retries, the check by order number and the picture, so the results
    // can be read directly from here on without further waits.
    QTRY_VERIFY(!form.isSubmitting());
    expectLostUnderOneId(QStringLiteral("/admin/basicinfo"));

    // The form found the order by its number and went on as after a
    // success: one box that says it was found created, recent list, the
    // picture set, a fresh number for the next order.
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("label_msg"))->text(), QStringLiteral("操作完成"));
    // Boxes of all kinds are counted and not just the information ones, so an extra warning or
    // error would fail the test. Their texts are collected for the failure message.
    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxes();
    QStringList said;
    for (const UiSeam::BoxRecord &b : boxes)
        said << b.title + QLatin1Char('/') + b.text;
    QVERIFY2(boxes.size() == 1, qPrintable(said.join(QLatin1Char('|'))));
    QCOMPARE(boxes.first().title, style + QStringLiteral(" 添加成功"));
    QVERIFY2(boxes.first().informative.contains(QStringLiteral("核对后确认订单已创建")),
        qPrintable(boxes.first().informative));
    QCOMPARE(stored(), 1);
    const QString id = value(QStringLiteral("SELECT _id FROM orders WHERE belong_id = ? AND id = ? AND style = ?"),
        { login.belongId, used, style })
                           .toString();
    QVERIFY(!id.isEmpty());
    // The new order has to stand first in the recent list, not merely be somewhere in it.
    QVERIFY(GetStockNumList().startsWith(id));
    QVERIFY(!value(QStringLiteral("SELECT logo FROM orders WHERE _id = ?"), { id }).toString().isEmpty());
    QVERIFY(!form.hasPendingPicture());
    // The old number belongs to the stored order now, so the form must propose another and empty
    // its fields; otherwise a further click could send the same order again.
    QVERIFY(number->text() != used);
    QCOMPARE(edit("lineEdit_style")->text(), QString());
    QVERIFY(form.isEnabled());
}

// A create that a gateway answered without passing it on (502), so the
// service never saw it; or whose check could not be read.
void TestE2eUnknownOutcome::createBehindAGateway_data()
{
    // False: the create itself is answered with a 502 and does not reach the service. True: the
    // create is stored and its answer lost, and the search by which the form checks fails with a
    // 500.
    QTest::addColumn<bool>("checkFails");
    QTest::newRow("not created: sent again under its id") << false;
    QTest::newRow("the check fails: a fresh number") << true;
}

void TestE2eUnknownOutcome::createBehindAGateway()
{
    // Sends the form twice: once with the trouble in place, once with it removed. What differs
    // between the rows is whether the second sending keeps the order number and the request id.
    QFETCH(bool, checkFails);
    const QString style = checkFails ? QStringLiteral("网关未确认款") : QStringLiteral("网关拒收款");
    const auto stored = [&](const QString &number) {
        return count(QStringLiteral("SELECT COUNT(*) FROM orders WHERE belong_id = ? AND style = ? AND id = ?"),
            { login.belongId, style, number });
    };
    SetInidate(QStringLiteral("CONFIG/SHOW_NO_PIC_TIP"), "false");
    SetInidate(QStringLiteral("newOrderForm/stepGuide"), "false");
    newOrderForm form(QString(), QStringLiteral("new"));
    form.show();
    auto *number = form.findChild<QLineEdit *>(QStringLiteral("line_orderid"));
    auto *label = form.findChild<QLabel *>(QStringLiteral("label_msg"));
    auto *confirm = form.findChild<QPushButton *>(QStringLiteral("pushButton_comfirm"));
    QTRY_VERIFY(form.isEnabled());
    // Each row has a number and a style of its own, since both run against the same service and
    // the first row's order remains.
    number->setText(checkFails ? QStringLiteral("8000000020") : QStringLiteral("8000000010"));
    const QString used = number->text();
    form.findChild<QLineEdit *>(QStringLiteral("lineEdit_style"))->setText(style);
    if (checkFails) {
        lose(QStringLiteral("/admin/basicinfo"));
        proxy->script("POST", "/admin/searchorder", { TestServer::Reply::error(500) });
    } else {
        proxy->script("POST", "/admin/basicinfo", { TestServer::Reply::raw("<html>502 Bad Gateway</html>", 502) });
    }
    confirm->click();
    QTRY_VERIFY(!form.isSubmitting());
    // Both scripts are taken off and forwarding is restored in either row, so that the second
    // click reaches the service normally. This waits until submitting has ended, or a late retry
    // would slip through.
    proxy->script("POST", "/admin/basicinfo", {});
    proxy->script("POST", "/admin/searchorder", {});
    proxy->forwardTo(standin->port());
    // One box, after the check: not created, or the unknown outcome's own
    // when the check could not tell.
    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind("information");
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, checkFails ? kUnknownTitle : QStringLiteral("订单未创建"));
    QVERIFY(proxy->count(QStringLiteral("/admin/searchorder")) >= 1);
    // In the row where the check fails the order is stored although the client cannot know it; in
    // the other the service has nothing.
    QCOMPARE(stored(used), checkFails ? 1 : 0);
    // The first attempt's id, kept for comparison with the last request's after the second click.
    const QString lostId = proxy->requests(QStringLiteral("/admin/basicinfo")).first().header("X-Request-Id");

    if (checkFails) {
        QCOMPARE(label->text(), QStringLiteral("未能确认订单是否已创建"));
        // The old number may be taken by a stored order, so the form has to move on to a new one.
        // Where the check found nothing, the same number is kept.
        QVERIFY(number->text() != used);
    } else {
        QCOMPARE(label->text(), QStringLiteral("订单未创建，请再次提交"));
        QCOMPARE(number->text(), used);
    }
    // Sent again: the service books the order once, under the number shown.
    const QString shown = number->text();
    confirm->click();
    QTRY_VERIFY(!form.isSubmitting());
    QCOMPARE(label->text(), QStringLiteral("操作完成"));
    QCOMPARE(stored(shown), 1);
    const QString againId = proxy->requests(QStringLiteral("/admin/basicinfo")).last().header("X-Request-Id");
    // A create known not to have happened goes out again under its old id; after a check that
    // failed, the second click counts as a new request with a new id.
    QCOMPARE(againId == lostId, !checkFails);
}

// Settles all of one worker's ticked registrations on the older page. The ids are noted first, so
// the database can be asked about exactly those afterwards.
void TestE2eUnknownOutcome::settleTickedOnTheOlderPage()
{
    const QString worker = workerWaitingThisMonth();
    QVERIFY(!worker.isEmpty());
    allWageForm page;
    page.resize(1400, 800);
    page.show();
    chooseWorker(page, worker);
    QVERIFY(olderPageStates(page).contains(QStringLiteral("未结算")));
    const int settlements = count(QStringLiteral("SELECT COUNT(*) FROM settlements"));
    const int loads = proxy->count(QStringLiteral("/admin/getuserzgybydate"));

    page.tableSelectAll();
    const QStringList ticked = page.checkedRecordIds();
    QVERIFY(!ticked.isEmpty());
    lose(SettleRequest::path());
    UiSeam::setNextAnswer(true);
    TestHelpers::buttonByText(&page, QStringLiteral("结算选中"))->click();
    expectUnknownBox(SettleRequest::path());

    // The list must not be empty and must show nothing unsettled, for the same worker: an empty or
    // switched page would also lack 未结算.
    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getuserzgybydate")) > loads && page.isEnabled()
        && page.currentUserId() == worker && !olderPageStates(page).isEmpty()
        && !olderPageStates(page).contains(QStringLiteral("未结算")));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM settlements")), settlements + 1);
    for (const QString &id : ticked)
        QCOMPARE(count(QStringLiteral("SELECT settled FROM registrations WHERE _id = ?"), { id }), 1);
}

void TestE2eUnknownOutcome::settleThePeriodOnTheOlderPage()
{
    // Today only, so the rest of the month still waits for the monthly page.
    const QDate today = Clock::today();
    // Seconds at local midnight, the lower bound for today's registrations and, at the end of the
    // test, the upper bound for the earlier ones.
    const qint64 midnight = QDateTime(today, QTime(0, 0)).toSecsSinceEpoch();
    const QString worker = value(QStringLiteral("SELECT userid FROM registrations WHERE belong_id = ? AND deleted = 0"
                                                " AND settled = 0 AND created_at >= ? LIMIT 1"),
        { login.belongId, midnight })
                               .toString();
    QVERIFY2(!worker.isEmpty(), "the demo has registrations of today waiting");
    allWageForm page;
    page.resize(1400, 800);
    page.show();
    // Waits for the staff list of the opening period first, so that its late reply is not taken
    // for that of the new dates.
    QTRY_VERIFY(page.isEnabled() && proxy->count(QStringLiteral("/admin/getuserwagelist")) > 0);
    page.findChild<QDateEdit *>(QStringLiteral("dateEdit_start"))->setDate(today);
    page.findChild<QDateEdit *>(QStringLiteral("dateEdit_end"))->setDate(today);
    // The staff list is read again for today alone before a worker is chosen from it;
    // chooseWorker() would otherwise search the list of the old period.
    page.on_pushButton_refreshUser_clicked();
    chooseWorker(page, worker);
    QVERIFY(olderPageStates(page).contains(QStringLiteral("未结算")));
    // The ids on the page before settling: each of them must be settled in the database at the
    // end.
    QStringList shownBefore;
    for (int r = 0; r < page.pageModel()->recordCount(); ++r)
        shownBefore << page.pageModel()->recordId(r);
    const int settlements = count(QStringLiteral("SELECT COUNT(*) FROM settlements"));
    // This settlement covers a period and not ticked rows, so the staff list with its wage sums
    // has to be read again; the wait below counts that request.
    const int staffLoads = proxy->count(QStringLiteral("/admin/getuserwagelist"));

    lose(SettleRequest::path());
    UiSeam::setNextAnswer(true);
    TestHelpers::buttonByText(&page, QStringLiteral("结算月工资"))->click();
    expectUnknownBox(SettleRequest::path());

    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getuserwagelist")) > staffLoads && page.isEnabled()
        && page.currentUserId() == worker && !olderPageStates(page).isEmpty()
        && !olderPageStates(page).contains(QStringLiteral("未结算")));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM settlements")), settlements + 1);
    for (const QString &id : shownBefore)
        QCOMPARE(count(QStringLiteral("SELECT settled FROM registrations WHERE _id = ?"), { id }), 1);
    // The days before today still wait.
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE belong_id = ? AND deleted = 0"
                                 " AND settled = 0 AND created_at >= ? AND created_at < ?"),
                { login.belongId, monthStart(), midnight })
        > 0);
}

void TestE2eUnknownOutcome::removeABundleFromItsDetail()
{
    std::unique_ptr<cutForm> form = openCutForm();
    QVERIFY(form && form->ui->tableWidget->rowCount() >= 2);
    QTableWidget *t = form->ui->tableWidget;
    const QString id = bundleId(*form, 0);
    // Built from the row's cells with the keys the detail reads: the id, the bundle number and the
    // quantity.
    const QJsonObject record { { "_id", id }, { "bundle", t->item(0, cutForm::COL_BUNDLE)->text() },
        { "num", t->item(0, cutForm::COL_NUM)->text() } };
    const int loads = proxy->count(QStringLiteral("/admin/getcuttinglist"));

    lose(QStringLiteral("/admin/removecutting"));
    bool leftOpen = false;
    // Two dialogs, one inside the other. The handler for the inner one is armed first, because the
    // click on the remove button opens it and waits there until a choice is made.
    onNextDialog(QStringLiteral("bundleDetailDialog"), [&](QDialog *detail) {
        onNextDialog(QStringLiteral("deleteChoiceDialog"),
            [](QDialog *d) { TestHelpers::buttonByText(d, QStringLiteral("只删除扎"))->click(); });
        detail->findChild<QPushButton *>(QStringLiteral("pushButton_detailRemove"))->click();
        // The detail shows the bundle as it was: it must not stay over the
        // reloaded list (closed here only so that a fault ends the test).
        auto *watch = new QTimer(detail);
        watch->setInterval(20);
        // Its own state once the removal has its outcome: the form's reload
        // may well be in flight then, which says nothing of the detail.
        QObject::connect(watch, &QTimer::timeout, detail, [&leftOpen, detail] {
            if (!UiSeam::boxesOfKind("information").isEmpty() && detail->isVisible()) {
                leftOpen = true;
                detail->reject();
            }
        });
        watch->start();
    });
    // Returns when the detail has closed, either by itself, as it should, or through the watch
    // above, which then leaves `leftOpen` set.
    form->showBundleDetail(record);
    QVERIFY(!leftOpen);
    expectUnknownBox(QStringLiteral("/admin/removecutting"));

    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getcuttinglist")) > loads && form->isEnabled()
        && TestHelpers::nothingInFlight());
    QVERIFY(!shownBundleIds(*form).contains(id));
    QCOMPARE(count(QStringLiteral("SELECT deleted FROM bundles WHERE _id = ?"), { id }), 1);
}

// A run of one request per bundle says each lost answer on its bundle's
// line, the shared line once, and reloads once at its end.
void TestE2eUnknownOutcome::removeTwoTickedBundles()
{
    std::unique_ptr<cutForm> form = openCutForm();
    QVERIFY(form && form->ui->tableWidget->rowCount() >= 2);
    QTableWidget *t = form->ui->tableWidget;
    QStringList ids, expected;
    // The expected lines are made before the removal, while the rows are still there: bundle 3
    // with 20 pieces gives "× 第3扎 共20件 删除结果未知".
    for (int r = 0; r < 2; ++r) {
        t->item(r, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);
        ids << bundleId(*form, r);
        expected << QStringLiteral("× 第%1扎 共%2件 删除结果未知")
                        .arg(t->item(r, cutForm::COL_BUNDLE)->text(), t->item(r, cutForm::COL_NUM)->text());
    }
    const int loads = proxy->count(QStringLiteral("/admin/getcuttinglist"));

    lose(QStringLiteral("/admin/removecutting"));
    // Both handlers are armed before the click, as the choice and the result dialog come up in the
    // course of the one call. Their names keep each to its own dialog.
    onNextDialog(QStringLiteral("deleteChoiceDialog"),
        [](QDialog *d) { TestHelpers::buttonByText(d, QStringLiteral("只删除扎"))->click(); });
    int results = 0;
    QString summary, lines, note;
    onNextDialog(QStringLiteral("batchResultDialog"), [&](QDialog *d) {
        ++results;
        summary = d->findChild<QLabel *>(QStringLiteral("label_summary"))->text();
        lines = d->findChild<QPlainTextEdit *>()->toPlainText();
        // The label is looked up with a test for null; if the dialog has none, `note` stays empty
        // and the comparison below fails instead of the test crashing.
        if (auto *label = d->findChild<QLabel *>(QStringLiteral("label_unknown")))
            note = label->text();
        d->accept();
    });
    form->on_pushButton_cancel_clicked();
    QTRY_VERIFY(results == 1 && form->isEnabled() && TestHelpers::nothingInFlight());

    QCOMPARE(summary, QStringLiteral("成功 0 扎，失败 0 扎，结果未知 2 扎"));
    QCOMPARE(lines, expected.join(QLatin1Char('\n')));
    QCOMPARE(note, Service::unknownOutcomeLine());
    QVERIFY(UiSeam::boxesOfKind("information").isEmpty()); // no box per bundle
    QCOMPARE(proxy->count(QStringLiteral("/admin/getcuttinglist")), loads + 1);
    // Each bundle under one request id of its own, removed once.
    QStringList sentIds;
    QSet<QString> requestIds;
    for (const TestServer::Request &r : proxy->requests(QStringLiteral("/admin/removecutting"))) {
        if (!sentIds.contains(r.json().value("_id").toString()))
            sentIds << r.json().value("_id").toString();
        requestIds.insert(r.header("X-Request-Id"));
    }
    // Compared unsorted: the run takes the bundles in the order of their rows, and the retries of
    // one add no further entry.
    QCOMPARE(sentIds, ids);
    // Two ids over all the attempts, one per bundle. A shared id would let the service take the
    // second bundle for a repeat of the first, and an id per attempt would defeat the protection
    // against acting twice.
    QCOMPARE(requestIds.size(), 2);
    for (const QString &id : qAsConst(ids)) {
        QCOMPARE(count(QStringLiteral("SELECT deleted FROM bundles WHERE _id = ?"), { id }), 1);
        QVERIFY(!shownBundleIds(*form).contains(id));
    }
}

// The editor asks the service whether its template is there: stored, it
// closes as saved, and the list reads the service's templates again and
// shows the one the service stored.
void TestE2eUnknownOutcome::addATemplate()
{
    // A complete process record with just the name and price changed, so that the list dialog has
    // something to make a template of.
    QJsonObject process = ProcessTemplateEditDialog::defaultProcess();
    process.insert("zgyname", QStringLiteral("上领"));
    process.insert("price", QStringLiteral("1.5"));
    ProcessTemplateListDialog list(QJsonArray { process });
    list.show();
    const QString listPath = QStringLiteral("/admin/getprocesstemplatelist");
    QTRY_VERIFY(proxy->count(listPath) > 0 && list.isEnabled() && TestHelpers::nothingInFlight());
    const int loads = proxy->count(listPath);
    const QString name = QStringLiteral("衬衫领口模板");
    // Searches all cells, so the check does not depend on the column in which the name stands.
    const auto shown = [&] {
        auto *t = list.findChild<QTableWidget *>(QStringLiteral("templateList"));
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (t->item(r, c) && t->item(r, c)->text() == name)
                    return true;
        return false;
    };

    lose(QStringLiteral("/admin/addprocesstemplate"));
    QString stayedOpenWith;
    onNextModal<ProcessTemplateEditDialog>([&](ProcessTemplateEditDialog *editor) {
        auto *nameEdit = editor->findChild<QLineEdit *>(QStringLiteral("templateName"));
        nameEdit->setText(name);
        TestHelpers::buttonByText(editor, QStringLiteral("保存模板"))->click();
        // Closed should its check end without finding the template: decided
        // by the editor's own outcome, never by a quiet moment between the
        // box and the check's reads.
        auto *status = editor->findChild<QLabel *>(QStringLiteral("templateStatus"));
        auto *watch = new QTimer(editor);
        watch->setInterval(20);
        QObject::connect(watch, &QTimer::timeout, editor, [&, editor, status, watch] {
            // The two texts with which the editor ends a check that did not find the template. If
            // either wording changes in the editor, it must change here too, or a failed save
            // would leave the editor open and the test waiting.
            const QStringList notFound { QStringLiteral("模板没有保存到服务器，请重新保存"),
                QStringLiteral("未能确认模板是否已保存") };
            if (editor->isVisible() && notFound.contains(status->text())) {
                watch->stop();
                stayedOpenWith = status->text();
                editor->reject();
            }
        });
        watch->start();
    });
    TestHelpers::buttonByText(&list, QStringLiteral("新增模板"))->click();
    // Found stored: said once, as a save is; no box of an unknown outcome.
    const auto savedSaid = [] {
        for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind("toast"))
            if (b.text == QStringLiteral("模板已保存"))
                return true;
        return false;
    };
    // Ends on either outcome, success or the editor's own failure text; the next line then reports
    // that text instead of a bare timeout.
    QTRY_VERIFY(savedSaid() || !stayedOpenWith.isEmpty());
    QCOMPARE(stayedOpenWith, QString());
    QCOMPARE(UiSeam::boxesOfKind("information").size(), 0);
    expectLostUnderOneId(QStringLiteral("/admin/addprocesstemplate"));

    // What the service held before the save, the editor's check and the
    // list's own reload.
    QTRY_VERIFY(proxy->count(listPath) == loads + 3 && list.isEnabled() && TestHelpers::nothingInFlight());
    QVERIFY(shown());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM process_templates WHERE belong_id = ? AND name = ?"),
                 { login.belongId, name }),
        1);
}

// The cutter's registration counts toward wages. Confirmed again after each
// lost answer, the unchanged form keeps its request id: the service stores
// it once and, once answers come back, says so for the first attempt.
void TestE2eUnknownOutcome::registerCutWorkTwice()
{
    // Both settings are written before the form is opened, since they belong to the way it offers
    // and records the cutter's registration.
    SetInidate(QStringLiteral("CUT/ISUSECUTZGY"), QStringLiteral("1"));
    SetInidate(QStringLiteral("CUT/CURTYPE"), QStringLiteral("月薪人员"));
    QString mainid;
    std::unique_ptr<cutForm> form = openCutForm(&mainid);
    QVERIFY(form);
    const auto stored = [&] {
        return count(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE mainid = ? AND zgyname = '裁床'"
                                    " AND deleted = 0"),
            { mainid });
    };
    // The order was chosen for having no registrations, so the one found at the end must come from
    // this test.
    QCOMPARE(stored(), 0);
    const QString listPath = QStringLiteral("/admin/getcuttinglist");
    const QString path = QStringLiteral("/admin/addzgymain");
    const int loads = proxy->count(listPath);

    lose(path);
    // Counts the confirmations given so far and serves as the state of the timer's steps. The
    // first two lose their answers, the third gets one.
    int clicks = 0;
    QList<int> loadsAfterBox;
    bool leftOpen = false;
    onNextDialog(QStringLiteral("cutRegisterDialog"), [&](QDialog *d) {
        auto *ok = d->findChild<QPushButton *>(QStringLiteral("pushButton_confirm"));
        auto *poll = new QTimer(d);
        QObject::connect(poll, &QTimer::timeout, d, [&, d, ok] {
            // Each step once the dialog and the form behind it are idle.
            if (!d->isVisible() || !d->isEnabled() || !TestHelpers::nothingInFlight())
                return;
            const int boxes = UiSeam::boxesOfKind("information").size();
            // The last click has no box yet, so the dialog is left alone. With 1 click and 0 boxes
            // the tick does nothing; with 1 and 1 it goes on to the second click.
            if (boxes < clicks)
                return;
            if (clicks > 0)
                loadsAfterBox << proxy->count(listPath);
            if (clicks == 2) // the answers come back for the third
                proxy->forwardTo(standin->port());
            // Reached just when the dialog is still open after the third, answered click. It is
            // closed by hand so that the test ends and `leftOpen` reports it.
            if (clicks == 3) {
                leftOpen = true; // the replayed answer did not close it
                d->reject();
                return;
            }
            // Counted before the click, so that a tick arriving while the click is handled already
            // waits for the new box.
            ++clicks;
            ok->click();
        });
        poll->start(20);
    });
    form->ui->pushButton_gyRegister->click();
    QVERIFY(!leftOpen);
    QCOMPARE(clicks, 3);

    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind("information");
    QCOMPARE(boxes.size(), 3);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(boxes.at(i).title, kUnknownTitle);
        QCOMPARE(boxes.at(i).text, unknownBoxText());
    }
    QCOMPARE(boxes.at(2).text, QStringLiteral("您的裁床工艺登记提交成功"));
    // The form behind read its page again after each lost answer.
    QCOMPARE(loadsAfterBox.size(), 2);
    QVERIFY(loadsAfterBox.at(0) > loads && loadsAfterBox.at(1) > loadsAfterBox.at(0));
    // Three attempts of each lost click, one of the last.
    const QList<TestServer::Request> sent = proxy->requests(path);
    // 3 + 3 + 1 = 7. All of them carry one id because the form was not changed between the clicks,
    // which is how the service can answer the last with the first attempt's result.
    QCOMPARE(sent.size(), 7);
    for (const TestServer::Request &r : sent)
        QCOMPARE(r.header("X-Request-Id"), sent.first().header("X-Request-Id"));
    QCOMPARE(stored(), 1);
}

// The staff page reads its list again while the dialog stands, and shows the
// member; confirming the unchanged form again gets the service's first
// answer instead of a second member.
void TestE2eUnknownOutcome::addAVirtualMember()
{
    SetInidate(QStringLiteral("userForm/stepGuide"), "false");
    userForm page;
    page.resize(1400, 800);
    page.show();
    const QString listPath = QStringLiteral("/admin/getuserlist");
    // The opening read of the staff list must be over before `loads` is taken, or it could be
    // mistaken for the reload after the lost answer.
    QTRY_VERIFY(proxy->count(listPath) > 0 && page.isEnabled() && TestHelpers::nothingInFlight());
    const QString name = QStringLiteral("答复丢失虚拟工");
    const auto stored = [&] {
        return count(QStringLiteral("SELECT COUNT(*) FROM users WHERE belong_id = ? AND name = ? AND deleted = 0"),
            { login.belongId, name });
    };
    const auto shown = [&] {
        QTableWidget *t = page.ui->tableWidget;
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (t->item(r, c) && t->item(r, c)->text() == name)
                    return true;
        return false;
    };
    QCOMPARE(stored(), 0);
    QVERIFY(!shown());
    const int loads = proxy->count(listPath);

    const QString path = QStringLiteral("/miniapps/adduserinfo");
    lose(path);
    bool shownWhileOpen = false, leftOpen = false;
    int clicks = 0;
    onNextModal<newFakeUser>([&](newFakeUser *d) {
        d->ui->lineEdit_name->setText(name);
        d->ui->lineEdit_phone->setText(QStringLiteral("13900005050"));
        auto *poll = new QTimer(d);
        QObject::connect(poll, &QTimer::timeout, d, [&, d] {
            // The page behind has to be idle too, as its reload runs while the dialog is open and
            // the first step checks what it shows.
            if (!d->isVisible() || !d->isEnabled() || !page.isEnabled() || !TestHelpers::nothingInFlight())
                return;
            const int boxes = UiSeam::boxesOfKind("information").size();
            if (boxes < clicks)
                return;
            // After the first, lost attempt: the member must be in the reloaded list already, with
            // the dialog still open. Only then are answers let through for the second click.
            if (clicks == 1) {
                shownWhileOpen = proxy->count(listPath) > loads && shown();
                proxy->forwardTo(standin->port());
            }
            // The second click was answered with a success, so the dialog should have closed;
            // reaching this point means it did not.
            if (clicks == 2) {
                leftOpen = true;
                d->reject();
                return;
            }
            ++clicks;
            d->ui->confirmButton->click();
        });
        poll->start(20);
    });
    page.ui->pushButton_addFakeUser->click();
    QVERIFY(!leftOpen);
    QCOMPARE(clicks, 2);

    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind("information");
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0).title, kUnknownTitle);
    QCOMPARE(boxes.at(0).text, unknownBoxText());
    QCOMPARE(boxes.at(1).text, QStringLiteral("虚拟用户已经添加成功"));
    QVERIFY(shownWhileOpen);
    const QList<TestServer::Request> sent = proxy->requests(path);
    // Three attempts of the lost click and one of the answered click make 4, all with the same id,
    // and one member stored.
    QCOMPARE(sent.size(), 4);
    for (const TestServer::Request &r : sent)
        QCOMPARE(r.header("X-Request-Id"), sent.first().header("X-Request-Id"));
    QCOMPARE(stored(), 1);
    QTRY_VERIFY(page.isEnabled() && TestHelpers::nothingInFlight() && shown());
}

TESS_TEST_MAIN(TestE2eUnknownOutcome)
#include "tst_e2e_unknownoutcome.moc"
