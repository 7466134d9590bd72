/*
 * Shows a form for one virtual member of staff and posts it to the service as an account that is
 * approved from the start. The constructor builds the widgets in code and keeps them in the Form
 * struct. Confirming checks the name and phone, turns the widgets into one JSON object and sends
 * it with a request id tied to that object. A success or a refusal ends the use of that id, while
 * an unknown outcome leaves it in place and emits outcomeUnknown. The dialog is accepted after a
 * success and stays open after a refusal, so the entries can be corrected.
 */
#include "newfakeuser.h"

#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "net/service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcStaff)

namespace {

// Title shared by the message boxes that confirming can raise.
const QString kHint = QStringLiteral("温馨提示");
const QString kPath = QStringLiteral("/miniapps/adduserinfo");
// The avatar every virtual member starts with.
const QString kDefaultAvatar = QStringLiteral("https://img.tessaloom.cn/avatar/default.png");

} // namespace

// buildForm() has to run first, because ui is null until it allocates the Form, and setFocus()
// reads it. The indicator is created afterwards and so is stacked above the form's widgets.
newFakeUser::newFakeUser(QWidget *parent)
    : QDialog(parent)
{
    buildForm();
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->resize(64, 32);
    ui->lineEdit_name->setFocus();
}

// Child widgets are deleted later, in the QWidget destructor, so the indicator still exists here.
// Deleting ui frees just the struct of pointers; the widgets belong to their Qt parents.
newFakeUser::~newFakeUser()
{
    // Reply callbacks are bound to this dialog through Call::window.
    if (m_indicator)
        m_indicator->stopAnimation();
    setEnabled(true);
    delete ui;
}

