/*
 * Keeps top-level windows inside the part of the screen they may use. An application-wide event
 * filter sees windows being shown or resized and passes them to fitToScreen, which works out the
 * room inside the frame, moves the content into a scroll area if its minimum is larger than that,
 * and then shrinks and moves the window. Two dynamic properties on the window carry the state
 * between calls: one marks content already wrapped, the other a fit that is queued. A test
 * rectangle, when set, replaces the real screen area for the whole process.
 */
#include "windowhelpers.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QRect g_testArea;
const char kWrapped[] = "tessScreenFitWrapped";
const char kFitPending[] = "tessScreenFitPending";

// Before the window manager framed a window its frame is unknown: room for
// a usual title bar and border is kept.
QMargins frameOf(const QWidget *window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return QMargins();
    // Each margin is the distance between the client area and the outer frame: a client top at 32
    // under a frame top at 0 gives 32. All four at zero is taken as "not framed yet" and leads to
    // the guess below.
    const QMargins known(window->geometry().left() - window->frameGeometry().left(),
        window->geometry().top() - window->frameGeometry().top(),
        window->frameGeometry().right() - window->geometry().right(),
        window->frameGeometry().bottom() - window->geometry().bottom());
    if (!known.isNull())
        return known;
    return QMargins(4, 32, 4, 4);
}

// Walks nested layouts and lists their widgets; spacers are neither widget nor layout and drop
// out. Layouts inside a listed widget are left alone, since they move with it.
void collectWidgets(QLayout *layout, QList<QWidget *> &out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            out << w;
        else if (QLayout *inner = item->layout())
            collectWidgets(inner, out);
    }
}

// Moves the window's laid-out content into a scroll area that fills it.
void wrapInScrollArea(QWidget *window)
{
    QLayout *layout = window->layout();
    if (!layout || qobject_cast<QMainWindow *>(window) || window->property(kWrapped).toBool())
        return;
    // Qt's own dialogs rebuild their layouts themselves: they are only made
    // smaller.
    if (qobject_cast<QMessageBox *>(window) || qobject_cast<QFileDialog *>(window)
        || qobject_cast<QColorDialog *>(window) || qobject_cast<QInputDialog *>(window)
        || qobject_cast<QProgressDialog *>(window))
        return;
    QList<QWidget *> managed;
    collectWidgets(layout, managed);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("screenFitContent"));
    content->setLayout(layout); // taken from the window
    for (QWidget *child : managed) {
        // isHidden() is also true for a widget that was never shown or that a change of parent
        // hid. Only one hidden by an explicit call may stay hidden, so the second flag is needed.
        const bool hidden = child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
        child->setParent(content);
        // setParent hides a widget, so its visibility has to be set again afterwards.
        child->setVisible(!hidden);
    }
    auto *scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("screenFitScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns the background filling on; with it off the window's own
    // background shows through.
    content->setAutoFillBackground(false);
    // A widget takes a second layout only once it has lost its first, which content took above.
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    scroll->show();
    // Widgets placed by hand over the window (busy indicators, guides) stay
    // above its content.
    for (QWidget *child : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != scroll && !child->isWindow())
            child->raise();
    }
    window->setProperty(kWrapped, true);
}

// Pop-ups, tool tips and splash screens place themselves and are left out, as are windows laid out
// without being shown on the screen.
bool isFittedKind(const QWidget *w)
{
    if (!w->isWindow())
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
        return !w->testAttribute(Qt::WA_DontShowOnScreen);
    default:
        return false;
    }
}

class ScreenFitter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Resize)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || !isFittedKind(w))
            return false;
        if (type == QEvent::Show) {
            fitToScreen(w);
        } else if (w->isVisible() && !w->property(kFitPending).toBool()) {
            // A window that grew once its data arrived; fitted after the
            // resize has run its course.
            const QRect area = availableScreenArea(w);
            if (w->frameGeometry().width() > area.width() || w->frameGeometry().height() > area.height()
                || !area.contains(w->frameGeometry())) {
                // A burst of resizes queues one fit. The mark is cleared before that fit runs, so
                // the resize the fit itself causes can queue another if the window still lies
                // outside.
                w->setProperty(kFitPending, true);
                QPointer<QWidget> guard(w);
                QTimer::singleShot(0, w, [guard] {
                    if (!guard)
                        return;
                    guard->setProperty(kFitPending, false);
                    fitToScreen(guard);
                });
            }
        }
        return false;
    }
};

} // namespace

void showActiveMaximized(QWidget *window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
    // Setting the state replaces all its flags: a minimised or maximised window is first made
    // normal, so that maximising is a real change.
    window->setWindowState(Qt::WindowActive);
    window->setWindowState(Qt::WindowMaximized);
}

QRect availableScreenArea(const QWidget *widget)
{
    if (!g_testArea.isNull())
        return g_testArea;
    QScreen *screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void setScreenAreaForTests(const QRect &area)
{
    g_testArea = area;
}

void fitToScreen(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    const QRect area = availableScreenArea(window);
    if (area.isEmpty())
        return;
    const QMargins frame = frameOf(window);
    // An 800 x 600 area with the guessed frame leaves 792 x 564 for the window's inside.
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    if (room.width() < 100 || room.height() < 100)
        return;

    // Brings the layout's size limits up to date, as minimumSizeHint is read next.
    if (QLayout *layout = window->layout())
        layout->activate();
    const QSize needed = window->minimumSize().expandedTo(window->minimumSizeHint());
    if (needed.width() > room.width() || needed.height() > room.height()) {
        wrapInScrollArea(window);
        // The minimum is now the scroll area's.
        if (QLayout *layout = window->layout())
            layout->activate();
    }
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    if (window->maximumWidth() < window->minimumWidth() || window->maximumHeight() < window->minimumHeight())
        window->setMaximumSize(window->maximumSize().expandedTo(window->minimumSize()));

    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // Grown past the screen while its minimum was larger: maximised
        // again within the smaller minimum.
        if (window->isVisible() && !area.contains(window->frameGeometry())) {
            const Qt::WindowStates state = window->windowState();
            window->setWindowState(state & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
            window->resize(window->size().boundedTo(room));
            window->setWindowState(state);
        }
        return;
    }
    const QSize size = window->size().boundedTo(room);
    if (size != window->size())
        window->resize(size);
    // The frame's corner, kept inside the area.
    const QRect outer = window->geometry().marginsAdded(frame);
    // right() is the last column inside the area, hence the + 1: in an area of 0 to 799, a window
    // 500 wide may start at 300 at most.
    const int x = qBound(area.left(), outer.left(), area.right() + 1 - outer.width());
    const int y = qBound(area.top(), outer.top(), area.bottom() + 1 - outer.height());
    if (x != outer.left() || y != outer.top())
        window->move(window->pos() + QPoint(x - outer.left(), y - outer.top()));
}

void fitEveryWindowToScreen()
{
    // A second call does nothing. A call before the application exists leaves the pointer null, so
    // a later one still works.
    static ScreenFitter *fitter = nullptr;
    if (fitter || !qApp)
        return;
    fitter = new ScreenFitter(qApp);
    qApp->installEventFilter(fitter);
}
