/*
 * Asks the service once, from the constructor, how the workers of a settlement stand with
 * confirming their wage, and draws the answer. loadStatus sends the request and checks the shape
 * of the reply; onStatusLoaded then builds the page, splits the workers by hasConfirmed and hands
 * both groups to fillWorkerTables, the unconfirmed first. Until a reply passes the check the
 * dialog shows nothing but the busy indicator. Times go through the settlement list's own reader,
 * so one settlement reads alike in both windows.
 */
#include "settlementconfirmstatusdialog.h"

#include "records/moneyrule.h"

#include "common/wholefigures.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "net/service.h"
#include "records/jsonvalue.h"
#include "settlementrecord.h"

#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kStatusPath = QStringLiteral("/admin/getsalaryconfirmstatus");

// An amount the service sends as a number, in cents by the money rule; 0
// for anything else.
qint64 amountCents(const QJsonObject &o, const char *key)
{
    // A missing key is undefined, not a number, and so shows as a zero amount; a number sent as
    // text, such as "12.50", is read as 0 too.
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? Money::cents(v) : 0;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    // The summary holds the settlement's description, which comes from the service. A QLabel left
    // on its automatic format would render text that looks like HTML; plain text shows it letter
    // for letter.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFont fontOf(QWidget *w, int points, bool bold)
{
    QFont f = w->font();
    // Works on a copy of the widget's own font, so the family stays as it is. 75 is bold on the 0
    // to 99 scale of QFont weights.
    f.setPointSize(points);
    if (bold)
        f.setWeight(75);
    return f;
}

QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment)
{
    // The table takes ownership in setItem, so nobody deletes the item by hand.
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    return item;
}

} // namespace

SettlementConfirmStatusDialog::SettlementConfirmStatusDialog(const QString &settlementId, QWidget *parent)
    : QDialog(parent)
    , m_settlementId(settlementId)
{
    setWindowTitle(QStringLiteral("查询确认"));
    resize(1080, 620);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Left empty here; onStatusLoaded fills it. The layout and the indicator must both exist
    // before loadStatus runs, since it places the indicator at once and its reply is drawn into
    // the layout.
    m_layout = new QVBoxLayout(this);
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    loadStatus();
}

SettlementConfirmStatusDialog::~SettlementConfirmStatusDialog() = default;

QString SettlementConfirmStatusDialog::formatDateTime(const QString &text)
{
    // One reader for every time of a settlement: the list's.
    return SettlementRecord::formatSettledAt(QJsonValue(text));
}

QString SettlementConfirmStatusDialog::workerNumber(const QString &id)
{
    // An id of "65f0a1b2c3d4e5f601234567" is shown as "01234567"; an id of fewer than 8 characters
    // is shown whole.
    return id.right(8);
}

void SettlementConfirmStatusDialog::loadStatus()
{
    // Centres the 64 by 32 indicator for the size the dialog has at this moment: at 1080 by 620 it
    // goes to (508, 294).
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);
    Service::Call call;
    call.path = kStatusPath;
    call.body = QJsonObject { { QStringLiteral("settlementId"), m_settlementId },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_indicator;
    call.timeoutMs = 12000;
    call.retryCount = 2;
    call.logName = QStringLiteral("load salary confirm status");
    call.onData = [this](const QJsonObject &reply) {
        // "settlement" an object and "workers" a list, or missing, but not
        // both missing: anything else is no status reply.
        const QJsonValue settlement = reply.value(QStringLiteral("settlement"));
        // A JSON null is neither undefined nor of the wanted kind, so {"workers": null} is turned
        // away, while {"workers": []} passes without a settlement.
        const QJsonValue workers = reply.value(QStringLiteral("workers"));
        if (!(settlement.isObject() || settlement.isUndefined()) || !(workers.isArray() || workers.isUndefined())
            || (settlement.isUndefined() && workers.isUndefined())) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
            return;
        }
        onStatusLoaded(reply);
    };
    Service::send(call);
}

