/*
 * Lets the user enter cutting quantities in a grid of colours (rows) by sizes (columns) and sends
 * them to a modal preview. The constructor builds the widgets, fills the grid with a sample,
 * restores the stored options and only then connects the signals; a short timer starts the guides
 * once the event loop runs. Double-clicks in the preset lists add columns and rows, and each
 * change made here to the grid is followed by a recalculation of the totals. The preview receives
 * the cells as one flat list, and this dialog is accepted only when the preview is.
 */
#include "jggcutadddialog.h"

#include "base/settings.h"
#include "bundletable.h"
#include "common/guidedialog.h"
#include "common/messageboxstyle.h"
#include "common/presetlist.h"
#include "common/quantitygrid.h"
#include "common/stepguidewidget.h"
#include "common/wholenumbervalidator.h"
#include "jggcutpreviewdialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kClearKey = QStringLiteral("CUT/ISCLEARCHECKED");
// This key stores the colour-first sorting option, whatever its wording suggests. Changing the
// text would lose the choice users have already stored.
const QString kColourFirstKey = QStringLiteral("CUT/ISCLEARALLCHECKED");

// Text that is not a whole number converts to 0 and so counts as off.
bool flagSet(const QString &key)
{
    return GetInidate(key).toInt() != 0;
}
void storeFlag(const QString &key, bool on)
{
    SetInidate(key, on ? "1" : "0");
}

// The object name has no effect on the layout; it makes the field findable by name. The width
// limit keeps the batch and division fields in one row with the check boxes.
QLineEdit *lineEdit(QWidget *parent, const QString &name, const QString &placeholder)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setMaximumWidth(150);
    return edit;
}

