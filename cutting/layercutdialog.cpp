/*
 * Collects sizes and colours in two "selected" tables and turns them into bundles that can be
 * edited and sent. Those tables are the only store of the choice: double-clicked presets and typed
 * names are appended, a double click on a row removes it. The preview slot reads both from top to
 * bottom, asks LayerRuleDialog for the counts, and puts the result of LayerGeneration into
 * m_bundles. Deleting and submitting work on m_bundles alone, so a later change to the selection
 * has no effect on the bundles until the next preview.
 */
#include "layercutdialog.h"

#include "base/settings.h"
#include "common/guidedialog.h"
#include "common/messageboxstyle.h"
#include "common/presetlist.h"
#include "common/qprocessindicator.h"
#include "common/wholenumbervalidator.h"
#include "layerruledialog.h"
#include "records/layergeneration.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Makes an empty table of one column whose vertical header serves as the running number of each
// entry.
QTableWidget *selectedList(QWidget *parent, const QString &name, const QString &header)
{
    auto *t = new QTableWidget(0, 1, parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels({ header });
    t->horizontalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A double click on a row means "remove" here, so it must not open a cell editor.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setMinimumHeight(120);
    return t;
}

// Adds a name at the end, numbered from 1: in an empty table r is 0 and the label is "1".
// Duplicates are let in on purpose of the lay, where one colour can lie in several bands, as in 白,
// 红, 白, 黄; a check for duplicates would break that case.
void appendSelected(QTableWidget *t, const QString &text)
{
    const int r = t->rowCount();
    t->insertRow(r);
    t->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(r + 1)));
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    t->setItem(r, 0, item);
}

// Takes out one entry and closes the gap in the numbers. Removing the second of 1, 2, 3 leaves the
// labels 1 and 3, which the loop rewrites as 1 and 2. A row out of range is ignored.
void removeSelected(QTableWidget *t, int row)
{
    if (row < 0 || row >= t->rowCount())
        return;
    t->removeRow(row);
    for (int r = 0; r < t->rowCount(); ++r)
        t->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(r + 1)));
}

// Row order is kept because the counts typed later are matched to the names by position.
// appendSelected gives each row an item, so the result has one text per row.
QStringList selectedTexts(const QTableWidget *t)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        if (const QTableWidgetItem *item = t->item(r, 0))
            out << item->text();
    return out;
}

QListWidget *presetList(QWidget *parent, const QString &name, const QString &tip)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    list->setToolTip(tip);
    return list;
}

} // namespace

