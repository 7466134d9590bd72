#include "stepguidewidget.h"

#include "base/settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

namespace {

const char *const kFrameStyle = "QFrame#stepGuideWidget {"
                                "  background-color: #ffffff;"
                                "  border: 1px solid #28b8a1;"
                                "  border-radius: 8px;"
                                "}";
const char *const kCounterStyle = "font-size: 8pt; color: #999999; background: transparent; border: none;";
const char *const kTitleStyle
    = "font-size: 10pt; font-weight: bold; color: #28b8a1; background: transparent; border: none;";
const char *const kTextStyle
    = "font-size: 9pt; color: #666666; line-height: 140%; background: transparent; border: none;";
const char *const kCheckStyle = "QCheckBox {"
                                "  font-size: 9pt; color: #999999; spacing: 6px;"
                                "  background: transparent; border: none; padding: 0px; margin: 0px;"
                                "}"
                                "QCheckBox::indicator {"
                                "  width: 16px; height: 16px;"
                                "  border: 1px solid #cccccc; border-radius: 3px; background: #ffffff;"
                                "}"
                                "QCheckBox::indicator:checked {"
                                "  border-color: #28b8a1; background: #28b8a1; image: url(:/assets/icons/tick.png);"
                                "}";
const char *const kPrevStyle = "QPushButton {"
                               "  background-color: #ffffff; color: #666666; border: 1px solid #dddddd;"
                               "  padding: 5px 14px; border-radius: 4px; font-size: 9pt;"
                               "}"
                               "QPushButton:hover { border-color: #28b8a1; color: #28b8a1; }";
const char *const kNextStyle = "QPushButton {"
                               "  background-color: #28b8a1; color: #ffffff; font-weight: bold; font-size: 9pt;"
                               "  border: none; padding: 5px 18px; border-radius: 4px;"
                               "}"
                               "QPushButton:hover { background-color: #239688; }"
                               "QPushButton:pressed { background-color: #1d7a6e; }";
const int kMargin = 12; // least distance to the host's edges
const int kGap = StepGuideWidget::gapToTarget; // between bubble and target
const int kRepaintMargin = 24; // the shadow and pointer reach this far out

bool isPlainEscape(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}

// An Esc that no control under the focus took would close a dialog host;
// while the guide shows, it ends the guide instead. The focus may be
// anywhere in the host's window (a main window's sidebar beside a page
// host): such an Esc goes up from the focus to the host or, outside it, to
// the window, and is taken there. The window is the host's at that moment,
// as a page may move to another window. Watched from the application, since
// the window is not known for good; a child of the guide, so it goes with it.
class EscapeWatch : public QObject
{
public:
    EscapeWatch(StepGuideWidget *guide, QWidget *host, std::function<void()> end)
        : QObject(guide)
        , guide(guide)
        , host(host)
        , end(std::move(end))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!isPlainEscape(event) || !host || !guide->isVisible())
            return false;
        if (watched != host.data() && watched != host->window())
            return false;
        end();
        return true;
    }

private:
    StepGuideWidget *guide;
    QPointer<QWidget> host;
    std::function<void()> end;
};

void installEscapeWatch(StepGuideWidget *guide, QWidget *host, std::function<void()> end)
{
    new EscapeWatch(guide, host, std::move(end));
}

} // namespace

StepGuideWidget *StepGuideWidget::showGuide(
    QWidget *host, const QString &settingsKey, const QVector<Step> &steps, QWidget *parent)
{
    if (!host || steps.isEmpty() || GetInidate(settingsKey) == QLatin1String("false"))
        return nullptr;
    auto *guide = new StepGuideWidget(host, parent ? parent : host);
    guide->settingsKey = settingsKey;
    guide->steps = steps;
    host->installEventFilter(guide);
    installEscapeWatch(guide, host, [guide] { guide->finish(); });
    guide->showStep(0);
    guide->show();
    guide->updatePosition();
    guide->raise();
    return guide;
}

