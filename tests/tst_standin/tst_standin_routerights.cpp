// Who may call which route: every session route, one row each, called over
// HTTP by six members from a plain worker to a super administrator; a
// refusal for want of a role has its own message, one for want of an extra
// right names it.

#include "fixture.h"
#include "testenv.h"

#include "orderstore.h"
#include "rights.h"

class TstStandinRouteRights : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factory;
    // w: 员工; v: 员工 with "allowViewAllOrder"; c: 裁床 that creates
    // orders; m: 业务跟单 without the wage right; p: 业务跟单 with it;
    // r: 业务跟单 that corrects registrations; s: 超级管理员.
    QMap<QChar, Caller> callers;
    QMap<QChar, QString> ids;

    static QString deniedText() { return QStringLiteral("你没有使用该功能的权限，请联系管理员"); }

    QStringList orderNumbers(const QString &path, const QJsonObject &body, QChar who) const
    {
        QStringList numbers;
        const QJsonObject reply = f.post(path, body, callers.value(who).headers());
        for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray())
            numbers << v.toObject().value(QStringLiteral("id")).toString();
        numbers.sort();
        return numbers;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.start());
        factory = f.factory(QStringLiteral("甲厂"));
        const struct
        {
            char key;
            const char *role;
            const char *flags;
        } members[] = {
            { 'w', "员工", "" },
            { 'v', "员工", "allowViewAllOrder = 1" },
            { 'c', "裁床", "allowEditAddOrder = 1" },
            { 'm', "业务跟单", "allowViewAllOrder = 1, allowEditAddOrder = 1, allowEditModifyCut = 1" },
            { 'p', "业务跟单", "allowViewAllOrder = 1, allowViewWageManagement = 1" },
            { 'r', "业务跟单", "allowEditModifyRegister = 1" },
            { 's', "超级管理员", "" },
        };
        int n = 0;
        for (const auto &m : members) {
            const Person person = f.person(QStringLiteral("1390000000%1").arg(++n), QStringLiteral("pw"), factory);
            const QString id = f.account(person, factory, QString::fromUtf8(m.role), { QString::fromUtf8(m.role) });
            if (*m.flags)
                f.db([&](standin::Db &d) {
                    return d.exec(
                        QStringLiteral("UPDATE users SET %1 WHERE _id = ?").arg(QLatin1String(m.flags)), { id });
                });
            ids.insert(QLatin1Char(m.key), id);
            callers.insert(QLatin1Char(m.key), Caller::from(f.login(person.phone, person.password)));
            QVERIFY(!callers.value(QLatin1Char(m.key)).token.isEmpty());
        }
    }

    void cleanupTestCase() { f.server.reset(); }

    // A route nobody placed in the table would be refused to everyone.
    void everyRouteHasARow()
    {
        const QStringList routes = f.server->router().sessionRoutes();
        QVERIFY(routes.size() > 80);
        for (const QString &route : routes)
            QVERIFY2(standin::hasRightsRow(route), qPrintable(route));
    }

    void routeRights_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<QString>("named"); // the refusal naming the extra right, if the route asks one
        QTest::addColumn<QString>("plain"); // who is refused for want of the role all the same
        const QString all = QStringLiteral("wvcmprs");
        const QString orderList = QStringLiteral("vcmprs");
        const QString orderForm = QStringLiteral("cmprs");
        const QString manager = QStringLiteral("mprs");
        const QString createOrder = QStringLiteral("cms");
        const QString editCut = QStringLiteral("cms");
        const QString binEditCut = QStringLiteral("ms"); // the bin is the order manager's
        const QString editRegister = QStringLiteral("rs");
        const QString wage = QStringLiteral("ps");
        const QString super = QStringLiteral("s");
        const QList<QPair<const char *, QString>> rows {
            { "/admin/userbyopenid", all },
            { "/admin/cloneuserifneed", all },
            { "/miniapps/updateuser", all },
            { "/admin/getuserinfo", all },
            { "/admin/getorderlistbyids", all },
            { "/admin/getorderinfobyorderid", all },
            { "/admin/getcuttinglist", all },
            { "/admin/getcuttingstats", all },
            { "/admin/getcuttingforprint", all },
            { "/admin/searchbundle", all },
            { "/admin/getbundlezgysumbyzgyname", all },
            { "/admin/iszgyexist", all },
            { "/admin/updateprintstatus", all },
            { "/admin/addcutting", editCut },
            { "/admin/updatecutting", editCut },
            { "/admin/removecutting", editCut },
            { "/admin/addzgymain", editCut },
            { "/admin/getorderlist", orderList },
            { "/admin/searchorder", orderList },
            { "/admin/getdeletedorders", manager },
            { "/admin/restoreorder", manager },
            { "/admin/harddeleteorder", manager },
            { "/admin/getdeletedcuttinglist", manager },
            { "/admin/restorecutting", binEditCut },
            { "/admin/harddeletecutting", binEditCut },
            { "/admin/getdeletedzgylist", manager },
            { "/admin/restorezgy", editRegister },
            { "/admin/harddeletezgy", editRegister },
            { "/admin/getorderinfo", orderForm },
            { "/admin/basicinfo", createOrder },
            { "/admin/updateorder", orderForm },
            { "/admin/batchimportorders", createOrder },
            { "/admin/getprocesstemplatelist", manager },
            { "/admin/getprocesstemplatedetail", manager },
            { "/admin/addprocesstemplate", manager },
            { "/admin/updateprocesstemplate", manager },
            { "/admin/removeprocesstemplate", manager },
            { "/admin/renameordergy", manager },
            { "/admin/setlockstatus", manager },
            { "/admin/setordercompleted", manager },
            { "/admin/refreshorderprogress", manager },
            { "/admin/removeorder", manager },
            { "/admin/getzgysumbyorder", manager },
            { "/admin/getzgysumbyuser", manager },
            { "/admin/getzgyjggsumbybundle", manager },
            { "/admin/getzgyjggsumbyzgy", manager },
            { "/admin/getfinishedjgg", manager },
            { "/admin/getallbundlesprogress", manager },
            { "/admin/getorderprocessstats", manager },
            { "/admin/getzgylistpaged", manager },
            { "/admin/findzgylistbyordermake", manager },
            { "/admin/searchzgy", manager },
            { "/admin/removezgy", editRegister },
            { "/admin/getzgyone", manager },
            { "/admin/findzgybyid", manager },
            { "/admin/getzgybyids", manager },
            { "/admin/getzgylist", manager },
            { "/admin/updatezgy", editRegister },
            { "/admin/batchupdatezgy", editRegister },
            { "/admin/getcuttinglistforbatch", manager },
            { "/admin/addzgy", manager },
            { "/admin/getuserlist", manager },
            { "/admin/searchUser", super },
            { "/miniapps/removeuser", super },
            { "/miniapps/adduserinfo", super },
            { "/admin/getdeletedusers", super },
            { "/admin/restoreuser", super },
            { "/admin/harddeleteuser", super },
            { "/admin/getmonthsalarytotal", wage },
            { "/admin/settlerecords", wage },
            { "/admin/unsettlerecords", wage },
            { "/admin/getuserzgybydate", wage },
            { "/admin/getsettlements", wage },
            { "/admin/getsettlementdetails", wage },
            { "/admin/getsalaryconfirmstatus", wage },
            { "/admin/getbonuslist", wage },
            { "/admin/addbonusrecord", wage },
            { "/admin/removebonusrecord", wage },
            { "/admin/addbonusbatch", wage },
            { "/admin/zgybyworkiddate", wage },
            { "/admin/getuserwagelist", wage },
            { "/admin/getprocessstats", wage },
            { "/admin/getorderforsettle", wage },
        };
        // The two rights of one set of members are told apart by route.
        const QStringList creating { QStringLiteral("/admin/basicinfo"), QStringLiteral("/admin/batchimportorders") };
        auto named = [&](const QString &path, const QString &allowed) {
            const char *word = creating.contains(path)        ? "编辑新增订单"
                : allowed == editCut || allowed == binEditCut ? "编辑修改裁床"
                : allowed == editRegister                     ? "编辑修改登记"
                : allowed == wage                             ? "查看工资管理"
                                                              : nullptr;
            return word ? QStringLiteral("你没有%1的权限，请联系管理员").arg(QString::fromUtf8(word)) : QString();
        };
        for (const auto &row : rows) {
            const QString path = QString::fromLatin1(row.first);
            QTest::newRow(row.first) << path << row.second << named(path, row.second)
                                     << (row.second == binEditCut ? QStringLiteral("wvc") : QString());
        }
    }
    void routeRights()
    {
        QFETCH(QString, path);
        QFETCH(QString, allowed);
        QFETCH(QString, named);
        QFETCH(QString, plain);
        // The body is the emptiest a route takes: a route past the rights
        // check refuses it for want of data, never for want of the right.
        const QByteArray body = path == QLatin1String("/admin/addzgy") ? QByteArray("[]") : QByteArray("{}");
        for (auto it = callers.cbegin(); it != callers.cend(); ++it) {
            const QJsonObject reply = standinPostRaw(f.port, path, body, it.value().headers());
            QVERIFY2(reply.contains(QStringLiteral("status")), qPrintable(path));
            const QString message = reply.value(QStringLiteral("message")).toString();
            const QString why = QStringLiteral("%1 by %2: %3").arg(path, it.key(), message);
            if (allowed.contains(it.key()))
                QVERIFY2(message != deniedText() && (named.isEmpty() || message != named), qPrintable(why));
            else
                QVERIFY2(
                    message == (named.isEmpty() || plain.contains(it.key()) ? deniedText() : named), qPrintable(why));
        }
    }

    // Without "allowViewAllOrder" the list and the search hold only the
    // member's own orders.
    void orderListShowsWhatTheMemberMaySee()
    {
        f.db([&](standin::Db &d) {
            standin::insertOrder(d, factory,
                { { QStringLiteral("id"), QStringLiteral("K-1") }, { QStringLiteral("style"), QStringLiteral("卫衣") },
                    { QStringLiteral("workid"), ids.value(QLatin1Char('c')) } });
            return standin::insertOrder(d, factory,
                { { QStringLiteral("id"), QStringLiteral("K-2") }, { QStringLiteral("style"), QStringLiteral("卫衣") },
                    { QStringLiteral("workid"), ids.value(QLatin1Char('m')) } });
        });
        const QJsonObject list { { QStringLiteral("limit"), 20 }, { QStringLiteral("offset"), 0 } };
        const QJsonObject search { { QStringLiteral("keywords"), QStringLiteral("卫衣") } };
        for (const QString &path : { QStringLiteral("/admin/getorderlist"), QStringLiteral("/admin/searchorder") }) {
            const QJsonObject body = path.endsWith(QLatin1String("list")) ? list : search;
            QCOMPARE(orderNumbers(path, body, QLatin1Char('c')), QStringList { QStringLiteral("K-1") });
            QCOMPARE(orderNumbers(path, body, QLatin1Char('v')), QStringList({ "K-1", "K-2" }));
            QCOMPARE(orderNumbers(path, body, QLatin1Char('m')), QStringList({ "K-1", "K-2" }));
        }
        // The wage right settles by order: its search finds every order, as
        // the settlement window's date list shows them; the order list
        // stays the member's own.
        const QString wageManager = ids.value(QLatin1Char('p'));
        auto setViewAll = [&](int on) {
            f.db([&](standin::Db &d) {
                return d.exec(
                    QStringLiteral("UPDATE users SET allowViewAllOrder = ? WHERE _id = ?"), { on, wageManager });
            });
        };
        setViewAll(0);
        QCOMPARE(orderNumbers(QStringLiteral("/admin/searchorder"), search, QLatin1Char('p')),
            QStringList({ "K-1", "K-2" }));
        QCOMPARE(orderNumbers(QStringLiteral("/admin/getorderlist"), list, QLatin1Char('p')), QStringList());
        setViewAll(1);
    }

    // The worker pickers of the order manager's windows get who is who;
    // contact data and rights are for the staff page.
    void staffListKeepsContactsForTheStaffPage()
    {
        f.db([&](standin::Db &d) {
            return d.exec(QStringLiteral("UPDATE users SET idcard = '110101199001011234', wxaddress = '佛山'"));
        });
        const QJsonObject body { { QStringLiteral("limit"), 100 }, { QStringLiteral("offset"), 0 } };
        for (QChar who : { QLatin1Char('m'), QLatin1Char('s') }) {
            const QJsonArray list = f.post(QStringLiteral("/admin/getuserlist"), body, callers.value(who).headers())
                                        .value(QStringLiteral("data"))
                                        .toArray();
            QCOMPARE(list.size(), callers.size());
            for (const QJsonValue &v : list) {
                const QJsonObject member = v.toObject();
                QVERIFY(!member.value(QStringLiteral("_id")).toString().isEmpty());
                QVERIFY(!member.value(QStringLiteral("name")).toString().isEmpty());
                const QStringList keys = member.keys();
                if (who == QLatin1Char('m'))
                    QCOMPARE(keys, QStringList({ "_id", "name" }));
                else
                    QVERIFY(keys.contains(QStringLiteral("idcard")) && keys.contains(QStringLiteral("permissions")));
            }
        }
    }

    // Labels are marked printed by whoever prints them; taking the mark
    // back changes the cutting and needs its right.
    void unmarkingPrintedLabelsNeedsCuttingRights()
    {
        const QString order = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factory, { { QStringLiteral("id"), QStringLiteral("P-1") } });
        });
        const QString bundle = f.db([&](standin::Db &d) {
            return standin::insertBundle(
                d, factory, order, QStringLiteral("cut"), 1, QStringLiteral("红"), QStringLiteral("M"), 10, true, 0);
        });
        const QJsonObject unmark { { QStringLiteral("ids"), QJsonArray { bundle } },
            { QStringLiteral("printed"), false } };
        QCOMPARE(status(f.post(
                     QStringLiteral("/admin/updateprintstatus"), unmark, callers.value(QLatin1Char('w')).headers())),
            0);
        QCOMPARE(status(f.post(
                     QStringLiteral("/admin/updateprintstatus"), unmark, callers.value(QLatin1Char('c')).headers())),
            1);
    }
};

QTEST_GUILESS_MAIN(TstStandinRouteRights)
#include "tst_standin_routerights.moc"
