/*
 * Lists the settlements page by page, opens their details and confirmations, cancels them and
 * exports them to Excel. loadPage asks for a page and fillTable draws it; m_settlements holds the
 * rows on show, and the buttons in a row find their settlement through the row number stored on
 * them. An export runs in stages: showExportOptions collects the choices and sends the request,
 * onExportDataLoaded starts a thread that writes the workbook, and onExportFinished reports the
 * result. m_exportBusy marks an export under way and has to be released on each way out. The
 * writing thread reaches the dialog through queued calls alone.
 */
#include "settlementrecord.h"

#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "settlementconfirmstatusdialog.h"
#include "settlementdetail.h"
#include "records/moneyrule.h"
#include "records/settlementtypes.h"

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/wholefigures.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcWages)

namespace {
// The settlement's id, its date and its amount: never cut short.
const QList<int> kWholeColumns { 0, 1, 3 };

const QString kListPath = QStringLiteral("/admin/getsettlements");
const QString kCancelPath = QStringLiteral("/admin/unsettlerecords");
// To the minute, in local time; number and text forms of a time both end up in this format.
const QString kShown = QStringLiteral("yyyy-MM-dd HH:mm");

QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    // Leaves out the editable flag that a new item has by default.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

// setupUi has to come first, because loadPage clears the table and shows the loading text.
SettlementRecord::SettlementRecord(QWidget *parent)
    : QDialog(parent)
{
    setupUi();
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);
    loadPage(1);
}

SettlementRecord::~SettlementRecord()
{
    // A writer still running reads nothing of this dialog but posts to it:
    // let it finish its file before the dialog (and the thread object, its
    // child) goes. Its queued calls die with the dialog.
    if (m_exportThread) {
        // Called directly and not left to the quit that buildExportWorkbook queues: wait blocks
        // this thread, so a queued call would not be delivered and the wait would not end. The
        // writer posts its own calls without waiting for an answer, so the two threads cannot
        // block each other.
        m_exportThread->quit();
        m_exportThread->wait();
    }
}

