// The batch registration dialog against the loopback test server: what it
// loads and shows, the checks before sending, and the one request that
// carries the batch.

#include "base/clock.h"
#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "modalanswerer.h"
#include "progress/batchregisterdialog.h"
#include "progress/progressform.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QScopeGuard>

#include <memory>

namespace {

const QString kOrder = QStringLiteral("/admin/getorderinfobyorderid");
const QString kCutting = QStringLiteral("/admin/getcuttinglistforbatch");
const QString kStaff = QStringLiteral("/admin/getuserlist");
const QString kAdd = QStringLiteral("/admin/addzgy");
const QString kList = QStringLiteral("/admin/getzgylistpaged");

// No gyname is set, so the categories checked after loading can only come from the dialog's own
// reading of the order.
QJsonObject process(const QString &name, const QString &measure, const QJsonValue &price)
{
    return QJsonObject { { "zgyname", name }, { "measure", measure }, { "price", price }, { "wage", "" },
        { "bundletype", "分扎登记" } };
}

// The default id "o-9" differs from the "o-1" that loaded() gives the constructor; requests and
// records carrying "o-9" therefore prove that the reply's id is used. Of the three processes A and
// C are piece rate, and C has its price as a number.
QJsonObject orderReply(const QString &id = QStringLiteral("o-9"))
{
    return TestServer::ok(QJsonObject { { "_id", id }, { "logo", "https://pics/9.png" },
        { "bcpgy", QJsonArray { process("A", "计件方式", "0.5"), process("B", "计时方式", "") } },
        { "cpgf", QJsonArray { process("C", "", 2.5) } }, { "cpgy", QJsonArray() } });
}

// Number and quantity are texts while the loss is a number, so every loaded bundle mixes both JSON
// types.
QJsonObject bundle(int number, int num, int loss)
{
    return QJsonObject { { "_id", QStringLiteral("b-%1").arg(number) }, { "bundle", QString::number(number) },
        { "size", "M" }, { "colour", "白" }, { "batch", "1" }, { "num", QString::number(num) }, { "loss", loss } };
}

// The order is deliberately not by number, and tests address rows by it: row 0 is bundle 3, row 1
// bundle 1, row 2 bundle 5, row 3 bundle 48. Bundle 1 has more loss than quantity, and 48 is the
// highest number, not the count.
QJsonObject cuttingReply()
{
    return TestServer::ok(QJsonArray { bundle(3, 30, 2), bundle(1, 3, 5), bundle(5, 10, 0), bundle(48, 4, 0) });
}

// The logged-in u-1 stands second here but has to come first in the combos, which makes their
// order 管理员, 张三, 李四, Wang. Tests choose workers by these indexes, so a change here shifts them.
QJsonObject staffReply()
{
    return TestServer::ok(QJsonArray { QJsonObject { { "_id", "u-2" }, { "name", "张三" } },
        QJsonObject { { "_id", "u-1" }, { "name", "管理员" } }, QJsonObject { { "_id", "u-3" }, { "name", "李四" } },
        QJsonObject { { "_id", "u-4" }, { "name", "Wang" } } });
}

// Many callers use the result at once without checking it; the warning names the missing child
// before such a null pointer is used.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *found = w->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

// Matches whole texts and only sets ticks. A text that is not in the list is passed over silently,
// so a changed row text shows up later as a missing record, not here.
void tick(QListWidget *list, const QStringList &texts)
{
    for (int i = 0; i < list->count(); ++i) {
        if (texts.contains(list->item(i)->text()))
            list->item(i)->setCheckState(Qt::Checked);
    }
}

QStringList texts(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The centre of the row's check box as drawn now: the bounding box of its
// frame's grey pixels in the row's first 20 pixels (the text starts later).
// (-1, -1) while the row shows no box yet.
QPoint drawnCheckBoxCentre(QListWidget *list, QListWidgetItem *item)
{
    // The grab is in device pixels while item rectangles are in widget coordinates. On a display
    // with ratio 2 the scale is 2, and x = 5 is looked up at pixel 10. The row must be inside the
    // viewport, or the lookup leaves the image.
    const QImage image = list->viewport()->grab().toImage();
    const qreal scale = qreal(image.width()) / list->viewport()->width();
    const QRect row = list->visualItemRect(item);
    QRect box;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x < row.left() + 20; ++x) {
            // Anything darker than 220 counts as frame; uniting the single pixels gives the
            // bounding box, and an image without such pixels leaves it null.
            if (qGray(image.pixel(int(x * scale), int(y * scale))) < 220)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box.isNull() ? QPoint(-1, -1) : box.center();
}

// A registration of the order's list as the service gives it: by default
// one the logged-in user entered with the batch dialog for 张三.
QJsonObject registration(const QString &id, const QString &bundleId, const QString &process,
    const QString &pushId = QStringLiteral("u-1"), const QString &workId = QStringLiteral("u-2"),
    const QString &desc = QStringLiteral("批量登记"))
{
    // A row counts as a sent record by bundle id, process, worker id, entering user and desc, as
    // the rows of lostBatchNotFoundIsSentAgainUnderItsId_data show one by one. The quantity is not
    // part of it: this "10" also stands for bundle 3, which is sent with 28.
    return QJsonObject { { "_id", id }, { "maincutid", bundleId }, { "zgyname", process }, { "workid", workId },
        { "work", "张三" }, { "pushid", pushId }, { "desc", desc }, { "num", "10" } };
}

// The dialog's line on a batch whose answer was lost: empty while hidden.
QString lostLine(QWidget *dialog)
{
    // isHidden() asks about the label's own state, so the answer does not depend on whether the
    // dialog around it is on screen. A missing label reads as no line.
    const auto *label = dialog->findChild<QLabel *>(QStringLiteral("lostBatchLabel"));
    return label && !label->isHidden() ? label->text() : QString();
}

// The total equals the number of rows, so the reply describes a list that is complete in one page.
TestServer::Reply listReply(const QJsonArray &rows)
{
    return TestServer::Reply::json(TestServer::ok(rows, QJsonObject { { "total", rows.size() } }));
}

// Collects what was recorded since the last UiSeam::clearRecords(), so a test that counts boxes
// has to clear first.
QStringList informationTexts()
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(QStringLiteral("information")))
        out << b.text;
    return out;
}

} // namespace

// Each test scripts the server's replies, drives a real dialog and then reads the requests
// received and the boxes recorded. Lost batches are kept per order and outlive the dialog, so
// tests that lose an answer use an order id of their own, with the data tag added where several
// rows run. Reusing an id would let one test's lost batch change the next one's sends.
class TestBatchRegisterDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsOnlyPieceRateProcessesBundlesAndStaff();
    void emptyCuttingKeepsTheDefaultLimits();
    void summaryAndRangeApply();
    void firstClickOnACheckBoxTicksIt_data();
    void firstClickOnACheckBoxTicksIt();
    void assignmentsRefuseOverlapsAndUnknownWorkers();
    void checksComeInOrderAndDecliningSendsNothing();
    void workerNameAndIdComeFromOneEntry();
    void submitsOneArrayOfTextRecordsAndAccepts();
    void refusalKeepsTheDialogAndEveryChoice();
    void lostReplyIsRetriedUnderTheSameRequestId();
    void lostBatchFoundStoredEndsAsDone_data();
    void lostBatchFoundStoredEndsAsDone();
    void lostBatchNotFoundIsSentAgainUnderItsId_data();
    void lostBatchNotFoundIsSentAgainUnderItsId();
    void partlyStoredBatchSendsTheRestUnderItsId();
    void changedBatchAfterALostAnswer_data();
    void changedBatchAfterALostAnswer();
    void uncheckedLostBatchIsCheckedBeforeSendingAlsoWhenOpenedAgain();
    void resendAnsweredAsStoredIsStoredWhateverTheReadShows();
    void storedBesideARefusalReloadsTheListAndIsNotSentAgain();
    void roundThatStoredReadsTheListBehindAgain();
    void everySendAnsweredAsStoredButTheReadAfterFailed();
    void refusalOfTheCheckReadIsShown_data();
    void refusalOfTheCheckReadIsShown();
    void lostSendOutlivesARestartForItsUserOnly_data();
    void lostSendOutlivesARestartForItsUserOnly();
    void failedLoadsTellTheUser_data();
    void failedLoadsTellTheUser();
    void rangeModeSubmitsEveryAssignment();

private:
    // A shown dialog whose three loads are in.
    std::unique_ptr<BatchRegisterDialog> loaded();
    // A loaded dialog of the order `mainid` with process A ticked on the
    // bundles given (texts of the list), for 张三, "确认登记" clicked and
    // confirmed.
    std::unique_ptr<BatchRegisterDialog> sentFor(const QString &mainid, const QStringList &bundles);
    // The dialog's next "确认登记", confirmed, with bundle 1 ticked too
    // when `addFirst`; returns once its box is shown and the dialog usable.
    void sendAgain(bool addFirst = false);
    // Static because the scope guard in lostSendOutlivesARestartForItsUserOnly() calls it without
    // holding the test object.
    static void logIn(const QString &userId);

    // Declared before the dialog, so it is destroyed after it and a dialog still alive at the end
    // never outlasts its server.
    TestServer server;
    std::unique_ptr<BatchRegisterDialog> dialog;
};

void TestBatchRegisterDialog::initTestCase()
{
    // Has to be set before the first dialog is built, since the dialog starts its loads against
    // this address.
    serviceBaseUrl = server.baseUrl();
    // The settings go to the test's own home. Lost batches are written to this file as well, and
    // the restart test edits them there.
    settingsFilePath = TestEnv::home() + QStringLiteral("/tessaloom.ini");
    logIn(QStringLiteral("u-1"));
}

