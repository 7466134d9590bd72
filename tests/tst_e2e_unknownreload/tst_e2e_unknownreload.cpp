// A write whose every answer is lost, while another user changes the same
// figure on the service before the window hears anything: the window says
// the outcome is unknown, reads the service again and shows the other
// user's figure, not what was typed. One row per window, against the real
// stand-in behind the lossy proxy; the other user's change is made in the
// proxy's loss hook, after the service acted on the lost write and before
// the client sees the connection close.

#include "base/clock.h"
#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/addcutdialog.h"
#include "cutting/cutform.h"
#include "net/service.h"
#include "processes/processtemplateeditdialog.h"
#include "processes/processtemplatelistdialog.h"
#include "processes/zgymanager.h"
#include "registrations/editregist.h"
#include "staff/usereditform.h"
#include "staff/userform.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"
#include "wages/bonusdialog.h"
#include "wages/settlementrecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Every text value equal to `from` (at any depth) becomes `to`.
QJsonValue replaced(const QJsonValue &v, const QString &from, const QString &to)
{
    // Only a whole match counts: with `from` "3.25", the string "3.25" is swapped while "13.25"
    // stays. A number leaf matches none of the branches and comes back as it was, so a figure can
    // be swapped only where the body carries it as a string.
    if (v.isString())
        return v.toString() == from ? QJsonValue(to) : v;
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue &e : v.toArray())
            out.append(replaced(e, from, to));
        return out;
    }
    if (v.isObject()) {
        QJsonObject out;
        const QJsonObject o = v.toObject();
        // Only values are swapped. The keys are kept, so the changed body has the same shape as
        // the lost one.
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), replaced(it.value(), from, to));
        return out;
    }
    return v;
}

// Compares the full text of a cell, not a part of it. Cells without an item are passed over, and
// text inside cell widgets is not looked at.
bool tableShows(const QTableWidget *t, const QString &text)
{
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c)
            if (t->item(r, c) && t->item(r, c)->text() == text)
                return true;
    return false;
}

QString day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

class TestE2eUnknownReload : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinProcess> standin;
    // Declared after `standin`, so it is destroyed first: the proxy goes away before the service
    // it forwards to.
    std::unique_ptr<TestServer> proxy;
    StandinProcess::Login login;
    // Set by the loss hook and read by the test body: 0 until the other user's request is
    // answered, 1 when its status was 1, -1 for any other reply. Atomic, so the hook need not run
    // on the test's thread.
    std::atomic<int> othersChanges { 0 };

    QVariant value(const QString &sql, const QVariantList &binds = {}) { return standin->readValue(sql, binds); }

    // Every answer of `path` is lost; at the first loss another user sends
    // the same write changed by `change` (a request of its own), which the
    // service accepts.
    void loseWhileAnotherChanges(const QString &path, std::function<QJsonObject(const QJsonObject &)> change)
    {
        // Must come before the hook is installed: a row that went well leaves 1 here, and the hook
        // would then return without sending anything.
        othersChanges = 0;
        const int port = standin->port();
        const StandinProcess::Login other = login;
        proxy->loseEveryReplyOf({ QStringLiteral("POST ") + path });
        proxy->onLoss([this, port, other, change](const TestServer::Request &lost) {
            // A window may send the write more than once, and each lost answer calls the hook.
            // Only the first makes the change; a second one would, for instance, add the other
            // user's bonus twice.
            if (othersChanges.load() != 0)
                return;
            // `change` receives the body exactly as the window sent it, and the result goes to the
            // same path. The request uses the same login as the window; what makes it another
            // user's is that the window knows nothing of it.
            const QJsonObject reply = standinPost(port, lost.path, change(lost.json()),
                { { QStringLiteral("username"), other.userId }, { QStringLiteral("password"), other.token } });
            // A reply without a status reads as 0 and so becomes -1, which expectUnknownBox
            // reports as a mismatch with 1.
            othersChanges = reply.value(QStringLiteral("status")).toInt() == 1 ? 1 : -1;
        });
    }

    // The one box of the lost write, after the other user's change.
    void expectUnknownBox(const QString &path)
    {
        // The box comes up only once the client has noticed the closed connection, some time after
        // the click, hence the wait. A check that fails in here ends this helper, not the row that
        // called it.
        QTRY_VERIFY(!UiSeam::boxesOfKind("information").isEmpty());
        const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind("information");
        QCOMPARE(boxes.size(), 1);
        // Only the end of the text is fixed, which leaves each window free to put its own words
        // before the shared line.
        QVERIFY2(boxes.first().text.endsWith(Service::unknownOutcomeLine()), qPrintable(boxes.first().text));
        // Shows that the box belongs to the lost write: the proxy did drop this very request, and
        // the other user's change was accepted.
        QVERIFY(proxy->droppedRequests().contains(QStringLiteral("POST ") + path));
        QCOMPARE(othersChanges.load(), 1);
    }

    // A member of the factory other than the administrator.
    QString member()
    {
        // Ordering by name makes the choice repeatable: as long as the staff stay the same, each
        // call gives the same member.
        return value(QStringLiteral("SELECT _id FROM users WHERE belong_id = ? AND deleted = 0 AND _id <> ?"
                                    " ORDER BY name LIMIT 1"),
            { login.belongId, login.userId })
            .toString();
    }

    // Plain private functions, not slots, so Qt Test does not run them by itself. They are reached
    // only through the table in lostAnswerShowsTheServiceFigure.
    void staffEditor();
    void staffList();
    void registrationCorrection();
    void bonusRecords();
    void processTemplates();
    void processEditor();
    void settlementList();
    void cuttingForm();

