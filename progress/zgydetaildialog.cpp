/*
 * Shows how far one process of an order has come, in two dialogs that each ask the service for
 * their data on construction. The constructor sets up an empty window with startDialog and calls
 * loadData; the reply body goes to onDataReply, where replyData checks it, and fill then rebuilds
 * the window's content. The dialogs share the local helpers and differ in the request path and the
 * table: five fixed columns per bundle, or a grid whose headers come with the reply. Layout and
 * indicator must exist before loadData, which passes the indicator on, and before fill, which
 * writes into the layout.
 */
#include "zgydetaildialog.h"

#include "processsummary.h"

#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "records/jsonvalue.h"

#include <QFont>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcProcessDetail, "tess.progress.detail")

namespace {

const QString kHint = QStringLiteral("温馨提示");
const QString kTableStyle = QStringLiteral(
    "QTableWidget {    border: 1px solid #d0d0d0;    gridline-color: #d0d0d0;    selection-background-color: "
    "#e0e0e0;}QTableWidget::item:selected {    background-color: #e0e0e0;    color: black;}");
constexpr int kRowHeight = 28;

// The body of a reply as data, or false after telling the user why not.
bool replyData(QWidget *dialog, const QByteArray &body, QJsonArray *data)
{
    QJsonObject reply;
    // Each failed check shows one message and returns with *data untouched, so a caller has
    // nothing left to do but return.
    if (!Service::parseReply(body, &reply, QStringLiteral("process detail"))) {
        MessageBoxStyle::information(dialog, kHint, Service::badReplyText());
        return false;
    }
    // toInt() gives 0 for a missing status and for one sent as text, so both count as refused.
    if (reply.value(QStringLiteral("status")).toInt() != 1) {
        qCInfo(lcProcessDetail) << "load product data failed";
        MessageBoxStyle::information(dialog, kHint, Service::refusalText(reply));
        return false;
    }
    const QJsonValue value = reply.value(QStringLiteral("data"));
    // A missing or null "data" may pass: toArray() makes an empty array of it and fill shows the
    // empty label. An object or a text would turn into an empty array as well and look like an
    // order without data, so it is turned away here.
    if (!value.isArray() && !value.isUndefined() && !value.isNull()) {
        MessageBoxStyle::information(dialog, kHint, Service::badReplyText());
        return false;
    }
    qCInfo(lcProcessDetail) << "load product data success";
    *data = value.toArray();
    return true;
}

// takeAt() hands the item over, so it has to be deleted here. Its widget goes through
// deleteLater() and lives until control is back in the event loop. Spacings are items without a
// widget, hence the null test. Widgets inside a nested layout would not be reached; the layouts
// cleared here hold widgets and spacings only.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // The text contains the process name; with Qt's automatic detection a name that looks like
    // markup would be rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(10);
    font.setWeight(75);
    label->setFont(font);
    label->setObjectName(QStringLiteral("detailTitle"));
    return label;
}

// The scroll area and its content; the caller fills the content's layout.
QScrollArea *scrollWithContent(QWidget *parent, QWidget **content, QVBoxLayout **layout)
{
    // The content has no parent yet: it belongs to nobody until the caller passes it to
    // setWidget(), so each way through the caller must get there.
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    *content = new QWidget;
    *layout = new QVBoxLayout(*content);
    return scroll;
}

