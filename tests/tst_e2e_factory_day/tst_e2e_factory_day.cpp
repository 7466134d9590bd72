// A factory's day through the client's own windows against the real stand-in
// on a fresh database: log in; create an order with a picture, a colour x
// size table and three priced processes; cut it into bundles; print the
// labels to PDF and read every code back; register two processes on every
// bundle in one batch; see the progress per process on the dashboard; settle
// the worker's month, cancel that settlement and find the registrations
// unsettled again; delete the order and restore it from the recycle bin.
//
// The same walk runs again with replies lost between the client and the
// service (the loopback server as a proxy), each day by a rule over the
// road's own requests: every write acts once, every window comes back
// usable, and the closing figures are those the day's constants give.

#include "app/loginform.h"
#include "app/mainview.h"
#include "base/clock.h"
#include "base/settings.h"
#include "common/progressdelegate.h"
#include "common/quantitygrid.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/bundletable.h"
#include "cutting/cutform.h"
#include "cutting/jggcutadddialog.h"
#include "cutting/jggcutpreviewdialog.h"
#include "modalanswerer.h"
#include "net/deletedlist.h"
#include "net/httpclient.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "orders/neworderform.h"
#include "orders/orderdetaildialog.h"
#include "orders/trashbindialog.h"
#include "pdfcodes.h"
#include "platform/credentialstore.h"
#include "printing/labelprintchoice.h"
#include "processes/gydialog.h"
#include "progress/batchregisterdialog.h"
#include "progress/dashboard.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"
#include "wages/monthsettleform.h"
#include "wages/settlementrecord.h"

#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The order of the day: two colours by three sizes, one bundle per cell.
const QStringList kSizes { QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L") };
// The order matters: row r of kQuantities belongs to kColours[r] and column c to kSizes[c], and
// the grids are filled by these same indexes.
const QStringList kColours { QStringLiteral("黑"), QStringLiteral("白") };
// The rows add up to 101 and 79, so the day is 180 pieces. Some checks below spell out 180, 6 and
// 12 as literals, so a change here must be carried to them as well.
const int kQuantities[2][3] = { { 23, 37, 41 }, { 19, 29, 31 } };
// One priced process: the name and price as text to type into the dialog, and the same price again
// as a whole number for exact wage sums.
struct Process
{
    const char *name;
    const char *price;
    // Must equal `price` times 100, for example "0.2" and 20. Nothing derives one from the other.
    int cents;
};
// The order is relied on: the batch registers the first two, so their 35 + 20 cents make the wage,
// and the third stays at zero on the dashboard.
const Process kProcesses[3] = { { "平车", "0.35", 35 }, { "锁边", "0.2", 20 }, { "钉扣", "0.15", 15 } };

// What a day leaves behind; every run must end with `expectedFigures()`.
struct Figures
{
    // The counters start at zero, so a step that never fills its figure shows up as a difference
    // from the expected text.
    int orders = 0; // orders of the day's style in "我的订单"
    int pictures = 0; // its style picture, stored and readable
    int bundles = 0;
    int pieces = 0;
    int labelsDecoded = 0;
    int registrations = 0;
    // Money is kept in whole cents, so the comparisons are exact and no rounding of fractions
    // comes in.
    qint64 settledCents = 0;
    qint64 releasedCents = 0; // waiting again after the settlement was cancelled
    int restoredOrders = 0; // the order back in "我的订单" after the bin

    // The figures as one line, for the log and for comparing a day with the expected one: a failed
    // comparison then shows every figure at once.
    QString text() const
    {
        // Each arg() fills the lowest numbered place left, not the next one in the text. That is
        // why the pictures, which stand second in the sentence but are passed last, have %11. The
        // cents are padded to two digits, so 9900 reads 99.00 and 9905 would read 99.05.
        return QStringLiteral("orders %1 (pictures %11), bundles %2 (%3 pieces), labels decoded %4, "
                              "registrations %5, settled %6.%7, released %8.%9, restored %10")
            .arg(orders)
            .arg(bundles)
            .arg(pieces)
            .arg(labelsDecoded)
            .arg(registrations)
            .arg(settledCents / 100)
            .arg(settledCents % 100, 2, 10, QLatin1Char('0'))
            .arg(releasedCents / 100)
            .arg(releasedCents % 100, 2, 10, QLatin1Char('0'))
            .arg(restoredOrders)
            .arg(pictures);
    }
    bool operator==(const Figures &o) const { return text() == o.text(); }
};

// Sum of all the cells: 23 + 37 + 41 + 19 + 29 + 31 = 180.
qint64 dayPieces()
{
    qint64 pieces = 0;
    for (const auto &row : kQuantities)
        for (int q : row)
            pieces += q;
    return pieces;
}

// The day's figures from its constants: one order with its picture, one
// bundle per cell, a label per bundle, the first two processes registered
// on every bundle, and the worker's whole wage settled then released.
Figures expectedFigures()
{
    Figures f;
    f.orders = 1;
    f.pictures = 1;
    // Two colours by three sizes give 6. This holds only while every cell stays small enough to be
    // cut as a single bundle.
    f.bundles = int(kColours.size() * kSizes.size());
    f.pieces = int(dayPieces());
    f.labelsDecoded = f.bundles;
    // Two processes on each of 6 bundles give 12 registrations.
    f.registrations = 2 * f.bundles;
    // 180 pieces at 35 + 20 cents each are 9900 cents, shown as 99.00.
    f.settledCents = dayPieces() * (kProcesses[0].cents + kProcesses[1].cents);
    f.releasedCents = f.settledCents;
    f.restoredOrders = 1;
    return f;
}

// Finds a descendant by object name and type. A null widget or a name that is not there gives
// null.
template <typename T> T *child(QWidget *w, const char *name)
{
    return w ? w->findChild<T *>(QLatin1String(name)) : nullptr;
}

// "12.50" → 1250; money as the windows show it.
qint64 cents(const QString &text)
{
    // Thousands commas go first, since toLongLong() would not read them: "1,234.50" becomes
    // "1234.50" and then 123450.
    const QString t = text.trimmed().remove(QLatin1Char(','));
    const int dot = t.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return t.toLongLong() * 100;
    // The fraction is padded and then cut to two digits: "5" becomes "500" and then "50", so
    // "12.5" gives 1250. A third digit is dropped, not rounded.
    const QString frac = (t.mid(dot + 1) + QStringLiteral("00")).left(2);
    return t.left(dot).toLongLong() * 100 + frac.toLongLong();
}

// The writes of the day's road.
QStringList roadWrites()
{
    // These strings drive the loss rules and are also looked up in the proxy's list of dropped
    // requests, so method and path must be spelt exactly as the proxy reports them. A write added
    // to the walk belongs here too, or no rule by this list loses its answer and
    // everyWriteLostOnce() does not ask for it.
    return { "POST /admin/basicinfo", "POST /admin/addcutting", "POST /admin/updateprintstatus", "POST /admin/addzgy",
        "POST /admin/settlerecords", "POST /admin/unsettlerecords", "POST /admin/removeorder",
        "POST /admin/restoreorder" };
}

// The reads of the day's road (no background poll among them).
QStringList roadReads()
{
    // Used only for the rows that lose reads. Unlike the writes, nothing checks afterwards that
    // each of these was lost.
    return { "POST /admin/getorderlist", "POST /admin/getorderlistbyids", "POST /admin/getorderinfobyorderid",
        "POST /admin/getcuttinglist", "POST /admin/getcuttingstats", "POST /admin/getcuttingforprint",
        "POST /admin/getcuttinglistforbatch", "POST /admin/getuserlist", "POST /admin/getzgysumbyorder",
        "POST /admin/getmonthsalarytotal", "POST /admin/getsettlements", "POST /admin/getdeletedorders" };
}

// True when the shared client has no request under way. That is also the case before a request has
// started, so the waits usually pair it with something visible, such as an enabled window or a
// filled row.
bool networkSettled()
{
    return AeaQt::HttpClient::instance()->requestsInFlight() == 0;
}

} // namespace

