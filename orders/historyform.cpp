#include "historyform.h"

#include "records/orderrecord.h"
#include "orderwindows.h"

#include "base/settings.h"
#include "common/itemslabel.h"
#include "common/messageboxstyle.h"
#include "common/productlinks.h"
#include "common/qprocessindicator.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/wechatlaunch.h"
#include "common/windowopener.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

Q_DECLARE_LOGGING_CATEGORY(lcOrderList)

namespace {

const QString kListPath = QStringLiteral("/admin/getorderlistbyids");
const QString kAddPath = QStringLiteral("/admin/getorderinfobyorderid");
const QString kFirstHelpKey = QStringLiteral("FIRST/FILE_ISFIRSTSHOWHELP");

const char *kRedMessageStyle
    = "QPushButton {    background-color: #ff4444;    color: white;    border: 2px solid #ff2222;    "
      "border-radius: 4px;    font-weight: bold;    padding: 5px 10px;}QPushButton:hover {    "
      "background-color: #ff6666;    border-color: #ff4444;}QPushButton:pressed {    background-color: #dd2222;    "
      "border-color: #bb0000;}";

int clampToInt(qint64 v)
{
    return static_cast<int>(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}

} // namespace

historyForm *historyForm::instance()
{
    static historyForm *page = new historyForm;
    return page;
}

historyForm::historyForm(QWidget *parent)
    : QWidget(parent)
{
    buildForm();

    QTimer::singleShot(100, this, [this] {
        if (UserStore::current().isLoggedIn)
            on_pushButton_firstPage_clicked();
    });
    auto *poll = new QTimer(this);
    poll->setInterval(3000);
    connect(poll, &QTimer::timeout, this, &historyForm::historyList);
    poll->start();

    unreadCount = 0;
    QTimer::singleShot(1000, this, &historyForm::checkUnreadMessages);
}

historyForm::~historyForm()
{
    m_requests.dropAll();
    m_unreadChecks.dropAll();
    if (indicator)
        indicator->stopAnimation();
    delete ui;
}

void historyForm::buildForm()
{
    ui = new Form;
    resize(1280, 720);
    setWindowTitle(QStringLiteral("Form"));

    auto *pageLayout = new QVBoxLayout(this);
    auto *groupBox = new QGroupBox(this);
    auto *topRow = new QHBoxLayout(groupBox);
    ui->lineEdit_Search = new QLineEdit(groupBox);
    ui->pushButton_add = new QPushButton(QStringLiteral("搜索添加订单"), groupBox);
    ui->pushButton_add->setObjectName(QStringLiteral("pushButton_add"));
    ui->pushButton_scan = new QPushButton(QStringLiteral("截图扫码添加"), groupBox);
    ui->pushButton_scan->setObjectName(QStringLiteral("pushButton_scan"));
    ui->pushButton_scan->setToolTip(
        QStringLiteral("<html><head/><body><p>使用截图方式识别订单码，识别后可将订单快速加入"
                       "&quot;历史记录&quot;</p></body></html>"));
    topRow->addWidget(ui->lineEdit_Search);
    topRow->addWidget(ui->pushButton_add);
    topRow->addWidget(ui->pushButton_scan);
    pageLayout->addWidget(groupBox);

    OrderTable::Options table;
    table.emptyText = QStringLiteral("------暂无历史数据------");
    table.runningProgress = QColor(0xED, 0x7B, 0x2F);
    table.firstEntry = QStringLiteral("刷新");
    table.onFirstEntry = [this] { on_pushButton_firstPage_clicked(); };
    table.deleteEntry = QStringLiteral("删除记录");
    table.onDelete = [this] { tableDelRow(); };
    table.printAfterCopy = true;
    table.lockRegisterTexts = { QStringLiteral("锁定登记"),
        QStringLiteral("锁定登记后，订单无法登记工序，仅超级管理员可以解锁"), QStringLiteral("解锁登记"),
        QStringLiteral("解锁登记后，订单可以正常登记工序"), QStringLiteral("登记锁定状态已更新") };
    table.stopRegisterTexts = { QStringLiteral("暂停登记"),
        QStringLiteral("暂停登记后，订单无法登记工序，管理员可以恢复"), QStringLiteral("恢复登记"),
        QStringLiteral("恢复登记后，订单可以正常登记工序"), QStringLiteral("登记状态已更新") };
    table.reload = [this] { on_pushButton_firstPage_clicked(); };
    table.reloadAfterWindow = table.reload;
    orderTable = new OrderTable(table, this);
    ui->tableWidget = orderTable->table();
    pageLayout->addWidget(ui->tableWidget, 1);

    auto *bottomRow = new QHBoxLayout;
    // The two hints go on two lines where the row is narrow, each whole.
    ui->label = new ItemsLabel(this);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->pushButton_message = new QPushButton(QStringLiteral("消息通知 99+"), this);
    ui->pushButton_first = new QPushButton(QStringLiteral("一图看懂"), this);
    ui->pushButton_help = new QPushButton(QStringLiteral("教程请关注公众号：Tessaloom"), this);
    ui->pushButton_min = new QPushButton(QStringLiteral("小程序"), this);
    ui->pushButton_mianIndex = new QPushButton(QStringLiteral("官网首页"), this);
    ui->pushButton_wechat = new QPushButton(QStringLiteral("微信客服"), this);
    bottomRow->addWidget(ui->label);
    bottomRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bottomRow->addWidget(ui->pushButton_message);
    bottomRow->addWidget(ui->pushButton_first);
    bottomRow->addWidget(ui->pushButton_help);
    bottomRow->addWidget(ui->pushButton_min);
    bottomRow->addWidget(ui->pushButton_mianIndex);
    bottomRow->addWidget(ui->pushButton_wechat);
    pageLayout->addLayout(bottomRow);

    indicator = new QProcessIndicator(this);
    indicator->m_type = 2;
    indicator->resize(64, 32);

    // Connected explicitly: the style sheet's object names replace the form's.
    connect(ui->pushButton_add, &QPushButton::clicked, this, &historyForm::on_pushButton_add_clicked);
    connect(ui->pushButton_scan, &QPushButton::clicked, this, &historyForm::on_pushButton_scan_clicked);
    connect(ui->pushButton_message, &QPushButton::clicked, this, &historyForm::openMessageCenter);
    connect(ui->pushButton_first, &QPushButton::clicked, this, &historyForm::on_pushButton_first_clicked);
    connect(ui->pushButton_help, &QPushButton::clicked, this, &historyForm::on_pushButton_help_clicked);
    connect(ui->pushButton_min, &QPushButton::clicked, this, &historyForm::on_pushButton_min_clicked);
    connect(ui->pushButton_mianIndex, &QPushButton::clicked, this, &historyForm::on_pushButton_mianIndex_clicked);
    connect(ui->pushButton_wechat, &QPushButton::clicked, this, &historyForm::on_pushButton_wechat_clicked);

    ui->lineEdit_Search->setObjectName(QStringLiteral("search"));
    ui->pushButton_add->setObjectName(QStringLiteral("BlackButton"));
    for (QPushButton *b : { ui->pushButton_message, ui->pushButton_first, ui->pushButton_help })
        b->setObjectName(QStringLiteral("SmallBlackButton"));
    for (QPushButton *b : { ui->pushButton_min, ui->pushButton_mianIndex, ui->pushButton_wechat })
        b->setObjectName(QStringLiteral("SmallButton"));

    ui->label->setText(QStringLiteral("【使用流程：1.新建订单/复制订单->2.裁床打菲->3.员工扫码登记->4.工资核算】  "
                                      "提示：在订单行上右键可打开全部功能"));
    ui->label->setStyleSheet(QStringLiteral("QLabel{color:#ed7b2f;font-size:13px;font-weight:bold;}"));

    ui->lineEdit_Search->setPlaceholderText(
        QStringLiteral("输入10位订单编号并点击添加订单，将订单添加到订单操作历史，方便裁床人员录入裁床数据"));
    ui->lineEdit_Search->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{10}")), ui->lineEdit_Search));
    ui->lineEdit_Search->setClearButtonEnabled(true);
    connect(ui->lineEdit_Search, &QLineEdit::returnPressed, this, &historyForm::on_pushButton_add_clicked);
}

void historyForm::sendListRequest(const QString &ids)
{
    QJsonObject body;
    body.insert(QStringLiteral("ids"), ids);
    body.insert(QStringLiteral("belong_id"), UserStore::current().belongId());
    Service::Call call;
    call.path = kListPath;
    call.body = body;
    call.window = this;
    call.indicator = indicator;
    call.series = &m_requests;
    call.timeoutMs = 12000;
    call.retryCount = 2;
    call.logName = QStringLiteral("historyList");
    call.onBody = [this](const QByteArray &reply) { onSuccess(reply); };
    Service::send(call);
}

void historyForm::historyList()
{
    // Before the login (the tray may build the page early) a request could
    // only be refused; the first tick after it loads the list.
    if (!UserStore::current().isLoggedIn)
        return;
    const QString ids = GetStockNumList();
    if (ids == lastIdsText)
        return;
    // Kept before sending, so a failed request is not repeated every tick.
    lastIdsText = ids;
    sendListRequest(ids);
}

void historyForm::on_pushButton_firstPage_clicked()
{
    if (!UserStore::current().isLoggedIn)
        return;
    sendListRequest(GetStockNumList());
}

void historyForm::onSuccess(const QByteArray &result)
{
    fillOrderTable(QString::fromUtf8(result));
    if (IsInidateEmpty(kFirstHelpKey)) {
        SetInidate(kFirstHelpKey, "1");
        on_pushButton_first_clicked();
    }
}

void historyForm::fillOrderTable(const QString &reply)
{
    if (reply == QLatin1String("failed")) {
        showToast(this, QStringLiteral("网络错误"), 500);
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcOrderList).noquote() << QStringLiteral("JsonParseError: %1").arg(error.errorString());
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
        return;
    }
    const QJsonObject obj = doc.object();
    if (obj.value(QStringLiteral("status")).toInt() != 1) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::refusalText(obj));
        return;
    }
    if (!obj.value(QStringLiteral("data")).isArray()) {
        qCWarning(lcOrderList) << "recent orders: data is not a list";
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
        return;
    }
    orderTable->fill(obj.value(QStringLiteral("data")).toArray());
}

