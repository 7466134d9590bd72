// A new user opens the cutting form of demo orders: the real stand-in with
// its demo factory, the order taken from the order list as its row menu
// does, the bundles paged through as a user would.

#include "base/settings.h"
#include "common/quantitygrid.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/addcutdialog.h"
#include "cutting/bundletable.h"
#include "cutting/cutform.h"
#include "cutting/jggcutadddialog.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testhelpers.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <memory>

// Checks the cutting form against a running service: paging, an empty order, a cutting sent from
// the grid, and locating, lowering and deleting bundles. One slot leaves the form out and posts to
// the service directly to see which cuttings it refuses. All slots share one service process and
// one loaded order list, and what a slot stores stays for the next. Their declared order therefore
// matters: the 115 bundles and the empty order are checked before later slots add to those same
// orders. Modal dialogs are worked from timers queued before the call that opens them.
class TestE2eCutting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesThroughTheBundlesOfAnOrder();
    void orderWithoutBundles();
    void gridDividedIntoBundlesIsSent();
    void serviceKeepsOneCuttingWhole();
    void findLowerAndDeleteBundles();

private:
    // The cutting form of the order list's row with that style, built with
    // the row's texts as the row menu builds it.
    std::unique_ptr<cutForm> openFromOrderList(const QString &style);

    std::unique_ptr<StandinProcess> standin;
    std::unique_ptr<allOrderForm> orders;
};

void TestE2eCutting::initTestCase()
{
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    const StandinProcess::Login login = standin->signIn();
    QVERIFY(login.ok);

    orders = std::make_unique<allOrderForm>();
    orders->show();
    orders->switchUpdate();
    // Every slot looks up its order in these rows, so the list has to be loaded before the first
    // slot runs.
    QTRY_VERIFY(orders->ui->label_msg->text().contains(QStringLiteral("全部12条记录")));
}

// Gives null when no row has exactly that style, which callers check first. The form comes back
// shown but possibly still loading, so callers also wait for isMaxBundleKnown or isEnabled before
// they rely on its contents.
std::unique_ptr<cutForm> TestE2eCutting::openFromOrderList(const QString &style)
{
    QTableWidget *t = orders->ui->tableWidget;
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->item(r, 0)->text() != style)
            continue;
        auto form = std::make_unique<cutForm>(t->item(r, 2)->data(Qt::UserRole).toString(), t->item(r, 0)->text(),
            t->item(r, 2)->text(), t->item(r, 5)->text(), t->item(r, 6)->text(), orders.get());
        form->show();
        return form;
    }
    return nullptr;
}

void TestE2eCutting::pagesThroughTheBundlesOfAnOrder()
{
    auto form = openFromOrderList(QStringLiteral("风衣-2409"));
    QVERIFY(form);
    QVERIFY(form->windowTitle().startsWith(QStringLiteral("裁床管理   款式：风衣-2409   编号：")));
    // 115 bundles at 50 a page make two full pages and a third with 15.
    QTRY_COMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 1/3 页 (共115条)"));
    QTRY_VERIFY(form->isMaxBundleKnown());
    QTRY_VERIFY(form->isEnabled());
    QTableWidget *table = form->ui->tableWidget;
    QCOMPARE(table->rowCount(), 50);
    QCOMPARE(table->item(0, cutForm::COL_BUNDLE)->text(), QStringLiteral("1"));
    QCOMPARE(table->item(0, cutForm::COL_PRINTED)->text(), QStringLiteral("已打印"));
    QCOMPARE(table->item(0, cutForm::COL_WORK)->text(), QStringLiteral("王裁床"));
    QCOMPARE(form->ui->label_printStats->text(), QStringLiteral("已打印: 40 | 未打印: 75"));
    QCOMPARE(form->maxBundle(), 115);

    // The grid of what was cut, against the order.
    QVERIFY(!form->ui->tableWidget_all->isHidden());
    QVERIFY(form->ui->label_all->text().contains(QStringLiteral("风衣-2409 第1、2床 共115扎 合230件")));
    const int lastRow = form->ui->tableWidget_all->rowCount() - 1;
    const int lastColumn = form->ui->tableWidget_all->columnCount() - 1;
    QCOMPARE(form->ui->tableWidget_all->item(lastRow, lastColumn)->text(), QStringLiteral("230"));
    QVERIFY(form->statistics().hasOrderDetail());
    QVERIFY(form->m_demandText.startsWith(QStringLiteral("裁床需求 【数量 230  比例 ")));

    QTest::mouseClick(form->ui->pushButton_nextPage, Qt::LeftButton);
    QTRY_COMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 2/3 页 (共115条)"));
    // The page label alone does not prove that the rows have been replaced, so the first row is
    // awaited too: page 2 starts at bundle 50 + 1.
    QTRY_COMPARE(TestHelpers::cellText(table, 0, cutForm::COL_BUNDLE), QStringLiteral("51"));
    QTRY_VERIFY(form->isEnabled());
    QTest::mouseClick(form->ui->pushButton_lastPage, Qt::LeftButton);
    QTRY_COMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 3/3 页 (共115条)"));
    QTRY_COMPARE(table->rowCount(), 15);
    QCOMPARE(table->item(14, cutForm::COL_BUNDLE)->text(), QStringLiteral("115"));
    QTRY_VERIFY(form->isEnabled());

    // Changing the page size while on page 3 has to bring the form back to a page that exists: at
    // 200 a page all 115 rows fit on the first.
    form->ui->comboBox_pageSize->setCurrentIndex(form->ui->comboBox_pageSize->findText(QStringLiteral("200")));
    QTRY_COMPARE(table->rowCount(), 115);
    QCOMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 1/1 页 (共115条)"));
    QTRY_VERIFY(form->isEnabled());
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("information")).isEmpty());
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("toast")).isEmpty());
}

