// A worker's registrations of a period read from a loopback server and shown:
// by the worker's details window ("client", the request convention and the
// HTTP kit, the window's table) or by the plain toolkit ("raw":
// QNetworkAccessManager, QJsonDocument and a QTableWidget of the same
// nineteen cells). Each run asks again and ends at the table's first paint
// with the rows in it; a first run, not measured, sets everything up. Prints
// the milliseconds of each run (wall clock: the read waits on the network)
// and the process's peak memory. "reply" writes the reply the server sends:
// ROWS registrations of the service's shape with a worker's and a process
// name of CHARS characters.
//
//     bench_periodread client|raw URL ROWS REPEATS
//     bench_periodread reply FILE ROWS CHARS

#include "benchsupport.h"

#include "base/logfile.h"
#include "common/resourcesinit.h"
#include "net/service.h"
#include "wages/employeedetaildialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTableWidget>

#include <functional>

namespace {

QByteArray reply(int rows, int chars)
{
    const QByteArray worker = QString(chars, QChar(0x7EA2)).toUtf8();
    const QByteArray process = QString(chars, QChar(0x9886)).toUtf8();
    const QByteArray order = "0123456789abcdef01234567";
    QByteArray body = "{\"status\":1,\"message\":\"\",\"data\":[";
    for (int i = 1; i <= rows; ++i) {
        if (i > 1)
            body += ',';
        body += "{\"_id\":\"r" + QByteArray::number(i).rightJustified(23, '0') + "\",\"mainid\":\"" + order
            + "\",\"orderid\":\"2026120100\",\"style\":\"风衣\",\"batch\":\"" + QByteArray::number(i % 40)
            + "\",\"maincutid\":\"" + order + "\",\"bundle\":\"" + QByteArray::number(i % 500 + 1)
            + "\",\"size\":\"XL\",\"colour\":\"藏青\",\"zgyname\":\"" + process
            + "\",\"gyname\":\"车缝\",\"measure\":\"计件方式\",\"bundletype\":\"\",\"price\":\"0.35\",\"num\":\""
            + QByteArray::number(10 + i % 20) + "\",\"loss\":\"0\",\"duration\":\"\",\"wage\":\"\",\"sumup\":\"\","
            + "\"income\":0,\"work\":\"" + worker + "\",\"workid\":\"" + order + "\",\"date\":\"2026-12-"
            + QByteArray::number(1 + i % 28).rightJustified(2, '0')
            + " 08:00:00\",\"desc\":\"\",\"settled\":" + (i % 3 ? "false" : "true") + ",\"status\":\"0\","
            + "\"logo\":\"http://127.0.0.1:8260/pictures/0123456789abcdef0123456789abcdef.jpg\","
              "\"pushname\":\"陈厂长\",\"pushid\":\""
            + order
            + "\",\"oldprice\":\"0.35\",\"oldnum\":\"1\",\"oldwage\":\"\",\"oldduration\":\"\",\"updatename\":\"\","
              "\"updatedate\":\"\",\"updatereason\":\"\"}";
    }
    body += "],\"type\":\"SUCCESS\",\"allCount\":" + QByteArray::number(rows) + ",\"offset\":0}";
    return body;
}

QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The plain toolkit: parse, nineteen items a row, sorting off while filling.
void fillRaw(QTableWidget *table, const QByteArray &bytes)
{
    static const char *const keys[] = { "date", "style", "orderid", "batch", "measure", "work", "gyname", "zgyname",
        "bundle", "size", "colour", "price", "num", "duration", "wage" };
    const QJsonArray rows = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("data")).toArray();
    table->setSortingEnabled(false);
    table->setRowCount(0);
    table->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonObject o = rows.at(r).toObject();
        auto *check = new QTableWidgetItem(QString::number(r + 1));
        check->setCheckState(Qt::Unchecked);
        table->setItem(r, 0, check);
        for (int c = 0; c < 15; ++c)
            table->setItem(r, c + 1, new QTableWidgetItem(text(o, keys[c])));
        const double amount = text(o, "price").toDouble() * text(o, "num").toDouble();
        table->setItem(r, 16, new QTableWidgetItem(QString::number(amount, 'f', 2)));
        table->setItem(r, 17, new QTableWidgetItem(text(o, "desc")));
        table->setItem(r, 18,
            new QTableWidgetItem(
                o.value(QStringLiteral("settled")).toBool() ? QStringLiteral("已结算") : QStringLiteral("未结算")));
    }
    table->setSortingEnabled(true);
}