void historyForm::on_pushButton_add_clicked()
{
    const QString number = ui->lineEdit_Search->text();
    if (number.size() != 10) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("请输入10位订单编号再点击添加"));
        return;
    }
    Service::Call call;
    call.path = kAddPath;
    call.body = QJsonObject { { QStringLiteral("id"), number },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = indicator;
    call.control = ui->pushButton_add;
    call.timeoutMs = 12000;
    call.retryCount = 2;
    call.logName = QStringLiteral("addOrderByNumber");
    call.onBody = [this](const QByteArray &reply) {
        QJsonObject obj;
        if (!Service::parseReply(reply, &obj, QStringLiteral("addOrderByNumber"))) {
            MessageBoxStyle::information(this, QStringLiteral("错误提示"), Service::badReplyText());
            return;
        }
        if (obj.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, QStringLiteral("错误提示"), Service::refusalText(obj));
            return;
        }
        const QJsonObject data = obj.value(QStringLiteral("data")).toObject();
        const QString id = JsonValue::text(data.value(QStringLiteral("id")));
        const QString style = JsonValue::text(data.value(QStringLiteral("style")));
        const QString orderId = JsonValue::text(data.value(QStringLiteral("_id")));
        if (MessageBoxStyle::question(this, QStringLiteral("温馨提示"),
                // The question is rich text: the service's texts go in escaped.
                QStringLiteral("订单查找成功，是否将编号：") + id.toHtmlEscaped() + QStringLiteral("，款式：")
                    + style.toHtmlEscaped() + QStringLiteral(" 的订单添加到历史记录？")))
            AddStockNumToFile(orderId);
    };
    Service::send(call);
}

