// The dashboard's bundle tab and the process progress of one bundle against
// the loopback test server: what each asks, how the cards and squares read
// and colour, paging, the filters, and what a square and a process open.

#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "cutting/bundleprogressdialog.h"
#include "net/service.h"
#include "records/jsonvalue.h"
#include "progress/bundlecards.h"
#include "progress/bundleprocesscard.h"
#include "progress/dashboard.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"
#include "testopener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Scripts replies on a loopback server for these paths, drives the widgets with clicks, and
// compares what was asked with what is shown. The dashboard cases mostly go through
// openOnBundles(), which queues the first page, opens the bundle tab and waits until the reply has
// been read; the dialog cases build their dialog directly. The server, the signed-in user and the
// main window are shared by the whole run, so init() resets the recordings and cleanup() waits
// until the client is quiet. A later reply has to be scripted before the click that asks for it.
const QString kSummary = QStringLiteral("/admin/getzgysumbyorder");
const QString kBundles = QStringLiteral("/admin/getallbundlesprogress");
const QString kOneBundle = QStringLiteral("/admin/getbundlezgysumbyzgyname");
const QString kRegistrations = QStringLiteral("/admin/getzgylist");

// Bundle numbers are consecutive text starting at first, so bundleStates(3) gives "1", "2" and
// "3". The counts stay at 10 of 10 whatever code is passed, which lets a case show that a square
// follows its code and not its counts.
QJsonArray bundleStates(int count, int code = 1, int first = 1)
{
    QJsonArray states;
    for (int i = 0; i < count; ++i)
        states.append(QJsonObject {
            { "bundle", QString::number(first + i) }, { "color", code }, { "finishedNum", 10 }, { "targetNum", 10 } });
    return states;
}

// finished and target are JSON values, so a case can send any shape and not just numbers. The
// default type gives a card with one square per bundle; "整单登记" makes it a whole-order card.
QJsonObject card(const QString &name, const QJsonValue &finished, const QJsonValue &target,
    const QJsonArray &states = QJsonArray(), const QString &type = QStringLiteral("分扎登记"))
{
    return QJsonObject { { "zgyname", name }, { "bundletype", type }, { "totalFinished", finished },
        { "totalTarget", target }, { "bundleStates", states } };
}

// matched sets the length of cuttingList and total the value of "totalBundles", independently of
// each other. That is how a filtered reply is imitated: matched 0 with total 9 has to read as 0 of
// 9. One default colour is blank, and pagesNumberCardsAcross() expects just the other three to be
// offered.
QJsonObject page(const QJsonArray &cards, bool more = false, int matched = 3, const QJsonValue &total = 3,
    const QJsonArray &colours = { "红", "白", "", "黑" }, const QJsonArray &sizes = { "S", "M" })
{
    QJsonArray cutting;
    for (int i = 0; i < matched; ++i)
        cutting.append(QJsonObject { { "bundle", QString::number(i + 1) } });
    QJsonObject data { { "bundleProgressList", cards }, { "cuttingList", cutting }, { "allColours", colours },
        { "allSizes", sizes }, { "hasMore", more } };
    // An Undefined total leaves the key out altogether, so the reader has to fall back on the
    // length of cuttingList.
    if (!total.isUndefined())
        data.insert("totalBundles", total);
    return TestServer::ok(data);
}

// The number in the name continues across pages: (1, 10) and then (11, 10) give 工序1 to 工序20. A
// card's position number can then be checked against its own name.
QJsonArray numberedCards(int first, int count)
{
    QJsonArray cards;
    for (int i = 0; i < count; ++i)
        cards.append(card(QStringLiteral("工序%1").arg(first + i), 0, 10, bundleStates(1)));
    return cards;
}

// Runs trigger, which opens a modal dialog; inspect sees it once it is up,
// then it is closed unless inspect closed it. Returns the dialog's class.
QString withModal(const std::function<void()> &trigger, const std::function<void(QWidget *)> &inspect = {})
{
    QString seen;
    bool busy = false;
    QTimer poll;
    poll.setInterval(10);
    int tries = 0;
    // The timer goes on firing inside the dialog's nested event loop, which is how a dialog that
    // blocks trigger() can still be reached. The locals may be captured by reference because the
    // timer dies with this call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // inspect may run the event loop itself, as the wait in dialogOpensProcessListAndReloads()
        // does. This guard, together with stopping the timer, keeps another tick from inspecting
        // the same dialog a second time.
        if (busy)
            return;
        if (QWidget *w = QApplication::activeModalWidget()) {
            busy = true;
            poll.stop();
            // The class name is taken before inspect runs, because inspect may already close the
            // dialog.
            seen = QString::fromLatin1(w->metaObject()->className());
            if (inspect)
                inspect(w);
            // A dialog confirmed by tick() is no longer visible and must not be rejected on top of
            // that. One still open is rejected here, which ends its modal loop and lets trigger()
            // return.
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->reject();
        } else if (++tries > 500) {
            // Some 500 ticks of 10 ms, about five seconds, without a modal window end the polling.
            // The caller then gets an empty class name, so a comparison with the expected dialog
            // fails.
            poll.stop();
        }
    });
    // Polling has to start before trigger(), since trigger() does not return until the modal
    // dialog has closed.
    poll.start();
    trigger();
    return seen;
}

// Searches the whole widget tree below in, and compares the caption exactly. Returns nullptr if no
// button matches, for instance after a caption has been reworded.
QPushButton *buttonWithText(QWidget *in, const QString &text)
{
    for (QPushButton *b : in->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The filter dialog: ticks exactly the given options, then confirms.
std::function<void(QWidget *)> tick(const QStringList &options)
{
    // The options are captured by value, so the returned function does not depend on how long the
    // caller's list lives.
    return [options](QWidget *w) {
        auto *list = w->findChild<QListWidget *>(QStringLiteral("filterList"));
        QVERIFY(list);
        // Items are set both ways, so ticks left from an earlier choice are removed as well. An
        // option that the list does not contain is passed over silently; the case notices it only
        // through the request that follows.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(options.contains(list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
        QTest::mouseClick(buttonWithText(w, QStringLiteral("确定")), Qt::LeftButton);
    };
}

} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around each test function and each
// data row. A slot ending in _data supplies the rows for the slot of the same name without that
// ending.
class TestBundleProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void filterCaptions_data();
    void filterCaptions();
    void squareLooks_data();
    void squareLooks();
    void bundleValuesByTheReplyRules_data();
    void bundleValuesByTheReplyRules();
    void cardTotals_data();
    void cardTotals();
    void firstPageAsksAndShows();
    void squaresRowsTooltipAndClick();
    void squaresFitTheirNumbers();
    void wholeOrderAndEmptyCards();
    void pagesNumberCardsAcross();
    void moreFollowsHasMore();
    void filterDialogAndReload();
    void filterDuringNextPageSupersedesIt();
    void failedLoads();

    void dialogSendsAndFills();
    void dialogCompletedOnlyByTrue();
    void dialogOpensProcessListAndReloads();
    void dialogOffersTheListByRole_data();
    void dialogOffersTheListByRole();
    void dialogBadReplies();

private:
    // The caller owns the dashboard, which has no parent. As a local of the test function it is
    // destroyed before cleanup() runs its waits.
    std::unique_ptr<Dashboard> openOnBundles(const QJsonObject &firstPage);
    QList<BundleProcessCard *> cards(Dashboard *d) const;
    QStringList cardTitles(Dashboard *d) const;

    TestServer server;
    // Registered as the application's main window for the whole run. It outlives the single cases,
    // so its enabled state would carry over from one to the next.
    QWidget mainWindow;
};

