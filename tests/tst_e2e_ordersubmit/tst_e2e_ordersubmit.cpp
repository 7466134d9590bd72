// A new order with a picture, quantities and processes created against the
// real stand-in, found in "我的订单" and opened again for editing with its
// picture; the stand-in's own checks of creates, renames and the picture
// store.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "modalanswerer.h"
#include "net/service.h"
#include "orders/neworderform.h"
#include "processes/gydialog.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testopener.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The stand-in's own key pair when none is configured.
const QString kKeyId = QStringLiteral("AKIDtessaloomstandin0000000000000000");
const QString kSecret = QStringLiteral("tessaloomstandinsecret0000000000");

// Finds a descendant by its Qt object name, or returns null. The results are used unchecked, so
// the names here have to match the form's.
template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QLatin1String(name));
}

} // namespace

class TestE2eOrderSubmit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void newOrderWithPictureThenEdit();
    void orderNumberTakenOnceAndRenameCarriesRegistrations();
    void storeChecksTheSignature();

private:
    QJsonObject post(const QString &path, const QJsonObject &body) const
    {
        return standin->post(path, body, login.userId, login.token);
    }

    std::unique_ptr<StandinProcess> standin;
    StandinProcess::Login login;
    QTemporaryDir files;
};

void TestE2eOrderSubmit::initTestCase()
{
    TestOpener::installApp();
    // The run script hands the stand-in its picture store key pair so.
    qputenv("TESSALOOM_STORE_KEY_ID", kKeyId.toUtf8());
    qputenv("TESSALOOM_STORE_SECRET", kSecret.toUtf8());
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    login = standin->signIn();
    QVERIFY2(login.ok, QJsonDocument(login.reply).toJson().constData());
    QVERIFY(files.isValid());
}

// Runs before each test: drops the message boxes recorded earlier and puts back the store
// settings, so that no test depends on the one before it for these.
void TestE2eOrderSubmit::init()
{
    UiSeam::clearRecords();
    SetInidate("OBJECTSTORE/HOST", QString()); // the service's own store
    SetInidate("OBJECTSTORE/SECRETID", kKeyId);
    SetInidate("OBJECTSTORE/SECRETKEY", kSecret);
    SetInidate("newOrderForm/stepGuide", "false");
}

