/*
 * Builds and runs the window in which a production order is created, edited or copied as an add-on
 * order. The constructor lays out the widgets, connects the slots by object name, then branches on
 * the mode: "new" starts blank with a number taken from the clock, while "edit" and "add" schedule
 * a load of the given order shortly afterwards. An unset deadline is held as noDeadlineDate
 * throughout, and the deadline helpers translate between that value, an empty text and a
 * blank-looking field. The picture, the size table and the order number are form state that
 * resetForNew puts back together, so that nothing of one order leaks into the next.
 */
#include "neworderform.h"

#include "deadlineedit.h"
#include "orderdetaildialog.h"

#include "base/settings.h"
#include "common/calendarstyle.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/stepguidewidget.h"
#include "common/userstore.h"
#include "common/wholenumbervalidator.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kTip = QStringLiteral(
    "如非必须，建议把所有工序都放在「车缝工坊」即可，员工开「车缝工坊」权限；可在「编辑员工」中设置员工可见工序。");
const QString kNoPicture = QStringLiteral(":/assets/images/noStyle.png");
// Size of the picture box. fitPicture crops to exactly this size and buildForm uses it as the
// label's minimum, so the two have to change together.
constexpr int kPictureWidth = 200;
constexpr int kPictureHeight = 240;
// Columns in each process table. setupProcessTable names the first eight and shows just the first
// four; the rest stay hidden but can still hold values for a row.
constexpr int kProcessColumns = 11;

// Makes the style sheet look at the widget again. Rules that select by object name are matched
// when a widget is polished, so a name changed later has no visible effect until this runs.
void repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

QLabel *fieldLabel(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

// The object name matters beyond styling: connectSlotsByName and findChild look widgets up by it,
// so it has to match the member's name wherever a slot is named after the widget.
QLineEdit *lineEdit(const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    return edit;
}

QPushButton *button(const QString &objectName, const QString &text, QWidget *parent, const QString &tip = QString())
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

// One half of a line of the basic data: the label and its field.
QHBoxLayout *pair(QWidget *label, QWidget *field)
{
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    // The stretch of 1 gives the spare width to the field, while the label keeps its natural
    // width.
    row->addWidget(field, 1);
    return row;
}

} // namespace

newOrderForm *newOrderForm::instance()
{
    // QPointer turns null when the page is destroyed, so the next call builds a fresh page instead
    // of returning a dangling pointer. The page has no parent until a caller gives it one.
    static QPointer<newOrderForm> page;
    if (!page)
        page = new newOrderForm(QString(), QStringLiteral("new"), nullptr);
    return page;
}

// The number is the count of seconds since the epoch, written in decimal. Two calls within one
// second give the same text, which is why a form that goes on to another order uses
// nextOrderNumber instead.
QString newOrderForm::newOrderNumber()
{
    return QString::number(static_cast<quint64>(QDateTime::currentSecsSinceEpoch()));
}

// Gives a number that differs from the used one and is larger when the used one is numeric. With
// used "1700000000" and the clock at 1700000000 the result is "1700000001"; once the clock reads
// 1700000005 it is "1700000005". The comparison also covers a clock that was set back. Empty or
// non-numeric text fails the conversion, and the clock alone decides.
QString newOrderForm::nextOrderNumber(const QString &used)
{
    // Within the second the used one was proposed the clock gives it again.
    bool numeric = false;
    const quint64 last = used.toULongLong(&numeric);
    const quint64 now = static_cast<quint64>(QDateTime::currentSecsSinceEpoch());
    return QString::number(numeric && now <= last ? last + 1 : now);
}

