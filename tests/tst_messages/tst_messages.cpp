// The message centre and the screen-capture lookup, against the loopback
// test server: what was asked, what the window shows, what was stored.

#include "base/settings.h"
#include "common/qrcodeimage.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "messages/messageform.h"
#include "messages/screenwidget.h"
#include "net/service.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QUrlQuery>

#include <memory>

namespace {

// The id in this path must match the "_id" given to logInAs, since list replies are scripted and
// list requests counted under it.
const QString kList = QStringLiteral("/messages/u 1");
const QString kRecentKey = QStringLiteral("MYLIST/SELFSELECT");

// Builds one record as the list returns it: id and read status outside, the texts nested under
// "messageId". A detail reply may also be flat, as the one for r2 in clickMarksReadAndFillsPreview
// shows.
QJsonObject message(const QString &id, const QString &status, const QString &title, const QString &content,
    const QString &type = QStringLiteral("订单"))
{
    return QJsonObject { { "_id", id }, { "status", status },
        { "messageId",
            QJsonObject { { "title", title }, { "content", content }, { "type", type },
                { "createdAt", "2024-03-05T08:09:10.123Z" }, { "action", "" } } } };
}

// Ids run on from first, so page(1, 20) gives m1 to m20 and page(21, 5) gives m21 to m25. Tests
// tell pages apart by these ids.
QJsonArray page(int first, int count)
{
    QJsonArray out;
    for (int i = first; i < first + count; ++i)
        out.append(message(QStringLiteral("m%1").arg(i), "unread", QStringLiteral("标题%1").arg(i), "内容"));
    return out;
}

TestServer::Reply listReply(const QJsonArray &records, bool hasMore)
{
    return TestServer::Reply::json(QJsonObject { { "list", records }, { "hasMore", hasMore } });
}

// Joins each recorded box as kind|title|text, the same form as the "box" column of
// classification_data, so the two can be compared as strings.
QStringList boxTexts()
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxes())
        out << b.kind + QLatin1Char('|') + b.title + QLatin1Char('|') + b.text;
    return out;
}

// A desktop picture with a real code at (100, 100).
QPixmap desktopWith(const QString &text, const QSize &size)
{
    QPixmap desktop(size);
    // A new QPixmap has undefined content; without the fill, a picture meant to hold no code would
    // be random pixels.
    desktop.fill(Qt::white);
    if (!text.isEmpty()) {
        const QImage code = QrCodeImage::encode(text, Qt::black);
        // The painter ends with this block, before the pixmap is returned, because a pixmap should
        // not be copied while it is being painted on.
        QPainter p(&desktop);
        // Each image pixel becomes a 5 by 5 block. The code has to stay inside the area that
        // classification drags, which ends at 400, so the image may be at most (400 - 100) / 5 =
        // 60 pixels wide.
        p.drawImage(QRect(100, 100, code.width() * 5, code.height() * 5), code);
    }
    return desktop;
}

// A drag with the button held (QTest::mouseMove only moves the cursor).
void drag(QWidget *w, const QPoint &from, const QPoint &via, const QPoint &to)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (const QPoint &p : { via, to }) {
        // For a move, Qt expects NoButton as the button that caused the event and the held ones in
        // the buttons argument; a handler testing buttons() sees the left one down.
        QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so the event may live on the stack and both moves are
        // handled before the release.
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

} // namespace

// Drives the two windows through their own slots and widgets and checks three sides: the requests
// the loopback server received, what the widgets show, and which boxes or settings resulted.
// initTestCase points the global addresses at the server once; init then empties the shared
// records before each function and each data row. Replies must be scripted before the action that
// asks for them. Checks after network traffic use the QTRY macros, as replies come through the
// event loop, while a plain QCOMPARE right after a call proves the effect was immediate.
class TestMessages : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase runs once, init before each test and row,
    // and a slot ending in _data fills the table for the test it is named after.
    void initTestCase();
    void init();

    void firstPageAndQuery();
    void emptyAndBareArrayReplies_data();
    void emptyAndBareArrayReplies();
    void clickMarksReadAndFillsPreview_data();
    void clickMarksReadAndFillsPreview();
    void formatTime_data();
    void formatTime();
    void failedPageIsAskedAgain();
    void tabSwitchDropsOldReply();
    void aLateDetailKeepsTheNewerPreview();
    void markAllReloadsUnderUnread();
    void markReadWithoutAnswer_data();
    void markReadWithoutAnswer();

    void selectionGeometry();
    void classification_data();
    void classification();
    void closeKeepsQuitSetting();
    void saveCancelledKeepsWindow();

