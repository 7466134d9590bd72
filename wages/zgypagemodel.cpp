/*
 * Turns an array of registration objects into table rows and shows them through a second model
 * that sorts and filters without moving those rows. setRecords() fills the rows inside a model
 * reset; the filter follows the model's signals and keeps two lists of model row numbers, the
 * ordered m_order and its keyword-matching part m_shown, through which reads and ticks reach the
 * model. With no registrations the model still reports one row, so emptiness has to be tested
 * before a row number is taken for a registration. A view's index must pass through modelRow()
 * before it is used with the model's value methods.
 */
#include "zgypagemodel.h"

#include "common/zgycolumns.h"
#include "records/jsonvalue.h"
#include "records/zgyrecord.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QJsonObject>

#include <algorithm>

namespace {

// The keyword filter searches these texts too, and a sort by the settled column compares them, so
// changing them changes more than the display.
const QString kSettled = QStringLiteral("已结算");
const QString kUnsettled = QStringLiteral("未结算");

} // namespace

ZgyPageModel::ZgyPageModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString ZgyPageModel::noticeText()
{
    return QStringLiteral("------暂无登记数据------");
}

void ZgyPageModel::setRecords(const QJsonArray &records)
{
    // The position in this list is the column number. The nullptr entries have no field to copy: 0
    // is filled by setNumbers(), 16 and 18 are computed below.
    static const char *const keys[] = { nullptr, "date", "style", "orderid", "batch", "measure", "work", "gyname",
        "zgyname", "bundle", "size", "colour", "price", "num", "duration", "wage", nullptr, "desc", nullptr };
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(records.size());
    for (const QJsonValue &value : records) {
        const QJsonObject record = value.toObject();
        Row row;
        // Stops at 15 because keys[16] is nullptr; column 17 is copied separately.
        for (int c = 1; c < 16; ++c)
            row.cells[c] = JsonValue::string(record.value(QLatin1String(keys[c])));
        row.cells[17] = JsonValue::string(record.value(QLatin1String(keys[17])));
        row.id = JsonValue::string(record.value(QLatin1String("_id")));
        row.mainid = JsonValue::string(record.value(QLatin1String("mainid")));
        // The cents are kept beside the cell text so that sorting by amount uses the number and
        // not the formatted text.
        row.amount = computeZgyAmount(record, ZgyAmountFallback::StoredTotal);
        row.cells[ColAmount] = zgyAmountCellText(record);
        row.quantity = zgyNumber(row.cells[ColNum]);
        row.settled = JsonValue::flag(record.value(QLatin1String("settled")));
        row.cells[ColSettled] = row.settled ? kSettled : kUnsettled;
        m_rows.append(std::move(row));
    }
    endResetModel();
}

int ZgyPageModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Counts the notice as a row, so an empty page gives 1 here while recordCount() gives 0.
    return m_rows.isEmpty() ? 1 : m_rows.size();
}

int ZgyPageModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kZgyColumnCount;
}

QVariant ZgyPageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Must come before m_rows.at() below: index row 0 is valid on an empty page, but there is no
    // Row behind it.
    if (m_rows.isEmpty()) {
        if (index.column() != 0)
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
            return noticeText();
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::FontRole:
            return QFont(QStringLiteral("Arial"), 12);
        default:
            return QVariant();
        }
    }
    const Row &row = m_rows.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.cells[column];
    // The date cell carries the registration's own id and the order cell its mainid, so both can
    // be read from an index without showing them.
    case Qt::UserRole:
        if (column == ColDate)
            return row.id;
        if (column == ColOrder)
            return row.mainid;
        return QVariant();
    case Qt::CheckStateRole:
        if (column == ColSelect)
            return row.checked ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::BackgroundRole:
        if (column == ColSettled && row.settled)
            return QBrush(QColor(200, 200, 200));
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant ZgyPageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kZgyColumnCount)
        return zgyColumnHeaders().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ZgyPageModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The notice can be neither selected nor ticked.
    if (m_rows.isEmpty())
        return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == ColSelect)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ZgyPageModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || m_rows.isEmpty() || index.column() != ColSelect || role != Qt::CheckStateRole)
        return false;
    // Only the full tick counts; a partially checked value clears the row.
    m_rows[index.row()].checked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, { Qt::CheckStateRole });
    return true;
}