QLabel *label(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QCheckBox *checkBox(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QCheckBox(text, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

// buildForm() has to come first, because everything after it uses the widgets it creates.
jggCutAddDialog::jggCutAddDialog(QString mainid, QString style, QString orderid, QWidget *parent)
    : QDialog(parent)
    , ui(new Form)
    , m_mainid(std::move(mainid))
    , m_style(std::move(style))
    , m_orderid(std::move(orderid))
{
    setObjectName(QStringLiteral("jggCutAddDialog"));
    buildForm();
    // This is the size the window returns to when the user leaves the maximised state set below.
    resize(1248, 702);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);
    setWindowState(windowState() | Qt::WindowMaximized);
    // The title must read the members: the parameters were moved from in the initialiser list.
    setWindowTitle(QStringLiteral("分包模式添加裁床   款式：") + m_style + QStringLiteral("   编号：") + m_orderid);

    // Both fields share one validator. A line edit does not take ownership of it, so the dialog is
    // its parent and deletes it.
    auto *divValidator = new WholeNumberValidator(1, 9999, this);
    ui->lineEdit_div->setValidator(divValidator);
    ui->lineEdit_divSub->setValidator(divValidator);

    m_grid = new QuantityGrid(ui->tableWidget);
    QTableWidget *t = ui->tableWidget;
    // Columns follow their content, while rows keep a fixed height of 40 and cannot be dragged.
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setFixedHeight(40);
    t->verticalHeader()->setDefaultSectionSize(40);
    t->verticalHeader()->setFixedWidth(80);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->setFocusPolicy(Qt::StrongFocus);
    t->setStyleSheet(QStringLiteral("QTableWidget::item:hover { background-color: transparent; }"));

    // The sample grid: cell (r, c) holds 4 * c + r + 1.
    const QStringList sizes { QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL") };
    // Both colours occur twice, so a colour name does not identify a row; cells are addressed by
    // index.
    const QStringList colours { QStringLiteral("黑"), QStringLiteral("卡其"), QStringLiteral("黑"),
        QStringLiteral("卡其") };
    m_grid->reset(sizes, colours);
    // The factor 4 equals the number of colours, so numbering runs on from column to column: 1 to
    // 4 under S, 5 to 8 under M, up to 16. Row 2, column 1 holds 4 * 1 + 2 + 1 = 7. A different
    // number of colours needs a different factor to keep the sequence unbroken.
    for (int c = 0; c < sizes.size(); ++c)
        for (int r = 0; r < colours.size(); ++r)
            m_grid->setCellText(r, c, QString::number(4 * c + r + 1));
    m_grid->calculateTotals();

    // The boxes are set before their signals are connected, so restoring an option does not write
    // it back to the settings.
    ui->checkBox_rowCopy->setChecked(flagSet(QuantityGrid::rowCopyKey()));
    ui->checkBox_colCopy->setChecked(flagSet(QuantityGrid::colCopyKey()));
    ui->checkBox_isClear->setChecked(flagSet(kClearKey));
    ui->checkBox_isColourFirst->setChecked(flagSet(kColourFirstKey));

    // Each list is read with the same key that its preset button later passes to the editor, so
    // the two must stay in step.
    PresetList::fill(
        ui->listWidget_preSize, PresetList::read(ComboBoxDelegateSize::key(), ComboBoxDelegateSize::defaults()));
    PresetList::fill(
        ui->listWidget_preColour, PresetList::read(ComboBoxDelegateColour::key(), ComboBoxDelegateColour::defaults()));

    // The slots follow Qt's on_object_signal naming but are connected by hand. Calling
    // QMetaObject::connectSlotsByName as well would connect those with matching object names
    // twice, and one double-click on a size would then add two columns.
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &jggCutAddDialog::on_pushButton_cancel_clicked);
    connect(ui->pushButton_preview, &QPushButton::clicked, this, &jggCutAddDialog::on_pushButton_preview_clicked);
    connect(ui->pushButton_sizeSet, &QPushButton::clicked, this, &jggCutAddDialog::on_pushButton_sizeSet_clicked);
    connect(ui->pushButton_colourSet, &QPushButton::clicked, this, &jggCutAddDialog::on_pushButton_colourSet_clicked);
    connect(ui->checkBox_rowCopy, &QCheckBox::toggled, this, &jggCutAddDialog::on_checkBox_rowCopy_toggled);
    connect(ui->checkBox_colCopy, &QCheckBox::toggled, this, &jggCutAddDialog::on_checkBox_colCopy_toggled);
    connect(ui->checkBox_isClear, &QCheckBox::toggled, this, &jggCutAddDialog::on_checkBox_isClear_toggled);
    connect(ui->checkBox_isColourFirst, &QCheckBox::toggled, this, &jggCutAddDialog::on_checkBox_isColourFirst_toggled);
    connect(ui->listWidget_preSize, &QListWidget::itemDoubleClicked, this,
        &jggCutAddDialog::on_listWidget_preSize_itemDoubleClicked);
    connect(ui->listWidget_preColour, &QListWidget::itemDoubleClicked, this,
        &jggCutAddDialog::on_listWidget_preColour_itemDoubleClicked);
    // The delay lets the dialog appear before a guide or message opens over it. With this as the
    // context object, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(100, this, &jggCutAddDialog::openingSequence);
}

// This frees the struct of pointers only. The widgets have parents within the dialog and are
// deleted by Qt's object tree.
jggCutAddDialog::~jggCutAddDialog()
{
    delete ui;
}

// The size list lies across the top; below it the colour list stands left of a column with the
// options, the table and the buttons. The stretch factors 1 and 7 give the table side most of the
// room in both directions.
void jggCutAddDialog::buildForm()
{
    auto *outer = new QVBoxLayout(this);

    ui->groupBox = new QGroupBox(QStringLiteral("双击选择码数"), this);
    ui->groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *sizeRow = new QHBoxLayout(ui->groupBox);
    ui->listWidget_preSize = new QListWidget(ui->groupBox);
    ui->listWidget_preSize->setObjectName(QStringLiteral("listWidget_preSize"));
    ui->listWidget_preSize->setMaximumHeight(50);
    ui->listWidget_preSize->setFlow(QListView::LeftToRight);
    ui->listWidget_preSize->setResizeMode(QListView::Adjust);
    // The same font is used again for the colour list further down, so both preset lists keep the
    // same text size.
    QFont small = ui->listWidget_preSize->font();
    small.setPointSize(10);
    ui->listWidget_preSize->setFont(small);
    ui->pushButton_sizeSet = new QPushButton(QStringLiteral("码数预置"), ui->groupBox);
    // Both preset buttons carry this object name, so a search by name cannot tell them apart;
    // reach them through ui.
    ui->pushButton_sizeSet->setObjectName(QStringLiteral("SmallBlackButton"));
    ui->label_3 = label(ui->groupBox, QStringLiteral("label_3"), QString());
    sizeRow->addWidget(ui->listWidget_preSize, 1);
    sizeRow->addWidget(ui->pushButton_sizeSet);
    sizeRow->addWidget(ui->label_3);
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
    ui->label = label(this, QStringLiteral("label"), QStringLiteral("床次"));
    ui->lineEdit_batch = lineEdit(this, QStringLiteral("lineEdit_batch"), QStringLiteral("输入床号或批次"));
    // The two division fields are handed to the preview as typed, and empty text is passed on as
    // well.
    ui->groupBox_division = new QGroupBox(QStringLiteral("仅分包模式使用，填入则按分包预览"), this);
    ui->groupBox_division->setObjectName(QStringLiteral("groupBox_division"));
    auto *division = new QHBoxLayout(ui->groupBox_division);
    ui->label_2 = label(ui->groupBox_division, QStringLiteral("label_2"), QStringLiteral("分扎"));
    ui->lineEdit_div
        = lineEdit(ui->groupBox_division, QStringLiteral("lineEdit_div"), QStringLiteral("按多少件分成扎"));
    ui->label_5 = label(ui->groupBox_division, QStringLiteral("label_5"), QStringLiteral("余数"));
    ui->lineEdit_divSub
        = lineEdit(ui->groupBox_division, QStringLiteral("lineEdit_divSub"), QStringLiteral("余数大于时成扎"));
    division->addWidget(ui->label_2);
    division->addWidget(ui->lineEdit_div);
    division->addWidget(ui->label_5);
    division->addWidget(ui->lineEdit_divSub);
    options->addWidget(ui->checkBox_rowCopy);
    options->addWidget(ui->checkBox_colCopy);
    options->addWidget(ui->label);
    options->addWidget(ui->lineEdit_batch);
    options->addWidget(ui->groupBox_division);
    options->addStretch(1);
    right->addLayout(options);
    ui->tableWidget = new QTableWidget(5, 5, this);
    ui->tableWidget->setObjectName(QStringLiteral("tableWidget"));
    right->addWidget(ui->tableWidget, 1);
    auto *bottom = new QHBoxLayout;
    ui->checkBox_isClear = checkBox(this, QStringLiteral("checkBox_isClear"), QStringLiteral("下次打开清空"));
    ui->checkBox_isColourFirst
        = checkBox(this, QStringLiteral("checkBox_isColourFirst"), QStringLiteral("排序颜色优先"));
    ui->pushButton_cancel = new QPushButton(QStringLiteral("清空表格"), this);
    ui->pushButton_cancel->setObjectName(QStringLiteral("BlackButton"));
    ui->pushButton_preview = new QPushButton(QStringLiteral("生成预览"), this);
    ui->pushButton_preview->setObjectName(QStringLiteral("pushButton_preview"));
    // Push buttons in a QDialog are auto-default, so Enter in a field could press one. Turning
    // this off here keeps Enter from clearing the table or opening the preview.
    ui->pushButton_preview->setAutoDefault(false);
    ui->pushButton_cancel->setAutoDefault(false);
    bottom->addWidget(ui->checkBox_isClear);
    bottom->addWidget(ui->checkBox_isColourFirst);
    bottom->addStretch(1);
    bottom->addWidget(ui->pushButton_cancel);
    bottom->addWidget(ui->pushButton_preview);
    right->addLayout(bottom);
    middle->addLayout(right, 7);
    outer->addLayout(middle, 7);
}

// The examples use a bundle size of 50 and a remainder limit of 20. 230 leaves 30, more than 20,
// so it becomes a fifth bundle; 160 leaves 10, which joins the last bundle and makes it 60. The
// page is fixed text and quotes captions of this form, so a renamed button or option must be
// changed here too.
QString jggCutAddDialog::helpPage()
{
    return QStringLiteral(
        "<p>本页支持两种录入方式：1、九宫格录入方式。 2、分包录入方式。</p>"
        "<h3>方式一 九宫格录入方式</h3>"
        "<p>在上方双击尺码、在左侧双击颜色加入表格，在交叉处填入数量，点击“生成预览”即按每格一扎生成扎数据。</p>"
        "<p><img src=\":/assets/images/JGG.png\"/></p><p><img src=\":/assets/images/JGGPre.png\"/></p>"
        "<p>温馨提示：1、如无需生成该扎，可直接留空。</p>"
        "<p>2、预览中可双击修改每一格，右键可插入、复制、移动和删除扎。</p>"
        "<p>3、勾选“排序颜色优先”时，扎按颜色先后排列，否则按尺码先后排列。</p>"
        "<h3>方式二 分包录入方式</h3>"
        "<p><img src=\":/assets/images/FBSet.png\"/></p>"
        "<p>如上设置是把下面表格中，每个数据按50件分成多扎，不够50件的，如果超过20件，则单独为一扎，"
        "不超过20件，则和上一扎合并为一扎。</p>"
        "<p><img src=\":/assets/images/FB.png\"/></p>"
        "<p>例如：100件分为50、50两扎；230件分为50、50、50、50、30五扎；160件分为50、50、60三扎。</p>"
        "<p><img src=\":/assets/images/FBPre.png\"/></p>");
}

// Runs once per opening, from the constructor's timer. The order matters: help page first, then
// the sample is either cleared or explained, and the step guide comes last so that it points at
// the grid in its final state.
void jggCutAddDialog::openingSequence()
{
    GuideDialog::showIfNeeded(helpPage(), QStringLiteral("jggCutAddDialog/showGuide"), this);
    // With the option set, the sample is removed and the notice about it is skipped, since there
    // is nothing left to explain.
    if (flagSet(kClearKey)) {
        m_grid->clear();
        m_grid->calculateTotals();
    } else {
        QMessageBox box(this);
        box.setTextFormat(Qt::RichText);
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("温馨提示"));
        box.setText(QStringLiteral("<h3>当前显示的表格是九宫格裁床录入样式展示</h3>"));
        box.setInformativeText(
            QStringLiteral("可点击“清空”按钮清空表格，可勾选“下次打开清空表格”，下次打开时，不再显示"));
        MessageBoxStyle::addOkButton(&box, QStringLiteral("我知道了"), QMessageBox::AcceptRole);
        MessageBoxStyle::execBox(&box);
        // The message box took the focus, so it is given to the table for direct typing.
        ui->tableWidget->setFocus();
    }
    showStepGuide();
}

// Each step points at a widget made by buildForm(), which must therefore have run. The order
// follows the work itself: sizes, colours, quantities, division, preview.
void jggCutAddDialog::showStepGuide()
{
    const QVector<StepGuideWidget::Step> steps {
        { QStringLiteral("第一步 · 双击选择尺码"), QStringLiteral("在上方码数区域双击尺码，添加到表格列"), ui->groupBox,
            true },
        { QStringLiteral("第二步 · 双击选择颜色"), QStringLiteral("在左侧颜色区域双击颜色，添加到表格行"),
            ui->groupBox_2, false },
        { QStringLiteral("第三步 · 填入总数"), QStringLiteral("在表格各颜色与尺码交叉处，填入对应总数"),
            ui->tableWidget, false },
        { QStringLiteral("第四步 · 填入分扎和余数"),
            QStringLiteral("分包模式下，填写分扎件数和余数规则，系统将按规则拆分各扎"), ui->groupBox_division, false },
        { QStringLiteral("第五步 · 生成预览"), QStringLiteral("填写床次后，点击「生成预览」查看并确认各扎数据"),
            ui->pushButton_preview, false },
    };
    m_stepGuide = StepGuideWidget::showGuide(this, QStringLiteral("jggCutAddDialog/stepGuide"), steps, this);
}

// Despite its name the button empties the table and leaves the dialog open. The totals are
// recalculated because the cells they were summed from are gone.
void jggCutAddDialog::on_pushButton_cancel_clicked()
{
    m_grid->clear();
    m_grid->calculateTotals();
}

// Gathers the grid and the options for the preview. Whatever ends it early, a declined question, a
// refused start or a rejected preview, leaves this dialog open for corrections.
void jggCutAddDialog::on_pushButton_preview_clicked()
{
    const QString batch = ui->lineEdit_batch->text();
    // A batch of blanks counts as missing, but the user may go on without one. Trimming serves
    // this test only; the preview gets the text as typed.
    if (batch.trimmed().isEmpty()
        && !MessageBoxStyle::question(
            this, QStringLiteral("温馨提示"), QStringLiteral("床号或批次还未填写，要继续预览吗？"), QString(), 1)) {
        ui->lineEdit_batch->setFocus();
        return;
    }
    const int rows = m_grid->colourCount();
    const int cols = m_grid->sizeCount();
    QStringList contents;
    // Cells are listed column by column, so cell (r, c) lands at index c * rows + r: with 4
    // colours, row 2 of column 1 is entry 6. Empty cells are kept, as skipping one would shift all
    // that follow. The preview has to read the list in the same order.
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            contents << m_grid->cellText(r, c);

    auto *preview = new jggCutPreviewDialog(m_mainid, m_style, m_orderid, this);
    m_lastPreview = preview;
    // The start can fail before anything is shown. The preview is then discarded through the event
    // loop and exec() is never reached.
    if (!preview->startPreview(m_grid->colourNames(), m_grid->sizeNames(), contents, batch, ui->lineEdit_div->text(),
            ui->lineEdit_divSub->text(), ui->checkBox_isColourFirst->isChecked())) {
        preview->deleteLater();
        return;
    }
    // Accepting here passes the preview's success on to whoever opened this dialog.
    if (preview->exec() == QDialog::Accepted)
        accept();
}

// The choice is stored at once, not when the dialog closes. It goes under the grid class's own
// key, and m_grid is not told of it here.
void jggCutAddDialog::on_checkBox_rowCopy_toggled(bool checked)
{
    storeFlag(QuantityGrid::rowCopyKey(), checked);
}
// Works like the row option, under the grid's key for filling downwards.
void jggCutAddDialog::on_checkBox_colCopy_toggled(bool checked)
{
    storeFlag(QuantityGrid::colCopyKey(), checked);
}
// Has no effect on the open table; openingSequence() reads it the next time the dialog is opened.
void jggCutAddDialog::on_checkBox_isClear_toggled(bool checked)
{
    storeFlag(kClearKey, checked);
}
// Stored only to restore the box later: the preview takes the order from the check box itself.
void jggCutAddDialog::on_checkBox_isColourFirst_toggled(bool checked)
{
    storeFlag(kColourFirstKey, checked);
}

// The key must be the one the constructor read the sizes with, or edits would be missing at the
// next opening.
void jggCutAddDialog::on_pushButton_sizeSet_clicked()
{
    PresetList::edit(this, ui->listWidget_preSize, ComboBoxDelegateSize::key(), QStringLiteral("正在编辑预置尺码列表"),
        QStringLiteral("请输入如\"XL\"，并点击增加"));
}

// The same rule holds for the colour key.
void jggCutAddDialog::on_pushButton_colourSet_clicked()
{
    PresetList::edit(this, ui->listWidget_preColour, ComboBoxDelegateColour::key(),
        QStringLiteral("正在编辑预置颜色列表"), QStringLiteral("请输入如\"黑\"，并点击增加"));
}

// The new size goes in front of the last column, which stays at the edge. Nothing here checks for
// duplicates, so a second double-click on the same size asks for another column.
void jggCutAddDialog::on_listWidget_preSize_itemDoubleClicked(QListWidgetItem *item)
{
    m_grid->insertColumnBeforeLast(item->text());
    m_grid->calculateTotals();
}

// The counterpart for colours, inserting in front of the last row. A repeated colour is passed on
// as well, in keeping with the sample, which lists its colours twice.
void jggCutAddDialog::on_listWidget_preColour_itemDoubleClicked(QListWidgetItem *item)
{
    m_grid->insertRowBeforeLast(item->text());
    m_grid->calculateTotals();
}
