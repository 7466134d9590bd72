// The dashboard's bundle tab ("各扎进度"): one card per process, ten
// processes a page, each card with its total against the cut quantity and
// one square per bundle; colour and size filters over the bundles.

#include "bundlecards.h"
#include "bundleprocesscard.h"
#include "dashboard.h"

#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/windowopener.h"
#include "records/jsonvalue.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcDashboard)

namespace {

const QString kHint = QStringLiteral("温馨提示");
const QString kRetryMore = QStringLiteral("重试加载更多");
const QString kLoadMore = QStringLiteral("加载更多工序");
const QString kLoading = QStringLiteral("加载中...");

// One sheet for the whole tab; the cards paint themselves.
const QString kTabSheet = QStringLiteral(
    "QWidget#Tab5FilterBar{background:#f6fbf9;border:1px solid #d4ede6;border-radius:6px;}"
    "QWidget#Tab5FilterBar QPushButton{background:white;border:1px solid #28B8A1;color:#28B8A1;border-radius:4px;"
    "padding:5px 16px;}"
    "QWidget#Tab5FilterBar QPushButton:hover{background:#e8f6f2;}"
    "QWidget#Tab5FilterBar QPushButton#FilterClear{color:#888;border:1px solid #bbb;}"
    "QWidget#Tab5FilterBar QPushButton#FilterClear:hover{background:#f0f0f0;}"
    "QLabel#Tab5Count{color:#666;padding-left:6px;}"
    "QLabel#Tab5Legend{padding:4px 6px;color:#444;}"
    "QLabel#Tab5Status{color:#999;padding:30px;font-size:14px;}"
    "QPushButton#Tab5LoadMore{padding:8px 28px;border:1px solid #28B8A1;color:#28B8A1;background:white;"
    "border-radius:4px;}"
    "QPushButton#Tab5LoadMore:disabled{color:#aaa;border:1px solid #ddd;}");

// The non-empty texts of an array, in order; anything else gives none.
QStringList choices(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &v : value.toArray()) {
        // toString() gives an empty text for a value that is not a string, so numbers and nulls in
        // the array are left out as well.
        const QString text = v.toString();
        if (!text.isEmpty())
            list << text;
    }
    return list;
}