// The order of the steps matters: the widgets must exist before the slots are connected, the slots
// must be connected before step 5 renames the buttons, and the deadline edit must be in its
// wrapper before its height is aligned.
newOrderForm::newOrderForm(const QString &orderId, const QString &mode, QWidget *parent)
    : QWidget(parent)
    , m_editMode(mode)
    , m_orderId(orderId)
{
    // 1. the form and its slots
    buildForm();
    // Connects slots called on_<object name>_<signal> to the children bearing those names. It has
    // to run while the buttons still carry the names buildForm gave them; after step 5
    // pushButton_cancle is called "BlackButton" and would no longer be found.
    QMetaObject::connectSlotsByName(this);

    // 2. the busy indicator, centred
    m_busyIndicator = new QProcessIndicator(this);
    m_busyIndicator->m_type = 2;
    m_busyIndicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);

    // 3.
    resize(1334, 756);

    // 4. the mode
    if (mode == QLatin1String("new")) {
        // line_orderid is still empty here, so the first number proposed is the plain clock value.
        resetForNew();
        lineEdit_style->setPlaceholderText(QStringLiteral("请输入款号，如KS001，同款建议一致，床号和编号可区别"));
        lineEdit_customer->setPlaceholderText(QStringLiteral("请输入客户名称，如KH001，可填代号"));
        lineEdit_customerStyle->setPlaceholderText(QStringLiteral("请输入客户款式，如KHKS001，可填代号"));
        lineEdit_ordercontent->setPlaceholderText(QStringLiteral("如S:M:L=1:2:3，将提供给裁床师傅查看"));
        lineEdit_classid->setPlaceholderText(QStringLiteral("相同款式订单的款式设置相同，方便搜索和管理"));
        lineEdit_ordernum->setPlaceholderText(QStringLiteral("裁床师傅将根据码数比例和需裁数量进行裁床"));
        textEdit_orderdesc->setPlaceholderText(QStringLiteral(
            "注意：\n"
            "1.码数比列和需裁床数量是提供给到裁床人员查看，内容只需裁床师傅知道怎么裁即可，无特定格式要求。"
            "订单数量将以实际裁床为准。\n"
            "2.款式可设置一张款式图，这样员工扫码一眼便可识别是哪个款式。\n"
            "3.工序应按员工实际工作分类，比如，某该款式员工都是同时做平车和打边的，则工序应设置成一个如"
            "“平车和打边”。\n"
            "4.工厂根据自身情况，可将工序分成三类，对应工序分类有对应权限的员工才能查看和登记。"));
    } else if (mode == QLatin1String("edit") || mode == QLatin1String("add")) {
        labelName->setText(
            mode == QLatin1String("edit") ? QStringLiteral("正在编辑订单") : QStringLiteral("加单复制一个新的订单..."));
        setWindowTitle(QStringLiteral("Tessaloom"));
        AddStockNumToFile(orderId);
        // Set before the timer is started, so the form already counts as loading during the 100 ms
        // before loadOrderInfo runs.
        m_loadState = LoadState::Loading;
        QTimer::singleShot(100, this, &newOrderForm::loadOrderInfo);
    } else {
        // An unknown mode is refused. deleteLater waits for the event loop, so the remaining steps
        // of the constructor still run on a live object.
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("请指明是新建订单还是编辑订单"));
        close();
        deleteLater();
    }

    // 5. styling names
    labelName->setObjectName(QStringLiteral("main"));
    for (QPushButton *b : { pushButton_addPic, pushButton_bcpgy_add, pushButton_cpgf_add, pushButton_cpgy_add })
        b->setObjectName(QStringLiteral("SmallButton"));
    for (QPushButton *b :
        { pushButton_cancelPic, pushButton_bcpgy_rm, pushButton_cpgf_rm, pushButton_cpgy_rm, pushButton_setDetail })
        b->setObjectName(QStringLiteral("SmallBlackButton"));
    pushButton_cancle->setObjectName(QStringLiteral("BlackButton"));
    // Each renamed button is polished again so that its new name takes effect. pushButton_comfirm
    // is absent because it keeps the name it was built with.
    for (QPushButton *b :
        { pushButton_addPic, pushButton_bcpgy_add, pushButton_cpgf_add, pushButton_cpgy_add, pushButton_cancelPic,
            pushButton_bcpgy_rm, pushButton_cpgf_rm, pushButton_cpgy_rm, pushButton_setDetail, pushButton_cancle })
        repolish(b);
    repolish(labelName);

    // 6.
    line_orderid->setReadOnly(true);

    // 7. the deadline
    setupDeadlineEdit(dateEdit_deadline, horizontalLayout_10_right);
    // Aligned twice: once now, with whatever height the line edit has, and once from the event
    // loop, when the layouts have had a chance to give it its real height. Both must follow
    // setupDeadlineEdit, whose wrapper alignDeadlineHeight also resizes.
    alignDeadlineHeight(dateEdit_deadline, lineEdit_classid);
    QTimer::singleShot(0, this, [this] { alignDeadlineHeight(dateEdit_deadline, lineEdit_classid); });

    // 8.
    horizontalLayout_10->setAlignment(Qt::AlignVCenter);
    horizontalLayout_10_left->setAlignment(Qt::AlignVCenter);
    horizontalLayout_10_right->setAlignment(Qt::AlignVCenter);
    lineEdit_ordernum->setValidator(new WholeNumberValidator(999999999, lineEdit_ordernum));

    // 9. the process tables
    for (QTableWidget *t : { tableWidget_bcpgy, tableWidget_cpgf, tableWidget_cpgy })
        setupProcessTable(t);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // 10.
    setCategoryLabel(label_bcpgy, QStringLiteral("半成品工艺"));
    setCategoryLabel(label_cpgf, QStringLiteral("车缝工坊"));
    setCategoryLabel(label_cpgy, QStringLiteral("成品工艺"));

    // 11.
    label_tip->setStyleSheet(QStringLiteral("color: #666666;"));
    label_msg->setStyleSheet(QStringLiteral("color: #666666;"));
    label_tip->setText(kTip);

    // 12. the picture box
    label_pic->setAlignment(Qt::AlignCenter);
    // Routes the label's events through eventFilter below, since a plain QLabel has no
    // double-click signal to connect to.
    label_pic->installEventFilter(this);
    label_pic->setToolTip(QStringLiteral("双击放大查看"));
    // Gives "edit" and "add" a placeholder until their order is loaded; for "new" it repeats what
    // resetForNew did.
    showNoPicture();

    // 13.
    if (mode == QLatin1String("new") || mode == QLatin1String("add"))
        QTimer::singleShot(100, this, &newOrderForm::showStepGuide);
}

