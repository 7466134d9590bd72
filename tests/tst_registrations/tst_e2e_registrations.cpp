// A new user opens "登记管理" against the real stand-in with its demo
// factory: the demo registrations are listed, a bundle search finds its
// bundle, and the page is exported to a CSV that a spreadsheet opens with
// the Chinese intact.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "registrations/allzgyform.h"
#include "standinprocess.h"
#include "testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

class TestE2eRegistrations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsSearchesAndExports();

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
    UserStore &user = UserStore::current();
    user.reset();
    user.isLoggedIn = true;
    user._id = login.userId;
    user.password = login.token;
    user.belong_id = login.belongId;
    user.permissionTexts = login.reply.value("data").toObject().value("permissions").toArray();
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

TESS_TEST_MAIN(TestE2eRegistrations)
#include "tst_e2e_registrations.moc"
