// The order form against the loopback test server: loading an order, the
// process rows, the style picture with its object store and cache, and what
// a create or an update sends.

#include "base/clock.h"
#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "orders/neworderform.h"
#include "orders/orderformrows.h"
#include "platform/objectstore.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

// The server scripts and counts requests by these paths. A count of zero on one of them is how the
// cases below show that the form sent nothing there, so a path must match the one the form posts
// to.
const QString kLoad = QStringLiteral("/admin/getorderinfo");
const QString kUpdate = QStringLiteral("/admin/updateorder");
const QString kCreate = QStringLiteral("/admin/basicinfo");
const QString kSearch = QStringLiteral("/admin/searchorder");
// init() writes both into the settings. The upload case looks for the key id again in the
// Authorization header of the request.
const QString kKeyId = QStringLiteral("AKIDtestkey000000000000000000000000x");
const QString kSecret = QStringLiteral("testsecret0000000000000000000000");

// One process as it appears inside a loaded order. It carries a price and a wage of "12" at once,
// so the pay cell shows which of the two the measure selects: 0.5 for 计件方式, 12 for 计时方式 and 无 for
// 月薪人员.
QJsonObject proc(const QString &name, const QString &measure = QStringLiteral("计件方式"),
    const QString &price = QStringLiteral("0.5"), const QString &bundle = QStringLiteral("分扎登记"))
{
    return QJsonObject { { "zgyname", name }, { "measure", measure }, { "price", price }, { "wage", "12" },
        { "bundletype", bundle }, { "limit", "多次登记但不超总数" }, { "autonum", "自动填入裁床数量" },
        { "showallbundle", "只显示扫码扎" }, { "hideprice", "不隐藏工价" }, { "secondprice", "" }, { "content", "" },
        { "multiprices", QJsonArray() } };
}

// A load answer for the order "o-1" with the number 1700000000. The order table has a heading row
// and one colour row, which is why the load case expects two rows. Cases that pass an empty logo
// need no picture reply on the server.
QJsonObject orderData(
    const QString &logo, const QJsonArray &bcpgy = {}, const QJsonArray &cpgf = {}, const QJsonArray &cpgy = {})
{
    return QJsonObject { { "_id", "o-1" }, { "id", "1700000000" }, { "style", "卫衣" }, { "customer", "KH" },
        { "customerstyle", "KS" }, { "num", "120" }, { "content", "S:M=1:1" }, { "desc", "备注" },
        { "classid", "秋装" }, { "deadline", "2027-01-15" },
        { "ordertabledata", QJsonArray { QJsonArray { "颜色", "S", "合计" }, QJsonArray { "白", "120", "120" } } },
        { "bcpgy", bcpgy }, { "cpgf", cpgf }, { "cpgy", cpgy }, { "logo", logo } };
}

// Finds a widget of the form by type and object name, and gives null when either does not match.
// The callers use the result without checking it, so the name and the type here have to follow the
// form's.
template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QLatin1String(name));
}

// Flattens the recorded boxes, in order, to "kind:title/text", or "kind:text" when there is no
// title, as in "toast:网络错误". The informative text is not part of it; cases that need that read the
// record itself.
QStringList boxTexts()
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxes())
        out << b.kind + QLatin1Char(':') + (b.title.isEmpty() ? b.text : b.title + QLatin1Char('/') + b.text);
    return out;
}

// Looks through all boxes recorded since init() cleared them, not just the latest. Kind and title
// are searched together with the text.
bool anyBoxContains(const QString &part)
{
    for (const QString &t : boxTexts())
        if (t.contains(part))
            return true;
    return false;
}

} // namespace

// Qt Test runs the private slots as cases, in the order declared, and a slot with the suffix
// "_data" supplies the rows of the case it is named after. init() and cleanup() run around each
// row, so rows share the members below but no scripted replies or recorded boxes. Helpers stay out
// of the slots section, or they would be run as cases.
class TestOrderSubmit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signatureAgainstKnownVector();
    void storeAddresses_data();
    void storeAddresses();
    void rowsBecomeProcesses_data();
    void rowsBecomeProcesses();
    void repeatedNames_data();
    void repeatedNames();
    void cachePaths();

    void editLoadFillsFormAndCachesPicture();
    void reloadWithFewerRowsShowsExactlyThem();
    void failedLoadBlocksSubmission();
    void createSendsBodyAndRunsAfterCreateFlow();
    void secondClickDuringCreateSendsNothing();
    void noPictureQuestionStopsUntilAnswered();
    void duplicateNamesAcrossTablesRefused();
    void updateUploadsChosenPictureFirst();
    void refusedUploadKeepsLogo_data();
    void refusedUploadKeepsLogo();
    void nonPictureFileRefused();
    void copyUploadsSourcePictureUnderNewId();
    void pictureOfANewOrderWithoutAnswer_data();
    void pictureOfANewOrderWithoutAnswer();
    void pictureUploadOfANewOrderWithoutAnswer();
    void failedUpdateSaysSo();
    void failedCreateKeepsInputAndSendsItAgain();
    void lostCreateIsLearnedFromTheService_data();
    void lostCreateIsLearnedFromTheService();
    void lostCreateSaysNothingUntilChecked();
    void lostCreateTakesOnlyWhatThisFormSent_data();
    void lostCreateTakesOnlyWhatThisFormSent();
    void lostResendCountsFromTheFirstSend();
    void renameSendsAndReloads();

private:
    // A form in mode "edit" whose load has succeeded; deleted after the test
    // unless it closed itself.
    QPointer<newOrderForm> editForm(const QJsonObject &data);
    void choosePicture(newOrderForm *form, const QSize &size);

    // Declared first and therefore destroyed last, after the main window and the temporary folder.
    TestServer server;
    std::unique_ptr<QWidget> mainWindow;
    QList<QPointer<newOrderForm>> forms;
    QTemporaryDir files;
};

// Runs once, before the first case. The service address has to point at the loopback server before
// a form is built, because a form in edit mode sends its load without being told to. A failed
// check here keeps the cases from running.
void TestOrderSubmit::initTestCase()
{
    TestOpener::installApp();
    serviceBaseUrl = server.baseUrl();
    // These values come back in what the form sends: belong_id in the load, and belong_id,
    // belong_name, work and workid in the create. "u-1" is also what tells this user's orders from
    // a colleague's in the lost-create cases.
    Fixtures::logInAs({ { "_id", "u-1" }, { "name", "张三" }, { "password", "session-token" }, { "belong_id", "f-1" },
        { "belong_name", "一号工厂" } });
    // UserStore gets a plain pointer; the window stays owned by this object and lives through all
    // the cases.
    mainWindow = std::make_unique<QWidget>();
    UserStore::setMainWindow(mainWindow.get());
    QVERIFY(files.isValid());
}

// Brings the server, the recorded boxes and the settings back to a known state before each row, so
// counts start at zero whatever the case before did.
void TestOrderSubmit::init()
{
    server.clear();
    UiSeam::clearRecords();
    // A case that failed half-way may have left the window disabled, and cleanup() waits for it to
    // be enabled.
    mainWindow->setEnabled(true);
    // As long as a hold: an immediate reply may take seconds on a busy
    // machine, and a time-out comes only where a case asks for one.
    Service::setTestLimits(120000, 0);
    // The picture store is the same loopback server as the service. Uploads and downloads are
    // therefore counted beside the service's requests, and picture addresses begin with
    // server.baseUrl().
    SetInidate("OBJECTSTORE/HOST", server.baseUrl());
    SetInidate("OBJECTSTORE/SECRETID", kKeyId);
    SetInidate("OBJECTSTORE/SECRETKEY", kSecret);
    // Turns off the question about a form without a picture, which would otherwise come up in
    // cases that submit none. noPictureQuestionStopsUntilAnswered() turns it on again.
    SetInidate("CONFIG/SHOW_NO_PIC_TIP", "false");
    SetInidate("newOrderForm/stepGuide", "false");
    // Cases use the same picture address on the same server. A file left in the cache would answer
    // the next case without a request and upset its download count. The picture waiting for upload
    // lies beside this folder, not in it, so it is not removed here.
    QDir(newOrderForm::pictureCacheFolder()).removeRecursively();
}

// Runs after a failed case as well. The order matters: the forms are deleted once the requests
// have ended, so no request of this case is left to be counted in the next. A wait that fails
// returns from here at once, and the forms then stay listed for the next cleanup.
void TestOrderSubmit::cleanup()
{
    // Takes back the short time-out that refusedUploadKeepsLogo() sets.
    newOrderForm::setTransferTimeoutForTests(-1);
    QTRY_VERIFY(mainWindow->isEnabled());
    QTRY_VERIFY(server.idle());
    // A form that closed itself has turned its pointer to null, and deleting null does nothing.
    // qAsConst keeps the loop from copying the shared list.
    for (const QPointer<newOrderForm> &form : qAsConst(forms))
        delete form.data();
    forms.clear();
}