void SettlementConfirmStatusDialog::onStatusLoaded(const QJsonObject &reply)
{
    // takeAt hands over the layout item but not the widget in it, which belongs to the dialog, so
    // the two are deleted separately. A spacing item has no widget. On the first reply the layout
    // is still empty and the loop does nothing.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // A reply without "settlement" gives an empty object here: the total then reads as 0, and the
    // workers are still listed.
    const QJsonObject settlement = reply.value(QStringLiteral("settlement")).toObject();

    m_layout->addSpacing(10);
    auto *title = plainLabel(QStringLiteral("查询确认"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(fontOf(title, 10, true));
    m_layout->addWidget(title);
    m_layout->addSpacing(10);

    // The three texts go into one arg call, which fills the places in a single pass. With chained
    // calls a description containing "%2" would be taken for a place of its own and swallow the
    // time.
    auto *summary
        = plainLabel(QStringLiteral("结算：%1    时间：%2    总额：%3 元")
                         .arg(MessageBoxStyle::boundedText(JsonValue::string(settlement.value(QLatin1String("desc")))),
                             formatDateTime(JsonValue::string(settlement.value(QLatin1String("settledAt")))),
                             Money::centsText(amountCents(settlement, "totalAmount"))),
            this);
    summary->setObjectName(QStringLiteral("summaryLabel"));
    summary->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(summary);
    m_layout->addSpacing(10);

    auto *scroll = new QScrollArea(this);
    // Lets the content follow the width of the view, so that the stretched columns fill it.
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *contentLayout = new QVBoxLayout(content);
    QJsonArray confirmed;
    QJsonArray unconfirmed;
    for (const QJsonValue &v : reply.value(QStringLiteral("workers")).toArray()) {
        // An entry that is no object becomes an empty one and still takes a row. Within each group
        // the workers keep the order of the reply.
        const QJsonObject w = v.toObject();
        if (JsonValue::flag(w.value(QStringLiteral("hasConfirmed"))))
            confirmed.append(w);
        else
            unconfirmed.append(w);
    }
    // The title is more than a caption: fillWorkerTables compares it with "未确认" to choose the note
    // for an empty group, so the two texts must be changed together.
    fillWorkerTables(contentLayout, QStringLiteral("未确认"), unconfirmed, false);
    fillWorkerTables(contentLayout, QStringLiteral("已确认"), confirmed, true);
    contentLayout->addStretch();
    scroll->setWidget(content);
    m_layout->addWidget(scroll, 1);
    m_layout->addSpacing(10);

    auto *note
        = plainLabel(QStringLiteral("提示：可通过Tessaloom小程序分享结算记录到微信群，供员工确认工资（员工只能查看"
                                    "本人工资）；员工确认后，在此查看确认情况。"),
            this);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: #ed7b2f; font-size: 9pt;"));
    m_layout->addWidget(note);
}

// Appends one group to the page: a heading, then either a table or, for an empty group, a note.
// `confirmed` chooses the table's object name, its last column and what that column holds.
// `content` must already be installed on a widget, because that widget becomes the parent of what
// is made here.
void SettlementConfirmStatusDialog::fillWorkerTables(
    QVBoxLayout *content, const QString &title, const QJsonArray &workers, bool confirmed)
{
    QWidget *parent = content->parentWidget();
    auto *heading = plainLabel(title, parent);
    heading->setFont(fontOf(heading, 9, true));
    content->addWidget(heading);

    // No table is made for an empty group. The unconfirmed one gets the green panel, the confirmed
    // one a plain "暂无数据"; both leave the same gap of 8 below as a table does.
    if (workers.isEmpty()) {
        if (title == QStringLiteral("未确认")) {
            auto *panel = new QWidget(parent);
            panel->setObjectName(QStringLiteral("allConfirmedPanel"));
            auto *panelLayout = new QVBoxLayout(panel);
            panelLayout->setContentsMargins(16, 14, 16, 14);
            auto *done = plainLabel(QStringLiteral("员工已全部确认"), panel);
            done->setFont(fontOf(done, 11, true));
            done->setAlignment(Qt::AlignCenter);
            done->setStyleSheet(QStringLiteral("color:#1F7A5B;"));
            auto *detail = plainLabel(QStringLiteral("当前结算的员工已全部完成确认"), panel);
            detail->setFont(fontOf(detail, 9, false));
            detail->setAlignment(Qt::AlignCenter);
            detail->setStyleSheet(QStringLiteral("color:#4A7A69;"));
            panelLayout->addWidget(done);
            panelLayout->addWidget(detail);
            content->addWidget(panel);
        } else {
            auto *none = plainLabel(QStringLiteral("暂无数据"), parent);
            none->setObjectName(QStringLiteral("noDataLabel"));
            none->setAlignment(Qt::AlignCenter);
            content->addWidget(none);
        }
        content->addSpacing(8);
        return;
    }

    auto *table = new QTableWidget(workers.size(), 4, parent);
    table->setObjectName(confirmed ? QStringLiteral("confirmedTable") : QStringLiteral("unconfirmedTable"));
    table->setHorizontalHeaderLabels({ QStringLiteral("姓名"), QStringLiteral("工号"), QStringLiteral("工资(元)"),
        confirmed ? QStringLiteral("确认时间") : QStringLiteral("状态") });
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Hidden, the header still sets the row height, and the minimum height below counts on that:
    // with rows of 30 pixels and 5 workers, 150 pixels are added to the heading and the frame.
    table->verticalHeader()->setVisible(false);
    for (int row = 0; row < workers.size(); ++row) {
        const QJsonObject w = workers.at(row).toObject();
        table->setItem(row, 0, cell(JsonValue::string(w.value(QLatin1String("workname"))), Qt::AlignCenter));
        table->setItem(row, 1, cell(workerNumber(JsonValue::string(w.value(QLatin1String("_id")))), Qt::AlignCenter));
        table->setItem(row, 2,
            cell(Money::centsText(amountCents(w, "totalIncome")),
                Qt::AlignRight | Qt::AlignVCenter));
        QString last;
        // An unconfirmed worker has no time to show, so the fourth column carries the state
        // instead, matching the heading chosen above.
        if (confirmed)
            last = formatDateTime(JsonValue::string(w.value(QLatin1String("confirmTime"))));
        else
            last = JsonValue::flag(w.value(QStringLiteral("hasConfirmed"))) ? QStringLiteral("已确认")
                                                                         : QStringLiteral("未确认");
        table->setItem(row, 3, cell(last, Qt::AlignCenter));
    }
    // The worker's number, the wage and the confirmation time: never cut short.
    keepColumnsWhole(table, confirmed ? QList<int> { 1, 2, 3 } : QList<int> { 1, 2 });
    // Tall enough for every row, so the scroll area scrolls the page, not
    // each table.
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height()
        + table->verticalHeader()->defaultSectionSize() * workers.size() + 2 * table->frameWidth() + 2);
    content->addWidget(table);
    content->addSpacing(8);
}
