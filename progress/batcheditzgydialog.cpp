/*
 * Shows the chosen registrations of one order in a table and sends a single change of process
 * name, unit price and remark for the lot. A delayed loadData starts it; the reply passes through
 * onLoadDataSuccess into m_records, the info line and the table. A submission posts the same
 * m_ids, and when it went through or its outcome is unknown the load runs again, so the table
 * shows what the service holds. m_changed remembers such a submission and decides how the dialog
 * ends, while m_sameProcess decides whether a new process name needs a second question.
 */
#include "batcheditzgydialog.h"

#include "records/processentry.h"
#include "records/zgycorrection.h"

#include "common/messageboxstyle.h"
#include "common/moneyvalidator.h"
#include "common/qprocessindicator.h"
#include "common/wholefigures.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kHint = QStringLiteral("温馨提示");
const QString kSubmitText = QStringLiteral("确认修改");
const QString kInfoStyle = QStringLiteral(
    "QLabel { color: #28b8a1; background-color: #f0faf8; font-weight: bold; font-size: 14px; padding: 8px; "
    "border-radius: 4px; }");
// Replaces kInfoStyle once a load finds more than one process name among the registrations.
const QString kWarningStyle = QStringLiteral(
    "QLabel { color: #e67e22; background-color: #fef5e7; border: 1px solid #f5b041; font-weight: bold; "
    "font-size: 14px; padding: 8px; border-radius: 4px; }");
constexpr int kRowHeight = 30;

// The colour goes into the style sheet as Latin-1 text, so it has to be something a style sheet
// accepts, such as "#28b8a1".
QLabel *tag(const QString &text, const char *colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; font-size: 12px; "
                                        "background-color: %1; padding: 4px 8px; border-radius: 3px; }")
                             .arg(QLatin1String(colour)));
    return label;
}
} // namespace

// The load waits 100 ms in the event loop, so the constructor returns before any request starts.
// The timer is bound to this dialog, so if the dialog is destroyed sooner, loadData does not run.
BatchEditZgyDialog::BatchEditZgyDialog(const QStringList &ids, const QString &mainid, QWidget *parent)
    : QDialog(parent)
    , m_ids(ids)
    , m_mainid(mainid)
{
    setupUi();
    QTimer::singleShot(100, this, &BatchEditZgyDialog::loadData);
}

// This body runs before the members and child widgets are destroyed, so the load series and the
// indicator are still whole when they are stopped here.
BatchEditZgyDialog::~BatchEditZgyDialog()
{
    m_loads.dropAll();
    if (m_indicator)
        m_indicator->stopAnimation();
}