// Scripts the load answer first and builds the form second, since the form asks for its order on
// its own. The form is listed before the wait, so cleanup() deletes it also when the load fails.
QPointer<newOrderForm> TestOrderSubmit::editForm(const QJsonObject &data)
{
    server.scriptJson("POST", kLoad, TestServer::ok(data));
    QPointer<newOrderForm> form = new newOrderForm(QStringLiteral("o-1"), QStringLiteral("edit"));
    forms << form;
    // QTRY_VERIFY leaves with a plain return, which a function with a return value does not allow,
    // hence the lambda. When the wait fails, only the lambda ends: the case is marked as failed
    // but the caller goes on with the form it gets.
    [&] { QTRY_VERIFY(form && form->isLoaded()); }();
    return form;
}

// Writes a picture of the given size, names it as the answer to the next file question and calls
// the button's slot, as a click would. The same file is overwritten by each call. The checks
// inside return from this helper and not from the case that called it.
void TestOrderSubmit::choosePicture(newOrderForm *form, const QSize &size)
{
    const QString path = files.filePath(QStringLiteral("chosen.png"));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(path, "PNG"));
    // Has to come before the slot, which asks for the file name while it runs.
    UiSeam::setNextFileName(path);
    form->on_pushButton_addPic_clicked(); // " 更新"
    QVERIFY(form->hasPendingPicture());
}

// --- pure pieces ------------------------------------------------------------

void TestOrderSubmit::signatureAgainstKnownVector()
{
    // Computed apart from this code with Python's hashlib/hmac:
    //   http = "put\n/abc123.png\n\n\n"
    //   sts  = "sha1\n1700000000;1700003600\n" + sha1(http).hexdigest() + "\n"
    //   key  = hmac(secret, "1700000000;1700003600", sha1).hexdigest()
    //   sig  = hmac(key, sts, sha1).hexdigest()
    // with secret "tessaloomstandinsecret0000000000".
    const QString keyTime = ObjectStore::keyTime(1700000060);
    // The window opens 60 seconds before the given moment and lasts 3600 seconds: 1700000060 gives
    // 1700000000 to 1700003600.
    QCOMPARE(keyTime, QStringLiteral("1700000000;1700003600"));
    // The method goes in as "PUT" and the key without a slash, while the text hashed above has
    // "put" and "/abc123.png". The expected signature therefore also holds authorization() to
    // lower-casing the method and putting the slash in front. Both lists are empty, so no header
    // or query item takes part in the signature.
    QCOMPARE(ObjectStore::authorization(QStringLiteral("PUT"), QStringLiteral("abc123.png"), keyTime,
                 QStringLiteral("AKIDx"), QStringLiteral("tessaloomstandinsecret0000000000")),
        QStringLiteral("q-sign-algorithm=sha1&q-ak=AKIDx&q-sign-time=1700000000;1700003600"
                       "&q-key-time=1700000000;1700003600&q-header-list=&q-url-param-list="
                       "&q-signature=5ad16e60e3c69391246212023deac89097c9d9ed"));
}

// The rows pin down when a picture address counts as the configured store's: scheme, host and port
// have to agree with the setting, and the query is left out of the comparison.
void TestOrderSubmit::storeAddresses_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("fetchable");
    QTest::newRow("store over https") << "https://pic.example.com"
                                      << "https://pic.example.com/a.png?t=1" << true;
    // Same host as the setting, so the scheme alone is what refuses it.
    QTest::newRow("store over plain http") << "https://pic.example.com"
                                           << "http://pic.example.com/a.png" << false;
    QTest::newRow("another host") << "https://pic.example.com"
                                  << "https://evil.example.com/a.png" << false;
    // Plain http passes for a loopback host that is configured so. The picture cases below depend
    // on this, because their store is the test server.
    QTest::newRow("loopback http") << "http://127.0.0.1:8302"
                                   << "http://127.0.0.1:8302/a.png?t=5" << true;
    QTest::newRow("loopback, other port") << "http://127.0.0.1:8302"
                                          << "http://127.0.0.1:9/a.png" << false;
    QTest::newRow("local file") << "https://pic.example.com"
                                << "file:///etc/passwd" << false;
    // Scheme and host agree with the setting here, which leaves the user info in front of the host
    // as the reason for the refusal.
    QTest::newRow("user info") << "https://pic.example.com"
                               << "https://u:p@pic.example.com/a.png" << false;
}

void TestOrderSubmit::storeAddresses()
{
    QFETCH(QString, host);
    QFETCH(QString, address);
    QFETCH(bool, fetchable);
    // Just the host is filled in: the check gives its answer without the key id and the secret.
    ObjectStoreConfig config;
    config.host = host;
    QCOMPARE(ObjectStore::isFetchableAddress(address, config), fetchable);
    // Object keys come from plain ids only.
    QCOMPARE(ObjectStore::pictureKey(QStringLiteral("65a0b1-c_2")), QStringLiteral("65a0b1-c_2.png"));
    // A refusal is an empty key, not an error. A slash, a dot or a question mark from an id could
    // otherwise change the path or start a query in the address built from the key. The string
    // itself is the message, so a failure names the one that got through.
    for (const char *bad : { "", "../x", "a/b", "a.b", "a b", "a?x" })
        QVERIFY2(ObjectStore::pictureKey(QLatin1String(bad)).isEmpty(), bad);
}

// The measure decides where the pay column goes. With 计件方式 the 0.5 becomes the price and the wage
// stays empty; with 计时方式 the 30 becomes the wage and the price stays empty; with 月薪人员 both stay
// empty.
void TestOrderSubmit::rowsBecomeProcesses_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<QString>("column2");
    QTest::addColumn<QString>("groups");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("wage");
    QTest::addColumn<int>("groupCount");
    const QString g = QStringLiteral("[{\"sizes\":[\"S\"],\"price\":\"0.8\"}]");
    QTest::newRow("piece rate") << "计件方式"
                                << "0.5" << g << "0.5"
                                << "" << 1;
    // A second price and per-size groups stored with any measure go back
    // unchanged, so a submit never drops them.
    QTest::newRow("time rate") << "计时方式"
                               << "30" << g << ""
                               << "30" << 1;
    // 无 is what the table shows where there is no pay to enter. It must not be sent as a price or
    // a wage.
    QTest::newRow("salaried") << "月薪人员"
                              << "无" << g << ""
                              << "" << 1;
    // Readable JSON, but an object. The process gets an empty array in its place, just as it does
    // for the empty cell in the next row.
    QTest::newRow("groups not an array") << "计件方式"
                                         << "0.5"
                                         << "{\"a\":1}"
                                         << "0.5"
                                         << "" << 0;
    QTest::newRow("groups empty") << "计件方式"
                                  << "0.5"
                                  << ""
                                  << "0.5"
                                  << "" << 0;
}

// Checks both directions for one measure, from table row to process and from loaded process to the
// pay cell, and then the two counts that go out with an order.
void TestOrderSubmit::rowsBecomeProcesses()
{
    QFETCH(QString, measure);
    QFETCH(QString, column2);
    QFETCH(QString, groups);
    QFETCH(QString, price);
    QFETCH(QString, wage);
    QFETCH(int, groupCount);
    // Columns by index: 0 name, 1 measure, 2 pay, 3 way of registering, 8 second price, 9 content
    // and 10 the per-size groups as JSON text. The letters in 4 to 7 are fillers that this case
    // does not check.
    const QStringList row { "平车", measure, column2, "分扎登记", "x", "a", "s", "h", "0.6", "备注", groups };
    const QJsonObject p = OrderFormRows::processOf(row).toJson();
    QCOMPARE(p.value("price").toString(), price);
    QCOMPARE(p.value("secondprice").toString(), QStringLiteral("0.6"));
    QCOMPARE(p.value("wage").toString(), wage);
    // Asked separately because toArray() on a value that is no array also gives an empty one, and
    // the rows that expect 0 groups would then pass without any array being there.
    QVERIFY(p.value("multiprices").isArray());
    QCOMPARE(p.value("multiprices").toArray().size(), groupCount);
    QCOMPARE(p.value("zgyname").toString(), QStringLiteral("平车"));
    QCOMPARE(p.value("content").toString(), QStringLiteral("备注"));

    // Loading shows the pay of the measure, "无" for others.
    QJsonObject loaded = proc("平车", measure, "0.5");
    // The loaded process now has the price 0.5 and the wage 30, so the text of the cell tells
    // which was read.
    loaded.insert("wage", "30");
    const QString shown = OrderFormRows::rowOf(loaded).at(2);
    QCOMPARE(shown, measure == "计件方式" ? QStringLiteral("0.5") : measure == "计时方式" ? "30" : "无");

    // Counting: per-bundle processes, and 1 + the others.
    const OrderFormRows::ProcessLists none = OrderFormRows::listsOf({}, {}, {});
    // An order without processes gives 0 and 1: the second number starts at one, not at zero.
    QCOMPARE(none.allzgynum, 0);
    QCOMPARE(none.otherzgynum, 1);
    QStringList whole = row;
    whole[3] = QStringLiteral("整单登记");
    // Two rows with 分扎登记 and one with 整单登记, spread over the three tables, give 2 per-bundle
    // processes and 1 + 1 = 2 for the other number.
    const OrderFormRows::ProcessLists some = OrderFormRows::listsOf({ row }, { whole }, { row });
    QCOMPARE(some.allzgynum, 2);
    QCOMPARE(some.otherzgynum, 2);
}

