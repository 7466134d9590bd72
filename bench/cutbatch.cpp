// A batch change of the quantity of every bundle on one page of the cutting
// form, against a running stand-in: the form itself ("client": the bundles
// ticked, "批量修改数量" answered, timed from the value given to the result
// window) or the same updates as plain sequential Qt requests ("raw").
//
//     bench_cutbatch setup <port> <bundles>
//         logs in, adds the bundles to an order of the demo factory, prints
//         "session <user id> <token> <factory id>" and "order <id> <no> <style>"
//     bench_cutbatch client|raw <port> <user id> <token> <factory id> <order id>
//         <order no> <style> <bundles> <repeats> <first value>
//         prints "times <ms>..." and "peak_kib <n>"; repeat i sets the
//         quantity to first value + i (always larger, so nothing else moves)

#include "benchsupport.h"
#include "base/logfile.h"
#include "common/resourcesinit.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/cutform.h"
#include "net/service.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QUuid>

#include <functional>

// Under callgrind with --collect-atstart=no only the timed runs count.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TESS_TOGGLE_COLLECT CALLGRIND_TOGGLE_COLLECT
#else
#define TESS_TOGGLE_COLLECT
#endif

namespace {

struct Session
{
    QString userId, token, belongId;
};

QString g_base;

// One request the way the client sends it; the reply's JSON object.
QJsonObject post(QNetworkAccessManager &manager, const Session &s, const QString &path, const QJsonObject &body)
{
    QNetworkRequest request(QUrl(g_base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!s.userId.isEmpty()) {
        request.setRawHeader("username", s.userId.toUtf8());
        request.setRawHeader("password", s.token.toUtf8());
    }
    request.setRawHeader("X-Request-Id", QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    QNetworkReply *reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        BenchSupport::fail(QStringLiteral("%1: %2").arg(path, reply->errorString()));
    return QJsonDocument::fromJson(reply->readAll()).object();
}

// Runs the event loop until done() holds; false after timeoutMs.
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
    if (!done())
        loop.exec();
    return done();
}

int setup(int bundles)
{
    QNetworkAccessManager manager;
    const QJsonObject login = post(manager, {}, QStringLiteral("/admin/login"),
        { { "wxphone", "13800000001" },
            { "password",
                QString::fromLatin1(QCryptographicHash::hash("demo1234", QCryptographicHash::Md5).toHex()) } });
    const QJsonObject data = login.value(QStringLiteral("data")).toObject();
    const Session s { data.value(QStringLiteral("_id")).toString(), data.value(QStringLiteral("password")).toString(),
        data.value(QStringLiteral("belong_id")).toString() };
    if (s.token.isEmpty())
        BenchSupport::fail(QStringLiteral("login refused"));
    const QJsonArray orders = post(manager, s, QStringLiteral("/admin/getorderlist"),
        { { "limit", 50 }, { "offset", 0 }, { "belong_id", s.belongId }, { "filterMode", "all" } })
                                  .value(QStringLiteral("data"))
                                  .toArray();
    QJsonArray add;
    for (int i = 1; i <= bundles; ++i)
        add.append(QJsonObject { { "bundle", i }, { "num", 10 }, { "size", "M" }, { "colour", "红" },
            { "sequence", QString::number(i) }, { "batch", "1" }, { "des", "" } });
    for (const QJsonValue &v : orders) {
        const QJsonObject o = v.toObject();
        const QString id = o.value(QStringLiteral("_id")).toString();
        const QJsonObject added
            = post(manager, s, QStringLiteral("/admin/addcutting"), { { "mainid", id }, { "data", add } });
        if (added.value(QStringLiteral("status")).toInt() != 1)
            continue; // locked, or not for cutting
        std::printf("session %s %s %s\norder %s %s %s\n", qPrintable(s.userId), qPrintable(s.token),
            qPrintable(s.belongId), qPrintable(id), qPrintable(o.value(QStringLiteral("id")).toString()),
            qPrintable(QString::fromUtf8(o.value(QStringLiteral("style")).toString().toUtf8().toPercentEncoding())));
        return 0;
    }
    BenchSupport::fail(QStringLiteral("no order of the demo factory took %1 bundles").arg(bundles));
}

QList<double> runClient(const Session &s, const QStringList &order, int bundles, int repeats, int firstValue)
{
    UserStore &user = UserStore::current();
    user.reset();
    user.isLoggedIn = true;
    user._id = s.userId;
    user.password = s.token;
    user.belong_id = s.belongId;
    QWidget mainWindow;
    UserStore::setMainWindow(&mainWindow);

    cutForm form(order.at(0), order.at(2), order.at(1), QStringLiteral("0"), QString());
    form.show();
    if (!waitFor([&] { return form.isEnabled() && form.m_totalCount >= bundles; }))
        BenchSupport::fail(QStringLiteral("the cutting form did not load"));
    // The largest page the form offers: every bundle of the run on it.
    form.ui->comboBox_pageSize->setCurrentIndex(form.ui->comboBox_pageSize->count() - 1);
    QTableWidget *table = form.ui->tableWidget;
    const auto loaded = [&] { return form.isEnabled() && table->rowCount() >= bundles; };
    if (!waitFor(loaded))
        BenchSupport::fail(QStringLiteral("the page of %1 bundles did not load").arg(bundles));

    QList<double> times;
    for (int i = 0; i < repeats; ++i) {
        for (int r = 0; r < bundles; ++r)
            table->item(r, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);
        QElapsedTimer clock;
        bool valueGiven = false;
        double elapsed = -1;
        QString summary;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            if (d->objectName() == QLatin1String("batchValueDialog") && !valueGiven) {
                valueGiven = true;
                d->findChild<QSpinBox *>()->setValue(firstValue + i);
                for (QPushButton *b : d->findChildren<QPushButton *>()) {
                    if (b->text() == QStringLiteral("确定")) {
                        clock.start();
                        TESS_TOGGLE_COLLECT;
                        b->click();
                    }
                }
            } else if (d->objectName() == QLatin1String("batchResultDialog") && elapsed < 0) {
                elapsed = clock.nsecsElapsed() / 1e6;
                TESS_TOGGLE_COLLECT;
                summary = d->findChild<QWidget *>(QStringLiteral("label_summary"))->property("text").toString();
                d->accept();
            }
        });
        watch.start();
        UiSeam::setNextAnswer(true);
        form.on_batchEditNum_triggered();
        if (!waitFor([&] { return elapsed >= 0; }, 300000)) {
            QStringList shown;
            for (const UiSeam::BoxRecord &b : UiSeam::boxes())
                shown << b.kind + QLatin1Char(' ') + b.title + QLatin1Char(' ') + b.text;
            BenchSupport::fail(QStringLiteral("the batch change did not end; value given: %1; boxes: %2")
                                   .arg(valueGiven)
                                   .arg(shown.join(QStringLiteral(" | "))));
        }
        watch.stop();
        if (summary != QStringLiteral("成功 %1 扎，失败 0 扎").arg(bundles))
            BenchSupport::fail(QStringLiteral("batch change: %1").arg(summary));
        times << elapsed;
        // The form reloads its page after a run; the next one starts from it.
        if (!waitFor(loaded))
            BenchSupport::fail(QStringLiteral("the page did not come back"));
    }
    return times;
}

