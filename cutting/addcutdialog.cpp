/*
 * Builds and runs the input form for one cut bundle and turns it into a JSON record and back. The
 * constructor lays out the fields, wires the buttons and fills the two combo boxes with presets;
 * setRecord then loads a bundle, and record() reads the fields once the dialog was accepted. OK
 * goes through validateInputs, which either shows one message and keeps the dialog open or
 * accepts. Size and colour are free text: keepTypedItem makes a typed value an item of its combo,
 * and editPresets refills a combo without losing what was entered.
 */
#include "addcutdialog.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/presetlist.h"
#include "common/wholenumbervalidator.h"
#include "records/jsonvalue.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

// This only declares the category; the program needs a single Q_LOGGING_CATEGORY definition of
// lcCut to link.
Q_DECLARE_LOGGING_CATEGORY(lcCut)

namespace {

// The key picks the stored list in PresetList, and bundlePresetList also compares it with kSizeKey
// to choose the defaults.
const QString kSizeKey = QStringLiteral("PRESET/SIZE");
const QString kColourKey = QStringLiteral("PRESET/COLOUR");

QDoubleValidator *decimals(double top, int places, QObject *parent)
{
    auto *v = new QDoubleValidator(0, top, places, parent);
    v->setNotation(QDoubleValidator::StandardNotation);
    v->setLocale(QLocale::c());
    return v;
}

// A text typed into a combo box that no item holds joins its items, at
// every change of the text (so "XL" typed leaves "X" and "XL"); an empty
// text never does.
void keepTypedItem(QComboBox *combo)
{
    // The search is exact and case sensitive, so "xl" joins the list beside "XL", while a second
    // "XL" does not.
    const QString text = combo->currentText();
    if (!text.isEmpty() && combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        combo->addItem(text);
}

} // namespace

// The defaults are one comma-separated text. A key other than kSizeKey gets the colours, so a
// third kind of preset needs its own case here.
QStringList bundlePresetList(const QString &key)
{
    return PresetList::read(key,
        key == kSizeKey ? QStringLiteral("F,XS,S,M,L,XL,XXL,XXXL") : QStringLiteral("白,黑,杏,红,卡其,蓝,黄,绿,紫"));
}

// The operator field is disabled here and stays empty until setRecord fills it, and validateInputs
// refuses an empty operator. A caller therefore has to call setRecord with a "work" value before
// the dialog can be accepted.
addCutDialog::addCutDialog(QString mainid, QWidget *parent)
    : QDialog(parent)
    , m_mainid(std::move(mainid))
{
    setObjectName(QStringLiteral("addCutDialog"));
    resize(360, 480);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Tessaloom"));

    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("裁床数据编辑"), this);
    auto *groupLayout = new QVBoxLayout(group);
    auto *grid = new QGridLayout;
    groupLayout->addLayout(grid);
    int row = 0;
    // Appends one label and input to the grid, with an optional button to the right of the input
    // at a width ratio of 5 to 1. It advances the captured `row`, so the order of the calls below
    // is the order on screen.
    auto addRow = [&](const QString &label, QWidget *input, QWidget *button = nullptr) {
        grid->addWidget(new QLabel(label, group), row, 0);
        if (button) {
            auto *pair = new QHBoxLayout;
            pair->addWidget(input, 5);
            pair->addWidget(button, 1);
            grid->addLayout(pair, row, 1);
        } else {
            grid->addWidget(input, row, 1);
        }
        ++row;
    };
    auto lineEdit = [&](const char *name, const QString &placeholder) {
        auto *e = new QLineEdit(group);
        e->setObjectName(QLatin1String(name));
        e->setPlaceholderText(placeholder);
        return e;
    };
    ui.lineEdit_bundle = lineEdit("lineEdit_bundle", QStringLiteral("请输入编号,必填"));
    ui.comboBox_size = new QComboBox(group);
    ui.comboBox_size->setObjectName(QStringLiteral("comboBox_size"));
    ui.pushButton_size = new QPushButton(QStringLiteral("预置尺码"), group);
    ui.comboBox_colour = new QComboBox(group);
    ui.comboBox_colour->setObjectName(QStringLiteral("comboBox_colour"));
    ui.pushButton_colour = new QPushButton(QStringLiteral("预置颜色"), group);
    ui.lineEdit_num = lineEdit("lineEdit_num", QStringLiteral("请输入数量,必填"));
    ui.lineEdit_batch = lineEdit("lineEdit_batch", QStringLiteral("请输入床号批次,必填"));
    ui.lineEdit_work = lineEdit("lineEdit_work", QStringLiteral("请输入名字,必填"));
    ui.lineEdit_loss = lineEdit("lineEdit_loss", QStringLiteral("请输入损耗,可选"));
    ui.lineEdit_des = lineEdit("lineEdit_des", QStringLiteral("请输入备注,可选"));
    addRow(QStringLiteral("扎号："), ui.lineEdit_bundle);
    addRow(QStringLiteral("尺码："), ui.comboBox_size, ui.pushButton_size);
    addRow(QStringLiteral("颜色："), ui.comboBox_colour, ui.pushButton_colour);
    addRow(QStringLiteral("数量："), ui.lineEdit_num);
    addRow(QStringLiteral("床号批次："), ui.lineEdit_batch);
    addRow(QStringLiteral("作业员："), ui.lineEdit_work);
    addRow(QStringLiteral("损耗："), ui.lineEdit_loss);
    addRow(QStringLiteral("备注："), ui.lineEdit_des);
    groupLayout->addWidget(new QLabel(QStringLiteral("温馨提示：数量改小可选同步到该扎所有登记。"), group));
    outer->addWidget(group);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ui.pushButton_cancel = new QPushButton(QStringLiteral("取消"), this);
    ui.pushButton_cancel->setFocusPolicy(Qt::ClickFocus);
    ui.pushButton_ok = new QPushButton(QStringLiteral("确定"), this);
    ui.pushButton_ok->setDefault(true);
    buttons->addWidget(ui.pushButton_cancel);
    buttons->addWidget(ui.pushButton_ok);
    outer->addLayout(buttons);