// Notes the first paint of the table once `shown` says its rows are in.
class PaintWatch : public QObject
{
public:
    std::function<bool()> shown;
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted && shown && shown())
            painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (args.size() == 5 && mode == QLatin1String("reply")) {
        QFile file(args.at(2));
        if (!file.open(QIODevice::WriteOnly) || file.write(reply(args.at(3).toInt(), args.at(4).toInt())) <= 0)
            BenchSupport::fail(QStringLiteral("cannot write %1").arg(args.at(2)));
        return 0;
    }
    if (args.size() != 5 || (mode != QLatin1String("client") && mode != QLatin1String("raw"))) {
        std::fprintf(stderr,
            "usage: bench_periodread client|raw URL ROWS REPEATS\n       bench_periodread reply FILE ROWS CHARS\n");
        return 2;
    }
    const bool client = mode == QLatin1String("client");
    const QString url = args.at(2);
    const int rows = args.at(3).toInt();
    const int repeats = qMax(1, args.at(4).toInt());

    tessInitResources();
    // The program's log, as at its start: off in a new home, so its debug
    // lines are dropped at their categories.
    LogFile::instance()->init();
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei")));
    QFile qss(QStringLiteral(":/styles/styles/default.qss"));
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));

    QWidget *window = nullptr;
    QTableWidget *table = nullptr;
    EmployeeDetailDialog *dialog = nullptr;
    QNetworkAccessManager manager;
    bool filled = false;
    std::function<void()> load;
    if (client) {
        serviceBaseUrl = url;
        dialog = new EmployeeDetailDialog(QStringLiteral("w-1"), QStringLiteral("赵小红"), QStringLiteral("2026-12-01"),
            QStringLiteral("2026-12-28"));
        window = dialog;
        table = dialog->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        // The window is busy from the request until its reply is shown.
        load = [dialog] { dialog->loadData(); };
    } else {
        table = new QTableWidget(0, 19);
        table->verticalHeader()->setDefaultSectionSize(32);
        window = table;
        load = [&] {
            filled = false;
            QNetworkRequest request(QUrl(url + QStringLiteral("/admin/getuserzgybydate")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            const QJsonObject body { { "workid", "w-1" }, { "startDate", "2026-12-01" }, { "endDate", "2026-12-28" },
                { "limit", rows }, { "offset", 0 } };
            QNetworkReply *reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
            QObject::connect(reply, &QNetworkReply::finished, [reply, table, &filled] {
                reply->deleteLater();
                if (reply->error() != QNetworkReply::NoError)
                    BenchSupport::fail(QStringLiteral("read failed: ") + reply->errorString());
                fillRaw(table, reply->readAll());
                filled = true;
            });
        };
    }
    window->resize(1366, 768);
    window->show();

    PaintWatch watch;
    watch.shown = [&] {
        if (client)
            return dialog->isEnabled() && table->rowCount() == rows;
        return filled;
    };
    table->viewport()->installEventFilter(&watch);
    auto run = [&] {
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        load();
        while (!watch.painted && timer.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!watch.painted)
            BenchSupport::fail(QStringLiteral("the rows were not shown"));
        return timer.nsecsElapsed() / 1e6;
    };

    // The details window reads once by itself as it opens.
    if (client) {
        QElapsedTimer guard;
        guard.start();
        while (!(dialog->isEnabled() && table->rowCount() == rows) && guard.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } else {
        run();
    }
    QList<double> times;
    for (int r = 0; r < repeats; ++r)
        times << run();
    if (table->rowCount() != rows)
        BenchSupport::fail(QStringLiteral("%1 rows shown, not %2").arg(table->rowCount()).arg(rows));
    BenchSupport::printTimes(times);
    std::_Exit(0);
}
