/*
 * Edits the record of one member of staff, which is fetched by id and written back whole. The
 * constructor builds the form, covers it and starts the load; a usable reply fills the widgets and
 * opens the form for saving, and a bad one closes the dialog. Saving turns the widgets back into a
 * StaffRecord and posts it; if the answer is lost, the record is loaded again over the form.
 * m_loaded guards saving and m_closing lets a failed load end the dialog once. The process filter
 * lives in processList, selectedProcesses and allowAllProcess, which the check boxes mirror and
 * the save reads.
 */
#include "usereditform.h"

#include "common/getlistdialog.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "net/service.h"
#include "net/userlists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMovie>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcStaff)

namespace {

const QString kInfoPath = QStringLiteral("/admin/getuserinfo");
const QString kUpdatePath = QStringLiteral("/miniapps/updateuser");
const QString kHint = QStringLiteral("温馨提示");

// Both uses of %1 take the same colour, for text and border, and %2 is the background. The
// approved style, for example, passes #0f5132 and #d1e7dd.
const QString kComboBase = QStringLiteral(
    "QComboBox {  color: %1;  background: %2;  border: 2px solid %1;  font-weight: 600;  padding: 4px 8px;  "
    "border-radius: 6px;}");

// The white cover over the form while the record loads: it plays the
// loading animation while shown, and stops it when hidden.
class LoadingOverlay : public QLabel
{
public:
    // QLabel does not take ownership of a movie, so the movie is made a child of the label and is
    // deleted with it.
    explicit LoadingOverlay(QWidget *parent)
        : QLabel(parent)
        , m_movie(new QMovie(QStringLiteral(":/assets/images/loading.gif"), QByteArray(), this))
    {
        setMovie(m_movie);
    }

protected:
    // Starting here rather than in the constructor makes the animation run again each time
    // loadRecord() brings the cover back.
    void showEvent(QShowEvent *event) override
    {
        QLabel::showEvent(event);
        m_movie->start();
    }
    void hideEvent(QHideEvent *event) override
    {
        m_movie->stop();
        QLabel::hideEvent(event);
    }

private:
    QMovie *m_movie;
};

} // namespace

// The order matters: buildForm() allocates ui, the signals are connected before the defaults are
// set, and the overlay exists before loadRecord() uses it.
userEditForm::userEditForm(const QString &id, QWidget *parent)
    : QDialog(parent)
    , staffId(id)
{
    buildForm();
    resize(1024, 680);
    rebuildProcessCheckBoxes();

    connect(ui->allowAllProcessCheckBox, &QCheckBox::toggled, this, &userEditForm::on_allowAllProcessCheckBox_toggled);
    // Restyles on a change of status. The list was filled in buildForm(), before this connection,
    // so the first status needs the direct call to stylePrivilegeCombo() below.
    connect(ui->comboBox_privilege, &QComboBox::currentTextChanged, this, [this] { stylePrivilegeCombo(); });
    // 裁床 and 业务跟单 are the two categories that decide which extra limits are shown, so the other
    // category boxes need no such connection.
    connect(ui->checkBox_cc, &QCheckBox::toggled, this, [this] { updateExtraLimits(); });
    connect(ui->checkBox_wlzb, &QCheckBox::toggled, this, [this] { updateExtraLimits(); });
    connect(ui->cancelButton, &QPushButton::clicked, this, &userEditForm::on_cancelButton_clicked);
    connect(ui->confirmButton, &QPushButton::clicked, this, &userEditForm::on_confirmButton_clicked);
    connect(ui->processSetButton, &QPushButton::clicked, this, &userEditForm::on_processSetButton_clicked);

    stylePrivilegeCombo();
    ui->processScrollArea->hide();
    ui->processSetButton->hide();
    // A new check box is unticked, so this emits toggled and the slot connected above sets
    // allowAllProcess to true. Made before the connection, the call would leave that field
    // untouched.
    ui->allowAllProcessCheckBox->setChecked(true);
    updateExtraLimits();

    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint)
        & ~(Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint));
    ui->cancelButton->setObjectName(QStringLiteral("BlackButton"));

    // The form stays covered, and cannot be saved, until the record is in.
    m_overlay = new LoadingOverlay(this);
    m_overlay->setObjectName(QStringLiteral("loadingOverlay"));
    m_overlay->setStyleSheet(QStringLiteral("background-color:#ffffff"));
    m_overlay->setAlignment(Qt::AlignCenter);
    m_overlay->setGeometry(0, 0, width(), height());
    m_overlay->show();
    m_overlay->raise();
    ui->confirmButton->setEnabled(false);
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->resize(64, 32);
    m_indicator->move((width() - 64) / 2, (height() - 32) / 2);

    // The phone number can't be edited here, but the field still holds the loaded text and
    // saveBody() sends it back.
    ui->lineEdit_phone->setReadOnly(true);
    ui->lineEdit_phone->setEnabled(false);
    loadRecord();
}