// Each day runs in three stages: init() builds a fresh service, proxy and settings, walk() plays
// the day through the windows, and checkStoredOnce() compares the outcome with the database. The
// steps of the walk hand the order on through the members below, so they work only in the order
// walk() calls them. Qt Test runs the slots as declared, and the last test relies on that.
class TestE2eFactoryDay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before each test function and again before each data row, so every lossy
    // row starts from its own fresh service.
    void init();
    void cleanDay();
    void lossyDay_data();
    void lossyDay();
    // Has to stay declared after lossyDay(), which collects what it judges.
    void everyWriteLostOnce();
    void cleanupTestCase();

private:
    // The whole road; figures out, QVERIFY inside.
    void walk(Figures *out);
    // The steps are void because the QVERIFY and QCOMPARE macros leave a function with a plain
    // return. Their failure is therefore seen only through QTest::currentTestFailed().
    void logIn();
    void createOrder();
    void findOrderRow(allOrderForm &orders, int *row);
    void uploadPictureAgain(bool unlessShown);
    int storedPictures();
    void cutAndPrint(Figures *out);
    void registerBatch(Figures *out);
    void checkDashboard();
    void settleAndCancel(Figures *out);
    void deleteAndRestore(Figures *out);
    // Every write acted once: read straight from the service's database.
    void checkStoredOnce(const Figures &figures);

    QSqlDatabase database();
    int settlementCount();

    // Declared before the proxy that forwards to it. Members are destroyed in reverse order, so
    // the proxy goes first, the same order init() uses.
    std::unique_ptr<StandinProcess> m_standin;
    std::unique_ptr<TestServer> m_proxy;
    // Handed to CredentialStore as a plain pointer, so it must outlive its use there;
    // cleanupTestCase() takes the pointer back.
    MemoryCredentialStore m_credentials;
    // Holds the style picture and the label PDFs of all the days. The directory goes when this
    // object does.
    QTemporaryDir m_files;
    QTimer m_cardCloser;

    // The day's order, as the order list shows it.
    QString m_style;
    // Read from the new order form before saving, then compared with the order list and used to
    // build the expected label codes.
    QString m_number;
    // The order's id, known only once cutAndPrint() has found the order in the list. The steps and
    // database checks after that go by it.
    QString m_mainid;
    QString m_cutNum;
    QString m_ratio;
    // The worker's name as the staff box shows it; the wage page is searched by this text.
    QString m_worker;
    // Taken just before settling. The count must be one higher after the settlement and back at
    // this value once it is cancelled.
    int m_settlementsBefore = 0;
    // Set by createOrder() from the message boxes and acted on in cutAndPrint(), where the order's
    // id is first known.
    bool m_pictureLost = false;
    bool m_pictureMaybeSet = false;
    // Gathers the dropped requests of all the lossy rows. init() leaves it alone on purpose, since
    // everyWriteLostOnce() needs the union.
    QSet<QString> m_lostWrites;
};

void TestE2eFactoryDay::initTestCase()
{
    TestOpener::installApp();
    QVERIFY(m_files.isValid());
    // Points the settings at the test's own home, before anything below writes to them.
    settingsFilePath = TestEnv::home() + "/tessaloom.ini";
    CredentialStore::setCurrent(&m_credentials);
    // The login card is closed as a user would.
    m_cardCloser.setInterval(50);
    // The walk holds no pointer to the card, so it is looked for by name among the top-level
    // windows every 50 ms. A timer also fires inside a dialog's own event loop, so the card is
    // closed even while it blocks the code that opened it.
    connect(&m_cardCloser, &QTimer::timeout, this, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("loginSuccessDialog") && w->isVisible()) {
                if (auto *ok = w->findChild<QPushButton *>("OkButton"))
                    QTest::mouseClick(ok, Qt::LeftButton);
            }
        }
    });
    m_cardCloser.start();
}

