#pragma once

// Wage months: a wage month starts on day d (1 to 28) of a calendar month
// and ends the day before day d of the next; with d = 1 it is the calendar
// month.

#include <QDate>
#include <QPair>

using DateRange = QPair<QDate, QDate>; // first and last day, both included

// A stored start day outside 1-28 (the older page may store 29-31, a broken
// setting 0 or less) is clamped into it, so day d exists in every month.
int clampMonthStartDay(int day);

// The wage month that holds today.
DateRange currentWageMonth(const QDate &today, int startDay);
// The one just before it.
DateRange previousWageMonth(const QDate &today, int startDay);