void TestE2eCutting::orderWithoutBundles()
{
    // Drops the records of earlier slots, so the check at the end speaks for this form alone.
    UiSeam::clearRecords();
    auto form = openFromOrderList(QStringLiteral("卫衣-2402"));
    QVERIFY(form);
    QTRY_VERIFY(form->isMaxBundleKnown());
    QTRY_COMPARE(TestHelpers::cellText(form->ui->tableWidget, 0, 0), QStringLiteral("------暂无裁床数据------"));
    // An order with no bundles still counts as one page, not as 1/0.
    QCOMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 1/1 页 (共0条)"));
    QCOMPARE(form->maxBundle(), 0);
    QVERIFY(form->ui->tableWidget_all->isHidden());
    QTRY_VERIFY(form->isEnabled());
    QVERIFY(UiSeam::boxes().isEmpty());
}

void TestE2eCutting::gridDividedIntoBundlesIsSent()
{
    SetInidate(QStringLiteral("jggCutAddDialog/showGuide"), "false");
    SetInidate(QStringLiteral("jggCutAddDialog/stepGuide"), "false");
    SetInidate(QStringLiteral("CUT/ISCLEARCHECKED"), "1");
    SetInidate(QStringLiteral("CUT/ISCLEARALLCHECKED"), "0");
    UiSeam::clearRecords();
    auto form = openFromOrderList(QStringLiteral("风衣-2409"));
    QVERIFY(form);
    QTRY_VERIFY(form->isMaxBundleKnown());
    QTRY_VERIFY(form->isEnabled());
    QVERIFY(form->ui->pushButton_jggAdd->isEnabled());

    bool previewed = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<jggCutAddDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->grid()->sizeCount(), 0); // opened empty
        // Columns and rows keep the order of insertion ahead of the grid's last ones, so cells 0
        // to 2 by 0 to 3 below are the twelve colour and size pairs.
        for (const QString &size :
            { QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL") })
            dialog->grid()->insertColumnBeforeLast(size);
        for (const QString &colour : { QStringLiteral("黑"), QStringLiteral("白"), QStringLiteral("灰") })
            dialog->grid()->insertRowBeforeLast(colour);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                dialog->grid()->setCellText(r, c, QStringLiteral("60"));
        dialog->ui->lineEdit_batch->setText(QStringLiteral("3"));
        // Dividing 60 by 50 leaves 10. That is below the threshold of 20, so it joins the bundle
        // before it instead of forming its own; 12 cells of 60 make 720.
        dialog->ui->lineEdit_div->setText(QStringLiteral("50"));
        dialog->ui->lineEdit_divSub->setText(QStringLiteral("20"));
        // Queued before the click on pushButton_preview, which does not come back while the modal
        // preview is open.
        QTimer::singleShot(0, [&] {
            jggCutPreviewDialog *preview = dialog->lastPreview();
            QVERIFY(preview);
            // 60 in bundles of 50, threshold 20: one bundle of 60 per cell.
            QCOMPARE(preview->bundles()->totalsLabel()->text(), QStringLiteral("总扎数：12    总数量：720"));
            previewed = true;
            QTest::mouseClick(preview->ui->pushButton_addCut, Qt::LeftButton);
        });
        QTest::mouseClick(dialog->ui->pushButton_preview, Qt::LeftButton);
    });
    QTest::mouseClick(form->ui->pushButton_jggAdd, Qt::LeftButton);
    QVERIFY(previewed);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).last().text, QStringLiteral("已成功批量添加裁床数据"));

    // The form reloads: twelve more bundles, numbered after the highest.
    QTRY_COMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 1/3 页 (共127条)"));
    QTRY_COMPARE(form->maxBundle(), 127);
    QTRY_VERIFY(form->isEnabled());
}

