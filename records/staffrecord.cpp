/*
 * Turns a staff member's JSON into a StaffRecord and back, and chooses the text and colours of the
 * staff table's cells. Texts and flags pass through the JsonValue helpers on the way in, so the
 * style rules work on plain strings and booleans. The category, price and status styles go by the
 * cell's text alone. The extra-permission text and style go by the record instead: both ask kindOf
 * for the member's rank first and then look at the flags that count for that rank.
 */
#include "staffrecord.h"

#include "jsonvalue.h"

#include <QJsonArray>

namespace {

// Reads a list of texts. A missing key or a value that is no array gives an empty list, because
// toArray() then returns an empty array. Each element yields one entry, so positions match the
// list as sent.
QStringList texts(const QJsonObject &o, const char *key)
{
    QStringList out;
    for (const QJsonValue &v : o.value(QLatin1String(key)).toArray())
        out << JsonValue::string(v);
    return out;
}

// The labels stand in the order in which StaffRecord::flag numbers the flags, because labelsOf
// uses one index for both. A change of order here without the same change in flag would show a
// permission under another one's label.
const QStringList &flagLabels()
{
    static const QStringList labels { QStringLiteral("查看全部订单"), QStringLiteral("编辑新增订单"),
        QStringLiteral("编辑修改裁床"), QStringLiteral("编辑修改登记"), QStringLiteral("查看工资管理") };
    return labels;
}

// The colours are used in pairs, a text colour with the Bg fill of the same name, so one should
// not be changed without a look at the other.
const QString kPurple = QStringLiteral("#4b2996");
const QString kPurpleBg = QStringLiteral("#e7d8ff");
const QString kBlue = QStringLiteral("#084298");
const QString kBlueBg = QStringLiteral("#cfe2ff");
const QString kGrey = QStringLiteral("#495057");
const QString kGreyBg = QStringLiteral("#f8f9fa");
const QString kYellow = QStringLiteral("#664d03");
const QString kYellowBg = QStringLiteral("#fff3cd");
const QString kGreen = QStringLiteral("#0f5132");
const QString kGreenBg = QStringLiteral("#d1e7dd");
const QString kRed = QStringLiteral("#842029");
const QString kRedBg = QStringLiteral("#f8d7da");

} // namespace

bool readStaffFlag(const QJsonValue &value)
{
    return JsonValue::rightFlag(value);
}

// isfakeuser, belong_id, belong_name and wximg are read here but not written by toJson, so they
// are lost when a record goes through both.
StaffRecord StaffRecord::fromJson(const QJsonObject &o)
{
    StaffRecord r;
    r._id = JsonValue::text(o.value(QLatin1String("_id")));
    r.name = JsonValue::text(o.value(QLatin1String("name")));
    r.wxname = JsonValue::text(o.value(QLatin1String("wxname")));
    r.wxsex = JsonValue::text(o.value(QLatin1String("wxsex")));
    r.wxphone = JsonValue::text(o.value(QLatin1String("wxphone")));
    r.wxemail = JsonValue::text(o.value(QLatin1String("wxemail")));
    r.wxaddress = JsonValue::text(o.value(QLatin1String("wxaddress")));
    r.wxbirthday = JsonValue::text(o.value(QLatin1String("wxbirthday")));
    r.idcard = JsonValue::text(o.value(QLatin1String("idcard")));
    r.company = JsonValue::text(o.value(QLatin1String("company")));
    r.department = JsonValue::text(o.value(QLatin1String("department")));
    r.position = JsonValue::text(o.value(QLatin1String("position")));
    r.tag1 = JsonValue::text(o.value(QLatin1String("tag1")));
    r.permissions = texts(o, "permissions");
    r.status = JsonValue::text(o.value(QLatin1String("status")));
    r.pricepriority = JsonValue::text(o.value(QLatin1String("pricepriority")));
    r.allowViewAllOrder = readStaffFlag(o.value(QStringLiteral("allowViewAllOrder")));
    r.allowEditAddOrder = readStaffFlag(o.value(QStringLiteral("allowEditAddOrder")));
    r.allowEditModifyCut = readStaffFlag(o.value(QStringLiteral("allowEditModifyCut")));
    r.allowEditModifyRegister = readStaffFlag(o.value(QStringLiteral("allowEditModifyRegister")));
    r.allowViewWageManagement = readStaffFlag(o.value(QStringLiteral("allowViewWageManagement")));
    // Presence is kept apart from the value, because a missing key and an explicit true both end
    // up as true in allowAllProcess.
    r.hasAllowAllProcess = o.contains(QStringLiteral("allowAllProcess"));
    // No key gives true; a key that is there is read as a flag, so "1" gives true while false, "0"
    // and null give false.
    r.allowAllProcess = !r.hasAllowAllProcess || readStaffFlag(o.value(QStringLiteral("allowAllProcess")));
    r.selectedProcesses = texts(o, "selectedProcesses");
    r.isfakeuser = readStaffFlag(o.value(QStringLiteral("isfakeuser")));
    r.belong_id = JsonValue::text(o.value(QLatin1String("belong_id")));
    r.belong_name = JsonValue::text(o.value(QLatin1String("belong_name")));
    r.wximg = JsonValue::text(o.value(QLatin1String("wximg")));
    return r;
}

