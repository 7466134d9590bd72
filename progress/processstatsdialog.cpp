/*
 * Shows what one worker registered in a period, grouped by process, by process and price, or by
 * process and style. The constructor builds the widgets and ends in loadData(), which asks the
 * service for the groups; a usable reply replaces m_stats, and updateShow() rebuilds the table and
 * the summary from it. Refreshing or changing the grouping takes the same path, so the rows on
 * screen change only when a new list has arrived. The controls stay disabled between sending and
 * the outcome. The export hands the table widget to the shared CSV writer and looks at m_stats
 * only to see whether there is anything to write.
 */
#include "processstatsdialog.h"

#include "exportname.h"

#include "base/settings.h"
#include "common/wholefigures.h"
#include "common/csvexport.h"
#include "common/messageboxstyle.h"
#include "common/numerictablewidgetitem.h"
#include "common/qprocessindicator.h"
#include "common/uiseam.h"
#include "records/jsonvalue.h"
#include "records/moneyrule.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The price, the pieces and the amounts: never cut short.
const QList<int> kWholeColumns { 1, 3, 4, 5 };

// The registration window uses the same settings key, so both exports open in the folder last
// chosen in either of them.
const QString kExportDirKey = QStringLiteral("FILE/PROGRESSSELECTDIR");
const QString kPlaceholder = QStringLiteral("------暂无统计数据------");
const QString kGroupStyle = QStringLiteral(
    "QGroupBox { font-weight: bold; border: 2px solid #e0e0e0; border-radius: 5px; margin-top: 10px; padding-top: "
    "10px; }\nQGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 5px; }");

// The values are the table's column indexes. They must stay in step with the header labels and
// with the bare numbers in kWholeColumns, where 1, 3, 4 and 5 stand for ColPrice, ColTotal,
// ColSettled and ColUnsettled. ColumnCount has to remain last to give 6.
enum Column { ColName, ColPrice, ColStyle, ColTotal, ColSettled, ColUnsettled, ColumnCount };

// A cell that sorts by the quantity it was given, whatever follows it.
class QuantityItem : public QTableWidgetItem
{
public:
    QuantityItem(const QString &text, qint64 quantity)
        : QTableWidgetItem(text)
    {
        // The number is kept beside the text because the text would sort wrongly: as strings,
        // "100件" comes before "12件".
        setData(Qt::UserRole, quantity);
    }
    bool operator<(const QTableWidgetItem &other) const override
    {
        // Sorting compares cells of one column, and the three quantity columns hold only items of
        // this class. A cell without a stored quantity would count as 0.
        return data(Qt::UserRole).toLongLong() < other.data(Qt::UserRole).toLongLong();
    }
};

// An amount the service sends as a JSON number, in cents by the money rule.
qint64 amountOf(const QJsonValue &v)
{
    // An amount that is missing or sent as text counts as 0 cents here.
    return v.isDouble() ? Money::cents(v) : 0;
}

QString money(qint64 cents)
{
    return Money::centsText(cents);
}

// Amounts stay in cents until this point. Each arg() fills the lowest marker still open, so the
// calls must keep the order of the figures in the sentence. The result holds markup and needs a
// label set to rich text, as label_summary is.
QString summaryText(qint64 total, qint64 settled, qint64 settledAmount, qint64 unsettled, qint64 unsettledAmount)
{
    return QStringLiteral("总计：<b>%1件</b>  |  已结算：<b>%2件 (%3元)</b>  |  未结算：<b "
                          "style='color:#FF5733;'>%4件 (%5元)</b>")
        .arg(total)
        .arg(settled)
        .arg(money(settledAmount))
        .arg(unsettled)
        .arg(money(unsettledAmount));
}

} // namespace