void TestE2eCutting::serviceKeepsOneCuttingWhole()
{
    const StandinProcess::Login login = standin->login();
    QVERIFY(login.ok);
    // Gives an empty string when the list has no such style.
    const auto mainidOf = [&](const QString &style) {
        QTableWidget *t = orders->ui->tableWidget;
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->item(r, 0)->text() == style)
                return t->item(r, 2)->data(Qt::UserRole).toString();
        }
        return QString();
    };
    // Bundles differ just in number and quantity, so the totals below follow from these two
    // arguments. Both are sent as text.
    const auto bundle = [](const QString &no, const QString &num) {
        return QJsonObject { { "bundle", no }, { "sequence", "-" }, { "size", "M" }, { "colour", QStringLiteral("黑") },
            { "batch", "1" }, { "num", num }, { "work", "" }, { "workid", "" } };
    };
    const auto send = [&](const QString &mainid, const QJsonArray &data) {
        return standin->post(QStringLiteral("/admin/addcutting"),
            QJsonObject { { "mainid", mainid }, { "data", data } }, login.userId, login.token);
    };
    const auto stats = [&](const QString &mainid) {
        return standin
            ->post(QStringLiteral("/admin/getcuttingstats"), QJsonObject { { "mainid", mainid } }, login.userId,
                login.token)
            .value("data")
            .toObject();
    };

    // A locked order's cutting refuses.
    const QJsonObject locked = send(mainidOf(QStringLiteral("连衣裙-2404")), QJsonArray { bundle("1", "5") });
    QCOMPARE(locked.value("status").toInt(), 0);
    QVERIFY(!locked.value("message").toString().isEmpty());

    const QString mainid = mainidOf(QStringLiteral("卫衣-2402"));
    QVERIFY(!mainid.isEmpty());
    // With no bundles stored yet, the offsets 1 and 2 become the numbers 1 and 2.
    QCOMPARE(send(mainid, QJsonArray { bundle("1", "5"), bundle("2", "7") }).value("status").toInt(), 1);
    QCOMPARE(stats(mainid).value("maxBundle").toInt(), 2);
    // Offsets count after the highest number: 3 and 4.
    QCOMPARE(send(mainid, QJsonArray { bundle("1", "5"), bundle("2", "5") }).value("status").toInt(), 1);
    QCOMPARE(stats(mainid).value("maxBundle").toInt(), 4);
    // A single add names its own number; one already used refuses the whole cutting.
    QJsonObject single = bundle("3", "5");
    // With loss present the entry counts as a single add and its bundle is a number, not an
    // offset. So 3 is refused as taken, and 9 is later stored as 9, where an offset would have
    // given 4 + 9 = 13.
    single.insert("loss", 0);
    const QJsonObject duplicate = send(mainid, QJsonArray { single });
    QCOMPARE(duplicate.value("status").toInt(), 0);
    // Here the clash lies within the cutting itself: both offsets would lead to number 5, so
    // neither bundle is stored.
    QCOMPARE(send(mainid, QJsonArray { bundle("1", "5"), bundle("1", "5") }).value("status").toInt(), 0);
    single.insert("bundle", "9");
    QCOMPARE(send(mainid, QJsonArray { single }).value("status").toInt(), 1);
    const QJsonObject after = stats(mainid);
    QCOMPARE(after.value("maxBundle").toInt(), 9);
    // Stored are 1, 2, 3, 4 and 9 with 5 + 7 + 5 + 5 + 5 = 27 pieces. Any part kept from a refused
    // cutting would raise these sums. The highest number exceeds the count because numbers may
    // have gaps.
    QCOMPARE(after.value("totalBundles").toInt(), 5);
    QCOMPARE(after.value("totalNum").toInt(), 27);
}

