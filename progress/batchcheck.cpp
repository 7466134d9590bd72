/*
 * Books a batch of registrations of one order without storing a record twice when the service's
 * answer to a send is lost. A paged read of the order's registrations is compared with a baseline
 * of ids, and the difference tells what earlier sends stored. A round runs in a fixed order:
 * plan() reads and splits the records into sends, the caller reports each outcome through
 * answered(), badReply(), failed() or lost(), and finishRound() produces the report. The state is
 * per user and order; once a send is lost it is held in a process-wide map and in the settings,
 * until release() drops it.
 */
#include "batchcheck.h"

#include "base/clock.h"
#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/userstore.h"
#include "net/service.h"
#include "records/batchrecords.h"
#include "records/jsonvalue.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUuid>
#include <QVector>
#include <QWidget>

#include <memory>

namespace {

// Registrations a page: a worker's registrations of one order are a few
// pages at most.
constexpr int kPageSize = 1000;
// Compared with a registration's trimmed "desc" for equality, so a registration with any other
// remark is not counted as stored by a batch.
const QString kBatchRemark = QStringLiteral("批量登记");
// A control character (U+001F) that ids and names are not expected to contain, so joined fields
// stay distinct and keyWorker() can split them again.
const QChar kSeparator(0x1f);

// Trimming makes a record as sent and the same record as listed give equal keys even if one side
// carries padding.
QString field(const QJsonObject &record, const char *key)
{
    return JsonValue::string(record.value(QLatin1String(key))).trimmed();
}

// The worker, bundle and process of a record as sent or as listed.
QString recordKey(const QJsonObject &record)
{
    // Quantity, date and id are not part of the key, so several registrations can share one. That
    // is why the code below compares counts per key instead of mere presence.
    return field(record, "workid") + kSeparator + field(record, "maincutid") + kSeparator + field(record, "zgyname");
}

// Relies on recordKey() putting the worker id first.
QString keyWorker(const QString &key)
{
    return key.section(kSeparator, 0, 0);
}

// Adds a registration of a list reply to *stored when `pushId` entered it
// with the batch dialog (its remark is the batch's); others are left out.
void collect(const QJsonObject &registration, const QString &pushId, BatchStored *stored)
{
    // Ids go into a set, so a registration that turns up on two pages, as when rows shift between
    // requests, still counts once.
    const QString id = field(registration, "_id");
    // With no user logged in pushId is empty and nothing is collected; otherwise rows without a
    // "pushid" would match it.
    if (id.isEmpty() || pushId.isEmpty() || field(registration, "pushid") != pushId
        || field(registration, "desc") != kBatchRemark)
        return;
    (*stored)[recordKey(registration)].insert(id);
}

// Keeps multiplicity: records A, A, B give A 2 and B 1.
QHash<QString, int> keyCounts(const QJsonArray &records)
{
    QHash<QString, int> counts;
    for (const QJsonValue &v : records)
        ++counts[recordKey(v.toObject())];
    return counts;
}

// The workers of the records (id, name), each once, in the order first met.
void addWorkers(const QJsonArray &records, QList<QPair<QString, QString>> *workers, QSet<QString> *seen)
{
    // `seen` is shared between calls, so the workers of several record lists can be gathered
    // without repeats. The first name met for an id is kept; it only narrows the search, while the
    // id decides which rows count.
    for (const QJsonValue &v : records) {
        const QJsonObject r = v.toObject();
        const QString id = field(r, "workid");
        if (seen->contains(id))
            continue;
        seen->insert(id);
        workers->append({ id, JsonValue::string(r.value(QLatin1String("work"))) });
    }
}

// The progress of one read through its workers and pages. Each request's callbacks share ownership
// of it, so it lives until the last of them is gone.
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

// Ends the read at most once. The callback is moved out and cleared before it runs, so a second
// call returns at once and whatever the callback captured is freed after it.
void finish(const std::shared_ptr<Read> &read, bool ok, const QString &refusal)
{
    if (!read->done)
        return;
    const auto done = std::move(read->done);
    read->done = nullptr;
    done(ok, refusal, read->found);
}

// Declared ahead because takePage() and readPage() call each other: each page taken asks for the
// next one.
void readPage(const std::shared_ptr<Read> &read);

// Takes one page into `found` and moves on. A bad page ends the whole read as failed, since a
// partial result would make stored registrations look absent.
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
    // The request searches by name, which another worker may share, and a blank name is not
    // searched at all. The id check keeps such rows out; a namesake in the list is read on their
    // own turn.
    const QString workerId = read->workers.at(read->worker).first;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        if (field(row, "workid") == workerId)
            collect(row, read->pushId, &read->found);
    }
    // Advances by the rows received, including those filtered out above, and not by kPageSize.
    // With a total of 1200 and pages of 500 the offsets are 0, 500 and 1000, and the read of that
    // worker ends at 1200. Without a "total" it goes on until an empty page.
    read->offset += rows.size();
    // The service may page by less than asked: its total says when the
    // worker's registrations are all read.
    const bool more = !rows.isEmpty()
        && (!reply.contains(QLatin1String("total"))
            || read->offset < batchWholeNumber(reply.value(QLatin1String("total"))));
    // The offset belongs to one worker's listing and must start again at 0 for the next.
    if (!more) {
        ++read->worker;
        read->offset = 0;
    }
    readPage(read);
}