newOrderForm::~newOrderForm()
{
    // The indicator is a child and is deleted by the QWidget destructor after this body, so it is
    // still alive here and its animation can be stopped first.
    if (m_busyIndicator)
        m_busyIndicator->stopAnimation();
}

// Creates the widgets and their layouts, with no order data. The outer grid has three rows: the
// title, the scroll area with the form proper, and the tip with the submit buttons, which
// therefore stay in view while the form scrolls. The constructor later replaces the window size
// set here.
void newOrderForm::buildForm()
{
    resize(1408, 792);
    setWindowTitle(QStringLiteral("Form"));
    auto *grid = new QGridLayout(this);

    labelName = new QLabel(QStringLiteral("新增生产订单"), this);
    labelName->setObjectName(QStringLiteral("labelName"));
    grid->addWidget(labelName, 0, 0);

    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setWidgetResizable(true);
    auto *contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // The scroll area takes ownership of contents, which was created without a parent.
    scrollArea->setWidget(contents);
    grid->addWidget(scrollArea, 1, 0);
    auto *contentsLayout = new QVBoxLayout(contents);

    // Basic data beside the picture.
    auto *topRow = new QHBoxLayout;
    groupBox_basic = new QGroupBox(QStringLiteral("订单基本信息"), contents);
    groupBox_basic->setObjectName(QStringLiteral("groupBox_basic"));
    auto *basic = new QVBoxLayout(groupBox_basic);

    auto *labelStyle = fieldLabel(QStringLiteral("label_style"),
        QStringLiteral("订单款号:<span style=\"color:#ff0000;\">*</span>"), groupBox_basic);
    // Rich text is needed for the red asterisk that marks the style number as required; the markup
    // would otherwise risk being shown as text.
    labelStyle->setTextFormat(Qt::RichText);
    lineEdit_style = lineEdit(QStringLiteral("lineEdit_style"), groupBox_basic);
    line_orderid = lineEdit(QStringLiteral("line_orderid"), groupBox_basic);
    auto *line1 = new QHBoxLayout;
    line1->addLayout(pair(labelStyle, lineEdit_style), 1);
    line1->addLayout(
        pair(fieldLabel(QStringLiteral("label_orderid"), QStringLiteral("订单编号:"), groupBox_basic), line_orderid),
        1);
    basic->addLayout(line1);

    lineEdit_customer = lineEdit(QStringLiteral("lineEdit_customer"), groupBox_basic);
    lineEdit_customerStyle = lineEdit(QStringLiteral("lineEdit_customerStyle"), groupBox_basic);
    auto *line2 = new QHBoxLayout;
    line2->addLayout(pair(fieldLabel(QStringLiteral("label_customer"), QStringLiteral("客户名称:"), groupBox_basic),
                         lineEdit_customer),
        1);
    line2->addLayout(
        pair(fieldLabel(QStringLiteral("label_customerStyle"), QStringLiteral("客户款式:"), groupBox_basic),
            lineEdit_customerStyle),
        1);
    basic->addLayout(line2);

    lineEdit_classid = lineEdit(QStringLiteral("lineEdit_classid"), groupBox_basic);
    dateEdit_deadline = new QDateEdit(groupBox_basic);
    dateEdit_deadline->setObjectName(QStringLiteral("dateEdit_deadline"));
    horizontalLayout_10 = new QHBoxLayout;
    horizontalLayout_10->setObjectName(QStringLiteral("horizontalLayout_10"));
    horizontalLayout_10_left = new QHBoxLayout;
    horizontalLayout_10_left->setObjectName(QStringLiteral("horizontalLayout_10_left"));
    horizontalLayout_10_left->addWidget(
        fieldLabel(QStringLiteral("label_ordercontent_2"), QStringLiteral("款式分类:"), groupBox_basic));
    horizontalLayout_10_left->addWidget(lineEdit_classid, 1);
    horizontalLayout_10_right = new QHBoxLayout;
    horizontalLayout_10_right->setObjectName(QStringLiteral("horizontalLayout_10_right"));
    horizontalLayout_10_right->addWidget(
        fieldLabel(QStringLiteral("label_ordernum_2"), QStringLiteral("预计货期:"), groupBox_basic));
    // setupDeadlineEdit later looks the edit up in this very layout and puts a wrapper in its
    // place, so the edit must be a direct item of it.
    horizontalLayout_10_right->addWidget(dateEdit_deadline, 1);
    horizontalLayout_10->addLayout(horizontalLayout_10_left, 1);
    horizontalLayout_10->addLayout(horizontalLayout_10_right, 1);
    basic->addLayout(horizontalLayout_10);

    lineEdit_ordercontent = lineEdit(QStringLiteral("lineEdit_ordercontent"), groupBox_basic);
    pushButton_setDetail = button(QStringLiteral("pushButton_setDetail"), QStringLiteral("设置比例"), groupBox_basic);
    pushButton_setDetail->setMaximumWidth(90);
    lineEdit_ordernum = lineEdit(QStringLiteral("lineEdit_ordernum"), groupBox_basic);
    auto *ratio = new QHBoxLayout;
    ratio->addWidget(fieldLabel(QStringLiteral("label_ordercontent"), QStringLiteral("码数比例:"), groupBox_basic));
    ratio->addWidget(lineEdit_ordercontent, 1);
    ratio->addWidget(pushButton_setDetail);
    auto *line4 = new QHBoxLayout;
    line4->addLayout(ratio, 1);
    line4->addLayout(pair(fieldLabel(QStringLiteral("label_ordernum"), QStringLiteral("需裁数量:"), groupBox_basic),
                         lineEdit_ordernum),
        1);
    basic->addLayout(line4);

    textEdit_orderdesc = new QTextEdit(groupBox_basic);
    textEdit_orderdesc->setObjectName(QStringLiteral("textEdit_orderdesc"));
    // Pasted formatting is dropped, so the remark stays plain text.
    textEdit_orderdesc->setAcceptRichText(false);
    auto *line5 = new QHBoxLayout;
    auto *labelDesc = fieldLabel(QStringLiteral("label_orderdesc"), QStringLiteral("订单备注:"), groupBox_basic);
    labelDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line5->addWidget(labelDesc);
    line5->addWidget(textEdit_orderdesc, 1);
    basic->addLayout(line5, 1);

    groupBox_pic = new QGroupBox(QStringLiteral("订单款式图片"), contents);
    groupBox_pic->setObjectName(QStringLiteral("groupBox_pic"));
    auto *picLayout = new QVBoxLayout(groupBox_pic);
    label_pic = new QLabel(groupBox_pic);
    label_pic->setObjectName(QStringLiteral("label_pic"));
    label_pic->setMinimumSize(kPictureWidth, kPictureHeight);
    label_pic->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    pushButton_cancelPic = button(QStringLiteral("pushButton_cancelPic"), QStringLiteral("取消"), groupBox_pic);
    pushButton_addPic = button(QStringLiteral("pushButton_addPic"), QStringLiteral(" 更新"), groupBox_pic);
    auto *picButtons = new QHBoxLayout;
    picButtons->addWidget(pushButton_cancelPic);
    picButtons->addWidget(pushButton_addPic);
    picLayout->addWidget(label_pic, 1);
    picLayout->addLayout(picButtons);

    topRow->addWidget(groupBox_basic, 1);
    topRow->addWidget(groupBox_pic);

    // The three process categories.
    groupBox_3 = new QGroupBox(QStringLiteral("订单工序分类和添加"), contents);
    groupBox_3->setObjectName(QStringLiteral("groupBox_3"));
    auto *categories = new QHBoxLayout(groupBox_3);
    const QString tableTip = QStringLiteral("<html><head/><body><p>双击编辑当前子工艺</p></body></html>");
    const QString rmTip = QStringLiteral("<html><head/><body><p>选中一行，点击删除，即可删除该工艺</p></body></html>");
    const QString addTip = QStringLiteral("<html><head/><body><p>新增加子工艺</p></body></html>");
    // Builds one category column and stores the widgets in the members passed by reference. The
    // object names come from the key: "bcpgy" gives tableWidget_bcpgy, pushButton_bcpgy_rm and
    // pushButton_bcpgy_add. Changing a key therefore breaks any slot connected by those names. The
    // label stays empty until setCategoryLabel fills it.
    auto category = [&](const QString &key, QLabel *&label, QTableWidget *&table, QPushButton *&rm, QPushButton *&add) {
        auto *column = new QVBoxLayout;
        label = new QLabel(groupBox_3);
        label->setObjectName(QStringLiteral("label_") + key);
        table = new QTableWidget(groupBox_3);
        table->setObjectName(QStringLiteral("tableWidget_") + key);
        table->setToolTip(tableTip);
        rm = button(QStringLiteral("pushButton_%1_rm").arg(key), QStringLiteral("删除"), groupBox_3, rmTip);
        add = button(QStringLiteral("pushButton_%1_add").arg(key), QStringLiteral("增加"), groupBox_3, addTip);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(rm);
        buttons->addWidget(add);
        column->addWidget(label, 0);
        column->addWidget(table, 1);
        column->addLayout(buttons, 0);
        categories->addLayout(column, 1);
    };
    category(QStringLiteral("bcpgy"), label_bcpgy, tableWidget_bcpgy, pushButton_bcpgy_rm, pushButton_bcpgy_add);
    category(QStringLiteral("cpgf"), label_cpgf, tableWidget_cpgf, pushButton_cpgf_rm, pushButton_cpgf_add);
    category(QStringLiteral("cpgy"), label_cpgy, tableWidget_cpgy, pushButton_cpgy_rm, pushButton_cpgy_add);

    // Stretches of 1 and 3 give the process tables about three quarters of the spare height.
    contentsLayout->addLayout(topRow, 1);
    contentsLayout->addWidget(groupBox_3, 3);

    // The bottom row.
    auto *bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("horizontalLayout_6"));
    label_tip = new QLabel(this);
    label_tip->setObjectName(QStringLiteral("label_tip"));
    label_tip->setWordWrap(true);
    label_tip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_msg = new QLabel(this);
    label_msg->setObjectName(QStringLiteral("label_msg"));
    label_msg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pushButton_cancle = button(QStringLiteral("pushButton_cancle"), QStringLiteral("取消"), this);
    pushButton_comfirm = button(QStringLiteral("pushButton_comfirm"), QStringLiteral("确认提交"), this);
    bottom->addWidget(label_tip, 1);
    bottom->addWidget(label_msg);
    bottom->addWidget(pushButton_cancle);
    bottom->addWidget(pushButton_comfirm);
    grid->addLayout(bottom, 2, 0);
}