private slots:
    void initTestCase()
    {
        standin = std::make_unique<StandinProcess>();
        const QString error = signInBehindProxy(*standin, proxy, login);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Set before the first window is built, so that the windows' requests go through the
        // proxy, where they can be counted and lost. If this function fails, Qt Test skips the
        // rows.
        serviceBaseUrl = proxy->baseUrl();
        SetInidate(QStringLiteral("userForm/stepGuide"), "false");
    }

    void init()
    {
        // Runs before every data row. Counts and box records must start afresh: some rows wait for
        // a count above 0, and expectUnknownBox wants exactly one box, so leftovers of the
        // previous row would satisfy or break those checks.
        proxy->forwardTo(standin->port());
        proxy->clearRequests();
        UiSeam::clearRecords();
    }

    // The row's window is a local and already gone here. Waiting for its last requests keeps them
    // out of the next row's counts.
    void cleanup() { QTRY_VERIFY(TestHelpers::nothingInFlight()); }

    void lostAnswerShowsTheServiceFigure_data()
    {
        // The number is an index into `rows` in the test function below. A new window needs its
        // entry at the same position in both places.
        QTest::addColumn<int>("window");
        QTest::newRow("staff editor, /miniapps/updateuser") << 0;
        QTest::newRow("staff list, /miniapps/updateuser") << 1;
        QTest::newRow("registration correction, /admin/updatezgy") << 2;
        QTest::newRow("bonus records, /admin/addbonusrecord") << 3;
        QTest::newRow("process templates, /admin/addprocesstemplate") << 4;
        QTest::newRow("process editor, /admin/updateorder") << 5;
        QTest::newRow("settlement list, /admin/unsettlerecords") << 6;
        QTest::newRow("cutting form, /admin/updatecutting") << 7;
    }

    void lostAnswerShowsTheServiceFigure()
    {
        QFETCH(int, window);
        using Row = void (TestE2eUnknownReload::*)();
        // Same order as the data rows: 5, for example, is the process editor in both. The index is
        // used without a range check.
        const Row rows[] = { &TestE2eUnknownReload::staffEditor, &TestE2eUnknownReload::staffList,
            &TestE2eUnknownReload::registrationCorrection, &TestE2eUnknownReload::bonusRecords,
            &TestE2eUnknownReload::processTemplates, &TestE2eUnknownReload::processEditor,
            &TestE2eUnknownReload::settlementList, &TestE2eUnknownReload::cuttingForm };
        (this->*rows[window])();
    }
};