QPushButton *barButton(const QString &text, const QString &name, QWidget *parent)
{
    // The rules of kTabSheet match this name: FilterClear turns grey and Tab5LoadMore gets its own
    // padding and disabled colours, while the filter buttons take their look from standing inside
    // Tab5FilterBar.
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QString Dashboard::filterButtonText(const QString &prefix, const QStringList &chosen)
{
    if (chosen.isEmpty())
        return prefix + QStringLiteral("：全部 ▼");
    if (chosen.size() == 1)
        return prefix + QStringLiteral("：%1 ▼").arg(chosen.first());
    // The count takes in the choice that is named: 红, 蓝 and 绿 give "红 等 3 项", not 2.
    return prefix + QStringLiteral("：%1 等 %2 项 ▼").arg(chosen.first()).arg(chosen.size());
}

// Builds the tab from scratch, so the state is reset before the widgets are made. Showing the tab
// after a failed first load can bring control here again; the widget members then point at the new
// content, which setPageContent puts in place of the old.
void Dashboard::createTab5()
{
    qCInfo(lcDashboard) << "createTab5";
    filterColours.clear();
    filterSizes.clear();
    allColours.clear();
    allSizes.clear();
    currentPage = 0;
    hasMore = false;
    // Left set, this flag would make the loadBundlesPage call at the end return without asking.
    isLoadingBundles = false;
    totalBundles = 0;
    matchedBundles = 0;

    auto *content = new QWidget(m_pages[BundleProgressTab]);
    content->setObjectName(QStringLiteral("Tab5Content"));
    content->setStyleSheet(kTabSheet);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("各扎进度"), content);
    title->setObjectName(QStringLiteral("Tab5Title"));
    QFont titleFont = title->font();
    titleFont.setPointSize(11);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    m_bundleCount = new QLabel(QStringLiteral("总扎数：0"), content);
    m_bundleCount->setObjectName(QStringLiteral("Tab5Count"));
    m_bundleCount->setTextFormat(Qt::RichText);
    header->addWidget(m_bundleCount);
    header->addStretch(1);
    layout->addLayout(header);

    auto *bar = new QWidget(content);
    bar->setObjectName(QStringLiteral("Tab5FilterBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 8, 10, 8);
    barLayout->setSpacing(10);
    barLayout->addWidget(new QLabel(QStringLiteral("筛选："), bar));
    m_colourFilter
        = barButton(filterButtonText(QStringLiteral("颜色筛选"), {}), QStringLiteral("Tab5ColourFilter"), bar);
    m_sizeFilter = barButton(filterButtonText(QStringLiteral("尺码筛选"), {}), QStringLiteral("Tab5SizeFilter"), bar);
    m_clearFilter = barButton(QStringLiteral("清除筛选"), QStringLiteral("FilterClear"), bar);
    m_clearFilter->hide();
    barLayout->addWidget(m_colourFilter);
    barLayout->addWidget(m_sizeFilter);
    barLayout->addWidget(m_clearFilter);
    barLayout->addStretch(1);
    layout->addWidget(bar);

    auto *legend = new QLabel(QStringLiteral("<span style='color:#888;'>● 无登记</span>&nbsp;&nbsp;<span "
                                             "style='color:#07C160;'>● 已登记完成</span>&nbsp;&nbsp;<span "
                                             "style='color:#FA9D3B;'>● 登记小于裁床数</span>&nbsp;&nbsp;<span "
                                             "style='color:#FA5151;'>● 登记大于裁床数</span>&nbsp;&nbsp;<span "
                                             "style='color:#666;'>(点击各扎号方块可查看该扎所有工序进度)</span>"),
        content);
    legend->setObjectName(QStringLiteral("Tab5Legend"));
    legend->setTextFormat(Qt::RichText);
    layout->addWidget(legend);

    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("Tab5Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("Tab5Inner"));
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(0);
    // The cards get a container of their own, apart from the status line and the button. That lets
    // clearBundleCards empty the whole layout, makes its count() the number of cards, and lets
    // repainting be held back for the cards alone.
    auto *cardList = new QWidget(inner);
    cardList->setObjectName(QStringLiteral("Tab5CardList"));
    m_bundleCards = new QVBoxLayout(cardList);
    m_bundleCards->setContentsMargins(0, 0, 0, 0);
    m_bundleCards->setSpacing(10);
    innerLayout->addWidget(cardList);
    m_bundleStatus = new QLabel(kLoading, inner);
    m_bundleStatus->setObjectName(QStringLiteral("Tab5Status"));
    m_bundleStatus->setTextFormat(Qt::PlainText);
    m_bundleStatus->setAlignment(Qt::AlignCenter);
    innerLayout->addWidget(m_bundleStatus);
    auto *moreRow = new QHBoxLayout;
    moreRow->setContentsMargins(0, 6, 0, 6);
    moreRow->addStretch(1);
    m_moreBundles = barButton(kLoadMore, QStringLiteral("Tab5LoadMore"), inner);
    m_moreBundles->hide();
    moreRow->addWidget(m_moreBundles);
    moreRow->addStretch(1);
    innerLayout->addLayout(moreRow);
    innerLayout->addStretch(1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    connect(m_colourFilter, &QPushButton::clicked, this, [this] { chooseBundleFilter(true); });
    connect(m_sizeFilter, &QPushButton::clicked, this, [this] { chooseBundleFilter(false); });
    connect(m_clearFilter, &QPushButton::clicked, this, &Dashboard::clearBundleFilter);
    connect(m_moreBundles, &QPushButton::clicked, this, [this] {
        if (!isLoadingBundles && hasMore)
            loadBundlesPage(false);
    });
    setPageContent(BundleProgressTab, content);
    updateFilterBar();
    // Comes last: the start of the request and its handlers write to the status label, the card
    // layout and the buttons directly, so these must exist.
    loadBundlesPage(true);
}

// Starts one page request; the reply and failure handlers do the rest. A reset asks for page 0,
// otherwise the page after currentPage is asked for, and currentPage moves on only when that page
// has arrived. With pages 0 and 1 loaded, a failed request for page 2 leaves currentPage at 1, so
// the next click asks for page 2 again.
void Dashboard::loadBundlesPage(bool reset)
{
    if (isLoadingBundles)
        return;
    // One request at a time. Each of the three handlers below must lead to this flag being
    // cleared, or no further page could be asked for until restartBundles or createTab5 clears it.
    isLoadingBundles = true;
    Service::Call call;
    int page = 0;
    if (reset) {
        currentPage = 0;
        m_bundleStatus->setText(kLoading);
        m_bundleStatus->show();
        m_moreBundles->hide();
        call.indicator = m_indicator;
    } else {
        m_moreBundles->setEnabled(false);
        m_moreBundles->setText(kLoading);
        page = currentPage + 1;
        // A next page leaves the dashboard usable: only its button waits.
        call.busyState = false;
    }
    call.path = QStringLiteral("/admin/getallbundlesprogress");
    // The filters travel with each page, so a next page continues the list that page 0 began under
    // the same choice. Empty arrays are sent when nothing is chosen.
    call.body = QJsonObject { { QStringLiteral("mainid"), mainid }, { QStringLiteral("page"), page },
        { QStringLiteral("pageSize"), pageSize },
        { QStringLiteral("filterColours"), QJsonArray::fromStringList(filterColours) },
        { QStringLiteral("filterSizes"), QJsonArray::fromStringList(filterSizes) } };
    call.window = this;
    call.series = &m_bundleLoads;
    call.logName = QStringLiteral("getallbundlesprogress");
    // reset and page are captured by value, because currentPage may have changed by the time the
    // body arrives.
    call.onBody = [this, reset, page](const QByteArray &body) { onBundlesProgressReply(body, reset, page); };
    call.onFailed = [this, reset](const QString &) { onBundlesPageFailed(reset, false); };
    call.onTimeout = [this, reset] { onBundlesPageFailed(reset, true); };
    Service::send(call);
}

// Leaves the tab ready for another try. After a failed next page the loaded cards stay and the
// button becomes the retry; after a failed reset the status line says what happened and the
// failure is passed on to onTabRequestFailed.
void Dashboard::onBundlesPageFailed(bool reset, bool timedOut)
{
    // The toast has been shown and the dashboard freed by the request itself.
    isLoadingBundles = false;
    m_moreBundles->setEnabled(true);
    m_moreBundles->setText(kRetryMore);
    if (reset) {
        m_bundleStatus->setText(timedOut ? QStringLiteral("网络超时，加载失败") : QStringLiteral("网络错误，加载失败"));
        m_bundleStatus->show();
        onTabRequestFailed(BundleProgressTab);
    }
}

// Checks the reply before it changes any list, count or page number, so a bad one leaves the
// loaded cards and currentPage as they were. A good one is taken over in a fixed order: counts and
// choices first, then the cards, then the bar and the status line that are worked out from them.
void Dashboard::onBundlesProgressReply(const QByteArray &body, bool reset, int page)
{
    isLoadingBundles = false;
    QJsonObject reply;
    QJsonObject data;
    QString problem;
    // Each test relies on the one before: the status is read from a parsed body, the data from an
    // accepted reply. The shape test matters because toArray() turns a missing list into an empty
    // one, which would be shown as an order without processes.
    if (!Service::parseReply(body, &reply, QStringLiteral("getallbundlesprogress"))) {
        problem = Service::badReplyText();
    } else if (reply.value(QStringLiteral("status")).toInt() != 1) {
        problem = Service::refusalText(reply);
    } else if (!reply.value(QStringLiteral("data")).isObject()
        || !reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("bundleProgressList")).isArray()) {
        problem = Service::badReplyText();
    } else {
        data = reply.value(QStringLiteral("data")).toObject();
    }
    if (!problem.isEmpty()) {
        qCInfo(lcDashboard) << "getallbundlesprogress failed";
        MessageBoxStyle::information(this, kHint, problem);
        // The status line lies below the card list, so after a bad next page it stands under the
        // cards already loaded.
        m_bundleStatus->setText(QStringLiteral("加载失败"));
        m_bundleStatus->show();
        m_moreBundles->setEnabled(true);
        m_moreBundles->setText(kRetryMore);
        if (reset)
            onTabRequestFailed(BundleProgressTab);
        return;
    }
    // A late reply of a request that timed out still fills the page.
    m_loaded[BundleProgressTab] = true;

    const QJsonArray processes = data.value(QStringLiteral("bundleProgressList")).toArray();
    const QJsonValue cutting = data.value(QStringLiteral("cuttingList"));
    matchedBundles = cutting.toArray().size();
    const QJsonValue total = data.value(QStringLiteral("totalBundles"));
    // Without a number the total falls back on the matched count, and a negative one becomes 0: 12
    // entries in cuttingList and no totalBundles give 12, a totalBundles of -3 gives 0.
    totalBundles = total.isDouble() ? qMax<qint64>(0, static_cast<qint64>(total.toDouble())) : matchedBundles;
    hasMore = JsonValue::flag(data.value(QStringLiteral("hasMore")));
    currentPage = page;
    // A next page never changes a choice list the user already has.
    if (reset || allColours.isEmpty())
        allColours = choices(data.value(QStringLiteral("allColours")));
    if (reset || allSizes.isEmpty())
        allSizes = choices(data.value(QStringLiteral("allSizes")));

    if (reset)
        clearBundleCards();
    buildBundleProcessCard(processes, !reset);
    updateFilterBar();

    m_moreBundles->setEnabled(true);
    m_moreBundles->setText(kLoadMore);
    m_moreBundles->setVisible(hasMore);
    // Counts the cards in the list, not the processes of this reply, so an empty next page under
    // 10 cards does not claim that there are no processes. With cards present, the no-match text
    // needs both a filter and an empty cuttingList; an empty cuttingList without a filter just
    // hides the line.
    if (m_bundleCards->count() == 0) {
        m_bundleStatus->setText(QStringLiteral("暂无工序，请先添加工序"));
        m_bundleStatus->show();
    } else if (matchedBundles != 0 || (filterColours.isEmpty() && filterSizes.isEmpty())) {
        m_bundleStatus->hide();
    } else {
        m_bundleStatus->setText(QStringLiteral("当前筛选条件下没有匹配的扎，请尝试调整筛选条件"));
        m_bundleStatus->show();
    }
}

// Adds one card for each process, in the order given. With append the numbers go on from the cards
// already there: after 10 cards, first is 10 and i is 0, so the next card gets 11. Without it they
// start at 1, which fits a list that has just been cleared.
void Dashboard::buildBundleProcessCard(const QJsonArray &processes, bool append)
{
    if (!m_bundleCards || processes.isEmpty())
        return;
    QWidget *list = m_bundleCards->parentWidget();
    // One layout pass and one repaint for the whole page of cards.
    list->setUpdatesEnabled(false);
    // Shown at once, each card would lay the whole list out again: the
    // list is laid out once, when all are in.
    m_bundleCards->setEnabled(false);
    // Shared by the cards of one call. It is a local, so a card must not use the pointer after
    // this method returns.
    BundleNumberWidths widths;
    const int first = append ? m_bundleCards->count() : 0;
    for (int i = 0; i < processes.size(); ++i) {
        const int number = append ? first + i + 1 : i + 1;
        auto *card = new BundleProcessCard(
            number, BundleProcessEntry::fromJson(processes.at(i).toObject()), list, &widths);
        connect(card, &BundleProcessCard::bundleClicked, this, &Dashboard::openBundleProgress);
        m_bundleCards->addWidget(card);
        // A widget added to a parent already on screen stays hidden until it is shown, and a
        // layout gives a hidden widget no room. So each card is shown before activate() works out
        // the positions.
        card->show();
    }
    // A disabled layout ignores activate(), so it is enabled first. Updates come back last, which
    // makes the one repaint show the cards where they ended up.
    m_bundleCards->setEnabled(true);
    m_bundleCards->activate();
    list->setUpdatesEnabled(true);
}

// Empties the card layout and leaves the status line and the button alone. takeAt() hands over the
// layout item, and deleting that does not delete its widget, so the two are freed separately.
void Dashboard::clearBundleCards()
{
    if (!m_bundleCards)
        return;
    while (QLayoutItem *item = m_bundleCards->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() waits for the event loop; until then a card taken out of the layout
            // would stay painted at its old place.
            w->hide();
            if (auto *card = qobject_cast<BundleProcessCard *>(w))
                card->dropBundles();
            w->deleteLater();
        }
        delete item;
    }
}

// Derives the captions, the clear button and the count from the filter lists and the counts of the
// last good reply. After a filter change it runs at once for the captions, and again when a good
// reply has brought the new counts.
void Dashboard::updateFilterBar()
{
    if (!m_colourFilter)
        return;
    m_colourFilter->setText(filterButtonText(QStringLiteral("颜色筛选"), filterColours));
    m_sizeFilter->setText(filterButtonText(QStringLiteral("尺码筛选"), filterSizes));
    const bool filtered = !filterColours.isEmpty() || !filterSizes.isEmpty();
    m_clearFilter->setVisible(filtered);
    m_bundleCount->setText(filtered ? QStringLiteral("筛选 <b>%1</b> / %2 扎").arg(matchedBundles).arg(totalBundles)
                                    : QStringLiteral("总扎数：<b>%1</b>").arg(totalBundles));
}

// Runs modally on a stack dialog. chosen sets the first ticks and is overwritten only on confirm;
// cancelling or closing the window leaves it untouched. Confirming with nothing ticked returns
// true with an empty list, which means no filter.
bool Dashboard::showFilterDialog(const QString &title, const QStringList &options, QStringList &chosen)
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("Tab5FilterDialog"));
    dialog.setWindowTitle(title);
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.resize(360, 480);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto *top = new QHBoxLayout;
    auto *all = new QPushButton(QStringLiteral("全选"), &dialog);
    auto *invert = new QPushButton(QStringLiteral("反选"), &dialog);
    auto *none = new QPushButton(QStringLiteral("清空"), &dialog);
    auto *count = new QLabel(&dialog);
    count->setObjectName(QStringLiteral("filterCount"));
    count->setStyleSheet(QStringLiteral("color:#888;"));
    top->addWidget(all);
    top->addWidget(invert);
    top->addWidget(none);
    top->addStretch(1);
    top->addWidget(count);
    layout->addLayout(top);

    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("filterList"));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setStyleSheet(
        QStringLiteral("QListWidget::item{padding:6px 4px;}QListWidget::item:hover{background:#f5fbf9;}"));
    for (const QString &option : options) {
        auto *item = new QListWidgetItem(option, list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // A chosen text that is no longer among the options gets no item, so confirming drops it.
        item->setCheckState(chosen.contains(option) ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(list, 1);

    // Collects in list order, not in the order of ticking: options 红, 蓝, 绿 with 绿 ticked before 红
    // give 红, 绿, and the filter button then names 红.
    auto checked = [list] {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() == Qt::Checked)
                texts << list->item(i)->text();
        }
        return texts;
    };
    auto showCount = [count, list, checked] {
        count->setText(QStringLiteral("已选 %1/%2").arg(checked().size()).arg(list->count()));
    };
    // The items are filled in before itemChanged is connected, so the first count is written by
    // hand.
    showCount();
    connect(list, &QListWidget::itemChanged, count, showCount);
    // Runs each item through next, which gets the old state and gives the new one, so one loop
    // serves select all, invert and clear. A changed item emits itemChanged and so updates the
    // count.
    auto setAll = [list](const std::function<Qt::CheckState(Qt::CheckState)> &next) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(next(list->item(i)->checkState()));
    };
    connect(all, &QPushButton::clicked, list, [setAll] { setAll([](Qt::CheckState) { return Qt::Checked; }); });
    connect(invert, &QPushButton::clicked, list,
        [setAll] { setAll([](Qt::CheckState s) { return s == Qt::Checked ? Qt::Unchecked : Qt::Checked; }); });
    connect(none, &QPushButton::clicked, list, [setAll] { setAll([](Qt::CheckState) { return Qt::Unchecked; }); });

    auto *box = new QDialogButtonBox(&dialog);
    QPushButton *ok = box->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = box->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);
    // The look comes from the application style sheet by object name.
    for (QPushButton *b : { all, invert, none })
        b->setObjectName(QStringLiteral("SmallButton"));
    ok->setObjectName(QStringLiteral("OkButton"));
    cancel->setObjectName(QStringLiteral("BlackButton"));
    MessageBoxStyle::fitButtonToText(ok);
    MessageBoxStyle::fitButtonToText(cancel);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    chosen = checked();
    return true;
}

