#include "historyform.h"

#include "orderrecord.h"
#include "orderrowactions.h"
#include "orderrowstatus.h"
#include "orderwindows.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/productlinks.h"
#include "common/progressdelegate.h"
#include "common/qprocessindicator.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/wechatlaunch.h"
#include "messages/messageform.h"
#include "messages/screenwidget.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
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
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

Q_DECLARE_LOGGING_CATEGORY(lcOrderList)

namespace {

const QString kListPath = QStringLiteral("/admin/getorderlistbyids");
const QString kAddPath = QStringLiteral("/admin/getorderinfobyorderid");
const QString kEmptyText = QStringLiteral("------暂无历史数据------");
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

QTableWidgetItem *textItem(const QString &text, bool centred)
{
    auto *item = new QTableWidgetItem(text);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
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
    buildRowMenu();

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

    ui->tableWidget = new QTableWidget(this);
    ui->tableWidget->setObjectName(QStringLiteral("tableWidget"));
    pageLayout->addWidget(ui->tableWidget, 1);

    auto *bottomRow = new QHBoxLayout;
    ui->label = new QLabel(this);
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

    QTableWidget *table = ui->tableWidget;
    table->setColumnCount(kColumnCount);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont headerFont = table->horizontalHeader()->font();
    headerFont.setWeight(75);
    table->horizontalHeader()->setFont(headerFont);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(true);
    table->verticalHeader()->setDefaultSectionSize(30);
    table->setItemDelegateForColumn(kProgressColumn, new ProgressDelegate(table));
    table->setWordWrap(true);
    table->setAlternatingRowColors(true);
    QHeaderView *header = table->horizontalHeader();
    for (int c = 0; c < kColumnCount; ++c)
        header->setSectionResizeMode(c, QHeaderView::Stretch);
    for (int c : { 1, 3, 4, 5, 7 }) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        table->setColumnWidth(c, 80);
    }
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    table->setColumnWidth(2, 120);
    table->setHorizontalHeaderLabels({ QStringLiteral("款式"), QStringLiteral("床次"), QStringLiteral("编号"),
        QStringLiteral("成品"), QStringLiteral("实裁"), QStringLiteral("需裁"), QStringLiteral("比例"),
        QStringLiteral("创建人"), QStringLiteral("日期"), QStringLiteral("锁定状态"), QStringLiteral("进度") });
    connect(table, &QTableWidget::customContextMenuRequested, this, &historyForm::tableContextMenuRequested);

    // Editing a cell changes only what it shows; the same double click opens
    // the order.
    table->setEditTriggers(QAbstractItemView::DoubleClicked);
    connect(table, &QTableWidget::doubleClicked, this, &historyForm::tableEditRow);