// The editor shows the other user's remark, and "确定保存" waits until it
// does: it never saves what was typed over the service's record unseen.
void TestE2eUnknownReload::staffEditor()
{
    const QString id = member();
    QVERIFY(!id.isEmpty());
    userEditForm editor(id);
    editor.show();
    QTRY_VERIFY(editor.isLoaded());
    const QString typed = QStringLiteral("答复丢失时输入的备注");
    const QString others = QStringLiteral("另一位管理员改的备注");
    editor.ui->lineEdit_tag->setText(typed);
    // Taken before the click, so that a higher count afterwards can only mean a new read and not
    // the one that filled the editor.
    const int loads = proxy->count(QStringLiteral("/admin/getuserinfo"));
    loseWhileAnotherChanges(QStringLiteral("/miniapps/updateuser"),
        [=](const QJsonObject &body) { return replaced(body, typed, others).toObject(); });
    editor.ui->confirmButton->click();
    expectUnknownBox(QStringLiteral("/miniapps/updateuser"));

    // The count alone is not enough: it can go up while the answer is still on its way. Waiting
    // for quiet as well makes sure the answer has reached the editor before its fields are
    // compared.
    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getuserinfo")) > loads && TestHelpers::nothingInFlight());
    QVERIFY(editor.isLoaded());
    QCOMPARE(editor.ui->lineEdit_tag->text(), others);
    QVERIFY(editor.ui->confirmButton->isEnabled());
    // An unknown outcome must not close the editor as a successful save would.
    QVERIFY(editor.result() != QDialog::Accepted);
    // The service acted on the typed remark first and on the other user's afterwards, so the later
    // one is what it holds.
    QCOMPARE(value(QStringLiteral("SELECT tag1 FROM users WHERE _id = ?"), { id }).toString(), others);
}

void TestE2eUnknownReload::staffList()
{
    userForm page;
    page.resize(1400, 800);
    page.show();
    QTableWidget *t = page.ui->tableWidget;
    QTRY_VERIFY(page.showingRows() && page.isEnabled() && TestHelpers::nothingInFlight());
    const QString id = member();
    const int row = page.rowOfMember(id);
    QVERIFY(row >= 0);
    const QString others = QStringLiteral("审核时另一位管理员写的备注");
    // Without this the last comparison could pass on a remark that was there from the start, with
    // no reload at all.
    QVERIFY(TestHelpers::cellText(t, row, 9) != others);
    const int loads = proxy->count(QStringLiteral("/admin/getuserlist"));
    // Nothing is typed in this window, so there is no text to swap. The remark is put into the
    // body instead, and the rest of the refusal is sent as it was.
    loseWhileAnotherChanges(QStringLiteral("/miniapps/updateuser"), [=](const QJsonObject &body) {
        QJsonObject changed = body;
        changed.insert(QStringLiteral("tag1"), others);
        return changed;
    });
    t->setCurrentCell(row, 1);
    page.tableRefuseRow();
    expectUnknownBox(QStringLiteral("/miniapps/updateuser"));

    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getuserlist")) > loads && page.isEnabled()
        && TestHelpers::nothingInFlight());
    // The row is looked up anew by the member's id, because the reloaded list may have the member
    // in another place.
    QTRY_VERIFY(page.rowOfMember(id) >= 0);
    QCOMPARE(TestHelpers::cellText(t, page.rowOfMember(id), 9), others);
}

void TestE2eUnknownReload::registrationCorrection()
{
    const QPair<QString, int> registration = standin->correctableRegistration(login.belongId, 2, true);
    const QString id = registration.first;
    const int num = registration.second;
    QVERIFY(!id.isEmpty());

    editRegist dialog(id);
    dialog.show();
    auto *numEdit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_num"));
    auto *reasonEdit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_des"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("pushButton_ok"));
    QVERIFY(numEdit && reasonEdit && ok);
    // Waits until the registered number is in the field. Text entered earlier could be overwritten
    // when the registration arrives.
    QTRY_VERIFY(dialog.isEnabled() && numEdit->text() == QString::number(num));
    // Three different figures are needed to tell the outcomes apart. With 10 registered, "9" is
    // typed and the other user sends "8": 10 on screen would be the old figure, 9 the typed one,
    // and only 8 the service's.
    const QString typed = QString::number(num - 1);
    const QString others = QString::number(num - 2);
    numEdit->setText(typed);
    reasonEdit->setText(QStringLiteral("少记一件"));
    loseWhileAnotherChanges(QStringLiteral("/admin/updatezgy"),
        [=](const QJsonObject &body) { return replaced(body, typed, others).toObject(); });
    ok->click();
    expectUnknownBox(QStringLiteral("/admin/updatezgy"));

    QTRY_VERIFY(dialog.isEnabled() && TestHelpers::nothingInFlight() && numEdit->text() == others);
    QCOMPARE(value(QStringLiteral("SELECT num FROM registrations WHERE _id = ?"), { id }).toInt(), num - 2);
}