// Names are compared across all the tables given, without the spaces around them but with regard
// to case. An empty result means that no name repeats.
void TestOrderSubmit::repeatedNames_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("repeated");
    QTest::newRow("across tables") << QStringList { "A" } << QStringList { "B", "A" } << "A";
    QTest::newRow("case differs") << QStringList { "A" } << QStringList { "a" } << QString();
    // Both names become "A" once trimmed, and the trimmed form is what is reported.
    QTest::newRow("spaces around") << QStringList { "A " } << QStringList { " A" } << "A";
    QTest::newRow("within one table") << QStringList { "C", "C" } << QStringList {} << "C";
    QTest::newRow("none") << QStringList {} << QStringList {} << QString();
}

void TestOrderSubmit::repeatedNames()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, repeated);
    QCOMPARE(OrderFormRows::firstRepeatedName({ first, second }), repeated);
}

// Holds the rules for picture file names: where the files lie, how an address becomes a name, and
// how a temporary name becomes the lasting one.
void TestOrderSubmit::cachePaths()
{
    const QString address = QStringLiteral("https://pic.example.com/o-1.png?t=5");
    // The hash covers the whole address, query included. A picture uploaded again gets another "t"
    // value and with it another cache file, so the old picture is not shown for the new address.
    const QString hash
        = QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString folder = newOrderForm::pictureCacheFolder();
    QVERIFY(folder.endsWith(QLatin1String("/order_logo_cache")));
    // init() removed this folder, so asking for its path has to make it again.
    QVERIFY(QDir(folder).exists());
    // The pictures live in the user's settings folder, also before the
    // settings were prepared (as here), never in the folder the program was
    // started from: copies started in one folder would share one picture
    // waiting for upload.
    QVERIFY(settingsFilePath.isEmpty());
    // Keeps the run inside the test's own home folder, away from the settings of whoever starts
    // it. The added slash stops a neighbouring folder whose name merely begins the same way from
    // passing.
    QVERIFY2(settingsFolder().startsWith(TestEnv::home() + QLatin1Char('/')), qPrintable(settingsFolder()));
    // absolutePath() is the folder that holds the entry, so the cache folder and both picture
    // files have to lie directly in the settings folder.
    for (const QString &path : { folder, newOrderForm::pendingPicturePath(), newOrderForm::copyPicturePath() })
        QCOMPARE(QFileInfo(path).absolutePath(), settingsFolder());
    QCOMPARE(newOrderForm::cachedPicturePath(address, true), folder + '/' + hash + "tmp.png");
    QCOMPARE(newOrderForm::cachedPicturePath(address, false), folder + '/' + hash + ".png");
    // The "tmp" right before ".png" is dropped, in lower case only. "abcTMP.png" and a name
    // without the ending come back unchanged, so a path that is already final may be passed in.
    QCOMPARE(newOrderForm::finalPicturePath(folder + "/abctmp.png"), folder + "/abc.png");
    QCOMPARE(newOrderForm::finalPicturePath(folder + "/abcTMP.png"), folder + "/abcTMP.png");
    QCOMPARE(newOrderForm::finalPicturePath(folder + "/abc.png"), folder + "/abc.png");
}

// --- loading -----------------------------------------------------------------

void TestOrderSubmit::editLoadFillsFormAndCachesPicture()
{
    const QString logo = server.baseUrl() + QStringLiteral("/o-1.png?t=1");
    // The second form at the end loads the same address, yet the count stays at one because it
    // finds the file in the cache.
    server.script("GET", "/o-1.png", { TestServer::Reply::raw(Fixtures::pngBytes(Qt::red, QSize(50, 60))) });
    auto form = editForm(
        orderData(logo, { proc("裁片") }, { proc("平车"), proc("锁边", "月薪人员") }, { proc("包装", "计时方式") }));

    // The load asked for the order in the caller's factory.
    const QJsonObject sent = server.requests(kLoad).first().json();
    QCOMPARE(sent.value("_id").toString(), QStringLiteral("o-1"));
    QCOMPARE(sent.value("belong_id").toString(), QStringLiteral("f-1"));

    QCOMPARE(child<QLineEdit>(form.data(), "line_orderid")->text(), QStringLiteral("1700000000"));
    QCOMPARE(child<QLineEdit>(form.data(), "lineEdit_style")->text(), QStringLiteral("卫衣"));
    QCOMPARE(child<QLineEdit>(form.data(), "lineEdit_ordernum")->text(), QStringLiteral("120"));
    QCOMPARE(form->orderTableData().size(), 2);
    auto *cpgf = child<QTableWidget>(form.data(), "tableWidget_cpgf");
    QCOMPARE(cpgf->rowCount(), 2);
    // Row 1 is 锁边 with 月薪人员, so its cell reads 无 although the process has a price and a wage. 包装
    // on the next line is 计时方式 and shows the wage 12 instead of the price 0.5.
    QCOMPARE(cpgf->item(1, 2)->text(), QStringLiteral("无"));
    QCOMPARE(child<QTableWidget>(form.data(), "tableWidget_cpgy")->item(0, 2)->text(), QStringLiteral("12"));
    QCOMPARE(QJsonDocument::fromJson(cpgf->item(0, 10)->text().toUtf8()).array(), QJsonArray());

    // Downloaded once to "<md5>tmp.png", shown, then kept as "<md5>.png".
    const QString tmp = newOrderForm::cachedPicturePath(logo, true);
    const QString final = newOrderForm::cachedPicturePath(logo, false);
    // Compared without waiting: the picture has already been asked for by the time the form
    // reports itself loaded.
    QCOMPARE(server.count("/o-1.png"), 1);
    // The lasting name is the last step, so once it exists the temporary file has to be gone.
    QTRY_VERIFY(QFile::exists(final));
    QVERIFY(!QFile::exists(tmp));
    QTRY_VERIFY(!form->hasNoPicture());

    // A second load of the same order takes the picture from the cache.
    auto second = editForm(orderData(logo));
    // No wait here, unlike for the first form: a cached picture is in place as soon as the order
    // is loaded.
    QVERIFY(!second->hasNoPicture());
    QCOMPARE(server.count("/o-1.png"), 1);
}

// A reload has to replace the table rows. Rows that were added would make six, and rows written
// over the old ones without removing the rest would leave four.
void TestOrderSubmit::reloadWithFewerRowsShowsExactlyThem()
{
    auto form = editForm(orderData(QString(), {}, { proc("1"), proc("2"), proc("3"), proc("4") }));
    auto *cpgf = child<QTableWidget>(form.data(), "tableWidget_cpgf");
    QCOMPARE(cpgf->rowCount(), 4);
    // Scripted before loadOrderInfo() so that the answer is ready for the request. The wait below
    // can end only when the count falls from 4 to 2.
    server.scriptJson("POST", kLoad, TestServer::ok(orderData(QString(), {}, { proc("5"), proc("6") })));
    form->loadOrderInfo();
    QTRY_COMPARE(cpgf->rowCount(), 2);
    QCOMPARE(cpgf->item(0, 0)->text(), QStringLiteral("5"));
    QCOMPARE(cpgf->item(1, 0)->text(), QStringLiteral("6"));
}

// Follows a form whose order never arrives, from the failed load through the repeated one to the
// refused submission that closes the window.
void TestOrderSubmit::failedLoadBlocksSubmission()
{
    // The load fails; the user asks to try again, and the second try is
    // still on its way when confirm is clicked: nothing is sent.
    // The second try is held until the window is gone.
    server.script("POST", kLoad,
        { TestServer::Reply::error(500), TestServer::Reply::held(TestServer::ok(orderData(QString()))) });
    // Set before the form exists, because the failure box opens while the wait below runs. The
    // answer "yes" is what brings the load count to 2.
    UiSeam::setNextAnswer(true);
    // Not built with editForm(), which waits for a load that succeeds, and not listed for cleanup,
    // since the window deletes itself at the end.
    QPointer<newOrderForm> form = new newOrderForm(QStringLiteral("o-1"), QStringLiteral("edit"));
    QTRY_COMPARE(server.count(kLoad), 2);
    QVERIFY(anyBoxContains(QStringLiteral("订单信息加载失败")));
    QVERIFY(!form->isLoaded());

    // The form is disabled while it loads; the submission itself refuses
    // too. "取消" closes the window.
    QVERIFY(!form->isEnabled());
    UiSeam::setNextAnswer(false);
    // The slot is called directly. A click on a button of a disabled form would do nothing and so
    // could not show that the submission itself refuses.
    form->on_pushButton_comfirm_clicked();
    QVERIFY(anyBoxContains(QStringLiteral("订单信息还未加载成功，不能提交")));
    QTRY_VERIFY(form.isNull());
    QCOMPARE(server.count(kUpdate), 0);
    // Ended with the form already gone. Without this the held reply would keep the server from
    // becoming idle.
    server.endDelayedReplies();
    QTRY_VERIFY(server.idle());
}

