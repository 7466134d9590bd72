// The order form's check after a create whose answer was lost: the search
// for the sent number, and what the form does with its answer.

#include "lostcreate.h"

#include "allorderform.h"
#include "neworderform.h"

#include "common/messageboxstyle.h"
#include "common/userstore.h"
#include "net/service.h"
#include "records/jsonvalue.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

LostCreate lostCreateIn(const QJsonObject &reply, const QString &number, const QString &style, const QString &userId,
    QJsonObject *order)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (reply.value(QStringLiteral("status")).toInt() != 1 || !data.isArray() || userId.isEmpty())
        return LostCreate::Unsure;
    bool numberTaken = false;
    QList<QJsonObject> own;
    for (const QJsonValue &v : data.toArray()) {
        const QJsonObject row = v.toObject();
        if (JsonValue::string(row.value(QLatin1String("id"))) != number)
            continue;
        numberTaken = true;
        if (JsonValue::string(row.value(QLatin1String("style"))).trimmed() == style.trimmed()
            && JsonValue::string(row.value(QLatin1String("workid"))) == userId
            && !JsonValue::string(row.value(QLatin1String("_id"))).isEmpty())
            own << row;
    }
    if (own.size() == 1) {
        *order = own.first();
        return LostCreate::Created;
    }
    const QJsonValue all = reply.value(QStringLiteral("allCount"));
    if (numberTaken || (all.isDouble() && all.toDouble() > data.toArray().size()))
        return LostCreate::Unsure;
    return LostCreate::NotCreated;
}

void newOrderForm::checkLostCreate(const QString &number, const QString &style, const QString &copySource)
{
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
    call.onBody = [this, number, style, copySource](const QByteArray &raw) {
        QJsonObject reply;
        QJsonObject order;
        const LostCreate found = Service::parseReply(raw, &reply, QStringLiteral("checkLostCreate"))
            ? lostCreateIn(reply, number, style, UserStore::current().userId(), &order)
            : LostCreate::Unsure;
        if (found == LostCreate::Created) {
            m_createResend.forget();
            onOrderCreated(QJsonObject { { QStringLiteral("data"), order } }, copySource);
        } else if (found == LostCreate::NotCreated) {
            // The next confirm sends it again under the lost one's request
            // id, in case that one still arrives.
            finishSubmission();
            label_msg->setText(QStringLiteral("订单未创建，请再次提交"));
            showToast(this, QStringLiteral("订单未创建"), 500);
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
    QString text = QStringLiteral("未能确认编号为%1的订单是否已创建，请在“我的订单”中查看。\n").arg(number);
    if (hadPicture)
        text += QStringLiteral("如果该订单已创建，订单上还没有图片，请在编辑订单中重新上传。\n");
    text += QStringLiteral("表单已换用新的订单编号%1，再次提交将创建一个新订单。").arg(line_orderid->text());
    MessageBoxStyle::information(this, QStringLiteral("温馨提示"), text);
}