layerCutDialog::layerCutDialog(QString mainid, QString style, QString orderid, QWidget *parent)
    : QDialog(parent)
    , ui(new Form)
    , m_mainid(std::move(mainid))
    , m_style(std::move(style))
    , m_orderid(std::move(orderid))
{
    setObjectName(QStringLiteral("layerCutDialog"));
    // Built from the members, since the parameters were moved from above.
    setWindowTitle(QStringLiteral("按铺布层数智能生成   款式：") + m_style + QStringLiteral("   编号：") + m_orderid
        + QStringLiteral(" 【添加流程请按序号1-6，一步步操作】"));
    resize(1248, 702);
    // Changes single bits of the current flags, so the rest of the dialog's window flags stay as
    // they are.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);

    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    // Builds one chooser box, presets on the left and the selection on the right, and is called
    // once for sizes and once for colours. The widget pointers are taken by reference so that each
    // call fills the matching fields of ui; passed by value, those fields would stay null and the
    // connects below would fail.
    const auto chooser = [&](QGroupBox *&box, const QString &title, const QString &what, QListWidget *&presets,
                             const QString &presetName, QPushButton *&set, const QString &setTip,
                             QTableWidget *&selected, const QString &selectedName, QLineEdit *&other,
                             const QString &otherName, QPushButton *&add, const QString &addTip) {
        box = new QGroupBox(title, this);
        auto *g = new QGridLayout(box);
        // The same tip goes on both lists, as it explains the double click in each direction.
        const QString dblTip = QStringLiteral("<p>双击预置%1添加到已选，双击已选列表移除已添加</p>").arg(what);
        g->addWidget(new QLabel(QStringLiteral("%1【双击选择】").arg(what), box), 0, 0);
        presets = presetList(box, presetName, dblTip);
        g->addWidget(presets, 1, 0);
        set = new QPushButton(QStringLiteral("设置"), box);
        set->setObjectName(QStringLiteral("SmallButton"));
        set->setToolTip(setTip);
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
        // would then click one. It is turned off for all the buttons of this dialog, so Enter in
        // the batch field starts neither a preview nor a submit.
        set->setAutoDefault(false);
        g->addWidget(set, 2, 0);
        g->addWidget(new QLabel(QStringLiteral("双击->"), box), 1, 1);
        g->addWidget(new QLabel(QStringLiteral("已选【双击取消】"), box), 0, 2);
        selected = selectedList(box, selectedName, what);
        selected->setToolTip(dblTip);
        g->addWidget(selected, 1, 2);
        auto *addRow = new QHBoxLayout;
        other = new QLineEdit(box);
        other->setObjectName(otherName);
        other->setPlaceholderText(QStringLiteral("其它%1").arg(what));
        add = new QPushButton(QStringLiteral("添加"), box);
        add->setObjectName(QStringLiteral("SmallBlackButton"));
        add->setToolTip(addTip);
        add->setAutoDefault(false);
        addRow->addWidget(other);
        addRow->addWidget(add);
        g->addLayout(addRow, 2, 2);
        top->addWidget(box, 1);
    };
    chooser(ui->groupBox_size, QStringLiteral("1.尺码选择"), QStringLiteral("尺码"), ui->listWidget_preSize,
        QStringLiteral("listWidget_preSize"), ui->pushButton_sizeSet,
        QStringLiteral("<p>点击设置可以增加或者减少预置尺码个数</p>"), ui->tableWidget_sizeSelect,
        QStringLiteral("tableWidget_sizeSelect"), ui->lineEdit_otherSize, QStringLiteral("lineEdit_otherSize"),
        ui->pushButton_sizeAdd, QStringLiteral("<p>输入其它尺码，比如xxxl，然后点击添加增加到已选</p>"));
    chooser(ui->groupBox_colour, QStringLiteral("2.颜色选择"), QStringLiteral("颜色"), ui->listWidget_preColour,
        QStringLiteral("listWidget_preColour"), ui->pushButton_colourSet,
        QStringLiteral("<p>点击设置可以增加或者减少预置颜色个数</p>"), ui->tableWidget_colourSelect,
        QStringLiteral("tableWidget_colourSelect"), ui->lineEdit_otherColour, QStringLiteral("lineEdit_otherColour"),
        ui->pushButton_colourAdd, QStringLiteral("<p>输入其它颜色，比如黑，然后点击添加增加到已选</p>"));

    auto *info = new QGroupBox(QStringLiteral("3.其它信息"), this);
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(new QLabel(QStringLiteral("床号批次:"), info));
    ui->lineEdit_batch = new QLineEdit(info);
    ui->lineEdit_batch->setObjectName(QStringLiteral("lineEdit_batch"));
    ui->lineEdit_batch->setPlaceholderText(QStringLiteral("请输入床号或批次"));
    ui->lineEdit_batch->setValidator(new WholeNumberValidator(9999, this));
    infoLayout->addWidget(ui->lineEdit_batch);
    ui->checkBox_bundleType = new QCheckBox(QStringLiteral("扎号按套数显示，如1.1；1.2；2.1；2.2"), info);
    ui->checkBox_bundleType->setObjectName(QStringLiteral("checkBox_bundleType"));
    infoLayout->addWidget(ui->checkBox_bundleType);
    infoLayout->addStretch(1);
    top->addWidget(info);
    ui->pushButton_preview = new QPushButton(QStringLiteral("4.预览生成"), this);
    ui->pushButton_preview->setObjectName(QStringLiteral("pushButton_preview"));
    ui->pushButton_preview->setAutoDefault(false);
    top->addWidget(ui->pushButton_preview);
    outer->addLayout(top);

    auto *tableBox = new QGroupBox(QStringLiteral("5.扎数据预览【双击表格可修改】"), this);
    auto *tableLayout = new QVBoxLayout(tableBox);
    ui->tableWidget = new QTableWidget(tableBox);
    ui->tableWidget->setObjectName(QStringLiteral("tableWidget"));
    ui->tableWidget->setToolTip(
        QStringLiteral("<p>双击表格可修改每一格，选中后拖动可向下填充；右键可插入、复制、移动、删除扎。</p>"));
    tableLayout->addWidget(ui->tableWidget);
    outer->addWidget(tableBox, 1);
    // Wraps the table widget made just above and supplies the totals label for the button row
    // below, so it has to be created between the two.
    m_bundles = new BundleTable(ui->tableWidget, BundleTable::LayKind, this);
    ui->tableWidget->horizontalHeader()->setDefaultSectionSize(140);
    ui->tableWidget->horizontalHeader()->setStretchLastSection(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_bundles->totalsLabel());
    buttons->addStretch(1);
    ui->pushButton_delSelect = new QPushButton(QStringLiteral("删除已选"), this);
    ui->pushButton_delSelect->setObjectName(QStringLiteral("BlackButton"));
    ui->pushButton_addCut = new QPushButton(QStringLiteral("6.确认添加"), this);
    ui->pushButton_addCut->setObjectName(QStringLiteral("pushButton_addCut"));
    for (QPushButton *b : { ui->pushButton_delSelect, ui->pushButton_addCut }) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);

    // Both preset lists are read under the same keys that the two 设置 slots hand to
    // PresetList::edit. Change a key in both places, or the edited list will not be the one loaded
    // next time.
    PresetList::fill(ui->listWidget_preSize,
        PresetList::read(ComboBoxDelegateSize::key(), ComboBoxDelegateSize::defaults(), Qt::SkipEmptyParts));
    PresetList::fill(ui->listWidget_preColour,
        PresetList::read(ComboBoxDelegateColour::key(), ComboBoxDelegateColour::defaults(), Qt::SkipEmptyParts));

    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    // Placed by hand, since it is in no layout: at 1248 x 702 this gives (592, 335). resizeEvent
    // repeats the sum for other sizes.
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);
    ui->checkBox_bundleType->setChecked(false);
    // Goes with the box being cleared: the setting is put to "0" each time the dialog is built,
    // and the toggled slot never lets the box stay ticked.
    SetInidate(QStringLiteral("CUT/BUNDLETYPE"), "0");

    connect(ui->pushButton_sizeSet, &QPushButton::clicked, this, &layerCutDialog::on_pushButton_sizeSet_clicked);
    connect(ui->pushButton_sizeAdd, &QPushButton::clicked, this, &layerCutDialog::on_pushButton_sizeAdd_clicked);
    connect(ui->pushButton_colourSet, &QPushButton::clicked, this, &layerCutDialog::on_pushButton_colourSet_clicked);
    connect(ui->pushButton_colourAdd, &QPushButton::clicked, this, &layerCutDialog::on_pushButton_colourAdd_clicked);
    connect(ui->pushButton_preview, &QPushButton::clicked, this, &layerCutDialog::on_pushButton_preview_clicked);
    connect(ui->pushButton_addCut, &QPushButton::clicked, this, &layerCutDialog::on_pushButton_addCut_clicked);
    connect(ui->pushButton_delSelect, &QPushButton::clicked, this, &layerCutDialog::on_pushButton_delSelect_clicked);
    connect(ui->listWidget_preSize, &QListWidget::itemDoubleClicked, this,
        &layerCutDialog::on_listWidget_preSize_itemDoubleClicked);
    connect(ui->listWidget_preColour, &QListWidget::itemDoubleClicked, this,
        &layerCutDialog::on_listWidget_preColour_itemDoubleClicked);
    // The signal gives row and column, but with a single column only the row matters to the slots.
    connect(ui->tableWidget_sizeSelect, &QTableWidget::cellDoubleClicked, this,
        &layerCutDialog::on_tableWidget_sizeSelect_cellDoubleClicked);
    connect(ui->tableWidget_colourSelect, &QTableWidget::cellDoubleClicked, this,
        &layerCutDialog::on_tableWidget_colourSelect_cellDoubleClicked);
    connect(ui->checkBox_bundleType, &QCheckBox::toggled, this, &layerCutDialog::on_checkBox_bundleType_toggled);

    // Opens maximised. The size set by resize above is what the window returns to when it is
    // restored.
    setWindowState(windowState() | Qt::WindowMaximized);
    // Delayed so that the constructor can return and the dialog can appear before the guide does.
    // Passing this as the context object drops the call if the dialog is destroyed within the 100
    // ms.
    QTimer::singleShot(100, this,
        [this] { GuideDialog::showIfNeeded(guideHtml(), QStringLiteral("layerCutDialog/showGuide"), this); });
}

