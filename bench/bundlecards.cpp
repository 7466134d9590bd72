// The dashboard's bundle tab and its comparison grids, each filled from one
// reply and painted, beside the plain toolkit doing the same work. Prints
// each fill's milliseconds of processor time, up to the first paint of what
// was filled.
//
//     bench_bundlecards cards|rawcards PROCESSES BUNDLES REPEATS
//     bench_bundlecards grids|rawgrids COLOURS SIZES REPEATS

#include "common/resourcesinit.h"
#include "common/uiseam.h"
#include "net/service.h"
#include "progress/dashboard.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>

// Under callgrind with --collect-atstart=no only the measured fills count.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// The macro flips the collection state instead of setting it, so the timed loop has to use it in
// pairs: once before the fill and once after its paint. A lone use would invert what is counted
// from then on.
#define TESS_TOGGLE_COLLECT CALLGRIND_TOGGLE_COLLECT
#else
#define TESS_TOGGLE_COLLECT
#endif

// Passes reply bytes straight to the dashboard's two reply handlers, so a measured fill starts
// where a network answer would arrive and involves no request.
struct DashboardBench
{
    static void cards(Dashboard &d, const QByteArray &reply) { d.onBundlesProgressReply(reply, true, 0); }
    static void grids(Dashboard &d, const QByteArray &reply) { d.onComparisonReply(reply); }
};

namespace {

// Processor time of the whole process, all threads and system calls included; time spent asleep in
// the event loop does not count. 2 s and 500000 ns give 2000.5.
double cpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Counts paints of what scroll areas show: a viewport (the grids) or the
// widget inside one (the card list), which hides its viewport.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    // A scroll area's scroll bars are its children too, so having such a parent is not enough: the
    // area must also name this widget as its viewport. Null is accepted, since a top-level widget
    // has no parent to pass.
    static bool isViewport(QWidget *w)
    {
        auto *area = w ? qobject_cast<QAbstractScrollArea *>(w->parentWidget()) : nullptr;
        return area && area->viewport() == w;
    }
    // Installed on the application, so it sees the events of all widgets. It returns false to let
    // them through; true would swallow the paint it counts.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            // The count rises just before the widget paints, but waitForPaint looks at it after
            // processEvents has returned, when that paint is done.
            if (isViewport(w) || isViewport(w->parentWidget()))
                ++paints;
        }
        return false;
    }
};