void newFakeUser::buildForm()
{
    ui = new Form;
    setWindowTitle(QStringLiteral("添加虚拟用户"));
    resize(720, 650);
    // CustomizeWindowHint drops the default title bar buttons, and the close button is then asked
    // for by name.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);

    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *frame = new QFrame(scroll);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(frame);
    scroll->setWidget(frame);
    outer->addWidget(scroll, 1);

    ui->groupBox_2 = new QGroupBox(QStringLiteral("虚拟用户基本信息"), frame);
    ui->groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    auto *grid = new QGridLayout(ui->groupBox_2);
    // Makes one labelled row. The reference to the pointer lets the lambda store the new field in
    // the Form, and the label is decoded as UTF-8, so this source has to stay UTF-8 encoded. Grid
    // rows 3 and 4 are left empty.
    auto edit = [this, grid](QLineEdit *&field, const char *name, int r, const char *label) {
        field = new QLineEdit(ui->groupBox_2);
        field->setObjectName(QLatin1String(name));
        grid->addWidget(new QLabel(QString::fromUtf8(label), ui->groupBox_2), r, 0);
        grid->addWidget(field, r, 1);
    };
    edit(ui->lineEdit_name, "lineEdit_name", 0, "姓名：");
    ui->lineEdit_name->setPlaceholderText(QStringLiteral("请输入虚拟用户名字"));
    edit(ui->lineEdit_phone, "lineEdit_phone", 1, "手机号码：");
    ui->lineEdit_phone->setPlaceholderText(QStringLiteral("请输入虚拟用户电话，设置后不可更改"));
    // The validator lets in digits, 11 at most, but a shorter number counts as an unfinished entry
    // and can stay in the field. That is why on_confirmButton_clicked() checks the length itself.
    ui->lineEdit_phone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{11}")), ui->lineEdit_phone));
    ui->comboBox_sex = new QComboBox(ui->groupBox_2);
    ui->comboBox_sex->setObjectName(QStringLiteral("comboBox_sex"));
    ui->comboBox_sex->addItems({ QStringLiteral("女士"), QStringLiteral("先生") });
    grid->addWidget(new QLabel(QStringLiteral("性别："), ui->groupBox_2), 2, 0);
    grid->addWidget(ui->comboBox_sex, 2, 1);
    edit(ui->lineEdit_mail, "lineEdit_mail", 5, "邮箱地址：");
    edit(ui->lineEdit_city, "lineEdit_city", 6, "位置：");
    edit(ui->lineEdit_birth, "lineEdit_birth", 7, "出生日期：");
    edit(ui->lineEdit_idcard, "lineEdit_idcard", 8, "身份证号：");
    edit(ui->lineEdit_company, "lineEdit_company", 9, "所属公司：");
    edit(ui->lineEdit_depart, "lineEdit_depart", 10, "所属部门：");
    edit(ui->lineEdit_position, "lineEdit_position", 11, "职位：");
    edit(ui->lineEdit_tag, "lineEdit_tag", 12, "备注：");
    ui->lineEdit_tag->setText(QStringLiteral("虚拟用户"));
    row->addWidget(ui->groupBox_2, 2);

    ui->groupBox = new QGroupBox(QStringLiteral("选择用户权限"), frame);
    ui->groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *boxes = new QVBoxLayout(ui->groupBox);
    // The label is also the data: permissions() sends the text of a ticked box as the category, so
    // rewording a label changes what the service receives.
    auto check = [this, boxes](QCheckBox *&field, const char *name, const char *text) {
        field = new QCheckBox(QString::fromUtf8(text), ui->groupBox);
        field->setObjectName(QLatin1String(name));
        boxes->addWidget(field);
    };
    check(ui->checkBox_admin, "checkBox_admin", "超级管理员");
    check(ui->checkBox_wlzb, "checkBox_wlzb", "业务跟单");
    check(ui->checkBox_cc, "checkBox_cc", "裁床");
    check(ui->checkBox_bcpgy, "checkBox_bcpgy", "半成品工艺");
    check(ui->checkBox_cfgf, "checkBox_cfgf", "车缝工坊");
    check(ui->checkBox_cpgy, "checkBox_cpgy", "成品工艺");
    boxes->addStretch();
    row->addWidget(ui->groupBox, 1);

    auto *bottom = new QHBoxLayout;
    ui->pushButton_tips = new QPushButton(QStringLiteral("虚拟用户的作用是什么？"), this);
    ui->cancelButton = new QPushButton(QStringLiteral("取消"), this);
    ui->confirmButton = new QPushButton(QStringLiteral("确定添加"), this);
    ui->confirmButton->setObjectName(QStringLiteral("confirmButton"));
    bottom->addWidget(ui->pushButton_tips);
    bottom->addStretch();
    bottom->addWidget(ui->cancelButton);
    bottom->addWidget(ui->confirmButton);
    outer->addLayout(bottom);

    // Connected by hand. QMetaObject::connectSlotsByName() must not be added as well, because
    // confirmButton bears the name its slot would be matched by, and one click would then run the
    // slot twice.
    connect(ui->pushButton_tips, &QPushButton::clicked, this, &newFakeUser::on_pushButton_tips_clicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &newFakeUser::on_cancelButton_clicked);
    connect(ui->confirmButton, &QPushButton::clicked, this, &newFakeUser::on_confirmButton_clicked);
    // Names that select their look in the application style sheet.
    ui->pushButton_tips->setObjectName(QStringLiteral("fontButton"));
    ui->cancelButton->setObjectName(QStringLiteral("BlackButton"));
}

// Prepending reverses the order of the loop, so the result does not follow the order on the
// screen. With 超级管理员 and 裁床 ticked, the loop meets 超级管理员 first and the list returned is 裁床, 超级管理员.
// With no box ticked the list is empty and body() sends an empty array.
QStringList newFakeUser::permissions() const
{
    QStringList out;
    for (QCheckBox *b : { ui->checkBox_admin, ui->checkBox_bcpgy, ui->checkBox_cc, ui->checkBox_cfgf, ui->checkBox_cpgy,
             ui->checkBox_wlzb })
        if (b->isChecked())
            out.prepend(b->text());
    return out;
}