void TestBundleProgress::initTestCase()
{
    TestOpener::installApp();
    serviceBaseUrl = server.baseUrl();
    // The role given here is one that lets the bundle dialog open a process's registrations, which
    // dialogOpensProcessListAndReloads() relies on. A case needing other roles has to put these
    // back afterwards.
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" },
        { "permissions", QJsonArray { "超级管理员" } } });
    UserStore::setMainWindow(&mainWindow);
    // As long as a hold: an immediate reply may take seconds on a busy
    // machine, and a time-out comes only where a case asks for one.
    Service::setTestLimits(120000, 0);
}

void TestBundleProgress::init()
{
    server.clear();
    UiSeam::clearRecords();
    // A dashboard asks for the summary as it opens, so the reply is prepared for all cases. A
    // scripted reply goes on serving later requests too: failedLoads() opens a second dashboard
    // without scripting the summary again.
    server.scriptJson(QStringLiteral("POST"), kSummary,
        TestServer::ok(QJsonArray(), QJsonObject { { "abnormalProcesses", QJsonArray() } }));
}

void TestBundleProgress::cleanup()
{
    // The holds go with the client's last outcome, not with the server's
    // last reply: wait for the client.
    QTRY_VERIFY(server.idle() && TestHelpers::nothingInFlight());
    // A main window still disabled at this point would spoil the next case, so it is reported
    // against the case that left it that way.
    QVERIFY(mainWindow.isEnabled());
}

// Opens a dashboard and returns once the bundle page has been read and laid out, so that callers
// can check cards and geometry at once.
std::unique_ptr<Dashboard> TestBundleProgress::openOnBundles(const QJsonObject &firstPage)
{
    // Choosing the tab is what sends the request, so the reply has to be queued beforehand.
    server.scriptJson(QStringLiteral("POST"), kBundles, firstPage);
    // The counts so far serve as baselines, because a case may open several dashboards on the same
    // server; moreFollowsHasMore() opens one for each shape of the value.
    const int summaries = server.count(kSummary);
    const int loads = server.count(kBundles);
    // The style name contains markup on purpose: squaresRowsTooltipAndClick() checks that it
    // reaches the bundle dialog's field unchanged.
    auto d = std::make_unique<Dashboard>(QStringLiteral("oid-1"), QStringLiteral("衬衫<b>"), QStringLiteral("NO-1"),
        QStringLiteral("500"), QStringLiteral("S:1"), nullptr);
    d->show();
    // QTRY_VERIFY leaves by a bare return when it fails, which does not compile in a function that
    // returns a value. The void lambda makes it possible, at a price: a failed wait is recorded,
    // but this helper carries on.
    [&] { QTRY_VERIFY(d->isEnabled() && server.count(kSummary) == summaries + 1); }();
    d->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(Dashboard::BundleProgressTab);
    // Read by the dashboard, not only answered by the server.
    [&] {
        QTRY_VERIFY(d->isEnabled() && server.count(kBundles) == loads + 1 && TestHelpers::requestsInFlight() == 0);
    }();
    // The cards' layout, posted as they were made, has run.
    TestHelpers::drainEvents();
    return d;
}

// Takes the holder's direct children in child order, which the cases compare with the order on
// screen. isHidden() asks whether a card itself was hidden, not whether it can be seen at the
// moment, so the result does not depend on the tab being in front.
QList<BundleProcessCard *> TestBundleProgress::cards(Dashboard *d) const
{
    QList<BundleProcessCard *> list;
    QWidget *holder = d->page(Dashboard::BundleProgressTab)->findChild<QWidget *>(QStringLiteral("Tab5CardList"));
    for (BundleProcessCard *f :
        holder->findChildren<BundleProcessCard *>(QStringLiteral("Tab5ZgyCard"), Qt::FindDirectChildrenOnly)) {
        if (!f->isHidden())
            list << f;
    }
    return list;
}

QStringList TestBundleProgress::cardTitles(Dashboard *d) const
{
    QStringList titles;
    for (BundleProcessCard *f : cards(d))
        titles << f->titleText();
    return titles;
}

void TestBundleProgress::filterCaptions_data()
{
    // Nothing chosen reads 全部, one choice reads as itself, and several read as the first one with
    // the number of all: 红, 白 and 黑 give "红 等 3 项", where the 3 includes 红.
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("caption");
    QTest::newRow("none") << QStringList() << QStringLiteral("颜色筛选：全部 ▼");
    QTest::newRow("one") << QStringList { "红" } << QStringLiteral("颜色筛选：红 ▼");
    QTest::newRow("three") << QStringList { "红", "白", "黑" } << QStringLiteral("颜色筛选：红 等 3 项 ▼");
}

void TestBundleProgress::filterCaptions()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, caption);
    QCOMPARE(Dashboard::filterButtonText(QStringLiteral("颜色筛选"), chosen), caption);
}

void TestBundleProgress::squareLooks_data()
{
    // Codes 1, 2 and 3 have their own looks and 4 shares that of 3. The other values tried here,
    // 0, 5, a missing code and a text, fall back to the look for a bundle not yet registered.
    QTest::addColumn<QJsonValue>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("background");
    QTest::newRow("1") << QJsonValue(1) << QStringLiteral("已登记完成") << QStringLiteral("#dcf5dc");
    QTest::newRow("2") << QJsonValue(2) << QStringLiteral("登记小于裁床数") << QStringLiteral("#ffe9c9");
    QTest::newRow("3") << QJsonValue(3) << QStringLiteral("登记大于裁床数") << QStringLiteral("#ffd6d6");
    QTest::newRow("4 as 3") << QJsonValue(4) << QStringLiteral("登记大于裁床数") << QStringLiteral("#ffd6d6");
    QTest::newRow("0") << QJsonValue(0) << QStringLiteral("尚未登记") << QStringLiteral("#f0f0f0");
    QTest::newRow("5") << QJsonValue(5) << QStringLiteral("尚未登记") << QStringLiteral("#f0f0f0");
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("尚未登记")
                             << QStringLiteral("#f0f0f0");
    QTest::newRow("text") << QJsonValue("x") << QStringLiteral("尚未登记") << QStringLiteral("#f0f0f0");
}

void TestBundleProgress::squareLooks()
{
    QFETCH(QJsonValue, code);
    QFETCH(QString, text);
    QFETCH(QString, background);
    // The counts are 3 of 12 in all rows, so the text and the background can come from the code
    // alone.
    QJsonObject o { { "bundle", "7" }, { "finishedNum", 3 }, { "targetNum", 12 } };
    if (!code.isUndefined())
        o.insert("color", code);
    const BundleState s = BundleState::fromJson(o);
    const BundleStateLook look = bundleStateLook(s.color);
    QCOMPARE(look.text, text);
    QCOMPARE(look.background.name(), background);
    // The tooltip is rich text, so the process name has to be escaped: 车<缝> becomes 车&lt;缝&gt;.
    // Unescaped, the name's own brackets would be taken for a tag.
    QCOMPARE(bundleSquareToolTip(s, QStringLiteral("车<缝>")),
        QStringLiteral("<b>第 7 扎</b><br/>工序：车&lt;缝&gt;<br/>裁床数：12<br/>已登记：3<br/>") + text);
}

