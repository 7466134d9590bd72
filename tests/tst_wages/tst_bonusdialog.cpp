// Bonuses and deductions of one worker against the loopback test server:
// the reason presets and their bonus-or-deduction rule, the checks before an
// add, the list as shown, removal, and an add whose outcome is unknown.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "heldtimeout.h"
#include "moneyfigures.h"
#include "net/service.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"
#include "wages/batchbonusdialog.h"
#include "wages/bonusdialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

const QString kList = QStringLiteral("/admin/getbonuslist");
const QString kAdd = QStringLiteral("/admin/addbonusrecord");
const QString kRemove = QStringLiteral("/admin/removebonusrecord");

QJsonObject entry(const QString &id, const QString &style, double income, const QString &reason, bool settled)
{
    return { { "_id", id }, { "date", "2026-12-01 00:00" }, { "style", style }, { "income", income },
        { "zgyname", reason }, { "settled", settled } };
}

QJsonObject listReply(const QJsonArray &rows, double net = 0)
{
    return TestServer::ok(rows,
        { { "stats",
            QJsonObject { { "bonusTotal", 100 }, { "bonusCount", 1 }, { "deductTotal", 100 }, { "deductCount", 1 },
                { "netAmount", net } } } });
}

QStringList boxTexts()
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind("information"))
        out << b.title + QLatin1Char('/') + b.text;
    return out;
}

} // namespace

class TestBonusDialog : public QObject
{
    Q_OBJECT

    TestServer server;
    std::unique_ptr<BonusDialog> dialog;

