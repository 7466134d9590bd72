// The demo's picture store as scripts/run.sh arranges it: the key pair made
// by scripts/storekey.sh beside the demo database, handed to the stand-in and
// the client through the environment. Without a pair the client says why
// pictures cannot be stored and keeps the rest of the order.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "orders/neworderform.h"
#include "standinprocess.h"
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QLatin1String(name));
}

QString boxTexts()
{
    QStringList texts;
    for (const UiSeam::BoxRecord &b : UiSeam::boxes())
        texts << b.kind + QLatin1Char(':') + b.text;
    return texts.join(QLatin1String(" | "));
}

} // namespace

class TestE2eDemoPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void keyFileIsMadeOnceAndPrivate();
    void pictureUploadsWithThePairHandedOver();
    void withoutAPairTheOrderIsKeptAndTheReasonShown();
    void pictureShowsWhereverTheStandinServes();

private:
    QJsonObject post(const QString &path, const QJsonObject &body) const
    {
        return standin->post(path, body, login.userId, login.token);
    }
    // Fills a new order form with a style, a quantity and a picture and
    // submits it; returns the order's number.
    QString submitNewOrderWithPicture(const QString &style);
    QJsonObject orderByNumber(const QString &number) const;
    // Stops the stand-in (its file left as it is when `change` is empty,
    // else changed by those statements) and starts it on the same database
    // on another port; signs in again there.
    bool movePort(const QStringList &change = {});
    // The order's edit form, loaded, its picture as the user sees it: a
    // computer that never showed the picture before (nothing cached).
    bool formShowsPicture(const QString &orderId);

    QString keyFile;
    QString keyId;
    QString secret;
    std::unique_ptr<StandinProcess> standin;
    StandinProcess::Login login;
    QTemporaryDir files;
};

void TestE2eDemoPicture::initTestCase()
{
    QVERIFY(files.isValid());
    // Where run.sh keeps it: beside the stand-in's demo database.
    keyFile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/tessaloom-standin/store-key");
    QProcess make;
    make.start(QStringLiteral("bash"), { QStringLiteral(TESS_SOURCE_DIR "/scripts/storekey.sh"), keyFile });
    QVERIFY(make.waitForFinished(60000));
    QCOMPARE(make.exitCode(), 0);
    QVERIFY2(make.readAllStandardOutput().isEmpty(), "the key maker prints the pair");
    QFile file(keyFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    keyId = lines.at(0);
    secret = lines.at(1);

    // run.sh exports the pair before it starts the stand-in and the client.
    qputenv("TESSALOOM_STORE_KEY_ID", keyId.toLatin1());
    qputenv("TESSALOOM_STORE_SECRET", secret.toLatin1());
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    login = standin->signIn();
    QVERIFY2(login.ok, QJsonDocument(login.reply).toJson().constData());
}

void TestE2eDemoPicture::init()
{
    UiSeam::clearRecords();
    qputenv("TESSALOOM_STORE_KEY_ID", keyId.toLatin1());
    qputenv("TESSALOOM_STORE_SECRET", secret.toLatin1());
    // Nothing of the store in the settings, as on a new user's computer.
    SetInidate("OBJECTSTORE/HOST", QString());
    SetInidate("OBJECTSTORE/SECRETID", QString());
    SetInidate("OBJECTSTORE/SECRETKEY", QString());
    SetInidate("newOrderForm/stepGuide", "false");
}

QString TestE2eDemoPicture::submitNewOrderWithPicture(const QString &style)
{
    newOrderForm form(QString(), QStringLiteral("new"));
    form.show();
    // Numbers come from the clock's seconds: two orders of one second would clash.
    static int made = 0;
    const QString number = QStringLiteral("DEMO-PIC-%1").arg(++made);
    child<QLineEdit>(&form, "line_orderid")->setText(number);
    child<QLineEdit>(&form, "lineEdit_style")->setText(style);
    child<QLineEdit>(&form, "lineEdit_ordernum")->setText(QStringLiteral("120"));
    const QString picture = files.filePath(style + QStringLiteral(".png"));
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 30));
    if (!image.save(picture, "PNG"))
        return QString();
    UiSeam::setNextFileName(picture);
    form.on_pushButton_addPic_clicked();
    if (!form.hasPendingPicture())
        return QString();
    child<QPushButton>(&form, "pushButton_comfirm")->click();
    if (!QTest::qWaitFor(
            [&] { return child<QLabel>(&form, "label_msg")->text() == QStringLiteral("操作完成"); }, 30000))
        return QString();
    return number;
}

QJsonObject TestE2eDemoPicture::orderByNumber(const QString &number) const
{
    const QJsonObject list = post("/admin/getorderlist", QJsonObject { { "limit", 50 }, { "offset", 0 } });
    for (const QJsonValue &v : list.value("data").toArray())
        if (v.toObject().value("id").toString() == number)
            return post("/admin/getorderinfo", QJsonObject { { "_id", v.toObject().value("_id").toString() } })
                .value("data")
                .toObject();
    return {};
}

