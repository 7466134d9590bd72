/*
 * Takes a batch of orders from an Excel sheet through an editable table to one service request.
 * The template functions write and recognise a fixed sheet layout and read its rows as texts;
 * importFile puts those texts into both m_table and m_mirror, and cell edits, added rows and
 * deleted rows then update the two together. Submission validates the table, reads its cells
 * again, trims them and adds the factory and the user. m_modified tracks edits and decides whether
 * submitting asks for confirmation first. Column indexes are zero-based in the table and one-based
 * in the workbook.
 */
#include "orderimporter.h"
#include "allorderform.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/stepguidewidget.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/workbook.h"
#include "net/service.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcOrderImport, "tess.orders.import")

namespace {

const QString kTitle = QStringLiteral("订单导入模板");
const QString kHint = QStringLiteral("请在下方表格中填写订单信息，从第4行开始填写数据");
const QString kImportPath = QStringLiteral("/admin/batchimportorders");
const QString kHintText = QStringLiteral(
    "请按模板，导入Excel文件，导入完成后，订单的工序和款式图将自动从原有订单中相同\"款式分类\"的订单复制。");
const QString kHintStyle = QStringLiteral("color: #ed7b2f;");
// The title and key lists must each hold at least this many entries, because loops up to kColumns
// index them with at().
constexpr int kColumns = 7;
// This and the two column positions below are zero-based, so a workbook call needs one added.
constexpr int kStyleColumn = 1;
constexpr int kQuantityColumn = 2;
constexpr int kDeadlineColumn = 4;
constexpr int kRowHeight = 30;

void restyle(QWidget *w, const char *styleName)
{
    // Style sheet rules can select by object name, and a name changed after polishing takes effect
    // only once the widget is polished again. Any earlier object name is replaced.
    w->setObjectName(QLatin1String(styleName));
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// A cell of the table. Copying one centred item and then setting the text
// costs a single allocation of the item's values instead of two.
QTableWidgetItem *centredItem(const QString &text)
{
    static const QTableWidgetItem *const prototype = [] {
        auto *item = new QTableWidgetItem(QString());
        item->setTextAlignment(Qt::AlignCenter);
        return item;
    }();
    // The copy carries the alignment along. The prototype itself must not enter a table, because a
    // QTableWidget takes ownership of the items it is given.
    auto *item = new QTableWidgetItem(*prototype);
    item->setText(text);
    return item;
}

QJsonObject jsonObject(const QStringList &row)
{
    QJsonObject o;
    const QStringList &keys = OrderImportTemplate::columnKeys();
    // value(c) yields an empty string past the end of a short row, so the object gets all seven
    // keys in any case.
    for (int c = 0; c < kColumns; ++c)
        o.insert(keys.at(c), row.value(c));
    return o;
}

QStringList emptyRow()
{
    // Seven empty entries rather than an empty list, because onCellChanged writes to
    // m_mirror[row][column] without extending the row.
    QStringList row;
    for (int c = 0; c < kColumns; ++c)
        row << QString();
    return row;
}

} // namespace

// --- the template -----------------------------------------------------------

namespace OrderImportTemplate {

const QStringList &columnTitles()
{
    // These texts are both written to the header row and compared on import, so changing one or
    // reordering them makes workbooks exported earlier fail the template check.
    static const QStringList titles { QStringLiteral("款式分类"), QStringLiteral("款式"), QStringLiteral("数量"),
        QStringLiteral("码数比例"), QStringLiteral("货期"), QStringLiteral("客户名称"), QStringLiteral("客户款式") };
    return titles;
}

const QStringList &columnKeys()
{
    // The key at position c names the value under the title at position c, so the two lists must
    // change together.
    static const QStringList keys { QStringLiteral("classid"), QStringLiteral("style"), QStringLiteral("num"),
        QStringLiteral("content"), QStringLiteral("deadline"), QStringLiteral("customer"),
        QStringLiteral("customerstyle") };
    return keys;
}

const QStringList &sampleRow()
{
    // The ratio text agrees with the quantity: 20 + 30 + 30 + 20 = 100.
    static const QStringList row { QStringLiteral("S22410248856635108"), QStringLiteral("21363187-3"),
        QStringLiteral("100"), QStringLiteral("S:20,M:30,L:30,XL:20"), QStringLiteral("2023-12-31"),
        QStringLiteral("示例客户"), QStringLiteral("客户款号-A001") };
    return row;
}

// 5 March 2024 at 14:07:09 gives 订单导入模板_20240305_140709.xlsx; hh counts 24 hours because the
// format has no AM/PM marker.
QString suggestedFileName(const QDateTime &when)
{
    // Made of fixed text and digits only, so it is a safe file name as is.
    return QStringLiteral("订单导入模板_%1.xlsx").arg(when.toString(QStringLiteral("yyyyMMdd_hhmmss")));
}

bool write(const QString &path, const QVector<QStringList> &rows)
{
    Workbook book;
    Workbook::Format title;
    title.bold = true;
    title.fontSize = 14;
    title.align = Workbook::Align::Center;
    Workbook::Format header;
    header.bold = true;
    header.fill = QColor(220, 220, 220);
    header.thinBorder = true;
    header.align = Workbook::Align::Center;
    Workbook::Format data;
    data.thinBorder = true;
    data.align = Workbook::Align::Center;

    // The title goes into the top-left cell of the merged range, which is the cell isOrderTemplate
    // reads back.
    book.write(1, 1, kTitle, title);
    book.mergeCells(1, 1, 1, kColumns);
    book.write(2, 1, kHint, title);
    book.mergeCells(2, 1, 2, kColumns);
    for (int c = 0; c < kColumns; ++c) {
        book.write(3, c + 1, columnTitles().at(c), header);
        book.setColumnWidth(c + 1, 15);
    }
    // The title, hint and header take rows 1 to 3. readRows starts at the same row 4, so the two
    // must move together.
    int r = 4;
    for (const QStringList &row : rows) {
        for (int c = 0; c < kColumns; ++c)
            book.write(r, c + 1, row.value(c), data);
        ++r;
    }
    return book.saveAs(path);
}

bool isOrderTemplate(const Workbook &book)
{
    if (!book.read(1, 1).isValid() || book.text(1, 1).trimmed() != kTitle)
        return false;
    // The hint in row 2 is not compared, so a workbook with a different hint still passes.
    for (int c = 0; c < kColumns; ++c) {
        if (!book.read(3, c + 1).isValid() || book.text(3, c + 1).trimmed() != columnTitles().at(c))
            return false;
    }
    return true;
}

QString deadlineText(const QVariant &cell)
{
    // type() returns QVariant's own enum while the labels are QMetaType values, hence the cast to
    // int.
    switch (int(cell.type())) {
    case QMetaType::QDate:
        return cell.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return cell.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double: {
        const double d = cell.toDouble();
        // Spreadsheet day numbers: 45291.75 is floored to 45291, which drops the time of day, and
        // becomes 2023-12-31. The largest whole number let through, 2958465, is 9999-12-31; values
        // outside the range fall through to their plain text.
        if (d > 1 && d < 2958466)
            return QDate(1899, 12, 30).addDays(qint64(std::floor(d))).toString(QStringLiteral("yyyy-MM-dd"));
        break;
    }
    default:
        break;
    }
    return Workbook::valueText(cell);
}

QVector<QStringList> readRows(const Workbook &book)
{
    QVector<QStringList> rows;
    for (int r = 4; r <= book.lastRow(); ++r) {
        // The first blank cell in column A ends the list, even when that row has other values or
        // more orders follow below it.
        if (book.text(r, 1).isEmpty())
            break;
        QStringList row;
        row.reserve(kColumns);
        // c is one-based here, so the deadline is column 5; the other six columns are taken as the
        // workbook's text.
        for (int c = 1; c <= kColumns; ++c)
            row << (c == kDeadlineColumn + 1 ? deadlineText(book.read(r, c)) : book.text(r, c));
        rows.append(row);
    }
    return rows;
}

} // namespace OrderImportTemplate

// --- one order of the submission ---------------------------------------------

ImportedOrder ImportedOrder::fromRow(const QStringList &row)
{
    ImportedOrder o;
    // Trimming happens here, at submission, so the table keeps showing the text as it was imported
    // or typed. A short row still yields seven cells.
    for (int c = 0; c < kColumns; ++c)
        o.cells << row.value(c).trimmed();
    // The factory and user are those current when the order is built for sending, not those at the
    // time of the import.
    const UserStore &user = UserStore::current();
    o.belong_id = user.belongId();
    o.belong_name = user.belongName();
    o.workid = user.userId();
    o.work = user.name;
    return o;
}

QJsonObject ImportedOrder::toJson() const
{
    // The seven column keys come first; the four added below have different names, so none of the
    // cells is overwritten.
    QJsonObject o = jsonObject(cells);
    o.insert(QStringLiteral("belong_id"), belong_id);
    o.insert(QStringLiteral("belong_name"), belong_name);
    o.insert(QStringLiteral("workid"), workid);
    o.insert(QStringLiteral("work"), work);
    return o;
}

bool isValidOrderQuantity(const QString &trimmed)
{
    if (trimmed.isEmpty())
        return true;
    // Nine digits cap the value at 999999999, which fits a 32-bit int. Leading zeros count too, so
    // 0000000001 is refused for its ten characters.
    if (trimmed.size() > 9)
        return false;
    for (const QChar c : trimmed) {
        // Comparing with the ASCII range instead of calling isDigit() also turns away full-width
        // and other Unicode digits. A sign, point or separator fails as well, as in -5, 1.5 or
        // 1,000.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// --- the editor --------------------------------------------------------------

QWidget *OrderItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return new QLineEdit(parent);
}

void OrderItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        edit->setText(index.data(Qt::EditRole).toString());
}

void OrderItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // Writing through the model makes the table emit cellChanged, which is how a typed edit
    // reaches onCellChanged and then m_mirror.
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

// --- the dialog --------------------------------------------------------------

OrderImporter::OrderImporter(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("订单批量导入"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(1334, 756);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("订单批量导入"), this);
    title->setObjectName(QStringLiteral("label_title"));
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSize(10);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addSpacing(10);

    auto *tools = new QHBoxLayout;
    m_count = new QLabel(QStringLiteral("订单数量: 0"), this);
    m_count->setObjectName(QStringLiteral("label_count"));
    m_import = new QPushButton(QStringLiteral("导入Excel"), this);
    m_export = new QPushButton(QStringLiteral("导出模板"), this);
    m_add = new QPushButton(QStringLiteral("添加行"), this);
    m_delete = new QPushButton(QStringLiteral("删除行"), this);
    tools->addWidget(m_count);
    tools->addStretch();
    tools->addWidget(m_import);
    tools->addWidget(m_export);
    tools->addWidget(m_add);
    tools->addWidget(m_delete);
    layout->addLayout(tools);
    layout->addSpacing(10);

    m_table = new QTableWidget(0, kColumns, this);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setHorizontalHeaderLabels(OrderImportTemplate::columnTitles());
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_table->verticalHeader()->setVisible(false);
    // Rows of one height: the view never measures thousands of rows.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->setItemDelegate(new OrderItemDelegate(m_table));
    layout->addWidget(m_table, 1);

    auto *bottom = new QHBoxLayout;
    m_status = new QLabel(kHintText, this);
    m_status->setObjectName(QStringLiteral("label_status"));
    // Plain text keeps the label from interpreting a status as rich text.
    m_status->setTextFormat(Qt::PlainText);
    // The colour lasts until the first setStatus call, which clears the label's style sheet.
    m_status->setStyleSheet(kHintStyle);
    m_submit = new QPushButton(QStringLiteral("提交保存"), this);
    bottom->addWidget(m_status);
    bottom->addStretch();
    bottom->addWidget(m_submit);
    layout->addLayout(bottom);

    connect(m_import, &QPushButton::clicked, this, &OrderImporter::onImportFromExcel);
    connect(m_export, &QPushButton::clicked, this, &OrderImporter::onExportTemplate);
    connect(m_submit, &QPushButton::clicked, this, &OrderImporter::onSubmitOrders);
    // cellChanged also fires when code sets items, which is why importFile and addRow block the
    // table's signals while they fill it.
    connect(m_table, &QTableWidget::cellChanged, this, &OrderImporter::onCellChanged);
    connect(m_add, &QPushButton::clicked, this, [this] { addRow(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteRow(); });

    restyle(m_import, "SmallButton");
    restyle(m_export, "SmallBlackButton");
    restyle(m_add, "SmallButton");
    restyle(m_delete, "SmallBlackButton");
    restyle(m_submit, "BigButton");

    // The constructor runs before the dialog is shown, so the delay leaves time for the buttons to
    // be laid out before the guide points at them. With this as context, the call is dropped if
    // the dialog is destroyed first.
    QTimer::singleShot(100, this, &OrderImporter::showStepGuide);
}

OrderImporter::~OrderImporter() = default;

bool OrderImporter::isOrderTemplate(const Workbook &book)
{
    return OrderImportTemplate::isOrderTemplate(book);
}

void OrderImporter::setStatus(const QString &text)
{
    // An empty sheet removes the hint colour set in the constructor, so later messages appear in
    // the normal text colour.
    m_status->setStyleSheet(QString());
    m_status->setText(text);
}

void OrderImporter::updateCount()
{
    m_count->setText(QStringLiteral("订单数量: %1").arg(m_table->rowCount()));
}

QStringList OrderImporter::rowTexts(int row) const
{
    QStringList texts;
    for (int c = 0; c < kColumns; ++c) {
        // item() returns null for a cell that has no item; such a cell counts as empty, so callers
        // can rely on seven texts.
        const QTableWidgetItem *item = m_table->item(row, c);
        texts << (item ? item->text() : QString());
    }
    return texts;
}

void OrderImporter::onExportTemplate()
{
    QString dir = GetInidate(QStringLiteral("ExportDir"));
    if (dir.isEmpty())
        dir = QDir::homePath();
    const QString suggested = OrderImportTemplate::suggestedFileName(QDateTime::currentDateTime());
    QString path = UiSeam::getSaveFileName(this, QStringLiteral("保存Excel模板"), dir + QLatin1Char('/') + suggested,
        QStringLiteral("Excel Files (*.xlsx)"));
    if (path.isEmpty())
        return;
    // The folder is remembered before the file is written, so the choice is kept even when saving
    // fails.
    SetInidate(QStringLiteral("ExportDir"), QFileInfo(path).absolutePath());
    // A name like orders.XLSX stays as it is, while orders becomes orders.xlsx.
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    if (OrderImportTemplate::write(path, { OrderImportTemplate::sampleRow() }))
        MessageBoxStyle::information(this, QStringLiteral("导出成功"),
            QStringLiteral("模板已成功导出到:\n%1").arg(QDir::toNativeSeparators(path)));
    else
        MessageBoxStyle::information(
            this, QStringLiteral("导出失败"), QStringLiteral("无法保存文件，请检查文件路径和权限"));
}

void OrderImporter::onImportFromExcel()
{
    QString dir = GetInidate(QStringLiteral("ImportDir"));
    if (dir.isEmpty())
        dir = QDir::homePath();
    const QString path
        = UiSeam::getOpenFileName(this, QStringLiteral("选择Excel文件"), dir, QStringLiteral("Excel Files (*.xlsx)"));
    if (path.isEmpty())
        return;
    SetInidate(QStringLiteral("ImportDir"), QFileInfo(path).absolutePath());
    importFile(path);
}

bool OrderImporter::importFile(const QString &path)
{
    Workbook book;
    // Both refusals, this one and the template check, return before the table or m_mirror is
    // touched, so earlier rows survive a bad file.
    if (!book.load(path) || book.sheetNames().isEmpty()) {
        qCInfo(lcOrderImport).noquote() << "order workbook not read:" << book.errorString();
        MessageBoxStyle::information(
            this, QStringLiteral("导入失败"), QStringLiteral("无法打开文件，请确认文件格式正确"));
        return false;
    }
    // The template check and readRows work on the selected sheet, so the selection must come
    // first; further sheets are not read.
    book.selectSheet(0);
    if (!isOrderTemplate(book)) {
        MessageBoxStyle::information(this, QStringLiteral("导入订单失败"),
            QStringLiteral("所选文件不是本系统导出的订单 Excel 模板。\n\n请按以下步骤操作：\n"
                           "1. 先点击「导出模板」下载 Excel 模板\n2. 在模板上修改并填充订单数据，保持格式不变\n"
                           "3. 填写完成后保存 Excel 文件\n4. 最后点击「导入Excel」，选择编辑好的模板文件"));
        return false;
    }
    const QVector<QStringList> rows = OrderImportTemplate::readRows(book);

    // One fill, one repaint: the view is frozen and the edits are not
    // reported while the rows go in.
    {
        // Mutes the table's own signals, so that setItem does not reach onCellChanged while
        // m_mirror still holds the previous rows. The model's signals to the view are not
        // affected.
        const QSignalBlocker blocker(m_table);
        m_table->setUpdatesEnabled(false);
        m_table->clearContents();
        m_table->setRowCount(rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList &row = rows.at(r);
            for (int c = 0; c < kColumns; ++c)
                m_table->setItem(r, c, centredItem(row.at(c)));
        }
        // Replaced as a whole with the rows just shown, so row r means the same order in the table
        // and in the mirror.
        m_mirror = rows;
        m_table->doItemsLayout();
        m_table->setUpdatesEnabled(true);
    }
    updateCount();

    if (rows.isEmpty()) {
        MessageBoxStyle::information(
            this, QStringLiteral("导入提示"), QStringLiteral("Excel文件中没有找到有效的订单数据，请检查文件"));
        setStatus(QStringLiteral("导入的Excel文件中没有订单数据"));
        return true;
    }
    setStatus(QStringLiteral("已导入 %1 条订单数据，请检查并提交").arg(rows.size()));
    // Freshly imported rows count as unmodified, which makes onSubmitOrders ask for confirmation
    // when nothing is edited before submitting.
    m_modified = false;
    return true;
}

void OrderImporter::addRow()
{
    {
        // Without the blocker each new empty cell would emit cellChanged before the mirror has its
        // matching row.
        const QSignalBlocker blocker(m_table);
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        for (int c = 0; c < kColumns; ++c)
            m_table->setItem(row, c, centredItem(QString()));
    }
    m_mirror.append(emptyRow());
    updateCount();
    m_modified = true;
}

void OrderImporter::deleteRow()
{
    // currentRow() is -1 when no cell is current.
    const int row = m_table->currentRow();
    if (row < 0) {
        MessageBoxStyle::information(this, QStringLiteral("提示"), QStringLiteral("请先选择要删除的行"));
        return;
    }
    if (!MessageBoxStyle::question(this, QStringLiteral("确认删除"), QStringLiteral("确定要删除选中的订单吗？")))
        return;
    // The row was read before the question was answered, so it is checked once more against the
    // present row count.
    if (row >= m_table->rowCount())
        return;
    m_table->removeRow(row);
    // Removing the same index from the mirror keeps the rows below aligned; otherwise later edits
    // would land in the wrong order's entry.
    if (row < m_mirror.size())
        m_mirror.remove(row);
    updateCount();
    m_modified = true;
    setStatus(QStringLiteral("已删除订单，请点击提交保存"));
}

void OrderImporter::onCellChanged(int row, int column)
{
    // Indexing m_mirror out of range is not allowed, so a change to a cell without a mirror entry
    // is ignored.
    if (row < 0 || row >= m_mirror.size() || column < 0 || column >= kColumns)
        return;
    const QTableWidgetItem *item = m_table->item(row, column);
    m_mirror[row][column] = item ? item->text() : QString();
    m_modified = true;
    setStatus(QStringLiteral("数据已修改，请点击提交保存"));
}

bool OrderImporter::validateOrders()
{
    const QString title = QStringLiteral("验证失败");
    if (m_table->rowCount() == 0) {
        MessageBoxStyle::information(this, title, QStringLiteral("没有订单数据可提交"));
        return false;
    }
    // Rows are checked from the top, style before quantity, and the first failure ends the check.
    // The cell becomes current before the box opens, and the message counts rows from 1.
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QStringList row = rowTexts(r);
        if (row.at(kStyleColumn).trimmed().isEmpty()) {
            m_table->setCurrentCell(r, kStyleColumn);
            MessageBoxStyle::information(this, title, QStringLiteral("第 %1 行的款式不能为空").arg(r + 1));
            return false;
        }
        // The quantity is trimmed for the check just as fromRow trims it for sending, so " 100 "
        // passes and goes out as 100.
        if (!isValidOrderQuantity(row.at(kQuantityColumn).trimmed())) {
            m_table->setCurrentCell(r, kQuantityColumn);
            MessageBoxStyle::information(this, title, QStringLiteral("第 %1 行的数量必须是数字").arg(r + 1));
            return false;
        }
    }
    return true;
}

void OrderImporter::onSubmitOrders()
{
    if (!validateOrders())
        return;
    // Validation has already passed at this point. The question appears just for unmodified data;
    // declining leaves the table as it is and sends nothing.
    if (!m_modified && !m_mirror.isEmpty()
        && !MessageBoxStyle::question(
            this, QStringLiteral("确认提交"), QStringLiteral("导入后数据未修改，是否继续提交保存？")))
        return;

    QJsonArray orders;
    // The orders are built from the table's cells, in table order, not from m_mirror.
    for (int r = 0; r < m_table->rowCount(); ++r)
        orders.append(ImportedOrder::fromRow(rowTexts(r)).toJson());
    setStatus(QStringLiteral("正在提交数据..."));

    // The import creates orders: the dialog, its table and the button stay
    // busy until the final outcome, so no second click or retry can create
    // them twice.
    Service::Call call;
    call.path = kImportPath;
    call.body = QJsonObject { { QStringLiteral("belong_id"), UserStore::current().belongId() },
        { QStringLiteral("orders"), orders } };
    call.window = this;
    call.control = m_submit;
    call.logName = QStringLiteral("batchImportOrders");
    call.onBody = [this](const QByteArray &body) {
        QJsonObject reply;
        // A body that cannot be parsed is reported apart from a refusal, because there is no reply
        // object to take a reason from.
        if (!Service::parseReply(body, &reply, QStringLiteral("batchImportOrders"))) {
            MessageBoxStyle::information(this, QStringLiteral("提交失败"), Service::badReplyText());
            setStatus(QStringLiteral("订单数据提交失败"));
            return;
        }
        // toInt() gives 0 for a missing or non-numeric status, so such a reply counts as a
        // refusal. Here too the rows stay in the table and the dialog stays open.
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, QStringLiteral("提交失败"), Service::refusalText(reply));
            setStatus(QStringLiteral("订单数据提交失败"));
            return;
        }
        MessageBoxStyle::information(this, QStringLiteral("提交成功"), QStringLiteral("订单数据已成功提交"));
        m_modified = false;
        setStatus(QStringLiteral("订单数据已成功提交"));
        // Closed once the request has let go of the window.
        QTimer::singleShot(0, this, [this] { accept(); });
    };
    // The rows and m_modified are left alone, so the user can submit the same data again.
    call.onFailed = [this](const QString &) { setStatus(QStringLiteral("网络错误")); };
    // The orders may be created: the dialog keeps its rows, and the order
    // list shows what the service holds.
    call.onUnknown = [this] {
        setStatus(QStringLiteral("提交结果未知，请查看订单列表"));
        allOrderForm::reloadIfCreated();
    };
    Service::send(call);
}