// --- create ------------------------------------------------------------------

void TestOrderSubmit::createSendsBodyAndRunsAfterCreateFlow()
{
    // The "_id" in this answer is what the form later puts at the front of the recent list.
    server.scriptJson("POST", kCreate,
        TestServer::ok(QJsonObject {
            { "_id", "n-1" }, { "style", "卫衣" }, { "id", "1700000001" }, { "num", "" }, { "content", "S:M=1:1" } }));
    // May live on the stack because a form in mode "new" stays open after its create; a copy
    // window deletes itself.
    newOrderForm form(QString(), QStringLiteral("new"));
    child<QLineEdit>(&form, "lineEdit_style")->setText(QStringLiteral("卫衣"));
    child<QLineEdit>(&form, "lineEdit_ordernum")->setText(QStringLiteral("300"));
    // An image found on the clipboard later has to come from this create.
    QApplication::clipboard()->clear();
    child<QPushButton>(&form, "pushButton_comfirm")->click();
    QTRY_COMPARE(server.count(kCreate), 1);

    const QJsonObject body = server.requests(kCreate).first().json();
    QCOMPARE(body.value("style").toString(), QStringLiteral("卫衣"));
    QCOMPARE(body.value("num").toString(), QStringLiteral("300"));
    QCOMPARE(body.value("logo").toString(), QString()); // no picture, no question asked
    // toString() is empty for an absent or null value too. This line makes sure that an empty text
    // was really sent.
    QVERIFY(body.value("logo").isString());
    QCOMPARE(body.value("bcpgy").toArray(), QJsonArray());
    // The default of -1 tells a count of 0 from one that was left out or sent as text. With no
    // processes the pair is 0 and 1, as listsOf() gives for empty tables.
    QCOMPARE(body.value("allzgynum").toInt(-1), 0);
    QCOMPARE(body.value("otherzgynum").toInt(-1), 1);
    QCOMPARE(body.value("belong_id").toString(), QStringLiteral("f-1"));
    QCOMPARE(body.value("belong_name").toString(), QStringLiteral("一号工厂"));
    QCOMPARE(body.value("work").toString(), QStringLiteral("张三"));
    QCOMPARE(body.value("workid").toString(), QStringLiteral("u-1"));
    // A create names no order, since the service hands out the id in its answer. An update does
    // carry one.
    QVERIFY(!body.contains("_id"));

    // After the create: recent list, QR card on the clipboard, the form reset
    // for the next order, then the box.
    QTRY_COMPARE(form.findChild<QLabel *>("label_msg")->text(), QStringLiteral("操作完成"));
    QVERIFY(GetStockNumList().startsWith(QLatin1String("n-1")));
    QVERIFY(!QApplication::clipboard()->image().isNull());
    QCOMPARE(child<QLineEdit>(&form, "lineEdit_style")->text(), QString());
    QCOMPARE(
        boxTexts().last(), QStringLiteral("box:卫衣 添加成功/<h3>添加成功，二维码已复制至剪切板，粘贴可发送 </h3>"));
    QVERIFY(!form.isSubmitting());
    QVERIFY(child<QPushButton>(&form, "pushButton_comfirm")->isEnabled());
}

// Confirms once, then tries again while the first create is still open, and counts the requests
// before and after the answer.
void TestOrderSubmit::secondClickDuringCreateSendsNothing()
{
    // Held until the busy form is checked.
    server.script("POST", kCreate,
        { TestServer::Reply::held(TestServer::ok(QJsonObject { { "_id", "n-2" }, { "style", "T" } })) });
    newOrderForm form(QString(), QStringLiteral("new"));
    child<QLineEdit>(&form, "lineEdit_style")->setText(QStringLiteral("T"));
    auto *confirm = child<QPushButton>(&form, "pushButton_comfirm");
    confirm->click();
    QTRY_COMPARE(server.count(kCreate), 1);
    // Still busy: the button and the form refuse, and the slot itself too.
    QVERIFY(!confirm->isEnabled());
    QVERIFY(!form.isEnabled());
    // Goes past the disabled button, straight to the slot, which has to notice by itself that a
    // submission is running.
    form.on_pushButton_comfirm_clicked();
    // Counts what the client has sent but not had answered, so a second create would show here at
    // once, before it could reach the server.
    QCOMPARE(TestHelpers::requestsInFlight(), 1);
    server.releaseDelayedReplies();
    QTRY_VERIFY(!form.isSubmitting());
    QTRY_VERIFY(server.idle());
    // Counted again after the server is idle, when a late second request would have arrived.
    QCOMPARE(server.count(kCreate), 1);
}

void TestOrderSubmit::noPictureQuestionStopsUntilAnswered()
{
    // An empty setting brings the question back that init() had turned off with "false".
    SetInidate("CONFIG/SHOW_NO_PIC_TIP", QString());
    newOrderForm form(QString(), QStringLiteral("new"));
    child<QLineEdit>(&form, "lineEdit_style")->setText(QStringLiteral("T"));
    UiSeam::setNextAnswer(false);
    child<QPushButton>(&form, "pushButton_comfirm")->click();
    // Checked right after the click, without waiting: the question comes up while the click is
    // handled, before any request. Answered with "no", the submission stops and the form keeps its
    // input.
    QVERIFY(anyBoxContains(QStringLiteral("您还未上传款式图片，是否继续？")));
    QCOMPARE(server.count(kCreate), 0);
    QCOMPARE(child<QLineEdit>(&form, "lineEdit_style")->text(), QStringLiteral("T"));
    QVERIFY(form.isEnabled());
}

// The names clash between two different tables, so a check of each table by itself would miss
// them. The second half uses names that differ in case and follows the update to its end.
void TestOrderSubmit::duplicateNamesAcrossTablesRefused()
{
    auto form = editForm(orderData(QString(), { proc("A") }, { proc("A") }));
    child<QPushButton>(form.data(), "pushButton_comfirm")->click();
    QVERIFY(anyBoxContains(QStringLiteral("工序名称不能重复，存在相同的工序名称： A")));
    QCOMPARE(server.count(kUpdate), 0);

    // "A" and "a" are two processes.
    auto other = editForm(orderData(QString(), { proc("A") }, { proc("a", "计件方式", "1", "整单登记") }));
    // Scripted for the second form only, after the first has shown that it sends nothing.
    server.scriptJson("POST", kUpdate, TestServer::ok());
    child<QPushButton>(other.data(), "pushButton_comfirm")->click();
    QTRY_COMPARE(server.count(kUpdate), 1);
    const QJsonObject body = server.requests(kUpdate).first().json();
    QCOMPARE(body.value("_id").toString(), QStringLiteral("o-1"));
    // "A" is registered per bundle and counts 1; "a" with 整单登记 gives 1 + 1 = 2 for the other
    // number.
    QCOMPARE(body.value("allzgynum").toInt(), 1);
    QCOMPARE(body.value("otherzgynum").toInt(), 2);
    QCOMPARE(body.value("deadline").toString(), QStringLiteral("2027-01-15"));
    // The load and the create name the factory; the update identifies its order by "_id" alone.
    QVERIFY(!body.contains("belong_id"));
    QTRY_VERIFY(anyBoxContains(QStringLiteral("订单已经修改成功")));
}

// --- the picture ---------------------------------------------------------------

void TestOrderSubmit::updateUploadsChosenPictureFirst()
{
    server.script("PUT", "/o-1.png", { TestServer::Reply::raw(QByteArray()) });
    server.scriptJson("POST", kUpdate, TestServer::ok());
    auto form = editForm(orderData(QString()));
    choosePicture(form.data(), QSize(1000, 600));
    child<QPushButton>(form.data(), "pushButton_comfirm")->click();
    QTRY_COMPARE(server.count(kUpdate), 1);

    const TestServer::Request put = server.requests("/o-1.png").first();
    // Downloads and uploads of a picture share one path, so the method is checked. This order has
    // no picture of its own, which makes the first request on the path the upload.
    QCOMPARE(put.method, QStringLiteral("PUT"));
    QCOMPARE(put.header("Content-Type"), QStringLiteral("image/png"));
    QCOMPARE(put.header("HttpURI"), QStringLiteral("/o-1.png"));
    QVERIFY(put.header("Authorization").startsWith("q-sign-algorithm=sha1&q-ak=" + kKeyId + "&q-sign-time="));
    QVERIFY(!put.hasHeader("password")); // the service's session stays with the service
    // A chosen picture goes out at exactly 200 by 240, whatever its shape: 1000 by 600 scaled in
    // proportion to a width of 200 would be only 120 high.
    QCOMPARE(QImage::fromData(put.body, "PNG").size(), QSize(200, 240));

    const QString logo = server.requests(kUpdate).first().json().value("logo").toString();
    // The value after "t=" differs from upload to upload, so only the part before it is compared.
    QVERIFY2(logo.startsWith(server.baseUrl() + "/o-1.png?t="), qPrintable(logo));
}

