#include "calendarstyle.h"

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

} // namespace CalendarStyle
