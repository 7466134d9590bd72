/*
 * Reads registration values as edit text, decides which pay fields a measure opens, checks what
 * was typed and builds the body of a batch change. The result of zgyEditFields is what
 * zgyCorrectionError takes to know which fields to check.
 */
#include "zgycorrection.h"

#include "zgyrecord.h"

#include <QJsonArray>

#include <cmath>

QString zgyValueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (!value.isDouble())
        return QString();
    const double d = value.toDouble();
    if (!std::isfinite(d))
        return QString();
    // Whole numbers below 1e15 are exact in a double and fit a qint64, so the cast loses nothing.
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(static_cast<qint64>(d));
    // The zeros at the end go first, then a point left bare: 1.500000 becomes 1.5. The point stops
    // the loop, so zeros before it survive.
    QString text = QString::number(d, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

bool zgyStatusSettled(const QJsonValue &status)
{
    // The settlement state is sent as text; a boolean or number is read as
    // empty text, like every other value of the detail.
    if (!status.isString())
        return false;
    const QString text = status.toString().trimmed();
    return text == QLatin1String("1") || text == QLatin1String("true") || text == QStringLiteral("已结算");
}

// 月薪人员 or an unknown measure leaves all three off, so the quantity is the one thing still checked.
ZgyEditFields zgyEditFields(const QString &measure)
{
    ZgyEditFields fields;
    if (measure == kMeasureByPiece)
        fields.price = true;
    else if (measure == kMeasureByTime)
        fields.durationAndWage = true;
    else if (measure == kMeasurePerBed)
        fields.sumup = true;
    return fields;
}

// A field that is not shown is not checked: an empty price passes for 计时方式.
QString zgyCorrectionError(const ZgyEditFields &shown, const QString &num, const QString &price,
    const QString &duration, const QString &wage, const QString &sumup)
{
    if (num.isEmpty())
        return QStringLiteral("数量不能为空");
    if (shown.price && price.isEmpty())
        return QStringLiteral("单价不能为空");
    if (shown.durationAndWage && (duration.isEmpty() || wage.isEmpty()))
        return QStringLiteral("时长和时资不能为空");
    if (shown.sumup && sumup.isEmpty())
        return QStringLiteral("床价不能为空");
    return QString();
}

QJsonObject zgyBatchEditBody(const QStringList &ids, const QString &zgyname, const QString &price, const QString &desc)
{
    QJsonObject body;
    body.insert(QStringLiteral("ids"), QJsonArray::fromStringList(ids));
    auto put = [&body](const char *key, const QString &value) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            body.insert(QLatin1String(key), trimmed);
    };
    put("zgyname", zgyname);
    put("price", price);
    put("desc", desc);
    body.insert(QStringLiteral("updatereason"), QStringLiteral("批量修改登记"));
    return body;
}

QString zgyProcessListTitle(const QString &zgyname, const QString &bundle)
{
    // The name is joined outside arg(), so a "%1" inside it stays as it is.
    return zgyname + QStringLiteral(" - ")
        + (bundle == kWholeCutting ? QStringLiteral("登记记录") : QStringLiteral("第 %1 扎 登记记录").arg(bundle));
}