// The rows separate an upload that surely failed from one whose result cannot be known, because
// the two need different words to the user. A 403 is a clear refusal.
void TestOrderSubmit::refusedUploadKeepsLogo_data()
{
    QTest::addColumn<TestServer::Reply>("answer");
    QTest::addColumn<QString>("said");
    const QString failed = QStringLiteral("图片上传失败，请重试！");
    const QString unknown = Service::unknownOutcomeFirstLine();
    QTest::newRow("refused") << TestServer::Reply::error(403) << failed;
    // A store that takes the picture and never answers: the transfer gives up
    // (its time-out shortened here) instead of holding the form for good;
    // the store may hold the picture, so its outcome is unknown.
    TestServer::Reply stalled = TestServer::Reply::raw(QByteArray());
    stalled.delayMs = 120000;
    QTest::newRow("no answer") << stalled << unknown;
    QTest::newRow("connection closed") << TestServer::Reply::dropped() << unknown;
    // A 502 comes from something in between and does not tell whether the store had already taken
    // the picture, so it is treated like a closed connection.
    QTest::newRow("a gateway's 502") << TestServer::Reply::raw("<html>502</html>", 502) << unknown;
}

// Whatever goes wrong with the upload, no update is sent, the order keeps its old picture address,
// and the chosen picture stays ready for another try.
void TestOrderSubmit::refusedUploadKeepsLogo()
{
    QFETCH(TestServer::Reply, answer);
    QFETCH(QString, said);
    // Set before the form is confirmed, so that the row without an answer ends soon instead of
    // after the 120 seconds of its reply.
    newOrderForm::setTransferTimeoutForTests(300);
    const QString logo = server.baseUrl() + QStringLiteral("/o-1.png?t=1");
    server.script("GET", "/o-1.png", { TestServer::Reply::raw(Fixtures::pngBytes(Qt::red)) });
    server.script("PUT", "/o-1.png", { answer });
    auto form = editForm(orderData(logo));
    choosePicture(form.data(), QSize(300, 300));
    child<QPushButton>(form.data(), "pushButton_comfirm")->click();
    QTRY_VERIFY(anyBoxContains(said));
    // Exactly one box: the failure is reported once, with no second message from the submission
    // that stopped.
    QCOMPARE(UiSeam::boxes().size(), 1);
    QCOMPARE(server.count(kUpdate), 0);
    QCOMPARE(form->logoUrl(), logo);
    QVERIFY(form->hasPendingPicture());
    QTRY_VERIFY(form->isEnabled());
    // The stalled reply would otherwise stay open for its full delay, and cleanup() would wait in
    // vain for the server to become idle.
    server.endDelayedReplies();
}

void TestOrderSubmit::nonPictureFileRefused()
{
    newOrderForm form(QString(), QStringLiteral("new"));
    // A picture chosen before stays the one waiting for upload.
    choosePicture(&form, QSize(100, 100));
    // The bytes of the first choice, read before the second is made, to be compared at the end.
    // They show that the refused file neither replaced nor damaged what was waiting.
    const QByteArray pending = [] {
        QFile f(newOrderForm::pendingPicturePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The name ends in ".png" on purpose of the check: judged by its ending the file would pass,
    // so the refusal has to come from its content.
    const QString path = files.filePath(QStringLiteral("notes.png"));
    QFile text(path);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    // Closing writes the text to disk before the form opens the file.
    text.close();
    UiSeam::setNextFileName(path);
    form.on_pushButton_addPic_clicked();
    QVERIFY(anyBoxContains(QStringLiteral("所选文件不是可用的图片")));
    QVERIFY(form.hasPendingPicture());
    QFile f(newOrderForm::pendingPicturePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), pending);
}

// A copy takes three steps in this order: the create without a picture, the upload under the id
// the create returned, and an update that sets "logo" on the new order. The picture's key is made
// from the order's id, which does not exist before the create is answered.
void TestOrderSubmit::copyUploadsSourcePictureUnderNewId()
{
    const QString logo = server.baseUrl() + QStringLiteral("/o-1.png?t=1");
    const QByteArray source = Fixtures::pngBytes(Qt::blue, QSize(40, 40));
    server.script("GET", "/o-1.png", { TestServer::Reply::raw(source), TestServer::Reply::raw(source) });
    server.script("PUT", "/n-9.png", { TestServer::Reply::raw(QByteArray()) });
    server.scriptJson("POST", kCreate, TestServer::ok(QJsonObject { { "_id", "n-9" }, { "style", "卫衣" } }));
    server.scriptJson("POST", kUpdate, TestServer::ok());
    server.scriptJson("POST", kLoad, TestServer::ok(orderData(logo)));
    // Kept out of the forms list, as this window deletes itself once it is done.
    QPointer<newOrderForm> form = new newOrderForm(QStringLiteral("o-1"), QStringLiteral("add"));
    QTRY_VERIFY(form->isLoaded());
    QCOMPARE(child<QLineEdit>(form.data(), "line_orderid")->styleSheet(), QStringLiteral("color:red"));
    // The copy has to propose a number of its own; the red text on the line above marks it in the
    // form.
    QVERIFY(child<QLineEdit>(form.data(), "line_orderid")->text() != QStringLiteral("1700000000"));
    QTRY_VERIFY(!form->hasNoPicture()); // the source's picture is shown
    child<QPushButton>(form.data(), "pushButton_comfirm")->click();
    QTRY_COMPARE(server.count(kUpdate), 1);

    QCOMPARE(server.requests(kCreate).first().json().value("logo").toString(), QString());
    QCOMPARE(server.requests(kCreate).first().json().value("style").toString(), QStringLiteral("卫衣"));
    // The source's bytes go out as they came, still 40 by 40. A picture chosen from a file is
    // brought to 200 by 240 instead.
    QCOMPARE(server.requests("/n-9.png").first().body, source);
    const QJsonObject logoUpdate = server.requests(kUpdate).first().json();
    // The update has to name the new order. With the source's id it would change the picture of
    // "o-1".
    QCOMPARE(logoUpdate.value("_id").toString(), QStringLiteral("n-9"));
    QVERIFY(logoUpdate.value("logo").toString().startsWith(server.baseUrl() + "/n-9.png?t="));
    QCOMPARE(server.count("/o-1.png"), 2); // the load's and the copy's download
    QTRY_VERIFY(form.isNull()); // a copy window closes after its create
}

// The new order's "logo" update answered in a way that says nothing of what
// the service did: the picture may be set, and the box says so (the editor
// reads the order and shows it); a refusal or an error of the service's own
// says it failed.
void TestOrderSubmit::pictureOfANewOrderWithoutAnswer_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<QString>("title"); // of the picture's box; empty: none
    QTest::addColumn<QString>("text");
    // The first line is the one shared by unknown outcomes; the rest says what this means for a
    // picture whose order already exists.
    const QString maybe = Service::unknownOutcomeFirstLine()
        + QStringLiteral("\n订单已创建，图片可能已经设置。请在编辑订单中查看，没有图片时再重新上传。");
    const QString failed = QStringLiteral("订单已创建，但图片上传失败，请在编辑订单中重新上传");
    QTest::newRow("set") << TestServer::Reply::json(TestServer::ok()) << QString() << QString();
    QTest::newRow("answer lost") << TestServer::Reply::dropped() << Service::unknownOutcomeTitle() << maybe;
    QTest::newRow("a page instead of the answer")
        << TestServer::Reply::raw("<html>ok</html>") << Service::unknownOutcomeTitle() << maybe;
    QTest::newRow("refused") << TestServer::Reply::json(TestServer::refused(QStringLiteral("订单不存在")))
                             << QStringLiteral("温馨提示") << failed;
    // 503 is read as "not done" and reported as a failure, while the 500 in the next row leaves
    // open whether the change was made before the error.
    QTest::newRow("the service busy") << TestServer::Reply::error(503) << QStringLiteral("温馨提示") << failed;
    QTest::newRow("HTTP 500") << TestServer::Reply::error(500) << Service::unknownOutcomeTitle() << maybe;
}