// A card reads each bundle whole, by the same value rules as every reply.
void TestBundleProgress::bundleValuesByTheReplyRules_data()
{
    // The same value is expected twice: as a bundle number, which keeps text exactly as it came,
    // and as a count. The text " 2.50 " therefore keeps its blanks as a number but counts as 3.
    // Null, a list and a missing key give an empty number and a count of 0.
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("bundle"); // the value as the bundle number
    QTest::addColumn<qint64>("count"); // the value as a count
    QTest::newRow("text") << QJsonValue("12") << "12" << qint64(12);
    QTest::newRow("whole number") << QJsonValue(12) << "12" << qint64(12);
    // 5000000000 does not fit into 32 bits, so the count needs qint64. As a bundle number it must
    // be written out in full and not in exponent form.
    QTest::newRow("large whole number") << QJsonValue(qint64(5000000000)) << "5000000000" << qint64(5000000000);
    // 2.5 counts as 3: halves go up here, where cutting off the fraction or rounding to the even
    // neighbour would give 2.
    QTest::newRow("fraction") << QJsonValue(2.5) << "2.5" << qint64(3);
    QTest::newRow("text fraction") << QJsonValue(" 2.50 ") << " 2.50 " << qint64(3);
    QTest::newRow("word") << QJsonValue("abc") << "abc" << qint64(0);
    QTest::newRow("true") << QJsonValue(true) << "true" << qint64(0);
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "" << qint64(0);
    QTest::newRow("list") << QJsonValue(QJsonArray { 1 }) << "" << qint64(0);
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "" << qint64(0);
}

void TestBundleProgress::bundleValuesByTheReplyRules()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, bundle);
    QFETCH(qint64, count);
    QJsonObject o;
    // One value goes into all three keys, so each row checks the text reading and both count
    // readings together. An Undefined value leaves the keys out.
    for (const char *key : { "bundle", "finishedNum", "targetNum" }) {
        if (!value.isUndefined())
            o.insert(QLatin1String(key), value);
    }
    // Through a parsed reply, as the service's figures come.
    const QJsonObject process = QJsonDocument::fromJson(
        QJsonDocument(card(QStringLiteral("车缝"), 1, 1, QJsonArray { o })).toJson()).object();
    const BundleProcessEntry entry = BundleProcessEntry::fromJson(process);
    QCOMPARE(entry.bundleStates.size(), 1);
    const BundleState s = entry.bundleStates.first();
    QCOMPARE(s.bundle, bundle);
    QCOMPARE(s.finishedNum, count);
    QCOMPARE(s.targetNum, count);
    // Compared with the shared readers as well as with the fixed expectations, so a card cannot
    // drift away from the rules used for other replies.
    QCOMPARE(s.bundle, JsonValue::text(value));
    QCOMPARE(s.finishedNum, JsonValue::whole(value));
}

void TestBundleProgress::cardTotals_data()
{
    // The columns give the text colour, the state of the bar, and the bar's range and value. With
    // a target of 0 the range is still 1, which keeps the percentage from dividing by zero. With
    // 13 of 12 the state is "over", but the value stops at the maximum of 12.
    QTest::addColumn<int>("finished");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::newRow("no cut, nothing") << 0 << 0 << "#666"
                                     << "none" << 1 << 0;
    // Work registered against a target of 0: the bar state says "over", while the text stays as
    // grey as with no work at all and the bar itself stays at 0.
    QTest::newRow("no cut, some") << 5 << 0 << "#666"
                                  << "over" << 1 << 0;
    QTest::newRow("nothing yet") << 0 << 12 << "#999"
                                 << "none" << 12 << 0;
    QTest::newRow("short") << 8 << 12 << "#FA9D3B"
                           << "short" << 12 << 8;
    QTest::newRow("equal") << 12 << 12 << "#07C160"
                           << "done" << 12 << 12;
    QTest::newRow("over") << 13 << 12 << "#FA5151"
                          << "over" << 12 << 12;
}

void TestBundleProgress::cardTotals()
{
    QFETCH(int, finished);
    QFETCH(int, target);
    QFETCH(QString, colour);
    QFETCH(QString, chunk);
    QFETCH(int, maximum);
    QFETCH(int, value);
    auto d = openOnBundles(page({ card(QStringLiteral("车缝"), finished, target, bundleStates(1)) }));
    const QList<BundleProcessCard *> shown = cards(d.get());
    QCOMPARE(shown.size(), 1);
    BundleProcessCard *c = shown.first();
    QCOMPARE(c->totalText(), QStringLiteral("总进度：%1 / %2").arg(finished).arg(target));
    QCOMPARE(c->totalColour(), colour);
    QCOMPARE(c->barMaximum(), qint64(maximum));
    QCOMPARE(c->barValue(), qint64(value));
    QCOMPARE(c->chunkState(), chunk);
    // The percentage comes from the capped bar value by integer division: 8 of 12 is 800 / 12 =
    // 66%, and 13 of 12 shows 100%, not 108%.
    QCOMPARE(c->barText(), QStringLiteral("%1%").arg(value * 100 / maximum));
}

void TestBundleProgress::firstPageAsksAndShows()
{
    // No "totalBundles": the cutting list counts.
    auto d = openOnBundles(page(
        { card(QStringLiteral("<i>车缝</i>"), 5, 10, bundleStates(3)) }, false, 3, QJsonValue(QJsonValue::Undefined)));
    // The whole body is compared, so an extra or a missing key fails. Pages count from 0, and
    // filters that are not set are sent as empty lists instead of being left out.
    QCOMPARE(server.requests(kBundles).first().json(),
        QJsonObject({ { "mainid", "oid-1" }, { "page", 0 }, { "pageSize", 10 }, { "filterColours", QJsonArray() },
            { "filterSizes", QJsonArray() } }));
    QWidget *tab = d->page(Dashboard::BundleProgressTab);
    QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("Tab5Count"))->text(), QStringLiteral("总扎数：<b>3</b>"));
    // The markup in the process name stays literal in the title. Cards are numbered from 1
    // although pages start at 0.
    QCOMPARE(cardTitles(d.get()), QStringList { "1. <i>车缝</i>" });
    QVERIFY(tab->findChild<QLabel *>(QStringLiteral("Tab5Status"))->isHidden());
    QVERIFY(tab->findChild<QPushButton *>(QStringLiteral("Tab5LoadMore"))->isHidden());
    QVERIFY(tab->findChild<QPushButton *>(QStringLiteral("FilterClear"))->isHidden());
    QCOMPARE(
        tab->findChild<QPushButton *>(QStringLiteral("Tab5ColourFilter"))->text(), QStringLiteral("颜色筛选：全部 ▼"));

    // Shown again: nothing more is asked.
    auto *tabs = d->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(Dashboard::BundleProgressTab);
    // Checked before the count, so that a request already under way but not yet counted by the
    // server cannot slip through. A page that loaded well is kept when the tab is shown again;
    // failedLoads() covers the opposite case.
    QVERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(server.count(kBundles), 1);

    // An order without processes.
    auto empty = openOnBundles(page({}, false, 0, 0));
    // With no process at all the status line asks for one to be added. That is a different text
    // from the one for a filter that matches nothing.
    QLabel *status = empty->page(Dashboard::BundleProgressTab)->findChild<QLabel *>(QStringLiteral("Tab5Status"));
    QVERIFY(!status->isHidden());
    QCOMPARE(status->text(), QStringLiteral("暂无工序，请先添加工序"));
}