// The indicator is a child widget and still exists at this point. Deleting ui frees the struct of
// pointers, while the widgets themselves go with their Qt parents.
userEditForm::~userEditForm()
{
    if (m_indicator)
        m_indicator->stopAnimation();
    delete ui;
}

void userEditForm::buildForm()
{
    ui = new Form;
    setWindowTitle(QStringLiteral("正在加载..."));
    auto *root = new QVBoxLayout(this);

    auto *scroll = new QScrollArea(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *frame = new QFrame(scroll);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *columns = new QHBoxLayout(frame);
    scroll->setWidget(frame);
    root->addWidget(scroll, 1);

    auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    // Basic data.
    auto *basic = new QGroupBox(QStringLiteral("基本信息"), frame);
    basic->setObjectName(QStringLiteral("groupBox_2"));
    auto *grid = new QGridLayout(basic);
    // Stores the new field in the Form through the reference and puts it beside its label. Row 2
    // is filled by hand with the sex combo, and row 3 stays empty.
    auto line = [&](QLineEdit *&field, const char *name, int row, const char *label) {
        field = new QLineEdit(basic);
        named(field, name);
        grid->addWidget(new QLabel(QString::fromUtf8(label), basic), row, 0);
        grid->addWidget(field, row, 1);
    };
    line(ui->lineEdit_name, "lineEdit_name", 0, "姓名：");
    line(ui->lineEdit_wxname, "lineEdit_wxname", 1, "微信昵称:");
    ui->comboBox_sex = new QComboBox(basic);
    named(ui->comboBox_sex, "comboBox_sex");
    // The first entry is the default: parseReply() selects index 0 when the record has no value,
    // so the order of the entries matters.
    ui->comboBox_sex->addItems({ QStringLiteral("女士"), QStringLiteral("先生") });
    grid->addWidget(new QLabel(QStringLiteral("性别："), basic), 2, 0);
    grid->addWidget(ui->comboBox_sex, 2, 1);
    line(ui->lineEdit_phone, "lineEdit_phone", 4, "手机号码：");
    line(ui->lineEdit_mail, "lineEdit_mail", 5, "邮箱地址：");
    line(ui->lineEdit_city, "lineEdit_city", 6, "位置：");
    line(ui->lineEdit_birth, "lineEdit_birth", 7, "出生日期：");
    line(ui->lineEdit_idcard, "lineEdit_idcard", 8, "身份证号：");
    line(ui->lineEdit_company, "lineEdit_company", 9, "所属公司：");
    line(ui->lineEdit_depart, "lineEdit_depart", 10, "所属部门：");
    line(ui->lineEdit_position, "lineEdit_position", 11, "职位：");
    line(ui->lineEdit_tag, "lineEdit_tag", 12, "备注：");
    columns->addWidget(basic, 2);

    // Categories and extra rights.
    auto *middle = new QVBoxLayout;
    auto *categories = new QGroupBox(QStringLiteral("权限分类设置"), frame);
    categories->setObjectName(QStringLiteral("groupBox"));
    auto *categoryLayout = new QVBoxLayout(categories);
    // For the six category boxes the label is also the stored value, which parseReply() compares
    // and saveBody() sends. If a label were reworded, a record with the old text would no longer
    // tick the box, and the old text would be kept among m_otherCategories.
    auto box = [](QCheckBox *&field, const char *name, const char *text, QGroupBox *parent, QVBoxLayout *layout) {
        field = new QCheckBox(QString::fromUtf8(text), parent);
        field->setObjectName(QLatin1String(name));
        layout->addWidget(field);
    };
    box(ui->checkBox_admin, "checkBox_admin", "超级管理员", categories, categoryLayout);
    box(ui->checkBox_wlzb, "checkBox_wlzb", "业务跟单", categories, categoryLayout);
    box(ui->checkBox_cc, "checkBox_cc", "裁床", categories, categoryLayout);
    box(ui->checkBox_bcpgy, "checkBox_bcpgy", "半成品工艺", categories, categoryLayout);
    box(ui->checkBox_cfgf, "checkBox_cfgf", "车缝工坊", categories, categoryLayout);
    box(ui->checkBox_cpgy, "checkBox_cpgy", "成品工艺", categories, categoryLayout);
    middle->addWidget(categories);
    auto *extra = new QGroupBox(QStringLiteral("额外功能限制"), frame);
    extra->setObjectName(QStringLiteral("extraLimitGroupBox"));
    auto *extraLayout = new QVBoxLayout(extra);
    box(ui->allowViewAllOrderCheckBox, "allowViewAllOrderCheckBox", "允许查看全部订单", extra, extraLayout);
    box(ui->allowEditAddOrderCheckBox, "allowEditAddOrderCheckBox", "允许编辑新增订单", extra, extraLayout);
    box(ui->allowEditModifyCutCheckBox, "allowEditModifyCutCheckBox", "允许编辑修改裁床", extra, extraLayout);
    box(ui->allowEditModifyRegisterCheckBox, "allowEditModifyRegisterCheckBox", "允许编辑修改登记", extra, extraLayout);
    box(ui->allowViewWageManagementCheckBox, "allowViewWageManagementCheckBox", "允许查看工资管理", extra, extraLayout);
    extraLayout->addStretch();
    auto *priceRow = new QHBoxLayout;
    priceRow->addWidget(new QLabel(QStringLiteral("计件优先："), extra));
    ui->comboBox_pricepriority = new QComboBox(extra);
    named(ui->comboBox_pricepriority, "comboBox_pricepriority");
    // The default price has to stay first, because a record without a price priority selects index
    // 0.
    ui->comboBox_pricepriority->addItems({ StaffTexts::defaultPrice, StaffTexts::secondPrice });
    priceRow->addWidget(ui->comboBox_pricepriority, 1);
    extraLayout->addLayout(priceRow);
    middle->addWidget(extra, 1);
    columns->addLayout(middle, 1);

    // Processes the worker sees when scanning.
    auto *process = new QGroupBox(QStringLiteral("工序查看筛选"), frame);
    process->setObjectName(QStringLiteral("processGroupBox"));
    auto *processLayout = new QVBoxLayout(process);
    ui->allowAllProcessCheckBox = new QCheckBox(QStringLiteral("扫码时允许查看权限内各个工序"), process);
    named(ui->allowAllProcessCheckBox, "allowAllProcessCheckBox");
    processLayout->addWidget(ui->allowAllProcessCheckBox);
    auto *note
        = new QLabel(QStringLiteral("允许后员工可以看自己权限内的各个工序，如只勾选部分，则员工只能看到他权限内且包含"
                                    "勾选的工序（如勾选\"印花\"，则\"印花铺布\"、\"印花\"、\"印花前片\"等只要包含"
                                    "\"印花\"的工序都可见，其它不可见），默认勾选即可"),
            process);
    note->setObjectName(QStringLiteral("processNoteLabel"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #bbbbbb; font-size: 12px;"));
    processLayout->addWidget(note);
    auto *setRow = new QHBoxLayout;
    setRow->addStretch();
    ui->processSetButton = new QPushButton(QStringLiteral("设置工序预置列表"), process);
    named(ui->processSetButton, "processSetButton");
    ui->processSetButton->setStyleSheet(QStringLiteral("color: #28B8A1; font-size: 12px;"));
    setRow->addWidget(ui->processSetButton);
    processLayout->addLayout(setRow);
    ui->processScrollArea = new QScrollArea(process);
    named(ui->processScrollArea, "processScrollArea");
    ui->processScrollArea->setWidgetResizable(true);
    ui->processContents = new QWidget(ui->processScrollArea);
    ui->processContents->setObjectName(QStringLiteral("processContents"));
    // Starts empty; rebuildProcessCheckBoxes() fills it. Top alignment keeps a short list together
    // instead of spreading it over the height.
    ui->processCheckBoxLayout = new QVBoxLayout(ui->processContents);
    ui->processCheckBoxLayout->setObjectName(QStringLiteral("processCheckBoxLayout"));
    ui->processCheckBoxLayout->setAlignment(Qt::AlignTop);
    ui->processScrollArea->setWidget(ui->processContents);
    processLayout->addWidget(ui->processScrollArea, 1);
    columns->addWidget(process, 1);

    // Status and the two buttons.
    auto *bottom = new QHBoxLayout;
    ui->privilegeLabel = new QLabel(QStringLiteral("权限状态："), this);
    ui->privilegeLabel->setObjectName(QStringLiteral("privilegeLabel"));
    bottom->addWidget(ui->privilegeLabel);
    ui->comboBox_privilege = new QComboBox(this);
    named(ui->comboBox_privilege, "comboBox_privilege");
    // The refused status comes first, so the combo stands on it until a record is loaded.
    // parseReply() also looks this entry up by text as its fallback, so it must stay in the list.
    ui->comboBox_privilege->addItems({ StaffTexts::refused, StaffTexts::approved, StaffTexts::waiting });
    bottom->addWidget(ui->comboBox_privilege);
    bottom->addStretch();
    ui->cancelButton = new QPushButton(QStringLiteral("取消更新"), this);
    named(ui->cancelButton, "cancelButton");
    ui->confirmButton = new QPushButton(QStringLiteral("确定保存"), this);
    named(ui->confirmButton, "confirmButton");
    bottom->addWidget(ui->cancelButton);
    bottom->addWidget(ui->confirmButton);
    root->addLayout(bottom);
}

// Used for the first load and again after a save with an unknown outcome. A reply body goes to
// parseReply(); a failure or time-out goes to failLoad() with an empty text, so no message box is
// added to the toast.
void userEditForm::loadRecord()
{
    // Read again (a save whose answer was lost): the form is covered and
    // cannot be saved until the service's record has replaced what it shows.
    m_loaded = false;
    ui->confirmButton->setEnabled(false);
    // The window can be maximised, so on a later load the cover is fitted to the current size
    // instead of the one it had at construction.
    m_overlay->setGeometry(rect());
    m_overlay->show();
    m_overlay->raise();
    Service::Call call;
    call.path = kInfoPath;
    call.body.insert(QStringLiteral("_id"), staffId);
    call.window = this;
    call.busyState = false;
    call.series = &m_loads;
    call.logName = QStringLiteral("getUserInfo");
    // Failure and time-out both end the dialog with the one toast.
    call.timeoutToast = QStringLiteral("网络错误");
    call.onBody = [this](const QByteArray &body) { parseReply(body); };
    call.onFailed = [this](const QString &) { failLoad(QString()); };
    call.onTimeout = [this] { failLoad(QString()); };
    Service::send(call);
}

// Ends the dialog after a load that can't be used. An empty text skips the message box. m_closing
// is set before the box opens, so a callback that arrives while it is up returns at once instead
// of opening a second box or filling the form.
void userEditForm::failLoad(const QString &box)
{
    if (m_closing)
        return;
    m_closing = true;
    m_overlay->hide();
    if (!box.isEmpty())
        MessageBoxStyle::information(this, kHint, box);
    reject();
}

// Checks the reply in steps, from readable JSON to status to record, and touches the fields after
// the last step, so a bad reply never leaves the form half filled. Each failed step ends in
// failLoad().
void userEditForm::parseReply(const QByteArray &body)
{
    if (m_closing)
        return;
    QJsonObject reply;
    if (!Service::parseReply(body, &reply, QStringLiteral("getUserInfo"))) {
        failLoad(Service::badReplyText());
        return;
    }
    // toInt() gives 0 for a missing status and for one sent as a string, so just the number 1
    // passes and the rest is treated as a refusal.
    if (reply.value(QStringLiteral("status")).toInt() != 1) {
        failLoad(Service::refusalText(reply));
        return;
    }
    // Without the member's record there is nothing to save over.
    const QJsonValue data = reply.value(QStringLiteral("data"));
    // toObject() gives an empty object when data is missing or of another type, so the record can
    // be parsed before the check below turns it down. A record without an _id is turned down as
    // well.
    const StaffRecord record = StaffRecord::fromJson(data.toObject());
    if (!data.isObject() || record._id.isEmpty()) {
        failLoad(Service::badReplyText());
        return;
    }
    m_overlay->hide();

    // Each field is overwritten, with empty text too, so nothing from an earlier load or from
    // unsaved typing remains.
    ui->lineEdit_name->setText(record.name);
    ui->lineEdit_wxname->setText(record.wxname);
    ui->lineEdit_company->setText(record.company);
    ui->lineEdit_city->setText(record.wxaddress);
    ui->lineEdit_phone->setText(record.wxphone);
    ui->lineEdit_mail->setText(record.wxemail);
    ui->lineEdit_birth->setText(record.wxbirthday);
    ui->lineEdit_idcard->setText(record.idcard);
    ui->lineEdit_depart->setText(record.department);
    ui->lineEdit_position->setText(record.position);
    ui->lineEdit_tag->setText(record.tag1);
    // Missing values take the form's defaults (女士, 默认单价); a value the
    // form does not list is kept as it came.
    if (!record.wxsex.isEmpty())
        selectKeeping(ui->comboBox_sex, record.wxsex);
    else
        ui->comboBox_sex->setCurrentIndex(0);
    // A price priority that is not in the list is added to it, so saving an untouched form sends
    // back the same text.
    if (!record.pricepriority.isEmpty())
        selectKeeping(ui->comboBox_pricepriority, record.pricepriority);
    else
        ui->comboBox_pricepriority->setCurrentIndex(0);
    // The service takes only the three statuses: anything else shows, and
    // is saved, as refused rather than sent back to be turned down.
    const int status = ui->comboBox_privilege->findText(record.status, Qt::MatchExactly);
    ui->comboBox_privilege->setCurrentIndex(
        status >= 0 ? status : ui->comboBox_privilege->findText(StaffTexts::refused, Qt::MatchExactly));
    stylePrivilegeCombo();
    setWindowTitle(record.name + QStringLiteral(" 的个人资料"));

    // Splits the stored categories in two: those with a box tick it, and the others go to
    // m_otherCategories, from which saveBody() returns them. A record with 裁床 and a category X
    // that has no box ticks checkBox_cc and keeps X. The list is cleared first, or a reload would
    // bring back categories the record has lost.
    const QList<QCheckBox *> boxes = categoryBoxesInSaveOrder();
    m_otherCategories.clear();
    // Every box from the record: a reload also unticks what the service
    // no longer holds.
    for (QCheckBox *b : boxes)
        b->setChecked(record.permissions.contains(b->text()));
    // The text is compared with each box; contains() then keeps a category that the record lists
    // twice from being stored twice.
    for (const QString &category : record.permissions) {
        bool known = false;
        for (QCheckBox *b : boxes) {
            if (b->text() == category)
                known = true;
        }
        if (!known && !m_otherCategories.contains(category))
            m_otherCategories << category;
    }

    // These boxes are filled even if the member's categories hide them, because saveBody() reads
    // their ticks whether they are visible or not.
    ui->allowViewAllOrderCheckBox->setChecked(record.allowViewAllOrder);
    ui->allowEditAddOrderCheckBox->setChecked(record.allowEditAddOrder);
    ui->allowEditModifyCutCheckBox->setChecked(record.allowEditModifyCut);
    ui->allowEditModifyRegisterCheckBox->setChecked(record.allowEditModifyRegister);
    ui->allowViewWageManagementCheckBox->setChecked(record.allowViewWageManagement);
    updateExtraLimits();
    loadProcessPermissions(record);

    // Set last, when the widgets, the extra limits and the process lists all hold the record; from
    // here on_confirmButton_clicked() may send.
    m_loaded = true;
    ui->confirmButton->setEnabled(true);
}

// Selects the text and appends it first if the combo lacks it. The added entry stays in the combo,
// so a second load with the same text finds it and adds no duplicate.
void userEditForm::selectKeeping(QComboBox *combo, const QString &text)
{
    int index = combo->findText(text, Qt::MatchExactly);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// The order counts for saving: saveBody() prepends while walking this list, so the last box here
// comes first in the saved array. It differs from the order on the screen.
QList<QCheckBox *> userEditForm::categoryBoxesInSaveOrder() const
{
    return { ui->checkBox_admin, ui->checkBox_bcpgy, ui->checkBox_cc, ui->checkBox_cfgf, ui->checkBox_cpgy,
        ui->checkBox_wlzb };
}

// Colours the combo and its label by the current status: green for approved, yellow for waiting,
// red for refused, and a neutral style for any other text. Approved and refused are recognised by
// a part of the text, so the two words tested here must stay in step with StaffTexts.
void userEditForm::stylePrivilegeCombo()
{
    const QString text = ui->comboBox_privilege->currentText();
    QString combo;
    QString label;
    if (text.contains(QStringLiteral("同意"))) {
        combo = kComboBase.arg(QStringLiteral("#0f5132"), QStringLiteral("#d1e7dd"));
        label = QStringLiteral("QLabel { color: #0f5132; font-weight: 600; }");
    } else if (text.contains(StaffTexts::waiting)) {
        combo = kComboBase.arg(QStringLiteral("#664d03"), QStringLiteral("#fff3cd"));
        label = QStringLiteral("QLabel { color: #664d03; font-weight: 600; }");
    } else if (text.contains(QStringLiteral("拒绝"))) {
        combo = kComboBase.arg(QStringLiteral("#842029"), QStringLiteral("#f8d7da"));
        label = QStringLiteral("QLabel { color: #842029; font-weight: 600; }");
    } else {
        combo = QStringLiteral("QComboBox {  font-weight: bold;  padding: 4px 8px;  border: 2px solid #dcdcdc;  "
                               "border-radius: 6px;}QComboBox::drop-down {  width: 24px;}");
        label = QStringLiteral("QLabel { font-weight: bold; }");
    }
    ui->comboBox_privilege->setStyleSheet(combo);
    ui->privilegeLabel->setStyleSheet(label);
}

// Shows the extra limits that fit the ticked categories. With neither 裁床 nor 业务跟单, just the
// view-all-orders box is visible; 裁床 adds the add-order box; 业务跟单 shows all five.
void userEditForm::updateExtraLimits()
{
    const bool cutter = ui->checkBox_cc->isChecked();
    const bool manager = ui->checkBox_wlzb->isChecked();
    // Hiding and disabling leave the tick alone, so a box that comes back has its old value, and
    // saveBody() reads that value in the meantime.
    auto show = [](QCheckBox *b, bool on) {
        b->setVisible(on);
        b->setEnabled(on);
    };
    show(ui->allowViewAllOrderCheckBox, true);
    show(ui->allowEditAddOrderCheckBox, cutter || manager);
    show(ui->allowEditModifyCutCheckBox, manager);
    show(ui->allowEditModifyRegisterCheckBox, manager);
    show(ui->allowViewWageManagementCheckBox, manager);
}

// Joins the administrator's process list with the processes chosen for this member. With a stored
// list of A and B, a choice of B and C and not all allowed, the boxes become A, B and C, with B
// and C ticked.
void userEditForm::loadProcessPermissions(const StaffRecord &record)
{
    processList = UserStore::current().gynameList;
    qCInfo(lcStaff).noquote() << "从loginForm获取管理员工序列表:" << processList.join(QLatin1Char(','));
    // Without the key every process is allowed, as in a fresh form.
    allowAllProcess = record.hasAllowAllProcess ? record.allowAllProcess : true;
    ui->allowAllProcessCheckBox->setChecked(allowAllProcess);
    selectedProcesses = record.selectedProcesses;
    // A chosen process that has left the administrator's list is added for this form; without a
    // box it would still be saved, but the user could neither see nor untick it.
    for (const QString &name : selectedProcesses) {
        if (!processList.contains(name)) {
            qCInfo(lcStaff).noquote() << "添加缺失的工序到列表:" << name;
            processList << name;
        }
    }
    // Set directly, since setChecked() above emits toggled only when the tick changes.
    ui->processScrollArea->setVisible(!allowAllProcess);
    ui->processSetButton->setVisible(!allowAllProcess);
    // The choice has no use while everything is allowed, so it is emptied before the boxes are
    // made and they all start unticked.
    if (allowAllProcess)
        selectedProcesses.clear();
    rebuildProcessCheckBoxes();
    qCInfo(lcStaff).noquote() << "工序权限数据加载完成:"
                              << "processList=" << processList.join(QLatin1Char(','))
                              << "allowAllProcess=" << allowAllProcess
                              << "selectedProcesses=" << selectedProcesses.join(QLatin1Char(','));
}

// Throws the process boxes away and makes one for each entry of processList, ticked according to
// selectedProcesses. Call it after either list is changed from code. The old boxes are deleted at
// once, so it must not be called from the toggled handler of one of them, which would delete the
// sender during its own signal.
void userEditForm::rebuildProcessCheckBoxes()
{
    for (QCheckBox *b : qAsConst(processCheckBoxes)) {
        ui->processCheckBoxLayout->removeWidget(b);
        delete b;
    }
    processCheckBoxes.clear();
    for (const QString &name : qAsConst(processList)) {
        auto *b = new QCheckBox(name, ui->processContents);
        // The tick is set before the connection is made, so building a box does not run the
        // handler that edits selectedProcesses.
        b->setChecked(selectedProcesses.contains(name));
        // The name is captured by copy, because the loop variable refers into processList, which
        // may be replaced while the box lives. The handler keeps a name in the selection once at
        // most.
        connect(b, &QCheckBox::toggled, this, [this, name](bool on) {
            if (on) {
                if (!selectedProcesses.contains(name))
                    selectedProcesses << name;
            } else {
                selectedProcesses.removeAll(name);
            }
        });
        processCheckBoxes << b;
        ui->processCheckBoxLayout->addWidget(b);
    }
}

// Runs for a click and for setChecked() from code. Ticking empties the selection and rebuilds the
// boxes to show that; unticking afterwards does not bring the old selection back, so the list
// reappears with no box ticked.
void userEditForm::on_allowAllProcessCheckBox_toggled(bool checked)
{
    allowAllProcess = checked;
    ui->processScrollArea->setVisible(!checked);
    ui->processSetButton->setVisible(!checked);
    if (checked) {
        selectedProcesses.clear();
        rebuildProcessCheckBoxes();
    }
}

// Lets the user edit the preset list and then passes it on to the service. Cancelling changes
// nothing. The new list is shown first, and showProcessList() puts back chosen processes that were
// removed, so the processList handed to syncGynameArray() contains them.
void userEditForm::on_processSetButton_clicked()
{
    getListDialog dialog(this, QStringLiteral("正在编辑预置工序列表"), QStringLiteral("请输入如\"绣花\"，并点击增加"));
    dialog.setList(processList);
    if (dialog.exec() != QDialog::Accepted)
        return;
    showProcessList(dialog.getList());
    // "设置完成" follows the service's acceptance; after a lost answer the
    // list is the one the service was found to hold.
    UserLists::syncGynameArray(processList, this, [this] { showProcessList(UserStore::current().gynameList); });
}

// Replaces the list but keeps each process that is still selected. With 印花 ticked and a new list
// holding just 绣花, the result is 绣花, 印花. The selection itself is not changed.
void userEditForm::showProcessList(const QStringList &list)
{
    processList = list;
    for (const QString &name : qAsConst(selectedProcesses)) {
        if (!processList.contains(name)) {
            qCInfo(lcStaff).noquote() << "在工序列表设置后添加缺失的已选工序:" << name;
            processList << name;
        }
    }
    rebuildProcessCheckBoxes();
}

// Builds the record in the shape parseReply() reads, taking the id from staffId. The phone and the
// hidden extra limits are included with their loaded values unless the user changed them.
QJsonObject userEditForm::saveBody() const
{
    StaffRecord r;
    r._id = staffId;
    r.name = ui->lineEdit_name->text();
    r.wxname = ui->lineEdit_wxname->text();
    r.wxsex = ui->comboBox_sex->currentText();
    r.wxphone = ui->lineEdit_phone->text();
    r.wxemail = ui->lineEdit_mail->text();
    r.wxaddress = ui->lineEdit_city->text();
    r.wxbirthday = ui->lineEdit_birth->text();
    r.idcard = ui->lineEdit_idcard->text();
    r.company = ui->lineEdit_company->text();
    r.department = ui->lineEdit_depart->text();
    r.position = ui->lineEdit_position->text();
    // Prepending reverses the save order: with 超级管理员 and 裁床 ticked, the array starts with 裁床, then
    // 超级管理员. The categories without a box follow at the end; left out, they would be missing from
    // the record that is sent.
    for (QCheckBox *b : categoryBoxesInSaveOrder())
        if (b->isChecked())
            r.permissions.prepend(b->text());
    r.permissions << m_otherCategories;
    r.status = ui->comboBox_privilege->currentText();
    r.pricepriority = ui->comboBox_pricepriority->currentText();
    r.tag1 = ui->lineEdit_tag->text();
    // Taken from the members, not from the boxes: the handlers keep them up to date. While all
    // processes are allowed, the selection sent is empty.
    r.allowAllProcess = allowAllProcess;
    r.selectedProcesses = selectedProcesses;
    r.allowViewAllOrder = ui->allowViewAllOrderCheckBox->isChecked();
    r.allowEditAddOrder = ui->allowEditAddOrderCheckBox->isChecked();
    r.allowEditModifyCut = ui->allowEditModifyCutCheckBox->isChecked();
    r.allowEditModifyRegister = ui->allowEditModifyRegisterCheckBox->isChecked();
    r.allowViewWageManagement = ui->allowViewWageManagementCheckBox->isChecked();
    return r.toJson();
}

void userEditForm::on_confirmButton_clicked()
{
    // Backs up the disabled button: if the slot is reached in another way before a record is in, a
    // form of defaults must not be sent under this member's id.
    if (!m_loaded)
        return;
    const QJsonObject body = saveBody();
    // This line logs the categories alone, not the personal data in the body.
    qCInfo(lcStaff).noquote() << "permissions"
                              << body.value(QStringLiteral("permissions")).toVariant().toStringList().join(',');
    Service::Call call;
    call.path = kUpdatePath;
    call.body = body;
    call.window = this;
    call.indicator = m_indicator;
    call.control = ui->confirmButton;
    call.logName = QStringLiteral("updateUser");
    // The user is told how the change reaches the member's phone, then the dialog is accepted; the
    // caller can take Accepted as a sign that the service confirmed the update.
    call.onData = [this](const QJsonObject &) {
        MessageBoxStyle::information(
            this, QStringLiteral("更新成功"), QStringLiteral("员工重新打开小程序或回到微信首页重新扫码生效"));
        accept();
    };
    // The staff member read again shows what the service holds.
    call.onUnknown = [this] { loadRecord(); };
    Service::send(call);
}

void userEditForm::on_cancelButton_clicked()
{
    reject();
}
