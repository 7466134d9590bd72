/*
 * Generates many cut bundles at once from chosen sizes and colours and submits them. The user
 * moves presets or typed values into the two chosen lists, and the preview checks the input, may
 * ask for ratios in NumRuleDialog, and passes it to SizeColourGeneration. The resulting bundles go
 * into m_bundles, which works on the table widget and also handles deletion and submission. Two
 * check boxes are stored as settings and can start a new preview when toggled. Switching to the
 * other batch dialog ends this one as rejected, with m_switchToNew set.
 */
#include "batchcutdialog.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/presetlist.h"
#include "common/qprocessindicator.h"
#include "common/wholenumbervalidator.h"
#include "numruledialog.h"
#include "records/sizecolourgeneration.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kSortKey = QStringLiteral("CUT/ISSORTSIZE");
// Against what the key suggests, "1" means that the ratio dialog is not used: it is the state of
// checkBox_noUse.
const QString kNoAutoKey = QStringLiteral("CUT/ISAUTONUM");
const QString kUseNewKey = QStringLiteral("CUT/BATCHADD_USENEW");

// Constructing the item with the list as its parent already appends it, so no addItem follows.
// Duplicates are not filtered: adding "XL" twice gives two entries.
void appendCentred(QListWidget *list, const QString &text)
{
    auto *item = new QListWidgetItem(text, list);
    item->setTextAlignment(Qt::AlignCenter);
}

// Returns the texts in list order, duplicates included; this order is what the generation
// receives.
QStringList textsOf(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The double-clicked entry goes, with any other selected one.
void removeSelectedItems(QListWidget *list, QListWidgetItem *clicked)
{
    // A copy of the pointers, so the selection may change while items are taken out below.
    QList<QListWidgetItem *> items = list->selectedItems();
    // The contains test keeps the clicked item from being listed twice, which would delete it
    // twice.
    if (clicked && !items.contains(clicked))
        items << clicked;
    // takeItem hands ownership to the caller, so the item has to be deleted here. The row is
    // looked up afresh for each item because every removal shifts the rows below it.
    for (QListWidgetItem *item : items)
        delete list->takeItem(list->row(item));
}

} // namespace

