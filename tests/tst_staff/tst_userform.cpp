// The staff page against the loopback test server: what it shows, filters,
// sends for approval, refusal and removal, and writes to a CSV file.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "staff/userform.h"
#include "staff/usertrashdialog.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <QScopeGuard>

#include <memory>

namespace {

// Drives the staff page through its buttons and slots against a scripted loopback server, then
// checks the cells, the requests that arrived, the recorded boxes and the files written. A case
// starts with open(), which loads a list and drops the records made on the way. It then scripts
// the reply to its next request before it acts, because the request goes out at once. Replies come
// in through the event loop, so their effects are awaited with the QTRY macros. The server, the
// box records and the stored search history are shared by the cases, so init() empties them.
const QString kList = QStringLiteral("/admin/getuserlist");
const QString kWaiting = QStringLiteral("/admin/searchUser");
const QString kUpdate = QStringLiteral("/miniapps/updateuser");
const QString kRemove = QStringLiteral("/miniapps/removeuser");

// The fixed keys go in after `more`, so they win over an equal key there. The filter cases count
// on two details: the shared phone has no 4 in it, and wxname ends in wx for every member.
QJsonObject staff(const QString &id, const QString &name, const QStringList &roles, const QString &status,
    const QJsonObject &more = {})
{
    QJsonObject o = more;
    o.insert("_id", id);
    o.insert("name", name);
    o.insert("wxname", name + "wx");
    o.insert("wxphone", "13900000000");
    o.insert("permissions", QJsonArray::fromStringList(roles));
    o.insert("status", status);
    return o;
}

// Five members; the fourth has a remark with a comma and one a spreadsheet
// would run as a formula.
QJsonArray fiveMembers()
{
    // Row r holds member s00(r+1), and the cases address the members by these positions. Two
    // members share the role 车缝工坊, so a filter on 车缝 leaves rows 3 and 4. A member added here
    // changes the counts, row numbers and CSV lines expected below.
    return QJsonArray {
        staff("s001", "陈厂长", { "超级管理员" }, "同意使用", { { "pricepriority", "默认单价" } }),
        staff("s002", "李跟单", { "业务跟单" }, "等待审核", { { "allowViewWageManagement", true } }),
        staff("s003", "王裁床", { "裁床" }, "拒绝使用", { { "pricepriority", "第二单价" } }),
        staff("s004", "赵小红", { "车缝工坊", "成品工艺" }, "等待审核", { { "tag1", "=1+1,尾部" } }),
        staff("s005", "虚拟甲", { "车缝工坊" }, "同意使用", { { "tag1", "虚拟用户" } }),
    };
}

// Joins title and text with a slash so that one string compares both; a record without a title,
// such as the toasts below, gives its bare text. The length of the list shows how many boxes
// appeared.
QStringList boxTexts(const QString &kind)
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(kind))
        out << (b.title.isEmpty() ? b.text : b.title + QLatin1Char('/') + b.text);
    return out;
}

} // namespace

class TestUserForm : public QObject
{
    Q_OBJECT

    TestServer server;
    // Held by pointer so that open() can make the page after the list reply is scripted. Declared
    // after the server, it is also destroyed before it.
    std::unique_ptr<userForm> page;

