/*
 * Paints one process card as a single widget: a header with the totals, a progress bar, and below
 * them a grid of bundle squares or a line of text. The constructor takes over the entry's states
 * and calls measure(), which stores the fonts, widths and size hints that layout and painting then
 * use. squareRect() turns an index into a place and indexAt() turns a place back into an index, so
 * both must follow the same grid arithmetic. Hovering, tooltips and clicks all find their square
 * through indexAt().
 */
#include "bundleprocesscard.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

#include <limits>
#include <utility>

namespace {

constexpr int kMarginX = 14;
constexpr int kMarginY = 12;
constexpr int kGap = 8; // between the header, the bar and what is below
constexpr int kBarHeight = 16;
constexpr int kPaddingX = 6; // text padding left and right of a square
constexpr qreal kRadius = 4;

const QString kTotalLabel = QStringLiteral("总进度：");
const QString kWholeTag = QStringLiteral("整单登记");
const QString kWholeNote = QStringLiteral("注：此工序为「整单登记」，按订单整体计完成数量，无需逐扎查看。");
const QString kNoBundles = QStringLiteral("当前筛选条件下没有匹配的扎");

// The match is on the exact strings bundleChunkColour() returns, capitals included. A colour
// changed there must be changed here too, or the chunk falls to "none" and is painted grey.
const char *chunkStateOf(const QString &colour)
{
    if (colour == QLatin1String("#FA9D3B"))
        return "short";
    if (colour == QLatin1String("#07C160"))
        return "done";
    if (colour == QLatin1String("#FA5151"))
        return "over";
    return "none";
}

QColor chunkColour(const char *state)
{
    if (qstrcmp(state, "short") == 0)
        return QColor(0xFA, 0x9D, 0x3B);
    if (qstrcmp(state, "done") == 0)
        return QColor(0x07, 0xC1, 0x60);
    if (qstrcmp(state, "over") == 0)
        return QColor(0xFA, 0x51, 0x51);
    return QColor(0xdd, 0xdd, 0xdd);
}

// The tag's box around its text: padding 1px 8px and a 1 px border.
QSize tagSize(const QFontMetrics &metrics)
{
    return { metrics.horizontalAdvance(kWholeTag) + 2 * 8 + 2, metrics.height() + 2 * 1 + 2 };
}

} // namespace

// Setting the same font again keeps the widths, which lets several cards profit from one measurer.
// A different font empties both caches; -1 marks an ASCII character not measured yet.
void BundleNumberWidths::setFont(const QFont &font)
{
    if (m_set && font == m_font)
        return;
    m_font = font;
    m_set = true;
    m_metrics = QFontMetrics(font);
    m_ascii.fill(-1);
    m_other.clear();
}

// Adds up single character widths, so "12" costs two table reads once "1" and "2" have been
// measured, however many numbers use these digits.
int BundleNumberWidths::width(const QString &text)
{
    int sum = 0;
    for (const QChar c : text) {
        const ushort code = c.unicode();
        // The first character outside ASCII drops the sum so far: the whole text is measured in
        // one go and remembered under the text itself, since its width need not be the sum of its
        // characters.
        if (code >= 128) {
            auto it = m_other.constFind(text);
            if (it == m_other.constEnd())
                it = m_other.insert(text, m_metrics.horizontalAdvance(text));
            return it.value();
        }
        if (m_ascii[code] < 0)
            m_ascii[code] = m_metrics.horizontalAdvance(c);
        sum += m_ascii[code];
    }
    return sum;
}

BundleProcessCard::BundleProcessCard(int number, BundleProcessEntry entry, QWidget *parent, BundleNumberWidths *widths)
    : QWidget(parent)
    , m_number(number)
    , m_entry(std::move(entry))
{
    setObjectName(QStringLiteral("Tab5ZgyCard"));
    // Without tracking, move events come only while a button is held, and hovering would not show.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only the whole-order note wraps; every other card is as tall at any width.
    policy.setHeightForWidth(m_entry.isWholeOrder());
    setSizePolicy(policy);
    // The style sheet's font first, so the squares are measured once, in it.
    ensurePolished();
    // The states move to the squares: a whole-order process has none.
    if (!m_entry.isWholeOrder())
        m_squares.swap(m_entry.bundleStates);
    // Releases what a whole-order entry may still carry. From here on the bundles are found in
    // m_squares alone.
    m_entry.bundleStates = QVector<BundleState>();
    m_totalColour = bundleTotalColour(m_entry.totalFinished, m_entry.totalTarget);
    m_chunk = chunkStateOf(bundleChunkColour(m_entry.totalFinished, m_entry.totalTarget));
    measure(widths);
}