private:
    std::unique_ptr<MessageForm> openCentre(const QList<TestServer::Reply> &pages);
    // Holds what arrived since the last clear, so a test that counts requests after some action
    // first calls clearRequests.
    QList<TestServer::Request> listRequests() const { return server.requests(kList); }
    // The window's fields are read through these accessors alone, so a renamed field needs a
    // change here and not in the tests.
    static QListWidget *list(MessageForm &f) { return f.m_list; }
    static int currentPage(MessageForm &f) { return f.currentPage; }
    static bool hasMore(MessageForm &f) { return f.hasMore; }
    static bool loading(MessageForm &f) { return f.isLoading; }
    static QLabel *empty(MessageForm &f) { return f.m_empty; }
    static QTextEdit *content(MessageForm &f) { return f.m_content; }
    static QLabel *title(MessageForm &f) { return f.m_title; }
    static QPushButton *markAll(MessageForm &f) { return f.m_markAll; }
    static QList<QPushButton *> tabs(MessageForm &f) { return f.m_tabs; }

    // One server serves the whole run, because the base address taken from it in initTestCase is
    // not set again.
    TestServer server;
    // Registered by pointer in initTestCase, so it has to live as long as the tests that use the
    // capture window.
    QWidget mainWindow;
};

void TestMessages::initTestCase()
{
    // Must come first: the three code prefixes below are built from it, and classification makes
    // its codes from the same address.
    serviceBaseUrl = server.baseUrl();
    orderQrPrefix = serviceBaseUrl + QStringLiteral("/qrcode/o/");
    customerQrPrefix = serviceBaseUrl + QStringLiteral("/qrcode/c/");
    factoryQrPrefix = serviceBaseUrl + QStringLiteral("/qrcode/f/");
    // The _id is sent percent-encoded.
    Fixtures::logInAs({ { "_id", "u 1" }, { "password", "session-token" }, { "belong_id", "f-1" } });
    UserStore::setMainWindow(&mainWindow);
    // No case here waits for a time-out; a held reply must outlast it.
    Service::setTestLimits(120000, 0);
}

void TestMessages::init()
{
    server.clear();
    // The box log outlives a test; left uncleared, an earlier row's box would be the first entry
    // that classification looks at.
    UiSeam::clearRecords();
    // The message centre's replies carry no envelope; mark-read answers are
    // not read.
    server.script("PUT", QStringLiteral("/messages/u 1/markAllAsRead"), { TestServer::Reply::raw("{}") });
}

// Opens the window and returns once its first page has settled, whether it succeeded or failed.
// Not usable with a held first reply, as the loading flag would stay set until the wait runs out.
std::unique_ptr<MessageForm> TestMessages::openCentre(const QList<TestServer::Reply> &pages)
{
    // Scripted before the window exists, because it asks for page 1 by itself. Several replies
    // answer successive requests in order.
    server.script("GET", kList, pages);
    auto f = std::make_unique<MessageForm>();
    // The low height matters: failedPageIsAskedAgain needs 20 cards to overflow the list so that
    // there is something to scroll.
    f->resize(800, 400);
    f->show();
    // A warning instead of QVERIFY, since the Qt Test check macros return without a value and
    // cannot be used in a function that returns one.
    if (!QTest::qWaitFor([&] { return !loading(*f); }, 30000))
        qWarning("the first page never settled");
    return f;
}

void TestMessages::firstPageAndQuery()
{
    auto f = openCentre({ listReply(page(1, 3), true) });
    QCOMPARE(list(*f)->count(), 3);
    // The first row becomes current without any click.
    QCOMPARE(list(*f)->currentRow(), 0);
    // isVisibleTo asks whether the label would show if the window did, so the result does not
    // depend on the window system having exposed it.
    QVERIFY(!empty(*f)->isVisibleTo(f.get()));
    QCOMPARE(listRequests().size(), 1);
    const TestServer::Request first = listRequests().first();
    QCOMPARE(first.method, QStringLiteral("GET"));
    // An exact match, which also proves that the first tab sends neither a type nor a status.
    QCOMPARE(first.query, QStringLiteral("page=1&pageSize=20"));
    QCOMPARE(first.header("username"), QStringLiteral("u 1"));
    QCOMPARE(first.header("password"), QStringLiteral("session-token"));
    // The button belongs to the unread tab; markAllReloadsUnderUnread finds it visible there.
    QVERIFY(!markAll(*f)->isVisibleTo(f.get()));

    // A type tab adds its word, encoded as UTF-8.
    server.clearRequests();
    tabs(*f).at(2)->click();
    QTRY_COMPARE(listRequests().size(), 1);
    // Decoding the value first keeps the check independent of how the escapes are written, for
    // example in upper or lower case hex.
    QCOMPARE(
        QUrlQuery(listRequests().first().query).queryItemValue("type", QUrl::FullyDecoded), QStringLiteral("系统"));
    QVERIFY(tabs(*f).at(2)->isChecked());
    QVERIFY(!tabs(*f).at(0)->isChecked());
}

