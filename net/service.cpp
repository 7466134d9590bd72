#include "service.h"
#include "busyhold.h"

#include "httpclient.h"
#include "netlog.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "platform/loopbackhost.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace {

const QString defaultServiceUrl = QStringLiteral("http://127.0.0.1:8260");

} // namespace

QString serviceBaseUrl = defaultServiceUrl;
QString orderQrPrefix = serviceBaseUrl + QStringLiteral("/qrcode/o/");
QString customerQrPrefix = serviceBaseUrl + QStringLiteral("/qrcode/c/");
QString factoryQrPrefix = serviceBaseUrl + QStringLiteral("/qrcode/f/");
QString resetPasswordQrUrl = serviceBaseUrl + QStringLiteral("/qrcode/resetpwd/1");
QString updateFeedUrl = serviceBaseUrl + QStringLiteral("/upgrade/getlatestupgrade");

namespace {

void setServiceAddresses(const QString &base)
{
    serviceBaseUrl = base;
    orderQrPrefix = base + QStringLiteral("/qrcode/o/");
    customerQrPrefix = base + QStringLiteral("/qrcode/c/");
    factoryQrPrefix = base + QStringLiteral("/qrcode/f/");
    resetPasswordQrUrl = base + QStringLiteral("/qrcode/resetpwd/1");
    updateFeedUrl = base + QStringLiteral("/upgrade/getlatestupgrade");
}

} // namespace

bool checkServiceUrl(const QString &url, QString *normalized, QString *error)
{
    QString text = url.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl parsed(text, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    auto refuse = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("服务地址“%1”无法使用：%2").arg(url, why);
        return false;
    };
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return refuse(QStringLiteral("请填写 https://主机名 形式的地址。"));
    if (!parsed.userInfo().isEmpty() || parsed.hasQuery() || parsed.hasFragment())
        return refuse(QStringLiteral("地址中不能带用户名、查询参数或片段。"));
    if (scheme == QLatin1String("http") && !isLoopbackHost(parsed.host()))
        return refuse(QStringLiteral("每个请求都带有登录凭据，连接其他计算机时必须使用 https。"));
    if (normalized)
        *normalized = text;
    return true;
}

bool initServiceAddresses(QString *error)
{
    QString url = qEnvironmentVariable("TESSALOOM_SERVICE_URL").trimmed();
    if (url.isEmpty())
        url = GetInidate(QStringLiteral("SETTING/SERVICEURL")).trimmed();
    if (url.isEmpty())
        url = defaultServiceUrl;
    QString base;
    if (!checkServiceUrl(url, &base, error))
        return false;
    setServiceAddresses(base);
    qCInfo(lcNet).noquote() << "service:" << serviceBaseUrl;
    return true;
}