void SettlementRecord::setupUi()
{
    setWindowTitle(QStringLiteral("结算记录"));
    resize(1334, 756);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);

    auto *root = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("结算记录"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPointSize(10);
    titleFont.setWeight(75);
    title->setFont(titleFont);
    root->addWidget(title);
    root->addSpacing(10);

    // kColumns, the nine headings and the column numbers in fillTable belong together: 0 to 4 are
    // text, 5 to 8 hold the buttons.
    m_table = new QTableWidget(0, kColumns, this);
    m_table->setObjectName(QStringLiteral("settlementTable"));
    m_table->setHorizontalHeaderLabels({ QStringLiteral("结算ID"), QStringLiteral("结算日期"), QStringLiteral("操作人"),
        QStringLiteral("总金额"), QStringLiteral("备注"), QStringLiteral("查看结算"), QStringLiteral("查询确认"),
        QStringLiteral("导出Excel"), QStringLiteral("取消结算") });
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_table->verticalHeader()->setVisible(true);
    keepColumnsWhole(m_table, kWholeColumns);
    root->addWidget(m_table, 1);

    auto *paging = new QHBoxLayout;
    paging->addStretch();
    m_previous = new QPushButton(QStringLiteral("上一页"), this);
    m_previous->setObjectName(QStringLiteral("SmallButton"));
    // Both page buttons start disabled; updatePageLabel enables them once a reply has told how
    // many pages there are.
    m_previous->setEnabled(false);
    m_pageLabel = new QLabel(QStringLiteral("第 1 页 / 共 1 页"), this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_next = new QPushButton(QStringLiteral("下一页"), this);
    m_next->setObjectName(QStringLiteral("SmallButton"));
    m_next->setEnabled(false);
    paging->addWidget(m_previous);
    paging->addWidget(m_pageLabel);
    paging->addWidget(m_next);
    paging->addStretch();
    root->addLayout(paging);

    m_loading = new QLabel(QStringLiteral("加载中..."), this);
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->hide();

    connect(m_previous, &QPushButton::clicked, this, &SettlementRecord::previousPage);
    connect(m_next, &QPushButton::clicked, this, &SettlementRecord::nextPage);
}

// Empties the table at once and asks for one page. m_currentPage is left alone until fillTable
// accepts the reply, so after a failed load the page buttons still count from the page shown
// before.
void SettlementRecord::loadPage(int page)
{
    m_loading->show();
    m_table->clearSpans();
    m_table->setRowCount(0);
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);

    Service::Call call;
    call.path = kListPath;
    call.body = QJsonObject { { QStringLiteral("page"), page }, { QStringLiteral("limit"), kPageSize },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_loads;
    call.logName = QStringLiteral("load settlement data");
    // The raw reply, so that the loading text goes with every answer, an
    // unreadable one included.
    call.onBody = [this, page](const QByteArray &body) {
        // Goes first, so that no early return below leaves the loading text up.
        m_loading->hide();
        QJsonObject reply;
        if (!Service::parseReply(body, &reply, QStringLiteral("load settlement data"))) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
            return;
        }
        // A status that is missing or not a number reads as 0 and is treated as a refusal.
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::refusalText(reply));
            return;
        }
        // A missing key reads as an empty list, yet a reply with neither
        // key, or one of the wrong kind, is no list at all.
        const QJsonValue rows = reply.value(QStringLiteral("settlements"));
        // So {"total": 0} passes as an empty list, while {"settlements": null, "total": 5} does
        // not: null is neither a list nor missing.
        const QJsonValue total = reply.value(QStringLiteral("total"));
        if (!(rows.isArray() || rows.isUndefined()) || !(total.isDouble() || total.isUndefined())
            || (rows.isUndefined() && total.isUndefined())) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
            return;
        }
        // Passes on the page that was asked for; m_currentPage may still be a different one.
        fillTable(reply, page);
    };
    call.onFailed = [this](const QString &) { m_loading->hide(); };
    call.onTimeout = [this] { m_loading->hide(); };
    Service::send(call);
}