void TestBatchRegisterDialog::logIn(const QString &userId)
{
    // The belong_id turns up in the order and staff requests, and the id in the username header
    // and in each record's pushid. The name stays the same for every id, so a test that switches
    // user changes only the id.
    Fixtures::logInAs({ { "_id", userId }, { "name", "管理员" }, { "password", "session-token" }, { "belong_id", "f-1" },
        { "permissions", QJsonArray { "超级管理员" } } });
}

void TestBatchRegisterDialog::init()
{
    // Request counts start from zero in each test, which the exact counts below rely on.
    server.clear();
    UiSeam::clearRecords();
    server.scriptJson("POST", kOrder, orderReply());
    server.scriptJson("POST", kCutting, cuttingReply());
    server.scriptJson("POST", kStaff, staffReply());
    // The order's registrations are read before a batch is sent, so even tests that never mention
    // this list need a reply for it. An empty list means nothing was registered before.
    server.script("POST", kList, { listReply(QJsonArray()) });
}

void TestBatchRegisterDialog::cleanup()
{
    // The dialog goes before the next init() clears the server, so it can't use up replies
    // scripted for the following test.
    dialog.reset();
    Service::setTestLimits(-1, -1);
}

std::unique_ptr<BatchRegisterDialog> TestBatchRegisterDialog::loaded()
{
    auto d
        = std::make_unique<BatchRegisterDialog>(QStringLiteral("NO-1"), QStringLiteral("衬衫"), QStringLiteral("o-1"));
    d->show();
    auto *bundles = child<QLabel>(d.get(), "bundleCountLabel");
    auto *staff = child<QComboBox>(d.get(), "staffCombo");
    // QTRY_VERIFY leaves its function with a bare return, which a function returning a pointer
    // doesn't allow; the lambda gives it a void one. A timeout is still recorded as a failure, but
    // loaded() goes on and returns the dialog.
    [&] { QTRY_VERIFY(bundles->text() != QStringLiteral("加载中...")); }();
    [&] { QTRY_VERIFY(staff->count() > 0); }();
    // The dialog is disabled while it works, and a click on a disabled child does nothing, so
    // callers may only start once it is enabled.
    [&] { QTRY_VERIFY(d->isEnabled()); }();
    return d;
}

void TestBatchRegisterDialog::loadsOnlyPieceRateProcessesBundlesAndStaff()
{
    dialog = loaded();
    // The order is asked for by its number, not by the "o-1" given to the constructor.
    QCOMPARE(server.requests(kOrder).first().json(), (QJsonObject { { "id", "NO-1" }, { "belong_id", "f-1" } }));
    // The cutting is asked for with the order's id from the reply.
    QCOMPARE(server.requests(kCutting).first().json(), (QJsonObject { { "mainid", "o-9" } }));
    QCOMPARE(server.requests(kStaff).first().json(),
        (QJsonObject { { "belong_id", "f-1" }, { "limit", 9999 }, { "offset", 0 } }));
    QCOMPARE(server.requests(kStaff).first().header("username"), QStringLiteral("u-1"));

    // Rows are numbered after the filter: C was the third process in the reply but is the second
    // one offered.
    QCOMPARE(texts(child<QListWidget>(dialog.get(), "processList")), (QStringList { "1.A", "2.C" }));
    QCOMPARE(texts(child<QListWidget>(dialog.get(), "rangeProcessList")), (QStringList { "1.A", "2.C" }));
    // processes() runs parallel to the list rows, with the category taken from the array each
    // process stood in.
    QCOMPARE(dialog->processes().at(0)["gyname"].toString(), QStringLiteral("半成品工艺"));
    QCOMPARE(dialog->processes().at(1)["gyname"].toString(), QStringLiteral("车缝工坊"));
    QCOMPARE(
        child<QLabel>(dialog.get(), "processCountLabel")->text(), QStringLiteral("共 2 个计件工序（仅适合计件方式）"));

    // The bundles keep the order of the cutting reply, and bundle 1 is shown with its computed 3 -
    // 5 = -2.
    QCOMPARE(texts(child<QListWidget>(dialog.get(), "bundleList")),
        (QStringList { "第3扎 M码 28件", "第1扎 M码 -2件", "第5扎 M码 10件", "第48扎 M码 4件" }));
    QCOMPARE(child<QLabel>(dialog.get(), "bundleCountLabel")->text(), QStringLiteral("共 4 扎"));
    // The limit is the highest bundle number, 48, not the four bundles counted in the label above.
    for (const char *name : { "rangeFromSpin", "rangeToSpin", "assignStartSpin", "assignEndSpin" })
        QCOMPARE(child<QSpinBox>(dialog.get(), name)->maximum(), 48);
    QCOMPARE(child<QSpinBox>(dialog.get(), "rangeToSpin")->value(), 48);
    QCOMPARE(child<QSpinBox>(dialog.get(), "assignEndSpin")->value(), 48);
    QCOMPARE(child<QSpinBox>(dialog.get(), "rangeFromSpin")->value(), 1);

    // The logged-in user first and once, in both combos, with the ids.
    for (const char *name : { "staffCombo", "rangeStaffCombo" }) {
        QComboBox *c = child<QComboBox>(dialog.get(), name);
        // The staff reply also has four entries, one of them the logged-in user. Putting that user
        // first without dropping the second mention would give five.
        QCOMPARE(c->count(), 4);
        QCOMPARE(c->itemText(0), QStringLiteral("管理员"));
        QCOMPARE(c->itemData(0).toString(), QStringLiteral("u-1"));
        QCOMPARE(c->itemText(1), QStringLiteral("张三"));
        QCOMPARE(c->itemData(3).toString(), QStringLiteral("u-4"));
    }

    auto *useCut = child<QCheckBox>(dialog.get(), "useCutNumCheck");
    auto *quantity = child<QSpinBox>(dialog.get(), "quantitySpin");
    QVERIFY(useCut->isChecked());
    // The fixed quantity matters only when the cutting's own is not used, so its spin box shows
    // only while the check is off.
    QVERIFY(!quantity->isVisible());
    useCut->click();
    QVERIFY(quantity->isVisible());
    useCut->click();
    QVERIFY(!quantity->isVisible());
}

void TestBatchRegisterDialog::emptyCuttingKeepsTheDefaultLimits()
{
    // Scripting a path again replaces what init() set up for it, so this has to come before
    // loaded().
    server.scriptJson("POST", kCutting, TestServer::ok(QJsonArray()));
    // The reply has neither process arrays nor a logo; the dialog has to take that as an order
    // without processes and still become usable.
    server.scriptJson("POST", kOrder, TestServer::ok(QJsonObject { { "_id", "o-9" } }));
    dialog = loaded();
    QCOMPARE(
        child<QLabel>(dialog.get(), "processCountLabel")->text(), QStringLiteral("共 0 个计件工序（仅适合计件方式）"));
    // With no bundle there is no highest number to set, so the limits and the end values of 100
    // are those the dialog is built with.
    for (const char *name : { "rangeFromSpin", "rangeToSpin", "assignStartSpin", "assignEndSpin" })
        QCOMPARE(child<QSpinBox>(dialog.get(), name)->maximum(), 99999);
    QCOMPARE(child<QSpinBox>(dialog.get(), "rangeToSpin")->value(), 100);
    QCOMPARE(child<QSpinBox>(dialog.get(), "assignEndSpin")->value(), 100);
}

void TestBatchRegisterDialog::summaryAndRangeApply()
{
    dialog = loaded();
    auto *summary = child<QLabel>(dialog.get(), "summaryLabel");
    auto *bundles = child<QListWidget>(dialog.get(), "bundleList");
    QCOMPARE(summary->text(), QStringLiteral("请选择工序和扎号"));
    // Processes alone make no record, so the summary still asks for a choice.
    child<QPushButton>(dialog.get(), "processSelectAllBtn")->click();
    QCOMPARE(summary->text(), QStringLiteral("请选择工序和扎号"));
    // Bundle 48 lies outside the range applied next, so its tick shows whether the range adds to
    // the selection or replaces it.
    tick(bundles, { "第48扎 M码 4件" });
    child<QSpinBox>(dialog.get(), "rangeFromSpin")->setValue(2);
    child<QSpinBox>(dialog.get(), "rangeToSpin")->setValue(5);
    child<QPushButton>(dialog.get(), "bundleRangeApplyBtn")->click();
    // The range replaces the earlier ticks.
    QList<bool> ticked;
    for (int i = 0; i < bundles->count(); ++i)
        ticked << (bundles->item(i)->checkState() == Qt::Checked);
    // The range 2-5 is about bundle numbers, not rows: it picks 3 and 5, which are rows 0 and 2.
    QCOMPARE(ticked, (QList<bool> { true, false, true, false }));
    QCOMPARE(summary->text(), QStringLiteral("将生成 4 条登记\n(2个工序 × 2扎)"));

    // From 6 to 4 is refused before any tick is touched, so row 0 keeps its tick from the range
    // before.
    child<QSpinBox>(dialog.get(), "rangeFromSpin")->setValue(6);
    child<QSpinBox>(dialog.get(), "rangeToSpin")->setValue(4);
    child<QPushButton>(dialog.get(), "bundleRangeApplyBtn")->click();
    QCOMPARE(informationTexts(), QStringList { QStringLiteral("起始扎号不能大于结束扎号") });
    QCOMPARE(bundles->item(0)->checkState(), Qt::Checked);
    child<QPushButton>(dialog.get(), "bundleDeselectAllBtn")->click();
    QCOMPARE(summary->text(), QStringLiteral("请选择工序和扎号"));
}