void TestMessages::emptyAndBareArrayReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("more");
    QTest::addColumn<bool>("emptyShown");
    // An empty list shows the hint even when the flag promises more, and the flag itself is still
    // kept as sent.
    QTest::newRow("empty first page") << QByteArray(R"({"list":[],"hasMore":true})") << 0 << true << true;
    // A bare array has no place for the flag, so paging ends there; a missing flag in the next row
    // is read the same way.
    QTest::newRow("bare array ends paging") << QJsonDocument(page(1, 2)).toJson() << 2 << false << false;
    QTest::newRow("hasMore missing") << QJsonDocument(QJsonObject { { "list", page(1, 1) } }).toJson() << 1 << false
                                     << false;
    // "hasMore" reads yes by the common rule, whatever shape it comes in.
    for (const Fixtures::YesNoCase &c : Fixtures::yesNoCases()) {
        // The case decides in what form the flag is written into the body, and c.yes is the
        // reading expected from it.
        const QJsonObject body = Fixtures::withYesNo(QJsonObject { { "list", page(1, 1) } }, "hasMore", c);
        QTest::addRow("hasMore %s", qPrintable(c.name)) << QJsonDocument(body).toJson() << 1 << c.yes << false;
    }
}

void TestMessages::emptyAndBareArrayReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, rows);
    QFETCH(bool, more);
    QFETCH(bool, emptyShown);
    auto f = openCentre({ TestServer::Reply::raw(body) });
    QCOMPARE(list(*f)->count(), rows);
    QCOMPARE(hasMore(*f), more);
    QCOMPARE(empty(*f)->isVisibleTo(f.get()), emptyShown);
    // List and hint take turns: exactly one of them is shown.
    QCOMPARE(list(*f)->isVisibleTo(f.get()), !emptyShown);
    if (emptyShown)
        QCOMPARE(empty(*f)->text(), QStringLiteral("暂无消息"));
}

// A mark-read is done once the service answers it with a 2xx whose body is
// empty or JSON; what the JSON says is not read.
void TestMessages::clickMarksReadAndFillsPreview_data()
{
    QTest::addColumn<TestServer::Reply>("marked");
    QTest::newRow("empty object") << TestServer::Reply::raw("{}");
    QTest::newRow("empty body") << TestServer::Reply::raw(QByteArray());
    QTest::newRow("no content") << TestServer::Reply::raw(QByteArray(), 204);
    QTest::newRow("the record") << TestServer::Reply::json(message("r2", "read", "二", ""));
}

