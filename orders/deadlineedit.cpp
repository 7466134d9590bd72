#include "deadlineedit.h"

#include "base/clock.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolButton>

const QDate noDeadlineDate(1900, 1, 1);

QDate parseDeadlineText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    for (const char *format : { "yyyy-MM-dd", "yyyy/MM/dd", "yyyyMMdd", "yyyy.MM.dd" }) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    // The service may send a date with a time of day, or a date written
    // another way; its leading date is the deadline.
    static const QRegularExpression separated(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})(?:$|[\\sT])"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:$|[\\sT])"));
    QRegularExpressionMatch m = separated.match(t);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    m = compact.match(t);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return QDate();
}

void blankDeadlineText(QDateEdit *edit)
{
    if (!edit)
        return;
    if (QLineEdit *line = edit->findChild<QLineEdit *>()) {
        const bool blocked = line->blockSignals(true);
        line->clear();
        line->blockSignals(blocked);
    }
}

DeadlineDateEditHelper::DeadlineDateEditHelper(QDateEdit *edit)
    : QObject(edit)
    , m_edit(edit)
{
}

bool DeadlineDateEditHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit || event->type() != QEvent::MouseButtonPress)
        return QObject::eventFilter(watched, event);
    const auto *press = static_cast<QMouseEvent *>(event);
    if (press->button() != Qt::LeftButton)
        return QObject::eventFilter(watched, event);

    QCalendarWidget *calendar = m_edit->calendarWidget();
    if (calendar && m_edit->date() == noDeadlineDate) {
        const QDate today = Clock::today();
        calendar->setCurrentPage(today.year(), today.month());
    }
    if (auto *button = m_edit->findChild<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        button->click();
        return true;
    }
    if (!calendar)
        return false;
    calendar->setParent(m_edit->window(), Qt::Popup);
    calendar->setMinimumDate(m_edit->minimumDate());
    calendar->setMaximumDate(m_edit->maximumDate());
    calendar->move(m_edit->mapToGlobal(m_edit->rect().bottomLeft()));
    calendar->show();
    calendar->raise();
    calendar->activateWindow();
    return true;
}
