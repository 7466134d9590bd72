// Login, the person's factory accounts, factory switch and account updates.

#include "accounts.h"
#include "clock.h"
#include "modules.h"
#include "security.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QSet>

namespace standin {

namespace {

QJsonArray jsonArray(const QVariant &text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).array();
}

QString jsonText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Compared with when the phone number is unknown, so that a wrong number and
// a wrong password take the same time.
const QString &dummyHash()
{
    static const QString hash = hashPassword(QStringLiteral("00000000000000000000000000000000"));
    return hash;
}

const QString kBadLogin = QStringLiteral("手机号或密码错误，请重新输入");

const QString kTooManyFailures = QStringLiteral("登录失败次数过多，请稍后再试");

const QString kApproved = QStringLiteral("同意使用");

// Why an account with this approval status cannot be used, or an empty text.
QString approvalRefusal(const QString &status)
{
    if (status == kApproved)
        return QString();
    if (status == QStringLiteral("等待审核"))
        return QStringLiteral("你的账号正在等待工厂管理员审核，审核通过后才能登录");
    return QStringLiteral("你的账号已被工厂管理员拒绝使用，请联系工厂管理员");
}

// The slow part of the login, outside the write lock: the password hash.
// Numbers nobody has are hashed and counted alike, so neither the answer nor
// its time tells whether a number exists.
QJsonObject checkLogin(Call &call, LoginLimiter &limiter)
{
    const QString phone = boundedId(call.body, QStringLiteral("wxphone")).trimmed();
    const QString md5 = boundedId(call.body, QStringLiteral("password"));
    if (phone.isEmpty() || md5.isEmpty())
        return refuse(QStringLiteral("手机号或密码不能为空，请重新输入"));
    if (limiter.blocked(phone))
        return refuse(kTooManyFailures);

    const QVariantMap person
        = call.db.one(QStringLiteral("SELECT openid, password_hash FROM people WHERE wxphone = ?"), { phone });
    const QString stored = person.value(QStringLiteral("password_hash")).toString();
    if (!verifyPassword(md5, person.isEmpty() ? dummyHash() : stored) || person.isEmpty()) {
        limiter.failed(phone);
        return refuse(kBadLogin);
    }
    limiter.succeeded(phone);
    call.prepared.insert(QStringLiteral("openid"), person.value(QStringLiteral("openid")));
    call.prepared.insert(QStringLiteral("password_hash"), stored);
    return QJsonObject();
}

QJsonObject login(Call &call)
{
    const QVariantMap person = call.db.one(QStringLiteral("SELECT openid, wxphone, password_hash, wximg, "
                                                          "active_belong_id FROM people WHERE openid = ?"),
        { call.prepared.value(QStringLiteral("openid")) });
    // The password checked is still the password: it was not changed meanwhile.
    if (person.isEmpty()
        || person.value(QStringLiteral("password_hash")) != call.prepared.value(QStringLiteral("password_hash")))
        return refuse(kBadLogin);

    const QString openid = person.value(QStringLiteral("openid")).toString();
    // An approved account first: the factory chosen last (factory switch),
    // else the oldest. A person refused by one factory still reaches the
    // others; with no approved account the refusal names the chosen one's.
    const QVariantMap user
        = call.db.one(QStringLiteral("SELECT u.*, f.name AS belong_name, f.isshowprintname, f.printname "
                                     "FROM users u JOIN factories f ON f._id = u.belong_id "
                                     "WHERE u.openid = ? AND u.deleted = 0 "
                                     "ORDER BY (u.status = ?) DESC, (u.belong_id = ?) DESC, u.created_at, u.rowid "
                                     "LIMIT 1"),
            { openid, kApproved, person.value(QStringLiteral("active_belong_id")) });
    if (user.isEmpty())
        return refuse(QStringLiteral("该手机号还没有加入任何工厂，请联系工厂管理员"));
    const QString refusal = approvalRefusal(user.value(QStringLiteral("status")).toString());
    if (!refusal.isEmpty())
        return refuse(refusal);

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString token = newSessionToken();
    call.db.exec(QStringLiteral("DELETE FROM sessions WHERE expires_at <= ?"), { now });
    call.db.exec(
        QStringLiteral("INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)"),
        { sha256Hex(token), user.value(QStringLiteral("_id")), now, now + Router::kSessionDays * 24 * 3600 });

    QJsonObject data {
        { QStringLiteral("_id"), user.value(QStringLiteral("_id")).toString() },
        { QStringLiteral("name"), user.value(QStringLiteral("name")).toString() },
        { QStringLiteral("wxphone"), person.value(QStringLiteral("wxphone")).toString() },
        { QStringLiteral("belong_id"), user.value(QStringLiteral("belong_id")).toString() },
        { QStringLiteral("belong_name"), user.value(QStringLiteral("belong_name")).toString() },
        { QStringLiteral("openid"), openid },
        { QStringLiteral("wximg"), person.value(QStringLiteral("wximg")).toString() },
        { QStringLiteral("permissions"), jsonArray(user.value(QStringLiteral("permissions"))) },
        { QStringLiteral("password"), token },
        { QStringLiteral("favoriteOrders"), jsonArray(user.value(QStringLiteral("favoriteOrders"))) },
    };
    // Absent lists make the client fall back to its defaults.
    for (const QString &key : { QStringLiteral("gynameArray"), QStringLiteral("markArray") }) {
        if (!user.value(key).isNull())
            data.insert(key, jsonArray(user.value(key)));
    }
    for (const QString &key : { QStringLiteral("allowViewAllOrder"), QStringLiteral("allowEditAddOrder"),
             QStringLiteral("allowEditModifyCut"), QStringLiteral("allowEditModifyRegister"),
             QStringLiteral("allowViewWageManagement") }) {
        data.insert(key, user.value(key).toLongLong() != 0);
    }
    const QJsonObject company {
        { QStringLiteral("isshowprintname"), user.value(QStringLiteral("isshowprintname")).toInt() },
        { QStringLiteral("printname"), user.value(QStringLiteral("printname")).toString() },
    };
    QJsonObject reply = ok(data, QJsonObject { { QStringLiteral("company"), company } });
    reply.insert(QStringLiteral("message"), QStringLiteral("登录成功"));
    return reply;
}

// The caller's own person only: the open id in the body must be the caller's.
bool ownOpenid(const Call &call)
{
    const QString openid = boundedId(call.body, QStringLiteral("openid"));
    return !call.session.openid.isEmpty() && (openid.isEmpty() || openid == call.session.openid);
}

QJsonObject accountsOfPerson(Call &call)
{
    if (!ownOpenid(call))
        return refuse(QStringLiteral("账号不存在"));
    const QList<QVariantMap> rows = call.db.query(QStringLiteral("SELECT u.belong_id, f.name AS belong_name, u.openid "
                                                                 "FROM users u JOIN factories f ON f._id = u.belong_id "
                                                                 "WHERE u.openid = ? AND u.deleted = 0 "
                                                                 "ORDER BY u.created_at, u.rowid"),
        { call.session.openid });
    QJsonArray accounts;
    for (const QVariantMap &row : rows) {
        const QString belongId = row.value(QStringLiteral("belong_id")).toString();
        accounts.append(QJsonObject {
            { QStringLiteral("belong_name"), row.value(QStringLiteral("belong_name")).toString() },
            { QStringLiteral("belong_id"), belongId },
            { QStringLiteral("openid"), row.value(QStringLiteral("openid")).toString() },
            { QStringLiteral("isactive"), belongId == call.session.belongId },
        });
    }
    return ok(accounts);
}

// The next login of this person answers with the account of the chosen
// factory. Only factories the person already belongs to: joining a factory
// is the factory administrator's decision, not the caller's.
QJsonObject switchFactory(Call &call)
{
    if (!ownOpenid(call))
        return refuse(QStringLiteral("账号不存在"));
    const QString belongId = boundedId(call.body, QStringLiteral("belong_id"));
    const QVariantMap account
        = call.db.one(QStringLiteral("SELECT status FROM users WHERE openid = ? AND belong_id = ? AND deleted = 0"),
            { call.session.openid, belongId });
    if (account.isEmpty())
        return refuse(QStringLiteral("你还不是该工厂的员工，请联系该工厂管理员添加"));
    // The restart after a switch would log in elsewhere: say it now.
    const QString refusal = approvalRefusal(account.value(QStringLiteral("status")).toString());
    if (!refusal.isEmpty())
        return refuse(QStringLiteral("无法切换到该工厂：") + refusal);
    call.db.exec(
        QStringLiteral("UPDATE people SET active_belong_id = ? WHERE openid = ?"), { belongId, call.session.openid });
    return ok();
}

// The lists of one's own account, each with what one entry takes: the
// process names take any name an order's process may have.
const QHash<QString, int> &listKeys()
{
    static const QHash<QString, int> lists { { QStringLiteral("markArray"), bounds::kListItem },
        { QStringLiteral("gynameArray"), bounds::kProcessName },
        { QStringLiteral("favoriteOrders"), bounds::kListItem } };
    return lists;
}

// The keys the body changes, each checked; throws Refusal.
QStringList changedKeys(const Call &call)
{
    if (textArg(call.body, QStringLiteral("_id")) != call.session.userId)
        throw Refusal(QStringLiteral("只能修改自己的账号信息"));
    QStringList changed;
    for (auto it = call.body.begin(); it != call.body.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("_id") || key == QLatin1String("oldpassword"))
            continue;
        if (key == QLatin1String("password")) {
            changed << key;
            continue;
        }
        if (!listKeys().contains(key))
            throw Refusal(QStringLiteral("不支持修改的字段：%1").arg(key.left(bounds::kId)));
        boundedTextList(call.body, key, bounds::kListItems, listKeys().value(key));
        changed << key;
    }
    if (changed.isEmpty())
        throw Refusal(QStringLiteral("没有需要修改的内容"));
    return changed;
}