layerCutDialog::~layerCutDialog()
{
    // Deletes the struct only; the widgets go with their parents.
    delete ui;
}

QString layerCutDialog::guideHtml()
{
    // Takes the text from the rule dialog, so the guide and the tip shown there explain the counts
    // in the same words. Only the font differs.
    return LayerRuleDialog::ruleHtml(QStringLiteral("SimSun"));
}

QStringList layerCutDialog::selectedSizes() const
{
    return selectedTexts(ui->tableWidget_sizeSelect);
}

QStringList layerCutDialog::selectedColours() const
{
    return selectedTexts(ui->tableWidget_colourSelect);
}

void layerCutDialog::on_pushButton_sizeSet_clicked()
{
    // Edits the presets only. Entries already selected are copies of the text, in a table that is
    // not passed on, so they stay as they are.
    PresetList::edit(this, ui->listWidget_preSize, ComboBoxDelegateSize::key(), QStringLiteral("正在编辑预置尺码列表"),
        QStringLiteral("请输入如\"XL\"，并点击增加"), Qt::SkipEmptyParts);
}

void layerCutDialog::on_pushButton_colourSet_clicked()
{
    PresetList::edit(this, ui->listWidget_preColour, ComboBoxDelegateColour::key(),
        QStringLiteral("正在编辑预置颜色列表"), QStringLiteral("请输入如\"黑\"，并点击增加"), Qt::SkipEmptyParts);
}