QList<double> runRaw(const Session &s, const QString &orderId, int bundles, int repeats, int firstValue)
{
    QNetworkAccessManager manager;
    const QJsonArray page = post(manager, s, QStringLiteral("/admin/getcuttinglist"),
        { { "mainid", orderId }, { "limit", bundles }, { "offset", 0 } })
                                .value(QStringLiteral("data"))
                                .toArray();
    if (page.size() < bundles)
        BenchSupport::fail(QStringLiteral("only %1 bundles").arg(page.size()));
    QList<double> times;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer clock;
        clock.start();
        TESS_TOGGLE_COLLECT;
        for (const QJsonValue &b : page) {
            const QJsonObject reply = post(manager, s, QStringLiteral("/admin/updatecutting"),
                { { "_id", b.toObject().value(QStringLiteral("_id")).toString() },
                    { "num", QString::number(firstValue + i) }, { "isSyncZgy", true } });
            if (reply.value(QStringLiteral("status")).toInt() != 1)
                BenchSupport::fail(QStringLiteral("update refused"));
        }
        times << clock.nsecsElapsed() / 1e6;
        TESS_TOGGLE_COLLECT;
    }
    return times;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tessInitResources();
    // The program's log, as at its start: off in a new home, so the form's
    // messages are dropped there and not written to the console.
    LogFile::instance()->init();
    UiSeam::setTestMode(true);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("setup")) {
        g_base = QStringLiteral("http://127.0.0.1:%1").arg(args.at(2));
        return setup(args.at(3).toInt());
    }
    if (args.size() != 12)
        return 2;
    g_base = QStringLiteral("http://127.0.0.1:%1").arg(args.at(2));
    serviceBaseUrl = g_base;
    const Session s { args.at(3), args.at(4), args.at(5) };
    const QStringList order { args.at(6), args.at(7),
        QString::fromUtf8(QByteArray::fromPercentEncoding(args.at(8).toUtf8())) };
    const int bundles = args.at(9).toInt();
    const int repeats = args.at(10).toInt();
    const int first = args.at(11).toInt();
    const QList<double> times = args.at(1) == QLatin1String("raw") ? runRaw(s, order.at(0), bundles, repeats, first)
                                                                   : runClient(s, order, bundles, repeats, first);
    BenchSupport::printTimes(times);
    return 0;
}
