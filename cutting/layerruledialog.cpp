/*
 * Asks for a base number, the layers of each colour and the sets of each size, the last two typed
 * as ratios such as "18:21:11". The caller gives the names first with setSizeList and
 * setColorList, runs the dialog, and reads the getters after it was accepted. While the user
 * types, dots become colons and the labels pair each name with its count. The OK slot compares the
 * number of counts with the number of names, since the two are matched by position only.
 */
#include "layerruledialog.h"
#include "numruledialog.h"

#include "common/messageboxstyle.h"
#include "common/wholenumbervalidator.h"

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

// Numbers without a leading zero, joined by single colons or dots: "18:21" fits, "0:21" does not.
// An unfinished "18:" can still stand in the field while typing, so the OK slot counts the parts
// itself.
const QString kCountPattern = QStringLiteral("^([1-9][0-9]*[:.]?)*[1-9][0-9]*$");

// An empty text gives an empty list. With empty parts kept it would give one empty string and
// count as one entry.
QStringList partsOf(const QString &text)
{
    return text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// "白18:红21:白0" for the names and the counts typed so far.
QString pairs(const QStringList &names, const QString &text)
{
    // Traced for 白, 红, 白 and "18:21": parts has two entries, so the third name gets "0". The loop
    // runs over the names, so surplus counts do not show. The "0" is for display and never reaches
    // colorLayers or sizeSets.
    const QStringList parts = partsOf(text);
    QStringList out;
    for (int i = 0; i < names.size(); ++i)
        out << names.at(i) + (i < parts.size() ? parts.at(i) : QStringLiteral("0"));
    return out.join(QLatin1Char(':'));
}

} // namespace

LayerRuleDialog::LayerRuleDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Form)
{
    setObjectName(QStringLiteral("LayerRuleDialog"));
    setWindowTitle(QStringLiteral("颜色层数和尺码套数设置"));
    resize(1024, 768);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);

    auto *outer = new QVBoxLayout(this);
    ui->groupBox = new QGroupBox(QStringLiteral("各扎数量设置"), this);
    ui->groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *grid = new QGridLayout(ui->groupBox);
    // Makes one label and field per grid row and stores both in ui through the reference
    // parameters.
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
    // The base is a whole number: a decimal base was read as 0 pieces.
    row(0, ui->label_base, QStringLiteral("label_base"),
        QStringLiteral("颜色基础【默认1即可】【实际数量 = 颜色*颜色层数】"), ui->lineEdit_base,
        QStringLiteral("lineEdit_base"), QStringLiteral("输入基础倍数数量，如：50"));
    row(1, ui->label_color, QStringLiteral("label_color"), QStringLiteral("颜色层数"), ui->lineEdit_color,
        QStringLiteral("lineEdit_color"),
        QStringLiteral("每叠颜色层数，如白6层，红8层，则 白：红=6:8 可用.替代:输入【英文符号】"));
    row(2, ui->label_size, QStringLiteral("label_size"), QStringLiteral("尺码套数"), ui->lineEdit_size,
        QStringLiteral("lineEdit_size"),
        QStringLiteral("每层尺码数量，如S5件，M11件，则 S:M = 5:11 可用.替代:输入【英文符号】"));
    ui->label = new QLabel(QStringLiteral("计算规则提示"), ui->groupBox);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->textEdit_tip = new QTextEdit(ui->groupBox);
    ui->textEdit_tip->setObjectName(QStringLiteral("textEdit_tip"));
    ui->textEdit_tip->setReadOnly(true);
    ui->textEdit_tip->setHtml(ruleHtml(QStringLiteral("Segoe UI")));
    grid->addWidget(ui->label, 3, 0, Qt::AlignTop);
    grid->addWidget(ui->textEdit_tip, 3, 1);
    outer->addWidget(ui->groupBox, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ui->pushButton_cancel = new QPushButton(QStringLiteral("取消返回"), this);
    ui->pushButton_cancel->setObjectName(QStringLiteral("BlackButton"));
    ui->pushButton_ok = new QPushButton(QStringLiteral("确认数量"), this);
    ui->pushButton_ok->setObjectName(QStringLiteral("pushButton_ok"));
    for (QPushButton *b : { ui->pushButton_cancel, ui->pushButton_ok }) {
        // Keeps Enter in a field from clicking a button, so the dialog is not closed in the middle
        // of typing.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);

    ui->lineEdit_base->setValidator(new WholeNumberValidator(1, 999999, this));
    // Filled in advance, so the OK slot's test for an empty base matters only when the user clears
    // the field.
    ui->lineEdit_base->setText(QStringLiteral("1"));
    const QRegularExpression counts(kCountPattern);
    ui->lineEdit_color->setValidator(new QRegularExpressionValidator(counts, this));
    ui->lineEdit_size->setValidator(new QRegularExpressionValidator(counts, this));

    connect(ui->lineEdit_color, &QLineEdit::textChanged, this, &LayerRuleDialog::on_lineEdit_color_textChanged);
    connect(ui->lineEdit_size, &QLineEdit::textChanged, this, &LayerRuleDialog::on_lineEdit_size_textChanged);
    connect(ui->pushButton_ok, &QPushButton::clicked, this, &LayerRuleDialog::on_pushButton_ok_clicked);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &LayerRuleDialog::on_pushButton_cancel_clicked);
    // The base already has a value, so typing starts at the layer counts.
    ui->lineEdit_color->setFocus();
}

