// A new user opens "登记管理" against the real stand-in with its demo
// factory: the demo registrations are listed, a bundle search finds its
// bundle, and the page is exported to a CSV that a spreadsheet opens with
// the Chinese intact.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "modalanswerer.h"
#include "net/service.h"
#include "registrations/allzgyform.h"
#include "registrations/editregist.h"
#include "registrations/zgyrecorddetaildialog.h"
#include "standinprocess.h"
#include "testenv.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>

class TestE2eRegistrations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsSearchesAndExports();
    void correctsAndReadsTheCorrectionInTheDetail();

private:
    std::unique_ptr<StandinProcess> standin;
};

void TestE2eRegistrations::initTestCase()
{
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    const StandinProcess::Login login = standin->login();
    QVERIFY(login.ok);
    Fixtures::logIn(login.reply);
}

void TestE2eRegistrations::listsSearchesAndExports()
{
    allZgyForm page;
    page.show();
    page.switchUpdate();
    QTableWidget *t = page.ui->tableWidget;
    QTRY_VERIFY(page.ui->label_msg->text().startsWith(QStringLiteral("第1页，共")));
    QVERIFY(page.showingRows());
    QCOMPARE(t->rowCount(), 20);
    QVERIFY2(page.ui->label_msg->text().contains(QStringLiteral("条记录")), qPrintable(page.ui->label_msg->text()));
    // Newest first, every record complete.
    QVERIFY(t->item(0, 1)->text() >= t->item(19, 1)->text());
    for (int c : { 1, 2, 3, 5, 6, 7, 8, 9, 13, 16, 18 })
        QVERIFY2(!t->item(0, c)->text().isEmpty(), qPrintable(QString::number(c)));

    page.ui->lineEdit_Search->setText(QStringLiteral("@5"));
    page.ui->pushButton_Search->click();
    QTRY_VERIFY(page.ui->label_msg->text().contains(QStringLiteral("搜索到")));
    QVERIFY(page.showingRows());
    QVERIFY(page.ui->labelCount->isVisible());
    for (int r = 0; r < t->rowCount(); ++r)
        QCOMPARE(t->item(r, 9)->text(), QStringLiteral("5"));

    const QString path = TestEnv::home() + QStringLiteral("/登记导出.csv");
    UiSeam::setNextFileName(path);
    page.on_pushButton_saveFile_clicked();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), t->rowCount() + 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("选择,登记时间,款式名称")));
    QVERIFY(lines.at(1).contains(t->item(0, 2)->text()));
    QVERIFY(lines.at(1).contains(t->item(0, 6)->text()));
}

// An order manager corrects a demo registration's quantity from the page and
// finds the correction, with their name, in its detail.
void TestE2eRegistrations::correctsAndReadsTheCorrectionInTheDetail()
{
    allZgyForm page;
    page.show();
    page.switchUpdate();
    QTableWidget *t = page.ui->tableWidget;
    QTRY_VERIFY(page.showingRows());
    // A registration of a locked order is refused and stays: try the next.
    QString id;
    QString sent;
    bool corrected = false;
    for (int row = 0; row < t->rowCount() && !corrected; ++row) {
        if (t->item(row, 5)->text() != QStringLiteral("计件方式")
            || t->item(row, 18)->text() != QStringLiteral("未结算"))
            continue;
        id = page.registrationId(row);
        t->setCurrentCell(row, 2);
        onNextModal<editRegist>([&](editRegist *d) {
            auto *num = d->findChild<QLineEdit *>(QStringLiteral("lineEdit_num"));
            if (!QTest::qWaitFor([&] { return d->isEnabled() && !num->text().isEmpty(); }, 30000))
                return d->reject();
            // One piece fewer: the demo's bundles are registered in full, and
            // the service refuses more pieces than a bundle holds.
            sent = QString::number(qMax<qint64>(0, num->text().toLongLong() - 1));
            num->setText(sent);
            UiSeam::clearRecords();
            d->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
            // Saved, the dialog closes; refused, it stays with a box: either
            // ends the wait, so a refused row costs no time-out.
            (void)QTest::qWaitFor([&] { return !d->isVisible() || !UiSeam::boxes().isEmpty(); }, 30000);
            QCoreApplication::processEvents();
            corrected = !d->isVisible();
            if (!corrected)
                d->reject();
        });
        page.on_pushButton_edit_clicked();
        QTRY_VERIFY(page.isEnabled());
        QTRY_VERIFY(page.showingRows());
    }
    QVERIFY(corrected);
    QCOMPARE(UiSeam::boxes().last().text, QStringLiteral("登记信息已经更新成功"));

    const QString me = standin->login().reply.value("data").toObject().value("name").toString();
    QString shownNum, shownBy;
    bool updateShown = false;
    onNextModal<ZgyRecordDetailDialog>([&](ZgyRecordDetailDialog *d) {
        auto *by = d->findChild<QLineEdit *>(QStringLiteral("lineEdit_updatename"));
        (void)QTest::qWaitFor([&] { return !by->text().isEmpty(); }, 30000);
        shownBy = by->text();
        shownNum = d->findChild<QLineEdit *>(QStringLiteral("lineEdit_num"))->text();
        updateShown = !d->findChild<QGroupBox *>(QStringLiteral("groupBox_update"))->isHidden();
        d->reject();
    });
    QTRY_VERIFY(page.isEnabled());
    QTRY_VERIFY(page.showingRows());
    for (int r = 0; r < t->rowCount(); ++r) {
        if (page.registrationId(r) == id)
            t->setCurrentCell(r, 2);
    }
    page.on_viewRecordDetail();
    QVERIFY(updateShown);
    QCOMPARE(shownNum, sent);
    QVERIFY(!me.isEmpty());
    QCOMPARE(shownBy, me);
}

TESS_TEST_MAIN(TestE2eRegistrations)
#include "tst_e2e_registrations.moc"
