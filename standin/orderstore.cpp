#include "orderstore.h"

#include "security.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

// Keys the client writes, and the column of each ("desc" is an SQL word).
struct Field
{
    const char *key;
    const char *column;
};
const Field kTextFields[] = {
    { "id", "id" },
    { "customerstyle", "customerstyle" },
    { "customer", "customer" },
    { "style", "style" },
    { "num", "num" },
    { "content", "content" },
    { "desc", "remark" },
    { "classid", "classid" },
    { "deadline", "deadline" },
    { "logo", "logo" },
    { "work", "work" },
    { "workid", "workid" },
};
const char *const kArrayFields[] = { "ordertabledata", "bcpgy", "cpgf", "cpgy" };
const char *const kIntFields[] = { "allzgynum", "otherzgynum" };
const char *const kFlags[] = { "lockorder", "lockcutting", "lockregister", "stopregister", "completed" };

QString text(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return QString();
}

QJsonArray array(const QVariant &stored)
{
    return QJsonDocument::fromJson(stored.toString().toUtf8()).array();
}

bool priceAboveZero(const QJsonValue &v)
{
    bool ok = false;
    const double price = text(v).trimmed().toDouble(&ok);
    return ok && price > 0;
}

} // namespace

bool processHasPrice(const QJsonObject &process)
{
    if (process.value(QStringLiteral("measure")).toString() != QStringLiteral("计件方式"))
        return true;
    const QJsonArray groups = process.value(QStringLiteral("multiprices")).toArray();
    if (groups.isEmpty())
        return priceAboveZero(process.value(QStringLiteral("price")));
    for (const QJsonValue &g : groups) {
        if (!priceAboveZero(g.toObject().value(QStringLiteral("price"))))
            return false;
    }
    return true;
}

