// Bundles generated and shown: each bundle dialog's generator filling its
// bundle table ("client"), beside a plain QTableWidget filled with the same
// rows' texts ("raw"; the rows are made before the clock starts). Prints each
// run's milliseconds of processor time from the generation to the first
// paint, the repaints a fill caused, and the process's peak memory.
//
//     bench_bundlegeneration newbatch|lay|oldbatch client|raw ROWS REPEATS
//
// ROWS is a multiple of 400: newer batch 10 colours x 8 sizes by sets,
// lay 5 sizes in sets x 20 colour bands, older batch 10 sizes x 10 colours
// x bundles per pair.

#include "base/settings.h"
#include "common/resourcesinit.h"
#include "cutting/batchcutdialog.h"
#include "cutting/bundletable.h"
#include "records/factorexpansion.h"
#include "cutting/jggcutpreviewdialog.h"
#include "cutting/layercutdialog.h"
#include "records/layergeneration.h"
#include "records/sizecolourgeneration.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QTableWidget>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// Installed on the table's viewport alone, so it need not ask which widget is painting. It returns
// false to let the paint go ahead.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// User and system time of all the process's threads; sleeping in the event loop adds nothing.
double cpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Finds the peak resident size in a line such as "VmHWM:   123456 kB": after the six-character
// label, the first word is the number. Gives -1 when the file or the line is absent.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Numbered from 1, so the names differ from one another: prefix1 to prefixN.
QStringList names(const QString &prefix, int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << prefix + QString::number(i);
    return out;
}

QStringList repeated(const QString &text, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << text;
    return out;
}

// The generators with their inputs for `rows` bundles.
struct NewBatchInput
{
    QStringList colours = names(QStringLiteral("色"), 10);
    QStringList sizes = names(QStringLiteral("码"), 8);
    // Ten colours by eight sizes, matching the two lists above, with 10 in each cell.
    QVector<QVector<qint64>> quantities = QVector<QVector<qint64>>(10, QVector<qint64>(8, 10));
    // One factor per size, rows / 80: for 800 rows it is 10, and 10 colours x 8 sizes x 10 makes
    // 800 again.
    QVector<qint64> factors;
    explicit NewBatchInput(int rows)
        : factors(8, rows / 80)
    {
    }
    FactorExpansion expand() const { return FactorExpansion::expand(colours, sizes, quantities, factors, true); }
};

// Makes the bundles for one kind; a kind that is neither of the first two is taken as the older
// batch, so main() checks the name beforehand. The divisions by 80 and 100 are exact because rows
// is a multiple of 400, their least common multiple.
QVector<GeneratedBundle> generated(const QString &kind, int rows)
{
    if (kind == QLatin1String("newbatch")) {
        const NewBatchInput in(rows);
        const FactorExpansion e = in.expand();
        return BundleGeneration::generate(
            in.colours, e.sizes, e.contents, QStringLiteral("8"), QString(), QString(), false)
            .bundles;
    }
    // For 800 rows there are 8 sets of each size: 5 sizes x 8 sets x 20 bands make 800 bundles.
    if (kind == QLatin1String("lay"))
        return LayerGeneration::generate(names(QStringLiteral("码"), 5), names(QStringLiteral("色"), 20),
            repeated(QString::number(rows / 100), 5), repeated(QStringLiteral("18"), 20), QStringLiteral("1"),
            QStringLiteral("8"))
            .bundles;
    const SizeColourGeneration::Ratios ratios { QStringLiteral("10"), repeated(QStringLiteral("2"), 10),
        repeated(QStringLiteral("1"), 10) };
    // Ten sizes by ten colours are 100 pairs, so rows / 100 is the number of bundles per pair. The
    // ratios are passed by address and live until the call returns.
    return SizeColourGeneration::generate(names(QStringLiteral("码"), 10), names(QStringLiteral("色"), 10), rows / 100,
        QStringLiteral("8"), true, &ratios)
        .bundles;
}