// The slow part of a password change, outside the write lock: checking the
// old password and hashing the new one.
QJsonObject checkUpdateUser(Call &call)
{
    if (isStaffUpdate(call.body))
        return QJsonObject();
    const QStringList changed = changedKeys(call);
    if (!changed.contains(QStringLiteral("password")))
        return QJsonObject();
    const QString newMd5 = textArg(call.body, QStringLiteral("password"));
    const QString oldMd5 = boundedId(call.body, QStringLiteral("oldpassword"));
    if (!looksLikeMd5(newMd5))
        return refuse(QStringLiteral("新密码格式不正确"));
    if (oldMd5.isEmpty())
        return refuse(QStringLiteral("修改密码需要验证原密码，请更新客户端后重试"));
    const QString stored
        = call.db.scalar(QStringLiteral("SELECT password_hash FROM people WHERE openid = ?"), { call.session.openid })
              .toString();
    if (stored.isEmpty() || !verifyPassword(oldMd5, stored))
        return refuse(QStringLiteral("原密码错误"));
    call.prepared.insert(QStringLiteral("old_hash"), stored);
    call.prepared.insert(QStringLiteral("new_hash"), hashPassword(newMd5));
    return QJsonObject();
}

QJsonObject updateUser(Call &call)
{
    if (isStaffUpdate(call.body))
        return updateStaffMember(call);
    const QStringList changed = changedKeys(call);
    if (changed.contains(QStringLiteral("password"))) {
        const QString stored
            = call.db
                  .scalar(QStringLiteral("SELECT password_hash FROM people WHERE openid = ?"), { call.session.openid })
                  .toString();
        // Changed by another request since the old one was checked.
        if (stored != call.prepared.value(QStringLiteral("old_hash")).toString())
            return refuse(QStringLiteral("原密码错误"));
        call.db.exec(QStringLiteral("UPDATE people SET password_hash = ? WHERE openid = ?"),
            { call.prepared.value(QStringLiteral("new_hash")), call.session.openid });
        // Whoever held the old password loses its other sessions.
        call.db.exec(QStringLiteral("DELETE FROM sessions WHERE token_hash <> ? AND user_id IN "
                                    "(SELECT _id FROM users WHERE openid = ?)"),
            { call.session.tokenHash, call.session.openid });
    }
    for (const QString &key : changed) {
        if (key == QLatin1String("password"))
            continue;
        // The column name comes from the fixed set above, never from the body.
        const QString column = listKeys().find(key).key();
        call.db.exec(QStringLiteral("UPDATE users SET %1 = ? WHERE _id = ?").arg(column),
            { jsonText(call.body.value(key).toArray()), call.session.userId });
    }
    return ok();
}

} // namespace

