#include "menuentry.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

namespace MenuEntry {

void showValue(QMenu *menu, QAction *action, const QString &label, const QString &value)
{
    menu->ensurePolished();
    menu->setToolTipsVisible(true);
    const QString whole = label + value;
    const QString shown = label + QFontMetrics(menu->font()).elidedText(value, Qt::ElideRight, kValueWidth);
    // In an entry's text "&" marks the shortcut key; a value shows it as typed.
    action->setText(QString(shown).replace(QLatin1Char('&'), QLatin1String("&&")));
    // A tool tip only where the entry is cut: the menu shows only tips set.
    action->setToolTip(shown == whole ? QString() : whole);
    action->setStatusTip(whole);
}

} // namespace MenuEntry