    void open(const QJsonObject &reply)
    {
        server.scriptJson("POST", kList, reply);
        dialog = std::make_unique<BonusDialog>("w1", "赵小红", "2026-11-26", "2026-12-25");
        dialog->show();
        QTRY_COMPARE(server.count(kList), 1);
        QTRY_VERIFY(dialog->isEnabled() && !dialog->statsLabel->text().isEmpty());
        UiSeam::clearRecords();
    }

private slots:
    void initTestCase()
    {
        serviceBaseUrl = server.baseUrl();
        // Only a held answer meets a time-out (HeldRepliesTimeOut).
        Service::setTestLimits(120000, 0);
        Fixtures::logInAs({ { "_id", "u-1" }, { "name", "陈厂长" }, { "password", "token" }, { "belong_id", "f-1" } });
    }
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
        SetInidate(QStringLiteral("BONUS_PRESET_LIST"), QString());
        SetInidate(QStringLiteral("BONUS_DEFAULT_TODAY"), QString());
    }
    void cleanup() { dialog.reset(); }

    void presetsAndTheirRule()
    {
        const QStringList defaults = bonusDefaultPresets();
        QCOMPARE(defaults.size(), 18);
        for (int i = 0; i < defaults.size(); ++i)
            QVERIFY2(isDeductionReason(defaults.at(i)) == (i >= 10), qPrintable(defaults.at(i)));
        QVERIFY(isDeductionReason("月度扣减"));
        QVERIFY(!isDeductionReason("奖金"));
        QCOMPARE(bonusPresetItems(" 全勤奖,,迟到扣款 , ,"), (QStringList { "全勤奖", "迟到扣款" }));
        QCOMPARE(bonusDefaultDateTime(false, "2026-11-26", QDate(2026, 12, 14)),
            QDateTime(QDate(2026, 11, 26), QTime(0, 0)));
        QCOMPARE(bonusDefaultDateTime(false, "26/11", QDate(2026, 12, 14)), QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
        QCOMPARE(
            bonusDefaultDateTime(true, "2026-11-26", QDate(2026, 12, 14)), QDateTime(QDate(2026, 12, 14), QTime(0, 0)));
    }

    void presetClickPicksTheType()
    {
        SetInidate(QStringLiteral("BONUS_PRESET_LIST"), QStringLiteral("全勤奖,,质量扣款"));
        open(listReply({}));
        QCOMPARE(dialog->presetList->count(), 2);
        dialog->onPresetItemClicked(dialog->presetList->item(1));
        QVERIFY(dialog->deductCheck->isChecked());
        QVERIFY(!dialog->bonusCheck->isChecked());
        QCOMPARE(dialog->reasonEdit->text(), QStringLiteral("质量扣款"));
        dialog->onPresetItemClicked(dialog->presetList->item(0));
        QVERIFY(dialog->bonusCheck->isChecked());
        QVERIFY(!dialog->deductCheck->isChecked());
        // An empty stored list gets the defaults, written back.
        SetInidate(QStringLiteral("BONUS_PRESET_LIST"), QString());
        dialog.reset();
        open(listReply({}));
        QCOMPARE(dialog->presetList->count(), 18);
        QCOMPARE(GetInidate("BONUS_PRESET_LIST"), bonusDefaultPresets().join(','));
        QCOMPARE(dialog->dateEdit->dateTime(), QDateTime(QDate(2026, 11, 26), QTime(0, 0)));
    }

    void listAndStatistics()
    {
        open(listReply({ entry("b1", "增项", 50, "全勤奖", false), entry("b2", "减项", 30, "迟到扣款", true),
                           entry("b3", "其他", -20.5, "赔偿", false) },
            0));
        const QJsonObject sent = server.requests(kList).first().json();
        QCOMPARE(sent.value("workid").toString(), QStringLiteral("w1"));
        QCOMPARE(sent.value("startDate").toString(), QStringLiteral("2026-11-26"));
        QCOMPARE(sent.value("endDate").toString(), QStringLiteral("2026-12-25"));
        QCOMPARE(sent.value("belong_id").toString(), QStringLiteral("f-1"));
        QTableWidget *t = dialog->table;
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(t->item(0, 2)->text(), QStringLiteral("+50.00"));
        QCOMPARE(t->item(1, 1)->text(), QStringLiteral("减项"));
        QCOMPARE(t->item(1, 2)->text(), QStringLiteral("-30.00"));
        QCOMPARE(t->item(1, 2)->foreground().color(), QColor("#ff4d4f"));
        QCOMPARE(t->item(2, 2)->text(), QStringLiteral("-20.50"));
        QCOMPARE(t->item(1, 4)->text(), QStringLiteral("已结算"));
        QCOMPARE(t->item(0, 4)->text(), QStringLiteral("未结算"));
        // Net 0 reads as a green "+0.00".
        QVERIFY2(dialog->statsLabel->text().contains("净额：<b style='color:#52c41a;'>+0.00</b>"),
            qPrintable(dialog->statsLabel->text()));
        QVERIFY(bonusStatsText({ { "netAmount", -3.456 } }).contains("<b style='color:#ff4d4f;'>-3.46</b>"));
    }

    // The counts beside the totals read as every count does: a numeric text,
    // a fraction rounded, a figure past 64 bits saturated (it once was cast
    // straight from the double).
    void statisticsCounts_data()
    {
        QTest::addColumn<QJsonValue>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << QJsonValue(4) << "（4笔）";
        QTest::newRow("text") << QJsonValue(" 7 ") << "（7笔）";
        QTest::newRow("fraction") << QJsonValue(2.5) << "（3笔）";
        QTest::newRow("huge") << QJsonValue(1e20) << "（9223372036854775807笔）";
        QTest::newRow("not a number") << QJsonValue(QJsonArray { 1 }) << "（0笔）";
    }
    void statisticsCounts()
    {
        QFETCH(QJsonValue, count);
        QFETCH(QString, shown);
        const QString bonus = bonusStatsText({ { "bonusCount", count } });
        QVERIFY2(bonus.contains(QStringLiteral("</b> 元") + shown + QStringLiteral("  |  减项")), qPrintable(bonus));
        const QString deduct = bonusStatsText({ { "deductCount", count } });
        QVERIFY2(deduct.contains(QStringLiteral("</b> 元") + shown + QStringLiteral("  |  净额")), qPrintable(deduct));
    }

    // A deduction reads "-" before its size and never "-0.00": no deductions
    // at all, a total that rounds to nothing, a total or an entry the
    // service sent negative.
    void deductionsNeverReadMinusZero_data()
    {
        QTest::addColumn<QJsonValue>("deducted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << QJsonValue(0) << "0.00";
        QTest::newRow("residue above 0") << QJsonValue(0.1 + 0.2 - 0.3) << "0.00";
        QTest::newRow("residue below 0") << QJsonValue(0.3 - 0.2 - 0.1) << "0.00";
        QTest::newRow("below half a cent, as text") << QJsonValue("0.004") << "0.00";
        QTest::newRow("sent negative") << QJsonValue(-30) << "-30.00";
        QTest::newRow("thirty") << QJsonValue(30) << "-30.00";
    }
    void deductionsNeverReadMinusZero()
    {
        QFETCH(QJsonValue, deducted);
        QFETCH(QString, shown);
        QJsonObject deduction = entry("b1", "减项", 0, "迟到扣款", false);
        deduction.insert("income", deducted);
        open(TestServer::ok(QJsonArray { deduction },
            { { "stats",
                QJsonObject { { "bonusTotal", 0 }, { "bonusCount", 0 }, { "deductTotal", deducted },
                    { "deductCount", 0 }, { "netAmount", 0 } } } }));
        const QString line = dialog->statsLabel->text();
        QVERIFY2(line.contains(QStringLiteral("减项合计：<b style='color:#ff4d4f;'>%1</b> 元（0笔）").arg(shown)),
            qPrintable(line));
        QVERIFY2(!line.contains("-0.00"), qPrintable(line));
        QCOMPARE(dialog->table->item(0, 2)->text(), shown);
    }

    // "settled" reads yes by the common rule, whatever shape it comes in.
    // Statistics a service added up in floating point show their cents.
    void statisticsWithFloatingResidue_data() { addReplyFigureRows(); }
    void statisticsWithFloatingResidue()
    {
        QFETCH(double, value);
        QFETCH(QString, shown);
        open(TestServer::ok(QJsonArray { entry("b1", "增项", 50, "全勤奖", false) },
            { { "stats",
                QJsonObject { { "bonusTotal", value }, { "bonusCount", 1 }, { "deductTotal", value },
                    { "deductCount", 1 }, { "netAmount", value } } } }));
        const bool up = !shown.startsWith(QLatin1Char('-'));
        QString size = shown;
        size.remove(QLatin1Char('-'));
        const QString deducted = size == QStringLiteral("0.00") ? size : QStringLiteral("-") + size;
        const QString expected
            = QStringLiteral("增项合计：<b style='color:#52c41a;'>+%1</b> 元（1笔）  |  减项合计：<b "
                             "style='color:#ff4d4f;'>%4</b> 元（1笔）  |  净额：<b "
                             "style='color:%2;'>%3%1</b> 元")
                  .arg(shown, up ? "#52c41a" : "#ff4d4f", up ? "+" : "", deducted);
        QCOMPARE(dialog->statsLabel->text(), expected);
    }

    void settledValues()
    {
        const QList<Fixtures::YesNoCase> cases = Fixtures::yesNoCases();
        QJsonArray rows;
        QStringList expected;
        for (const Fixtures::YesNoCase &c : cases) {
            rows.append(Fixtures::withYesNo(entry(c.name, "增项", 1, "全勤奖", false), "settled", c));
            expected << c.name + (c.yes ? QStringLiteral(" 已结算") : QStringLiteral(" 未结算"));
        }
        open(listReply(rows));
        QStringList shown;
        for (int r = 0; r < dialog->table->rowCount(); ++r)
            shown << cases.at(r).name + QLatin1Char(' ') + dialog->table->item(r, 4)->text();
        QCOMPARE(shown, expected);
    }

    void addChecksInOrder()
    {
        open(listReply({}));
        QCOMPARE(dialog->table->item(0, 0)->text(), QStringLiteral("------暂无奖惩记录------"));
        QVERIFY(!dialog->table->isEnabled());
        dialog->bonusCheck->setChecked(false);
        dialog->onAddClicked();
        dialog->bonusCheck->setChecked(true);
        dialog->amountEdit->setText("   ");
        dialog->onAddClicked();
        dialog->amountEdit->setText("0.00");
        dialog->onAddClicked();
        QCOMPARE(boxTexts(), (QStringList { "提示/请选择增项或减项类型", "提示/请输入金额", "提示/金额必须大于0" }));
        QCOMPARE(server.count(kAdd), 0);

        server.scriptJson("POST", kAdd, TestServer::ok());
        UiSeam::clearRecords();
        dialog->deductCheck->setChecked(true);
        dialog->amountEdit->setText("12.5");
        dialog->reasonEdit->setText("  迟到  ");
        dialog->addButton->click();
        QTRY_COMPARE(server.count(kAdd), 1);
        const QJsonObject sent = server.requests(kAdd).first().json();
        QCOMPARE(sent.value("type").toString(), QStringLiteral("deduct"));
        QCOMPARE(sent.value("amount").toDouble(), 12.5);
        QCOMPARE(sent.value("reason").toString(), QStringLiteral("迟到"));
        QCOMPARE(sent.value("date").toString(), QStringLiteral("2026-11-26 00:00"));
        QCOMPARE(sent.value("workid").toString(), QStringLiteral("w1"));
        QCOMPARE(sent.value("operatorId").toString(), QStringLiteral("u-1"));
        QTRY_COMPARE(boxTexts(), QStringList { "成功/添加成功" });
        QTRY_COMPARE(server.count(kList), 2);
        QVERIFY(dialog->amountEdit->text().isEmpty());
        QVERIFY(dialog->deductCheck->isChecked());
    }

    // What the amount field keeps of what is typed, pasted or committed by
    // an input method is what is sent: a leading "+" and a trailing point
    // change nothing, with blanks around them or not; a figure grouped by
    // thousands is that figure, typed key by key or pasted, whatever the
    // locale. The field keeps the text as it came.
    void typedAmountIsSent_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<double>("sent");
        QTest::newRow("plus sign") << "keys"
                                   << "+5"
                                   << "+5" << 5.0;
        QTest::newRow("trailing point") << "keys"
                                        << "7."
                                        << "7." << 7.0;
        QTest::newRow("cents") << "keys"
                               << "0.05"
                               << "0.05" << 0.05;
        QTest::newRow("group separator") << "keys"
                                         << "1,000.5"
                                         << "1,000.5" << 1000.5;
        QTest::newRow("a third decimal") << "keys"
                                         << "0.125"
                                         << "0.12" << 0.12;
        QTest::newRow("pasted with blanks") << "paste"
                                            << " 12.5 "
                                            << " 12.5 " << 12.5;
        QTest::newRow("pasted thousands") << "paste"
                                          << "1,000.5"
                                          << "1,000.5" << 1000.5;
        QTest::newRow("pasted plus, a blank after it") << "paste"
                                                       << "+ 5"
                                                       << "+ 5" << 5.0;
        QTest::newRow("pasted, a blank before its point") << "paste"
                                                          << "5 ."
                                                          << "5 ." << 5.0;
        QTest::newRow("pasted full-width plus") << "paste" << QStringLiteral("＋５０") << QStringLiteral("＋５０") << 50.0;
        QTest::newRow("input method full-width") << "ime" << QStringLiteral("１２．５") << QStringLiteral("１２．５")
                                                 << 12.5;
    }
    void typedAmountIsSent()
    {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(double, sent);
        open(listReply({}));
        server.scriptJson("POST", kAdd, TestServer::ok());
        if (how == QLatin1String("keys")) {
            QTest::keyClicks(dialog->amountEdit, typed);
        } else if (how == QLatin1String("paste")) {
            QGuiApplication::clipboard()->setText(typed);
            QTest::keyClick(dialog->amountEdit, Qt::Key_V, Qt::ControlModifier);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(typed);
            QCoreApplication::sendEvent(dialog->amountEdit, &commit);
        }
        QCOMPARE(dialog->amountEdit->text(), kept);
        dialog->addButton->click();
        QTRY_COMPARE(server.count(kAdd), 1);
        QCOMPARE(server.requests(kAdd).first().json().value("amount").toDouble(), sent);
        QTRY_COMPARE(boxTexts(), QStringList { "成功/添加成功" });
        // The add reads the list again; the row ends once that read has come,
        // so it cannot count in the next row's.
        QTRY_COMPARE(server.count(kList), 2);
    }

    void removal()
    {
        open(listReply({ entry("b1", "增项", 50, "全勤奖", false), entry("b2", "减项", 30, "迟到扣款", true) }));
        dialog->onDeleteClicked();
        dialog->table->selectRow(1);
        dialog->onDeleteClicked();
        QCOMPARE(boxTexts(), (QStringList { "提示/请先选择要删除的记录", "提示/已结算的记录不能删除" }));
        dialog->table->selectRow(0);
        UiSeam::setNextAnswer(false);
        dialog->onDeleteClicked();
        QCOMPARE(server.count(kRemove), 0);
        // The service has the last word on settled entries.
        server.scriptJson("POST", kRemove, TestServer::refused("已结算的记录不能删除"));
        UiSeam::clearRecords();
        UiSeam::setNextAnswer(true);
        dialog->onDeleteClicked();
        QTRY_COMPARE(boxTexts(), QStringList { "失败/已结算的记录不能删除" });
        QCOMPARE(server.requests(kRemove).first().json(), (QJsonObject { { "_id", "b1" } }));
    }

    // A list read that is not answered in time, or whose connection drops,
    // says so in one box; the rows shown stay and the dialog can be used.
    void unansweredReadSaysSoOnce_data()
    {
        QTest::addColumn<TestServer::Reply>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("time-out") << TestServer::Reply::held(listReply({})) << "超时/请求超时，请重试";
        QTest::newRow("dropped") << TestServer::Reply::dropped() << "错误/网络请求失败";
    }
    void unansweredReadSaysSoOnce()
    {
        QFETCH(TestServer::Reply, answer);
        QFETCH(QString, shown);
        open(listReply({ entry("b1", "增项", 10, "", false) }));
        // A held attempt times out once the server has it.
        const HeldRepliesTimeOut timeOut(server);
        server.script("POST", kList, { answer });
        dialog->loadData();
        QTRY_COMPARE(boxTexts().value(0), shown);
        QTRY_VERIFY(TestHelpers::nothingInFlightTo(kList));
        QCOMPARE(boxTexts(), QStringList { shown });
        QCOMPARE(server.count(kList), 2);
        QTRY_VERIFY(dialog->isEnabled());
        QCOMPARE(dialog->table->rowCount(), 1);
        server.releaseDelayedReplies();
    }

    void aTimedOutAddReadsTheListBeforeTheNextAdd()
    {
        open(listReply({}));
        // Neither the add nor the list read after it is answered (held): both
        // end by the client's time-out, once the server has them, which
        // leaves the dialog usable with the list still not in. The read
        // after that answers at once.
        std::optional<HeldRepliesTimeOut> timeOut(std::in_place, server);
        server.script("POST", kAdd, { TestServer::Reply::held(TestServer::ok()) });
        server.script("POST", kList,
            { TestServer::Reply::held(listReply({})),
                TestServer::Reply::json(listReply({ entry("b1", "增项", 10, "", false) })) });
        dialog->amountEdit->setText("10");
        dialog->addButton->click();
        QVERIFY(!dialog->addButton->isEnabled());
        // No answer at all: the outcome is unknown, and the list is read
        // again; until it is in, another click reads the list instead of
        // adding.
        const QString unknown = Service::unknownOutcomeTitle() + "/" + Service::unknownOutcomeText();
        QTRY_COMPARE(boxTexts().value(0), unknown);
        QTRY_VERIFY(dialog->addButton->isEnabled());
        // The add's outcome said once; the boxes after it are the read's.
        QCOMPARE(boxTexts().count(unknown), 1);
        QVERIFY(server.count(kList) >= 2);
        timeOut.reset(); // what follows is answered
        dialog->amountEdit->setText("10");
        dialog->onAddClicked();
        QVERIFY(TestHelpers::nothingInFlightTo(kAdd));
        QVERIFY(!TestHelpers::nothingInFlightTo(kList));
        QCOMPARE(server.count(kAdd), 1);
        QTRY_COMPARE(dialog->table->item(0, 3) != nullptr && dialog->table->isEnabled(), true);
        QTRY_VERIFY(dialog->isEnabled());
        server.scriptJson("POST", kAdd, TestServer::ok());
        dialog->amountEdit->setText("10");
        dialog->onAddClicked();
        QTRY_COMPARE(server.count(kAdd), 2);
        // Its answer reads the list again: nothing of this test reaches the
        // server during the next one.
        QTRY_VERIFY(TestHelpers::nothingInFlight());
    }

    // Closing another window while this one's add is on its way leaves the
    // main window to the add: it comes back with the add's outcome.
    void closingAnotherWindowKeepsTheMainWindowBusy()
    {
        // The add is held until the checks are done, far past any time-out.
        QWidget main;
        UserStore::setMainWindow(&main);
        open(listReply({}));
        // Nothing of an earlier test still on its way.
        QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
        server.clearRequests();
        server.script("POST", kAdd, { TestServer::Reply::held(TestServer::ok()) });
        dialog->amountEdit->setText("10");
        dialog->addButton->click();
        QVERIFY(!main.isEnabled());
        {
            BatchBonusDialog other(QJsonArray(), "2026-11-26", "2026-12-25");
            other.show();
        }
        QVERIFY(!main.isEnabled());
        QVERIFY(!dialog->isEnabled());
        QTRY_COMPARE(server.count(kAdd), 1);
        server.releaseDelayedReplies();
        QTRY_COMPARE(boxTexts(), QStringList { "成功/添加成功" });
        QTRY_VERIFY(main.isEnabled());
        // One add (a resend of the network layer keeps its request id).
        const QList<TestServer::Request> adds = server.requests(kAdd);
        QVERIFY(!adds.isEmpty());
        for (const TestServer::Request &r : adds)
            QCOMPARE(r.header("X-Request-Id"), adds.first().header("X-Request-Id"));
        UserStore::setMainWindow(nullptr);
    }
};

TESS_TEST_MAIN(TestBonusDialog)
#include "tst_bonusdialog.moc"