QString BundleProcessCard::titleText() const
{
    // The name goes in last, so a "%1" inside it stays as it is.
    return QStringLiteral("%1. %2").arg(m_number).arg(m_entry.zgyname);
}

QString BundleProcessCard::totalText() const
{
    return kTotalLabel + QStringLiteral("%1 / %2").arg(m_entry.totalFinished).arg(m_entry.totalTarget);
}

qint64 BundleProcessCard::barMaximum() const
{
    // At least 1, because barText() and the painted chunk divide by it.
    return qMax<qint64>(m_entry.totalTarget, 1);
}

// With 10 cut, 12 registered gives 10. With nothing cut the value is 0 whatever is registered, so
// the bar reads 0% and no chunk is drawn.
qint64 BundleProcessCard::barValue() const
{
    // Full when more is registered than cut.
    return qBound<qint64>(0, m_entry.totalFinished, qMax<qint64>(m_entry.totalTarget, 0));
}

QString BundleProcessCard::barText() const
{
    // The cast cuts the fraction off: 199 of 200 is 99.5 and shows as 99%, not as a full bar.
    const int percent = static_cast<int>(barValue() * 100.0 / barMaximum());
    return locale().toString(percent) + QLatin1Char('%');
}

QString BundleProcessCard::noteText() const
{
    if (m_entry.isWholeOrder())
        return kWholeNote;
    return m_squares.isEmpty() ? kNoBundles : QString();
}

// Recomputes everything that depends on the font. The order matters: the fonts come first, then
// the header height and the single widths, then the width hint built from them, and last the
// height hint, which needs the header height and that width.
void BundleProcessCard::measure(BundleNumberWidths *widths)
{
    m_measuredFont = font();
    // No real width matches -1, so the next heightForWidth() wraps the note again in the new font.
    m_noteWidth = -1;
    m_titleFont = font();
    m_titleFont.setPixelSize(13);
    m_titleFont.setBold(true);
    m_boldFont = font();
    m_boldFont.setBold(true);
    m_tagFont = font();
    m_tagFont.setPixelSize(11);
    m_noteFont = font();
    m_noteFont.setPixelSize(12);

    const QFontMetrics plain(font());
    m_headerHeight = qMax(QFontMetrics(m_titleFont).height(), qMax(plain.height(), QFontMetrics(m_boldFont).height()));
    if (m_entry.isWholeOrder())
        m_headerHeight = qMax(m_headerHeight, tagSize(QFontMetrics(m_tagFont)).height());

    // One width for every square of the card, wide enough for its longest
    // number, so the columns line up.
    BundleNumberWidths own;
    // A measurer handed in keeps its widths for the next card; the local one lasts for this call
    // only.
    BundleNumberWidths &measurer = widths ? *widths : own;
    measurer.setFont(m_boldFont);
    int widest = 0;
    for (const BundleState &b : qAsConst(m_squares))
        widest = qMax(widest, measurer.width(b.bundle));
    // Adds 16 pixels to the longest number, 6 of padding on each side and 4 more: a widest text of
    // 30 gives 46, unless kMinWidth is larger.
    m_squareWidth = qMax(kMinWidth, widest + 2 * kPaddingX + 4);
    // Layouts ask for the size often; the texts are measured here only.
    m_figures = QStringLiteral("%1 / %2").arg(m_entry.totalFinished).arg(m_entry.totalTarget);
    m_figuresWidth = QFontMetrics(m_boldFont).horizontalAdvance(m_figures);
    m_labelWidth = plain.horizontalAdvance(kTotalLabel);
    m_titleWidth = QFontMetrics(m_titleFont).horizontalAdvance(titleText());
    m_widthHint = qMax(headerWidth(), squaresWidth()) + 2 * kMarginX;
    m_heightHint = heightForWidth(m_widthHint);
    m_hovered = m_pressed = -1;
    m_measured = true;
    // The layout holds on to the old hints until it is told that they changed.
    updateGeometry();
    update();
}