// The widgets are created first, then presets and stored switches are loaded, and the signals are
// connected last, so that loading does not run the slots.
batchCutDialog::batchCutDialog(QString mainid, QString style, QString orderid, QWidget *parent)
    : QDialog(parent)
    , ui(new Form)
    , m_mainid(std::move(mainid))
    , m_style(std::move(style))
    , m_orderid(std::move(orderid))
{
    setObjectName(QStringLiteral("batchCutDialog"));
    resize(1248, 702);
    // Uses the members, since the parameters were moved from in the initialiser list and may be
    // empty by now.
    setWindowTitle(QStringLiteral("裁床扎号批量新增   款式：") + m_style + QStringLiteral("   编号：") + m_orderid);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);

    auto *outer = new QGridLayout(this);
    auto *left = new QVBoxLayout;
    // Builds one chooser box: presets on the left, chosen entries on the right, and a field for
    // other values. It is called for sizes and for colours, and the pointer parameters are
    // references, so each call stores its new widgets straight into the fields of `ui`. `what` is
    // the noun put into the labels and tips.
    const auto chooser
        = [&](QGroupBox *&box, const QString &title, const QString &what, QListWidget *&presets,
              const QString &presetName, QPushButton *&set, QListWidget *&selected, const QString &selectedName,
              QLineEdit *&other, const QString &otherName, QPushButton *&add) {
              box = new QGroupBox(title, this);
              auto *g = new QGridLayout(box);
              const QString dblTip = QStringLiteral("<p>双击预置%1添加到已选，双击已选列表移除已添加</p>").arg(what);
              g->addWidget(new QLabel(QStringLiteral("预置%1").arg(what), box), 0, 0);
              presets = new QListWidget(box);
              presets->setObjectName(presetName);
              presets->setToolTip(dblTip);
              g->addWidget(presets, 1, 0);
              set = new QPushButton(QStringLiteral("设置"), box);
              set->setObjectName(QStringLiteral("SmallButton"));
              set->setToolTip(QStringLiteral("<p>点击设置可以增加或者减少预置%1个数</p>").arg(what));
              // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a
              // line edit would then click one. It is switched off for the other buttons made here
              // too, so that Enter in a field does not start a preview or a submission.
              set->setAutoDefault(false);
              g->addWidget(set, 2, 0);
              g->addWidget(new QLabel(QStringLiteral("双击->"), box), 1, 1);
              g->addWidget(new QLabel(QStringLiteral("已选"), box), 0, 2);
              selected = new QListWidget(box);
              selected->setObjectName(selectedName);
              selected->setToolTip(dblTip);
              g->addWidget(selected, 1, 2);
              auto *addRow = new QHBoxLayout;
              other = new QLineEdit(box);
              other->setObjectName(otherName);
              other->setPlaceholderText(QStringLiteral("其它%1").arg(what));
              add = new QPushButton(QStringLiteral("添加"), box);
              add->setObjectName(QStringLiteral("SmallBlackButton"));
              add->setAutoDefault(false);
              addRow->addWidget(other);
              addRow->addWidget(add);
              g->addLayout(addRow, 2, 2);
              // The last argument is the stretch: the two choosers, the information box and the
              // button row share the height as 6 : 6 : 2 : 1.
              left->addWidget(box, 6);
          };
    chooser(ui->groupBox_size, QStringLiteral("1.尺码选择"), QStringLiteral("尺码"), ui->listWidget_preSize,
        QStringLiteral("listWidget_preSize"), ui->pushButton_sizeSet, ui->listWidget_sizeSelect,
        QStringLiteral("listWidget_sizeSelect"), ui->lineEdit_otherSize, QStringLiteral("lineEdit_otherSize"),
        ui->pushButton_sizeAdd);
    chooser(ui->groupBox_colour, QStringLiteral("2.颜色选择"), QStringLiteral("颜色"), ui->listWidget_preColour,
        QStringLiteral("listWidget_preColour"), ui->pushButton_colourSet, ui->listWidget_colourSelect,
        QStringLiteral("listWidget_colourSelect"), ui->lineEdit_otherColour, QStringLiteral("lineEdit_otherColour"),
        ui->pushButton_colourAdd);

    auto *info = new QGroupBox(QStringLiteral("3.其它信息"), this);
    auto *infoLayout = new QGridLayout(info);
    infoLayout->addWidget(new QLabel(QStringLiteral("同尺码颜色分X扎"), info), 0, 0);
    ui->lineEdit_divNum = new QLineEdit(QStringLiteral("1"), info);
    ui->lineEdit_divNum->setObjectName(QStringLiteral("lineEdit_divNum"));
    ui->lineEdit_divNum->setToolTip(QStringLiteral("<p>同一个颜色和尺码分成几个扎，比如L码红色，分成几扎</p>"));
    // The validator limits typing but still lets the field be emptied, which the preview handles
    // on its own.
    ui->lineEdit_divNum->setValidator(new WholeNumberValidator(99, this));
    infoLayout->addWidget(ui->lineEdit_divNum, 0, 1);
    infoLayout->addWidget(new QLabel(QStringLiteral("本次床号批次设为"), info), 1, 0);
    ui->lineEdit_batch = new QLineEdit(QStringLiteral("8"), info);
    ui->lineEdit_batch->setObjectName(QStringLiteral("lineEdit_batch"));
    ui->lineEdit_batch->setValidator(new WholeNumberValidator(9999, this));
    infoLayout->addWidget(ui->lineEdit_batch, 1, 1);
    left->addWidget(info, 2);

    auto *buttonRow = new QHBoxLayout;
    ui->pushButton_switchNew = new QPushButton(QStringLiteral("切换到新版"), this);
    ui->pushButton_switchNew->setObjectName(QStringLiteral("SmallButton"));
    ui->pushButton_switchNew->setToolTip(QStringLiteral("切换到新版批量添加扎（推荐）"));
    ui->pushButton_preview = new QPushButton(QStringLiteral("4.预览生成"), this);
    ui->pushButton_preview->setObjectName(QStringLiteral("pushButton_preview"));
    for (QPushButton *b : { ui->pushButton_switchNew, ui->pushButton_preview }) {
        b->setAutoDefault(false);
        buttonRow->addWidget(b);
    }
    left->addLayout(buttonRow, 1);

    auto *tableBox = new QGroupBox(QStringLiteral("5.扎号数据预览【双击可修改】"), this);
    auto *tableLayout = new QVBoxLayout(tableBox);
    ui->tableWidget = new QTableWidget(tableBox);
    ui->tableWidget->setObjectName(QStringLiteral("tableWidget"));
    ui->tableWidget->setToolTip(QStringLiteral(
        "<p>双击数量格输入数量；在数量列按下鼠标向下拖动（或按向下键），可把上一扎的数量填到下面各扎。</p>"));
    tableLayout->addWidget(ui->tableWidget, 1);
    // From here on the table is worked through m_bundles, which is given the widget and supplies
    // the totals label placed under it.
    m_bundles = new BundleTable(ui->tableWidget, BundleTable::BatchKind, this);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_bundles->totalsLabel());
    bottom->addStretch(1);
    ui->checkBox_sortSize = new QCheckBox(QStringLiteral("按尺码分类排序"), tableBox);
    ui->checkBox_sortSize->setObjectName(QStringLiteral("checkBox_sortSize"));
    ui->checkBox_noUse = new QCheckBox(QStringLiteral("不使用智能生成数量"), tableBox);
    ui->checkBox_noUse->setObjectName(QStringLiteral("checkBox_noUse"));
    ui->pushButton_delSelect = new QPushButton(QStringLiteral("删除已选"), tableBox);
    ui->pushButton_delSelect->setObjectName(QStringLiteral("SmallBlackButton"));
    ui->pushButton_addCut = new QPushButton(QStringLiteral("6.确认添加"), tableBox);
    ui->pushButton_addCut->setObjectName(QStringLiteral("pushButton_addCut"));
    bottom->addWidget(ui->checkBox_sortSize);
    bottom->addWidget(ui->checkBox_noUse);
    for (QPushButton *b : { ui->pushButton_delSelect, ui->pushButton_addCut }) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    tableLayout->addLayout(bottom);

    outer->addLayout(left, 0, 0);
    outer->addWidget(tableBox, 0, 1);
    outer->setColumnStretch(0, 2);
    outer->setColumnStretch(1, 6);

    // The same keys are used by the two preset editing slots, so what is edited there is what is
    // loaded here next time.
    PresetList::fill(
        ui->listWidget_preSize, PresetList::read(ComboBoxDelegateSize::key(), ComboBoxDelegateSize::defaults()));
    PresetList::fill(
        ui->listWidget_preColour, PresetList::read(ComboBoxDelegateColour::key(), ComboBoxDelegateColour::defaults()));
    // Done before the toggled signals are connected; otherwise restoring a ticked box would run
    // its slot and write the setting back. A value other than "1", an empty one included, leaves
    // the box unticked.
    ui->checkBox_sortSize->setChecked(GetInidate(kSortKey) == QLatin1String("1"));
    ui->checkBox_noUse->setChecked(GetInidate(kNoAutoKey) == QLatin1String("1"));

    // Not part of a layout, so its position is set by hand. As it is created after the group boxes
    // it is stacked above them.
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    // Centres a 64 by 32 area: at the initial 1248 by 702 its corner is at (592, 335). resizeEvent
    // repeats the same formula, so the two have to change together.
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);

    connect(ui->listWidget_preSize, &QListWidget::itemDoubleClicked, this,
        &batchCutDialog::on_listWidget_preSize_itemDoubleClicked);
    connect(ui->listWidget_preColour, &QListWidget::itemDoubleClicked, this,
        &batchCutDialog::on_listWidget_preColour_itemDoubleClicked);
    connect(ui->listWidget_sizeSelect, &QListWidget::itemDoubleClicked, this,
        &batchCutDialog::on_listWidget_sizeSelect_itemDoubleClicked);
    connect(ui->listWidget_colourSelect, &QListWidget::itemDoubleClicked, this,
        &batchCutDialog::on_listWidget_colourSelect_itemDoubleClicked);
    connect(ui->pushButton_sizeAdd, &QPushButton::clicked, this, &batchCutDialog::on_pushButton_sizeAdd_clicked);
    connect(ui->pushButton_colourAdd, &QPushButton::clicked, this, &batchCutDialog::on_pushButton_colourAdd_clicked);
    connect(ui->pushButton_sizeSet, &QPushButton::clicked, this, &batchCutDialog::on_pushButton_sizeSet_clicked);
    connect(ui->pushButton_colourSet, &QPushButton::clicked, this, &batchCutDialog::on_pushButton_colourSet_clicked);
    connect(ui->checkBox_sortSize, &QCheckBox::toggled, this, &batchCutDialog::on_checkBox_sortSize_toggled);
    connect(ui->checkBox_noUse, &QCheckBox::toggled, this, &batchCutDialog::on_checkBox_noUse_toggled);
    connect(ui->pushButton_switchNew, &QPushButton::clicked, this, &batchCutDialog::on_pushButton_switchNew_clicked);
    connect(ui->pushButton_preview, &QPushButton::clicked, this, &batchCutDialog::on_pushButton_preview_clicked);
    connect(ui->pushButton_addCut, &QPushButton::clicked, this, &batchCutDialog::on_pushButton_addCut_clicked);
    connect(ui->pushButton_delSelect, &QPushButton::clicked, this, &batchCutDialog::on_pushButton_delSelect_clicked);

    // The dialog opens maximised; the size set at the top is the one it returns to when restored.
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Releases only the structure holding the pointers. The widgets have Qt parents and are destroyed
// afterwards by the base class, so nothing that runs during that time may use `ui`.
batchCutDialog::~batchCutDialog()
{
    delete ui;
}