// Flags leave as JSON booleans in whatever form they came, so a "1" that was read goes out as
// true. allowAllProcess is written even when hasAllowAllProcess is false, and then carries its
// default of true unless it was changed since.
QJsonObject StaffRecord::toJson() const
{
    return QJsonObject {
        { QStringLiteral("_id"), _id },
        { QStringLiteral("name"), name },
        { QStringLiteral("wxname"), wxname },
        { QStringLiteral("wxsex"), wxsex },
        { QStringLiteral("wxphone"), wxphone },
        { QStringLiteral("wxemail"), wxemail },
        { QStringLiteral("wxaddress"), wxaddress },
        { QStringLiteral("wxbirthday"), wxbirthday },
        { QStringLiteral("idcard"), idcard },
        { QStringLiteral("company"), company },
        { QStringLiteral("department"), department },
        { QStringLiteral("position"), position },
        { QStringLiteral("permissions"), QJsonArray::fromStringList(permissions) },
        { QStringLiteral("status"), status },
        { QStringLiteral("pricepriority"), pricepriority },
        { QStringLiteral("tag1"), tag1 },
        { QStringLiteral("allowAllProcess"), allowAllProcess },
        { QStringLiteral("selectedProcesses"), QJsonArray::fromStringList(selectedProcesses) },
        { QStringLiteral("allowViewAllOrder"), allowViewAllOrder },
        { QStringLiteral("allowEditAddOrder"), allowEditAddOrder },
        { QStringLiteral("allowEditModifyCut"), allowEditModifyCut },
        { QStringLiteral("allowEditModifyRegister"), allowEditModifyRegister },
        { QStringLiteral("allowViewWageManagement"), allowViewWageManagement },
    };
}

// Numbers the flags 0 to 4 in the order of StaffTexts::flagKeys. Any other index reads as not set,
// so a caller's loop may run too far without harm.
bool StaffRecord::flag(int index) const
{
    switch (index) {
    case 0:
        return allowViewAllOrder;
    case 1:
        return allowEditAddOrder;
    case 2:
        return allowEditModifyCut;
    case 3:
        return allowEditModifyRegister;
    case 4:
        return allowViewWageManagement;
    default:
        return false;
    }
}

// The text can hold several categories, so each test looks for a part of it and the first hit
// wins. A cell with both 裁床 and 业务跟单 gets the blue of 业务跟单; moving the tests around would change
// the rank.
StaffCellStyle staffCategoryStyle(const QString &text)
{
    if (text.contains(StaffTexts::superAdmin))
        return { kPurple, kPurpleBg, 75 };
    if (text.contains(StaffTexts::orderManager))
        return { kBlue, kBlueBg, 50 };
    if (text.contains(StaffTexts::cutter))
        return { QStringLiteral("#0a4d3f"), QStringLiteral("#d2f4ea"), 50 };
    if (text.contains(QStringLiteral("车缝")) || text.contains(QStringLiteral("成品")))
        return { kGreen, kGreenBg, 50 };
    return { kGrey, kGreyBg, 50 };
}

