#pragma once

// Pure rules of the correction windows (one registration, its detail, several
// at once, the registrations of one process): what a value reads as, which
// edits a measure offers, what a batch change sends.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// A value of a registration as the correction windows show it: a JSON string
// as is, a JSON number as its decimal text (12 -> "12", 1.5 -> "1.5", never
// exponent form), anything else empty. A number must never read as an empty
// edit that a save would send back, blanking the stored value.
QString zgyValueText(const QJsonValue &value);

// The settled state of the detail: the texts "1", "true" and "已结算"; any
// other value (JSON true and the number 1 too) means not settled.
bool zgyStatusSettled(const QJsonValue &status);

// The pay edits a measure offers besides the quantity.
struct ZgyEditFields
{
    bool price = false; // 计件方式
    bool durationAndWage = false; // 计时方式
    bool sumup = false; // 按床收费
};
ZgyEditFields zgyEditFields(const QString &measure);

// The first failing check of a correction ("数量不能为空", "单价不能为空",
// "时长和时资不能为空", "床价不能为空"), or empty when it may be saved.
QString zgyCorrectionError(const ZgyEditFields &shown, const QString &num, const QString &price,
    const QString &duration, const QString &wage, const QString &sumup);

// The body of a batch change: the ids, and the process name, price and remark
// each only when filled (trimmed, as texts), with the reason.
QJsonObject zgyBatchEditBody(const QStringList &ids, const QString &zgyname, const QString &price, const QString &desc);

// The title of the registration list of one process.
QString zgyProcessListTitle(const QString &zgyname, const QString &bundle);
