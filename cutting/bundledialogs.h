#pragma once

// The small dialogs of the cutting form's bundle changes: the delete choice,
// the quantity-decrease question, the value of a batch change, the result of
// a batch run and the detail of one bundle. Each is built for one use, as a
// child of the form, and run modally.

#include <QDialog>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace BundleDialogs {

// 1 "删除并更新登记", 0 "只删除扎", -1 cancelled or closed.
int deleteChoice(QWidget *parent, bool isBatch, int count);
// 1 "更新扎信息且同步登记", 2 "只更新扎信息", 0 cancelled or closed.
int quantityDecrease(QWidget *parent, const QString &bundle, qint64 oldQty, qint64 newQty, bool hover);
// The value of a batch change of `count` bundles; false when cancelled.
// *value is trimmed (the spin box's value for "num"), *sync the check box of "num".
bool batchValue(QWidget *parent, const QString &key, const QString &label, int count, QString *value, bool *sync);
// One line per bundle under the counts. Bundles whose outcome is unknown
// (`unknown`, counted apart from `failed`) add their count and, once, the
// line saying the service may have done it.
void batchResult(
    QWidget *parent, const QString &title, int succeeded, int failed, const QStringList &lines, int unknown = 0);

} // namespace BundleDialogs

// "第 %1 扎 详情": one bundle as the service keeps it, with edit, progress
// and delete; the opener connects the three signals.
class bundleDetailDialog : public QDialog
{
    Q_OBJECT
public:
    bundleDetailDialog(const QJsonObject &record, QWidget *parent);
    QJsonObject record() const { return m_record; }

signals:
    void editClicked();
    void progressClicked();
    void removeClicked();

private:
    QJsonObject m_record;
};