void TestMessages::clickMarksReadAndFillsPreview()
{
    QFETCH(TestServer::Reply, marked);
    // The markup in r1 would vanish or turn bold if a label or the preview treated it as rich
    // text, so seeing it literally proves it was taken as plain text.
    QJsonArray records { message("r1", "read", "<b>一</b>", "<img src='x'>正文"), message("r2", "unread", "二", "") };
    auto f = openCentre({ listReply(records, false) });
    server.script("PUT", QStringLiteral("/messages/u 1/r1"), { marked });
    server.script("PUT", QStringLiteral("/messages/u 1/r2"), { marked });
    // The details carry more than the cards.
    server.scriptJson(
        "GET", QStringLiteral("/messages/detail/r1"), message("r1", "read", "<b>一</b>", "<img src='x'>正文全文"));
    // The detail says unread: a second mark-read follows.
    server.scriptJson("GET", QStringLiteral("/messages/detail/r2"),
        QJsonObject { { "_id", "r2" }, { "status", "unread" }, { "title", "二（详）" } });

    // Already read: still marked. The card's texts at once, then the detail's.
    f->onItemClicked(list(*f)->item(0));
    // No event loop has run since the click, so these texts can come only from the card; the
    // detail's longer text is waited for below.
    QCOMPARE(title(*f)->text(), QStringLiteral("<b>一</b>"));
    QCOMPARE(content(*f)->toPlainText(), QStringLiteral("<img src='x'>正文"));
    QTRY_COMPARE(content(*f)->toPlainText(), QStringLiteral("<img src='x'>正文全文"));
    // The record was read already, yet the click still sends its mark-read.
    QTRY_COMPARE(server.count(QStringLiteral("/messages/u 1/r1")), 1);
    QCOMPARE(server.requests(QStringLiteral("/messages/u 1/r1")).first().method, QStringLiteral("PUT"));
    // Texts of the service stay plain text.
    QCOMPARE(title(*f)->textFormat(), Qt::PlainText);
    QCOMPARE(title(*f)->text(), QStringLiteral("<b>一</b>"));
    const auto cardLabels = list(*f)->itemWidget(list(*f)->item(0))->findChildren<QLabel *>();
    for (QLabel *l : cardLabels)
        QCOMPARE(l->textFormat(), Qt::PlainText);

    // Empty content keeps the old preview; the record turns read.
    f->onItemClicked(list(*f)->item(1));
    // This detail has a title but no content, so the title changes while the preview below keeps
    // the text of r1.
    QTRY_COMPARE(title(*f)->text(), QStringLiteral("二（详）"));
    QCOMPARE(content(*f)->toPlainText(), QStringLiteral("<img src='x'>正文全文"));
    // One request comes from the click and one from the detail that still said unread.
    QTRY_COMPARE(server.count(QStringLiteral("/messages/u 1/r2")), 2);
    // The item keeps the record's status under UserRole + 5 and its id under UserRole.
    QTRY_COMPARE(list(*f)->item(1)->data(Qt::UserRole + 5).toString(), QStringLiteral("read"));
    // A read card is dimmed by an opacity effect; markReadWithoutAnswer checks that a card left
    // unread has none.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(list(*f)->itemWidget(list(*f)->item(1))->graphicsEffect());
    QVERIFY(fade);
    QCOMPARE(fade->opacity(), 0.6);
    // Done, so nothing said and the list not read again.
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(list(*f)->count(), 2);
    // Still the request from opening: marking one message updates its card in place and does not
    // reload.
    QCOMPARE(listRequests().size(), 1);
    QVERIFY(UiSeam::boxes().isEmpty());
    QVERIFY(Service::refusedCalls().isEmpty());
}

void TestMessages::formatTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The expected text goes through the local zone as well, so the UTC rows hold on a machine in
    // any time zone.
    const QDateTime utc(QDate(2024, 3, 5), QTime(8, 9, 10, 123), Qt::UTC);
    const QString local = utc.toLocalTime().toString("yyyy-MM-dd HH:mm");
    QTest::newRow("utc with ms") << "2024-03-05T08:09:10.123Z" << local;
    QTest::newRow("utc") << "2024-03-05T08:09:10Z" << local;
    // A time with an explicit offset is shown on its own clock, here 2024-03-05 08:09, and is not
    // converted to the local zone.
    QTest::newRow("offset kept")
        << "2024-03-05T08:09:10+08:00"
        << QDateTime::fromString("2024-03-05T08:09:10+08:00", Qt::ISODate).toString("yyyy-MM-dd HH:mm");
    // Without a zone the digits are taken as they stand and just the seconds are dropped.
    QTest::newRow("space form") << "2024-03-05 08:09:10"
                                << "2024-03-05 08:09";
    // Text that is no date is shown unchanged instead of being blanked.
    QTest::newRow("unparsed") << "昨天"
                              << "昨天";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMessages::formatTime()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(MessageForm::formatMessageTime(text), shown);
    // The avatar is the first character of the type, and an empty type gives an empty avatar.
    // These two checks do not depend on the row.
    QCOMPARE(MessageForm::avatarText(QStringLiteral("系统")), QStringLiteral("系"));
    QCOMPARE(MessageForm::avatarText(QString()), QString());
}

