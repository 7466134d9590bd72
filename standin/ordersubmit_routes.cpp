// Creating an order from the order form, renaming one of its processes
// (with the registrations made under the old name), and the object store
// that keeps the orders' style pictures.

#include "input.h"
#include "lockrefusal.h"
#include "modules.h"
#include "orderstore.h"
#include "orderupdate.h"
#include "piecelimits.h"
#include "rights.h"
#include "security.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <mutex>

namespace standin {

namespace {

// The picture store's key pair: handed over by the run script, else the
// database's own (see loadObjectStoreKeys); none set means every upload is
// refused. Workers check signatures with it while it may be set (a test sets
// it beside a running server): it is read and written whole, under its lock.
struct StoreKeys
{
    QString id;
    QString secret;
};
std::mutex g_storeKeysLock;
StoreKeys g_storeKeys;

StoreKeys storeKeys()
{
    std::lock_guard<std::mutex> lock(g_storeKeysLock);
    return g_storeKeys;
}

// Sets the pair (an empty part stays as it is). The old strings, which a
// worker may still share through its copy, are swapped out and let go as
// the local pair ends, never assigned over.
void replaceStoreKeys(const QString &keyId, const QString &secret)
{
    std::lock_guard<std::mutex> lock(g_storeKeysLock);
    StoreKeys keys { keyId.isEmpty() ? g_storeKeys.id : keyId, secret.isEmpty() ? g_storeKeys.secret : secret };
    g_storeKeys.id.swap(keys.id);
    g_storeKeys.secret.swap(keys.secret);
}
// A signature is good for at most this long after its start.
constexpr qint64 kMaxSignatureSeconds = 3600;

constexpr int kMaxPictureBytes = 4 * 1024 * 1024;

} // namespace

// Super administrators create orders; order managers and the cutting room
// only with the right to add orders (`rightsOf`).
bool canCreateOrders(Call &call)
{
    return rightsOf(call.db, call.session.userId).createOrder;
}

namespace {

bool canEditOrders(Call &call)
{
    return rightsOf(call.db, call.session.userId).manager;
}

QJsonObject createOrder(Call &call)
{
    if (!canCreateOrders(call))
        return refuse(QStringLiteral("你没有新增订单的权限，请联系管理员"));
    const QString style = boundedText(call.body, QStringLiteral("style")).trimmed();
    if (style.isEmpty())
        return refuse(QStringLiteral("请先填写订单款号"));
    const QString number = boundedId(call.body, QStringLiteral("id")).trimmed();
    if (number.isEmpty())
        return refuse(QStringLiteral("订单编号不能为空"));
    // One order number per factory: its QR codes name the order by it.
    const bool taken = call.db
                           .scalar(QStringLiteral("SELECT COUNT(*) FROM orders WHERE belong_id = ? AND id = ?"),
                               { call.session.belongId, number })
                           .toLongLong()
        > 0;
    if (taken)
        return refuse(QStringLiteral("订单编号%1已存在，请重新打开新增订单后再提交").arg(number));

    // The creator is the caller, whatever the body names.
    const QString name
        = call.db.scalar(QStringLiteral("SELECT name FROM users WHERE _id = ?"), { call.session.userId }).toString();
    const QString orderId = insertOrder(call.db, call.session.belongId,
        QJsonObject { { QStringLiteral("id"), number }, { QStringLiteral("style"), style },
            { QStringLiteral("work"), name }, { QStringLiteral("workid"), call.session.userId } });
    const QVariantMap row = findOrder(call.db, call.session.belongId, orderId);
    // The rest goes through the checks of every order update; a picture
    // follows with its own update once it is in the store.
    QJsonObject body = call.body;
    body.remove(QStringLiteral("logo"));
    body.insert(QStringLiteral("style"), style);
    body.insert(QStringLiteral("id"), number);
    Call rest { call.db, body, call.session, call.path, call.header, {}, {}, {} };
    applyOrderKeys(rest, row);

    const QVariantMap stored = findOrder(call.db, call.session.belongId, orderId);
    return ok(QJsonObject {
        { QStringLiteral("_id"), orderId },
        { QStringLiteral("style"), stored.value(QStringLiteral("style")).toString() },
        { QStringLiteral("id"), stored.value(QStringLiteral("id")).toString() },
        { QStringLiteral("num"), stored.value(QStringLiteral("num")).toString() },
        { QStringLiteral("content"), stored.value(QStringLiteral("content")).toString() },
    });
}

QJsonArray renamed(const QJsonArray &list, const QString &oldName, const QString &newName, bool *found)
{
    QJsonArray out;
    for (const QJsonValue &v : list) {
        QJsonObject p = v.toObject();
        if (jsonText(p.value(QStringLiteral("zgyname"))).trimmed() == oldName) {
            p.insert(QStringLiteral("zgyname"), newName);
            *found = true;
        }
        out.append(p);
    }
    return out;
}

QString processNameOf(const QJsonValue &v)
{
    return jsonText(v.toObject().value(QStringLiteral("zgyname"))).trimmed();
}

QJsonObject renameProcess(Call &call)
{
    if (!canEditOrders(call))
        return refuse(QStringLiteral("你没有修改订单的权限，请联系管理员"));
    const QString id = boundedId(call.body, QStringLiteral("_id")).trimmed();
    const QString oldName = boundedText(call.body, QStringLiteral("oldZgyName"), bounds::kProcessName).trimmed();
    const QString newName = boundedText(call.body, QStringLiteral("newZgyName"), bounds::kProcessName).trimmed();
    if (oldName.isEmpty() || newName.isEmpty())
        return refuse(QStringLiteral("工序名称不能为空"));
    if (oldName == newName)
        return refuse(QStringLiteral("新旧工序名称相同"));
    const QVariantMap row = findOrder(call.db, call.session.belongId, id);
    if (id.isEmpty() || row.isEmpty())
        return refuse(QStringLiteral("订单不存在或已被删除"));
    // An order lock is named with the registration lock when that holds too.
    HeldLocks held;
    held.note(row, { OrderLock::Order }, LockedAction::RenameProcess);
    QJsonObject lists;
    held.past([&] {
        bool found = false;
        for (const char *key : { "bcpgy", "cpgf", "cpgy" }) {
            const QJsonArray list = QJsonDocument::fromJson(row.value(QLatin1String(key)).toString().toUtf8()).array();
            for (const QJsonValue &p : list)
                if (processNameOf(p) == newName)
                    throw Refusal(QStringLiteral("订单中已有工序：%1").arg(newName));
            lists.insert(QLatin1String(key), renamed(list, oldName, newName, &found));
        }
        if (!found)
            throw Refusal(QStringLiteral("订单中没有工序：%1").arg(oldName));
        // The registrations take the new name: on an order locked for
        // registration that changes submitted ones, so such a rename is
        // refused; a process nobody has registered yet still takes a new name.
        if (row.value(QStringLiteral("lockregister")).toLongLong() != 0
            && call.db
                    .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM registrations WHERE mainid = ?"
                                           " AND belong_id = ? AND zgyname = ?)"),
                        { id, call.session.belongId, oldName })
                    .toLongLong()
                != 0)
            held.note(OrderLock::Registration, LockedAction::RenameProcess);
        // Whole-order registrations named "裁床" are the cutting work of a
        // bed, bounded by its bed: a rename keeps every registration of its
        // kind. Settled ones and those in the bin count too: a cancelled
        // settlement or a restore would otherwise bring them back as the
        // other kind.
        if ((oldName == kCutProcess || newName == kCutProcess)
            && call.db
                    .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM registrations WHERE mainid = ?"
                                           " AND belong_id = ? AND zgyname = ? AND bundle_id IS NULL)"),
                        { id, call.session.belongId, oldName })
                    .toLongLong()
                != 0)
            throw Refusal(
                QStringLiteral("工序“%1”有整单登记（包括已结算和回收站中的），裁床登记与其他工序的登记不能互相改名")
                    .arg(oldName));
        return QJsonObject();
    });

    auto compact = [](const QJsonValue &v) {
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    };
    // The order and its registrations change in the route's one transaction.
    call.db.exec(QStringLiteral("UPDATE orders SET bcpgy = ?, cpgf = ?, cpgy = ? WHERE _id = ? AND belong_id = ?"),
        { compact(lists.value(QStringLiteral("bcpgy"))), compact(lists.value(QStringLiteral("cpgf"))),
            compact(lists.value(QStringLiteral("cpgy"))), id, call.session.belongId });
    call.db.exec(
        // Every registration of the process takes the new name, settled ones
        // too: a settlement keeps its figures and its registrations (by id),
        // not their names, and a settled one left under the old name would
        // drop out of the process's progress and counts.
        QStringLiteral("UPDATE registrations SET zgyname = ? WHERE mainid = ? AND belong_id = ? AND zgyname = ?"),
        { newName, id, call.session.belongId, oldName });
    return ok();
}