void TestE2eUnknownReload::bonusRecords()
{
    const QString id = member();
    const QString name = value(QStringLiteral("SELECT name FROM users WHERE _id = ?"), { id }).toString();
    const QDate today = Clock::today();
    // From the first of the current month to today: on 17 May the range is 1 to 17 May. A bonus
    // added now therefore falls inside the period shown.
    BonusDialog dialog(id, name, day(QDate(today.year(), today.month(), 1)), day(today));
    dialog.show();
    QTRY_VERIFY(dialog.isEnabled() && !dialog.statsLabel->text().isEmpty() && TestHelpers::nothingInFlight());
    const QString typed = QStringLiteral("答复丢失的全勤奖");
    const QString others = QStringLiteral("另一位管理员加的夜班补贴");
    dialog.bonusCheck->setChecked(true);
    dialog.amountEdit->setText(QStringLiteral("12.5"));
    dialog.reasonEdit->setText(typed);
    loseWhileAnotherChanges(QStringLiteral("/admin/addbonusrecord"),
        [=](const QJsonObject &body) { return replaced(body, typed, others).toObject(); });
    // Given before the click, because the question is asked while the click is being handled.
    UiSeam::setNextAnswer(true);
    dialog.addButton->click();
    expectUnknownBox(QStringLiteral("/admin/addbonusrecord"));

    QTRY_VERIFY(dialog.isEnabled() && TestHelpers::nothingInFlight() && tableShows(dialog.table, others));
    // Adding does not overwrite. The service stored the lost bonus as well as the other user's, so
    // here, unlike in the editors, the typed text must be on show too.
    QVERIFY(tableShows(dialog.table, typed));
}

// The editor learns from the service that its template is stored and
// closes; the list reads again and shows the other user's template too.
void TestE2eUnknownReload::processTemplates()
{
    QJsonObject process = ProcessTemplateEditDialog::defaultProcess();
    process.insert("zgyname", QStringLiteral("上领"));
    process.insert("price", QStringLiteral("1.5"));
    ProcessTemplateListDialog list(QJsonArray { process });
    list.show();
    auto *t = list.findChild<QTableWidget *>(QStringLiteral("templateList"));
    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getprocesstemplatelist")) > 0 && list.isEnabled()
        && TestHelpers::nothingInFlight());
    const QString typed = QStringLiteral("答复丢失的模板");
    const QString others = QStringLiteral("另一位管理员存的模板");
    loseWhileAnotherChanges(QStringLiteral("/admin/addprocesstemplate"),
        [=](const QJsonObject &body) { return replaced(body, typed, others).toObject(); });
    bool done = false;
    // The click on "新增模板" further down does not return while the editor is open, so the editor has
    // to be worked from a timer that fires inside its event loop.
    auto *poll = new QTimer(&list);
    connect(poll, &QTimer::timeout, &list, [&, poll] {
        auto *editor = qobject_cast<ProcessTemplateEditDialog *>(QApplication::activeModalWidget());
        if (!editor)
            return;
        if (!done) {
            // Set before the click: should the timer fire again while the save is being handled,
            // the name is not typed and saved a second time.
            done = true;
            editor->findChild<QLineEdit *>(QStringLiteral("templateName"))->setText(typed);
            TestHelpers::buttonByText(editor, QStringLiteral("保存模板"))->click();
            return;
        }
        // Closed should its check end without finding the template: the
        // editor's own outcome, never a quiet moment between its requests.
        const QString status = editor->findChild<QLabel *>(QStringLiteral("templateStatus"))->text();
        if (status == QStringLiteral("模板没有保存到服务器，请重新保存") || status == QStringLiteral("未能确认模板是否已保存")) {
            // A stopped timer is also the sign of failure for the wait below, which then ends at
            // once. Rejecting the editor lets the blocked click return, so a failed check shows up
            // as a failed row and not as a hang.
            poll->stop();
            editor->reject();
        }
    });
    poll->start(20);
    TestHelpers::buttonByText(&list, QStringLiteral("新增模板"))->click();
    QVERIFY(done);
    // Found stored, the editor says so as a save does: no box of an unknown
    // outcome before it.
    const auto savedSaid = [] {
        for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind("toast"))
            if (b.text == QStringLiteral("模板已保存"))
                return true;
        return false;
    };
    // Ends on either outcome; the check after it then accepts only the saved message. When the
    // save is confirmed the timer simply keeps running until the list is destroyed.
    QTRY_VERIFY(savedSaid() || !poll->isActive());
    QVERIFY(savedSaid());
    QCOMPARE(UiSeam::boxesOfKind("information").size(), 0);
    QVERIFY(proxy->droppedRequests().contains(QStringLiteral("POST /admin/addprocesstemplate")));
    QCOMPARE(othersChanges.load(), 1);

    // Two templates were stored, the typed one by the lost write and the other by the second user,
    // and the reloaded list must hold both.
    QTRY_VERIFY(list.isEnabled() && TestHelpers::nothingInFlight() && tableShows(t, others));
    QVERIFY(tableShows(t, typed));
}

