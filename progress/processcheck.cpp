/*
 * Turns the service's reply about an order's processes into a plain ProcessCheck and shows it in a
 * dialog. processCheckFromReply joins the registered totals to the process list by name and bounds
 * the texts for display. createProcessCheckDialog only reads that result, building one table of
 * the processes and, when there is something to report, a table of abnormal registrations and a
 * price warning. processDoneColour judges a done amount against the same cut quantity that fills
 * the table's third column.
 */
#include "processcheck.h"

#include "common/messageboxstyle.h"
#include "records/jsonvalue.h"

#include <QDialog>
#include <QHash>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QTableWidget *table(QWidget *parent, const QStringList &headers, const char *name)
{
    auto *t = new QTableWidget(0, headers.size(), parent);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(headers);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    return t;
}

QTableWidgetItem *cell(const QString &text)
{
    return new QTableWidgetItem(text);
}

} // namespace

// The rows follow zgyArray, and processStats only adds the numbers: a process without
// registrations still gets a row, with 0 done, while a name found only in processStats gets none.
ProcessCheck processCheckFromReply(const QJsonObject &reply)
{
    ProcessCheck c;
    c.cut = JsonValue::whole(reply.value(QStringLiteral("actualnum")));
    QHash<QString, qint64> totals;
    QHash<QString, int> priceCounts;
    const QJsonArray stats = reply.value(QStringLiteral("processStats")).toArray();
    // Kept apart from the rows, where a process without stats and one with a total of 0 look the
    // same.
    c.hasStats = !stats.isEmpty();
    for (const QJsonValue &v : stats) {
        const QJsonObject o = v.toObject();
        const QString name = o.value(QStringLiteral("_id")).toString();
        totals.insert(name, JsonValue::whole(o.value(QStringLiteral("totalNum"))));
        priceCounts.insert(name, o.value(QStringLiteral("prices")).toArray().size());
    }
    QHash<QString, QString> prices;
    // A QHash has no order of its own, so this list keeps the order of zgyArray for the rows.
    QStringList names;
    for (const QJsonValue &v : reply.value(QStringLiteral("zgyArray")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString name = o.value(QStringLiteral("zgyname")).toString();
        prices.insert(name, MessageBoxStyle::boundedText(JsonValue::text(o.value(QStringLiteral("price"))), 200));
        if (!name.isEmpty())
            names << name;
    }
    for (const QString &name : qAsConst(names)) {
        // The lookups use the full name; bounding it first would miss the total of a name longer
        // than the limit. Only the text to be shown is cut.
        c.rows.append({ MessageBoxStyle::boundedText(name, 200), prices.value(name), totals.value(name) });
        if (priceCounts.value(name) > 1)
            c.multiPrice << MessageBoxStyle::boundedText(name, 200);
    }
    for (const QJsonValue &v : reply.value(QStringLiteral("abnormalProcesses")).toArray()) {
        const QJsonObject o = v.toObject();
        c.abnormal.append({ MessageBoxStyle::boundedText(JsonValue::text(o.value(QStringLiteral("_id"))), 200),
            JsonValue::whole(o.value(QStringLiteral("totalNum"))) });
    }
    return c;
}

// An invalid colour means the cell keeps its normal look. With a cut of 100, 99 done gives none,
// 100 green and 101 red; with a cut of 0 or less there is no target to reach, so nothing is
// coloured.
QColor processDoneColour(qint64 done, qint64 cut)
{
    if (cut <= 0 || done < cut)
        return QColor();
    return done > cut ? QColor(QStringLiteral("#ff4444")) : QColor(QStringLiteral("#28b8a1"));
}

// Returns the dialog unshown; showing it is up to the caller. It deletes itself when closed, by
// the button or the window frame, so the pointer must not be used after that.
QDialog *createProcessCheckDialog(const ProcessCheck &check, QWidget *parent)
{
    auto *dialog = new QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setObjectName(QStringLiteral("processCheckDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("工序统计"));
    dialog->setModal(true);
    dialog->resize(700, 600);
    auto *layout = new QVBoxLayout(dialog);

    auto *title = new QLabel(QStringLiteral("工序统计"), dialog);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px; padding: 5px;"));
    layout->addWidget(title);

    QTableWidget *processes = table(dialog,
        { QStringLiteral("工序"), QStringLiteral("单价"), QStringLiteral("总裁"), QStringLiteral("完成") },
        "processTable");
    // setItem() needs a row that exists, so the rows are made before the cells are filled.
    processes->setRowCount(check.rows.size());
    for (int i = 0; i < check.rows.size(); ++i) {
        const ProcessCheckRow &r = check.rows.at(i);
        processes->setItem(i, 0, cell(r.name));
        processes->setItem(i, 1, cell(r.price));
        processes->setItem(i, 2, cell(QString::number(check.cut)));
        QTableWidgetItem *done = cell(QString::number(r.done));
        const QColor colour = processDoneColour(r.done, check.cut);
        // White text goes with the coloured background alone; on a light default one it could not
        // be read.
        if (colour.isValid()) {
            done->setBackground(colour);
            done->setForeground(Qt::white);
        }
        processes->setItem(i, 3, done);
    }
    // Two tables share the height of one: 320 here and 160 for the abnormal entries make up the
    // 480 of a single table.
    processes->setFixedHeight(check.abnormal.isEmpty() ? 480 : 320);
    layout->addWidget(processes);

    if (!check.abnormal.isEmpty()) {
        auto *abnormalTitle = new QLabel(QStringLiteral("异常登记(工序表中不存在该工序)"), dialog);
        abnormalTitle->setObjectName(QStringLiteral("abnormalTitle"));
        abnormalTitle->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px; padding: 5px; color: red;"));
        layout->addWidget(abnormalTitle);
        QTableWidget *abnormal
            = table(dialog, { QStringLiteral("工序名称"), QStringLiteral("登记数量") }, "abnormalTable");
        abnormal->setRowCount(check.abnormal.size());
        for (int i = 0; i < check.abnormal.size(); ++i) {
            abnormal->setItem(i, 0, cell(check.abnormal.at(i).first));
            abnormal->setItem(i, 1, cell(QString::number(check.abnormal.at(i).second)));
            for (int c = 0; c < 2; ++c)
                abnormal->item(i, c)->setBackground(QColor(QStringLiteral("#ffebee")));
        }
        abnormal->setFixedHeight(160);
        layout->addWidget(abnormal);
    }

    if (!check.multiPrice.isEmpty()) {
        // Plain text: the names come from the service.
        auto *warning = new QLabel(
            QStringLiteral("警告：以下工序存在多个不同单价，请核对：") + check.multiPrice.join(QStringLiteral(", ")),
            dialog);
        warning->setObjectName(QStringLiteral("multiPriceWarning"));
        warning->setTextFormat(Qt::PlainText);
        warning->setAlignment(Qt::AlignCenter);
        warning->setWordWrap(true);
        warning->setStyleSheet(
            QStringLiteral("font-weight: bold; font-size: 12px; padding: 10px; color: #ff6600; "
                           "background-color: #fff3cd; border: 1px solid #ffeaa7; border-radius: 4px;"));
        layout->addWidget(warning);
    }

    auto *note = new QLabel(QStringLiteral("说明：完成数量达到总裁数量显示绿色，超过总裁数量显示红色"), dialog);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("font-size: 12px; padding: 10px; color: #666;"));
    layout->addWidget(note);

    auto *close = new QPushButton(QStringLiteral("关闭"), dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close);
    return dialog;
}