// Prepares an empty table in which whole rows are selected and cells can't be edited in place.
// Calling it on a filled table would drop its rows, so it has to run before an order's processes
// are put in; the constructor does so ahead of the delayed load.
void newOrderForm::setupProcessTable(QTableWidget *table)
{
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setHighlightSections(false);
    QFont headerFont = table->horizontalHeader()->font();
    headerFont.setBold(true);
    table->horizontalHeader()->setFont(headerFont);
    table->setRowCount(0);
    // The columns must exist before the labels are set, because labels beyond the column count are
    // ignored.
    table->setColumnCount(kProcessColumns);
    table->setHorizontalHeaderLabels({ QStringLiteral("工序名称"), QStringLiteral("计量方式"),
        QStringLiteral("单价/时薪"), QStringLiteral("是否分扎"), QStringLiteral("防错限制"), QStringLiteral("自动上数"),
        QStringLiteral("扎号显示"), QStringLiteral("多价格") });
    // Hides columns 4 to 10, leaving name, unit, price and bundle flag in view. Code that reads or
    // writes the hidden ones must keep to the same column indexes.
    for (int c = 4; c < kProcessColumns; ++c)
        table->setColumnHidden(c, true);
    table->verticalHeader()->setVisible(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setDefaultSectionSize(30);
    table->setWordWrap(true);
    table->setAlternatingRowColors(true);
    table->setMinimumHeight(155);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: #ed7b2f; color: #FFFFFF; font-weight: bold; }"));
}

// Shows the category name with the permission a worker needs. The name replaces both %1 places
// from a single arg call. It goes into rich text unescaped, so it has to be free of markup
// characters, as the three fixed names are.
void newOrderForm::setCategoryLabel(QLabel *label, const QString &name)
{
    label->setToolTip(QStringLiteral("员工需开通「%1」权限才可查看登记").arg(name));
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<html><body style='text-align:center; margin:0; padding:0;'><b "
                                  "style='font-size:13px;'>%1</b> <span style='color:#888888; font-size:10px; "
                                  "font-weight:normal;'>(员工需开通「%1」权限)</span></body></html>")
                       .arg(name));
    label->setWordWrap(false);
    label->setFixedHeight(22);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->setAlignment(Qt::AlignCenter);
}