void TestMessages::failedPageIsAskedAgain()
{
    // The replies in order: a full page of 20, a failure for page 2, then the 5 records of page 2.
    auto f = openCentre({ listReply(page(1, 20), true), TestServer::Reply::error(500), listReply(page(21, 5), false) });
    QCOMPARE(currentPage(*f), 1);
    QScrollBar *bar = list(*f)->verticalScrollBar();
    // Without a scroll range the next step could not move the bar, and no further page would be
    // asked for.
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QTRY_COMPARE(listRequests().size(), 2);
    // The failure has to be settled before scrolling again, so that the second attempt starts from
    // an idle window.
    QTRY_VERIFY(!loading(*f));
    // The page number moves on with a successful reply, not with the request; otherwise the retry
    // would ask for page 3 and skip five records.
    QCOMPARE(currentPage(*f), 1);
    QCOMPARE(list(*f)->count(), 20);
    // The bar already stands at its maximum, and setting the same value emits no signal. Going to
    // 0 first makes the next line a real change.
    bar->setValue(0);
    bar->setValue(bar->maximum());
    QTRY_COMPARE(listRequests().size(), 3);
    QVERIFY(listRequests().at(1).query.startsWith("page=2&"));
    QVERIFY(listRequests().at(2).query.startsWith("page=2&"));
    // The new page is appended: 20 + 5 = 25.
    QTRY_COMPARE(list(*f)->count(), 25);
    QCOMPARE(currentPage(*f), 2);
    QVERIFY(!hasMore(*f));
}

void TestMessages::tabSwitchDropsOldReply()
{
    // The "全部" reply is held until the unread tab's has come.
    server.script(
        "GET", kList, { TestServer::Reply::held(TestServer::Reply::raw(QJsonDocument(page(1, 3)).toJson())) });
    // Built by hand because openCentre waits for loading to end, which the held reply prevents.
    auto f = std::make_unique<MessageForm>();
    f->show();
    // The first request must have reached the server before the list is scripted anew, or it might
    // take the reply meant for the unread tab.
    QTRY_COMPARE(listRequests().size(), 1);
    // The unread tab asks at once; the "全部" reply that comes later is dropped.
    server.script("GET", kList, { listReply(page(50, 1), false) });
    tabs(*f).at(1)->click();
    QTRY_COMPARE(listRequests().size(), 2);
    QVERIFY(listRequests().at(1).query.endsWith("status=unread"));
    QTRY_COMPARE(list(*f)->count(), 1);
    server.releaseDelayedReplies();
    QTRY_VERIFY(server.idle());
    QTRY_VERIFY(!loading(*f));
    QTRY_VERIFY(TestHelpers::nothingInFlight()); // the late reply has been handled (or dropped)
    // Had the late reply been used, its three records m1 to m3 would show here, in place of m50 or
    // beside it.
    QCOMPARE(list(*f)->count(), 1);
    QCOMPARE(list(*f)->item(0)->data(Qt::UserRole).toString(), QStringLiteral("m50"));
}

// Two clicks in a row: the first message's detail, answered last, leaves
// the preview to the message clicked last.
void TestMessages::aLateDetailKeepsTheNewerPreview()
{
    // Both records are read already and their details say so too, so no status change mixes into
    // this test.
    QJsonArray records { message("r1", "read", "一", "正文一"), message("r2", "read", "二", "正文二") };
    auto f = openCentre({ listReply(records, false) });
    server.script("PUT", QStringLiteral("/messages/u 1/r1"), { TestServer::Reply::raw("{}") });
    server.script("PUT", QStringLiteral("/messages/u 1/r2"), { TestServer::Reply::raw("{}") });
    server.script("GET", QStringLiteral("/messages/detail/r1"),
        { TestServer::Reply::held(message("r1", "read", "一（详）", "正文一全文")) });
    server.scriptJson("GET", QStringLiteral("/messages/detail/r2"), message("r2", "read", "二（详）", "正文二全文"));
    f->onItemClicked(list(*f)->item(0));
    // Waiting for the first detail request to arrive makes sure it takes the held reply before the
    // second click is made.
    QTRY_COMPARE(server.count(QStringLiteral("/messages/detail/r1")), 1);
    f->onItemClicked(list(*f)->item(1));
    QTRY_COMPARE(content(*f)->toPlainText(), QStringLiteral("正文二全文"));
    server.releaseDelayedReplies();
    QTRY_VERIFY(server.idle());
    // The late reply must have been handled before the last two checks, or they would pass without
    // having tested anything.
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(title(*f)->text(), QStringLiteral("二（详）"));
    QCOMPARE(content(*f)->toPlainText(), QStringLiteral("正文二全文"));
}