// As a new user: find bundle 7 by typing 007, lower its quantity with its
// registrations, delete two ticked bundles in one run.
void TestE2eCutting::findLowerAndDeleteBundles()
{
    UiSeam::clearRecords();
    auto form = openFromOrderList(QStringLiteral("风衣-2409"));
    QVERIFY(form);
    QTRY_VERIFY(form->isMaxBundleKnown());
    QTRY_VERIFY(form->isEnabled());
    QTableWidget *table = form->ui->tableWidget;
    QTRY_VERIFY(table->rowCount() >= 50);
    const QString total = form->ui->label_pageInfo->text();

    // Leading zeros are ignored, and the located row becomes the current one, which the edit below
    // acts on.
    QTest::keyClicks(form->ui->lineEdit_bundleLocate, QStringLiteral("007"));
    QTest::keyClick(form->ui->lineEdit_bundleLocate, Qt::Key_Return);
    QCOMPARE(table->item(table->currentRow(), cutForm::COL_BUNDLE)->text(), QStringLiteral("7"));
    const QString oldNum = table->item(table->currentRow(), cutForm::COL_NUM)->text();
    // The new quantity is 1, so the old one must be greater, or the question about a decrease
    // would not be due.
    QVERIFY(oldNum.toInt() > 1);

    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<addCutDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->ui.lineEdit_bundle->text(), QStringLiteral("7"));
        dialog->ui.lineEdit_num->setText(QStringLiteral("1"));
        // The question opens from within the click on pushButton_ok, so its answer has to be
        // queued before that click.
        QTimer::singleShot(0, [&] {
            auto *question = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(question && question->objectName() == QLatin1String("quantityDecreaseDialog"));
            asked = true;
            for (QPushButton *b : question->findChildren<QPushButton *>()) {
                if (b->text() == QStringLiteral("更新扎信息且同步登记"))
                    b->click();
            }
        });
        dialog->ui.pushButton_ok->click();
    });
    form->on_pushButton_edit_clicked();
    QVERIFY(asked);
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).first().title, QStringLiteral("更新成功"));
    QTRY_VERIFY(form->isEnabled());
    // Bundles are listed from 1, so bundle 7 is in row 6.
    QTRY_COMPARE(TestHelpers::cellText(table, 6, cutForm::COL_NUM), QStringLiteral("1"));

    table->item(0, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);
    table->item(1, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);
    QString summary;
    QTimer::singleShot(0, [&] {
        auto *choice = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(choice);
        QCOMPARE(choice->windowTitle(), QStringLiteral("批量删除确认"));
        for (QPushButton *b : choice->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("只删除扎"))
                b->click();
        }
    });
    // The result dialog comes only after the choice is answered and the run is over, at no fixed
    // moment, so a repeating timer looks for it. The object name keeps it from closing the choice
    // dialog. Being declared after summary, the timer is destroyed first and cannot write to it
    // afterwards.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *result = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (result && result->objectName() == QLatin1String("batchResultDialog")) {
            summary = result->findChild<QLabel *>("label_summary")->text();
            result->accept();
        }
    });
    closer.start();
    // Despite its name this slot starts the deletion. It opens modal dialogs, so both timers are
    // set up before the call.
    form->on_pushButton_cancel_clicked();
    QTRY_COMPARE(summary, QStringLiteral("成功 2 扎，失败 0 扎"));
    QTRY_VERIFY(form->isEnabled());
    QTRY_VERIFY(form->ui->label_pageInfo->text() != total);
    // Bundles 1 and 2 are gone and the rest keep their numbers, so the list now starts at 3.
    QTRY_COMPARE(TestHelpers::cellText(table, 0, cutForm::COL_BUNDLE), QStringLiteral("3"));
}

TESS_TEST_MAIN(TestE2eCutting)
#include "tst_e2e_cutting.moc"
