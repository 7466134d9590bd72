// The cutting form's bundle actions: the writes handed to its
// CutBundleWrites, and the lookup of a bundle with its detail dialog.

#include "bundledialogs.h"
#include "bundleprogressdialog.h"
#include "cutbundlewrites.h"
#include "cutform.h"

#include "base/clock.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "net/service.h"
#include "records/jsonvalue.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

Q_DECLARE_LOGGING_CATEGORY(lcCut)

namespace {

const QString kSearch = QStringLiteral("/admin/searchbundle");
const QString kTip = QStringLiteral("温馨提示");

// A cell that was never given an item reads as an empty string, the same as a blank one, so
// callers can compare or test the text without a null check.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// The reply object; a reply that cannot be read says so in a box.
bool readReply(QWidget *parent, const QByteArray &body, QJsonObject *reply, const QString &logName)
{
    if (Service::parseReply(body, reply, logName))
        return true;
    MessageBoxStyle::information(parent, kTip, Service::badReplyText());
    return false;
}

} // namespace

// ---------------------------------------------------------------- writes

void cutForm::on_pushButton_add_clicked()
{
    // A number counted from an unknown highest one would repeat bundle 1.
    const QString proposed
        = isMaxBundleKnown() ? QString::number(static_cast<qint64>(maxBundle()) + 1) : QString();
    // The sum is done in 64 bits so that a highest number at the top of int cannot overflow. A
    // known highest of 41 proposes "42"; an unknown one hands over an empty string, which leaves
    // the number open.
    qCInfo(lcCut) << "new bundle num (from maxBundle + 1):" << proposed;
    m_writes->addOne(proposed);
}

void cutForm::on_pushButton_edit_clicked()
{
    m_writes->editCurrent();
}

// Despite its name this slot deletes: it removes the bundles whose check boxes are ticked,
// whichever row is selected.
void cutForm::on_pushButton_cancel_clicked()
{
    m_writes->removeChecked();
}

void cutForm::on_batchEditNum_triggered()
{
    // The four batch slots differ only in what they hand over: the field's key, the label for the
    // user and the column of the table. The three must name the same field, or the wrong column
    // would be paired with the key.
    m_writes->batchEdit(QStringLiteral("num"), QStringLiteral("数量"), COL_NUM);
}

void cutForm::on_batchEditSize_triggered()
{
    m_writes->batchEdit(QStringLiteral("size"), QStringLiteral("尺码"), COL_SIZE);
}

void cutForm::on_batchEditColour_triggered()
{
    m_writes->batchEdit(QStringLiteral("colour"), QStringLiteral("颜色"), COL_COLOUR);
}

void cutForm::on_batchEditBatch_triggered()
{
    m_writes->batchEdit(QStringLiteral("batch"), QStringLiteral("床号"), COL_BATCH);
}

// ---------------------------------------------------------------- lookup and detail

QString cutForm::normalizeBundle(const QString &text)
{
    // Traced: " 007 " is trimmed to "007", i stops at 2 and "7" is left. For "000" i reaches 3,
    // nothing is left and "0" is returned. Only leading zeros go, so "100" stays "100".
    QString key = text.trimmed();
    int i = 0;
    while (i < key.size() && key.at(i) == QLatin1Char('0'))
        ++i;
    key = key.mid(i);
    return key.isEmpty() ? QStringLiteral("0") : key;
}

void cutForm::onLocateReturn()
{
    const QString text = ui->lineEdit_bundleLocate->text().trimmed();
    // Tested here as well as in searchBundle, because that one looks at the order's total first:
    // an empty field gets the hint about the input even when the order has no bundles.
    if (text.isEmpty()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("请输入有效扎号"));
        return;
    }
    searchBundle(text);
}

void cutForm::searchBundle(const QString &text)
{
    // m_totalCount is tested instead of the table's row count because the bundle may lie on
    // another page than the one shown.
    if (m_totalCount <= 0) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("暂无裁床数据，无法定位"));
        return;
    }
    const QString key = text.trimmed();
    if (key.isEmpty()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("请输入有效扎号"));
        return;
    }
    // An empty key must be turned away before this step, since normalizeBundle would make it "0"
    // and it could then match a bundle.
    const QString normal = normalizeBundle(key);
    QTableWidget *table = ui->tableWidget;
    // The page on screen is tried first, and a hit there needs no request. Without m_showingRows
    // the table holds no bundle rows, so its text must not be matched.
    if (m_showingRows) {
        for (int r = 0; r < table->rowCount(); ++r) {
            const QString cell = cellText(table, r, COL_BUNDLE).trimmed();
            // Both sides are normalised, so "007" typed finds a cell that shows "7", and the other
            // way round.
            if (cell == key || normalizeBundle(cell) == normal) {
                highlightRow(r);
                return;
            }
        }
    }
    // A time-out or failure is told once per lookup; a retry that still
    // brings the bundle after the time-out box shows it. A newer lookup
    // replaces this one, so only the bundle asked for last opens.
    auto told = std::make_shared<bool>(false);
    // The request carries the text as typed apart from outer blanks, not the normalised key, so
    // leading zeros reach the service.
    Service::Call call;
    call.path = kSearch;
    call.body = QJsonObject { { QStringLiteral("mainid"), m_mainid }, { QStringLiteral("bundle"), key } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_lookupRequests;
    call.logName = QStringLiteral("searchbundle");
    // Both toasts are emptied because onFailed and onTimeout below put up their own boxes;
    // otherwise one problem could be told twice.
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onBody = [this](const QByteArray &body) {
        QJsonObject reply;
        if (!readReply(this, body, &reply, QStringLiteral("searchbundle")))
            return;
        // Both conditions are needed for a hit. A missing or non-numeric status reads as 0, and a
        // success without a data object has nothing to show, so either one ends as "not found".
        if (reply.value(QStringLiteral("status")).toInt() == 1 && reply.value(QStringLiteral("data")).isObject())
            showBundleDetail(reply.value(QStringLiteral("data")).toObject());
        else
            MessageBoxStyle::information(this, kTip, QStringLiteral("未找到该扎号"));
    };
    // The flag is shared by pointer because both callbacks run after this function has returned
    // and must see the same value: whichever comes first sets it and the other stays silent. The
    // log line is written either way.
    call.onFailed = [this, told](const QString &error) {
        qCWarning(lcCut).noquote() << "searchbundle failed:" << error;
        if (*told)
            return;
        *told = true;
        MessageBoxStyle::information(this, kTip, QStringLiteral("搜索失败，请检查网络"));
    };
    call.onTimeout = [this, told] {
        if (*told)
            return;
        *told = true;
        MessageBoxStyle::information(this, kTip, QStringLiteral("搜索超时"));
    };
    Service::send(call);
}