QString historyForm::messageCaption(int count)
{
    if (count <= 0)
        return QStringLiteral(" 消息通知  ");
    if (count < 100)
        return QStringLiteral(" 消息通知  ") + QString::number(count);
    return QStringLiteral("消息通知 99+");
}

QString historyForm::messageStyleSheet(int count)
{
    return count > 0 ? QString::fromLatin1(kRedMessageStyle) : QString();
}

void historyForm::checkUnreadMessages()
{
    const QString userId = UserStore::current().userId();
    if (userId.isEmpty()) {
        qCInfo(lcOrderList) << "User ID is empty, skip checking unread messages";
        return;
    }
    // A background count: it never locks the client and a short time-out
    // keeps a stalled service from holding it.
    Service::Call call;
    call.method = QStringLiteral("GET");
    call.path = QStringLiteral("/messages/") + QString::fromLatin1(QUrl::toPercentEncoding(userId))
        + QStringLiteral("?status=unread&countOnly=true");
    call.window = this;
    call.busyState = false;
    call.series = &m_unreadChecks;
    call.timeoutMs = kUnreadTimeoutMs;
    call.retryCount = 0;
    call.logName = QStringLiteral("checkUnreadMessages");
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onBody = [this](const QByteArray &reply) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
        if (error.error != QJsonParseError::NoError) {
            qCWarning(lcOrderList).noquote() << "JSON parse error:" << error.errorString();
            return;
        }
        const QJsonValue total = doc.object().value(QStringLiteral("total"));
        if (!total.isDouble() && !total.isString()) {
            // No count in the reply: the caption stays as it was.
            qCWarning(lcOrderList) << "unread count: no total in the reply";
            return;
        }
        updateMessageButtonDisplay(clampToInt(JsonValue::whole(total)));
    };
    call.onFailed
        = [](const QString &error) { qCWarning(lcOrderList).noquote() << "Failed to fetch unread messages:" << error; };
    call.onTimeout = [] { qCWarning(lcOrderList) << "Timeout fetching unread messages"; };
    Service::send(call);
}

