#pragma once

// The one way windows talk to the service. A window names the endpoint, the
// body and what to do with the reply; this file does the rest: busy
// indicator, disabling the window, the main window and the starting control,
// the credential headers, the time-out and retry table, the "网络错误" /
// "网络超时" toasts and the "温馨提示" box for a refused request.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QProcessIndicator;
class QWidget;

// The service's address, fixed once at start-up (initServiceAddresses), and
// the addresses built on it.
extern QString serviceBaseUrl;
extern QString orderQrPrefix;
extern QString customerQrPrefix;
extern QString factoryQrPrefix;
extern QString resetPasswordQrUrl;
extern QString updateFeedUrl;

// Fixes the addresses at start-up: the environment variable
// TESSALOOM_SERVICE_URL, else the setting "SETTING/SERVICEURL", else the local
// stand-in service. Every request carries the password header, so an address
// other than this computer must use https; false (with a message for the
// user in *error) when the address is refused, and the addresses stay as
// they were.
bool initServiceAddresses(QString *error);
// The same check for one address; *normalized is it without a trailing "/".
bool checkServiceUrl(const QString &url, QString *normalized, QString *error);

namespace Service {

// Requests of one kind where a newer one replaces the older ones (a list
// reloaded by a later click, a login sent again). Each request sent with the
// series takes the next number; the callbacks of a replaced request are
// dropped, while its busy state, toasts and log lines are handled as usual.
// Keep it in the window that owns the requests.
class RequestSeries
{
public:
    quint64 next() { return ++m_last; }
    bool isCurrent(quint64 number) const { return number == m_last; }
    // Replaces every request still on its way.
    void dropAll() { ++m_last; }

private:
    quint64 m_last = 0;
};

// Writes of one click sent together, one request per row (several ticked
// registrations deleted at once). An unknown outcome of a call of the batch
// shows no box of its own: once every call of the batch has its final
// outcome, and at least one of them was unknown, the batch shows the unknown
// outcome's box once (showUnknownOutcome) and then runs its onUnknown once.
// A call's own onUnknown still runs, without a box, for what the window
// counts per row. Make one with std::make_shared for each click and give it
// to every call of that click.
class UnknownBatch
{
public:
    std::function<void()> onUnknown;

private:
    friend struct BatchCounter;
    int m_pending = 0; // calls sent without their final outcome yet
    int m_unknown = 0; // calls whose outcome was unknown
};

struct Call
{
    QString method = QStringLiteral("POST"); // "POST", "GET" or "PUT"
    QString path; // such as "/admin/getorderlist"
    QJsonObject body;
    QByteArray rawBody; // when set, sent as is instead of body (a JSON array)
    bool withCredentials = true; // false only for the login and public reads
    QList<QPair<QString, QString>> headers; // more raw headers (name, value)
    bool followRedirects = false; // from https to https only

    QWidget *window = nullptr; // owner: no callback after it is gone
    QProcessIndicator *indicator = nullptr; // centred on window and started
    QWidget *control = nullptr; // the button that started the request
    bool busyState = true; // false: leave window and indicator alone
    // false: the main window stays usable (a request of a window that stands
    // beside it, such as the login window's).
    bool holdMainWindow = true;

    // Overrides of the time-out table (-1 = take the table's value; a time-out of 0 = none).
    int timeoutMs = -1;
    int retryCount = -1;
    bool blocking = false; // send() returns after the final outcome
    // The most bytes the reply may have; 0: the HTTP kit's cap. For a read
    // whose own bound (a page of 50,000 registrations) passes that cap.
    qint64 maxReplyBytes = 0;
    // When set, a newer request of the series drops this one's callbacks.
    // Needs window, which must own the series.
    RequestSeries *series = nullptr;

    QString logName; // "loadData" -> "loadData failed:" ...
    QString failedToast = QStringLiteral("网络错误"); // empty text: no toast
    QString timeoutToast = QStringLiteral("网络超时"); // empty text: no toast

