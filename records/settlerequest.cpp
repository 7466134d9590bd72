/*
 * Words and builds a settlement request from the fields of SettleRequest. The variant steers which
 * check applies to the selection, how the texts read and under which key the ids travel. toJson()
 * checks nothing itself, so emptySelectionText() has to come back empty before its result is sent.
 */
#include "settlerequest.h"

#include <QJsonArray>

namespace {

// Has no year and is used in texts only: a range from 2024-12-26 to 2025-01-25 reads
// "12/26至01/25".
const QString kShort = QStringLiteral("MM/dd");
const QString kLong = QStringLiteral("yyyy-MM-dd");

bool isRange(SettleRequest::Variant v)
{
    return v == SettleRequest::Variant::RangeAllWorkers || v == SettleRequest::Variant::RangeChosenWorkers
        || v == SettleRequest::Variant::RangeOlderPage;
}

} // namespace

QString settleRangeDesc(const QDate &start, const QDate &end)
{
    return start.toString(kShort) + QStringLiteral("至") + end.toString(kShort);
}

QString SettleRequest::emptySelectionText() const
{
    switch (variant) {
    case Variant::RangeAllWorkers:
        // Judged by the rows on the page, not by ids, which may rightly be empty here and then
        // stands for every worker.
        return rowCount > 0 ? QString() : QStringLiteral("暂无需要结算的数据");
    case Variant::RangeChosenWorkers:
        return ids.isEmpty() ? QStringLiteral("请选择要结算的员工") : QString();
    case Variant::RangeOlderPage:
        return QString();
    case Variant::RecordsOlderPage:
    case Variant::RecordsDetails:
        return ids.isEmpty() ? QStringLiteral("请至少选择一条记录进行结算") : QString();
    case Variant::ChosenOrders:
        return ids.isEmpty() ? QStringLiteral("请至少选择一个订单进行结算") : QString();
    }
    // The switch has no default, so a compiler can warn when a new variant is not handled; this
    // line serves values outside the enum.
    return QString();
}

QString SettleRequest::desc() const
{
    switch (variant) {
    case Variant::RangeAllWorkers:
    case Variant::RangeChosenWorkers:
        return settleRangeDesc(startDate, endDate);
    case Variant::RangeOlderPage:
        return startDate.toString(kLong) + QStringLiteral("至") + endDate.toString(kLong);
    case Variant::RecordsOlderPage:
    case Variant::RecordsDetails:
        return name + QStringLiteral("选择结算");
    case Variant::ChosenOrders:
        return name;
    }
    return QString();
}

QString SettleRequest::question() const
{
    switch (variant) {
    case Variant::RangeAllWorkers:
        return QStringLiteral("确定要结算从 %1 到 %2 的全部 %3 名员工工资吗？")
            .arg(startDate.toString(kShort), endDate.toString(kShort))
            .arg(rowCount);
    case Variant::RangeChosenWorkers:
        // The count fills %1 first; the arg with two texts then fills the lowest markers left, %2
        // and %3, so the calls must stay in this order.
        return QStringLiteral("确定要结算选中的 %1 名员工从 %2 到 %3 的工资吗？")
            .arg(ids.size())
            .arg(startDate.toString(kShort), endDate.toString(kShort));
    case Variant::RangeOlderPage:
        return QStringLiteral("确定要结算从") + startDate.toString(kLong) + QStringLiteral("到")
            + endDate.toString(kLong) + QStringLiteral("的登记工资吗？");
    case Variant::RecordsOlderPage:
    case Variant::RecordsDetails:
        return QStringLiteral("确定要结算选中的 %1 条记录吗？").arg(ids.size());
    case Variant::ChosenOrders:
        return QStringLiteral("确定要结算选中的 %1 个订单吗？").arg(ids.size());
    }
    return QString();
}

QJsonObject SettleRequest::toJson() const
{
    QJsonObject body { { QStringLiteral("belong_id"), belongId }, { QStringLiteral("work"), work },
        { QStringLiteral("workid"), workId }, { QStringLiteral("desc"), desc() } };
    // The dates go out in the long form even for variants whose desc() shows the short one.
    if (isRange(variant)) {
        body.insert(QStringLiteral("startDate"), startDate.toString(kLong));
        body.insert(QStringLiteral("endDate"), endDate.toString(kLong));
    }
    const QJsonArray idArray = QJsonArray::fromStringList(ids);
    switch (variant) {
    case Variant::RangeAllWorkers:
    case Variant::RangeChosenWorkers:
        // Never an empty array: without the key the range is every worker's.
        // "全部结算" names the workers only when the search hides some rows.
        if (!ids.isEmpty())
            body.insert(QStringLiteral("workerIds"), idArray);
        break;
    case Variant::RecordsOlderPage:
    case Variant::RecordsDetails:
        // Written even when ids is empty, unlike "workerIds" above.
        body.insert(QStringLiteral("recordIds"), idArray);
        break;
    case Variant::ChosenOrders:
        body.insert(QStringLiteral("orderIds"), idArray);
        break;
    // RangeOlderPage lands here: its dates make the selection and ids is not sent.
    default:
        break;
    }
    // 0 means not known, so the key is left out rather than sent as a time.
    if (queryTime > 0)
        body.insert(QStringLiteral("queryTime"), queryTime);
    return body;
}