QString hmacHex(const QByteArray &key, const QByteArray &message)
{
    return QString::fromLatin1(QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1).toHex());
}

// The store's own check of a signed request: the key pair it was configured
// with, a key time that covers now, and the signature over method and path.
bool signatureHolds(const QString &authorization, const QString &method, const QString &path)
{
    QHash<QString, QString> parts;
    for (const QString &item : authorization.split(QLatin1Char('&'))) {
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq > 0)
            parts.insert(item.left(eq), item.mid(eq + 1));
    }
    const StoreKeys keys = storeKeys();
    if (keys.id.isEmpty() || keys.secret.isEmpty()
        || parts.value(QStringLiteral("q-sign-algorithm")) != QLatin1String("sha1")
        || parts.value(QStringLiteral("q-ak")) != keys.id)
        return false;
    const QString keyTime = parts.value(QStringLiteral("q-key-time"));
    if (keyTime.isEmpty() || parts.value(QStringLiteral("q-sign-time")) != keyTime)
        return false;
    const QStringList times = keyTime.split(QLatin1Char(';'));
    if (times.size() != 2)
        return false;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 start = times[0].toLongLong();
    const qint64 end = times[1].toLongLong();
    if (start > now || end < now || end - start > kMaxSignatureSeconds)
        return false;
    const QString httpString = method.toLower() + QLatin1Char('\n') + path + QStringLiteral("\n\n\n");
    const QString stringToSign = QStringLiteral("sha1\n") + keyTime + QLatin1Char('\n')
        + QString::fromLatin1(QCryptographicHash::hash(httpString.toUtf8(), QCryptographicHash::Sha1).toHex())
        + QLatin1Char('\n');
    const QString signKey = hmacHex(keys.secret.toUtf8(), keyTime.toUtf8());
    const QString expected = hmacHex(signKey.toUtf8(), stringToSign.toUtf8());
    return constantTimeEquals(parts.value(QStringLiteral("q-signature")).toLatin1(), expected.toLatin1());
}