namespace Service {

namespace {

// The one table of paths: which requests only read and which change data,
// and the exceptions to 12000 ms / 2 retries. A path matches an entry when it
// equals it, or starts with it when the entry ends in "*"; the first match
// wins. A path that matches no entry changes data: a request of an unknown
// kind keeps its window busy until its final outcome rather than risk a
// second order, cutting or settlement.
enum Kind { Reads, Changes };

struct LimitRule
{
    const char *path;
    int timeoutMs;
    int retryCount;
    Kind kind;
};

const LimitRule limitRules[] = {
    { "/admin/addbonusbatch", 36000, 2, Changes },
    { "/admin/addzgy", 60000, 1, Changes }, // one batch in one transaction: a minute is ample
    { "/messages/*", 6000000, 2, Reads }, // marking a message read is harmless twice
    // A bin list is an ordinary read: the dialog waits no longer than any list.
    { "/admin/getdeleted*", 12000, 0, Reads },
    { "/admin/restore*", 12000000, 0, Changes },
    { "/admin/harddelete*", 12000000, 0, Changes },
    { "/admin/get*", 12000, 2, Reads },
    { "/admin/search*", 12000, 2, Reads },
    { "/admin/find*", 12000, 2, Reads },
    { "/admin/is*", 12000, 2, Reads },
    { "/admin/login", 12000, 2, Reads },
    { "/admin/userbyopenid", 12000, 2, Reads },
    { "/admin/zgybyworkiddate", 12000, 2, Reads },
    { "/upgrade/*", 12000, 2, Reads },
};

bool ruleMatches(const QString &path, const char *rule)
{
    const QString r = QString::fromLatin1(rule);
    if (r.endsWith(QLatin1Char('*')))
        return path.startsWith(r.left(r.size() - 1));
    return path == r;
}

// Requests that overlap on one widget (a page reloaded while its last load
// still runs, two windows that both lock the main window) each hold it; it
// comes back only when the last of them lets go, so an older reply cannot
// free a window that a newer request still keeps busy.
struct Hold
{
    int count = 0;
    QMetaObject::Connection gone;
};

QHash<QObject *, Hold> &holds()
{
    static QHash<QObject *, Hold> map;
    return map;
}

// True for the first hold on the object.
bool acquire(QObject *object)
{
    Hold &hold = holds()[object];
    if (hold.count++ > 0)
        return false;
    hold.gone = QObject::connect(object, &QObject::destroyed, [object] { holds().remove(object); });
    return true;
}

// True when the last hold on the object is gone.
bool release(QObject *object)
{
    auto it = holds().find(object);
    if (it == holds().end())
        return true;
    if (--it->count > 0)
        return false;
    QObject::disconnect(it->gone);
    holds().erase(it);
    return true;
}

// The busy state of one request: undone at the first outcome, or when the
// window goes away while the request still runs.
struct Busy
{
    QPointer<QWidget> window;
    QPointer<QProcessIndicator> indicator;
    QPointer<QWidget> control;
    QPointer<QWidget> mainWindow; // held only when a user was logged in
    bool holdMainWindow = true;
    bool active = false;
    QMetaObject::Connection windowGone;

    void start()
    {
        if (indicator) {
            if (window)
                indicator->setGeometry((window->width() - 64) / 2, (window->height() - 32) / 2, 64, 32);
            indicator->raise();
            acquire(indicator);
            indicator->startAnimation();
        }
        if (window) {
            acquire(window);
            window->setEnabled(false);
        }
        if (holdMainWindow && UserStore::current().isLoggedIn)
            mainWindow = UserStore::mainWindow();
        if (mainWindow) {
            acquire(mainWindow);
            mainWindow->setEnabled(false);
        }
        if (control) {
            acquire(control);
            control->setEnabled(false);
        }
        active = true;
    }