ProcessStatsDialog::ProcessStatsDialog(const QString &workerId, const QString &workerName, const QString &startDate,
    const QString &endDate, QWidget *parent)
    : QDialog(parent)
    , m_workerId(workerId)
    , m_workerName(workerName)
    , m_startDate(startDate)
    , m_endDate(endDate)
{
    // Maximise and close are added and minimise and help removed; the other flags QDialog set are
    // kept.
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
        & ~(Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint));
    setWindowTitle(QStringLiteral("工序统计 - ") + workerName);
    resize(1000, 700);
    auto *root = new QVBoxLayout(this);
    root->setSpacing(15);
    root->setContentsMargins(20, 20, 20, 20);

    auto *title = new QLabel(QStringLiteral("工序统计分析"), this);
    title->setObjectName(QStringLiteral("label_title"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #333; padding: 10px;"));
    root->addWidget(title);

    auto *filter = new QGroupBox(QStringLiteral("筛选条件"), this);
    filter->setObjectName(QStringLiteral("groupBox_filter"));
    filter->setStyleSheet(kGroupStyle);
    auto *row = new QHBoxLayout(filter);
    row->setSpacing(20);
    auto *range = new QLabel(filter);
    range->setObjectName(QStringLiteral("label_dateRange"));
    range->setTextFormat(Qt::RichText);
    // The name and the days are escaped: they are shown, never read as markup.
    range->setText(QStringLiteral("员工：<b>%1</b>    统计区间：%2 至 %3")
                       .arg(MessageBoxStyle::boundedText(workerName, 100).toHtmlEscaped(), startDate.toHtmlEscaped(),
                           endDate.toHtmlEscaped()));
    range->setStyleSheet(QStringLiteral("font-weight: normal; color: #666; font-size: 14px;"));
    row->addWidget(range);
    row->addStretch();
    auto *modeLabel = new QLabel(QStringLiteral("分组方式："), filter);
    modeLabel->setObjectName(QStringLiteral("label_groupMode"));
    modeLabel->setMinimumWidth(80);
    modeLabel->setStyleSheet(QStringLiteral("font-weight: normal; color: #666;"));
    row->addWidget(modeLabel);
    comboBox_groupMode = new QComboBox(filter);
    comboBox_groupMode->setObjectName(QStringLiteral("comboBox_groupMode"));
    comboBox_groupMode->setMinimumSize(150, 30);
    comboBox_groupMode->setStyleSheet(QStringLiteral("padding: 5px; border: 1px solid #ddd; border-radius: 3px;"));
    // The item data is what the service receives as "groupMode" and what updateShow() compares to
    // choose the columns, so both places must change together. The first entry has to match the
    // initial value of m_groupMode. Adding it moves the index from -1 to 0 and emits
    // currentIndexChanged, which starts no request because the slot is connected further down.
    comboBox_groupMode->addItem(QStringLiteral("按工序"), QStringLiteral("process"));
    comboBox_groupMode->addItem(QStringLiteral("工序+单价"), QStringLiteral("processPrice"));
    comboBox_groupMode->addItem(QStringLiteral("工序+款式"), QStringLiteral("processStyle"));
    row->addWidget(comboBox_groupMode);
    pushButton_refresh = new QPushButton(QStringLiteral("刷新"), filter);
    pushButton_refresh->setObjectName(QStringLiteral("pushButton_refresh"));
    pushButton_refresh->setMinimumSize(80, 30);
    row->addWidget(pushButton_refresh);
    root->addWidget(filter);

    auto *tableBox = new QGroupBox(QStringLiteral("统计明细"), this);
    tableBox->setObjectName(QStringLiteral("groupBox_table"));
    tableBox->setStyleSheet(kGroupStyle);
    auto *tableLayout = new QVBoxLayout(tableBox);
    tableWidget = new QTableWidget(0, ColumnCount, tableBox);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setHorizontalHeaderLabels({ QStringLiteral("工序名称"), QStringLiteral("单价"), QStringLiteral("款式"),
        QStringLiteral("总数"), QStringLiteral("已结算"), QStringLiteral("未结算") });
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableWidget->setAlternatingRowColors(true);
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tableWidget->verticalHeader()->setVisible(true);
    tableWidget->verticalHeader()->setDefaultSectionSize(30);
    tableWidget->setSortingEnabled(true);
    keepColumnsWhole(tableWidget, kWholeColumns);
    tableLayout->addWidget(tableWidget);
    // The stretch factor of 1 gives the table the spare height when the dialog grows; the other
    // parts keep their own.
    root->addWidget(tableBox, 1);

    label_summary = new QLabel(this);
    label_summary->setObjectName(QStringLiteral("label_summary"));
    label_summary->setTextFormat(Qt::RichText);
    label_summary->setAlignment(Qt::AlignCenter);
    label_summary->setStyleSheet(
        QStringLiteral("font-size: 14px; color: #333; padding: 10px; background-color: #f5f7fa; border-radius: 5px;"));
    label_summary->setText(QStringLiteral("总计：0件  |  已结算：0件 (¥0.00)  |  未结算：0件 (¥0.00)"));
    root->addWidget(label_summary);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    pushButton_export = new QPushButton(QStringLiteral("导出数据"), this);
    pushButton_export->setObjectName(QStringLiteral("pushButton_export"));
    pushButton_export->setMinimumSize(100, 40);
    buttons->addWidget(pushButton_export);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("pushButton_close"));
    close->setMinimumSize(100, 40);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    buttons->addStretch();
    root->addLayout(buttons);

    m_indicator = new QProcessIndicator(this);
    m_indicator->resize(64, 32);
    m_indicator->setProperty("m_type", 2); // dots

    // Qt pairs slots called on_<object name>_<signal> with children by the names they carry at
    // this moment. The combo box, refresh and export must therefore have their original names
    // until here. The close button has no such slot and was connected by hand.
    QMetaObject::connectSlotsByName(this);
    // The look of the buttons comes from their object names, given once the
    // slots are connected.
    pushButton_refresh->setObjectName(QStringLiteral("SmallButton"));
    pushButton_export->setObjectName(QStringLiteral("SmallBlackButton"));
    // From here on refresh and close share one object name, so code must reach the refresh button
    // through its member and not by a search for its name.
    close->setObjectName(QStringLiteral("SmallButton"));

    // Until the first reply the table is empty (no "no data" row: nothing
    // has been asked yet) and the summary keeps its first text.
    tableWidget->setColumnHidden(ColPrice, true);
    // Both optional columns start hidden because the grouping starts at "process"; updateShow()
    // decides again with each list.
    tableWidget->setColumnHidden(ColStyle, true);
    // This has to be the last step: it disables the controls and passes m_indicator on, so all of
    // them must exist.
    loadData();
}

