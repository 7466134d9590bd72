/*
 * Derives the display state of an order row and turns it into cell colours and tooltips. The
 * service's own verdicts "hasgy" and "hasprice" win when they are readable; otherwise the process
 * lists are examined. orderRowStatusOf answers the usual row directly from JSON and hands the rest
 * to computeOrderRowStatus, so both must keep the same rules. applyOrderRowStatus then picks a
 * style for each state and writes it to its cell, while the progress functions choose colours and
 * texts by ratio. Tooltips quote the cell's text, which therefore has to be set first.
 */
#include "orderrowstatus.h"

#include "records/moneyrule.h"

#include <QBrush>
#include <QHash>
#include <QJsonValue>
#include <QTableWidgetItem>

namespace {

// The "measure" value that makes a price necessary. Processes measured in another way count as
// priced.
const QString kPieceRate = QStringLiteral("计件方式");

// A price above 0 by the money rule, as the service decides the order's
// "hasprice": a text as written (six decimals at most, no exponent), a
// number as the decimal it stands for.
bool priceTextIsPositive(const QVariant &price)
{
    return Money::micros(QJsonValue::fromVariant(price), Money::kStored) > 0;
}

QString cellTooltip(const QTableWidgetItem *cell, const QString &summary, const QString &explanation)
{
    // The cell's own text, an empty line, then the summary and its explanation on a line each. The
    // text is copied now, so a later change of the cell does not reach the tooltip.
    return cell->text() + QLatin1String("\n\n") + summary + QLatin1Char('\n') + explanation;
}

// One brush per colour, shared by every cell: a list of thousands of rows
// would otherwise allocate a brush for each coloured cell.
QBrush sharedBrush(const QColor &colour)
{
    // Keyed by rgba, so colours that differ only in alpha get separate brushes. The hash grows
    // with the number of distinct colours, not of cells, and has no lock: call this from one
    // thread only.
    static QHash<QRgb, QBrush> brushes;
    auto it = brushes.constFind(colour.rgba());
    if (it == brushes.constEnd())
        it = brushes.insert(colour.rgba(), QBrush(colour));
    return *it;
}

// One explanation for each band of a progress ratio, from the highest to the lowest.
struct BandTexts
{
    QString full, high, middle, low;
};

// Returns a reference into t, which must outlive its use; the callers keep their texts in statics.
// The limits have to match progressBandColour, or the tooltip would name a colour the cell does
// not show.
const QString &bandText(const BandTexts &t, double ratio)
{
    if (ratio >= 1.0)
        return t.full;
    if (ratio >= 0.8)
        return t.high;
    if (ratio >= 0.5)
        return t.middle;
    return t.low;
}

void progressTooltip(QTableWidgetItem *cell, int value, int divisor, const QString &belowOneSummary,
    const QString &belowOneExplanation, const QString &summary, const BandTexts &bands)
{
    if (!cell)
        return;
    // No ratio can be formed from a divisor of 0, and a negative one has no meaning, so only the
    // value is quoted, with the reason why no colour is shown.
    if (divisor < 1) {
        cell->setData(Qt::ToolTipRole, cellTooltip(cell, belowOneSummary.arg(value), belowOneExplanation));
        return;
    }
    const double ratio = double(value) / double(divisor);
    // Rounded for display only. 9996 of 10000 reads "100.0", yet its band is still the second one,
    // because bandText gets the unrounded 0.9996.
    const QString percent = QString::number(ratio * 100.0, 'f', 1);
    // All three values go in with one arg call. 45 finished of 50 cut gives a ratio of 0.9, the
    // percent text "90.0" and the explanation of the 80% band.
    cell->setData(Qt::ToolTipRole,
        cellTooltip(
            cell, summary.arg(QString::number(value), QString::number(divisor), percent), bandText(bands, ratio)));
}

} // namespace

// The colored mark is what makes applyStatusCellStyle set the brushes; the two colours alone would
// have no effect.
StatusCellStyle StatusCellStyle::coloured(
    const QColor &foreground, const QColor &background, const QString &label, const QString &explanation)
{
    StatusCellStyle s;
    s.colored = true;
    s.foreground = foreground;
    s.background = background;
    s.label = label;
    s.explanation = explanation;
    return s;
}

// Leaves colored false and both colours unset, so the cell keeps the look it has and gets only a
// tooltip.
StatusCellStyle StatusCellStyle::plain(const QString &label, const QString &explanation)
{
    StatusCellStyle s;
    s.label = label;
    s.explanation = explanation;
    return s;
}