// Takes over a checked reply: works out the pages, stores the rows and rebuilds the table with its
// buttons. It may send a new request instead, in which case nothing stored has been changed yet.
void SettlementRecord::fillTable(const QJsonObject &reply, int page)
{
    const QJsonValue total = reply.value(QStringLiteral("total"));
    // A missing total counts as 0, and the rows are drawn all the same. The bounds applied below
    // turn a negative total into 0 and keep a huge one within what qint64 can hold, as the
    // conversion from double needs.
    const double count = total.isDouble() && std::isfinite(total.toDouble()) ? total.toDouble() : 0;
    // An empty list has no pages: it shows page 1 of 0.
    const int pages = settlementPageCount(static_cast<qint64>(qBound(0.0, count, 9.0e15)), kPageSize);
    // A page that no longer exists (its last settlement was cancelled, or
    // others went meanwhile): show the last one there is.
    if (page > pages && pages >= 1) {
        // With ten rows a page, 21 settlements fill 3 pages. When the one on page 3 is cancelled
        // the total is 20, pages is 2 and page 2 is loaded. The test for at least one page keeps
        // an emptied list from asking for page 0.
        loadPage(pages);
        return;
    }
    QJsonArray rows = reply.value(QStringLiteral("settlements")).toArray();
    // A reply with more rows than a page is cut, which keeps the number of button widgets small.
    while (rows.size() > kPageSize)
        rows.removeLast();
    // Must stay in step with the table: senderRow checks its number against this list, and the
    // handlers index it with that number.
    m_settlements = rows;
    m_currentPage = pages == 0 ? 1 : page;
    m_totalPages = pages;
    updatePageLabel();

    // Painting is off while the table is rebuilt; the branch for an empty list and the normal end
    // both have to switch it on again.
    m_table->setUpdatesEnabled(false);
    m_table->clearSpans();
    m_table->setRowCount(0);
    if (m_settlements.isEmpty()) {
        // A single row merged over all columns carries the note. It gets no buttons, so there is
        // nothing in it to press.
        m_table->setRowCount(1);
        auto *empty = new QLabel(QStringLiteral("暂无结算记录"), m_table);
        empty->setObjectName(QStringLiteral("emptyLabel"));
        empty->setAlignment(Qt::AlignCenter);
        QFont f = empty->font();
        f.setPointSize(10);
        empty->setFont(f);
        m_table->setSpan(0, 0, 1, kColumns);
        m_table->setCellWidget(0, 0, empty);
        keepColumnsWhole(m_table, kWholeColumns);
        m_table->setUpdatesEnabled(true);
        return;
    }
    m_table->setRowCount(m_settlements.size());
    const Qt::Alignment centred = Qt::AlignCenter;
    for (int row = 0; row < m_settlements.size(); ++row) {
        const SettlementSummary s = SettlementSummary::fromJson(m_settlements.at(row).toObject());
        m_table->setItem(row, 0, cell(s._id, centred));
        m_table->setItem(row, 1, cell(formatSettledAt(s.settledAt), centred));
        m_table->setItem(row, 2, cell(s.work, centred));
        m_table->setItem(
            row, 3, cell(Money::centsText(s.totalAmount), Qt::AlignRight | Qt::AlignVCenter));
        m_table->setItem(row, 4, cell(s.desc, Qt::AlignLeft | Qt::AlignVCenter));
        // Ten rows at most: a plain button per cell stays cheap here.
        const struct
        {
            // The captions are narrow literals holding UTF-8, hence fromUtf8 below; the style
            // names are ASCII.
            const char *text;
            const char *style;
            void (SettlementRecord::*slot)();
        } buttons[] = { { "查看结算", "SmallButton", &SettlementRecord::showSettlementDetail },
            { "查询确认", "SmallButton", &SettlementRecord::showConfirmStatus },
            { "导出Excel", "SmallButton", &SettlementRecord::showExportOptions },
            { "取消结算", "SmallBlackButton", &SettlementRecord::cancelSettlement } };
        for (int i = 0; i < 4; ++i) {
            // A widget set straight into a cell is stretched to fill it. The holder takes the
            // stretching, and the button sits centred inside at its own size.
            auto *holder = new QWidget(m_table);
            auto *layout = new QHBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *button = new QPushButton(QString::fromUtf8(buttons[i].text), holder);
            button->setObjectName(QLatin1String(buttons[i].style));
            // This is how a handler learns its row. The number stays right because the rows are
            // not moved once made: each change of the list rebuilds the table and the buttons with
            // it.
            button->setProperty("row", row);
            layout->addWidget(button, 0, Qt::AlignCenter);
            connect(button, &QPushButton::clicked, this, buttons[i].slot);
            // Puts the four buttons into columns 5 to 8, in the order of the headings; the table
            // owns the holder from here on.
            m_table->setCellWidget(row, 5 + i, holder);
        }
    }
    keepColumnsWhole(m_table, kWholeColumns);
    m_table->setUpdatesEnabled(true);
}

void SettlementRecord::updatePageLabel()
{
    // For an empty list this reads page 1 of 0, and both buttons are off: 1 > 1 and 1 < 0 are both
    // false.
    m_pageLabel->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(m_currentPage).arg(m_totalPages));
    m_previous->setEnabled(m_currentPage > 1);
    m_next->setEnabled(m_currentPage < m_totalPages);
}

void SettlementRecord::previousPage()
{
    // Repeats the condition that enables the button, so a direct call cannot go below page 1.
    if (m_currentPage >= 2)
        loadPage(m_currentPage - 1);
}

void SettlementRecord::nextPage()
{
    if (m_currentPage < m_totalPages)
        loadPage(m_currentPage + 1);
}

