#pragma once

// A menu entry that shows a stored value (a process or worker name read from
// a record, the factory's name): the value is cut with "…" to fit, the whole
// text is the entry's status tip and, where it was cut, its tool tip. What the
// entry does takes the value itself, never the entry's text.

class QAction;
class QMenu;
class QString;

namespace MenuEntry {

// The widest a shown value gets, in pixels of the menu's font: a name of
// hundreds of characters would otherwise make the menu as wide as the screen
// and be cut at its edge.
constexpr int kValueWidth = 320;

// Sets the action's text to label followed by the value, cut to kValueWidth.
void showValue(QMenu *menu, QAction *action, const QString &label, const QString &value);

} // namespace MenuEntry
