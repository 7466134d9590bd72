#include "testenv.h"
#include "testserver.h"

#include "app/base/settings.h"
#include "common/qprocessindicator.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QUuid>
#include <QWidget>

// A window as the request builders see it: the busy indicator as a child, a
// starting button, and a main window behind it.
struct Fixture
{
    QWidget main;
    QWidget *window = new QWidget;
    QProcessIndicator *indicator = new QProcessIndicator(window);
    QPushButton *button = new QPushButton(QStringLiteral("查询"), window);

    Fixture()
    {
        window->resize(400, 300);
        UserStore::setMainWindow(&main);
    }
    ~Fixture() { delete window; }

    Service::Call call(const QString &path)
    {
        Service::Call c;
        c.path = path;
        c.window = window;
        c.indicator = indicator;
        c.control = button;
        c.logName = QStringLiteral("loadData");
        return c;
    }
    bool allEnabled() const { return window->isEnabled() && button->isEnabled() && main.isEnabled(); }
};

// Counts what reached the window.
struct Outcome
{
    int data = 0;
    int failed = 0;
    int timeouts = 0;
    QJsonObject reply;
    QString error;

    void attach(Service::Call &c)
    {
        c.onData = [this](const QJsonObject &r) {
            ++data;
            reply = r;
        };
        c.onFailed = [this](const QString &e) {
            ++failed;
            error = e;
        };
        c.onTimeout = [this] { ++timeouts; };
    }
};

static QStringList texts(const QString &kind)
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(kind))
        out << b.text;
    return out;
}

class tst_Service : public QObject
{
    Q_OBJECT

private:
    TestServer server;

private slots:
    void initTestCase()
    {
        qputenv("TESSALOOM_SERVICE_URL", server.baseUrl().toUtf8());
        QString error;
        QVERIFY2(initServiceAddresses(&error), qPrintable(error));
        QCOMPARE(serviceBaseUrl, server.baseUrl());
    }

    void init()
    {
        server.clear();
        UiSeam::clearRecords();
        UserStore::current().reset();
        UserStore::current().isLoggedIn = true;
        UserStore::current()._id = QStringLiteral("5f0c1a2b3c4d5e6f70819203");
        UserStore::current().password = QStringLiteral("session-token-1");
    }

    void lostRepliesAreRetriedWithTheSameRequestId()
    {
        server.script(QStringLiteral("POST"), QStringLiteral("/admin/addorder"),
            { TestServer::Reply::error(502), TestServer::Reply::dropped(),
                TestServer::Reply::json(TestServer::ok(QJsonObject { { "_id", "o1" } })) });
        Fixture f;
        Outcome out;
        Service::Call c = f.call(QStringLiteral("/admin/addorder"));
        c.body = QJsonObject { { "style", "T恤" } };
        out.attach(c);
        Service::send(c);

        QTRY_COMPARE(out.data, 1);
        QCOMPARE(out.failed, 0);
        QCOMPARE(out.timeouts, 0);
        QCOMPARE(out.reply.value("data").toObject().value("_id").toString(), QStringLiteral("o1"));
        QCOMPARE(texts(QStringLiteral("toast")), QStringList());
        QVERIFY(UiSeam::boxes().isEmpty());
        QVERIFY(f.allEnabled());

        const QList<TestServer::Request> sent = server.requests(QStringLiteral("/admin/addorder"));
        QCOMPARE(sent.size(), 3);
        const QString id = sent.at(0).header(QStringLiteral("X-Request-Id"));
        QVERIFY(!QUuid::fromString(id).isNull());
        for (const TestServer::Request &r : sent) {
            QCOMPARE(r.header(QStringLiteral("X-Request-Id")), id);
            QCOMPARE(r.json(), c.body);
        }

        // A second request is a different one.
        Service::send(c);
        QTRY_COMPARE(out.data, 2);
        QVERIFY(server.requests(QStringLiteral("/admin/addorder")).last().header(QStringLiteral("X-Request-Id")) != id);
    }
};

TESS_TEST_MAIN(tst_Service)
#include "tst_service.moc"
