// One bonus or deduction for many employees against the loopback test
// server: the start date, "默认今日", the ticks and their count, the checks
// and the question before sending, the body, the outcome, and a batch sent
// again after a time-out going out under the first request's id.

#include "base/clock.h"
#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "heldtimeout.h"
#include "net/service.h"
#include "testenv.h"
#include "testserver.h"
#include "wages/batchbonusdialog.h"

#include <QCheckBox>
#include <QDateTimeEdit>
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

// Scripting, counting and reading back requests use this one path, so a test cannot script one
// address and count another.
const QString kBatch = QStringLiteral("/admin/addbonusbatch");

QJsonArray employees()
{
    return { QJsonObject { { "_id", "w1" }, { "name", "赵小红" } },
        QJsonObject { { "_id", "w2" }, { "name", "钱多多" } }, QJsonObject { { "_id", "w3" }, { "name", "孙小美" } } };
}

// Lists the recorded boxes of one kind as "title/text". Keeping kinds apart lets a test compare
// the whole list of outcome boxes although a question was asked before them.
QStringList boxTexts(const QString &kind = QStringLiteral("information"))
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(kind))
        out << b.title + QLatin1Char('/') + b.text;
    return out;
}

QJsonObject counts(int success, int fail)
{
    return TestServer::ok(QJsonObject { { "successCount", success }, { "failCount", fail } });
}

} // namespace

// The server lives for the whole run, while each test opens its own dialog. A test scripts the
// reply and sets the answer to the question before it clicks, because the click asks the question
// and starts the request.
class TestBatchBonus : public QObject
{
    Q_OBJECT

    TestServer server;
    // Declared after the server, so it is destroyed first.
    std::unique_ptr<BatchBonusDialog> dialog;

    // The stored settings must be in place before this call, since the dialog takes its start date
    // from them as it opens. A test that opens twice resets the dialog first; otherwise the new
    // one would be built while the old one still exists.
    void open(const QString &start = QStringLiteral("2024-03-05"))
    {
        dialog = std::make_unique<BatchBonusDialog>(employees(), start, "2024-04-04");
        dialog->show();
    }
    // Sets the check state on the item itself, without a mouse click, so the count label has to
    // follow the item's state.
    void tick(int row) { dialog->table->item(row, 0)->setCheckState(Qt::Checked); }

private slots:
    void initTestCase()
    {
        serviceBaseUrl = server.baseUrl();
        // Only a held answer meets a time-out (HeldRepliesTimeOut).
        Service::setTestLimits(120000, 0);
        // The two ids come back in the batch body: "u-1" as operatorId and "f-1" as belong_id.
        Fixtures::logInAs({ { "_id", "u-1" }, { "name", "陈厂长" }, { "password", "token" }, { "belong_id", "f-1" } });
    }
    void init()
    {
        // Runs before each data row too, so the request count and the box list start empty for
        // every row.
        server.clear();
        UiSeam::clearRecords();
        SetInidate(QStringLiteral("BONUS_PRESET_LIST"), QString());
        // startDateAndToday leaves "1" stored. Without this reset a later dialog would start
        // today, and the date questionAndBody expects, 2024-03-05, would be wrong.
        SetInidate(QStringLiteral("BONUS_DEFAULT_TODAY"), QString());
    }
    void cleanup() { dialog.reset(); }