// The plain toolkit: six cells of text a row.
void fillRaw(QTableWidget *table, const QVector<GeneratedBundle> &bundles)
{
    // Drops the previous repeat's items, so each fill creates its cells from nothing.
    table->setRowCount(0);
    // The rows must exist before setItem(), which cannot place an item outside the table. The
    // table owns the items from then on.
    table->setRowCount(bundles.size());
    for (int r = 0; r < bundles.size(); ++r) {
        const GeneratedBundle &b = bundles.at(r);
        const QString cells[6] = { QString::number(r + 1), b.sequence, b.size, b.colour, b.batch, b.num };
        for (int c = 0; c < 6; ++c)
            table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString kind = args.value(1);
    const QString mode = args.value(2);
    const int rows = args.value(3).toInt();
    // Unreadable or negative row counts fail the test for 400 too, so the generators get a
    // positive multiple.
    if (args.size() != 5
        || (kind != QLatin1String("newbatch") && kind != QLatin1String("lay") && kind != QLatin1String("oldbatch"))
        || (mode != QLatin1String("client") && mode != QLatin1String("raw")) || rows < 400 || rows % 400) {
        std::fprintf(stderr, "usage: bench_bundlegeneration newbatch|lay|oldbatch client|raw ROWS REPEATS\n");
        return 2;
    }
    const int repeats = qMax(1, args.at(4).toInt());
    const bool client = mode == QLatin1String("client");

    // Both under the program's font and style sheet.
    tessInitResources();
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei")));
    QFile qss(QStringLiteral(":/styles/styles/default.qss"));
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));

    // The lay dialog's first-use guide would wait for the user.
    SetInidate(QStringLiteral("layerCutDialog/showGuide"), "false");

    // The window is what is shown and resized, the table is where paints and rows are counted; in
    // raw mode they are the same widget.
    QWidget *window = nullptr;
    QTableWidget *table = nullptr;
    std::function<void()> fill;
    // The raw side gets its bundles before the clock starts, while the client side generates them
    // inside each timed fill. The raw fill refers to this vector, so it has to outlive the loop.
    const QVector<GeneratedBundle> prepared = client ? QVector<GeneratedBundle>() : generated(kind, rows);
    if (!client) {
        table = new QTableWidget(0, 6);
        window = table;
        fill = [&] { fillRaw(table, prepared); };
    } else if (kind == QLatin1String("newbatch")) {
        auto *d = new jggCutPreviewDialog(QStringLiteral("m-1"), QStringLiteral("款"), QStringLiteral("NO-1"));
        window = d;
        table = d->ui->tableWidget;
        const NewBatchInput in(rows);
        // The input is captured by value because it is local to this branch and the function runs
        // later. Expanding the factors is inside the timed part.
        fill = [d, in] {
            const FactorExpansion e = in.expand();
            d->startPreview(in.colours, e.sizes, e.contents, QStringLiteral("8"), QString(), QString(), false);
        };
    } else if (kind == QLatin1String("lay")) {
        auto *d = new layerCutDialog(QStringLiteral("m-1"), QStringLiteral("款"), QStringLiteral("NO-1"));
        window = d;
        table = d->ui->tableWidget;
        // Generation and filling are timed together, as they are for the other dialogs.
        fill = [d, kind, rows] { d->bundles()->fill(generated(kind, rows)); };
    } else {
        auto *d = new batchCutDialog(QStringLiteral("m-1"), QStringLiteral("款"), QStringLiteral("NO-1"));
        window = d;
        table = d->ui->tableWidget;
        fill = [d, kind, rows] { d->bundles()->fill(generated(kind, rows)); };
    }
    // A maximised or full-screen state would override the size set next, and all variants should
    // show the same area.
    window->setWindowState(Qt::WindowNoState);
    window->resize(1280, 720);
    window->show();

    // Counting starts before the event loop runs, so that the wait below can end with the window's
    // first paint.
    PaintCounter counter;
    table->viewport()->installEventFilter(&counter);
    auto waitForPaint = [&](int before) {
        QElapsedTimer guard;
        guard.start();
        while (counter.paints == before && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    waitForPaint(0);
    // Settle the first-use guides and timers before measuring.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    QList<double> times;
    int paintsPerFill = 0;
    for (int r = 0; r < repeats; ++r) {
        // Taken before the fill, so that both the wait and the repaint count refer to this repeat.
        const int before = counter.paints;
        const double start = cpuMs();
        fill();
        waitForPaint(before);
        times << cpuMs() - start;
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Covers the fill and the 50 ms after it, which shows repaints that follow the first. The
        // time was taken earlier and leaves them out; the value printed is the last repeat's.
        paintsPerFill = counter.paints - before;
    }
    // A different number of rows would make the times incomparable, so it is reported here and
    // also makes the exit status 1.
    if (table->rowCount() != rows)
        std::fprintf(stderr, "bench_bundlegeneration: %d rows shown, %d asked\n", table->rowCount(), rows);

    std::printf("times");
    for (double t : times)
        std::printf(" %.3f", t);
    std::printf("\npaints %d\npeak_kib %lld\n", paintsPerFill, peakKiB());
    std::fflush(stdout);
    // Skips destructors and stdio flushing, hence the flush before it.
    std::_Exit(table->rowCount() == rows ? 0 : 1);
}