// Runs the whole copy flow with a create and an upload that succeed, and varies just the answer to
// the last step, the "logo" update.
void TestOrderSubmit::pictureOfANewOrderWithoutAnswer()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(QString, title);
    QFETCH(QString, text);
    const QString logo = server.baseUrl() + QStringLiteral("/o-1.png?t=1");
    const QByteArray source = Fixtures::pngBytes(Qt::blue, QSize(40, 40));
    server.script("GET", "/o-1.png", { TestServer::Reply::raw(source), TestServer::Reply::raw(source) });
    server.script("PUT", "/n-9.png", { TestServer::Reply::raw(QByteArray()) });
    server.scriptJson("POST", kCreate, TestServer::ok(QJsonObject { { "_id", "n-9" }, { "style", "卫衣" } }));
    server.script("POST", kUpdate, { reply });
    server.scriptJson("POST", kLoad, TestServer::ok(orderData(logo)));
    QPointer<newOrderForm> form = new newOrderForm(QStringLiteral("o-1"), QStringLiteral("add"));
    QTRY_VERIFY(form->isLoaded());
    QTRY_VERIFY(!form->hasNoPicture());
    child<QPushButton>(form.data(), "pushButton_comfirm")->click();
    QTRY_VERIFY(form.isNull()); // the copy window closes after its create, whatever became of the picture
    // One update per row: an answer that leaves the result open is reported and not followed by a
    // second try.
    QCOMPARE(server.count(kUpdate), 1);

    // Picks out the boxes that speak of the picture, since the create may report its own result as
    // well. Comparing the whole list also catches a message that is shown twice.
    QStringList said;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(QStringLiteral("information"))) {
        if (b.text.contains(QStringLiteral("图片")))
            said << b.title + QLatin1Char('/') + b.text;
    }
    QCOMPARE(said, title.isEmpty() ? QStringList() : QStringList { title + QLatin1Char('/') + text });
}

// The copy's picture reaches the store, whose answer is lost: the order
// names no picture (no "logo" is sent), and the box says the outcome is
// unknown, not that the upload failed.
void TestOrderSubmit::pictureUploadOfANewOrderWithoutAnswer()
{
    const QString logo = server.baseUrl() + QStringLiteral("/o-1.png?t=1");
    const QByteArray source = Fixtures::pngBytes(Qt::blue, QSize(40, 40));
    server.script("GET", "/o-1.png", { TestServer::Reply::raw(source), TestServer::Reply::raw(source) });
    server.script("PUT", "/n-9.png", { TestServer::Reply::dropped() });
    server.scriptJson("POST", kCreate, TestServer::ok(QJsonObject { { "_id", "n-9" }, { "style", "卫衣" } }));
    server.scriptJson("POST", kLoad, TestServer::ok(orderData(logo)));
    QPointer<newOrderForm> form = new newOrderForm(QStringLiteral("o-1"), QStringLiteral("add"));
    QTRY_VERIFY(form->isLoaded());
    QTRY_VERIFY(!form->hasNoPicture());
    child<QPushButton>(form.data(), "pushButton_comfirm")->click();
    QTRY_VERIFY(form.isNull());
    // A lost answer does not lead to a second upload.
    QCOMPARE(server.count("/n-9.png"), 1);
    QCOMPARE(server.count(kUpdate), 0);

    QStringList said;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(QStringLiteral("information"))) {
        if (b.text.contains(QStringLiteral("图片")))
            said << b.title + QLatin1Char('/') + b.text;
    }
    // The text differs from the one for a lost update. There the picture may already be set; here
    // no update was sent, so it is certain that the order has none, even if the store holds the
    // file.
    QCOMPARE(said,
        QStringList { Service::unknownOutcomeTitle() + QLatin1Char('/') + Service::unknownOutcomeFirstLine()
            + QStringLiteral("\n订单已创建，但订单上还没有图片，请在编辑订单中重新上传。") });
}

// The update is refused with a 503. The form has to stay open and usable, with a message in its
// status line and no word of success.
void TestOrderSubmit::failedUpdateSaysSo()
{
    server.script("POST", kUpdate, { TestServer::Reply::error(503) });
    auto form = editForm(orderData(QString()));
    child<QPushButton>(form.data(), "pushButton_comfirm")->click();
    QTRY_VERIFY(!form->isSubmitting());
    QCOMPARE(server.count(kUpdate), 1);
    const QString msg = form->findChild<QLabel *>("label_msg")->text();
    QVERIFY2(msg != QStringLiteral("操作完成") && !msg.isEmpty(), qPrintable(msg));
    QVERIFY(anyBoxContains(QStringLiteral("网络错误")));
    QVERIFY(!anyBoxContains(QStringLiteral("订单已经修改成功")));
    QVERIFY(form->isEnabled());
}

// A 503 to a create counts as "not created". The form keeps its input and does not ask the service
// about the order, unlike after the 502 in the cases below.
void TestOrderSubmit::failedCreateKeepsInputAndSendsItAgain()
{
    server.script("POST", kCreate, { TestServer::Reply::error(503), TestServer::Reply::error(503) });
    newOrderForm form(QString(), QStringLiteral("new"));
    child<QLineEdit>(&form, "lineEdit_style")->setText(QStringLiteral("卫衣"));
    child<QLineEdit>(&form, "lineEdit_ordernum")->setText(QStringLiteral("300"));
    auto *confirm = child<QPushButton>(&form, "pushButton_comfirm");
    confirm->click();
    QTRY_VERIFY(!form.isSubmitting());
    QCOMPARE(server.count(kCreate), 1);
    // The toast says it; the status line is left empty, nothing else added.
    QCOMPARE(boxTexts(), QStringList { QStringLiteral("toast:网络错误") });
    QCOMPARE(form.findChild<QLabel *>("label_msg")->text(), QString());
    QCOMPARE(child<QLineEdit>(&form, "lineEdit_style")->text(), QStringLiteral("卫衣"));
    QVERIFY(confirm->isEnabled() && form.isEnabled());

    // Confirming again sends the same order, with the same proposed number.
    confirm->click();
    QTRY_COMPARE(server.count(kCreate), 2);
    QTRY_VERIFY(!form.isSubmitting());
    // The whole bodies are compared, which covers the number too: a retry must not move on to a
    // new one.
    QCOMPARE(server.requests(kCreate).at(1).json(), server.requests(kCreate).at(0).json());
    QCOMPARE(form.findChild<QLabel *>("label_msg")->text(), QString());
}

// A create behind a gateway that answered 502: the form asks the service
// whether the order of its number is there and goes on by the answer. Only
// an order of the number and style made by this user is the form's: a
// colleague's form may have proposed the same number in the same second.
void TestOrderSubmit::lostCreateIsLearnedFromTheService_data()
{
    // "%1" in a body: the sent number; "%2": the moment the form was confirmed.
    QTest::addColumn<QList<TestServer::Reply>>("search");
    QTest::addColumn<bool>("picture"); // the form has a picture to set
    QTest::addColumn<QString>("outcome"); // "created", "not created" or "unsure"
    // One order as the search returns it. "work" holds this user's name in all rows, a colleague's
    // included, so nothing but "workid" tells whose order it is.
    const auto row = [](const QString &style, const QString &id, const QJsonValue &workid) {
        QJsonObject o { { "_id", id }, { "id", "%1" }, { "style", style }, { "customer", "KH" }, { "num", "300" },
            { "work", "张三" }, { "time", "%2" } };
        if (!workid.isUndefined())
            o.insert("workid", workid);
        return o;
    };
    // Built from raw text so that the test can put the number and the time into the body. The
    // number is not known until the form has proposed it.
    const auto found = [](const QJsonArray &rows) {
        return TestServer::Reply::raw(QJsonDocument(TestServer::ok(rows)).toJson());
    };
    const TestServer::Reply none = TestServer::Reply::json(TestServer::ok(QJsonArray()));
    const QString style = QStringLiteral("卫衣");
    QTest::newRow("created") << QList<TestServer::Reply> { found({ row(style, "n-7", "u-1") }) } << false
                             << "created";
    // The colleague's order comes first, so taking the first hit of the number would give the
    // wrong one.
    QTest::newRow("created, beside a colleague's of the number")
        << QList<TestServer::Reply> { found({ row(style, "x-2", "u-2"), row(style, "n-7", "u-1") }) } << false
        << "created";
    QTest::newRow("not created") << QList<TestServer::Reply> { none } << false << "not created";
    QTest::newRow("another order of the number")
        << QList<TestServer::Reply> { found({ row(QStringLiteral("别的款"), "x-1", "u-1") }) } << false << "unsure";
    QTest::newRow("a colleague's order of the number and style")
        << QList<TestServer::Reply> { found({ row(style, "x-2", "u-2") }) } << false << "unsure";
    QTest::newRow("a colleague's, the form with a picture")
        << QList<TestServer::Reply> { found({ row(style, "x-2", "u-2") }) } << true << "unsure";
    // The creator's id is null while the name is still this user's. A matching name is not enough
    // to claim the order.
    QTest::newRow("an order of the number without its creator")
        << QList<TestServer::Reply> { found({ row(style, "x-3", QJsonValue()) }) } << false << "unsure";
    // Either could be the lost one, and nothing tells which, so neither is taken.
    QTest::newRow("two of this user's of the number")
        << QList<TestServer::Reply> { found({ row(style, "n-7", "u-1"), row(style, "n-9", "u-1") }) } << false
        << "unsure";
    // No rows, but a total of 900: an empty list proves that the order is absent only when the
    // search was complete. This row must not be read as "not created".
    QTest::newRow("a search cut short") << QList<TestServer::Reply> {
        TestServer::Reply::json(TestServer::ok(QJsonArray(), QJsonObject { { "allCount", 900 } }))
    } << false << "unsure";
    QTest::newRow("search refused") << QList<TestServer::Reply> {
        TestServer::Reply::json(TestServer::refused(QStringLiteral("请稍后再试")))
    } << false << "unsure";
    QTest::newRow("search dropped") << QList<TestServer::Reply> { TestServer::Reply::dropped() } << true
                                    << "unsure";
    QTest::newRow("search unreadable") << QList<TestServer::Reply> { TestServer::Reply::raw("<html>502</html>") }
                                       << false << "unsure";
}

