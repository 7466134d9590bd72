/*
 * Dialog for correcting one registration: it loads the record by its id, shows it with the pay
 * rows that fit its measure, and sends the corrected figures back. The constructor builds the rows
 * and starts the load shortly afterwards; the reply passes through onSuccess to fillFromReply,
 * which also keeps each loaded text in m_loaded. OK runs checkInput and then the save, where
 * sentFigure compares against m_loaded to tell untouched figures from changed ones. The rows'
 * object names are shared state too, because addRow and showRow find the layout and the labels by
 * name. The dialog is accepted from the save's success callback, so an accepted result means the
 * service took the correction.
 */
#include "editregist.h"

#include "records/zgycorrection.h"

#include "common/messageboxstyle.h"
#include "common/moneyvalidator.h"
#include "common/qprocessindicator.h"
#include "common/wholenumbervalidator.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcEditRegist, "tess.registrations.edit")

namespace {
const QString kHint = QStringLiteral("温馨提示");
} // namespace

editRegist::editRegist(const QString &id, QWidget *parent)
    : QDialog(parent)
    , m_id(id)
{
    setWindowTitle(QStringLiteral("Tessaloom"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(400, 560);
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("编辑登记数据"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto *form = new QFormLayout(group);
    // addRow looks the layout up by this name, so it has to be set before the first row is added.
    form->setObjectName(QStringLiteral("formLayout"));
    outer->addWidget(group);

    lineEdit_style = addRow("label_style", QStringLiteral("款式名称："), "lineEdit_style", false);
    lineEdit_orderid = addRow("label_orderid", QStringLiteral("订单编号："), "lineEdit_orderid", false);
    lineEdit_work = addRow("label_work", QStringLiteral("编辑人员："), "lineEdit_work", false);
    lineEdit_zgy = addRow("label_zgy", QStringLiteral("工序名称："), "lineEdit_zgy", false);
    lineEdit_bundle = addRow("label_bundle", QStringLiteral("扎号："), "lineEdit_bundle", false);
    lineEdit_size = addRow("label_size", QStringLiteral("尺码："), "lineEdit_size", false);
    lineEdit_num = addRow("label_num", QStringLiteral("完成数量："), "lineEdit_num", true);
    lineEdit_price = addRow("label_price", QStringLiteral("单价："), "lineEdit_price", true);
    lineEdit_wage = addRow("label_wage", QStringLiteral("时薪："), "lineEdit_wage", true);
    lineEdit_duration = addRow("label_duration", QStringLiteral("完成时长："), "lineEdit_duration", true);
    lineEdit_sumup = addRow("label_sumup", QStringLiteral("总价："), "lineEdit_sumup", true);
    lineEdit_des = addRow("label_des", QStringLiteral("编辑原因："), "lineEdit_des", true);
    // A reason is filled in beforehand and can be overwritten. No reply writes to this edit, so a
    // typed reason survives a reload.
    lineEdit_des->setText(QStringLiteral("管理员改正登记"));
    lineEdit_des->setMaxLength(200);
    // Pieces are whole: the service refuses a decimal quantity.
    lineEdit_num->setValidator(new WholeNumberValidator(99999, this));
    // The four pay rows start hidden, and the measure in the reply decides which of them appear.
    // sentFigure reads the text back with the same Money::kTyped, so what may be typed and what is
    // sent follow one rule; change both together.
    for (QLineEdit *e : { lineEdit_price, lineEdit_wage, lineEdit_duration, lineEdit_sumup }) {
        MoneyValidator::install(e, Money::kTyped);
        showRow(e, false);
    }
    // A value loaded from the service is shown whole even where the
    // validator would not let it be typed; only the quantity is typed into.
    for (QLineEdit *e :
        { lineEdit_style, lineEdit_orderid, lineEdit_work, lineEdit_zgy, lineEdit_bundle, lineEdit_size })
        e->setReadOnly(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    pushButton_cancel = new QPushButton(QStringLiteral("取消"), this);
    pushButton_cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    // Tab skips the cancel button, so Enter pressed after tabbing through the edits still reaches
    // the default button, OK.
    pushButton_cancel->setFocusPolicy(Qt::ClickFocus);
    pushButton_ok = new QPushButton(QStringLiteral("确定"), this);
    pushButton_ok->setObjectName(QStringLiteral("pushButton_ok"));
    pushButton_ok->setDefault(true);
    buttons->addWidget(pushButton_cancel);
    buttons->addWidget(pushButton_ok);
    outer->addLayout(buttons);
    connect(pushButton_ok, &QPushButton::clicked, this, &editRegist::on_pushButton_ok_clicked);
    connect(pushButton_cancel, &QPushButton::clicked, this, &editRegist::on_pushButton_cancel_clicked);
    // This replaces the name given above, so findChild must ask for BlackButton. The click
    // connection is made by pointer and does not depend on the name.
    pushButton_cancel->setObjectName(QStringLiteral("BlackButton"));

    m_indicator = new QProcessIndicator(this);
    m_indicator->setProperty("m_type", 2);
    m_indicator->resize(64, 32);
    lineEdit_num->setFocus();
    // The load starts from the event loop, after the constructor has returned. With this as
    // context, the timer does nothing if the dialog is destroyed first.
    QTimer::singleShot(50, this, &editRegist::on_pushButton_refresh_clicked);
}

editRegist::~editRegist()
{
    // The load's callback captures this, so pending loads are dropped before the edits it would
    // fill are destroyed.
    m_loads.dropAll();
    if (m_indicator)
        m_indicator->stopAnimation();
}

QLineEdit *editRegist::addRow(const char *labelName, const QString &caption, const char *editName, bool editable)
{
    auto *form = findChild<QFormLayout *>(QStringLiteral("formLayout"));
    auto *label = new QLabel(caption, this);
    label->setObjectName(QLatin1String(labelName));
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(editName));
    edit->setReadOnly(!editable);
    form->addRow(label, edit);
    return edit;
}

// Shows or hides an edit with its caption. The label is found by swapping the prefix,
// lineEdit_price giving label_price, so the two names passed to addRow must keep the same ending.
void editRegist::showRow(QLineEdit *edit, bool shown)
{
    edit->setVisible(shown);
    const QString labelName
        = QString(edit->objectName()).replace(QStringLiteral("lineEdit_"), QStringLiteral("label_"));
    if (auto *label = findChild<QLabel *>(labelName))
        label->setVisible(shown);
}

void editRegist::on_pushButton_refresh_clicked()
{
    Service::Call call;
    call.path = QStringLiteral("/admin/getzgyone");
    call.body = QJsonObject { { QStringLiteral("mainid"), m_id }, { QStringLiteral("limit"), 10000 },
        { QStringLiteral("offset"), 0 } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_loads;
    call.logName = QStringLiteral("getzgyone");
    // The body arrives raw here, so fillFromReply checks the JSON, the status and the data itself,
    // whereas the save gets separate callbacks for success and refusal.
    call.onBody = [this](const QByteArray &body) { onSuccess(body); };
    Service::send(call);
}

void editRegist::onSuccess(const QByteArray &result)
{
    fillFromReply(QString::fromUtf8(result));
}

// Every check comes before the first edit is touched, so a malformed or refused reply leaves the
// form as it was. If the array held several records, the texts of the last would stay.
void editRegist::fillFromReply(const QString &reply)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcEditRegist).noquote() << "JsonParseError:" << error.errorString();
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    const QJsonObject obj = doc.object();
    // toInt gives 0 for a missing or non-numeric status, even for the string "1", so such replies
    // are treated as refusals.
    if (obj.value(QStringLiteral("status")).toInt() != 1) {
        MessageBoxStyle::information(this, kHint, Service::refusalText(obj));
        return;
    }
    const QJsonValue dataValue = obj.value(QStringLiteral("data"));
    if (!dataValue.isArray()) {
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    const QJsonArray data = dataValue.toArray();
    const std::pair<const char *, QLineEdit *> fields[] = { { "orderid", lineEdit_orderid },
        { "zgyname", lineEdit_zgy }, { "style", lineEdit_style }, { "work", lineEdit_work },
        { "bundle", lineEdit_bundle }, { "num", lineEdit_num }, { "size", lineEdit_size }, { "price", lineEdit_price },
        { "duration", lineEdit_duration }, { "wage", lineEdit_wage }, { "sumup", lineEdit_sumup } };
    for (const QJsonValue &v : data) {
        const QJsonObject record = v.toObject();
        for (const auto &f : fields) {
            f.second->setText(zgyValueText(record.value(QLatin1String(f.first))));
            f.second->setCursorPosition(0);
            // The text is read back from the edit rather than taken from the record, so the later
            // comparison in sentFigure is between two texts the same edit has held.
            m_loaded.insert(f.second, f.second->text());
        }
        // All four pay values have been filled in by now, hidden or not, because the save sends
        // all of them. The measure just selects the rows shown: price, or duration with wage, or
        // sumup, or none.
        const ZgyEditFields shown = zgyEditFields(zgyValueText(record.value(QStringLiteral("measure"))));
        if (shown.price) {
            showRow(lineEdit_price, true);
        } else if (shown.durationAndWage) {
            showRow(lineEdit_duration, true);
            showRow(lineEdit_wage, true);
        } else if (shown.sumup) {
            showRow(lineEdit_sumup, true);
        } else {
            for (QLineEdit *e : { lineEdit_price, lineEdit_wage, lineEdit_duration, lineEdit_sumup })
                showRow(e, false);
        }
    }
}

bool editRegist::checkInput()
{
    // isHidden reports the row's own state, while isVisible would also be false whenever the
    // dialog itself is not on screen. Wage needs no flag because it is shown and hidden together
    // with duration.
    const ZgyEditFields shown { !lineEdit_price->isHidden(), !lineEdit_duration->isHidden(),
        !lineEdit_sumup->isHidden() };
    const QString error = zgyCorrectionError(shown, lineEdit_num->text(), lineEdit_price->text(),
        lineEdit_duration->text(), lineEdit_wage->text(), lineEdit_sumup->text());
    if (!error.isEmpty()) {
        MessageBoxStyle::information(this, kHint, error);
        return false;
    }
    // A lone point typed in place of a figure.
    const std::pair<QLineEdit *, QString> pay[]
        = { { lineEdit_price, QStringLiteral("单价") }, { lineEdit_duration, QStringLiteral("完成时长") },
              { lineEdit_wage, QStringLiteral("时薪") }, { lineEdit_sumup, QStringLiteral("总价") } };
    for (const auto &p : pay) {
        // Empty text is left to zgyCorrectionError above. A loaded value that was not changed
        // cannot fail here, since sentFigure returns it as it stands.
        if (!p.first->isHidden() && !p.first->text().isEmpty() && sentFigure(p.first).isEmpty()) {
            MessageBoxStyle::information(this, kHint, QStringLiteral("%1不是完整的数字，请修改后再确定").arg(p.second));
            return false;
        }
    }
    return true;
}

// Gives the text to send for a pay edit. Texts are compared, not a modified flag, so a figure
// typed over and then restored counts as unchanged. Before any load m_loaded has no entry, and its
// empty default matches an empty edit, which is sent as empty.
QString editRegist::sentFigure(QLineEdit *edit) const
{
    // Unchanged, the value goes back as loaded: the service keeps a stored
    // value whole, even one with more decimals than may be typed here.
    if (edit->text() == m_loaded.value(edit))
        return edit->text();
    return MoneyValidator::figureText(edit->text(), Money::kTyped);
}

void editRegist::on_pushButton_ok_clicked()
{
    if (!checkInput())
        return;
    on_pushButton_saveFile_clicked();
}

void editRegist::on_pushButton_cancel_clicked()
{
    reject();
}

void editRegist::on_pushButton_saveFile_clicked()
{
    // m_saving stops a second save while one is on its way. The input is checked again because
    // this slot can also be called without going through OK.
    if (m_saving || !checkInput())
        return;
    Service::Call call;
    call.path = QStringLiteral("/admin/updatezgy");
    // Hidden edits carry the values loaded, so the service keeps them; a
    // changed figure goes as read ("12." is 12).
    call.body = QJsonObject { { QStringLiteral("_id"), m_id }, { QStringLiteral("num"), lineEdit_num->text() },
        { QStringLiteral("price"), sentFigure(lineEdit_price) },
        { QStringLiteral("duration"), sentFigure(lineEdit_duration) },
        { QStringLiteral("wage"), sentFigure(lineEdit_wage) }, { QStringLiteral("sumup"), sentFigure(lineEdit_sumup) },
        { QStringLiteral("updatereason"), lineEdit_des->text() } };
    call.window = this;
    call.indicator = m_indicator;
    call.control = pushButton_ok;
    call.logName = QStringLiteral("updatezgy");
    // Set before sending, so a callback that ran during send could not have its reset overwritten.
    // Each of the four callbacks clears it; one that did not would leave the dialog ignoring every
    // later save.
    m_saving = true;
    // Accepted only once the service took the correction: a refusal or a
    // failure keeps the dialog open with the edits, so nothing typed is lost.
    call.onData = [this](const QJsonObject &) {
        m_saving = false;
        MessageBoxStyle::information(this, kHint, QStringLiteral("登记信息已经更新成功"));
        accept();
    };
    call.onRefused = [this](const QJsonObject &reply) {
        m_saving = false;
        MessageBoxStyle::information(this, kHint, Service::refusalText(reply));
    };
    call.onFailed = [this](const QString &) { m_saving = false; };
    // The form is loaded again to show what the service now holds. This replaces the typed
    // quantity and pay figures along with m_loaded, so the next save compares against the fresh
    // values.
    call.onUnknown = [this] {
        m_saving = false;
        on_pushButton_refresh_clicked();
    };
    Service::send(call);
}
