#include "rights.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

enum class Need {
    Member, // any approved member: own account, messages, the home list, the cutting form and labels
    OrderList, // the page "我的订单": 业务跟单, all orders or order creation
    OrderForm, // the order form (new, copied, edited) and the process editor: 业务跟单 or order creation
    Manager, // the row entries and pages of "业务跟单" (工序管理 and its templates), the order list's recycle bin
    CreateOrder, // a new, copied or imported order: "允许编辑新增订单" (a super administrator holds it)
    EditCut, // adding, changing and removing bundles, the cutting work of a bed: "允许编辑修改裁床" for 业务跟单
    EditRegister, // removing, correcting and restoring registrations: "允许编辑修改登记"
    BinEditCut, // restoring and deleting bundles in the bin: the bin of 业务跟单 and "允许编辑修改裁床"
    Wage, // pay: the wage right
    Super, // the page "我的员工" and what it opens: a super administrator's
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
        // label printing: every member reaches them from an order row; its
        // changes need the cutting right (taking a label's printed mark back
        // asks it in the route).
        { QStringLiteral("/admin/getorderlistbyids"), Need::Member },
        { QStringLiteral("/admin/getorderinfobyorderid"), Need::Member },
        { QStringLiteral("/admin/getcuttinglist"), Need::Member },
        { QStringLiteral("/admin/getcuttingstats"), Need::Member },
        { QStringLiteral("/admin/getcuttingforprint"), Need::Member },
        { QStringLiteral("/admin/searchbundle"), Need::Member },
        { QStringLiteral("/admin/getbundlezgysumbyzgyname"), Need::Member },
        { QStringLiteral("/admin/iszgyexist"), Need::Member },
        { QStringLiteral("/admin/updateprintstatus"), Need::Member },
        { QStringLiteral("/admin/addcutting"), Need::EditCut },
        { QStringLiteral("/admin/updatecutting"), Need::EditCut },
        { QStringLiteral("/admin/removecutting"), Need::EditCut },
        { QStringLiteral("/admin/addzgymain"), Need::EditCut },
        // The order list; its recycle bin button is shown to "业务跟单" only.
        { QStringLiteral("/admin/getorderlist"), Need::OrderList },
        { QStringLiteral("/admin/searchorder"), Need::OrderSearch },
        { QStringLiteral("/admin/getdeletedorders"), Need::Manager },
        { QStringLiteral("/admin/restoreorder"), Need::Manager },
        { QStringLiteral("/admin/harddeleteorder"), Need::Manager },
        { QStringLiteral("/admin/getdeletedcuttinglist"), Need::Manager },
        { QStringLiteral("/admin/restorecutting"), Need::BinEditCut },
        { QStringLiteral("/admin/harddeletecutting"), Need::BinEditCut },
        { QStringLiteral("/admin/getdeletedzgylist"), Need::Manager },
        { QStringLiteral("/admin/restorezgy"), Need::EditRegister },
        { QStringLiteral("/admin/harddeletezgy"), Need::EditRegister },
        // The order form: new, copied, edited, imported.
        { QStringLiteral("/admin/getorderinfo"), Need::OrderForm },
        { QStringLiteral("/admin/basicinfo"), Need::CreateOrder },
        { QStringLiteral("/admin/updateorder"), Need::OrderForm },
        { QStringLiteral("/admin/batchimportorders"), Need::CreateOrder },
        // Row entries of 业务跟单: processes, progress, dashboard, locks.
        // Their registrations carry prices and amounts and the dashboard pays
        // per worker: these windows are the order manager's, who sets the
        // piece prices; a member without the role reads none of it.
        // Templates are reached from the process editor only.
        { QStringLiteral("/admin/getprocesstemplatelist"), Need::Manager },
        { QStringLiteral("/admin/getprocesstemplatedetail"), Need::Manager },
        { QStringLiteral("/admin/addprocesstemplate"), Need::Manager },
        { QStringLiteral("/admin/updateprocesstemplate"), Need::Manager },
        { QStringLiteral("/admin/removeprocesstemplate"), Need::Manager },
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
        { QStringLiteral("/admin/removezgy"), Need::EditRegister },
        { QStringLiteral("/admin/getzgyone"), Need::Manager },
        { QStringLiteral("/admin/findzgybyid"), Need::Manager },
        { QStringLiteral("/admin/getzgybyids"), Need::Manager },
        { QStringLiteral("/admin/getzgylist"), Need::Manager },
        { QStringLiteral("/admin/updatezgy"), Need::EditRegister },
        { QStringLiteral("/admin/batchupdatezgy"), Need::EditRegister },
        { QStringLiteral("/admin/getcuttinglistforbatch"), Need::Manager },
        { QStringLiteral("/admin/addzgy"), Need::Manager },
        // The worker pickers of batch registration and the all-staff export
        // (names only, unless the caller has the staff page).
        { QStringLiteral("/admin/getuserlist"), Need::Manager },
        // Staff: the page "我的员工", its editor, virtual staff and its
        // recycle bin. Changes of a member through "/miniapps/updateuser"
        // and reading another member's record check the same in the route.
        { QStringLiteral("/admin/searchUser"), Need::Super },
        { QStringLiteral("/miniapps/removeuser"), Need::Super },
        { QStringLiteral("/miniapps/adduserinfo"), Need::Super },
        { QStringLiteral("/admin/getdeletedusers"), Need::Super },
        { QStringLiteral("/admin/restoreuser"), Need::Super },
        { QStringLiteral("/admin/harddeleteuser"), Need::Super },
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
    case Need::CreateOrder:
        return r.createOrder;
    case Need::EditCut:
        return r.editCut;
    case Need::EditRegister:
        return r.editRegister;
    case Need::BinEditCut:
        return r.manager && r.editCut;
    case Need::Wage:
        return r.viewWage;
    case Need::Super:
        return r.super;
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

QString missingRightText(ExtraRight right)
{
    // The staff editor's own words for the flag, less its "允许".
    static const char *const words[] = { "编辑新增订单", "编辑修改裁床", "编辑修改登记", "查看工资管理" };
    return QStringLiteral("你没有%1的权限，请联系管理员").arg(QString::fromUtf8(words[int(right)]));
}

QString rightsRefusal(Db &db, const QString &userId, const QString &routeKey)
{
    const QString generic = QStringLiteral("你没有使用该功能的权限，请联系管理员");
    const auto row = table().constFind(routeKey);
    if (row == table().cend())
        return generic;
    if (row.value() == Need::Member)
        return QString();
    const MemberRights rights = rightsOf(db, userId);
    if (holds(rights, row.value()))
        return QString();
    // A missing extra right is named, as the staff editor names it; a
    // missing role keeps the plain refusal.
    switch (row.value()) {
    case Need::CreateOrder:
        return missingRightText(ExtraRight::CreateOrder);
    case Need::EditCut:
        return missingRightText(ExtraRight::EditCut);
    case Need::BinEditCut:
        return rights.manager ? missingRightText(ExtraRight::EditCut) : generic;
    case Need::EditRegister:
        return missingRightText(ExtraRight::EditRegister);
    case Need::Wage:
        return missingRightText(ExtraRight::Wage);
    default:
        return generic;
    }
}

} // namespace standin