RawReply storeError(int status, const QByteArray &code)
{
    RawReply r;
    r.status = status;
    r.contentType = "application/xml";
    r.body = "<Error><Code>" + code + "</Code></Error>";
    return r;
}

RawReply putObject(
    Db &db, const QString &key, const std::function<QString(const char *)> &header, const QByteArray &body)
{
    if (!signatureHolds(header("Authorization"), QStringLiteral("PUT"), QLatin1Char('/') + key))
        return storeError(403, "SignatureDoesNotMatch");
    if (body.isEmpty() || body.size() > kMaxPictureBytes)
        return storeError(400, "EntityTooLarge");
    // A picture belongs to an order ("<order _id>.png") and with it to the
    // order's factory.
    const QString orderId = key.chopped(4);
    const QVariant factory = db.scalar(QStringLiteral("SELECT belong_id FROM orders WHERE _id = ?"), { orderId });
    if (!factory.isValid())
        return storeError(403, "AccessDenied");
    db.exec(QStringLiteral("INSERT INTO store_objects (key, data, content_type, updated_at, belong_id)"
                           " VALUES (?, ?, ?, ?, ?)"
                           " ON CONFLICT(key) DO UPDATE SET data = excluded.data,"
                           " content_type = excluded.content_type, updated_at = excluded.updated_at"
                           " WHERE belong_id = excluded.belong_id"),
        { key, body, header("Content-Type").left(100), QDateTime::currentSecsSinceEpoch(), factory });
    RawReply r;
    r.contentType = "text/plain";
    return r;
}

