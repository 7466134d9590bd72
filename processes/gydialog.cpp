/*
 * Lets the user enter or change one process of an order: its name, its prices, how it is measured
 * and how workers register it. Setters preset the fields, the measure type before the price
 * because it decides which field takes the price, and getters hand the values out. A preset price
 * left untouched comes back exactly as given, while a changed one must pass its field's rule
 * before OK accepts the dialog. The selectors below the measure type start from stored settings. A
 * rename is announced at once through sigRenameGy and does not wait for OK.
 */
#include "gydialog.h"

#include "records/processentry.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/moneyvalidator.h"
#include "common/presetlist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Setting keys of the two lists the user can edit: process names, offered here and in the rename
// dialog, and sizes, offered by chooseSizes. Each is read together with its default list below.
const QString kPresetZgy = QStringLiteral("PRESET/PREZGY");
const QString kPresetSize = QStringLiteral("PRESET/SIZE");
const QString kDefaultZgy = QStringLiteral("绣花,印花,烫图,拉橡筋,打条,整件,平车,打边,冚车,打扣,大烫");
const QString kDefaultSizes = QStringLiteral("F,XS,S,M,L,XL,XXL,XXXL");

// A price or second price has at most four decimals, an hourly wage three,
// a size group's price six; each below ten million, as the service takes it.
constexpr Money::Rule kPriceRule { Money::kPrice.maxMicros, 4 };
// So 12.3456 is within the rule of a price but has one decimal too many for an hourly wage, which
// stops at 12.345.
constexpr Money::Rule kWageRule { Money::kPrice.maxMicros, 3 };
constexpr Money::Rule kGroupPriceRule = Money::kPrice;
// The characters a price, second price or hourly wage field takes as typed.
constexpr int kPriceLength = 8;

// A price field as typed: at most kPriceLength characters, a refused key or
// paste named by that length even while the field is widened to show a longer
// stored price whole (presetField). The user's first change that leaves a
// text within the length narrows the field back, so a price typed in place of
// a long stored one is cut where a fresh field cuts it.
void limitTypedPrice(QLineEdit *edit, Money::Rule rule)
{
    // Set on the field as well as on the validator, because presetField compares a stored text
    // with maxLength to decide whether to widen the field.
    edit->setMaxLength(kPriceLength);
    MoneyValidator::install(edit, rule)->setTypedLength(kPriceLength);
    // textEdited comes from the user's typing and not from setText, so presetField can show a long
    // price without this narrowing the field under it. Example: a stored "12.123456" widens the
    // field to 9; deleting one character leaves 8, which fits, and the limit drops back to 8. A
    // text still 9 long leaves it wide.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit] {
        if (edit->maxLength() <= kPriceLength || edit->text().size() > kPriceLength)
            return;
        // Setting the length sets the text anew: the cursor goes to the end
        // and the edit counts as unmodified, so both are put back.
        const int cursor = edit->cursorPosition();
        edit->setMaxLength(kPriceLength);
        edit->setCursorPosition(cursor);
        edit->setModified(true);
    });
}

// Red marks whole-order registration and the last limit type, green the other limit types;
// applyBundleRules and applyLimitNote choose between the sets.
const QString kRedLabel = QStringLiteral("color: #e53935; font-weight: bold;");
const QString kRedCombo = QStringLiteral("QComboBox { color: #e53935; font-weight: bold; border: 2px solid #e53935; "
                                         "border-radius: 4px; padding: 2px 6px; background: #fff5f5; }");
const QString kRedNote = QStringLiteral("color: #e53935; font-weight: bold; padding: 6px 10px; background: #fff5f5; "
                                        "border: 1px solid #e53935; border-radius: 4px;");
const QString kGreenLabel = QStringLiteral("color: #389e0d; font-weight: bold;");
const QString kGreenCombo = QStringLiteral("QComboBox { color: #389e0d; font-weight: bold; border: 2px solid #52c41a; "
                                           "border-radius: 4px; padding: 2px 6px; background: #f6ffed; }");
const QString kGreenNote = QStringLiteral("color: #389e0d; font-weight: bold; padding: 6px 10px; background: #f6ffed; "
                                          "border: 1px solid #52c41a; border-radius: 4px;");

// The preset list under key, its default stored first when it is empty.
bool hintOn(const QString &key)
{
    // An empty value counts as on, so a hint shows until showProcessHint stores "false" under its
    // key.
    const QString v = GetInidate(key);
    return v.isEmpty() || v == QLatin1String("true");
}

void restyle(QWidget *w, const QString &objectName)
{
    // Style sheets select by object name, but a widget that is already polished does not pick up a
    // rule for a new name by itself; unpolish and polish make the style look it up again.
    w->setObjectName(objectName);
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

void selectText(QComboBox *box, const QString &text)
{
    // A text the box does not offer, an empty setting included, leaves the current choice as it
    // is. Choosing the entry that is already current emits no change signal, which is why some
    // callers apply their rules by hand afterwards.
    const int i = box->findText(text);
    if (i >= 0)
        box->setCurrentIndex(i);
}

QLabel *noteLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // One line of text plus the frame of the note style sheets: 6 px padding above and below and a
    // 1 px border on both sides make 6 + 6 + 1 + 1 = 14. Word wrap is off because a second line
    // would not fit this height. A change of that padding or border has to be carried over here.
    label->setFixedHeight(label->fontMetrics().height() + 14);
    label->hide();
    return label;
}

} // namespace

// Shows a hint with a "do not show again" box and tells whether to go on. A silenced hint answers
// true without showing anything, so a question put with withCancel then counts as agreed. Without
// a cancel button the result is true however the box is closed.
bool showProcessHint(
    QWidget *parent, const QString &settingsKey, const QString &title, const QString &text, bool withCancel)
{
    if (!hintOn(settingsKey))
        return true;
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(QMessageBox::Information);
    auto *check = new QCheckBox(QStringLiteral("不再提示"), &box);
    box.setCheckBox(check);
    QPushButton *ok = MessageBoxStyle::addOkButton(&box, QStringLiteral("确定"), QMessageBox::AcceptRole);
    if (withCancel) {
        QPushButton *cancel = MessageBoxStyle::addBlackButton(&box, QStringLiteral("取消"), QMessageBox::RejectRole);
        // Enter and Escape both land on cancel, so going on takes a deliberate choice of the OK
        // button.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
    }
    MessageBoxStyle::execBox(&box);
    // The tick is stored whichever button closed the box.
    if (check->isChecked())
        SetInidate(settingsKey, "false");
    return !withCancel || box.clickedButton() == ok;
}

