/*
 * Asks for a base number and one ratio per size and per colour, from which the quantity of each
 * bundle is to be worked out. The caller first passes the names with setSizeList() and
 * setColorList(), and after acceptance reads the base and ratios back as text; nothing is
 * multiplied here. While the user types, the text slots turn dots into colons and rewrite the
 * labels, so each name stands next to its ratio. The OK slot compares the number of ratios with
 * the number of names before it accepts.
 */
#include "numruledialog.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/wholenumbervalidator.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Whole numbers without a leading zero, with one colon or dot between them: "1:2:3" and "10.4"
// match, "0", "01" and "1::2" do not. "1:" is not a full match, but the validator lets it stand as
// the start of one, so it can still be typed on.
const QString kRatioPattern = QStringLiteral("^([1-9][0-9]*[:.]?)*[1-9][0-9]*$");
const QString kSizePrefix = QStringLiteral("尺码比例  【");
const QString kColourPrefix = QStringLiteral("颜色比例  【");

// "白1:红4:黑0" for the names and the ratios typed so far.
QString hint(const QStringList &names, const QString &text)
{
    // Empty parts are kept here, unlike in the ratio getters, so each ratio stays at the position
    // of its name. After "1:4:" the third name has an empty part and shows no number, while a name
    // with no part at all shows 0. Ratios beyond the last name do not appear.
    const QStringList parts = text.split(QLatin1Char(':'));
    QStringList out;
    for (int i = 0; i < names.size(); ++i)
        out << names.at(i) + (i < parts.size() ? parts.at(i) : QStringLiteral("0"));
    return out.join(QLatin1Char(':'));
}

} // namespace

// setText() emits textChanged again, so the calling slot is entered a second time. That inner call
// finds no dot and returns at once, which ends the recursion.
void ratioDotsToColons(QLineEdit *edit, const QString &text)
{
    if (!text.contains(QLatin1Char('.')))
        return;
    QString fixed = text;
    fixed.replace(QLatin1Char('.'), QLatin1Char(':'));
    // setText() moves the cursor to the end. Dot and colon are both one character, so the old
    // position still fits: after a dot typed in the middle of the ratios, the cursor stays right
    // behind it.
    const int pos = edit->cursorPosition();
    edit->setText(fixed);
    edit->setCursorPosition(pos);
}

