#include "calendarstyle.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>

namespace CalendarStyle {

QString rules()
{
    return QStringLiteral(
        "QCalendarWidget QWidget { background-color: #ffffff; alternate-background-color: #f9f9f9; }"
        "QCalendarWidget QToolButton {"
        " color: #333; background-color: #ffffff; border: none; padding: 5px; icon-size: 20px; font-weight: bold; }"
        "QCalendarWidget QToolButton:hover { background-color: #f0faf8; color: #28b8a1; border-radius: 4px; }"
        "QCalendarWidget QMenu { background-color: #ffffff; border: 1px solid #eee; }"
        "QCalendarWidget QSpinBox { background: #ffffff; border: 1px solid #eee; border-radius: 4px; margin: 2px; }"
        "QCalendarWidget QAbstractItemView:enabled {"
        " color: #333; background-color: #fff; selection-background-color: #28b8a1; selection-color: #fff;"
        " font-size: 13px; }"
        "QCalendarWidget QAbstractItemView:disabled { color: #ccc; }");
}

QLocale locale()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}

void apply(QCalendarWidget *calendar)
{
    if (!calendar)
        return;
    // The calendar's own locale: its month menu, navigation and weekday
    // header follow it (and its first weekday, Sunday for zh_CN).
    calendar->setLocale(locale());
    calendar->setStyleSheet(rules());
}

void apply(QDateTimeEdit *edit)
{
    if (!edit)
        return;
    edit->setCalendarPopup(true);
    // The field makes its pop-up on first asking; without a date in its
    // format it has none.
    apply(edit->calendarWidget());
}

} // namespace CalendarStyle