QString createFactory(Db &db, const QString &name, bool showPrintName, const QString &printName)
{
    const QString id = newId();
    db.exec(QStringLiteral("INSERT INTO factories (_id, name, isshowprintname, printname, created_at) "
                           "VALUES (?, ?, ?, ?, ?)"),
        { id, name, showPrintName ? 1 : 0, printName, standin::nowSecs() });
    return id;
}

QString createPerson(Db &db, const QString &wxphone, const QString &clientMd5, const QString &activeBelongId)
{
    const QString openid = QStringLiteral("o") + newId();
    db.exec(QStringLiteral("INSERT INTO people (openid, wxphone, password_hash, wximg, active_belong_id) "
                           "VALUES (?, ?, ?, '', ?)"),
        { openid, wxphone, hashPassword(clientMd5), activeBelongId });
    return openid;
}

QString createAccount(Db &db, const NewAccount &a)
{
    const QString id = newId();
    db.exec(QStringLiteral("INSERT INTO users (_id, belong_id, openid, name, permissions, favoriteOrders, "
                           "allowViewAllOrder, allowEditAddOrder, allowEditModifyCut, allowEditModifyRegister, "
                           "allowViewWageManagement, created_at) VALUES (?, ?, ?, ?, ?, '[]', ?, ?, ?, ?, ?, ?)"),
        { id, a.belongId, a.openid.isEmpty() ? QVariant() : QVariant(a.openid), a.name,
            jsonText(QJsonArray::fromStringList(a.permissions)), a.allowViewAllOrder, a.allowEditAddOrder,
            a.allowEditModifyCut, a.allowEditModifyRegister, a.allowViewWageManagement, standin::nowMs() });
    return id;
}

