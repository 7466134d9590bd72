/*
 * Shows a busy animation driven by one timer. Each tick moves the state that belongs to m_type,
 * m_angle for spokes and dots or m_step and m_phase for bars, and asks for a repaint, in which
 * paintEvent() picks the drawing by the same m_type. The timer being active is the only running
 * flag.
 */
#include "qprocessindicator.h"

#include <QPainter>
#include <QTimer>

QProcessIndicator::QProcessIndicator(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // Made without a parent, so the destructor has to delete it.
    timer = new QTimer;
    connect(timer, &QTimer::timeout, this, &QProcessIndicator::onTimeout);
}

QProcessIndicator::~QProcessIndicator()
{
    timer->stop();
    update();
    delete timer;
}

void QProcessIndicator::startAnimation()
{
    // m_interval is read here alone: a change made while running takes effect at the next start.
    timer->start(m_interval);
}

void QProcessIndicator::stopAnimation()
{
    timer->stop();
    // With the timer stopped this repaint draws nothing, which clears the last frame.
    update();
}

bool QProcessIndicator::isAnimated() const
{
    return timer->isActive();
}

void QProcessIndicator::onTimeout()
{
    if (m_type == 1) {
        // Five steps, 0 .. 0.4, counted in whole steps so that no rounding
        // of a running sum adds a sixth.
        m_step = (m_step + 1) % 5;
        m_phase = m_step / 10.0;
    } else {
        m_angle = (m_angle + 45) % 360;
    }
    update();
}

void QProcessIndicator::paintEvent(QPaintEvent *)
{
    if (!timer->isActive())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    switch (m_type) {
    case 1:
        drawBars(p);
        break;
    case 2:
        drawDots(p);
        break;
    default:
        drawSpokes(p);
        break;
    }
}

void QProcessIndicator::drawSpokes(QPainter &p)
{
    const int s = qMin(width(), height());
    const int R = int((s - 4) * 0.5);
    const int L = R - int(R * 0.42);
    const int W = s <= 32 ? int(L * 0.4) : int(L * 0.32);
    const int x0 = int(-W * 0.5);
    const int r = W / 2;
    for (int i = 0; i < 8; ++i) {
        QColor c = m_color;
        // The leading spoke is opaque and each one behind it an eighth fainter, down to 0.125 for
        // the last.
        c.setAlphaF(1 - i * 0.125);
        p.setBrush(c);
        p.save();
        p.translate(QRectF(rect()).center());
        p.rotate(m_angle - i * 45);
        p.drawRoundedRect(QRectF(x0, -R, W, L), r, r, Qt::AbsoluteSize);
        p.restore();
    }
}

void QProcessIndicator::drawBars(QPainter &p)
{
    const int s = qMin(width(), height());
    const double H = s * 0.9;
    const double B = s * 0.15;
    const double radius = B * 0.5;
    const double step = 2 * B;
    // Five bars and four gaps, all B wide, centred across the widget.
    const double x0 = (width() - 5 * B - 4 * B) * 0.5;
    p.setBrush(m_color);
    for (int i = 0; i < 5; ++i) {
        const int d = int(m_phase * 10 + i + 1);
        // Heights rise to 5 and fall again: phase 0 gives 1 2 3 4 5, phase 0.2 gives 3 4 5 4 3 and
        // phase 0.4 gives 5 4 3 2 1. A step of 1 is drawn at 0.6 of H, a step of 5 at the full H.
        const int k = d < 6 ? d : 5 - (d % 5);
        const double h = (k * 0.1 + 0.5) * H;
        p.save();
        p.translate(x0 + step * i, height() / 2.0);
        p.drawRoundedRect(QRectF(0, -h * 0.5, int(B), h), radius, radius);
        p.restore();
    }
}

void QProcessIndicator::drawDots(QPainter &p)
{
    const int s = qMin(width(), height());
    const int R = int((s - 4) * 0.5);
    const int c = int(R * 0.78);
    const int r = (R - c) / 2;
    for (int i = 0; i < 8; ++i) {
        QColor col = m_color;
        col.setAlphaF(1 - i * 0.125);
        p.setBrush(col);
        // Dots shrink as they fade, by a sixteenth of r each.
        const double ri = (1 - i * 0.0625) * r;
        p.save();
        p.translate(QRectF(rect()).center());
        p.rotate(m_angle - i * 45);
        p.drawEllipse(QPointF(-r, -r - c), 2 * ri, 2 * ri);
        p.restore();
    }
}
