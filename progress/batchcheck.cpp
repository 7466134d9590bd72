#include "batchcheck.h"

#include "common/userstore.h"
#include "net/service.h"
#include "records/batchrecords.h"
#include "records/jsonvalue.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

// Registrations a page: a worker's registrations of one order are a few
// pages at most.
constexpr int kPageSize = 1000;
const QString kBatchRemark = QStringLiteral("批量登记");
const QChar kSeparator(0x1f);

QString field(const QJsonObject &record, const char *key)
{
    return JsonValue::string(record.value(QLatin1String(key))).trimmed();
}

struct Read
{
    QPointer<QWidget> window;
    QProcessIndicator *indicator = nullptr;
    QString mainid;
    QString pushId;
    QList<QPair<QString, QString>> workers;
    int worker = 0; // the worker being read
    qint64 offset = 0; // of the worker's next page
    BatchStored found;
    std::function<void(bool, const QString &, const BatchStored &)> done;
};

void finish(const std::shared_ptr<Read> &read, bool ok, const QString &refusal)
{
    if (!read->done)
        return;
    const auto done = std::move(read->done);
    read->done = nullptr;
    done(ok, refusal, read->found);
}

void readPage(const std::shared_ptr<Read> &read);

void takePage(const std::shared_ptr<Read> &read, const QByteArray &body)
{
    QJsonObject reply;
    if (!Service::parseReply(body, &reply, QStringLiteral("readBatchRegistrations"))) {
        finish(read, false, Service::badReplyText());
        return;
    }
    if (reply.value(QLatin1String("status")).toInt() != 1) {
        finish(read, false, Service::refusalText(reply));
        return;
    }
    const QJsonValue data = reply.value(QLatin1String("data"));
    if (!data.isArray()) {
        finish(read, false, Service::badReplyText());
        return;
    }
    const QJsonArray rows = data.toArray();
    const QString workerId = read->workers.at(read->worker).first;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        if (field(row, "workid") == workerId)
            batchCollect(row, read->pushId, &read->found);
    }
    read->offset += rows.size();
    // The service may page by less than asked: its total says when the
    // worker's registrations are all read.
    const bool more = !rows.isEmpty()
        && (!reply.contains(QLatin1String("total"))
            || read->offset < batchWholeNumber(reply.value(QLatin1String("total"))));
    if (!more) {
        ++read->worker;
        read->offset = 0;
    }
    readPage(read);
}

void readPage(const std::shared_ptr<Read> &read)
{
    if (read->worker >= read->workers.size()) {
        finish(read, true, QString());
        return;
    }
    if (!read->window)
        return;
    const QString name = read->workers.at(read->worker).second;
    QJsonObject body { { QStringLiteral("mainid"), read->mainid }, { QStringLiteral("limit"), kPageSize },
        { QStringLiteral("offset"), read->offset }, { QStringLiteral("sortField"), QStringLiteral("date") },
        { QStringLiteral("sortOrder"), QStringLiteral("asc") } };
    if (!name.trimmed().isEmpty())
        body.insert(QStringLiteral("searchWork"), name.trimmed());
    Service::Call call;
    call.path = QStringLiteral("/admin/getzgylistpaged");
    call.body = body;
    call.window = read->window;
    call.indicator = read->indicator;
    call.logName = QStringLiteral("readBatchRegistrations");
    // A page that does not come in time ends the read: the dialog says what
    // it could not learn, and nothing late changes what it decided.
    call.timeoutEnds = true;
    call.onBody = [read](const QByteArray &reply) { takePage(read, reply); };
    call.onFailed = [read](const QString &) { finish(read, false, QString()); };
    call.onTimeout = [read] { finish(read, false, QString()); };
    call.onTooLarge = [read] { finish(read, false, QString()); };
    Service::send(call);
}

} // namespace

QString batchRecordKey(const QJsonObject &record)
{
    return field(record, "workid") + kSeparator + field(record, "maincutid") + kSeparator + field(record, "zgyname");
}

QString batchKeyWorker(const QString &key)
{
    return key.section(kSeparator, 0, 0);
}

void batchCollect(const QJsonObject &registration, const QString &pushId, BatchStored *stored)
{
    const QString id = field(registration, "_id");
    if (id.isEmpty() || pushId.isEmpty() || field(registration, "pushid") != pushId
        || field(registration, "desc") != kBatchRemark)
        return;
    (*stored)[batchRecordKey(registration)].insert(id);
}

QJsonArray batchUnstored(const QJsonArray &records, const BatchStored &before, const BatchStored &now)
{
    QHash<QString, int> storedLeft;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        storedLeft.insert(it.key(), (it.value() - before.value(it.key())).size());
    QJsonArray unstored;
    for (const QJsonValue &v : records) {
        const QString key = batchRecordKey(v.toObject());
        int &left = storedLeft[key];
        if (left > 0)
            --left;
        else
            unstored.append(v);
    }
    return unstored;
}

QList<QPair<QString, QString>> batchWorkers(const QJsonArray &records)
{
    QList<QPair<QString, QString>> workers;
    QSet<QString> seen;
    for (const QJsonValue &v : records) {
        const QJsonObject r = v.toObject();
        const QString id = field(r, "workid");
        if (seen.contains(id))
            continue;
        seen.insert(id);
        workers.append({ id, JsonValue::string(r.value(QLatin1String("work"))) });
    }
    return workers;
}

void readBatchRegistrations(QWidget *window, QProcessIndicator *indicator, const QString &mainid,
    const QList<QPair<QString, QString>> &workers,
    std::function<void(bool ok, const QString &refusal, const BatchStored &found)> done)
{
    auto read = std::make_shared<Read>();
    read->window = window;
    read->indicator = indicator;
    read->mainid = mainid;
    read->pushId = UserStore::current().userId();
    read->workers = workers;
    read->done = std::move(done);
    readPage(read);
}