    connect(ui.pushButton_ok, &QPushButton::clicked, this, &addCutDialog::on_pushButton_ok_clicked);
    connect(ui.pushButton_cancel, &QPushButton::clicked, this, &addCutDialog::on_pushButton_cancel_clicked);
    connect(ui.pushButton_size, &QPushButton::clicked, this, &addCutDialog::on_pushButton_size_clicked);
    connect(ui.pushButton_colour, &QPushButton::clicked, this, &addCutDialog::on_pushButton_colour_clicked);
    // Both preset buttons carry the same object name, so a search by that name cannot tell them
    // apart. The clicks do not depend on names, as they are connected through the pointers above.
    ui.pushButton_ok->setObjectName(QStringLiteral("pushButton_ok"));
    ui.pushButton_cancel->setObjectName(QStringLiteral("BlackButton"));
    ui.pushButton_size->setObjectName(QStringLiteral("SmallBlackButton"));
    ui.pushButton_colour->setObjectName(QStringLiteral("SmallBlackButton"));

    ui.lineEdit_bundle->setValidator(decimals(9999, 3, this));
    // A quantity is a whole number, not a decimal like the loss: the service
    // stores a bundle's pieces as a whole count and refuses any other, the
    // decrease question and a synchronisation compare whole counts (a
    // fraction would read as 0 and ask to lower every registration to 0),
    // and the bundle dialogs and page totals count whole pieces only.
    ui.lineEdit_num->setValidator(new WholeNumberValidator(99999, this));
    ui.lineEdit_loss->setValidator(decimals(99999, 2, this));
    // Shown for information only; the text changes through setRecord, not by typing.
    ui.lineEdit_work->setEnabled(false);
    ui.lineEdit_num->setFocus();
    qCInfo(lcCut) << "addCutForm::addCutForm()" << m_mainid;

    // With NoInsert the combo does not add items by itself on Enter; keepTypedItem is what adds
    // them. The connection is made before the presets are loaded, which is harmless because a
    // preset's text is found among the items.
    for (QComboBox *combo : { ui.comboBox_size, ui.comboBox_colour }) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // The combo's own signal: it outlives the line edit that a refill of
        // the presets replaces.
        connect(combo, &QComboBox::editTextChanged, combo, [combo] { keepTypedItem(combo); });
    }
    // Filling an empty combo selects its first item, here "F" with the default sizes. The empty
    // texts set afterwards undo that, so a new bundle starts without a size or colour the user did
    // not choose.
    ui.comboBox_size->addItems(bundlePresetList(kSizeKey));
    ui.comboBox_colour->addItems(bundlePresetList(kColourKey));
    ui.comboBox_size->setCurrentText(QString());
    ui.comboBox_colour->setCurrentText(QString());
}

// Loads a bundle into the fields. Values are set by code and so are not held back by the
// validators; the checks come with OK.
void addCutDialog::setRecord(const QJsonObject &record)
{
    ui.lineEdit_work->setText(JsonValue::string(record.value(QStringLiteral("work"))));
    ui.lineEdit_bundle->setText(JsonValue::string(record.value(QStringLiteral("bundle"))));
    ui.lineEdit_batch->setText(JsonValue::string(record.value(QStringLiteral("batch"))));
    ui.lineEdit_num->setText(JsonValue::string(record.value(QStringLiteral("num"))));
    const QJsonValue loss = record.value(QStringLiteral("loss"));
    // The loss may arrive as a number or as a text, and both end up in the same form: "1.50" and
    // 1.5 are shown as 1.5. A missing loss is shown as 0, not as an empty field.
    ui.lineEdit_loss->setText(QString::number(loss.isString() ? loss.toString().toDouble() : loss.toDouble(), 'g', 6));
    ui.comboBox_size->setCurrentText(JsonValue::string(record.value(QStringLiteral("size"))));
    // Setting a text equal to the present one emits no signal, so the item is ensured by a direct
    // call as well.
    keepTypedItem(ui.comboBox_size);
    ui.comboBox_colour->setCurrentText(JsonValue::string(record.value(QStringLiteral("colour"))));
    keepTypedItem(ui.comboBox_colour);
    ui.lineEdit_des->setText(JsonValue::string(record.value(QStringLiteral("des"))));
    // Has no field in the form; it is kept only so that record() can hand it back unchanged.
    m_sequence = JsonValue::string(record.value(QStringLiteral("sequence")));
}