gyDialog::gyDialog(QWidget *parent, const QString &title, bool isEdit)
    : QDialog(parent)
    , m_isEdit(isEdit)
{
    m_sizes = PresetList::read(kPresetSize, kDefaultSizes);
    // Needs m_isEdit, set by the initialiser above, to decide whether there is a rename button. It
    // also has to come before the calls below that reach into the widgets.
    buildWindow();
    resize(640, 520);
    setWindowTitle(title);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    if (m_isEdit) {
        if (hintOn(QStringLiteral("CONFIG/SHOW_EDIT_TIP"))) {
            // Runs from the event loop half a second later, so the constructor does not block on a
            // modal box. The dialog is the timer's context: if it is destroyed earlier, the hint
            // is dropped.
            QTimer::singleShot(500, this, [this] {
                showProcessHint(this, QStringLiteral("CONFIG/SHOW_EDIT_TIP"), QStringLiteral("温馨提示"),
                    QStringLiteral("编辑工序时，工序名称及部分属性不支持修改，修改整单登记和分扎登记时，"
                                   "需核对该工序已登记的正确性。"),
                    false);
            });
        }
        // Disabling stops only the user. setZgyName, setMeasureType and the rename dialog still
        // change these widgets from code.
        lineEdit_name->setEnabled(false);
        listWidget_preZgy->setEnabled(false);
        comboBox_measure->setEnabled(false);
    }

    fillPresetList(listWidget_preZgy);
    // Called by hand because the measure selector is not connected yet and took its first entry
    // silently while it was filled.
    applyMeasureRules();

    // Connected only now, so that filling the selectors stores nothing; from
    // here on every change of these four is remembered.
    connect(comboBox_measure, &QComboBox::currentTextChanged, this, &gyDialog::on_comboBox_measure_currentTextChanged);
    // Storing hangs on textActivated, which only a pick by the user emits, so setIsBundle does not
    // overwrite the remembered choice. The look of the form hangs on currentTextChanged instead,
    // which also follows changes made from code. The selectors connected below store on
    // currentTextChanged, so there a setter that changes the choice is remembered too.
    connect(comboBox_isBundle, &QComboBox::textActivated, this, &gyDialog::on_comboBox_isBundle_activated);
    connect(comboBox_isBundle, &QComboBox::currentTextChanged, this, [this] { applyBundleRules(); });
    connect(comboBox_autoNum, &QComboBox::currentTextChanged, this, &gyDialog::on_comboBox_autoNum_currentTextChanged);
    connect(comboBox_Limit, &QComboBox::currentTextChanged, this, &gyDialog::on_comboBox_Limit_currentTextChanged);
    connect(comboBox_ShowAllBundle, &QComboBox::currentTextChanged, this,
        &gyDialog::on_comboBox_ShowAllBundle_currentTextChanged);
    connect(
        comboBox_Hideprice, &QComboBox::currentTextChanged, this, &gyDialog::on_comboBox_Hideprice_currentTextChanged);

    // Restored after connecting, so a restored value that differs from the first entry runs
    // through the slots like any other change; for the last four it is written back unchanged.
    selectText(comboBox_isBundle, GetInidate(QStringLiteral("CUT/ISBUNDLE")));
    selectText(comboBox_autoNum, GetInidate(QStringLiteral("CUT/ISAUTONUM")));
    selectText(comboBox_Limit, GetInidate(QStringLiteral("CUT/ISLIMIT")));
    selectText(comboBox_ShowAllBundle, GetInidate(QStringLiteral("CUT/ISSHOWALL")));
    selectText(comboBox_Hideprice, GetInidate(QStringLiteral("CUT/ISHIDEPRICE")));

    // When a restored value equals the entry already shown, no signal has fired, so the bundle and
    // limit notes are brought in line here in any case.
    applyBundleRules();
    applyLimitNote();
}

gyDialog::~gyDialog() = default;