QVariantList collectOrderProcesses(const QVariantMap &order)
{
    QVariantList processes;
    // The lists are joined in this order. A missing key, or a value that is no list, adds nothing.
    for (const char *key : { "bcpgy", "cpgf", "cpgy" }) {
        const auto it = order.constFind(QLatin1String(key));
        if (it != order.constEnd())
            processes += it->toList();
    }
    return processes;
}

bool processHasPrice(const QVariantMap &process)
{
    if (process.value(QStringLiteral("measure")).toString() != kPieceRate)
        return true;
    // Several prices take the place of the single "price", which is then ignored. Each must be
    // above 0: entries of 1.2 and 0 make the process unpriced.
    const QVariantList multiprices = process.value(QStringLiteral("multiprices")).toList();
    if (multiprices.isEmpty())
        return priceTextIsPositive(process.value(QStringLiteral("price")));
    for (const QVariant &entry : multiprices) {
        if (!priceTextIsPositive(entry.toMap().value(QStringLiteral("price"))))
            return false;
    }
    return true;
}

OrderRowStatus computeOrderRowStatus(const QVariantMap &order)
{
    OrderRowStatus status;
    const QVariantList processes = collectOrderProcesses(order);

    // Tells a readable verdict from an unreadable one. The second call below overwrites it, so
    // hasProcesses must be settled before that.
    bool ok = false;
    const bool hasgy = JsonValue::flag(order.value(QStringLiteral("hasgy")), &ok);
    // A readable false stands even if the lists hold processes.
    status.hasProcesses = ok ? hasgy : !processes.isEmpty();

    const bool hasprice = JsonValue::flag(order.value(QStringLiteral("hasprice")), &ok);
    if (ok) {
        status.pricesComplete = hasprice;
    } else {
        // Starts as complete and is refuted by the first piece-rate process without a price. An
        // order without processes thus stays complete here, which is not shown because
        // showPriceState is false.
        status.pricesComplete = true;
        for (const QVariant &p : processes) {
            const QVariantMap process = p.toMap();
            if (process.value(QStringLiteral("measure")).toString() == kPieceRate && !processHasPrice(process)) {
                status.pricesComplete = false;
                break;
            }
        }
    }
    status.showPriceState = status.hasProcesses;

    const QString print = order.value(QStringLiteral("printstatus")).toString();
    static const QStringList printTexts { QStringLiteral("已打印"), QStringLiteral("部分打印"),
        QStringLiteral("未打印") };
    // A missing or unknown text falls back to the unprinted state, so printStateStyle receives one
    // of the three known texts.
    status.printStatus = printTexts.contains(print) ? print : QStringLiteral("未打印");

    const QString settle = order.value(QStringLiteral("settlestatus")).toString();
    static const QStringList settleTexts { QStringLiteral("已结算"), QStringLiteral("部分结算"),
        QStringLiteral("未结算") };
    // A known "settlestatus" wins. Otherwise the yes/no value "settled" decides, which cannot
    // express the partly settled state.
    if (settleTexts.contains(settle))
        status.settleStatus = settle;
    else
        status.settleStatus = JsonValue::flag(order.value(QStringLiteral("settled"))) ? QStringLiteral("已结算")
                                                                                      : QStringLiteral("未结算");
    return status;
}

namespace {

QString knownText(const QString &text, const QStringList &known, const QString &otherwise)
{
    return known.contains(text) ? text : otherwise;
}

} // namespace

