/*
 * Checks how avatar pictures are downloaded, cut to a circle, cached and replaced by a fallback. A
 * local TestServer plays scripted replies, and its request counts show whether a call went to the
 * network or was answered from memory. The blocking, cache-only and asynchronous lookups share the
 * cache behind avatarCache(), keyed by address, so it has to be emptied before each test. Pictures
 * are recognised by the colour of their middle pixel or by comparing whole images with the
 * fallback.
 */
#include "common/userstore.h"
#include "fixtures.h"
#include "testenv.h"
#include "testserver.h"

#include <QBuffer>
#include <QImage>

namespace {

TestServer::Reply png(const QColor &colour)
{
    // Twice as wide as high, so the picture cannot fill a circle without being scaled and cropped.
    TestServer::Reply reply = TestServer::Reply::raw(Fixtures::pngBytes(colour, QSize(40, 20)));
    reply.contentType = "image/png";
    return reply;
}

QRgb centre(const QPixmap &pixmap)
{
    // The middle pixel lies clear of the ring and the transparent corners, so it shows the
    // picture's own colour.
    const QImage image = pixmap.toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

} // namespace

class tst_Avatar : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test also runs this before each data row, so a picture cached by one row cannot answer
    // for the next.
    void init() { avatarCache().clear(); }
    void circularPixmapShape();
    void emptyAddressNeedsNoNetwork();
    void failedAddressIsTriedThreeTimesEveryCall();
    void downloadedAvatarIsCached();
    void oversizedAvatarFallsBack_data();
    void oversizedAvatarFallsBack();
    void asyncLoadRetriesWithoutBlocking();
    void asyncLoadStopsForAGoneContext();
};

void tst_Avatar::circularPixmapShape()
{
    // To cover 40 x 40 this source grows to 40 x 80 and loses the surplus height. Fitted inside
    // instead, it would be 20 x 40 and leave x = 5 bare, which is the pixel checked below.
    QPixmap red(30, 60);
    red.fill(Qt::red);
    const QImage image = circularPixmap(red, 40, 3).toImage();
    QCOMPARE(image.size(), QSize(40, 40));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // outside the circle
    QCOMPARE(qAlpha(image.pixel(39, 39)), 0);
    QCOMPARE(image.pixel(20, 1), QColor(QStringLiteral("#e5e7eb")).rgba()); // the ring
    QCOMPARE(image.pixel(20, 20), QColor(Qt::red).rgba()); // the picture fills the inside
    QCOMPARE(image.pixel(5, 20), QColor(Qt::red).rgba()); // a tall source is scaled to cover the width

    // Without a ring the picture reaches the edge.
    const QImage plain = circularPixmap(red, 40, 0).toImage();
    QCOMPARE(plain.pixel(20, 1), QColor(Qt::red).rgba());
}

void tst_Avatar::emptyAddressNeedsNoNetwork()
{
    const QPixmap picture(QStringLiteral(":/assets/images/userset.png"));
    QVERIFY(!picture.isNull());
    // The expected fallback is rebuilt here from the bundled picture with size 42 and ring 3, so
    // that whole images can be compared.
    const QPixmap fallback = circularPixmap(picture, 42, 3);
    QCOMPARE(qAlpha(centre(fallback)), 255);
    for (const QString &address : { QString(), QStringLiteral("   ") })
        QCOMPARE(circularAvatarPixmap(address, 42).toImage(), fallback.toImage());
    // An address never loaded is not fetched by the cached lookup; one that
    // refuses the connection falls back after its tries and is not kept.
    const int port = TestServer::refusedPort();
    QVERIFY(port > 0);
    const QString refused = QStringLiteral("http://127.0.0.1:%1/never.png").arg(port);
    QCOMPARE(cachedAvatarPixmap(refused, 42).toImage(), fallback.toImage());
    QCOMPARE(circularAvatarPixmap(refused, 42).toImage(), fallback.toImage());
    QVERIFY(!avatarCache().contains(refused));
}

void tst_Avatar::failedAddressIsTriedThreeTimesEveryCall()
{
    TestServer server;
    // An error status and a body that is no picture both count as failed tries. Were either taken
    // as final, the count below would stop short of three.
    server.script(QStringLiteral("GET"), QStringLiteral("/broken.png"),
        { TestServer::Reply::error(404), TestServer::Reply::raw("not a picture") });
    const QString address = server.baseUrl() + QStringLiteral("/broken.png");
    const QPixmap fallback = circularAvatarPixmap(QString(), 42);

    QCOMPARE(circularAvatarPixmap(address, 42).toImage(), fallback.toImage());
    QCOMPARE(server.count(QStringLiteral("/broken.png")), 3);
    QVERIFY(!avatarCache().contains(address));

    // Nothing is remembered about the failure: the next call tries again.
    QCOMPARE(circularAvatarPixmap(address, 42).toImage(), fallback.toImage());
    // The server's count runs on over both calls: 3 + 3 = 6.
    QCOMPARE(server.count(QStringLiteral("/broken.png")), 6);
}

