// A new user cuts a demo order twice against the real stand-in: once with
// the batch grid and a sets row, once from a lay; both cuttings are listed.

#include "base/settings.h"
#include "common/quantitygrid.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/bundletable.h"
#include "cutting/cutform.h"
#include "cutting/jggcutpreviewdialog.h"
#include "cutting/layercutdialog.h"
#include "cutting/layerruledialog.h"
#include "cutting/newbatchcutdialog.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "standinprocess.h"
#include "testenv.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>

#include <memory>

// Drives two cuttings of one order through the real dialogs and checks the totals shown before
// sending and the bundle counts afterwards. initTestCase starts the service process, points the
// client at it, signs in and loads the order list from which the test slot takes its row. Each
// dialog is worked from a zero timer queued before the click that opens it, because that click
// does not return until the modal dialog closes. The second cutting builds on the first, so
// expected numbers are offsets from counts taken at the start.
class TestE2eBatchCutting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void batchBySetsThenByLay();

private:
    // Declared before the order form so that it is destroyed after it: members go in reverse
    // order, and the service outlives the form that uses it.
    std::unique_ptr<StandinProcess> standin;
    std::unique_ptr<allOrderForm> orders;
};

void TestE2eBatchCutting::initTestCase()
{
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    const StandinProcess::Login login = standin->signIn();
    QVERIFY(login.ok);

    orders = std::make_unique<allOrderForm>();
    orders->show();
    orders->switchUpdate();
    QTRY_VERIFY(orders->ui->label_msg->text().contains(QStringLiteral("全部12条记录")));
}