// Loses the first create, lets the form search by its number and then checks the three ways on.
// "created" ends like a normal success, "not created" offers the same order again, and "unsure"
// moves to a new number because the old one may be taken.
void TestOrderSubmit::lostCreateIsLearnedFromTheService()
{
    QFETCH(QList<TestServer::Reply>, search);
    QFETCH(bool, picture);
    QFETCH(QString, outcome);
    newOrderForm form(QString(), QStringLiteral("new"));
    auto *number = child<QLineEdit>(&form, "line_orderid");
    auto *style = child<QLineEdit>(&form, "lineEdit_style");
    auto *label = form.findChild<QLabel *>("label_msg");
    auto *confirm = child<QPushButton>(&form, "pushButton_comfirm");
    // Read before the confirm, because two of the three outcomes change the number shown.
    const QString used = number->text();
    const QByteArray confirmedAt = Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
    // QFETCH made a copy for this row, so the replacement does not reach the stored test data.
    for (TestServer::Reply &r : search)
        r.body.replace("%1", used.toUtf8()).replace("%2", confirmedAt);
    server.script("POST", kSearch, search);
    // The second reply is for the confirm at the end of the case. The "created" rows and the rows
    // with a picture return before they need it.
    server.script("POST", kCreate,
        { TestServer::Reply::raw("<html>502 Bad Gateway</html>", 502),
            TestServer::Reply::json(TestServer::ok(QJsonObject { { "_id", "n-8" }, { "style", "卫衣" } })) });
    style->setText(QStringLiteral("卫衣"));
    child<QLineEdit>(&form, "lineEdit_customer")->setText(QStringLiteral("KH"));
    child<QLineEdit>(&form, "lineEdit_ordernum")->setText(QStringLiteral("300"));
    if (picture)
        choosePicture(&form, QSize(400, 480));
    confirm->click();
    QTRY_VERIFY(!form.isSubmitting());
    QCOMPARE(server.count(kCreate), 1);
    QCOMPARE(server.count(kSearch), 1);
    QCOMPARE(server.requests(kSearch).first().json().value("keywords").toString(), used);
    // One box, after the check, that says what it learned: never the lost
    // write's shared box and then another.
    QList<UiSeam::BoxRecord> boxes = UiSeam::boxes();
    // Toasts are left out of the count; the rule of a single box is about the ones that report the
    // outcome.
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                    [](const UiSeam::BoxRecord &b) { return b.kind == QLatin1String("toast"); }),
        boxes.end());
    QVERIFY2(boxes.size() == 1, qPrintable(boxTexts().join(QLatin1Char('|'))));
    const UiSeam::BoxRecord box = boxes.first();
    QVERIFY(confirm->isEnabled() && form.isEnabled());

    if (outcome == QLatin1String("created")) {
        // What a success does: recent list, a fresh number, the box.
        QCOMPARE(label->text(), QStringLiteral("操作完成"));
        QVERIFY(GetStockNumList().startsWith(QLatin1String("n-7")));
        QVERIFY(number->text() != used);
        QCOMPARE(style->text(), QString());
        QCOMPARE(box.kind, QStringLiteral("box"));
        QCOMPARE(box.title, QStringLiteral("卫衣 添加成功"));
        QVERIFY2(box.informative.contains(QStringLiteral("核对后确认订单已创建")), qPrintable(box.informative));
        return;
    }
    // No order that is not known to be this form's is changed: no picture
    // goes to it.
    QCOMPARE(server.count(kUpdate), 0);
    QCOMPARE(form.hasPendingPicture(), picture);
    // The id the lost create was sent under, kept to be compared with that of the second create.
    const QString firstId = server.requests(kCreate).first().header("X-Request-Id");
    QVERIFY(!firstId.isEmpty());
    QCOMPARE(style->text(), QStringLiteral("卫衣"));
    if (outcome == QLatin1String("not created")) {
        QCOMPARE(label->text(), QStringLiteral("订单未创建，请再次提交"));
        // The number can be used again because the service has no order under it. In the other
        // branch it may belong to an order, so the form has to propose another.
        QCOMPARE(number->text(), used);
        QCOMPARE(box.title, QStringLiteral("订单未创建"));
        QVERIFY2(box.text.contains(used) && box.text.contains(QStringLiteral("可以再次提交")), qPrintable(box.text));
        QVERIFY(!box.text.contains(Service::unknownOutcomeFirstLine()));
    } else {
        QCOMPARE(label->text(), QStringLiteral("未能确认订单是否已创建"));
        QVERIFY(number->text() != used);
        // Not learned: the unknown outcome's own box, with what the form did.
        QCOMPARE(box.title, Service::unknownOutcomeTitle());
        QVERIFY2(
            box.text.startsWith(Service::unknownOutcomeFirstLine()) && box.text.endsWith(Service::unknownOutcomeLine()),
            qPrintable(box.text));
        QVERIFY2(box.text.contains(used) && box.text.contains(number->text()), qPrintable(box.text));
        // A created order of the used number would have no picture.
        QCOMPARE(box.text.contains(QStringLiteral("订单上还没有图片")), picture);
        // The rows with a picture end here. Another confirm would go on to upload it, and this
        // case scripts no replies for that.
        if (picture)
            return;
    }

    // Confirmed again: the same request under the lost one's id, or a new
    // order under a number of its own.
    const QString shown = number->text();
    confirm->click();
    QTRY_COMPARE(server.count(kCreate), 2);
    QTRY_COMPARE(label->text(), QStringLiteral("操作完成"));
    const TestServer::Request again = server.requests(kCreate).at(1);
    QCOMPARE(again.json().value("id").toString(), shown);
    const bool sameId = again.header("X-Request-Id") == firstId;
    // Only "not created" repeats the id, which marks the second create as the same request. An
    // unsure outcome leads to an order under a new number, and reusing the id would present it as
    // the old one.
    QCOMPARE(sameId, outcome == QLatin1String("not created"));
    // The second create was answered normally, so there was nothing left to look up.
    QCOMPARE(server.count(kSearch), 1);
}

// While the check after a lost create waits for its answer, the form stays
// busy and nothing is said yet: the one box comes with what it learned.
void TestOrderSubmit::lostCreateSaysNothingUntilChecked()
{
    newOrderForm form(QString(), QStringLiteral("new"));
    child<QLineEdit>(&form, "lineEdit_style")->setText(QStringLiteral("卫衣"));
    auto *confirm = child<QPushButton>(&form, "pushButton_comfirm");
    server.script("POST", kCreate, { TestServer::Reply::raw("<html>502 Bad Gateway</html>", 502) });
    server.script("POST", kSearch, { TestServer::Reply::held(TestServer::ok(QJsonArray())) });
    confirm->click();
    // Once the search has arrived, the form has dealt with the 502. The silence checked next is
    // therefore its decision and not a matter of being early.
    QTRY_COMPARE(server.count(kSearch), 1);
    QCOMPARE(boxTexts(), QStringList());
    QVERIFY(form.isSubmitting());
    QVERIFY(!form.isEnabled() && !confirm->isEnabled());
    QCOMPARE(form.findChild<QLabel *>("label_msg")->text(), QStringLiteral("正在核对订单是否已创建..."));

    server.releaseDelayedReplies();
    QTRY_VERIFY(!form.isSubmitting());
    QCOMPARE(boxTexts().size(), 1);
    QVERIFY2(boxTexts().first().startsWith(QStringLiteral("information:订单未创建/")), qPrintable(boxTexts().first()));
    QVERIFY(form.isEnabled() && confirm->isEnabled());
}

