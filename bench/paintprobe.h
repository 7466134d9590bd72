#pragma once

// Used by the start-up programs: prints "painted" on standard output once the
// first window of the named class has been painted, then ends the process
// (the bench measures from the start of the process to that line). The
// client ends as a user's close would (its event loop returns), so a later
// start finds what a normal end leaves behind, not a crashed copy's lock.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

class PaintProbe : public QObject
{
public:
    enum class Ending { AtOnce, Normally };

    explicit PaintProbe(const char *className, Ending ending = Ending::AtOnce)
        : m_className(className)
        , m_ending(ending)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType() && watched->inherits(m_className)
            && static_cast<QWidget *>(watched)->isWindow()) {
            m_seen = true;
            // After this paint event has been handled and the window flushed.
            QTimer::singleShot(0, [this] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                if (m_ending == Ending::Normally)
                    QCoreApplication::exit(0);
                else
                    std::_Exit(0);
            });
        }
        return false;
    }

private:
    const char *m_className;
    Ending m_ending;
    bool m_seen = false;
};