QTableWidget *detailTable(QWidget *content, bool alternating)
{
    auto *table = new QTableWidget(content);
    table->setObjectName(QStringLiteral("detailTable"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(alternating);
    // The columns share the full width among them, while the rows keep a fixed height that the
    // user can't drag.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    return table;
}

// The resize has to come before the indicator is placed, since its position is worked out from the
// dialog's size: (1080 - 64) / 2 = 508 and (620 - 32) / 2 = 294. It is centred this once and does
// not follow a later resize. The indicator is a child of the dialog but not in the layout, so
// clearLayout leaves it alone.
void startDialog(QDialog *dialog, const QString &title, QVBoxLayout **layout, QProcessIndicator **indicator)
{
    dialog->setWindowTitle(title);
    dialog->resize(1080, 620);
    *layout = new QVBoxLayout(dialog);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    *indicator = new QProcessIndicator(dialog);
    (*indicator)->setProperty("m_type", 2);
    (*indicator)->setGeometry((dialog->width() - 64) / 2, (dialog->height() - 32) / 2, 64, 32);
}

void sendDetail(QDialog *dialog, const QString &path, const QString &mainid, const QString &zgyname,
    QProcessIndicator *indicator, Service::RequestSeries *series, std::function<void(const QByteArray &)> onBody)
{
    Service::Call call;
    call.path = path;
    call.body = QJsonObject { { QStringLiteral("mainid"), mainid }, { QStringLiteral("zgyname"), zgyname } };
    call.window = dialog;
    call.indicator = indicator;
    // The series ties the request to its dialog: endDialog drops by series what is still under
    // way.
    call.series = series;
    call.logName = QStringLiteral("process detail");
    call.onBody = std::move(onBody);
    Service::send(call);
}

void endDialog(QProcessIndicator *indicator, Service::RequestSeries *series)
{
    // The requests are dropped first, because their handlers captured the dialog's this. Both
    // destructors call this from their own body, while the series member and the indicator, a
    // child that the base class destructor deletes, still exist.
    series->dropAll();
    if (indicator)
        indicator->stopAnimation();
}

} // namespace

ZgyBundleDetailDialog::ZgyBundleDetailDialog(
    const QString &mainid, const QString &style, const QString &orderNumber, const QString &zgyname, QWidget *parent)
    : QDialog(parent)
    , mainid(mainid)
    , style(style)
    , orderNumber(orderNumber)
    , zgyname(zgyname)
{
    startDialog(this, QStringLiteral("按各扎查看明细 - 工序：") + zgyname, &m_layout, &m_indicator);
    loadData();
}

ZgyBundleDetailDialog::~ZgyBundleDetailDialog()
{
    endDialog(m_indicator, &m_loads);
}

void ZgyBundleDetailDialog::loadData()
{
    sendDetail(this, QStringLiteral("/admin/getzgyjggsumbybundle"), mainid, zgyname, m_indicator, &m_loads,
        [this](const QByteArray &body) { onDataReply(body); });
}

void ZgyBundleDetailDialog::onDataReply(const QByteArray &body)
{
    QJsonArray data;
    if (!replyData(this, body, &data))
        return;
    fill(data);
}

void ZgyBundleDetailDialog::fill(const QJsonArray &data)
{
    // Makes a repeated loadData replace the old content instead of adding a second table below it.
    clearLayout(m_layout);
    m_layout->addSpacing(10);
    m_layout->addWidget(titleLabel(QStringLiteral("按各扎查看明细 - ") + zgyname, this));
    m_layout->addSpacing(20);

    QWidget *content = nullptr;
    QVBoxLayout *contentLayout = nullptr;
    QScrollArea *scroll = scrollWithContent(this, &content, &contentLayout);
    QTableWidget *table = detailTable(content, true);
    if (data.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("暂无数据"), content);
        empty->setObjectName(QStringLiteral("emptyLabel"));
        empty->setAlignment(Qt::AlignCenter);
        contentLayout->addWidget(empty);
        // The table is a child of content but in no layout here; left visible it would be drawn
        // over the label in the corner of content.
        table->hide();
    } else {
        table->setUpdatesEnabled(false);
        table->setColumnCount(5);
        table->setHorizontalHeaderLabels({ QStringLiteral("扎号"), QStringLiteral("尺码"), QStringLiteral("颜色"),
            QStringLiteral("数量"), QStringLiteral("完成情况") });
        table->setRowCount(data.size());
        // The order must match the headers above, and the column tests below count on it: 0 to 2
        // are centred, 3 and 4 are right-aligned, 4 is coloured. A new column means changing the
        // column count, the headers, these keys, the loop bound and those tests together.
        const char *const keys[] = { "bundle", "size", "colour", "num", "show" };
        for (int r = 0; r < data.size(); ++r) {
            const QJsonObject bundle = data.at(r).toObject();
            for (int c = 0; c < 5; ++c) {
                auto *item = new QTableWidgetItem(JsonValue::string(bundle.value(QLatin1String(keys[c]))));
                item->setTextAlignment(c < 3 ? int(Qt::AlignCenter) : int(Qt::AlignRight | Qt::AlignVCenter));
                // The colour depends on the quantity of the same row, read back from column 3.
                // That item exists only because the columns are filled from left to right; with
                // another order item() would return null here.
                if (c == 4)
                    item->setBackground(bundleShowColour(item->text(), table->item(r, 3)->text()));
                table->setItem(r, c, item);
            }
        }
        table->setUpdatesEnabled(true);
        table->setStyleSheet(kTableStyle);
        table->setShowGrid(true);
        contentLayout->addWidget(table);
        auto *note = new QLabel(
            QStringLiteral("注：表格统计数据按照工序完成情况统计生成，完成情况格式为已完成/计划数量"), content);
        note->setAlignment(Qt::AlignLeft);
        contentLayout->addWidget(note);
    }
    // Hands content over to the scroll area, which deletes it from now on. It comes last, when the
    // content's layout is already filled.
    scroll->setWidget(content);
    m_layout->addWidget(scroll);
}