// Creates the widgets, fills the selectors and wires the buttons and the preset list. The
// selectors are left for the constructor to connect, and the two limit and bundle notes get their
// visibility from the apply methods. The preset column takes one third of the stretch, the form
// two thirds.
void gyDialog::buildWindow()
{
    auto *grid = new QGridLayout(this);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);

    auto *presetBox = new QGroupBox(QStringLiteral("预置工序"), this);
    auto *presetLayout = new QVBoxLayout(presetBox);
    listWidget_preZgy = new QListWidget(presetBox);
    listWidget_preZgy->setObjectName(QStringLiteral("listWidget_preZgy"));
    listWidget_preZgy->setToolTip(QStringLiteral(
        "<html><head/><body><p>选择想创建的工序，单击该项可自动填入到右侧的 工艺名称</p></body></html>"));
    pushButton_gySet = new QPushButton(QStringLiteral("设置"), presetBox);
    pushButton_gySet->setFlat(false);
    pushButton_gySet->setToolTip(
        QStringLiteral("<html><head/><body><p>点击设置可以增加或者减少预置工序个数</p></body></html>"));
    presetLayout->addWidget(listWidget_preZgy);
    presetLayout->addWidget(pushButton_gySet);
    grid->addWidget(presetBox, 0, 0);

    auto *setBox = new QGroupBox(QStringLiteral("工序设置"), this);
    auto *form = new QVBoxLayout(setBox);
    // Adds one line of label and field to the form. The row is returned so that a button can be
    // appended to it, as for the name and the piece price; labelOut hands back the label where it
    // is needed later for hiding, colouring or a tooltip.
    auto addRow = [&](const QString &labelText, QWidget *field, QLabel **labelOut = nullptr) {
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(labelText, setBox);
        row->addWidget(label);
        row->addWidget(field, 1);
        form->addLayout(row);
        if (labelOut)
            *labelOut = label;
        return row;
    };

    lineEdit_name = new QLineEdit(setBox);
    lineEdit_name->setObjectName(QStringLiteral("lineEdit_name"));
    lineEdit_name->setPlaceholderText(QStringLiteral("名称，点击 预置工序 填入，可手动设置"));
    lineEdit_name->setToolTip(
        QStringLiteral("工序名称，可点击左侧预置工序填入，也可手动输入；同一订单内工序名称不能重复，"
                       "设置后不能修改。"));
    QHBoxLayout *nameRow = addRow(QStringLiteral("工序名称："), lineEdit_name);
    // Built in edit mode only and hidden until setRenameOffered shows it; when adding a process
    // there is no such button.
    if (m_isEdit) {
        pushButton_rename = new QPushButton(QStringLiteral("改名"), setBox);
        pushButton_rename->setToolTip(QStringLiteral("修改工序名称并同步更新所有相关登记记录"));
        restyle(pushButton_rename, QStringLiteral("SmallButton"));
        pushButton_rename->hide();
        nameRow->addWidget(pushButton_rename);
        connect(pushButton_rename, &QPushButton::clicked, this, &gyDialog::onRenameClicked);
    }

    lineEdit_price = new QLineEdit(setBox);
    lineEdit_price->setObjectName(QStringLiteral("lineEdit_price"));
    lineEdit_price->setPlaceholderText(QStringLiteral("单价，请先设置计件方式的工序第一单价"));
    limitTypedPrice(lineEdit_price, kPriceRule);
    const QString priceHelp
        = QStringLiteral("计件单价选填：设置后员工扫码可看到单价且不能修改；留空则员工登记时自行填写单价；"
                         "单价暂未确定时可先填 0 占位。");
    lineEdit_price->setToolTip(priceHelp);
    QHBoxLayout *priceRow = addRow(QStringLiteral("计件单价："), lineEdit_price, &label_price);
    label_price->setToolTip(priceHelp);
    pushButton_addGroup = new QPushButton(QStringLiteral("+"), setBox);
    pushButton_addGroup->setObjectName(QStringLiteral("pushButton_addGroup"));
    // As wide as the style needs for its sign: a fixed 30 px leaves no room
    // beside the program's button padding, and the sign is not drawn.
    pushButton_addGroup->setMinimumWidth(30);
    pushButton_addGroup->setToolTip(QStringLiteral("添加分码单价"));
    priceRow->addWidget(pushButton_addGroup);

    // Holds the size group rows that appendGroup adds. It is placed here, empty, so that they
    // appear between the piece price and the second price, indented by 20 px.
    groupLayout = new QVBoxLayout;
    groupLayout->setContentsMargins(20, 0, 0, 0);
    groupLayout->setSpacing(2);
    form->addLayout(groupLayout);

    lineEdit_secondPrice = new QLineEdit(setBox);
    lineEdit_secondPrice->setObjectName(QStringLiteral("lineEdit_secondPrice"));
    lineEdit_secondPrice->setPlaceholderText(QStringLiteral("选填，特殊情况部分员工可指定第二单价"));
    limitTypedPrice(lineEdit_secondPrice, kPriceRule);
    lineEdit_secondPrice->setToolTip(QStringLiteral(
        "第二单价选填，留空表示没有第二单价。设为优先第二单价的员工按第二单价计算，例如有底薪与无底薪的员工、"
        "不同地区的两个工厂、厂内与外发人员；建议把较高的单价设为第二单价。"));
    addRow(QStringLiteral("第二单价："), lineEdit_secondPrice, &label_secondPrice);

    lineEdit_content = new QLineEdit(setBox);
    lineEdit_content->setObjectName(QStringLiteral("lineEdit_content"));
    lineEdit_content->setPlaceholderText(QStringLiteral("选填，备注加工要求等信息，扫码后显示"));
    lineEdit_content->setToolTip(QStringLiteral(
        "<html><head/><body><p>工序备注，可备注加工要求，工序细节等信息，该工序备注信息会显示在工序名称下方，"
        "备注信息可以让员工更清晰明了该选择哪一个工序。</p></body></html>"));
    addRow(QStringLiteral("工序备注："), lineEdit_content);

    lineEdit_wage = new QLineEdit(setBox);
    lineEdit_wage->setObjectName(QStringLiteral("lineEdit_wage"));
    lineEdit_wage->setPlaceholderText(QStringLiteral("输入计时方式的小时薪资"));
    limitTypedPrice(lineEdit_wage, kWageRule);
    const QString wageHelp
        = QStringLiteral("计时时薪选填：设置后员工登记时按此时薪计算且不能修改；留空则员工自行填写时薪。");
    lineEdit_wage->setToolTip(wageHelp);
    addRow(QStringLiteral("计时时薪："), lineEdit_wage, &label_wage);
    label_wage->setToolTip(wageHelp);

    const QString measureHelp = QStringLiteral("<p>选择该工艺的计量方式，同个订单的不同工艺可以有不同的计量方式</p>");
    comboBox_measure = new QComboBox(setBox);
    comboBox_measure->setObjectName(QStringLiteral("comboBox_measure"));
    comboBox_measure->addItems(ProcessTexts::measureTypes());
    comboBox_measure->setToolTip(QStringLiteral("<html><head/><body>") + measureHelp
        + QStringLiteral("<p>为保证计件准确性，设置后，无法修改。</p></body></html>"));
    QLabel *measureLabel = nullptr;
    addRow(QStringLiteral("计量方式："), comboBox_measure, &measureLabel);
    measureLabel->setToolTip(QStringLiteral("<html><head/><body>") + measureHelp + QStringLiteral("</body></html>"));

    comboBox_isBundle = new QComboBox(setBox);
    comboBox_isBundle->setObjectName(QStringLiteral("comboBox_isBundle"));
    // The order of this list carries meaning: its first entry is taken as registration per bundle,
    // which permits size group prices, and its last as whole-order registration, which shows the
    // red note.
    comboBox_isBundle->addItems(ProcessTexts::bundleTypes());
    const QString bundleHelp = QStringLiteral("分扎登记：员工按每一扎分别填写数量，适合多人完成的工序；"
                                              "整单登记：员工只填整单完成总数，适合一两个人完成的工序，如打扣。");
    comboBox_isBundle->setToolTip(bundleHelp + QStringLiteral("设置后无法修改。"));
    addRow(QStringLiteral("是否分扎："), comboBox_isBundle, &label_isBundle);
    label_isBundle->setToolTip(bundleHelp);
    label_bundleNote = noteLabel(setBox);
    label_bundleNote->setObjectName(QStringLiteral("label_bundleNote"));
    label_bundleNote->setText(QStringLiteral("订单这个工序(如打扣)1-2个人做，只填完成总数，不按分包登记。"));
    form->addWidget(label_bundleNote);

    comboBox_Limit = new QComboBox(setBox);
    comboBox_Limit->setObjectName(QStringLiteral("comboBox_Limit"));
    // Here too the position counts: applyLimitNote treats the last entry as the one without a
    // limit.
    comboBox_Limit->addItems(ProcessTexts::limitTypes());
    const QString limitHelp = QStringLiteral("以一扎 80 件为例：多次登记但不超总数，可分多次登记，累计不超过 80；"
                                             "登记一次且不超总数，只能登记一次且不超过 80；不限制，不校验登记数量。");
    comboBox_Limit->setToolTip(limitHelp);
    addRow(QStringLiteral("防错限制："), comboBox_Limit, &label_limit);
    label_limit->setToolTip(limitHelp);
    label_limitNote = noteLabel(setBox);
    label_limitNote->setObjectName(QStringLiteral("label_limitNote"));
    form->addWidget(label_limitNote);

    comboBox_autoNum = new QComboBox(setBox);
    comboBox_autoNum->setObjectName(QStringLiteral("comboBox_autoNum"));
    comboBox_autoNum->addItems(ProcessTexts::autoNumTypes());
    comboBox_autoNum->setToolTip(QStringLiteral("<html><head/><body><p>员工扫码后，该扎的数量，是否直接填入裁床数量，"
                                                "可选自动填入或者由员工手动点数填入。</p></body></html>"));
    addRow(QStringLiteral("自动上数："), comboBox_autoNum);

    comboBox_ShowAllBundle = new QComboBox(setBox);
    comboBox_ShowAllBundle->setObjectName(QStringLiteral("comboBox_ShowAllBundle"));
    comboBox_ShowAllBundle->addItems(ProcessTexts::showAllBundleTypes());
    comboBox_ShowAllBundle->setToolTip(
        QStringLiteral("以 10 扎的订单扫第 3 扎为例：只显示扫码扎，只显示第 3 扎；"
                       "显示所有扎号，显示全部 10 扎并勾选第 3 扎，可同时勾选其它扎一起登记。"));
    addRow(QStringLiteral("扎号显示："), comboBox_ShowAllBundle);

    comboBox_Hideprice = new QComboBox(setBox);
    comboBox_Hideprice->setObjectName(QStringLiteral("comboBox_Hideprice"));
    comboBox_Hideprice->addItems(ProcessTexts::hidePriceTypes());
    comboBox_Hideprice->setToolTip(QStringLiteral(
        "<html><head/><body><p>员工扫码后，是否显示工序单价，即使选择隐藏，登记完成后，也是可以看到单价的。"
        "编辑订单，等其它地方不会隐藏工价，仅隐藏扫码后界面。</p></body></html>"));
    addRow(QStringLiteral("隐藏工价："), comboBox_Hideprice);

    form->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    pushButton_cancel = new QPushButton(QStringLiteral("取消"), setBox);
    pushButton_ok = new QPushButton(QStringLiteral("确定"), setBox);
    buttons->addWidget(pushButton_cancel);
    buttons->addWidget(pushButton_ok);
    form->addLayout(buttons);
    grid->addWidget(setBox, 0, 1);

    connect(pushButton_gySet, &QPushButton::clicked, this, &gyDialog::on_pushButton_gySet_clicked);
    connect(pushButton_cancel, &QPushButton::clicked, this, &gyDialog::on_pushButton_cancel_clicked);
    connect(pushButton_ok, &QPushButton::clicked, this, &gyDialog::on_pushButton_ok_clicked);
    connect(listWidget_preZgy, &QListWidget::itemSelectionChanged, this,
        &gyDialog::on_listWidget_preZgy_itemSelectionChanged);
    connect(pushButton_addGroup, &QPushButton::clicked, this, &gyDialog::onAddPriceGroupClicked);

    restyle(pushButton_gySet, QStringLiteral("SmallButton"));
    restyle(pushButton_cancel, QStringLiteral("BlackButton"));
}