void TestE2eFactoryDay::init()
{
    // That test reads only m_lostWrites, so it needs no new service or database.
    if (QLatin1String(QTest::currentTestFunction()) == QLatin1String("everyWriteLostOnce"))
        return;
    // A fresh database for each day.
    m_proxy.reset();
    qputenv("TESSALOOM_STORE_KEY_ID", "AKIDtessaloomstandin0000000000000000");
    qputenv("TESSALOOM_STORE_SECRET", "tessaloomstandinsecret0000000000");
    m_standin = std::make_unique<StandinProcess>();
    QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    // A new proxy starts without the loss rules of the row before.
    m_proxy = std::make_unique<TestServer>();
    // The windows share this state across the process, so the last day's user, box records and
    // credentials are cleared before the next login.
    UserStore::current().reset();
    UiSeam::clearRecords();
    m_credentials.clear();
    SetInidate("LOGIN/PHONE", "");
    SetInidate("FIRST/FILE_ISFIRSTSHOWHELP", "1");
    SetInidate("OBJECTSTORE/HOST", QString()); // the service's own store
    SetInidate("OBJECTSTORE/SECRETID", QStringLiteral("AKIDtessaloomstandin0000000000000000"));
    SetInidate("OBJECTSTORE/SECRETKEY", QStringLiteral("tessaloomstandinsecret0000000000"));
    for (const char *key : { "newOrderForm/stepGuide", "jggCutAddDialog/showGuide", "jggCutAddDialog/stepGuide",
             "allOrderForm/stepGuide", "monthSettleForm/stepGuide" })
        SetInidate(QString::fromLatin1(key), "false");
    SetInidate(QStringLiteral("CUT/ISCLEARCHECKED"), "1");
    SetInidate(QStringLiteral("CUT/ISCLEARALLCHECKED"), "0");
}

void TestE2eFactoryDay::cleanupTestCase()
{
    mainView::instance()->hide();
    // m_credentials is a member of this object, so the store must not keep its address beyond the
    // tests.
    CredentialStore::setCurrent(nullptr);
}

QSqlDatabase TestE2eFactoryDay::database()
{
    return m_standin->readDatabase();
}

int TestE2eFactoryDay::settlementCount()
{
    QSqlQuery q(database());
    // A failed query gives -1, which cannot be mistaken for an empty table.
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM settlements")) && q.next() ? q.value(0).toInt() : -1;
}

void TestE2eFactoryDay::cleanDay()
{
    // No loss rule is added, so this day sets the baseline: the figures must come out right here
    // before a lossy day says anything about lost replies.
    m_proxy->forwardTo(m_standin->port());
    Figures figures;
    walk(&figures);
    // walk() returns normally even when a check inside it failed. Without this test the
    // half-filled figures would be reported as a second, misleading failure.
    if (QTest::currentTestFailed())
        return;
    qInfo().noquote() << "clean day:" << figures.text();
    checkStoredOnce(figures);
    QCOMPARE(figures.text(), expectedFigures().text());
}

void TestE2eFactoryDay::lossyDay_data()
{
    // Each rule counts only the requests it names, so a background poll
    // never moves which answer is lost. Over the first three rows each
    // write of the road loses its answer at least once.
    QTest::addColumn<int>("writesEvery");
    // The position in the count of writes where the losses begin. The starts 1, 2 and 3 with a
    // step of 3 share out all the positions between the first three rows.
    QTest::addColumn<int>("writesFrom");
    QTest::addColumn<bool>("writesLoseFirst");
    QTest::addColumn<int>("readsEvery");
    // A zero or false in a column leaves that rule out, so this row loses writes only.
    QTest::newRow("every third write, from the first") << 3 << 1 << false << 0;
    QTest::newRow("every third write, from the second") << 3 << 2 << false << 0;
    QTest::newRow("every third write, from the third") << 3 << 3 << false << 0;
    // Goes by request and not by position, so it does not depend on how many writes or repeats
    // came before.
    QTest::newRow("each write's first answer") << 0 << 0 << true << 0;
    QTest::newRow("every third answer of each read") << 0 << 0 << false << 3;
    QTest::newRow("every third write and read") << 3 << 2 << false << 3;
}

void TestE2eFactoryDay::lossyDay()
{
    QFETCH(int, writesEvery);
    QFETCH(int, writesFrom);
    QFETCH(bool, writesLoseFirst);
    QFETCH(int, readsEvery);
    // init() has already made the proxy for this row; the rules are added before walk() sends the
    // first request.
    m_proxy->forwardTo(m_standin->port());
    if (writesEvery > 0)
        m_proxy->loseEveryNthReplyOf(roadWrites(), writesEvery, writesFrom);
    if (writesLoseFirst)
        m_proxy->loseFirstReplyOf(roadWrites());
    // Added independently of the write rules above, so the last row runs with both.
    if (readsEvery > 0)
        m_proxy->addLossRule(TestServer::LossRule { roadReads(), true, readsEvery, 2, -1 });
    Figures figures;
    walk(&figures);
    if (QTest::currentTestFailed())
        return;
    qInfo().noquote() << "lossy day:" << figures.text() << "- replies forwarded" << m_proxy->forwardedCount() << "lost"
                      << m_proxy->droppedCount();
    const QStringList dropped = m_proxy->droppedRequests();
    // Only this row can name what must have been lost. In the counted rows it depends on where
    // each write falls in the count.
    if (writesLoseFirst) {
        for (const QString &w : roadWrites())
            QVERIFY2(dropped.contains(w), qPrintable(w));
    }
    // Guards against a rule that matches nothing: a day without losses would pass and prove
    // nothing about them.
    QVERIFY(m_proxy->droppedCount() >= 2);
    checkStoredOnce(figures);
    QCOMPARE(figures.text(), expectedFigures().text());
    // Reached only if every check above held, so a write counts as covered only when its day also
    // ended with the right figures. Lost reads land in the set too and do no harm, as only writes
    // are looked up.
    for (const QString &lost : dropped)
        m_lostWrites.insert(lost);
}

// Depends on the rows of lossyDay() having run in the same process. Started alone it finds an
// empty set and fails, naming all eight writes.
void TestE2eFactoryDay::everyWriteLostOnce()
{
    // Not a day of its own: the lossy days together lost the answer of each
    // write on the road, so each was shown to act once.
    QStringList never;
    for (const QString &w : roadWrites())
        if (!m_lostWrites.contains(w))
            never << w;
    QVERIFY2(never.isEmpty(), qPrintable(QStringLiteral("never lost: ") + never.join(QStringLiteral(", "))));
}

