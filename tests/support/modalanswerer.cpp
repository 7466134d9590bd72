/*
 * Answers modal windows by polling, since exec() blocks the test's own code while its event loop
 * still runs timers. onNext starts one timer per answer, and that timer ends by acting, by passing
 * its deadline or by finding another test running. The timers are children of one owner object,
 * which is how pending and cancelAll find them.
 */
#include "modalanswerer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace ModalAnswerer {

namespace {

// The answers' timers live under this object, which lives under the
// application object.
QObject *owner()
{
    // The QPointer turns null when the application deletes the object, so a later application gets
    // a fresh one.
    static QPointer<QObject> o;
    if (!o)
        o = new QObject(qApp);
    return o;
}

QString currentTest()
{
    return QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('/')
        + QString::fromLatin1(QTest::currentDataTag());
}

} // namespace

void onNext(std::function<bool(QWidget *)> match, std::function<void(QWidget *)> act, int deadlineMs)
{
    auto *timer = new QTimer(owner());
    timer->setInterval(10);
    const QString test = currentTest();
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, test, since, deadlineMs, match, act] {
        if (currentTest() != test) {
            qWarning("A modal answer asked for in %s was never used; dropped", qPrintable(test));
            timer->deleteLater();
            timer->stop();
            return;
        }
        if (since->elapsed() > deadlineMs) {
            qWarning("No modal window came up within %d ms in %s; the answer is dropped", deadlineMs, qPrintable(test));
            timer->stop();
            timer->deleteLater();
            return;
        }
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || !match(w))
            return;
        // Stopped before acting, because `act` may run an event loop in which this timer would
        // fire again.
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

int pending()
{
    int n = 0;
    // A stopped timer stays a child until its deferred deletion, so only active ones count.
    for (QTimer *t : owner()->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        n += t->isActive() ? 1 : 0;
    return n;
}

void cancelAll()
{
    for (QTimer *t : owner()->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        t->stop();
        t->deleteLater();
    }
}

} // namespace ModalAnswerer