void Dashboard::chooseBundleFilter(bool colours)
{
    const QStringList &options = colours ? allColours : allSizes;
    if (options.isEmpty()) {
        showToast(this, colours ? QStringLiteral("暂无可筛选的颜色") : QStringLiteral("暂无可筛选的尺码"), 500);
        return;
    }
    // A copy: cancelling the dialog must leave the active filter, which the captions and further
    // page requests use, as it was.
    QStringList chosen = colours ? filterColours : filterSizes;
    if (!showFilterDialog(
            colours ? QStringLiteral("选择颜色（可多选）") : QStringLiteral("选择尺码（可多选）"), options, chosen))
        return;
    (colours ? filterColours : filterSizes) = chosen;
    // Confirmed, even unchanged: the first page is asked again.
    restartBundles();
}

void Dashboard::clearBundleFilter()
{
    if (filterColours.isEmpty() && filterSizes.isEmpty())
        return;
    filterColours.clear();
    filterSizes.clear();
    restartBundles();
}

// Expects the new filter lists to be in place already, since both the bar and the request body
// read them.
void Dashboard::restartBundles()
{
    currentPage = 0;
    hasMore = false;
    // A next page still on its way answers the old filter: the reset below
    // takes a newer number of the series, which drops that reply, so the
    // cards always match the filter shown.
    isLoadingBundles = false;
    // Emptied now rather than when the reply arrives, so cards of the old filter do not stand
    // under the new captions while the request runs.
    clearBundleCards();
    updateFilterBar();
    loadBundlesPage(true);
}

// The card's bundleClicked supplies the bundle; the order's id, style and number are added here.
void Dashboard::openBundleProgress(const QString &bundle)
{
    WindowOpener::instance()->openBundleProgress(mainid, bundle, style, orderNumber, this);
}