QByteArray cardsReply(int processes, int bundles)
{
    QJsonArray list;
    for (int p = 0; p < processes; ++p) {
        QJsonArray states;
        qint64 done = 0;
        for (int b = 0; b < bundles; ++b) {
            // Shifting by the process number gives neighbouring cards different patterns: bundle
            // index 3 has code 3 on the first card and code 4 on the second.
            const int code = (b + p) % 5;
            // Against the target of 20, code 0 is not begun, 1 is exactly met, 2 falls short, and
            // 3 and 4 are exceeded. Five bundles in a row add up to 0 + 20 + 12 + 25 + 25 = 82 of
            // 100, so the bar is about 82% full.
            const int finished = code == 0 ? 0 : code == 1 ? 20 : code == 2 ? 12 : 25;
            done += finished;
            states.append(QJsonObject { { "bundle", QString::number(b + 1) }, { "color", code },
                { "finishedNum", finished }, { "targetNum", 20 } });
        }
        list.append(QJsonObject { { "zgyname", QStringLiteral("工序%1").arg(p + 1) }, { "bundletype", "分扎登记" },
            { "totalFinished", done }, { "totalTarget", qint64(bundles) * 20 }, { "bundleStates", states } });
    }
    QJsonArray cutting;
    for (int b = 0; b < bundles; ++b)
        cutting.append(QJsonObject { { "bundle", QString::number(b + 1) } });
    // RawCards reads just bundleProgressList from this; the bundle count and cuttingList are kept
    // in step with the squares on each card.
    const QJsonObject reply { { "status", 1 }, { "message", "" },
        { "data",
            QJsonObject { { "bundleProgressList", list }, { "cuttingList", cutting },
                { "allColours", QJsonArray { "红", "白" } }, { "allSizes", QJsonArray { "S", "M" } },
                { "totalBundles", bundles }, { "hasMore", false } } } };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// The plain toolkit: the same cards painted by one widget, squares and all.
class RawCards : public QWidget
{
public:
    // One card laid out in the widget's own coordinates. fill() sets top and height, and
    // paintEvent() relies on them both to place the card and to skip it.
    struct Card
    {
        QString title;
        QString total;
        double ratio = 0;
        QVector<QPair<QString, int>> squares;
        int top = 0;
        int height = 0;
    };
    QVector<Card> cards;

    // Parses the reply, computes the layout and asks for a repaint; the drawing happens later in
    // paintEvent(), so the caller has to run the event loop to include it.
    void fill(const QByteArray &reply)
    {
        cards.clear();
        const QJsonArray list = QJsonDocument::fromJson(reply)
                                    .object()
                                    .value(QStringLiteral("data"))
                                    .toObject()
                                    .value(QStringLiteral("bundleProgressList"))
                                    .toArray();
        int y = 0;
        for (int i = 0; i < list.size(); ++i) {
            const QJsonObject o = list.at(i).toObject();
            Card c;
            c.title = QStringLiteral("%1. %2").arg(i + 1).arg(o.value(QStringLiteral("zgyname")).toString());
            // Read as 64 bits through QVariant, because QJsonValue::toInt() falls back to 0 for a
            // number outside the int range.
            const qint64 f = o.value(QStringLiteral("totalFinished")).toVariant().toLongLong();
            const qint64 t = o.value(QStringLiteral("totalTarget")).toVariant().toLongLong();
            c.total = QStringLiteral("总进度：%1 / %2").arg(f).arg(t);
            // Capped at 1 so that an overfilled process does not draw past its bar, and 0 for a
            // zero target, which avoids the division.
            c.ratio = t > 0 ? qMin(1.0, double(f) / t) : 0;
            for (const QJsonValue &v : o.value(QStringLiteral("bundleStates")).toArray()) {
                const QJsonObject b = v.toObject();
                c.squares.append(
                    { b.value(QStringLiteral("bundle")).toString(), b.value(QStringLiteral("color")).toInt() });
            }
            // Rounds up to whole rows of 16: 16 squares take one row, 17 take two, and none take
            // no row.
            const int rows = (c.squares.size() + 15) / 16;
            c.top = y;
            // Title 24, bar 16, gap 8, 38 for a row of squares and 24 below: 20 squares make two
            // rows and a height of 148. paintEvent() repeats these distances as fixed offsets, so
            // the two must change together.
            c.height = 24 + 16 + 8 + rows * 38 + 24;
            y += c.height + 10;
            cards.append(c);
        }
        // The scroll area resizes this widget to its viewport, so the minimum height is what makes
        // it taller than the window and scrollable.
        setMinimumHeight(y);
        // Filling again with the same reply leaves the height unchanged and causes no resize, so
        // this call is what brings the paint the timing waits for.
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Indexed by the colour code, in step with bg below; codes 3 and 4 share the same red.
        static const QColor fg[]
            = { QColor("#666666"), QColor("#07C160"), QColor("#FA9D3B"), QColor("#FA5151"), QColor("#FA5151") };
        static const QColor bg[]
            = { QColor("#f0f0f0"), QColor("#DCF5DC"), QColor("#FFE9C9"), QColor("#FFD6D6"), QColor("#FFD6D6") };
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont bold = font();
        bold.setBold(true);
        for (const Card &c : qAsConst(cards)) {
            // Cards outside the exposed area are skipped, so the cost of a paint follows what is
            // visible and not the number of processes.
            if (c.top > event->rect().bottom() || c.top + c.height < event->rect().top())
                continue;
            p.setPen(QColor("#e0e0e0"));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRect(0, c.top, width() - 1, c.height), 8, 8);
            p.setPen(Qt::black);
            p.setFont(bold);
            p.drawText(QRect(14, c.top + 4, width() / 2, 20), Qt::AlignLeft | Qt::AlignVCenter, c.title);
            p.drawText(QRect(width() / 2, c.top + 4, width() / 2 - 14, 20), Qt::AlignRight | Qt::AlignVCenter, c.total);
            const QRect bar(14, c.top + 28, width() - 28, 16);
            p.setBrush(QColor("#f5f5f5"));
            p.drawRoundedRect(bar, 6, 6);
            p.setBrush(QColor("#FA9D3B"));
            p.drawRoundedRect(QRect(bar.left(), bar.top(), int(bar.width() * c.ratio), bar.height()), 6, 6);
            for (int i = 0; i < c.squares.size(); ++i) {
                // Sixteen columns 50 apart and rows 38 apart: square 17 is column 1 of row 1, at x
                // 64 and 90 below the card's top.
                const QRect r(14 + (i % 16) * 50, c.top + 52 + (i / 16) * 38, 44, 32);
                if (!r.intersects(event->rect()))
                    continue;
                // The code comes from the reply, so it is clamped to 0..4 before it indexes the
                // colour arrays.
                const int code = qBound(0, c.squares.at(i).second, 4);
                p.setPen(fg[code]);
                p.setBrush(bg[code]);
                p.drawRoundedRect(r, 4, 4);
                p.drawText(r, Qt::AlignCenter, c.squares.at(i).first);
            }
        }
    }
};