// Each step builds on what the one before left in the members, so a failure ends the day at once;
// going on would only add failures that hide the first.
void TestE2eFactoryDay::walk(Figures *out)
{
    // Sends the client's requests through the proxy, where replies can be lost. It must be set
    // before the login form sends anything.
    serviceBaseUrl = m_proxy->baseUrl();
    // The label codes begin with this prefix, and cutAndPrint() builds the codes it expects from
    // the same variable.
    orderQrPrefix = serviceBaseUrl + QStringLiteral("/qrcode/o/");
    logIn();
    if (QTest::currentTestFailed())
        return;
    createOrder();
    if (QTest::currentTestFailed())
        return;
    cutAndPrint(out);
    if (QTest::currentTestFailed())
        return;
    registerBatch(out);
    if (QTest::currentTestFailed())
        return;
    checkDashboard();
    if (QTest::currentTestFailed())
        return;
    settleAndCancel(out);
    if (QTest::currentTestFailed())
        return;
    deleteAndRestore(out);
}

void TestE2eFactoryDay::logIn()
{
    loginForm form;
    // The spy is connected before the click so that the signal cannot be missed.
    QSignalSpy success(&form, &loginForm::loginSuccess);
    form.show();
    QTest::keyClicks(form.findChild<QLineEdit *>("lineEdit_phone"), QString(StandinProcess::kAdminPhone));
    QTest::keyClicks(form.findChild<QLineEdit *>("lineEdit_password"), QString(StandinProcess::kAdminPassword));
    QTest::mouseClick(form.findChild<QPushButton *>("pushButton_login"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(success.count(), 1, 30000);
    QVERIFY(UserStore::current().isLoggedIn);
    // Login may still have requests under way after the signal. They are awaited here, while the
    // form still exists, so that they do not run into the next step.
    QTRY_VERIFY_WITH_TIMEOUT(networkSettled(), 30000);
    mainView::instance()->hide();
}

void TestE2eFactoryDay::createOrder()
{
    // The suffix is the time in milliseconds modulo 100000, so it repeats after 100 seconds. That
    // is enough, because each day has its own database and the style only has to single out the
    // day's order there.
    m_style = QStringLiteral("日常款-%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    newOrderForm form(QString(), QStringLiteral("new"));
    form.resize(1300, 800);
    form.show();
    m_number = child<QLineEdit>(&form, "line_orderid")->text();
    QVERIFY(!m_number.isEmpty());
    child<QLineEdit>(&form, "lineEdit_style")->setText(m_style);

    // The colour x size table.
    onNextModal<orderDetailDialog>([](orderDetailDialog *d) {
        // Every new column goes in front of the last one, so S, M and L end up in that order at
        // indexes 0 to 2 and the last column stays last. The rows work the same way, which makes
        // (r, c) match kQuantities.
        QuantityGrid *grid = d->grid();
        for (const QString &size : kSizes)
            grid->insertColumnBeforeLast(size);
        for (const QString &colour : kColours)
            grid->insertRowBeforeLast(colour);
        for (int r = 0; r < kColours.size(); ++r)
            for (int c = 0; c < kSizes.size(); ++c)
                grid->setCellText(r, c, QString::number(kQuantities[r][c]));
        child<QPushButton>(d, "pushButton_save")->click();
    });
    // The answer above is armed first because this call opens the dialog and does not return until
    // it is closed.
    form.on_pushButton_setDetail_clicked();
    // The form must have taken over the table's total: 101 + 79 = 180.
    QCOMPARE(child<QLineEdit>(&form, "lineEdit_ordernum")->text(), QStringLiteral("180"));

    // Three priced processes.
    for (const Process &p : kProcesses) {
        // One answer serves one dialog, so it is armed again for each process.
        onNextModal<gyDialog>([p](gyDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("lineEdit_name"))->setText(QString::fromUtf8(p.name));
            d->findChild<QLineEdit *>(QStringLiteral("lineEdit_price"))->setText(QString::fromLatin1(p.price));
            TestHelpers::buttonByText(d, QStringLiteral("确定"))->click();
        });
        form.on_pushButton_cpgf_add_clicked();
    }
    QCOMPARE(child<QTableWidget>(&form, "tableWidget_cpgf")->rowCount(), 3);

    // The style picture.
    const QString picture = m_files.filePath(QStringLiteral("style.jpg"));
    // A plain generated image is enough: storedPictures() asks only whether the stored bytes
    // decode. The file stays in m_files because uploadPictureAgain() sends it again.
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    QVERIFY(image.save(picture, "JPG"));
    // Queued before the button's slot runs, since the slot asks for the file name at once.
    UiSeam::setNextFileName(picture);
    form.on_pushButton_addPic_clicked();
    // The picture is only chosen at this point; it is sent when the order is confirmed.
    QVERIFY(form.hasPendingPicture());

    child<QPushButton>(&form, "pushButton_comfirm")->click();
    // The long limit leaves room for the client to repeat requests whose answers were lost.
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(&form, "label_msg")->text(), QStringLiteral("操作完成"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(networkSettled() && form.isEnabled(), 30000);
    // A picture whose upload failed is put up again from the edit form, as
    // the box tells the user to; one whose "logo" lost its answer may be set:
    // the edit form shows whether it is.
    const QString pictureLost = QStringLiteral("订单已创建，但图片上传失败，请在编辑订单中重新上传");
    const QString pictureMaybeSet
        = QStringLiteral("订单已创建，图片可能已经设置。请在编辑订单中查看，没有图片时再重新上传。");
    m_pictureLost = false;
    m_pictureMaybeSet = false;
    // The records go back to init(), so a box from the login is judged here as well. The two
    // picture messages are outcomes the walk can repair; any other box that speaks of a failure
    // ends the day.
    for (const UiSeam::BoxRecord &b : UiSeam::boxes()) {
        if (b.text == pictureLost)
            m_pictureLost = true;
        else if (b.text.endsWith(pictureMaybeSet))
            m_pictureMaybeSet = true;
        else
            QVERIFY2(!b.text.contains(QStringLiteral("失败")), qPrintable(b.title + ": " + b.text));
    }
}

// Puts the picture up through the edit form, as a user would. With `unlessShown` it first looks
// whether the order already has one and, if so, sends nothing.
void TestE2eFactoryDay::uploadPictureAgain(bool unlessShown)
{
    // Created on the heap because the form deletes itself after a successful save. The QPointer
    // turns null at that moment, which the waits below use as the sign of success.
    QPointer<newOrderForm> edit = new newOrderForm(m_mainid, QStringLiteral("edit"));
    edit->resize(1300, 800);
    edit->show();
    QTRY_VERIFY_WITH_TIMEOUT(edit->isLoaded() && networkSettled(), 30000);
    if (unlessShown && !edit->logoUrl().isEmpty()) {
        // Nothing was saved on this path, so the form is closed and deleted here by hand.
        edit->close();
        edit->deleteLater();
        return;
    }
    UiSeam::setNextFileName(m_files.filePath(QStringLiteral("style.jpg")));
    edit->on_pushButton_addPic_clicked();
    QVERIFY(edit->hasPendingPicture());
    // "图片上传失败，请重试！" keeps the form: the user sends it again. Saved,
    // it closes at once and is deleted later: a closed form is never sent again.
    const auto open = [&] { return edit && edit->isVisible(); };
    for (int attempt = 0; attempt < 4 && open(); ++attempt) {
        // Cleared before each attempt, so the wait below cannot be satisfied by the box of the
        // attempt before.
        UiSeam::clearRecords();
        child<QPushButton>(edit.data(), "pushButton_comfirm")->click();
        // An attempt is over in one of two ways: the form has closed, or it is usable again with a
        // message on record. The form is tested first, so a deleted one is not touched.
        QTRY_VERIFY_WITH_TIMEOUT(
            !open() || (networkSettled() && edit->isEnabled() && !UiSeam::boxes().isEmpty()), 60000);
    }
    // Also fails when all four attempts were used up and the form is still open.
    QTRY_VERIFY2(edit.isNull(), "the edit form closes after \"更新成功\"");
    QCOMPARE(UiSeam::boxes().last().title, QStringLiteral("更新成功"));
}

int TestE2eFactoryDay::storedPictures()
{
    const StandinProcess::Login admin = m_standin->login();
    const QString logo
        = m_standin->post(QStringLiteral("/admin/getorderinfo"), { { "_id", m_mainid } }, admin.userId, admin.token)
              .value("data")
              .toObject()
              .value("logo")
              .toString();
    if (logo.isEmpty())
        return 0;
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(m_standin->baseUrl() + QUrl(logo).path())));
    QEventLoop loop;
    // Connecting after get() is early enough, because the reply finishes only once the event loop
    // runs.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray bytes = reply->readAll();
    // An error page or a damaged file does not decode as an image and so counts as no picture.
    const QImage image = QImage::fromData(bytes);
    reply->deleteLater();
    return image.isNull() ? 0 : 1;
}

void TestE2eFactoryDay::findOrderRow(allOrderForm &orders, int *row)
{
    *row = -1;
    // Looks for the day's style in column 0 and leaves -1 if there is none. The last match wins;
    // the callers count duplicates themselves.
    QTableWidget *t = orders.ui->tableWidget;
    for (int r = 0; r < t->rowCount(); ++r) {
        // Column 2 must have its item too, because the caller reads the order's number and id from
        // it straight away.
        if (t->item(r, 0) && t->item(r, 0)->text() == m_style && t->item(r, 2))
            *row = r;
    }
}

void TestE2eFactoryDay::cutAndPrint(Figures *out)
{
    allOrderForm orders;
    orders.resize(1400, 800);
    orders.show();
    orders.switchUpdate();
    int row = -1;
    // The comma expression searches the table again on every poll, so `row` belongs to the rows as
    // they are when the wait ends. The inner brackets keep the macro from taking the comma as a
    // separator between its arguments.
    QTRY_VERIFY_WITH_TIMEOUT((findOrderRow(orders, &row), row >= 0) && orders.isEnabled(), 30000);
    QTableWidget *t = orders.ui->tableWidget;
    int sameStyle = 0;
    for (int r = 0; r < t->rowCount(); ++r)
        sameStyle += t->item(r, 0) && t->item(r, 0)->text() == m_style ? 1 : 0;
    // Rows are counted instead of just noting that one was found: an order created twice would
    // give 2 here.
    out->orders = sameStyle;
    m_mainid = t->item(row, 2)->data(Qt::UserRole).toString();
    // Ties the row to the form: the number offered before saving must be the one that was stored.
    QCOMPARE(t->item(row, 2)->text(), m_number);
    m_cutNum = t->item(row, 5)->text();
    m_ratio = t->item(row, 6)->text();
    if (m_pictureLost || m_pictureMaybeSet) {
        // A picture known to be lost is sent without looking. One that may have been set is sent
        // only if the edit form shows none. If both were recorded, the lost one decides.
        uploadPictureAgain(!m_pictureLost);
        if (QTest::currentTestFailed())
            return;
    }
    out->pictures = storedPictures();

    // The grid divided into bundles: one per cell.
    cutForm form(m_mainid, m_style, m_number, m_cutNum, m_ratio, &orders);
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.isMaxBundleKnown() && form.isEnabled(), 30000);
    QString previewed;
    // The click further down blocks while the dialog is open, so the work inside it is queued
    // first and runs from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<jggCutAddDialog *>(QApplication::activeModalWidget());
        // Without a dialog `previewed` stays empty, and the comparison after the click reports it.
        if (!dialog)
            return;
        dialog->grid()->reset(kSizes, kColours);
        for (int r = 0; r < kColours.size(); ++r)
            for (int c = 0; c < kSizes.size(); ++c)
                dialog->grid()->setCellText(r, c, QString::number(kQuantities[r][c]));
        dialog->grid()->calculateTotals();
        dialog->ui->lineEdit_batch->setText(QStringLiteral("1"));
        // The largest cell is 41, below this 50, which fits the one bundle per cell expected in
        // the preview.
        dialog->ui->lineEdit_div->setText(QStringLiteral("50"));
        dialog->ui->lineEdit_divSub->setText(QStringLiteral("20"));
        // Queued before the preview button is clicked, for the same reason as the outer timer.
        // `dialog` is captured by value because it is a local of the outer function.
        QTimer::singleShot(0, [&, dialog] {
            jggCutPreviewDialog *preview = dialog->lastPreview();
            if (!preview) {
                // Closing the dialog lets the blocked click return, so the test fails at the
                // comparison and does not hang.
                dialog->reject();
                return;
            }
            previewed = preview->bundles()->totalsLabel()->text();
            // The cut is stored only if the preview shows the right totals; otherwise both dialogs
            // are dismissed and nothing is written.
            if (previewed == QStringLiteral("总扎数：6    总数量：180")) {
                QTest::mouseClick(preview->ui->pushButton_addCut, Qt::LeftButton);
            } else {
                preview->reject();
                dialog->reject();
            }
        });
        QTest::mouseClick(dialog->ui->pushButton_preview, Qt::LeftButton);
    });
    QTest::mouseClick(form.ui->pushButton_jggAdd, Qt::LeftButton);
    QCOMPARE(previewed, QStringLiteral("总扎数：6    总数量：180"));
    QTRY_VERIFY_WITH_TIMEOUT(networkSettled() && form.isEnabled() && form.isMaxBundleKnown(), 30000);
    // One page with six entries means the table holds all the bundles, so counting and adding up
    // its rows covers the whole cut.
    QTRY_COMPARE_WITH_TIMEOUT(form.ui->label_pageInfo->text(), QStringLiteral("第 1/1 页 (共6条)"), 30000);
    QTableWidget *bundles = form.ui->tableWidget;
    int pieces = 0;
    for (int r = 0; r < bundles->rowCount(); ++r)
        pieces += bundles->item(r, cutForm::COL_NUM)->text().toInt();
    out->bundles = bundles->rowCount();
    out->pieces = pieces;

    // The labels to PDF, every code read back to its order and bundle.
    QTRY_VERIFY(form.ui->pushButton_printQrcode->isEnabled());
    // Runs inside the choice dialog's event loop. A failed QVERIFY here leaves only this function,
    // not cutAndPrint().
    QTimer::singleShot(0, this, [] {
        auto *choice = qobject_cast<LabelPrintChoiceDialog *>(QApplication::activeModalWidget());
        QVERIFY(choice);
        choice->findChild<QPushButton *>(QStringLiteral("pushButton_start"))->click();
    });
    QTest::mouseClick(form.ui->pushButton_printQrcode, Qt::LeftButton);
    // Watched through a QPointer because the wait below takes the form's deletion as the end of
    // printing.
    QPointer<printerform> labels = form.findChild<printerform *>();
    QVERIFY(labels);
    const QString pdf = m_files.filePath(QStringLiteral("labels-%1.pdf").arg(m_number));
    QList<QVariantMap> fetched;
    // Queued ahead of the preview, since the question comes up while the preview is closing or
    // after it.
    UiSeam::setNextAnswer(true); // "已打印成功"
    whenPreviewShown(labels, [&](QPrintPreviewDialog *preview) {
        // Copied while the form still exists; the count is checked after it is gone.
        fetched = labels->records();
        QPrinter *printer = labels->labelPrinter();
        // Sends the print job to a file, so no real printer is needed and the labels can be read
        // back.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        labels->previewWidget()->print();
        preview->reject();
    });
    QTRY_VERIFY_WITH_TIMEOUT(labels.isNull(), 60000);
    QCOMPARE(fetched.size(), 6);
    QString error;
    const QStringList codes = pdfPageCodes(pdf, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QSet<QString> expected;
    // Prefix, order number, underscore, bundle number: the codes are built from the bundle table,
    // not from the records the labels were printed from, so the two are checked against each
    // other.
    for (int r = 0; r < bundles->rowCount(); ++r)
        expected << orderQrPrefix + m_number + QLatin1Char('_') + bundles->item(r, cutForm::COL_BUNDLE)->text();
    int decoded = 0;
    // remove() succeeds only once per code, so a label printed twice or one of another order is
    // not counted. A bundle without a label stays in the set and fails the next check.
    for (const QString &code : codes)
        decoded += expected.remove(code) ? 1 : 0;
    QVERIFY2(expected.isEmpty(), qPrintable(codes.join(QLatin1Char(' '))));
    out->labelsDecoded = decoded;
    QTRY_VERIFY_WITH_TIMEOUT(networkSettled() && form.isEnabled() && orders.isEnabled(), 30000);
}

