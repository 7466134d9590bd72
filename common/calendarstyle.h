#pragma once

// The one look of a date field's calendar pop-up: white, its navigation in
// #333 without border (#28b8a1 on #f0faf8 under the pointer), the chosen day
// white on #28b8a1, days out of range grey.

#include <QString>

namespace CalendarStyle {

// Style sheet rules for QCalendarWidget and its parts. Set on a date field
// (or a window holding date fields), they reach the field's pop-up, which
// Qt makes a child of the field.
QString rules();

} // namespace CalendarStyle