void TestMessages::markAllReloadsUnderUnread()
{
    auto f = openCentre({ listReply(page(1, 2), false) });
    tabs(*f).at(1)->click();
    QTRY_VERIFY(!loading(*f));
    QVERIFY(markAll(*f)->isVisibleTo(f.get()));
    // Drops the requests made by opening and by the tab switch, so the counts below belong to the
    // button alone.
    server.clearRequests();
    // The reload finds nothing unread, which is what brings up the empty hint at the end.
    server.script("GET", kList, { listReply(QJsonArray(), false) });
    markAll(*f)->click();
    QTRY_COMPARE(server.count(QStringLiteral("/messages/u 1/markAllAsRead")), 1);
    QTRY_COMPARE(listRequests().size(), 1);
    // The reload starts over at page 1 and keeps the filter of the current tab.
    QCOMPARE(listRequests().first().query, QStringLiteral("page=1&pageSize=20&status=unread"));
    QTRY_VERIFY(empty(*f)->isVisibleTo(f.get()));
}

// Marking read twice does no harm, and the window reports no failure: a
// mark-read whose answer was lost (or that failed) changes nothing the user
// sees; a lost "全部已读" reads the list again, unsaid, as a done one does. A
// 5xx but the service's busy 503 may come after the service marked it.
void TestMessages::markReadWithoutAnswer_data()
{
    // "unknown" means the service may have done the marking although no usable answer came. Each
    // reply is tried on both paths, which gives twelve rows.
    QTest::addColumn<QString>("which"); // "one" or "all"
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<bool>("unknown");
    for (const char *which : { "one", "all" }) {
        QTest::addRow("%s: connection closed", which) << which << TestServer::Reply::dropped() << true;
        QTest::addRow("%s: a gateway's 502", which) << which << TestServer::Reply::raw("<html>502</html>", 502) << true;
        // Status 200 is not enough: the body is not JSON, so it cannot be the service's own
        // answer.
        QTest::addRow("%s: a portal's 200 page", which)
            << which << TestServer::Reply::raw("<html><body>请先登录网络</body></html>") << true;
        QTest::addRow("%s: a 500 with the envelope", which) << which << TestServer::Reply::error(500) << true;
        // Busy and not found are clear refusals, so nothing was marked and no reload is expected.
        QTest::addRow("%s: the service busy", which) << which << TestServer::Reply::error(503) << false;
        QTest::addRow("%s: no such message", which) << which << TestServer::Reply::error(404) << false;
    }
}

void TestMessages::markReadWithoutAnswer()
{
    QFETCH(QString, which);
    QFETCH(TestServer::Reply, reply);
    QFETCH(bool, unknown);
    auto f = openCentre({ listReply(page(1, 2), false) });
    // The mark-all button is shown under this tab, and the same tab serves the single case so that
    // both start alike.
    tabs(*f).at(1)->click();
    QTRY_VERIFY(!loading(*f));
    const QString path = which == QLatin1String("all") ? QStringLiteral("/messages/u 1/markAllAsRead")
                                                       : QStringLiteral("/messages/u 1/m1");
    server.script("PUT", path, { reply });
    // The detail names no status, so it causes no second mark-read and the count of 1 below holds.
    server.scriptJson("GET", QStringLiteral("/messages/detail/m1"), QJsonObject { { "_id", "m1" } });
    server.script("GET", kList, { listReply(page(1, 2), false) });
    server.clearRequests();
    UiSeam::clearRecords();
    if (which == QLatin1String("all"))
        markAll(*f)->click();
    else
        f->onItemClicked(list(*f)->item(0));
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(server.count(path), 1);
    QVERIFY2(UiSeam::boxes().isEmpty(), qPrintable(boxTexts().join('\n')));
    // One reload if "all" ended unknown, otherwise none: "all" with a 502 gives 1, "all" with a
    // 503 gives 0, "one" with a 502 gives 0.
    QCOMPARE(listRequests().size(), which == QLatin1String("all") && unknown ? 1 : 0);
    // The cards stand as they were: none turned read, none taken away.
    QTRY_VERIFY(!loading(*f));
    QCOMPARE(list(*f)->count(), 2);
    QCOMPARE(list(*f)->item(0)->data(Qt::UserRole).toString(), QStringLiteral("m1"));
    QCOMPARE(list(*f)->item(0)->data(Qt::UserRole + 5).toString(), QStringLiteral("unread"));
    QVERIFY(!qobject_cast<QGraphicsOpacityEffect *>(list(*f)->itemWidget(list(*f)->item(0))->graphicsEffect()));
    QVERIFY(Service::refusedCalls().isEmpty());
}