// Reads the setting anew on every call, so the rename dialog opens with the names as they are
// stored at that moment.
void gyDialog::fillPresetList(QListWidget *list)
{
    PresetList::fill(list, PresetList::read(kPresetZgy, kDefaultZgy));
}

QString gyDialog::getZgyName() const
{
    return lineEdit_name->text();
}
QString gyDialog::getContent() const
{
    return lineEdit_content->text();
}
QString gyDialog::getMeasureType() const
{
    return comboBox_measure->currentText();
}

// Compares with what the field showed after presetting, not with whether it was touched: a user
// who changes a price and types the old text back has left it unchanged. Without a preset it is
// false, so the text is then read as typed.
bool gyDialog::Preset::unchanged(const QLineEdit *edit) const
{
    return set && edit->text() == shown;
}

void gyDialog::presetField(QLineEdit *edit, Preset &preset, const QString &text)
{
    // Shown whole: left as it is, it goes out as given, so the field may not
    // show less of it than that (a stored "12.123456" is longer than the
    // eight characters that may be typed; limitTypedPrice narrows it again).
    if (text.size() > edit->maxLength())
        edit->setMaxLength(text.size());
    // Comes after the widening, since QLineEdit cuts a text to its maxLength as it is set.
    edit->setText(text);
    preset.set = true;
    preset.given = text;
    // Read back from the field rather than copied from text, because unchanged compares with the
    // field's own text.
    preset.shown = edit->text();
}

