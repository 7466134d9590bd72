/*
 * Turns processes from outside an order into entries with a usable name and filled-in values.
 * normalizeProcess builds a new object from a pasted process, while uniqueProcessName copies
 * template processes and fills their gaps. Both settle the name the same way: trim it, generate
 * one if it is empty, then pass it through makeUniqueName. The MergeNames they are given changes
 * on the way, so one instance has to serve a whole merge and must hold the names already in the
 * list before the first call.
 */
#include "processmerge.h"

#include "processentry.h"

#include <QJsonDocument>

namespace {

QString firstNonEmpty(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString text = JsonValue::string(o.value(QLatin1String(key)));
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

} // namespace

QString resolveCategory(const QJsonObject &process)
{
    const QString key = JsonValue::string(process.value(QStringLiteral("category")));
    if (ProcessCategory::keys().contains(key))
        return key;
    // Only the first name that is not empty is looked up: with "gyname" as "abc" and
    // "categoryname" as "成品工艺" the result is the default "cpgf", not "cpgy".
    const QString name = firstNonEmpty(process, { "gyname", "categoryname", "categoryName" });
    const QString byName = name.isEmpty() ? QString() : ProcessCategory::keyOf(name);
    return byName.isEmpty() ? ProcessCategory::defaultKey() : byName;
}

QString makeUniqueName(const QString &candidate, MergeNames &names)
{
    QString name = candidate;
    if (names.inUse.contains(name)) {
        // With "A" and "A(2)" in use, "A" becomes "A(3)". The suffix goes after the whole
        // candidate, so a second "A(2)" becomes "A(2)(2)".
        for (int n = 2;; ++n) {
            name = QStringLiteral("%1(%2)").arg(candidate).arg(n);
            if (!names.inUse.contains(name))
                break;
        }
        // Counted once per renamed process, however many numbers were tried.
        ++names.adjusted;
    }
    names.inUse.insert(name);
    return name;
}

QString generatedProcessName(MergeNames &names)
{
    // The result is not checked against the names in use, so callers pass it on to makeUniqueName;
    // a taken "生产工序1" then becomes "生产工序1(2)".
    return QStringLiteral("生产工序%1").arg(names.counter++);
}

QJsonObject withTemplateDefaults(const QJsonObject &process)
{
    static const struct
    {
        const char *key;
        const char *value;
    } defaults[] = {
        { "zgyname", "" },
        { "measure", "计件方式" },
        { "gyname", "车缝工坊" },
        { "bundletype", "分扎登记" },
        { "price", "" },
        { "wage", "" },
        { "autonum", "自动填入裁床数量" },
        { "showallbundle", "只显示扫码扎" },
        { "limit", "多次登记但不超总数" },
        { "hideprice", "不隐藏工价" },
        { "secondprice", "" },
        { "content", "" },
    };
    QJsonObject out = process;
    for (const auto &d : defaults) {
        // Tests for the key, not for an empty value, unlike text() in normalizeProcess: a
        // "measure" of "" stays "" here but becomes "计件方式" there.
        if (!out.contains(QLatin1String(d.key)))
            out.insert(QLatin1String(d.key), QString::fromUtf8(d.value));
    }
    if (!out.contains(QLatin1String("multiprices")))
        out.insert(QStringLiteral("multiprices"), QJsonArray());
    return out;
}

QJsonObject normalizeProcess(const QJsonObject &source, MergeNames &names, bool allView, const QString &targetKey)
{
    QString name = JsonValue::string(source.value(QStringLiteral("zgyname"))).trimmed();
    if (name.isEmpty())
        name = JsonValue::string(source.value(QStringLiteral("name"))).trimmed();
    if (name.isEmpty())
        name = generatedProcessName(names);
    name = makeUniqueName(name, names);

    auto text = [&](const char *key, const char *fallback) {
        const QString v = JsonValue::string(source.value(QLatin1String(key)));
        return v.isEmpty() ? QString::fromUtf8(fallback) : v;
    };
    QJsonArray groups;
    const QJsonValue multi = source.value(QStringLiteral("multiprices"));
    // Groups may come as an array or as a string of JSON text such as "[]"; text that fails to
    // parse or holds an object leaves the list empty.
    if (multi.isArray()) {
        groups = multi.toArray();
    } else if (multi.isString()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(multi.toString().toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isArray())
            groups = doc.array();
    }
    return QJsonObject {
        { QStringLiteral("zgyname"), name },
        { QStringLiteral("content"), text("content", "") },
        { QStringLiteral("measure"), text("measure", "计件方式") },
        { QStringLiteral("price"), text("price", "") },
        { QStringLiteral("secondprice"), text("secondprice", "") },
        { QStringLiteral("wage"), text("wage", "") },
        { QStringLiteral("bundletype"), text("bundletype", "分扎登记") },
        { QStringLiteral("limit"), text("limit", "多次登记但不超总数") },
        { QStringLiteral("autonum"), text("autonum", "自动填入裁床数量") },
        { QStringLiteral("showallbundle"), text("showallbundle", "只显示扫码扎") },
        { QStringLiteral("hideprice"), text("hideprice", "不隐藏工价") },
        { QStringLiteral("multiprices"), groups },
        { QStringLiteral("category"), allView ? resolveCategory(source) : targetKey },
    };
}

QJsonArray uniqueProcessName(const QJsonArray &processes, MergeNames &names)
{
    QJsonArray out;
    for (const QJsonValue &v : processes) {
        QJsonObject p = withTemplateDefaults(v.toObject());
        QString name = JsonValue::string(p.value(QStringLiteral("zgyname"))).trimmed();
        if (name.isEmpty())
            name = generatedProcessName(names);
        // Array order decides which process keeps the plain name: "A", "", "A" with a fresh
        // MergeNames become "A", "生产工序1", "A(2)".
        p.insert(QStringLiteral("zgyname"), makeUniqueName(name, names));
        out.append(p);
    }
    return out;
}
