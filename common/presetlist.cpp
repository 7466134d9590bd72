/*
 * Keeps each list of texts as one comma-joined setting: read() splits it, write() joins it, and
 * the pointer form of edit() runs the dialog between the two.
 */
#include "presetlist.h"

#include "getlistdialog.h"
#include "settings.h"

#include <QListWidget>

namespace PresetList {

QStringList read(const QString &key, const QString &defaults, Qt::SplitBehavior parts)
{
    QString stored = GetInidate(key);
    if (stored.isEmpty() && !defaults.isEmpty()) {
        SetInidate(key, defaults);
        stored = defaults;
    }
    // Splitting an empty text with KeepEmptyParts would give one empty item, so an empty setting
    // returns no items instead.
    if (stored.isEmpty())
        return {};
    return stored.split(QLatin1Char(','), parts);
}

void write(const QString &key, const QStringList &items)
{
    SetInidate(key, items.join(QLatin1Char(',')));
}

void fill(QListWidget *list, const QStringList &items)
{
    list->clear();
    for (const QString &text : items) {
        auto *item = new QListWidgetItem(text, list);
        item->setTextAlignment(Qt::AlignCenter);
    }
}

bool edit(QWidget *parent, const QString &key, const QString &title, const QString &placeholder, QStringList *items,
    Qt::SplitBehavior parts)
{
    getListDialog dialog(parent, title, placeholder);
    // No defaults are passed, so opening the editor on an unset list stores nothing.
    dialog.setList(read(key, QString(), parts));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    write(key, dialog.getList());
    // Read back from the setting, so the caller gets what a later read() gives: "S,,M" is three
    // items with KeepEmptyParts, two with SkipEmptyParts.
    if (items)
        *items = read(key, QString(), parts);
    return true;
}

void edit(QWidget *parent, QListWidget *shown, const QString &key, const QString &title, const QString &placeholder,
    Qt::SplitBehavior parts)
{
    QStringList items;
    if (edit(parent, key, title, placeholder, &items, parts))
        fill(shown, items);
}

} // namespace PresetList