// The one way a price leaves the dialog. Untouched, a stored "12.123456" goes out with all six
// decimals although kPriceRule takes four; once changed, the field's text goes through figureText
// under its rule.
QString gyDialog::handedOut(const QLineEdit *edit, const Preset &preset, Money::Rule rule)
{
    return preset.unchanged(edit) ? preset.given : MoneyValidator::figureText(edit->text(), rule);
}

// The measure type picks the field: the piece price, the hourly wage or, for any other type, the
// fixed word below. Text left in a hidden field is ignored.
QString gyDialog::getPrice() const
{
    const QString m = getMeasureType();
    if (m == ProcessTexts::pieceRate())
        return handedOut(lineEdit_price, m_pricePreset, kPriceRule);
    if (m == ProcessTexts::timeRate())
        return handedOut(lineEdit_wage, m_wagePreset, kWageRule);
    return QStringLiteral("无");
}

// Empty outside piece rate even when the hidden field still holds a figure, since
// applyMeasureRules hides the fields without clearing them.
QString gyDialog::getSecondPrice() const
{
    return getMeasureType() == ProcessTexts::pieceRate()
        ? handedOut(lineEdit_secondPrice, m_secondPricePreset, kPriceRule)
        : QString();
}

QString gyDialog::getIsBundle() const
{
    return comboBox_isBundle->currentText();
}
QString gyDialog::getLimitType() const
{
    return comboBox_Limit->currentText();
}
QString gyDialog::getAutoNum() const
{
    return comboBox_autoNum->currentText();
}
QString gyDialog::getShowAllBundle() const
{
    return comboBox_ShowAllBundle->currentText();
}
QString gyDialog::getIsHidePrice() const
{
    return comboBox_Hideprice->currentText();
}

// Collects the size group prices in the order of their rows. The measure type is not asked again
// here, because applyMeasureRules removes the groups when the piece rate is left.
QJsonArray gyDialog::getMultiPrices() const
{
    QJsonArray groups;
    for (const Group &g : m_groups) {
        const QString price = handedOut(g.price, g.preset, kGroupPriceRule);
        // A row without sizes or without a price is left out silently, so a row added with "+" and
        // never filled does not keep the user from finishing.
        if (g.chosen.isEmpty() || price.isEmpty())
            continue;
        groups.append(MultiPriceGroup { g.chosen, price }.toJson());
    }
    return groups;
}

void gyDialog::setZgyName(const QString &name)
{
    lineEdit_name->setText(name);
    // Kept apart from the field as the old name that the rename dialog shows, compares with and
    // reports.
    m_currentName = name;
}

void gyDialog::setContent(const QString &content)
{
    lineEdit_content->setText(content);
}
void gyDialog::setMeasureType(const QString &measure)
{
    selectText(comboBox_measure, measure);
}

// Goes to the field of the measure type chosen at this moment, so setMeasureType has to come
// first: a wage set while piece rate is selected would land in the piece price. For a type that is
// neither, the price is not kept.
void gyDialog::setPrice(const QString &price)
{
    const QString m = getMeasureType();
    if (m == ProcessTexts::pieceRate())
        presetField(lineEdit_price, m_pricePreset, price);
    else if (m == ProcessTexts::timeRate())
        presetField(lineEdit_wage, m_wagePreset, price);
}

void gyDialog::setSecondPrice(const QString &price)
{
    presetField(lineEdit_secondPrice, m_secondPricePreset, price);
}

void gyDialog::setIsBundle(const QString &type)
{
    selectText(comboBox_isBundle, type);
    // The signal does this only when the choice really changes, so it is repeated for a type that
    // was already selected. Size groups stay, unlike after a pick by the user.
    applyBundleRules();
}

void gyDialog::setLimitType(const QString &type)
{
    selectText(comboBox_Limit, type);
    applyLimitNote();
}

void gyDialog::setAutoNum(const QString &type)
{
    selectText(comboBox_autoNum, type);
}
void gyDialog::setShowAllBundle(const QString &type)
{
    selectText(comboBox_ShowAllBundle, type);
}
void gyDialog::setIsHidePrice(const QString &type)
{
    selectText(comboBox_Hideprice, type);
}

// Replaces the rows on screen by the given groups. An entry that lacks sizes or price is skipped,
// and each price is preset so that it goes out as given while untouched.
void gyDialog::setMultiPricesJson(const QJsonArray &groups)
{
    clearMultiPrices();
    for (const QJsonValue &v : groups) {
        const QJsonObject o = v.toObject();
        if (!o.contains(QStringLiteral("sizes")) || !o.contains(QStringLiteral("price")))
            continue;
        const MultiPriceGroup read = MultiPriceGroup::fromJson(o);
        // The reference points into m_groups and is good only until the next append, so the row is
        // filled completely within this pass.
        Group &g = appendGroup();
        g.chosen = read.sizes;
        g.sizes->setText(read.sizes.join(QLatin1Char(',')));
        presetField(g.price, g.preset, read.price);
    }
}

void gyDialog::setRenameOffered(bool offered)
{
    // Without edit mode there is no button and the call does nothing.
    if (pushButton_rename)
        pushButton_rename->setVisible(offered);
}

// Hides the price fields and shows those of the chosen measure type. Figures typed before stay in
// the hidden fields and are back when the type is chosen again; the size groups are removed for
// good once the type is not piece rate.
void gyDialog::applyMeasureRules()
{
    label_price->hide();
    lineEdit_price->hide();
    label_secondPrice->hide();
    lineEdit_secondPrice->hide();
    label_wage->hide();
    lineEdit_wage->hide();
    const QString m = getMeasureType();
    if (m == ProcessTexts::pieceRate()) {
        label_price->show();
        lineEdit_price->show();
        label_secondPrice->show();
        lineEdit_secondPrice->show();
        // The "+" needs both conditions, piece rate here and registration per bundle;
        // applyBundleRules tests the same pair when the other selector changes.
        pushButton_addGroup->setVisible(getIsBundle() == ProcessTexts::bundleTypes().first());
    } else {
        if (m == ProcessTexts::timeRate()) {
            label_wage->show();
            lineEdit_wage->show();
        }
        pushButton_addGroup->hide();
        clearMultiPrices();
    }
}