void TestE2eDemoPicture::keyFileIsMadeOnceAndPrivate()
{
    QCOMPARE(QFile::permissions(keyFile) & 0x0077, QFileDevice::Permissions());
    QVERIFY2(keyId.startsWith(QLatin1String("AKID")) && keyId.size() == 36, qPrintable(keyId));
    QCOMPARE(secret.size(), 32);
    // A second start keeps the pair the running stand-in checks with.
    QVERIFY(QFile::setPermissions(keyFile, QFile::permissions(keyFile) | QFileDevice::ReadOther));
    QCOMPARE(
        QProcess::execute(QStringLiteral("bash"), { QStringLiteral(TESS_SOURCE_DIR "/scripts/storekey.sh"), keyFile }),
        0);
    QFile file(keyFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(file.readAll()), keyId + QLatin1Char('\n') + secret + QLatin1Char('\n'));
    QCOMPARE(QFile::permissions(keyFile) & 0x0077, QFileDevice::Permissions());
}

void TestE2eDemoPicture::pictureUploadsWithThePairHandedOver()
{
    const QString number = submitNewOrderWithPicture(QStringLiteral("演示图片款"));
    QVERIFY2(!number.isEmpty(), qPrintable(boxTexts()));
    QVERIFY2(!boxTexts().contains(QStringLiteral("图片")), qPrintable(boxTexts()));

    const QJsonObject order = orderByNumber(number);
    const QString logo = order.value("logo").toString();
    QVERIFY2(logo.startsWith(standin->baseUrl() + QLatin1Char('/') + order.value("_id").toString() + ".png?t="),
        qPrintable(logo));
    int status = 0;
    const QByteArray stored = standinGet(logo, &status);
    QCOMPARE(status, 200);
    QVERIFY(!QImage::fromData(stored).isNull());

    // The secret stays out of the settings and the log.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    int files = 0;
    for (QDirIterator it(config, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(secret.toLatin1()), qPrintable(file.fileName()));
        ++files;
    }
    QVERIFY(files > 0);
}

void TestE2eDemoPicture::withoutAPairTheOrderIsKeptAndTheReasonShown()
{
    qunsetenv("TESSALOOM_STORE_KEY_ID");
    qunsetenv("TESSALOOM_STORE_SECRET");

    // A new order: created without a picture, and told why.
    const QString number = submitNewOrderWithPicture(QStringLiteral("无密钥款"));
    QVERIFY2(!number.isEmpty(), qPrintable(boxTexts()));
    const QList<UiSeam::BoxRecord> infos = UiSeam::boxesOfKind(QStringLiteral("information"));
    QCOMPARE(infos.size(), 1);
    QVERIFY2(
        infos.first().text.startsWith(QStringLiteral("订单已创建，但图片存储未设置")), qPrintable(infos.first().text));
    QVERIFY2(!boxTexts().contains(QStringLiteral("重试")), qPrintable(boxTexts()));
    const QJsonObject created = orderByNumber(number);
    QCOMPARE(created.value("style").toString(), QStringLiteral("无密钥款"));
    QCOMPARE(created.value("logo").toString(), QString());

    // An edit with a new picture: the other changes are saved, the picture
    // it had stays.
    UiSeam::clearRecords();
    QPointer<newOrderForm> edit = new newOrderForm(created.value("_id").toString(), QStringLiteral("edit"));
    edit->show();
    QTRY_VERIFY(edit->isLoaded());
    child<QLineEdit>(edit.data(), "lineEdit_style")->setText(QStringLiteral("无密钥款-改"));
    UiSeam::setNextFileName(files.filePath(QStringLiteral("无密钥款.png")));
    edit->on_pushButton_addPic_clicked();
    QVERIFY(edit->hasPendingPicture());
    child<QPushButton>(edit.data(), "pushButton_comfirm")->click();
    QTRY_VERIFY2(UiSeam::boxesOfKind(QStringLiteral("information")).size() >= 2, qPrintable(boxTexts()));
    const QList<UiSeam::BoxRecord> editInfos = UiSeam::boxesOfKind(QStringLiteral("information"));
    QVERIFY2(editInfos.first().text.startsWith(QStringLiteral("图片存储未设置")), qPrintable(boxTexts()));
    QCOMPARE(editInfos.last().title, QStringLiteral("更新成功"));
    QVERIFY2(!boxTexts().contains(QStringLiteral("重试")), qPrintable(boxTexts()));
    const QJsonObject edited = orderByNumber(number);
    QCOMPARE(edited.value("style").toString(), QStringLiteral("无密钥款-改"));
    QCOMPARE(edited.value("logo").toString(), QString());
    delete edit.data();
}

