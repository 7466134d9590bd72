#pragma once

// What every date field's calendar must be, wherever the program shows one:
// the one look (common/calendarstyle.h) and its months and weekdays named in
// Chinese, while the field itself keeps the program's locale, so dates and
// figures are written as before. `calendarFaults` lists what a field's
// calendar lacks, as lines naming the window and the field; empty: nothing.

#include "common/calendarstyle.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLocale>
#include <QStringList>
#include <QToolButton>

#include <algorithm>

namespace CalendarCheck {

// A name in Chinese characters only ("十二月", "周一"): none of the Latin
// letters an English calendar writes.
inline bool chineseName(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x4e00 || c.unicode() > 0x9fff)
            return false;
    }
    return true;
}

inline QStringList calendarFaults(QDateTimeEdit *edit)
{
    const QString where = QString::fromLatin1(edit->window()->metaObject()->className()) + QLatin1Char(' ')
        + (edit->objectName().isEmpty() ? QStringLiteral("(date field)") : edit->objectName()) + QLatin1String(": ");
    if (!edit->calendarPopup())
        return { where + QStringLiteral("no calendar pop-up") };
    QCalendarWidget *calendar = edit->calendarWidget();
    if (!calendar)
        return { where + QStringLiteral("no calendar") };
    QStringList faults;
    if (calendar->styleSheet() != CalendarStyle::rules())
        faults << where + QStringLiteral("not the one calendar look");
    if (edit->locale() != QLocale())
        faults << where + QStringLiteral("the field left the program's locale: ") + edit->locale().name();
    const auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    if (!month || !chineseName(month->text()))
        faults << where + QStringLiteral("month named \"%1\"").arg(month ? month->text() : QString());
    const auto *days = calendar->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    // The weekday header is the model's first row (after the week numbers'
    // empty corner).
    QStringList weekdays;
    for (int column = 0; days && column < days->model()->columnCount(); ++column) {
        const QString day = days->model()->index(0, column).data().toString();
        if (!day.isEmpty())
            weekdays << day;
    }
    if (weekdays.size() != 7 || !std::all_of(weekdays.begin(), weekdays.end(), chineseName))
        faults << where + QStringLiteral("weekdays named \"%1\"").arg(weekdays.join(QLatin1Char(' ')));
    return faults;
}

} // namespace CalendarCheck
