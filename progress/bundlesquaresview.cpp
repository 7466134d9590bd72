/*
 * Lays out, paints and hit-tests a grid of bundle squares inside one widget. setBundles stores the
 * data and fixes the common square width; squareRect then turns an index into pixels and indexAt
 * turns pixels back into an index, and painting, tooltips, hover and clicks go through these two.
 * A change of geometry in one has to be made in the other, in sizeHint and in the row range of
 * paintEvent. Hover and press are kept as indexes, with -1 for none.
 */
#include "bundlesquaresview.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

namespace {
constexpr int kPaddingX = 6; // text padding left and right of a square
constexpr qreal kRadius = 4;
} // namespace

BundleSquaresView::BundleSquaresView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Tab5BundleSquares"));
    // Without tracking, move events come only while a button is held down, and the hover border
    // would not follow the mouse.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_font = font();
    m_font.setBold(true);
}

void BundleSquaresView::setBundles(const QString &process, const QVector<BundleState> &bundles)
{
    m_process = process;
    m_bundles = bundles;
    // The old indexes would point at other bundles, or past the end of a shorter list.
    m_hovered = m_pressed = -1;
    // One width for every square of the card, wide enough for its longest
    // number, so the columns line up.
    const QFontMetrics metrics(m_font);
    int widest = 0;
    for (const BundleState &b : qAsConst(m_bundles))
        widest = qMax(widest, metrics.horizontalAdvance(b.bundle));
    // A widest number of 50 pixels gives 50 + 12 + 4 = 66; one of 20 gives 36, which is raised to
    // kMinWidth, 44.
    m_squareWidth = qMax(kMinWidth, widest + 2 * kPaddingX + 4);
    updateGeometry();
    update();
}

int BundleSquaresView::rows() const
{
    // Rounds up, so 17 bundles take (17 + 15) / 16 = 2 rows and an empty list takes none.
    return (m_bundles.size() + kColumns - 1) / kColumns;
}

QSize BundleSquaresView::sizeHint() const
{
    const int columns = qMin<int>(m_bundles.size(), kColumns);
    const int r = rows();
    // For 20 bundles of width 44: 16 columns give 16 * 44 + 15 * 6 = 794, and 2 rows give 4 + 64 +
    // 6 = 74.
    const int w = columns > 0 ? columns * m_squareWidth + (columns - 1) * kSpacing : 0;
    const int h = r > 0 ? kTopMargin + r * kHeight + (r - 1) * kSpacing : kTopMargin;
    return { w, h };
}

QSize BundleSquaresView::minimumSizeHint() const
{
    return sizeHint();
}

QRect BundleSquaresView::squareRect(int index) const
{
    if (index < 0 || index >= m_bundles.size())
        return {};
    const int row = index / kColumns;
    const int column = index % kColumns;
    return { column * (m_squareWidth + kSpacing), kTopMargin + row * (kHeight + kSpacing), m_squareWidth, kHeight };
}

int BundleSquaresView::indexAt(const QPoint &pos) const
{
    const int x = pos.x();
    const int y = pos.y() - kTopMargin;
    // Tested before dividing: integer division rounds towards zero, so -3 would land in column 0.
    if (x < 0 || y < 0)
        return -1;
    const int column = x / (m_squareWidth + kSpacing);
    const int row = y / (kHeight + kSpacing);
    // Between two squares is no square.
    if (column >= kColumns || x % (m_squareWidth + kSpacing) >= m_squareWidth || y % (kHeight + kSpacing) >= kHeight)
        return -1;
    const int index = row * kColumns + column;
    return index < m_bundles.size() ? index : -1;
}

QString BundleSquaresView::toolTipAt(int index) const
{
    return index >= 0 && index < m_bundles.size() ? bundleSquareToolTip(m_bundles.at(index), m_process) : QString();
}

void BundleSquaresView::paintEvent(QPaintEvent *event)
{
    if (m_bundles.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(m_font);
    // Only the rows the event asks for: a long card scrolled by is cheap.
    const QRect area = event->rect();
    const int step = kHeight + kSpacing;
    const int firstRow = qMax(0, (area.top() - kTopMargin) / step);
    const int lastRow = qMin(rows() - 1, (area.bottom() - kTopMargin) / step);
    for (int row = firstRow; row <= lastRow; ++row) {
        const int end = qMin(m_bundles.size(), (row + 1) * kColumns);
        for (int i = row * kColumns; i < end; ++i) {
            const QRect r = squareRect(i);
            if (!r.intersects(area))
                continue;
            const BundleState &b = m_bundles.at(i);
            const BundleStateLook look = bundleStateLook(b.color);
            const int border = i == m_hovered ? 2 : 1;
            // A pen is centred on its outline, so insetting by half its width keeps the border
            // inside the square, and repainting squareRect is enough when the hover changes.
            const qreal half = border / 2.0;
            p.setPen(QPen(look.border, border));
            p.setBrush(look.background);
            p.drawRoundedRect(QRectF(r).adjusted(half, half, -half, -half), kRadius, kRadius);
            p.setPen(look.foreground);
            p.drawText(r.adjusted(kPaddingX, 2, -kPaddingX, -2), Qt::AlignCenter, b.bundle);
        }
    }
}

bool BundleSquaresView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = indexAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Given the square's rectangle, the tooltip goes away as soon as the mouse leaves that
            // square.
            QToolTip::showText(help->globalPos(), toolTipAt(index), this, squareRect(index));
        }
        return true;
    }
    return QWidget::event(event);
}

void BundleSquaresView::setHovered(int index)
{
    if (index == m_hovered)
        return;
    // Taken before m_hovered changes; for -1 the rectangle is empty and there is nothing to
    // repaint.
    const QRect before = squareRect(m_hovered);
    m_hovered = index;
    if (!before.isEmpty())
        update(before);
    if (index >= 0)
        update(squareRect(index));
    if (index >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void BundleSquaresView::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(indexAt(event->pos()));
    QWidget::mouseMoveEvent(event);
}

void BundleSquaresView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->pos()) : -1;
    QWidget::mousePressEvent(event);
}

void BundleSquaresView::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = event->button() == Qt::LeftButton ? indexAt(event->pos()) : -1;
    const int pressed = m_pressed;
    // Cleared before the signal goes out, so events handled inside a slot find no press left over.
    m_pressed = -1;
    // A click is a press and a release on the same square.
    if (index >= 0 && index == pressed) {
        // The click may open a dialog whose run outlives this card.
        const QPointer<BundleSquaresView> alive(this);
        emit bundleClicked(m_bundles.at(index).bundle);
        if (!alive)
            return;
    }
    QWidget::mouseReleaseEvent(event);
}

void BundleSquaresView::leaveEvent(QEvent *event)
{
    // No move event follows once the mouse is outside, so the border has to be taken off here.
    setHovered(-1);
    QWidget::leaveEvent(event);
}