void TestBatchRegisterDialog::firstClickOnACheckBoxTicksIt_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("list");
    // The number is the tab to open first: a list on a tab that is not shown can't be drawn or
    // clicked.
    QTest::newRow("tick mode, processes") << 0 << "processList";
    QTest::newRow("tick mode, bundles") << 0 << "bundleList";
    QTest::newRow("range mode, processes") << 1 << "rangeProcessList";
}

void TestBatchRegisterDialog::firstClickOnACheckBoxTicksIt()
{
    QFETCH(int, tab);
    QFETCH(QString, list);
    dialog = loaded();
    child<QTabWidget>(dialog.get(), "modeTabs")->setCurrentIndex(tab);
    auto *view = dialog->findChild<QListWidget *>(list);
    QVERIFY(view && view->isVisible());
    // Row 1 exists in all three lists, as even the shortest holds two processes.
    QListWidgetItem *item = view->item(1);
    QCOMPARE(item->checkState(), Qt::Unchecked);

    // Where the user sees it; the style moves it once the row is selected.
    // What the last reply queued (a layout, a repaint) is done first: the
    // box is looked for where the list now draws it.
    TestHelpers::drainEvents();
    QPoint box;
    QTRY_VERIFY((box = drawnCheckBoxCentre(view, item)).x() >= 0);
    // The click goes to the viewport because the item rectangles and the box centre are in its
    // coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box);
    QCOMPARE(item->checkState(), Qt::Checked);
    // Once per click: the next click on the box (the row now selected) unticks.
    QTRY_VERIFY((box = drawnCheckBoxCentre(view, item)).x() >= 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box);
    QCOMPARE(item->checkState(), Qt::Unchecked);
    // A click on the text selects the row and leaves its box alone.
    QListWidgetItem *other = view->item(0);
    const QRect row = view->visualItemRect(other);
    // Four pixels from the right edge is well clear of the box, which is searched for in the first
    // 20 pixels on the left.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 4, row.center().y()));
    QVERIFY(other->isSelected());
    QCOMPARE(other->checkState(), Qt::Unchecked);
}

void TestBatchRegisterDialog::assignmentsRefuseOverlapsAndUnknownWorkers()
{
    dialog = loaded();
    auto *combo = child<QComboBox>(dialog.get(), "rangeStaffCombo");
    auto *start = child<QSpinBox>(dialog.get(), "assignStartSpin");
    auto *end = child<QSpinBox>(dialog.get(), "assignEndSpin");
    auto *add = child<QPushButton>(dialog.get(), "addAssignmentBtn");
    auto *label = child<QLabel>(dialog.get(), "assignmentCountLabel");
    // Makes one attempt and returns the text of the refusal, or an empty text when the assignment
    // was taken.
    auto assign = [&](const QString &worker, int from, int to) {
        UiSeam::clearRecords();
        combo->setCurrentIndex(combo->findText(worker));
        // Typing the name after the choice covers names that aren't in the list: findText() gives
        // -1 for "wang", the choice is cleared, and the typed text is what the dialog has to
        // judge.
        combo->setEditText(worker);
        start->setValue(from);
        end->setValue(to);
        add->click();
        const QStringList shown = informationTexts();
        return shown.isEmpty() ? QString() : shown.first();
    };
    QCOMPARE(assign("张三", 1, 10), QString());
    QCOMPARE(label->text(), QStringLiteral("已添加 1 个分配任务"));
    const QString overlap = QStringLiteral("与已有分配 1-10 (张三) 重叠");
    // Bundle 10 would belong to both ranges; from 11 on, in the next line, the ranges only touch
    // and the assignment is taken.
    QCOMPARE(assign("张三", 10, 20), overlap);
    QCOMPARE(assign("张三", 11, 20), QString());
    // 1-30 covers both 1-10 and 11-20 by now; the message names the first one.
    QCOMPARE(assign("张三", 1, 30), overlap);
    // The overlap counts for another worker too: a bundle goes to one assignment, whoever does the
    // work.
    QCOMPARE(assign("李四", 5, 6), overlap);
    QCOMPARE(assign("李四", 30, 25), QStringLiteral("起始扎号不能大于结束扎号"));
    // Letter case counts: "wang" is nobody.
    QCOMPARE(assign("wang", 30, 40), QStringLiteral("请先选择有效的员工"));
    // Of the seven attempts only 1-10 and 11-20 were taken; a refusal leaves the list as it was.
    QCOMPARE(dialog->assignmentList().size(), 2);
    auto *table = child<QTableWidget>(dialog.get(), "assignmentTable");
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("11"));
    // The id was looked up from the name when the assignment was added, so it doesn't follow later
    // changes in the combo.
    QCOMPARE(dialog->assignmentList().at(1).workerId, QStringLiteral("u-2"));

    // Column 3 holds the row's remove button. The row count is polled afterwards, as the row may
    // go only after the click has returned.
    qobject_cast<QPushButton *>(table->cellWidget(0, 3))->click();
    QTRY_COMPARE(table->rowCount(), 1);
    // The second assignment moves up to row 0. Its start of 11 shows that the clicked row was
    // removed and not the last one.
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("11"));
    child<QPushButton>(dialog.get(), "clearAssignmentsBtn")->click();
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(label->text(), QStringLiteral("添加分配任务后，点击提交登记"));
}

void TestBatchRegisterDialog::checksComeInOrderAndDecliningSendsNothing()
{
    dialog = loaded();
    auto *submit = child<QPushButton>(dialog.get(), "submitBtn");
    auto *combo = child<QComboBox>(dialog.get(), "staffCombo");
    auto attempt = [&] {
        UiSeam::clearRecords();
        submit->click();
        const QStringList shown = informationTexts();
        return shown.isEmpty() ? QString() : shown.first();
    };
    // Bundles, processes and worker are all wrong at this point. Each step below puts one right,
    // so the messages reveal the order of the checks.
    combo->setEditText(QStringLiteral("nobody"));
    QCOMPARE(attempt(), QStringLiteral("请至少选择一个扎号"));
    tick(child<QListWidget>(dialog.get(), "bundleList"), { "第3扎 M码 28件" });
    QCOMPARE(attempt(), QStringLiteral("请至少选择一个工序"));
    tick(child<QListWidget>(dialog.get(), "processList"), { "1.A" });
    QCOMPARE(attempt(), QStringLiteral("请选择有效的员工"));
    combo->setEditText(QStringLiteral("wang"));
    QCOMPARE(attempt(), QStringLiteral("请选择有效的员工"));
    // A name typed in full is as good as one picked from the list, but "wang" before it shows that
    // the case has to match.
    combo->setEditText(QStringLiteral("Wang"));
    // The answer must be set before the click, because the question is asked and answered while
    // the click is handled.
    UiSeam::setNextAnswer(false);
    QCOMPARE(attempt(), QString());
    const QList<UiSeam::BoxRecord> questions = UiSeam::boxesOfKind(QStringLiteral("question"));
    // The question comes only after the three checks have passed, and it is the one place where
    // the user can still decline.
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions.first().title, QStringLiteral("确认提交"));
    QCOMPARE(questions.first().text, QStringLiteral("确认提交 1 条登记记录？\n登记员工：Wang"));
    QCOMPARE(questions.first().icon, 2);
    // Nothing was started: the button and the dialog stay as they were.
    QCOMPARE(child<QPushButton>(dialog.get(), "submitBtn")->text(), QStringLiteral("确认登记"));
    QVERIFY(dialog->isEnabled());
    QCOMPARE(server.count(kAdd), 0);
    QCOMPARE(child<QListWidget>(dialog.get(), "bundleList")->item(0)->checkState(), Qt::Checked);
}

void TestBatchRegisterDialog::workerNameAndIdComeFromOneEntry()
{
    server.scriptJson("POST", kAdd, TestServer::ok());
    dialog = loaded();
    auto *combo = child<QComboBox>(dialog.get(), "staffCombo");
    tick(child<QListWidget>(dialog.get(), "processList"), { "1.A" });
    tick(child<QListWidget>(dialog.get(), "bundleList"), { "第5扎 M码 10件" });
    // 张三 chosen, then 李四 typed over it: the work goes to 李四, with 李四's id.
    combo->setCurrentIndex(1);
    combo->lineEdit()->selectAll();
    // setEditText() leaves the combo's current index on 张三. Taking the id from the index and the
    // name from the text would send 李四 with u-2.
    combo->setEditText(QStringLiteral("李四"));
    QCOMPARE(combo->currentText(), QStringLiteral("李四"));
    UiSeam::setNextAnswer(true);
    child<QPushButton>(dialog.get(), "submitBtn")->click();
    QTRY_COMPARE(server.count(kAdd), 1);
    const QJsonArray sent = QJsonDocument::fromJson(server.requests(kAdd).first().body).array();
    QCOMPARE(sent.size(), 1);
    // Name and id are compared together, since either one alone could be right by accident.
    QCOMPARE(sent.at(0)["work"].toString(), QStringLiteral("李四"));
    QCOMPARE(sent.at(0)["workid"].toString(), QStringLiteral("u-3"));
}