// Turns a time as the service sends it, a number or a text, into local "yyyy-MM-dd HH:mm". A text
// that cannot be read as a date comes back unchanged, so the user still sees something; a number
// out of range gives an empty text.
QString SettlementRecord::formatSettledAt(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double v = value.toDouble();
        // Checked before the conversion, because turning a double that does not fit into a qint64
        // is undefined.
        if (!std::isfinite(v) || std::fabs(v) > 9.0e15)
            return QString();
        qint64 secs = static_cast<qint64>(v);
        // Tells milliseconds from seconds by size. 1743386700000 is above the limit and becomes
        // 1743386700, which is 2025-03-31 02:05 UTC and shows as 10:05 at UTC+8. Taken as seconds,
        // the limit itself lies more than 31,000 years after 1970.
        if (secs > 1000000000000LL)
            secs /= 1000;
        const QDateTime at = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toLocalTime();
        return at.isValid() ? at.toString(kShown) : QString();
    }
    // A null or missing value becomes an empty text here and is returned as such.
    const QString text = value.toVariant().toString();
    if (text.isEmpty())
        return text;
    // Qt's ISO reader takes other separators too ("2025/03/31 10:05"); such
    // a text is none of the service's forms and is shown as sent.
    static const QRegularExpression datePart(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
    if (!datePart.match(text).hasMatch())
        return text;
    // The readers are tried in turn and the first valid result is kept. A text that merely looks
    // like a date, such as "2025-13-45", fails them all and is shown as sent.
    QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    if (!at.isValid())
        at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!at.isValid())
        return text;
    // "2025-03-31T02:05:00Z" is read as UTC and has to be shifted; a text that names no zone is
    // taken as local time already and keeps its hour.
    if (at.timeSpec() == Qt::UTC)
        at = at.toLocalTime();
    return at.toString(kShown);
}

// Finds the row of the pressed button. sender() has a value while a slot is being run by a signal,
// so this has to be called from the handlers themselves; anything else gives -1, as does a row
// that the present list no longer has.
int SettlementRecord::senderRow() const
{
    const auto *button = qobject_cast<const QPushButton *>(sender());
    if (!button)
        return -1;
    bool ok = false;
    const int row = button->property("row").toInt(&ok);
    if (!ok || row < 0 || row >= m_settlements.size())
        return -1;
    return row;
}

QString SettlementRecord::senderSettlementId() const
{
    const int row = senderRow();
    if (row < 0)
        return QString();
    // An id that is missing or not a text comes out empty, which the callers treat like no row at
    // all.
    return m_settlements.at(row).toObject().value(QStringLiteral("_id")).toString();
}

void SettlementRecord::showSettlementDetail()
{
    const QString id = senderSettlementId();
    if (id.isEmpty())
        return;
    // exec returns when the dialog is closed, and the dialog goes with the end of this method.
    SettlementDetail dialog(id, this);
    dialog.exec();
}

void SettlementRecord::showConfirmStatus()
{
    const QString id = senderSettlementId();
    if (id.isEmpty())
        return;
    SettlementConfirmStatusDialog dialog(id, this);
    dialog.exec();
}

