/*
 * Shows how far each process has got for one bundle, in a table that is rebuilt whole from every
 * good reply. The constructor builds the widgets and schedules the first loadData; the reply goes
 * to updateShow, which checks it before it touches the table. A refresh click and the return from
 * a registrations list load again through the same request series. The first cell of a row carries
 * the name and type that the double click needs, so filling the table and opening a list must
 * agree on those roles.
 */
#include "bundleprogressdialog.h"

#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "common/windowopener.h"
#include "records/jsonvalue.h"
#include "records/zgyrecord.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcBundleProgress, "tess.cutting.bundleprogress")

namespace {

const QString kServiceError = QStringLiteral("服务错误");
// Compared with the "bundletype" the service sends, so this is data and not a caption: rewording
// it would break the whole-order case in the double click.
const QString kWholeOrder = QStringLiteral("整单登记");
const QString kGroupStyle = QStringLiteral(
    "QGroupBox { font-weight: bold; border: 2px solid #e0e0e0; border-radius: 5px; margin-top: 10px; padding-top: "
    "10px; }\nQGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 5px; }");
constexpr int kRowHeight = 32;

// The order must match the header labels set in the constructor. ColumnCount stays last, because
// its value, 6, is the number of columns.
enum Column { ColName, ColDone, ColCut, ColState, ColWork, ColType, ColumnCount };

// Makes a centred cell that can be selected but not edited. The caller has to pass it to setItem,
// which makes the table its owner.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

// The string arguments are moved into the members, so the body below must use the m_ names; the
// parameters no longer hold the values. The permission is read once, and a change of user rights
// shows only in a newly opened dialog.
BundleProgressDialog::BundleProgressDialog(
    QString mainid, QString bundle, QString style, QString orderid, QWidget *parent)
    : QDialog(parent)
    , m_mainid(std::move(mainid))
    , m_bundle(std::move(bundle))
    , m_style(std::move(style))
    , m_orderid(std::move(orderid))
    , m_listsRegistrations(UserStore::current().hasPermission(QStringLiteral("业务跟单")))
{
    setObjectName(QStringLiteral("BundleProgressDialog"));
    const QString title = QStringLiteral("第 %1 扎 - 工序进度").arg(m_bundle);
    setWindowTitle(title);
    // This replaces the whole set of flags, so the window has a title and a close button but no
    // help, minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    resize(1334, 756);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("label_title"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #333; padding: 10px;"));
    layout->addWidget(titleLabel);

    auto *info = new QGroupBox(QStringLiteral("基本信息"), this);
    info->setObjectName(QStringLiteral("groupBox_info"));
    info->setStyleSheet(kGroupStyle);
    auto *grid = new QGridLayout(info);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(12);
    // Each logical column takes two grid columns, the caption at col * 2 and the field right after
    // it; span counts the grid columns of the field alone. The order number, at column 0 with span
    // 3, has its caption in grid column 0 and its field across 1 to 3, level with the two pairs
    // above it.
    auto addValue = [info, grid](
                        int row, int col, int span, const QString &caption, const char *name, const QString &value) {
        auto *label = new QLabel(caption, info);
        label->setStyleSheet(QStringLiteral("font-weight: normal; color: #666;"));
        // Setting the width in the first row is enough, since a grid column is as wide as its
        // widest cell and the caption below follows.
        if (row == 0)
            label->setMinimumWidth(90);
        auto *edit = new QLineEdit(value, info);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        // Shows a long value from its beginning instead of scrolled to its end.
        edit->setCursorPosition(0);
        edit->setStyleSheet(
            QStringLiteral("padding: 5px; border: 1px solid #ddd; border-radius: 3px; background-color: #f9f9f9;"));
        grid->addWidget(label, row, col * 2);
        grid->addWidget(edit, row, col * 2 + 1, 1, span);
    };
    addValue(0, 0, 1, QStringLiteral("扎号："), "lineEdit_bundle", m_bundle);
    addValue(0, 1, 1, QStringLiteral("款式："), "lineEdit_style", m_style);
    addValue(1, 0, 3, QStringLiteral("订单编号："), "lineEdit_orderid", m_orderid);
    layout->addWidget(info);

    auto *progress = new QGroupBox(QStringLiteral("工序列表"), this);
    progress->setObjectName(QStringLiteral("groupBox_progress"));
    progress->setStyleSheet(kGroupStyle);
    auto *progressLayout = new QVBoxLayout(progress);
    auto *tip = new QLabel(QStringLiteral("双击某个工序可查看该工序的所有登记明细列表"), progress);
    tip->setObjectName(QStringLiteral("label_tip"));
    tip->setStyleSheet(QStringLiteral("color: #888; padding: 5px; font-size: 12px;"));
    // The registrations carry prices and pay: the service lists them to
    // "业务跟单" only. Everyone else (the cutting room, who opens this from
    // the cutting form) is offered no list the service would refuse.
    tip->setVisible(m_listsRegistrations);
    progressLayout->addWidget(tip);
    m_table = new QTableWidget(progress);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setColumnCount(ColumnCount);
    m_table->setHorizontalHeaderLabels(
        { QStringLiteral("工序名称"), QStringLiteral("已登记数量"), QStringLiteral("总裁数量"),
            QStringLiteral("完成状态"), QStringLiteral("负责员工"), QStringLiteral("登记类型") });
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    // Sorting has to stay off while updateShow fills rows by index: with it on, setting a cell in
    // the sorted column could move the row, and its remaining cells would land in another one.
    m_table->setSortingEnabled(false);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->setWordWrap(false);
    progressLayout->addWidget(m_table);
    layout->addWidget(progress, 1);

    auto *buttons = new QHBoxLayout;
    auto *refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName(QStringLiteral("pushButton_refresh"));
    refresh->setMinimumSize(100, 40);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("pushButton_close"));
    close->setMinimumSize(120, 40);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // These connections use pointers and not object names, so giving the two buttons new names
    // below does not affect them.
    connect(refresh, &QPushButton::clicked, this, &BundleProgressDialog::on_pushButton_refresh_clicked);
    connect(m_table, &QTableWidget::doubleClicked, this, &BundleProgressDialog::on_tableWidget_doubleClicked);
    // The look comes from the application style sheet by object name.
    refresh->setObjectName(QStringLiteral("SmallBlackButton"));
    close->setObjectName(QStringLiteral("BlackButton"));

