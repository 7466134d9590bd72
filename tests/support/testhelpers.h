#pragma once

// Small helpers every window test needs: a button by its text, the texts of
// the boxes the UI seam recorded.

#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace TestHelpers {

// The first push button under `w` whose text is `text`; nullptr if none.
QPushButton *buttonByText(QWidget *w, const QString &text);

// No request of the client is under way. A window starts its requests
// synchronously, so right after a click this says the click sent nothing,
// with no wait for a request that might still come.
bool nothingInFlight();

// "title/text" of every box recorded since the last UiSeam::clearRecords().
QStringList boxTexts();

} // namespace TestHelpers
