/*
 * Works out the first and last day of a wage month from a given day.
 */
#include "wagemonth.h"

#include <QtGlobal>

int clampMonthStartDay(int day)
{
    return qBound(1, day, 28);
}

namespace {

// Day d of the month `offset` months away from today's.
QDate dayOfMonth(const QDate &today, int offset, int d)
{
    // Shifting from the 1st keeps addMonths from ever having to shorten a day.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(offset);
    return first.addDays(d - 1);
}

} // namespace

DateRange currentWageMonth(const QDate &today, int startDay)
{
    const int d = clampMonthStartDay(startDay);
    // With d = 15, 10 March gives offset -1 and the range 15 February to 14 March.
    const int offset = today.day() >= d ? 0 : -1;
    return { dayOfMonth(today, offset, d), dayOfMonth(today, offset + 1, d).addDays(-1) };
}

DateRange previousWageMonth(const QDate &today, int startDay)
{
    const int d = clampMonthStartDay(startDay);
    const int offset = today.day() >= d ? -1 : -2;
    return { dayOfMonth(today, offset, d), dayOfMonth(today, offset + 1, d).addDays(-1) };
}