void TestBundleProgress::squaresRowsTooltipAndClick()
{
    // Twenty squares with code 2, of which the one at index 16 is replaced: its number "0017"
    // shows that leading zeros survive, and its code 4 that the look of code 3 is used.
    QJsonArray states = bundleStates(20, 2);
    QJsonObject seventeenth = states.at(16).toObject();
    seventeenth.insert("bundle", "0017");
    seventeenth.insert("color", 4);
    states.replace(16, seventeenth);
    auto d = openOnBundles(page({ card(QStringLiteral("车缝"), 5, 10, states) }));
    BundleProcessCard *squares = cards(d.get()).first();
    // One widget paints the whole card, squares and all.
    QCOMPARE(squares->findChildren<QWidget *>().size(), 0);
    QCOMPARE(squares->count(), 20);
    // A row holds 16 squares. Indices 0 to 15 therefore share the top of the first, and index 16
    // starts the second row at the same left edge, so 20 squares make rows of 16 and 4.
    const QRect first = squares->squareRect(0);
    const QRect sixteenth = squares->squareRect(15);
    const QRect second = squares->squareRect(16);
    QCOMPARE(sixteenth.top(), first.top());
    QVERIFY(sixteenth.left() > first.left());
    QCOMPARE(second.left(), first.left());
    QVERIFY(second.top() >= first.bottom());
    QCOMPARE(squares->indexAt(second.center()), 16);
    // A point 3 pixels past the right edge lies between two squares and must hit neither, or a
    // click in the gap would open a bundle.
    QCOMPARE(squares->indexAt(QPoint(first.right() + 3, first.center().y())), -1); // the gap between two
    // Both counts are 10, yet the last line says that more was registered than cut: the tooltip
    // follows the code sent by the service and does not work out a state of its own.
    QCOMPARE(squares->toolTipAt(16),
        QStringLiteral("<b>第 0017 扎</b><br/>工序：车缝<br/>裁床数：10<br/>已登记：10<br/>登记大于裁床数"));
    QVERIFY(squares->height() >= second.bottom());

    // A click on the first square of the second row opens that bundle.
    QString title, bundleField;
    // What is needed later is copied out while the dialog is open, because its widgets cannot be
    // relied on once withModal() has returned. A check that fails inside the lambda leaves just
    // the lambda, so the ones after the call still run.
    const QString opened = withModal(
        [&] { QTest::mouseClick(squares, Qt::LeftButton, Qt::NoModifier, second.center()); },
        [&](QWidget *w) {
            title = w->windowTitle();
            bundleField = w->findChild<QLineEdit *>(QStringLiteral("lineEdit_bundle"))->text();
            QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("lineEdit_style"))->text(), QStringLiteral("衬衫<b>"));
            QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("lineEdit_orderid"))->text(), QStringLiteral("NO-1"));
        });
    QCOMPARE(opened, QStringLiteral("BundleProgressDialog"));
    QCOMPARE(title, QStringLiteral("第 0017 扎 - 工序进度"));
    QCOMPARE(bundleField, QStringLiteral("0017"));
    // Closed: it is gone, nothing of it is left over the dashboard.
    QTRY_VERIFY(!d->findChild<BundleProgressDialog *>());
}

void TestBundleProgress::squaresFitTheirNumbers()
{
    // One width for all squares of a card, wide enough for the longest
    // number, in plain ASCII or not.
    QWidget list;
    // The three sets cover numbers that fit the minimum width, one long ASCII number among short
    // ones, and one with wide characters.
    const QList<QStringList> cases { { "1", "22", "333" }, { "7", "B-2024-000123", "8" },
        { "1", "第一百二十三扎", "2" } };
    for (const QStringList &numbers : cases) {
        QJsonArray states;
        for (const QString &n : numbers)
            states.append(QJsonObject { { "bundle", n }, { "color", 1 } });
        // The card is declared after its parent list, so it is destroyed first. The other way
        // round the parent would try to delete an object that lives on the stack.
        BundleProcessCard view(1, BundleProcessEntry::fromJson(card(QStringLiteral("车缝"), 1, 1, states)), &list);
        QFont bold = view.font();
        // The width is measured in bold, which usually runs wider than the normal weight, so
        // measuring the plain font could ask for too little.
        bold.setBold(true);
        int widest = 0;
        for (const QString &n : numbers)
            widest = qMax(widest, QFontMetrics(bold).horizontalAdvance(n));
        const int width = view.squareRect(0).width();
        // At least 44 pixels, or the widest number plus 12. Text up to 32 pixels wide stays within
        // the minimum, while a number of 80 pixels needs a square of 92.
        QVERIFY2(width >= qMax(44, widest + 12), qPrintable(numbers.join(',')));
        for (int i = 1; i < numbers.size(); ++i)
            QCOMPARE(view.squareRect(i).width(), width);
        QVERIFY(view.sizeHint().width() >= view.squareRect(numbers.size() - 1).right());
    }
}

void TestBundleProgress::wholeOrderAndEmptyCards()
{
    auto d = openOnBundles(page({ card(QStringLiteral("整烫"), 30, 45, bundleStates(4), QStringLiteral("整单登记")),
                                    card(QStringLiteral("包装"), 0, 0) },
        false, 0, 4));
    // The first card has four bundles in its reply but counts for the order as a whole, so it
    // draws no squares and explains why. The second is registered by bundle but has none, and
    // carries its own note. That note belongs to the card and is separate from the tab's status
    // line.
    const QList<BundleProcessCard *> shown = cards(d.get());
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.at(0)->isWholeOrder());
    QCOMPARE(shown.at(0)->noteText(), QStringLiteral("注：此工序为「整单登记」，按订单整体计完成数量，无需逐扎查看。"));
    QCOMPARE(shown.at(0)->count(), 0); // its four bundles get no squares
    QVERIFY(!shown.at(1)->isWholeOrder());
    QCOMPARE(shown.at(1)->noteText(), QStringLiteral("当前筛选条件下没有匹配的扎"));
    QCOMPARE(shown.at(1)->count(), 0);
    // No filter set: nothing matched says nothing more.
    QVERIFY(d->page(Dashboard::BundleProgressTab)->findChild<QLabel *>(QStringLiteral("Tab5Status"))->isHidden());
}