void BatchEditZgyDialog::setupUi()
{
    setWindowTitle(QStringLiteral("批量修改登记"));
    // Takes the "?" button out of the title bar and leaves the other window flags as they were.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(900, 700);
    resize(1000, 800);
    setStyleSheet(QStringLiteral(
        "QDialog { background-color: #f5f5f5; } QLabel { color: #333; font-size: 13px; }"
        " QLineEdit { border: 1px solid #dcdfe6; border-radius: 4px; padding: 5px; background: white; }"
        " QLineEdit:focus { border: 1px solid #28b8a1; } QLineEdit:disabled { background: #f0f0f0; color: #999; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);

    m_info = new QLabel(QStringLiteral("已选择 %1 条登记记录").arg(m_ids.size()), this);
    m_info->setObjectName(QStringLiteral("infoLabel"));
    m_info->setTextFormat(Qt::PlainText);
    m_info->setWordWrap(true); // a long process name wraps instead of widening the dialog
    m_info->setStyleSheet(kInfoStyle);
    layout->addWidget(m_info);
    auto *listLabel = new QLabel(QStringLiteral("选中的登记列表："), this);
    listLabel->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; font-size: 14px; }"));
    layout->addWidget(listLabel);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setColumnCount(6);
    m_table->setHorizontalHeaderLabels({ QStringLiteral("工序名称"), QStringLiteral("员工"), QStringLiteral("扎号"),
        QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("备注") });
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->setVisible(false);
    // Fixed keeps the rows at kRowHeight: neither the user nor long cell text can change their
    // height. The full text of a cell is in its tooltip instead.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->setStyleSheet(QStringLiteral(
        "QHeaderView::section { font-weight: bold; background-color: #f8f8f8; border: none;"
        " border-bottom: 2px solid #28b8a1; padding: 4px; } QTableWidget::item:selected { background-color: #e8f5f2;"
        " color: #333; }"));
    keepColumnsWhole(m_table, { 2, 3, 4 });
    layout->addWidget(m_table, 1);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("editFrame"));
    // The selector names the frame by its object name because QLabel is itself a QFrame: a plain
    // "QFrame" rule would draw the gradient and the border around the coloured tags inside as
    // well. Renaming the object means changing the selector too.
    frame->setStyleSheet(
        QStringLiteral("QFrame#editFrame { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                       " stop:0 white, stop:1 #f8fafa); border: 1px solid #d0e0dc; border-radius: 8px; }"));
    auto *bar = new QHBoxLayout(frame);
    bar->setSpacing(20);
    bar->setContentsMargins(16, 12, 16, 12);
    bar->addWidget(tag(QStringLiteral("工序"), "#28b8a1", frame));
    m_zgyname = new QLineEdit(frame);
    m_zgyname->setObjectName(QStringLiteral("zgynameEdit"));
    m_zgyname->setPlaceholderText(QStringLiteral("留空不修改"));
    m_zgyname->setMinimumWidth(140);
    m_zgyname->setMaxLength(ProcessEntry::kMaxNameLength);
    bar->addWidget(m_zgyname, 2);
    bar->addSpacing(5);
    bar->addWidget(tag(QStringLiteral("单价"), "#e67e22", frame));
    m_price = new QLineEdit(frame);
    m_price->setObjectName(QStringLiteral("priceEdit"));
    m_price->setPlaceholderText(QStringLiteral("留空不修改"));
    m_price->setFixedWidth(90);
    // onSubmitClicked reads the field with the same Money::kTyped rule. The two have to stay
    // alike, or a price accepted while typing could be turned down on submission.
    MoneyValidator::install(m_price, Money::kTyped);
    bar->addWidget(m_price);
    bar->addSpacing(5);
    bar->addWidget(tag(QStringLiteral("备注"), "#3498db", frame));
    // Starts empty: a preset remark would overwrite every chosen remark.
    m_desc = new QLineEdit(frame);
    m_desc->setObjectName(QStringLiteral("descEdit"));
    m_desc->setPlaceholderText(QStringLiteral("留空不修改"));
    m_desc->setMaxLength(kMaxRemarkLength);
    bar->addWidget(m_desc, 2);
    bar->addSpacing(15);
    m_submit = new QPushButton(kSubmitText, frame);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #28b8a1; color: white; border: none; border-radius: 4px; padding: 8px 20px;"
        " font-weight: bold; } QPushButton:hover { background-color: #239688; } QPushButton:pressed {"
        " background-color: #1d7a6e; } QPushButton:disabled { background-color: #c0c4cc; }"));
    bar->addWidget(m_submit);
    auto *cancel = new QPushButton(QStringLiteral("取消"), frame);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #dcdfe6; border-radius: 4px; padding: 8px 20px;"
                       " background: white; }"));
    bar->addWidget(cancel);
    layout->addWidget(frame);

    connect(m_submit, &QPushButton::clicked, this, &BatchEditZgyDialog::onSubmitClicked);
    connect(cancel, &QPushButton::clicked, this, &BatchEditZgyDialog::onCancelClicked);
    connect(m_zgyname, &QLineEdit::textChanged, this, &BatchEditZgyDialog::onZgynameChanged);

    m_indicator = new QProcessIndicator(this);
    m_indicator->setProperty("m_type", 2);
    m_indicator->resize(64, 32);
}

