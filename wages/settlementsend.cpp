/*
 * Turns a wage window's settlement choice into one service write: an empty selection or a declined
 * question ends it early, otherwise the call goes out and its callbacks show the outcome in boxes.
 * The return value only tells that a request was handed over; success is reported later, through
 * how.settled.
 */
#include "settlementsend.h"

#include "common/messageboxstyle.h"
#include "common/userstore.h"
#include "net/service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWages)

SettleRequest userSettleRequest(SettleRequest::Variant variant)
{
    const UserStore &user = UserStore::current();
    SettleRequest request;
    request.variant = variant;
    request.belongId = user.belongId();
    request.work = user.name;
    request.workId = user.userId();
    return request;
}

bool confirmAndSendSettlement(const SettleRequest &request, const SettlementSend &how)
{
    QWidget *window = how.window;
    const QString empty = request.emptySelectionText();
    // The text doubles as the check: an empty string means the selection can be settled.
    if (!empty.isEmpty()) {
        MessageBoxStyle::information(window, QStringLiteral("提示"), empty);
        return false;
    }
    if (!MessageBoxStyle::question(window, QStringLiteral("确认结算"), request.question()))
        return false;

    Service::Call call;
    call.path = SettleRequest::path();
    call.body = request.toJson();
    qCInfo(lcWages).noquote() << how.logName
                              << "body:" << QString::fromUtf8(QJsonDocument(call.body).toJson(QJsonDocument::Compact));
    call.window = window;
    call.indicator = how.indicator;
    call.control = how.control;
    call.logName = how.logName;
    call.failedToast.clear();
    call.timeoutToast.clear();
    // The callbacks copy how because they can run after this function has returned and the
    // caller's object is gone. The copy holds bare pointers, so it does not keep the window alive.
    call.onData = [window, how](const QJsonObject &) {
        MessageBoxStyle::information(window, QStringLiteral("成功"), how.settledText);
        if (how.settled)
            how.settled();
    };
    call.onRefused = [window, how](const QJsonObject &reply) {
        MessageBoxStyle::information(
            window, how.refusedTitle, how.refusalText ? how.refusalText(reply) : Service::refusalText(reply));
    };
    call.onFailed = [window, how](const QString &error) {
        qCWarning(lcWages).noquote() << how.logName << "failed:" << error;
        // With failedWithError, "X" and the error "E" read "X: E".
        MessageBoxStyle::information(window, QStringLiteral("错误"),
            how.failedWithError ? how.failedText + QStringLiteral(": ") + error : how.failedText);
    };
    call.onUnknown = how.unknown;
    Service::send(call);
    return true;
}