NumRuleDialog::NumRuleDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Form)
{
    setObjectName(QStringLiteral("NumRuleDialog"));
    setWindowTitle(QStringLiteral("智能批量设置数量"));
    resize(640, 480);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowCloseButtonHint);

    auto *outer = new QVBoxLayout(this);
    ui->groupBox = new QGroupBox(QStringLiteral("各扎数量设置"), this);
    ui->groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *grid = new QGridLayout(ui->groupBox);
    // The label and edit parameters are references to the Form's pointers, so each call fills in
    // two members. Using those members before their row() call would dereference null.
    const auto row = [&](int r, QLabel *&label, const QString &labelName, const QString &text, QLineEdit *&edit,
                         const QString &editName, const QString &placeholder) {
        label = new QLabel(text, ui->groupBox);
        label->setObjectName(labelName);
        edit = new QLineEdit(ui->groupBox);
        edit->setObjectName(editName);
        edit->setPlaceholderText(placeholder);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
    };
    row(0, ui->label_base, QStringLiteral("label_base"), QStringLiteral("基础倍数"), ui->lineEdit_base,
        QStringLiteral("lineEdit_base"), QStringLiteral("输入基础倍数数量，如：50"));
    row(1, ui->label_size, QStringLiteral("label_size"), QStringLiteral("码数比列"), ui->lineEdit_size,
        QStringLiteral("lineEdit_size"), QStringLiteral("输入尺码比例，如：1:1:1 可用.替代:输入"));
    row(2, ui->label_color, QStringLiteral("label_color"), QStringLiteral("颜色比列"), ui->lineEdit_color,
        QStringLiteral("lineEdit_color"), QStringLiteral("输入颜色比例，如：1:1:1 可用.替代:输入"));
    ui->label = new QLabel(QStringLiteral("计算规则提示"), ui->groupBox);
    ui->label->setObjectName(QStringLiteral("label"));
    grid->addWidget(ui->label, 3, 0, 1, 2);
    ui->textEdit_tip = new QTextEdit(ui->groupBox);
    ui->textEdit_tip->setObjectName(QStringLiteral("textEdit_tip"));
    ui->textEdit_tip->setReadOnly(true);
    // The worked example is fixed text and does not follow the names passed in later.
    ui->textEdit_tip->setHtml(tipHtml());
    grid->addWidget(ui->textEdit_tip, 4, 0, 1, 2);
    outer->addWidget(ui->groupBox, 1);

    auto *buttons = new QHBoxLayout;
    ui->checkBox_noUse = new QCheckBox(QStringLiteral("不再显示"), this);
    ui->checkBox_noUse->setObjectName(QStringLiteral("checkBox_noUse"));
    buttons->addWidget(ui->checkBox_noUse);
    buttons->addStretch(1);
    ui->pushButton_cancel = new QPushButton(QStringLiteral("暂不使用"), this);
    ui->pushButton_cancel->setObjectName(QStringLiteral("SmallBlackButton"));
    ui->pushButton_ok = new QPushButton(QStringLiteral("确认数量"), this);
    ui->pushButton_ok->setObjectName(QStringLiteral("pushButton_ok"));
    for (QPushButton *b : { ui->pushButton_cancel, ui->pushButton_ok }) {
        // With auto-default off for both buttons, Enter in one of the fields neither accepts nor
        // cancels the dialog.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);

    // The base is a whole number from 1: the quantities are whole pieces, and
    // a decimal base used to be read as 0 pieces.
    ui->lineEdit_base->setValidator(new WholeNumberValidator(1, 999999, this));
    // A line edit does not take ownership of its validator, so the dialog is made the parent and
    // deletes them.
    const QRegularExpression ratios(kRatioPattern);
    ui->lineEdit_size->setValidator(new QRegularExpressionValidator(ratios, this));
    ui->lineEdit_color->setValidator(new QRegularExpressionValidator(ratios, this));

    connect(ui->lineEdit_size, &QLineEdit::textChanged, this, &NumRuleDialog::on_lineEdit_size_textChanged);
    connect(ui->lineEdit_color, &QLineEdit::textChanged, this, &NumRuleDialog::on_lineEdit_color_textChanged);
    connect(ui->pushButton_ok, &QPushButton::clicked, this, &NumRuleDialog::on_pushButton_ok_clicked);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &NumRuleDialog::on_pushButton_cancel_clicked);
    connect(ui->checkBox_noUse, &QCheckBox::toggled, this, &NumRuleDialog::on_checkBox_noUse_toggled);
    ui->lineEdit_base->setFocus();
}

NumRuleDialog::~NumRuleDialog()
{
    // Only the struct is freed here; the widgets go with the dialog, their parent.
    delete ui;
}

QString NumRuleDialog::tipHtml()
{
    return QStringLiteral("<div style=\"font-family:'SimSun'; font-size:9pt;\">"
                          "<p>用于自动生成各扎数量,扎数据录入将更加方便，确认后可在预览列表双击再次修改扎数量。</p>"
                          "<p>各扎数量 = 基数*码数比例*颜色比例</p>"
                          "<p>例子：</p>"
                          "<p>码数选择：S，M，L</p>"
                          "<p>颜色选择：白,红</p>"
                          "<p>基础倍数设为<b>【50件】</b></p>"
                          "<p>码数比例设为<b>【S:M:L=1:2:3】</b></p>"
                          "<p>颜色比例设为<b>【白:红=1:4】</b></p>"
                          "<p>则将生成以下6扎裁床数据，数量自动设置为：</p>"
                          "<p>S白：50*1*1=50<br>M白：50*2*1=100<br>L白：50*3*1=150<br>"
                          "S红: 50*1*4=200<br>M红：50*2*4=400<br>L红: 50*3*4=600</p></div>");
}