OrderRowStatus orderRowStatusOf(const QJsonObject &order)
{
    // Both of the service's verdicts readable (the usual row): the state
    // follows from five values, without a converted copy of the row.
    const auto verdict = [&order](const char *key, bool *readable) {
        // The readable mark is cleared before the lookup result is used: for a missing key the &&
        // below skips JsonValue::flag, which would then leave the mark as it was.
        const auto it = order.constFind(QLatin1String(key));
        *readable = false;
        return it != order.constEnd() && JsonValue::flag(it->toVariant(), readable);
    };
    bool hasgyReadable = false;
    bool haspriceReadable = false;
    const bool hasgy = verdict("hasgy", &hasgyReadable);
    const bool hasprice = verdict("hasprice", &haspriceReadable);
    // Both are needed, since a single missing verdict already requires the process lists. From
    // here on the texts and fallbacks must stay the same as in computeOrderRowStatus.
    if (hasgyReadable && haspriceReadable) {
        static const QStringList printTexts { QStringLiteral("已打印"), QStringLiteral("部分打印"),
            QStringLiteral("未打印") };
        static const QStringList settleTexts { QStringLiteral("已结算"), QStringLiteral("部分结算"),
            QStringLiteral("未结算") };
        OrderRowStatus status;
        status.hasProcesses = hasgy;
        status.pricesComplete = hasprice;
        status.showPriceState = hasgy;
        // A value that is no text is none of the known texts either.
        status.printStatus
            = knownText(order.value(QLatin1String("printstatus")).toString(), printTexts, QStringLiteral("未打印"));
        const QString settle = order.value(QLatin1String("settlestatus")).toString();
        if (settleTexts.contains(settle)) {
            status.settleStatus = settle;
        } else {
            // Only the value counts here; a missing "settled" reads as false and gives the
            // unsettled text.
            bool unused = false;
            status.settleStatus = verdict("settled", &unused) ? QStringLiteral("已结算") : QStringLiteral("未结算");
        }
        return status;
    }

    // Holds just the keys the rules read. A key missing from the order is left out rather than
    // inserted empty, so computeOrderRowStatus sees it as missing too.
    QVariantMap read;
    auto take = [&order, &read](const char *key) {
        const auto it = order.constFind(QLatin1String(key));
        if (it != order.constEnd())
            read.insert(QLatin1String(key), it->toVariant());
    };
    for (const char *key : { "hasgy", "hasprice", "printstatus", "settlestatus", "settled" })
        take(key);
    // The process lists are read only where a verdict is missing or unreadable.
    bool hasgyRead = false;
    bool haspriceRead = false;
    JsonValue::flag(read.value(QStringLiteral("hasgy")), &hasgyRead);
    JsonValue::flag(read.value(QStringLiteral("hasprice")), &haspriceRead);
    if (!hasgyRead || !haspriceRead) {
        for (const char *key : { "bcpgy", "cpgf", "cpgy" })
            take(key);
    }
    return computeOrderRowStatus(read);
}

StatusCellStyle processStateStyle(bool hasProcesses)
{
    if (hasProcesses)
        return StatusCellStyle::coloured(
            QColor(40, 184, 161), QColor(231, 248, 246), QStringLiteral("有工序"), QStringLiteral("青色：已设置工序"));
    return StatusCellStyle::plain(QStringLiteral("无工序"), QStringLiteral("灰色：尚未设置工序"));
}

StatusCellStyle priceStateStyle(bool pricesComplete)
{
    if (pricesComplete)
        return StatusCellStyle::coloured(QColor(64, 158, 255), QColor(236, 245, 255), QStringLiteral("工价齐"),
            QStringLiteral("蓝色：计件工序工价已填写完整"));
    return StatusCellStyle::plain(QStringLiteral("缺工价"), QStringLiteral("灰色：计件工序存在未填写工价"));
}

// Any text other than the two tested ones gets the plain, unprinted style, an empty text included.
StatusCellStyle printStateStyle(const QString &printStatus)
{
    if (printStatus == QStringLiteral("已打印"))
        return StatusCellStyle::coloured(QColor(156, 39, 176), QColor(248, 236, 250), QStringLiteral("已打印"),
            QStringLiteral("紫色：全部扎号已打印"));
    if (printStatus == QStringLiteral("部分打印"))
        return StatusCellStyle::coloured(QColor(230, 162, 60), QColor(252, 246, 236), QStringLiteral("部分打印"),
            QStringLiteral("橙色：部分扎号已打印"));
    return StatusCellStyle::plain(QStringLiteral("未打印"), QStringLiteral("灰色：尚未打印扎号"));
}

StatusCellStyle settleStateStyle(const QString &settleStatus)
{
    if (settleStatus == QStringLiteral("已结算"))
        return StatusCellStyle::coloured(QColor(46, 125, 50), QColor(232, 245, 233), QStringLiteral("已结算"),
            QStringLiteral("深绿色：登记已全部结算"));
    // The same orange as partly printed; the cell and its tooltip tell the two apart.
    if (settleStatus == QStringLiteral("部分结算"))
        return StatusCellStyle::coloured(QColor(230, 162, 60), QColor(252, 246, 236), QStringLiteral("部分结算"),
            QStringLiteral("橙色：登记存在部分未结算"));
    return StatusCellStyle::plain(QStringLiteral("未结算"), QStringLiteral("灰色：登记尚未结算"));
}