void TestE2eFactoryDay::registerBatch(Figures *out)
{
    // A worker with nothing registered this month, so the month's wage is the
    // day's work alone.
    const QDate today = Clock::today();
    const QString start = QDate(today.year(), today.month(), 1).toString("yyyy-MM-dd");
    const StandinProcess::Login admin = m_standin->login();
    const QJsonObject totals = m_standin->post(QStringLiteral("/admin/getmonthsalarytotal"),
        { { "startDate", start }, { "endDate", today.toString("yyyy-MM-dd") } }, admin.userId, admin.token);
    // Collected by name, because the names are what the staff box offers for comparison.
    QSet<QString> busy;
    for (const QJsonValue &v : totals.value("data").toArray())
        if (v.toObject().value("totalNum").toDouble() > 0)
            busy << v.toObject().value("name").toString();

    BatchRegisterDialog dialog(m_number, m_style, m_mainid);
    dialog.show();
    auto *bundles = dialog.findChild<QListWidget *>("bundleList");
    auto *processes = dialog.findChild<QListWidget *>("processList");
    auto *staff = dialog.findChild<QComboBox *>("staffCombo");
    // All three lists must be filled before choosing; the staff box needs more than its first
    // entry, which the search below skips.
    QTRY_VERIFY_WITH_TIMEOUT(bundles->count() == 6 && processes->count() == 3 && staff->count() > 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(networkSettled() && dialog.isEnabled(), 30000);
    int worker = -1;
    for (int i = 1; i < staff->count() && worker < 0; ++i)
        if (!staff->itemText(i).isEmpty() && !busy.contains(staff->itemText(i)))
            worker = i;
    // Index 0 is never chosen, so a result above zero means that a free worker was found.
    QVERIFY2(worker > 0, "the demo has a worker with nothing registered this month");
    m_worker = staff->itemText(worker);
    staff->setCurrentIndex(worker);
    // The first two are taken to be kProcesses[0] and [1], whose prices make up the expected wage.
    for (int i = 0; i < 2; ++i)
        processes->item(i)->setCheckState(Qt::Checked);
    for (int i = 0; i < bundles->count(); ++i)
        bundles->item(i)->setCheckState(Qt::Checked);
    // The dialog's own sum, 2 × 6 = 12, is checked before anything is sent.
    QCOMPARE(dialog.findChild<QLabel *>("summaryLabel")->text(), QStringLiteral("将生成 12 条登记\n(2个工序 × 6扎)"));
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    dialog.findChild<QPushButton *>("submitBtn")->click();
    // Two endings are allowed: the dialog was accepted, or it is usable again with a message on
    // record. The second is examined below and not taken as a failure.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.result() == QDialog::Accepted
            || (networkSettled() && dialog.isEnabled() && !UiSeam::boxesOfKind("information").isEmpty()),
        90000);
    if (dialog.result() != QDialog::Accepted) {
        // Every attempt lost its answer and the dialog could not read the
        // worker's registrations to learn what is stored: the box says the
        // outcome is unknown. The list (below) holds the batch once.
        QCOMPARE(UiSeam::boxesOfKind("information").last().title, Service::unknownOutcomeTitle());
        dialog.reject();
    }

    // Counted in the database because the dialog may not know the outcome itself. A batch that
    // acted twice would leave 24 rows instead of 12.
    QSqlDatabase db = database();
    QSqlQuery q(db);
    q.prepare("SELECT COUNT(*) FROM registrations WHERE mainid = ? AND deleted = 0");
    q.addBindValue(m_mainid);
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    out->registrations = q.value(0).toInt();
}