// One's own order of the number and style is this create's only when it
// holds what the form sent and was made after the form sent it: another copy
// of the form, opened in the same second, proposed the same number and made
// its order first (this create was refused as a repeat of the number). Any
// other is unsure, and the form's picture goes to no order.
void TestOrderSubmit::lostCreateTakesOnlyWhatThisFormSent_data()
{
    QTest::addColumn<QJsonObject>("differs"); // keys of the found row unlike the sent ones; null: left out
    QTest::addColumn<QVariant>("madeSecs"); // after the confirm, on the service's clock; none: no "time"
    QTest::addColumn<bool>("taken");
    QTest::newRow("all as sent, made after") << QJsonObject() << QVariant(1) << true;
    // The form sends the quantity as text. An order that gives back the number 300 still matches
    // "300".
    QTest::newRow("the quantity a number") << QJsonObject { { "num", 300 } } << QVariant(1) << true;
    // 30 seconds before the confirm is accepted as a difference between clocks, while an hour
    // either way is not. The exact limit lies somewhere between and is not fixed by these rows.
    QTest::newRow("the service's clock half a minute behind") << QJsonObject() << QVariant(-30) << true;
    QTest::newRow("another customer") << QJsonObject { { "customer", "KH2" } } << QVariant(1) << false;
    QTest::newRow("another quantity") << QJsonObject { { "num", "301" } } << QVariant(1) << false;
    QTest::newRow("other processes") << QJsonObject { { "cpgy", QJsonArray { proc("A") } } } << QVariant(1) << false;
    // The create was sent without a picture address, so an order that has one is not as this form
    // sent it.
    QTest::newRow("its picture set") << QJsonObject { { "logo", "https://store/o.png" } } << QVariant(1) << false;
    // A field the answer leaves out counts as a difference, not as a match.
    QTest::newRow("no customer given back") << QJsonObject { { "customer", QJsonValue::Null } } << QVariant(1) << false;
    QTest::newRow("made before the send") << QJsonObject() << QVariant(-3600) << false;
    QTest::newRow("made past the check") << QJsonObject() << QVariant(3600) << false;
    QTest::newRow("no creation time") << QJsonObject() << QVariant() << false;
    // The changed keys are applied after the creation time, so this text replaces the time worked
    // out from the 1.
    QTest::newRow("a creation time unreadable") << QJsonObject { { "time", "昨天" } } << QVariant(1) << false;
}

void TestOrderSubmit::lostCreateTakesOnlyWhatThisFormSent()
{
    QFETCH(QJsonObject, differs);
    QFETCH(QVariant, madeSecs);
    QFETCH(bool, taken);
    newOrderForm form(QString(), QStringLiteral("new"));
    const QString used = child<QLineEdit>(&form, "line_orderid")->text();
    child<QLineEdit>(&form, "lineEdit_style")->setText(QStringLiteral("卫衣"));
    child<QLineEdit>(&form, "lineEdit_customer")->setText(QStringLiteral("KH"));
    child<QLineEdit>(&form, "lineEdit_ordernum")->setText(QStringLiteral("300"));
    // With a picture waiting, a wrong claim would show as an upload to the other order.
    choosePicture(&form, QSize(400, 480));

    const QDateTime confirmedAt = Clock::now();
    // The order as this form would have made it: its own number, the texts entered below the
    // form's headings, and empty values for the rest. bcpgy and cpgf are not in it, and the first
    // data row is still accepted.
    QJsonObject row { { "_id", "n-7" }, { "id", used }, { "style", "卫衣" }, { "workid", "u-1" }, { "work", "张三" },
        { "customer", "KH" }, { "num", "300" }, { "content", "" }, { "desc", "" }, { "cpgy", QJsonArray() },
        { "logo", "" } };
    if (madeSecs.isValid())
        row.insert("time", confirmedAt.addSecs(madeSecs.toInt()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // Null takes the key out of the row; another value replaces the one set above.
    for (auto it = differs.constBegin(); it != differs.constEnd(); ++it) {
        if (it.value().isNull())
            row.remove(it.key());
        else
            row.insert(it.key(), it.value());
    }
    server.scriptJson("POST", kSearch, TestServer::ok(QJsonArray { row }));
    server.script("POST", kCreate, { TestServer::Reply::dropped() });
    // Scripted in all rows, though just the accepted ones should reach it. The counts below tell
    // whether the others stayed away.
    server.script("PUT", "/n-7.png", { TestServer::Reply::raw(QByteArray()) });
    server.scriptJson("POST", kUpdate, TestServer::ok());
    child<QPushButton>(&form, "pushButton_comfirm")->click();
    QTRY_VERIFY(!form.isSubmitting());
    QCOMPARE(server.count(kSearch), 1);

    const QString label = form.findChild<QLabel *>("label_msg")->text();
    QCOMPARE(label, taken ? QStringLiteral("操作完成") : QStringLiteral("未能确认订单是否已创建"));
    // The picture goes to the order only once it is known to be this form's.
    QCOMPARE(server.count("/n-7.png"), taken ? 1 : 0);
    QCOMPARE(server.count(kUpdate), taken ? 1 : 0);
    if (taken) {
        QCOMPARE(server.requests(kUpdate).first().json().value("_id").toString(), QStringLiteral("n-7"));
        QVERIFY(GetStockNumList().startsWith(QLatin1String("n-7")));
        return;
    }
    // The picture remains with the form, which has moved on to a new number, so the next confirm
    // can still use it.
    QVERIFY(form.hasPendingPicture());
    QVERIFY(child<QLineEdit>(&form, "line_orderid")->text() != used);
    QVERIFY(anyBoxContains(QStringLiteral("订单上还没有图片")));
}

// Sent again under the lost one's request id, its answer lost too: the
// order may be the first send's, stored late, so "made since" counts from
// the first send.
void TestOrderSubmit::lostResendCountsFromTheFirstSend()
{
    newOrderForm form(QString(), QStringLiteral("new"));
    const QString used = child<QLineEdit>(&form, "line_orderid")->text();
    child<QLineEdit>(&form, "lineEdit_style")->setText(QStringLiteral("卫衣"));
    child<QLineEdit>(&form, "lineEdit_customer")->setText(QStringLiteral("KH"));
    child<QLineEdit>(&form, "lineEdit_ordernum")->setText(QStringLiteral("300"));
    auto *label = form.findChild<QLabel *>("label_msg");
    auto *confirm = child<QPushButton>(&form, "pushButton_comfirm");
    const QDateTime firstAt = Clock::now();
    server.script(
        "POST", kCreate, { TestServer::Reply::raw("<html>502 Bad Gateway</html>", 502), TestServer::Reply::dropped() });
    // The replies are used in order. The empty one leads to "not created" and so keeps the number
    // and the id; the other one answers the check after the second create.
    server.script("POST", kSearch,
        { TestServer::Reply::json(TestServer::ok(QJsonArray())),
            TestServer::Reply::json(TestServer::ok(QJsonArray { QJsonObject { { "_id", "n-7" }, { "id", used },
                { "style", "卫衣" }, { "workid", "u-1" }, { "customer", "KH" }, { "num", "300" },
                { "time", firstAt.addSecs(1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) } } })) });
    confirm->click();
    QTRY_COMPARE(label->text(), QStringLiteral("订单未创建，请再次提交"));

    // Confirmed again ten minutes later.
    Clock::setNow(Clock::now().addSecs(600));
    confirm->click();
    QTRY_COMPARE(server.count(kSearch), 2);
    QTRY_VERIFY(!form.isSubmitting());
    const QList<TestServer::Request> sent = server.requests(kCreate);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.last().header("X-Request-Id"), sent.first().header("X-Request-Id"));
    QCOMPARE(label->text(), QStringLiteral("操作完成"));
    QVERIFY(GetStockNumList().startsWith(QLatin1String("n-7")));
}

// A rename goes to the service at once and not with the next submission, and the order is then
// loaded again. That reload would overwrite input not yet submitted, hence the question.
void TestOrderSubmit::renameSendsAndReloads()
{
    auto form = editForm(orderData(QString(), {}, { proc("A"), proc("B") }));
    // The same name on both sides is no change, so nothing is sent.
    form->onRenameGy(QStringLiteral("A"), QStringLiteral("A"));
    QCOMPARE(server.count("/admin/renameordergy"), 0);

    server.scriptJson("POST", "/admin/renameordergy", TestServer::ok());
    server.scriptJson("POST", kLoad, TestServer::ok(orderData(QString(), {}, { proc("A2"), proc("B") })));
    // The form holds an unsubmitted change: the question says it will be replaced.
    child<QLineEdit>(form.data(), "lineEdit_customer")->setText(QStringLiteral("新客户"));
    UiSeam::setNextAnswer(true);
    form->onRenameGy(QStringLiteral("A"), QStringLiteral("A2"));
    // The first load is the one from editForm(), the second follows the rename.
    QTRY_COMPARE(server.count(kLoad), 2);
    const QJsonObject body = server.requests("/admin/renameordergy").first().json();
    QCOMPARE(body.value("oldZgyName").toString(), QStringLiteral("A"));
    QCOMPARE(body.value("newZgyName").toString(), QStringLiteral("A2"));
    const UiSeam::BoxRecord question = UiSeam::boxesOfKind("question").first();
    QVERIFY(question.informative.contains(QStringLiteral("尚未提交的修改")));
    // Waited for, because the second load has been counted at the server but its answer may not
    // have reached the table yet.
    QTRY_COMPARE(
        TestHelpers::cellText(child<QTableWidget>(form.data(), "tableWidget_cpgf"), 0, 0), QStringLiteral("A2"));
}

// The include below brings in the code moc generates. It is needed here because the class with
// Q_OBJECT is declared in this source file and not in a header.
TESS_TEST_MAIN(TestOrderSubmit)
#include "tst_ordersubmit.moc"