void cutForm::highlightRow(int row)
{
    QTableWidget *table = ui->tableWidget;
    if (row < 0 || row >= table->rowCount())
        return;
    // The current cell is set as well as the selection because on_viewBundleProgress_clicked works
    // on the current row, so a bundle just located can be opened from there.
    table->setCurrentCell(row, COL_BUNDLE);
    table->selectRow(row);
    if (QTableWidgetItem *item = table->item(row, COL_BUNDLE)) {
        // The item's place is known only in the table's own viewport, so it is mapped to the
        // content of the outer scroll area, which is the one scrolled here. Half the visible
        // height is taken off to bring the row to the middle: y 900 in a view 400 high gives 700,
        // held within the bar's range.
        const QPoint corner = table->visualItemRect(item).topLeft();
        const int y = table->viewport()->mapTo(ui->scrollArea->widget(), corner).y();
        QScrollBar *bar = ui->scrollArea->verticalScrollBar();
        bar->setValue(qBound(bar->minimum(), y - ui->scrollArea->viewport()->height() / 2, bar->maximum()));
    }
    const QColor tint(QStringLiteral("#FFF2CC"));
    for (int c = 0; c < table->columnCount(); ++c) {
        if (QTableWidgetItem *cell = table->item(row, c))
            cell->setBackground(tint);
    }
    // The tint goes after 1.2 seconds. Only the row number is kept, never an item pointer, because
    // the page may be refilled in the meantime and its items deleted; hence the fresh lookup and
    // the new range check.
    Clock::after(1200, this, [this, row] {
        QTableWidget *t = ui->tableWidget;
        if (row >= t->rowCount())
            return;
        for (int c = 0; c < t->columnCount(); ++c) {
            // An empty QVariant removes the cell's own background, so the table's normal colours
            // show again; a white brush would cover them.
            if (QTableWidgetItem *cell = t->item(row, c))
                cell->setData(Qt::BackgroundRole, QVariant());
        }
    });
}

void cutForm::showBundleDetail(const QJsonObject &record)
{
    // The buttons ask the dialog for its record at the moment of the click instead of using the
    // one passed in, so they act on what the dialog holds then. It also goes along as the second
    // argument of the two writes.
    auto *dialog = new bundleDetailDialog(record, this);
    connect(dialog, &bundleDetailDialog::editClicked, this,
        [this, dialog] { m_writes->editFromDetail(dialog->record(), dialog); });
    connect(dialog, &bundleDetailDialog::removeClicked, this,
        [this, dialog] { m_writes->removeFromDetail(dialog->record(), dialog); });
    connect(dialog, &bundleDetailDialog::progressClicked, this, [this, dialog] {
        auto *progress = new BundleProgressDialog(
            m_mainid, JsonValue::text(dialog->record().value(QLatin1String("bundle"))), m_style, m_orderid, this);
        progress->exec();
        progress->deleteLater();
    });
    dialog->exec();
    // The dialog can be deleted at once because exec() has returned and its handlers ran inside
    // that loop. They capture the pointer, so it must not be deleted any earlier.
    delete dialog;
}

void cutForm::on_viewBundleProgress_clicked()
{
    qCInfo(lcCut) << "cutForm::on_viewBundleProgress_clicked()";
    QTableWidget *table = ui->tableWidget;
    // The current row counts here, not the ticked check boxes. While no bundles are shown the row
    // is forced to -1, so a row without a bundle cannot be taken for one.
    const int row = m_showingRows ? table->currentRow() : -1;
    if (row < 0 || row >= table->rowCount()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("请先选中一行，然后再查看工序进度"));
        return;
    }
    const QString bundle = cellText(table, row, COL_BUNDLE);
    if (bundle.isEmpty()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("无法获取扎号"));
        return;
    }
    qCInfo(lcCut) << "Open BundleProgressDialog for bundle:" << bundle;
    auto *progress = new BundleProgressDialog(m_mainid, bundle, m_style, m_orderid, this);
    progress->exec();
    progress->deleteLater();
}