// The callbacks of loadData() capture this and touch the controls, so pending loads are dropped
// before the widgets are destroyed.
ProcessStatsDialog::~ProcessStatsDialog()
{
    m_loads.dropAll();
    if (m_indicator)
        m_indicator->stopAnimation();
}

// The days arrive as free strings, so each passes safeNamePart() before it becomes part of a file
// name. The worker is not in it: exports of two workers for the same period propose the same name.
QString ProcessStatsDialog::exportFileName() const
{
    return safeNamePart(m_startDate) + QLatin1Char('-') + safeNamePart(m_endDate) + QStringLiteral("工序统计.csv");
}

// Keeping the grouping locked while a request runs means m_groupMode still describes the reply
// when updateShow() reads it. Each outcome of a request must call this with true, or the dialog
// stays locked.
void ProcessStatsDialog::setControlsEnabled(bool enabled)
{
    pushButton_refresh->setEnabled(enabled);
    pushButton_export->setEnabled(enabled);
    comboBox_groupMode->setEnabled(enabled);
}

void ProcessStatsDialog::loadData()
{
    // Nothing is sent unless the worker and both days are known. The check comes before the
    // controls are disabled, so this exit has nothing to restore.
    if (m_workerId.isEmpty() || m_startDate.isEmpty() || m_endDate.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("提示"), QStringLiteral("缺少必要的查询条件"));
        return;
    }
    setControlsEnabled(false);
    Service::Call call;
    call.path = QStringLiteral("/admin/getprocessstats");
    call.body = QJsonObject { { QStringLiteral("workid"), m_workerId }, { QStringLiteral("startDate"), m_startDate },
        { QStringLiteral("endDate"), m_endDate }, { QStringLiteral("groupMode"), m_groupMode } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_loads;
    call.logName = QStringLiteral("getprocessstats");
    call.onBody = [this](const QByteArray &body) {
        // Done before the reply is examined, because several exits follow.
        setControlsEnabled(true);
        QJsonObject reply;
        if (!Service::parseReply(body, &reply, QStringLiteral("getprocessstats"))) {
            MessageBoxStyle::information(this, QStringLiteral("错误"), Service::badReplyText());
            return;
        }
        // toInt() gives 0 for a missing status or one sent as text, so these are treated as a
        // refusal too.
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, QStringLiteral("错误"), Service::refusalText(reply));
            return;
        }
        if (!reply.value(QStringLiteral("data")).isArray()) {
            // Statistics without their list: say so and keep what is shown.
            MessageBoxStyle::information(this, QStringLiteral("错误"), Service::badReplyText());
            return;
        }
        // Stored only after the checks above, so a bad reply leaves the previous list available
        // for display and export.
        m_stats = reply.value(QStringLiteral("data")).toArray();
        updateShow();
    };
    // Without an answer only the controls come back; the rows and columns shown remain those of
    // the last good reply.
    call.onFailed = [this](const QString &) { setControlsEnabled(true); };
    call.onTimeout = [this] { setControlsEnabled(true); };
    Service::send(call);
}

