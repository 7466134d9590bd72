#pragma once

// The editable bundle table of the bundle dialogs, with its delegates, its
// context menu, its totals label and the one-cutting submission. The host
// dialog owns the QTableWidget and the submit button; this object turns the
// table into the bundle table. Which menu actions differ is decided by the
// dialog kind.
//
// Six columns: bundle number (with the row's check box), set sequence, size,
// colour, batch, quantity. Rows are plain items with a fixed height, so a
// table of thousands of bundles stays light. Copied rows are kept per
// dialog kind for the life of the process.

#include "records/bundlegeneration.h"

#include <QItemDelegate>
#include <QJsonObject>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QDialog;
class QLabel;
class QProcessIndicator;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// Column 0 takes decimals 0 to 9999999, column 4 integers 0 to 9999999.
class MyDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A fixed choice from a preset list in the settings. The cell's own text is
// offered too when it is not a preset, so opening the editor never changes
// the cell by itself.
class PresetComboDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    PresetComboDelegate(const QString &key, const QString &defaults, QObject *parent = nullptr);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // The stored preset list; an empty one is replaced by the defaults,
    // which are written back.
    static QStringList presets(const QString &key, const QString &defaults);

private:
    QString m_key;
    QString m_defaults;
};

class ComboBoxDelegateSize : public PresetComboDelegate
{
    Q_OBJECT
public:
    explicit ComboBoxDelegateSize(QObject *parent = nullptr);
    static QString key() { return QStringLiteral("PRESET/SIZE"); }
    static QString defaults() { return QStringLiteral("F,XS,S,M,L,XL,XXL,XXXL"); }
};

class ComboBoxDelegateColour : public PresetComboDelegate
{
    Q_OBJECT
public:
    explicit ComboBoxDelegateColour(QObject *parent = nullptr);
    static QString key() { return QStringLiteral("PRESET/COLOUR"); }
    static QString defaults() { return QStringLiteral("白,黑,杏,红,卡其,蓝,黄,绿,紫"); }
};

class BundleTable : public QObject
{
    Q_OBJECT
public:
    enum Column { COL_BUNDLE = 0, COL_SEQUENCE, COL_SIZE, COL_COLOUR, COL_BATCH, COL_NUM, COL_COUNT };

    // The dialogs that host a bundle table; each has its own copied rows.
    enum Kind { BatchKind = 0, GridPreviewKind, LayKind, KindCount };

    // What one copied cell keeps.
    struct CellCopy
    {
        QString text;
        Qt::CheckState check = Qt::Unchecked;
        QVariant foreground;
    };
    using RowCopy = QVector<CellCopy>;

    static constexpr int rowHeight = 30;
    static QString quantityPlaceholder() { return BundleGeneration::quantityPlaceholder(); }
    static QString openingPlaceholder() { return QStringLiteral("------点击【预览生成】增加------"); }
    static QString emptyPlaceholder() { return QStringLiteral("------点击生成预览按钮生成扎数据------"); }
    static QColor teal();
    static QColor red();

    // Sets up the table (columns, delegates, opening placeholder, menu).
    BundleTable(QTableWidget *table, Kind kind, QDialog *dialog);

    QTableWidget *table() const { return m_table; }
    Kind kind() const { return m_kind; }
    QLabel *totalsLabel() const { return m_totals; }
    QMenu *menu() { return &m_menu; }
    // The menu's actions in menu order, separators left out.
    QList<QAction *> actions() const;
    // Fill-down along the quantity column: the batch dialog only.
    bool offersFillDown() const { return m_kind == BatchKind; }

    static QList<RowCopy> &copiedRows(Kind kind);

    bool showsPlaceholder() const;
    void showPlaceholder(const QString &text);
    // Replaces every row with the generated bundles, numbered 1, 2, 3 ...
    void fill(const QVector<GeneratedBundle> &bundles);
    // Appends one row of texts (column 0 gets its check box).
    void appendRow(const QStringList &texts, const QColor &numColour = QColor());
    QString text(int row, int column) const;
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);

    int totalBundles() const;
    qint64 totalQuantity() const;
    void updateTotals();

    // The first failed check of the submission, or empty.
    QString validate() const;
    // The body of the submission: every row as one bundle, every value text.
    QJsonObject body(const QString &mainid, const QString &style, const QString &orderid, const QString &work,
        const QString &workid) const;

    // Checks and sends the table as one cutting; the dialog is accepted once
    // the service stored it. The dialog stays busy until the final outcome.
    void submit(const QString &mainid, const QString &style, const QString &orderid, QPushButton *button,
        QProcessIndicator *indicator, const QString &buttonText, const QString &successText);

public slots:
    void tableContextMenuRequested(QPoint pos);
    void selectEntireRowsForSelectedCells();
    void editHint();
    void insertBlankRow();
    void copyInsertRow();
    void moveUp();
    void moveDown();
    void renumber();
    void copySelected();
    void cutSelected();
    void pasteCopied();
    void deleteSelected();
    void currentCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);

private:
    QTableWidgetItem *bundleItem(const QString &text) const;
    void setRowTexts(int row, const QStringList &texts);
    void showTotals(int bundles, qint64 quantity);
    RowCopy copyRow(int row) const;
    void setRow(int row, const RowCopy &copy);
    void moveRow(int from, int to);
    int firstSelectedBundleRow() const;
    QList<int> checkedRows() const;
    void buildMenu();

    QTableWidget *m_table = nullptr;
    Kind m_kind;
    QDialog *m_dialog = nullptr;
    QLabel *m_totals = nullptr;
    QMenu m_menu;
};
