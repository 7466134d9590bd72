// The factory's staff: the list, the waiting list, one member's record, the
// administrator's changes to a member (approval and the editor's whole
// record) and removal to the staff recycle bin. Staff is managed on the page
// "我的员工", which only a super administrator has: so only a super
// administrator grants or removes a right (each of which they hold), and
// changes, approves or refuses a member. Every member is looked up in the
// caller's factory only, and nobody locks themselves out.

#include "clock.h"
#include "modules.h"
#include "rights.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace standin {

namespace {

const QString kSuper = QStringLiteral("超级管理员");
const QString kWaiting = QStringLiteral("等待审核");
const QString kApproved = QStringLiteral("同意使用");
const QString kNoMember = QStringLiteral("员工不存在或已被移除");
constexpr qint64 kMaxListRows = 10000;

// Text columns the editor writes, by body key (the column has the same name).
const QStringList &textKeys()
{
    static const QStringList keys { QStringLiteral("name"), QStringLiteral("wxname"), QStringLiteral("wxsex"),
        QStringLiteral("wxemail"), QStringLiteral("wxaddress"), QStringLiteral("wxbirthday"), QStringLiteral("idcard"),
        QStringLiteral("company"), QStringLiteral("department"), QStringLiteral("position"), QStringLiteral("tag1"),
        QStringLiteral("pricepriority") };
    return keys;
}

const QStringList &flagKeys()
{
    static const QStringList keys { QStringLiteral("allowViewAllOrder"), QStringLiteral("allowEditAddOrder"),
        QStringLiteral("allowEditModifyCut"), QStringLiteral("allowEditModifyRegister"),
        QStringLiteral("allowViewWageManagement"), QStringLiteral("allowAllProcess") };
    return keys;
}

const QSet<QString> &staffKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> k;
        for (const QString &key : textKeys())
            k << key;
        for (const QString &key : flagKeys())
            k << key;
        k << QStringLiteral("status") << QStringLiteral("permissions") << QStringLiteral("selectedProcesses")
          << QStringLiteral("wxphone");
        return k;
    }();
    return keys;
}

QStringList textList(const QVariant &json)
{
    QStringList out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toString().toUtf8()).array())
        out << v.toString();
    return out;
}

QString jsonText(const QStringList &list)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

bool isSuper(Call &call)
{
    return rightsOf(call.db, call.session.userId).super;
}

// Refused unless the caller manages staff.
void requireStaffAdmin(Call &call)
{
    if (!isSuper(call))
        throw Refusal(QStringLiteral("只有超级管理员可以管理员工，请联系超级管理员"));
}

const QString kSelect = QStringLiteral(
    "SELECT u._id, u.name, u.wxname, u.wxsex, COALESCE(NULLIF(u.wxphone, ''), p.wxphone, '') AS wxphone, u.wxemail,"
    " u.wxaddress, u.wxbirthday, u.idcard, u.company, u.department, u.position, u.tag1, u.permissions, u.status,"
    " u.pricepriority, u.allowViewAllOrder, u.allowEditAddOrder, u.allowEditModifyCut, u.allowEditModifyRegister,"
    " u.allowViewWageManagement, u.allowAllProcess, u.selectedProcesses, u.belong_id"
    " FROM users u LEFT JOIN people p ON p.openid = u.openid ");

QJsonObject record(const QVariantMap &row)
{
    QJsonObject o;
    for (const QString &key : textKeys())
        o.insert(key, row.value(key).toString());
    for (const QString &key : flagKeys())
        o.insert(key, row.value(key).toLongLong() != 0);
    o.insert(QStringLiteral("_id"), row.value(QStringLiteral("_id")).toString());
    o.insert(QStringLiteral("wxphone"), row.value(QStringLiteral("wxphone")).toString());
    o.insert(QStringLiteral("status"), row.value(QStringLiteral("status")).toString());
    o.insert(QStringLiteral("belong_id"), row.value(QStringLiteral("belong_id")).toString());
    o.insert(
        QStringLiteral("permissions"), QJsonArray::fromStringList(textList(row.value(QStringLiteral("permissions")))));
    o.insert(QStringLiteral("selectedProcesses"),
        QJsonArray::fromStringList(textList(row.value(QStringLiteral("selectedProcesses")))));
    return o;
}

QJsonObject listReply(const QList<QVariantMap> &rows, const QJsonObject &extra)
{
    QJsonArray data;
    for (const QVariantMap &row : rows)
        data.append(record(row));
    QJsonObject more = extra;
    more.insert(QStringLiteral("total"), data.size());
    return ok(data, more);
}

qint64 limitOf(const Call &call)
{
    return qBound<qint64>(0, intArg(call.body, QStringLiteral("limit"), kMaxListRows), kMaxListRows);
}

