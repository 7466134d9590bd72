#pragma once

// Small helpers every window test needs: a button by its text, the texts of
// the boxes the UI seam recorded.

#include "base/clock.h"

#include <QFont>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

class QHeaderView;
class QTableView;
class QTableWidget;

namespace TestHelpers {

// The first push button under `w` whose text is `text`; nullptr if none.
QPushButton *buttonByText(QWidget *w, const QString &text);

// No request of the client is under way. A window starts its requests
// synchronously, so right after a click this says the click sent nothing,
// with no wait for a request that might still come.
bool nothingInFlight();
// No request to this path ("/miniapps/updateuser") is out; others may be.
bool nothingInFlightTo(const QString &path);
// How many requests of the client are under way: 0 once the windows have
// read every reply, which a wait for "the window's reads are over" waits on
// (the test server idle says only that it has answered).
int requestsInFlight();

// Delivers the posted events and runs the timers already due, a few rounds
// over, so whatever the last step queued "at once" (a zero timer, a repaint,
// a queued signal) has happened. Takes no wall-clock time.
void drainEvents();

// Runs the event loop until every timer of this thread due within `ms` from
// now has fired: a single shot started last, at `ms` plus the 5 % a coarse
// timer may stray, fires after them all. For "the window's delayed step
// (a guide after 100 ms) did nothing", with no margin to guess.
void letTimersFire(int ms);

// While it lives the client's clock stands still: "now" keeps its reading
// and what is timed on it (a toast's life, a found row's tint) happens only
// when the test moves it on with Clock::advance, by exactly the time meant.
// Let go, the clock flows on from where it stood.
class StillClock
{
public:
    StillClock() { Clock::standStill(true); }
    ~StillClock() { Clock::standStill(false); }
    StillClock(const StillClock &) = delete;
    StillClock &operator=(const StillClock &) = delete;
};

// The text of a cell; empty while the table has no item there. A wait on a
// cell that a reply is still filling reads this, not item()->text(), which
// crashes on the item not yet made.
QString cellText(const QTableWidget *table, int row, int column);

// "title/text" of every box recorded since the last UiSeam::clearRecords().
QStringList boxTexts();

// Text a user cannot read whole. For the given columns of a table: each
// cell whose text needs more than its cell (the view would cut it to
// "1000…") and each header whose label needs more than the room the style
// leaves it (the sorted one beside its arrow), as "header row: text (needs N
// of M px)". Hidden columns and rows, and cells spanning columns, are not
// looked at.
QStringList cutCells(const QTableView *table, const QList<int> &columns);
// A header section whose label the header would cut ("末号批次" for
// "床号批次" squeezed to its middle, or "床号…"): the text needs more than
// the style's label room less its margins and, on the sorted section, the
// arrow. Empty when whole. `cutHeaders`: every shown section of a table.
QString cutHeader(const QHeaderView *header, int section);
QStringList cutHeaders(const QTableView *table);
// For a label, a push button or a line edit (a date field's included) on
// one line: a description when its text needs more than the room inside
// its margins, padding and border (a button's icon beside it), empty when
// it is shown whole. Rich text counts as the plain text it shows.
QString cutText(const QWidget *w);

// The program's own style sheet and font while it lives, so windows are as
// wide and tall as users see them; the plain look comes back at its end.
class ProgramLook
{
public:
    ProgramLook();
    ~ProgramLook();
    ProgramLook(const ProgramLook &) = delete;
    ProgramLook &operator=(const ProgramLook &) = delete;
    // False when the style sheet could not be read.
    bool loaded() const { return m_loaded; }

private:
    QFont m_font;
    bool m_loaded = false;
};

} // namespace TestHelpers