    indicator = new QProcessIndicator(this);
    indicator->m_type = 2;
    indicator->resize(64, 32);
    table->installEventFilter(this);
    table->viewport()->installEventFilter(this);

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

void historyForm::buildRowMenu()
{
    auto *lockMenu = new QMenu(QStringLiteral("订单锁状态"), this);
    lockAllAction = lockMenu->addAction(QStringLiteral("锁定全部"));
    lockMenu->addSeparator();
    lockOrderAction = lockMenu->addAction(QStringLiteral("锁定订单"));
    lockCuttingAction = lockMenu->addAction(QStringLiteral("锁定裁床"));
    lockRegisterAction = lockMenu->addAction(QStringLiteral("锁定登记"));
    stopRegisterAction = lockMenu->addAction(QStringLiteral("暂停登记"));
    lockMenu->addSeparator();
    unlockAllAction = lockMenu->addAction(QStringLiteral("解锁全部"));
    connect(lockAllAction, &QAction::triggered, this, &historyForm::lockAll);
    connect(lockOrderAction, &QAction::triggered, this, &historyForm::toggleLockOrder);
    connect(lockCuttingAction, &QAction::triggered, this, &historyForm::toggleLockCutting);
    connect(lockRegisterAction, &QAction::triggered, this, &historyForm::toggleLockRegister);
    connect(stopRegisterAction, &QAction::triggered, this, &historyForm::toggleStopRegister);
    connect(unlockAllAction, &QAction::triggered, this, &historyForm::unlockAll);

    rowMenu.addAction(QStringLiteral("刷新"), this, &historyForm::on_pushButton_firstPage_clicked);
    if (canEditOrders()) {
        rowMenu.addSeparator();
        rowMenu.addAction(QStringLiteral("进度仪表盘"), this, &historyForm::dashboardRow);
        rowMenu.addAction(QStringLiteral("编辑订单"), this, &historyForm::tableEditRow);
        rowMenu.addAction(QStringLiteral("工序管理"), this, &historyForm::showZgyManager);
        rowMenu.addAction(QStringLiteral("登记和统计"), this, &historyForm::showProgress);
        rowMenu.addAction(QStringLiteral("裁床管理"), this, &historyForm::tableCutRow);
        rowMenu.addAction(QStringLiteral("复制订单"), this, &historyForm::additionAdd);
        rowMenu.addAction(QStringLiteral("打印菲票"), this, &historyForm::tableCutRow);
        rowMenu.addAction(QStringLiteral("设置为完成"), this, &historyForm::setOrderComplete);
        rowMenu.addAction(QStringLiteral("刷新进度"), this, &historyForm::refreshOrderProgress);
        rowMenu.addAction(QStringLiteral("删除记录"), this, &historyForm::tableDelRow);
        rowMenu.addSeparator();
        rowMenu.addMenu(lockMenu);
    } else {
        if (UserStore::current().permissions().canCreateOrder)
            rowMenu.addAction(QStringLiteral("复制订单"), this, &historyForm::additionAdd);
        rowMenu.addAction(QStringLiteral("裁床管理"), this, &historyForm::tableCutRow);
        rowMenu.addAction(QStringLiteral("打印菲票"), this, &historyForm::tableCutRow);
    }
    rowMenu.addSeparator();
    auto *qrMenu = new QMenu(QStringLiteral("订单二维码"), this);
    qrMenu->addAction(QStringLiteral("复制订单码"), this, &historyForm::tableCopyQrcode);
    qrMenu->addAction(QStringLiteral("订单二维码"), this, &historyForm::tableShowQrcode);
    qrMenu->addAction(QStringLiteral("扎号二维码"), this, &historyForm::tablePrintQrcode);
    qrMenu->addAction(QStringLiteral("去购买耗材"), this, &historyForm::tableSaleQrcode);
    rowMenu.addMenu(qrMenu);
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

QString historyForm::progressColour(int value)
{
    return value == 100 ? QStringLiteral("#00A870") : QStringLiteral("#ed7b2f");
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
    const QJsonArray orders = obj.value(QStringLiteral("data")).toArray();

    QTableWidget *table = ui->tableWidget;
    table->setUpdatesEnabled(false);
    table->clearSpans();
    table->setRowCount(0);
    table->setRowCount(orders.size());
    for (int row = 0; row < orders.size(); ++row) {
        const QJsonObject item = orders.at(row).toObject();
        const OrderRecord order = OrderRecord::fromJson(item);

        auto *styleCell = textItem(order.style, false);
        auto *batchCell = textItem(order.batch, true);
        auto *numberCell = textItem(order.id, false);
        numberCell->setData(Qt::UserRole, order._id);
        auto *finishedCell = textItem(orderCountText(item.value(QStringLiteral("lastzgynum"))), true);
        auto *actualCell = textItem(orderCountText(item.value(QStringLiteral("actualnum"))), true);
        auto *neededCell = textItem(orderCountText(item.value(QStringLiteral("num"))), true);
        auto *dateCell = textItem(order.time, false);
        auto *lockCell = textItem(order.lockText(), false);
        OrderRowActions::setLockFlags(lockCell, order);
        applyLockCellStyle(lockCell, order.anyLock());

        table->setItem(row, 0, styleCell);
        table->setItem(row, 1, batchCell);
        table->setItem(row, 2, numberCell);
        table->setItem(row, 3, finishedCell);
        table->setItem(row, 4, actualCell);
        table->setItem(row, 5, neededCell);
        table->setItem(row, 6, textItem(order.content, false));
        table->setItem(row, 7, textItem(order.work, false));
        table->setItem(row, 8, dateCell);
        table->setItem(row, kLockColumn, lockCell);

        applyProgressColours(
            finishedCell, actualCell, clampToInt(order.lastzgynum), clampToInt(order.actualnum), clampToInt(order.num));
        applyOrderRowStatus(styleCell, batchCell, numberCell, dateCell, computeOrderRowStatus(order.raw));

        table->setItem(
            row, kProgressColumn, ProgressDelegate::makeItem(order.progress, QColor(progressColour(order.progress))));
    }
    m_showingOrders = !orders.isEmpty();
    if (m_showingOrders) {
        table->resizeRowsToContents();
        table->setEnabled(true);
        table->verticalHeader()->setVisible(true);
    } else {
        showEmptyRow();
    }
    table->setUpdatesEnabled(true);
}

void historyForm::showEmptyRow()
{
    QTableWidget *table = ui->tableWidget;
    m_showingOrders = false;
    table->clearSpans();
    table->setRowCount(0);
    table->setRowCount(1);
    table->setSpan(0, 0, 1, kColumnCount);
    auto *item = new QTableWidgetItem(kEmptyText);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFont(QFont(QStringLiteral("Arial"), 12));
    table->setItem(0, 0, item);
    table->setEnabled(false);
    table->verticalHeader()->setVisible(false);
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
        const QString id = orderValueText(data.value(QStringLiteral("id")));
        const QString style = orderValueText(data.value(QStringLiteral("style")));
        const QString orderId = orderValueText(data.value(QStringLiteral("_id")));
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
        updateMessageButtonDisplay(clampToInt(orderCountValue(total)));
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
    auto *centre = new MessageForm;
    centre->setWindowTitle(QStringLiteral("消息通知"));
    centre->setAttribute(Qt::WA_DeleteOnClose);
    connect(centre, &QObject::destroyed, this,
        [this] { QTimer::singleShot(500, this, &historyForm::checkUnreadMessages); });
    centre->show();
}

void historyForm::showScan()
{
    on_pushButton_scan_clicked();
}

void historyForm::on_pushButton_scan_clicked()
{
    ScreenWidget::startCapture();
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

void historyForm::tableContextMenuRequested(const QPoint &pos)
{
    QTableWidget *table = ui->tableWidget;
    const int row = table->rowAt(pos.y());
    if (!m_showingOrders || row < 0)
        return;
    updateLockMenuText(row);
    rowMenu.exec(table->viewport()->mapToGlobal(pos));
}

void historyForm::updateLockMenuText(int row)
{
    // The flags the list loaded, not the cell's text.
    OrderRowActions::setLockMenuTexts({ lockOrderAction, lockCuttingAction, lockRegisterAction, stopRegisterAction },
        OrderRowActions::rowLockFlags(ui->tableWidget, row, kLockColumn));
}

void historyForm::tableEditRow()
{
    // The editor only for those whom the menu offers "编辑订单"; the others
    // have no read-only view of the order here.
    if (!canEditOrders())
        return;
    OrderRowRef row;
    if (currentOrderRow(ui->tableWidget, &row))
        openOrderEditor(row, QStringLiteral("edit"));
}

void historyForm::additionAdd()
{
    OrderRowRef row;
    if (currentOrderRow(ui->tableWidget, &row))
        openOrderEditor(row, QStringLiteral("add"));
}

void historyForm::dashboardRow()
{
    OrderRowRef row;
    if (currentOrderRow(ui->tableWidget, &row))
        openDashboard(row, this);
}

void historyForm::showZgyManager()
{
    OrderRowRef row;
    if (currentOrderRow(ui->tableWidget, &row))
        openProcessEditor(row, this);
}

void historyForm::showProgress()
{
    OrderRowRef row;
    // The row's figures as the service holds them after the window's work.
    if (currentOrderRow(ui->tableWidget, &row) && openProgress(row, this))
        on_pushButton_firstPage_clicked();
}

void historyForm::tableCutRow()
{
    OrderRowRef row;
    if (currentOrderRow(ui->tableWidget, &row) && openCutting(row, this))
        on_pushButton_firstPage_clicked();
}

void historyForm::tablePrintQrcode()
{
    OrderRowRef row;
    if (currentOrderRow(ui->tableWidget, &row))
        openLabelPrinting(row, this, [this] { on_pushButton_firstPage_clicked(); });
}

bool historyForm::eventFilter(QObject *watched, QEvent *event)
{
    QTableWidget *table = ui ? ui->tableWidget : nullptr;
    if (table && (watched == table || watched == table->viewport()) && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QPoint viewportPos = table->viewport()->mapFromGlobal(help->globalPos());
        if (const QTableWidgetItem *item = table->itemAt(viewportPos)) {
            QString text = item->toolTip();
            if (text.isEmpty())
                text = item->text();
            if (!text.isEmpty())
                QToolTip::showText(help->globalPos(), text, table);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void historyForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(1500, this, &historyForm::checkUnreadMessages);
}

namespace {

OrderRowActions::ToggleTexts homeListTexts(OrderRowActions::LockFlag flag)
{
    switch (flag) {
    case OrderRowActions::LockOrder:
        return { QStringLiteral("锁定订单"), QStringLiteral("锁定订单后，订单无法被删除或修改，仅超级管理员可以解锁"),
            QStringLiteral("解锁订单"), QStringLiteral("解锁订单后，订单可以被编辑或删除"),
            QStringLiteral("订单锁定状态已更新") };
    case OrderRowActions::LockCutting:
        return { QStringLiteral("锁定裁床"),
            QStringLiteral("锁定裁床后，订单裁床无法被删除、修改和增加，仅可以增加损耗，超级管理员可以解锁"),
            QStringLiteral("解锁裁床"), QStringLiteral("解锁裁床后，订单裁床数据可以被编辑或删除"),
            QStringLiteral("裁床锁定状态已更新") };
    case OrderRowActions::LockRegister:
        return { QStringLiteral("锁定登记"), QStringLiteral("锁定登记后，订单无法登记工序，仅超级管理员可以解锁"),
            QStringLiteral("解锁登记"), QStringLiteral("解锁登记后，订单可以正常登记工序"),
            QStringLiteral("登记锁定状态已更新") };
    case OrderRowActions::StopRegister:
        break;
    }
    return { QStringLiteral("暂停登记"), QStringLiteral("暂停登记后，订单无法登记工序，管理员可以恢复"),
        QStringLiteral("恢复登记"), QStringLiteral("恢复登记后，订单可以正常登记工序"),
        QStringLiteral("登记状态已更新") };
}

} // namespace

void historyForm::toggleLockOrder()
{
    OrderRowActions::toggleLock(this, ui->tableWidget, kLockColumn, OrderRowActions::LockOrder,
        homeListTexts(OrderRowActions::LockOrder), [this] { on_pushButton_firstPage_clicked(); });
}

void historyForm::toggleLockCutting()
{
    OrderRowActions::toggleLock(this, ui->tableWidget, kLockColumn, OrderRowActions::LockCutting,
        homeListTexts(OrderRowActions::LockCutting), [this] { on_pushButton_firstPage_clicked(); });
}

void historyForm::toggleLockRegister()
{
    OrderRowActions::toggleLock(this, ui->tableWidget, kLockColumn, OrderRowActions::LockRegister,
        homeListTexts(OrderRowActions::LockRegister), [this] { on_pushButton_firstPage_clicked(); });
}

void historyForm::toggleStopRegister()
{
    OrderRowActions::toggleLock(this, ui->tableWidget, kLockColumn, OrderRowActions::StopRegister,
        homeListTexts(OrderRowActions::StopRegister), [this] { on_pushButton_firstPage_clicked(); });
}

void historyForm::lockAll()
{
    OrderRowActions::setAllLocks(this, ui->tableWidget, true, [this] { on_pushButton_firstPage_clicked(); });
}

void historyForm::unlockAll()
{
    OrderRowActions::setAllLocks(this, ui->tableWidget, false, [this] { on_pushButton_firstPage_clicked(); });
}

void historyForm::setOrderComplete()
{
    OrderRowActions::setCompleted(this, ui->tableWidget, [this] { on_pushButton_firstPage_clicked(); });
}

void historyForm::refreshOrderProgress()
{
    OrderRowActions::refreshProgress(this, ui->tableWidget, [this] { on_pushButton_firstPage_clicked(); });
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

void historyForm::tableCopyQrcode()
{
    OrderRowActions::copyOrderQr(this, ui->tableWidget);
}

void historyForm::tableShowQrcode()
{
    OrderRowActions::showOrderQr(this, ui->tableWidget);
}

void historyForm::tableSaleQrcode()
{
    OrderRowActions::showConsumablesDialog();
}