// Brings the "+" button, the colours and the note in line with the bundle choice. It removes no
// size groups, so it can run during presetting; on_comboBox_isBundle_activated removes them after
// a pick by the user.
void gyDialog::applyBundleRules()
{
    const bool perBundle = getIsBundle() == ProcessTexts::bundleTypes().first();
    pushButton_addGroup->setVisible(getMeasureType() == ProcessTexts::pieceRate() && perBundle);
    if (getIsBundle() == ProcessTexts::bundleTypes().last()) {
        label_isBundle->setStyleSheet(kRedLabel);
        comboBox_isBundle->setStyleSheet(kRedCombo);
        label_bundleNote->setStyleSheet(kRedNote);
        label_bundleNote->show();
    } else {
        label_isBundle->setStyleSheet(QString());
        comboBox_isBundle->setStyleSheet(QString());
        label_bundleNote->hide();
    }
}

void gyDialog::applyLimitNote()
{
    const QString limit = getLimitType();
    const int i = ProcessTexts::limitTypes().indexOf(limit);
    // A text that is not in the list, an empty one included, gets neither colour nor note.
    if (i < 0) {
        label_limit->setStyleSheet(QString());
        comboBox_Limit->setStyleSheet(QString());
        label_limitNote->hide();
        return;
    }
    // Judged by position, not wording: in a list of three, index 2 equals 3 - 1 and turns red,
    // while 0 and 1 turn green. A new limit type therefore belongs before the last one.
    const bool open = i == ProcessTexts::limitTypes().size() - 1;
    label_limit->setStyleSheet(open ? kRedLabel : kGreenLabel);
    comboBox_Limit->setStyleSheet(open ? kRedCombo : kGreenCombo);
    label_limitNote->setStyleSheet(open ? kRedNote : kGreenNote);
    label_limitNote->setText(ProcessTexts::limitExplanation(limit));
    label_limitNote->show();
}

void gyDialog::on_comboBox_measure_currentTextChanged(const QString &)
{
    applyMeasureRules();
}

// Runs on a pick by the user only. Besides storing the choice it removes the size groups when they
// no longer apply, and picking the first entry again does not bring them back.
void gyDialog::on_comboBox_isBundle_activated(const QString &text)
{
    SetInidate(QStringLiteral("CUT/ISBUNDLE"), text);
    const bool plus = getMeasureType() == ProcessTexts::pieceRate() && text == ProcessTexts::bundleTypes().first();
    pushButton_addGroup->setVisible(plus);
    if (!plus)
        clearMultiPrices();
}

void gyDialog::on_comboBox_autoNum_currentTextChanged(const QString &text)
{
    SetInidate(QStringLiteral("CUT/ISAUTONUM"), text);
}

void gyDialog::on_comboBox_Limit_currentTextChanged(const QString &text)
{
    SetInidate(QStringLiteral("CUT/ISLIMIT"), text);
    applyLimitNote();
}

void gyDialog::on_comboBox_ShowAllBundle_currentTextChanged(const QString &text)
{
    SetInidate(QStringLiteral("CUT/ISSHOWALL"), text);
}

void gyDialog::on_comboBox_Hideprice_currentTextChanged(const QString &text)
{
    SetInidate(QStringLiteral("CUT/ISHIDEPRICE"), text);
}

void gyDialog::on_listWidget_preZgy_itemSelectionChanged()
{
    // currentItem is null when the list has no current entry, as after it has been emptied; the
    // typed name then stays.
    if (QListWidgetItem *item = listWidget_preZgy->currentItem())
        lineEdit_name->setText(item->text());
}

void gyDialog::on_pushButton_gySet_clicked()
{
    PresetList::edit(this, listWidget_preZgy, kPresetZgy, QStringLiteral("正在编辑预置工序列表"),
        QStringLiteral("请输入如\"绣花\"，并点击增加"));
}

void gyDialog::on_pushButton_cancel_clicked()
{
    reject();
}

// Returns the message for the first price that cannot be handed out, or an empty string when there
// is none. Only the fields of the chosen measure type are looked at, so a leftover in a hidden
// field does not hold the user up.
QString gyDialog::badPriceText() const
{
    // Read as the fields read it: "12." is 12, a lone point no figure; a
    // figure past the field's limits names the limit it passes. A price
    // given by the caller and left as it was goes out as it came: the
    // service holds it so, and a change of the remark or the limits must not
    // make the user retype it.
    // A changed price longer than the field takes as typed (a character of a
    // long stored one typed over) names that length; a size group's price
    // has none.
    const auto problem = [this](const QString &field, const QLineEdit *edit, const Preset &preset, Money::Rule rule) {
        const QString text = edit->text();
        // Blank is no fault here, as prices are optional; on_pushButton_ok_clicked asks about an
        // empty one afterwards.
        if (preset.unchanged(edit) || text.trimmed().isEmpty())
            return QString();
        if (MoneyValidator::read(text, rule) >= 0) {
            const bool limited = edit == lineEdit_price || edit == lineEdit_secondPrice || edit == lineEdit_wage;
            // Example: a stored "1234567.5" that now reads "1234567.6" is a valid figure, but its
            // 9 characters exceed the 8 that may be typed, so the message names 8.
            return limited && text.size() > kPriceLength
                ? QStringLiteral("%1最多填写%2个字符，请修改后再确定").arg(field).arg(kPriceLength)
                : QString();
        }
        // An empty limit text means that no limit was passed, so the message calls the text an
        // incomplete number instead.
        const QString limit = Money::limitText(Money::fault(text.trimmed(), rule), rule);
        return limit.isEmpty() ? QStringLiteral("%1不是完整的数字，请修改后再确定").arg(field)
                               : QStringLiteral("%1%2，请修改后再确定").arg(field, limit);
    };
    QString found;
    const QString m = getMeasureType();
    if (m == ProcessTexts::pieceRate()) {
        found = problem(QStringLiteral("计件单价"), lineEdit_price, m_pricePreset, kPriceRule);
        if (found.isEmpty())
            found = problem(QStringLiteral("第二单价"), lineEdit_secondPrice, m_secondPricePreset, kPriceRule);
        // The loop stops at the first message found. Rows are counted from 1 for the user, so
        // index 0 is named group 1.
        for (int i = 0; found.isEmpty() && i < m_groups.size(); ++i)
            found = problem(QStringLiteral("第%1组分码单价").arg(i + 1), m_groups.at(i).price, m_groups.at(i).preset,
                kGroupPriceRule);
    } else if (m == ProcessTexts::timeRate()) {
        found = problem(QStringLiteral("计时时薪"), lineEdit_wage, m_wagePreset, kWageRule);
    }
    return found;
}