QStringList batchCutDialog::selectedSizes() const
{
    return textsOf(ui->listWidget_sizeSelect);
}

QStringList batchCutDialog::selectedColours() const
{
    return textsOf(ui->listWidget_colourSelect);
}

// The preset stays in its list, so another double click adds the same size a second time.
void batchCutDialog::on_listWidget_preSize_itemDoubleClicked(QListWidgetItem *item)
{
    appendCentred(ui->listWidget_sizeSelect, item->text());
}

void batchCutDialog::on_listWidget_preColour_itemDoubleClicked(QListWidgetItem *item)
{
    appendCentred(ui->listWidget_colourSelect, item->text());
}

// The clicked item is deleted here and must not be used after this call.
void batchCutDialog::on_listWidget_sizeSelect_itemDoubleClicked(QListWidgetItem *item)
{
    removeSelectedItems(ui->listWidget_sizeSelect, item);
}

void batchCutDialog::on_listWidget_colourSelect_itemDoubleClicked(QListWidgetItem *item)
{
    removeSelectedItems(ui->listWidget_colourSelect, item);
}

void batchCutDialog::on_pushButton_sizeAdd_clicked()
{
    // Only an empty text is refused; spaces count as text, and the value is added as typed.
    if (ui->lineEdit_otherSize->text().isEmpty()) {
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("请先输入其它尺码再点击添加到已选"));
        return;
    }
    // The value joins the chosen sizes of this dialog only. The presets are changed through the
    // set button instead.
    appendCentred(ui->listWidget_sizeSelect, ui->lineEdit_otherSize->text());
}