void TestBatchRegisterDialog::submitsOneArrayOfTextRecordsAndAccepts()
{
    server.scriptJson("POST", kAdd, TestServer::ok());
    dialog = loaded();
    tick(child<QListWidget>(dialog.get(), "processList"), { "1.A", "2.C" });
    // Rows 0 and 1 are ticked: bundle 3 with a normal loss and bundle 1 with more loss than
    // quantity, so both branches of the quantity rule are sent.
    tick(child<QListWidget>(dialog.get(), "bundleList"), { "第3扎 M码 28件", "第1扎 M码 -2件" });
    child<QComboBox>(dialog.get(), "staffCombo")->setCurrentIndex(1);
    UiSeam::setNextAnswer(true);
    child<QPushButton>(dialog.get(), "submitBtn")->click();
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));

    QCOMPARE(server.count(kAdd), 1);
    const TestServer::Request request = server.requests(kAdd).first();
    QCOMPARE(request.header("Content-Type"), QStringLiteral("application/json"));
    QCOMPARE(request.header("username"), QStringLiteral("u-1"));
    // The request id is what lets a repeated send be recognised; the tests on lost answers below
    // compare it.
    QVERIFY(!request.header("X-Request-Id").isEmpty());
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    QVERIFY(doc.isArray());
    const QJsonArray sent = doc.array();
    QStringList order;
    for (const QJsonValue &v : sent) {
        const QJsonObject r = v.toObject();
        // The same 22 keys that tst_batchrecords.cpp lists by name, here counted on what was
        // really sent.
        QCOMPARE(r.size(), 22);
        for (auto it = r.begin(); it != r.end(); ++it)
            QVERIFY2(it.value().isString(), qPrintable(it.key()));
        order << r["zgyname"].toString() + r["bundle"].toString() + ":" + r["num"].toString();
        QCOMPARE(r["mainid"].toString(), QStringLiteral("o-9"));
        QCOMPARE(r["logo"].toString(), QStringLiteral("https://pics/9.png"));
        QCOMPARE(r["workid"].toString(), QStringLiteral("u-2"));
        QCOMPARE(r["pushid"].toString(), QStringLiteral("u-1"));
    }
    // Processes are the outer loop and the bundles keep their list order. Bundle 3 gives 30 - 2 =
    // 28; bundle 1 would give -2 and falls back to its quantity of 3, not to the -2 shown in the
    // list.
    QCOMPARE(order, (QStringList { "A3:28", "A1:3", "C3:28", "C1:3" }));
    // A price that came as a number is kept, as text.
    QCOMPARE(sent.at(2)["price"].toString(), QStringLiteral("2.5"));
    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind(QStringLiteral("information"));
    // Exactly one box: the success is told once, before the dialog closes.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("提交成功"));
    QCOMPARE(boxes.first().text, QStringLiteral("批量登记成功！共提交 4 条记录。"));
}

void TestBatchRegisterDialog::refusalKeepsTheDialogAndEveryChoice()
{
    // The refusal arrives with HTTP status 200, so it can be seen only in the reply's body, and
    // its text has to reach the user unchanged.
    server.script(
        "POST", kAdd, { TestServer::Reply::json(TestServer::refused(QStringLiteral("订单已锁定登记")), 200) });
    dialog = loaded();
    tick(child<QListWidget>(dialog.get(), "processList"), { "1.A" });
    tick(child<QListWidget>(dialog.get(), "bundleList"), { "第5扎 M码 10件" });
    // Bundle 5 would give 10 from the cutting; the 7 set here shows in the request which source
    // was used.
    child<QCheckBox>(dialog.get(), "useCutNumCheck")->setChecked(false);
    child<QSpinBox>(dialog.get(), "quantitySpin")->setValue(7);
    auto *submit = child<QPushButton>(dialog.get(), "submitBtn");
    UiSeam::setNextAnswer(true);
    submit->click();
    // Checked without waiting: the button text and the disabled dialog must be in place when the
    // click returns, so that a second click can't send the batch twice.
    QCOMPARE(submit->text(), QStringLiteral("提交中..."));
    QVERIFY(!dialog->isEnabled());
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    const UiSeam::BoxRecord box = UiSeam::boxesOfKind(QStringLiteral("information")).first();
    QCOMPARE(box.title, QStringLiteral("提交失败"));
    QCOMPARE(box.text, QStringLiteral("订单已锁定登记"));
    QCOMPARE(submit->text(), QStringLiteral("确认登记"));
    QVERIFY(submit->isEnabled());
    QTRY_VERIFY(dialog->isEnabled());
    QVERIFY(dialog->isVisible());
    // 0 is the result of a QDialog that was not accepted; the user can correct the batch and
    // submit again.
    QCOMPARE(dialog->result(), 0);
    QCOMPARE(QJsonDocument::fromJson(server.requests(kAdd).first().body).array().at(0)["num"].toString(),
        QStringLiteral("7"));
    QCOMPARE(child<QListWidget>(dialog.get(), "bundleList")->item(2)->checkState(), Qt::Checked);
    QCOMPARE(child<QSpinBox>(dialog.get(), "quantitySpin")->value(), 7);
}

void TestBatchRegisterDialog::lostReplyIsRetriedUnderTheSameRequestId()
{
    // Only the first reply is lost. The automatic retry gets its answer, so the dialog ends like
    // after a normal send and no question about the outcome arises.
    server.script("POST", kAdd, { TestServer::Reply::dropped(), TestServer::Reply::json(TestServer::ok()) });
    dialog = loaded();
    tick(child<QListWidget>(dialog.get(), "processList"), { "1.A" });
    tick(child<QListWidget>(dialog.get(), "bundleList"), { "第5扎 M码 10件" });
    UiSeam::setNextAnswer(true);
    child<QPushButton>(dialog.get(), "submitBtn")->click();
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    const QList<TestServer::Request> sent = server.requests(kAdd);
    QCOMPARE(sent.size(), 2);
    // Same id and same body: the service can tell the retry from a new batch even if the first
    // send was carried out.
    QCOMPARE(sent.at(1).header("X-Request-Id"), sent.at(0).header("X-Request-Id"));
    QCOMPARE(sent.at(1).body, sent.at(0).body);
}

std::unique_ptr<BatchRegisterDialog> TestBatchRegisterDialog::sentFor(
    const QString &mainid, const QStringList &bundles)
{
    // The order id comes from this reply and is the key under which a lost batch is remembered, so
    // it has to be scripted before loaded() asks for the order.
    server.scriptJson("POST", kOrder, orderReply(mainid));
    auto d = loaded();
    tick(child<QListWidget>(d.get(), "processList"), { "1.A" });
    tick(child<QListWidget>(d.get(), "bundleList"), bundles);
    child<QComboBox>(d.get(), "staffCombo")->setCurrentIndex(1);
    // Boxes from loading are dropped here, so callers can count from the send on.
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    child<QPushButton>(d.get(), "submitBtn")->click();
    // Returns right after the click without waiting for an answer; the caller waits for the box or
    // for the dialog's result.
    return d;
}

void TestBatchRegisterDialog::sendAgain(bool addFirst)
{
    if (addFirst)
        child<QListWidget>(dialog.get(), "bundleList")->item(1)->setCheckState(Qt::Checked); // 第1扎
    // The box of the round before would otherwise satisfy the wait below at once, before this
    // round has sent anything.
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    child<QPushButton>(dialog.get(), "submitBtn")->click();
    // The two waits have a lambda each, so a timeout in the first is recorded and the second still
    // runs.
    [&] { QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1); }();
    [&] { QTRY_VERIFY(dialog->isEnabled()); }();
}

// The batch's answer is lost (the send and its retry); the list read before
// the send and again after it shows the batch stored: the dialog says it is
// done and closes, and nothing is sent again.
void TestBatchRegisterDialog::lostBatchFoundStoredEndsAsDone_data()
{
    QTest::addColumn<QJsonArray>("before");
    QTest::addColumn<QJsonArray>("after");
    // Nothing matched before the send and one row matches after it, so the row has to come from
    // this batch.
    QTest::newRow("a new registration") << QJsonArray() << QJsonArray { registration("r-1", "b-5", "A") };
    // A process without a limit: the same worker, bundle and process
    // registered before by this user's batch.
    QTest::newRow("beside an older one of the same bundle and process")
        << QJsonArray { registration("r-0", "b-5", "A") }
        << QJsonArray { registration("r-0", "b-5", "A"), registration("r-1", "b-5", "A") };
}

void TestBatchRegisterDialog::lostBatchFoundStoredEndsAsDone()
{
    QFETCH(QJsonArray, before);
    QFETCH(QJsonArray, after);
    // One scripted drop serves both the send and its automatic retry, as the count of two below
    // shows.
    server.script("POST", kAdd, { TestServer::Reply::dropped() });
    // The first reply is the state before the send, the second the state after the lost answer.
    // Only a row that is new in the second may count, which the case with r-0 in both depends on.
    server.script("POST", kList, { listReply(before), listReply(after) });
    dialog = sentFor(QStringLiteral("o-found"), { "第5扎 M码 10件" });
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(server.count(kAdd), 2);
    QCOMPARE(server.count(kList), 2);
    // Read by the worker's name, oldest first, within the order.
    const QJsonObject asked = server.requests(kList).last().json();
    // The list is narrowed to the order and to the worker's name. A name can belong to two people,
    // so the worker's id still has to be compared in the rows.
    QCOMPARE(asked["mainid"].toString(), QStringLiteral("o-found"));
    QCOMPARE(asked["searchWork"].toString(), QStringLiteral("张三"));
    QCOMPARE(asked["sortOrder"].toString(), QStringLiteral("asc"));
    QCOMPARE(informationTexts(), QStringList { QStringLiteral("未收到服务器的确认，已向服务器核实：批量登记已保存，共 1 条记录。") });
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).first().title, QStringLiteral("提交成功"));
}

