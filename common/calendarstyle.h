#pragma once

// The one calendar of a date field: white, its navigation in #333 without
// border (#28b8a1 on #f0faf8 under the pointer), the chosen day white on
// #28b8a1, days out of range grey; months and weekdays named in Chinese.

#include <QLocale>
#include <QString>

class QCalendarWidget;
class QDateTimeEdit;

namespace CalendarStyle {

// Style sheet rules for QCalendarWidget and its parts.
QString rules();
// The locale the calendars name months and weekdays in (zh_CN). Only the
// calendars take it: the program's default locale, and with it how a field
// or a cell writes figures and dates, stays as it is.
QLocale locale();
// Gives a calendar the look and the names above, on the calendar itself, so
// they hold wherever it is shown and whatever style sheet its field carries.
void apply(QCalendarWidget *calendar);
// Turns on a date field's calendar pop-up and gives it the look and the
// names. Call it once the field's display format holds a date.
void apply(QDateTimeEdit *edit);

} // namespace CalendarStyle