void TestE2eFactoryDay::checkDashboard()
{
    Dashboard dashboard(m_mainid, m_style, m_number, m_cutNum, m_ratio);
    dashboard.show();
    // The process table may not exist at first, so the wait looks for it anew on each poll; the
    // pointer is taken only afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(
        dashboard.isEnabled() && dashboard.page(0)->findChild<QTableWidget *>("processTable"), 30000);
    QTableWidget *table = dashboard.page(0)->findChild<QTableWidget *>("processTable");
    QCOMPARE(table->rowCount(), 3);
    QStringList progress;
    for (int r = 0; r < table->rowCount(); ++r)
        progress << table->item(r, 0)->text() + QLatin1Char('=')
                + QString::number(table->item(r, 2)->data(ProgressDelegate::ValueRole).toInt());
    // Every piece of the first two processes is registered, hence 100 for both, and nothing of the
    // third. The expected names carry the dashboard's numbering and its suffix.
    QCOMPARE(progress, QStringList({ "1、平车工序=100", "2、锁边工序=100", "3、钉扣工序=0" }));
    QTRY_VERIFY_WITH_TIMEOUT(networkSettled() && dashboard.isEnabled(), 30000);
}

void TestE2eFactoryDay::settleAndCancel(Figures *out)
{
    // The month on the wage page: the worker waits with the day's work.
    monthSettleForm page;
    page.resize(1400, 800);
    page.show();
    page.onThisMonthClicked();
    page.querySalaryTotals();
    auto *table = page.findChild<QTableWidget *>();
    // The row is looked up again on every use, because each query may fill the table anew and move
    // the worker.
    const auto workerRow = [&] {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 1) && table->item(r, 1)->text() == m_worker)
                return r;
        return -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(workerRow() >= 0 && networkSettled() && page.isEnabled(), 30000);
    // Added up cell by cell and not taken from dayPieces(): 101 × 55 = 5555 and 79 × 55 = 4345
    // make 9900.
    qint64 expected = 0;
    for (int c = 0; c < kColours.size(); ++c)
        for (int s = 0; s < kSizes.size(); ++s)
            expected += qint64(kQuantities[c][s]) * (kProcesses[0].cents + kProcesses[1].cents);
    // Holds only because registerBatch() picked a worker with no other work this month.
    QCOMPARE(cents(table->item(workerRow(), 9)->text()), expected);

    // Settled alone, with "选择结算".
    m_settlementsBefore = settlementCount();
    TestHelpers::buttonByText(&page, QStringLiteral("选择结算"))->click();
    table->item(workerRow(), 0)->setCheckState(Qt::Checked);
    // Settling goes by the checked rows, so exactly one may be checked; the text of the button
    // clicked below names that number as well.
    QCOMPARE(page.checkedWorkerIds().size(), 1);
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    TestHelpers::buttonByText(&page, QStringLiteral("结算选中 (1人)"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!UiSeam::boxesOfKind("information").isEmpty(), 60000);
    QCOMPARE(UiSeam::boxesOfKind("information").first().text, QStringLiteral("结算成功"));
    QTRY_VERIFY_WITH_TIMEOUT(networkSettled() && page.isEnabled(), 30000);

    // Exactly one settlement of that worker, for the amount shown.
    SettlementRecord records;
    records.show();
    auto *list = records.findChild<QTableWidget *>("settlementTable");
    QTRY_VERIFY_WITH_TIMEOUT(records.isEnabled() && networkSettled() && list->item(0, 4), 30000);
    out->settledCents = cents(list->item(0, 3)->text());
    QCOMPARE(out->settledCents, expected);
    // A settlement repeated after a lost answer would raise the count by two.
    QCOMPARE(settlementCount(), m_settlementsBefore + 1);

    // Cancelled from the settlement list: the work waits again.
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    // Row 0 is the settlement whose amount was just compared, so this cancels the one made above.
    list->cellWidget(0, 8)->findChild<QPushButton *>()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!UiSeam::boxesOfKind("information").isEmpty(), 60000);
    QCOMPARE(UiSeam::boxesOfKind("information").first().text, QStringLiteral("结算记录已成功取消"));
    QTRY_VERIFY_WITH_TIMEOUT(records.isEnabled() && networkSettled(), 30000);

    // The page was filled before the cancellation and has to ask again to show it.
    page.querySalaryTotals();
    QTRY_VERIFY_WITH_TIMEOUT(networkSettled() && page.isEnabled() && workerRow() >= 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(TestHelpers::cellText(table, workerRow(), 3), QStringLiteral("待结算"), 30000);
    out->releasedCents = cents(table->item(workerRow(), 9)->text());
    // With the settlement cancelled this column must be back at zero, while the full amount stands
    // in column 9 again.
    QCOMPARE(cents(table->item(workerRow(), 7)->text()), 0);
}