// What the list shows after the lost answer is not this batch's: the dialog
// says so and stays open with every choice; "确认登记" sends the batch again,
// unchanged, under the request id of the lost send.
void TestBatchRegisterDialog::lostBatchNotFoundIsSentAgainUnderItsId_data()
{
    QTest::addColumn<QJsonArray>("before");
    QTest::addColumn<QJsonArray>("after");
    QTest::newRow("nothing") << QJsonArray() << QJsonArray();
    // The older row matches in every field, but it was there before the send. Taking it for this
    // batch would close the dialog with nothing stored.
    QTest::newRow("only the older one")
        << QJsonArray { registration("r-0", "b-5", "A") } << QJsonArray { registration("r-0", "b-5", "A") };
    QTest::newRow("another user's") << QJsonArray() << QJsonArray { registration("r-1", "b-5", "A", "u-9") };
    QTest::newRow("entered otherwise")
        << QJsonArray() << QJsonArray { registration("r-1", "b-5", "A", "u-1", "u-2", "扫码登记") };
    // The search goes by name, so this row comes back although its worker is u-7; only the id
    // tells the two apart.
    QTest::newRow("another worker's of the same name")
        << QJsonArray() << QJsonArray { registration("r-1", "b-5", "A", "u-1", "u-7") };
    QTest::newRow("another bundle") << QJsonArray() << QJsonArray { registration("r-1", "b-3", "A") };
    QTest::newRow("another process") << QJsonArray() << QJsonArray { registration("r-1", "b-5", "C") };
}

void TestBatchRegisterDialog::lostBatchNotFoundIsSentAgainUnderItsId()
{
    QFETCH(QJsonArray, before);
    QFETCH(QJsonArray, after);
    // Two drops use up the first round, the send and its retry; the third reply answers the second
    // round.
    server.script("POST", kAdd, { TestServer::Reply::dropped(), TestServer::Reply::dropped(),
                                    TestServer::Reply::json(TestServer::ok()) });
    // The last read shows one matching row more than the reads before it. In the case with the
    // older row these are r-0 and r-9, and r-9 is the one that counts.
    QJsonArray stored = after;
    stored.append(registration("r-9", "b-5", "A"));
    // Four reads: before the first send, after its lost answer, before the second send and after
    // its answer.
    server.script("POST", kList, { listReply(before), listReply(after), listReply(after), listReply(stored) });
    // The tag keeps the rows of this test apart; with a shared order id a row would start with the
    // lost batch of the one before.
    dialog = sentFor(QStringLiteral("o-notfound-") + QTest::currentDataTag(), { "第5扎 M码 10件" });
    auto *submit = child<QPushButton>(dialog.get(), "submitBtn");
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    // One send and one retry, then the list.
    QCOMPARE(server.count(kAdd), 2);
    QCOMPARE(server.count(kList), 2);
    QCOMPARE(informationTexts(),
        QStringList { QStringLiteral("未收到服务器的确认。向服务器查询：暂未找到这 1 条登记（上次提交可能仍在途中）。\n"
                                     "再次点击“确认登记”时会先核实，已保存的登记不会再次登记。") });
    QTRY_VERIFY(dialog->isEnabled());
    QVERIFY(dialog->isVisible());
    QVERIFY(submit->isEnabled());
    QCOMPARE(submit->text(), QStringLiteral("确认登记"));
    // The box is gone once it is answered, so the line in the dialog keeps the open question in
    // sight.
    QVERIFY(lostLine(dialog.get()).contains(QStringLiteral("暂未找到这 1 条登记")));
    QCOMPARE(child<QListWidget>(dialog.get(), "bundleList")->item(2)->checkState(), Qt::Checked);

    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    submit->click();
    // The selection is not touched between the rounds; the batch built again has to equal the lost
    // one for its id to fit.
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).first().text,
        QStringLiteral("确认提交 1 条登记记录？\n登记员工：张三"));
    // Looked for again right before the send, and after its answer.
    QCOMPARE(server.count(kList), 4);
    // This round did get its answer, so the text no longer opens with the missing confirmation.
    QCOMPARE(informationTexts(), QStringList { QStringLiteral("已向服务器核实：批量登记已保存，共 1 条记录。") });
    const QList<TestServer::Request> sent = server.requests(kAdd);
    QCOMPARE(sent.size(), 3);
    // Index 2 is the second round, 0 the first send. A new id here would let the service store the
    // batch twice if the lost send arrived late.
    QCOMPARE(sent.at(2).header("X-Request-Id"), sent.at(0).header("X-Request-Id"));
    QCOMPARE(sent.at(2).body, sent.at(0).body);
}

// Two records sent, one found stored (by another send: a batch is stored
// whole): the dialog says which, and sends only the other, still under the
// lost send's id, for the lost send may yet get there.
void TestBatchRegisterDialog::partlyStoredBatchSendsTheRestUnderItsId()
{
    server.script("POST", kAdd, { TestServer::Reply::dropped(), TestServer::Reply::dropped(),
                                    TestServer::Reply::json(TestServer::ok()) });
    // Bundle 3 only. The matching goes record by record, so a batch of two can be half found.
    const QJsonArray one { registration("r-1", "b-3", "A") };
    // The second and third reads show the same half: one tells the user, the other decides what is
    // sent. The fourth shows both records and lets the dialog finish.
    server.script("POST", kList,
        { listReply(QJsonArray()), listReply(one), listReply(one),
            listReply(QJsonArray { registration("r-1", "b-3", "A"), registration("r-2", "b-5", "A") }) });
    dialog = sentFor(QStringLiteral("o-partly"), { "第3扎 M码 28件", "第5扎 M码 10件" });
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QCOMPARE(informationTexts(),
        QStringList { QStringLiteral("未收到服务器的确认。向服务器查询：1 条已保存，1 条暂未找到（上次提交可能仍在途中）。\n"
                                     "再次点击“确认登记”时会先核实，已保存的登记不会再次登记。") });
    QTRY_VERIFY(dialog->isEnabled());
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    child<QPushButton>(dialog.get(), "submitBtn")->click();
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    // The question counts only what is about to be sent and names the stored record separately, so
    // the numbers add up to the two ticked bundles.
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).first().text,
        QStringLiteral("确认提交 1 条登记记录？\n另有 1 条已保存，不再提交。\n登记员工：张三"));
    const QList<TestServer::Request> sent = server.requests(kAdd);
    QCOMPARE(sent.size(), 3);
    // The first body had both records; the one sent again has bundle 5 alone, under the same id
    // although the body is now shorter.
    QCOMPARE(QJsonDocument::fromJson(sent.at(0).body).array().size(), 2);
    const QJsonArray rest = QJsonDocument::fromJson(sent.at(2).body).array();
    QCOMPARE(rest.size(), 1);
    QCOMPARE(rest.at(0)["maincutid"].toString(), QStringLiteral("b-5"));
    QCOMPARE(sent.at(2).header("X-Request-Id"), sent.at(0).header("X-Request-Id"));
}

// The lost send held bundles 3 and 5 and nothing of it was found; the user
// takes bundle 3 out and adds bundle 1. Bundle 5 goes again under the lost
// send's id, bundle 1 alone under a new one, bundle 3 not at all; after the
// answers the dialog reads and says what it found, whatever came back.
void TestBatchRegisterDialog::changedBatchAfterALostAnswer_data()
{
    QTest::addColumn<TestServer::Reply>("again");
    QTest::addColumn<QJsonArray>("found");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString again = QStringLiteral("再次点击“确认登记”时会先核实，已保存的登记不会再次登记。");
    // Both new sends succeed and the read shows bundles 5 and 1. Bundle 3 was taken out, so its
    // absence doesn't matter.
    QTest::newRow("both stored") << TestServer::Reply::json(TestServer::ok())
                                 << QJsonArray { registration("r-5", "b-5", "A"), registration("r-1", "b-1", "A") }
                                 << true << QStringLiteral("提交成功")
                                 << QStringLiteral("已向服务器核实：批量登记已保存，共 2 条记录。");
    // The lost send got there first: the service refuses its id with the
    // other body, and the read finds what the lost send stored.
    QTest::newRow("the lost send first")
        << TestServer::Reply::json(TestServer::refused(QStringLiteral("请求编号重复但内容不同，未执行，请重新操作")))
        << QJsonArray { registration("r-3", "b-3", "A"), registration("r-5", "b-5", "A"),
               registration("r-1", "b-1", "A") }
        << true << QStringLiteral("提交成功")
        << QStringLiteral("未收到服务器的确认，已向服务器核实：批量登记已保存，共 2 条记录。\n"
                          "另有 1 条已不再勾选的登记在上次提交中已保存。");
    // Bundle 5 is refused and bundle 1 is taken, so the box has to give three things: what was
    // confirmed, the reason for the refusal and what was not found.
    QTest::newRow("refused") << TestServer::Reply::json(TestServer::refused(QStringLiteral("第5扎已登记满")))
                             << QJsonArray { registration("r-1", "b-1", "A") } << false << QStringLiteral("提交失败")
                             << QStringLiteral("服务器已确认保存 1 条登记。\n第5扎已登记满\n"
                                               "向服务器查询：暂未找到其余 1 条登记（上次提交可能仍在途中）。\n")
            + again;
}