int BundleProcessCard::rows() const
{
    // Rounds up: no squares give 0 rows, kColumns squares give 1, and one square more gives 2.
    return (m_squares.size() + kColumns - 1) / kColumns;
}

int BundleProcessCard::squaresWidth() const
{
    // A card with less than a full row is only as wide as the squares it has, with one gap fewer
    // than squares.
    const int columns = qMin<int>(m_squares.size(), kColumns);
    return columns > 0 ? columns * m_squareWidth + (columns - 1) * kSpacing : 0;
}

int BundleProcessCard::headerWidth() const
{
    int w = m_titleWidth;
    if (m_entry.isWholeOrder())
        w += 8 + tagSize(QFontMetrics(m_tagFont)).width();
    return w + 8 + m_labelWidth + m_figuresWidth;
}

int BundleProcessCard::barTop() const
{
    return kMarginY + m_headerHeight + kGap;
}

int BundleProcessCard::belowTop() const
{
    // With a header 20 high the bar starts at 12 + 20 + 8 = 40 and the content below it at 40 + 16
    // + 8 = 64.
    return barTop() + kBarHeight + kGap;
}

// Takes the width inside the margins, not the widget's. Only the wrapped note uses it; the other
// two cases have a fixed height.
int BundleProcessCard::belowHeight(int width) const
{
    if (m_entry.isWholeOrder()) {
        // The width is kept at 1 or more because a very narrow widget leaves nothing, or less,
        // between the margins. The huge height leaves the wrapped text room for as many lines as
        // it needs.
        const QRect text = QFontMetrics(m_noteFont)
                               .boundingRect(QRect(0, 0, qMax(1, width), std::numeric_limits<int>::max() / 2),
                                   Qt::TextWordWrap, kWholeNote);
        return 2 + text.height();
    }
    if (m_squares.isEmpty()) {
        QFont italic = font();
        italic.setItalic(true);
        return QFontMetrics(italic).height() + 2 * 4;
    }
    const int r = rows();
    // At least one row exists here, since the empty case has returned above, so the count of gaps
    // cannot be negative.
    return kSquaresTop + r * kHeight + (r - 1) * kSpacing;
}

QSize BundleProcessCard::sizeHint() const
{
    return { m_widthHint, m_heightHint };
}

QSize BundleProcessCard::minimumSizeHint() const
{
    return sizeHint();
}

bool BundleProcessCard::hasHeightForWidth() const
{
    return m_entry.isWholeOrder();
}

int BundleProcessCard::heightForWidth(int width) const
{
    // Only the note's height depends on the width.
    if (m_entry.isWholeOrder() && width != m_noteWidth) {
        // One width is remembered, so a layout that asks for the same width again does not wrap
        // the note anew.
        m_noteWidth = width;
        m_noteHeight = belowHeight(width - 2 * kMarginX);
    }
    return belowTop() + (m_entry.isWholeOrder() ? m_noteHeight : belowHeight(width - 2 * kMarginX)) + kMarginY;
}

// Assigning a new vector lets go of the states' memory. The size hints stay as measured, so the
// card keeps its place in the layout, while lookups by index find nothing any more.
void BundleProcessCard::dropBundles()
{
    m_squares = QVector<BundleState>();
    m_hovered = m_pressed = -1;
}

BundleState BundleProcessCard::bundleAt(int index) const
{
    // An index out of range, -1 included, gives a default state with an empty number and colour
    // code 0.
    if (index < 0 || index >= m_squares.size())
        return {};
    return m_squares.at(index);
}

QRect BundleProcessCard::squareRect(int index) const
{
    // The empty rectangle for -1 is what setHovered() relies on when no square was hovered before.
    if (index < 0 || index >= m_squares.size())
        return {};
    // Squares fill row by row: index kColumns is the first square of the second row.
    const int row = index / kColumns;
    const int column = index % kColumns;
    return { kMarginX + column * (m_squareWidth + kSpacing), belowTop() + kSquaresTop + row * (kHeight + kSpacing),
        m_squareWidth, kHeight };
}