qint64 offsetOf(const Call &call)
{
    return qMax<qint64>(0, intArg(call.body, QStringLiteral("offset"), 0));
}

QJsonObject userList(Call &call)
{
    const QList<QVariantMap> rows = call.db.query(kSelect
            + QStringLiteral("WHERE u.belong_id = ? AND u.deleted = 0 ORDER BY u.created_at, u.rowid LIMIT ? OFFSET ?"),
        { call.session.belongId, limitOf(call), offsetOf(call) });
    if (isSuper(call))
        return listReply(rows, {});
    // The worker pickers of the order manager's windows: who, not their
    // contact data or rights.
    QJsonArray data;
    for (const QVariantMap &row : rows)
        data.append(QJsonObject { { QStringLiteral("_id"), row.value(QStringLiteral("_id")).toString() },
            { QStringLiteral("name"), row.value(QStringLiteral("name")).toString() } });
    return ok(data, { { QStringLiteral("total"), data.size() } });
}

// "等待审核" lists the members waiting for approval; any other word finds
// members by name, nickname, phone or remark.
QJsonObject searchUser(Call &call)
{
    requireStaffAdmin(call);
    const QString keyword = boundedText(call.body, QStringLiteral("keyword"), bounds::kSearchTerm).trimmed();
    if (keyword.isEmpty())
        return refuse(QStringLiteral("请输入搜索关键词"));
    QList<QVariantMap> rows;
    if (keyword == kWaiting) {
        rows = call.db.query(kSelect
                + QStringLiteral("WHERE u.belong_id = ? AND u.deleted = 0 AND u.status = ?"
                                 " ORDER BY u.created_at, u.rowid LIMIT ? OFFSET ?"),
            { call.session.belongId, kWaiting, limitOf(call), offsetOf(call) });
    } else {
        rows = call.db.query(kSelect
                + QStringLiteral(
                    "WHERE u.belong_id = ?1 AND u.deleted = 0 AND (instr(u.name, ?2) > 0"
                    " OR instr(u.wxname, ?2) > 0 OR instr(COALESCE(NULLIF(u.wxphone, ''), p.wxphone, ''),"
                    " ?2) > 0 OR instr(u.tag1, ?2) > 0) ORDER BY u.created_at, u.rowid LIMIT ?3 OFFSET ?4"),
            { call.session.belongId, keyword, limitOf(call), offsetOf(call) });
    }
    return listReply(rows, { { QStringLiteral("type"), keyword == kWaiting ? kWaiting : QStringLiteral("search") } });
}

// A member of the caller's factory, not removed; refused otherwise.
QVariantMap member(Call &call)
{
    const QString id = boundedId(call.body, QStringLiteral("_id")).trimmed();
    const QVariantMap row = id.isEmpty()
        ? QVariantMap()
        : call.db.one(kSelect + QStringLiteral("WHERE u._id = ? AND u.belong_id = ? AND u.deleted = 0"),
            { id, call.session.belongId });
    if (row.isEmpty())
        throw Refusal(kNoMember);
    return row;
}

QJsonObject userInfo(Call &call)
{
    const QString id = boundedId(call.body, QStringLiteral("_id")).trimmed();
    if (id != call.session.userId)
        requireStaffAdmin(call);
    QJsonObject data = record(member(call));
    // One's own record also holds the lists the account keeps (as the login
    // reply does): a client that lost the answer to their update reads them
    // here.
    if (id == call.session.userId) {
        const QVariantMap lists = call.db.one(
            QStringLiteral("SELECT favoriteOrders, gynameArray, markArray FROM users WHERE _id = ?"), { id });
        for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
            if (!it.value().isNull())
                data.insert(it.key(), QJsonDocument::fromJson(it.value().toString().toUtf8()).array());
        }
    }
    return ok(data);
}

QJsonObject removeUser(Call &call)
{
    requireStaffAdmin(call);
    const QVariantMap target = member(call);
    const QString id = target.value(QStringLiteral("_id")).toString();
    if (id == call.session.userId)
        return refuse(QStringLiteral("不能移除自己的账号"));
    // The staff bin shows when and by whom, newest first.
    call.db.exec(QStringLiteral("UPDATE users SET deleted = 1, deleted_at = ?,"
                                " deleted_by = COALESCE((SELECT name FROM users WHERE _id = ?), '')"
                                " WHERE _id = ? AND belong_id = ?"),
        { standin::nowSecs(), call.session.userId, id, call.session.belongId });
    // A removed member's sessions end with the membership.
    call.db.exec(QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), { id });
    return ok();
}

bool flagValue(const QJsonObject &body, const QString &key)
{
    const QJsonValue v = body.value(key);
    if (!v.isBool())
        throw Refusal(QStringLiteral("权限设置无效"));
    return v.toBool();
}

} // namespace

