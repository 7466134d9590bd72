// The staff editor against the loopback test server: what it loads, what it
// refuses to save, and the body it sends.

#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "staff/usereditform.h"
#include "testenv.h"
#include "testserver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Drives the real userEditForm through its widgets while a local TestServer plays the service. The
// dialog is given a staff id, posts it to kInfo, fills its boxes from the reply and posts the
// whole record to kUpdate when confirmed; the cases compare the widgets, the recorded message
// boxes and the request bodies. A reply has to be scripted before the step that triggers its
// request. The server, the UiSeam records and the UserStore presets outlive a case, so init resets
// them and cleanup destroys the dialog.
const QString kInfo = QStringLiteral("/admin/getuserinfo");
const QString kUpdate = QStringLiteral("/miniapps/updateuser");

// Fills all 23 keys the editor sends, so a save can be compared as a whole. The flags come in
// mixed forms (true, "1", false, "yes", 1), the categories are not in the order a save sends them,
// and 锁边 is not among the presets set in init.
QJsonObject fullRecord()
{
    return QJsonObject { { "_id", "s7" }, { "name", "赵小红" }, { "wxname", "小红" }, { "wxsex", "先生" },
        { "wxphone", "13800000004" }, { "wxemail", "a@b.c" }, { "wxaddress", "佛山" }, { "wxbirthday", "1990-01-01" },
        { "idcard", "44" }, { "company", "演示" }, { "department", "车缝" }, { "position", "组长" },
        { "tag1", "老员工" }, { "permissions", QJsonArray { "裁床", "业务跟单", "超级管理员" } },
        { "status", "同意使用" }, { "pricepriority", "第二单价" }, { "allowViewAllOrder", true },
        { "allowEditAddOrder", "1" }, { "allowEditModifyCut", false }, { "allowEditModifyRegister", "yes" },
        { "allowViewWageManagement", 1 }, { "allowAllProcess", false },
        { "selectedProcesses", QJsonArray { "印花", "锁边" } } };
}

// Gives one string per recorded box, title and text joined by a slash, or the text alone when
// there is no title: "温馨提示/权限状态无效" for a titled box, "设置完成" for a toast.
QStringList boxTexts(const QString &kind)
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(kind))
        out << (b.title.isEmpty() ? b.text : b.title + QLatin1Char('/') + b.text);
    return out;
}

// Keeps the order of the list passed in, not the order of ticking, so expected values follow the
// layout of the boxes.
QStringList ticked(const QList<QCheckBox *> &boxes)
{
    QStringList out;
    for (QCheckBox *b : boxes)
        if (b->isChecked())
            out << b->text();
    return out;
}

QStringList texts(const QList<QCheckBox *> &boxes)
{
    QStringList out;
    for (QCheckBox *b : boxes)
        out << b->text();
    return out;
}

} // namespace

class TestUserEditForm : public QObject
{
    Q_OBJECT

    TestServer server;
    // Declared after the server, so at the end it is destroyed before it.
    std::unique_ptr<userEditForm> dialog;