void TestE2eOrderSubmit::newOrderWithPictureThenEdit()
{
    newOrderForm form(QString(), QStringLiteral("new"));
    form.resize(1300, 800);
    form.show();
    // The form has already filled in a number. It is read now because it is what identifies the
    // order in the list later.
    const QString number = child<QLineEdit>(&form, "line_orderid")->text();
    child<QLineEdit>(&form, "lineEdit_style")->setText(QStringLiteral("新款-E2E"));
    // Typed key by key, so that an input validator and the edit signals take part; setText
    // bypasses the validator.
    QTest::keyClicks(child<QLineEdit>(&form, "lineEdit_ordernum"), QStringLiteral("240"));

    // A process through the process dialog.
    onNextModal<gyDialog>([](gyDialog *d) {
        d->findChild<QLineEdit *>(QStringLiteral("lineEdit_name"))->setText(QStringLiteral("平车"));
        d->findChild<QLineEdit *>(QStringLiteral("lineEdit_price"))->setText(QStringLiteral("0.6"));
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("确定")) {
                b->click();
                break;
            }
    });
    // The dialog opens inside this call and blocks it, so the answer above has to be registered
    // first.
    form.on_pushButton_cpgf_add_clicked(); // its "增加"
    QCOMPARE(child<QTableWidget>(&form, "tableWidget_cpgf")->rowCount(), 1);

    // A picture.
    const QString picture = files.filePath(QStringLiteral("style.jpg"));
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QVERIFY(image.save(picture, "JPG"));
    UiSeam::setNextFileName(picture);
    form.on_pushButton_addPic_clicked(); // " 更新"
    QVERIFY(form.hasPendingPicture());

    child<QPushButton>(&form, "pushButton_comfirm")->click();
    QTRY_COMPARE(child<QLabel>(&form, "label_msg")->text(), QStringLiteral("操作完成"));
    // The label alone does not mention the picture, so the boxes are searched for its failure
    // message too.
    QVERIFY2(!UiSeam::boxes().isEmpty(), "no after-create box");
    for (const UiSeam::BoxRecord &b : UiSeam::boxes())
        QVERIFY2(!b.text.contains(QStringLiteral("图片上传失败")), qPrintable(b.text));

    // In "我的订单", with its picture address.
    const QJsonObject list = post("/admin/getorderlist", QJsonObject { { "limit", 20 }, { "offset", 0 } });
    QJsonObject created;
    // id is the number shown to the user, _id the key the service uses; the list is matched on the
    // first to learn the second.
    for (const QJsonValue &v : list.value("data").toArray())
        if (v.toObject().value("id").toString() == number)
            created = v.toObject();
    QVERIFY2(!created.isEmpty(), QJsonDocument(list).toJson().left(2000).constData());
    QCOMPARE(created.value("style").toString(), QStringLiteral("新款-E2E"));
    const QString id = created.value("_id").toString();
    const QJsonObject info = post("/admin/getorderinfo", QJsonObject { { "_id", id } });
    const QJsonObject order = info.value("data").toObject();
    // The picture is stored under the order's _id with .png, although a .jpg was chosen. For an
    // _id of 7 the address would start with the base URL and /7.png?t=.
    QVERIFY2(order.value("logo").toString().startsWith(standin->baseUrl() + "/" + id + ".png?t="),
        qPrintable(order.value("logo").toString()));
    QCOMPARE(order.value("cpgf").toArray().first().toObject().value("price").toString(), QStringLiteral("0.6"));
    QCOMPARE(order.value("num").toString(), QStringLiteral("240"));

    // Opened again for editing: the fields, the process and the picture.
    QPointer<newOrderForm> edit = new newOrderForm(id, QStringLiteral("edit"));
    edit->show();
    // The order is fetched after the form is created, so the fields can be compared once this
    // holds; the picture gets its own wait below.
    QTRY_VERIFY(edit->isLoaded());
    QCOMPARE(child<QLineEdit>(edit.data(), "lineEdit_style")->text(), QStringLiteral("新款-E2E"));
    QCOMPARE(child<QTableWidget>(edit.data(), "tableWidget_cpgf")->item(0, 0)->text(), QStringLiteral("平车"));
    QTRY_VERIFY(!edit->hasNoPicture());
    delete edit.data();
}