bool isStaffUpdate(const QJsonObject &body)
{
    for (auto it = body.begin(); it != body.end(); ++it)
        if (staffKeys().contains(it.key()))
            return true;
    return false;
}

QJsonObject updateStaffMember(Call &call)
{
    requireStaffAdmin(call);
    const QVariantMap target = member(call);
    const QString id = target.value(QStringLiteral("_id")).toString();
    const QStringList before = textList(target.value(QStringLiteral("permissions")));

    // One's own rights are given by another administrator, never by oneself.
    // The staff editor sends every right with every save: only a right that
    // would change counts.
    if (id == call.session.userId) {
        for (const QString &key :
            flagKeys() + QStringList { QStringLiteral("permissions"), QStringLiteral("status") }) {
            if (!call.body.contains(key) || key == QLatin1String("allowAllProcess"))
                continue;
            bool same = false;
            if (key == QLatin1String("permissions")) {
                const QStringList asked = boundedTextList(call.body, key);
                same = QSet<QString>(asked.begin(), asked.end()) == QSet<QString>(before.begin(), before.end());
            } else if (key == QLatin1String("status")) {
                same = boundedText(call.body, key) == target.value(key).toString();
            } else {
                same = flagValue(call.body, key) == (target.value(key).toInt() != 0);
            }
            if (!same)
                return refuse(QStringLiteral("不能修改自己的权限，请联系其他管理员"));
        }
    }

    QStringList sets;
    QVariantList values;
    for (auto it = call.body.begin(); it != call.body.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("_id") || key == QLatin1String("wxphone"))
            continue; // the phone number belongs to the member's own account
        if (!staffKeys().contains(key))
            return refuse(QStringLiteral("不支持修改的字段：%1").arg(key.left(bounds::kId)));
        // Column names come from the fixed lists above, never from the body.
        const QString column = *staffKeys().find(key);
        if (textKeys().contains(key)) {
            sets << column + QStringLiteral(" = ?");
            values << boundedText(call.body, key);
        } else if (flagKeys().contains(key)) {
            sets << column + QStringLiteral(" = ?");
            values << (flagValue(call.body, key) ? 1 : 0);
        } else if (key == QLatin1String("status")) {
            const QString status = boundedText(call.body, key);
            if (status != kApproved && status != kWaiting && status != QStringLiteral("拒绝使用"))
                return refuse(QStringLiteral("权限状态无效"));
            if (id == call.session.userId && status != kApproved)
                return refuse(QStringLiteral("不能停用自己的账号"));
            sets << column + QStringLiteral(" = ?");
            values << status;
        } else { // permissions, selectedProcesses (names of processes)
            const QStringList list = boundedTextList(call.body, key, bounds::kListItems,
                key == QLatin1String("selectedProcesses") ? bounds::kProcessName : bounds::kListItem);
            if (key == QLatin1String("permissions")) {
                if (id == call.session.userId && before.contains(kSuper) && !list.contains(kSuper))
                    return refuse(QStringLiteral("不能取消自己的超级管理员权限"));
            }
            sets << column + QStringLiteral(" = ?");
            values << jsonText(list);
        }
    }
    if (sets.isEmpty())
        return refuse(QStringLiteral("没有需要修改的内容"));
    values << id << call.session.belongId;
    call.db.exec(QStringLiteral("UPDATE users SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE _id = ? AND belong_id = ? AND deleted = 0"),
        values);
    // A member shut out or sent back to approval is logged out at once.
    if (call.body.contains(QStringLiteral("status")) && boundedText(call.body, QStringLiteral("status")) != kApproved)
        call.db.exec(QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), { id });
    return ok();
}

Module staffModule()
{
    Module m;
    m.name = QStringLiteral("staff");
    for (const char *column : { "wxname", "wxsex", "wxphone", "wxemail", "wxaddress", "wxbirthday", "idcard", "company",
             "department", "position", "tag1", "pricepriority" })
        m.migrations
            << QStringLiteral("ALTER TABLE users ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(QLatin1String(column));
    m.migrations << QStringLiteral("ALTER TABLE users ADD COLUMN status TEXT NOT NULL DEFAULT '同意使用'")
                 << QStringLiteral("ALTER TABLE users ADD COLUMN allowAllProcess INTEGER NOT NULL DEFAULT 1")
                 << QStringLiteral("ALTER TABLE users ADD COLUMN selectedProcesses TEXT NOT NULL DEFAULT '[]'")
                 << QStringLiteral("CREATE INDEX users_factory_live ON users(belong_id, deleted, created_at)");
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getuserlist"), userList, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/searchUser"), searchUser, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getuserinfo"), userInfo, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/miniapps/removeuser"), removeUser);
        // "/miniapps/updateuser" is the account module's route: it hands a
        // body with staff keys to updateStaffMember.
    };
    return m;
}

} // namespace standin