// Asks for the next page of the current worker, or finishes with success once the workers are used
// up. An empty worker list therefore succeeds without a request.
void readPage(const std::shared_ptr<Read> &read)
{
    if (read->worker >= read->workers.size()) {
        finish(read, true, QString());
        return;
    }
    // With the window gone the read stops here and `done` is not called, so callers must not
    // depend on it for cleanup.
    if (!read->window)
        return;
    const QString name = read->workers.at(read->worker).second;
    QJsonObject body { { QStringLiteral("mainid"), read->mainid }, { QStringLiteral("limit"), kPageSize },
        { QStringLiteral("offset"), read->offset }, { QStringLiteral("sortField"), QStringLiteral("date") },
        { QStringLiteral("sortOrder"), QStringLiteral("asc") } };
    // Without a name the pages cover the whole order, and takePage() picks out the worker's rows
    // by id.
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
    // The lambdas hold `read` by shared pointer, as nothing else keeps it alive once
    // readBatchRegistrations() returns. The failure paths pass an empty refusal, which tells the
    // callers that there is no text of the service to show.
    call.onBody = [read](const QByteArray &reply) { takePage(read, reply); };
    call.onFailed = [read](const QString &) { finish(read, false, QString()); };
    call.onTimeout = [read] { finish(read, false, QString()); };
    call.onTooLarge = [read] { finish(read, false, QString()); };
    Service::send(call);
}

} // namespace

// Reads the workers one after the other, one request at a time. Only registrations entered by the
// user current at this moment are counted; the id is fixed here for all pages. `found` may be
// partial when `ok` is false and must not be used then.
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

namespace {

// The service's refusal of a request id it has stored with another body:
// under a lost send's id, that send (or an earlier resend) got there first.
const QString kReusedRequestId = QStringLiteral("请求编号重复但内容不同，未执行，请重新操作");
const QString kNotSent = QStringLiteral("网络异常，本次登记未能提交，请检查网络后重试。");
// This promise rests on plan() reading the service before it forms any send; a path that sends
// without plan() would break it.
const QString kAgain = QStringLiteral("再次点击“确认登记”时会先核实，已保存的登记不会再次登记。");
const QString kUnresolved = QStringLiteral(
    "上次提交未收到服务器的确认，结果尚未核实：再次提交前会先向服务器核实，已保存的登记不会再次登记。");
// The settings group of the kept lost sends, one key per user and order.
const QString kKeptGroup = QStringLiteral("BATCHLOST/");

// The shared pointers here keep the state of a lost send alive after the dialog that sent it is
// closed. A function-local static is built on first use, so it does not depend on initialization
// order.
QHash<QString, std::shared_ptr<BatchSends>> &keptSends()
{
    static QHash<QString, std::shared_ptr<BatchSends>> sends;
    return sends;
}

// Used for records that belong to no lost send. A resend must carry the old id instead, since the
// service recognizes a repeat by it.
QString newRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Ids of any characters make a key of hex digits: no group separator, no
// escaping.
QString settingsKey(const QString &userId, const QString &mainid)
{
    // For user "1" and order "2" the joined text is 31 1f 32 in hex, which gives the key
    // "BATCHLOST/311f32".
    return kKeptGroup + QString::fromLatin1((userId + kSeparator + mainid).toUtf8().toHex());
}

// An empty array passes: a key without earlier registrations is valid.
bool isTextArray(const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    for (const QJsonValue &v : value.toArray()) {
        if (!v.isString())
            return false;
    }
    return true;
}

// Expects a value that isTextArray() accepted; an element that is not a string would come out as
// an empty text.
QStringList textsOf(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out.append(v.toString());
    return out;
}

// The counts of `a` raised to those of `b`.
QHash<QString, int> atLeast(QHash<QString, int> a, const QHash<QString, int> &b)
{
    // The larger count is taken and not the sum, because both sides can describe the same
    // registration. Counts of A 1 and A 2 give 2; a sum of 3 would make plan() treat a record as
    // stored that is not.
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        a[it.key()] = qMax(a.value(it.key()), it.value());
    return a;
}

QString confirmedLine(int confirmed)
{
    return QStringLiteral("服务器已确认保存 %1 条登记。").arg(confirmed);
}

} // namespace