QByteArray gridsReply(int colours, int sizes)
{
    // Builds a heading row, the colour rows and a totals row, with a name column before and a
    // totals column after the sizes: 2 colours by 2 sizes give 4 rows of 4 cells. The totals also
    // come from cell(), called with c == colours or s == sizes, so they are not sums.
    auto grid = [&](const std::function<QJsonValue(int, int)> &cell) {
        QJsonArray rows;
        QJsonArray heading { "颜色/尺码" };
        for (int s = 0; s < sizes; ++s)
            heading.append(QStringLiteral("码%1").arg(s));
        heading.append("合计");
        rows.append(heading);
        for (int c = 0; c <= colours; ++c) {
            QJsonArray row { c == colours ? QStringLiteral("合计") : QStringLiteral("色%1").arg(c) };
            for (int s = 0; s <= sizes; ++s)
                row.append(cell(c, s));
            rows.append(row);
        }
        return rows;
    };
    // Texts from "8/10" to "12/10", so that cells below, at and above the target all occur; c + s
    // = 2 gives "10/10".
    const QJsonArray done
        = grid([](int c, int s) { return QJsonValue(QStringLiteral("%1/%2").arg(8 + (c + s) % 5).arg(10)); });
    // Values 9 to 11 against an order of 10 everywhere: colour 1 with size 2 gives 11, which is
    // over.
    const QJsonArray cut = grid([](int c, int s) { return QJsonValue(9 + (c * s) % 3); });
    const QJsonArray ordered = grid([](int, int) { return QJsonValue(10); });
    const QJsonObject order { { "style", "衬衫" }, { "batch", "1" }, { "cutwork", "王师傅" },
        { "cutdate", "2026-03-05" }, { "id", "NO-1" }, { "allcuttingnum", "500" }, { "content", "S:1 M:2" },
        { "actualnum", 6000 }, { "tabledatacut", cut }, { "ordertabledata", ordered } };
    const QJsonObject reply { { "status", 1 }, { "message", "" }, { "data", done }, { "zgyname", "包装" },
        { "order", order } };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// The plain toolkit: three QTableWidgets of the same cells, coloured by the
// same comparisons.
class RawGrids : public QWidget
{
public:
    QVBoxLayout *layout = new QVBoxLayout(this);
    // Null until the first fill; after that it is the current contents, owned by this widget.
    QScrollArea *scroll = nullptr;

    void fill(const QByteArray &reply)
    {
        // Takes the previous fill's tables with it and leaves the layout by itself; on the first
        // fill the pointer is null and nothing happens. From the second fill on, this teardown is
        // part of the measured time.
        delete scroll;
        const QJsonObject o = QJsonDocument::fromJson(reply).object();
        const QJsonObject order = o.value(QStringLiteral("order")).toObject();
        scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        auto *inner = new QWidget(scroll);
        auto *v = new QVBoxLayout(inner);
        const QJsonArray grids[]
            = { o.value(QStringLiteral("data")).toArray(), order.value(QStringLiteral("tabledatacut")).toArray(),
                  order.value(QStringLiteral("ordertabledata")).toArray() };
        for (int g = 0; g < 3; ++g) {
            const QJsonArray grid = grids[g];
            const QJsonArray heading = grid.at(0).toArray();
            // The grid's first row becomes the header, so the table has one row fewer and grid row
            // r is stored at table row r - 1.
            auto *table = new QTableWidget(grid.size() - 1, heading.size(), inner);
            QStringList titles;
            for (const QJsonValue &h : heading)
                titles << h.toString();
            table->setHorizontalHeaderLabels(titles);
            table->verticalHeader()->setVisible(false);
            table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
            for (int r = 1; r < grid.size(); ++r) {
                const QJsonArray row = grid.at(r).toArray();
                // The cut grid is compared with the ordered one and the other way round. Grid 0
                // carries both numbers in its own text and does not use this row.
                const QJsonArray other = grids[g == 1 ? 2 : 1].at(r).toArray();
                for (int c = 0; c < row.size(); ++c) {
                    const QJsonValue v = row.at(c);
                    auto *item = new QTableWidgetItem(v.isString() ? v.toString() : QString::number(v.toDouble()));
                    // Column 0 holds the colour's name and gets no comparison colours.
                    if (c > 0) {
                        int a = 0, b = 0;
                        if (g == 0) {
                            // "11/10" gives a = 11 and b = 10, which is coloured red; a missing
                            // part counts as 0.
                            const QStringList parts = v.toString().split(QLatin1Char('/'));
                            a = parts.value(0).toInt();
                            b = parts.value(1).toInt();
                        } else {
                            a = v.toInt();
                            b = other.at(c).toInt();
                        }
                        item->setBackground(a == b ? QColor("#DCF5DC") : a < b ? QColor("#FFE9C9") : QColor("#FFD6D6"));
                        item->setForeground(a == b ? QColor("#07C160") : a < b ? QColor("#FA9D3B") : QColor("#FA5151"));
                    }
                    table->setItem(r - 1, c, item);
                }
            }
            // Tall enough for all rows, so the outer area scrolls and not the table. The 32 must
            // match the default section size set next.
            table->setFixedHeight(table->horizontalHeader()->sizeHint().height() + (grid.size() - 1) * 32 + 4);
            table->verticalHeader()->setDefaultSectionSize(32);
            v->addWidget(table);
        }
        scroll->setWidget(inner);
        layout->addWidget(scroll);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const QStringList modes { "cards", "rawcards", "grids", "rawgrids" };
    // The program name and four arguments make five.
    if (args.size() != 5 || !modes.contains(mode)) {
        std::fprintf(stderr, "usage: bench_bundlecards cards|rawcards|grids|rawgrids N M REPEATS\n");
        return 2;
    }
    const int n = args.at(2).toInt();
    const int m = args.at(3).toInt();
    const int repeats = qMax(1, args.at(4).toInt());

    // Both under the program's font and style sheet.
    tessInitResources();
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei")));
    QFile qss(QStringLiteral(":/styles/styles/default.qss"));
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));
    // Nothing answers: the dashboard's own first requests fail at once and
    // say so through the seam, which shows nothing in test mode.
    UiSeam::setTestMode(true);
    serviceBaseUrl = QStringLiteral("http://127.0.0.1:9");

    PaintCounter counter;
    app.installEventFilter(&counter);
    // Runs the event loop for a fixed time. Deferred deletions are then sent by hand, because
    // processEvents() called outside a running exec() leaves them queued and discarded widgets
    // would pile up between repeats.
    auto settle = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The caller reads the count before its fill, so a paint that happens during the fill also
    // ends the wait. The 30 seconds keep a fill that paints nothing from hanging the run.
    auto waitForPaint = [&](int before) {
        QElapsedTimer guard;
        guard.start();
        while (counter.paints == before && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };

    // "rawcards" ends in "cards" as well, so the kind of content and the side measured are two
    // independent tests on one name.
    const bool cards = mode.endsWith(QLatin1String("cards"));
    const bool raw = mode.startsWith(QLatin1String("raw"));
    const QByteArray reply = cards ? cardsReply(n, m) : gridsReply(n, m);
    const QByteArray warmUp = cards ? cardsReply(2, 20) : gridsReply(2, 2);

    // The chosen mode sets up one of the three windows, all 1334 by 756 for an equal visible area;
    // the others stay null. The raw card widget belongs to its scroll area.
    std::unique_ptr<Dashboard> dashboard;
    std::unique_ptr<QScrollArea> rawScroll;
    RawCards *rawCards = nullptr;
    std::unique_ptr<RawGrids> rawGrids;
    std::function<void(const QByteArray &)> fill;
    if (!raw) {
        dashboard = std::make_unique<Dashboard>(
            QStringLiteral("oid-bench"), QStringLiteral("衬衫"), QStringLiteral("NO-1"), QString(), QString());
        dashboard->resize(1334, 756);
        dashboard->show();
        // The tab is brought up before the clock starts, so switching to it is not part of a fill
        // and the filled contents are visible to be painted.
        dashboard->onTabChanged(cards ? Dashboard::BundleProgressTab : Dashboard::ComparisonTab);
        settle(300);
        Dashboard *d = dashboard.get();
        fill = cards
            ? std::function<void(const QByteArray &)>([d](const QByteArray &r) { DashboardBench::cards(*d, r); })
            : std::function<void(const QByteArray &)>([d](const QByteArray &r) { DashboardBench::grids(*d, r); });
    } else if (cards) {
        rawScroll = std::make_unique<QScrollArea>();
        rawScroll->setWidgetResizable(true);
        rawCards = new RawCards;
        rawScroll->setWidget(rawCards);
        rawScroll->resize(1334, 756);
        rawScroll->show();
        fill = [rawCards](const QByteArray &r) { rawCards->fill(r); };
    } else {
        rawGrids = std::make_unique<RawGrids>();
        rawGrids->resize(1334, 756);
        rawGrids->show();
        RawGrids *g = rawGrids.get();
        fill = [g](const QByteArray &r) { g->fill(r); };
    }
    settle(100);
    // One small fill first, so fonts and styles are loaded before any
    // measured fill.
    fill(warmUp);
    // Lets the warm-up's paints and deletions finish, or they could be taken for the first
    // measured fill's.
    settle(100);

    QList<double> times;
    for (int r = 0; r < repeats; ++r) {
        const int before = counter.paints;
        const double start = cpuMs();
        TESS_TOGGLE_COLLECT;
        fill(reply);
        waitForPaint(before);
        TESS_TOGGLE_COLLECT;
        // Read before settle(), so later repaints and the deletion of replaced widgets stay out of
        // the figure.
        times << cpuMs() - start;
        settle(50);
    }
    std::printf("times");
    for (double t : times)
        std::printf(" %.3f", t);
    std::printf("\n");
    std::fflush(stdout);
    // Ends without running destructors or flushing stdio, which is why the output is flushed
    // first.
    std::_Exit(0);
}
