/*
 * Registers the cutting work of one order as a piece of wage work: the form is filled from the
 * opener's values and the logged-in user, checked, and sent to the service. The chosen measure
 * decides which price field is visible and required, and the last pick is remembered in the
 * settings. Confirming runs the input check first, then one request whose id stays the same until
 * a definite answer arrives, so a repeat after a lost answer is not stored twice. Success closes
 * the dialog; after a refusal, a failure or an unknown outcome it stays open with its input.
 */
#include "cutregisterdialog.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/moneyvalidator.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "common/wholenumbervalidator.h"
#include "net/service.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The settings key under which the picked measure is stored. The value is the visible text itself,
// so rewording one of the three measures below makes a stored choice match nothing.
const QString kMeasureKey = QStringLiteral("CUT/CURTYPE");
// These three texts are at once the entries of the box, the values compared in the code and what
// is sent as "measure", so they must stay the same everywhere.
const QString kSalaried = QStringLiteral("月薪人员");
const QString kPerBed = QStringLiteral("按床收费");
const QString kPieceRate = QStringLiteral("计件方式");
const QString kCutProcess = QStringLiteral("裁床");
const QString kConfirmText = QStringLiteral("确定");

// Prices are typed as plain decimals (MoneyValidator): a price with at most
// four decimals, a per-bed total with two, each below ten million as the
// service takes them; "1e3" can neither be typed nor sent. Each goes as the
// figure it reads ("12." is 12).
constexpr Money::Rule kPriceRule { Money::kPrice.maxMicros, 4 };
constexpr Money::Rule kTotalRule { Money::kPrice.maxMicros, 2 };

} // namespace