void OrderImporter::showStepGuide()
{
    // m_guide is a QPointer and turns null once the guide is destroyed, so this stops a second
    // guide just while the first still exists.
    if (m_guide)
        return;
    // The array order is the order of the steps. The texts are copied into QStrings below and the
    // targets belong to the dialog, so the array need not outlive this call.
    const struct
    {
        const char *title;
        const char *text;
        QPushButton *target;
        bool below;
    } rows[] = {
        { "第一步 · 导出模板",
            "先点击「导出模板」下载 Excel 模板，在模板上修改并填充订单数据，请注意保持格式不变，填写完成后保存 Excel "
            "文件。",
            m_export, true },
        { "第二步 · 导入 Excel",
            "点击「导入Excel」，选择修改后的模板文件重新导入。工序和款式图会自动从相同「款式分类」的旧订单中同步。",
            m_import, true },
        { "第三步 · 提交保存", "检查导入的订单数据无误后，点击「提交保存」完成批量导入。", m_submit, false },
    };
    QVector<StepGuideWidget::Step> steps;
    for (const auto &r : rows) {
        StepGuideWidget::Step step;
        step.title = QString::fromUtf8(r.title);
        step.text = QString::fromUtf8(r.text);
        step.target = r.target;
        step.placeBelow = r.below;
        steps << step;
    }
    m_guide = StepGuideWidget::showGuide(this, QStringLiteral("orderImporter/stepGuide"), steps, this);
}
