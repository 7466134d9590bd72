// A new user opens "登记和统计" of a demo order against the real stand-in:
// the order's registrations are listed with their totals, sorted by worker,
// and the page is exported.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "progress/progressform.h"
#include "registrations/allzgyform.h"
#include "progress/batcheditzgydialog.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testopener.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <memory>

// Opens the order window of a demo order the way a user reaches it, with a StandinProcess as the
// service. initTestCase starts that process once, points serviceBaseUrl at it and logs in. Each
// test then takes the order id, style and number from the first row of the registration list and
// builds a progressForm from them. Both tests share the one process, so the prices the second test
// changes stay changed there; Qt Test runs the slots in declaration order, which puts the listing
// test first.
class TestE2eProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsSortsAndExports();
    void batchChangesTwoPricesAndReloads();

private:
    std::unique_ptr<StandinProcess> standin;
};

void TestE2eProgress::initTestCase()
{
    TestOpener::installApp();
    standin = std::make_unique<StandinProcess>();
    // When a check fails in initTestCase, Qt Test runs none of the test functions, so they can
    // rely on a running service and a login.
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    const StandinProcess::Login login = standin->login();
    QVERIFY(login.ok);
    Fixtures::logIn(login.reply);
}

void TestE2eProgress::listsSortsAndExports()
{
    // A demo order with registrations, as the registration page shows it.
    QString mainid, style, number;
    {
        // The list window lives in its own block: the three strings are copied out before it and
        // its table are destroyed.
        allZgyForm registrations;
        registrations.show();
        registrations.switchUpdate();
        QTRY_VERIFY(registrations.showingRows());
        QTableWidget *t = registrations.ui->tableWidget;
        // Column 3 shows the order number and carries the order id under Qt::UserRole;
        // progressForm needs both.
        mainid = t->item(0, 3)->data(Qt::UserRole).toString();
        style = t->item(0, 2)->text();
        number = t->item(0, 3)->text();
    }
    QVERIFY(!mainid.isEmpty());

    progressForm form(mainid, style, number);
    form.show();
    QTableWidget *t = form.tableWidget;
    QTRY_VERIFY(form.label_msg->text().contains(QStringLiteral("更新时间：")));
    QTRY_VERIFY(form.isEnabled());
    QVERIFY(form.showingRows());
    // The total covers the whole order while the table holds one page of it, so it may exceed the
    // row count.
    QVERIFY2(form.totalCount >= t->rowCount(), qPrintable(form.label_msg->text()));
    for (int r = 0; r < t->rowCount(); ++r)
        QCOMPARE(t->item(r, 3)->text(), number);
    QVERIFY2(form.labelName->text().contains(QStringLiteral("累计工资：")), qPrintable(form.labelName->text()));
    QVERIFY(!form.orderQuantity.isEmpty());

    // The stamp of the first load is still in the label. Without clearing it, the next wait would
    // pass before the sorted reply arrives.
    form.label_msg->clear();
    form.findChild<QPushButton *>(QStringLiteral("pushButton_workSort"))->click();
    QTRY_VERIFY(form.label_msg->text().contains(QStringLiteral("更新时间：")));
    QTRY_VERIFY(form.isEnabled());
    // Neighbouring workers are compared by UTF-16 code values, not by locale order; equal names
    // are allowed.
    for (int r = 1; r < t->rowCount(); ++r)
        QVERIFY2(t->item(r - 1, 6)->text() <= t->item(r, 6)->text(), qPrintable(QString::number(r)));

    const QString path = TestEnv::home() + QStringLiteral("/订单登记.csv");
    UiSeam::setNextFileName(path);
    form.on_pushButton_saveFile_clicked();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file opens with the three-byte UTF-8 mark, which mid(3) drops before decoding.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One heading line plus one per row; SkipEmptyParts removes the empty piece after a closing
    // line break.
    QCOMPARE(lines.size(), t->rowCount() + 1);
    QVERIFY(lines.at(1).contains(t->item(0, 6)->text()));
}

// Two unsettled registrations of one process of a demo order get a new price
// from the order's list, which shows it once the dialog is closed.
void TestE2eProgress::batchChangesTwoPricesAndReloads()
{
    QString mainid, style, number;
    {
        allZgyForm registrations;
        registrations.show();
        registrations.switchUpdate();
        QTRY_VERIFY(registrations.showingRows());
        QTableWidget *t = registrations.ui->tableWidget;
        mainid = t->item(0, 3)->data(Qt::UserRole).toString();
        style = t->item(0, 2)->text();
        number = t->item(0, 3)->text();
    }
    progressForm form(mainid, style, number);
    form.show();
    QTableWidget *t = form.tableWidget;
    QTRY_VERIFY(form.showingRows());
    QTRY_VERIFY(form.isEnabled());
    QStringList ids;
    QString process;
    for (int r = 0; r < t->rowCount() && ids.size() < 2; ++r) {
        if (t->item(r, 18)->text() != QStringLiteral("未结算") || t->item(r, 5)->text() != QStringLiteral("计件方式"))
            continue;
        // The first row that fits sets the process and later rows must share it: with fitting rows
        // of processes A, B, A, the first and third are ticked.
        if (!process.isEmpty() && t->item(r, 8)->text() != process)
            continue;
        process = t->item(r, 8)->text();
        t->item(r, 0)->setCheckState(Qt::Checked);
        ids << form.registrationId(r);
    }
    QCOMPARE(ids.size(), 2);

    bool changed = false;
    auto *poll = new QTimer(&form);
    poll->setInterval(10);
    // The click on batchEditBtn returns only after the modal dialog has closed, so this timer
    // works the dialog from inside the dialog's event loop.
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto *d = qobject_cast<BatchEditZgyDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        // Stopped first, because qWaitFor below processes events and the timer would otherwise
        // enter this handler again.
        poll->stop();
        auto *table = d->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        if (QTest::qWaitFor([&] { return d->isEnabled() && table->rowCount() == 2; }, 30000)) {
            d->findChild<QLineEdit *>(QStringLiteral("priceEdit"))->setText(QStringLiteral("0.9"));
            d->findChild<QPushButton *>(QStringLiteral("submitButton"))->click();
            changed = QTest::qWaitFor(
                [&] {
                    return d->isEnabled() && table->item(0, 4) && table->item(0, 4)->text() == QStringLiteral("0.9");
                },
                30000);
        }
        // Clicked whether or not the waits succeeded: an open dialog would keep the click on
        // batchEditBtn from returning. The outcome travels out in "changed".
        d->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    });
    poll->start();
    form.label_msg->clear();
    form.findChild<QPushButton *>(QStringLiteral("batchEditBtn"))->click();
    QVERIFY(changed);
    // Accepted: the list is read again and shows the new price.
    QTRY_VERIFY(form.label_msg->text().contains(QStringLiteral("更新时间：")));
    QTRY_VERIFY(form.isEnabled());
    int seen = 0;
    for (int r = 0; r < t->rowCount(); ++r) {
        // Rows are found by id, since their order may differ after the reload.
        if (ids.contains(form.registrationId(r))) {
            QCOMPARE(t->item(r, 12)->text().toDouble(), 0.9);
            ++seen;
        }
    }
    // Without this count, a list that holds neither registration would pass the loop unchecked.
    QCOMPARE(seen, 2);
}

TESS_TEST_MAIN(TestE2eProgress)
#include "tst_e2e_progress.moc"