Module authModule()
{
    Module m;
    m.name = QStringLiteral("auth");
    m.migrations = QStringList {
        QStringLiteral("CREATE TABLE factories ("
                       " _id TEXT PRIMARY KEY,"
                       " name TEXT NOT NULL,"
                       " isshowprintname INTEGER NOT NULL DEFAULT 0,"
                       " printname TEXT NOT NULL DEFAULT '',"
                       " created_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE people ("
                       " openid TEXT PRIMARY KEY,"
                       " wxphone TEXT NOT NULL UNIQUE,"
                       " password_hash TEXT NOT NULL,"
                       " wximg TEXT NOT NULL DEFAULT '',"
                       " active_belong_id TEXT)"),
        // One account per person and factory; openid is empty for staff
        // without a phone account. Lists are JSON arrays; gynameArray and
        // markArray stay NULL until the administrator sets them.
        QStringLiteral("CREATE TABLE users ("
                       " _id TEXT PRIMARY KEY,"
                       " belong_id TEXT NOT NULL REFERENCES factories(_id),"
                       " openid TEXT REFERENCES people(openid),"
                       " name TEXT NOT NULL DEFAULT '',"
                       " permissions TEXT NOT NULL DEFAULT '[]',"
                       " gynameArray TEXT,"
                       " markArray TEXT,"
                       " favoriteOrders TEXT NOT NULL DEFAULT '[]',"
                       " allowViewAllOrder INTEGER NOT NULL DEFAULT 0,"
                       " allowEditAddOrder INTEGER NOT NULL DEFAULT 0,"
                       " allowEditModifyCut INTEGER NOT NULL DEFAULT 0,"
                       " allowEditModifyRegister INTEGER NOT NULL DEFAULT 0,"
                       " allowViewWageManagement INTEGER NOT NULL DEFAULT 0,"
                       " created_at INTEGER NOT NULL,"
                       " deleted INTEGER NOT NULL DEFAULT 0,"
                       " UNIQUE (openid, belong_id))"),
        QStringLiteral("CREATE INDEX users_factory ON users(belong_id)"),
    };
    m.routes = [](Router &r) {
        LoginLimiter &limiter = r.loginLimiter();
        r.post(
            QStringLiteral("/admin/login"), [&limiter](Call &call) { return checkLogin(call, limiter); }, login,
            Access::Public);
        r.post(QStringLiteral("/admin/userbyopenid"), accountsOfPerson, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/cloneuserifneed"), switchFactory);
        r.post(QStringLiteral("/miniapps/updateuser"), checkUpdateUser, updateUser);
    };
    return m;
}

} // namespace standin
