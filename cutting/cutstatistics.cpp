/*
 * Fetches the cutting statistics of one order and turns the reply into cached figures and a sized,
 * read-only grid. load() sends the request and passes the body to fill(), which checks the whole
 * reply before it stores anything, then updates the labels and hands the cut table to fillGrid().
 * A refused reply and a failed request both end in failed(), which leaves the earlier figures in
 * place but marks the highest bundle number as unknown. Callers must therefore ask
 * isMaxBundleKnown() before they use maxBundle().
 */
#include "cutstatistics.h"

#include "common/messageboxstyle.h"
#include "records/jsonvalue.h"

#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QTableWidget>
#include <QWidget>

#include <limits>

Q_DECLARE_LOGGING_CATEGORY(lcCut)

namespace {

const QString kStatsPath = QStringLiteral("/admin/getcuttingstats");
const QString kStatsFailedText = QStringLiteral("统计数据加载失败");
const QString kTeal = QStringLiteral("#28b7a1");

// The item has no owner until QTableWidget::setItem takes it over.
QTableWidgetItem *centred(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

CutStatistics::CutStatistics(Host host, QString cutNum, QString ratio)
    : m_host(std::move(host))
    , m_cutNum(std::move(cutNum))
    , m_ratio(std::move(ratio))
{
}

// The bounds are compared in 64 bits before the cast, so 3000000000 becomes 2147483647 instead of
// wrapping to a negative count.
int CutStatistics::clampToInt(qint64 v)
{
    return static_cast<int>(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}

// The callbacks capture this and run when the answer arrives, so the object must outlive its
// pending requests or drop them with dropAll().
void CutStatistics::load()
{
    Service::Call call;
    call.path = kStatsPath;
    call.body = QJsonObject { { QStringLiteral("mainid"), m_host.mainid } };
    call.window = m_host.window;
    call.busyState = false; // runs beside the page request, without the indicator
    call.series = &m_requests;
    call.logName = QStringLiteral("loadCuttingStats");
    call.failedToast = kStatsFailedText;
    call.timeoutToast.clear(); // a time-out is retried; the last failure is told once
    call.onBody = [this](const QByteArray &body) { fill(body); };
    call.onFailed = [this](const QString &error) { failed(error); };
    call.onTimeout = [this] {
        // Until the retry answers, the highest bundle number is not known.
        m_maxBundleKnown = false;
    };
    Service::send(call);
}

// Only the flag is reset: maxBundle() still returns the last number read, which is why the flag
// has to be asked first.
void CutStatistics::failed(const QString &error)
{
    qCWarning(lcCut).noquote() << "加载统计数据失败:" << error;
    // Numbering a new bundle from a number that was never read would
    // propose bundle 1 again for an order that already has bundles.
    m_maxBundleKnown = false;
}

void CutStatistics::fill(const QByteArray &reply)
{
    QJsonParseError parseError;
    // A malformed reply gives an empty object, so the lookups below are harmless; the parse error
    // is tested first so that the log names it instead of an empty message.
    const QJsonObject o = QJsonDocument::fromJson(reply, &parseError).object();
    // toInt() yields 0 for anything but a JSON number, so a status sent as the text "1" is refused
    // too.
    if (parseError.error != QJsonParseError::NoError || o.value(QStringLiteral("status")).toInt() != 1) {
        const QString why = parseError.error != QJsonParseError::NoError
            ? parseError.errorString()
            : o.value(QStringLiteral("message")).toString();
        failed(why);
        // failed() only logs and resets the flag, so a reply refused here has to show its own
        // toast; for a failed request the call carries the text.
        showToast(m_host.window, kStatsFailedText, 500);
        return;
    }
    const QJsonObject data = o.value(QStringLiteral("data")).toObject();
    // Figures of the wrong kind would read as 0: the highest bundle number
    // among them, and a new bundle would be numbered 1 again.
    const QJsonValue maxBundleValue = data.value(QStringLiteral("maxBundle"));
    // An absent key passes, but a present one must have the right kind, and null counts as
    // present. A maxBundle of 12 or "12" is accepted, true or a list is not.
    const bool wrongKind = !o.value(QStringLiteral("data")).isObject()
        || (data.contains(QStringLiteral("ordertabledata")) && !data.value(QStringLiteral("ordertabledata")).isArray())
        || (data.contains(QStringLiteral("tabledatacut")) && !data.value(QStringLiteral("tabledatacut")).isArray())
        || (data.contains(QStringLiteral("maxBundle")) && !maxBundleValue.isDouble() && !maxBundleValue.isString());
    if (wrongKind) {
        failed(QStringLiteral("statistics of the wrong kind"));
        showToast(m_host.window, kStatsFailedText, 500);
        return;
    }

    m_orderTableData = data.value(QStringLiteral("ordertabledata")).toArray();
    bool rowWithValue = false;
    for (int r = 1; r < m_orderTableData.size(); ++r)
        rowWithValue = rowWithValue || m_orderTableData.at(r).toArray().size() >= 2;
    // Row 0 is the heading and column 0 the row names, so detail needs two cells in the heading
    // and in at least one later row. A heading without such a row gives false.
    m_hasOrderDetail = m_orderTableData.size() >= 2 && m_orderTableData.at(0).toArray().size() >= 2 && rowWithValue;

    const QJsonValue num = data.value(QStringLiteral("num"));
    if (num.isString() && !num.toString().isEmpty())
        m_cutNum = num.toString();
    const QJsonValue content = data.value(QStringLiteral("content"));
    if (content.isString() && !content.toString().isEmpty())
        m_ratio = content.toString();
    // This runs on every accepted reply, changed or not, and before the cut table and counters
    // below are stored: the callback sees the new demand but the previous counters.
    if (m_host.demandChanged)
        m_host.demandChanged();

    m_cutTableData = data.value(QStringLiteral("tabledatacut")).toArray();
    const QString batch = JsonValue::text(data.value(QStringLiteral("batch")));
    const QString cutDate = JsonValue::text(data.value(QStringLiteral("cutdate")));
    const int totalBundles = clampToInt(JsonValue::whole(data.value(QStringLiteral("totalBundles"))));
    const int totalNum = clampToInt(JsonValue::whole(data.value(QStringLiteral("totalNum"))));
    m_printedCount = clampToInt(JsonValue::whole(data.value(QStringLiteral("printedCount"))));
    m_unprintedCount = clampToInt(JsonValue::whole(data.value(QStringLiteral("unprintedCount"))));
    m_maxBundle = clampToInt(JsonValue::whole(data.value(QStringLiteral("maxBundle"))));
    m_maxBundleKnown = true;
    // Joined as in "12/340/10/2", the four figures compare as one text. The first accepted reply
    // fills both members, so figuresChanged() is false until a later reply differs.
    m_lastFigures
        = QStringLiteral("%1/%2/%3/%4").arg(totalBundles).arg(totalNum).arg(m_printedCount).arg(m_unprintedCount);
    if (m_firstFigures.isEmpty())
        m_firstFigures = m_lastFigures;
    qCInfo(lcCut) << "maxBundle (from server):" << m_maxBundle;

    // With one bundle or none the grid is hidden. The figures are already stored by now, but the
    // list title and the print label are left as they were.
    if (m_cutTableData.isEmpty() || totalBundles <= 1) {
        m_host.grid->hide();
        m_host.gridTitle->hide();
        m_host.gridGap->hide();
        return;
    }
    m_host.grid->show();
    m_host.gridTitle->show();
    m_host.gridGap->show();
    fillGrid(m_cutTableData);

    // arg() applies only to the literal it follows, so a percent sign in the style or batch is not
    // taken for a placeholder.
    m_host.gridTitle->setText(QStringLiteral("<b><span style='font-size:10pt;'>九宫格合计</span></b>【") + m_host.style
        + QStringLiteral(" 第") + batch + QStringLiteral("床 共%1扎 合%2件 ").arg(totalBundles).arg(totalNum)
        + cutDate.left(10) + QStringLiteral("】"));
    m_host.listTitle->setText(QStringLiteral(
        "<b><span style='font-size:10pt;'>裁床扎明细</span></b>【双击进入编辑。1、各扎工序可登记数量 = 扎的数量 - "
        "扎的损耗；2、如需统一减小某扎各个工序登记数量，可直接改小数量并选则同步登记，改大数量不会影响登记；】"));
    m_host.printStats->setText(QStringLiteral("已打印: %1 | 未打印: %2").arg(m_printedCount).arg(m_unprintedCount));
    m_host.printStats->show();
}

// Expects at least the heading row, which fill() ensures. Row 0 and column 0 become headers: an
// array of 3 rows by 4 cells gives a grid of 2 by 3.
void CutStatistics::fillGrid(const QJsonArray &tableData)
{
    QTableWidget *grid = m_host.grid;
    const QJsonArray heading = tableData.at(0).toArray();
    const int rows = tableData.size() - 1;
    const int columns = qMax(0, heading.size() - 1);
    grid->setUpdatesEnabled(false);
    grid->clear();
    grid->setRowCount(rows);
    grid->setColumnCount(columns);
    QStringList columnHeadings;
    for (int i = 1; i < heading.size(); ++i)
        columnHeadings << JsonValue::text(heading.at(i));
    grid->setHorizontalHeaderLabels(columnHeadings);
    QStringList rowHeadings;
    QFont bold = grid->font();
    bold.setWeight(75);
    const QColor teal(kTeal);
    for (int r = 1; r < tableData.size(); ++r) {
        const QJsonArray cells = tableData.at(r).toArray();
        rowHeadings << JsonValue::text(cells.at(0));
        // A short row leaves its remaining cells empty, and cells beyond the heading's width are
        // dropped.
        for (int i = 1; i < cells.size() && i - 1 < columns; ++i) {
            auto *item = centred(JsonValue::text(cells.at(i)));
            item->setFlags(Qt::ItemIsEnabled);
            // r and i count from 1 because of the headers, so r == rows is the last row and i ==
            // columns the last column.
            if (r == rows || i - 1 == columns - 1) {
                item->setFont(bold);
                item->setForeground(teal);
            }
            grid->setItem(r - 1, i - 1, item);
        }
    }
    grid->setVerticalHeaderLabels(rowHeadings);
    grid->resizeColumnsToContents();
    grid->resizeRowsToContents();

    // The columns must have their final widths before they are summed. A header of 40, a frame of
    // 1 and three columns of 50 give 40 + 2 + 150 = 192.
    int width = grid->verticalHeader()->sizeHint().width() + 2 * grid->frameWidth();
    for (int c = 0; c < columns; ++c)
        width += grid->columnWidth(c);
    int height = grid->horizontalHeader()->sizeHint().height() + 2 * grid->frameWidth();
    for (int r = 0; r < rows; ++r)
        height += grid->rowHeight(r);
    grid->setFixedSize(width, height);
    grid->setUpdatesEnabled(true);
}