void tst_Avatar::downloadedAvatarIsCached()
{
    TestServer server;
    // The first try gets the 500 and the second the picture, so success ends the tries after two
    // requests.
    server.script(QStringLiteral("GET"), QStringLiteral("/me.png"), { TestServer::Reply::error(500), png(Qt::blue) });
    const QString address = server.baseUrl() + QStringLiteral("/me.png");

    // Surrounding blanks do not make another cache entry.
    const QPixmap avatar = circularAvatarPixmap(QStringLiteral("  ") + address, 42);
    QCOMPARE(centre(avatar), QColor(Qt::blue).rgba());
    QCOMPARE(server.count(QStringLiteral("/me.png")), 2);
    // The entry sits under the trimmed address, although the call passed leading blanks.
    QVERIFY(!avatarCache().value(address).isNull());

    QCOMPARE(centre(circularAvatarPixmap(address, 42)), QColor(Qt::blue).rgba());
    QCOMPARE(centre(cachedAvatarPixmap(address, 42)), QColor(Qt::blue).rgba());
    // Still two requests, so the lookups above were both answered from the cache.
    QCOMPARE(server.count(QStringLiteral("/me.png")), 2);
}

void tst_Avatar::oversizedAvatarFallsBack_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    // 1LL << 30 is 1 GiB once unpacked, while the compressed body on the wire is far smaller. A
    // limit on received bytes alone would not notice it.
    QTest::newRow("gzip bomb") << TestServer::Reply::gzipBomb(1LL << 30);
    QTest::newRow("50 MB, chunked") << TestServer::Reply::huge(50LL * 1000 * 1000);
    QTest::newRow("50 MB, declared") << TestServer::Reply::huge(50LL * 1000 * 1000, true);
}

// The address comes from the service: whatever it serves, the client takes no
// more than a picture's worth into memory and shows the fallback.
void tst_Avatar::oversizedAvatarFallsBack()
{
    QFETCH(TestServer::Reply, reply);
    TestServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/big.png"), { reply });
    const QString address = server.baseUrl() + QStringLiteral("/big.png");
    const QPixmap fallback = circularAvatarPixmap(QString(), 42);
    QCOMPARE(circularAvatarPixmap(address, 42).toImage(), fallback.toImage());
    QVERIFY(!avatarCache().contains(address));
    // The client asks for an uncompressed body. The gzip row covers a server that compresses all
    // the same.
    const QString encoding
        = server.requests(QStringLiteral("/big.png")).first().header(QStringLiteral("Accept-Encoding"));
    QCOMPARE(encoding, QStringLiteral("identity"));
}

void tst_Avatar::asyncLoadRetriesWithoutBlocking()
{
    TestServer server;
    // An error status, a dropped connection and then the picture: success needs all three tries.
    server.script(QStringLiteral("GET"), QStringLiteral("/slow.png"),
        { TestServer::Reply::error(503), TestServer::Reply::dropped(), png(Qt::green) });
    const QString address = server.baseUrl() + QStringLiteral("/slow.png");

    QObject context;
    QList<bool> first;
    QList<bool> second;
    loadAvatarAsync(address, &context, [&](bool ok) { first << ok; });
    // A second caller for the same address shares the download.
    loadAvatarAsync(address, &context, [&](bool ok) { second << ok; });
    // Loading in place would have run all three tries before returning.
    QVERIFY(first.isEmpty());
    QVERIFY(second.isEmpty());

    // The wait runs the event loop until the first caller is answered. The second gets no wait of
    // its own, so the same finished download has to answer both.
    QTRY_COMPARE(first, QList<bool> { true });
    QCOMPARE(second, QList<bool> { true });
    QCOMPARE(server.count(QStringLiteral("/slow.png")), 3);
    QCOMPARE(centre(cachedAvatarPixmap(address, 42)), QColor(Qt::green).rgba());

    // Cached now: answered at once, no request.
    QList<bool> third;
    loadAvatarAsync(address, &context, [&](bool ok) { third << ok; });
    // Compared without running the event loop, so the callback must have run inside the call.
    QCOMPARE(third, QList<bool> { true });
    QCOMPARE(server.count(QStringLiteral("/slow.png")), 3);

    // Every try failing ends in one false.
    server.script(QStringLiteral("GET"), QStringLiteral("/gone.png"), { TestServer::Reply::error(404) });
    QList<bool> failed;
    loadAvatarAsync(server.baseUrl() + QStringLiteral("/gone.png"), &context, [&](bool ok) { failed << ok; });
    QTRY_COMPARE(failed, QList<bool> { false });
    QCOMPARE(server.count(QStringLiteral("/gone.png")), 3);
}

void tst_Avatar::asyncLoadStopsForAGoneContext()
{
    TestServer server;
    // The 300 ms delay holds the reply back until the context has been deleted.
    server.script(QStringLiteral("GET"), QStringLiteral("/late.png"), { [] {
        TestServer::Reply r = png(Qt::yellow);
        r.delayMs = 300;
        return r;
    }() });
    const QString address = server.baseUrl() + QStringLiteral("/late.png");

    bool called = false;
    auto *context = new QObject;
    loadAvatarAsync(address, context, [&](bool) { called = true; });
    delete context;
    // The download outlives its context and still fills the cache. Waiting for the picture first
    // gives the next check its meaning, because the flag is read only after the reply has been
    // handled.
    QTRY_VERIFY(!avatarCache().value(address).isNull());
    QVERIFY(!called);
}

TESS_TEST_MAIN(tst_Avatar)
#include "tst_avatar.moc"