// Checks in a fixed order, name, price figures, then the question about an empty price, and stops
// at the first that fails with the dialog still open. The question comes last so that it is put
// only for entries that could otherwise be accepted.
void gyDialog::on_pushButton_ok_clicked()
{
    // A name of blanks would be stored as a blank name.
    if (lineEdit_name->text().trimmed().isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("请先选择或输工序名称"));
        return;
    }
    // A lone point would be sent as no figure at all; a figure past its
    // field's limits says which.
    const QString badPrice = badPriceText();
    if (!badPrice.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), badPrice);
        return;
    }
    const QString m = getMeasureType();
    if (m == ProcessTexts::pieceRate() && lineEdit_price->text().isEmpty()) {
        // Going on is also the answer when the user has silenced this hint, so the empty price
        // then passes without a question.
        if (!showProcessHint(this, QStringLiteral("CONFIG/SHOW_EMPTY_PIECE_PRICE_TIP"), QStringLiteral("温馨提示"),
                QStringLiteral("计件单价未设置，如留空，员工扫码登记工序时，可自行填写单价，是否继续？"), true))
            return;
    } else if (m == ProcessTexts::timeRate() && lineEdit_wage->text().isEmpty()) {
        if (!showProcessHint(this, QStringLiteral("CONFIG/SHOW_EMPTY_HOUR_PRICE_TIP"), QStringLiteral("温馨提示"),
                QStringLiteral("计时时薪未设置，如留空，员工扫码登记工序时，可自行填写时薪，是否继续？"), true))
            return;
    }
    accept();
}

// Adds an empty row and returns its entry. The row widget belongs to the dialog and owns its two
// fields and the "-" button, so deleting the row deletes them. The returned reference becomes
// invalid with the next change to m_groups.
gyDialog::Group &gyDialog::appendGroup()
{
    Group g;
    g.row = new QWidget(this);
    auto *layout = new QHBoxLayout(g.row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    g.sizes = new QLineEdit(g.row);
    g.sizes->setObjectName(QStringLiteral("lineEdit_groupSizes"));
    // The sizes are chosen from a list, not typed: the event filter turns a mouse press on this
    // field into chooseSizes.
    g.sizes->setReadOnly(true);
    g.sizes->setPlaceholderText(QStringLiteral("选择码数"));
    g.sizes->installEventFilter(this);
    // Gets no typed length or validator; badPriceText reads it against kGroupPriceRule when OK is
    // pressed.
    g.price = new QLineEdit(g.row);
    g.price->setObjectName(QStringLiteral("lineEdit_groupPrice"));
    g.price->setPlaceholderText(QStringLiteral("输入该码数单价"));
    auto *remove = new QPushButton(QStringLiteral("-"), g.row);
    remove->setObjectName(QStringLiteral("pushButton_removeGroup"));
    remove->setMinimumWidth(30); // as "+": wide enough for its sign under the program's padding
    connect(remove, &QPushButton::clicked, this, &gyDialog::onRemovePriceGroupClicked);
    layout->addWidget(g.sizes, 1);
    layout->addWidget(g.price, 1);
    layout->addWidget(remove);
    groupLayout->addWidget(g.row);
    m_groups.append(g);
    return m_groups.last();
}

void gyDialog::removeGroup(int index)
{
    if (index < 0 || index >= m_groups.size())
        return;
    // A copy, because the entry is gone from m_groups while its widgets are still needed below.
    // The indexes of the later rows move down by one. Reading the entry by reference after takeAt
    // would not work.
    const Group g = m_groups.takeAt(index);
    groupLayout->removeWidget(g.row);
    // Out of the dialog at once; deleted later, as its "-" may be the sender.
    g.row->hide();
    // From here on the row has no owner, so deleteLater is what frees it.
    g.row->setParent(nullptr);
    g.row->deleteLater();
}

void gyDialog::onAddPriceGroupClicked()
{
    // At the limit the press has no effect and the hint is not shown either.
    if (m_groups.size() >= maxGroups)
        return;
    // The result is not used: the box has no cancel button and the row is added in any case.
    showProcessHint(this, QStringLiteral("CONFIG/SHOW_ADD_PRICE_TIP"), QStringLiteral("分码单价"),
        QStringLiteral("工序需按不同码数不同价格计算，则使用分码单价功能，指定码数（如S,M,L 可多选）使用指定价格，"
                       "未指定的，则使用默认计件价格"),
        false);
    appendGroup();
}

void gyDialog::onRemovePriceGroupClicked()
{
    // The row is found through the button's parent and not through an index stored at creation,
    // since indexes shift when an earlier row goes. Without a sender the pointer is null and the
    // loop does not start.
    auto *button = qobject_cast<QWidget *>(sender());
    for (int i = 0; button && i < m_groups.size(); ++i) {
        if (button->parentWidget() == m_groups.at(i).row) {
            removeGroup(i);
            return;
        }
    }
}

void gyDialog::clearMultiPrices()
{
    // Removing index 0 moves the next row to 0, so this ends when the list is empty.
    while (!m_groups.isEmpty())
        removeGroup(0);
}

bool gyDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < m_groups.size(); ++i) {
            if (watched == m_groups.at(i).sizes) {
                // chooseSizes runs a modal dialog, and m_groups may differ when it returns. The
                // filter therefore leaves the loop at once, and returning true keeps the press
                // from the field.
                chooseSizes(i);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Lets the user tick the sizes of one price group and writes them back only on OK. The group is
// passed by index and looked up again after the dialog, because a reference held while exec runs
// the event loop could become invalid.
void gyDialog::chooseSizes(int index)
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("sizeChooser"));
    dialog.setWindowTitle(QStringLiteral("选择码数"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("listWidget_sizes"));
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    auto fill = [&](bool select) {
        list->clear();
        list->addItems(m_sizes);
        if (!select)
            return;
        // A size chosen earlier but no longer among the presets cannot be ticked and is lost on
        // OK: with S and M chosen and a list of S and L, only S is selected and kept.
        for (const QString &s : m_groups.at(index).chosen) {
            const QList<QListWidgetItem *> found = list->findItems(s, Qt::MatchExactly);
            if (!found.isEmpty())
                found.first()->setSelected(true);
        }
    };
    fill(true);
    layout->addWidget(list);
    auto *row = new QHBoxLayout;
    auto *presets = new QPushButton(QStringLiteral("预置列表"), &dialog);
    auto *ok = new QPushButton(QStringLiteral("确定"), &dialog);
    row->addWidget(presets);
    row->addWidget(ok);
    layout->addLayout(row);
    restyle(presets, QStringLiteral("SmallBlackButton"));
    restyle(ok, QStringLiteral("SmallButton"));
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(presets, &QPushButton::clicked, &dialog, [&] {
        // When the editor reports no change the list and its ticks stay. Otherwise the list is
        // filled again from m_sizes without ticks, and the user chooses anew.
        if (!PresetList::edit(this, kPresetSize, QStringLiteral("正在编辑预置尺码列表"),
                QStringLiteral("请输入如\"XL\"，并点击增加"), &m_sizes))
            return;
        fill(false);
    });
    // The index was valid on entry but is tested again, as the groups may have shrunk meanwhile.
    if (dialog.exec() != QDialog::Accepted || index >= m_groups.size())
        return;
    QStringList chosen;
    // The sizes follow the order of the list, not of the clicks: L and then S, in a list of S, M,
    // L, gives "S,L". With nothing ticked the group is emptied, and getMultiPrices then leaves it
    // out.
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected())
            chosen << list->item(i)->text();
    }
    Group &g = m_groups[index];
    g.chosen = chosen;
    g.sizes->setText(chosen.join(QLatin1Char(',')));
}