cutRegisterDialog::cutRegisterDialog(
    QString mainid, QString style, QString orderid, QString batch, QString total, QWidget *parent)
    : QDialog(parent)
    , m_mainid(std::move(mainid))
    , m_style(std::move(style))
    , m_orderid(std::move(orderid))
    , m_batch(std::move(batch))
{
    setObjectName(QStringLiteral("cutRegisterDialog"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Tessaloom"));
    resize(360, 480);

    auto *outer = new QVBoxLayout(this);
    ui.groupBox = new QGroupBox(QStringLiteral("登记裁床工艺"), this);
    ui.groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *grid = new QGridLayout(ui.groupBox);
    int row = 0;
    // Each call takes the next grid row, so the order of the calls is the order on screen,
    // whatever the order in which the fields were created.
    auto addRow = [&](QLabel *label, QWidget *field) {
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    };
    auto label = [&](const QString &text) { return new QLabel(text, ui.groupBox); };
    auto lineEdit = [&](const char *name) {
        auto *e = new QLineEdit(ui.groupBox);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    ui.lineEdit_style = lineEdit("lineEdit_style");
    ui.lineEdit_orderid = lineEdit("lineEdit_orderid");
    ui.lineEdit_zgy = lineEdit("lineEdit_zgy");
    ui.lineEdit_work = lineEdit("lineEdit_work");
    ui.comboBox_measure = new QComboBox(ui.groupBox);
    ui.comboBox_measure->setObjectName(QStringLiteral("comboBox_measure"));
    ui.lineEdit_batch = lineEdit("lineEdit_batch");
    ui.lineEdit_num = lineEdit("lineEdit_num");
    ui.label_price = label(QStringLiteral("单价"));
    ui.label_price->setObjectName(QStringLiteral("label_price"));
    ui.lineEdit_price = lineEdit("lineEdit_price");
    ui.label_allprice = label(QStringLiteral("总价"));
    ui.label_allprice->setObjectName(QStringLiteral("label_allprice"));
    ui.lineEdit_allprice = lineEdit("lineEdit_allprice");
    addRow(label(QStringLiteral("款式名称")), ui.lineEdit_style);
    addRow(label(QStringLiteral("订单编号")), ui.lineEdit_orderid);
    addRow(label(QStringLiteral("工艺工序")), ui.lineEdit_zgy);
    addRow(label(QStringLiteral("完成员工")), ui.lineEdit_work);
    addRow(label(QStringLiteral("计量方式")), ui.comboBox_measure);
    addRow(label(QStringLiteral("床号批次")), ui.lineEdit_batch);
    addRow(label(QStringLiteral("裁床总量")), ui.lineEdit_num);
    addRow(ui.label_price, ui.lineEdit_price);
    addRow(ui.label_allprice, ui.lineEdit_allprice);
    // After nine calls row is 9, one past the last field. Giving that empty row the stretch takes
    // up the spare height and keeps the fields together at the top.
    grid->setRowStretch(row, 1);
    outer->addWidget(ui.groupBox, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ui.pushButton_cancle = new QPushButton(QStringLiteral("取消"), this);
    ui.pushButton_cancle->setObjectName(QStringLiteral("pushButton_cancle"));
    // Buttons in a QDialog are autoDefault unless told otherwise, and Enter in a line edit would
    // press the first such button. With it off here, Enter confirms instead of discarding the
    // form.
    ui.pushButton_cancle->setAutoDefault(false);
    ui.pushButton_confirm = new QPushButton(kConfirmText, this);
    ui.pushButton_confirm->setObjectName(QStringLiteral("pushButton_confirm"));
    buttons->addWidget(ui.pushButton_cancle);
    buttons->addWidget(ui.pushButton_confirm);
    outer->addLayout(buttons);

    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    // Centres the 64 by 32 indicator using the size set by resize() above: at 360 by 480 it lands
    // at 148, 224. It must therefore come after that call.
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);

    // Connected before the entries are added further down: the first entry becomes current then,
    // the slot runs, and the price rows are hidden before the dialog is ever shown.
    connect(ui.comboBox_measure, &QComboBox::currentTextChanged, this,
        &cutRegisterDialog::on_comboBox_measure_currentTextChanged);
    // Only a pick of the user is remembered, not the restore below.
    connect(ui.comboBox_measure, &QComboBox::textActivated, this, &cutRegisterDialog::on_comboBox_measure_activated);
    connect(ui.pushButton_cancle, &QPushButton::clicked, this, &cutRegisterDialog::on_pushButton_cancle_clicked);
    connect(ui.pushButton_confirm, &QPushButton::clicked, this, &cutRegisterDialog::on_pushButton_confirm_clicked);

    ui.lineEdit_style->setText(m_style);
    ui.lineEdit_orderid->setText(m_orderid);
    ui.lineEdit_zgy->setText(kCutProcess);
    // The name shown is that of the logged-in user. The field is made read-only below, so that it
    // agrees with the user id that goes along in the request.
    ui.lineEdit_work->setText(UserStore::current().name);
    ui.lineEdit_batch->setText(m_batch);
    ui.lineEdit_num->setText(total);
    for (QLineEdit *fixed : { ui.lineEdit_style, ui.lineEdit_orderid, ui.lineEdit_zgy, ui.lineEdit_work })
        fixed->setReadOnly(true);
    ui.comboBox_measure->addItems({ kSalaried, kPerBed, kPieceRate });
    // Nine digits stay well inside a whole number the service can store.
    ui.lineEdit_num->setValidator(new WholeNumberValidator(999999999, ui.lineEdit_num));
    ui.lineEdit_num->setMaxLength(9);
    MoneyValidator::install(ui.lineEdit_price, kPriceRule);
    MoneyValidator::install(ui.lineEdit_allprice, kTotalRule);
    // Runs last, when the entries exist. A stored text that matches none of them, or an empty one
    // on first use, changes nothing, and the first entry, the salaried measure, stays chosen.
    ui.comboBox_measure->setCurrentText(GetInidate(kMeasureKey));
}

cutRegisterDialog::~cutRegisterDialog()
{
    // The dialog can be closed while a request is still running, so the animation is stopped here
    // and not only by an answer.
    if (m_indicator)
        m_indicator->stopAnimation();
    setEnabled(true);
}

void cutRegisterDialog::on_comboBox_measure_currentTextChanged(const QString &text)
{
    // A price typed for one measure never travels with another.
    ui.lineEdit_price->clear();
    // Both fields are sent whatever the measure, hidden or not, so clearing them is what keeps an
    // old price out of the request. A unit price of 0.5 typed for piece work is gone after a
    // switch to per bed.
    ui.lineEdit_allprice->clear();
    for (QWidget *w :
        std::initializer_list<QWidget *> { ui.label_price, ui.lineEdit_price, ui.label_allprice, ui.lineEdit_allprice })
        w->hide();
    // All four widgets were hidden just before, so each branch shows only its own pair. The
    // salaried measure has no branch: it keeps both prices hidden and empty.
    if (text == kPerBed) {
        ui.label_allprice->show();
        ui.lineEdit_allprice->show();
    } else if (text == kPieceRate) {
        ui.label_price->show();
        ui.lineEdit_price->show();
    }
}

void cutRegisterDialog::on_pushButton_cancle_clicked()
{
    reject();
}

void cutRegisterDialog::on_comboBox_measure_activated(const QString &text)
{
    // Stored as soon as it is picked, so the choice is kept even if the dialog is then cancelled.
    SetInidate(kMeasureKey, text);
}

// Returns the message of the first problem, from the total down to the price, or an empty string
// when the form may be sent. The user is thus told one thing at a time.
QString cutRegisterDialog::firstInputError() const
{
    const QString num = ui.lineEdit_num->text();
    if (num.isEmpty())
        return QStringLiteral("裁床总量不能为空");
    bool isNumber = false;
    // The opener's total is set as text before the validator is installed, so it need not be a
    // number; text that cannot be read is refused like zero.
    const qint64 pieces = num.toLongLong(&isNumber);
    if (!isNumber || pieces <= 0)
        return QStringLiteral("裁床总量必须大于0");
    const QString measure = ui.comboBox_measure->currentText();
    if (measure.isEmpty())
        return QStringLiteral("请先选择计件方式");
    // Only the visible price is checked. Testing the hidden one would block every form, since a
    // change of measure has emptied it; a salaried registration passes with no price at all.
    if (measure == kPerBed) {
        if (ui.lineEdit_allprice->text().isEmpty())
            return QStringLiteral("总价不能为空");
        // Emptiness was dealt with above, so this catches a total that was typed but comes to
        // nothing, such as "0" or "0.00".
        if (MoneyValidator::read(ui.lineEdit_allprice->text(), kTotalRule) <= 0)
            return QStringLiteral("总价必须大于0");
    }
    if (measure == kPieceRate) {
        if (ui.lineEdit_price->text().isEmpty())
            return QStringLiteral("单价不能为空");
        if (MoneyValidator::read(ui.lineEdit_price->text(), kPriceRule) <= 0)
            return QStringLiteral("单价必须大于0");
    }
    return QString();
}

void cutRegisterDialog::on_pushButton_confirm_clicked()
{
    const QString error = firstInputError();
    if (!error.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), error);
        return;
    }
    // The registration is for the batch as a whole, so bundle, colour and size all carry this word
    // instead of a single value.
    const QString all = QStringLiteral("全部");
    // From here on every outcome has to pass through restoreConfirmButton, or the button would go
    // on saying that it is submitting.
    ui.pushButton_confirm->setText(QStringLiteral("提交中..."));

    Service::Call call;
    call.path = QStringLiteral("/admin/addzgymain");
    // The body must be complete before the request id is asked for, because the id belongs to
    // exactly this content; a field added later would not be covered by it.
    call.body = QJsonObject { { QStringLiteral("mainid"), m_mainid },
        { QStringLiteral("batch"), ui.lineEdit_batch->text() },
        { QStringLiteral("orderid"), ui.lineEdit_orderid->text() },
        { QStringLiteral("style"), ui.lineEdit_style->text() }, { QStringLiteral("work"), ui.lineEdit_work->text() },
        { QStringLiteral("workid"), UserStore::current().userId() },
        { QStringLiteral("gyname"), ui.lineEdit_zgy->text() }, { QStringLiteral("zgyname"), ui.lineEdit_zgy->text() },
        { QStringLiteral("measure"), ui.comboBox_measure->currentText() },
        { QStringLiteral("num"), ui.lineEdit_num->text() },
        { QStringLiteral("price"), MoneyValidator::figureText(ui.lineEdit_price->text(), kPriceRule) },
        { QStringLiteral("sumup"), MoneyValidator::figureText(ui.lineEdit_allprice->text(), kTotalRule) },
        { QStringLiteral("bundle"), all }, { QStringLiteral("colour"), all }, { QStringLiteral("size"), all } };
    // Counted toward wages: the same form confirmed again after a lost
    // answer must not be stored twice.
    call.headers.append({ QStringLiteral("X-Request-Id"), m_resend.idFor(call.body) });
    call.window = this;
    call.indicator = m_indicator;
    call.timeoutMs = 12000;
    // Repeating is acceptable for this write only because the request id goes along in the
    // headers; without it a retry after a lost answer could register the work twice.
    call.retryCount = 2;
    call.logName = QStringLiteral("addzgymain");
    // The reply is read here, so that "确定" comes back whatever it holds.
    call.onBody = [this](const QByteArray &body) {
        restoreConfirmButton();
        QJsonObject reply;
        if (!Service::parseReply(body, &reply, QStringLiteral("addzgymain"))) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
            return;
        }
        // A definite answer; an unreadable one above leaves the outcome open
        // and keeps the id.
        m_resend.forget();
        // Only status 1 closes the dialog, once the message has been shown. Any other value, or a
        // missing one, which reads as 0, counts as a refusal: its text is shown and the input
        // stays for correction.
        if (reply.value(QStringLiteral("status")).toInt() == 1) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("您的裁床工艺登记提交成功"));
            accept();
            return;
        }
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::refusalText(reply));
    };
    call.onFailed = [this](const QString &) { restoreConfirmButton(); };
    // Said here, so that "确定" is back before the box goes up.
    call.unknownSaidByCaller = true;
    // The id is not forgotten here: the work may or may not have been stored, so confirming the
    // unchanged form again must go out under the same id. The signal lets the opener know that its
    // figures may be out of date.
    call.onUnknown = [this] {
        restoreConfirmButton();
        Service::showUnknownOutcome(this);
        emit outcomeUnknown();
    };
    Service::send(call);
}

// Shared by the reply, failure and unknown-outcome callbacks. In the reply it runs before the body
// is read, so an unreadable one cannot leave the submitting text behind.
void cutRegisterDialog::restoreConfirmButton()
{
    ui.pushButton_confirm->setText(kConfirmText);
}