QString insertOrder(Db &db, const QString &belongId, const QJsonObject &record, qint64 createdAtSecs)
{
    QStringList columns { QStringLiteral("_id"), QStringLiteral("belong_id"), QStringLiteral("created_at") };
    const QString id = newId();
    QVariantList values { id, belongId, createdAtSecs > 0 ? createdAtSecs : QDateTime::currentSecsSinceEpoch() };
    for (const Field &f : kTextFields) {
        columns << QLatin1String(f.column);
        values << text(record.value(QLatin1String(f.key)));
    }
    for (const char *key : kArrayFields) {
        columns << QLatin1String(key);
        values << QString::fromUtf8(
            QJsonDocument(record.value(QLatin1String(key)).toArray()).toJson(QJsonDocument::Compact));
    }
    for (const char *key : kIntFields) {
        columns << QLatin1String(key);
        values << static_cast<qint64>(record.value(QLatin1String(key)).toDouble());
    }
    for (const char *key : kFlags) {
        columns << QLatin1String(key);
        values << (record.value(QLatin1String(key)).toBool() ? 1 : 0);
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    db.exec(QStringLiteral("INSERT INTO orders (%1) VALUES (%2)")
                .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
        values);
    return id;
}

QVariantMap findOrder(Db &db, const QString &belongId, const QString &orderId)
{
    return db.one(
        QStringLiteral("SELECT * FROM orders WHERE _id = ? AND belong_id = ? AND deleted = 0"), { orderId, belongId });
}

QJsonObject orderRecord(Db &db, const QVariantMap &row)
{
    const QString orderId = row.value(QStringLiteral("_id")).toString();
    const QString belongId = row.value(QStringLiteral("belong_id")).toString();

    QJsonObject o;
    o.insert(QStringLiteral("_id"), orderId);
    o.insert(QStringLiteral("belong_id"), belongId);
    for (const Field &f : kTextFields)
        o.insert(QLatin1String(f.key), row.value(QLatin1String(f.column)).toString());
    for (const char *key : kArrayFields)
        o.insert(QLatin1String(key), array(row.value(QLatin1String(key))));
    for (const char *key : kIntFields)
        o.insert(QLatin1String(key), row.value(QLatin1String(key)).toLongLong());
    for (const char *key : kFlags)
        o.insert(QLatin1String(key), row.value(QLatin1String(key)).toLongLong() != 0);
    o.insert(QStringLiteral("belong_name"),
        db.scalar(QStringLiteral("SELECT name FROM factories WHERE _id = ?"), { belongId }).toString());
    o.insert(QStringLiteral("time"),
        QDateTime::fromSecsSinceEpoch(row.value(QStringLiteral("created_at")).toLongLong())
            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    for (const char *key : { "fabricmoney", "accessorymoney", "liningmoney" })
        o.insert(QLatin1String(key), QString());

    // Cutting: pieces cut, number of cuttings, labels printed.
    const QVariantMap cut
        = db.one(QStringLiteral("SELECT COALESCE(SUM(num), 0) AS pieces, COUNT(DISTINCT cutid) AS cuts,"
                                " COUNT(*) AS bundles, COALESCE(SUM(printed), 0) AS printed "
                                "FROM bundles WHERE mainid = ? AND belong_id = ? AND deleted = 0"),
            { orderId, belongId });
    const qint64 actual = cut.value(QStringLiteral("pieces")).toLongLong();
    const qint64 bundles = cut.value(QStringLiteral("bundles")).toLongLong();
    const qint64 printed = cut.value(QStringLiteral("printed")).toLongLong();
    o.insert(QStringLiteral("actualnum"), actual);
    o.insert(QStringLiteral("batch"), cut.value(QStringLiteral("cuts")).toLongLong());
    o.insert(QStringLiteral("printstatus"),
        bundles == 0 || printed == 0 ? QStringLiteral("未打印")
            : printed >= bundles     ? QStringLiteral("已打印")
                                     : QStringLiteral("部分打印"));

    // Processes, in the order the client lists them.
    QJsonArray processes;
    for (const char *key : { "bcpgy", "cpgf", "cpgy" }) {
        for (const QJsonValue &p : o.value(QLatin1String(key)).toArray())
            processes.append(p);
    }
    bool priced = true;
    for (const QJsonValue &p : processes) {
        if (!processHasPrice(p.toObject())) {
            priced = false;
            break;
        }
    }
    o.insert(QStringLiteral("hasgy"), !processes.isEmpty());
    o.insert(QStringLiteral("hasprice"), priced);

    // Finished pieces: what the last process has registered.
    qint64 finished = 0;
    if (!processes.isEmpty()) {
        const QString last = processes.last().toObject().value(QStringLiteral("zgyname")).toString();
        finished = db.scalar(QStringLiteral("SELECT COALESCE(SUM(num), 0) FROM registrations "
                                            "WHERE mainid = ? AND belong_id = ? AND zgyname = ? AND deleted = 0"),
                         { orderId, belongId, last })
                       .toLongLong();
    }
    o.insert(QStringLiteral("lastzgynum"), finished);
    const qint64 needed = row.value(QStringLiteral("num")).toString().trimmed().toLongLong();
    const qint64 base = needed > 0 ? needed : actual;
    o.insert(
        QStringLiteral("progress"), base > 0 ? static_cast<int>(qBound<qint64>(0, finished * 100 / base, 100)) : 0);

    const QVariantMap regs
        = db.one(QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(settled), 0) AS settled "
                                "FROM registrations WHERE mainid = ? AND belong_id = ? AND deleted = 0"),
            { orderId, belongId });
    const qint64 n = regs.value(QStringLiteral("n")).toLongLong();
    const qint64 settled = regs.value(QStringLiteral("settled")).toLongLong();
    o.insert(QStringLiteral("settlestatus"),
        n == 0 || settled == 0 ? QStringLiteral("未结算")
            : settled >= n     ? QStringLiteral("已结算")
                               : QStringLiteral("部分结算"));
    o.insert(QStringLiteral("settled"), n > 0 && settled >= n);
    return o;
}

QString insertBundle(Db &db, const QString &belongId, const QString &orderId, const QString &cutId, int bundleNo,
    const QString &colour, const QString &size, int num, bool printed, qint64 createdAtSecs)
{
    const QString id = newId();
    db.exec(QStringLiteral("INSERT INTO bundles (_id, belong_id, mainid, cutid, bundleno, colour, size, num, printed,"
                           " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        { id, belongId, orderId, cutId, bundleNo, colour, size, num, printed ? 1 : 0, createdAtSecs });
    return id;
}

QString insertRegistration(Db &db, const QString &belongId, const QString &orderId, const QString &bundleId,
    const QString &process, const QString &userId, int num, const QString &price, qint64 createdAtSecs, bool settled)
{
    const QString id = newId();
    db.exec(QStringLiteral("INSERT INTO registrations (_id, belong_id, mainid, bundle_id, zgyname, userid, num, price,"
                           " created_at, settled) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        { id, belongId, orderId, bundleId.isEmpty() ? QVariant() : QVariant(bundleId), process, userId, num, price,
            createdAtSecs, settled ? 1 : 0 });
    return id;
}

} // namespace standin