void batchCutDialog::on_pushButton_colourAdd_clicked()
{
    if (ui->lineEdit_otherColour->text().isEmpty()) {
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("请先输入其它颜色再点击添加到已选"));
        return;
    }
    appendCentred(ui->listWidget_colourSelect, ui->lineEdit_otherColour->text());
}

// Only the preset list is handed to the editor, so sizes already chosen stay chosen even if their
// preset is removed.
void batchCutDialog::on_pushButton_sizeSet_clicked()
{
    PresetList::edit(this, ui->listWidget_preSize, ComboBoxDelegateSize::key(), QStringLiteral("正在编辑预置尺码列表"),
        QStringLiteral("请输入如\"XL\"，并点击增加"));
}

void batchCutDialog::on_pushButton_colourSet_clicked()
{
    PresetList::edit(this, ui->listWidget_preColour, ComboBoxDelegateColour::key(),
        QStringLiteral("正在编辑预置颜色列表"), QStringLiteral("请输入如\"黑\"，并点击增加"));
}

// The choice is stored at once, whatever the user answers to the question below.
void batchCutDialog::on_checkBox_sortSize_toggled(bool checked)
{
    SetInidate(kSortKey, checked ? "1" : "0");
    // The test looks at the chosen sizes, not at the table, so without any size nothing is asked.
    // A yes runs the full preview with its checks, and the ratio dialog may open again.
    if (ui->listWidget_sizeSelect->count() > 0
        && MessageBoxStyle::question(
            this, QStringLiteral("温馨提示"), QStringLiteral("排序方式变更，是否重新生成预览？"), QString(), 1))
        on_pushButton_preview_clicked();
}

// Ticking the box only stores the choice. Unticking also offers a new preview, because the ratio
// dialog takes part in it again. The preview itself changes this box with its signals blocked, so
// this slot is not entered from there.
void batchCutDialog::on_checkBox_noUse_toggled(bool checked)
{
    SetInidate(kNoAutoKey, checked ? "1" : "0");
    if (!checked && ui->listWidget_sizeSelect->count() > 0
        && MessageBoxStyle::question(
            this, QStringLiteral("温馨提示"), QStringLiteral("使用自动生成数量，是否重新生成预览？"), QString(), 1))
        on_pushButton_preview_clicked();
}