// The editor reads the order again: the other user's price, not the typed one.
void TestE2eUnknownReload::processEditor()
{
    QSqlQuery q(standin->readDatabase());
    q.prepare(QStringLiteral("SELECT _id, style, id FROM orders WHERE belong_id = ? AND style = ? AND deleted = 0"));
    q.addBindValue(login.belongId);
    q.addBindValue(QStringLiteral("风衣-2409"));
    QVERIFY(q.exec() && q.next());
    ZgyManager editor(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    editor.show();
    QTRY_VERIFY(editor.isLoaded() && editor.isEnabled() && TestHelpers::nothingInFlight());
    auto *t = editor.findChild<QTableWidget *>("tableWidget");
    QVERIFY(t->rowCount() > 0);
    // The process is followed by its name, not its row number, since the table is filled again
    // after the reload.
    const QString name = t->item(0, ZgyManager::COL_NAME)->text();
    const auto price = [&] {
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, ZgyManager::COL_NAME) && t->item(r, ZgyManager::COL_NAME)->text() == name)
                return TestHelpers::cellText(t, r, ZgyManager::COL_PRICE);
        return QString();
    };
    const QString typed = QStringLiteral("3.25");
    const QString others = QStringLiteral("4.75");
    // Both prices must be new to this process, or the old figure could pass for the typed or the
    // reloaded one.
    QVERIFY(price() != typed && price() != others);
    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // table itself.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(0, ZgyManager::COL_PRICE)).center());
    QLineEdit *edit = nullptr;
    // The assignment sits inside the waited condition, so the search is repeated until the cell's
    // editor exists and is visible.
    QTRY_VERIFY((edit = t->findChild<QLineEdit *>("priceEditor")) && edit->isVisible());
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    // Makes sure the typed price has been taken over by the table. Otherwise the save would not
    // carry "3.25", and there would be nothing to swap for "4.75".
    QCOMPARE(price(), typed);
    const int loads = proxy->count(QStringLiteral("/admin/getorderinfo"));
    loseWhileAnotherChanges(QStringLiteral("/admin/updateorder"),
        [=](const QJsonObject &body) { return replaced(body, typed, others).toObject(); });
    TestHelpers::buttonByText(&editor, QStringLiteral("确定保存"))->click();
    expectUnknownBox(QStringLiteral("/admin/updateorder"));

    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getorderinfo")) > loads && editor.isEnabled()
        && TestHelpers::nothingInFlight());
    QTRY_COMPARE(price(), others);
}