int BundleProcessCard::indexAt(const QPoint &pos) const
{
    if (m_squares.isEmpty())
        return -1;
    const int x = pos.x() - kMarginX;
    const int y = pos.y() - belowTop() - kSquaresTop;
    // Must come before the divisions: integer division rounds towards zero, so a point 3 pixels
    // left of the grid would otherwise count as column 0.
    if (x < 0 || y < 0)
        return -1;
    const int column = x / (m_squareWidth + kSpacing);
    const int row = y / (kHeight + kSpacing);
    // Between two squares is no square.
    if (column >= kColumns || x % (m_squareWidth + kSpacing) >= m_squareWidth || y % (kHeight + kSpacing) >= kHeight)
        return -1;
    const int index = row * kColumns + column;
    // The last row may be partly filled, and a point below the grid gives a higher row; both end
    // as -1 here.
    return index < m_squares.size() ? index : -1;
}

QString BundleProcessCard::toolTipAt(int index) const
{
    return index >= 0 && index < m_squares.size() ? bundleSquareToolTip(bundleAt(index), m_entry.zgyname) : QString();
}

void BundleProcessCard::paintEvent(QPaintEvent *event)
{
    const QRect area = event->rect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor text = palette().color(QPalette::WindowText);
    const int left = kMarginX;
    const int right = width() - kMarginX;
    const int contentWidth = right - left;

    // The frame: white, 1 px #e0e0e0, radius 8.
    p.setPen(QPen(QColor(0xe0, 0xe0, 0xe0), 1));
    p.setBrush(Qt::white);
    // The inset of half a pixel puts the 1 px pen fully on the outermost pixels; on the edge
    // itself antialiasing would smear it and half would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    // Header: title, the tag, and the total on the right.
    const QRect header(left, kMarginY, contentWidth, m_headerHeight);
    if (header.intersects(area)) {
        const QString title = titleText();
        p.setFont(m_titleFont);
        p.setPen(text);
        p.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, title);
        if (m_entry.isWholeOrder()) {
            const QFontMetrics tagMetrics(m_tagFont);
            const QSize size = tagSize(tagMetrics);
            const QRect tag(left + m_titleWidth + 8, header.top() + (header.height() - size.height()) / 2, size.width(),
                size.height());
            p.setPen(QPen(QColor(0xff, 0xd5, 0x91), 1));
            p.setBrush(QColor(0xff, 0xf7, 0xe6));
            p.drawRoundedRect(QRectF(tag).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            p.setFont(m_tagFont);
            p.setPen(QColor(0xfa, 0x8c, 0x16));
            p.drawText(tag, Qt::AlignCenter, kWholeTag);
        }
        p.setFont(m_boldFont);
        p.setPen(QColor(m_totalColour));
        p.drawText(QRect(right - m_figuresWidth, header.top(), m_figuresWidth, header.height()),
            Qt::AlignRight | Qt::AlignVCenter, m_figures);
        p.setFont(font());
        p.setPen(text);
        p.drawText(QRect(right - m_figuresWidth - m_labelWidth, header.top(), m_labelWidth, header.height()),
            Qt::AlignRight | Qt::AlignVCenter, kTotalLabel);
    }

    // The bar: 1 px #d0d0d0 on #f5f5f5, radius 6; the chunk inside it.
    const QRect bar(left, barTop(), contentWidth, kBarHeight);
    if (bar.intersects(area)) {
        p.setPen(QPen(QColor(0xd0, 0xd0, 0xd0), 1));
        p.setBrush(QColor(0xf5, 0xf5, 0xf5));
        p.drawRoundedRect(QRectF(bar).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        const QRectF inside = QRectF(bar).adjusted(1, 1, -1, -1);
        // For a bar 202 wide the inside is 200, and 7 of 10 fills 140 of it. The division is done
        // in doubles, as whole numbers would lose the fraction.
        const qreal filled = inside.width() * double(barValue()) / double(barMaximum());
        if (filled > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(chunkColour(m_chunk));
            p.drawRoundedRect(QRectF(inside.left(), inside.top(), filled, inside.height()), 5, 5);
        }
        p.setFont(font());
        p.setPen(text);
        p.drawText(bar, Qt::AlignCenter, barText());
    }

    const int top = belowTop();
    if (m_entry.isWholeOrder()) {
        p.setFont(m_noteFont);
        p.setPen(QColor(0x88, 0x88, 0x88));
        p.drawText(QRect(left, top + 2, contentWidth, height() - top - 2 - kMarginY),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, kWholeNote);
        return;
    }
    if (m_squares.isEmpty()) {
        // Must be the same italic font as in belowHeight(), which reserved the height for this
        // line.
        QFont italic = font();
        italic.setItalic(true);
        p.setFont(italic);
        p.setPen(QColor(0xaa, 0xaa, 0xaa));
        p.drawText(
            QRect(left, top, contentWidth, belowHeight(contentWidth)), Qt::AlignLeft | Qt::AlignVCenter, kNoBundles);
        return;
    }

    // Only the rows of squares the event asks for: a long card scrolled by
    // is cheap.
    p.setFont(m_boldFont);
    const int step = kHeight + kSpacing;
    const int first = top + kSquaresTop;
    // An area that begins above the grid gives zero or a negative row, hence the lower bound of 0.
    const int firstRow = qMax(0, (area.top() - first) / step);
    // An area that ends less than one step above the grid also divides to 0, so row 0 is still
    // walked; the intersects() test below then skips its squares.
    const int lastRow = qMin(rows() - 1, (area.bottom() - first) / step);
    for (int row = firstRow; row <= lastRow; ++row) {
        const int end = qMin(m_squares.size(), (row + 1) * kColumns);
        for (int i = row * kColumns; i < end; ++i) {
            const QRect r = squareRect(i);
            if (!r.intersects(area))
                continue;
            const BundleState &b = m_squares.at(i);
            const BundleStateLook look = bundleStateLook(b.color);
            const int border = i == m_hovered ? 2 : 1;
            // Insetting by half the pen keeps even the 2 px hover border inside the square, so
            // repainting squareRect() is enough to draw or remove it.
            const qreal half = border / 2.0;
            p.setPen(QPen(look.border, border));
            p.setBrush(look.background);
            p.drawRoundedRect(QRectF(r).adjusted(half, half, -half, -half), kRadius, kRadius);
            p.setPen(look.foreground);
            p.drawText(r.adjusted(kPaddingX, 2, -kPaddingX, -2), Qt::AlignCenter, b.bundle);
        }
    }
}

bool BundleProcessCard::event(QEvent *event)
{
    // The tooltip text is built only when asked for, so the squares store none.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = indexAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // The square's rectangle makes the tooltip go away once the mouse leaves that square,
            // though it stays on the same widget.
            QToolTip::showText(help->globalPos(), toolTipAt(index), this, squareRect(index));
        }
        return true;
    }
    return QWidget::event(event);
}

