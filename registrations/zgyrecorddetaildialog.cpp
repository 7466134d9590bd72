/*
 * Builds a read-only form for one registration, asks the service for the record by its id and
 * spreads the reply over the form. Each value edit gets the object name "lineEdit_" plus a reply
 * key, and the filling code finds it again by that name, so the key string is the link between
 * layout and data. A timer started in the constructor calls loadData, which sends the request and
 * hands the reply body to updateShow. A usable reply fills the edits; any other is reported and
 * closes the dialog.
 */
#include "zgyrecorddetaildialog.h"

#include "records/zgycorrection.h"

#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kGroupStyle = QStringLiteral(
    "QGroupBox { font-weight: bold; border: 2px solid #e0e0e0; border-radius: 5px; margin-top: 10px; padding-top: "
    "10px; }\nQGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 5px; }");
const QString kValueStyle
    = QStringLiteral("padding: 5px; border: 1px solid #ddd; border-radius: 3px; background-color: #f9f9f9;");
const QString kCaptionStyle = QStringLiteral("font-weight: normal; color: #666;");
} // namespace

ZgyRecordDetailDialog::ZgyRecordDetailDialog(const QString &id, QWidget *parent)
    : QDialog(parent)
    , m_id(id)
{
    setWindowTitle(QStringLiteral("登记明细"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(1300, 730);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(20, 12, 20, 12);
    auto *title = new QLabel(QStringLiteral("登记明细"), this);
    title->setObjectName(QStringLiteral("label_title"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #333; padding: 4px;"));
    layout->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("首次登记信息，无法以任何理由修改，如有错误可删除重新登记"), this);
    subtitle->setObjectName(QStringLiteral("label_subtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("color: #888; padding: 5px; font-size: 12px;"));
    layout->addWidget(subtitle);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Has to exist before the first addGroup call, which makes each group box a child of it.
    m_content = new QWidget(scroll);
    // Two columns of groups: the registration as first made on the left,
    // its correction, pay and remark on the right, so that a laptop screen
    // shows all of it without scrolling.
    auto *columns = new QHBoxLayout(m_content);
    columns->setSpacing(15);
    auto *contentLayout = new QVBoxLayout;
    contentLayout->setSpacing(15);
    columns->addLayout(contentLayout, 1);
    scroll->setWidget(m_content);
    layout->addWidget(scroll, 1);

    // Each addGroup call points grid at the layout of the box it has just made, so the addValue
    // calls that follow land in that box. Moving an addValue line past the next addGroup moves the
    // value to another group.
    QGridLayout *grid = nullptr;
    contentLayout->addWidget(addGroup("groupBox_order", QStringLiteral("订单信息"), &grid));
    addValue(grid, 0, 0, "style", QStringLiteral("款式名称："));
    addValue(grid, 0, 1, "batch", QStringLiteral("床号批次："));
    addValue(grid, 1, 0, "orderid", QStringLiteral("订单编号："));
    contentLayout->addWidget(addGroup("groupBox_process", QStringLiteral("工艺信息"), &grid));
    addValue(grid, 0, 0, "measure", QStringLiteral("计量方式："));
    addValue(grid, 0, 1, "gyname", QStringLiteral("工艺分类："));
    addValue(grid, 1, 0, "zgyname", QStringLiteral("工序名称："));
    addValue(grid, 1, 1, "bundle", QStringLiteral("扎号："));
    addValue(grid, 2, 0, "size", QStringLiteral("尺码："));
    addValue(grid, 2, 1, "colour", QStringLiteral("颜色："));
    contentLayout->addWidget(addGroup("groupBox_first", QStringLiteral("首次登记"), &grid));
    addValue(grid, 0, 0, "work", QStringLiteral("登记员工："));
    addValue(grid, 0, 1, "pushname", QStringLiteral("推送人员："));
    addValue(grid, 1, 0, "date", QStringLiteral("登记日期："));
    addValue(grid, 2, 0, "oldprice", QStringLiteral("单价："));
    addValue(grid, 2, 1, "oldwage", QStringLiteral("时薪："));
    addValue(grid, 3, 0, "oldduration", QStringLiteral("时长："));
    addValue(grid, 3, 1, "oldnum", QStringLiteral("数量："));
    contentLayout->addStretch();
    // The same pointer now stands for the right column; the stretch added just before keeps the
    // left groups at the top.
    contentLayout = new QVBoxLayout;
    contentLayout->setSpacing(15);
    columns->addLayout(contentLayout, 1);
    // Kept as a member because updateShow hides the whole group for a registration that was not
    // corrected.
    m_update = addGroup("groupBox_update", QStringLiteral("登记更新"), &grid);
    contentLayout->addWidget(m_update);
    addValue(grid, 0, 0, "price", QStringLiteral("单价："));
    addValue(grid, 0, 1, "wage", QStringLiteral("时薪："));
    addValue(grid, 1, 0, "duration", QStringLiteral("时长："));
    addValue(grid, 1, 1, "num", QStringLiteral("数量："));
    addValue(grid, 2, 0, "updatename", QStringLiteral("更新人员："));
    addValue(grid, 2, 1, "updatedate", QStringLiteral("更新日期："));
    QLineEdit *reason = addValue(grid, 3, 0, "updatereason", QStringLiteral("更新原因："));
    // addValue has already put this edit in cell 1 of row 3. Adding it again moves it, now
    // spanning cells 1 to 3, so that the reason gets the width of the whole row.
    grid->addWidget(reason, 3, 1, 1, 3);
    contentLayout->addWidget(addGroup("groupBox_wage", QStringLiteral("预计工资"), &grid));
    addValue(grid, 0, 0, "sumup", QStringLiteral("总价："));
    addValue(grid, 0, 1, "status", QStringLiteral("结算状态："));
    QGroupBox *descBox = addGroup("groupBox_desc", QStringLiteral("登记备注"), &grid);
    m_desc = new QTextEdit(descBox);
    m_desc->setObjectName(QStringLiteral("textEdit_desc"));
    m_desc->setReadOnly(true);
    m_desc->setMaximumHeight(80);
    m_desc->setStyleSheet(kValueStyle);
    grid->addWidget(m_desc, 0, 0);
    contentLayout->addWidget(descBox);
    contentLayout->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(QStringLiteral("确定返回"), this);
    close->setObjectName(QStringLiteral("pushButton_close"));
    close->setMinimumSize(120, 40);
    // Nothing can be changed here, so closing always ends as rejected and the opener needs no
    // result.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    close->setObjectName(QStringLiteral("BlackButton"));
    buttons->addWidget(close);
    buttons->addStretch();
    layout->addLayout(buttons);

    m_indicator = new QProcessIndicator(this);
    m_indicator->setProperty("m_type", 2);
    m_indicator->resize(64, 32);
    // The load starts from the event loop, after the constructor has returned. With this as the
    // context object, the timer does nothing if the dialog is destroyed first.
    QTimer::singleShot(100, this, &ZgyRecordDetailDialog::loadData);
}

ZgyRecordDetailDialog::~ZgyRecordDetailDialog()
{
    // The reply callback holds this, so the loads are dropped before the dialog goes. The
    // indicator is a child widget, deleted only by the base class destructor, and can still be
    // used here.
    m_loads.dropAll();
    if (m_indicator)
        m_indicator->stopAnimation();
}

// Returns the box without placing it: the caller adds it to a column. The new grid is handed back
// through the last argument, which must not be null.
QGroupBox *ZgyRecordDetailDialog::addGroup(const char *name, const QString &title, QGridLayout **grid)
{
    auto *box = new QGroupBox(title, m_content);
    box->setObjectName(QLatin1String(name));
    box->setStyleSheet(kGroupStyle);
    *grid = new QGridLayout(box);
    (*grid)->setHorizontalSpacing(20);
    (*grid)->setVerticalSpacing(12);
    return box;
}

QLineEdit *ZgyRecordDetailDialog::addValue(
    QGridLayout *grid, int row, int column, const char *key, const QString &caption)
{
    // The grid must already be installed on a group box, as addGroup does it; that box becomes the
    // parent of caption and edit.
    QWidget *box = grid->parentWidget();
    auto *label = new QLabel(caption, box);
    label->setObjectName(QStringLiteral("label_") + QLatin1String(key));
    label->setStyleSheet(kCaptionStyle);
    auto *edit = new QLineEdit(box);
    edit->setObjectName(QStringLiteral("lineEdit_") + QLatin1String(key));
    edit->setReadOnly(true);
    edit->setStyleSheet(kValueStyle);
    // A logical column takes two grid cells, caption then edit: column 0 uses cells 0 and 1,
    // column 1 uses cells 2 and 3.
    grid->addWidget(label, row, column * 2);
    grid->addWidget(edit, row, column * 2 + 1);
    return edit;
}

void ZgyRecordDetailDialog::loadData()
{
    Service::Call call;
    call.path = QStringLiteral("/admin/findzgybyid");
    call.body = QJsonObject { { QStringLiteral("_id"), m_id } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_loads;
    call.logName = QStringLiteral("findzgybyid");
    call.onBody = [this](const QByteArray &body) { updateShow(body); };
    Service::send(call);
}

// All checks come before the first edit is written, so a bad reply never leaves the form half
// filled.
void ZgyRecordDetailDialog::updateShow(const QByteArray &body)
{
    QJsonObject reply;
    const bool parsed = Service::parseReply(body, &reply, QStringLiteral("findzgybyid"));
    const QJsonValue dataValue = reply.value(QStringLiteral("data"));
    // A record without its id as text is not the registration asked for.
    if (!parsed || reply.value(QStringLiteral("status")).toInt() != 1 || !dataValue.isObject()
        || !dataValue.toObject().value(QStringLiteral("_id")).isString()) {
        // A reply that can't be parsed, or one with status 1 but no usable record, gets the
        // bad-reply text; any other status gets the service's own refusal. A missing status, or
        // one sent as text, reads as 0 and so counts as a refusal.
        const QString message = !parsed || (reply.value(QStringLiteral("status")).toInt() == 1)
            ? Service::badReplyText()
            : Service::refusalText(reply);
        MessageBoxStyle::information(this, QStringLiteral("服务错误"), message);
        // Without a record there is nothing to show, so the dialog closes itself, from the event
        // loop and not from inside the reply callback.
        QTimer::singleShot(100, this, &QDialog::reject);
        return;
    }
    const QJsonObject data = dataValue.toObject();
    // Copies one reply value into the edit of the same key. A key without an edit is skipped
    // silently, so a new value needs both an addValue call and an entry in a list below.
    auto put = [this, &data](const char *key) {
        if (auto *edit = findChild<QLineEdit *>(QStringLiteral("lineEdit_") + QLatin1String(key))) {
            edit->setText(zgyValueText(data.value(QLatin1String(key))));
            // setText leaves the cursor at the end; going back to 0 shows the beginning of a long
            // text.
            edit->setCursorPosition(0);
        }
    };
    for (const char *key : { "style", "batch", "orderid", "measure", "gyname", "zgyname", "bundle", "size", "colour",
             "work", "pushname", "date", "oldprice", "oldwage", "oldduration", "oldnum" })
        put(key);
    // The update date alone decides whether there was a correction. With an empty one the group is
    // hidden and its edits are left as they were, so they must not be read elsewhere without the
    // same test.
    const bool corrected = !zgyValueText(data.value(QStringLiteral("updatedate"))).isEmpty();
    m_update->setVisible(corrected);
    if (corrected) {
        for (const char *key : { "price", "wage", "duration", "num", "updatename", "updatedate", "updatereason" })
            put(key);
    }
    put("sumup");
    // The status is shown as one of two words instead of its raw value, so it doesn't go through
    // put. The lookup is used without a null check and relies on the constructor's addValue call
    // with the key "status".
    findChild<QLineEdit *>(QStringLiteral("lineEdit_status"))
        ->setText(zgyStatusSettled(data.value(QStringLiteral("status"))) ? QStringLiteral("已结算")
                                                                         : QStringLiteral("未结算"));
    // Set as plain text, so that markup in a remark appears as it was typed.
    m_desc->setPlainText(zgyValueText(data.value(QStringLiteral("desc"))));
}