    void startDateAndToday()
    {
        open();
        QCOMPARE(dialog->dateEdit->dateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        dialog.reset();
        // A start date in another format than yyyy-MM-dd is not used; the dialog falls back to the
        // first of the current month at midnight.
        open("05/03/2024");
        const QDate today = Clock::today();
        QCOMPARE(dialog->dateEdit->dateTime(), QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
        dialog->todayCheck->setChecked(true);
        QCOMPARE(GetInidate("BONUS_DEFAULT_TODAY"), QStringLiteral("1"));
        QCOMPARE(dialog->dateEdit->dateTime(), QDateTime(today, QTime(0, 0)));
        // Neither today nor midnight, so the check after unticking shows that the date is left
        // exactly as the user set it.
        dialog->dateEdit->setDateTime(QDateTime(QDate(2024, 1, 2), QTime(8, 0)));
        dialog->todayCheck->setChecked(false);
        QCOMPARE(GetInidate("BONUS_DEFAULT_TODAY"), QStringLiteral("0"));
        QCOMPARE(dialog->dateEdit->dateTime(), QDateTime(QDate(2024, 1, 2), QTime(8, 0)));
        // Stored "1": the next dialog starts today.
        SetInidate("BONUS_DEFAULT_TODAY", "1");
        dialog.reset();
        open();
        QCOMPARE(dialog->dateEdit->dateTime(), QDateTime(today, QTime(0, 0)));
    }

    void ticksAndTheirCount()
    {
        open();
        QCOMPARE(dialog->selectedLabel->text(), QStringLiteral("已选：0 / 3 人"));
        tick(1);
        QCOMPARE(dialog->selectedLabel->text(), QStringLiteral("已选：1 / 3 人"));
        // With one of three ticked, the click ticks the rest; only when all are ticked does the
        // next click untick everybody.
        dialog->onSelectAllClicked();
        QCOMPARE(dialog->selectedLabel->text(), QStringLiteral("已选：3 / 3 人"));
        dialog->onSelectAllClicked();
        QCOMPARE(dialog->selectedLabel->text(), QStringLiteral("已选：0 / 3 人"));
        for (int r = 0; r < 3; ++r)
            QCOMPARE(dialog->table->item(r, 0)->checkState(), Qt::Unchecked);
        // The type boxes untick each other; unticking leaves both empty.
        dialog->deductCheck->setChecked(true);
        QVERIFY(!dialog->bonusCheck->isChecked());
        dialog->deductCheck->setChecked(false);
        QVERIFY(!dialog->bonusCheck->isChecked() && !dialog->deductCheck->isChecked());
    }

    void presetsPickTheType()
    {
        open();
        // The stored list was emptied in init, so these are the default presets.
        QCOMPARE(dialog->presetList->count(), 18);
        // A failing QVERIFY in here leaves only the lambda: the test is marked as failed, but the
        // caller goes on to its next check.
        auto pick = [this](const QString &text) {
            const QList<QListWidgetItem *> found = dialog->presetList->findItems(text, Qt::MatchExactly);
            QVERIFY(!found.isEmpty());
            dialog->onPresetItemClicked(found.first());
        };
        // The dialog opens with the bonus box ticked, so this pick has to switch the type and the
        // second one has to switch it back.
        pick("迟到扣款");
        QVERIFY(dialog->deductCheck->isChecked() && !dialog->bonusCheck->isChecked());
        QCOMPARE(dialog->reasonEdit->text(), QStringLiteral("迟到扣款"));
        pick("全勤奖");
        QVERIFY(dialog->bonusCheck->isChecked() && !dialog->deductCheck->isChecked());
    }

    void checksInOrder()
    {
        open();
        // At the first click type, amount and employee are all missing. Each later click has one
        // fault less, so the list of messages shows which check comes first.
        dialog->bonusCheck->setChecked(false);
        dialog->onAddClicked();
        dialog->bonusCheck->setChecked(true);
        dialog->onAddClicked();
        // Not empty, so it passes the check for a missing amount and stops at the one for an
        // amount above 0.
        dialog->amountEdit->setText("0.00");
        dialog->onAddClicked();
        dialog->amountEdit->setText("5");
        dialog->onAddClicked();
        QCOMPARE(boxTexts(),
            (QStringList {
                "提示/请选择增项或减项类型", "提示/请输入金额", "提示/金额必须大于0", "提示/请至少选择一个员工" }));
        // Cancelling the question sends nothing and keeps the inputs.
        tick(0);
        UiSeam::setNextAnswer(false);
        dialog->onAddClicked();
        // One question in five clicks: the four refused ones stopped before asking.
        QCOMPARE(boxTexts("question").size(), 1);
        QCOMPARE(server.count(kBatch), 0);
        QCOMPARE(dialog->amountEdit->text(), QStringLiteral("5"));
        QCOMPARE(dialog->table->item(0, 0)->checkState(), Qt::Checked);
    }

    // What the amount field keeps of what is typed or pasted is what is
    // asked and sent: a leading "+" and a trailing point change nothing,
    // with blanks around them or not; a group separator typed key by key
    // groups, whatever the locale.
    void typedAmountIsSent_data()
    {
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<double>("sent");
        QTest::newRow("plus sign") << false << "+5"
                                   << "+5" << 5.0;
        QTest::newRow("trailing point") << false << "7."
                                        << "7." << 7.0;
        // A comma taken as a decimal point would send 12.345 here instead of 12345.
        QTest::newRow("group separator") << false << "12,345"
                                         << "12,345" << 12345.0;
        QTest::newRow("pasted plus, a blank after it") << true << "+ 5"
                                                       << "+ 5" << 5.0;
        QTest::newRow("pasted, a blank before its point") << true << "5 ."
                                                          << "5 ." << 5.0;
    }
    void typedAmountIsSent()
    {
        QFETCH(bool, pasted);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(double, sent);
        open();
        server.scriptJson("POST", kBatch, counts(1, 0));
        tick(0);
        // insert puts the whole text in at once, as a paste does, while keyClicks makes the field
        // judge every partial text on the way.
        if (pasted)
            dialog->amountEdit->insert(typed);
        else
            QTest::keyClicks(dialog->amountEdit, typed);
        QCOMPARE(dialog->amountEdit->text(), kept);
        UiSeam::setNextAnswer(true);
        dialog->addButton->click();
        // value(0) gives an empty string when no question was asked, so the check then fails
        // instead of reading past the end of the list.
        QVERIFY(boxTexts("question").value(0).contains(QStringLiteral("金额：%1<").arg(sent, 0, 'f', 2)));
        QTRY_COMPARE(server.count(kBatch), 1);
        QCOMPARE(server.requests(kBatch).first().json().value("amount").toDouble(), sent);
    }

    void questionAndBody()
    {
        // The amount is passed in cents, 1250 for 12.50. An empty reason is shown as the type's
        // own word.
        QCOMPARE(batchBonusQuestion(2, "增项", 1250, ""),
            QStringLiteral("确定要为选中的 2 名员工添加 增项 ？\n\n类型：增项\n金额：12.50\n详情：增项"));
        QCOMPARE(batchBonusQuestion(1, "减项", 300, "迟到"),
            QStringLiteral("确定要为选中的 1 名员工添加 减项 ？\n\n类型：减项\n金额：3.00\n详情：迟到"));

        open();
        server.scriptJson("POST", kBatch, counts(2, 0));
        // Rows 0 and 2 leave a gap, so the body must follow the ticks and not simply take the
        // first two employees.
        tick(0);
        tick(2);
        dialog->amountEdit->setText("12.5");
        // Blanks alone count as no reason, and the body carries an empty text, not the type word
        // that the question shows.
        dialog->reasonEdit->setText("   ");
        UiSeam::setNextAnswer(true);
        dialog->addButton->click();
        QVERIFY(boxTexts("question").value(0).contains("12.50"));
        QTRY_COMPARE(server.count(kBatch), 1);
        const QJsonObject sent = server.requests(kBatch).first().json();
        QCOMPARE(sent.value("amount").toDouble(), 12.5);
        QVERIFY(sent.value("amount").isDouble());
        QCOMPARE(sent.value("reason").toString(), QString());
        QCOMPARE(sent.value("type").toString(), QStringLiteral("bonus"));
        QCOMPARE(sent.value("date").toString(), QStringLiteral("2024-03-05 00:00"));
        QCOMPARE(sent.value("belong_id").toString(), QStringLiteral("f-1"));
        QCOMPARE(sent.value("operatorId").toString(), QStringLiteral("u-1"));
        // Each employee's _id goes out as workid and the name as work, in table order.
        QCOMPARE(sent.value("employees").toArray(),
            (QJsonArray { QJsonObject { { "workid", "w1" }, { "work", "赵小红" } },
                QJsonObject { { "workid", "w3" }, { "work", "孙小美" } } }));
        QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(boxTexts(), QStringList { "完成/批量添加完成\n\n成功：2 人\n失败：0 人" });
    }

    void noneBookedStaysOpen()
    {
        open();
        server.scriptJson("POST", kBatch, counts(0, 3));
        dialog->onSelectAllClicked();
        dialog->amountEdit->setText("10");
        UiSeam::setNextAnswer(true);
        dialog->addButton->click();
        QTRY_COMPARE(boxTexts(), QStringList { "完成/批量添加完成\n\n成功：0 人\n失败：3 人" });
        QTRY_VERIFY(dialog->isEnabled());
        // A dialog's result is Rejected from the start, so that value alone would not prove it is
        // still open.
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(dialog->amountEdit->text(), QStringLiteral("10"));
    }

    // The reply's counts as every count of a reply reads: a number or a
    // numeric text, rounded half away from zero; anything else is 0. The
    // dialog closes only when one employee or more was booked.
    void repliedCounts_data()
    {
        // The counts are QJsonValue columns so that a row can hold a number, a text, a bool or
        // null.
        QTest::addColumn<QJsonValue>("success");
        QTest::addColumn<QJsonValue>("fail");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("closes");
        QTest::newRow("numbers") << QJsonValue(2) << QJsonValue(1) << "成功：2 人\n失败：1 人" << true;
        QTest::newRow("texts") << QJsonValue(" 2 ") << QJsonValue("1") << "成功：2 人\n失败：1 人" << true;
        QTest::newRow("fraction text") << QJsonValue("2.5") << QJsonValue("0.4") << "成功：3 人\n失败：0 人" << true;
        QTest::newRow("fractions") << QJsonValue(2.5) << QJsonValue(0.5) << "成功：3 人\n失败：1 人" << true;
        // 0.4 is above zero but rounds to 0 booked, so the dialog stays open: the rounded count
        // decides.
        QTest::newRow("below half") << QJsonValue(0.4) << QJsonValue(2.4) << "成功：0 人\n失败：2 人" << false;
        // Figures beyond 64 bits stop at the largest and smallest value, and the saturated success
        // count still closes the dialog.
        QTest::newRow("huge") << QJsonValue(1e20) << QJsonValue(-1e20)
                              << "成功：9223372036854775807 人\n失败：-9223372036854775808 人" << true;
        QTest::newRow("no counts") << QJsonValue(true) << QJsonValue() << "成功：0 人\n失败：0 人" << false;
    }
    void repliedCounts()
    {
        QFETCH(QJsonValue, success);
        QFETCH(QJsonValue, fail);
        QFETCH(QString, shown);
        QFETCH(bool, closes);
        open();
        server.scriptJson(
            "POST", kBatch, TestServer::ok(QJsonObject { { "successCount", success }, { "failCount", fail } }));
        // One employee is ticked whatever the row replies, so the figures shown must come from the
        // reply and not from the ticks.
        tick(1);
        dialog->amountEdit->setText("10");
        UiSeam::setNextAnswer(true);
        dialog->addButton->click();
        QTRY_COMPARE(boxTexts(), QStringList { "完成/批量添加完成\n\n" + shown });
        QTRY_VERIFY(dialog->isEnabled());
        QCOMPARE(dialog->result(), int(closes ? QDialog::Accepted : QDialog::Rejected));
    }

    void sentAgainAfterATimeOutKeepsItsId()
    {
        open();
        // Held, and timed out once the server has it (so its body went
        // out); it comes late, to nobody.
        std::optional<HeldRepliesTimeOut> timeOut(std::in_place, server);
        server.script("POST", kBatch, { TestServer::Reply::held(counts(3, 0)) });
        dialog->onSelectAllClicked();
        dialog->amountEdit->setText("10");
        UiSeam::setNextAnswer(true);
        dialog->addButton->click();
        // Blocked as soon as the click returns, so a second click cannot send the batch twice
        // while the first is on its way.
        QVERIFY(!dialog->addButton->isEnabled());
        // No answer: the batch may be booked, and the dialog says so once.
        QTRY_COMPARE(boxTexts(), QStringList { Service::unknownOutcomeTitle() + "/" + Service::unknownOutcomeText() });
        // The wait matters for the second attempt: click() does nothing on a disabled button.
        QTRY_VERIFY(dialog->isEnabled() && dialog->addButton->isEnabled());
        timeOut.reset(); // the second attempt is answered
        server.releaseDelayedReplies();
        server.scriptJson("POST", kBatch, counts(3, 0));
        UiSeam::setNextAnswer(true);
        dialog->addButton->click();
        QTRY_COMPARE(server.count(kBatch), 2);
        // The inputs were not touched between the two attempts. The equal id is what lets a server
        // that did book the first request recognise the second as the same batch.
        QCOMPARE(
            server.requests(kBatch).at(1).header("X-Request-Id"), server.requests(kBatch).at(0).header("X-Request-Id"));
        QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
TESS_TEST_MAIN(TestBatchBonus)
#include "tst_batchbonus.moc"
