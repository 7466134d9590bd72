#pragma once

// Demo data: one factory with staff of each role and a dozen orders at
// different stages, plus a second factory of the same administrator.

#include "db.h"

namespace standin {
namespace demo {
constexpr const char *kFactoryName = "演示服装厂";
constexpr const char *kSecondFactoryName = "演示针织厂";
constexpr const char *kAdminPhone = "13800000001";
constexpr const char *kAdminPassword = "demo1234";
constexpr const char *kAdminName = "陈厂长";
constexpr const char *kManagerPhone = "13800000002";
// An order manager without the extra rights (creating orders, editing
// cutting and registrations).
constexpr const char *kPlainManagerPhone = "13800000009";
constexpr const char *kCutterPhone = "13800000003";
// This worker still has the initial password, so the client asks to change it.
constexpr const char *kInitialPhone = "13800000004";
constexpr const char *kInitialPassword = "Tg530982";
constexpr const char *kStaffPassword = "demo1234";
constexpr int kFactoryOrders = 12;
constexpr int kSecondFactoryOrders = 2;
// Orders of the first factory that lie in its recycle bin (in no list).
constexpr int kFactoryBinnedOrders = 2;
} // namespace demo

// Creates the demo data unless the database holds a factory already.
// Returns true when it created it.
bool seedDemo(Db &db);

// A kept demo database is dated from the day it was made, so a day later
// its "today" rows are gone. This moves the orders, bundles and
// registrations the seed made, and no request changed since, forward by the
// whole days since then (nothing into the future) and returns that number
// of days; 0 when the demo was made today or the database holds no demo.
// What a user made or changed keeps its dates.
int rebaseDemoDates(Db &db);

} // namespace standin