// "hasMore" reads yes by the common rule, whatever shape it comes in.
void TestBundleProgress::moreFollowsHasMore()
{
    for (const Fixtures::YesNoCase &c : Fixtures::yesNoCases()) {
        // value() returns a copy, so "data" is taken out, changed and put back into the reply.
        // Everything except "hasMore" stays the same from one shape to the next.
        QJsonObject reply = page(numberedCards(1, 10));
        reply.insert("data", Fixtures::withYesNo(reply.value("data").toObject(), "hasMore", c));
        auto d = openOnBundles(reply);
        auto *more = d->page(Dashboard::BundleProgressTab)->findChild<QPushButton *>(QStringLiteral("Tab5LoadMore"));
        // The name of the shape is joined to both sides only so that a failure says which shape
        // was misread.
        QCOMPARE(c.name + (more->isHidden() ? QStringLiteral(" hidden") : QStringLiteral(" shown")),
            c.name + (c.yes ? QStringLiteral(" shown") : QStringLiteral(" hidden")));
    }
}

void TestBundleProgress::pagesNumberCardsAcross()
{
    auto d = openOnBundles(page(numberedCards(1, 10), true));
    QWidget *tab = d->page(Dashboard::BundleProgressTab);
    auto *more = tab->findChild<QPushButton *>(QStringLiteral("Tab5LoadMore"));
    QVERIFY(!more->isHidden());
    QCOMPARE(more->text(), QStringLiteral("加载更多工序"));

    // The next page leaves the dashboard usable; only its button waits
    // (the page is held until these checks are done).
    server.script(QStringLiteral("POST"), kBundles,
        { TestServer::Reply::held(page(numberedCards(11, 10), false, 3, 3, { "蓝" }, { "XL" })) });
    // The page now held also brings other choices, 蓝 and XL. They must not reach the filters,
    // which is checked at the end of this case.
    QTest::mouseClick(more, Qt::LeftButton);
    QTRY_COMPARE(server.count(kBundles), 2);
    QVERIFY(d->isEnabled());
    QVERIFY(!more->isEnabled());
    QCOMPARE(more->text(), QStringLiteral("加载中..."));
    QTest::mouseClick(more, Qt::LeftButton); // one request at a time
    // The second click fell on a disabled button, so the one request in flight is still the first
    // click's.
    QCOMPARE(TestHelpers::requestsInFlight(), 1);
    server.releaseDelayedReplies();
    QTRY_VERIFY(server.idle() && cards(d.get()).size() == 20);
    QCOMPARE(server.count(kBundles), 2);
    QCOMPARE(server.requests(kBundles).at(1).json().value("page").toInt(), 1);
    QStringList expected;
    // arg() replaces every %1 in the pattern, so the same i is both the card's position and the
    // number in the process name, as in "11. 工序11".
    for (int i = 1; i <= 20; ++i)
        expected << QStringLiteral("%1. 工序%1").arg(i);
    QCOMPARE(cardTitles(d.get()), expected);
    // The appended page is laid out with the first: in order, each card as
    // tall as it asks, none over another.
    const QList<BundleProcessCard *> shown = cards(d.get());
    // The layout runs after the cards have been added, so the last card is waited for; once it has
    // its height, the others are checked without waiting.
    QTRY_COMPARE(shown.last()->height(), shown.last()->sizeHint().height());
    for (int i = 1; i < shown.size(); ++i) {
        QCOMPARE(shown.at(i)->height(), shown.at(i)->sizeHint().height());
        // bottom() of a QRect is its top plus its height minus 1, so cards that touch without a
        // gap pass and a real overlap does not.
        QVERIFY(shown.at(i)->y() >= shown.at(i - 1)->geometry().bottom());
    }
    QVERIFY(more->isHidden());
    // A next page does not change the choices the first one gave.
    QStringList offered;
    withModal(
        [&] { QTest::mouseClick(tab->findChild<QPushButton *>(QStringLiteral("Tab5ColourFilter")), Qt::LeftButton); },
        [&](QWidget *w) {
            auto *list = w->findChild<QListWidget *>(QStringLiteral("filterList"));
            for (int i = 0; i < list->count(); ++i)
                offered << list->item(i)->text();
        });
    // Still the first page's choices: the blank entry is not offered, and 蓝 from the second page
    // has not been added.
    QCOMPARE(offered, QStringList({ "红", "白", "黑" }));
    QCOMPARE(server.count(kBundles), 2); // cancelled: nothing asked
}