QString ZgyPageModel::text(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= kZgyColumnCount)
        return QString();
    return m_rows.at(row).cells[column];
}

QString ZgyPageModel::recordId(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).id : QString();
}

QString ZgyPageModel::mainId(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).mainid : QString();
}

// The row must be an existing model row: unlike text() and recordId(), this method, quantity(),
// isSettled() and sortValue() do not check the range.
qint64 ZgyPageModel::amount(int row) const
{
    return m_rows.at(row).amount;
}

double ZgyPageModel::quantity(int row) const
{
    return m_rows.at(row).quantity;
}

bool ZgyPageModel::isSettled(int row) const
{
    return m_rows.at(row).settled;
}

bool ZgyPageModel::isChecked(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).checked;
}

bool ZgyPageModel::isNumericColumn(int column)
{
    // Besides the running number these are bundle (9) and price, num, duration, wage and amount
    // (12 to 16); the remaining columns sort as text.
    return column == ColSelect || column == 9 || (column >= 12 && column <= ColAmount);
}

double ZgyPageModel::sortValue(int row, int column) const
{
    const Row &r = m_rows.at(row);
    if (column == ColAmount)
        return double(r.amount);
    if (column == ColNum)
        return r.quantity;
    // The other numeric columns are parsed from their text at each comparison; amount and quantity
    // were computed once in setRecords().
    return zgyNumber(r.cells[column]);
}

void ZgyPageModel::setChecked(const QVector<int> &rows, bool on)
{
    if (m_rows.isEmpty() || rows.isEmpty())
        return;
    // Each entry must be an existing model row, since nothing is checked here.
    for (int row : rows)
        m_rows[row].checked = on;
    // One signal covers the whole tick column, whichever rows changed, so a large selection costs
    // the views a single update.
    emit dataChanged(index(0, ColSelect), index(m_rows.size() - 1, ColSelect), { Qt::CheckStateRole });
}

void ZgyPageModel::setNumbers(const QVector<int> &rowsInOrder, qint64 first)
{
    if (m_rows.isEmpty())
        return;
    // With first = 101 and rows 4, 0, 2, row 4 gets "101", row 0 "102" and row 2 "103". Rows not
    // listed keep the number they had.
    qint64 n = first;
    for (int row : rowsInOrder)
        m_rows[row].cells[ColSelect] = QString::number(n++);
    emit dataChanged(index(0, ColSelect), index(m_rows.size() - 1, ColSelect), { Qt::DisplayRole });
}

int ZgyPageModel::rowOfRecord(const QString &id) const
{
    // Registrations without an id hold an empty string, so an empty search must not match the
    // first of them.
    if (id.isEmpty())
        return -1;
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).id == id)
            return r;
    return -1;
}

void ZgyPageModel::removeRecord(const QString &id)
{
    const int row = rowOfRecord(id);
    if (row < 0)
        return;
    // rowCount() is 1 both before and after this removal, so announcing a removed row would
    // contradict the count; a reset does not.
    if (m_rows.size() == 1) {
        // The last one goes: the notice row takes its place.
        beginResetModel();
        m_rows.clear();
        endResetModel();
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.remove(row);
    endRemoveRows();
}

// The model is kept as a plain pointer and used by nearly every method, so it must stay alive as
// long as this filter is in use.
ZgyPageFilter::ZgyPageFilter(ZgyPageModel *model, QObject *parent)
    : QAbstractTableModel(parent)
    , m_model(model)
{
    // The filter's own reset opens before the model's rows change and closes after the mapping is
    // rebuilt, so views do not read old row numbers against new rows.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        onModelReset();
        endResetModel();
    });
    // A removed registration: the rows after it move up by one.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { beginResetModel(); });
    // Renumbers both lists without sorting again: when model row 2 goes, the order 3, 0, 2, 1
    // becomes 2, 0, 1. Removing the last registration arrives as a model reset instead.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        const int count = last - first + 1;
        auto drop = [first, last, count](QVector<int> &rows) {
            QVector<int> kept;
            kept.reserve(rows.size());
            for (int r : rows) {
                if (r < first)
                    kept << r;
                else if (r > last)
                    kept << r - count;
            }
            rows = kept;
        };
        drop(m_order);
        drop(m_shown);
        endResetModel();
    });
    // Ticks and running numbers: the same rows, other values.
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles) {
            // Neighbouring model rows may lie far apart here, so the changed columns are reported
            // for all shown rows. When the keyword hides every row there is no index to report.
            if (rowCount() > 0)
                emit dataChanged(index(0, topLeft.column()), index(rowCount() - 1, bottomRight.column()), roles);
        });
    // Covers a model that was filled before the filter was connected to it.
    onModelReset();
}