// The cancel button, Escape and the window's close button all arrive here through reject(), which
// calls done(Rejected). Once m_changed is set, that Rejected is turned into Accepted; without a
// change the result passes through untouched.
void BatchEditZgyDialog::done(int result)
{
    // Closed after a change went through: the opener's list must be read again.
    QDialog::done(m_changed ? int(QDialog::Accepted) : result);
}

// Runs once after opening and again after a submission that succeeded or whose outcome is unknown.
// It asks by m_ids, the ids given at construction, so the set of registrations asked for stays the
// same however often it is loaded.
void BatchEditZgyDialog::loadData()
{
    Service::Call call;
    call.path = QStringLiteral("/admin/getzgybyids");
    call.body = QJsonObject { { QStringLiteral("ids"), QJsonArray::fromStringList(m_ids) },
        { QStringLiteral("mainid"), m_mainid } };
    call.window = this;
    call.indicator = m_indicator;
    call.control = m_submit;
    call.series = &m_loads;
    call.logName = QStringLiteral("getzgybyids");
    call.onBody = [this](const QByteArray &body) { onLoadDataSuccess(body); };
    Service::send(call);
}

// Checks the reply in three steps: it parses, its status is 1, and its data is an array. A reply
// that fails one of them is reported and leaves m_records, the name field and the table as they
// were.
void BatchEditZgyDialog::onLoadDataSuccess(const QByteArray &result)
{
    QJsonObject reply;
    if (!Service::parseReply(result, &reply, QStringLiteral("getzgybyids"))) {
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    if (reply.value(QStringLiteral("status")).toInt() != 1) {
        MessageBoxStyle::information(this, kHint, Service::refusalText(reply));
        return;
    }
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isArray()) {
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    m_records = data.toArray();
    // Both are set afresh because a reload may follow a rename: registrations that differed before
    // can share one process now.
    m_sameProcess = true;
    m_commonName.clear();
    for (int i = 0; i < m_records.size(); ++i) {
        const QString name = zgyValueText(m_records.at(i).toObject().value(QStringLiteral("zgyname")));
        // The first record sets the name the others are compared with. For A, A, B the loop stops
        // at the third record with m_sameProcess false, and m_commonName stays A but is not shown.
        // An empty list leaves m_sameProcess true and the name empty.
        if (i == 0) {
            m_commonName = name;
        } else if (name != m_commonName) {
            m_sameProcess = false;
            break;
        }
    }
    if (m_sameProcess) {
        m_info->setText(QStringLiteral("已选择 %1 条登记记录，工序：%2").arg(m_records.size()).arg(m_commonName));
        // Overwrites whatever is in the field, so after a reload it shows the name the service now
        // holds and not the text typed before.
        m_zgyname->setText(m_commonName);
    } else {
        m_info->setText(QStringLiteral("已选择 %1 条登记记录，包含不同工序，请谨慎操作！").arg(m_records.size()));
        m_info->setStyleSheet(kWarningStyle);
        m_info->setProperty("warning", true);
    }
    fillTable();
}

// Rebuilds the rows from m_records. Repainting is off meanwhile, so the table is drawn once at the
// end and not for each cell; updates must be turned on again before returning, or the table would
// stay frozen.
void BatchEditZgyDialog::fillTable()
{
    m_table->setUpdatesEnabled(false);
    m_table->setRowCount(m_records.size());
    // The order of these keys is the order of the column headers set in setupUi. Columns 2, 3 and
    // 4 are bundle, quantity and price, which keepColumnsWhole names by number, so a moved key
    // means changing the headers and both of those lists.
    const char *const keys[] = { "zgyname", "work", "bundle", "num", "price", "desc" };
    for (int r = 0; r < m_records.size(); ++r) {
        const QJsonObject record = m_records.at(r).toObject();
        for (int c = 0; c < 6; ++c) {
            auto *item = new QTableWidgetItem(zgyValueText(record.value(QLatin1String(keys[c]))));
            item->setTextAlignment(Qt::AlignCenter);
            item->setToolTip(item->text());
            // The table takes ownership of the item and deletes the one it replaces, so a reload
            // needs no clearing first.
            m_table->setItem(r, c, item);
        }
    }
    // The bundle, the quantity and the price: never cut short.
    keepColumnsWhole(m_table, { 2, 3, 4 });
    m_table->setUpdatesEnabled(true);
}

// Validates the three fields, asks about mixed processes if needed and posts the change. An empty
// field counts as "leave unchanged", so at least one must hold something. The button's text is
// changed for the time of the request, and each of the four outcomes below has to put it back.
void BatchEditZgyDialog::onSubmitClicked()
{
    const QString zgyname = m_zgyname->text().trimmed();
    // The price goes as the figure it reads ("12." is 12).
    const QString price = MoneyValidator::figureText(m_price->text(), Money::kTyped);
    const QString desc = m_desc->text().trimmed();
    // figureText gives an empty text for something that is no complete number. An empty result
    // with a filled field is therefore a mistyped price, and without this check it would pass for
    // a price left blank.
    if (price.isEmpty() && !m_price->text().trimmed().isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("单价不是完整的数字，请修改后再提交"));
        return;
    }
    if (zgyname.isEmpty() && price.isEmpty() && desc.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请至少填写一项要修改的内容"));
        return;
    }
    // The question comes up only when a name is given for registrations of different processes;
    // changing just the price or remark of such a mix goes ahead without it. The name is escaped
    // so that a "<" or "&" in it is shown as typed and not read as markup.
    if (!m_sameProcess && !zgyname.isEmpty()
        && !MessageBoxStyle::question(this, kHint,
            QStringLiteral("选中的登记包含不同工序，确定要统一修改为【%1】吗？").arg(zgyname.toHtmlEscaped()),
            QString(), 2))
        return;

    Service::Call call;
    call.path = QStringLiteral("/admin/batchupdatezgy");
    call.body = zgyBatchEditBody(m_ids, zgyname, price, desc);
    call.window = this;
    call.indicator = m_indicator;
    call.control = m_submit;
    call.logName = QStringLiteral("batchupdatezgy");
    m_submit->setText(QStringLiteral("提交中..."));
    // m_changed is set before the message box and the reload, so the dialog ends Accepted even if
    // that reload fails.
    call.onData = [this](const QJsonObject &) {
        m_submit->setText(kSubmitText);
        m_changed = true;
        // The registrations chosen, not a count of the reply: the table
        // read again shows what the service holds.
        MessageBoxStyle::information(
            this, kHint, QStringLiteral("批量修改成功！共修改 %1 条记录。\n您可以关闭此窗口。").arg(m_ids.size()));
        loadData();
    };
    call.onRefused = [this](const QJsonObject &reply) {
        m_submit->setText(kSubmitText);
        MessageBoxStyle::information(this, kHint, Service::refusalText(reply));
    };
    // A request that failed leaves m_changed alone, since nothing is taken as changed, and the
    // fields keep their text for another try.
    call.onFailed = [this](const QString &) { m_submit->setText(kSubmitText); };
    // The registrations shown again tell whether the change was made.
    call.onUnknown = [this] {
        m_submit->setText(kSubmitText);
        // The change may have been made although no answer came. Counting it as made costs the
        // opener one extra read at most, while leaving the flag unset could keep an old list on
        // its screen.
        m_changed = true;
        loadData();
    };
    Service::send(call);
}

// Goes through done(), so cancelling after a change still ends Accepted.
void BatchEditZgyDialog::onCancelClicked()
{
    reject();
}

void BatchEditZgyDialog::onZgynameChanged() { }