void TestBundleProgress::filterDialogAndReload()
{
    auto d = openOnBundles(page({ card(QStringLiteral("车缝"), 5, 10, bundleStates(3)) }, false, 3, 9));
    QWidget *tab = d->page(Dashboard::BundleProgressTab);
    auto *colours = tab->findChild<QPushButton *>(QStringLiteral("Tab5ColourFilter"));
    auto *sizes = tab->findChild<QPushButton *>(QStringLiteral("Tab5SizeFilter"));
    auto *clear = tab->findChild<QPushButton *>(QStringLiteral("FilterClear"));

    // The dialog's buttons and count.
    QString countText;
    withModal([&] { QTest::mouseClick(colours, Qt::LeftButton); },
        [&](QWidget *w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("选择颜色（可多选）"));
            auto *count = w->findChild<QLabel *>(QStringLiteral("filterCount"));
            QCOMPARE(count->text(), QStringLiteral("已选 0/3"));
            QTest::mouseClick(buttonWithText(w, QStringLiteral("全选")), Qt::LeftButton);
            QCOMPARE(count->text(), QStringLiteral("已选 3/3"));
            // With all 3 ticked, unticking one leaves 2, and inverting leaves just that one: 1 of
            // 3. Starting from an uneven state tells inverting apart from ticking or clearing
            // everything.
            w->findChild<QListWidget *>()->item(1)->setCheckState(Qt::Unchecked);
            QTest::mouseClick(buttonWithText(w, QStringLiteral("反选")), Qt::LeftButton);
            QCOMPARE(count->text(), QStringLiteral("已选 1/3"));
            QTest::mouseClick(buttonWithText(w, QStringLiteral("清空")), Qt::LeftButton);
            countText = count->text();
        });
    QCOMPARE(countText, QStringLiteral("已选 0/3"));
    // withModal() rejected the dialog, so the changes made in it are dropped and no request goes
    // out.
    QCOMPARE(server.count(kBundles), 1);

    // Three colours, 红 first; nothing matches.
    server.scriptJson(QStringLiteral("POST"), kBundles, page({ card(QStringLiteral("车缝"), 0, 0) }, false, 0, 9));
    withModal([&] { QTest::mouseClick(colours, Qt::LeftButton); }, tick({ "红", "白", "黑" }));
    // The counts in this case are running totals: 1 is the opening load, 2 the three colours, 3
    // the same colours again, 4 the size and 5 the clearing. In requests() each sits one index
    // lower.
    QTRY_VERIFY(server.count(kBundles) == 2 && server.idle() && d->isEnabled());
    QCOMPARE(server.requests(kBundles).at(1).json().value("filterColours").toArray(), QJsonArray({ "红", "白", "黑" }));
    // A new filter starts again from the first page, since page numbers taken under another filter
    // mean nothing for the new result.
    QCOMPARE(server.requests(kBundles).at(1).json().value("page").toInt(), 0);
    QCOMPARE(colours->text(), QStringLiteral("颜色筛选：红 等 3 项 ▼"));
    QVERIFY(!clear->isHidden());
    // With a filter set, the label gives the matches out of the whole order: 0 from the cutting
    // list and 9 from "totalBundles". Without one it gives a single total.
    QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("Tab5Count"))->text(), QStringLiteral("筛选 <b>0</b> / 9 扎"));
    QLabel *status = tab->findChild<QLabel *>(QStringLiteral("Tab5Status"));
    QTRY_VERIFY(!status->isHidden());
    QCOMPARE(status->text(), QStringLiteral("当前筛选条件下没有匹配的扎，请尝试调整筛选条件"));
    // The card stays although none of its bundles match, so the status line appears beside the
    // processes and does not replace them.
    QCOMPARE(cards(d.get()).size(), 1);

    // Confirmed unchanged: asked again all the same. Sizes join.
    server.scriptJson(
        QStringLiteral("POST"), kBundles, page({ card(QStringLiteral("车缝"), 5, 10, bundleStates(2)) }, false, 2, 9));
    withModal([&] { QTest::mouseClick(colours, Qt::LeftButton); }, tick({ "红", "白", "黑" }));
    QTRY_VERIFY(server.count(kBundles) == 3 && server.idle() && d->isEnabled());
    withModal([&] { QTest::mouseClick(sizes, Qt::LeftButton); }, tick({ "M" }));
    QTRY_VERIFY(server.count(kBundles) == 4 && server.idle() && d->isEnabled());
    QCOMPARE(server.requests(kBundles).at(3).json().value("filterSizes").toArray(), QJsonArray({ "M" }));
    QCOMPARE(sizes->text(), QStringLiteral("尺码筛选：M ▼"));
    QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("Tab5Count"))->text(), QStringLiteral("筛选 <b>2</b> / 9 扎"));
    QVERIFY(status->isHidden());

    // Cleared: both lists go, the first page unfiltered.
    QTest::mouseClick(clear, Qt::LeftButton);
    // No new reply was scripted for this request; the one queued last is served again. What
    // matters here is the body that was sent.
    QTRY_VERIFY(server.count(kBundles) == 5 && server.idle() && d->isEnabled());
    QCOMPARE(server.requests(kBundles).at(4).json().value("filterColours").toArray(), QJsonArray());
    QCOMPARE(server.requests(kBundles).at(4).json().value("filterSizes").toArray(), QJsonArray());
    QVERIFY(clear->isHidden());
    QCOMPARE(colours->text(), QStringLiteral("颜色筛选：全部 ▼"));

    // Without any choice offered the filter says so and asks nothing.
    server.scriptJson(
        QStringLiteral("POST"), kBundles, page({ card(QStringLiteral("车缝"), 5, 10) }, false, 0, 0, {}, {}));
    QTest::mouseClick(clear, Qt::LeftButton); // no filter set: nothing
    QCOMPARE(server.count(kBundles), 5);
    auto empty = openOnBundles(page({ card(QStringLiteral("车缝"), 5, 10) }, false, 0, 0, {}, { "" }));
    // Cleared so that the toast counted below can only come from this click.
    UiSeam::clearRecords();
    QTest::mouseClick(
        empty->page(Dashboard::BundleProgressTab)->findChild<QPushButton *>(QStringLiteral("Tab5SizeFilter")),
        Qt::LeftButton);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("toast")).size(), 1);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("toast")).first().text, QStringLiteral("暂无可筛选的尺码"));
}

void TestBundleProgress::filterDuringNextPageSupersedesIt()
{
    // The next page is held until the filter's page, which comes at once,
    // is shown.
    auto d = openOnBundles(page(numberedCards(1, 10), true));
    QWidget *tab = d->page(Dashboard::BundleProgressTab);
    server.script(QStringLiteral("POST"), kBundles,
        { TestServer::Reply::held(page(numberedCards(11, 10), true)),
            TestServer::Reply::json(page({ card(QStringLiteral("红色工序"), 1, 2, bundleStates(2)) }, false, 2)) });
    QTest::mouseClick(tab->findChild<QPushButton *>(QStringLiteral("Tab5LoadMore")), Qt::LeftButton);
    // The next page must have reached the server before the filter asks. Replies are handed out in
    // the order scripted, so otherwise the filter would get the held one.
    QTRY_COMPARE(server.count(kBundles), 2);
    withModal(
        [&] { QTest::mouseClick(tab->findChild<QPushButton *>(QStringLiteral("Tab5ColourFilter")), Qt::LeftButton); },
        tick({ "红" }));
    QTRY_COMPARE(server.count(kBundles), 3);
    QCOMPARE(server.requests(kBundles).at(2).json().value("page").toInt(), 0);
    QCOMPARE(server.requests(kBundles).at(2).json().value("filterColours").toArray(), QJsonArray({ "红" }));
    // The filtered card shows while the older request is still waiting, so the filter does not
    // queue behind it.
    QTRY_COMPARE(cardTitles(d.get()), QStringList { "1. 红色工序" });
    server.releaseDelayedReplies();
    // Both replies are in: only the filtered card shows.
    QTRY_VERIFY(server.idle());
    // An idle server has only sent its replies; the client must have dealt with the late one too
    // before the cards are checked again.
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(cardTitles(d.get()), QStringList { "1. 红色工序" });
    auto *more = tab->findChild<QPushButton *>(QStringLiteral("Tab5LoadMore"));
    // The late page said there was more and the filtered one said there was not, so a hidden
    // button means the late reply changed nothing.
    QVERIFY(more->isHidden());
    // The superseded load had disabled the button. It must be usable again even though that load's
    // reply was dropped, or it would come back dead under a later filter.
    QVERIFY(more->isEnabled());
    QVERIFY(d->isEnabled());
}

