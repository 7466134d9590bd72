#pragma once

// Who may call which route. The client shows a window or a row entry only to
// members with the right for it (the sidebar, the order row menu, the wage
// right for the wage pages, the super administrator for the staff page); the
// service asks the same of every request, from one table of route -> right,
// whatever the client sent. Routes check finer rules of their own on top (who
// may lock, unlock, settle), and every right they ask is read through
// `rightsOf`: no route reads roles or allow flags by itself.

#include "db.h"

#include <QString>

namespace standin {

// What a member holds: the roles and allow flags of the account, read the
// way the client reads them (a super administrator holds everything; the
// first of super administrator, 业务跟单 and 裁床 decides the flags).
struct MemberRights
{
    bool super = false;
    bool manager = false; // "业务跟单" or super
    bool cutter = false; // "裁床" or super
    bool viewAllOrders = false;
    bool createOrder = false;
    bool editCut = false;
    bool editRegister = false;
    bool viewWage = false;
};

MemberRights rightsOf(Db &db, const QString &userId);

// The extra rights of the staff editor ("允许编辑新增订单", ...).
enum class ExtraRight { CreateOrder, EditCut, EditRegister, Wage };

// The refusal for a member without that extra right, naming it.
QString missingRightText(ExtraRight right);

// The refusal for a caller without the route's right, or an empty text; a
// missing extra right is named.
// A route missing from the table is refused: a new route must say who may
// call it. routeKey: the router's key ("/admin/x", "GET /messages/").
QString rightsRefusal(Db &db, const QString &userId, const QString &routeKey);

// Whether the table names the route (for the start-up check and tests).
bool hasRightsRow(const QString &routeKey);

} // namespace standin
