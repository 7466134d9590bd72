#include "rights.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

enum class Need {
    Member, // any approved member: own account, messages, the home list, the cutting form and labels
    OrderList, // the page "我的订单": 业务跟单, all orders or order creation
    OrderForm, // the order form and its templates: 业务跟单 or order creation
    Manager, // the row entries and pages of "业务跟单"
    Wage, // pay: the wage right
    OrderSearch, // the order list's search, also used by settlement by order
};

const QHash<QString, Need> &table()
{
    static const QHash<QString, Need> rows {
        // The account itself; staff changes check their own rights.
        { QStringLiteral("/admin/userbyopenid"), Need::Member },
        { QStringLiteral("/admin/cloneuserifneed"), Need::Member },
        { QStringLiteral("/miniapps/updateuser"), Need::Member },
        { QStringLiteral("/admin/getuserinfo"), Need::Member },
        { QStringLiteral("GET /messages/"), Need::Member },
        { QStringLiteral("GET /messages/detail/"), Need::Member },
        { QStringLiteral("PUT /messages/"), Need::Member },
        // The home list, the screen-capture lookup, the cutting form and
        // label printing: every member reaches them from an order row.
        { QStringLiteral("/admin/getorderlistbyids"), Need::Member },
        { QStringLiteral("/admin/getorderinfobyorderid"), Need::Member },
        { QStringLiteral("/admin/getcuttinglist"), Need::Member },
        { QStringLiteral("/admin/getcuttingstats"), Need::Member },
        { QStringLiteral("/admin/getcuttingforprint"), Need::Member },
        { QStringLiteral("/admin/searchbundle"), Need::Member },
        { QStringLiteral("/admin/getbundlezgysumbyzgyname"), Need::Member },
        { QStringLiteral("/admin/iszgyexist"), Need::Member },
        { QStringLiteral("/admin/updateprintstatus"), Need::Member },
        { QStringLiteral("/admin/addcutting"), Need::Member },
        { QStringLiteral("/admin/updatecutting"), Need::Member },
        { QStringLiteral("/admin/removecutting"), Need::Member },
        { QStringLiteral("/admin/addzgymain"), Need::Member },
        // The order list and its recycle bin.
        { QStringLiteral("/admin/getorderlist"), Need::OrderList },
        { QStringLiteral("/admin/searchorder"), Need::OrderSearch },
        { QStringLiteral("/admin/getdeletedorders"), Need::OrderList },
        { QStringLiteral("/admin/restoreorder"), Need::OrderList },
        { QStringLiteral("/admin/harddeleteorder"), Need::OrderList },
        { QStringLiteral("/admin/getdeletedcuttinglist"), Need::OrderList },
        { QStringLiteral("/admin/restorecutting"), Need::OrderList },
        { QStringLiteral("/admin/harddeletecutting"), Need::OrderList },
        { QStringLiteral("/admin/getdeletedzgylist"), Need::OrderList },
        { QStringLiteral("/admin/restorezgy"), Need::OrderList },
        { QStringLiteral("/admin/harddeletezgy"), Need::OrderList },
        // The order form: new, copied, edited, imported; its templates.
        { QStringLiteral("/admin/getorderinfo"), Need::OrderForm },
        { QStringLiteral("/admin/basicinfo"), Need::OrderForm },
        { QStringLiteral("/admin/updateorder"), Need::OrderForm },
        { QStringLiteral("/admin/batchimportorders"), Need::OrderForm },
        { QStringLiteral("/admin/getprocesstemplatelist"), Need::OrderForm },
        { QStringLiteral("/admin/getprocesstemplatedetail"), Need::OrderForm },
        { QStringLiteral("/admin/addprocesstemplate"), Need::OrderForm },
        { QStringLiteral("/admin/updateprocesstemplate"), Need::OrderForm },
        { QStringLiteral("/admin/removeprocesstemplate"), Need::OrderForm },
        // Row entries of 业务跟单: processes, progress, dashboard, locks.
        { QStringLiteral("/admin/renameordergy"), Need::Manager },
        { QStringLiteral("/admin/setlockstatus"), Need::Manager },
        { QStringLiteral("/admin/setordercompleted"), Need::Manager },
        { QStringLiteral("/admin/refreshorderprogress"), Need::Manager },
        { QStringLiteral("/admin/removeorder"), Need::Manager },
        { QStringLiteral("/admin/getzgysumbyorder"), Need::Manager },
        { QStringLiteral("/admin/getzgysumbyuser"), Need::Manager },
        { QStringLiteral("/admin/getzgyjggsumbybundle"), Need::Manager },
        { QStringLiteral("/admin/getzgyjggsumbyzgy"), Need::Manager },
        { QStringLiteral("/admin/getfinishedjgg"), Need::Manager },
        { QStringLiteral("/admin/getallbundlesprogress"), Need::Manager },
        { QStringLiteral("/admin/getorderprocessstats"), Need::Manager },
        { QStringLiteral("/admin/getzgylistpaged"), Need::Manager },
        // The registration page "登记管理" and its dialogs.
        { QStringLiteral("/admin/findzgylistbyordermake"), Need::Manager },
        { QStringLiteral("/admin/searchzgy"), Need::Manager },
        { QStringLiteral("/admin/removezgy"), Need::Manager },
        { QStringLiteral("/admin/getzgyone"), Need::Manager },
        { QStringLiteral("/admin/findzgybyid"), Need::Manager },
        { QStringLiteral("/admin/getzgybyids"), Need::Manager },
        { QStringLiteral("/admin/getzgylist"), Need::Manager },
        { QStringLiteral("/admin/updatezgy"), Need::Manager },
        { QStringLiteral("/admin/batchupdatezgy"), Need::Manager },
        { QStringLiteral("/admin/getcuttinglistforbatch"), Need::Manager },
        { QStringLiteral("/admin/addzgy"), Need::Manager },
        // Staff: the page "我的员工" and its recycle bin.
        { QStringLiteral("/admin/getuserlist"), Need::Manager },
        { QStringLiteral("/admin/searchUser"), Need::Manager },
        { QStringLiteral("/miniapps/removeuser"), Need::Manager },
        { QStringLiteral("/miniapps/adduserinfo"), Need::Manager },
        { QStringLiteral("/admin/getdeletedusers"), Need::Manager },
        { QStringLiteral("/admin/restoreuser"), Need::Manager },
        { QStringLiteral("/admin/harddeleteuser"), Need::Manager },
        // Pay: the wage pages, bonuses, settlements, one worker's figures.
        { QStringLiteral("/admin/getmonthsalarytotal"), Need::Wage },
        { QStringLiteral("/admin/settlerecords"), Need::Wage },
        { QStringLiteral("/admin/unsettlerecords"), Need::Wage },
        { QStringLiteral("/admin/getuserzgybydate"), Need::Wage },
        { QStringLiteral("/admin/getsettlements"), Need::Wage },
        { QStringLiteral("/admin/getsettlementdetails"), Need::Wage },
        { QStringLiteral("/admin/getsalaryconfirmstatus"), Need::Wage },
        { QStringLiteral("/admin/getbonuslist"), Need::Wage },
        { QStringLiteral("/admin/addbonusrecord"), Need::Wage },
        { QStringLiteral("/admin/removebonusrecord"), Need::Wage },
        { QStringLiteral("/admin/addbonusbatch"), Need::Wage },
        { QStringLiteral("/admin/zgybyworkiddate"), Need::Wage },
        { QStringLiteral("/admin/getuserwagelist"), Need::Wage },
        { QStringLiteral("/admin/getprocessstats"), Need::Wage },
        { QStringLiteral("/admin/getorderforsettle"), Need::Wage },
    };
    return rows;
}