void TestE2eOrderSubmit::orderNumberTakenOnceAndRenameCarriesRegistrations()
{
    const QJsonObject body { { "id", "E2E-NUMBER-1" }, { "style", "款" }, { "num", "10" }, { "logo", "" },
        { "cpgf", QJsonArray { QJsonObject { { "zgyname", "A" }, { "measure", "计件方式" } } } }, { "allzgynum", 0 },
        { "otherzgynum", 2 } };
    const QJsonObject first = post("/admin/basicinfo", body);
    QCOMPARE(first.value("status").toInt(), 1);
    const QJsonObject second = post("/admin/basicinfo", body);
    QCOMPARE(second.value("status").toInt(), 0);
    QVERIFY(second.value("message").toString().contains(QStringLiteral("已存在")));
    // Two processes of one name are refused with the whole create.
    QJsonObject twice = body;
    // A fresh number, so that the refusal comes from process A being in both cpgf and bcpgy and
    // not from a number already taken.
    twice.insert("id", "E2E-NUMBER-2");
    twice.insert("bcpgy", QJsonArray { QJsonObject { { "zgyname", "A" } } });
    QCOMPARE(post("/admin/basicinfo", twice).value("status").toInt(), 0);
    QCOMPARE(post("/admin/getorderinfo", QJsonObject { { "_id", "" } }).value("status").toInt(), 0);

    // A demo order with registrations: its process and the registrations
    // made under it, settled ones included, take the new name together.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "e2e");
    db.setDatabaseName(standin->databasePath());
    QVERIFY(db.open());
    QSqlQuery q(db);
    // Picks an order and process of this factory with neither lock set. Groups containing a
    // settled registration come first, then larger groups: one with 2 rows, one of them settled,
    // beats one with 9 unsettled rows.
    QVERIFY(q.exec("SELECT r.mainid, r.zgyname, COUNT(*) FROM registrations r JOIN orders o ON o._id = r.mainid"
                   " WHERE o.belong_id = '"
        + login.belongId
        + "' AND o.lockorder = 0 AND o.lockregister = 0"
          " GROUP BY r.mainid, r.zgyname ORDER BY MAX(r.settled) DESC, COUNT(*) DESC LIMIT 1"));
    QVERIFY(q.next());
    const QString orderId = q.value(0).toString();
    const QString oldName = q.value(1).toString();
    const int count = q.value(2).toInt();
    q.finish();
    const QJsonObject renamed = post("/admin/renameordergy",
        QJsonObject { { "_id", orderId }, { "oldZgyName", oldName }, { "newZgyName", oldName + "-新" } });
    QCOMPARE(renamed.value("status").toInt(), 1);
    // If a registration kept the old name, this count would be lower than the one taken before the
    // rename.
    QVERIFY(q.exec(
        "SELECT COUNT(*) FROM registrations WHERE mainid = '" + orderId + "' AND zgyname = '" + oldName + "-新'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), count);
    q.finish();
    db.close();
    // The order is searched as text, so the check does not need to know which process list holds
    // the name.
    const QString text
        = QJsonDocument(post("/admin/getorderinfo", QJsonObject { { "_id", orderId } })).toJson(QJsonDocument::Compact);
    QVERIFY(text.contains(oldName + "-新"));
    // The old name is gone: renaming it again is refused.
    QCOMPARE(post("/admin/renameordergy",
                 QJsonObject { { "_id", orderId }, { "oldZgyName", oldName }, { "newZgyName", "X" } })
                 .value("status")
                 .toInt(),
        0);
}

void TestE2eOrderSubmit::storeChecksTheSignature()
{
    newOrderForm form(QString(), QStringLiteral("new"));
    const QString path = files.filePath(QStringLiteral("p.png"));
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    QVERIFY(image.save(path, "PNG"));
    // A picture belongs to an order: the key names one.
    const QJsonObject orders = post("/admin/getorderlist", QJsonObject { { "limit", 1 }, { "offset", 0 } });
    // Without an order at index 0 the _id is an empty string and the key is just .png, 4
    // characters long, which the size check below catches.
    const QString key = orders.value("data").toArray().at(0).toObject().value("_id").toString() + ".png";
    QVERIFY(key.size() > 4);
    // Each refused upload has one thing wrong: here the secret, then the key id, then a key that
    // names no order. The accepted upload further down differs from each of them in just that.
    QVERIFY(!form.uploadToObjectStore(path, QString(), key, QString(), kKeyId, "wrong-secret"));
    QVERIFY(!form.uploadToObjectStore(path, QString(), key, QString(), "AKIDother", kSecret));
    QVERIFY(!form.uploadToObjectStore(path, QString(), "probe.png", QString(), kKeyId, kSecret));
    int status = 0;
    // Asks the store itself, since a false result from the form does not show that nothing was
    // saved.
    standinGet(standin->baseUrl() + "/probe.png", &status);
    QCOMPARE(status, 404);
    QVERIFY(form.uploadToObjectStore(path, QString(), key, QString(), kKeyId, kSecret));
    const QByteArray stored = standinGet(standin->baseUrl() + "/" + key + "?t=1", &status);
    QCOMPARE(status, 200);
    // Bytes that cannot be decoded give a null image of size 0 by 0, so this also checks that a
    // readable picture came back.
    QCOMPARE(QImage::fromData(stored).size(), QSize(20, 20));
}

TESS_TEST_MAIN(TestE2eOrderSubmit)
#include "tst_e2e_ordersubmit.moc"
