// One page of a worker's registrations on the older wage page: the reply
// parsed, the table filled and painted, then filtered by a keyword and
// painted again, by the page ("client") or by the plain toolkit ("raw":
// QJsonDocument and a QTableWidget of the same nineteen cells, rows hidden
// one by one). Prints the processor milliseconds of each fill and each
// filter, and the process's peak memory.
//
//     bench_wageregistrations client|raw ROWS REPEATS

#include "common/resourcesinit.h"
#include "net/service.h"
#include "wages/allwageform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>

#include <cstdio>
#include <ctime>

namespace {

// Counts the paint events of the widget it is installed on. Returning false lets each event go on
// to the widget, so counting doesn't suppress the painting.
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

// Builds the reply from the row number alone, so both modes get identical data. Odd rows are dated
// March and even rows April, which lets main predict how many rows the filter leaves. Days run
// from 1 to 28 and so exist in either month.
QByteArray reply(int rows)
{
    QJsonArray data;
    for (int i = 0; i < rows; ++i) {
        data.append(
            QJsonObject { { "_id", QStringLiteral("r%1").arg(i) }, { "mainid", QStringLiteral("o%1").arg(i % 97) },
                { "orderid", QStringLiteral("A-%1").arg(i % 97) }, { "style", QStringLiteral("风衣%1").arg(i % 13) },
                { "batch", QString::number(i % 40) }, { "measure", i % 10 ? "计件方式" : "按床收费" },
                { "work", "赵小红" }, { "gyname", "车缝" }, { "zgyname", QStringLiteral("上领%1").arg(i % 7) },
                { "bundle", QString::number(i % 500) }, { "size", "XL" }, { "colour", "藏青" }, { "price", "0.35" },
                { "num", QString::number(10 + i % 20) }, { "duration", "" }, { "wage", "" }, { "sumup", "45.5" },
                { "date",
                    QStringLiteral("2025-%1-%2 08:00:00")
                        .arg(i % 2 ? "03" : "04")
                        .arg(1 + i % 28, 2, 10, QLatin1Char('0')) },
                { "desc", "" }, { "settled", i % 3 == 0 } });
    }
    return QJsonDocument(
        QJsonObject { { "status", 1 }, { "type", "SUCCESS" }, { "allCount", rows }, { "offset", 0 }, { "data", data } })
        .toJson(QJsonDocument::Compact);
}

// A missing key or a value that isn't a string gives an empty string.
QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The plain toolkit: parse, nineteen items a row, sorting off while filling.
void fillRaw(QTableWidget *table, const QByteArray &bytes)
{
    // These fifteen keys fill columns 1 to 15; column 0 holds the row number with its check box,
    // and 16 to 18 are set separately.
    static const char *const keys[] = { "date", "style", "orderid", "batch", "measure", "work", "gyname", "zgyname",
        "bundle", "size", "colour", "price", "num", "duration", "wage" };
    const QJsonArray rows = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("data")).toArray();
    // With sorting on, setting a cell in the sort column could move the row at once, and the
    // remaining cells would land in another row.
    table->setSortingEnabled(false);
    // Going through zero deletes the old items and forgets which rows the previous filter hid, so
    // each fill starts with all rows visible.
    table->setRowCount(0);
    table->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonObject o = rows.at(r).toObject();
        auto *check = new QTableWidgetItem(QString::number(r + 1));
        check->setCheckState(Qt::Unchecked);
        table->setItem(r, 0, check);
        for (int c = 0; c < 15; ++c)
            table->setItem(r, c + 1, new QTableWidgetItem(text(o, keys[c])));
        // Piecework is price times quantity: row 1 gives 0.35 x 11 = 3.85. Other rows take the
        // ready sum, so row 0 shows 45.50.
        const double amount = text(o, "measure") == QLatin1String("计件方式")
            ? text(o, "price").toDouble() * text(o, "num").toDouble()
            : text(o, "sumup").toDouble();
        table->setItem(r, 16, new QTableWidgetItem(QString::number(amount, 'f', 2)));
        table->setItem(r, 17, new QTableWidgetItem(text(o, "desc")));
        table->setItem(r, 18,
            new QTableWidgetItem(
                o.value(QStringLiteral("settled")).toBool() ? QStringLiteral("已结算") : QStringLiteral("未结算")));
    }
    // Switching sorting back on sorts the table immediately, so that work counts towards the fill.
    table->setSortingEnabled(true);
}