// m_key must have the same form as the lookup in forOrder(). The user id is fixed here, so a later
// change of login does not move the state to another user.
BatchSends::BatchSends(const QString &userId, const QString &mainid)
    : m_userId(userId)
    , m_mainid(mainid)
    , m_key(userId + kSeparator + mainid)
{
}

// Looks in memory first and then in the settings, so a reopened dialog goes on with the same lost
// sends. A fresh object without any is not entered in the map; it belongs to the caller alone
// until lost() keeps it.
std::shared_ptr<BatchSends> BatchSends::forOrder(const QString &mainid)
{
    const QString userId = UserStore::current().userId();
    if (const auto kept = keptSends().value(userId + kSeparator + mainid))
        return kept;
    std::shared_ptr<BatchSends> sends(new BatchSends(userId, mainid));
    if (!userId.isEmpty() && !mainid.isEmpty() && sends->restore())
        sends->keep();
    return sends;
}

// Forgets only the map. Settings entries stay, so the next forOrder() of the same user and order
// restores them.
void BatchSends::clearMemory()
{
    keptSends().clear();
}

// While a lost send is unresolved its warning takes precedence over the line of the last report.
QString BatchSends::line() const
{
    return unresolved() ? kUnresolved : m_shownLine;
}

// Needs the object to be owned by a shared pointer already, as forOrder() arranges. An object kept
// earlier under the same key is replaced.
void BatchSends::keep()
{
    keptSends().insert(m_key, shared_from_this());
}

// Forgets the round's history once its outcome is known. Afterwards the next read takes a new
// baseline, so the same records can be booked again on purpose.
void BatchSends::release()
{
    // A lost send still unresolved keeps everything: its records may yet be
    // stored, and a send of them must go under its id.
    if (!m_lost.isEmpty())
        return;
    m_inDoubt = false;
    m_before.clear();
    m_readWorkers.clear();
    m_confirmed.clear();
    m_shownLine.clear();
    // Drops the map's reference while persist() still uses the members, so the caller must hold a
    // reference of its own. With m_lost empty persist() then removes the settings entry.
    keptSends().remove(m_key);
    persist();
}