// Returns the form to a blank order, both the visible fields and the state behind them. The old
// number is passed to nextOrderNumber so that an order started within the same second still gets a
// different one.
void newOrderForm::resetForNew()
{
    line_orderid->setText(nextOrderNumber(line_orderid->text()));
    for (QLineEdit *e : { lineEdit_customer, lineEdit_style, lineEdit_ordernum, lineEdit_ordercontent })
        e->clear();
    textEdit_orderdesc->clear();
    lineEdit_customerStyle->clear();
    lineEdit_classid->clear();
    dateEdit_deadline->setDate(noDeadlineDate);
    QDateEdit *deadline = dateEdit_deadline;
    // Posted rather than called, so it runs after the date edit has refreshed its own text. It is
    // needed even when the date was already noDeadlineDate, because dateChanged isn't emitted
    // then. The edit is the timer's context, so the call is dropped if the edit is destroyed
    // first.
    QTimer::singleShot(0, deadline, [deadline] { blankDeadlineText(deadline); });
    tableWidget_cpgf->setRowCount(0);
    tableWidget_cpgy->setRowCount(0);
    tableWidget_bcpgy->setRowCount(0);
    showNoPicture();
    // The stored picture address and any picture still waiting go together with the shown one;
    // left behind, they would belong to the previous order.
    m_logoUrl.clear();
    m_pendingPicturePath.clear();
    m_hasPendingPicture = false;
    // Cleared along with the ratio text, because the size dialog opens with this table and would
    // otherwise show the previous order's sizes.
    m_orderTableData = QJsonArray();
}