LayerRuleDialog::~LayerRuleDialog()
{
    delete ui;
}

QString LayerRuleDialog::ruleHtml(const QString &fontFamily)
{
    // Only the font is a parameter, put in for %1 by arg. The picture is read from the Qt
    // resources under that path. The sample repeats 白 to show that a colour is listed once per
    // band, not once per colour.
    return QStringLiteral(
        "<div style=\"font-family:'%1'; font-size:9pt;\">"
        "<p>根据裁床实际铺布数据录入即可按要求生成裁床扎号数据。既每个颜色铺了多少层，每层每个码数出多少套衣服。</p>"
        "<p><b>1.颜色层数</b></p>"
        "<p><img src=\":/assets/images/Designer.png\" width=\"240\" height=\"240\"/></p>"
        "<p>如图，顾名思义，一床布，从上到下4种颜色，分别是白18层，红21层，白11层，黄22层。</p>"
        "<p>颜色选择为：【白，红，白，黄】</p>"
        "<p>颜色层数为：【18：21：11：22】</p>"
        "<p><b>2.尺码套数</b></p>"
        "<p>尺码套数则是一层布，能出几件S码，M码,L码。比如，一层布能出3套S码，6套M码，8套L码。</p>"
        "<p>尺码选择为：【S，M，L】</p>"
        "<p>尺码套数为：【3：6：8】</p></div>")
        .arg(fontFamily);
}

// Keeps the names for the label and for the count check on OK. The label shows bare names until
// the size field first changes; from then on each name has a number.
void LayerRuleDialog::setSizeList(const QStringList &sizes)
{
    m_sizeList = sizes;
    ui->label_size->setText(QStringLiteral("尺码套数  【") + sizes.join(QLatin1Char(':')) + QStringLiteral("】"));
}

void LayerRuleDialog::setColorList(const QStringList &colours)
{
    m_colorList = colours;
    ui->label_color->setText(QStringLiteral("颜色层数  【") + colours.join(QLatin1Char(':')) + QStringLiteral("】"));
}

// Splits the field anew on each call, so it must be read while the dialog still exists. A blank
// field gives an empty list.
QStringList LayerRuleDialog::sizeSets() const
{
    return partsOf(ui->lineEdit_size->text());
}

QStringList LayerRuleDialog::colorLayers() const
{
    return partsOf(ui->lineEdit_color->text());
}

QString LayerRuleDialog::baseMultiple() const
{
    return ui->lineEdit_base->text();
}

void LayerRuleDialog::on_lineEdit_size_textChanged(const QString &text)
{
    // The dots are replaced first and the field is then read again, because text still holds what
    // was there before the replacement and would be split wrongly.
    ratioDotsToColons(ui->lineEdit_size, text);
    ui->label_size->setText(
        QStringLiteral("尺码套数  【") + pairs(m_sizeList, ui->lineEdit_size->text()) + QStringLiteral("】"));
}

void LayerRuleDialog::on_lineEdit_color_textChanged(const QString &text)
{
    // Same order as for the sizes: convert, then build the label from the field.
    ratioDotsToColons(ui->lineEdit_color, text);
    ui->label_color->setText(
        QStringLiteral("颜色层数  【") + pairs(m_colorList, ui->lineEdit_color->text()) + QStringLiteral("】"));
}

// Each refusal shows a message and leaves the dialog open with the input intact. Only a full pass
// reaches accept, which is what the caller waits for before reading the counts.
void LayerRuleDialog::on_pushButton_ok_clicked()
{
    const auto refuse
        = [this](const QString &text) { MessageBoxStyle::information(this, QStringLiteral("温馨提示"), text); };
    const QString colours = ui->lineEdit_color->text();
    const QString sizes = ui->lineEdit_size->text();
    if (ui->lineEdit_base->text().trimmed().isEmpty())
        return refuse(QStringLiteral("基础倍数不能为空"));
    // One ratio may stay blank, but not both. A blank one skips its count check below.
    if (colours.isEmpty() && sizes.isEmpty())
        return refuse(QStringLiteral("颜色层数和尺码套数至少输入一个"));
    // An empty part ("18:21:") is no count: it does not make up the number.
    if (!colours.isEmpty() && colorLayers().size() != m_colorList.size())
        return refuse(QStringLiteral("颜色层数输入错误，请对比颜色层数和颜色个数是否一致"));
    // Example: with S, M and L selected, "3:6" gives two parts against three names and is refused,
    // while "3:6:8" passes.
    if (!sizes.isEmpty() && sizeSets().size() != m_sizeList.size())
        return refuse(QStringLiteral("尺码套数输入错误，请对比尺码套数和尺码个数是否一致"));
    accept();
}

void LayerRuleDialog::on_pushButton_cancel_clicked()
{
    // Ends exec with a result other than Accepted, upon which the caller drops the preview.
    reject();
}
