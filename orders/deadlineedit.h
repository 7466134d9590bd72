#pragma once

// The order's optional deadline ("预计货期"). A date edit that can be empty:
// noDeadlineDate stands for no date and shows as an empty field; the date is
// never typed, a click opens the calendar below the field and a small "×"
// clears it. The set-up itself is newOrderForm::setupDeadlineEdit.

#include <QDate>
#include <QObject>
#include <QString>

class QDateEdit;

// The empty value of the deadline field: 1900-01-01.
extern const QDate noDeadlineDate;

// Reads a deadline as the service sends it: trimmed; "yyyy-MM-dd",
// "yyyy/MM/dd", "yyyyMMdd" or "yyyy.MM.dd"; a date followed by a time of day
// (" 10:00", "T10:00:00Z") or written with one-digit month or day is read by
// its leading date. An invalid date on the calendar (2024-02-30) gives an
// invalid QDate, as does any other text.
QDate parseDeadlineText(const QString &text);

// Opens the calendar below its date edit on a left press anywhere on it.
class DeadlineDateEditHelper : public QObject
{
    Q_OBJECT
public:
    explicit DeadlineDateEditHelper(QDateEdit *edit);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDateEdit *m_edit = nullptr;
};

// Empties the text of the edit's inner line edit without signalling.
void blankDeadlineText(QDateEdit *edit);
