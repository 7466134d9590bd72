#pragma once

// The figures of one order's cutting as the cutting form shows them: the
// ordered and cut size-colour grids, bundle and piece totals, printed and
// unprinted labels and the highest bundle number, read from
// /admin/getcuttingstats. The grid and its labels are filled here; the form
// is told when the demand (quantity and ratio) changed.

#include "net/service.h"

#include <QJsonArray>
#include <QString>

#include <functional>

class QLabel;
class QTableWidget;
class QWidget;

class CutStatistics
{
public:
    // What the statistics need of the form.
    struct Host
    {
        QWidget *window = nullptr; // owner of the request, parent of the toasts
        QTableWidget *grid = nullptr; // the cut size-colour grid
        QLabel *gridTitle = nullptr; // above the grid: batch, totals, date
        QLabel *gridGap = nullptr; // below the grid, shown with it
        QLabel *listTitle = nullptr; // above the bundle list
        QLabel *printStats = nullptr; // printed and unprinted labels
        QString mainid;
        QString style;
        std::function<void()> demandChanged; // cutNum() or ratio() may differ
    };

    // cutNum and ratio are the opener's, shown until a reply replaces them.
    CutStatistics(Host host, QString cutNum, QString ratio);

    // The statistics request; a newer one replaces one still on its way.
    void load();
    // Replies still on their way are dropped.
    void dropAll() { m_requests.dropAll(); }
    // The reply of /admin/getcuttingstats as received.
    void fill(const QByteArray &reply);

    // The highest bundle number of the order from the last reply. Unknown
    // until a request succeeds, and again after one fails: a new bundle must
    // then not be numbered from it.
    bool isMaxBundleKnown() const { return m_maxBundleKnown; }
    int maxBundle() const { return m_maxBundle; }
    // True when the figures (bundles, pieces, printed labels) read last
    // differ from those read first.
    bool figuresChanged() const { return m_lastFigures != m_firstFigures; }

    int printedCount() const { return m_printedCount; }
    int unprintedCount() const { return m_unprintedCount; }
    // The page of bundles brings the label counters too.
    void setPrintCounts(int printed, int unprinted)
    {
        m_printedCount = printed;
        m_unprintedCount = unprinted;
    }

    QString cutNum() const { return m_cutNum; }
    QString ratio() const { return m_ratio; }
    bool hasOrderDetail() const { return m_hasOrderDetail; }
    QJsonArray orderTableData() const { return m_orderTableData; }
    QJsonArray cutTableData() const { return m_cutTableData; }

    // A whole number as an int, clamped to its range.
    static int clampToInt(qint64 v);

private:
    void failed(const QString &error);
    void fillGrid(const QJsonArray &table);

    Host m_host;
    QString m_cutNum;
    QString m_ratio;
    QJsonArray m_orderTableData;
    QJsonArray m_cutTableData;
    bool m_hasOrderDetail = false;
    QString m_firstFigures;
    QString m_lastFigures;
    int m_printedCount = 0;
    int m_unprintedCount = 0;
    int m_maxBundle = 0;
    bool m_maxBundleKnown = false;
    Service::RequestSeries m_requests;
};