void ZgyPageFilter::onModelReset()
{
    // The service's order; a header's sort is applied again by the view.
    m_order.resize(m_model->recordCount());
    for (int r = 0; r < m_order.size(); ++r)
        m_order[r] = r;
    // The keyword outlives the page, so new registrations are filtered by it straight away.
    rebuildShown();
}

bool ZgyPageFilter::accepts(int row) const
{
    if (m_keyword.isEmpty())
        return true;
    // Searches every column, including the running number and the settled text; one matching cell
    // is enough.
    for (int c = 0; c < kZgyColumnCount; ++c)
        if (m_model->text(row, c).contains(m_keyword, Qt::CaseSensitive))
            return true;
    return false;
}

void ZgyPageFilter::rebuildShown()
{
    m_shown.clear();
    m_shown.reserve(m_order.size());
    for (int row : m_order)
        if (accepts(row))
            m_shown << row;
}

// Only m_shown is rebuilt; m_order stays, so the chosen sort survives a change of keyword.
void ZgyPageFilter::setKeyword(const QString &keyword)
{
    if (keyword == m_keyword)
        return;
    beginResetModel();
    m_keyword = keyword;
    rebuildShown();
    endResetModel();
}

void ZgyPageFilter::sort(int column, Qt::SortOrder order)
{
    beginResetModel();
    // Starting from the service's order keeps earlier sorts from showing through among equal rows,
    // and is the whole result when column is -1.
    for (int r = 0; r < m_order.size(); ++r)
        m_order[r] = r;
    if (column >= 0 && column < kZgyColumnCount && m_model->hasRecords()) {
        const bool numeric = ZgyPageModel::isNumericColumn(column);
        const ZgyPageModel *model = m_model;
        auto less = [model, column, numeric](int a, int b) {
            if (numeric)
                return model->sortValue(a, column) < model->sortValue(b, column);
            return model->text(a, column) < model->text(b, column);
        };
        // Descending swaps the arguments instead of reversing the result, so equal rows keep the
        // service's order both ways: amounts 500, 300, 500 in rows 0, 1, 2 give 1, 0, 2 ascending
        // and 0, 2, 1 descending.
        if (order == Qt::AscendingOrder)
            std::stable_sort(m_order.begin(), m_order.end(), less);
        else
            std::stable_sort(m_order.begin(), m_order.end(), [&less](int a, int b) { return less(b, a); });
    }
    rebuildShown();
    endResetModel();
}

QVector<int> ZgyPageFilter::shownRows() const
{
    return m_model->hasRecords() ? m_shown : QVector<int>();
}

int ZgyPageFilter::modelRow(const QModelIndex &index) const
{
    // The notice row yields -1, which keeps callers from treating it as a registration.
    if (!index.isValid() || !m_model->hasRecords() || index.row() >= m_shown.size())
        return -1;
    return m_shown.at(index.row());
}

// A keyword that matches nothing gives 0 rows; the notice appears only when the model itself has
// no registrations.
int ZgyPageFilter::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // The notice row stands alone for an empty page.
    return m_model->hasRecords() ? m_shown.size() : 1;
}

int ZgyPageFilter::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kZgyColumnCount;
}

QVariant ZgyPageFilter::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // The notice is the model's row 0 and has no entry in m_shown, so it bypasses modelRow(). A -1
    // from there makes an invalid model index, which reads as an empty value.
    const int row = m_model->hasRecords() ? modelRow(index) : 0;
    return m_model->data(m_model->index(row, index.column()), role);
}

QVariant ZgyPageFilter::headerData(int section, Qt::Orientation orientation, int role) const
{
    return m_model->headerData(section, orientation, role);
}

Qt::ItemFlags ZgyPageFilter::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const int row = m_model->hasRecords() ? modelRow(index) : 0;
    return m_model->flags(m_model->index(row, index.column()));
}

bool ZgyPageFilter::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int row = modelRow(index);
    if (row < 0)
        return false;
    // The model's dataChanged comes back through the connection made in the constructor, so
    // nothing is emitted here.
    return m_model->setData(m_model->index(row, index.column()), value, role);
}