// Fills the picture box without distortion: scales until both sides cover 200 x 240, then cuts the
// excess equally from both edges. A 400 x 300 picture becomes 320 x 240, and the copy starts at x
// = (320 - 200) / 2 = 60, y = 0. A null pixmap comes back null.
QPixmap newOrderForm::fitPicture(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return pixmap;
    QPixmap scaled
        = pixmap.scaled(kPictureWidth, kPictureHeight, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (scaled.width() > kPictureWidth || scaled.height() > kPictureHeight) {
        scaled = scaled.copy((scaled.width() - kPictureWidth) / 2, (scaled.height() - kPictureHeight) / 2,
            kPictureWidth, kPictureHeight);
    }
    return scaled;
}

// Keeps the uncropped picture in m_picture while the label gets the cropped copy. m_noPicture is
// left as it is; changing it is the caller's part.
void newOrderForm::setPicture(const QPixmap &pixmap)
{
    m_picture = pixmap;
    label_pic->setAlignment(Qt::AlignCenter);
    label_pic->setPixmap(fitPicture(pixmap));
    label_pic->setCursor(Qt::PointingHandCursor);
}

// Shows the placeholder and records that there is no real picture: m_picture becomes null, so the
// placeholder is never held as the order's own. The picture address and a waiting picture are not
// touched here; resetForNew clears those itself.
void newOrderForm::showNoPicture()
{
    m_noPicture = true;
    m_picture = QPixmap();
    label_pic->setAlignment(Qt::AlignCenter);
    label_pic->setPixmap(fitPicture(QPixmap(kNoPicture)));
    label_pic->unsetCursor();
}

// Turns a plain date edit into one that can be empty, picks from a calendar and has a clear
// button. Call it once per edit, after the edit has been added to the layout, since it moves the
// edit into a new wrapper.
void newOrderForm::setupDeadlineEdit(QDateEdit *edit, QHBoxLayout *layout)
{
    if (!edit || !layout)
        return;
    // The 30px right padding keeps the date clear of the button laid over that end, which takes
    // 22px plus the wrapper's 4px margin. The native drop-down arrow is shrunk to nothing to free
    // the same spot.
    edit->setStyleSheet(
        QStringLiteral("QDateEdit { border: 1px solid #aab2bd; border-radius: 4px; padding: 4px 30px 4px 8px; "
                       "selection-background-color: #28b7a1; }"
                       "QDateEdit:focus { border: 1px solid #28b7a1; }"
                       "QDateEdit:disabled { color: #aaa; }"
                       "QDateEdit::drop-down { width: 0px; height: 0px; border: none; }"
                       "QDateEdit::down-arrow { width: 0px; height: 0px; }"));
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    CalendarStyle::apply(edit);
    // The minimum has to be noDeadlineDate itself: Qt shows the special value text only at the
    // minimum, and that is how "no deadline" appears blank.
    edit->setMinimumDate(noDeadlineDate);
    edit->setMaximumDate(QDate(2100, 12, 31));
    // A single space, because an empty special value text switches the feature off and the minimum
    // date would be shown.
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // calendarWidget() gives null while the edit has no calendar popup, hence the check.
    if (QCalendarWidget *calendar = edit->calendarWidget()) {
        auto hide = [calendar](const QDate &) {
            calendar->hide();
            // Closes the window around the calendar only if it really is a popup, never the form.
            // The comparison needs the full Qt::Popup value, which includes the Qt::Window bit:
            // popup is 9 and a plain window 1, so 1 & 9 is nonzero although the window is no
            // popup.
            if (QWidget *popup = calendar->window();
                popup && popup != calendar && popup->isWindow() && (popup->windowFlags() & Qt::Popup) == Qt::Popup)
                popup->hide();
        };
        QObject::connect(calendar, &QCalendarWidget::clicked, edit, hide);
        QObject::connect(calendar, &QCalendarWidget::activated, edit, hide);
    }
    edit->setDate(noDeadlineDate);
    QTimer::singleShot(0, edit, [edit] { blankDeadlineText(edit); });

    auto *helper = new DeadlineDateEditHelper(edit);
    edit->installEventFilter(helper);
    // The inner line edit takes no typing and lets mouse events fall through to the date edit,
    // where the helper's event filter sees them.
    if (QLineEdit *line = edit->findChild<QLineEdit *>()) {
        line->setReadOnly(true);
        line->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }

    // The edit moves into a wrapper that lays the clear button over its
    // right end.
    const int index = layout->indexOf(edit);
    auto *wrapper = new QWidget;
    wrapper->setObjectName(QStringLiteral("deadlineWrapper"));
    auto *wrapLayout = new QGridLayout(wrapper);
    wrapLayout->setContentsMargins(0, 0, 4, 0);
    wrapLayout->setSpacing(0);
    layout->removeWidget(edit);
    wrapLayout->addWidget(edit, 0, 0);
    auto *clear = new QToolButton(wrapper);
    clear->setObjectName(QStringLiteral("deadlineClearButton"));
    clear->setText(QStringLiteral("×"));
    clear->setFixedSize(22, 22);
    clear->setToolTip(QStringLiteral("清空货期"));
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setCursor(Qt::ArrowCursor);
    clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: #999; "
                                        "font-size: 14px; padding: 0; }"
                                        "QToolButton:hover { color: #666; background: rgba(0, 0, 0, 0.08); "
                                        "border-radius: 11px; }"));
    // Shares cell 0,0 with the edit. The button lies on top because it was created after the edit
    // had moved into the wrapper, and later siblings are stacked higher.
    wrapLayout->addWidget(clear, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->insertWidget(index < 0 ? layout->count() : index, wrapper, 1);

    // Keeps the button in step with the date however it changes, by calendar or by code: visible
    // for a real deadline, hidden for noDeadlineDate.
    QObject::connect(edit, &QDateEdit::dateChanged, clear, [edit, clear](const QDate &date) {
        if (date == noDeadlineDate)
            QTimer::singleShot(0, edit, [edit] { blankDeadlineText(edit); });
        clear->setVisible(date != noDeadlineDate);
    });
    QObject::connect(clear, &QToolButton::clicked, edit, [edit, clear] {
        edit->setDate(noDeadlineDate);
        QTimer::singleShot(0, edit, [edit] { blankDeadlineText(edit); });
        clear->hide();
    });
    // The first setDate above came before the connection, so the handler has not run yet and the
    // button is hidden by hand.
    clear->hide();
}