void TestE2eFactoryDay::deleteAndRestore(Figures *out)
{
    allOrderForm orders;
    orders.resize(1400, 800);
    orders.show();
    orders.switchUpdate();
    int row = -1;
    QTRY_VERIFY_WITH_TIMEOUT((findOrderRow(orders, &row), row >= 0) && orders.isEnabled() && networkSettled(), 30000);
    // tableDelRow() is given no row, so the order's row is made the current one first.
    orders.ui->tableWidget->setCurrentCell(row, 0);
    UiSeam::clearRecords();
    // Two answers are queued because the deletion is confirmed twice.
    UiSeam::setNextAnswer(true);
    UiSeam::setNextAnswer(true);
    orders.tableDelRow();
    QTRY_VERIFY_WITH_TIMEOUT(networkSettled() && orders.isEnabled(), 30000);
    {
        // The row must still exist with its flag set: the order is moved to the bin, not erased.
        // The block also ends the query before the restore begins.
        QSqlQuery q(database());
        q.prepare("SELECT deleted FROM orders WHERE _id = ?");
        q.addBindValue(m_mainid);
        QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // From the recycle bin.
    TrashBinDialog bin;
    UiSeam::clearRecords();
    bin.show();
    QTableWidget *deleted = bin.findChild<QTableWidget *>("tableWidget_order");
    // Found by the order's id, which stays unambiguous even if several orders share a style.
    const auto binRow = [&] {
        for (int r = 0; r < deleted->rowCount(); ++r)
            if (deleted->item(r, 0) && deleted->item(r, 0)->data(Qt::UserRole).toString() == m_mainid)
                return r;
        return -1;
    };
    // A list whose answer was lost says so; the user asks again with "刷新".
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Waits for either the order or a message. A message without the order means the list did
        // not arrive, so it is asked for again, up to four times.
        QTRY_VERIFY_WITH_TIMEOUT(
            bin.isEnabled() && networkSettled() && (binRow() >= 0 || !UiSeam::boxes().isEmpty()), 30000);
        if (binRow() >= 0)
            break;
        UiSeam::clearRecords();
        TestHelpers::buttonByText(&bin, QStringLiteral("刷新"))->click();
    }
    QVERIFY(binRow() >= 0);
    // restore() takes no argument; it works on the selected row.
    deleted->selectRow(binRow());
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    bin.orderList()->restore();
    QTRY_VERIFY_WITH_TIMEOUT(networkSettled() && bin.isEnabled(), 30000);
    // A restore whose answer was lost says so; the user looks at the bin
    // again, as the box tells them to, and finds the order gone from it.
    for (int attempt = 0; attempt < 4 && !UiSeam::boxes().isEmpty(); ++attempt) {
        UiSeam::clearRecords();
        TestHelpers::buttonByText(&bin, QStringLiteral("刷新"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(networkSettled() && bin.isEnabled(), 30000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(binRow() < 0, 30000);

    orders.switchUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(networkSettled() && orders.isEnabled(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT((findOrderRow(orders, &row), row >= 0), 30000);
    // Counted as in cutAndPrint(), so an order restored twice would show as 2.
    int sameStyle = 0;
    for (int r = 0; r < orders.ui->tableWidget->rowCount(); ++r)
        sameStyle += orders.ui->tableWidget->item(r, 0) && orders.ui->tableWidget->item(r, 0)->text() == m_style;
    out->restoredOrders = sameStyle;
}

// Called after the whole walk, when the order is restored and its settlement cancelled; the
// numbers below describe that final state.
void TestE2eFactoryDay::checkStoredOnce(const Figures &figures)
{
    QSqlQuery q(database());
    // Counts by style and without looking at the deleted flag, so a second copy sitting in the
    // recycle bin would be found too.
    q.prepare("SELECT COUNT(*) FROM orders WHERE style = ?");
    q.addBindValue(m_style);
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toInt(), 1);
    // SUM over no rows is NULL, which COALESCE turns into 0. Comparing count and sum catches both
    // a bundle stored twice and a wrong quantity.
    q.prepare("SELECT COUNT(*), COALESCE(SUM(num), 0) FROM bundles WHERE mainid = ? AND deleted = 0");
    q.addBindValue(m_mainid);
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toInt(), figures.bundles);
    QCOMPARE(q.value(1).toInt(), 180);
    // The comparison yields 1 or 0 for each row, so the sum is the number of registrations still
    // tied to a settlement. After the cancellation all 12 must be there and none of them tied.
    q.prepare("SELECT COUNT(*), SUM(settlement_id <> '') FROM registrations WHERE mainid = ? AND deleted = 0");
    q.addBindValue(m_mainid);
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toInt(), 12);
    QCOMPARE(q.value(1).toInt(), 0);
    // The cancelled settlement must be gone from the table as well, not just released.
    QCOMPARE(settlementCount(), m_settlementsBefore);
    QCOMPARE(figures.orders, 1);
    QCOMPARE(figures.labelsDecoded, 6);
    QCOMPARE(figures.restoredOrders, 1);
    QCOMPARE(figures.pictures, 1);
}

TESS_TEST_MAIN(TestE2eFactoryDay)
#include "tst_e2e_factory_day.moc"