void layerCutDialog::on_pushButton_sizeAdd_clicked()
{
    if (ui->lineEdit_otherSize->text().isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("请输入其它尺码后再点击增加"));
        return;
    }
    appendSelected(ui->tableWidget_sizeSelect, ui->lineEdit_otherSize->text());
    // Cleared after adding, so that a second click brings the message above and not a duplicate
    // entry.
    ui->lineEdit_otherSize->clear();
}

void layerCutDialog::on_pushButton_colourAdd_clicked()
{
    if (ui->lineEdit_otherColour->text().isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("请输入其它颜色后再点击增加"));
        return;
    }
    appendSelected(ui->tableWidget_colourSelect, ui->lineEdit_otherColour->text());
    ui->lineEdit_otherColour->clear();
}

void layerCutDialog::on_listWidget_preSize_itemDoubleClicked(QListWidgetItem *item)
{
    appendSelected(ui->tableWidget_sizeSelect, item->text());
}

void layerCutDialog::on_listWidget_preColour_itemDoubleClicked(QListWidgetItem *item)
{
    appendSelected(ui->tableWidget_colourSelect, item->text());
}

void layerCutDialog::on_tableWidget_sizeSelect_cellDoubleClicked(int row, int column)
{
    Q_UNUSED(column)
    removeSelected(ui->tableWidget_sizeSelect, row);
}