// Writes the whole state as one entry, or removes the entry when no lost send is left. Called
// after each change to the lost sends, so that a restart finds what is still open.
void BatchSends::persist()
{
    if (m_userId.isEmpty() || m_mainid.isEmpty())
        return;
    const QString key = settingsKey(m_userId, m_mainid);
    // m_persisted tells whether an entry is known to exist, which spares a removal on each
    // ordinary round without a lost send.
    if (m_lost.isEmpty()) {
        if (m_persisted)
            RemoveInidate(key);
        m_persisted = false;
        return;
    }
    QJsonArray lost;
    // JSON numbers are doubles; a time in milliseconds is far below 2^53 and survives the
    // conversion exactly.
    for (const Lost &l : qAsConst(m_lost)) {
        lost.append(QJsonObject { { QStringLiteral("requestId"), l.requestId }, { QStringLiteral("records"), l.records },
            { QStringLiteral("lostAt"), double(l.lostAt) } });
    }
    // The baseline and the confirmed counts must be kept with the lost sends: without them a
    // restart could not tell registrations made before a lost send from those it stored.
    QJsonObject before;
    for (auto it = m_before.cbegin(); it != m_before.cend(); ++it)
        before.insert(it.key(), QJsonArray::fromStringList(it.value().values()));
    QJsonObject confirmed;
    for (auto it = m_confirmed.cbegin(); it != m_confirmed.cend(); ++it)
        confirmed.insert(it.key(), it.value());
    const QJsonObject entry { { QStringLiteral("user"), m_userId }, { QStringLiteral("order"), m_mainid },
        { QStringLiteral("lost"), lost }, { QStringLiteral("before"), before },
        { QStringLiteral("readWorkers"), QJsonArray::fromStringList(m_readWorkers.values()) },
        { QStringLiteral("confirmed"), confirmed } };
    SetInidate(key, QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
    m_persisted = true;
}

// Returns true only if at least one lost send is still young enough. Everything is parsed into
// locals first and the members are set at the end, so a rejected entry leaves the object as new.
bool BatchSends::restore()
{
    const QString key = settingsKey(m_userId, m_mainid);
    const QString text = GetInidate(key);
    if (text.isEmpty())
        return false;
    // Anything not of the shape written, or of another user or order, is
    // not taken: it could send what this user never did.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject entry = doc.object();
    if (!doc.isObject() || entry.value(QLatin1String("user")).toString() != m_userId
        || entry.value(QLatin1String("order")).toString() != m_mainid || !entry.value(QLatin1String("lost")).isArray()
        || !entry.value(QLatin1String("before")).isObject() || !isTextArray(entry.value(QLatin1String("readWorkers")))
        || !entry.value(QLatin1String("confirmed")).isObject()) {
        qWarning("BatchSends: a kept lost send of another shape is ignored");
        return false;
    }
    QList<Lost> lost;
    // Lost sends older than kKeepDays are left out, while one exactly that old is still kept.
    const qint64 oldest = Clock::now().addDays(-kKeepDays).toMSecsSinceEpoch();
    bool expired = false;
    for (const QJsonValue &v : entry.value(QLatin1String("lost")).toArray()) {
        const QJsonObject l = v.toObject();
        const QString requestId = l.value(QLatin1String("requestId")).toString();
        const QJsonArray records = l.value(QLatin1String("records")).toArray();
        // A lost send without records counts as malformed: it would need nothing, and
        // resolveFound() would take it as stored at once. One malformed send rejects the whole
        // entry.
        bool objects = !records.isEmpty();
        for (const QJsonValue &r : records)
            objects = objects && r.isObject();
        if (requestId.isEmpty() || !objects || !l.value(QLatin1String("lostAt")).isDouble()) {
            qWarning("BatchSends: a kept lost send of another shape is ignored");
            return false;
        }
        const qint64 lostAt = qint64(l.value(QLatin1String("lostAt")).toDouble());
        if (lostAt < oldest) {
            expired = true;
            continue;
        }
        lost.append({ requestId, records, lostAt });
    }
    BatchStored before;
    const QJsonObject beforeObject = entry.value(QLatin1String("before")).toObject();
    for (auto it = beforeObject.begin(); it != beforeObject.end(); ++it) {
        if (!isTextArray(it.value())) {
            qWarning("BatchSends: a kept lost send of another shape is ignored");
            return false;
        }
        const QStringList ids = textsOf(it.value());
        before.insert(it.key(), QSet<QString>(ids.cbegin(), ids.cend()));
    }
    QHash<QString, int> confirmed;
    const QJsonObject confirmedObject = entry.value(QLatin1String("confirmed")).toObject();
    for (auto it = confirmedObject.begin(); it != confirmedObject.end(); ++it) {
        // The type is tested as well because toInt() turns a text into 0, which would pass as a
        // valid count.
        if (!it.value().isDouble() || it.value().toInt() < 0) {
            qWarning("BatchSends: a kept lost send of another shape is ignored");
            return false;
        }
        confirmed.insert(it.key(), it.value().toInt());
    }
    // Set before the persist() calls below: with no lost send left, persist() removes the entry
    // only if it knows that one exists.
    m_persisted = true;
    if (lost.isEmpty()) {
        // Kept as long as it is kept, then forgotten (progress/NOTES.md).
        if (expired)
            persist();
        return false;
    }
    m_lost = lost;
    m_before = before;
    const QStringList workers = textsOf(entry.value(QLatin1String("readWorkers")));
    m_readWorkers = QSet<QString>(workers.cbegin(), workers.cend());
    m_confirmed = confirmed;
    // Makes the next read compare with the restored baseline. Without it read() would clear that
    // baseline and take what the lost send stored as having been there before.
    m_inDoubt = true;
    // Rewrites the entry without the expired sends. It has to follow the assignments above, since
    // persist() writes from the members.
    if (expired)
        persist();
    return true;
}

// Reads the registrations and hands `then` the number per key that came in since the baseline.
// Workers of lost sends are read too, even if the user no longer selects them; otherwise
// resolveFound() could not see whether those sends were stored.
void BatchSends::read(QWidget *window, QProcessIndicator *indicator, const QJsonArray &records,
    std::function<void(bool ok, const QString &refusal, const QHash<QString, int> &added)> then)
{
    QList<QPair<QString, QString>> workers;
    QSet<QString> seen;
    addWorkers(records, &workers, &seen);
    for (const Lost &l : qAsConst(m_lost))
        addWorkers(l.records, &workers, &seen);
    auto self = shared_from_this();
    readBatchRegistrations(window, indicator, m_mainid, workers,
        [self, workers, then](bool ok, const QString &refusal, const BatchStored &found) {
            if (!ok) {
                then(false, refusal, {});
                return;
            }
            // With nothing in doubt the baseline starts anew: each worker is fresh below, what is
            // found becomes the baseline and `added` stays empty. Registrations from earlier
            // batches therefore do not keep equal new records from being sent.
            if (!self->m_inDoubt) {
                self->m_before.clear();
                self->m_readWorkers.clear();
                self->m_confirmed.clear();
            }
            // A worker not read since the first send: what is there now was
            // there before.
            QSet<QString> fresh;
            for (const auto &w : workers) {
                if (!self->m_readWorkers.contains(w.first))
                    fresh.insert(w.first);
            }
            QHash<QString, int> added;
            for (auto it = found.cbegin(); it != found.cend(); ++it) {
                if (fresh.contains(keyWorker(it.key()))) {
                    self->m_before.insert(it.key(), it.value());
                    continue;
                }
                // The difference is taken by id and not by count, so a registration deleted
                // meanwhile does not hide a new one. A baseline of {7, 8} and a read of {8, 9}
                // give 1 added.
                const int n = (it.value() - self->m_before.value(it.key())).size();
                if (n > 0)
                    added.insert(it.key(), n);
            }
            // Fresh workers without registrations are noted as well. Their baseline is empty, and
            // whatever a later read finds for them counts as added.
            self->m_readWorkers.unite(fresh);
            // Saved after `then`, because `then` may resolve lost sends or call release(), and the
            // entry must show the state after that.
            then(true, QString(), added);
            self->persist();
        });
}

// Drops the lost sends that the counts prove stored. A lost send needing A 2 and B 1 goes when
// `added` holds at least those, and stays with A 2 alone. The loop runs backwards because
// removeAt() shifts the later entries.
void BatchSends::resolveFound(const QHash<QString, int> &added)
{
    // A batch is stored whole or not at all: a lost send is stored when each
    // of its records is.
    for (int i = m_lost.size() - 1; i >= 0; --i) {
        const QHash<QString, int> need = keyCounts(m_lost.at(i).records);
        bool all = true;
        for (auto it = need.cbegin(); all && it != need.cend(); ++it)
            all = added.value(it.key()) >= it.value();
        if (all)
            m_lost.removeAt(i);
    }
}

// Starts a round: reads, sets aside what is stored already, and divides the rest into sends by
// request id. The caller must send each of plan.sends under its own id and report the outcome
// before finishRound(). If the read fails nothing is planned, since sending blind could book
// records twice.
void BatchSends::plan(
    QWidget *window, QProcessIndicator *indicator, const QJsonArray &records, std::function<void(const Plan &)> done)
{
    auto self = shared_from_this();
    read(window, indicator, records,
        [self, records, done](bool ok, const QString &refusal, const QHash<QString, int> &readAdded) {
            Plan plan;
            plan.readOk = ok;
            if (!ok) {
                plan.report.title = QStringLiteral("温馨提示");
                if (self->m_inDoubt) {
                    plan.report.text = QStringLiteral("未能向服务器核实上次提交的结果，这次没有提交，请稍后重试。");
                    plan.report.line = self->unresolved() ? kUnresolved : self->m_shownLine;
                } else {
                    plan.report.text = QStringLiteral("未能读取该订单已有的登记，这次登记没有提交，请稍后重试。");
                }
                if (!refusal.isEmpty())
                    plan.report.text += QLatin1Char('\n') + MessageBoxStyle::boundedText(refusal);
                done(plan);
                return;
            }
            // What the service answered as stored is, even where a read
            // misses it: never sent again.
            const QHash<QString, int> added = atLeast(readAdded, self->m_confirmed);
            // Copied before resolveFound() removes entries; reportAfterRead() needs the full list
            // to find records that a lost send stored but the user no longer selects.
            self->m_lostAtStart = self->m_lost;
            self->resolveFound(added);
            // `left` and `room` are used up record by record, so equal records are matched one to
            // one. Take records A, A, B, C, nothing added, and a lost send holding A and B: the
            // first A and B go under the lost id, the second A and C under a new one.
            QHash<QString, int> left = added;
            QList<QHash<QString, int>> room;
            for (const Lost &l : qAsConst(self->m_lost))
                room.append(keyCounts(l.records));
            QVector<QJsonArray> again(self->m_lost.size());
            QJsonArray rest;
            for (const QJsonValue &v : records) {
                const QString key = recordKey(v.toObject());
                if (left.value(key) > 0) {
                    --left[key];
                    ++plan.stored;
                    continue;
                }
                // Still wanted of a lost send: under its id.
                bool placed = false;
                for (int i = 0; i < room.size() && !placed; ++i) {
                    if (room[i].value(key) > 0) {
                        --room[i][key];
                        again[i].append(v);
                        placed = true;
                    }
                }
                if (!placed)
                    rest.append(v);
            }
            // again[i] belongs to m_lost.at(i), so m_lost must not change between building `room`
            // and here. A lost send with no record still wanted gets no resend and stays
            // unresolved.
            for (int i = 0; i < again.size(); ++i) {
                if (!again.at(i).isEmpty())
                    plan.sends.append({ self->m_lost.at(i).requestId, again.at(i) });
            }
            if (!rest.isEmpty())
                plan.sends.append({ newRequestId(), rest });
            plan.toSend = records.size() - plan.stored;
            self->m_wanted = records;
            // Resets the round. The outcome methods only ever turn m_roundOk to false, so it ends
            // true only if no send reported a problem.
            self->m_roundSends = plan.sends.size();
            self->m_roundLost = false;
            self->m_roundOk = true;
            self->m_refusals.clear();
            if (self->m_inDoubt) {
                // Every record was found stored already, so there is no send and no finishRound()
                // to wait for; the report is made here. m_roundOk is cleared because no answer of
                // this round confirmed anything, which selects the wording for a result learned by
                // asking.
                if (plan.sends.isEmpty()) {
                    self->m_roundOk = false;
                    plan.report = self->reportAfterRead(records, readAdded);
                    if (plan.report.done)
                        self->release();
                } else {
                    self->m_shownLine = QStringLiteral(
                        "上次提交未收到服务器的确认；向服务器查询：所选的 %1 条登记中 %2 条已保存，%3 条暂未找到。")
                                            .arg(records.size())
                                            .arg(plan.stored)
                                            .arg(plan.toSend);
                    plan.report.line = self->m_shownLine;
                }
            }
            done(plan);
        });
}

// Takes a parsed reply to one send. Success and a spent id both settle the lost send under that
// id; any other refusal leaves it open.
void BatchSends::answered(const Send &send, const QJsonObject &reply)
{
    if (reply.value(QLatin1String("status")).toInt() == 1) {
        // Stored under the id: nothing sent under it can book again, and its
        // records are stored whatever a read after it shows.
        const QHash<QString, int> counts = keyCounts(send.records);
        // Added up, because each send of a round carries different records. If A is in two sends
        // and both are answered as stored, A counts 2.
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            m_confirmed[it.key()] += it.value();
        dropLost(send.requestId);
        persist();
        return;
    }
    m_roundOk = false;
    const QString refusal = Service::refusalText(reply);
    // The text is not added to m_refusals: it says nothing about the records themselves, and
    // finishRound() asks the service what was stored.
    if (refusal == kReusedRequestId) {
        // Another send under the id got there first; the read says what it stored.
        dropLost(send.requestId);
        persist();
        return;
    }
    // A refusal proves nothing stored by this send, but not that the id is
    // spent (a refusal before the service looks at the id): a lost send
    // under it stays unresolved.
    m_refusals.append(refusal);
}

void BatchSends::badReply(const Send &)
{
    m_roundOk = false;
    m_refusals.append(Service::badReplyText());
}

// For a send known not to have gone out, as its message tells the user. One whose outcome is
// unknown belongs to lost(), which keeps its id for the resend.
void BatchSends::failed(const Send &)
{
    m_roundOk = false;
    m_refusals.append(kNotSent);
}

// Keeps a send whose outcome is unknown, with its id and records, so that the next plan() can ask
// first and resend under the same id. The in-doubt flag makes later reads compare with the
// baseline taken before the send.
void BatchSends::lost(const Send &send)
{
    m_roundOk = false;
    m_roundLost = true;
    m_inDoubt = true;
    bool known = false;
    for (const Lost &l : qAsConst(m_lost))
        known = known || l.requestId == send.requestId;
    // A resend under a lost send's id keeps that send's records: whichever
    // of them gets there first may store any of them.
    if (!known)
        m_lost.append({ send.requestId, send.records, Clock::now().toMSecsSinceEpoch() });
    // The map carries the state past the closing of the dialog, the settings past the end of the
    // program.
    keep();
    persist();
}

// Leaves m_inDoubt set: the baseline and confirmed counts are still needed for the report, until
// release() clears them.
void BatchSends::dropLost(const QString &requestId)
{
    for (int i = m_lost.size() - 1; i >= 0; --i) {
        if (m_lost.at(i).requestId == requestId)
            m_lost.removeAt(i);
    }
}

// Ends a round and must be called once the outcome of each send has been reported. It reads the
// service again unless a single send without doubt settles the matter by its own answer.
void BatchSends::finishRound(QWidget *window, QProcessIndicator *indicator, std::function<void(const Report &)> done)
{
    // No release() is needed on this path: m_inDoubt is false, so the next read clears the
    // baseline and the counts that answered() added.
    if (!m_inDoubt && m_roundSends == 1) {
        // One plain send: its answer says it.
        Report report;
        if (m_roundOk) {
            report.done = true;
            report.stored = true;
            report.title = QStringLiteral("提交成功");
            report.text = QStringLiteral("批量登记成功！共提交 %1 条记录。").arg(m_wanted.size());
        } else {
            report.title = QStringLiteral("提交失败");
            report.text = m_refusals.join(QLatin1Char('\n'));
        }
        done(report);
        return;
    }
    auto self = shared_from_this();
    // Copied so that the report stays about this round's records even if another plan() replaces
    // m_wanted before the read returns.
    const QJsonArray wanted = m_wanted;
    read(window, indicator, wanted,
        [self, wanted, done](bool ok, const QString &refusal, const QHash<QString, int> &added) {
            if (!ok) {
                const Report report = self->reportUnread(refusal);
                if (report.done)
                    self->release();
                done(report);
                return;
            }
            // Lost sends are resolved with the confirmed counts included, but the report gets the
            // bare read, so that it can tell answered records from those found by asking.
            self->resolveFound(atLeast(added, self->m_confirmed));
            const Report report = self->reportAfterRead(wanted, added);
            if (report.done)
                self->release();
            done(report);
        });
}

// Uses up a copy of the counts, so with A confirmed once, the records A, A give 1 and not 2.
int BatchSends::confirmedOf(const QJsonArray &records) const
{
    QHash<QString, int> sure = m_confirmed;
    int confirmed = 0;
    for (const QJsonValue &v : records) {
        const QString key = recordKey(v.toObject());
        if (sure.value(key) > 0) {
            --sure[key];
            ++confirmed;
        }
    }
    return confirmed;
}

// The report when the closing read failed: it can rely only on the answers received. If each of
// them was a success the round is done regardless; otherwise the user learns what is confirmed and
// that the rest is open.
BatchSends::Report BatchSends::reportUnread(const QString &refusal)
{
    Report report;
    const int confirmed = confirmedOf(m_wanted);
    report.stored = confirmed > 0;
    if (m_roundOk) {
        // Every send of the round was answered as stored, and what was not
        // sent the read before it found stored.
        report.done = true;
        report.title = QStringLiteral("提交成功");
        report.text = QStringLiteral("服务器已确认：批量登记已保存，共 %1 条记录。").arg(m_wanted.size());
        return report;
    }
    report.line = unresolved()
        ? kUnresolved
        : QStringLiteral("未能向服务器核实提交的结果：再次提交前会先向服务器核实，已保存的登记不会再次登记。");
    // Stored so that line() can go on showing it after the message is closed.
    m_shownLine = report.line;
    QStringList lines;
    if (confirmed > 0)
        lines.append(confirmedLine(confirmed));
    QString cannot = confirmed > 0 ? QStringLiteral("未能向服务器核实其余登记是否已保存。")
                                   : QStringLiteral("未能向服务器核实哪些登记已保存。");
    if (!refusal.isEmpty())
        cannot += QLatin1Char('\n') + MessageBoxStyle::boundedText(refusal);
    // A lost send takes precedence over refusals in title and first line, because an unknown
    // outcome matters more to the user than a plain failure.
    if (m_roundLost) {
        report.title = Service::unknownOutcomeTitle();
        lines.prepend(Service::unknownOutcomeFirstLine());
    } else {
        report.title = m_refusals.isEmpty() ? QStringLiteral("温馨提示") : QStringLiteral("提交失败");
        lines.append(m_refusals);
    }
    lines.append(cannot);
    lines.append(kAgain);
    report.text = lines.join(QLatin1Char('\n'));
    return report;
}

// Sorts the records into confirmed, found and not found, and words the result. With A confirmed
// once, A read twice and the records A, A, B, the first A is confirmed, the second found and B not
// found, so `unstored` is 1. `added` must be the bare read, without the confirmed counts merged
// in.
BatchSends::Report BatchSends::reportAfterRead(const QJsonArray &records, const QHash<QString, int> &added)
{
    // Each record asked for: answered as stored, else found by the read,
    // else not found.
    QHash<QString, int> left = added;
    QHash<QString, int> sure = m_confirmed;
    int confirmed = 0;
    int unseen = 0; // answered as stored, not in the read
    int found = 0;
    for (const QJsonValue &v : records) {
        const QString key = recordKey(v.toObject());
        if (sure.value(key) > 0) {
            --sure[key];
            ++confirmed;
            // The confirmed registration normally shows in the read too and is taken off there;
            // otherwise a second equal record would be counted as found by the same registration.
            if (left.value(key) > 0)
                --left[key];
            else
                ++unseen;
        } else if (left.value(key) > 0) {
            --left[key];
            ++found;
        }
    }
    // Records the user took out of a lost send, stored all the same.
    QHash<QString, int> wanted = keyCounts(records);
    int dropped = 0;
    for (const Lost &l : qAsConst(m_lostAtStart)) {
        for (const QJsonValue &v : l.records) {
            const QString key = recordKey(v.toObject());
            if (wanted.value(key) > 0)
                --wanted[key];
            else if (left.value(key) > 0) {
                --left[key];
                ++dropped;
            }
        }
    }
    const QString droppedLine
        = dropped > 0 ? QStringLiteral("另有 %1 条已不再勾选的登记在上次提交中已保存。").arg(dropped) : QString();
    Report report;
    // Also true when only dropped records were stored, so a caller can see that the order has
    // changed although the round is not done.
    report.stored = confirmed > 0 || found > 0 || dropped > 0;
    // Dropped records do not enter here: they were not asked for and must not make up for a
    // missing one.
    const int unstored = records.size() - confirmed - found;
    if (unstored == 0) {
        report.done = true;
        report.title = QStringLiteral("提交成功");
        // `unseen` decides who vouches for the result. At 0 the read showed every record; above 0
        // with nothing found, the answers alone cover them all; otherwise the text names both
        // numbers.
        if (unseen == 0) {
            report.text = (m_roundOk ? QString() : QStringLiteral("未收到服务器的确认，"))
                + QStringLiteral("已向服务器核实：批量登记已保存，共 %1 条记录。").arg(records.size());
        } else if (found == 0) {
            report.text = QStringLiteral("服务器已确认：批量登记已保存，共 %1 条记录。").arg(records.size());
        } else {
            report.text = QStringLiteral("批量登记已保存，共 %1 条记录（服务器已确认 %2 条，向服务器查询找到 %3 条）。")
                              .arg(records.size())
                              .arg(confirmed)
                              .arg(found);
        }
        if (!droppedLine.isEmpty())
            report.text += QLatin1Char('\n') + droppedLine;
        return report;
    }
    QString seen;
    if (confirmed == 0) {
        seen = found == 0 ? QStringLiteral("暂未找到这 %1 条登记").arg(records.size())
                          : QStringLiteral("%1 条已保存，%2 条暂未找到").arg(found).arg(unstored);
    } else {
        // The counts refer to the records left after the confirmed ones. Of 10 records with 4
        // confirmed and 3 found, the text says that of the other 6, 3 are saved and 3 not yet
        // found.
        seen = found == 0 ? QStringLiteral("暂未找到其余 %1 条登记").arg(unstored)
                          : QStringLiteral("其余 %1 条中 %2 条已保存，%3 条暂未找到")
                                .arg(records.size() - confirmed)
                                .arg(found)
                                .arg(unstored);
    }
    // While a lost send is unresolved, not found does not mean not stored, and the text says that
    // it may still be on its way.
    seen += unresolved() ? QStringLiteral("（上次提交可能仍在途中）。") : QStringLiteral("。");
    seen += droppedLine;
    const QString sure_ = confirmed > 0 ? confirmedLine(confirmed) : QString();
    // The line has to make sense on its own next to the dialog's controls, so it repeats the
    // confirmed count and the advice that the message below puts on separate lines.
    report.line = QStringLiteral("上次提交未收到服务器的确认；") + sure_ + QStringLiteral("向服务器查询：") + seen
        + QStringLiteral("再次提交时会先核实，已保存的登记不会再次登记。");
    m_shownLine = report.line;
    QStringList lines;
    if (confirmed > 0)
        lines.append(sure_);
    if (m_roundLost) {
        report.title = QStringLiteral("温馨提示");
        lines.append((confirmed > 0 ? QStringLiteral("其余登记未收到服务器的确认。") : QStringLiteral("未收到服务器的确认。"))
            + QStringLiteral("向服务器查询：") + seen);
    } else {
        // Without refusals the title stays neutral, for instance when the only refusal was a spent
        // request id, which answered() leaves out of m_refusals.
        report.title = m_refusals.isEmpty() ? QStringLiteral("温馨提示") : QStringLiteral("提交失败");
        lines.append(m_refusals);
        lines.append(QStringLiteral("向服务器查询：") + seen);
    }
    lines.append(kAgain);
    report.text = lines.join(QLatin1Char('\n'));
    return report;
}
