#pragma once

// One list of a recycle bin: a table of deleted records of one kind, filled
// 50 at a time as the user scrolls, with restore and delete for good from
// its context menu. The order bin has three of them (one per tab), the staff
// bin one.
//
// Each list keeps its own records, page, total and loading flag, and sends
// its list requests in a series of its own: a reply always fills the table
// that asked for it, and only the newest request of a list is applied. The
// page index moves only when a page has arrived, so a failed load leaves it
// where it was and the next scroll asks for the same page again.

#include "net/service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class QLabel;
class QMenu;
class QProcessIndicator;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace DeletedCells {

// "yyyy-MM-dd HH:mm" in the zone the ISO 8601 text carries; empty when it
// is empty or does not read.
QString deletedAt(const QJsonValue &value);
// The texts of an array joined by " | " (a non-text element is empty);
// empty when the value is no array.
QString joinedTexts(const QJsonValue &value);

} // namespace DeletedCells

class DeletedList : public QObject
{
    Q_OBJECT

public:
    enum CellKind { Text, Date, Money, TextList };
    struct Column
    {
        QString header;
        int width = 80;
        QString key; // empty for column 0, the row number
        CellKind kind = Text;
    };

    // What differs between the lists.
    struct Kind
    {
        QString listPath, restorePath, deletePath;
        bool restoreSendsFactory = true;
        bool deleteSendsFactory = true;
        QList<Column> columns; // column 0 is the row number
        int nameColumn = 1;
        int fallbackNameColumn = -1; // names the record when nameColumn is empty
        QString restoreEntry; // "恢复订单"
        QString noRestorePrompt, noDeletePrompt;
        QString restoreQuestion, deleteQuestion; // %1: the name
        bool sortable = false; // header clicks sort the rows
    };

    static constexpr int pageSize = 50;

    // The table and summary are the dialog's; the list sets them up.
    DeletedList(QWidget *dialog, QProcessIndicator *indicator, QTableWidget *table, QLabel *summary, Kind kind);
    ~DeletedList() override;

    // Asks for the first page (append false: the table is rebuilt) or the
    // next one (append true: its rows are added). Nothing while a load runs.
    void load(bool append);
    void refresh() { load(false); }
    // The first page again, replacing a load that still runs.
    void reload();
    // Loads the next page when the scroll bar is near its end, records
    // remain and no load runs.
    void scrolled(int value);
    void showMenu(const QPoint &pos);
    void restore();
    void hardDelete();

    QString selectedId() const;
    bool isLoading() const { return m_loading; }
    bool isEmpty() const { return m_records.isEmpty(); }
    int page() const { return m_page; }
    int total() const { return m_total; }
    int recordCount() const { return m_records.size(); }
    QMenu *menu() const { return m_menu; }

private:
    void loadFailed(quint64 number, const QString &message);
    void pageArrived(quint64 number, int page, bool append, const QJsonArray &data, int total);
    void rebuild();
    void appendRows(const QJsonArray &records);
    void fillRow(int row, const QJsonObject &record);
    void resort();
    void send(bool restore, const QString &id);

    QWidget *m_dialog;
    QProcessIndicator *m_indicator;
    QTableWidget *m_table;
    QLabel *m_summary;
    Kind m_kind;
    QMenu *m_menu = nullptr;

    QJsonArray m_records;
    int m_page = 0;
    int m_total = 0;
    bool m_loading = false;
    Service::RequestSeries m_series;
    int m_sortColumn = -1; // none until the user clicks a header
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
