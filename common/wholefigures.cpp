#include "wholefigures.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QStyleOptionSpinBox>
#include <QTableView>
#include <QScopedValueRollback>
#include <QSet>
#include <QTimer>
#include <QVector>

namespace {

const char *const kKeeperName = "tessWholeColumns";
const int kMeasuredCells = 32;

// What a header's label needs in its section. The header cuts its text to
// what is left of the label's room after a margin each side and, on the
// sorted section, the arrow beside it; the style's own size for a section
// may give less than that (and keeps room for an arrow on every section
// once sorting is on: only the sorted one draws it, and on a table of
// nineteen columns that room is what the text columns lack).
int headerWidth(const QHeaderView *header, int section)
{
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = Qt::Horizontal;
    option.section = section;
    QFont font = header->font();
    font.setBold(true); // as the header measures itself; a style sheet may draw it bold too
    option.fontMetrics = QFontMetrics(font);
    option.text = header->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    const bool sorted = header->isSortIndicatorShown() && header->sortIndicatorSection() == section;
    if (sorted)
        option.sortIndicator = QStyleOptionHeader::SortDown;
    const QStyle *style = header->style();
    const int sized = style->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
    if (option.text.isEmpty())
        return sized;
    // The label's room in a section of any width: padding, border and arrow
    // are what a wide section loses too.
    const int probe = 1000;
    option.rect = QRect(0, 0, probe, qMax(header->height(), header->sizeHint().height()));
    const int label = style->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
    int margins = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const auto arrowAlignment = Qt::Alignment(style->styleHint(QStyle::SH_Header_ArrowAlignment, nullptr, header));
    if (sorted && (arrowAlignment & Qt::AlignVCenter))
        margins += style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    const int painted = option.fontMetrics.horizontalAdvance(option.text) + margins + probe - label;
    return qMax(sized, painted);
}

// The advance of a text as the sum of its characters' advances, each
// measured once.
class Advances
{
public:
    explicit Advances(const QFont &font)
        : m_metrics(font)
    {
        for (int c = 0; c < 128; ++c)
            m_ascii[c] = m_metrics.horizontalAdvance(QChar(c));
    }
    qreal of(const QString &text)
    {
        qreal sum = 0;
        for (const QChar c : text) {
            if (c.unicode() < 128) {
                sum += m_ascii[c.unicode()];
                continue;
            }
            auto found = m_other.constFind(c.unicode());
            if (found == m_other.constEnd())
                found = m_other.insert(c.unicode(), m_metrics.horizontalAdvance(c));
            sum += found.value();
        }
        return sum;
    }

private:
    QFontMetricsF m_metrics;
    qreal m_ascii[128];
    QHash<ushort, qreal> m_other;
};

// Keeps one table's columns: the figure columns at their widest cell, the
// text columns sharing the rest of the width, none narrower than its header.
class ColumnKeeper : public QObject
{
public:
    explicit ColumnKeeper(QTableView *table)
        : QObject(table)
        , m_table(table)
    {
        setObjectName(QLatin1String(kKeeperName));
        table->viewport()->installEventFilter(this);
        QHeaderView *header = table->horizontalHeader();
        // The sorted column's header draws its arrow: it needs that room.
        connect(header, &QHeaderView::sortIndicatorChanged, this, [this] { fitAll(); });
        // A column shown or hidden, or one the header sized to its contents:
        // laid out once the header is done with it.
        connect(header, &QHeaderView::sectionResized, this, [this] {
            if (!m_busy)
                queueLayout();
        });
    }

    QList<int> figures;

    void fitAll()
    {
        const QScopedValueRollback<bool> busy(m_busy, true);
        fitFigures();
        layoutTexts();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_table->viewport() && event->type() == QEvent::Resize && !m_busy) {
            const QScopedValueRollback<bool> busy(m_busy, true);
            layoutTexts();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void queueLayout()
    {
        if (m_queued)
            return;
        m_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            const QScopedValueRollback<bool> busy(m_busy, true);
            layoutTexts();
        });
    }

    void fitFigures()
    {
        const QAbstractItemModel *model = m_table->model();
        QHeaderView *header = m_table->horizontalHeader();
        const QModelIndex root = m_table->rootIndex();
        const int rows = model->rowCount(root);
        Advances advances(m_table->font());
        for (int column : qAsConst(figures)) {
            if (column < 0 || column >= model->columnCount(root))
                continue;
            // Texts measured by the font alone, a character at a time from a
            // table of advances, are cheap for 50,000 rows; the view lays a
            // cell out its own way (margins, grid line, a cell's own font or
            // check box, kerning, hinting), which may rank two texts within a
            // pixel or two of each other the other way round. So the cells
            // within two pixels of the widest are measured as the view does
            // (a few dozen at most: numbers of one length are all alike), and
            // a pixel is kept for the rest.
            QVector<qreal> advance(rows, -1);
            qreal widest = -1;
            for (int r = 0; r < rows; ++r) {
                if (m_table->columnSpan(r, column) > 1)
                    continue;
                advance[r] = advances.of(model->index(r, column, root).data(Qt::DisplayRole).toString());
                widest = qMax(widest, advance.at(r));
            }
            int width = headerWidth(header, column);
            int measured = 0;
            for (int r = 0; r < rows && measured < kMeasuredCells; ++r) {
                if (advance.at(r) < 0 || advance.at(r) < widest - 2)
                    continue;
                ++measured;
                const QModelIndex cell = model->index(r, column, root);
                width = qMax(width, m_table->sizeHintForIndex(cell).width() + (m_table->showGrid() ? 1 : 0) + 1);
            }
            header->setSectionResizeMode(column, QHeaderView::Fixed);
            // A hidden column keeps the width for when it is shown again.
            header->resizeSection(column, width);
        }
    }