void BundleProcessCard::changeEvent(QEvent *event)
{
    // The constructor measures once the card is polished.
    if (event->type() == QEvent::FontChange && m_measured && font() != m_measuredFont)
        measure(nullptr);
    QWidget::changeEvent(event);
}

// Takes -1 for no square. Only the old and the new square are repainted, and moves within one
// square return at once.
void BundleProcessCard::setHovered(int index)
{
    if (index == m_hovered)
        return;
    // Read before m_hovered changes, or the old square would keep its thick border.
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

void BundleProcessCard::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(indexAt(event->pos()));
    QWidget::mouseMoveEvent(event);
}

void BundleProcessCard::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button, or pressing between squares, sets -1 and so cancels a click begun
    // before.
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->pos()) : -1;
    QWidget::mousePressEvent(event);
}

void BundleProcessCard::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = event->button() == Qt::LeftButton ? indexAt(event->pos()) : -1;
    const int pressed = m_pressed;
    // Cleared before the signal goes out, so events handled while a receiver is still running find
    // no press left over.
    m_pressed = -1;
    // A click is a press and a release on the same square.
    if (index >= 0 && index == pressed) {
        // The click may open a dialog whose run outlives this card.
        const QPointer<BundleProcessCard> alive(this);
        emit bundleClicked(m_squares.at(index).bundle);
        // If a receiver has deleted the card, even the base class call below would touch a
        // destroyed object.
        if (!alive)
            return;
    }
    QWidget::mouseReleaseEvent(event);
}

void BundleProcessCard::leaveEvent(QEvent *event)
{
    // No move event follows once the mouse is outside, so the last square would stay highlighted
    // without this.
    setHovered(-1);
    QWidget::leaveEvent(event);
}