StaffCellStyle staffPriceStyle(const QString &text)
{
    if (text.contains(StaffTexts::secondPrice))
        return { kRed, kRedBg, 75 };
    // Every text without 第二单价 ends here, an empty one too.
    return { kGreen, kGreenBg, 50 };
}

// The weight is 0 in each case, so a state changes the colours and leaves the font alone. 同意 and
// 拒绝 are looked for as parts, which covers the longer 同意使用 and 拒绝使用.
StaffCellStyle staffStatusStyle(const QString &text)
{
    if (text.contains(QStringLiteral("同意")))
        return { kGreen, kGreenBg, 0 };
    if (text.contains(StaffTexts::waiting))
        return { kYellow, kYellowBg, 0 };
    if (text.contains(QStringLiteral("拒绝")))
        return { kRed, kRedBg, 0 };
    return {};
}

namespace {

// The rank that decides what the extra-permission cell says and how it looks.
enum class Kind { Super, OrderManager, Cutter, Other };

// Compares whole entries of permissions, where staffCategoryStyle searches inside a joined text. A
// member with several roles counts as the first one tested: 裁床 together with 业务跟单 gives
// OrderManager.
Kind kindOf(const StaffRecord &r)
{
    if (r.hasRole(StaffTexts::superAdmin))
        return Kind::Super;
    if (r.hasRole(StaffTexts::orderManager))
        return Kind::OrderManager;
    if (r.hasRole(StaffTexts::cutter))
        return Kind::Cutter;
    return Kind::Other;
}

// Joins the labels of the flags that are set among the first count ones, one per line. With flags
// 0 and 3 set, a count of 5 gives two lines and a count of 2 gives just 查看全部订单. An index past 4
// never reaches at(), since flag is false there.
QString labelsOf(const StaffRecord &r, int count)
{
    QStringList set;
    for (int i = 0; i < count; ++i)
        if (r.flag(i))
            set << flagLabels().at(i);
    return set.isEmpty() ? QStringLiteral("默认") : set.join(QLatin1Char('\n'));
}

} // namespace

QString staffExtraText(const StaffRecord &r)
{
    switch (kindOf(r)) {
    case Kind::Super:
        return QStringLiteral("全部");
    case Kind::OrderManager:
        return labelsOf(r, 5);
    case Kind::Cutter:
        // For a cutter the cell tells of the first two flags, viewing all orders and adding
        // orders; the other three are left out even when set.
        return labelsOf(r, 2);
    case Kind::Other:
        break;
    }
    // Members of no ranked role show the view-all flag or 默认. The break brings them out of the
    // switch, so every path of the function returns a value.
    return r.allowViewAllOrder ? flagLabels().first() : QStringLiteral("默认");
}

StaffCellStyle staffExtraStyle(const StaffRecord &r)
{
    switch (kindOf(r)) {
    case Kind::Super:
        return { kPurple, kPurpleBg, 75 };
    case Kind::OrderManager:
        // Any edit right outranks the wage right, which outranks the view right: allowEditAddOrder
        // together with allowViewWageManagement gives yellow, not purple.
        if (r.allowEditModifyCut || r.allowEditAddOrder || r.allowEditModifyRegister)
            return { kYellow, kYellowBg, 75 };
        if (r.allowViewWageManagement)
            return { kPurple, kPurpleBg, 50 };
        if (r.allowViewAllOrder)
            return { kBlue, kBlueBg, 50 };
        return { kGrey, kGreyBg, 50 };
    case Kind::Cutter:
        // The role alone decides the look here; the flags change the text but not the colour.
        return { kYellow, kYellowBg, 75 };
    case Kind::Other:
        break;
    }
    return r.allowViewAllOrder ? StaffCellStyle { kBlue, kBlueBg, 50 } : StaffCellStyle { kGrey, kGreyBg, 50 };
}