bool TestE2eDemoPicture::movePort(const QStringList &change)
{
    const int before = standin->port();
    if (standin->terminate() != 0)
        return false;
    if (!change.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("change"));
            db.setDatabaseName(standin->databasePath());
            if (!db.open())
                return false;
            for (const QString &statement : change) {
                QSqlQuery query(db);
                if (!query.exec(statement)) {
                    qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
                    return false;
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("change"));
    }
    // A free port is picked anew each start; the same one twice in a row is
    // taken again until another comes.
    for (int tries = 0; tries < 5; ++tries) {
        if (!standin->restart())
            return false;
        if (standin->port() != before)
            break;
    }
    if (standin->port() == before)
        return false;
    serviceBaseUrl = standin->baseUrl();
    login = standin->signIn();
    return login.ok;
}

bool TestE2eDemoPicture::formShowsPicture(const QString &orderId)
{
    const QDir cache(QFileInfo(newOrderForm::cachedPicturePath(QStringLiteral("x"), false)).absolutePath());
    for (const QString &name : cache.entryList(QDir::Files))
        QFile::remove(cache.filePath(name));
    UiSeam::clearRecords();
    newOrderForm form(orderId, QStringLiteral("edit"));
    form.show();
    if (!QTest::qWaitFor([&] { return form.isLoaded(); }, 30000))
        return false;
    // The picture is set a moment after it arrived; one that cannot be
    // fetched is said at once.
    QTest::qWaitFor([&] { return !form.hasNoPicture() || boxTexts().contains(QStringLiteral("图片加载失败")); }, 30000);
    return !form.hasNoPicture();
}

void TestE2eDemoPicture::pictureShowsWhereverTheStandinServes()
{
    const QString number = submitNewOrderWithPicture(QStringLiteral("换端口款"));
    QVERIFY2(!number.isEmpty(), qPrintable(boxTexts()));
    const QString id = orderByNumber(number).value("_id").toString();
    QVERIFY(!id.isEmpty());
    QVERIFY(formShowsPicture(id));
    const int uploadedOn = standin->port();

    // The same database served on another port, as the installed pair
    // with its own port serves run.sh's file.
    QVERIFY(movePort());
    QVERIFY2(formShowsPicture(id), qPrintable(boxTexts()));
    const QString logo = orderByNumber(number).value("logo").toString();
    QVERIFY2(logo.startsWith(standin->baseUrl() + QLatin1Char('/') + id + ".png?t="), qPrintable(logo));
    int status = 0;
    QVERIFY(!QImage::fromData(standinGet(logo, &status)).isNull());
    QCOMPARE(status, 200);

    // A file of the build before kept whole addresses: its own store's
    // pictures follow the port; an outside store's address, and a loopback
    // one of no object of this store, stay as they were.
    const QString other = standin->openOrder(login.belongId, false).value(0);
    QVERIFY(!other.isEmpty() && other != id);
    const QString old = QStringLiteral("http://127.0.0.1:%1/%2.png?t=5").arg(uploadedOn).arg(id);
    const QString outside = QStringLiteral("https://pictures.example.com/%1.png?t=5").arg(id);
    const QString elsewhere = QStringLiteral("http://127.0.0.1:%1/elsewhere.png").arg(uploadedOn);
    QVERIFY(movePort({ QStringLiteral("UPDATE orders SET logo = '%1' WHERE _id = '%2'").arg(old, id),
        QStringLiteral("UPDATE orders SET id = 'LEGACY-OUT', logo = '%1' WHERE _id = '%2'").arg(outside, other),
        QStringLiteral("UPDATE schema_migrations SET applied = applied - 2 WHERE module = 'ordersubmit'") }));
    QCOMPARE(
        orderByNumber(number).value("logo").toString(), standin->baseUrl() + QStringLiteral("/%1.png?t=5").arg(id));
    QVERIFY2(formShowsPicture(id), qPrintable(boxTexts()));
    QCOMPARE(orderByNumber(QStringLiteral("LEGACY-OUT")).value("logo").toString(), outside);

    // An address sent on this port is kept as the store's path again; one
    // of another port (no object of this store as reached) as it was sent.
    const QString now = standin->baseUrl() + QStringLiteral("/%1.png?t=7").arg(id);
    QCOMPARE(post("/admin/updateorder", QJsonObject { { "_id", id }, { "logo", now } }).value("status").toInt(), 1);
    QCOMPARE(
        post("/admin/updateorder", QJsonObject { { "_id", other }, { "logo", elsewhere } }).value("status").toInt(), 1);
    QVERIFY(movePort());
    QCOMPARE(
        orderByNumber(number).value("logo").toString(), standin->baseUrl() + QStringLiteral("/%1.png?t=7").arg(id));
    QCOMPARE(orderByNumber(QStringLiteral("LEGACY-OUT")).value("logo").toString(), elsewhere);
}

TESS_TEST_MAIN(TestE2eDemoPicture)
#include "tst_e2e_demopicture.moc"
