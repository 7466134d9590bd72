// Additions to the staff and wage pages: virtual members of staff (an
// approved account without a phone login, whose work the administrator
// registers), one bonus or deduction booked for many workers at once, and
// one worker's registrations of a range for the all-staff export.
// Both are writes of the caller's factory only: the factory is the
// session's, every worker is looked up in it, and the operator of a bonus is
// the caller's own account.

#include "clock.h"
#include "modules.h"
#include "pictureaddress.h"
#include "registrationstore.h"
#include "rights.h"
#include "security.h"
#include "wagestore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

namespace standin {

namespace {

const QString kSuper = QStringLiteral("超级管理员");
const QString kManager = QStringLiteral("业务跟单");
constexpr int kMaxBatch = 1000;
constexpr qint64 kMaxWorkerRecords = 50000;

QJsonObject addFakeUser(Call &call)
{
    // Virtual staff are added on the staff page, a super administrator's.
    if (!rightsOf(call.db, call.session.userId).super)
        return refuse(QStringLiteral("只有超级管理员可以管理员工，请联系超级管理员"));
    const QString belongId = boundedId(call.body, QStringLiteral("belong_id"));
    if (!belongId.isEmpty() && belongId != call.session.belongId)
        return refuse(QStringLiteral("只能为本工厂添加员工"));
    // Every text as the staff editor stores it.
    const QString name = boundedText(call.body, QStringLiteral("name"));
    if (name.isEmpty())
        return refuse(QStringLiteral("虚拟用户名字不能为空"));
    const QString phone = boundedId(call.body, QStringLiteral("wxphone"));
    static const QRegularExpression elevenDigits(QStringLiteral("^[0-9]{11}$"));
    if (!elevenDigits.match(phone).hasMatch())
        return refuse(QStringLiteral("虚拟用户电话必须为11位"));

    static const QStringList categories { kSuper, kManager, QStringLiteral("裁床"), QStringLiteral("半成品工艺"),
        QStringLiteral("车缝工坊"), QStringLiteral("成品工艺") };
    const QStringList permissions = boundedTextList(call.body, QStringLiteral("permissions"));
    for (const QString &p : permissions)
        if (!categories.contains(p))
            return refuse(QStringLiteral("员工权限不正确：%1").arg(p));
    // The page shows each category once.
    QStringList unique;
    for (const QString &p : permissions)
        if (!unique.contains(p))
            unique << p;

    const QString id = newId();
    const QStringList texts { QStringLiteral("wxsex"), QStringLiteral("wxemail"), QStringLiteral("wxaddress"),
        QStringLiteral("wxbirthday"), QStringLiteral("idcard"), QStringLiteral("company"), QStringLiteral("department"),
        QStringLiteral("position"), QStringLiteral("tag1") };
    QStringList columns { QStringLiteral("_id"), QStringLiteral("belong_id"), QStringLiteral("name"),
        QStringLiteral("wxname"), QStringLiteral("wxphone"), QStringLiteral("permissions"), QStringLiteral("status"),
        QStringLiteral("isfakeuser"), QStringLiteral("created_at") };
    QVariantList values { id, call.session.belongId, name, name, phone,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(unique)).toJson(QJsonDocument::Compact)),
        QStringLiteral("同意使用"), 1, standin::nowSecs() };
    for (const QString &key : texts) {
        columns << key;
        values << boundedText(call.body, key);
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // No person and no password: the account cannot log in.
    call.db.exec(QStringLiteral("INSERT INTO users (%1) VALUES (%2)")
                     .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
        values);
    return ok(QJsonObject { { QStringLiteral("_id"), id } });
}

QJsonObject addBonusBatch(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuse(QStringLiteral("你没有工资管理的权限，请联系管理员"));
    const QJsonValue list = call.body.value(QStringLiteral("employees"));
    if (!list.isArray() || list.toArray().isEmpty())
        return refuse(QStringLiteral("请至少选择一个员工"));
    if (list.toArray().size() > kMaxBatch)
        return refuse(QStringLiteral("一次最多选择%1名员工").arg(kMaxBatch));
    QStringList ids;
    for (const QJsonValue &v : list.toArray()) {
        const QJsonValue id = v.toObject().value(QStringLiteral("workid"));
        ids << (id.isString() && id.toString().size() <= bounds::kId ? id.toString() : QString());
    }
    // A number, as the batch dialog sends it; the rest as every bonus.
    if (!call.body.value(QStringLiteral("amount")).isDouble())
        return refuse(QStringLiteral("金额格式不正确"));
    BonusEntry entry = bonusEntryOf(call);

    // The route runs in one transaction: the batch is booked whole or not.
    int success = 0;
    int fail = 0;
    QSet<QString> seen;
    for (const QString &raw : ids) {
        const QString id = raw.trimmed();
        const bool known = !id.isEmpty() && !seen.contains(id)
            && !call.db
                    .one(QStringLiteral("SELECT _id FROM users WHERE _id = ? AND belong_id = ? AND deleted = 0"),
                        { id, call.session.belongId })
                    .isEmpty();
        seen.insert(id);
        if (!known) {
            ++fail;
            continue;
        }
        entry.userId = id;
        insertBonus(call.db, entry);
        ++success;
    }
    return ok(QJsonObject { { QStringLiteral("successCount"), success }, { QStringLiteral("failCount"), fail } });
}

// One worker's registrations of a range, oldest first, for the all-staff
// export. The worker must be of the caller's factory, whatever the body says.
QJsonObject workerRangeRegistrations(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuse(QStringLiteral("没有查看工资的权限，请联系管理员"));
    const QString workId = boundedId(call.body, QStringLiteral("workid")).trimmed();
    if (workId.isEmpty()
        || call.db
               .one(QStringLiteral("SELECT _id FROM users WHERE _id = ? AND belong_id = ?"),
                   { workId, call.session.belongId })
               .isEmpty())
        return refuse(QStringLiteral("员工不存在或已被移除"));
    const QString format = QStringLiteral("yyyy-MM-dd");
    const QString startText = boundedText(call.body, QStringLiteral("startdate"), 10);
    const QString endText = boundedText(call.body, QStringLiteral("enddate"), 10);
    const QDate start = QDate::fromString(startText, format);
    const QDate end = QDate::fromString(endText, format);
    if (!start.isValid() || !end.isValid() || start.toString(format) != startText || end.toString(format) != endText
        || end < start)
        return refuse(QStringLiteral("请选择正确的起止日期"));
    const qint64 limit = qBound<qint64>(1, intArg(call.body, QStringLiteral("limit"), 50000), kMaxWorkerRecords);
    const qint64 offset
        = qBound<qint64>(0, intArg(call.body, QStringLiteral("offset"), 0), std::numeric_limits<int>::max());
    // Oldest first, read and sent a piece at a time.
    call.nextItems = registrationPieces(QStringLiteral(" WHERE r.belong_id = ? AND r.deleted = 0 AND o.deleted = 0"
                                                       " AND r.userid = ?"),
        { call.session.belongId, workId }, QDateTime(start, QTime(0, 0)).toSecsSinceEpoch(),
        QDateTime(end.addDays(1), QTime(0, 0)).toSecsSinceEpoch(), false, limit, offset, servedAt(call.header));
    return ok(QJsonArray());
}

} // namespace

Module staffExtraModule()
{
    Module m;
    m.name = QStringLiteral("staffextra");
    m.migrations = QStringList {
        QStringLiteral("ALTER TABLE users ADD COLUMN isfakeuser INTEGER NOT NULL DEFAULT 0"),
    };
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/miniapps/adduserinfo"), addFakeUser);
        r.post(QStringLiteral("/admin/addbonusbatch"), addBonusBatch);
        r.postList(QStringLiteral("/admin/zgybyworkiddate"), workerRangeRegistrations);
    };
    return m;
}

} // namespace standin