void SettlementRecord::cancelSettlement()
{
    // Copied before the question is asked: the box runs its own event loop, and what follows
    // relies on the copy and not on the button or the row.
    const QString id = senderSettlementId();
    if (id.isEmpty())
        return;
    if (!MessageBoxStyle::question(
            this, QStringLiteral("确认取消"), QStringLiteral("确定要取消此结算记录吗？此操作不可恢复。")))
        return;
    // Unlike the requests for details, this one sets neither a time-out nor a retry count, so the
    // service layer's own defaults apply to it.
    Service::Call call;
    call.path = kCancelPath;
    call.body = QJsonObject { { QStringLiteral("settlementId"), id },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("cancel settlement");
    call.onData = [this](const QJsonObject &) { onCancelReply(true, QString()); };
    call.onRefused = [this](const QJsonObject &reply) { onCancelReply(false, Service::refusalText(reply)); };
    // The settlement may or may not have been cancelled. No success is claimed; the page is loaded
    // again to show what the service holds, and listeners are told as if it had gone, so that they
    // can refresh too.
    call.onUnknown = [this] {
        m_cancelledAny = true;
        loadPage(m_currentPage);
        emit settlementCancelled();
    };
    Service::send(call);
}

// Ends a cancellation whose outcome is known. After a success the same page is loaded again, and
// fillTable moves back a page if that one has gone. After a refusal the list stays as it is, since
// nothing changed.
void SettlementRecord::onCancelReply(bool cancelled, const QString &message)
{
    if (cancelled) {
        MessageBoxStyle::information(this, QStringLiteral("操作成功"), QStringLiteral("结算记录已成功取消"));
        m_cancelledAny = true;
        loadPage(m_currentPage);
        emit settlementCancelled();
        return;
    }
    MessageBoxStyle::information(this, QStringLiteral("操作失败"), message);
}

// The export ------------------------------------------------------------

namespace {

const QString kDetailsPath = QStringLiteral("/admin/getsettlementdetails");
const QString kExportDirKey = QStringLiteral("SettlementRecordExportDir");
// A silent service must not keep the dialog and the main window locked for
// good; large settlements still get two minutes for each try.
constexpr int kExportDetailsTimeoutMs = 120000;
const QString kLoadingText = QStringLiteral("正在从服务器加载明细，数据量较大时会较慢，请耐心等待...");

// Ties together a tick box, the setting that remembers it and the option it switches, so that the
// loops in showExportOptions need no code per box.
struct ExportBox
{
    const char *text;
    const char *key;
    bool SettlementExportOptions::*member;
};

// The tick boxes appear in this order, and their position in the list is also the index used to
// read them back. The key of the first entry doubles as the sign that choices have been saved
// before.
const ExportBox kExportBoxes[] = {
    { "1. 全员工资汇总表（所有员工的工资汇总）", "EXPORT/SUMMARY", &SettlementExportOptions::summary },
    { "2. 员工工序合计表（工序合计，员工签名）", "EXPORT/WORKGROUP", &SettlementExportOptions::workGroups },
    { "3. 员工登记明细表（按员工导出每条登记）", "EXPORT/DETAIL", &SettlementExportOptions::details },
    { "4. 明细总表（所有员工的登记明细在同一表格）", "EXPORT/ALLDETAIL", &SettlementExportOptions::allDetails },
    { "5. 结算的订单表（仅对按订单结算工资有效）", "EXPORT/ORDER", &SettlementExportOptions::orders },
};

} // namespace

QString SettlementRecord::saveFailedText()
{
    return QStringLiteral("无法保存文件，请检查文件路径和权限");
}

// Builds the file name offered to the user. A settlement of "2025-03-31 10:05" exported on 1 April
// 2025 at 09:30:00 gives "结算数据_2025-03-31 10-05_20250401_093000.xlsx"; the second time keeps
// repeated exports apart.
QString SettlementRecord::suggestedExportName(const QString &settledAtText, const QDateTime &now)
{
    // The settlement time comes from the service: keep only what every
    // file system takes in a name.
    QString when = settledAtText;
    when.replace(QLatin1Char(':'), QLatin1Char('-'));
    static const QString forbidden = QStringLiteral("/\\?*\"<>|");
    for (QChar &c : when) {
        if (forbidden.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    // formatSettledAt returns a text it cannot read unchanged, so the length has to be limited
    // here.
    when = when.left(64);
    while (when.startsWith(QLatin1Char('.')))
        when.remove(0, 1);
    // Both texts go in with one arg call, so a "%2" inside the first is left alone.
    return QStringLiteral("结算数据_%1_%2.xlsx").arg(when, now.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

// Runs from the choice of sheets to the sending of the request. Cancelling a dialog on the way
// ends it with nothing started; from the moment m_exportBusy is started, each outcome has to go
// through endExport or onExportFinished.
void SettlementRecord::showExportOptions()
{
    const int row = senderRow();
    // One export at a time: the pending job and the progress members exist once, and a second
    // export would overwrite those of the first.
    if (row < 0 || m_exportBusy.isActive())
        return;
    // The settlement is copied out of the list, so the export does not depend on the row while the
    // dialogs below are open.
    const QJsonObject settlement = m_settlements.at(row).toObject();
    const QString id = settlement.value(QStringLiteral("_id")).toString();
    const QString settledAtText = formatSettledAt(settlement.value(QStringLiteral("settledAt")));

    QDialog options(this);
    options.setObjectName(QStringLiteral("exportOptionsDialog"));
    options.setWindowTitle(QStringLiteral("选择导出内容"));
    options.setMinimumWidth(400);
    options.setWindowFlags(options.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(&options);
    auto *hint = new QLabel(QStringLiteral("导出是一个Excel文件，注意文件中有多张表。"), &options);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    // With nothing saved yet, every box starts ticked. Later a box is unticked when its saved
    // value is "0"; other values leave it ticked.
    const bool firstTime = IsInidateEmpty(QStringLiteral("EXPORT/SUMMARY"));
    QList<QCheckBox *> boxes;
    for (const ExportBox &b : kExportBoxes) {
        auto *box = new QCheckBox(QString::fromUtf8(b.text), &options);
        box->setChecked(firstTime || GetInidate(QLatin1String(b.key)) != QLatin1String("0"));
        layout->addWidget(box);
        boxes << box;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"), &options);
    cancel->setObjectName(QStringLiteral("BlackButton"));
    auto *ok = new QPushButton(QStringLiteral("导出"), &options);
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, &options, &QDialog::reject);
    connect(ok, &QPushButton::clicked, &options, &QDialog::accept);
    if (options.exec() != QDialog::Accepted)
        return;

    // The choices are saved as soon as the dialog is accepted, before the check that there is at
    // least one. Cancelling above leaves the earlier ones as they were.
    SettlementExportOptions chosen;
    for (int i = 0; i < boxes.size(); ++i) {
        const bool on = boxes.at(i)->isChecked();
        SetInidate(QLatin1String(kExportBoxes[i].key), on ? "1" : "0");
        chosen.*(kExportBoxes[i].member) = on;
    }
    if (!chosen.any()) {
        MessageBoxStyle::information(this, QStringLiteral("提示"), QStringLiteral("请至少选择一项要导出的内容"));
        return;
    }

    QString dir = GetInidate(kExportDirKey);
    if (dir.isEmpty())
        dir = QDir::homePath();
    QString path = UiSeam::getSaveFileName(this, QStringLiteral("保存Excel文件"),
        dir + QLatin1Char('/') + suggestedExportName(settledAtText, QDateTime::currentDateTime()),
        QStringLiteral("Excel Files (*.xlsx)"));
    if (path.isEmpty())
        return;
    // Remembers the folder for the next export now, whether or not the file can be written later.
    SetInidate(kExportDirKey, QFileInfo(path).absolutePath());
    // "wages" becomes "wages.xlsx", while "wages.XLSX" is left as typed.
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QLatin1String(".xlsx");

    // Starts from a fresh job so that nothing of an earlier export remains. The workers and orders
    // are added in onExportDataLoaded.
    SettlementExportJob &job = m_pending.job;
    job = SettlementExportJob();
    job.settlementId = id;
    job.settledAtText = settledAtText;
    job.settlement = settlement;
    job.options = chosen;
    job.filePath = path;

    // The progress window.
    auto *window = new QDialog(this);
    window->setObjectName(QStringLiteral("exportProgressWindow"));
    window->setWindowTitle(QStringLiteral("导出中"));
    window->setWindowFlags(window->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    window->setModal(false);
    window->setMinimumWidth(360);
    // The user can close this window while the export goes on. Closing deletes it together with
    // the label, the bar and the timer, which is why the progress methods test these members
    // before using them.
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *windowLayout = new QVBoxLayout(window);
    auto *label = new QLabel(kLoadingText, window);
    label->setWordWrap(true);
    auto *bar = new QProgressBar(window);
    bar->setRange(0, 100);
    bar->setValue(15);
    bar->setFormat(QStringLiteral("15%"));
    windowLayout->addWidget(label);
    windowLayout->addWidget(bar);
    auto *timer = new QTimer(window);
    timer->setInterval(120);
    m_progressWindow = window;
    m_progressLabel = label;
    m_progressBar = bar;
    m_progressTimer = timer;
    // A new state for each export, so that the target of an earlier one, which may stand at 100,
    // does not hold the bar at its end.
    m_progress = std::make_shared<ExportProgress>();
    window->show();
    window->raise();
    connect(timer, &QTimer::timeout, this, &SettlementRecord::animateExportProgress);
    timer->start();
    reportExportProgress(kLoadingText, 15);

    // Busy from here until the file is written or the export fails.
    m_exportBusy.start(this, m_indicator);

    Service::Call call;
    call.path = kDetailsPath;
    call.body = QJsonObject { { QStringLiteral("settlementId"), id },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_exportLoads;
    call.timeoutMs = kExportDetailsTimeoutMs;
    call.retryCount = 2;
    call.logName = QStringLiteral("load settlement data");
    // The raw reply: whatever it holds, the export ends or goes on from here.
    call.onBody = [this](const QByteArray &body) {
        QJsonObject reply;
        if (!Service::parseReply(body, &reply, QStringLiteral("load settlement data"))) {
            MessageBoxStyle::information(this, QStringLiteral("导出失败"), Service::badReplyText());
            // Each of the three early exits must end the export; without it the dialog would stay
            // busy.
            endExport();
            return;
        }
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, QStringLiteral("导出失败"), Service::refusalText(reply));
            endExport();
            return;
        }
        if (!isReadableSettlementDetails(reply)) {
            MessageBoxStyle::information(this, QStringLiteral("导出失败"), Service::badReplyText());
            endExport();
            return;
        }
        onExportDataLoaded(reply);
    };
    call.onFailed = [this](const QString &error) { onExportFailed(error); };
    // The time-out ends the export, and with it the request: no retry makes
    // the service build the details again, and no later toast speaks of an
    // export that already ended.
    call.timeoutEnds = true;
    call.onTimeout = [this] {
        // A late answer must not start a file nobody waits for any more.
        m_exportLoads.dropAll();
        endExport();
    };
    Service::send(call);
}

// The common end of an export that never reached the writing stage. The order does not matter to
// the user, since closing the progress window is queued and follows a moment later.
void SettlementRecord::endExport()
{
    m_exportBusy.release();
    closeExportProgress();
}

void SettlementRecord::onExportFailed(const QString &error)
{
    // Goes to the log; no message box is opened from here.
    qCWarning(lcWages).noquote() << "load settlement data failed:" << error;
    endExport();
}

// Completes the job with the data and starts the thread that writes it. The thread and its helper
// object delete themselves when the thread has finished.
void SettlementRecord::onExportDataLoaded(const QJsonObject &reply)
{
    // An answer that arrives after the export has ended must not start a file.
    if (!m_exportBusy.isActive())
        return;
    // A copy, so the thread works on data of its own and a later export can refill m_pending.
    SettlementExportJob job = m_pending.job;
    job.worklist = reply.value(QStringLiteral("worklist")).toArray();
    job.orders = reply.value(QStringLiteral("orderIds")).toArray();
    reportExportProgress(QStringLiteral("数据获取完成，正在生成Excel表格..."), 20);

    auto *thread = new QThread(this);
    // Made without a parent, because an object with a parent cannot be moved to another thread.
    // Its place in the new thread is what makes the lambda below run there and not in the dialog's
    // thread.
    auto *context = new QObject;
    context->moveToThread(thread);
    connect(thread, &QThread::finished, context, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Owner and thread must be set before the connect below, since the lambda copies the job at
    // that point.
    job.owner = this;
    job.thread = thread;
    connect(thread, &QThread::started, context, [job] { SettlementRecord::buildExportWorkbook(job); });
    m_exportThread = thread;
    thread->start(QThread::InheritPriority);
}

// Runs in the writing thread, so it touches no widget: progress and result are posted to the
// dialog, whose destructor waits for this thread before the dialog goes.
void SettlementRecord::buildExportWorkbook(const SettlementExportJob &job)
{
    SettlementRecord *owner = job.owner;
    QString error;
    const bool ok = writeExportWorkbook(
        job,
        [owner](const QString &text, int percent) {
            if (owner)
                owner->reportExportProgress(text, percent);
        },
        &error);
    const QString path = job.filePath;
    if (owner) {
        QMetaObject::invokeMethod(
            owner, [owner, ok, path, error] { owner->onExportFinished(ok, path, error); }, Qt::QueuedConnection);
    }
    // Ends the thread's event loop. Without it `finished` would not be emitted, and neither the
    // thread nor its helper object would be deleted.
    if (job.thread)
        QMetaObject::invokeMethod(job.thread, "quit", Qt::QueuedConnection);
}

// Back in the dialog's thread. The busy state is released and the closing of the progress window
// is queued before a message box opens, because the box holds this method up until the user
// answers it.
void SettlementRecord::onExportFinished(bool success, const QString &filePath, const QString &error)
{
    reportExportProgress(QStringLiteral("导出完成"), 100);
    m_exportBusy.release();
    closeExportProgress();
    if (success) {
        MessageBoxStyle::information(
            this, QStringLiteral("导出成功"), QStringLiteral("数据已成功导出到:") + QLatin1Char('\n') + filePath);
    } else {
        MessageBoxStyle::information(this, QStringLiteral("导出失败"), error);
    }
}

// Can be called from either thread: the work is queued to the dialog's thread, where the widgets
// may be touched. Calls are carried out in the order they were posted.
void SettlementRecord::reportExportProgress(const QString &text, int percent)
{
    QMetaObject::invokeMethod(
        this,
        [this, text, percent] {
            if (!m_progressLabel || !m_progress)
                return;
            m_progressLabel->setText(text);
            // The target does not go back: after a report of 20, a late 15 changes the text but
            // leaves 20.
            m_progress->target = qMax(m_progress->target, percent);
            if (m_progressBar)
                m_progressBar->setFormat(QStringLiteral("%1%").arg(m_progress->target));
            if (m_progressWindow) {
                // A new text may wrap to a different number of lines, so the window is fitted to
                // it again.
                m_progressWindow->adjustSize();
                m_progressWindow->raise();
            }
        },
        Qt::QueuedConnection);
}

// Queued like the progress reports, so those posted earlier are shown before the window closes.
// Closing also deletes the window.
void SettlementRecord::closeExportProgress()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_progressTimer)
                m_progressTimer->stop();
            if (m_progressWindow)
                m_progressWindow->close();
        },
        Qt::QueuedConnection);
}

// Called every 120 ms to keep the bar moving while a stage takes long. The bar swings between the
// target and 8 above it; the printed percentage stays at the target, as reportExportProgress set
// it.
void SettlementRecord::animateExportProgress()
{
    if (!m_progressBar || !m_progress)
        return;
    ExportProgress &p = *m_progress;
    if (p.target >= 100) {
        m_progressBar->setValue(100);
        m_progressBar->setFormat(QStringLiteral("100%"));
        if (m_progressTimer)
            m_progressTimer->stop();
        return;
    }
    // For a target of 20 the cap is 28: the bar jumps to 20, climbs by one a tick to 28, falls
    // back to 20 and climbs again. For 95 the cap is held at 100.
    const int cap = qMin(p.target + 8, 100);
    if (p.displayed < p.target)
        p.displayed = p.target;
    // The direction turns at the two ends and is kept in between, which is why it is stored with
    // the progress.
    if (p.displayed >= cap)
        p.rising = false;
    else if (p.displayed <= p.target)
        p.rising = true;
    if (p.rising)
        p.displayed = qMin(p.displayed + 1, cap);
    else
        p.displayed = qMax(p.displayed - 1, p.target);
    m_progressBar->setValue(p.displayed);
}