void TestMessages::selectionGeometry()
{
    CaptureSelection forward;
    forward.screenWidth = 800;
    forward.screenHeight = 600;
    // Copied before the press points are set, so both selections share the screen size and differ
    // just in the direction of the drag.
    CaptureSelection reverse = forward;
    forward.pressX = 10, forward.pressY = 20;
    forward.dragTo(110, 220);
    reverse.pressX = 110, reverse.pressY = 220;
    reverse.dragTo(10, 20);
    // QRect serves here as a holder for four numbers. Its last two arguments are the right and
    // bottom edges, not a width and height. Dragging either way must give left < right and top <
    // bottom.
    QCOMPARE(QRect(reverse.left, reverse.top, reverse.right, reverse.bottom),
        QRect(forward.left, forward.top, forward.right, forward.bottom));
    QCOMPARE(QRect(forward.left, forward.top, forward.right, forward.bottom), QRect(10, 20, 110, 220));

    // Against the left and top edges: pinned at 0, rectangle stretched.
    CaptureSelection s = forward;
    // Left 10 - 30 = -20 and top 20 - 50 = -30 are both pinned to 0, while right and bottom stay
    // at 110 and 220, so the rectangle grows from 100 by 200 to 110 by 220.
    s.moveBy(-30, -50);
    QCOMPARE(QRect(s.left, s.top, s.right, s.bottom), QRect(0, 0, 110, 220));
    // Against the right and bottom edges: stretched to the screen.
    s = forward;
    // Right 110 + 750 = 860 is cut to 800 and bottom 220 + 500 = 720 to 600, while left and top
    // stay at 10 and 20.
    s.moveBy(750, 500);
    QCOMPARE(QRect(s.left, s.top, s.right, s.bottom), QRect(10, 20, 800, 600));
    // The drag's end point follows the clamped corner, not the unclamped 860 and 720.
    QCOMPARE(QPoint(s.currentX, s.currentY), QPoint(800, 600));
}

void TestMessages::classification_data()
{
    QTest::addColumn<QString>("code"); // appended to the server address
    QTest::addColumn<bool>("accept");
    // Compared as the start of the box text, so a row may give just the kind. An empty table entry
    // would match anything.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("recent");
    // The style's angle brackets must arrive escaped in the question, and the accepted order's id
    // goes in front of the ones already stored.
    QTest::newRow("order, accepted")
        << "/qrcode/o/2024000001" << true
        << "question|温馨提示|二维码识别成功，是否将编号：2024000001，款式：T恤&lt;1&gt; 的订单添加到历史记录？"
        << "oid-9,oid-1";
    // Declining still looks the order up and asks, but the stored list stays as it was.
    QTest::newRow("order, declined") << "/qrcode/o/2024000001" << false << "question"
                                     << "oid-1";
    QTest::newRow("factory") << "/qrcode/f/abc" << true
                             << "information|温馨提示|请使用手机扫描工厂二维码，并在手机上确认"
                             << "oid-1";
    QTest::newRow("customer") << "/qrcode/c/abc" << true
                              << "information|温馨提示|请使用手机扫描客户二维码，并在手机上确认"
                              << "oid-1";
    // A code from elsewhere and a picture without a code lead to the same message.
    QTest::newRow("other") << "https://example.com/x" << true
                           << "information|温馨提示|截图区域中不存在Tessaloom二维码，请确认"
                           << "oid-1";
    QTest::newRow("nothing") << "" << true << "information|温馨提示|截图区域中不存在Tessaloom二维码，请确认"
                             << "oid-1";
}