// Reads the widgets as they stand and checks nothing; on_confirmButton_clicked() does that
// beforehand. The one name field fills both name and wxname. Fields left blank go out as empty
// strings, not as missing keys.
QJsonObject newFakeUser::body() const
{
    const UserStore &user = UserStore::current();
    return QJsonObject {
        { QStringLiteral("isfakeuser"), true },
        { QStringLiteral("belong_name"), user.belongName() },
        { QStringLiteral("belong_id"), user.belongId() },
        { QStringLiteral("wximg"), kDefaultAvatar },
        { QStringLiteral("name"), ui->lineEdit_name->text() },
        { QStringLiteral("wxname"), ui->lineEdit_name->text() },
        { QStringLiteral("wxsex"), ui->comboBox_sex->currentText() },
        { QStringLiteral("wxphone"), ui->lineEdit_phone->text() },
        { QStringLiteral("wxemail"), ui->lineEdit_mail->text() },
        { QStringLiteral("wxaddress"), ui->lineEdit_city->text() },
        { QStringLiteral("wxbirthday"), ui->lineEdit_birth->text() },
        { QStringLiteral("idcard"), ui->lineEdit_idcard->text() },
        { QStringLiteral("company"), ui->lineEdit_company->text() },
        { QStringLiteral("department"), ui->lineEdit_depart->text() },
        { QStringLiteral("position"), ui->lineEdit_position->text() },
        { QStringLiteral("permissions"), QJsonArray::fromStringList(permissions()) },
        { QStringLiteral("status"), QStringLiteral("同意使用") },
        { QStringLiteral("tag1"), ui->lineEdit_tag->text() },
    };
}

void newFakeUser::on_confirmButton_clicked()
{
    if (ui->lineEdit_name->text().isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("虚拟用户名字不能为空"));
        return;
    }
    if (ui->lineEdit_phone->text().size() != 11) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("虚拟用户电话必须为11位"));
        return;
    }
    // Built once, so the body that is sent and the id asked for below describe the same entries.
    const QJsonObject form = body();
    // This line logs the categories and leaves out the personal fields of the form.
    qCInfo(lcStaff).noquote() << "permissions" << permissions().join(QLatin1Char(','));

    Service::Call call;
    call.path = kPath;
    call.body = form;
    // The same form confirmed again after a time-out is the same member.
    call.headers.append({ QStringLiteral("X-Request-Id"), m_resend.idFor(form) });
    call.window = this;
    call.indicator = m_indicator;
    call.control = ui->confirmButton;
    call.logName = QStringLiteral("addFakeUser");
    // The record is settled, so its id is dropped before the message opens; accept() comes after
    // the message.
    call.onData = [this](const QJsonObject &) {
        m_resend.forget();
        MessageBoxStyle::information(this, kHint, QStringLiteral("虚拟用户已经添加成功"));
        accept();
    };
    // A refusal is a final answer too, so the id is dropped here as well. Neither accept() nor
    // reject() is called.
    call.onRefused = [this](const QJsonObject &reply) {
        m_resend.forget();
        // A refusal without a usable message still says what happened.
        MessageBoxStyle::information(this, kHint, Service::refusalText(reply));
    };
    // forget() is not called here: the record may already exist, and the id that was kept is what
    // ties a repeated confirmation to it.
    call.onUnknown = [this] { emit outcomeUnknown(); };
    Service::send(call);
}

void newFakeUser::on_cancelButton_clicked()
{
    reject();
}

void newFakeUser::on_pushButton_tips_clicked()
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("使用说明"));
    box.setIcon(QMessageBox::Question);
    // RichText makes the h3 tags in the text a heading without leaving it to Qt to detect the
    // format.
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral("<h3>虚拟用户用于模拟真实用户，方便工资统计</h3>"));
    box.setInformativeText(QStringLiteral("部分没有微信的员工用户，可通过添加虚拟用户进行登记工作和统计工资，"
                                          "虚拟用户功能和真实用户一样，工作可由管理员进行扫码登记"));
    QPushButton *ok = MessageBoxStyle::addOkButton(&box, QStringLiteral("确定"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    MessageBoxStyle::execBox(&box);
}