// Pictures are public to read, as the addresses kept in "logo" are.
RawReply getObject(Db &db, const QString &key, const std::function<QString(const char *)> &, const QByteArray &)
{
    const QVariantMap row
        = db.one(QStringLiteral("SELECT data, content_type FROM store_objects WHERE key = ?"), { key });
    if (row.isEmpty())
        return storeError(404, "NoSuchKey");
    RawReply r;
    r.contentType = "image/png";
    r.body = row.value(QStringLiteral("data")).toByteArray();
    return r;
}

// The migration for one table's "logo" (see orderSubmitModule).
QString ownStorePaths(const QString &table)
{
    // "http://host[:port]" ends at the first "/" after the scheme's 7 characters.
    const QString rest = QStringLiteral("substr(logo, instr(substr(logo, 8), '/') + 7)");
    const QString path = QStringLiteral("(CASE WHEN instr(%1, '?') > 0 THEN substr(%1, 1, instr(%1, '?') - 1)"
                                        " ELSE %1 END)")
                             .arg(rest);
    return QStringLiteral("UPDATE %1 SET logo = %2"
                          " WHERE (logo LIKE 'http://127.0.0.1:%/%' OR logo LIKE 'http://127.0.0.1/%'"
                          " OR logo LIKE 'http://localhost:%/%' OR logo LIKE 'http://localhost/%')"
                          " AND EXISTS (SELECT 1 FROM store_objects s WHERE s.belong_id = %1.belong_id"
                          " AND '/' || s.key = %3)")
        .arg(table, rest, path);
}

} // namespace

void setObjectStoreKeys(const QString &keyId, const QString &secret)
{
    replaceStoreKeys(keyId, secret);
}

QString objectStoreKeyId()
{
    return storeKeys().id;
}

bool loadObjectStoreKeys(Db &db, QString *secretMadeNow)
{
    secretMadeNow->clear();
    const StoreKeys handedOver = storeKeys();
    if (!handedOver.id.isEmpty() && !handedOver.secret.isEmpty())
        return true;
    QVariantMap row = db.one(QStringLiteral("SELECT key_id, secret FROM store_keys LIMIT 1"));
    if (row.isEmpty()) {
        const QString keyId = QStringLiteral("AKID") + newSessionToken().left(32);
        const QString secret = newSessionToken().left(32);
        db.exec(QStringLiteral("INSERT INTO store_keys (key_id, secret) VALUES (?, ?)"), { keyId, secret });
        row = { { QStringLiteral("key_id"), keyId }, { QStringLiteral("secret"), secret } };
        *secretMadeNow = secret;
    }
    replaceStoreKeys(row.value(QStringLiteral("key_id")).toString(), row.value(QStringLiteral("secret")).toString());
    return true;
}

Module orderSubmitModule()
{
    Module m;
    m.name = QStringLiteral("ordersubmit");
    m.migrations = QStringList {
        QStringLiteral("CREATE TABLE store_objects ("
                       " key TEXT PRIMARY KEY,"
                       " data BLOB NOT NULL,"
                       " content_type TEXT NOT NULL DEFAULT '',"
                       " updated_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX orders_factory_number ON orders(belong_id, id)"),
        QStringLiteral("ALTER TABLE store_objects ADD COLUMN belong_id TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("UPDATE store_objects SET belong_id = COALESCE((SELECT o.belong_id FROM orders o"
                       " WHERE o._id = substr(store_objects.key, 1, length(store_objects.key) - 4)), '')"),
        // The database's own key pair, made at the first start without one.
        QStringLiteral("CREATE TABLE store_keys (key_id TEXT NOT NULL, secret TEXT NOT NULL)"),
        // Pictures of this store were kept as whole addresses on the port
        // they were uploaded through (pictureaddress.h): such a loopback
        // address of an object this store holds for the row's factory
        // becomes its path, once; every other address stays.
        ownStorePaths(QStringLiteral("orders")),
        ownStorePaths(QStringLiteral("registrations")),
    };
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/basicinfo"), createOrder);
        r.post(QStringLiteral("/admin/renameordergy"), renameProcess);
        r.objectStore(getObject, putObject, [](const QString &key, const std::function<QString(const char *)> &header) {
            return signatureHolds(header("Authorization"), QStringLiteral("PUT"), QLatin1Char('/') + key);
        });
    };
    return m;
}

} // namespace standin
