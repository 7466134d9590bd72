// The order form's check after a create whose answer was lost: the search
// for the sent number, and what the form does with its answer.

#include "lostcreate.h"

#include "allorderform.h"
#include "neworderform.h"

#include "base/clock.h"
#include "common/messageboxstyle.h"
#include "common/userstore.h"
#include "net/service.h"
#include "records/jsonvalue.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Keys of the create's body the service fills in itself (the factory and
// the creator's name), or that are compared on their own.
bool comparedApart(const QString &key)
{
    static const QStringList keys { QStringLiteral("id"), QStringLiteral("style"), QStringLiteral("workid"),
        QStringLiteral("work"), QStringLiteral("belong_id"), QStringLiteral("belong_name") };
    return keys.contains(key);
}

// The row holds what the create sent: the customer and the quantity always,
// every other key of the body where the row gives it back. Texts compare
// trimmed (a number the service keeps for a text by its decimal text);
// lists compare whole.
bool holdsSent(const QJsonObject &row, const QJsonObject &sent)
{
    for (const char *needed : { "customer", "num" }) {
        if (!row.contains(QLatin1String(needed)))
            return false;
    }
    for (auto it = sent.constBegin(); it != sent.constEnd(); ++it) {
        if (comparedApart(it.key()) || !row.contains(it.key()))
            continue;
        const QJsonValue stored = row.value(it.key());
        if (it.value().isArray() || it.value().isObject()) {
            if (stored != it.value())
                return false;
        } else if (stored.isArray() || stored.isObject()
            || JsonValue::text(stored).trimmed() != JsonValue::text(it.value()).trimmed()) {
            return false;
        }
    }
    return true;
}

// Made between the send and the check, on the service's clock, which may
// be off this machine's by the slack either way. The row's time has whole
// seconds.
bool madeSinceSent(const QJsonObject &row, const QDateTime &sentAt, const QDateTime &checkedAt)
{
    const QDateTime made = orderCreationTime(row.value(QLatin1String("time")));
    if (!made.isValid() || !sentAt.isValid() || !checkedAt.isValid())
        return false;
    const qint64 at = made.toSecsSinceEpoch();
    return at >= sentAt.toSecsSinceEpoch() - kLostCreateClockSlackSecs
        && at <= checkedAt.toSecsSinceEpoch() + kLostCreateClockSlackSecs;
}

} // namespace

QDateTime orderCreationTime(const QJsonValue &value)
{
    const QString text = JsonValue::string(value).trimmed();
    if (text.isEmpty())
        return QDateTime();
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    return t;
}

LostCreate lostCreateIn(const QJsonObject &reply, const SentCreate &sent, const QString &userId,
    const QDateTime &checkedAt, QJsonObject *order)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (reply.value(QStringLiteral("status")).toInt() != 1 || !data.isArray() || userId.isEmpty())
        return LostCreate::Unsure;
    const QString number = JsonValue::text(sent.body.value(QLatin1String("id")));
    const QString style = JsonValue::text(sent.body.value(QLatin1String("style"))).trimmed();
    bool numberTaken = false;
    QList<QJsonObject> own;
    for (const QJsonValue &v : data.toArray()) {
        const QJsonObject row = v.toObject();
        if (JsonValue::string(row.value(QLatin1String("id"))) != number)
            continue;
        numberTaken = true;
        if (JsonValue::string(row.value(QLatin1String("style"))).trimmed() == style
            && JsonValue::string(row.value(QLatin1String("workid"))) == userId
            && !JsonValue::string(row.value(QLatin1String("_id"))).isEmpty())
            own << row;
    }
    // One's own earlier order of the number (another copy of this form, its
    // create refused as a repeat of the number) is not this create's.
    if (own.size() == 1 && holdsSent(own.first(), sent.body) && madeSinceSent(own.first(), sent.sentAt, checkedAt)) {
        *order = own.first();
        return LostCreate::Created;
    }
    const QJsonValue all = reply.value(QStringLiteral("allCount"));
    if (numberTaken || (all.isDouble() && all.toDouble() > data.toArray().size()))
        return LostCreate::Unsure;
    return LostCreate::NotCreated;
}

void newOrderForm::checkLostCreate(const SentCreate &sent, const QString &copySource)
{
    const QString number = JsonValue::text(sent.body.value(QLatin1String("id")));
    // The search finds an order by its number in one read whose "none" is an
    // answer; the lookup by number answers "none" with a refusal, which
    // cannot be told from any other.
    label_msg->setText(QStringLiteral("正在核对订单是否已创建..."));
    Service::Call call;
    call.path = QStringLiteral("/admin/searchorder");
    call.body = QJsonObject { { QStringLiteral("keywords"), number },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_busyIndicator;
    call.control = pushButton_comfirm;
    // A late answer must not reset the form over what was typed since.
    call.timeoutEnds = true;
    call.logName = QStringLiteral("checkLostCreate");
    call.onBody = [this, sent, number, copySource](const QByteArray &raw) {
        QJsonObject reply;
        QJsonObject order;
        const LostCreate found = Service::parseReply(raw, &reply, QStringLiteral("checkLostCreate"))
            ? lostCreateIn(reply, sent, UserStore::current().userId(), Clock::now(), &order)
            : LostCreate::Unsure;
        if (found == LostCreate::Created) {
            m_createResend.forget();
            onOrderCreated(QJsonObject { { QStringLiteral("data"), order } }, copySource, true);
        } else if (found == LostCreate::NotCreated) {
            // The next confirm sends it again under the lost one's request
            // id, in case that one still arrives.
            finishSubmission();
            label_msg->setText(QStringLiteral("订单未创建，请再次提交"));
            MessageBoxStyle::information(this, QStringLiteral("订单未创建"),
                QStringLiteral("提交时未收到服务器的确认，核对后确认编号为%1的订单没有创建。\n"
                               "表单内容已保留，可以再次提交。")
                    .arg(number));
        } else {
            lostCreateUnsure(number, copySource);
        }
    };
    call.onFailed = [this, number, copySource](const QString &) { lostCreateUnsure(number, copySource); };
    call.onTimeout = [this, number, copySource] { lostCreateUnsure(number, copySource); };
    Service::send(std::move(call));
}

void newOrderForm::lostCreateUnsure(const QString &number, const QString &copySource)
{
    // Whatever the service holds, the next order goes under a number of its
    // own: the used one may be taken. A picture is set only on an order
    // known to be this form's, so the order of the used number, if it was
    // made, has none.
    const bool hadPicture = m_hasPendingPicture || !copySource.isEmpty();
    m_createResend.forget();
    finishSubmission();
    if (line_orderid->text() == number)
        line_orderid->setText(nextOrderNumber(number));
    label_msg->setText(QStringLiteral("未能确认订单是否已创建"));
    allOrderForm::reloadIfCreated();
    // The one box of the lost create: the unknown outcome's own, with what
    // this form did about it.
    QString note = QStringLiteral("未能确认编号为%1的订单是否已创建，请在“我的订单”中查看。\n").arg(number);
    if (hadPicture)
        note += QStringLiteral("如果该订单已创建，订单上还没有图片，请在编辑订单中重新上传。\n");
    note += QStringLiteral("表单已换用新的订单编号%1，再次提交将创建一个新订单。").arg(line_orderid->text());
    Service::showUnknownOutcome(this, note);
}