void ProcessStatsDialog::updateShow()
{
    tableWidget->setUpdatesEnabled(false);
    // With sorting on, a row could move as soon as its sort cell was set, and the remaining cells
    // for index i would land in a different row.
    tableWidget->setSortingEnabled(false);
    // An earlier empty result leaves its placeholder spread over the whole first row, which would
    // cover the first new group.
    tableWidget->clearSpans();
    tableWidget->setRowCount(0);
    tableWidget->setColumnHidden(ColPrice, m_groupMode != QLatin1String("processPrice"));
    tableWidget->setColumnHidden(ColStyle, m_groupMode != QLatin1String("processStyle"));

    qint64 total = 0, settled = 0, unsettled = 0;
    qint64 settledAmount = 0, unsettledAmount = 0; // cents
    tableWidget->setRowCount(m_stats.size());
    for (int i = 0; i < m_stats.size(); ++i) {
        const QJsonObject g = m_stats.at(i).toObject();
        const QString name = MessageBoxStyle::boundedText(JsonValue::string(g.value(QStringLiteral("zgyname"))), 200);
        const QString price = MessageBoxStyle::boundedText(JsonValue::string(g.value(QStringLiteral("price"))), 200);
        const QString style = MessageBoxStyle::boundedText(JsonValue::string(g.value(QStringLiteral("style"))), 200);
        const qint64 t = JsonValue::strictWhole(g.value(QStringLiteral("totalQuantity")));
        const qint64 s = JsonValue::strictWhole(g.value(QStringLiteral("settledQuantity")));
        const qint64 sa = amountOf(g.value(QStringLiteral("settledAmount")));
        const qint64 u = JsonValue::strictWhole(g.value(QStringLiteral("unsettledQuantity")));
        const qint64 ua = amountOf(g.value(QStringLiteral("unsettledAmount")));
        tableWidget->setItem(i, ColName, new QTableWidgetItem(name.isEmpty() ? QStringLiteral("未命名工序") : name));
        tableWidget->setItem(i, ColPrice, new NumericTableWidgetItem(price.isEmpty() ? QStringLiteral("-") : price));
        tableWidget->setItem(i, ColStyle, new QTableWidgetItem(style.isEmpty() ? QStringLiteral("-") : style));
        // The plain quantity goes in next to the text so that the column sorts by pieces and not
        // by the characters shown.
        tableWidget->setItem(i, ColTotal, new QuantityItem(QString::number(t) + QStringLiteral("件"), t));
        tableWidget->setItem(i, ColSettled, new QuantityItem(QStringLiteral("%1件 (%2元)").arg(s).arg(money(sa)), s));
        tableWidget->setItem(i, ColUnsettled, new QuantityItem(QStringLiteral("%1件 (%2元)").arg(u).arg(money(ua)), u));
        // The summary adds up the same whole pieces and cents the cells show, so it agrees with
        // the rows without any rounding drift.
        total += t;
        settled += s;
        settledAmount += sa;
        unsettled += u;
        unsettledAmount += ua;
    }
    // An empty list is a valid answer: one disabled row spans all columns with the notice, sorting
    // stays off, and the summary below shows zeros.
    if (m_stats.isEmpty()) {
        tableWidget->setRowCount(1);
        auto *placeholder = new QTableWidgetItem(kPlaceholder);
        placeholder->setTextAlignment(Qt::AlignCenter);
        placeholder->setFont(QFont(QStringLiteral("Arial"), 12));
        tableWidget->setItem(0, 0, placeholder);
        tableWidget->setSpan(0, 0, 1, ColumnCount);
        tableWidget->setEnabled(false);
    } else {
        // Turning sorting on again sorts the new rows at once by the column the header marks.
        tableWidget->setSortingEnabled(true);
        tableWidget->setEnabled(true);
    }
    // Repeated after each fill, because the cells and the hidden columns have changed since the
    // last call.
    keepColumnsWhole(tableWidget, kWholeColumns);
    tableWidget->setUpdatesEnabled(true);
    label_summary->setText(summaryText(total, settled, settledAmount, unsettled, unsettledAmount));
}

