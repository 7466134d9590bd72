// One order list reply parsed, filled and painted, by the order list page
// ("client") or by the plain toolkit ("raw": QJsonDocument and a
// QTableWidget of the same cells). Prints each fill's milliseconds of
// processor time (everything runs in this one thread; on a busy machine the
// processor time stays put where the wall clock does not), the repaints of
// the table a fill caused, and the process's peak memory.
//
//     bench_orderlist client|raw ROWS REPEATS

#include "orderreply.h"

#include "common/resourcesinit.h"
#include "orders/allorderform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QHelpEvent>
#include <QJsonArray>
#include <QScreen>
#include <QTableWidget>

#include <cstdio>
#include <ctime>

namespace {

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

QString boolText(const QJsonValue &v)
{
    return v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
}

QString countText(const QJsonValue &v)
{
    return v.isString() ? v.toString() : QString::number(v.toDouble(), 'g', 17);
}

// The plain toolkit doing the same work: parse, twelve text cells a row.
void fillRaw(QTableWidget *table, const QByteArray &reply)
{
    const QJsonArray orders = QJsonDocument::fromJson(reply).object().value(QStringLiteral("data")).toArray();
    table->setRowCount(0);
    table->setRowCount(orders.size());
    for (int row = 0; row < orders.size(); ++row) {
        const QJsonObject o = orders.at(row).toObject();
        const QString cells[] = {
            o.value(QStringLiteral("style")).toString(),
            countText(o.value(QStringLiteral("batch"))),
            o.value(QStringLiteral("id")).toString(),
            countText(o.value(QStringLiteral("lastzgynum"))),
            countText(o.value(QStringLiteral("actualnum"))),
            countText(o.value(QStringLiteral("num"))),
            o.value(QStringLiteral("content")).toString(),
            o.value(QStringLiteral("customer")).toString(),
            o.value(QStringLiteral("work")).toString(),
            o.value(QStringLiteral("time")).toString(),
            boolText(o.value(QStringLiteral("lockorder"))),
            countText(o.value(QStringLiteral("progress"))) + QLatin1Char('%'),
        };
        for (int c = 0; c < 12; ++c)
            table->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
}

double cpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args.at(1) != QLatin1String("client") && args.at(1) != QLatin1String("raw"))) {
        std::fprintf(stderr, "usage: bench_orderlist client|raw ROWS REPEATS\n");
        return 2;
    }
    const bool client = args.at(1) == QLatin1String("client");
    const int rows = args.at(2).toInt();
    const int repeats = qMax(1, args.at(3).toInt());

    QWidget *window = nullptr;
    QTableWidget *table = nullptr;
    allOrderForm *page = nullptr;
    if (client) {
        // As the program runs it: its resources, font and style sheet.
        tessInitResources();
        QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
        QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei")));
        QFile qss(QStringLiteral(":/styles/styles/default.qss"));
        if (qss.open(QIODevice::ReadOnly))
            app.setStyleSheet(QString::fromUtf8(qss.readAll()));
        page = new allOrderForm;
        window = page;
        table = page->ui->tableWidget;
    } else {
        table = new QTableWidget(0, 12);
        window = table;
    }
    window->resize(1280, 720);
    window->show();

    PaintCounter counter;
    table->viewport()->installEventFilter(&counter);
    auto waitForPaint = [&](int before) {
        QElapsedTimer guard;
        guard.start();
        while (counter.paints == before && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    auto fill = [&](const QByteArray &reply) {
        if (client)
            page->onSuccess(reply);
        else
            fillRaw(table, reply);
    };

    waitForPaint(0);
    // One small fill first, so that fonts and styles are loaded before any
    // measured fill, as they are once the program has shown its first page.
    fill(benchOrderReply(20));
    waitForPaint(counter.paints);

    const QByteArray reply = benchOrderReply(rows);
    QList<double> times;
    int paintsPerFill = 0;
    for (int r = 0; r < repeats; ++r) {
        const int before = counter.paints;
        const double start = cpuMs();
        fill(reply);
        waitForPaint(before);
        times << cpuMs() - start;
        // Whatever else the fill asks to repaint arrives now.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        paintsPerFill = counter.paints - before;
    }
    // TESS_BENCH_SHOT=file.png: the screen with the last fill and the
    // tooltip of a progress cell, to look at the page as a user sees it.
    const QString shot = qEnvironmentVariable("TESS_BENCH_SHOT");
    if (!shot.isEmpty() && rows > 1) {
        const QRect cell = table->visualRect(table->model()->index(1, 3));
        QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(table->viewport(), &help);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
    }
    if (table->rowCount() != rows)
        std::fprintf(stderr, "bench_orderlist: %d rows shown, %d sent\n", table->rowCount(), rows);

    std::printf("times");
    for (double t : times)
        std::printf(" %.3f", t);
    std::printf("\npaints %d\npeak_kib %lld\n", paintsPerFill, peakKiB());
    std::fflush(stdout);
    std::_Exit(table->rowCount() == rows ? 0 : 1);
}
