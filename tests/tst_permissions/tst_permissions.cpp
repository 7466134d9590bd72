/*
 * Checks how the user store turns a role list and a string of granted rights into permission
 * flags, how it answers a question about one role, and how it matches favourite orders. The first
 * two checks are table-driven: a data function supplies rows, and the function of the same name
 * fills the store through the fixture and compares the answer. All tests work on the one store
 * that UserStore::current() returns, so it is reset after each of them.
 */
#include "common/userstore.h"
#include "fixtures.h"
#include "testenv.h"

#include <QJsonArray>

namespace {

const QString kSuper = QStringLiteral("超级管理员");
const QString kOrderManager = QStringLiteral("业务跟单");
const QString kCuter = QStringLiteral("裁床");

// The eight flags in their order, as digits.
QString digits(const UserPermissions &p)
{
    // A text of eight digits lets one comparison cover all flags, and a failure prints them side
    // by side. The order must stay that of the expected column: "01001000" means order manager
    // plus create.
    QString s;
    for (bool b : { p.isSuperAdmin, p.isOrderManager, p.isCuter, p.canViewAllOrders, p.canCreateOrder, p.canEditCut,
             p.canEditOrderRegister, p.canViewWageManagement })
        s += b ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

} // namespace

// The class is declared in a source file, so its moc output has to be included at the end.
class tst_Permissions : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after every data row too, also when a comparison failed, so no roles or
    // favourites carry over.
    void cleanup() { UserStore::current().reset(); }
    void permissionFlags_data();
    void permissionFlags();
    void roleTest_data();
    void roleTest();
    void favouritesAreCaseSensitive();
};

void tst_Permissions::permissionFlags_data()
{
    QTest::addColumn<QJsonArray>("roles");
    // Five digits for the last five flags, in the same order. For an order manager "10101"
    // switches on view all, edit cut and wage, which gives "01010101".
    QTest::addColumn<QString>("allow");
    // super, orderManager, cuter, viewAll, create, editCut, editRegister, wage
    QTest::addColumn<QString>("expected");

    // The role alone raises all eight flags, the two other role flags included, even with no right
    // granted.
    QTest::newRow("super admin, no extra rights") << QJsonArray { kSuper } << "00000"
                                                  << "11111111";
    QTest::newRow("super admin among other roles") << QJsonArray { QStringLiteral("仓库"), kSuper } << "00000"
                                                   << "11111111";
    QTest::newRow("order manager, no extra rights") << QJsonArray { kOrderManager } << "00000"
                                                    << "01000000";
    QTest::newRow("order manager, all extra rights") << QJsonArray { kOrderManager } << "11111"
                                                     << "01011111";
    QTest::newRow("order manager, every other right") << QJsonArray { kOrderManager } << "10101"
                                                      << "01010101";
    QTest::newRow("order manager, create only") << QJsonArray { kOrderManager } << "01000"
                                                << "01001000";
    // Edit cut comes from the role here: its digit is 0 in "10000", yet the flag is set.
    QTest::newRow("cutter sees all orders") << QJsonArray { kCuter } << "10000"
                                            << "00110100";
    // The last two digits are granted but stay without effect for this role.
    QTest::newRow("cutter never edits registrations or sees wages") << QJsonArray { kCuter } << "11111"
                                                                    << "00111100";
    // Both role flags are set, while the last five flags repeat the granted digits "00100"
    // unchanged.
    QTest::newRow("order manager rule wins over cutter") << QJsonArray { kCuter, kOrderManager } << "00100"
                                                         << "01100100";
    QTest::newRow("no roles, view all orders") << QJsonArray() << "10000"
                                               << "00010000";
    // Without a known role only view all can be granted; the other four digits are ignored.
    QTest::newRow("no roles, every extra right") << QJsonArray() << "11111"
                                                 << "00010000";
    QTest::newRow("no roles, nothing") << QJsonArray() << "00000"
                                       << "00000000";
    QTest::newRow("unknown role, every extra right") << QJsonArray { QStringLiteral("仓库") } << "11111"
                                                     << "00010000";
    // A trailing space or only the first part of a role name counts as no role, so the result
    // equals that of an empty list.
    QTest::newRow("role text must match exactly")
        << QJsonArray { kSuper + QLatin1Char(' '), QStringLiteral("业务") } << "11111"
        << "00010000";
    // Numbers, booleans and objects in the array are passed over without raising a flag.
    QTest::newRow("non-text entries are no roles") << QJsonArray { 1, QJsonValue(true), QJsonObject() } << "00000"
                                                   << "00000000";
}

void tst_Permissions::permissionFlags()
{
    QFETCH(QJsonArray, roles);
    QFETCH(QString, allow);
    QFETCH(QString, expected);
    UserStore &store = UserStore::current();
    Fixtures::fillRights(store, roles, allow);
    QCOMPARE(digits(store.permissions()), expected);
}

void tst_Permissions::roleTest_data()
{
    QTest::addColumn<QJsonArray>("roles");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("expected");

    QTest::newRow("super admin passes order manager") << QJsonArray { kSuper } << kOrderManager << true;
    // The asked text need not be a role at all when the user is super admin.
    QTest::newRow("super admin passes any text") << QJsonArray { kSuper } << QStringLiteral("随便") << true;
    QTest::newRow("super admin later in the list") << QJsonArray { kCuter, kSuper } << kOrderManager << true;
    QTest::newRow("own role") << QJsonArray { kCuter, kOrderManager } << kOrderManager << true;
    QTest::newRow("other role") << QJsonArray { kOrderManager } << kCuter << false;
    QTest::newRow("order manager is no super admin") << QJsonArray { kOrderManager } << kSuper << false;
    QTest::newRow("empty list, super admin") << QJsonArray() << kSuper << false;
    QTest::newRow("empty list, empty text") << QJsonArray() << QString() << false;
    QTest::newRow("empty text is no role") << QJsonArray { kCuter } << QString() << false;
    QTest::newRow("case matters") << QJsonArray { QStringLiteral("admin") } << QStringLiteral("Admin") << false;
}

void tst_Permissions::roleTest()
{
    QFETCH(QJsonArray, roles);
    QFETCH(QString, asked);
    QFETCH(bool, expected);
    UserStore &store = UserStore::current();
    // Every right is granted in each row, so an expected false shows that rights never stand in
    // for a role.
    Fixtures::fillRights(store, roles, QStringLiteral("11111"));
    QCOMPARE(store.hasPermission(asked), expected);
}

void tst_Permissions::favouritesAreCaseSensitive()
{
    UserStore &store = UserStore::current();
    // The ids are chosen for near misses: "5f3ab1" differs in one letter's case, and "7" is only a
    // part of "77".
    store.favoriteOrders = QStringList { QStringLiteral("5f3aB1"), QStringLiteral("77") };
    QVERIFY(store.isFavoriteOrder(QStringLiteral("5f3aB1")));
    QVERIFY(store.isFavoriteOrder(QStringLiteral("77")));
    QVERIFY(!store.isFavoriteOrder(QStringLiteral("5f3ab1")));
    QVERIFY(!store.isFavoriteOrder(QStringLiteral("7")));
    QVERIFY(!store.isFavoriteOrder(QString()));
}

TESS_TEST_MAIN(tst_Permissions)
#include "tst_permissions.moc"