void TestBatchRegisterDialog::changedBatchAfterALostAnswer()
{
    QFETCH(TestServer::Reply, again);
    QFETCH(QJsonArray, found);
    QFETCH(bool, done);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // In the order of the sends: the lost one, its retry, bundle 5 under the old id with the
    // case's reply, and bundle 1 under a new id.
    server.script("POST", kAdd,
        { TestServer::Reply::dropped(), TestServer::Reply::dropped(), again,
            TestServer::Reply::json(TestServer::ok()) });
    // The first three reads show nothing: before the send, after the lost answer and before the
    // second round. From the fourth on the list shows what the case says was found.
    server.script("POST", kList, { listReply(QJsonArray()), listReply(QJsonArray()), listReply(QJsonArray()),
                                     listReply(found), listReply(found) });
    dialog = sentFor(QStringLiteral("o-changed-") + QTest::currentDataTag(), { "第3扎 M码 28件", "第5扎 M码 10件" });
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QTRY_VERIFY(dialog->isEnabled());
    auto *bundles = child<QListWidget>(dialog.get(), "bundleList");
    bundles->item(0)->setCheckState(Qt::Unchecked); // 第3扎
    bundles->item(1)->setCheckState(Qt::Checked); // 第1扎
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    child<QPushButton>(dialog.get(), "submitBtn")->click();
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    // The count is bundles 5 and 1. Bundle 3 is no longer ticked and must not be counted, although
    // it was in the lost send.
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).first().text,
        QStringLiteral("确认提交 2 条登记记录？\n登记员工：张三"));

    const QList<TestServer::Request> sent = server.requests(kAdd);
    // Two sends of the first round and two of the second; the records aren't merged into one
    // request, because only those of the lost send may go under its id.
    QCOMPARE(sent.size(), 4);
    const QString lostId = sent.at(0).header("X-Request-Id");
    auto bundlesOf = [](const TestServer::Request &r) {
        QStringList ids;
        for (const QJsonValue &v : QJsonDocument::fromJson(r.body).array())
            ids << v["maincutid"].toString();
        return ids;
    };
    QCOMPARE(bundlesOf(sent.at(0)), (QStringList { "b-3", "b-5" }));
    QCOMPARE(sent.at(2).header("X-Request-Id"), lostId);
    QCOMPARE(bundlesOf(sent.at(2)), QStringList { "b-5" });
    // Bundle 1 was not in the lost send. Under the old id it would count as a repeat with other
    // content and be refused, or not be carried out.
    QVERIFY(sent.at(3).header("X-Request-Id") != lostId);
    QCOMPARE(bundlesOf(sent.at(3)), QStringList { "b-1" });
    // Read after the answers.
    QCOMPARE(server.count(kList), 4);
    const UiSeam::BoxRecord box = UiSeam::boxesOfKind(QStringLiteral("information")).first();
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    // An accepted dialog needs both wanted records to be stored; the refused case stays open with
    // result 0.
    QTRY_COMPARE(dialog->result(), done ? int(QDialog::Accepted) : 0);
    if (done)
        return;
    // Refused for a reason of its own: the lost send may still get there,
    // so bundle 5 goes under its id again; bundle 1 is stored.
    QTRY_VERIFY(dialog->isEnabled());
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    child<QPushButton>(dialog.get(), "submitBtn")->click();
    // A single further send: bundle 1 was confirmed in the round before and is left out.
    QTRY_COMPARE(server.count(kAdd), 5);
    QCOMPARE(server.requests(kAdd).at(4).header("X-Request-Id"), lostId);
    QCOMPARE(bundlesOf(server.requests(kAdd).at(4)), QStringList { "b-5" });
    // The round ends in a read and its box: nothing of it is left in flight
    // to take the next case's scripted replies.
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    // Two reads more than the four above, one before the send and one after it.
    QCOMPARE(server.count(kList), 6);
}

// The list cannot be read after the lost answer: the box says the outcome is
// unknown; the dialog closed and opened again for the order knows of the
// lost batch, and "确认登记" sends nothing until the list shows what is
// stored.
void TestBatchRegisterDialog::uncheckedLostBatchIsCheckedBeforeSendingAlsoWhenOpenedAgain()
{
    const QJsonArray stored { registration("r-1", "b-5", "A") };
    server.script("POST", kAdd, { TestServer::Reply::dropped() });
    // A read is tried three times before it is given up. So after the first good reply three drops
    // fail the read after the send, three more fail the one before the second submission, and the
    // eighth reply answers the third.
    server.script("POST", kList,
        { listReply(QJsonArray()), TestServer::Reply::dropped(), TestServer::Reply::dropped(),
            TestServer::Reply::dropped(), TestServer::Reply::dropped(), TestServer::Reply::dropped(),
            TestServer::Reply::dropped(), listReply(stored) });
    dialog = sentFor(QStringLiteral("o-unchecked"), { "第5扎 M码 10件" });
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    const UiSeam::BoxRecord box = UiSeam::boxesOfKind(QStringLiteral("information")).first();
    // Neither success nor failure may be claimed here: the send got no answer and the list could
    // not be read.
    QCOMPARE(box.title, Service::unknownOutcomeTitle());
    QVERIFY2(box.text.startsWith(Service::unknownOutcomeFirstLine()), qPrintable(box.text));
    QTRY_VERIFY(dialog->isEnabled());
    QVERIFY(!lostLine(dialog.get()).isEmpty());
    // One read before the send and three tries after it.
    QCOMPARE(server.count(kList), 4);

    // Closed and opened again.
    dialog.reset();
    server.scriptJson("POST", kOrder, orderReply(QStringLiteral("o-unchecked")));
    dialog = loaded();
    // The new dialog knows of the lost batch because it is kept outside the dialog, under the
    // order's id. It must say so before the user does anything.
    QVERIFY(lostLine(dialog.get()).contains(QStringLiteral("结果尚未核实")));
    tick(child<QListWidget>(dialog.get(), "processList"), { "1.A" });
    tick(child<QListWidget>(dialog.get(), "bundleList"), { "第5扎 M码 10件" });
    child<QComboBox>(dialog.get(), "staffCombo")->setCurrentIndex(1);
    auto *submit = child<QPushButton>(dialog.get(), "submitBtn");
    // The list is still out of reach: nothing is sent, nothing is asked.
    UiSeam::clearRecords();
    submit->click();
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QCOMPARE(informationTexts(), QStringList { QStringLiteral("未能向服务器核实上次提交的结果，这次没有提交，请稍后重试。") });
    // The check comes before the question, so the user is not asked to confirm a batch that can't
    // be sent yet.
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("question")).isEmpty());
    QCOMPARE(server.count(kAdd), 2);
    QTRY_VERIFY(dialog->isEnabled());
    // Now it shows the batch stored: done, without sending.
    UiSeam::clearRecords();
    submit->click();
    // The read alone settles it: the batch ticked here equals the lost one and is found stored.
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(informationTexts(), QStringList { QStringLiteral("未收到服务器的确认，已向服务器核实：批量登记已保存，共 1 条记录。") });
    // Still the two sends of the first dialog; reopening and submitting twice added none.
    QCOMPARE(server.count(kAdd), 2);
}

// Sent again under the lost send's id and answered with success: stored,
// though the read after it misses the rows (a page that shifted).
void TestBatchRegisterDialog::resendAnsweredAsStoredIsStoredWhateverTheReadShows()
{
    // The list stays at the empty reply from init(), so no read in this test ever shows the
    // records.
    server.script("POST", kAdd,
        { TestServer::Reply::dropped(), TestServer::Reply::dropped(), TestServer::Reply::json(TestServer::ok()) });
    dialog = sentFor(QStringLiteral("o-answered"), { "第3扎 M码 28件", "第5扎 M码 10件" });
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QTRY_VERIFY(dialog->isEnabled());
    sendAgain();
    const UiSeam::BoxRecord box = UiSeam::boxesOfKind(QStringLiteral("information")).first();
    QCOMPARE(box.title, QStringLiteral("提交成功"));
    // The wording rests on the service's answer and not on a check of the list, which found
    // nothing.
    QCOMPARE(box.text, QStringLiteral("服务器已确认：批量登记已保存，共 2 条记录。"));
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    // The lost send, its retry and one more under the same id; the empty read after the answer
    // must not lead to another.
    QCOMPARE(server.count(kAdd), 3);
    QCOMPARE(server.requests(kAdd).at(2).header("X-Request-Id"), server.requests(kAdd).at(0).header("X-Request-Id"));
}

// After a lost send of bundle 5, bundle 1 is added: bundle 5 goes again
// under the lost id and is stored, bundle 1 is refused, and the read after
// misses bundle 5. The box says both answers and the read; the list behind
// is read again at once, though the dialog stays open; the next round sends
// bundle 1 alone.
void TestBatchRegisterDialog::storedBesideARefusalReloadsTheListAndIsNotSentAgain()
{
    // By round: send and retry are lost; then bundle 5 is stored and bundle 1 refused; then bundle
    // 1 is stored.
    server.script("POST", kAdd,
        { TestServer::Reply::dropped(), TestServer::Reply::dropped(), TestServer::Reply::json(TestServer::ok()),
            TestServer::Reply::json(TestServer::refused(QStringLiteral("第1扎已登记满"))),
            TestServer::Reply::json(TestServer::ok()) });
    dialog = sentFor(QStringLiteral("o-beside"), { "第5扎 M码 10件" });
    // Connected after the click but still in time: the replies are handled by the event loop,
    // which runs only in the waits below.
    QSignalSpy changed(dialog.get(), &BatchRegisterDialog::registrationsChanged);
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QTRY_VERIFY(dialog->isEnabled());
    // The lost round: its outcome is not known.
    QCOMPARE(changed.count(), 1);

    sendAgain(true);
    UiSeam::BoxRecord box = UiSeam::boxesOfKind(QStringLiteral("information")).first();
    QCOMPARE(box.title, QStringLiteral("提交失败"));
    // The remark that the last send may still be on its way is missing here: the lost id has had
    // its answer, and the refused send had one too.
    QCOMPARE(box.text,
        QStringLiteral("服务器已确认保存 1 条登记。\n第1扎已登记满\n向服务器查询：暂未找到其余 1 条登记。\n"
                       "再次点击“确认登记”时会先核实，已保存的登记不会再次登记。"));
    QVERIFY(dialog->isVisible());
    // One signal per round: the first for the unknown outcome, the second for the stored bundle 5.
    QCOMPARE(changed.count(), 2);

    sendAgain();
    // Bundle 5 is counted as stored although no read has shown it; the earlier answer is
    // remembered and decides.
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).first().text,
        QStringLiteral("确认提交 1 条登记记录？\n另有 1 条已保存，不再提交。\n登记员工：张三"));
    const QList<TestServer::Request> sent = server.requests(kAdd);
    QCOMPARE(sent.size(), 5);
    const QJsonArray last = QJsonDocument::fromJson(sent.at(4).body).array();
    QCOMPARE(last.size(), 1);
    QCOMPARE(last.at(0)["maincutid"].toString(), QStringLiteral("b-1"));
    box = UiSeam::boxesOfKind(QStringLiteral("information")).first();
    QCOMPARE(box.title, QStringLiteral("提交成功"));
    // The total covers the whole selection, bundle 5 from the round before and bundle 1 from this
    // one, not just the last request.
    QCOMPARE(box.text, QStringLiteral("服务器已确认：批量登记已保存，共 2 条记录。"));
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
}

