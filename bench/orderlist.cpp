// One order list reply parsed, filled and painted, by the order list page
// ("client") or by the plain toolkit ("raw": QJsonDocument and a
// QTableWidget of the same cells). Prints each fill's milliseconds of
// processor time (everything runs in this one thread; on a busy machine the
// processor time stays put where the wall clock does not), the repaints of
// the table a fill caused, and the process's peak memory.
//
//     bench_orderlist client|raw|plain ROWS REPEATS

#include "orderreply.h"

#include "base/settings.h"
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

QString countText(const QJsonValue &v)
{
    return v.isString() ? v.toString() : QString::number(v.toDouble(), 'g', 17);
}

// The plain toolkit doing the same work: parse, and twelve cells a row with
// the texts, alignment, colours and tooltips the page shows, written the
// plain way (QTableWidgetItem setters, QString::arg). "plain" stops at the
// texts alone.
QString percentText(double part, double whole)
{
    return QString::number(part * 100.0 / whole, 'f', 1);
}

QColor band(double ratio)
{
    return ratio >= 1.0 ? QColor(220, 255, 220)
        : ratio >= 0.8  ? QColor(240, 255, 240)
        : ratio >= 0.5  ? QColor(255, 255, 220)
                        : QColor(255, 240, 240);
}

void fillRaw(QTableWidget *table, const QByteArray &reply, bool textsOnly)
{
    const QJsonArray orders = QJsonDocument::fromJson(reply).object().value(QStringLiteral("data")).toArray();
    table->setRowCount(0);
    table->setRowCount(orders.size());
    for (int row = 0; row < orders.size(); ++row) {
        const QJsonObject o = orders.at(row).toObject();
        const bool locked = o.value(QStringLiteral("lockorder")).toBool()
            || o.value(QStringLiteral("lockcutting")).toBool() || o.value(QStringLiteral("lockregister")).toBool()
            || o.value(QStringLiteral("stopregister")).toBool();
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
            locked ? QStringLiteral("订单") : QStringLiteral("正常"),
            countText(o.value(QStringLiteral("progress"))) + QLatin1Char('%'),
        };
        QTableWidgetItem *items[12];
        for (int c = 0; c < 12; ++c)
            items[c] = new QTableWidgetItem(cells[c]);
        if (!textsOnly) {
            for (int c : { 1, 3, 4, 5 })
                items[c]->setTextAlignment(Qt::AlignCenter);
            items[10]->setBackground(locked ? QColor(255, 200, 200) : QColor(200, 255, 200));
            items[10]->setForeground(locked ? QColor(200, 0, 0) : QColor(0, 150, 0));
            const bool hasProcesses = o.value(QStringLiteral("hasgy")).toBool();
            const bool printed = o.value(QStringLiteral("printstatus")).toString() == QStringLiteral("已打印");
            const bool priced = o.value(QStringLiteral("hasprice")).toBool();
            const bool settled = o.value(QStringLiteral("settlestatus")).toString() == QStringLiteral("已结算");
            const struct
            {
                int column;
                bool on;
                QColor foreground, background;
                QString label, explanation;
            } states[] = {
                { 0, hasProcesses, QColor(40, 184, 161), QColor(231, 248, 246), QStringLiteral("有工序"),
                    QStringLiteral("青色：已设置工序") },
                { 1, printed, QColor(156, 39, 176), QColor(248, 236, 250), QStringLiteral("已打印"),
                    QStringLiteral("紫色：全部扎号已打印") },
                { 2, priced, QColor(64, 158, 255), QColor(236, 245, 255), QStringLiteral("工价齐"),
                    QStringLiteral("蓝色：计件工序工价已填写完整") },
                { 9, settled, QColor(230, 162, 60), QColor(252, 246, 236), QStringLiteral("已结算"),
                    QStringLiteral("橙色：已结算") },
            };
            for (const auto &st : states) {
                if (st.on) {
                    items[st.column]->setBackground(st.background);
                    items[st.column]->setForeground(st.foreground);
                }
                items[st.column]->setToolTip(
                    QStringLiteral("%1\n\n%2\n%3").arg(cells[st.column], st.label, st.explanation));
            }
            const double finished = o.value(QStringLiteral("lastzgynum")).toDouble();
            const double actual = o.value(QStringLiteral("actualnum")).toDouble();
            const double needed = cells[5].toDouble();
            if (actual > 0) {
                items[3]->setBackground(band(finished / actual));
                items[3]->setToolTip(
                    QStringLiteral("%1\n\n成品 %2 / 实裁 %3（完成度 %4%）\n%5")
                        .arg(cells[3], cells[3], cells[4], percentText(finished, actual), QStringLiteral("完成度")));
            } else {
                items[3]->setToolTip(
                    QStringLiteral("%1\n\n成品数量：%2\n实裁为0，暂不显示进度颜色").arg(cells[3], cells[3]));
            }
            if (needed > 0) {
                items[4]->setBackground(band(actual / needed));
                items[4]->setToolTip(
                    QStringLiteral("%1\n\n实裁 %2 / 需裁 %3（裁床进度 %4%）\n%5")
                        .arg(cells[4], cells[4], cells[5], percentText(actual, needed), QStringLiteral("裁床进度")));
            } else {
                items[4]->setToolTip(QStringLiteral("%1\n\n实裁数量：%2\n需裁未设置").arg(cells[4], cells[4]));
            }
        }
        for (int c = 0; c < 12; ++c)
            table->setItem(row, c, items[c]);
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
    const QString mode = args.value(1);
    if (args.size() != 4
        || (mode != QLatin1String("client") && mode != QLatin1String("raw") && mode != QLatin1String("plain"))) {
        std::fprintf(stderr, "usage: bench_orderlist client|raw|plain ROWS REPEATS\n");
        return 2;
    }
    const bool client = args.at(1) == QLatin1String("client");
    const int rows = args.at(2).toInt();
    const int repeats = qMax(1, args.at(3).toInt());

    // Both run under the program's font and style sheet, so that the figure
    // is the page's own cost and not that of the look it shares with every
    // other window.
    tessInitResources();
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei")));
    QFile qss(QStringLiteral(":/styles/styles/default.qss"));
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));

    QWidget *window = nullptr;
    QTableWidget *table = nullptr;
    allOrderForm *page = nullptr;
    if (client) {
        // Measured as the page is used every day: its one-time guide, an
        // overlay repainted with the table until it is dismissed, has been
        // seen (the plain table has none).
        SetInidate(QStringLiteral("allOrderForm/stepGuide"), "false");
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
            fillRaw(table, reply, mode == QLatin1String("plain"));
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