// Shows a row if any cell contains the keyword, case included, and stops at the first match. It
// relies on fillRaw having put an item in every cell, since item() returns null for an unset one.
void filterRaw(QTableWidget *table, const QString &keyword)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        bool match = false;
        for (int c = 0; c < table->columnCount() && !match; ++c)
            match = table->item(r, c)->text().contains(keyword);
        table->setRowHidden(r, !match);
    }
}

// Processor time of all the process's threads together; time spent asleep waiting for events isn't
// counted.
double cpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Reads the peak resident size that Linux reports: a line such as "VmHWM: 51234 kB" gives 51234.
// Returns -1 if the file or the line is missing.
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
    // value() gives an empty string when the argument is missing, so the mode can be read before
    // the count is checked.
    const QString mode = args.value(1);
    if (args.size() != 4 || (mode != QLatin1String("client") && mode != QLatin1String("raw"))) {
        std::fprintf(stderr, "usage: bench_wageregistrations client|raw ROWS REPEATS\n");
        return 2;
    }
    const bool client = mode == QLatin1String("client");
    const int rows = args.at(2).toInt();
    const int repeats = qMax(1, args.at(3).toInt());

    tessInitResources();
    // The font and style sheet are set before either window is built, so both modes lay out and
    // paint with the same look.
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei")));
    QFile qss(QStringLiteral(":/styles/styles/default.qss"));
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));
    // No service: the page's own staff list fails at once and is not measured.
    serviceBaseUrl = QStringLiteral("http://127.0.0.1:9");

    QWidget *window = nullptr;
    QAbstractItemView *view = nullptr;
    QTableWidget *table = nullptr;
    allWageForm *page = nullptr;
    if (client) {
        page = new allWageForm;
        window = page;
        view = page->findChild<QTableView *>(QStringLiteral("tableWidget"));
    } else {
        table = new QTableWidget(0, 19);
        table->verticalHeader()->setDefaultSectionSize(30);
        window = table;
        view = table;
    }
    // The same size in both modes, so that the painted areas are comparable.
    window->resize(1280, 720);
    window->show();

    PaintCounter counter;
    // Item views draw their cells on the viewport, so the filter has to sit there and not on the
    // view itself.
    view->viewport()->installEventFilter(&counter);
    // Takes the paint count from before the action, so a paint that happens during the action also
    // counts. After 30 seconds without one it gives up silently and the run continues.
    auto waitForPaint = [&](int before) {
        QElapsedTimer guard;
        guard.start();
        while (counter.paints == before && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    auto fill = [&](const QByteArray &bytes) {
        if (client)
            page->fillRegistrationTable(QJsonDocument::fromJson(bytes).object());
        else
            fillRaw(table, bytes);
    };
    auto filter = [&](const QString &keyword) {
        if (client)
            page->getSearchData(keyword);
        else
            filterRaw(table, keyword);
    };

    waitForPaint(0);
    // An untimed small fill and paint, so that first-use costs such as loading glyphs stay out of
    // the first measurement.
    fill(reply(20));
    waitForPaint(counter.paints);

    const QByteArray bytes = reply(rows);
    QList<double> fills;
    QList<double> filters;
    for (int r = 0; r < repeats; ++r) {
        int before = counter.paints;
        double start = cpuMs();
        // Parsing is inside the timed part in both modes; only building the bytes was done
        // beforehand.
        fill(bytes);
        waitForPaint(before);
        fills << cpuMs() - start;

        before = counter.paints;
        start = cpuMs();
        // Only the date column can contain this text, so exactly the odd rows match.
        filter(QStringLiteral("2025-03"));
        waitForPaint(before);
        filters << cpuMs() - start;
    }
    // The client's count comes from the rows left in the view's model. The plain table keeps
    // hidden rows in its model, so there the visible ones are counted one by one.
    const int shown = client ? view->model()->rowCount() : [&] {
        int n = 0;
        for (int r = 0; r < table->rowCount(); ++r)
            n += table->isRowHidden(r) ? 0 : 1;
        return n;
    }();

    std::printf("fill");
    for (double t : fills)
        std::printf(" %.3f", t);
    std::printf("\nfilter");
    for (double t : filters)
        std::printf(" %.3f", t);
    std::printf("\nshown %d\npeak_kib %lld\n", shown, peakKiB());
    // _Exit doesn't flush the output buffers, so without this the results could be lost when
    // stdout is a pipe.
    std::fflush(stdout);
    // Ends without running destructors, so no teardown of the windows follows. The exit code is 0
    // only if the filter left half the rows, rounded down: 1001 rows must show 500.
    std::_Exit(shown == rows / 2 ? 0 : 1);
}