// The order's registration list behind the dialog: a round that stored a
// record beside a refusal reads it again, though the dialog stays open and
// is then closed.
void TestBatchRegisterDialog::roundThatStoredReadsTheListBehindAgain()
{
    const QString mainid = QStringLiteral("o-behind");
    // As in the test before: a lost send with its retry, then bundle 5 stored and bundle 1
    // refused.
    server.script("POST", kAdd,
        { TestServer::Reply::dropped(), TestServer::Reply::dropped(), TestServer::Reply::json(TestServer::ok()),
            TestServer::Reply::json(TestServer::refused(QStringLiteral("第1扎已登记满"))) });
    // The dialog's reads name the worker; the list's do not.
    server.scriptByField("POST", kList, QStringLiteral("searchWork"), { { QStringLiteral("张三"), { listReply({}) } } });
    server.scriptJson("POST", kOrder, orderReply(mainid));
    // Both the dialog and the form read from the same path. Requests without searchWork are the
    // form's own, so only those are counted.
    auto listLoads = [this] {
        int n = 0;
        for (const TestServer::Request &r : server.requests(kList))
            n += r.json().contains(QLatin1String("searchWork")) ? 0 : 1;
        return n;
    };
    progressForm form(mainid, QStringLiteral("衬衫"), QStringLiteral("NO-1"));
    form.show();
    QTRY_COMPARE(listLoads(), 1);
    QTRY_VERIFY(form.isEnabled());
    // Counts by title, because boxes of two rounds are recorded here without clearing in between.
    auto boxTitled = [](const QString &title) {
        int n = 0;
        for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(QStringLiteral("information")))
            n += b.title == title ? 1 : 0;
        return n;
    };
    // A failed QTRY inside the lambda leaves only the lambda. The flag is set near its end, so the
    // check after the dialog shows that the whole course was run.
    bool refused = false;
    // Has to be set up before the form opens the dialog, since the lines after
    // onBatchRegisterClicked() run only once it is closed.
    onNextModalClosed<BatchRegisterDialog>([&](BatchRegisterDialog *d) {
        auto *bundles = d->findChild<QListWidget *>(QStringLiteral("bundleList"));
        auto *staff = d->findChild<QComboBox *>(QStringLiteral("staffCombo"));
        // The same three loads that loaded() waits for, as this dialog is built by the form and
        // not by the helper.
        QTRY_VERIFY(bundles->count() == 4 && staff->count() > 1 && d->isEnabled());
        d->findChild<QListWidget *>(QStringLiteral("processList"))->item(0)->setCheckState(Qt::Checked);
        bundles->item(2)->setCheckState(Qt::Checked); // 第5扎
        staff->setCurrentIndex(1);
        UiSeam::clearRecords();
        UiSeam::setNextAnswer(true);
        d->findChild<QPushButton *>(QStringLiteral("submitBtn"))->click();
        QTRY_COMPARE(boxTitled(QStringLiteral("温馨提示")), 1);
        QTRY_VERIFY(d->isEnabled());
        // The lost round's outcome is not known: the list is read again.
        QTRY_COMPARE(listLoads(), 2);
        // The form's read has to be finished before the next round, so that it can't run into the
        // following one and blur the count.
        QTRY_VERIFY(server.idle());
        bundles->item(1)->setCheckState(Qt::Checked); // 第1扎
        UiSeam::setNextAnswer(true);
        d->findChild<QPushButton *>(QStringLiteral("submitBtn"))->click();
        QTRY_COMPARE(boxTitled(QStringLiteral("提交失败")), 1);
        QTRY_VERIFY(d->isEnabled());
        refused = true;
        // Closed as cancelled, so the list can't owe its third read to an accepted dialog.
        d->reject();
    });
    form.onBatchRegisterClicked();
    QVERIFY(refused);
    // The first load, the one after the lost round and the one after the round that stored bundle
    // 5.
    QTRY_COMPARE(listLoads(), 3);
}

// Every send of a round after a lost answer is answered with success and
// the read after it is refused: the answers say it is stored.
void TestBatchRegisterDialog::everySendAnsweredAsStoredButTheReadAfterFailed()
{
    server.script("POST", kAdd,
        { TestServer::Reply::dropped(), TestServer::Reply::dropped(), TestServer::Reply::json(TestServer::ok()),
            TestServer::Reply::json(TestServer::ok()) });
    // Reads before the send, after the lost answer and before the second round succeed; the
    // fourth, after the round's answers, is refused.
    server.script("POST", kList,
        { listReply(QJsonArray()), listReply(QJsonArray()), listReply(QJsonArray()),
            TestServer::Reply::json(TestServer::refused(QStringLiteral("查询过于频繁，请稍后再试"))) });
    dialog = sentFor(QStringLiteral("o-unread"), { "第5扎 M码 10件" });
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QTRY_VERIFY(dialog->isEnabled());
    // With bundle 1 added the round has two sends, bundle 5 under the lost id and bundle 1 under a
    // new one, and both are confirmed.
    sendAgain(true);
    QCOMPARE(server.count(kAdd), 4);
    const UiSeam::BoxRecord box = UiSeam::boxesOfKind(QStringLiteral("information")).first();
    // With every record confirmed by an answer the refused read changes nothing, and its text is
    // not shown.
    QCOMPARE(box.title, QStringLiteral("提交成功"));
    QCOMPARE(box.text, QStringLiteral("服务器已确认：批量登记已保存，共 2 条记录。"));
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
}

// The service's refusal of a check read is said wherever the read comes:
// before any lost answer, before a send after one, after a round with one.
void TestBatchRegisterDialog::refusalOfTheCheckReadIsShown_data()
{
    const TestServer::Reply refusal
        = TestServer::Reply::json(TestServer::refused(QStringLiteral("查询过于频繁，请稍后再试")));
    const TestServer::Reply dropped = TestServer::Reply::dropped();
    QTest::addColumn<QList<TestServer::Reply>>("adds");
    QTest::addColumn<QList<TestServer::Reply>>("lists");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // The very first read fails. Without it an older registration couldn't be told from a new one
    // later, so nothing is sent at all.
    QTest::newRow("before any lost answer")
        << QList<TestServer::Reply>() << QList<TestServer::Reply> { refusal } << 1 << QStringLiteral("温馨提示")
        << QStringLiteral("未能读取该订单已有的登记，这次登记没有提交，请稍后重试。\n查询过于频繁，请稍后再试");
    // The first round is lost and its read finds nothing; the refusal hits the read that opens the
    // second round, which therefore sends nothing.
    QTest::newRow("before a send after a lost answer")
        << QList<TestServer::Reply> { dropped, dropped }
        << QList<TestServer::Reply> { listReply(QJsonArray()), listReply(QJsonArray()), refusal } << 2
        << QStringLiteral("温馨提示")
        << QStringLiteral("未能向服务器核实上次提交的结果，这次没有提交，请稍后重试。\n查询过于频繁，请稍后再试");
    // The refusal comes right after the lost send, so its text is added to the message on the
    // unknown outcome instead of replacing it.
    QTest::newRow("after a round with a lost answer")
        << QList<TestServer::Reply> { dropped, dropped }
        << QList<TestServer::Reply> { listReply(QJsonArray()), refusal } << 1 << Service::unknownOutcomeTitle()
        << Service::unknownOutcomeFirstLine()
            + QStringLiteral("\n未能向服务器核实哪些登记已保存。\n查询过于频繁，请稍后再试\n"
                             "再次点击“确认登记”时会先核实，已保存的登记不会再次登记。");
}

void TestBatchRegisterDialog::refusalOfTheCheckReadIsShown()
{
    QFETCH(QList<TestServer::Reply>, adds);
    QFETCH(QList<TestServer::Reply>, lists);
    QFETCH(int, rounds);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // The scripted add replies are also the expected number of sends: none in the first case, the
    // send and its retry in the others.
    const int sends = adds.size();
    if (!adds.isEmpty())
        server.script("POST", kAdd, adds);
    server.script("POST", kList, lists);
    dialog = sentFor(QStringLiteral("o-readrefused-") + QTest::currentDataTag(), { "第5扎 M码 10件" });
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QTRY_VERIFY(dialog->isEnabled());
    // One round is already made by sentFor(); the second is needed where the refused read comes
    // before a repeated send.
    if (rounds == 2)
        sendAgain();
    const UiSeam::BoxRecord box = UiSeam::boxesOfKind(QStringLiteral("information")).first();
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(server.count(kAdd), sends);
    QVERIFY(dialog->isVisible());
}

