/*
 * Builds the batch entry dialog, in which a grid of colours by sizes is filled in and turned into
 * a cutting preview. The constructor creates the widgets, puts sample values in the grid, restores
 * the saved switches and only then connects the slots. Double-clicked presets add rows and
 * columns, after which the totals are recalculated. The preview slot reads the grid, expands it by
 * the factor row and runs a jggCutPreviewDialog, whose acceptance closes this dialog as well. The
 * switches go to the settings as soon as they are toggled, so they outlast a cancelled dialog.
 */
#include "newbatchcutdialog.h"

#include "base/settings.h"
#include "bundletable.h"
#include "common/messageboxstyle.h"
#include "common/presetlist.h"
#include "common/quantitygrid.h"
#include "common/stepguidewidget.h"
#include "jggcutpreviewdialog.h"
#include "records/factorexpansion.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kClearKey = QStringLiteral("CUT/ISCLEARCHECKED");
// The key text speaks of clearing, but the value belongs to the colour-first sorting box. Renaming
// the string would drop the choice already stored under it.
const QString kColourFirstKey = QStringLiteral("CUT/ISCLEARALLCHECKED");
// Read with a different default from the other switches: anything but "0", so also a missing
// value, means sets mode.
const QString kSetsModeKey = QStringLiteral("CUT/BATCHADD_ISSETSMODE");
const QString kUseNewKey = QStringLiteral("CUT/BATCHADD_USENEW");

const char kLinkStyle[] = "QPushButton {  background: transparent;  border: none;  padding: 2px 6px;  margin: 0px;  "
                          "color: #9a9a9a;  font-size: 8pt;  text-align: left;}QPushButton:hover {  color: #1a7d6d;  "
                          "text-decoration: underline;}QPushButton:pressed {  color: #24a08c;}";
const char kRadioStyle[]
    = "QRadioButton { spacing: 6px; font-weight: bold; }QRadioButton::indicator { width: 18px; height: 18px; "
      "}QRadioButton::indicator:unchecked {  border: 2px solid #999; border-radius: 10px; background: white; "
      "}QRadioButton::indicator:unchecked:hover {  border: 2px solid #28b8a1; }QRadioButton::indicator:checked {  "
      "border: 2px solid #28b8a1; border-radius: 10px; background: #28b8a1; }";

// A missing, empty or non-numeric setting converts to 0 and so reads as off.
bool flagSet(const QString &key)
{
    return GetInidate(key).toInt() != 0;
}
// Writes exactly "1" or "0", which suits both readers: the number test in flagSet() and the
// comparison with "0" used for the sets mode.
void storeFlag(const QString &key, bool on)
{
    SetInidate(key, on ? "1" : "0");
}

QCheckBox *checkBox(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QCheckBox(text, parent);
    b->setObjectName(name);
    return b;
}

// Shared by the constructor and the mode slot, so the factor row has the same heading whether the
// mode was restored or just switched.
QString setsHeader(bool setsMode)
{
    return setsMode ? QStringLiteral("套数") : QStringLiteral("倍数");
}

} // namespace

