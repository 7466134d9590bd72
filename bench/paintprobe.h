#pragma once

// Used by the start-up programs: prints "painted" on standard output once the
// first window of the named class has been painted, then ends the process at
// once (the bench measures from the start of the process to that line).

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

class PaintProbe : public QObject
{
public:
    explicit PaintProbe(const char *className)
        : m_className(className)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType() && watched->inherits(m_className)
            && static_cast<QWidget *>(watched)->isWindow()) {
            m_seen = true;
            // After this paint event has been handled and the window flushed.
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    const char *m_className;
    bool m_seen = false;
};
