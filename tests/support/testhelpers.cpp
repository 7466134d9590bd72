/*
 * Finds widgets, reads which requests the client has under way, runs the event loop for a bounded
 * time and measures whether text fits where it is painted. letTimersFire() ends with
 * drainEvents(), so what a timer's handler queued has run too. The measuring functions ask the
 * widget's current style and font for the room and describe what does not fit; cutCells() and
 * cutHeaders() both rely on cutHeader(). Their figures therefore match what a user sees only while
 * a ProgramLook is alive and after the widget has been laid out.
 */
#include "testhelpers.h"

#include "common/uiseam.h"
#include "net/httpclient.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QtMath>

namespace TestHelpers {

QPushButton *buttonByText(QWidget *w, const QString &text)
{
    // A null widget counts as one without buttons, so a test can pass on the result of a window
    // lookup that found nothing.
    if (!w)
        return nullptr;
    // The search goes through all levels of children, hidden buttons included. The text must match
    // exactly, a shortcut's mark too: "Save" does not find "&Save".
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

bool nothingInFlight()
{
    const QStringList urls = AeaQt::HttpClient::instance()->urlsInFlight();
    // The URLs go to the log so that a failed check names the requests it met.
    if (!urls.isEmpty())
        qWarning() << "still in flight:" << urls;
    return urls.isEmpty();
}

bool nothingInFlightTo(const QString &path)
{
    const QStringList urls = AeaQt::HttpClient::instance()->urlsInFlight();
    for (const QString &url : urls) {
        if (QUrl(url).path() == path)
            return false;
    }
    return true;
}

int requestsInFlight()
{
    return AeaQt::HttpClient::instance()->requestsInFlight();
}

void drainEvents()
{
    // One round is not enough, since handling an event may queue the next: a queued signal starts
    // a zero timer, whose handler asks for a repaint.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        // Without a flag to wait for more events this returns once nothing is pending, so it
        // cannot block.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void letTimersFire(int ms)
{
    QEventLoop loop;
    QTimer sentinel;
    sentinel.setSingleShot(true);
    // A coarse sentinel could itself fire early and overtake a timer it has to outlast.
    sentinel.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sentinel, &QTimer::timeout, &loop, &QEventLoop::quit);
    // For 100 ms this is 100 + 5 + 1 = 106 ms; the last millisecond makes up for the division
    // rounding down, as with 10 ms, where the share is 0.
    sentinel.start(ms + ms / 20 + 1);
    loop.exec();
    drainEvents();
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table ? table->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

QStringList boxTexts()
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxes())
        out << b.title + QLatin1Char('/') + b.text;
    return out;
}

QString cutHeader(const QHeaderView *header, int section)
{
    // As the header paints a section: the style's label rect inside the
    // section, less a margin each side and, on the sorted section, the
    // arrow beside the text; a text wider than that is cut.
    const QString title = header->model()->headerData(section, header->orientation()).toString();
    // The style works out the label's place from this option, so nothing has to be painted or
    // visible.
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = header->orientation();
    // The section is placed at the origin: its width matters here, not its place in the header or
    // how far the view is scrolled.
    option.rect = QRect(0, 0, header->sectionSize(section), header->height());
    option.section = section;
    option.text = title;
    QFont bold = header->font();
    bold.setBold(true); // as the header measures itself; the program's sections draw bold
    option.fontMetrics = QFontMetrics(bold);
    const bool sorted = header->isSortIndicatorShown() && header->sortIndicatorSection() == section;
    // The direction is not read from the header; what counts is that there is an arrow to make
    // room for.
    if (sorted)
        option.sortIndicator = QStyleOptionHeader::SortDown;
    const QStyle *style = header->style();
    int room = style->subElementRect(QStyle::SE_HeaderLabel, &option, header).width()
        - 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // An arrow centred vertically stands beside the text and takes its width. One aligned to the
    // top or bottom does not narrow the text.
    if (sorted && (Qt::Alignment(style->styleHint(QStyle::SH_Header_ArrowAlignment, nullptr, header)) & Qt::AlignVCenter))
        room -= style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    const int needs = option.fontMetrics.horizontalAdvance(title);
    // With a label rect of 70 px and a margin of 4 px the room is 62 px: a title of 64 px is cut,
    // one of 62 px is whole.
    if (needs > room)
        return QStringLiteral("%1 header: %1 (needs %2 of %3 px)").arg(title).arg(needs).arg(room);
    return QString();
}

QStringList cutHeaders(const QTableView *table)
{
    QStringList cut;
    const QHeaderView *header = table->horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
        // A hidden section has no width, so its title would always be reported.
        if (header->isSectionHidden(c))
            continue;
        const QString why = cutHeader(header, c);
        if (!why.isEmpty())
            cut << why;
    }
    return cut;
}