// The three strings are moved into the members, so the body has to use m_style and m_orderid; the
// parameters may be empty by then. The Form starts with null pointers only, which is why
// buildForm() comes before anything that touches a widget.
newBatchCutDialog::newBatchCutDialog(QString mainid, QString style, QString orderid, QWidget *parent)
    : QDialog(parent)
    , ui(new Form)
    , m_mainid(std::move(mainid))
    , m_style(std::move(style))
    , m_orderid(std::move(orderid))
{
    setObjectName(QStringLiteral("newBatchCutDialog"));
    buildForm();
    resize(1248, 702);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);
    // The dialog opens maximized; the size set above is what it falls back to when the user
    // restores the window.
    setWindowState(windowState() | Qt::WindowMaximized);
    setWindowTitle(
        QStringLiteral("裁床扎号批量新增(新版)   款式：") + m_style + QStringLiteral("   编号：") + m_orderid);

    // The mode has to be known before setFactorRow() is called, because the heading of that row
    // depends on it.
    m_isSetsMode = GetInidate(kSetsModeKey) != QLatin1String("0");
    m_grid = new QuantityGrid(ui->tableWidget);
    m_grid->setFactorRow(setsHeader(m_isSetsMode));
    QTableWidget *t = ui->tableWidget;
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setFixedHeight(40);
    t->verticalHeader()->setDefaultSectionSize(40);
    t->verticalHeader()->setFixedWidth(80);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->setFocusPolicy(Qt::StrongFocus);
    t->setStyleSheet(QStringLiteral("QTableWidget::item:hover { background-color: transparent; }"));

    // The sample grid: cell (r, c) holds 3 * c + r + 1.
    const QStringList sizes { QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL") };
    // The same colour stands in the first and the third row, so a colour name does not identify a
    // row; cells are addressed by index.
    const QStringList colours { QStringLiteral("黑"), QStringLiteral("卡其"), QStringLiteral("黑") };
    // The names have to be in place before the cells are filled. With three colours the values run
    // on down the columns: S gets 1, 2, 3, M gets 4, 5, 6, and the last cell of XL gets 3 * 3 + 2
    // + 1 = 12. A different number of colours would need another factor than 3 to keep the run
    // unbroken.
    m_grid->reset(sizes, colours);
    for (int c = 0; c < sizes.size(); ++c)
        for (int r = 0; r < colours.size(); ++r)
            m_grid->setCellText(r, c, QString::number(3 * c + r + 1));

    // The saved states are applied before any signal is connected. Done after the connections,
    // each restored change would run its slot and write the same value straight back to the
    // settings.
    ui->checkBox_rowCopy->setChecked(flagSet(QuantityGrid::rowCopyKey()));
    ui->checkBox_colCopy->setChecked(flagSet(QuantityGrid::colCopyKey()));
    ui->checkBox_isClear->setChecked(flagSet(kClearKey));
    ui->checkBox_isColourFirst->setChecked(flagSet(kColourFirstKey));
    (m_isSetsMode ? ui->radioButton_setsMode : ui->radioButton_multipleMode)->setChecked(true);

    // Both lists are read with empty entries skipped, as the two editing slots also do. Key and
    // split behaviour have to stay the same in both places, or the list shown after editing could
    // differ from the one shown at the next opening.
    PresetList::fill(ui->listWidget_preSize,
        PresetList::read(ComboBoxDelegateSize::key(), ComboBoxDelegateSize::defaults(), Qt::SkipEmptyParts));
    PresetList::fill(ui->listWidget_preColour,
        PresetList::read(ComboBoxDelegateColour::key(), ComboBoxDelegateColour::defaults(), Qt::SkipEmptyParts));

    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &newBatchCutDialog::on_pushButton_cancel_clicked);
    connect(ui->pushButton_preview, &QPushButton::clicked, this, &newBatchCutDialog::on_pushButton_preview_clicked);
    connect(ui->pushButton_sizeSet, &QPushButton::clicked, this, &newBatchCutDialog::on_pushButton_sizeSet_clicked);
    connect(ui->pushButton_colourSet, &QPushButton::clicked, this, &newBatchCutDialog::on_pushButton_colourSet_clicked);
    connect(ui->pushButton_switchOld, &QPushButton::clicked, this, &newBatchCutDialog::on_pushButton_switchOld_clicked);
    connect(ui->checkBox_rowCopy, &QCheckBox::toggled, this, &newBatchCutDialog::on_checkBox_rowCopy_toggled);
    connect(ui->checkBox_colCopy, &QCheckBox::toggled, this, &newBatchCutDialog::on_checkBox_colCopy_toggled);
    connect(ui->checkBox_isClear, &QCheckBox::toggled, this, &newBatchCutDialog::on_checkBox_isClear_toggled);
    connect(
        ui->checkBox_isColourFirst, &QCheckBox::toggled, this, &newBatchCutDialog::on_checkBox_isColourFirst_toggled);
    // One connection covers both radio buttons: they share a parent and exclude each other, so
    // choosing the multiples button unchecks this one and the slot runs with false.
    connect(
        ui->radioButton_setsMode, &QRadioButton::toggled, this, &newBatchCutDialog::on_radioButton_setsMode_toggled);
    connect(ui->listWidget_preSize, &QListWidget::itemDoubleClicked, this,
        &newBatchCutDialog::on_listWidget_preSize_itemDoubleClicked);
    connect(ui->listWidget_preColour, &QListWidget::itemDoubleClicked, this,
        &newBatchCutDialog::on_listWidget_preColour_itemDoubleClicked);
    calculateTotals();
    // Clearing and the tour wait until the event loop runs, after the constructor has returned.
    // With this as the context object, the call is dropped if the dialog is destroyed within the
    // 100 ms.
    QTimer::singleShot(100, this, &newBatchCutDialog::openingSequence);
}

newBatchCutDialog::~newBatchCutDialog()
{
    // Frees only the struct of pointers. The widgets belong to the dialog as their parent and are
    // deleted by QObject afterwards.
    delete ui;
}