void TestBundleProgress::failedLoads()
{
    auto d = openOnBundles(page(numberedCards(1, 10), true));
    QWidget *tab = d->page(Dashboard::BundleProgressTab);
    auto *more = tab->findChild<QPushButton *>(QStringLiteral("Tab5LoadMore"));
    QLabel *status = tab->findChild<QLabel *>(QStringLiteral("Tab5Status"));

    // A refused next page: said, cards kept, the same page asked again.
    server.scriptJson(QStringLiteral("POST"), kBundles, TestServer::refused(QStringLiteral("订单已删除")));
    QTest::mouseClick(more, Qt::LeftButton);
    // more becomes enabled again once the failure has been dealt with, so this also waits for the
    // message and not only for the server.
    QTRY_VERIFY(server.count(kBundles) == 2 && more->isEnabled());
    QCOMPARE(UiSeam::boxes().last().text, QStringLiteral("订单已删除"));
    QCOMPARE(more->text(), QStringLiteral("重试加载更多"));
    QCOMPARE(status->text(), QStringLiteral("加载失败"));
    QCOMPARE(cards(d.get()).size(), 10);
    server.script(QStringLiteral("POST"), kBundles, { TestServer::Reply::error(500) });
    QTest::mouseClick(more, Qt::LeftButton);
    QTRY_VERIFY(server.count(kBundles) == 3 && server.idle() && more->isEnabled());
    // Page 1 again: a page that failed does not move the counter, so a retry neither skips nor
    // repeats processes.
    QCOMPARE(server.requests(kBundles).at(2).json().value("page").toInt(), 1);
    QCOMPARE(more->text(), QStringLiteral("重试加载更多"));
    QCOMPARE(cards(d.get()).size(), 10);

    // A first load that fails: said, and showing the tab again asks again.
    server.script(QStringLiteral("POST"), kBundles, { TestServer::Reply::raw("<html>") });
    // Built by hand and not by openOnBundles(), which would queue a good first page and wait on
    // its own terms.
    auto failed = std::make_unique<Dashboard>(
        QStringLiteral("oid-2"), QStringLiteral("款"), QStringLiteral("NO-2"), QString(), QString(), nullptr);
    failed->show();
    QTRY_VERIFY(failed->isEnabled() && server.count(kSummary) == 2);
    auto *tabs = failed->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    // The refused pages above left their messages behind; they are cleared so that exactly one box
    // can be expected for this failure.
    UiSeam::clearRecords();
    tabs->setCurrentIndex(Dashboard::BundleProgressTab);
    QTRY_VERIFY(server.count(kBundles) == 4 && server.idle() && failed->isEnabled());
    QCOMPARE(UiSeam::boxes().size(), 1);
    QCOMPARE(UiSeam::boxes().first().text, Service::badReplyText());
    server.scriptJson(QStringLiteral("POST"), kBundles, page(numberedCards(1, 2)));
    // Leaving the tab and coming back is the retry. A first load that failed does not count as
    // loaded, so the page is asked for again, unlike after a good one.
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(Dashboard::BundleProgressTab);
    QTRY_VERIFY(server.count(kBundles) == 5 && server.idle() && failed->isEnabled());
    QTRY_COMPARE(cards(failed.get()).size(), 2);
}

void TestBundleProgress::dialogSendsAndFills()
{
    // Each row tries other shapes: a complete one, numbers in the wrong form, a missing total with
    // a textual "completed", and a numeric one without a type. Counts are read more strictly here
    // than on a card: 12.5 and the text "12" both show 0, while bundleValuesByTheReplyRules()
    // reads "12" as 12 and rounds fractions.
    const QJsonArray rows {
        QJsonObject { { "zgyname", "车缝" }, { "totalNum", 12 }, { "cutnum", 12 }, { "completed", true },
            { "work", "张三" }, { "bundletype", "分扎登记" } },
        QJsonObject { { "zgyname", "锁边" }, { "totalNum", 12.5 }, { "cutnum", "12" }, { "work", "" },
            { "bundletype", "分扎登记" } },
        QJsonObject {
            { "zgyname", "整烫" }, { "cutnum", 1234567 }, { "completed", "true" }, { "bundletype", "整单登记" } },
        QJsonObject { { "zgyname", "包装" }, { "totalNum", 3 }, { "cutnum", 12 }, { "completed", 1 } },
    };
    server.scriptJson(QStringLiteral("POST"), kOneBundle, TestServer::ok(rows));
    BundleProgressDialog dialog(
        QStringLiteral("oid-1"), QStringLiteral("7"), QStringLiteral("衬衫"), QStringLiteral("NO-1"), nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("第 7 扎 - 工序进度"));
    dialog.show();
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QTRY_VERIFY(server.count(kOneBundle) == 1 && dialog.isEnabled() && table->rowCount() == 4);
    // Only the order and the bundle are sent.
    QCOMPARE(server.requests(kOneBundle).first().json(), QJsonObject({ { "mainid", "oid-1" }, { "bundle", "7" } }));

    const QStringList expected[] = {
        { "车缝", "12", "12", "已完成", "张三", "分扎登记" },
        { "锁边", "0", "0", "进行中", "--", "分扎登记" },
        { "整烫", "0", "1234567", "进行中", "--", "整单登记" },
        { "包装", "3", "12", "进行中", "--", "" },
    };
    for (int r = 0; r < 4; ++r) {
        QStringList shown;
        for (int c = 0; c < 6; ++c)
            shown << table->item(r, c)->text();
        QCOMPARE(shown, expected[r]);
        // Only the first row carries a JSON true, so it alone gets the finished colour and bold
        // type; the text "true" and the number 1 do not count.
        const bool done = r == 0;
        QCOMPARE(table->item(r, 3)->foreground().color().name(),
            done ? QStringLiteral("#28b8a1") : QStringLiteral("#ed7b2f"));
        QCOMPARE(table->item(r, 3)->font().bold(), done);
    }
    // The type is also kept as data on the row's first cell, apart from the text shown in the last
    // column.
    QCOMPARE(table->item(2, 0)->data(BundleProgressDialog::kBundleTypeRole).toString(), QStringLiteral("整单登记"));
    QVERIFY(UiSeam::boxes().isEmpty());

    // An empty list empties the table, without a word.
    server.scriptJson(QStringLiteral("POST"), kOneBundle, TestServer::ok(QJsonArray()));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("SmallBlackButton")), Qt::LeftButton);
    QTRY_VERIFY(server.count(kOneBundle) == 2 && dialog.isEnabled() && table->rowCount() == 0);
    QVERIFY(UiSeam::boxes().isEmpty());
}

// A process is complete only when "completed" is a JSON true: the service
// decides, and no other shape of the value says so.
void TestBundleProgress::dialogCompletedOnlyByTrue()
{
    // These are the shapes that moreFollowsHasMore() uses for "hasMore", where each case's own yes
    // decides. Here that yes is deliberately ignored: the comparison with QJsonValue(true) also
    // compares the type, so 1 or "true" does not match.
    const QList<Fixtures::YesNoCase> cases = Fixtures::yesNoCases();
    QJsonArray rows;
    QStringList expected;
    for (const Fixtures::YesNoCase &c : cases) {
        rows.append(Fixtures::withYesNo(
            QJsonObject { { "zgyname", c.name }, { "totalNum", 1 }, { "cutnum", 1 }, { "bundletype", "分扎登记" } },
            "completed", c));
        expected << c.name + (c.value == QJsonValue(true) ? QStringLiteral(" 已完成") : QStringLiteral(" 进行中"));
    }
    server.scriptJson(QStringLiteral("POST"), kOneBundle, TestServer::ok(rows));
    BundleProgressDialog dialog(
        QStringLiteral("oid-1"), QStringLiteral("7"), QStringLiteral("衬衫"), QStringLiteral("NO-1"), nullptr);
    dialog.show();
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QTRY_VERIFY(dialog.isEnabled() && table->rowCount() == cases.size());
    QStringList shown;
    for (int r = 0; r < table->rowCount(); ++r)
        shown << table->item(r, 0)->text() + QLatin1Char(' ') + table->item(r, 3)->text();
    QCOMPARE(shown, expected);
}

