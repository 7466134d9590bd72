#pragma once

// The process editor of one order ("工序管理"): the order's three process
// lists in one 13-column table, all together or one category at a time;
// adds and edits through gyDialog, deletes, moves, prices typed in place, and
// one save of all three lists. Openers build it on their stack and exec() it;
// construction records the order as recently opened and starts the load.

#include "net/service.h"

#include <QDialog>

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QString>
#include <functional>

class PriceDelegate;
class QComboBox;
class QLabel;
class QProcessIndicator;
class QPushButton;
class QTableWidget;
class StepGuideWidget;
class Workbook;

class ZgyManager : public QDialog
{
    Q_OBJECT

public:
    enum Column {
        COL_NAME = 0,
        COL_CATEGORY,
        COL_PRICE,
        COL_SECONDPRICE,
        COL_WAGE,
        COL_CONTENT,
        COL_MEASURE,
        COL_BUNDLETYPE,
        COL_LIMIT,
        COL_AUTONUM,
        COL_SHOWALL,
        COL_HIDEPRICE,
        COL_MULTIPRICES,
        COLUMN_COUNT
    };

    ZgyManager(const QString &orderId, const QString &style, const QString &orderNumber, QWidget *parent = nullptr);
    ~ZgyManager() override;

    void appendProcessRow(const QJsonObject &process, const QString &categoryKey);
    QJsonArray rowMultiPrices(int row) const;
    void fillTable(const QJsonObject &orderData);
    void updateTotalsFromTable();
    void storeTableRows();
    bool hasDuplicateNames() const;
    // The save body without "_id".
    QJsonObject buildSubmitData() const;

    bool isModified() const { return m_modified; }
    // Changes since the last load that the service does not have yet.
    bool hasUnsavedChanges() const { return m_unsaved; }
    bool isLoaded() const { return m_loaded; }
    QJsonObject orderData() const { return m_orderData; }

    // Closing with unsaved changes asks first.
    void reject() override;

    // The rows shown as template processes (category by display name under
    // "gyname", no per-size prices).
    QJsonArray templateProcesses() const;

    // The selected sheet is a process workbook this editor wrote.
    static bool isProcessTemplate(const Workbook &book);

public slots:
    // Pours a template's processes into the table: replacing every row, or
    // appended with names made unique. Always applied in the all-categories
    // view, so each process lands in its own category.
    void applyTemplate(const QJsonObject &tpl, bool replace);

protected:
private slots:
    void loadData();
    void onAddProcess();
    void onEditProcess(int row, int column);
    void onDeleteProcess();
    void onSubmitChanges();
    void onExportToExcel();
    void onImportFromExcel();
    void onCopyProcesses();
    void onPasteProcesses();
    void onViewClipboardProcesses();
    void onCategoryChanged(const QString &category);
    void showContextMenu(const QPoint &pos);
    void moveRowUp();
    void moveRowDown();
    void deleteSelectedRow();
    void onEmployeeDetails();
    void onOpenTemplateList();
    void onSaveAsTemplate();

private:
    void buildWindow();
    void onLoadReply(const QByteArray &body);
    void onSubmitReply(const QByteArray &body);
    void showStepGuide();
    void swapRows(int a, int b);
    QJsonObject rowProcess(int row) const;
    // A row as the clipboard holds it: the process with "category" and
    // "categoryname", without the placeholder keys.
    QJsonObject clipboardProcess(int row) const;
    // The key of the view shown: "" for all categories.
    QString currentViewKey() const;
    void setStatus(const QString &text);
    void setTotals(int count, qint64 microSum);
    // Names of the stored lists of the categories not shown (all of them in
    // the all-categories view: none).
    QStringList namesOutsideTable() const;
    // Stores flagged changes and shows all categories.
    void showAllCategories();

    QString m_orderId;
    QString m_style;
    QString m_orderNumber;
    QJsonObject m_orderData;
    bool m_loaded = false;
    bool m_modified = false;
    bool m_unsaved = false;
    QString m_filledView; // the view the table rows were filled for
    QMap<QString, QString> m_keyToName;
    QMap<QString, QString> m_nameToKey;
    Service::RequestSeries m_loads;

    QProcessIndicator *m_indicator = nullptr;
    QPointer<StepGuideWidget> m_guide;
    PriceDelegate *m_delegate = nullptr;

    QComboBox *comboBox_category = nullptr;
    QLabel *label_count = nullptr;
    QLabel *label_total = nullptr;
    QTableWidget *tableWidget = nullptr;
    QLabel *label_status = nullptr;
    QPushButton *pushButton_add = nullptr;
    QPushButton *pushButton_delete = nullptr;
    QPushButton *pushButton_export = nullptr;
    QPushButton *pushButton_import = nullptr;
    QPushButton *pushButton_copy = nullptr;
    QPushButton *pushButton_paste = nullptr;
    QPushButton *pushButton_viewClipboard = nullptr;
    QPushButton *pushButton_templates = nullptr;
    QPushButton *pushButton_saveTemplate = nullptr;
    QPushButton *pushButton_details = nullptr;
    QPushButton *pushButton_submit = nullptr;
};