QString newOrderForm::deadlineText(QDateEdit *edit)
{
    if (!edit || edit->date() == noDeadlineDate)
        return QString();
    return edit->date().toString(QStringLiteral("yyyy-MM-dd"));
}

// The reverse of deadlineText. Text that doesn't parse, or a date outside the edit's range, counts
// as no deadline rather than leaving the previous order's date in place. The range is the one
// setupDeadlineEdit sets, so that has to run first.
void newOrderForm::setDeadlineFromText(QDateEdit *edit, const QString &text)
{
    if (!edit)
        return;
    const QDate date = parseDeadlineText(text);
    if (date.isValid() && date >= edit->minimumDate() && date <= edit->maximumDate()) {
        edit->setDate(date);
        return;
    }
    edit->setDate(noDeadlineDate);
    QTimer::singleShot(0, edit, [edit] { blankDeadlineText(edit); });
}

// Fixes the date edit's height to the line edit's plus 2 pixels, by making minimum and maximum
// equal: a line of 28 gives 30. Both are polished first so that style sheet padding is counted,
// and the size hint stands in when the line has no height yet.
void newOrderForm::alignDeadlineHeight(QDateEdit *edit, QLineEdit *line)
{
    if (!edit || !line)
        return;
    edit->ensurePolished();
    line->ensurePolished();
    int h = line->height();
    if (h <= 0)
        h = line->sizeHint().height();
    if (h <= 0)
        return;
    edit->setMinimumHeight(h + 2);
    edit->setMaximumHeight(h + 2);
    QWidget *parent = edit->parentWidget();
    // A grid layout on the parent marks the wrapper made by setupDeadlineEdit. An edit still
    // sitting directly in the group box has a parent with a vertical layout, and the box must not
    // be squeezed to one line's height.
    if (parent && qobject_cast<QGridLayout *>(parent->layout())) {
        parent->setMinimumHeight(h + 2);
        parent->setMaximumHeight(h + 2);
        parent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void newOrderForm::on_pushButton_cancle_clicked()
{
    // The sidebar page stays; a window for one order closes unsent.
    if (m_editMode == QLatin1String("edit") || m_editMode == QLatin1String("add")) {
        // close() just hides the window, so deleteLater is what frees it, and it does so after
        // this slot has returned.
        close();
        deleteLater();
    }
}

// Takes the size table, the ratio text and the total from the dialog together, so the three agree.
// The total overwrites a quantity typed by hand. Cancelling the dialog leaves all of them as they
// were.
void newOrderForm::on_pushButton_setDetail_clicked()
{
    orderDetailDialog dialog(m_orderTableData, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_orderTableData = dialog.m_detailTable;
    lineEdit_ordercontent->setText(dialog.m_ratioText);
    lineEdit_ordernum->setText(QString::number(dialog.m_totalNum));
}

bool newOrderForm::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click on the picture opens its enlarged preview.
    if (watched == label_pic && event->type() == QEvent::MouseButtonDblClick) {
        showPicturePreview();
        // Returning true ends the event here; anything else goes on to the base class and is
        // handled as usual.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Shows the three-step guide pointing at the style field, the middle process table and the submit
// button. It does nothing while a guide is already open or a target widget is missing.
void newOrderForm::showStepGuide()
{
    if (m_stepGuide || !lineEdit_style || !tableWidget_cpgf || !pushButton_comfirm)
        return;
    const QVector<StepGuideWidget::Step> steps {
        { QStringLiteral("第一步 · 填写款式名称"),
            QStringLiteral("订单款号为唯一必填项，其余信息（客户、码数比例、需裁数量等）可根据实际需要选填。"),
            lineEdit_style, true },
        { QStringLiteral("第二步 · 填写车缝工坊工序"),
            QStringLiteral("建议将所有工序都放在「车缝工坊」，员工只需开通「车缝工坊」权限即可查看登记。若工序放在"
                           "「半成品工艺」或「成品工艺」，需为员工开通对应分类权限。"),
            tableWidget_cpgf, false },
        { QStringLiteral("第三步 · 完成提交"),
            QStringLiteral("填写完成后点击「确认提交」。提交成功后可直接点击「录入裁床」；也可前往「我的订单」，"
                           "选中订单后右键选择「裁床管理」录入裁床数据。"),
            pushButton_comfirm, false },
    };
    m_stepGuide = StepGuideWidget::showGuide(this, QStringLiteral("newOrderForm/stepGuide"), steps, this);
    // showGuide may give no guide, so the pointer is checked. Once a guide is destroyed the member
    // is reset, which keeps the check at the top from reading a dangling pointer and lets a later
    // call show it again.
    if (m_stepGuide)
        connect(m_stepGuide, &QObject::destroyed, this, [this] { m_stepGuide = nullptr; });
}