// Asks for a new name in a dialog of its own, starting from m_currentName, then updates this
// dialog and emits sigRenameGy. Changing the registered records, as the note promises, is left to
// whoever receives the signal.
void gyDialog::onRenameClicked()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("renameDialog"));
    dialog.setWindowTitle(QStringLiteral("工序改名"));
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.resize(500, 400);
    auto *grid = new QGridLayout(&dialog);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);

    auto *presetBox = new QGroupBox(QStringLiteral("预置工序"), &dialog);
    auto *left = new QVBoxLayout(presetBox);
    auto *list = new QListWidget(presetBox);
    list->setToolTip(QStringLiteral("单击选择，自动填入右侧"));
    fillPresetList(list);
    auto *set = new QPushButton(QStringLiteral("设置"), presetBox);
    restyle(set, QStringLiteral("SmallButton"));
    left->addWidget(list);
    left->addWidget(set);
    grid->addWidget(presetBox, 0, 0);

    auto *renameBox = new QGroupBox(QStringLiteral("改名设置"), &dialog);
    auto *right = new QVBoxLayout(renameBox);
    right->addWidget(new QLabel(QStringLiteral("当前名称：%1").arg(m_currentName), renameBox));
    right->addWidget(new QLabel(QStringLiteral("新名称："), renameBox));
    auto *edit = new QLineEdit(m_currentName, renameBox);
    edit->setObjectName(QStringLiteral("lineEdit_newName"));
    edit->setPlaceholderText(QStringLiteral("请输入新工序名称，或左侧选择"));
    right->addWidget(edit);
    auto *note = new QLabel(QStringLiteral("注意：修改后，所有已登记该工序的记录也会同步修改名称。"), renameBox);
    note->setStyleSheet(QStringLiteral("color: gray; font-size: 12px;"));
    note->setWordWrap(true);
    right->addWidget(note);
    right->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"), renameBox);
    auto *confirm = new QPushButton(QStringLiteral("确认修改"), renameBox);
    restyle(cancel, QStringLiteral("BlackButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    right->addLayout(buttons);
    grid->addWidget(renameBox, 0, 1);

    connect(list, &QListWidget::itemClicked, edit, [edit](QListWidgetItem *item) { edit->setText(item->text()); });
    // Capturing by reference holds because exec below returns before these locals go out of scope.
    // The editor gets the list of the rename dialog, so that is the one the user works on.
    connect(set, &QPushButton::clicked, &dialog, [&] {
        PresetList::edit(this, list, kPresetZgy, QStringLiteral("正在编辑预置工序列表"),
            QStringLiteral("请输入如\"绣花\"，并点击增加"));
    });
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Blanks around the name are dropped before the tests, so " A " counts as "A" and a name of
    // blanks as empty.
    const QString newName = edit->text().trimmed();
    // The rename dialog is closed by now; after this message the user has to press the rename
    // button again.
    if (newName.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("提示"), QStringLiteral("工序名称不能为空"));
        return;
    }
    // An unchanged name emits nothing, so no receiver starts a rename without effect.
    if (newName == m_currentName)
        return;
    // Saved before m_currentName is overwritten, because the signal carries both names. A second
    // rename in the same dialog then starts from the new one.
    const QString oldName = m_currentName;
    m_currentName = newName;
    lineEdit_name->setText(newName);
    // Emitted last, so a receiver that calls getZgyName already gets the new name. Cancelling the
    // edit dialog afterwards does not take the signal back.
    emit sigRenameGy(oldName, newName);
}
