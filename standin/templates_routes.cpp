// Process templates: named process lists a factory keeps to pour into any
// order. Every template belongs to the caller's factory; an id of another
// factory is as good as unknown. The process editor (工序管理, with "保存为模板"
// and "模板管理") is the one window that reaches them: every "业务跟单" (the
// super administrator too) reads and writes them, whatever the extra rights.

#include "clock.h"
#include "modules.h"
#include "processpay.h"
#include "rights.h"
#include "security.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace standin {

namespace {

constexpr int kMaxTemplates = 1000; // listed per factory
constexpr int kMaxKeys = 40; // of one process
constexpr int kMaxGroups = 20; // per-size price groups of one process

const QString kNoTemplate = QStringLiteral("模板不存在或已被删除");
const QString kBadProcess = QStringLiteral("工序数据格式不正确，请更新客户端后重试");

// Throws, so whatever follows a call may rely on the condition being false. The message is built
// on each call, even when nothing is refused.
void refuseIf(bool bad, const QString &message)
{
    if (bad)
        throw Refusal(message);
}

// The one form in which processes are stored, used by both insert and update; the detail reply
// parses it back.
QString compact(const QJsonArray &a)
{
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Looks the rights up in the database on each call. The three writing handlers call it before
// anything else, so a caller without rights learns nothing about the template or the body.
void requireRights(Call &call)
{
    refuseIf(
        !rightsOf(call.db, call.session.userId).manager, QStringLiteral("只有业务跟单可以修改工序模板，请联系管理员"));
}

// The template's name and processes as they will be stored: a name, at least
// one process, every process named once (compared trimmed), every value a
// bounded text except the per-size price groups, pay as an order takes it.
QPair<QString, QJsonArray> checkedTemplate(const QJsonObject &body)
{
    // Trimmed before the test, so a name of blanks alone is refused and the stored name has none
    // at its ends.
    const QString name = boundedText(body, QStringLiteral("name")).trimmed();
    refuseIf(name.isEmpty(), QStringLiteral("请输入模板名称"));
    const QJsonValue list = body.value(QStringLiteral("processes"));
    // A missing key gives an undefined value and is refused here too.
    refuseIf(!list.isArray(), kBadProcess);
    const QJsonArray processes = list.toArray();
    checkListSize(processes);
    refuseIf(processes.isEmpty(), QStringLiteral("请至少添加一个工序"));
    QSet<QString> names;
    for (const QJsonValue &v : processes) {
        refuseIf(!v.isObject(), kBadProcess);
        const QJsonObject p = v.toObject();
        refuseIf(p.size() > kMaxKeys, kBadProcess);
        for (auto it = p.begin(); it != p.end(); ++it) {
            refuseIf(it.key().size() > bounds::kId, kBadProcess);
            // The one key whose value may be an array; its groups are checked here one by one.
            if (it.key() == QLatin1String("multiprices")) {
                refuseIf(!it.value().isArray(), QStringLiteral("分码单价格式不正确，请更新客户端后重试"));
                const QJsonArray groups = it.value().toArray();
                refuseIf(groups.size() > kMaxGroups, QStringLiteral("分码单价太多（最多%1组）").arg(kMaxGroups));
                for (const QJsonValue &g : groups) {
                    refuseIf(!g.isObject(), QStringLiteral("分码单价格式不正确，请更新客户端后重试"));
                    // Called for its check alone; the result is not used.
                    boundedText(g.toObject(), QStringLiteral("price"), bounds::kId);
                    // A group may leave out sizes, but if the key is there it has to pass as a
                    // list of texts.
                    if (!g.toObject().value(QStringLiteral("sizes")).isUndefined())
                        boundedTextList(g.toObject(), QStringLiteral("sizes"), bounds::kListItem, bounds::kBundleText);
                }
                // Skips the rule below for plain values, which would refuse the array.
                continue;
            }
            // Text, numbers and null pass; booleans, objects and arrays under other keys do not.
            refuseIf(!it.value().isString() && !it.value().isDouble() && !it.value().isNull(), kBadProcess);
            boundedText(p, it.key());
        }
        checkProcessPay(p);
        const QJsonValue nameValue = p.value(QStringLiteral("zgyname"));
        // A number passes the value check above but is no name: it becomes empty here and is
        // refused on the next line.
        const QString processName = nameValue.isString() ? nameValue.toString().trimmed() : QString();
        refuseIf(processName.isEmpty(), QStringLiteral("工序名称不能为空"));
        // As both sides are trimmed, "A" and " A " count as the same process.
        refuseIf(names.contains(processName), QStringLiteral("工序名称「%1」重复").arg(processName));
        names.insert(processName);
    }
    // The processes go back as they were received: process names were trimmed only for the
    // comparison.
    return { name, processes };
}

// Shared by list and detail, so both statements must select all five of these columns.
QJsonObject summary(const QVariantMap &row)
{
    return QJsonObject {
        { QStringLiteral("_id"), row.value(QStringLiteral("_id")).toString() },
        { QStringLiteral("name"), row.value(QStringLiteral("name")).toString() },
        { QStringLiteral("count"), row.value(QStringLiteral("count")).toLongLong() },
        { QStringLiteral("createdAt"), row.value(QStringLiteral("created_at")).toLongLong() },
        { QStringLiteral("updatedAt"), row.value(QStringLiteral("updated_at")).toLongLong() },
    };
}

// Refuses an empty id with the same message as an unknown one. It throws, so the statement it is
// an argument of is not run.
QString templateId(Call &call)
{
    const QString id = boundedId(call.body, QStringLiteral("template_id")).trimmed();
    refuseIf(id.isEmpty(), kNoTemplate);
    return id;
}

QJsonObject templateList(Call &call)
{
    // Without the processes: the client fetches a template's detail when it
    // needs them.
    QJsonArray out;
    // Most recently changed first; _id settles equal times, so the order is the same on every
    // call.
    for (const QVariantMap &row :
        call.db.query(QStringLiteral("SELECT _id, name, count, created_at, updated_at FROM process_templates"
                                     " WHERE belong_id = ? ORDER BY updated_at DESC, _id LIMIT ?"),
            { call.session.belongId, kMaxTemplates }))
        out.append(summary(row));
    return ok(out);
}

QJsonObject templateDetail(Call &call)
{
    const QVariantMap row
        = call.db.one(QStringLiteral("SELECT _id, name, processes, count, created_at, updated_at FROM process_templates"
                                     " WHERE _id = ? AND belong_id = ?"),
            { templateId(call), call.session.belongId });
    if (row.isEmpty())
        return refuse(kNoTemplate);
    QJsonObject data = summary(row);
    data.insert(QStringLiteral("processes"),
        QJsonDocument::fromJson(row.value(QStringLiteral("processes")).toString().toUtf8()).array());
    return ok(data);
}

QJsonObject removeTemplate(Call &call)
{
    requireRights(call);
    // The number of removed rows tells whether the template existed in this factory; removing it a
    // second time is refused.
    const qint64 removed = call.db.exec(QStringLiteral("DELETE FROM process_templates WHERE _id = ? AND belong_id = ?"),
        { templateId(call), call.session.belongId });
    return removed > 0 ? ok(QJsonValue(), { { QStringLiteral("message"), QStringLiteral("已删除") } })
                       : refuse(kNoTemplate);
}

QJsonObject addTemplate(Call &call)
{
    requireRights(call);
    const auto checked = checkedTemplate(call.body);
    const QString id = insertProcessTemplate(call.db, call.session.belongId, checked.first, checked.second);
    return ok(
        QJsonObject { { QStringLiteral("_id"), id } }, { { QStringLiteral("message"), QStringLiteral("模板已保存") } });
}

QJsonObject updateTemplate(Call &call)
{
    requireRights(call);
    const QString id = templateId(call);
    const auto checked = checkedTemplate(call.body);
    // count is written together with processes and must stay in step with it, because the list
    // shows it without reading the processes. created_at is left as it was.
    const qint64 changed = call.db.exec(
        QStringLiteral("UPDATE process_templates SET name = ?, processes = ?, count = ?, updated_at = ?"
                       " WHERE _id = ? AND belong_id = ?"),
        { checked.first, compact(checked.second), checked.second.size(), standin::nowMs(), id, call.session.belongId });
    return changed > 0 ? ok(QJsonValue(), { { QStringLiteral("message"), QStringLiteral("模板已保存") } })
                       : refuse(kNoTemplate);
}

} // namespace

// Stands outside the unnamed namespace, so other modules can call it. It checks neither rights nor
// content: addTemplate does both first, and any other caller must see to them itself.
QString insertProcessTemplate(Db &db, const QString &belongId, const QString &name, const QJsonArray &processes)
{
    const QString id = newId();
    // Read once, so a new template has equal creation and update times.
    const qint64 now = standin::nowMs();
    db.exec(QStringLiteral("INSERT INTO process_templates (_id, belong_id, name, processes, count, created_at,"
                           " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        { id, belongId, name, compact(processes), processes.size(), now, now });
    return id;
}

Module templatesModule()
{
    Module m;
    m.name = QStringLiteral("templates");
    // The table has to come before its index. The index has the factory first and the update time
    // second, which fits the list's filter and sort.
    m.migrations = QStringList {
        QStringLiteral("CREATE TABLE process_templates ("
                       " _id TEXT PRIMARY KEY,"
                       " belong_id TEXT NOT NULL,"
                       " name TEXT NOT NULL,"
                       " processes TEXT NOT NULL,"
                       " count INTEGER NOT NULL,"
                       " created_at INTEGER NOT NULL,"
                       " updated_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX process_templates_factory ON process_templates(belong_id, updated_at)"),
    };
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getprocesstemplatelist"), templateList, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getprocesstemplatedetail"), templateDetail, Access::Session, Effect::ReadOnly);
        // The handlers of these three check the manager right themselves; a new writing route has
        // to call requireRights too.
        r.post(QStringLiteral("/admin/removeprocesstemplate"), removeTemplate);
        r.post(QStringLiteral("/admin/addprocesstemplate"), addTemplate);
        r.post(QStringLiteral("/admin/updateprocesstemplate"), updateTemplate);
    };
    return m;
}

} // namespace standin
