#include "settlementrecord.h"

#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "settlementtypes.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcWages)

namespace {

const QString kListPath = QStringLiteral("/admin/getsettlements");
const QString kCancelPath = QStringLiteral("/admin/unsettlerecords");
const QString kShown = QStringLiteral("yyyy-MM-dd HH:mm");

QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

SettlementRecord::SettlementRecord(QWidget *parent)
    : QDialog(parent)
{
    setupUi();
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);
    loadPage(1);
}

SettlementRecord::~SettlementRecord() = default;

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
    root->addWidget(m_table, 1);

    auto *paging = new QHBoxLayout;
    paging->addStretch();
    m_previous = new QPushButton(QStringLiteral("上一页"), this);
    m_previous->setObjectName(QStringLiteral("SmallButton"));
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
        m_loading->hide();
        QJsonObject reply;
        if (!Service::parseReply(body, &reply, QStringLiteral("load settlement data"))) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
            return;
        }
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::refusalText(reply));
            return;
        }
        // A missing key reads as an empty list, yet a reply with neither
        // key, or one of the wrong kind, is no list at all.
        const QJsonValue rows = reply.value(QStringLiteral("settlements"));
        const QJsonValue total = reply.value(QStringLiteral("total"));
        if (!(rows.isArray() || rows.isUndefined()) || !(total.isDouble() || total.isUndefined())
            || (rows.isUndefined() && total.isUndefined())) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
            return;
        }
        fillTable(reply, page);
    };
    call.onFailed = [this](const QString &) { m_loading->hide(); };
    call.onTimeout = [this] { m_loading->hide(); };
    Service::send(call);
}

void SettlementRecord::fillTable(const QJsonObject &reply, int page)
{
    const QJsonValue total = reply.value(QStringLiteral("total"));
    const double count = total.isDouble() && std::isfinite(total.toDouble()) ? total.toDouble() : 0;
    // An empty list is one empty page.
    const int pages = qMax(1, settlementPageCount(static_cast<qint64>(qBound(0.0, count, 9.0e15)), kPageSize));
    // A page that no longer exists (its last settlement was cancelled, or
    // others went meanwhile): show the last one there is.
    if (page > pages) {
        loadPage(pages);
        return;
    }
    QJsonArray rows = reply.value(QStringLiteral("settlements")).toArray();
    while (rows.size() > kPageSize)
        rows.removeLast();
    m_settlements = rows;
    m_currentPage = page;
    m_totalPages = pages;
    updatePageLabel();

    m_table->setUpdatesEnabled(false);
    m_table->clearSpans();
    m_table->setRowCount(0);
    if (m_settlements.isEmpty()) {
        m_table->setRowCount(1);
        auto *empty = new QLabel(QStringLiteral("暂无结算记录"), m_table);
        empty->setObjectName(QStringLiteral("emptyLabel"));
        empty->setAlignment(Qt::AlignCenter);
        QFont f = empty->font();
        f.setPointSize(10);
        empty->setFont(f);
        m_table->setSpan(0, 0, 1, kColumns);
        m_table->setCellWidget(0, 0, empty);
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
        m_table->setItem(row, 3, cell(QString::number(s.totalAmount, 'f', 2), Qt::AlignRight | Qt::AlignVCenter));
        m_table->setItem(row, 4, cell(s.desc, Qt::AlignLeft | Qt::AlignVCenter));
        // Ten rows at most: a plain button per cell stays cheap here.
        const struct
        {
            const char *text;
            const char *style;
            bool enabled; // the other three open windows of later work
        } buttons[] = { { "查看结算", "SmallButton", false }, { "查询确认", "SmallButton", false },
            { "导出Excel", "SmallButton", false }, { "取消结算", "SmallBlackButton", true } };
        for (int i = 0; i < 4; ++i) {
            auto *holder = new QWidget(m_table);
            auto *layout = new QHBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *button = new QPushButton(QString::fromUtf8(buttons[i].text), holder);
            button->setObjectName(QLatin1String(buttons[i].style));
            button->setProperty("row", row);
            button->setEnabled(buttons[i].enabled);
            layout->addWidget(button, 0, Qt::AlignCenter);
            if (i == 3)
                connect(button, &QPushButton::clicked, this, &SettlementRecord::cancelSettlement);
            m_table->setCellWidget(row, 5 + i, holder);
        }
    }
    m_table->setUpdatesEnabled(true);
}

void SettlementRecord::updatePageLabel()
{
    m_pageLabel->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(m_currentPage).arg(m_totalPages));
    m_previous->setEnabled(m_currentPage > 1);
    m_next->setEnabled(m_currentPage < m_totalPages);
}

void SettlementRecord::previousPage()
{
    if (m_currentPage >= 2)
        loadPage(m_currentPage - 1);
}

void SettlementRecord::nextPage()
{
    if (m_currentPage < m_totalPages)
        loadPage(m_currentPage + 1);
}

QString SettlementRecord::formatSettledAt(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double v = value.toDouble();
        if (!std::isfinite(v) || std::fabs(v) > 9.0e15)
            return QString();
        qint64 secs = static_cast<qint64>(v);
        if (secs > 1000000000000LL)
            secs /= 1000;
        const QDateTime at = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toLocalTime();
        return at.isValid() ? at.toString(kShown) : QString();
    }
    const QString text = value.toVariant().toString();
    if (text.isEmpty())
        return text;
    QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    if (!at.isValid())
        at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!at.isValid())
        return text;
    if (at.timeSpec() == Qt::UTC)
        at = at.toLocalTime();
    return at.toString(kShown);
}

QString SettlementRecord::senderSettlementId() const
{
    const auto *button = qobject_cast<const QPushButton *>(sender());
    if (!button)
        return QString();
    bool ok = false;
    const int row = button->property("row").toInt(&ok);
    if (!ok || row < 0 || row >= m_settlements.size())
        return QString();
    return m_settlements.at(row).toObject().value(QStringLiteral("_id")).toString();
}

void SettlementRecord::cancelSettlement()
{
    const QString id = senderSettlementId();
    if (id.isEmpty())
        return;
    if (!MessageBoxStyle::question(
            this, QStringLiteral("确认取消"), QStringLiteral("确定要取消此结算记录吗？此操作不可恢复。")))
        return;
    Service::Call call;
    call.path = kCancelPath;
    call.body = QJsonObject { { QStringLiteral("settlementId"), id },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("cancel settlement");
    call.onData = [this](const QJsonObject &) { onCancelReply(true, QString()); };
    call.onRefused = [this](const QJsonObject &reply) { onCancelReply(false, Service::refusalText(reply)); };
    Service::send(call);
}

void SettlementRecord::onCancelReply(bool cancelled, const QString &message)
{
    if (cancelled) {
        MessageBoxStyle::information(this, QStringLiteral("操作成功"), QStringLiteral("结算记录已成功取消"));
        loadPage(m_currentPage);
        return;
    }
    MessageBoxStyle::information(this, QStringLiteral("操作失败"), message);
}