    void undo()
    {
        if (!active)
            return;
        active = false;
        QObject::disconnect(windowGone);
        if (indicator && release(indicator))
            indicator->stopAnimation();
        if (window && release(window))
            window->setEnabled(true);
        if (mainWindow && release(mainWindow))
            mainWindow->setEnabled(true);
        if (control && release(control))
            control->setEnabled(true);
    }
};

QString logNameOf(const Call &call)
{
    return call.logName.isEmpty() ? call.path : call.logName;
}

// True when a newer request of the call's series has replaced request
// number `number`. The series lives in the window, and no callback runs once
// the window is gone, so it is safe to read here.
bool isReplaced(const Call &call, quint64 number)
{
    if (!call.series || call.series->isCurrent(number))
        return false;
    qCInfo(lcNet).noquote() << logNameOf(call) << "outcome of a replaced request dropped";
    return true;
}

void logReply(const QString &name, const QByteArray &body)
{
    // A reply can be megabytes long; the log keeps its start.
    const int logLimit = 4096;
    qCDebug(lcNet).noquote() << name << "reply:"
                             << (body.size() > logLimit ? maskSecrets(body.left(logLimit)) + "…" : maskSecrets(body));
}

// Whether a write's reply is the service's answer the client can read: a
// 2xx (a redirect not followed is not the service's answer) whose body is a
// JSON object with a "status", or for an endpoint without the envelope
// (Call::jsonWithoutEnvelope) an empty body or any JSON document. Anything
// else (an HTML page, plain text, a gateway's or proxy's own body) says
// nothing of what the service did.
bool isReadableAnswer(int httpStatus, const QByteArray &body, const QString &logName, bool withoutEnvelope)
{
    if (httpStatus >= 300) {
        qCWarning(lcNet).noquote() << logName << "HTTP" << httpStatus << "is not the service's answer";
        return false;
    }
    if (withoutEnvelope) {
        if (body.trimmed().isEmpty())
            return true;
        QJsonParseError error;
        QJsonDocument::fromJson(body, &error);
        if (error.error == QJsonParseError::NoError)
            return true;
        qCWarning(lcNet).noquote() << logName << "reply is not JSON:" << error.errorString();
        return false;
    }
    QJsonObject reply;
    if (!parseReply(body, &reply, logName))
        return false;
    if (!reply.contains(QLatin1String("status"))) {
        qCWarning(lcNet).noquote() << logName << "reply without a status";
        return false;
    }
    return true;
}

const char *const kRefusedCallsProperty = "tessRefusedCalls";

// A call that breaks the convention: said in the log, kept for the tests.
void refuse(const Call &call, const QString &why)
{
    const QString line = logNameOf(call) + QStringLiteral(": ") + why;
    qCWarning(lcNet).noquote() << line;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty(kRefusedCallsProperty, app->property(kRefusedCallsProperty).toStringList() << line);
}

void handleBody(const Call &call, quint64 number, const QPointer<QWidget> &window, const QByteArray &body)
{
    const QString name = logNameOf(call);
    logReply(name, body);
    if (isReplaced(call, number))
        return;
    if (call.onBody) {
        call.onBody(body);
        return;
    }
    QJsonObject reply;
    if (!parseReply(body, &reply, name)) {
        MessageBoxStyle::information(window, QStringLiteral("温馨提示"), badReplyText());
        return;
    }
    if (reply.value(QLatin1String("status")).toInt() == 1) {
        if (call.onData)
            call.onData(reply);
        return;
    }
    if (call.onRefused) {
        call.onRefused(reply);
        return;
    }
    MessageBoxStyle::information(window, QStringLiteral("温馨提示"), refusalText(reply));
}

struct TestLimits
{
    bool on = false;
    Limits limits;
};

TestLimits &testLimits()
{
    static TestLimits value;
    return value;
}

} // namespace

// Counts the calls of an UnknownBatch to their final outcomes; says the lost
// ones once, after the last.
struct BatchCounter
{
    static void sent(UnknownBatch &batch) { ++batch.m_pending; }
    static void outcome(const std::shared_ptr<UnknownBatch> &batch, const QPointer<QWidget> &window, bool unknown)
    {
        if (unknown)
            ++batch->m_unknown;
        if (--batch->m_pending > 0 || batch->m_unknown == 0)
            return;
        batch->m_unknown = 0;
        showUnknownOutcome(window);
        if (window && batch->onUnknown)
            batch->onUnknown();
    }
};

namespace {

// The final outcome of a write the service may have done.
void outcomeUnknown(const std::shared_ptr<Call> &call, quint64 number, const std::shared_ptr<Busy> &busy,
    const QPointer<QWidget> &window, const QByteArray &error)
{
    qCWarning(lcNet).noquote() << logNameOf(*call) + QStringLiteral(" outcome unknown:") << QString::fromUtf8(error);
    busy->undo();
    // The box may have outlived the window; a call without one (a background
    // upload) always hears its outcome.
    const auto windowGone = [&] { return call->window && !window; };
    if (call->batch) {
        if (!windowGone() && call->onUnknown && !isReplaced(*call, number))
            call->onUnknown();
        BatchCounter::outcome(call->batch, window, true);
        return;
    }
    if (isReplaced(*call, number))
        return;
    if (call->unknownSaidByCaller) {
        if (!windowGone() && call->onUnknown)
            call->onUnknown();
        return;
    }
    showUnknownOutcome(window, call->unknownNote);
    if (!windowGone() && call->onUnknown)
        call->onUnknown();
}

} // namespace

void setTestLimits(int timeoutMs, int retryCount)
{
    testLimits().on = timeoutMs >= 0;
    testLimits().limits = { timeoutMs, retryCount };
}

QString unknownOutcomeTitle()
{
    return QStringLiteral("结果未知");
}

QString unknownOutcomeFirstLine()
{
    return QStringLiteral("未收到服务器的确认，这次操作的结果未知。");
}

QString unknownOutcomeLine()
{
    return QStringLiteral("服务器可能已经完成了这次操作，窗口将重新显示服务器上的数据，请先核对，再决定是否重做。");
}

QString unknownOutcomeText(const QString &note)
{
    QStringList lines { unknownOutcomeFirstLine() };
    if (!note.isEmpty())
        lines << note;
    lines << unknownOutcomeLine();
    return lines.join(QLatin1Char('\n'));
}

void showUnknownOutcome(QWidget *window, const QString &note)
{
    MessageBoxStyle::information(window, unknownOutcomeTitle(), unknownOutcomeText(note));
}

QStringList refusedCalls()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app ? app->property(kRefusedCallsProperty).toStringList() : QStringList();
}