    // The text columns (those that stretched) share the width the other
    // columns leave as Qt's stretching would, equally, except that none is
    // narrower than its header; where the width is short they keep their
    // headers' widths and the table scrolls.
    void layoutTexts()
    {
        QHeaderView *header = m_table->horizontalHeader();
        const int count = header->count();
        QVector<int> texts;
        QVector<int> needs;
        int room = m_table->viewport()->width();
        for (int c = 0; c < count; ++c) {
            if (header->isSectionHidden(c))
                continue;
            if (!figures.contains(c) && header->sectionResizeMode(c) == QHeaderView::Stretch) {
                header->setSectionResizeMode(c, QHeaderView::Fixed);
                m_texts.insert(c);
            }
            if (m_texts.contains(c) && !figures.contains(c)) {
                texts << c;
                needs << headerWidth(header, c);
            } else {
                room -= header->sectionSize(c);
            }
        }
        if (texts.isEmpty())
            return;
        // The share w of every column whose header needs no more than w;
        // the others take their header's width.
        QVector<bool> atNeed(texts.size(), false);
        int share = 0;
        int extra = 0;
        for (bool changed = true; changed;) {
            changed = false;
            int left = room;
            int sharing = 0;
            for (int i = 0; i < texts.size(); ++i) {
                if (atNeed.at(i))
                    left -= needs.at(i);
                else
                    ++sharing;
            }
            if (sharing == 0)
                break;
            share = qMax(0, left) / sharing;
            extra = qMax(0, left) % sharing;
            for (int i = 0; i < texts.size(); ++i) {
                if (!atNeed.at(i) && needs.at(i) > share) {
                    atNeed[i] = true;
                    changed = true;
                }
            }
        }
        for (int i = 0; i < texts.size(); ++i) {
            int width = needs.at(i);
            if (!atNeed.at(i)) {
                width = share + (extra > 0 ? 1 : 0);
                extra = qMax(0, extra - 1);
            }
            if (header->sectionSize(texts.at(i)) != width)
                header->resizeSection(texts.at(i), width);
        }
    }

    QTableView *m_table;
    QSet<int> m_texts;
    bool m_busy = false;
    bool m_queued = false;
};

} // namespace

void keepColumnsWhole(QTableView *table, const QList<int> &columns)
{
    if (!table || !table->model())
        return;
    // The program's style sheet may set the table's font.
    table->ensurePolished();
    table->horizontalHeader()->setStretchLastSection(false);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *keeper = static_cast<ColumnKeeper *>(
        table->findChild<QObject *>(QLatin1String(kKeeperName), Qt::FindDirectChildrenOnly));
    if (!keeper)
        keeper = new ColumnKeeper(table);
    keeper->figures = columns;
    keeper->fitAll();
}

void keepDateWhole(QDateTimeEdit *edit)
{
    if (!edit)
        return;
    edit->ensurePolished();
    auto *field = edit->findChild<QLineEdit *>();
    const QFontMetrics metrics(field ? field->font() : edit->font());
    // The widest date the format gives: every digit the widest digit.
    QChar widestDigit = QLatin1Char('0');
    for (char c = '0'; c <= '9'; ++c) {
        if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QLatin1Char(c);
    }
    QString text = QDateTime(QDate(2000, 10, 20), QTime(10, 20, 30)).toString(edit->displayFormat());
    for (QChar &c : text) {
        if (c.isDigit())
            c = widestDigit;
    }
    // The line edit shows its text whole when the text, a pixel and its
    // cursor fit inside its 2 px margins.
    const QMargins margins = field ? field->textMargins() : QMargins();
    const int needs = metrics.horizontalAdvance(text) + 2 + 4 + margins.left() + margins.right();
    // What the style leaves of a field of any width for its text: with a
    // pop-up the field is laid out as an editable combo box.
    const int probe = 400;
    int room = probe;
    if (edit->calendarPopup()) {
        QStyleOptionComboBox option;
        option.initFrom(edit);
        option.editable = true;
        option.subControls = QStyle::SC_ComboBoxEditField;
        option.rect = QRect(0, 0, probe, edit->sizeHint().height());
        room = edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, edit).width();
    } else {
        QStyleOptionSpinBox option;
        option.initFrom(edit);
        option.frame = edit->hasFrame();
        option.buttonSymbols = edit->buttonSymbols();
        option.subControls
            = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        option.rect = QRect(0, 0, probe, edit->sizeHint().height());
        room = edit->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, edit).width();
    }
    edit->setMinimumWidth(qMax(edit->minimumWidth(), needs + probe - room));
}
