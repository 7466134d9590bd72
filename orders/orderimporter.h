#pragma once

// The batch order import: an .xlsx template the dialog writes, filled by the
// user with one order per row, read back into an editable table and sent to
// the service in one request. The service takes processes and the style
// picture over from earlier orders with the same 款式分类; the client sends
// only the seven texts of each row.

#include <QDialog>
#include <QItemDelegate>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QDateTime;
class QLabel;
class QPushButton;
class QTableWidget;
class StepGuideWidget;
class Workbook;

// The workbook the import reads: the title "订单导入模板" in A1 (merged over
// A1:G1), a hint in A2, the seven column titles in row 3 and one order per
// row from row 4, every value a text cell, every column 15 wide.
namespace OrderImportTemplate {

// 款式分类 … 客户款式, columns A to G.
const QStringList &columnTitles();
// The keys of the seven columns in the submitted orders.
const QStringList &columnKeys();
// The sample order of row 4.
const QStringList &sampleRow();

// The suggested name "订单导入模板_<yyyyMMdd_hhmmss>.xlsx".
QString suggestedFileName(const QDateTime &when);

// Writes the template with these rows from row 4 (the export writes the
// sample row); false when the file could not be saved.
bool write(const QString &path, const QVector<QStringList> &rows);

// True when the selected sheet carries the title in A1 and the seven titles
// in row 3, compared trimmed.
bool isOrderTemplate(const Workbook &book);

// The 货期 cell as text: a date cell as "yyyy-MM-dd", a number above 1 and
// below 2958466 as the day that many days after 1899-12-30, anything else as
// its text.
QString deadlineText(const QVariant &cell);

// The rows of the selected sheet from row 4 to the first one whose column A
// is absent or empty, seven texts each, as stored (nothing trimmed).
QVector<QStringList> readRows(const Workbook &book);

} // namespace OrderImportTemplate

// One order of the submission: the row's seven texts trimmed, with the
// factory and the user sending it.
struct ImportedOrder
{
    QStringList cells; // the seven columns, trimmed
    QString belong_id;
    QString belong_name;
    QString workid;
    QString work;

    static ImportedOrder fromRow(const QStringList &row);
    QJsonObject toJson() const;
};

// An empty 数量 passes; else digits only, at most nine of them (no sign, no
// decimal point, no other numerals).
bool isValidOrderQuantity(const QString &trimmed);

// The table's editor: a plain line edit on the cell's text.
class OrderItemDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

class OrderImporter : public QDialog
{
    Q_OBJECT

public:
    explicit OrderImporter(QWidget *parent = nullptr);
    ~OrderImporter() override;

    static bool isOrderTemplate(const Workbook &book);
    // True when the table may be submitted; otherwise a box names the first
    // bad row and its cell becomes the current one.
    bool validateOrders();

    // Reads the file into the table, as "导入Excel" does after its file
    // dialog; false when it was refused (the table is then unchanged).
    bool importFile(const QString &path);
    bool isModified() const { return m_modified; }

public slots:
    void onImportFromExcel();
    void onExportTemplate();
    void onSubmitOrders();
    void onCellChanged(int row, int column);

protected:
private:
    void addRow();
    void deleteRow();
    void setStatus(const QString &text);
    void updateCount();
    void showStepGuide();
    QStringList rowTexts(int row) const;

    QTableWidget *m_table = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_submit = nullptr;
    // The rows as imported, kept in step with edits: each row's seven texts
    // in the order of OrderImportTemplate::columnKeys().
    QVector<QStringList> m_mirror;
    bool m_modified = false;
    QPointer<StepGuideWidget> m_guide;
};