void clearRefusedCalls()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty(kRefusedCallsProperty, QVariant());
}

QString badReplyText()
{
    return QStringLiteral("服务器返回的数据有误，请稍后再试");
}

QString refusalText(const QJsonObject &reply)
{
    QString message = reply.value(QLatin1String("message")).toString();
    if (message.isEmpty())
        message = reply.value(QLatin1String("msg")).toString();
    // An empty box tells the user nothing.
    return message.isEmpty() ? badReplyText() : message;
}

bool parseReply(const QByteArray &body, QJsonObject *reply, const QString &logName)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCWarning(lcNet).noquote() << logName << QStringLiteral("JsonParseError: %1").arg(parseError.errorString());
        return false;
    }
    if (!doc.isObject()) {
        qCWarning(lcNet).noquote() << logName << "reply is not a JSON object";
        return false;
    }
    if (reply)
        *reply = doc.object();
    return true;
}

Limits limitsFor(const QString &path)
{
    const QString bare = path.section(QLatin1Char('?'), 0, 0);
    for (const LimitRule &rule : limitRules) {
        if (ruleMatches(bare, rule.path))
            return { rule.timeoutMs, rule.retryCount, rule.kind == Changes };
    }
    return {};
}

void send(Call call)
{
    auto busy = std::make_shared<Busy>();
    busy->window = call.window;
    busy->indicator = call.indicator;
    busy->control = call.control;
    busy->holdMainWindow = call.holdMainWindow;
    if (call.busyState) {
        busy->start();
        if (call.window) {
            // Closing the window mid-request must not leave the main window locked.
            busy->windowGone = QObject::connect(call.window, &QObject::destroyed, [busy] { busy->undo(); });
        }
    }

    Limits limits = limitsFor(call.path);
    const QString method = call.method.toUpper();
    // A PUT changes what it names, whatever its path's row says (the
    // message centre reads and marks read under one prefix).
    if (method == QLatin1String("PUT"))
        limits.changesData = true;
    const bool write = limits.changesData; // the test limits below keep it
    // A write's time-out is retried under its request id or ends in its final
    // outcome (onFailed, onUnknown): a handler of its own would run while the
    // write may still be done, or never. Such a call is a mistake of the
    // window that wrote it; the write still goes out, without the handler.
    if (limits.changesData && call.onTimeout) {
        refuse(call, QStringLiteral("a write sets onTimeout, which never runs"));
        Q_ASSERT_X(false, "Service::send", "a write sets onTimeout");
        call.onTimeout = nullptr;
    }
    if (limits.changesData && call.timeoutEnds) {
        refuse(call, QStringLiteral("a write sets timeoutEnds, which is ignored"));
        Q_ASSERT_X(false, "Service::send", "a write sets timeoutEnds");
        call.timeoutEnds = false;
    }
    // Every write may end with an unknown outcome. One sent without a way
    // to read again is a mistake of its window: it is said and counted, and
    // its lost answer still shows the unknown outcome's box, never a failure.
    if (limits.changesData && !call.onUnknown && !call.batch)
        refuse(call, QStringLiteral("a write without an unknown outcome (onUnknown or batch)"));
    if (call.timeoutMs >= 0)
        limits.timeoutMs = call.timeoutMs;
    if (call.retryCount >= 0)
        limits.retryCount = call.retryCount;
    // The test override's limits say nothing of what the path does.
    const bool onlyReads = !limits.changesData;
    if (testLimits().on)
        limits = testLimits().limits;

    AeaQt::HttpClient *client = AeaQt::HttpClient::instance();
    const QString url = serviceBaseUrl + call.path;
    AeaQt::HttpRequest request = method == QLatin1String("GET") ? client->get(url)
        : method == QLatin1String("PUT")                        ? client->put(url)
                                                                : client->post(url);
    if (call.window)
        request.setOwner(call.window);
    if (!call.rawBody.isEmpty()) {
        request.body(call.rawBody);
        request.header(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    } else if (method == QLatin1String("POST") || !call.body.isEmpty()) {
        // The message centre's GETs and PUTs carry no body.
        request.bodyJson(call.body);
    }
    if (call.withCredentials) {
        request.header(QStringLiteral("username"), UserStore::current().userId());
        request.header(QStringLiteral("password"), UserStore::current().password);
    }
    for (const auto &h : qAsConst(call.headers))
        request.header(h.first, h.second);
    if (call.followRedirects)
        request.followRedirects();
    if (call.maxReplyBytes > 0)
        request.maxBytes(call.maxReplyBytes);
    request.timeout(limits.timeoutMs).retryCount(limits.retryCount).blocking(call.blocking);
    request.endAtTimeout(call.timeoutEnds);

    const QPointer<QWidget> window = call.window;
    Q_ASSERT(!call.series || call.window);
    Q_ASSERT(!call.unknownSaidByCaller || call.onUnknown);
    Q_ASSERT(!call.jsonWithoutEnvelope || call.onBody);
    const quint64 number = call.series ? call.series->next() : 0;
    auto shared = std::make_shared<Call>(std::move(call));
    if (shared->batch)
        BatchCounter::sent(*shared->batch);
    const bool holdUntilFinal = limits.changesData;
    const bool saysUnknown = write;
    // The status of the attempt that ends the request.
    auto httpStatus = std::make_shared<int>(0);
    if (saysUnknown) {
        request.onHeaders([httpStatus](QNetworkReply *reply) {
            *httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        });
    }
    request.onFinished([busy] { busy->undo(); });
    request.onSuccess([shared, number, busy, window, saysUnknown, httpStatus](const QByteArray &body) {
        // A write's reply the client cannot read says nothing of what the
        // service did.
        if (saysUnknown && !isReadableAnswer(*httpStatus, body, logNameOf(*shared), shared->jsonWithoutEnvelope)) {
            logReply(logNameOf(*shared), body);
            outcomeUnknown(shared, number, busy, window, "no readable answer of the service");
            return;
        }
        handleBody(*shared, number, window, body);
        if (shared->batch)
            BatchCounter::outcome(shared->batch, window, false);
    });
    request.onFailed([shared, number, busy, window](const QByteArray &error) {
        qCWarning(lcNet).noquote() << logNameOf(*shared) + QStringLiteral(" failed:") << QString::fromUtf8(error);
        if (!shared->failedToast.isEmpty())
            showToast(window, shared->failedToast, 500);
        busy->undo();
        if (shared->onFailed && !isReplaced(*shared, number))
            shared->onFailed(QString::fromUtf8(error));
        if (shared->batch)
            BatchCounter::outcome(shared->batch, window, false);
    });
    if (onlyReads && shared->onTooLarge) {
        request.onTooLarge([shared, number, busy] {
            qCWarning(lcNet).noquote() << logNameOf(*shared) + QStringLiteral(" reply too large");
            busy->undo();
            if (!isReplaced(*shared, number))
                shared->onTooLarge();
        });
    }
    if (saysUnknown) {
        request.onOutcomeUnknown([shared, number, busy, window](
                                     const QByteArray &error) { outcomeUnknown(shared, number, busy, window, error); });
    }
    request.onTimeout([shared, number, busy, window, holdUntilFinal, saysUnknown] {
        qCWarning(lcNet).noquote() << logNameOf(*shared) + QStringLiteral(" timeout");
        if (!shared->timeoutToast.isEmpty())
            showToast(window, shared->timeoutToast, 500);
        // A write's retry may still succeed: freeing the window now would let
        // a second click send it again under a new request id. A request the
        // time-out ends has its final outcome here.
        if (!holdUntilFinal || shared->timeoutEnds)
            busy->undo();
        if (shared->onTimeout && !saysUnknown && !isReplaced(*shared, number))
            shared->onTimeout();
    });
    request.exec();
}

BusyHold::~BusyHold()
{
    release();
}

void BusyHold::start(QWidget *window, QProcessIndicator *indicator)
{
    release();
    auto busy = std::make_shared<Busy>();
    busy->window = window;
    busy->indicator = indicator;
    busy->start();
    m_busy = busy;
}

void BusyHold::release()
{
    if (!m_busy)
        return;
    std::static_pointer_cast<Busy>(m_busy)->undo();
    m_busy.reset();
}

} // namespace Service