StepGuideWidget::StepGuideWidget(QWidget *hostWidget, QWidget *parent)
    : QFrame(parent)
    , host(hostWidget)
{
    setObjectName(QStringLiteral("stepGuideWidget"));
    setStyleSheet(QString::fromLatin1(kFrameStyle));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 45));
    setGraphicsEffect(shadow);

    counterLabel = new QLabel(this);
    counterLabel->setObjectName(QStringLiteral("stepGuideCounter"));
    counterLabel->setStyleSheet(QString::fromLatin1(kCounterStyle));
    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("stepGuideTitle"));
    titleLabel->setStyleSheet(QString::fromLatin1(kTitleStyle));
    textLabel = new QLabel(this);
    textLabel->setObjectName(QStringLiteral("stepGuideText"));
    textLabel->setStyleSheet(QString::fromLatin1(kTextStyle));
    textLabel->setWordWrap(true);

    dontShowAgain = new QCheckBox(QStringLiteral("不再提示"), this);
    dontShowAgain->setObjectName(QStringLiteral("stepGuideDontShowAgain"));
    dontShowAgain->setStyleSheet(QString::fromLatin1(kCheckStyle));
    prevButton = new QPushButton(QStringLiteral("上一步"), this);
    prevButton->setObjectName(QStringLiteral("stepGuidePrev"));
    prevButton->setStyleSheet(QString::fromLatin1(kPrevStyle));
    prevButton->setCursor(Qt::PointingHandCursor);
    nextButton = new QPushButton(QStringLiteral("下一步"), this);
    nextButton->setObjectName(QStringLiteral("stepGuideNext"));
    nextButton->setStyleSheet(QString::fromLatin1(kNextStyle));
    nextButton->setCursor(Qt::PointingHandCursor);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 18);
    layout->setSpacing(6);
    layout->addWidget(counterLabel);
    layout->addWidget(titleLabel);
    layout->addWidget(textLabel);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(dontShowAgain, 0, Qt::AlignVCenter);
    row->addStretch();
    row->addWidget(prevButton, 0, Qt::AlignVCenter);
    row->addWidget(nextButton, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    setFixedWidth(320);

    connect(nextButton, &QPushButton::clicked, this, &StepGuideWidget::onNextClicked);
    connect(prevButton, &QPushButton::clicked, this, &StepGuideWidget::onPrevClicked);
}

void StepGuideWidget::showStep(int i)
{
    if (i < 0 || i >= steps.size())
        return;
    current = i;
    counterLabel->setText(QStringLiteral("%1 / %2").arg(i + 1).arg(steps.size()));
    titleLabel->setText(steps.at(i).title);
    textLabel->setText(steps.at(i).text);
    updateButtons();
    followTarget();
}

void StepGuideWidget::followTarget()
{
    for (const QPointer<QWidget> &w : qAsConst(followed)) {
        if (w)
            w->removeEventFilter(this);
    }
    followed.clear();
    if (current < 0 || current >= steps.size())
        return;
    for (QWidget *w = steps.at(current).target; w && w != host.data() && w != this; w = w->parentWidget()) {
        w->installEventFilter(this);
        followed << w;
    }
}

void StepGuideWidget::updateButtons()
{
    prevButton->setVisible(current > 0);
    nextButton->setText(current == steps.size() - 1 ? QStringLiteral("完成") : QStringLiteral("下一步"));
}

void StepGuideWidget::onNextClicked()
{
    if (current < steps.size() - 1) {
        showStep(current + 1);
        updatePosition();
        return;
    }
    finish();
}

void StepGuideWidget::finish()
{
    if (dontShowAgain->isChecked() && !settingsKey.isEmpty())
        SetInidate(settingsKey, "false");
    const QRect area = geometry().adjusted(-kRepaintMargin, -kRepaintMargin, kRepaintMargin, kRepaintMargin);
    if (host)
        host->removeEventFilter(this);
    current = -1;
    followTarget();
    setGraphicsEffect(nullptr);
    hide();
    repaintHost(area);
    deleteLater();
}

void StepGuideWidget::onPrevClicked()
{
    if (current <= 0)
        return;
    showStep(current - 1);
    updatePosition();
}

namespace {

// The control a step points at, or where the user finds it when it is not
// shown: a tool bar too narrow for its controls hides the last ones behind
// its extension button, so the step points there; otherwise at the nearest
// shown ancestor. Never at a hidden control's stale place.
QWidget *shownTarget(QWidget *target, QWidget *host)
{
    const auto shown
        = [host](QWidget *w) { return (w == host || host->isAncestorOf(w)) ? w->isVisibleTo(host) : w->isVisible(); };
    if (shown(target) || !host->isVisible())
        return target;
    for (QWidget *w = target->parentWidget(); w; w = w->parentWidget()) {
        if (!shown(w))
            continue;
        if (qobject_cast<QToolBar *>(w)) {
            for (QAbstractButton *b : w->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (b->inherits("QToolBarExtension") && shown(b))
                    return b;
            }
        }
        return w;
    }
    return target;
}

} // namespace

