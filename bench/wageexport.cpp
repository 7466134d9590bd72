// Every member's registrations as CSV files, against a loopback server in
// this process that holds `members` x `records` registrations: the export
// window itself ("client": "生成报表" clicked, timed to its closing box) or
// the same requests, one after another, with plain Qt and the same lines
// written to the same files ("raw").
//
//     bench_wageexport client|raw <members> <records per member> <repeats>
//
// Prints "times <ms>..." and "peak_kib <n>".

#include "benchsupport.h"
#include "common/resourcesinit.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "wages/wageform.h"

#include <httplib.h>

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <map>
#include <thread>

namespace {

// The loopback routes and runRaw's requests both take their paths from here, so the two sides
// can't drift apart.
const char *const kUsers = "/admin/getuserlist";
const char *const kRecords = "/admin/zgybyworkiddate";

// The replies, made before the clock starts: the staff list and each
// member's registrations.
struct Replies
{
    // Complete response bodies, already serialised, so the server's handlers spend no measured
    // time building JSON.
    std::string staff;
    std::map<std::string, std::string> records; // by member id
};

// Wraps the data in the envelope that post() unpacks: it accepts a reply only when status is 1,
// then takes the data array.
std::string reply(const QJsonValue &data)
{
    return QJsonDocument(QJsonObject { { "status", 1 }, { "msg", "" }, { "data", data } })
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

Replies makeReplies(int members, int records)
{
    Replies out;
    QJsonArray staff;
    for (int m = 0; m < members; ++m) {
        // The index is padded to four digits, so member 7 ends in 0007 and ids keep 24 characters
        // up to member 9999.
        const QString id = QStringLiteral("65f0c1a2b3c4d5e6f7a8%1").arg(m, 4, 10, QLatin1Char('0'));
        // Names must differ between members: runRaw names each CSV after the worker, and a shared
        // name would overwrite a file and upset main's file count.
        const QString name = QStringLiteral("员工%1").arg(m);
        staff.append(QJsonObject { { "_id", id }, { "name", name }, { "phone", "13800000000" } });
        QJsonArray list;
        // Every record is worth 1.25 x 10 = 12.50, so 100 records give a member total of 1250.00.
        // With 0 records runRaw writes no file for the member, and main's count check then fails
        // for any staff at all.
        for (int r = 0; r < records; ++r)
            list.append(QJsonObject { { "_id", QStringLiteral("%1-%2").arg(m).arg(r) }, { "work", name },
                { "orderid", QStringLiteral("NO-%1").arg(r % 20) }, { "style", "风衣" },
                { "zgyname", QStringLiteral("工序%1").arg(r % 30) }, { "gyname", "平车" },
                { "bundle", QString::number(r + 1) }, { "num", "10" }, { "colour", "红" }, { "size", "M" },
                { "date", "2026-03-05 10:11:12" }, { "duration", "" }, { "wage", "" }, { "measure", "计件方式" },
                { "price", "1.25" } });
        out.records[id.toStdString()] = reply(list);
    }
    out.staff = reply(staff);
    return out;
}

// Serves the prepared replies from its own thread. The handlers keep a reference to the Replies
// object, so it must outlive the server and stay unchanged while requests run; they only read it,
// which is why there is no lock.
struct LoopbackServer
{
    httplib::Server server;
    std::thread thread;
    int port = 0;

    explicit LoopbackServer(const Replies &replies)
    {
        // Sends small packets at once instead of holding them back for an acknowledgement, a delay
        // that could swamp the times on loopback.
        server.set_tcp_nodelay(true);
        server.Post(kUsers, [&replies](const httplib::Request &, httplib::Response &res) {
            res.set_content(replies.staff, "application/json");
        });
        server.Post(kRecords, [&replies](const httplib::Request &req, httplib::Response &res) {
            const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            // Only workid selects the reply; limit, offset and the dates are ignored. An unknown
            // id gets a successful reply with an empty list, not an error.
            const auto it = replies.records.find(body.value(QStringLiteral("workid")).toString().toStdString());
            res.set_content(it == replies.records.end() ? reply(QJsonArray()) : it->second, "application/json");
        });
        // Bound and listening from here: a request waits for the loop.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~LoopbackServer()
    {
        // The thread sits in listen_after_bind until stop() is called, so joining first would wait
        // forever.
        server.stop();
        thread.join();
    }
};

// Runs a nested event loop so that the window keeps working while the caller waits, testing the
// condition about once a millisecond. Returns false only if the condition still doesn't hold after
// the timeout, ten minutes by default.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 600000)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start();
    // A condition that already holds skips the loop and adds no polling delay to the measured
    // time.
    if (!done())
        loop.exec();
    return done();
}

double runClient(wageForm &form, const QString &dir)
{
    // The inputs are filled in before the clock starts. The dates must match those in runRaw,
    // since main looks for the same 20260301-20260331 folder in both modes.
    form.lineEdit_dir->setText(dir);
    form.dateEdit_from->setDate(QDate(2026, 3, 1));
    form.dateEdit_end->setDate(QDate(2026, 3, 31));
    // Drops the boxes of earlier repeats; the check below expects exactly one information box,
    // from this run.
    UiSeam::clearRecords();
    QElapsedTimer clock;
    clock.start();
    form.pushButton_ok->click();
    if (!waitFor([&] { return !form.isRunning(); }))
        BenchSupport::fail(QStringLiteral("the export did not end"));
    // Read before the box is inspected, so the check itself isn't timed. Nanoseconds divided by
    // 1e6 give milliseconds.
    const double elapsed = clock.nsecsElapsed() / 1e6;
    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind(QStringLiteral("information"));
    if (boxes.size() != 1 || !boxes.first().text.startsWith(QStringLiteral("报表生成完毕")))
        BenchSupport::fail(QStringLiteral("the export ended with: %1")
                               .arg(boxes.isEmpty() ? QStringLiteral("no box") : boxes.last().text));
    return elapsed;
}

// Makes one request look synchronous: a local event loop runs until the reply has finished, so
// runRaw never has two requests in flight.
QJsonArray post(QNetworkAccessManager &manager, int port, const char *path, const QJsonObject &body)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The same user id and token that main puts in the UserStore for the export window.
    request.setRawHeader("username", "u-1");
    request.setRawHeader("password", "token");
    request.setRawHeader("X-Request-Id", QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    QNetworkReply *reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Deletion waits until an event loop runs again, so reading the reply on the next line is
    // still valid.
    reply->deleteLater();
    const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
    // A failed connection ends here too: an empty or unreadable body parses to an empty object,
    // whose missing status counts as 0.
    if (o.value(QStringLiteral("status")).toInt() != 1)
        BenchSupport::fail(QStringLiteral("%1 failed").arg(QLatin1String(path)));
    return o.value(QStringLiteral("data")).toArray();
}

// The same files with nothing but Qt: the same fields in the same order,
// quoted the same way, the amount price x quantity.
double runRaw(int port, const QString &dir)
{
    // The order must follow the column titles written below: these fourteen fields, then the
    // computed amount as the fifteenth.
    static const char *const keys[] = { "work", "orderid", "style", "zgyname", "gyname", "bundle", "num", "colour",
        "size", "date", "duration", "wage", "measure", "price" };
    // Quotes a field only if it holds a comma, a quote or a newline, and doubles the inner quotes:
    // a"b becomes "a""b". The copy is needed because replace() changes the string in place.
    auto field = [](const QString &s) {
        if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')))
            return s;
        return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    };
    QElapsedTimer clock;
    clock.start();
    QNetworkAccessManager manager;
    const QString folder = dir + QStringLiteral("/20260301-20260331");
    QDir().mkpath(folder);
    QFile summary(folder + QStringLiteral("/A总表.csv"));
    if (!summary.open(QIODevice::WriteOnly))
        BenchSupport::fail(QStringLiteral("cannot write the summary"));
    // The three leading bytes are the UTF-8 byte order mark, by which spreadsheet programs
    // recognise the encoding of the Chinese titles.
    summary.write("\xEF\xBB\xBF名字,开始日期,结束日期,总工资\r\n");
    const QJsonArray staff
        = post(manager, port, kUsers, { { "limit", 50000 }, { "offset", 0 }, { "belong_id", "f-1" } });
    for (const QJsonValue &m : staff) {
        const QJsonArray records = post(manager, port, kRecords,
            { { "limit", 50000 }, { "offset", 0 }, { "workid", m.toObject().value(QStringLiteral("_id")).toString() },
                { "startdate", "2026-03-01" }, { "enddate", "2026-03-31" } });
        if (records.isEmpty())
            continue;
        QByteArray out = "\xEF\xBB\xBF姓名,编号,款号,工序,工艺,捆数,数量,颜色,尺码,日期,时长,时薪,计量,单价,小结\r\n";
        double total = 0;
        for (const QJsonValue &v : records) {
            const QJsonObject r = v.toObject();
            QStringList line;
            for (const char *k : keys)
                line << field(r.value(QLatin1String(k)).toString());
            // Text that isn't a number converts to 0, so such a record would add nothing to the
            // total.
            const double amount = r.value(QStringLiteral("price")).toString().toDouble()
                * r.value(QStringLiteral("num")).toString().toDouble();
            total += amount;
            line << QString::number(amount, 'f', 2);
            out += line.join(QLatin1Char(',')).toUtf8() + "\r\n";
        }
        // Thirteen commas leave thirteen empty cells, which puts the label in column 14 and the
        // total in column 15, under the amounts.
        out += QByteArray(13, ',') + "总工资:," + QByteArray::number(total, 'f', 2) + "\r\n";
        const QString work = records.first().toObject().value(QStringLiteral("work")).toString();
        QFile file(folder + QLatin1Char('/') + work + QStringLiteral(".csv"));
        // The comparison with the full size makes a short write end the run rather than count as a
        // finished file.
        if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
            BenchSupport::fail(QStringLiteral("cannot write %1").arg(file.fileName()));
        file.close();
        summary.write((QStringList { work, QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"),
                           QString::number(total, 'f', 2) }
                           .join(QLatin1Char(','))
            + QStringLiteral("\r\n"))
                          .toUtf8());
        // Pushes each member's row out of Qt's buffer before the next member is requested; the
        // cost is part of the measured time.
        summary.flush();
    }
    summary.close();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

// Declaration order matters: the replies come before the server that refers to them, and the
// server before the form that calls it, so destruction runs the other way round.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tessInitResources();
    UiSeam::setTestMode(true);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    // Any word other than "raw" selects the client mode.
    const bool raw = args.at(1) == QLatin1String("raw");
    const int members = args.at(2).toInt();
    const Replies replies = makeReplies(members, args.at(3).toInt());
    LoopbackServer server(replies);
    // The port is picked when the server binds, so the address can only be set once the server
    // exists.
    serviceBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.port);
    UserStore &user = UserStore::current();
    user.reset();
    user.isLoggedIn = true;
    user._id = QStringLiteral("u-1");
    user.password = QStringLiteral("token");
    user.belong_id = QStringLiteral("f-1");
    QWidget mainWindow;
    UserStore::setMainWindow(&mainWindow);
    // Built and shown in raw mode as well, so its memory is part of the peak in both modes.
    wageForm form;
    form.show();

    QList<double> times;
    for (int i = 0; i < args.at(4).toInt(); ++i) {
        // A new directory for each repeat, removed at the end of the round, keeps the file count
        // below to this run's output.
        QTemporaryDir dir;
        times << (raw ? runRaw(server.port, dir.path()) : runClient(form, dir.path()));
        const int files = QDir(dir.path() + QStringLiteral("/20260301-20260331")).entryList(QDir::Files).size();
        // One file per member plus the summary: 3 members must give 4 files.
        if (files != members + 1)
            BenchSupport::fail(QStringLiteral("%1 files written, not %2").arg(files).arg(members + 1));
    }
    BenchSupport::printTimes(times);
    return 0;
}