void historyForm::updateMessageButtonDisplay(int count)
{
    unreadCount = count;
    ui->pushButton_message->setText(messageCaption(count));
    ui->pushButton_message->setStyleSheet(messageStyleSheet(count));
}

void historyForm::openMessageCenter()
{
    WindowOpener::instance()->openMessageCentre(
        this, [this] { QTimer::singleShot(500, this, &historyForm::checkUnreadMessages); });
}

void historyForm::showScan()
{
    on_pushButton_scan_clicked();
}

void historyForm::on_pushButton_scan_clicked()
{
    WindowOpener::instance()->startScreenCapture();
}

void historyForm::showPicture(const QString &resource, const QString &title, const QSize &size, bool scroll)
{
    const QPixmap picture = QPixmap(resource).scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    auto *dialog = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setObjectName(QStringLiteral("pictureDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto *label = new QLabel;
    label->setPixmap(picture);
    if (scroll) {
        auto *layout = new QVBoxLayout(dialog);
        auto *area = new QScrollArea(dialog);
        area->setWidget(label);
        layout->addWidget(area);
        dialog->resize(picture.width() + 41, size.height());
    } else {
        label->setParent(dialog);
        label->setFixedSize(picture.size());
        dialog->resize(size);
    }
    // Modal over the program without a nested event loop: it is also shown
    // from a reply handler.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void historyForm::on_pushButton_first_clicked()
{
    showPicture(
        QStringLiteral(":/assets/images/first.png"), QStringLiteral("Tessaloom快速入门"), QSize(480, 720), true);
}

void historyForm::on_pushButton_help_clicked()
{
    showPicture(QStringLiteral(":/assets/images/Plus.jpg"), QStringLiteral("Tessaloom公众号"), QSize(360, 480), false);
}

void historyForm::on_pushButton_min_clicked()
{
    openMiniProgram(ProductLinks::miniProgramAppId());
}

void historyForm::on_pushButton_mianIndex_clicked()
{
    UiSeam::openUrl(QUrl(ProductLinks::homePage()));
}

void historyForm::on_pushButton_wechat_clicked()
{
    UiSeam::openUrl(QUrl(ProductLinks::serviceChat()));
}

void historyForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(1500, this, &historyForm::checkUnreadMessages);
}

void historyForm::tableDelRow()
{
    // Only off this computer's recent list; the order stays on the service.
    OrderRowRef row;
    if (!currentOrderRow(ui->tableWidget, &row) || row.id.isEmpty())
        return;
    DeleteStockNumToFile(row.id);
    ui->tableWidget->removeRow(ui->tableWidget->currentRow());
}