ZgyDetailDialog::ZgyDetailDialog(
    const QString &mainid, const QString &style, const QString &orderNumber, const QString &zgyname, QWidget *parent)
    : QDialog(parent)
    , mainid(mainid)
    , style(style)
    , orderNumber(orderNumber)
    , zgyname(zgyname)
{
    startDialog(this, QStringLiteral("按尺码颜色查看进度 - 工序：") + zgyname, &m_layout, &m_indicator);
    loadData();
}

ZgyDetailDialog::~ZgyDetailDialog()
{
    endDialog(m_indicator, &m_loads);
}

void ZgyDetailDialog::loadData()
{
    sendDetail(this, QStringLiteral("/admin/getzgyjggsumbyzgy"), mainid, zgyname, m_indicator, &m_loads,
        [this](const QByteArray &body) { onDataReply(body); });
}

void ZgyDetailDialog::onDataReply(const QByteArray &body)
{
    QJsonArray data;
    if (!replyData(this, body, &data))
        return;
    fill(data);
}

void ZgyDetailDialog::fill(const QJsonArray &data)
{
    clearLayout(m_layout);
    m_layout->addSpacing(10);
    m_layout->addWidget(titleLabel(QStringLiteral("按尺码颜色查看进度 - ") + zgyname, this));
    m_layout->addSpacing(8);
    // This label keeps the automatic text format, so its constant markup is rendered, and a
    // literal < has to be written as an entity. The colours are spelled out here while the cells
    // get theirs from gridCellColours, so a change on one side needs the same change on the other.
    auto *legend = new QLabel(QStringLiteral("<span style='color:#07C160;'>■ 相等(已完成=计划)</span>&nbsp;&nbsp;<span "
                                             "style='color:#FA9D3B;'>■ 进行中(已完成&lt;计划)</span>&nbsp;&nbsp;<span "
                                             "style='color:#FA5151;'>■ 异常(已完成&gt;计划)</span>"),
        this);
    legend->setAlignment(Qt::AlignCenter);
    legend->setStyleSheet(QStringLiteral("padding: 4px;"));
    m_layout->addWidget(legend);
    m_layout->addSpacing(8);

    QWidget *content = nullptr;
    QVBoxLayout *contentLayout = nullptr;
    QScrollArea *scroll = scrollWithContent(this, &content, &contentLayout);
    // No alternating row shades in this view: a cell's background stands for its progress.
    QTableWidget *table = detailTable(content, false);
    if (data.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("暂无数据"), content);
        empty->setObjectName(QStringLiteral("emptyLabel"));
        empty->setAlignment(Qt::AlignCenter);
        contentLayout->addWidget(empty);
        table->hide();
    } else {
        // The first line of the data holds the column titles and the rest are rows: four lines
        // give three rows, and row 0 reads data.at(1). A reply with the title line alone shows a
        // table with headers and no rows.
        const QJsonArray titles = data.at(0).toArray();
        const int columns = titles.size();
        const int rows = data.size() - 1;
        table->setUpdatesEnabled(false);
        table->setColumnCount(columns);
        QStringList headers;
        for (const QJsonValue &t : titles)
            headers << JsonValue::string(t);
        table->setHorizontalHeaderLabels(headers);
        table->setRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            const QJsonArray line = data.at(r + 1).toArray();
            // The titles decide the width. A shorter line leaves its last cells without an item,
            // and what a longer line has beyond the titles is not shown.
            for (int c = 0; c < columns && c < line.size(); ++c) {
                auto *item = new QTableWidgetItem(JsonValue::string(line.at(c)));
                item->setTextAlignment(c == 0 ? int(Qt::AlignCenter) : int(Qt::AlignRight | Qt::AlignVCenter));
                // Sets off the last row and the last column: with three rows and four columns, row
                // 2 and column 3 are bold.
                if (r == rows - 1 || c == columns - 1) {
                    QFont font = item->font();
                    font.setBold(true);
                    item->setFont(font);
                }
                QColor background, foreground;
                // Column 0 is left out, so a row's first cell is never coloured, whatever its
                // text. When gridCellColours returns false the cell keeps the table's normal look.
                if (c >= 1 && gridCellColours(item->text(), &background, &foreground)) {
                    item->setBackground(background);
                    item->setForeground(foreground);
                }
                table->setItem(r, c, item);
            }
        }
        table->setUpdatesEnabled(true);
        table->setStyleSheet(kTableStyle);
        table->setShowGrid(true);
        contentLayout->addWidget(table);
        auto *note = new QLabel(
            QStringLiteral("注：表格统计数据按照工序完成情况统计生成，格式为 "
                           "<b>已完成/计划数量</b>。等于=绿色，少于=橙色(进行中/未达)，多于=红色(异常超出)。"),
            content);
        note->setAlignment(Qt::AlignLeft);
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: #777; padding-top: 2px;"));
        contentLayout->addWidget(note);
    }
    scroll->setWidget(content);
    m_layout->addWidget(scroll);
}