// A lost send, and the program started again: its user, opening the
// dialog for the order, is told and sends its record under its id, the
// same body; another user, or an entry that is not one, starts afresh.
void TestBatchRegisterDialog::lostSendOutlivesARestartForItsUserOnly_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<int>("days"); // from the lost send to the start again
    QTest::addColumn<bool>("taken");
    QTest::newRow("the same user") << QStringLiteral("u-1") << false << 0 << true;
    // The limit is tested from both sides, one day before it and one day after; the day of the
    // limit itself is left open.
    QTest::newRow("the same user, its last kept day")
        << QStringLiteral("u-1") << false << BatchSends::kKeepDays - 1 << true;
    QTest::newRow("the same user, kept no longer")
        << QStringLiteral("u-1") << false << BatchSends::kKeepDays + 1 << false;
    QTest::newRow("another user") << QStringLiteral("u-8") << false << 0 << false;
    // Same user and same day as in the first case, so the damaged entry alone makes the
    // difference.
    QTest::newRow("an entry that is not one") << QStringLiteral("u-1") << true << 0 << false;
}

void TestBatchRegisterDialog::lostSendOutlivesARestartForItsUserOnly()
{
    QFETCH(QString, user);
    QFETCH(bool, corrupt);
    QFETCH(int, days);
    QFETCH(bool, taken);
    const QDateTime lostAt = TestEnv::moment();
    // A fixed time makes the age of the lost send exactly the days of the row, whatever the real
    // clock does meanwhile.
    Clock::setNow(lostAt);
    // A failed check leaves the function early; the guard still brings back the user and the time
    // that later tests count on.
    const auto back = qScopeGuard([lostAt] {
        logIn(QStringLiteral("u-1"));
        Clock::setNow(lostAt);
    });
    const QString order = QStringLiteral("o-restart-") + QTest::currentDataTag();
    server.script("POST", kAdd,
        { TestServer::Reply::dropped(), TestServer::Reply::dropped(), TestServer::Reply::json(TestServer::ok()) });
    dialog = sentFor(order, { "第5扎 M码 10件" });
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QTRY_VERIFY(dialog->isEnabled());

    // The restart: the dialog and what the program held in memory go.
    dialog.reset();
    // Destroying the dialog is not enough, as lost batches are held outside it. After this only
    // the settings file can bring the batch back.
    BatchSends::clearMemory();
    if (corrupt) {
        QSettings ini(settingsFilePath, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("BATCHLOST"));
        const QStringList keys = ini.childKeys();
        QVERIFY(!keys.isEmpty());
        // Renaming the one key leaves a text that is still there but no longer describes a lost
        // batch. The check before makes sure there was an entry to damage.
        for (const QString &key : keys)
            ini.setValue(key, ini.value(key).toString().replace(QStringLiteral("\"lost\""), QStringLiteral("\"l\"")));
    }
    // User and time change before the dialog is opened, because they decide whether the kept entry
    // is taken up.
    logIn(user);
    Clock::setNow(lostAt.addDays(days));
    dialog = sentFor(order, { "第5扎 M码 10件" });
    // Two sends before the restart and one after it in every case; the cases differ only in the id
    // it carries.
    QTRY_COMPARE(server.count(kAdd), 3);
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    const QList<TestServer::Request> sent = server.requests(kAdd);
    // The comparison itself is compared with taken: the ids must be equal where the entry holds,
    // and must differ where it doesn't.
    QCOMPARE(sent.at(2).header("X-Request-Id") == sent.at(0).header("X-Request-Id"), taken);
    if (taken) {
        QCOMPARE(sent.at(2).body, sent.at(0).body);
        QCOMPARE(informationTexts(), QStringList { QStringLiteral("服务器已确认：批量登记已保存，共 1 条记录。") });
        // Resolved: nothing is kept of it.
        dialog.reset();
        // Clearing the memory once more makes the next line look at what the file still holds.
        BatchSends::clearMemory();
        QVERIFY(!BatchSends::forOrder(order)->inDoubt());
    }
}

void TestBatchRegisterDialog::failedLoadsTellTheUser_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<QString>("told");
    QTest::newRow("staff refused") << kStaff << TestServer::Reply::json(TestServer::refused(QStringLiteral("无权查看")))
                                   << QStringLiteral("无权查看");
    // A success whose data is an object where the staff list has to be an array.
    QTest::newRow("staff of the wrong kind")
        << kStaff << TestServer::Reply::json(TestServer::ok(QJsonObject())) << Service::badReplyText();
    QTest::newRow("staff server error") << kStaff << TestServer::Reply::error(500)
                                        << QStringLiteral("加载员工数据失败");
    QTest::newRow("order refused") << kOrder << TestServer::Reply::json(TestServer::refused(QStringLiteral("没有找到")))
                                   << QStringLiteral("没有找到");
    // The id is a number here. Cutting and registrations are asked for by this id, so an order
    // without a text id can't be used.
    QTest::newRow("order without its id")
        << kOrder << TestServer::Reply::json(TestServer::ok(QJsonObject { { "_id", 7 } })) << Service::badReplyText();
    // A server error brings no text for the user, so the dialog names the load that failed; a
    // refusal above is shown in the service's own words.
    QTest::newRow("order server error") << kOrder << TestServer::Reply::error(500)
                                        << QStringLiteral("加载工序数据失败");
    QTest::newRow("cutting not JSON") << kCutting << TestServer::Reply::raw("<html>") << Service::badReplyText();
    QTest::newRow("cutting server error")
        << kCutting << TestServer::Reply::error(500) << QStringLiteral("加载裁床数据失败");
}

void TestBatchRegisterDialog::failedLoadsTellTheUser()
{
    QFETCH(QString, path);
    QFETCH(TestServer::Reply, reply);
    QFETCH(QString, told);
    // Only the path under test is changed; the other loads keep their good replies from init().
    server.script("POST", path, { reply });
    // Built directly because loaded() waits for all three loads to arrive, which can't happen
    // here.
    dialog
        = std::make_unique<BatchRegisterDialog>(QStringLiteral("NO-1"), QStringLiteral("衬衫"), QStringLiteral("o-1"));
    dialog->show();
    // Looks through boxes of every kind, so the test fixes the text but not the sort of box it is
    // told in.
    auto shown = [&] {
        for (const UiSeam::BoxRecord &b : UiSeam::boxes()) {
            if (b.text == told)
                return true;
        }
        return false;
    };
    QTRY_VERIFY(shown());
    // A failed load must not leave the dialog disabled, or the user couldn't even close it by its
    // buttons.
    QTRY_VERIFY(dialog->isEnabled());
}

void TestBatchRegisterDialog::rangeModeSubmitsEveryAssignment()
{
    server.scriptJson("POST", kAdd, TestServer::ok());
    dialog = loaded();
    child<QTabWidget>(dialog.get(), "modeTabs")->setCurrentIndex(1);
    auto *submit = child<QPushButton>(dialog.get(), "rangeSubmitBtn");
    // Without an assignment this is the first complaint, though no process is ticked either.
    submit->click();
    QCOMPARE(informationTexts(), QStringList { QStringLiteral("请先添加分配任务") });

    auto *combo = child<QComboBox>(dialog.get(), "rangeStaffCombo");
    // Index 2 is 李四, u-3, and the range 1-4 set next meets bundles 1 and 3 of the four loaded.
    combo->setCurrentIndex(2);
    child<QSpinBox>(dialog.get(), "assignStartSpin")->setValue(1);
    child<QSpinBox>(dialog.get(), "assignEndSpin")->setValue(4);
    child<QPushButton>(dialog.get(), "addAssignmentBtn")->click();
    UiSeam::clearRecords();
    submit->click();
    QCOMPARE(informationTexts(), QStringList { QStringLiteral("请至少选择一个工序") });

    // Ticks of the tick-mode list do not count here.
    tick(child<QListWidget>(dialog.get(), "processList"), { "1.A" });
    tick(child<QListWidget>(dialog.get(), "rangeProcessList"), { "2.C" });
    // The fixed quantity of the tick mode is ignored.
    child<QCheckBox>(dialog.get(), "useCutNumCheck")->setChecked(false);
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    submit->click();
    // One process times two bundles. There is no line for the worker, as in this mode each
    // assignment brings its own.
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).first().text, QStringLiteral("确认提交 2 条登记记录？"));
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    const QJsonArray sent = QJsonDocument::fromJson(server.requests(kAdd).first().body).array();
    QCOMPARE(sent.size(), 2);
    // Within an assignment the bundles go by number, 1 before 3, although the list shows 3 first.
    QCOMPARE(sent.at(0)["bundle"].toString(), QStringLiteral("1"));
    // The quantities come from the cutting in spite of the unticked check: bundle 1 falls back
    // from 3 - 5 to 3, bundle 3 gives 30 - 2 = 28.
    QCOMPARE(sent.at(0)["num"].toString(), QStringLiteral("3"));
    QCOMPARE(sent.at(1)["bundle"].toString(), QStringLiteral("3"));
    QCOMPARE(sent.at(1)["num"].toString(), QStringLiteral("28"));
    QCOMPARE(sent.at(1)["zgyname"].toString(), QStringLiteral("C"));
    QCOMPARE(sent.at(1)["workid"].toString(), QStringLiteral("u-3"));
}

TESS_TEST_MAIN(TestBatchRegisterDialog)
#include "tst_batchregisterdialog.moc"
