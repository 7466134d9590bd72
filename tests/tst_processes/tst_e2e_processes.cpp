// A new user edits the processes of a demo order: the real stand-in with its
// demo factory, the editor opened with the order list's row as its row menu
// does, a price typed in place, saved, and read again after reopening.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "modalanswerer.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "processes/processtemplateeditdialog.h"
#include "processes/processtemplatelistdialog.h"
#include "processes/zgymanager.h"
#include "standinprocess.h"
#include "testenv.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <memory>

class TestE2eProcesses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void priceTypedInPlaceIsSaved();
    void lockedOrderIsRefused();
    void templateOfOneOrderAppendedToAnother();

private:
    std::unique_ptr<ZgyManager> openFromOrderList(const QString &style);
    int rowOf(QTableWidget *t, const QString &name);

    std::unique_ptr<StandinProcess> standin;
    std::unique_ptr<allOrderForm> orders;
};

void TestE2eProcesses::initTestCase()
{
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    const StandinProcess::Login login = standin->login();
    QVERIFY(login.ok);
    Fixtures::logIn(login.reply);
    SetInidate("zgyManager/stepGuide", "false");

    orders = std::make_unique<allOrderForm>();
    orders->show();
    orders->switchUpdate();
    QTRY_VERIFY(orders->ui->label_msg->text().contains(QStringLiteral("全部12条记录")));
}

std::unique_ptr<ZgyManager> TestE2eProcesses::openFromOrderList(const QString &style)
{
    QTableWidget *t = orders->ui->tableWidget;
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->item(r, 0)->text() != style)
            continue;
        auto m = std::make_unique<ZgyManager>(
            t->item(r, 2)->data(Qt::UserRole).toString(), t->item(r, 0)->text(), t->item(r, 2)->text(), orders.get());
        m->show();
        return m;
    }
    return nullptr;
}

int TestE2eProcesses::rowOf(QTableWidget *t, const QString &name)
{
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->item(r, 0)->text() == name)
            return r;
    }
    return -1;
}

void TestE2eProcesses::priceTypedInPlaceIsSaved()
{
    auto m = openFromOrderList(QStringLiteral("风衣-2409"));
    QVERIFY(m);
    QTRY_VERIFY(m->isLoaded());
    QTRY_VERIFY(m->isEnabled());
    auto *t = m->findChild<QTableWidget *>("tableWidget");
    const int row = rowOf(t, QStringLiteral("车缝"));
    QVERIFY(row >= 0);
    QTest::mouseClick(
        t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(row, ZgyManager::COL_PRICE)).center());
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = t->findChild<QLineEdit *>("priceEditor")) && editor->isVisible());
    QTest::keyClicks(editor, QStringLiteral("3.25"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(t->item(row, ZgyManager::COL_PRICE)->text(), QStringLiteral("3.25"));

    for (QPushButton *b : m->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("确定保存"))
            QTest::mouseClick(b, Qt::LeftButton);
    }
    QTRY_VERIFY(UiSeam::boxesOfKind("information").size() == 1);
    QCOMPARE(UiSeam::boxesOfKind("information").first().text, QStringLiteral("工序数据已成功更新"));
    QTRY_VERIFY(m->isEnabled());
    m.reset();
    QTRY_VERIFY(orders->isEnabled());

    m = openFromOrderList(QStringLiteral("风衣-2409"));
    QTRY_VERIFY(m->isLoaded());
    t = m->findChild<QTableWidget *>("tableWidget");
    QCOMPARE(t->item(rowOf(t, QStringLiteral("车缝")), ZgyManager::COL_PRICE)->text(), QStringLiteral("3.25"));
    QCOMPARE(t->rowCount(), 5);
    QTRY_VERIFY(m->isEnabled());
}

void TestE2eProcesses::lockedOrderIsRefused()
{
    UiSeam::clearRecords();
    auto m = openFromOrderList(QStringLiteral("POLO衫-2407"));
    QVERIFY(m);
    QTRY_VERIFY(m->isLoaded());
    QTRY_VERIFY(m->isEnabled());
    for (QPushButton *b : m->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("确定保存"))
            QTest::mouseClick(b, Qt::LeftButton);
    }
    QTRY_COMPARE(m->findChild<QLabel *>("label_status")->text(), QStringLiteral("提交失败"));
    QCOMPARE(UiSeam::boxesOfKind("information").last().text,
        QStringLiteral("该订单已锁定订单，不能修改订单。超级管理员解锁订单后才能修改订单"));
    QTRY_VERIFY(m->isEnabled());
}

namespace {

QPushButton *buttonOf(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QStringList names(QTableWidget *t)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << t->item(r, 0)->text();
    return out;
}

} // namespace

void TestE2eProcesses::templateOfOneOrderAppendedToAnother()
{
    UiSeam::clearRecords();
    auto m = openFromOrderList(QStringLiteral("T恤-2401"));
    QVERIFY(m);
    QTRY_VERIFY(m->isLoaded());
    QTRY_VERIFY(m->isEnabled());
    const QStringList source = names(m->findChild<QTableWidget *>("tableWidget"));
    QVERIFY(!source.isEmpty());
    onNextModal<ProcessTemplateEditDialog>([](ProcessTemplateEditDialog *e) {
        e->findChild<QLineEdit *>("templateName")->setText(QStringLiteral("T恤工序模板"));
        buttonOf(e, QStringLiteral("保存模板"))->click();
    });
    QTest::mouseClick(buttonOf(m.get(), QStringLiteral("保存为模板")), Qt::LeftButton);
    QTRY_VERIFY(m->isEnabled());
    m.reset();

    m = openFromOrderList(QStringLiteral("衬衫-2403"));
    QTRY_VERIFY(m->isLoaded());
    QTRY_VERIFY(m->isEnabled());
    auto *t = m->findChild<QTableWidget *>("tableWidget");
    const int before = t->rowCount();
    QVERIFY(before > 0);
    onNextModal<ProcessTemplateListDialog>([](ProcessTemplateListDialog *d) {
        auto *list = d->findChild<QTableWidget *>("templateList");
        auto *poll = new QTimer(d);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, d, list] {
            for (int r = 0; r < list->rowCount() && d->isEnabled(); ++r) {
                if (list->item(r, 0)->text() != QStringLiteral("T恤工序模板"))
                    continue;
                poll->stop();
                list->setCurrentCell(r, 0);
                UiSeam::setNextButton(QStringLiteral("追加到末尾"));
                buttonOf(d, QStringLiteral("应用选中模板"))->click();
                return;
            }
        });
        poll->start();
    });
    QTest::mouseClick(buttonOf(m.get(), QStringLiteral("模板管理")), Qt::LeftButton);
    QCOMPARE(t->rowCount(), before + source.size());
    // Read again, the order lists its processes category by category.
    QStringList applied = names(t);
    applied.sort();
    QVERIFY(m->hasUnsavedChanges());

    QTest::mouseClick(buttonOf(m.get(), QStringLiteral("确定保存")), Qt::LeftButton);
    QTRY_VERIFY(!m->hasUnsavedChanges());
    QTRY_VERIFY(m->isEnabled());
    m.reset();
    QTRY_VERIFY(orders->isEnabled());

    m = openFromOrderList(QStringLiteral("衬衫-2403"));
    QTRY_VERIFY(m->isLoaded());
    QTRY_VERIFY(m->isEnabled());
    QStringList stored = names(m->findChild<QTableWidget *>("tableWidget"));
    stored.sort();
    QCOMPARE(stored, applied);
}

TESS_TEST_MAIN(TestE2eProcesses)
#include "tst_e2e_processes.moc"