// Reads the fields as they stand, without checking them, so the result is meaningful only after
// validateInputs accepted. The quantity stays text while the loss becomes a number.
QJsonObject addCutDialog::record() const
{
    bool ok = false;
    double loss = ui.lineEdit_loss->text().toDouble(&ok);
    // An empty field fails the conversion. Texts such as "inf" or "nan" convert successfully, yet
    // JSON has no number for them, hence the second test.
    if (!ok || !qIsFinite(loss))
        loss = 0;
    return QJsonObject {
        { QStringLiteral("work"), ui.lineEdit_work->text() },
        { QStringLiteral("bundle"), ui.lineEdit_bundle->text() },
        { QStringLiteral("batch"), ui.lineEdit_batch->text() },
        { QStringLiteral("num"), ui.lineEdit_num->text() },
        { QStringLiteral("loss"), loss },
        { QStringLiteral("size"), ui.comboBox_size->currentText() },
        { QStringLiteral("colour"), ui.comboBox_colour->currentText() },
        { QStringLiteral("des"), ui.lineEdit_des->text() },
        { QStringLiteral("sequence"), m_sequence },
        { QStringLiteral("mainid"), m_mainid },
    };
}

// Stops at the first failed check, so the user sees one message at a time and the dialog stays
// open with its input.
void addCutDialog::validateInputs()
{
    const QString title = QStringLiteral("温馨提示");
    if (ui.lineEdit_bundle->text().isEmpty()) {
        MessageBoxStyle::information(this, title, QStringLiteral("请先输入匝号，再继续提交"));
        return;
    }
    if (ui.lineEdit_num->text().isEmpty()) {
        MessageBoxStyle::information(this, title, QStringLiteral("请先输入数量，再继续提交"));
        return;
    }
    if (ui.lineEdit_work->text().isEmpty()) {
        MessageBoxStyle::information(this, title, QStringLiteral("请先输入员工，再继续提交"));
        return;
    }
    // The loss is optional, so an empty one skips both comparisons. It has to be below the
    // quantity: with 10 pieces a loss of 9.5 passes and 10 is refused. A loss of 0 with a quantity
    // of 0 is refused too, since 0 >= 0.
    if (!ui.lineEdit_loss->text().isEmpty()) {
        const double loss = ui.lineEdit_loss->text().toDouble();
        const double num = ui.lineEdit_num->text().toDouble();
        if (loss >= num) {
            MessageBoxStyle::information(this, title, QStringLiteral("损耗不能大于或等于裁床数量，请重新输入"));
            return;
        }
        // A negative loss gets past the comparison above, as -1 is below any quantity from 0 up,
        // so it needs its own test.
        if (loss < 0) {
            MessageBoxStyle::information(this, title, QStringLiteral("损耗不能为负数，请重新输入"));
            return;
        }
    }
    accept();
}

void addCutDialog::on_pushButton_ok_clicked()
{
    keepTypedItem(ui.comboBox_size);
    keepTypedItem(ui.comboBox_colour);
    validateInputs();
}

void addCutDialog::on_pushButton_cancel_clicked()
{
    reject();
}

void addCutDialog::on_pushButton_size_clicked()
{
    editPresets(kSizeKey, QStringLiteral("正在编辑预置尺码列表"), QStringLiteral("请输入如\"XL\"，并点击增加"),
        ui.comboBox_size);
}

void addCutDialog::on_pushButton_colour_clicked()
{
    editPresets(kColourKey, QStringLiteral("正在编辑预置颜色列表"), QStringLiteral("请输入如\"黑\"，并点击增加"),
        ui.comboBox_colour);
}

// Lets the user edit the presets stored under `key` and then rebuilds `combo` from the new list.
// When the edit returns false the combo is left untouched.
void addCutDialog::editPresets(const QString &key, const QString &title, const QString &placeholder, QComboBox *combo)
{
    QStringList list;
    if (!PresetList::edit(this, key, title, placeholder, &list))
        return;
    // Taken before the clear, which would lose it. Putting it back keeps the user's entry even if
    // its preset was just removed: keepTypedItem then adds it to this combo again, though not to
    // the stored presets.
    const QString current = combo->currentText();
    // Leaving the editable state drops the line edit, so clearing and refilling do not pass
    // through editTextChanged and keepTypedItem. The combo becomes editable again before the old
    // text is restored, because that text may not be among the items.
    combo->setEditable(false);
    combo->clear();
    combo->addItems(list);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCurrentText(current);
    keepTypedItem(combo);
}