// With one size or none there is nothing to weigh, so the row is hidden and its ratio set to 1,
// which leaves a product unchanged. The names have to be stored first, because setText() can run
// the text slot, which reads m_sizeList for the label.
void NumRuleDialog::setSizeList(const QStringList &sizes)
{
    m_sizeList = sizes;
    ui->label_size->setText(kSizePrefix + sizes.join(QLatin1Char(':')) + QStringLiteral("】"));
    const bool several = sizes.size() > 1;
    ui->label_size->setVisible(several);
    ui->lineEdit_size->setVisible(several);
    if (!several)
        ui->lineEdit_size->setText(QStringLiteral("1"));
}

// Works as setSizeList() does, for the colours. Until both have been called the lists are empty,
// and the OK slot then checks the base alone.
void NumRuleDialog::setColorList(const QStringList &colours)
{
    m_colorList = colours;
    ui->label_color->setText(kColourPrefix + colours.join(QLatin1Char(':')) + QStringLiteral("】"));
    const bool several = colours.size() > 1;
    ui->label_color->setVisible(several);
    ui->lineEdit_color->setVisible(several);
    if (!several)
        ui->lineEdit_color->setText(QStringLiteral("1"));
}

// The text as it stands, which can be empty before the dialog is accepted. Converting it is up to
// the caller.
QString NumRuleDialog::baseMultiple() const
{
    return ui->lineEdit_base->text();
}

// Splitting at colons is enough, since the text slot has already replaced the dots. For a single
// size this gives the one entry "1".
QStringList NumRuleDialog::sizeRatios() const
{
    return ui->lineEdit_size->text().split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QStringList NumRuleDialog::colorRatios() const
{
    return ui->lineEdit_color->text().split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// The label is built from the field and not from the parameter, which still holds the dots: "1.4"
// would count as one part and put "1.4" behind the first name.
void NumRuleDialog::on_lineEdit_size_textChanged(const QString &text)
{
    ratioDotsToColons(ui->lineEdit_size, text);
    ui->label_size->setText(kSizePrefix + hint(m_sizeList, ui->lineEdit_size->text()) + QStringLiteral("】"));
}

void NumRuleDialog::on_lineEdit_color_textChanged(const QString &text)
{
    ratioDotsToColons(ui->lineEdit_color, text);
    ui->label_color->setText(kColourPrefix + hint(m_colorList, ui->lineEdit_color->text()) + QStringLiteral("】"));
}

// The first failed check shows its message and leaves the dialog open. Ratios are checked only for
// lists of more than one name, as the other rows are hidden and hold 1. For three sizes "1:2" is
// refused, since 2 parts do not match 3 names.
void NumRuleDialog::on_pushButton_ok_clicked()
{
    const auto refuse
        = [this](const QString &text) { MessageBoxStyle::information(this, QStringLiteral("温馨提示"), text); };
    const bool colours = m_colorList.size() > 1;
    const bool sizes = m_sizeList.size() > 1;
    if (ui->lineEdit_base->text().trimmed().isEmpty())
        return refuse(QStringLiteral("基础倍数不能为空"));
    if (colours && ui->lineEdit_color->text().isEmpty())
        return refuse(QStringLiteral("请输入颜色比例"));
    if (sizes && ui->lineEdit_size->text().isEmpty())
        return refuse(QStringLiteral("请输入尺码比例"));
    // An empty part ("1:2:") is a ratio not yet typed: it does not make up
    // the number.
    if (colours && colorRatios().size() != m_colorList.size())
        return refuse(QStringLiteral("颜色比例输入错误，请对比颜色比例和颜色个数是否一致"));
    if (sizes && sizeRatios().size() != m_sizeList.size())
        return refuse(QStringLiteral("尺码比例输入错误，请对比尺码比例和尺码个数是否一致"));
    accept();
}

void NumRuleDialog::on_pushButton_cancel_clicked()
{
    reject();
}

// Stored at the moment of the toggle, so the choice holds even if the dialog is then cancelled.
// Despite the key's name, "1" means the box not to show this again is ticked.
void NumRuleDialog::on_checkBox_noUse_toggled(bool checked)
{
    SetInidate(QStringLiteral("CUT/ISAUTONUM"), checked ? "1" : "0");
}