    void open(const QJsonArray &rows)
    {
        // Scripted before the page exists, since the page asks for its list without a click.
        server.scriptJson("POST", kList, TestServer::ok(rows));
        page = std::make_unique<userForm>();
        page->show();
        // Three waits in turn: the request has arrived, the message shows the result, and the page
        // takes input again. A click before the last one could meet a disabled button, where
        // click() does nothing.
        QTRY_COMPARE(server.count(kList), 1);
        QTRY_VERIFY(page->ui->label_msg->text().startsWith(QStringLiteral("共查询到")));
        QTRY_VERIFY(page->isEnabled());
        UiSeam::clearRecords();
    }
    QTableWidget *table() { return page->ui->tableWidget; }
    // Needs an item in that cell: QTableWidget::item() gives null where none was set. Rows count
    // from 0, so row 3 shows the number 4.
    QString cell(int row, int column) { return table()->item(row, column)->text(); }
    void tick(int row) { table()->item(row, 0)->setCheckState(Qt::Checked); }
    void search(const QString &text)
    {
        page->ui->lineEdit_Search->setText(text);
        page->ui->pushButton_Search->click();
    }
    QList<int> visibleRows()
    {
        QList<int> rows;
        for (int r = 0; r < table()->rowCount(); ++r)
            if (!table()->isRowHidden(r))
                rows << r;
        return rows;
    }
    QStringList sentIds(const QString &path)
    {
        QStringList ids;
        for (const TestServer::Request &r : server.requests(path))
            ids << r.json().value("_id").toString();
        return ids;
    }

private slots:
    void initTestCase()
    {
        serviceBaseUrl = server.baseUrl();
        // As long as a hold: an immediate reply may take seconds on a busy
        // machine, and a time-out comes only where a case asks for one.
        Service::setTestLimits(120000, 0);
        // The caller is s001, the first member of the list, and this belong_id is what the list
        // request must carry.
        Fixtures::logInAs({ { "_id", "s001" }, { "password", "token" }, { "belong_id", "f-1" } });
        SetInidate(QStringLiteral("userForm/stepGuide"), QStringLiteral("false"));
    }
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
        // The history lives in the settings and outlasts the page. filterAndHistory() compares the
        // whole list, so it has to start empty.
        SetInidate(QStringLiteral("COMPLETER/SEARCHUSER"), QVariant(QStringList()));
    }
    // Runs after a failed case too, so no page is left to send requests into the next one.
    void cleanup() { page.reset(); }

    void tableShowsAndColoursTheMembers()
    {
        open(fiveMembers());
        const QJsonObject sent = server.requests(kList).first().json();
        QCOMPARE(sent.value("belong_id").toString(), QStringLiteral("f-1"));
        QCOMPARE(sent.value("limit").toInt(), 10000);
        QCOMPARE(sent.value("offset").toInt(), 0);

        QCOMPARE(table()->rowCount(), 5);
        QCOMPARE(table()->isEnabled(), true);
        QCOMPARE(cell(3, 0), QStringLiteral("4"));
        QCOMPARE(table()->item(3, 0)->checkState(), Qt::Unchecked);
        QCOMPARE(page->memberId(3), QStringLiteral("s004"));
        QCOMPARE(cell(3, 6), QStringLiteral("车缝工坊\n成品工艺"));
        QCOMPARE(cell(1, 7), QStringLiteral("查看工资管理"));
        QCOMPARE(table()->item(1, 7)->foreground().color(), QColor("#4b2996"));
        // On Qt 5's scale of font weights 50 is normal and 75 is bold.
        QCOMPARE(table()->item(1, 7)->font().weight(), 50);
        // s001 has no extra right in its data and still shows 全部, while s004, also without one, is
        // exported as 默认 further down.
        QCOMPARE(cell(0, 7), QStringLiteral("全部"));
        QCOMPARE(table()->item(0, 6)->font().weight(), 75);
        QCOMPARE(table()->item(2, 5)->background().color(), QColor("#f8d7da"));
        // No price priority: an empty green cell.
        QCOMPARE(cell(3, 5), QString());
        QCOMPARE(table()->item(3, 5)->background().color(), QColor("#d1e7dd"));
        QCOMPARE(table()->item(1, 8)->background().color(), QColor("#fff3cd"));
        QCOMPARE(cell(4, 9), QStringLiteral("虚拟用户"));
        QVERIFY(page->ui->label_msg->text().startsWith(QStringLiteral("共查询到5条结果，更新时间：")));
        QVERIFY(page->ui->pushButton_trash->isEnabled());
        QVERIFY(page->ui->pushButton_addFakeUser->isEnabled());
        QVERIFY(page->ui->pushButton_Wage->isEnabled());
        QCOMPARE(page->ui->pushButton_trash->text(), QStringLiteral("员工回收站"));
    }

    void emptyLists()
    {
        open({});
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(cell(0, 0), QStringLiteral("------暂无数据------"));
        QVERIFY(!table()->isEnabled());
        QVERIFY(UiSeam::boxes().isEmpty());
        // An empty waiting list says so as well.
        server.scriptJson("POST", kWaiting, TestServer::ok(QJsonArray(), { { "type", "等待审核" } }));
        // Text in the search field shows that the waiting list sends its own keyword: the request
        // must say 等待审核, and the field must still hold 陈 afterwards.
        page->ui->lineEdit_Search->setText("陈");
        page->on_waitingButton_clicked();
        QTRY_COMPARE(boxTexts("information"), QStringList { "温馨提示/当前无等待审核的员工及相关员工数据" });
        QCOMPARE(server.requests(kWaiting).first().json().value("keyword").toString(), QStringLiteral("等待审核"));
        QCOMPARE(page->ui->lineEdit_Search->text(), QStringLiteral("陈"));
        QCOMPARE(cell(0, 0), QStringLiteral("------暂无数据------"));
        // Nothing to tick in the placeholder.
        page->tableSelectAll();
        // The role is read directly because checkState() reports a missing state as Unchecked,
        // which would look the same as an unticked box.
        QVERIFY(table()->item(0, 0)->data(Qt::CheckStateRole).isNull());
    }

    void refusedOrUnreadableListKeepsTheTable_data()
    {
        // Two ways to get no usable list: a refusal shows the server's own message, and a success
        // whose data is an object instead of an array shows the client's text for a bad reply.
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("box");
        QTest::newRow("refused") << TestServer::refused("没有权限") << "温馨提示/没有权限";
        QTest::newRow("data no list") << TestServer::ok(QJsonObject { { "a", 1 } })
                                      << "温馨提示/" + Service::badReplyText();
    }
    void refusedOrUnreadableListKeepsTheTable()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, box);
        open(fiveMembers());
        // Replaces the reply that open() scripted, so the reload fails while five rows are on
        // show.
        server.scriptJson("POST", kList, reply);
        page->ui->pushButton_refresh->click();
        QTRY_COMPARE(boxTexts("information"), QStringList { box });
        QTRY_VERIFY(page->isEnabled());
        QCOMPARE(table()->rowCount(), 5);
    }

    void filterAndHistory()
    {
        open(fiveMembers());
        // The row numbers take part: "4" is in no cell but row 4's number.
        search("4");
        QCOMPARE(visibleRows(), (QList<int> { 3 }));
        // A single character filters but is not remembered.
        QCOMPARE(GetInidateVariant("COMPLETER/SEARCHUSER").toStringList(), QStringList());
        search("车缝");
        QCOMPARE(visibleRows(), (QList<int> { 3, 4 }));
        search("车缝");
        search("x车缝");
        QCOMPARE(visibleRows(), QList<int>());
        // One box for all the searches so far: those for 4 and 车缝 found rows and opened none.
        QCOMPARE(boxTexts("information"), QStringList { "温馨提示/没有筛选到相关用户" });
        search("wx");
        search("WX"); // filtered case-sensitively, stored case-insensitively once
        QCOMPARE(visibleRows(), QList<int>());
        // 车缝 was searched twice and is stored once, x车缝 is stored although it found nothing, and
        // WX adds nothing beside wx.
        QCOMPARE(GetInidateVariant("COMPLETER/SEARCHUSER").toStringList(), (QStringList { "车缝", "x车缝", "wx" }));
        // The search for WX hid every row and so opened a box of its own, which must not count
        // below.
        UiSeam::clearRecords();
        search("");
        QCOMPARE(boxTexts("information"), QStringList { "温馨提示/请输入至少1个字符" });
        // Emptying the field shows every row again.
        QCOMPARE(visibleRows().size(), 5);
        page->ui->pushButton_fakeUser->click();
        QCOMPARE(page->ui->lineEdit_Search->text(), QStringLiteral("虚拟用户"));
        QCOMPARE(visibleRows(), (QList<int> { 4 }));
        QVERIFY(GetInidateVariant("COMPLETER/SEARCHUSER").toStringList().contains("虚拟用户"));
        QVERIFY(page->isEnabled());
        // "全部员工" clears the field and reloads.
        page->ui->pushButton_All->click();
        QCOMPARE(page->ui->lineEdit_Search->text(), QString());
        // The first request was open()'s. A count of 2 therefore also shows that none of the
        // searches above asked the server.
        QTRY_COMPARE(server.count(kList), 2);
        QTRY_COMPARE(visibleRows().size(), 5);
    }

    void selectAllTicksHiddenRowsToo()
    {
        open(fiveMembers());
        search("车缝");
        // Rows 0 to 2 are hidden now and are ticked all the same. The second call finds everything
        // ticked and clears it.
        page->ui->selectButton->click();
        for (int r = 0; r < 5; ++r)
            QCOMPARE(table()->item(r, 0)->checkState(), Qt::Checked);
        page->tableSelectAll();
        for (int r = 0; r < 5; ++r)
            QCOMPARE(table()->item(r, 0)->checkState(), Qt::Unchecked);
    }

    void approveTickedRows()
    {
        open(fiveMembers());
        server.scriptJson("POST", kUpdate, TestServer::ok());
        // Row 4 is s005, who is already approved: a tick alone decides, so its request goes out as
        // well. The one scripted reply serves both requests.
        tick(1);
        tick(4);
        page->ui->agreeButton->click();
        QTRY_COMPARE(server.count(kUpdate), 2);
        // Both go out at once, each on its own connection: the server may
        // take them in either order.
        QStringList ids = sentIds(kUpdate);
        ids.sort();
        QCOMPARE(ids, (QStringList { "s002", "s005" }));
        for (const TestServer::Request &r : server.requests(kUpdate)) {
            const QString id = r.json().value("_id").toString();
            // The whole body is compared, so any field beyond the id and the new status fails the
            // case.
            QCOMPARE(r.json(), (QJsonObject { { "_id", id }, { "status", "同意使用" } }));
        }
        QTRY_COMPARE(boxTexts("toast"), (QStringList { "同意选中", "同意选中" }));
        QTRY_VERIFY(page->isEnabled());
        QCOMPARE(cell(1, 8), QStringLiteral("同意使用"));
        QCOMPARE(table()->item(1, 8)->background().color(), QColor("#d1e7dd"));
        QCOMPARE(cell(3, 8), QStringLiteral("等待审核"));
        QCOMPARE(table()->item(1, 0)->checkState(), Qt::Checked);
    }

    void aTickedRowTheFilterHidesIsLeftAlone()
    {
        open(fiveMembers());
        server.scriptJson("POST", kUpdate, TestServer::ok());
        tick(1);
        tick(3);
        // Leaves just row 3 visible. Row 1 keeps its tick but must not be sent, so a person is
        // changed only while on show.
        search("赵小红");
        page->ui->refuseButton->click();
        QTRY_COMPARE(server.count(kUpdate), 1);
        QCOMPARE(sentIds(kUpdate), QStringList { "s004" });
        QTRY_COMPARE(cell(3, 8), QStringLiteral("拒绝使用"));
        QCOMPARE(cell(1, 8), QStringLiteral("等待审核"));
        QCOMPARE(boxTexts("toast"), QStringList { "拒绝选中" });
    }

    void withoutTicksTheCurrentRowOrABox()
    {
        open(fiveMembers());
        server.scriptJson("POST", kUpdate, TestServer::ok());
        // Nothing is ticked and no row is current, so each button asks for a choice instead of
        // sending.
        page->ui->agreeButton->click();
        page->ui->refuseButton->click();
        QCOMPARE(boxTexts("information"),
            (QStringList {
                "温馨提示/请先选择要同意的员工，再点击同意权限", "温馨提示/请先选择要拒绝的员工，再点击拒绝权限" }));
        QCOMPARE(server.count(kUpdate), 0);

        UiSeam::clearRecords();
        // A current row without a tick is enough. The toast then reads 拒绝权限, not the 拒绝选中 of
        // ticked rows.
        table()->selectRow(2);
        page->ui->refuseButton->click();
        QTRY_COMPARE(boxTexts("toast"), QStringList { "拒绝权限" });
        QCOMPARE(sentIds(kUpdate), QStringList { "s003" });

        // The row menu's entry, and a refusal leaving the row as it was.
        UiSeam::clearRecords();
        server.scriptJson("POST", kUpdate, TestServer::refused("只有超级管理员可以修改超级管理员的资料"));
        table()->selectRow(0);
        page->tableRefuseRow();
        QTRY_COMPARE(boxTexts("information"), QStringList { "温馨提示/只有超级管理员可以修改超级管理员的资料" });
        QTRY_VERIFY(page->isEnabled());
        QCOMPARE(cell(0, 8), QStringLiteral("同意使用"));
    }

    void aReplyFindsItsMemberAfterRowsMoved()
    {
        open(fiveMembers());
        // The change's answer is held until the reload has moved the rows.
        server.script("POST", kUpdate, { TestServer::Reply::held(TestServer::ok()) });
        table()->selectRow(1); // s002, waiting
        page->tableAgreeRow();
        // The list is reloaded in another order while the change is on its way.
        QJsonArray reversed;
        // Reversed, s002 moves from row 1 to row 3 and s004 takes row 1. A reply applied by its
        // old row number would change s004.
        const QJsonArray rows = fiveMembers();
        for (int i = rows.size() - 1; i >= 0; --i)
            reversed.append(rows.at(i));
        server.scriptJson("POST", kList, TestServer::ok(reversed));
        // The slot is called directly because click() does nothing on a disabled button, and the
        // reload has to start while the change is pending.
        page->on_pushButton_All_clicked();
        QTRY_COMPARE(page->memberId(3), QStringLiteral("s002"));
        QCOMPARE(cell(3, 8), QStringLiteral("等待审核"));
        QTRY_COMPARE(server.count(kUpdate), 1); // what is released must have arrived
        server.releaseDelayedReplies();
        QTRY_COMPARE(boxTexts("toast"), QStringList { "同意权限" });
        QCOMPARE(cell(3, 8), QStringLiteral("同意使用"));
        QCOMPARE(cell(1, 8), QStringLiteral("等待审核")); // s004, now where s002 was
    }

    void removalAsksTwice_data()
    {
        // One answer for each question expected: a refusal at the first must keep the second from
        // being asked, so the number of answers is also the number of boxes.
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("sent");
        QTest::newRow("cancel first") << QList<bool> { false } << false;
        QTest::newRow("cancel second") << QList<bool> { true, false } << false;
        QTest::newRow("confirm both") << QList<bool> { true, true } << true;
    }
    void removalAsksTwice()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(bool, sent);
        open(fiveMembers());
        server.scriptJson("POST", kRemove, TestServer::ok());
        for (bool a : answers)
            UiSeam::setNextAnswer(a);
        table()->selectRow(2);
        page->tableDeleteRow();
        const QList<UiSeam::BoxRecord> questions = UiSeam::boxesOfKind("question");
        QCOMPARE(questions.size(), answers.size());
        QCOMPARE(questions.first().title, QStringLiteral("移除员工"));
        QCOMPARE(questions.first().icon, 2);
        if (!sent) {
            // Waits out anything still on its way; a count of 0 read too early would prove
            // nothing.
            QVERIFY(TestHelpers::nothingInFlight());
            QCOMPARE(server.count(kRemove), 0);
            QCOMPARE(table()->rowCount(), 5);
            return;
        }
        QCOMPARE(questions.last().title, QStringLiteral("再次确认"));
        QTRY_COMPARE(table()->rowCount(), 4);
        QCOMPARE(sentIds(kRemove), QStringList { "s003" });
        QStringList numbers;
        for (int r = 0; r < 4; ++r)
            numbers << cell(r, 0);
        // The numbers are not dealt out again: 3 goes with s003 and the rows after it keep 4 and
        // 5. The message likewise keeps the count of the last load.
        QCOMPARE(numbers, (QStringList { "1", "2", "4", "5" }));
        QCOMPARE(boxTexts("toast"), QStringList { "已经删除" });
        QVERIFY(page->ui->label_msg->text().startsWith(QStringLiteral("共查询到5条结果")));
    }

    void exportWritesTheRowsShown()
    {
        open(fiveMembers());
        search("车缝");
        const QString path = TestEnv::home() + QStringLiteral("/导出/员工导出.csv");
        // The folder has to exist before the export, since opening a file for writing does not
        // create one.
        QDir().mkpath(TestEnv::home() + QStringLiteral("/导出"));
        UiSeam::setNextFileName(path);
        page->ui->pushButton_saveFile->click();
        QCOMPARE(boxTexts("toast"), QStringList { "导出成功" });
        QCOMPARE(GetInidate("FILE/PROGRESSSELECTDIR"), TestEnv::home() + QStringLiteral("/导出"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The three bytes are the UTF-8 byte order mark; mid(3) takes them off before the text is
        // split.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
        // The header and the two rows the filter left. They keep their table numbers 4 and 5.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("序号,名字,微信,电话,位置,优先单价,权限分类,额外权限,权限状态,备注"));
        // Line breaks become blanks in the file, quoting keeps the comma in
        // its field and a formula stays text.
        QCOMPARE(lines.at(1),
            QStringLiteral("4,赵小红,赵小红wx,13900000000,,,车缝工坊 成品工艺,默认,等待审核,\"'=1+1,尾部\""));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("5,虚拟甲,")));
        // The table itself is unchanged.
        QCOMPARE(cell(3, 6), QStringLiteral("车缝工坊\n成品工艺"));
    }

    void exportOfAnEmptyListHasOnlyTheHeader()
    {
        open({});
        const QString path = TestEnv::home() + QStringLiteral("/empty.csv");
        UiSeam::setNextFileName(path);
        page->on_pushButton_saveFile_clicked();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The placeholder row of an empty list is no member and must not be exported.
        QCOMPARE(QString::fromUtf8(f.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts).size(), 1);
        // A cancelled dialog writes nothing and stores no folder.
        SetInidate("FILE/PROGRESSSELECTDIR", QStringLiteral("/kept"));
        // An empty name stands for the cancelled dialog. The folder stored just before would be
        // overwritten if the export went on.
        UiSeam::setNextFileName(QString());
        UiSeam::clearRecords();
        page->on_pushButton_saveFile_clicked();
        QVERIFY(boxTexts("toast").isEmpty());
        QCOMPARE(GetInidate("FILE/PROGRESSSELECTDIR"), QStringLiteral("/kept"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here.
TESS_TEST_MAIN(TestUserForm)
#include "tst_userform.moc"