    // Loads a record as the user would see it and returns once the form is filled. The request
    // must carry the id and nothing else. Cases that look at the loading state or at a failed load
    // build the dialog themselves, because this waits for a successful load.
    void open(const QJsonObject &record)
    {
        server.scriptJson("POST", kInfo, TestServer::ok(record));
        dialog = std::make_unique<userEditForm>(record.value("_id").toString());
        dialog->show();
        QTRY_VERIFY(dialog->isLoaded());
        QCOMPARE(server.requests(kInfo).first().json(), (QJsonObject { { "_id", record.value("_id") } }));
    }
    // Presses the confirm button and returns the body that reached the server. It waits for a
    // count of exactly one, so it fits the first save of a case. It returns as soon as the request
    // has arrived, possibly before the dialog has handled the reply, so a check on the outcome
    // must wait again.
    QJsonObject save()
    {
        server.scriptJson("POST", kUpdate, TestServer::ok());
        dialog->ui->confirmButton->click();
        // On failure QTRY_COMPARE leaves the function with a bare return, which a function
        // returning QJsonObject does not allow; the lambda returning void makes it compile.
        [&] { QTRY_COMPARE(server.count(kUpdate), 1); }();
        return server.requests(kUpdate).first().json();
    }

private slots:
    void initTestCase()
    {
        // Must be set before the first dialog sends its request, or that request would not go to
        // the test server.
        serviceBaseUrl = server.baseUrl();
        // No case here waits for a time-out: a reply, held or not, must
        // outlast the client's limit on any machine.
        Service::setTestLimits(120000, 0);
        // The id s001 belongs to the logged-in user, not to the staff member edited; presetEditor
        // finds it again in the body that sends the presets.
        Fixtures::logInAs({ { "_id", "s001" }, { "password", "token" }, { "belong_id", "f-1" } });
    }
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
        // presetEditor leaves a fourth name in this shared list, so it is put back before every
        // case.
        UserStore::current().gynameList = QStringList { "车缝", "印花", "整烫" };
    }
    // Qt Test runs this after a failed case too, so no dialog stays open into the next init.
    void cleanup() { dialog.reset(); }

    // While the record loads a white cover over the form plays the loading
    // animation; once the record is in the cover and its animation stop.
    void theLoadingCoverPlaysTheAnimation()
    {
        // Held until the cover has been looked at.
        server.script("POST", kInfo, { TestServer::Reply::held(TestServer::ok(fullRecord())) });
        dialog = std::make_unique<userEditForm>(fullRecord().value("_id").toString());
        dialog->show();
        auto *cover = dialog->findChild<QLabel *>("loadingOverlay");
        QVERIFY(cover && cover->isVisible());
        // The cover must fill the whole dialog, so that no widget shows or can be clicked beside
        // it.
        QCOMPARE(cover->geometry(), dialog->rect());
        QVERIFY(cover->text().isEmpty());
        QMovie *movie = cover->movie();
        QVERIFY(movie);
        QCOMPARE(movie->fileName(), QStringLiteral(":/assets/images/loading.gif"));
        QVERIFY(movie->isValid());
        // A single frame would load and count as valid, yet nothing would move.
        QVERIFY(movie->frameCount() > 1);
        QCOMPARE(movie->state(), QMovie::Running);
        // Waits until the request has arrived, so the next two checks look at a load truly under
        // way and not at one still to be sent.
        QTRY_COMPARE(server.count(kInfo), 1);
        QVERIFY(!dialog->isLoaded());
        QVERIFY(cover->isVisible());
        server.releaseDelayedReplies();
        QTRY_VERIFY(dialog->isLoaded());
        QVERIFY(!cover->isVisible());
        // Hiding the label does not stop a QMovie; left running, it would go on producing frames
        // nobody sees.
        QCOMPARE(movie->state(), QMovie::NotRunning);
    }

    // A full round trip: one field is edited, and the body must equal the loaded record apart from
    // that field, the normalised flags and the category order.
    void loadsAndSavesTheWholeRecord()
    {
        open(fullRecord());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("赵小红 的个人资料"));
        QVERIFY(!dialog->ui->lineEdit_phone->isEnabled());
        QCOMPARE(dialog->ui->comboBox_sex->currentText(), QStringLiteral("先生"));
        QVERIFY(dialog->ui->allowEditAddOrderCheckBox->isChecked()); // "1"
        QVERIFY(!dialog->ui->allowEditModifyRegisterCheckBox->isChecked()); // "yes"
        QVERIFY(dialog->ui->allowViewWageManagementCheckBox->isChecked()); // 1
        // A selected process missing from the presets is listed after them, ticked.
        QCOMPARE(texts(dialog->processCheckBoxes), (QStringList { "车缝", "印花", "整烫", "锁边" }));
        QCOMPARE(ticked(dialog->processCheckBoxes), (QStringList { "印花", "锁边" }));
        QVERIFY(!dialog->ui->processScrollArea->isHidden());

        dialog->ui->lineEdit_tag->setText("组长");
        const QJsonObject body = save();
        QCOMPARE(body.size(), 23);
        QJsonObject expected = fullRecord();
        expected.insert("tag1", "组长");
        // The check boxes hold plain booleans, so "1" and 1 go out as true, and the unrecognised
        // "yes" goes out as false.
        expected.insert("allowEditAddOrder", true);
        expected.insert("allowEditModifyRegister", false);
        expected.insert("allowViewWageManagement", true);
        // Categories in the order the boxes are visited, each put in front.
        expected.insert("permissions", QJsonArray { "业务跟单", "裁床", "超级管理员" });
        // Putting each box in front reverses the visit: 超级管理员 is taken first, then 裁床, then 业务跟单,
        // which ends up leading the list.
        QCOMPARE(body, expected);
        // This has to wait, since save() returned when the request arrived and the dialog acts
        // only after the reply.
        QTRY_COMPARE(boxTexts("information"), QStringList { "更新成功/员工重新打开小程序或回到微信首页重新扫码生效" });
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(!dialog->isVisible());
    }

    // A sparse record: missing sex, price and process keys take their defaults, while a category
    // without a check box must survive the save.
    void defaultsAndUnknownValues()
    {
        open(QJsonObject { { "_id", "s8" }, { "name", "" }, { "wxphone", "13800000008" }, { "status", "同意使用" },
            { "permissions", QJsonArray { "质检", "车缝工坊" } } });
        QCOMPARE(dialog->ui->comboBox_sex->currentText(), QStringLiteral("女士"));
        QCOMPARE(dialog->ui->comboBox_pricepriority->currentText(), QStringLiteral("默认单价"));
        QVERIFY(dialog->ui->allowAllProcessCheckBox->isChecked());
        // With all processes allowed there is nothing to choose, so the list and its preset button
        // are hidden. isHidden asks about the widget's own state and does not depend on whether
        // its parents are shown.
        QVERIFY(dialog->ui->processScrollArea->isHidden());
        QVERIFY(dialog->ui->processSetButton->isHidden());
        const QJsonObject body = save();
        // What the user did not touch goes back as it came.
        QCOMPARE(body.value("status").toString(), QStringLiteral("同意使用"));
        // 质检 has no box and stays in the list; the ticked 车缝工坊 is put in front of it, so the two
        // change places.
        QCOMPARE(body.value("permissions").toArray(), (QJsonArray { "车缝工坊", "质检" }));
        QCOMPARE(body.value("wxsex").toString(), QStringLiteral("女士"));
        QCOMPARE(body.value("pricepriority").toString(), QStringLiteral("默认单价"));
        QCOMPARE(body.value("wxphone").toString(), QStringLiteral("13800000008"));
        QCOMPARE(body.value("name").toString(), QString());
        QCOMPARE(body.value("allowAllProcess").toBool(), true);
        QCOMPARE(body.value("selectedProcesses").toArray(), QJsonArray());
        QCOMPARE(body.value("permissions").toArray().size(), 2);
    }

    // The service takes only the three statuses; a record holding none of
    // them shows refused, in its red, and an untouched save writes refused.
    void statusShownColouredAndSaved_data()
    {
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("colour");
        // Undefined cannot be stored in a JSON object; the case below takes it as a sign to remove
        // the key.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "拒绝使用" << "#842029";
        QTest::newRow("empty") << QJsonValue("") << "拒绝使用" << "#842029";
        QTest::newRow("unknown text") << QJsonValue("暂停") << "拒绝使用" << "#842029";
        QTest::newRow("not a text") << QJsonValue(1) << "拒绝使用" << "#842029";
        QTest::newRow("refused") << QJsonValue("拒绝使用") << "拒绝使用" << "#842029";
        QTest::newRow("approved") << QJsonValue("同意使用") << "同意使用" << "#0f5132";
        QTest::newRow("waiting") << QJsonValue("等待审核") << "等待审核" << "#664d03";
    }
    void statusShownColouredAndSaved()
    {
        QFETCH(QJsonValue, status);
        QFETCH(QString, shown);
        QFETCH(QString, colour);
        QJsonObject record = fullRecord();
        if (status.isUndefined())
            record.remove("status");
        else
            record.insert("status", status);
        open(record);
        QComboBox *combo = dialog->ui->comboBox_privilege;
        QCOMPARE(combo->count(), 3); // no blank or foreign entry beside the three
        QCOMPARE(combo->currentText(), shown);
        // These are the first colours that staffStatusStyle is expected to give for the same texts
        // in tst_staffrecord.cpp, so form and table agree.
        QVERIFY2(combo->styleSheet().contains("color: " + colour), qPrintable(combo->styleSheet()));
        QVERIFY2(dialog->ui->privilegeLabel->styleSheet().contains("color: " + colour),
            qPrintable(dialog->ui->privilegeLabel->styleSheet()));
        // Nothing was touched before this save, so a record with no valid status is stored as 拒绝使用
        // from here on.
        QCOMPARE(save().value("status"), QJsonValue(shown));
    }

    // The five values follow the order of the flags list in the case below: all orders, add order,
    // cut, register, wages. A worker gets the first, a cutter the first two and a manager all
    // five.
    void extraRightsFollowTheCategories_data()
    {
        QTest::addColumn<bool>("cutter");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<QList<bool>>("shown");
        QTest::newRow("neither") << false << false << QList<bool> { true, false, false, false, false };
        QTest::newRow("cutter") << true << false << QList<bool> { true, true, false, false, false };
        QTest::newRow("manager") << false << true << QList<bool> { true, true, true, true, true };
    }
    void extraRightsFollowTheCategories()
    {
        QFETCH(bool, cutter);
        QFETCH(bool, manager);
        QFETCH(QList<bool>, shown);
        QJsonObject record = fullRecord();
        // Starting without categories makes the later ticks real changes, so the boxes are seen to
        // follow them while the form is open. In the "neither" row nothing changes and the state
        // from loading is checked.
        record.insert("permissions", QJsonArray());
        // Set so that the last check has a tick to lose: in the first two rows this box is hidden
        // when the record is saved.
        record.insert("allowEditModifyCut", true);
        open(record);
        dialog->ui->checkBox_cc->setChecked(cutter);
        dialog->ui->checkBox_wlzb->setChecked(manager);
        const QList<QCheckBox *> flags { dialog->ui->allowViewAllOrderCheckBox, dialog->ui->allowEditAddOrderCheckBox,
            dialog->ui->allowEditModifyCutCheckBox, dialog->ui->allowEditModifyRegisterCheckBox,
            dialog->ui->allowViewWageManagementCheckBox };
        for (int i = 0; i < flags.size(); ++i) {
            QCOMPARE(flags.at(i)->isVisible(), shown.at(i));
            QCOMPARE(flags.at(i)->isEnabled(), shown.at(i));
        }
        // A hidden flag keeps its tick.
        QCOMPARE(save().value("allowEditModifyCut").toBool(), true);
    }

    // The record allows all processes but still names 印花 and 锁边. The stored selection is dropped
    // on loading, so unticking the box must not bring the old ticks back.
    void untickingAllProcessesShowsEveryPresetUnticked()
    {
        QJsonObject record = fullRecord();
        record.insert("allowAllProcess", true);
        open(record);
        QVERIFY(dialog->selectedProcesses.isEmpty());
        dialog->ui->allowAllProcessCheckBox->setChecked(false);
        QVERIFY(!dialog->ui->processScrollArea->isHidden());
        // 锁边 is no longer selected but stays on offer after the presets.
        QCOMPARE(texts(dialog->processCheckBoxes), (QStringList { "车缝", "印花", "整烫", "锁边" }));
        QCOMPARE(ticked(dialog->processCheckBoxes), QStringList());
        // Index 2 is 整烫 in the list just compared, and it is the one name expected in the body.
        dialog->processCheckBoxes.at(2)->setChecked(true);
        const QJsonObject body = save();
        QCOMPARE(body.value("allowAllProcess").toBool(), false);
        QCOMPARE(body.value("selectedProcesses").toArray(), QJsonArray { "整烫" });
    }

    void presetEditor()
    {
        open(fullRecord());
        // Cancelled: nothing changes, nothing is sent.
        QTimer::singleShot(0, this, [] { qobject_cast<QDialog *>(QApplication::activeModalWidget())->reject(); });
        dialog->ui->processSetButton->click();
        QCOMPARE(server.count(kUpdate), 0);
        // Accepted: the missing selected name joins the list sent.
        server.scriptJson("POST", kUpdate, TestServer::ok());
        QTimer::singleShot(0, this, [] { qobject_cast<QDialog *>(QApplication::activeModalWidget())->accept(); });
        dialog->ui->processSetButton->click();
        QTRY_COMPARE(server.count(kUpdate), 1);
        const QJsonObject sent = server.requests(kUpdate).first().json();
        QCOMPARE(sent.value("_id").toString(), QStringLiteral("s001"));
        // The three presets from init are followed by 锁边, which the staff member has selected but
        // the presets lack.
        QCOMPARE(sent.value("gynameArray").toArray(), (QJsonArray { "车缝", "印花", "整烫", "锁边" }));
        QTRY_COMPARE(boxTexts("toast"), QStringList { "设置完成" });
        // The shared list follows once the service has confirmed, so forms opened later offer the
        // new name.
        QCOMPARE(UserStore::current().gynameList, (QStringList { "车缝", "印花", "整烫", "锁边" }));
    }

    // The answer is lost: the editor shows the list the service was found to
    // hold, as its box says, with its own ticked processes still offered.
    void presetEditorShowsWhatTheServiceHoldsAfterALostAnswer()
    {
        open(fullRecord());
        UiSeam::clearRecords();
        server.script("POST", kUpdate, { TestServer::Reply::dropped() });
        // Scripted after open() has used up the first load reply, so this one answers the read
        // that follows the lost update. It holds a list that matches neither the old presets nor
        // the one just sent.
        server.scriptJson("POST", kInfo,
            TestServer::ok(QJsonObject { { "_id", "u-1" }, { "gynameArray", QJsonArray { "车缝", "绣花" } } }));
        QTimer::singleShot(0, this, [] { qobject_cast<QDialog *>(QApplication::activeModalWidget())->accept(); });
        dialog->ui->processSetButton->click();
        QTRY_COMPARE(boxTexts("information"),
            QStringList {
                Service::unknownOutcomeTitle() + "/设置结果未知：未收到服务器的确认，已按服务器上的数据显示" });
        // The service's two names come first, then the ticked 印花 and 锁边 that it lacks. 整烫 is
        // neither held by the service nor ticked, so it disappears.
        QCOMPARE(texts(dialog->processCheckBoxes), (QStringList { "车缝", "绣花", "印花", "锁边" }));
        QCOMPARE(ticked(dialog->processCheckBoxes), (QStringList { "印花", "锁边" }));
    }

    void aSaveTheServiceRefusesKeepsTheDialog()
    {
        open(fullRecord());
        server.scriptJson("POST", kUpdate, TestServer::refused("权限状态无效"));
        // Clicked directly, because save() would script a successful reply.
        dialog->ui->confirmButton->click();
        QTRY_COMPARE(boxTexts("information"), QStringList { "温馨提示/权限状态无效" });
        QTRY_VERIFY(dialog->isEnabled());
        QVERIFY(dialog->isVisible());
        // Zero is also the value of QDialog::Rejected, so this alone would not show that the
        // dialog is still open; the visibility check above does.
        QCOMPARE(dialog->result(), 0);
    }

    // A save whose answer was lost reads the record again and shows it
    // whole, boxes the service no longer holds unticked; until it is in,
    // the form is covered and "确定保存" sends nothing.
    void aLostSaveReloadsTheRecordBeforeAnotherSave()
    {
        open(fullRecord());
        dialog->ui->lineEdit_tag->setText("输入的备注");
        // Leaves out sex, price, process keys and extra rights that the first load had filled, so
        // anything left over from that load would show up in the checks below.
        QJsonObject stored { { "_id", "s7" }, { "name", "赵小红" }, { "wxphone", "13800000004" },
            { "tag1", "服务器上的备注" }, { "permissions", QJsonArray { "车缝工坊" } }, { "status", "同意使用" } };
        // The reload is held until the checks below have looked at the
        // waiting form; only a hang would reach the delay.
        server.script("POST", kInfo, { TestServer::Reply::held(TestServer::ok(stored)) });
        server.script("POST", kUpdate, { TestServer::Reply::dropped() });
        dialog->ui->confirmButton->click();
        QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);
        QCOMPARE(UiSeam::boxesOfKind("information").first().text, Service::unknownOutcomeText());
        // The reload reaches the server once the box is up, on a busy
        // machine a little later.
        QTRY_COMPARE(server.count(kInfo), 2);
        QVERIFY(!dialog->isLoaded());
        QVERIFY(!dialog->ui->confirmButton->isEnabled());
        QVERIFY(dialog->findChild<QWidget *>("loadingOverlay")->isVisible());
        // A disabled button ignores click(), so the slot is called directly to prove that it
        // refuses on its own while no record is loaded.
        dialog->on_confirmButton_clicked();
        QCOMPARE(server.count(kUpdate), 1);

        server.releaseDelayedReplies();
        QTRY_VERIFY(dialog->isLoaded());
        QVERIFY(dialog->ui->confirmButton->isEnabled());
        QVERIFY(!dialog->findChild<QWidget *>("loadingOverlay")->isVisible());
        // The typed text is given up for the stored one, since after a lost answer nobody can tell
        // which of them the service kept.
        QCOMPARE(dialog->ui->lineEdit_tag->text(), QStringLiteral("服务器上的备注"));
        QCOMPARE(dialog->ui->comboBox_sex->currentText(), QStringLiteral("女士"));
        QCOMPARE(dialog->ui->comboBox_pricepriority->currentText(), StaffTexts::defaultPrice);
        // The three categories of the first load must be unticked again, which leaves the single
        // one of the reloaded record.
        QCOMPARE(ticked({ dialog->ui->checkBox_admin, dialog->ui->checkBox_wlzb, dialog->ui->checkBox_cc,
                     dialog->ui->checkBox_bcpgy, dialog->ui->checkBox_cfgf, dialog->ui->checkBox_cpgy }),
            QStringList { "车缝工坊" });
        QVERIFY(!dialog->ui->allowViewAllOrderCheckBox->isChecked());
        QVERIFY(dialog->ui->allowAllProcessCheckBox->isChecked());
        QVERIFY(dialog->selectedProcesses.isEmpty());
        QVERIFY(dialog->isVisible());

        // Saved now, it sends the service's record with what is typed next.
        dialog->ui->lineEdit_tag->setText("再次保存");
        // save() expects a count of one, and the lost request already counts, so the second save
        // is written out here and its body read at index 1.
        server.script("POST", kUpdate, { TestServer::Reply::json(TestServer::ok()) });
        dialog->ui->confirmButton->click();
        QTRY_COMPARE(server.count(kUpdate), 2);
        const QJsonObject body = server.requests(kUpdate).at(1).json();
        QCOMPARE(body.value("tag1").toString(), QStringLiteral("再次保存"));
        QCOMPARE(body.value("permissions").toArray(), QJsonArray { "车缝工坊" });
        QCOMPARE(body.value("pricepriority").toString(), StaffTexts::defaultPrice);
        QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    }

    // The column "shown" packs the box kind before the first colon and the expected title and text
    // after it. A lost connection or HTTP 500 gives a toast, a refusal shows the service's own
    // words, and a reply without a usable record gives the bad-reply text.
    void aFailedLoadClosesWithoutASave_data()
    {
        QTest::addColumn<TestServer::Reply>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("dropped") << TestServer::Reply::dropped() << "toast:网络错误";
        QTest::newRow("http 500") << TestServer::Reply::error(500) << "toast:网络错误";
        QTest::newRow("refused") << TestServer::Reply::json(TestServer::refused("员工不存在或已被移除"))
                                 << "information:温馨提示/员工不存在或已被移除";
        QTest::newRow("not json") << TestServer::Reply::raw("<html>")
                                  << "information:温馨提示/" + Service::badReplyText();
        QTest::newRow("no record") << TestServer::Reply::json(TestServer::ok())
                                   << "information:温馨提示/" + Service::badReplyText();
        QTest::newRow("record without id") << TestServer::Reply::json(TestServer::ok(QJsonObject { { "name", "x" } }))
                                           << "information:温馨提示/" + Service::badReplyText();
        QTest::newRow("the text failed") << TestServer::Reply::raw("failed")
                                         << "information:温馨提示/" + Service::badReplyText();
    }
    void aFailedLoadClosesWithoutASave()
    {
        QFETCH(TestServer::Reply, reply);
        QFETCH(QString, shown);
        // open() is no use here, as it waits for a load that never succeeds.
        server.script("POST", kInfo, { reply });
        dialog = std::make_unique<userEditForm>("s7");
        dialog->show();
        // The dialog is visible straight after show(), so this waits for it to close itself.
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        const QString kind = shown.section(':', 0, 0);
        // The second section runs from the first colon to the end, so a message that contains
        // colons is still compared whole.
        QCOMPARE(boxTexts(kind), QStringList { shown.section(':', 1) });
        QVERIFY(!dialog->isLoaded());
        QVERIFY(!dialog->ui->confirmButton->isEnabled());
        // The dialog has closed, but the object still exists and its slot can be called; without a
        // loaded record it must not send an empty one.
        dialog->on_confirmButton_clicked();
        QCOMPARE(server.count(kUpdate), 0);
    }
};

TESS_TEST_MAIN(TestUserEditForm)
#include "tst_usereditform.moc"