bool holds(const MemberRights &r, Need need)
{
    switch (need) {
    case Need::Member:
        return true;
    case Need::OrderList:
        return r.manager || r.viewAllOrders || r.createOrder;
    case Need::OrderSearch:
        return r.manager || r.viewAllOrders || r.createOrder || r.viewWage;
    case Need::OrderForm:
        return r.manager || r.createOrder;
    case Need::Manager:
        return r.manager;
    case Need::Wage:
        return r.viewWage;
    }
    return false;
}

} // namespace

MemberRights rightsOf(Db &db, const QString &userId)
{
    const QVariantMap row
        = db.one(QStringLiteral("SELECT permissions, allowViewAllOrder, allowEditAddOrder,"
                                " allowEditModifyCut, allowEditModifyRegister, allowViewWageManagement"
                                " FROM users WHERE _id = ?"),
            { userId });
    const QJsonArray roles
        = QJsonDocument::fromJson(row.value(QStringLiteral("permissions")).toString().toUtf8()).array();
    auto flag = [&row](const char *key) { return row.value(QLatin1String(key)).toLongLong() != 0; };
    MemberRights r;
    r.super = roles.contains(QStringLiteral("超级管理员"));
    r.manager = r.super || roles.contains(QStringLiteral("业务跟单"));
    r.cutter = r.super || roles.contains(QStringLiteral("裁床"));
    r.viewAllOrders = r.super || flag("allowViewAllOrder");
    if (r.super) {
        r.createOrder = r.editCut = r.editRegister = r.viewWage = true;
    } else if (r.manager) {
        r.createOrder = flag("allowEditAddOrder");
        r.editCut = flag("allowEditModifyCut");
        r.editRegister = flag("allowEditModifyRegister");
        r.viewWage = flag("allowViewWageManagement");
    } else if (r.cutter) {
        r.createOrder = flag("allowEditAddOrder");
        r.editCut = true;
    }
    return r;
}

bool hasRightsRow(const QString &routeKey)
{
    return table().contains(routeKey);
}

QString rightsRefusal(Db &db, const QString &userId, const QString &routeKey)
{
    const auto row = table().constFind(routeKey);
    if (row == table().cend())
        return QStringLiteral("你没有使用该功能的权限，请联系管理员");
    if (row.value() == Need::Member || holds(rightsOf(db, userId), row.value()))
        return QString();
    return QStringLiteral("你没有使用该功能的权限，请联系管理员");
}

} // namespace standin
