/*
 * Shows the user's messages as a paged list of cards beside a preview, and reports to the service
 * which were read. A tab sets currentFilter, and resetAndReload empties the list and asks for page
 * 1; scrolling to the end asks for the next page. Answers arrive later through the callbacks of
 * Service calls: onMessagesReply turns records into cards, while a click fills the preview from
 * the item's own data, then sends a mark-read and a detail request. isLoading, hasMore and
 * currentPage keep the list requests to one at a time and in page order.
 */
#include "messageform.h"

#include "common/userstore.h"
#include "records/jsonvalue.h"

#include <QDateTime>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextEdit>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

constexpr int kTimeoutMs = 6000000;
constexpr int kRetries = 2;
constexpr int kItemHeight = 84;

const char *kCardStyle = "background:#fff; border:1px solid transparent; border-radius:8px;";
const char *kCurrentCardStyle = "background:#d4f4ed; border:1px solid transparent; border-radius:8px;";

// What a list item carries besides its card. With the texts kept here, a click can fill the
// preview before the service answers.
enum Role {
    IdRole = Qt::UserRole,
    TitleRole,
    ContentRole,
    TypeRole,
    CreatedRole,
    StatusRole,
    ActionRole,
};

// Encodes one path segment: "a/b" becomes "a%2Fb", so a slash or question mark in an id does not
// split the path or start a query. The result is plain ASCII, which makes fromLatin1 lossless.
QString encoded(const QString &segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

// The label is created without a parent; the layout it is added to gives it one, and with that an
// owner.
QLabel *plainLabel(const QString &text, const char *style)
{
    auto *label = new QLabel;
    // Texts of the service: never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(QString::fromLatin1(style));
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

} // namespace

// Builds the tab bar, the list and the preview, connects them, and then loads the first page, so a
// new form has a request under way as soon as it exists.
MessageForm::MessageForm(QWidget *parent)
    : QWidget(parent)
{
    auto *root = new QVBoxLayout(this);
    root->setSpacing(8);

    auto *topBar = new QFrame(this);
    topBar->setObjectName(QStringLiteral("topBar"));
    auto *top = new QHBoxLayout(topBar);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    const QStringList names { QStringLiteral("全部"), QStringLiteral("未读"), QStringLiteral("系统"),
        QStringLiteral("订单"), QStringLiteral("登记"), QStringLiteral("裁床"), QStringLiteral("员工") };
    // names and tabSlots run in parallel, and the position is also the filter number: the tab at
    // index 3 calls switchToOrder, which passes 3 on to typeFilterName. A new tab needs the same
    // index in all of these places.
    const QList<void (MessageForm::*)()> tabSlots { &MessageForm::switchToAll, &MessageForm::switchToUnread,
        &MessageForm::switchToSystem, &MessageForm::switchToOrder, &MessageForm::switchToRegister,
        &MessageForm::switchToCut, &MessageForm::switchToStaff };
    for (int i = 0; i < names.size(); ++i) {
        auto *tab = new QPushButton(names.at(i), topBar);
        tab->setCheckable(true);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        tab->setFocusPolicy(Qt::NoFocus);
        // clicked is not emitted by setChecked(), so setActiveTab can change the buttons without
        // starting another load.
        connect(tab, &QPushButton::clicked, this, tabSlots.at(i));
        top->addWidget(tab);
        m_tabs << tab;
    }
    top->addStretch();
    m_markAll = new QPushButton(QStringLiteral("全部已读"), topBar);
    m_markAll->setObjectName(QStringLiteral("btnMarkAll"));
    m_markAll->setFocusPolicy(Qt::NoFocus);
    connect(m_markAll, &QPushButton::clicked, this, &MessageForm::onMarkAllRead);
    top->addWidget(m_markAll);
    root->addWidget(topBar);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    auto *left = new QFrame(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setSpacing(0);
    m_list = new QListWidget(left);
    m_list->setObjectName(QStringLiteral("listWidget"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSpacing(10);
    m_list->setFocusPolicy(Qt::NoFocus);
    leftLayout->addWidget(m_list, 1);
    // Shares the column with the list; onMessagesReply shows one of the two and hides the other.
    m_empty = new QLabel(QStringLiteral("暂无消息"), left);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color:#999; font-size:16px; padding:50px;"));
    m_empty->hide();
    leftLayout->addWidget(m_empty);

    auto *right = new QFrame(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setSpacing(8);
    auto *header = new QFrame(right);
    header->setObjectName(QStringLiteral("previewHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    m_avatar
        = plainLabel(QStringLiteral("系"), "border-radius:18px; background:#28B8A1; color:#fff; font-weight:bold;");
    m_avatar->setFixedSize(36, 36);
    m_avatar->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(m_avatar);
    m_title = plainLabel(QStringLiteral("消息标题"), "font-weight:bold; font-size:18px;");
    headerLayout->addWidget(m_title, 1);
    headerLayout->addStretch();
    m_time = plainLabel(QStringLiteral("2024-01-01 00:00"), "color:#999;");
    headerLayout->addWidget(m_time);
    rightLayout->addWidget(header);
    m_content = new QTextEdit(right);
    m_content->setObjectName(QStringLiteral("previewContent"));
    m_content->setReadOnly(true);
    m_content->setAcceptRichText(false);
    m_content->setFocusPolicy(Qt::NoFocus);
    m_content->setPlaceholderText(QStringLiteral("内容预览（选择左侧消息以查看详情）"));
    rightLayout->addWidget(m_content, 1);
    splitter->setSizes({ 382, 618 });
    root->addWidget(splitter, 1);

    // itemClicked needs a real click, while currentItemChanged also follows setCurrentRow(). The
    // row selected after loading is therefore highlighted, but it is neither previewed nor marked
    // read until it is clicked.
    connect(m_list, &QListWidget::itemClicked, this, &MessageForm::onItemClicked);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &MessageForm::onListScroll);
    connect(m_list, &QListWidget::currentItemChanged, this, &MessageForm::onCurrentItemChanged);

    // The list's own selection and hover colours are made transparent because the highlight is
    // drawn by the card, in onCurrentItemChanged.
    setStyleSheet(QStringLiteral(
        "* { font-size: 14px; font-family: system-ui, -apple-system, 'Segoe UI', Roboto, Helvetica, Arial, "
        "'PingFang SC', 'Microsoft Yahei', sans-serif; }"
        "#topBar QPushButton{ background:transparent; border:0; color:#666; padding:8px 0; }"
        "#topBar QPushButton:checked{ font-weight:bold; color:#333; border-bottom:2px solid #28B8A1; }"
        "QPushButton#btnMarkAll{ background:#28B8A1; color:#fff; border:0; padding:6px 10px; border-radius:6px; }"
        "QListWidget#listWidget{ background:#f8f8f8; border:0; }"
        "QListWidget#listWidget::item{ border:0; margin:0; padding:0; }"
        "QListWidget#listWidget::item:selected{ background: transparent; }"
        "QListWidget#listWidget::item:selected:active{ background: transparent; }"
        "QListWidget#listWidget::item:hover{ background: transparent; }"
        "QFrame#previewHeader{ border-bottom:1px solid #eee; }"
        "QTextEdit#previewContent{ background:#fafafa; border:1px solid #eee; border-radius:8px; padding:10px; "
        "color:#666; font-size:14px; }"
        "QPushButton#previewAction{ background:#28B8A1; color:#fff; border:0; padding:10px 14px; border-radius:8px; }"
        "QPushButton#previewAction:hover{ background:#2fd1b7; }"));
    resize(1440, 810);

    setActiveTab(0);
    resetAndReload();
}

// Filters 0 and 1 have no type; their empty name makes loadMessages leave the "type" parameter
// out.
QString MessageForm::typeFilterName(int index)
{
    switch (index) {
    case 2:
        return QStringLiteral("系统");
    case 3:
        return QStringLiteral("订单");
    case 4:
        return QStringLiteral("登记");
    case 5:
        return QStringLiteral("裁床");
    case 6:
        return QStringLiteral("员工");
    default:
        return QString();
    }
}

// The first character stands for the type: "订单" gives "订".
QString MessageForm::avatarText(const QString &type)
{
    return type.isEmpty() ? QString() : type.left(1);
}

// Tries one format after another and returns the text unchanged if none fits, so an unexpected
// time is still shown.
QString MessageForm::formatMessageTime(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    if (!t.isValid())
        t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        return text;
    // Only UTC times are moved: "2024-05-01T08:00:00Z" shows as 16:00 on a machine at UTC+8. A
    // time without a zone is taken as local already, and one with a numeric offset keeps its own
    // clock time.
    if (t.timeSpec() == Qt::UTC)
        t = t.toLocalTime();
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void MessageForm::switchToAll()
{
    switchTo(0);
}
void MessageForm::switchToUnread()
{
    switchTo(1);
}
void MessageForm::switchToSystem()
{
    switchTo(2);
}
void MessageForm::switchToOrder()
{
    switchTo(3);
}
void MessageForm::switchToRegister()
{
    switchTo(4);
}
void MessageForm::switchToCut()
{
    switchTo(5);
}
void MessageForm::switchToStaff()
{
    switchTo(6);
}

// currentFilter is set first because the reload reads it, both for the button and for the query.
// Choosing the current tab again simply reloads it.
void MessageForm::switchTo(int index)
{
    currentFilter = index;
    setActiveTab(index);
    resetAndReload();
}

// The buttons are checkable but not exclusive, so each one is set here. This also checks a tab
// again when clicking it while active has just unchecked it.
void MessageForm::setActiveTab(int index)
{
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs.at(i)->setChecked(i == index);
}

void MessageForm::resetAndReload()
{
    // The list request on its way belongs to the list being cleared.
    m_listRequests.dropAll();
    // Cleared by hand: if a list request was still out, loadMessages(1) below would otherwise
    // return at once and the list would stay empty.
    isLoading = false;
    currentPage = 1;
    hasMore = true;
    m_list->clear();
    // Marking everything read is offered on the unread tab only.
    m_markAll->setVisible(currentFilter == 1);
    loadMessages(1);
}

// The user id is read anew for each request, so nothing here has to be updated when the current
// user changes.
QString MessageForm::userPath() const
{
    return QStringLiteral("/messages/") + encoded(UserStore::current().userId());
}

// Settings shared by the requests of this form; the callers add the callbacks and a log name. Both
// toast texts are cleared.
Service::Call MessageForm::messageCall(const QString &method, const QString &path) const
{
    Service::Call call;
    call.method = method;
    call.path = path;
    // The cast is needed because this method is const and the call takes a non-const window;
    // nothing in the form is changed here.
    call.window = const_cast<MessageForm *>(this);
    call.busyState = false;
    // JSON read at the top level, no envelope: a mark-read's 2xx is done
    // when its body is empty or JSON.
    call.jsonWithoutEnvelope = true;
    call.timeoutMs = kTimeoutMs;
    call.retryCount = kRetries;
    call.failedToast.clear();
    call.timeoutToast.clear();
    return call;
}

// A request made while another is out is ignored, not queued. The answer, a failure and a timeout
// must each clear isLoading, or no further page could be loaded.
void MessageForm::loadMessages(int page)
{
    if (isLoading)
        return;
    isLoading = true;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("pageSize"), QString::number(pageSize));
    // Filter 1 selects by status, 2 to 6 by type, and 0 sends neither. Tab 3 on page 2 asks for
    // page=2 with type "订单", which is percent-encoded when the path is put together.
    if (currentFilter == 1)
        query.addQueryItem(QStringLiteral("status"), QStringLiteral("unread"));
    else if (!typeFilterName(currentFilter).isEmpty())
        query.addQueryItem(QStringLiteral("type"), typeFilterName(currentFilter));
    Service::Call call
        = messageCall(QStringLiteral("GET"), userPath() + QLatin1Char('?') + query.toString(QUrl::FullyEncoded));
    // Ties the request to the series that resetAndReload drops, so an answer for an earlier filter
    // does not land in the new list.
    call.series = &m_listRequests;
    call.logName = QStringLiteral("loadMessages");
    // The page travels with the callback, because currentPage still names the last page received
    // until this answer has been read.
    call.onBody = [this, page](const QByteArray &body) { onMessagesReply(page, body); };
    call.onFailed = [this](const QString &) { isLoading = false; };
    call.onTimeout = [this] { isLoading = false; };
    Service::send(call);
}

void MessageForm::onMessagesReply(int page, const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // An unreadable answer changes neither the cards nor currentPage; it only allows the next
    // request.
    if (error.error != QJsonParseError::NoError) {
        isLoading = false;
        return;
    }
    QJsonArray records;
    bool more = false;
    // Two shapes are read: a bare array, which counts as the last page, and an object with "list"
    // and "hasMore". Other valid JSON adds no cards and ends the paging.
    if (doc.isArray()) {
        records = doc.array();
    } else if (doc.isObject()) {
        records = doc.object().value(QStringLiteral("list")).toArray();
        more = JsonValue::flag(doc.object().value(QStringLiteral("hasMore")));
    }
    // Updates are off while the cards go in, so the list is not repainted for each one.
    m_list->setUpdatesEnabled(false);
    for (const QJsonValue &record : records)
        addMessageItem(record.toObject());
    m_list->setUpdatesEnabled(true);
    hasMore = more;
    // Moves only after an answer was read, so a page that failed is asked for again at the next
    // scroll to the end.
    currentPage = page;
    // Counts the cards of all pages so far, so an empty later page does not bring up the notice.
    const bool empty = m_list->count() == 0;
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    // Lifted only after the cards are in, so scroll bar changes caused by adding them do not ask
    // for another page.
    isLoading = false;
    // Later pages leave the selection alone; otherwise the reader would be taken back to the top
    // while scrolling.
    if (page == 1 && !empty)
        m_list->setCurrentRow(0);
}

// The record itself holds the id and the read status, while title, content, type, time and action
// sit in the object under "messageId". The id kept on the item is the record's, and the mark-read
// and detail requests use that one.
void MessageForm::addMessageItem(const QJsonObject &record)
{
    const QJsonObject message = record.value(QStringLiteral("messageId")).toObject();
    const QString id = JsonValue::string(record.value(QLatin1String("_id")));
    const QString status = JsonValue::string(record.value(QLatin1String("status")));
    const QString title = JsonValue::string(message.value(QLatin1String("title")));
    const QString content = JsonValue::string(message.value(QLatin1String("content")));
    const QString type = JsonValue::string(message.value(QLatin1String("type")));
    const QString createdAt = JsonValue::string(message.value(QLatin1String("createdAt")));
    const QString action = JsonValue::string(message.value(QLatin1String("action")));

    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("msgItem"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    QLabel *avatar
        = plainLabel(avatarText(type), "border-radius:16px; background:#28B8A1; color:#fff; font-weight:bold;");
    avatar->setFixedSize(32, 32);
    avatar->setAlignment(Qt::AlignCenter);
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, "font-weight:bold; color:#333; font-size:15px;"));
    QLabel *contentLabel = plainLabel(content, "color:#666; font-size:14px;");
    contentLabel->setWordWrap(true);
    texts->addWidget(contentLabel);
    row->addLayout(texts, 1);
    row->addWidget(plainLabel(formatMessageTime(createdAt), "color:#999; font-size:13px;"));
    card->setStyleSheet(QString::fromLatin1(kCardStyle));
    // A widget can have only one graphics effect, so a card is either faded or has a shadow. Any
    // status other than "read" gets the shadow.
    if (status == QLatin1String("read")) {
        auto *fade = new QGraphicsOpacityEffect(card);
        fade->setOpacity(0.6);
        card->setGraphicsEffect(fade);
    } else {
        auto *shadow = new QGraphicsDropShadowEffect(card);
        shadow->setBlurRadius(14);
        shadow->setColor(QColor(0, 0, 0, 30));
        shadow->setOffset(0, 3);
        card->setGraphicsEffect(shadow);
    }

    // Creating the item with the list as parent appends it at once. setItemWidget below needs
    // that, and it hands the card over to the list.
    auto *item = new QListWidgetItem(m_list);
    item->setSizeHint(QSize(0, kItemHeight));
    item->setData(IdRole, id);
    item->setData(TitleRole, title);
    item->setData(ContentRole, content);
    item->setData(TypeRole, type);
    item->setData(CreatedRole, createdAt);
    item->setData(StatusRole, status);
    item->setData(ActionRole, action);
    m_list->setItemWidget(item, card);
}

// Either pointer can be null, for instance previous at the first selection. The two card styles
// differ in background only, so the layout does not shift.
void MessageForm::onCurrentItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    if (previous) {
        if (QWidget *card = m_list->itemWidget(previous))
            card->setStyleSheet(QString::fromLatin1(kCardStyle));
    }
    if (current) {
        if (QWidget *card = m_list->itemWidget(current))
            card->setStyleSheet(QString::fromLatin1(kCurrentCardStyle));
    }
}

// An empty value leaves the shown text as it is. A detail answer without a title thus keeps the
// title that the click has just put there.
void MessageForm::fillPreview(
    const QString &title, const QString &content, const QString &type, const QString &createdAt)
{
    if (!title.isEmpty())
        m_title->setText(title);
    if (!content.isEmpty())
        m_content->setPlainText(content);
    if (!type.isEmpty())
        m_avatar->setText(avatarText(type));
    if (!createdAt.isEmpty())
        m_time->setText(formatMessageTime(createdAt));
}

// Fills the preview from the item first, so something is shown at once, and lets the detail answer
// refresh it later. The mark-read is sent whatever the stored status says.
void MessageForm::onItemClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    const QString id = item->data(IdRole).toString();
    fillPreview(item->data(TitleRole).toString(), item->data(ContentRole).toString(), item->data(TypeRole).toString(),
        item->data(CreatedRole).toString());
    markMessageRead(id);
    loadMessageDetail(id);
}

// Sets no failure or timeout handler of its own: without an answer, the preview keeps what the
// click filled in.
void MessageForm::loadMessageDetail(const QString &id)
{
    if (id.isEmpty())
        return;
    Service::Call call = messageCall(QStringLiteral("GET"), QStringLiteral("/messages/detail/") + encoded(id));
    call.logName = QStringLiteral("loadMessageDetail");
    call.series = &m_detailRequests;
    call.onBody = [this, id](const QByteArray &body) { onMessageDetailReply(id, body); };
    Service::send(call);
}

void MessageForm::onMessageDetailReply(const QString &id, const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return;
    const QJsonObject record = doc.object();
    const QJsonValue inner = record.value(QStringLiteral("messageId"));
    // The detail may wrap the message under "messageId", as the list does, or be the message
    // itself. If "messageId" holds only an id, it is not an object and the outer record is read.
    const QJsonObject message = inner.isObject() ? inner.toObject() : record;
    QString createdAt = JsonValue::string(message.value(QLatin1String("createdAt")));
    // The time may be given on the outer record only, so that one is the fallback.
    if (createdAt.isEmpty())
        createdAt = JsonValue::string(record.value(QLatin1String("createdAt")));
    fillPreview(JsonValue::string(message.value(QLatin1String("title"))),
        JsonValue::string(message.value(QLatin1String("content"))),
        JsonValue::string(message.value(QLatin1String("type"))), createdAt);
    // The click sends its mark-read just before this detail request, but the answers may come in
    // either order. If the service still reports "unread", the mark is sent again.
    if (JsonValue::string(record.value(QLatin1String("status"))) == QLatin1String("unread"))
        markMessageRead(id);
}

void MessageForm::markMessageRead(const QString &id)
{
    // A record without an id cannot be addressed: the path would end in a bare slash.
    if (id.isEmpty())
        return;
    Service::Call call = messageCall(QStringLiteral("PUT"), userPath() + QLatin1Char('/') + encoded(id));
    call.logName = QStringLiteral("markMessageRead");
    // The card fades when the service has answered, not at the click. The id goes with the
    // callback because another message may be selected by then.
    call.onBody = [this, id](const QByteArray &) { onMarkReadReply(id); };
    // Marking read twice does no harm: a lost answer leaves the card as it
    // is, unsaid, and the next read of the list shows what the service holds.
    call.unknownSaidByCaller = true;
    call.onUnknown = [] {};
    Service::send(call);
}

// Finds the card by id instead of keeping a pointer to the item, because the list may have been
// cleared and refilled since the request was sent. If the id is no longer listed, nothing happens.
void MessageForm::onMarkReadReply(const QString &id)
{
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (item->data(IdRole).toString() != id)
            continue;
        if (QWidget *card = m_list->itemWidget(item)) {
            auto *fade = qobject_cast<QGraphicsOpacityEffect *>(card->graphicsEffect());
            // The cast gives null for an unread card, which has a shadow. Setting the fade deletes
            // that shadow, while a card already faded keeps its effect.
            if (!fade) {
                fade = new QGraphicsOpacityEffect(card);
                card->setGraphicsEffect(fade);
            }
            fade->setOpacity(0.6);
        }
        // The stored status follows the card. On the unread tab the card stays in place, faded,
        // until the list is next loaded.
        item->setData(StatusRole, QStringLiteral("read"));
        return;
    }
}

void MessageForm::onMarkAllRead()
{
    Service::Call call = messageCall(QStringLiteral("PUT"), userPath() + QStringLiteral("/markAllAsRead"));
    call.logName = QStringLiteral("markAllAsRead");
    // Reloads instead of fading the cards one by one. The filter in force when the answer arrives
    // applies, even if the tab was changed meanwhile.
    call.onBody = [this](const QByteArray &) { resetAndReload(); };
    // Harmless twice too: after a lost answer the list is read again, unsaid.
    call.unknownSaidByCaller = true;
    call.onUnknown = [this] { resetAndReload(); };
    Service::send(call);
}

// The end is reached when value equals the maximum. If that is 900 after page 1, arriving at 900
// asks for page 2; its cards raise the maximum, so 900 is no longer the end.
void MessageForm::onListScroll(int value)
{
    QScrollBar *bar = m_list->verticalScrollBar();
    if (bar && value >= bar->maximum() && hasMore && !isLoading)
        loadMessages(currentPage + 1);
}

// Asks for the next page on the same conditions as scrolling, but without looking at the scroll
// position.
void MessageForm::onLoadMore()
{
    if (hasMore && !isLoading)
        loadMessages(currentPage + 1);
}