void TestE2eBatchCutting::batchBySetsThenByLay()
{
    // Written before the dialogs are opened, so the run does not depend on what the settings held
    // earlier.
    SetInidate(QStringLiteral("newBatchCutDialog/stepGuide"), "false");
    SetInidate(QStringLiteral("layerCutDialog/showGuide"), "false");
    SetInidate(QStringLiteral("CUT/ISCLEARCHECKED"), "1");
    SetInidate(QStringLiteral("CUT/ISCLEARALLCHECKED"), "0");

    // The order list's row menu builds the form from the row's texts.
    std::unique_ptr<cutForm> form;
    QTableWidget *t = orders->ui->tableWidget;
    // The !form condition ends the search at the first matching row. The order's id is not in the
    // visible text but in the UserRole data of column 2.
    for (int r = 0; r < t->rowCount() && !form; ++r) {
        if (t->item(r, 0)->text() == QStringLiteral("夹克-2406"))
            form = std::make_unique<cutForm>(t->item(r, 2)->data(Qt::UserRole).toString(), t->item(r, 0)->text(),
                t->item(r, 2)->text(), t->item(r, 5)->text(), t->item(r, 6)->text(), orders.get());
    }
    QVERIFY(form);
    form->show();
    QTRY_VERIFY(form->isMaxBundleKnown());
    QTRY_VERIFY(form->isEnabled());
    const int before = form->maxBundle();
    // Reads the label anew on each call, so it can be polled: 第 1/3 页 (共115条) gives 115. Without a
    // total it gives -1, which the check below refuses.
    const auto listed = [&] {
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("共(\\d+)条")).match(form->ui->label_pageInfo->text());
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const int listedBefore = listed();
    QVERIFY(listedBefore >= 0);

    // "批量添加扎": 黑 S10 M20, 红 S5 M0, two sets of S.
    bool batchSent = false;
    // Runs in the dialog's own event loop. A failed check in here leaves just this lambda, so
    // batchSent is verified after the click to show that the steps got as far as sending.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<newBatchCutDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->grid()->sizeCount(), 0); // opened empty
        // The order of these calls fixes the indexes used below: S and M are columns 0 and 1, 黑
        // and 红 rows 0 and 1.
        for (const char *s : { "S", "M" })
            dialog->on_listWidget_preSize_itemDoubleClicked(
                dialog->ui->listWidget_preSize->findItems(QLatin1String(s), Qt::MatchExactly).first());
        for (const QString &c : { QStringLiteral("黑"), QStringLiteral("红") })
            dialog->on_listWidget_preColour_itemDoubleClicked(
                dialog->ui->listWidget_preColour->findItems(c, Qt::MatchExactly).first());
        dialog->grid()->setCellText(0, 0, QStringLiteral("10"));
        dialog->grid()->setCellText(0, 1, QStringLiteral("20"));
        dialog->grid()->setCellText(1, 0, QStringLiteral("5"));
        // Sets multiply the bundles, not their size: 黑 S gives 2 of 10, 黑 M 1 of 20, 红 S 2 of 5.
        // That is 5 bundles and 20 + 20 + 10 = 50 pieces; the unfilled 红 M adds none.
        dialog->grid()->factorEdit(0)->setText(QStringLiteral("2"));
        dialog->ui->lineEdit_batch->setText(QStringLiteral("1"));
        QTimer::singleShot(0, [&, dialog] {
            jggCutPreviewDialog *preview = dialog->lastPreview();
            QVERIFY(preview);
            QCOMPARE(preview->bundles()->totalsLabel()->text(), QStringLiteral("总扎数：5    总数量：50"));
            batchSent = true;
            QTest::mouseClick(preview->ui->pushButton_addCut, Qt::LeftButton);
        });
        QTest::mouseClick(dialog->ui->pushButton_preview, Qt::LeftButton);
    });
    QTest::mouseClick(form->ui->pushButton_batchAdd, Qt::LeftButton);
    QVERIFY(batchSent);
    QTRY_COMPARE(form->maxBundle(), before + 5);
    QTRY_VERIFY(form->isEnabled());

    // "按铺布套数添加" with the guide's example: 白 红 白 黄 18:21:11:22, S M L 3:6:8.
    bool laySent = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<layerCutDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        for (const char *s : { "S", "M", "L" })
            dialog->on_listWidget_preSize_itemDoubleClicked(
                dialog->ui->listWidget_preSize->findItems(QLatin1String(s), Qt::MatchExactly).first());
        for (const QString &c :
            { QStringLiteral("白"), QStringLiteral("红"), QStringLiteral("白"), QStringLiteral("黄") })
            dialog->on_listWidget_preColour_itemDoubleClicked(
                dialog->ui->listWidget_preColour->findItems(c, Qt::MatchExactly).first());
        dialog->ui->lineEdit_batch->setText(QStringLiteral("2"));
        QTimer::singleShot(0, [] {
            auto *rule = qobject_cast<LayerRuleDialog *>(QApplication::activeModalWidget());
            QVERIFY(rule);
            QTest::keyClicks(rule->ui->lineEdit_color, QStringLiteral("18.21.11.22"));
            QTest::keyClicks(rule->ui->lineEdit_size, QStringLiteral("3.6.8"));
            QTest::mouseClick(rule->ui->pushButton_ok, Qt::LeftButton);
        });
        QTest::mouseClick(dialog->ui->pushButton_preview, Qt::LeftButton);
        // The layers 18 + 21 + 11 + 22 = 72, times 3 + 6 + 8 = 17 pieces a layer, make 1224. Each
        // of the 4 colour entries gives 17 bundles, so 68; 白 counts twice because its two entries
        // stay apart.
        QCOMPARE(dialog->bundles()->totalsLabel()->text(), QStringLiteral("总扎数：68    总数量：1224"));
        laySent = true;
        QTest::mouseClick(dialog->ui->pushButton_addCut, Qt::LeftButton);
    });
    QTest::mouseClick(form->ui->pushButton_layerCutAdd, Qt::LeftButton);
    QVERIFY(laySent);
    // Records are not cleared between the two cuttings, so the last one is read.
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).last().text, QStringLiteral("已成功批量添加裁床数据"));

    // Both cuttings listed, numbered on after the order's highest bundle.
    QTRY_COMPARE(form->maxBundle(), before + 5 + 68);
    QTRY_COMPARE(listed(), listedBefore + 73);
    QTRY_VERIFY(form->isEnabled());
}

TESS_TEST_MAIN(TestE2eBatchCutting)
#include "tst_e2e_batchcutting.moc"
