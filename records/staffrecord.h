#pragma once

// One member of a factory's staff as the service sends and takes it, and the
// rules the staff page and the editor colour it by. Flags are read one way
// everywhere (readStaffFlag), so the list and the editor always agree.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace StaffTexts {
const QString superAdmin = QStringLiteral("超级管理员");
const QString orderManager = QStringLiteral("业务跟单");
const QString cutter = QStringLiteral("裁床");
const QString approved = QStringLiteral("同意使用");
const QString waiting = QStringLiteral("等待审核");
const QString refused = QStringLiteral("拒绝使用");
const QString defaultPrice = QStringLiteral("默认单价");
const QString secondPrice = QStringLiteral("第二单价");
// The five extra-permission keys, in the order their labels are listed.
const QStringList flagKeys { QStringLiteral("allowViewAllOrder"), QStringLiteral("allowEditAddOrder"),
    QStringLiteral("allowEditModifyCut"), QStringLiteral("allowEditModifyRegister"),
    QStringLiteral("allowViewWageManagement") };
} // namespace StaffTexts

// A flag as set: JsonValue::rightFlag (a JSON true, or the text "true" or
// "1", so the number 1 too); anything else, and a missing key, is not set.
bool readStaffFlag(const QJsonValue &value);

struct StaffRecord
{
    QString _id;
    QString name;
    QString wxname;
    QString wxsex;
    QString wxphone;
    QString wxemail;
    QString wxaddress;
    QString wxbirthday;
    QString idcard;
    QString company;
    QString department;
    QString position;
    QString tag1;
    QStringList permissions; // an element that is no text reads empty
    QString status;
    QString pricepriority;
    bool allowViewAllOrder = false;
    bool allowEditAddOrder = false;
    bool allowEditModifyCut = false;
    bool allowEditModifyRegister = false;
    bool allowViewWageManagement = false;
    bool allowAllProcess = true; // true when the key is missing
    bool hasAllowAllProcess = false; // whether the record carried the key
    QStringList selectedProcesses;
    bool isfakeuser = false;
    QString belong_id;
    QString belong_name;
    QString wximg;

    // Lenient: a missing text reads empty, a number sent as text reads as
    // its text, a missing list reads empty.
    static StaffRecord fromJson(const QJsonObject &o);
    // The editor's whole body: _id plus the 23 keys from name to the flags.
    QJsonObject toJson() const;

    bool flag(int index) const;
    bool hasRole(const QString &role) const { return permissions.contains(role); }
};

// How a cell looks: colours as "#rrggbb" (empty = leave the default) and a
// font weight (0 = leave the font alone).
struct StaffCellStyle
{
    QString foreground;
    QString background;
    int weight = 0;
    bool operator==(const StaffCellStyle &o) const
    {
        return foreground == o.foreground && background == o.background && weight == o.weight;
    }
};

// Column "权限分类": the categories joined by line breaks.
StaffCellStyle staffCategoryStyle(const QString &text);
// Column "优先单价".
StaffCellStyle staffPriceStyle(const QString &text);
// Column "权限状态": no colour for a text of none of the three states.
StaffCellStyle staffStatusStyle(const QString &text);
// Column "额外权限": its text and look, by the member's first category of
// 超级管理员, 业务跟单, 裁床.
QString staffExtraText(const StaffRecord &record);
StaffCellStyle staffExtraStyle(const StaffRecord &record);