    // status 1: the whole reply object.
    std::function<void(const QJsonObject &reply)> onData;
    // status not 1: when set it replaces the "温馨提示" box.
    std::function<void(const QJsonObject &reply)> onRefused;
    // The raw body instead of the parsed handling above (replies without the
    // usual envelope).
    std::function<void(const QByteArray &body)> onBody;
    // The replies of this endpoint are JSON documents of its own, without
    // the envelope and its numeric "status" (the message centre's): onBody
    // reads them. A write's 2xx is the service's answer only when its body
    // is empty or JSON (an object or an array); any other body (a portal's
    // or gateway's HTML page, plain text) says nothing of what the service
    // did and is the write's unknown outcome. Needs onBody.
    bool jsonWithoutEnvelope = false;
    // After the toast and the re-enabling (a request that changes data stays
    // busy at a time-out, see Limits).
    std::function<void(const QString &error)> onFailed;
    // Reads only, at each attempt's time-out. A write never sets it: its
    // time-out is retried under the same request id or ends in onFailed or
    // onUnknown; send() refuses it (an assert in debug builds, a log line
    // and refusedCalls() otherwise) and sends the write without it.
    std::function<void()> onTimeout;
    // Reads only: the first time-out ends the request (a read whose window
    // gives up on it, such as an export that closes its progress): the
    // attempt is aborted, nothing is sent again, and after the "网络超时"
    // toast and onTimeout no failure toast or onFailed follows. A write
    // never sets it; send() refuses it like onTimeout.
    bool timeoutEnds = false;
    // Reads only: a reply past the cap runs this instead of the failure
    // toast and onFailed, so the window can say what was too much. A
    // write's reply past the cap stays its unknown outcome.
    std::function<void()> onTooLarge;

    // Every write has an unknown outcome: one of its attempts may have reached
    // the service without the client taking its answer (a time-out, a
    // closed connection, a 5xx but the service's busy 503, a reply too
    // large or unreadable, a redirect, a 2xx body that is no JSON object
    // with a "status", or with jsonWithoutEnvelope neither empty nor JSON),
    // so the service may have done it. That outcome is the box of
    // showUnknownOutcome (with unknownNote); then onUnknown shows the
    // service's state again. onFailed and onData do not run then. A PUT is a
    // write whatever its path's row says. send() refuses a write without
    // onUnknown or a batch (a log line and refusedCalls()) and sends it all
    // the same; its unknown outcome is still the box, in every build.
    std::function<void()> onUnknown;
    // A line of the window's own in that box, after the shared first line:
    // what else the write may have changed. Never a failure text.
    QString unknownNote;
    // Says the unknown outcome together with the other calls of a batch.
    std::shared_ptr<UnknownBatch> batch;
    // true: an unknown outcome shows no box; onUnknown (which must be set)
    // runs alone and the caller says it, for a run of one request per row
    // that ends in a result box of its own (the row's line says its outcome
    // is unknown, the box adds unknownOutcomeLine() once, then the window
    // reloads), or for a write that says it in a toast or a box of its own.
    bool unknownSaidByCaller = false;
};

void send(Call call);

// What the one table says of a path (query ignored): its time-out and retry
// count (12000 ms and 2 unless the path is an exception; a time-out of 0
// means none), and whether it changes data.
//
// A request that changes data keeps its window, control, indicator and the
// main window busy until its final outcome: a time-out still shows its toast
// at once, but while the kit's retry with the same
// request id is on its way nothing can send the write a second time. A
// request that only reads is freed at its first time-out; give it a
// RequestSeries so that a late reply cannot overwrite a newer one.
// Paths the table does not know count as changing data.
struct Limits
{
    int timeoutMs = 12000;
    int retryCount = 2;
    bool changesData = true;
};
Limits limitsFor(const QString &path);

// Tests only: every request takes these limits instead of its own, so fault
// sweeps run in seconds. A time-out below 0 switches the override off.
void setTestLimits(int timeoutMs, int retryCount);

// The box of a write whose outcome is unknown: its title, its first line
// (the outcome is not known), and its last line (the service may have done
// it; the window shows the service's data again). A failure text of the
// window never takes part: that is for writes that failed.
QString unknownOutcomeTitle();
QString unknownOutcomeFirstLine();
QString unknownOutcomeLine();
// The first line, the note (when given), the last line.
QString unknownOutcomeText(const QString &note = QString());
// Shows that box on window (or the active window).
void showUnknownOutcome(QWidget *window, const QString &note = QString());

// What send() refused of the calls it was given since the start or the last
// clearRefusedCalls() ("<logName>: <why>"): a write's onTimeout or
// timeoutEnds, a write without an unknown outcome. Every test program fails
// at its end when this is not empty (tests/support/testenv.h).
QStringList refusedCalls();
void clearRefusedCalls();

// What the user reads for a reply the client cannot use (not JSON, not an
// object, a key of the wrong kind) and for a refusal without a message.
QString badReplyText();
// The message of a refused reply ("message", else "msg"), else badReplyText().
QString refusalText(const QJsonObject &reply);
// True with *reply set when the body is one JSON object; logs why not.
bool parseReply(const QByteArray &body, QJsonObject *reply, const QString &logName);

} // namespace Service