void batchCutDialog::on_pushButton_switchNew_clicked()
{
    if (!MessageBoxStyle::question(this, QStringLiteral("温馨提示"),
            QStringLiteral("确定切换到新版批量添加扎？<br>当前填写内容将不会保留。"), QString(), 1))
        return;
    // Stored before closing, and only after the user agreed, so declining leaves both the setting
    // and the dialog as they were.
    SetInidate(kUseNewKey, "1");
    // reject() gives the same result as a cancelled dialog, so this flag is what tells the two
    // apart. It is set first because reject() already notifies listeners of the end.
    m_switchToNew = true;
    reject();
}

// Runs the checks from cheap to costly and leaves at the first failure with a message. A refused
// preview does not touch the table, so an earlier one stays visible.
void batchCutDialog::on_pushButton_preview_clicked()
{
    const auto refuse
        = [this](const QString &text) { MessageBoxStyle::information(this, QStringLiteral("温馨提示"), text); };
    const QString divText = ui->lineEdit_divNum->text();
    // An empty field counts as 0 and is refused by the next test, the same as a typed 0; the
    // smallest accepted value is 1.
    const qint64 perPair = divText.isEmpty() ? 0 : BundleGeneration::valueOf(divText);
    if (perPair < 1)
        return refuse(SizeColourGeneration::perPairMissingText());
    const QStringList sizes = selectedSizes();
    const QStringList colours = selectedColours();
    if (sizes.isEmpty())
        return refuse(QStringLiteral("请先添加 尺码 到 已选 再点击预览"));
    if (colours.isEmpty())
        return refuse(QStringLiteral("请先添加 颜色 到 已选 再点击预览"));
    // Too many bundles is refused before the ratios are asked for.
    const QString tooMany = SizeColourGeneration::countError(sizes.size(), colours.size(), perPair);
    if (!tooMany.isEmpty())
        return refuse(tooMany);

    // Stays false when the ratio dialog is switched off and also when it is cancelled. Cancelling
    // therefore does not stop the preview; the bundles are then generated without ratios.
    bool computed = false;
    SizeColourGeneration::Ratios ratios;
    {
        // The enclosing block ends the ratio dialog's life before the generation and any message
        // box that follows, so its results are copied into `ratios` while it still exists.
        NumRuleDialog rule;
        rule.setSizeList(sizes);
        rule.setColorList(colours);
        if (!ui->checkBox_noUse->isChecked()) {
            computed = rule.exec() == QDialog::Accepted;
            // "不再显示" in the ratio dialog stores the same switch.
            const QSignalBlocker block(ui->checkBox_noUse);
            // Takes over a switch changed inside the ratio dialog. With signals blocked, the slot
            // of this box does not run and store the value just read once more. The ratios of an
            // accepted dialog still count for this preview, even if the box is now ticked.
            ui->checkBox_noUse->setChecked(GetInidate(kNoAutoKey) == QLatin1String("1"));
        }
        if (computed)
            ratios = { rule.baseMultiple(), rule.sizeRatios(), rule.colorRatios() };
    }

    // A null pointer is how the generation learns that there are no ratios; otherwise it gets the
    // address of the local, which is valid for the length of the call. The batch is passed as the
    // text typed.
    const SizeColourGeneration g = SizeColourGeneration::generate(sizes, colours, perPair, ui->lineEdit_batch->text(),
        ui->checkBox_sortSize->isChecked(), computed ? &ratios : nullptr);
    if (!g.error.isEmpty())
        return refuse(g.error);
    // A result without an error can still hold no bundles. The placeholder is shown then, and the
    // totals are updated so that they do not keep the figures of an earlier preview.
    if (g.bundles.isEmpty()) {
        m_bundles->showPlaceholder(BundleTable::emptyPlaceholder());
        m_bundles->updateTotals();
        return;
    }
    m_bundles->fill(g.bundles);
}

// Hands the order's data, the button and the indicator to m_bundles, which does the submitting.
// The button text is the one given in the constructor, so a change of the label has to be made in
// both places.
void batchCutDialog::on_pushButton_addCut_clicked()
{
    m_bundles->submit(m_mainid, m_style, m_orderid, ui->pushButton_addCut, m_indicator, QStringLiteral("6.确认添加"),
        QStringLiteral("您已成功批量添加裁床扎号数据"));
}

// m_bundles decides which rows go, as the selection belongs to its table and not to the two chosen
// lists.
void batchCutDialog::on_pushButton_delSelect_clicked()
{
    m_bundles->deleteSelected();
}

// Keeps the indicator in the middle, since no layout moves it. The first maximising already needs
// this, as the constructor placed it for the smaller size. Without an indicator only the base
// class handles the event.
void batchCutDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_indicator)
        m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);
}