QStringList cutCells(const QTableView *table, const QList<int> &columns)
{
    QStringList cut;
    const QAbstractItemModel *model = table->model();
    // The grid line is drawn inside the column's width: a 100 px column leaves its cells 99 px
    // while the grid shows.
    const int grid = table->showGrid() ? 1 : 0;
    for (int column : columns) {
        if (table->isColumnHidden(column))
            continue;
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        const int width = table->columnWidth(column);
        const QString header = cutHeader(table->horizontalHeader(), column);
        // The header is looked at once per column and before its rows, so it is checked in an
        // empty table too.
        if (!header.isEmpty())
            cut << header;
        for (int r = 0; r < model->rowCount(table->rootIndex()); ++r) {
            // A cell spanning columns is wider than this column, whose width says nothing about
            // it.
            if (table->isRowHidden(r) || table->columnSpan(r, column) > 1)
                continue;
            const QModelIndex cell = model->index(r, column, table->rootIndex());
            // The hint comes from the item's delegate, so it covers padding and an icon as well as
            // the text.
            const int cellNeeds = table->sizeHintForIndex(cell).width();
            if (cellNeeds > width - grid)
                cut << QStringLiteral("%1 row %2: %3 (needs %4 of %5 px)")
                           .arg(title)
                           .arg(r)
                           .arg(cell.data().toString())
                           .arg(cellNeeds)
                           .arg(width - grid);
        }
    }
    return cut;
}

QString cutText(const QWidget *w)
{
    QString text;
    int room = 0;
    int extra = 0;
    const QFontMetrics metrics = w->fontMetrics();
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        text = label->text();
        // AutoText is rich only when the text looks like markup. Such text is laid out in a
        // document, as its tags take no width on screen.
        if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            QTextDocument document;
            document.setDefaultFont(label->font());
            // A document's default margin would be counted as part of the text.
            document.setDocumentMargin(0);
            document.setHtml(text);
            // The ideal width is fractional; rounding down could pass a text that is cut by part
            // of a pixel.
            const int needs = qCeil(document.idealWidth());
            room = label->contentsRect().width() - 2 * label->margin() - label->indent();
            if (needs > room)
                return QStringLiteral("%1 \"%2\" needs %3 of %4 px")
                    .arg(w->objectName(), document.toPlainText())
                    .arg(needs)
                    .arg(room);
            return QString();
        }
        room = label->contentsRect().width() - 2 * label->margin() - qMax(0, label->indent());
    } else if (auto *button = qobject_cast<const QPushButton *>(w)) {
        text = button->text();
        text.remove(QLatin1Char('&')); // a shortcut's mark is not drawn
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        // The style takes border and padding off the button's rect, those of a style sheet
        // included.
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        // The icon stands left of the text, with 4 px between them.
        if (!button->icon().isNull())
            room -= button->iconSize().width() + 4;
    } else if (auto *edit = qobject_cast<const QLineEdit *>(w)) {
        // A field's figure (a date field's date) scrolls rather than shows
        // "…", its start or end hidden: the same fault.
        // Qt's line edit scrolls once its text, a pixel and the cursor do
        // not fit.
        text = edit->displayText();
        extra = 2;
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        // A field without a frame gets a line width of 0, so no border is taken off its room.
        option.lineWidth
            = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QMargins margins = edit->textMargins();
        // 2 px each side: the line edit's own margin around its text.
        room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() - margins.left()
            - margins.right() - 4;
    } else {
        // Other kinds of widget are not measured: the empty answer then means "not looked at", not
        // "it fits".
        return QString();
    }
    const int needs = metrics.horizontalAdvance(text) + extra;
    if (needs > room)
        return QStringLiteral("%1 \"%2\" needs %3 of %4 px").arg(w->objectName(), text).arg(needs).arg(room);
    return QString();
}

// The font in use is saved before the body replaces it; the destructor has nothing else to restore
// it from.
ProgramLook::ProgramLook()
    : m_font(QApplication::font())
{
    QFile sheet(QStringLiteral(":/styles/styles/default.qss"));
    m_loaded = sheet.open(QIODevice::ReadOnly);
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei")));
    // When the sheet cannot be opened the application gets an empty one and loaded() answers
    // false, so a test that measures should check loaded() first.
    qApp->setStyleSheet(m_loaded ? QString::fromUtf8(sheet.readAll()) : QString());
}

// The sheet goes back to empty, not to an earlier one. Two ProgramLook objects should not overlap:
// the end of the inner one would take the sheet from the outer.
ProgramLook::~ProgramLook()
{
    qApp->setStyleSheet(QString());
    QApplication::setFont(m_font);
}

} // namespace TestHelpers