// Creates each widget and stores it in the Form, with the sizes in a strip on top, the colours at
// the left and the grid with its options at the right. It connects nothing and reads no settings;
// the constructor does both afterwards.
void newBatchCutDialog::buildForm()
{
    auto *outer = new QVBoxLayout(this);

    ui->groupBox = new QGroupBox(QStringLiteral("双击选择码数"), this);
    ui->groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *sizeRow = new QHBoxLayout(ui->groupBox);
    ui->listWidget_preSize = new QListWidget(ui->groupBox);
    ui->listWidget_preSize->setObjectName(QStringLiteral("listWidget_preSize"));
    ui->listWidget_preSize->setMaximumHeight(50);
    // Items flow from left to right and are laid out again when the width changes, which lets the
    // list work as a low strip at most 50 pixels high.
    ui->listWidget_preSize->setFlow(QListView::LeftToRight);
    ui->listWidget_preSize->setResizeMode(QListView::Adjust);
    QFont small = ui->listWidget_preSize->font();
    small.setPointSize(10);
    ui->listWidget_preSize->setFont(small);
    ui->pushButton_sizeSet = new QPushButton(QStringLiteral("码数预置"), ui->groupBox);
    // The colour button further down gets the same object name, so a lookup by name cannot tell
    // the two apart. Use the Form pointers instead.
    ui->pushButton_sizeSet->setObjectName(QStringLiteral("SmallBlackButton"));
    sizeRow->addWidget(ui->listWidget_preSize, 1);
    sizeRow->addWidget(ui->pushButton_sizeSet);
    outer->addWidget(ui->groupBox, 1);

    auto *middle = new QHBoxLayout;
    ui->groupBox_2 = new QGroupBox(QStringLiteral("双击选择颜色"), this);
    ui->groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    ui->groupBox_2->setMaximumWidth(200);
    auto *colourCol = new QVBoxLayout(ui->groupBox_2);
    ui->listWidget_preColour = new QListWidget(ui->groupBox_2);
    ui->listWidget_preColour->setObjectName(QStringLiteral("listWidget_preColour"));
    ui->listWidget_preColour->setMaximumWidth(200);
    ui->listWidget_preColour->setFont(small);
    ui->pushButton_colourSet = new QPushButton(QStringLiteral("颜色预置"), ui->groupBox_2);
    ui->pushButton_colourSet->setObjectName(QStringLiteral("SmallBlackButton"));
    colourCol->addWidget(ui->listWidget_preColour, 1);
    colourCol->addWidget(ui->pushButton_colourSet);
    middle->addWidget(ui->groupBox_2, 1);

    auto *right = new QVBoxLayout;
    auto *options = new QHBoxLayout;
    ui->checkBox_rowCopy = checkBox(this, QStringLiteral("checkBox_rowCopy"), QStringLiteral("输入时行自动向右填充"));
    ui->checkBox_colCopy = checkBox(this, QStringLiteral("checkBox_colCopy"), QStringLiteral("输入时列自动向下填充"));
    ui->label = new QLabel(QStringLiteral("床次"), this);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->lineEdit_batch = new QLineEdit(this);
    ui->lineEdit_batch->setObjectName(QStringLiteral("lineEdit_batch"));
    ui->lineEdit_batch->setPlaceholderText(QStringLiteral("输入床号或批次"));
    ui->lineEdit_batch->setMaximumWidth(150);
    ui->groupBox_mode = new QGroupBox(QStringLiteral("套数/倍数 模式"), this);
    ui->groupBox_mode->setObjectName(QStringLiteral("groupBox_mode"));
    auto *mode = new QHBoxLayout(ui->groupBox_mode);
    ui->radioButton_setsMode = new QRadioButton(QStringLiteral("套数"), ui->groupBox_mode);
    ui->radioButton_setsMode->setObjectName(QStringLiteral("radioButton_setsMode"));
    ui->radioButton_setsMode->setToolTip(QStringLiteral("套数模式：按套数复制列，如 L 设为3，预览时会生成3列L的数据"));
    ui->radioButton_multipleMode = new QRadioButton(QStringLiteral("倍数"), ui->groupBox_mode);
    ui->radioButton_multipleMode->setObjectName(QStringLiteral("radioButton_multipleMode"));
    ui->radioButton_multipleMode->setToolTip(QStringLiteral("倍数模式：每列的数值乘以该倍数"));
    for (QRadioButton *b : { ui->radioButton_setsMode, ui->radioButton_multipleMode }) {
        b->setStyleSheet(QString::fromLatin1(kRadioStyle));
        mode->addWidget(b);
    }
    // A starting state, so that one of the two is checked from the outset. The constructor
    // replaces it with the saved mode, and no slot is connected yet that could store it.
    ui->radioButton_setsMode->setChecked(true);
    options->addWidget(ui->checkBox_rowCopy);
    options->addWidget(ui->checkBox_colCopy);
    options->addWidget(ui->label);
    options->addWidget(ui->lineEdit_batch);
    options->addWidget(ui->groupBox_mode);
    options->addStretch(1);
    right->addLayout(options);
    ui->tableWidget = new QTableWidget(5, 5, this);
    ui->tableWidget->setObjectName(QStringLiteral("tableWidget"));
    right->addWidget(ui->tableWidget, 1);

    auto *bottom = new QHBoxLayout;
    ui->pushButton_switchOld = new QPushButton(QStringLiteral("切换到老版本批量方式"), this);
    ui->pushButton_switchOld->setObjectName(QStringLiteral("pushButton_switchOld"));
    ui->pushButton_switchOld->setToolTip(QStringLiteral("切换回老版批量添加扎"));
    ui->pushButton_switchOld->setFlat(true);
    ui->pushButton_switchOld->setCursor(Qt::PointingHandCursor);
    ui->pushButton_switchOld->setStyleSheet(QString::fromLatin1(kLinkStyle));
    ui->pushButton_switchOld->setAutoDefault(false);
    ui->checkBox_isClear = checkBox(this, QStringLiteral("checkBox_isClear"), QStringLiteral("下次打开清空"));
    ui->checkBox_isColourFirst
        = checkBox(this, QStringLiteral("checkBox_isColourFirst"), QStringLiteral("排序颜色优先"));
    ui->pushButton_cancel = new QPushButton(QStringLiteral("清空表格"), this);
    ui->pushButton_cancel->setObjectName(QStringLiteral("BlackButton"));
    ui->pushButton_preview = new QPushButton(QStringLiteral("生成预览"), this);
    ui->pushButton_preview->setObjectName(QStringLiteral("pushButton_preview"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter can then press
    // them. Turning it off here and for the clear button keeps Enter, typed in the batch field for
    // instance, from starting a preview or emptying the grid.
    ui->pushButton_preview->setAutoDefault(false);
    ui->pushButton_cancel->setAutoDefault(false);
    bottom->addWidget(ui->pushButton_switchOld);
    bottom->addStretch(1);
    bottom->addWidget(ui->checkBox_isClear);
    bottom->addWidget(ui->checkBox_isColourFirst);
    bottom->addWidget(ui->pushButton_cancel);
    bottom->addWidget(ui->pushButton_preview);
    right->addLayout(bottom);
    middle->addLayout(right, 7);
    outer->addLayout(middle, 7);
}

// Runs once, from the timer set in the constructor. Unless the clear switch is on, the sample
// values stay in the grid. The flag is read from the settings, which agree with the check box
// because its slot stores each toggle at once.
void newBatchCutDialog::openingSequence()
{
    if (flagSet(kClearKey)) {
        m_grid->clear();
        calculateTotals();
    }
    ui->tableWidget->setFocus();
    showStepGuide();
}

void newBatchCutDialog::showStepGuide()
{
    // m_stepGuide is a QPointer and turns null when the guide is deleted, so a second guide cannot
    // be opened over a living one, but the tour can be shown again later.
    if (m_stepGuide)
        return;
    // Each step ties its text to a widget of the form, in the order of work: sizes, colours,
    // quantities, preview. Moving a task to another widget means changing the step as well.
    const QVector<StepGuideWidget::Step> steps {
        { QStringLiteral("第一步 · 选择尺码"), QStringLiteral("在上方码数区域双击尺码，添加到表格列"), ui->groupBox,
            true },
        { QStringLiteral("第二步 · 选择颜色"), QStringLiteral("在左侧颜色区域双击颜色，添加到表格行"), ui->groupBox_2,
            false },
        { QStringLiteral("第三步 · 输入数量"), QStringLiteral("在表格各颜色与尺码交叉处，输入对应数量"),
            ui->tableWidget, false },
        { QStringLiteral("第四步 · 生成预览"), QStringLiteral("填写床次后，点击「生成预览」查看并确认各扎数据"),
            ui->pushButton_preview, false },
    };
    m_stepGuide = StepGuideWidget::showGuide(this, QStringLiteral("newBatchCutDialog/stepGuide"), steps, this);
}

void newBatchCutDialog::calculateTotals()
{
    m_grid->calculateTotals();
}

// Despite its name the button empties the grid and leaves the dialog open. The batch text is kept.
void newBatchCutDialog::on_pushButton_cancel_clicked()
{
    m_grid->clear();
    calculateTotals();
}

void newBatchCutDialog::on_pushButton_preview_clicked()
{
    const QString batch = ui->lineEdit_batch->text();
    // Only the test trims the text: a batch of blanks counts as missing, while the text is handed
    // to the preview as typed. A missing batch is allowed once the user confirms; otherwise the
    // focus goes to the field and nothing is built.
    if (batch.trimmed().isEmpty()
        && !MessageBoxStyle::question(
            this, QStringLiteral("温馨提示"), QStringLiteral("床号或批次还未填写，要继续预览吗？"), QString(), 1)) {
        ui->lineEdit_batch->setFocus();
        return;
    }
    // The colours go to the preview as read, while the sizes and contents come from the expansion.
    // In sets mode a size with factor 3 becomes three columns, so e.sizes can be longer than the
    // size names in the grid.
    const QStringList colours = m_grid->colourNames();
    const FactorExpansion e
        = FactorExpansion::expand(colours, m_grid->sizeNames(), m_grid->quantities(), m_grid->factors(), m_isSetsMode);
    // A failed expansion ends here with its message, before a preview exists, and the entries stay
    // as they are for correction.
    if (!e.error.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), e.error);
        return;
    }

    auto *preview = new jggCutPreviewDialog(m_mainid, m_style, m_orderid, this);
    // Held in a QPointer, so lastPreview() gives null, not a dangling pointer, once the preview is
    // gone. Callers have to test it.
    m_lastPreview = preview;
    if (!preview->startPreview(
            colours, e.sizes, e.contents, batch, QString(), QString(), ui->checkBox_isColourFirst->isChecked())) {
        preview->deleteLater();
        return;
    }
    // Any other result leaves this dialog open with its grid, so the user can change quantities
    // and preview again.
    if (preview->exec() == QDialog::Accepted)
        accept();
}

