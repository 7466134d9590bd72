// A new administrator opens "我的员工" against the real stand-in with its
// demo factory: a worker waiting for approval is found, approved, edited in
// the staff editor and exported.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "staff/usereditform.h"
#include "staff/userform.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testhelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestE2eStaff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void approveEditAndExport();

private:
    std::unique_ptr<StandinProcess> standin;
};

void TestE2eStaff::initTestCase()
{
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    const StandinProcess::Login login = standin->login();
    QVERIFY(login.ok);
    Fixtures::logIn(login.reply);
    SetInidate(QStringLiteral("userForm/stepGuide"), QStringLiteral("false"));
}

void TestE2eStaff::approveEditAndExport()
{
    userForm page;
    page.show();
    QTableWidget *t = page.ui->tableWidget;
    QTRY_VERIFY(page.showingRows());
    // The size of the full list is the yardstick for the rest: the waiting list must be shorter,
    // the return to all members must match it, and the export must hold one line more.
    const int all = t->rowCount();
    QVERIFY2(all >= 6, qPrintable(QString::number(all)));

    // The waiting list holds the newcomer only.
    page.ui->waitingButton->click();
    // The full list may still be on show just after the click, so being enabled with rows isn't
    // proof enough; the smaller count is.
    QTRY_VERIFY(page.isEnabled() && page.showingRows() && t->rowCount() < all);
    QCOMPARE(t->rowCount(), 1);
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("周新人"));
    QCOMPARE(t->item(0, 8)->text(), QStringLiteral("等待审核"));
    // Kept because row 0 is this member only in the waiting list; in the full list the row is
    // looked up again by id.
    const QString id = page.memberId(0);

    t->item(0, 0)->setCheckState(Qt::Checked);
    page.ui->agreeButton->click();
    QTRY_COMPARE(TestHelpers::cellText(t, 0, 8), QStringLiteral("同意使用"));
    QTRY_VERIFY(page.isEnabled());

    // Edited in the staff editor: a remark and a second category.
    {
        userEditForm editor(id);
        editor.show();
        QTRY_VERIFY(editor.isLoaded());
        QCOMPARE(editor.ui->comboBox_privilege->currentText(), QStringLiteral("同意使用"));
        editor.ui->lineEdit_tag->setText(QStringLiteral("新来的，跟王师傅"));
        editor.ui->checkBox_cc->setChecked(true);
        editor.ui->allowEditAddOrderCheckBox->setChecked(true);
        editor.ui->confirmButton->click();
        QTRY_COMPARE(editor.result(), int(QDialog::Accepted));
    }

    page.ui->pushButton_All->click();
    QTRY_VERIFY(page.isEnabled() && t->rowCount() == all);
    const int row = page.rowOfMember(id);
    QVERIFY(row >= 0);
    QCOMPARE(t->item(row, 9)->text(), QStringLiteral("新来的，跟王师傅"));
    QCOMPARE(t->item(row, 6)->text(), QStringLiteral("车缝工坊\n裁床"));
    QCOMPARE(t->item(row, 7)->text(), QStringLiteral("编辑新增订单"));

    // The waiting list is empty now.
    UiSeam::clearRecords();
    page.ui->waitingButton->click();
    QTRY_VERIFY(!page.showingRows());
    // The records were cleared before the click, so the one box counted here belongs to the empty
    // list.
    QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);

    page.ui->pushButton_All->click();
    QTRY_VERIFY(page.isEnabled() && page.showingRows());
    const QString path = TestEnv::home() + QStringLiteral("/员工导出.csv");
    // Set before the click, and the file is opened straight after it, so the export has to be
    // finished when click() returns.
    UiSeam::setNextFileName(path);
    page.ui->pushButton_saveFile->click();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Drops the first three bytes, the length of a UTF-8 byte order mark. With 6 members, 7 lines
    // are expected.
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), all + 1);
    QVERIFY(lines.join('\n').contains(QStringLiteral("新来的，跟王师傅")));
}

TESS_TEST_MAIN(TestE2eStaff)
#include "tst_e2e_staff.moc"
