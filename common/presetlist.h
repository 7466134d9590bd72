#pragma once

#include <QString>
#include <QStringList>

class QListWidget;
class QWidget;

// The preset lists (sizes, colours, process names) that windows offer for a
// quick pick. Each list is one comma-separated setting, edited with
// getListDialog. Most windows keep empty parts, so a doubled comma shows as a
// blank entry (the order grid then refuses the unnamed column it makes); the
// few that drop them say so with Qt::SkipEmptyParts.
namespace PresetList {

// The stored items. A list never set (or emptied) is seeded with the
// defaults, which are stored, when defaults are given.
QStringList read(const QString &key, const QString &defaults = QString(), Qt::SplitBehavior parts = Qt::KeepEmptyParts);

// Stores the items joined with ",".
void write(const QString &key, const QStringList &items);

// Shows the items as centred rows, replacing what the list held.
void fill(QListWidget *list, const QStringList &items);

// Opens the list editor on the stored items. On OK stores the edited list
// and returns it in `items` (read back by the same rule); returns false when
// the editor was cancelled, leaving the setting as it was.
bool edit(QWidget *parent, const QString &key, const QString &title, const QString &placeholder, QStringList *items,
    Qt::SplitBehavior parts = Qt::KeepEmptyParts);

// The same, showing the stored list in `shown` once the editor was confirmed.
void edit(QWidget *parent, QListWidget *shown, const QString &key, const QString &title, const QString &placeholder,
    Qt::SplitBehavior parts = Qt::KeepEmptyParts);

} // namespace PresetList
