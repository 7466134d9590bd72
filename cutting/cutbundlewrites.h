#pragma once

// The cutting form's changes of bundles: the single add, both edits and both
// deletes, and the batch changes and deletes run one request after another,
// with their result boxes and the reload after each.
//
// Every write keeps the form busy until its final outcome: a time-out's retry
// may still be on its way, and a second click must not send the change again.

#include "cutformcolumns.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
namespace Service {
struct Call;
}
class QProcessIndicator;
class QTableWidget;
class QWidget;

class CutBundleWrites : public CutFormColumns
{
public:
    // What the writes need of the form.
    struct Host
    {
        // Parent of the boxes and owner of the requests; disabled for a batch run.
        QWidget *window = nullptr;
        QProcessIndicator *indicator = nullptr;
        QTableWidget *table = nullptr; // the page of bundles shown
        QString mainid;
        QString style;
        QString orderid;
        std::function<bool()> showingRows; // false while the table shows its empty row
        std::function<void()> showEmptyRow;
        std::function<void()> fitTableHeight;
        std::function<void()> reload; // statistics and the first page again
    };

    explicit CutBundleWrites(Host host);

    // "单个添加扎"; proposed is the number offered (empty when the highest
    // number of the order is not known).
    void addOne(const QString &proposed);
    // The current row's record in the record dialog.
    void editCurrent();
    void editFromDetail(QJsonObject record, QDialog *detailDialog);
    // The ticked rows (else the current one): one delete, or a batch run.
    void removeChecked();
    void removeFromDetail(QJsonObject record, QDialog *detailDialog);
    // One field of the ticked rows set to one value, a request per bundle.
    void batchEdit(const QString &key, const QString &label, int column);

    // Ticked rows from the top, else the current row.
    QList<int> checkedRows() const;

private:
    struct BatchItem
    {
        int row = -1;
        QString id; // the record's _id
        QString bundle;
        QString shown; // the quantity (delete) or the old value (update)
    };
    struct BatchTally
    {
        int succeeded = 0;
        int failed = 0;
        int unknown = 0; // sent, answer lost: the service may have done it
        QStringList lines;
        enum Outcome { Done, Failed, Unknown };
        void add(Outcome outcome, const QString &line)
        {
            (outcome == Done ? succeeded : outcome == Failed ? failed : unknown) += 1;
            lines << line;
        }
        QString label; // updates only
    };

    QJsonObject withOrderAndOperator(QJsonObject record) const;
    // One bundle's write from this form: busy on the form, a failure said in
    // a box, a lost answer said and the list reloaded. Callers add onBody.
    Service::Call bundleWrite(const QString &path, const QJsonObject &body, const QString &logName) const;
    // The edit dialog over `old`, then the question a smaller quantity asks;
    // the record to send (with "_id" and "isSyncZgy"), or none if cancelled.
    std::optional<QJsonObject> askChanges(const QJsonObject &old, const QString &id, bool hover) const;
    int rowOfRecord(const QString &id) const;
    QList<BatchItem> batchItems(const QList<int> &rows, int column) const;
    void batchUpdateStep(QList<BatchItem> items, QString key, QString label, QString value, bool isSyncZgy, int index,
        std::shared_ptr<BatchTally> tally);
    void batchRemoveStep(QList<BatchItem> items, bool isSyncZgy, int index, std::shared_ptr<BatchTally> tally);

    Host m_host;
    quint64 m_pendingAdds = 0;
};