void layerCutDialog::on_tableWidget_colourSelect_cellDoubleClicked(int row, int column)
{
    Q_UNUSED(column)
    removeSelected(ui->tableWidget_colourSelect, row);
}

// Refuses the tick: the box is cleared again and the user is told why.
void layerCutDialog::on_checkBox_bundleType_toggled(bool checked)
{
    // setChecked(false) below emits toggled again and re-enters this slot with false. This test
    // ends that second call, so the message appears once.
    if (!checked)
        return;
    ui->checkBox_bundleType->setChecked(false);
    MessageBoxStyle::information(
        this, QStringLiteral("温馨提示"), QStringLiteral("已增加套序功能，不再支持小数点扎号"));
}

// Runs the whole path from selection to bundles. Each early return leaves the bundle table as it
// was, so a cancelled or refused preview does not lose bundles already there.
void layerCutDialog::on_pushButton_preview_clicked()
{
    const QString batch = ui->lineEdit_batch->text();
    // A blank batch is allowed, but only after the user confirms; otherwise the cursor goes to the
    // field. Trimming is for this test alone, and the text is passed on as typed.
    if (batch.trimmed().isEmpty()
        && !MessageBoxStyle::question(
            this, QStringLiteral("温馨提示"), QStringLiteral("床号或批次还未填写，要继续预览吗？"), QString(), 1)) {
        ui->lineEdit_batch->setFocus();
        return;
    }
    const QStringList sizes = selectedSizes();
    const QStringList colours = selectedColours();
    // Both lists must have entries, because the rule dialog checks the number of counts against
    // the number of names.
    if (sizes.isEmpty()) {
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("请先添加 尺码 到 已选 再点击预览"));
        return;
    }
    if (colours.isEmpty()) {
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("请先添加 颜色 到 已选 再点击预览"));
        return;
    }
    // A local object that outlives exec, as its answers are read from its line edits afterwards.
    // The names must be set before exec: its labels and its check on OK depend on them.
    LayerRuleDialog rule;
    rule.setSizeList(sizes);
    rule.setColorList(colours);
    if (rule.exec() != QDialog::Accepted)
        return;
    // Names and counts go in as parallel lists. One of the two count lists may be empty here,
    // since the rule dialog accepts either field left blank as long as the other is filled.
    const LayerGeneration g
        = LayerGeneration::generate(sizes, colours, rule.sizeSets(), rule.colorLayers(), rule.baseMultiple(), batch);
    if (!g.error.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), g.error);
        return;
    }
    // No error but no bundles either: the placeholder is shown in place of a fill, and the totals
    // are then brought up to date by a call of their own.
    if (g.bundles.isEmpty()) {
        m_bundles->showPlaceholder(BundleTable::emptyPlaceholder());
        m_bundles->updateTotals();
        return;
    }
    m_bundles->fill(g.bundles);
}

void layerCutDialog::on_pushButton_addCut_clicked()
{
    // The caption is the one given to the button in the constructor; change the two together.
    m_bundles->submit(m_mainid, m_style, m_orderid, ui->pushButton_addCut, m_indicator, QStringLiteral("6.确认添加"),
        QStringLiteral("已成功批量添加裁床数据"));
}

void layerCutDialog::on_pushButton_delSelect_clicked()
{
    // Works on the rows the bundle table holds as selected, not on the size and colour selections
    // above.
    m_bundles->deleteSelected();
}

void layerCutDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Null until the constructor has made the indicator, so a resize event that comes earlier only
    // does the base class part.
    if (m_indicator)
        m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);
}