void TestBundleProgress::dialogOpensProcessListAndReloads()
{
    // This one reply serves the first load and the reload after each of the two lists.
    server.scriptJson(QStringLiteral("POST"), kOneBundle,
        TestServer::ok(QJsonArray { QJsonObject { { "zgyname", "车缝" }, { "bundletype", "分扎登记" } },
            QJsonObject { { "zgyname", "整烫" }, { "bundletype", "整单登记" } } }));
    server.scriptJson(QStringLiteral("POST"), kRegistrations, TestServer::ok(QJsonArray(), { { "allCount", 0 } }));
    BundleProgressDialog dialog(
        QStringLiteral("oid-1"), QStringLiteral("7"), QStringLiteral("衬衫"), QStringLiteral("NO-1"), nullptr);
    dialog.show();
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QTRY_VERIFY(dialog.isEnabled() && table->rowCount() == 2);

    // The first row is registered by bundle and the second for the whole order; they differ in
    // whether "bundle" is part of the request.
    for (int row : { 0, 1 }) {
        const int loads = server.count(kOneBundle);
        const int lists = server.count(kRegistrations);
        QString title;
        // visualRect() is in viewport coordinates, which is why the clicks go to viewport() and
        // not to the table. Column 2 shows that a double click works away from the name as well.
        const QRect cell = table->visualRect(table->model()->index(row, 2));
        const QString opened = withModal(
            [&] {
                // A real double click begins with a single one, so both are sent; the first alone
                // must not open anything.
                QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
                QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            },
            [&](QWidget *w) {
                (void)QTest::qWaitFor(
                    [&] { return server.count(kRegistrations) == lists + 1 && w->isEnabled(); }, 30000);
                title = w->windowTitle();
            });
        // By now the list has been closed again. Its request is read afterwards, and the wait
        // inside inspect made sure that it had arrived.
        QCOMPARE(opened, QStringLiteral("ZgyRecordListDialog"));
        const QJsonObject body = server.requests(kRegistrations).last().json();
        QCOMPARE(body.value("zgyname").toString(), row == 0 ? QStringLiteral("车缝") : QStringLiteral("整烫"));
        QCOMPARE(body.value("mainid").toString(), QStringLiteral("oid-1"));
        // A whole-order process lists every bundle: no "bundle" is sent.
        QCOMPARE(body.contains("bundle"), row == 0);
        if (row == 0)
            QCOMPARE(body.value("bundle").toString(), QStringLiteral("7"));
        // Closed, even unchanged: this dialog reads its figures again.
        QTRY_COMPARE(server.count(kOneBundle), loads + 1);
        QTRY_VERIFY(dialog.isEnabled());
    }
}

void TestBundleProgress::dialogOffersTheListByRole_data()
{
    // The two roles that may see the list stand against one that may not, and against a user with
    // no role at all.
    QTest::addColumn<QJsonArray>("roles");
    QTest::addColumn<bool>("offered");
    QTest::newRow("业务跟单") << QJsonArray { "业务跟单" } << true;
    QTest::newRow("超级管理员") << QJsonArray { "超级管理员" } << true;
    QTest::newRow("裁床") << QJsonArray { "裁床" } << false;
    QTest::newRow("no role") << QJsonArray() << false;
}

// A process's registrations are listed to "业务跟单" only ("/admin/getzgylist"
// is refused to everyone else): the others' dialog neither promises the
// list nor opens it.
void TestBundleProgress::dialogOffersTheListByRole()
{
    QFETCH(QJsonArray, roles);
    QFETCH(bool, offered);
    // The user store is shared by the run, so the roles are copied first and changed before the
    // dialog is built.
    UserStore &user = UserStore::current();
    const QJsonArray before = user.permissionTexts;
    user.permissionTexts = roles;
    RecordingOpener opener;
    // The recording opener takes the place of the real one, so the double click leaves an entry in
    // calls and no modal window has to be handled.
    WindowOpener::install(&opener);
    // Runs on every way out, including the return of a failed check. It is declared after opener
    // and so runs before opener is destroyed; the installed opener is replaced while the old one
    // still exists.
    const auto restore = qScopeGuard([&user, before] {
        user.permissionTexts = before;
        TestOpener::installApp();
    });
    server.scriptJson(QStringLiteral("POST"), kOneBundle,
        TestServer::ok(QJsonArray { QJsonObject { { "zgyname", "车缝" }, { "bundletype", "分扎登记" } } }));
    BundleProgressDialog dialog(
        QStringLiteral("oid-1"), QStringLiteral("7"), QStringLiteral("衬衫"), QStringLiteral("NO-1"), nullptr);
    dialog.show();
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QTRY_VERIFY(server.count(kOneBundle) == 1 && dialog.isEnabled() && table->rowCount() == 1);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_tip"))->isVisible(), offered);

    const QRect cell = table->visualRect(table->model()->index(0, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // The entry lists what the list is opened with: order id, process, bundle, style and order
    // number, then the class of the window that asked. Without the role nothing may be recorded.
    QCOMPARE(opener.calls,
        offered ? QStringList { "openProcessRegistrations: oid-1, 车缝, 7, 衬衫, NO-1, BundleProgressDialog" }
                : QStringList());
    // The list's return reads the figures again; no list, no reload.
    if (offered)
        QTRY_COMPARE(server.count(kOneBundle), 2);
    else
        QVERIFY(TestHelpers::nothingInFlight());
    QTRY_VERIFY(dialog.isEnabled());
    // One load for the opening, plus a second one only if the list was opened.
    QCOMPARE(server.count(kOneBundle), offered ? 2 : 1);
}

void TestBundleProgress::dialogBadReplies()
{
    // Served in this order: a good list, text that is not JSON, a refusal without a text, and a
    // reply that is accepted but holds an object where a list belongs. The good one comes first so
    // that there are figures to lose.
    server.script(QStringLiteral("POST"), kOneBundle,
        { TestServer::Reply::json(
              TestServer::ok(QJsonArray { QJsonObject { { "zgyname", "车缝" }, { "totalNum", 1 }, { "cutnum", 2 } } })),
            TestServer::Reply::raw("not json"), TestServer::Reply::json(TestServer::refused(QString())),
            TestServer::Reply::json(TestServer::ok(QJsonObject { { "zgyname", "x" } })) });
    BundleProgressDialog dialog(
        QStringLiteral("oid-1"), QStringLiteral("7"), QStringLiteral("衬衫"), QStringLiteral("NO-1"), nullptr);
    dialog.show();
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QTRY_VERIFY(dialog.isEnabled() && table->rowCount() == 1);
    for (int i = 0; i < 3; ++i) {
        UiSeam::clearRecords();
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("SmallBlackButton")), Qt::LeftButton);
        // The opening load was request 1, so pass i waits for request 2 + i. Waiting for a box as
        // well keeps the checks from running before the failure has been reported.
        QTRY_VERIFY(server.count(kOneBundle) == 2 + i && dialog.isEnabled() && !UiSeam::boxes().isEmpty());
        // "服务错误" with a text the user can read; the table as it was.
        QCOMPARE(UiSeam::boxes().first().title, QStringLiteral("服务错误"));
        // The three failures read the same to the user. A refusal that brings its own text shows
        // that text instead, as failedLoads() checks.
        QCOMPARE(UiSeam::boxes().first().text, Service::badReplyText());
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("1"));
    }
}

// The test class uses Q_OBJECT inside a .cpp file, so its moc output has to be included at the
// end; without it the class has no meta-object and the program does not link.
TESS_TEST_MAIN(TestBundleProgress)
#include "tst_bundleprogress.moc"
