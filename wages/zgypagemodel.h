#pragma once

// One page of a worker's registrations (up to 50,000) for the older wage
// page: a table model holding the nineteen column texts of every row with
// the values that sort, sum and tick, and a filter proxy that hides rows
// without a keyword and sorts numeric columns by value. An empty page is one
// notice row that spans the table, has no check box and is never a
// registration.

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QString>
#include <QVector>

class ZgyPageModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ColSelect = 0,
        ColDate = 1,
        ColStyle = 2,
        ColOrder = 3,
        ColNum = 13,
        ColAmount = 16,
        ColSettled = 18,
    };

    explicit ZgyPageModel(QObject *parent = nullptr);

    // Replaces the rows with the registrations of a reply; an empty array
    // leaves the notice row.
    void setRecords(const QJsonArray &records);
    bool hasRecords() const { return !m_rows.isEmpty(); }
    int recordCount() const { return m_rows.size(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Row values; rows are model rows, never the notice.
    QString text(int row, int column) const;
    QString recordId(int row) const;
    QString mainId(int row) const;
    qint64 amount(int row) const; // in cents, as shown
    double quantity(int row) const;
    bool isSettled(int row) const;
    bool isChecked(int row) const;
    // What a numeric column sorts by.
    double sortValue(int row, int column) const;
    static bool isNumericColumn(int column);

    // Ticks or clears many rows with one change signal.
    void setChecked(const QVector<int> &rows, bool on);
    // The running numbers of column 0, one per row in the given order.
    void setNumbers(const QVector<int> &rowsInOrder, qint64 first);
    int rowOfRecord(const QString &id) const;
    void removeRecord(const QString &id);

    static QString noticeText();

private:
    struct Row
    {
        QString cells[19];
        QString id;
        QString mainid;
        qint64 amount = 0; // cents
        double quantity = 0;
        bool settled = false;
        bool checked = false;
    };
    QVector<Row> m_rows;
};

// What the table shows: the rows of the model in the order chosen by a
// header click (numeric columns by value, others by text; no column keeps
// the service's order), without those the keyword hides. Sorting and
// filtering rebuild the mapping at once and reset, so 50,000 rows are one
// repaint rather than one change per row; "the table's order" (allRows)
// keeps the hidden rows in their places.
class ZgyPageFilter : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ZgyPageFilter(ZgyPageModel *model, QObject *parent = nullptr);

    // Rows with no cell holding the keyword (case-sensitive) are hidden; an
    // empty keyword shows every row.
    void setKeyword(const QString &keyword);
    QString keyword() const { return m_keyword; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Model rows in the order shown.
    QVector<int> shownRows() const;
    // Every model row in the table's order, hidden ones in their places.
    QVector<int> allRows() const { return m_model->hasRecords() ? m_order : QVector<int>(); }
    // The model row of an index of this model; -1 when none.
    int modelRow(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    bool accepts(int row) const;
    void rebuildShown();
    void onModelReset();

    ZgyPageModel *m_model;
    QString m_keyword;
    QVector<int> m_order; // model rows in the table's order
    QVector<int> m_shown; // those the keyword leaves, same order
};