void applyStatusCellStyle(QTableWidgetItem *cell, const StatusCellStyle &style)
{
    if (!cell)
        return;
    // A plain style does not reset anything: a cell that was coloured before keeps its colours.
    // The table's fill avoids this by styling newly made cells.
    if (style.colored) {
        cell->setBackground(sharedBrush(style.background));
        cell->setForeground(sharedBrush(style.foreground));
    }
    cell->setData(Qt::ToolTipRole, cellTooltip(cell, style.label, style.explanation));
}

void applyOrderRowStatus(QTableWidgetItem *processCell, QTableWidgetItem *printCell, QTableWidgetItem *priceCell,
    QTableWidgetItem *settleCell, const OrderRowStatus &status)
{
    if (processCell)
        applyStatusCellStyle(processCell, processStateStyle(status.hasProcesses));
    if (printCell)
        applyStatusCellStyle(printCell, printStateStyle(status.printStatus));
    // Without processes there is nothing to price, so the cell gets neither colour nor tooltip.
    if (priceCell && status.showPriceState)
        applyStatusCellStyle(priceCell, priceStateStyle(status.pricesComplete));
    if (settleCell)
        applyStatusCellStyle(settleCell, settleStateStyle(status.settleStatus));
}

// The lower limits are inclusive: 0.8 gives the light green, 0.79 the light yellow. Change them
// together with bandText.
QColor progressBandColour(double ratio)
{
    if (ratio >= 1.0)
        return QColor(220, 255, 220);
    if (ratio >= 0.8)
        return QColor(240, 255, 240);
    if (ratio >= 0.5)
        return QColor(255, 255, 220);
    return QColor(255, 240, 240);
}

void applyProgressColours(
    QTableWidgetItem *finishedCell, QTableWidgetItem *actualCell, int finished, int actual, int needed)
{
    // The cut quantity is the measure for the finished one and is itself measured against the
    // needed one. With 45 finished, 50 cut and 100 needed the ratios are 0.9 and 0.5: light green
    // and light yellow. A divisor of 0 or less leaves the background alone, and the tooltip says
    // why.
    if (actual > 0)
        finishedCell->setBackground(sharedBrush(progressBandColour(double(finished) / double(actual))));
    if (needed > 0)
        actualCell->setBackground(sharedBrush(progressBandColour(double(actual) / double(needed))));
    finishProgressTooltip(finishedCell, finished, actual);
    cutProgressTooltip(actualCell, actual, needed);
}

void finishProgressTooltip(QTableWidgetItem *cell, int finished, int actual)
{
    // Built on the first call and kept, which also keeps the reference returned by bandText valid.
    static const BandTexts bands { QStringLiteral("绿色：成品已达到或超过实裁数量"),
        QStringLiteral("浅绿色：完成度80%以上"), QStringLiteral("浅黄色：完成度50%以上"),
        QStringLiteral("浅红色：完成度不足50%") };
    progressTooltip(cell, finished, actual, QStringLiteral("成品数量：%1"), QStringLiteral("实裁为0，暂不显示进度颜色"),
        QStringLiteral("成品 %1 / 实裁 %2（完成度 %3%）"), bands);
}

void cutProgressTooltip(QTableWidgetItem *cell, int actual, int needed)
{
    static const BandTexts bands { QStringLiteral("绿色：实裁已达到或超过需裁数量"),
        QStringLiteral("浅绿色：裁床进度80%以上"), QStringLiteral("浅黄色：裁床进度50%以上"),
        QStringLiteral("浅红色：裁床进度不足50%") };
    // The cut quantity is the value here and the needed one the divisor; in finishProgressTooltip
    // the cut quantity is the divisor.
    progressTooltip(cell, actual, needed, QStringLiteral("实裁数量：%1"),
        QStringLiteral("需裁未设置，暂不显示进度颜色"), QStringLiteral("实裁 %1 / 需裁 %2（裁床进度 %3%）"), bands);
}

void applyLockCellStyle(QTableWidgetItem *cell, bool anyLock)
{
    if (!cell)
        return;
    // One brush each for every cell: a fill of thousands of rows sets them.
    static const QBrush lockedBackground(QColor(255, 200, 200));
    static const QBrush lockedForeground(QColor(200, 0, 0));
    static const QBrush openBackground(QColor(200, 255, 200));
    static const QBrush openForeground(QColor(0, 150, 0));
    // Both branches set both brushes, so this one can be applied again to a cell whose lock state
    // has changed.
    cell->setBackground(anyLock ? lockedBackground : openBackground);
    cell->setForeground(anyLock ? lockedForeground : openForeground);
}