// The grid is not told directly. The value is stored under the key that QuantityGrid itself
// supplies, so that key is the only link made here.
void newBatchCutDialog::on_checkBox_rowCopy_toggled(bool checked)
{
    storeFlag(QuantityGrid::rowCopyKey(), checked);
}
void newBatchCutDialog::on_checkBox_colCopy_toggled(bool checked)
{
    storeFlag(QuantityGrid::colCopyKey(), checked);
}
void newBatchCutDialog::on_checkBox_isClear_toggled(bool checked)
{
    storeFlag(kClearKey, checked);
}
void newBatchCutDialog::on_checkBox_isColourFirst_toggled(bool checked)
{
    storeFlag(kColourFirstKey, checked);
}

// The factors already typed stay; only their meaning changes. A quantity of 2 with factor 3 gives
// three columns of 2 in sets mode and one column of 6 in multiples mode.
void newBatchCutDialog::on_radioButton_setsMode_toggled(bool checked)
{
    m_isSetsMode = checked;
    storeFlag(kSetsModeKey, checked);
    m_grid->setFactorHeader(setsHeader(checked));
}

void newBatchCutDialog::on_pushButton_switchOld_clicked()
{
    if (!MessageBoxStyle::question(this, QStringLiteral("温馨提示"),
            QStringLiteral("确定切换回老版批量添加扎？<br>当前填写内容将不会保留。"), QString(), 1))
        return;
    // Both marks are set before reject(), because that ends the dialog and hands control back to
    // the opener. m_switchToOld is what tells this exit from an ordinary cancel, which gives the
    // same result code.
    SetInidate(kUseNewKey, "0");
    m_switchToOld = true;
    reject();
}

void newBatchCutDialog::on_pushButton_sizeSet_clicked()
{
    PresetList::edit(this, ui->listWidget_preSize, ComboBoxDelegateSize::key(), QStringLiteral("正在编辑预置尺码列表"),
        QStringLiteral("请输入如\"XL\"，并点击增加"), Qt::SkipEmptyParts);
}

void newBatchCutDialog::on_pushButton_colourSet_clicked()
{
    PresetList::edit(this, ui->listWidget_preColour, ComboBoxDelegateColour::key(),
        QStringLiteral("正在编辑预置颜色列表"), QStringLiteral("请输入如\"黑\"，并点击增加"), Qt::SkipEmptyParts);
}

void newBatchCutDialog::on_listWidget_preSize_itemDoubleClicked(QListWidgetItem *item)
{
    // Inserted ahead of the last column, not appended. A size that is already there is not checked
    // for here.
    m_grid->insertColumnBeforeLast(item->text());
    calculateTotals();
}

void newBatchCutDialog::on_listWidget_preColour_itemDoubleClicked(QListWidgetItem *item)
{
    // The row goes in ahead of the last one, so the closing row of the grid keeps its place below
    // the colours.
    m_grid->insertRowBeforeLast(item->text());
    calculateTotals();
}