void TestMessages::classification()
{
    QFETCH(QString, code);
    QFETCH(bool, accept);
    QFETCH(QString, box);
    QFETCH(QString, recent);
    // A known start value for each row, since an accepted row leaves the stored list changed.
    SetInidate(kRecentKey, "oid-1");
    server.scriptJson("POST", "/admin/getorderinfobyorderid",
        TestServer::ok(QJsonObject { { "id", "2024000001" }, { "style", "T恤<1>" }, { "_id", "oid-9" } }));
    // A leading slash puts the server address in front, so "/qrcode/o/2024000001" becomes
    // orderQrPrefix followed by 2024000001. Other text is used as it is, and empty text draws no
    // code.
    const QString text = code.isEmpty() ? QString() : code.startsWith('/') ? serviceBaseUrl + code : code;
    ScreenWidget *w = ScreenWidget::instance();
    // The picture has the size the window takes for the screen, so a point in the window is the
    // same point in the picture. It must be set before startCapture.
    UiSeam::setScreenPicture(desktopWith(text, QSize(w->selection().screenWidth, w->selection().screenHeight)));
    // Set ahead of time, because the question comes up from within the event loop while the test
    // is waiting.
    UiSeam::setNextAnswer(accept);
    ScreenWidget::startCapture();
    QTRY_VERIFY(w->isVisible());
    // Drag from bottom right to top left around the code.
    drag(w, QPoint(400, 400), QPoint(200, 200), QPoint(60, 60));
    QCOMPARE(w->selection().mode, 1);
    QCOMPARE(QRect(w->selection().left, w->selection().top, w->selection().right, w->selection().bottom),
        QRect(60, 60, 400, 400));
    w->scanQRcode();
    QVERIFY(!w->isVisible());
    // The main window comes up usable while the lookup is on its way.
    QVERIFY(mainWindow.isEnabled());
    if (box.startsWith("question")) {
        QTRY_COMPARE(UiSeam::boxesOfKind("question").size(), 1);
        // The id sent is the part of the code after the prefix, and belong_id is that of the user
        // logged in by initTestCase.
        const QJsonObject sent = server.requests("/admin/getorderinfobyorderid").first().json();
        QCOMPARE(sent, (QJsonObject { { "id", "2024000001" }, { "belong_id", "f-1" } }));
        QTRY_VERIFY(w->isEnabled());
        QTRY_VERIFY(mainWindow.isEnabled());
    }
    // value(0) yields an empty string when no box was recorded, so the check fails with a message
    // instead of reading past the end.
    QVERIFY2(boxTexts().value(0).startsWith(box), qPrintable(boxTexts().join('\n')));
    QCOMPARE(GetInidate(kRecentKey), recent);
    // The other kinds are told apart by the text alone, without asking the server.
    if (!box.startsWith("question"))
        QCOMPARE(server.count("/admin/getorderinfobyorderid"), 0);
    // The prefix decides the kind; neither a tail that is no number nor a trailing slash changes
    // it.
    QCOMPARE(ScreenWidget::classify(orderQrPrefix + "x/"), ScreenWidget::CodeKind::Order);
}

void TestMessages::closeKeepsQuitSetting()
{
    // Set before the window is used, so that the check below notices if showing or closing it
    // changes the setting.
    QApplication::setQuitOnLastWindowClosed(false);
    ScreenWidget *w = ScreenWidget::instance();
    w->show();
    QTRY_VERIFY(w->isVisible());
    // The window may refuse the close event and hide itself instead, so either return value is
    // accepted; the next line demands that it is hidden.
    QVERIFY(w->close() == false || !w->isVisible());
    QVERIFY(!w->isVisible());
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    // Closing must not delete the shared instance, as later captures use it again.
    QVERIFY(ScreenWidget::instance() == w);
}

void TestMessages::saveCancelledKeepsWindow()
{
    ScreenWidget *w = ScreenWidget::instance();
    UiSeam::setScreenPicture(desktopWith(QString(), QSize(w->selection().screenWidth, w->selection().screenHeight)));
    w->show();
    QTRY_VERIFY(w->isVisible());
    drag(w, QPoint(10, 10), QPoint(30, 30), QPoint(50, 40));
    // An empty file name is what a cancelled file dialog returns.
    UiSeam::setNextFileName(QString());
    w->saveScreenOther();
    QVERIFY(w->isVisible());
    // The selection also survives the cancel, so the second save needs no new drag.
    QCOMPARE(w->selection().right, 50);

    // Given without a suffix; the image is read back with ".png" added, so saving has to append
    // it.
    const QString path = TestEnv::home() + "/shot";
    UiSeam::setNextFileName(path);
    w->saveScreenOther();
    QVERIFY(!w->isVisible());
    const QImage saved(path + ".png");
    // From (10, 10) to (50, 40) gives 50 - 10 = 40 by 40 - 10 = 30: the right and bottom edges are
    // not part of the picture.
    QCOMPARE(saved.size(), QSize(40, 30));
    QCOMPARE(UiSeam::fileDialogCaptions().last(), QStringLiteral("save image"));
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included after it.
TESS_TEST_MAIN(TestMessages)
#include "tst_messages.moc"