// The list reads its page again: neither settlement is on it any more.
void TestE2eUnknownReload::settlementList()
{
    SettlementRecord records;
    records.show();
    auto *list = records.findChild<QTableWidget *>("settlementTable");
    // Two settlements are needed: the window undoes the first, the other user the second.
    QTRY_VERIFY(records.isEnabled() && list->rowCount() >= 2 && list->item(1, 0) && TestHelpers::nothingInFlight());
    const QString mine = list->item(0, 0)->text();
    const QString others = list->item(1, 0)->text();
    const auto shown = [&] {
        QStringList ids;
        for (int r = 0; r < list->rowCount(); ++r)
            ids << TestHelpers::cellText(list, r, 0);
        return ids;
    };
    // Swapping the id turns the same request into one for the second settlement. Both are carried
    // out on the service, though the window only ever asked for the first.
    loseWhileAnotherChanges(QStringLiteral("/admin/unsettlerecords"),
        [=](const QJsonObject &body) { return replaced(body, mine, others).toObject(); });
    UiSeam::setNextAnswer(true);
    list->cellWidget(0, 8)->findChild<QPushButton *>()->click();
    expectUnknownBox(QStringLiteral("/admin/unsettlerecords"));

    // The ids are read afresh on each try. The second id is the telling one: a window that merely
    // removed its own row, without reading again, would still show it.
    QTRY_VERIFY(
        records.isEnabled() && TestHelpers::nothingInFlight() && !shown().contains(mine) && !shown().contains(others));
}

// A bundle's pieces changed in its dialog: the form reads its page again and
// shows the other user's count on the bundle.
void TestE2eUnknownReload::cuttingForm()
{
    const QStringList order = standin->openOrder(login.belongId, true);
    QCOMPARE(order.size(), 3);
    cutForm form(order.at(0), order.at(1), order.at(2), QString(), QString());
    form.show();
    QTableWidget *t = form.ui->tableWidget;
    QTRY_VERIFY(form.isEnabled() && proxy->count(QStringLiteral("/admin/getcuttinglist")) > 0 && t->rowCount() > 0
        && TestHelpers::nothingInFlight());
    // The bundle's id is kept as user data on its count cell. It finds the bundle again after the
    // reload, whatever row it is in and whatever count it shows.
    const QString id = t->item(0, cutForm::COL_NUM)->data(Qt::UserRole).toString();
    const auto shownNum = [&] {
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, cutForm::COL_NUM) && t->item(r, cutForm::COL_NUM)->data(Qt::UserRole).toString() == id)
                return t->item(r, cutForm::COL_NUM)->text();
        return QString();
    };
    const QString typed = QStringLiteral("977");
    const QString others = QStringLiteral("988");
    QVERIFY(shownNum() != typed);
    const int loads = proxy->count(QStringLiteral("/admin/getcuttinglist"));
    loseWhileAnotherChanges(QStringLiteral("/admin/updatecutting"),
        [=](const QJsonObject &body) { return replaced(body, typed, others).toObject(); });
    bool sent = false;
    auto *poll = new QTimer(&form);
    connect(poll, &QTimer::timeout, &form, [&, poll] {
        auto *dialog = qobject_cast<addCutDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the click, so the dialog is filled in and confirmed once, even if
        // confirming it lets other events run.
        poll->stop();
        dialog->ui.lineEdit_num->setText(typed);
        sent = true;
        dialog->ui.pushButton_ok->click();
    });
    poll->start(20);
    // The edit works on the current row, so the first bundle, whose id was noted above, is
    // selected beforehand.
    t->setCurrentCell(0, cutForm::COL_NUM);
    form.on_pushButton_edit_clicked();
    // By now the dialog has been opened and closed again. This catches the case where it never
    // came up and nothing was sent.
    QVERIFY(sent);
    expectUnknownBox(QStringLiteral("/admin/updatecutting"));

    // The count is part of the waited condition, so the old or typed figure may still be on show
    // for a moment, but the row passes only once 988 stands on the same bundle.
    QTRY_VERIFY(proxy->count(QStringLiteral("/admin/getcuttinglist")) > loads && form.isEnabled()
        && TestHelpers::nothingInFlight() && shownNum() == others);
}

TESS_TEST_MAIN(TestE2eUnknownReload)
#include "tst_e2e_unknownreload.moc"