    m_indicator = new QProcessIndicator(this);
    m_indicator->setProperty("m_type", 2);
    m_indicator->resize(64, 32);
    // The first load starts from the event loop, after the constructor has returned and when the
    // table and indicator exist. Passing this as context cancels the call if the dialog is
    // destroyed within the 100 ms.
    QTimer::singleShot(100, this, &BundleProgressDialog::loadData);
}

// The reply callback holds a bare this and writes to the table, so pending loads are dropped
// before anything else. The indicator is a child widget, deleted only after this body has run, so
// it can still be stopped here.
BundleProgressDialog::~BundleProgressDialog()
{
    m_loads.dropAll();
    if (m_indicator)
        m_indicator->stopAnimation();
}

// Asks for the figures of this bundle and returns without changing the table. The old rows stay
// visible until updateShow has accepted a reply, so a failed refresh does not empty the window.
void BundleProgressDialog::loadData()
{
    Service::Call call;
    call.path = QStringLiteral("/admin/getbundlezgysumbyzgyname");
    call.body = QJsonObject { { QStringLiteral("mainid"), m_mainid }, { QStringLiteral("bundle"), m_bundle } };
    call.window = this;
    call.indicator = m_indicator;
    // A newer load (refresh, the return from a process list) replaces an
    // older one still on its way: the table shows the latest figures.
    call.series = &m_loads;
    call.logName = QStringLiteral("getbundlezgysumbyzgyname");
    call.onBody = [this](const QByteArray &body) { updateShow(body); };
    Service::send(call);
}