void ProcessStatsDialog::on_comboBox_groupMode_currentIndexChanged(int index)
{
    // An index of -1 has no item data and reads as empty text, so the grouping stays as it is.
    const QString mode = comboBox_groupMode->itemData(index).toString();
    if (mode.isEmpty())
        return;
    // Must be set before loadData(), which reads it for the request.
    m_groupMode = mode;
    loadData();
}

void ProcessStatsDialog::on_pushButton_refresh_clicked()
{
    loadData();
}

void ProcessStatsDialog::on_pushButton_export_clicked()
{
    // The table may hold the placeholder row at this point; testing m_stats keeps that notice out
    // of the file.
    if (m_stats.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("提示"), QStringLiteral("暂无数据可导出"));
        return;
    }
    QString dir = GetInidate(kExportDirKey);
    if (dir.isEmpty())
        dir = QDir::homePath();
    const QString path = UiSeam::getSaveFileName(
        this, QStringLiteral("保存文件"), dir + QLatin1Char('/') + exportFileName(), QStringLiteral("CSV文件(*.csv)"));
    if (path.isEmpty())
        return;
    // "/home/a/x.csv" gives "/home/a". A file directly under "/" gives an empty text, and the
    // remembered folder is then left alone.
    const QString chosenDir = path.left(path.lastIndexOf(QLatin1Char('/')));
    if (!chosenDir.isEmpty())
        SetInidate(kExportDirKey, chosenDir);
    // The shared writer shows "文件打开失败！" itself when it cannot write.
    if (writeTableCsv(this, path, tableWidget, ColumnCount, true))
        MessageBoxStyle::information(this, QStringLiteral("成功"), QStringLiteral("导出成功！"));
}