void StepGuideWidget::updatePosition()
{
    if (placing || steps.isEmpty() || !host || current < 0 || current >= steps.size() || !steps.at(current).target)
        return;
    // Scrolling the target into view below moves it, which would place
    // the bubble again from inside this call.
    placing = true;
    const auto placed = qScopeGuard([this] { placing = false; });
    // A target in a part of the host that scrolls (a row of controls on a
    // narrow screen) is scrolled into view, so the pointer shows it rather
    // than the control standing at the edge where it is cut off.
    for (QWidget *w = steps.at(current).target->parentWidget(); w && w != host.data(); w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            if (steps.at(current).target->isVisibleTo(area))
                area->ensureWidgetVisible(steps.at(current).target, kGap, kGap);
        }
    }
    QWidget *target = shownTarget(steps.at(current).target, host);
    const QRect old = geometry().adjusted(-kRepaintMargin, -kRepaintMargin, kRepaintMargin, kRepaintMargin);
    // As tall as the wrapped text needs at the bubble's own width (the size
    // hint would wrap it for a wider bubble and cut its last lines off).
    if (QLayout *l = layout())
        l->activate();
    resize(width(), qMax(minimumSizeHint().height(), heightForWidth(width())));

    // mapTo needs the host to be an ancestor; a target elsewhere is mapped
    // through global coordinates.
    auto toHost = [this, target](const QPoint &p) {
        if (target == host || host->isAncestorOf(target))
            return target->mapTo(host, p);
        return host->mapFromGlobal(target->mapToGlobal(p));
    };
    const QRect r = target->rect();
    const QPoint centre = toHost(r.center());
    const QPoint top = toHost(QPoint(r.center().x(), r.top()));
    const QPoint bottom = toHost(QPoint(r.center().x(), r.bottom()));

    int x = centre.x() - width() / 2;
    x = qMin(x, qMax(kMargin, host->width() - width() - kMargin));
    x = qMax(x, kMargin);
    int y0;
    if (steps.at(current).placeBelow) {
        y0 = bottom.y() + kGap;
        arrowAtBottom = false;
    } else {
        y0 = top.y() - height() - kGap;
        arrowAtBottom = true;
    }
    arrowX = centre.x() - x;
    int y = qMin(y0, qMax(kMargin, host->height() - height() - kMargin));
    y = qMax(y, kMargin);

    // The bubble may live in another parent than the host.
    QPoint pos(x, y);
    if (parentWidget() && parentWidget() != host.data())
        pos = parentWidget()->mapFromGlobal(host->mapToGlobal(pos));
    move(pos);
    repaintHost(old);
    raise();
    update();
}

void StepGuideWidget::repaintHost(const QRect &area)
{
    if (!host)
        return;
    if (parentWidget() && parentWidget() != host.data())
        parentWidget()->update(area);
    else
        host->update(area);
}

bool StepGuideWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == host.data() && event->type() == QEvent::Resize)
        updatePosition();
    else if (watched != host.data() && isVisible()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show
            || event->type() == QEvent::Hide))
        updatePosition();
    return QFrame::eventFilter(watched, event);
}

void StepGuideWidget::keyPressEvent(QKeyEvent *event)
{
    // Esc on the bubble's own buttons, also where the bubble's parent is
    // not the host.
    if (isPlainEscape(event)) {
        finish();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void StepGuideWidget::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawArrow(painter, height());
}

int StepGuideWidget::drawnArrowX() const
{
    const int ax = qMin(width() - 16, arrowX);
    return ax < 17 ? 16 : ax;
}

QPoint StepGuideWidget::arrowTip() const
{
    const QPoint tip(drawnArrowX(), arrowAtBottom ? height() + 1 : -2);
    if (!host)
        return tip;
    if (parentWidget() == host.data())
        return tip + pos();
    return host->mapFromGlobal(mapToGlobal(tip));
}

void StepGuideWidget::drawArrow(QPainter &painter, int h) const
{
    const int ax = drawnArrowX();
    const int e = ax - 8;
    const int d = ax + 8;
    QPolygon triangle;
    if (arrowAtBottom)
        triangle << QPoint(e, h - 9) << QPoint(d, h - 9) << QPoint(ax, h + 1);
    else
        triangle << QPoint(e, 8) << QPoint(d, 8) << QPoint(ax, -2);

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(triangle);

    QPen pen(QColor(0x28, 0xb8, 0xa1));
    pen.setWidth(1);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(triangle);
}