// Checks the reply in steps and returns with a message at the first failure, leaving the previous
// rows as they were. A body that cannot be parsed gets the bad-reply text; a parsed one whose
// status is not the number 1 gets the service's refusal text. A missing status, or "1" sent as a
// string, reads as 0 and so counts as a refusal.
void BundleProgressDialog::updateShow(const QByteArray &body)
{
    QJsonObject reply;
    const bool parsed = Service::parseReply(body, &reply, QStringLiteral("getbundlezgysumbyzgyname"));
    if (!parsed || reply.value(QStringLiteral("status")).toInt() != 1) {
        MessageBoxStyle::information(
            this, kServiceError, parsed ? Service::refusalText(reply) : Service::badReplyText());
        return;
    }
    const QJsonValue dataValue = reply.value(QStringLiteral("data"));
    // A missing or wrongly typed list is an error, but an empty array is a valid answer and simply
    // leaves the table without rows.
    if (!dataValue.isArray()) {
        MessageBoxStyle::information(this, kServiceError, Service::badReplyText());
        return;
    }
    const QJsonArray data = dataValue.toArray();

    QFont doneFont(QStringLiteral("Microsoft YaHei"));
    doneFont.setBold(true);
    const QColor doneColour(QStringLiteral("#28B8A1"));
    const QColor runningColour(QStringLiteral("#ed7b2f"));

    // Repainting is held back while the rows are rebuilt. It must be switched on again at the end,
    // so an early return added in between would leave the table frozen.
    m_table->setUpdatesEnabled(false);
    // Going through zero rows deletes the old cells and the selection, so nothing from the
    // previous reply can remain in a row.
    m_table->setRowCount(0);
    m_table->setRowCount(data.size());
    for (int r = 0; r < data.size(); ++r) {
        const QJsonObject p = data.at(r).toObject();
        const QString name = p.value(QStringLiteral("zgyname")).toString();
        const QString type = p.value(QStringLiteral("bundletype")).toString();
        QTableWidgetItem *nameCell = cell(name);
        // The double click reads the name and type from these roles and not from the visible text,
        // so the display can change without altering what is sent on.
        nameCell->setData(Qt::UserRole, name);
        nameCell->setData(kBundleTypeRole, type);
        m_table->setItem(r, ColName, nameCell);
        m_table->setItem(
            r, ColDone, cell(QString::number(JsonValue::strictWhole(p.value(QStringLiteral("totalNum"))))));
        m_table->setItem(r, ColCut, cell(QString::number(JsonValue::strictWhole(p.value(QStringLiteral("cutnum"))))));
        // Only a JSON true counts: the service decides what is complete.
        const bool completed = JsonValue::strictFlag(p.value(QStringLiteral("completed")));
        QTableWidgetItem *state = cell(completed ? QStringLiteral("已完成") : QStringLiteral("进行中"));
        state->setForeground(completed ? doneColour : runningColour);
        if (completed)
            state->setFont(doneFont);
        m_table->setItem(r, ColState, state);
        // Text that is missing, empty or not a JSON string becomes "--", so the column shows
        // plainly that nobody is named.
        const QString work = p.value(QStringLiteral("work")).toString();
        m_table->setItem(r, ColWork, cell(work.isEmpty() ? QStringLiteral("--") : work));
        m_table->setItem(r, ColType, cell(type));
    }
    m_table->setUpdatesEnabled(true);
}

void BundleProgressDialog::on_pushButton_refresh_clicked()
{
    loadData();
}

// Opens the registrations of the process in the clicked row, whichever column was hit. The
// permission is tested here as well because hiding the tip does not stop the table from sending
// double clicks.
void BundleProgressDialog::on_tableWidget_doubleClicked(QModelIndex index)
{
    if (!index.isValid() || !m_listsRegistrations)
        return;
    QTableWidgetItem *first = m_table->item(index.row(), ColName);
    if (!first)
        return;
    // Name and type are copied out of the cell, since a reload deletes the items and the pointer
    // would then be stale. For bundle 7, a type of "整单登记" asks for kWholeCutting, while other
    // types ask for "7".
    const QString name = first->data(Qt::UserRole).toString();
    const QString type = first->data(kBundleTypeRole).toString();
    // A process registered for the whole order has no registrations of its
    // own on a bundle: its list is the whole order's.
    const QString bundle = type == kWholeOrder ? kWholeCutting : m_bundle;
    qCInfo(lcBundleProgress) << "open registrations of" << name << "bundle" << bundle;
    WindowOpener::instance()->openProcessRegistrations(m_mainid, name, bundle, m_style, m_orderid, this);
    // Registrations may have been corrected or removed there.
    loadData();
}
