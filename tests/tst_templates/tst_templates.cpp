// Process templates: the merge rules, the template list and editor against
// the loopback test server, and applying or saving templates from the
// process editor.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "heldtimeout.h"
#include "modalanswerer.h"
#include "net/service.h"
#include "processes/gydialog.h"
#include "processes/processtemplateeditdialog.h"
#include "processes/processtemplatelistdialog.h"
#include "processes/zgymanager.h"
#include "records/processentry.h"
#include "records/processmerge.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The path constants serve both sides of a case: a reply is scripted under one, and the requests
// are then counted or compared by the same string. Scripting a reply under a path that the dialog
// does not call would leave the real request without its answer.
const QString kList = QStringLiteral("/admin/getprocesstemplatelist");
const QString kDetail = QStringLiteral("/admin/getprocesstemplatedetail");
const QString kRemove = QStringLiteral("/admin/removeprocesstemplate");
const QString kAdd = QStringLiteral("/admin/addprocesstemplate");
const QString kUpdate = QStringLiteral("/admin/updateprocesstemplate");
const QString kLoad = QStringLiteral("/admin/getorderinfo");
const QString kSave = QStringLiteral("/admin/updateorder");
const QString kPiece = QStringLiteral("计件方式");

// Starts from the editor's own default process, so the result carries its full set of keys and can
// be compared with what the editor sends. An empty category or price is stored as an empty text,
// not left out; saveBody relies on that to see the category filled in.
QJsonObject tp(const QString &name, const QString &category = QStringLiteral("车缝工坊"),
    const QString &price = QStringLiteral("1"))
{
    QJsonObject p = ProcessTemplateEditDialog::defaultProcess();
    p.insert("zgyname", name);
    p.insert("gyname", category);
    p.insert("price", price);
    return p;
}

// Gives a process as an order stores it. No category is set here: the caller decides it by putting
// the object under "bcpgy", "cpgf" or "cpgy". editKeepsStoredGroups adds "gyname" itself where it
// needs the same process for a template.
QJsonObject orderProc(const QString &name)
{
    ProcessEntry e;
    e.zgyname = name;
    e.measure = kPiece;
    e.price = QStringLiteral("1");
    e.bundletype = QStringLiteral("分扎登记");
    e.limit = QStringLiteral("多次登记但不超总数");
    e.autonum = QStringLiteral("自动填入裁床数量");
    e.showallbundle = QStringLiteral("只显示扫码扎");
    e.hideprice = QStringLiteral("不隐藏工价");
    return e.toJson();
}

// Matches the whole label, so a caller must pass the exact visible text. The callers use the
// result without a null check, which means a renamed button ends the case at the click rather than
// at a comparison.
QPushButton *button(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// A record with a title comes out as "title/text", one without as the bare text, which is why
// expected boxes read "温馨提示/..." and expected toasts do not. Records add up over a case until
// UiSeam::clearRecords, so several cases compare the full list to prove that nothing else was
// said.
QStringList texts(const QString &kind)
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(kind))
        out << (b.title.isEmpty() ? b.text : b.title + QLatin1Char('/') + b.text);
    return out;
}

// The cells of the column must hold items, since their text is read without a null check. Rows
// come in table order, so a comparison checks the sorting and the number of rows as well as the
// names.
QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << t->item(r, c)->text();
    return out;
}

// An entry that is not an object, or has no name, gives an empty text instead of being skipped.
// The result therefore has as many entries as the array.
QStringList names(const QJsonArray &processes)
{
    QStringList out;
    for (const QJsonValue &v : processes)
        out << v.toObject().value("zgyname").toString();
    return out;
}

// Runs `act` on the next modal widget that `match` accepts, once shown.
void onNextModal(std::function<bool(QWidget *)> match, std::function<void(QWidget *)> act)
{
    ModalAnswerer::onNext(match, act);
}

// Must be called before the click that opens the dialog: the dialog runs its own event loop, and
// the click does not return until the dialog is closed. `act` has to close it, or leave it in a
// state that closes by itself, and may capture locals of the case by reference because it runs
// during that click.
template <typename T> void onNext(std::function<void(T *)> act)
{
    onNextModal(
        [](QWidget *w) { return qobject_cast<T *>(w) != nullptr; }, [act](QWidget *w) { act(qobject_cast<T *>(w)); });
}

// The picker is recognised by its object name, so this can wait side by side with an onNext for
// the dialog that follows it. Passing "取消" instead of a category presses the picker's cancel
// button.
void onPicker(const QString &category)
{
    onNextModal([](QWidget *w) { return w->objectName() == QLatin1String("categoryPicker"); },
        [category](QWidget *w) { button(w, category)->click(); });
}

// By default the "processes" key is absent, as in a listing that leaves the processes to the
// detail request; passing an empty array gives the key with nothing in it, which is a different
// case. "count" stays 2 whatever is passed. "createdAt" is a text, so its displayed minute does
// not depend on the machine's time zone, unlike the number in "updatedAt".
QJsonObject listed(const QString &id, const QString &name, const QJsonValue &processes = QJsonValue::Undefined)
{
    QJsonObject t { { "_id", id }, { "name", name }, { "count", 2 }, { "updatedAt", 1709625600 },
        { "createdAt", "2024-03-05 08:07:09" } };
    if (!processes.isUndefined())
        t.insert("processes", processes);
    return t;
}

} // namespace

// Qt Test runs the private slots in the order declared, and repeats init and cleanup around each
// data row. The loopback server and the main window are shared by all of them, so a case may rely
// only on what init sets up and must script its replies before the action that asks for them.
class TestTemplates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // the merge rules
    void categories_data();
    void categories();
    void uniqueNames();
    void appendedTemplateNames();
    void pastedProcess();
    void templateDefaultsKeepPresentValues();

    // the list
    void timeTexts();
    void filterSurvivesReload();
    void failedReloadKeepsList();
    void applyFetchesDetailFirst();
    void applyAsksOnlyWithProcesses();
    void contextMenuBelowRows();
    void deleteConfirmsByName();
    void addPassesCurrentProcesses();
    void editFetchesDetailFirst();

    // the editor
    void saveChecksInOrder();
    void addThroughDialog();
    void namelessRowMustBeNamed();
    void saveBody();
    void saveOutcomes();
    void readBeforeSaveFails_data();
    void readBeforeSaveFails();
    void unsureSaveIsChecked_data();
    void unsureSaveIsChecked();
    void lostSaveSaysNothingUntilChecked();
    void uncheckedSaveAsksFirst_data();
    void uncheckedSaveAsksFirst();
    void undecidableSaveGoesAsANewTemplate_data();
    void undecidableSaveGoesAsANewTemplate();
    void listReadsAgainAfterUnsureSave_data();
    void listReadsAgainAfterUnsureSave();
    void templateHolds_data();
    void templateHolds();
    void saveStaysBusyUntilAnswered();
    void editKeepsStoredGroups_data();
    void editKeepsStoredGroups();

    // the process editor
    void applyReplaceAndAppend();
    void applyInOneCategoryView();
    void openListAndAppend();
    void oneCategoryTemplatesTakeShownRows();
    void saveAsTemplate();

private:
    // Opens the process editor on order "o-1" with `data` as the answer to its load, and returns
    // it once loaded and enabled. The order's name is fixed to "卫衣", which saveAsTemplate later
    // expects as the name of the new template.
    std::unique_ptr<ZgyManager> openEditor(const QJsonObject &data);
    // Opens the list with `templates` as the server's answer and `current` as the processes of the
    // order behind it. `current` decides whether applying asks first and what a new template
    // starts with. The dialog comes back loaded and enabled, so a case can click at once.
    std::unique_ptr<ProcessTemplateListDialog> openList(const QJsonArray &current, const QJsonArray &templates);
    // Takes any widget, because the callbacks pass the dialog they were handed while other cases
    // pass one on the stack. The columns the cases use are 0 name, 1 category, 2 price, 4 wage, 5
    // content and 12 per-size groups.
    QTableWidget *editorTable(QWidget *w) { return w->findChild<QTableWidget *>("templateTable"); }

    // Declared before the main window and so destroyed after it. The cases share one server; init
    // clears it, which lets the request counts below be written as totals of a single case.
    TestServer server;
    std::unique_ptr<QWidget> mainWindow;
};

// The service address has to point at the loopback server before any dialog is made, since the
// dialogs send their first request as they open. The login and the main window are set once here
// and stay for the whole run.
void TestTemplates::initTestCase()
{
    serviceBaseUrl = server.baseUrl();
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" } });
    mainWindow = std::make_unique<QWidget>();
    UserStore::setMainWindow(mainWindow.get());
}

// Runs before each case and each data row. Whatever an earlier case scripted, recorded or left
// disabled is put back, so an expected count such as "one list request" starts from zero.
void TestTemplates::init()
{
    server.clear();
    // What a new template's save reads before it goes out, unless a case
    // says otherwise.
    server.scriptJson("POST", kList, TestServer::ok(QJsonArray()));
    UiSeam::clearRecords();
    // A case that failed half-way may have left the window disabled, and cleanup waits for it to
    // be enabled.
    mainWindow->setEnabled(true);
    // Both settings are written as the text "false", the form the ini file holds, and turn off the
    // step guide and the edit tip for the process editor cases.
    SetInidate("zgyManager/stepGuide", "false");
    SetInidate("CONFIG/SHOW_EDIT_TIP", "false");
    // As long as a hold: an immediate reply may take seconds on a busy
    // machine, and a time-out comes only where a case asks for one.
    Service::setTestLimits(120000, 0);
}

// A case is over once the main window is enabled again. Waiting here keeps work that is still
// disabling it from running into the next case, whose init clears the server.
void TestTemplates::cleanup()
{
    QTRY_VERIFY(mainWindow->isEnabled());
}

// --- the merge rules --------------------------------------------------------

void TestTemplates::categories_data()
{
    // The input is raw JSON so that a row can leave a key out, which is not the same as giving it
    // an empty value. The expected results are the three keys under which an order stores its
    // processes.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    QTest::newRow("key") << QByteArray(R"({"category":"cpgy"})") << "cpgy";
    // "CPGY" matches none of the keys and the object has no display name to fall back on, so the
    // result is "cpgf", the default.
    QTest::newRow("keys are case-sensitive") << QByteArray(R"({"category":"CPGY"})") << "cpgf";
    // A "category" that is not a known key does not end the search: the display name is looked at
    // next, and "成品工艺" gives "cpgy".
    QTest::newRow("unknown key, display name") << QByteArray(R"({"category":"x","gyname":"成品工艺"})") << "cpgy";
    // An empty "gyname" is passed over rather than taken as an unknown name. Were it taken, the
    // result here would be "cpgf" and not "bcpgy".
    QTest::newRow("empty gyname, categoryname")
        << QByteArray(R"({"gyname":"","categoryname":"半成品工艺"})") << "bcpgy";
    QTest::newRow("categoryName last") << QByteArray(R"({"categoryName":"成品工艺"})") << "cpgy";
    // A display name outside the known ones falls to the default too. The template editor treats
    // the same text differently: saveBody shows "后道" being sent on as it is.
    QTest::newRow("unknown name") << QByteArray(R"({"gyname":"后道"})") << "cpgf";
    QTest::newRow("nothing") << QByteArray("{}") << "cpgf";
}

void TestTemplates::categories()
{
    QFETCH(QByteArray, json);
    QTEST(resolveCategory(QJsonDocument::fromJson(json).object()), "key");
}

// A name that makeUniqueName hands out is itself marked as used, so the same MergeNames must be
// passed on for a whole batch. That is what the two calls with "锁边" show: the first returns it
// unchanged, the second returns "锁边(2)".
void TestTemplates::uniqueNames()
{
    MergeNames n;
    n.inUse = { QStringLiteral("裁片"), QStringLiteral("裁片(2)") };
    QCOMPARE(makeUniqueName(QStringLiteral("裁片"), n), QStringLiteral("裁片(3)"));
    // The suffix goes behind the full name, even when that already ends in a number: "裁片(2)"
    // becomes "裁片(2)(2)" and is not counted on to "裁片(4)".
    QCOMPARE(makeUniqueName(QStringLiteral("裁片(2)"), n), QStringLiteral("裁片(2)(2)"));
    QCOMPARE(makeUniqueName(QStringLiteral("锁边"), n), QStringLiteral("锁边"));
    QCOMPARE(makeUniqueName(QStringLiteral("锁边"), n), QStringLiteral("锁边(2)"));
    // Of the four names, three came back changed. The unchanged "锁边" does not count, so `adjusted`
    // can be shown to the user as the number of renamed processes.
    QCOMPARE(n.adjusted, 3);
}

void TestTemplates::appendedTemplateNames()
{
    // Three ways to have no name: the key is missing, the name is blank, or the entry is not an
    // object at all. Each still takes a place in the result and gets a generated name.
    const QJsonArray nameless { QJsonObject(), QJsonObject { { "zgyname", "  " } }, QJsonValue(3) };
    // Appended to five rows: the counter starts at 6.
    MergeNames fresh;
    // A counter of 6 gives "生产工序6" to "生产工序8" for the three entries. Making up a name for a
    // nameless process is not an adjustment, so `adjusted` stays 0.
    fresh.counter = 6;
    QCOMPARE(names(uniqueProcessName(nameless, fresh)), QStringList({ "生产工序6", "生产工序7", "生产工序8" }));
    QCOMPARE(fresh.adjusted, 0);

    MergeNames taken;
    taken.counter = 6;
    // With "生产工序7" taken, the second entry gets the number 7 all the same and then a suffix:
    // "生产工序7(2)". The counter still moves on by one per nameless entry, so the third is "生产工序8",
    // and the suffix counts as one adjustment.
    taken.inUse = { QStringLiteral("生产工序7") };
    QCOMPARE(names(uniqueProcessName(nameless, taken)), QStringList({ "生产工序6", "生产工序7(2)", "生产工序8" }));
    QCOMPARE(taken.adjusted, 1);

    // Replacing: from 1, compared only with each other.
    MergeNames replacing;
    // " A " is trimmed before it is compared, so it collides with "A" and becomes "A(2)". The
    // counter of a fresh MergeNames begins at 1.
    QCOMPARE(names(uniqueProcessName({ QJsonObject(), tp("A"), tp(" A ") }, replacing)),
        QStringList({ "生产工序1", "A", "A(2)" }));
}

// normalizeProcess rebuilds a process from outside into the fixed set of keys, taking nothing it
// does not know. This is stricter than withTemplateDefaults, checked in the next case, which adds
// what is missing and leaves the rest alone.
void TestTemplates::pastedProcess()
{
    MergeNames n;
    // Each key tests one rule: a blank "zgyname" falls back to "name", which is trimmed; a "price"
    // that is a number and not a text becomes empty; an empty "measure" gets the default;
    // "multiprices" given as JSON text is parsed into an array; "extra" is dropped.
    const QJsonObject source { { "zgyname", "   " }, { "name", " 锁边 " }, { "price", 1.5 }, { "measure", "" },
        { "multiprices", R"([{"sizes":["S"],"price":"2"}])" }, { "gyname", "成品工艺" }, { "extra", "x" } };
    const QJsonObject all = normalizeProcess(source, n, true, QString());
    QCOMPARE(all.value("zgyname"), QJsonValue("锁边"));
    QCOMPARE(all.value("price"), QJsonValue(""));
    QCOMPARE(all.value("measure"), QJsonValue(kPiece));
    QCOMPARE(all.value("limit"), QJsonValue("多次登记但不超总数"));
    QCOMPARE(all.value("multiprices").toArray().size(), 1);
    // With an empty category argument the source's own "gyname" decides, here "成品工艺" and so
    // "cpgy".
    QCOMPARE(all.value("category"), QJsonValue("cpgy"));
    QVERIFY(!all.contains("extra") && !all.contains("name"));
    QCOMPARE(all.size(), 13);

    QJsonObject again = source;
    // "3组" is the kind of text a table cell shows for the groups, not the groups themselves. It
    // cannot be parsed, so the result is an empty array and not the text.
    again.insert("multiprices", "3组");
    const QJsonObject shown = normalizeProcess(again, n, false, QStringLiteral("bcpgy"));
    // `n` still holds "锁边" from the first call, so the second paste of the same process is
    // renamed. The category passed in this time wins over the source's "gyname".
    QCOMPARE(shown.value("zgyname"), QJsonValue("锁边(2)"));
    QCOMPARE(shown.value("multiprices"), QJsonValue(QJsonArray()));
    QCOMPARE(shown.value("category"), QJsonValue("bcpgy"));
}

// A key that is present keeps its value even when that is empty, so "measure" stays "" here
// although it has a default. The size of 14 is the 13 keys of a template process plus "extra",
// which is kept.
void TestTemplates::templateDefaultsKeepPresentValues()
{
    const QJsonObject p = withTemplateDefaults({ { "measure", "" }, { "extra", "kept" } });
    QCOMPARE(p.value("measure"), QJsonValue(""));
    QCOMPARE(p.value("gyname"), QJsonValue("车缝工坊"));
    QCOMPARE(p.value("extra"), QJsonValue("kept"));
    QCOMPARE(p.value("multiprices"), QJsonValue(QJsonArray()));
    QCOMPARE(p.size(), 14);
}

// --- the list ---------------------------------------------------------------

std::unique_ptr<ProcessTemplateListDialog> TestTemplates::openList(
    const QJsonArray &current, const QJsonArray &templates)
{
    // Replaces the empty list that init scripted. It has to stand before the dialog is made,
    // because the dialog asks for the list on its own while opening.
    server.scriptJson("POST", kList, TestServer::ok(templates));
    auto d = std::make_unique<ProcessTemplateListDialog>(current);
    d->show();
    // The waiting macros leave the function with a plain return when they fail, which does not
    // compile in a function that returns a value. The lambda gives them a void function to leave;
    // after a failure the dialog is still returned and the case goes on to its own checks.
    [&] {
        QTRY_COMPARE(server.count(kList), 1);
        QTRY_VERIFY(d->isEnabled());
    }();
    return d;
}

// A time may come as seconds, as milliseconds or as a text, with a blank or a "T" between date and
// time. `at` is in local time and both numbers are derived from it, so the expected minute holds
// in any time zone. Seconds are cut, not rounded, and what cannot be read gives an empty text.
void TestTemplates::timeTexts()
{
    const QDateTime at(QDate(2024, 3, 5), QTime(8, 7, 9));
    const QString minute = QStringLiteral("2024-03-05 08:07");
    QCOMPARE(ProcessTemplateListDialog::formatTime(double(at.toSecsSinceEpoch())), minute);
    QCOMPARE(ProcessTemplateListDialog::formatTime(double(at.toMSecsSinceEpoch())), minute);
    QCOMPARE(ProcessTemplateListDialog::formatTime(QStringLiteral("2024-03-05 08:07:09")), minute);
    QCOMPARE(ProcessTemplateListDialog::formatTime(QStringLiteral("2024-03-05T08:07:09")), minute);
    QCOMPARE(ProcessTemplateListDialog::formatTime(QStringLiteral("abc")), QString());
    QCOMPARE(ProcessTemplateListDialog::formatTime(QJsonValue()), QString());
}

void TestTemplates::filterSurvivesReload()
{
    auto d = openList({}, { listed("t1", "Shirt 基础"), listed("t2", "裤子"), listed("t3", "SHIRT 后整") });
    auto *table = d->findChild<QTableWidget *>("templateList");
    auto *status = d->findChild<QLabel *>("templateListStatus");
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(status->text(), QStringLiteral("共3个模板"));
    // The number comes from the template's "count", as this listing has no processes to count. The
    // time in column 3 can only come from "createdAt": it is the one with the minute 07.
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("2"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("2024-03-05 08:07"));
    // The row carries the whole template object with it, so an action on a filtered table takes
    // the template from the row and not from a position in the full list.
    QCOMPARE(table->item(0, 0)->data(Qt::UserRole).toJsonObject().value("_id"), QJsonValue("t1"));

    // The search ignores letter case, and rows that do not match are taken out of the table
    // instead of being hidden. The status line therefore counts the two rows shown and not the
    // three loaded.
    QTest::keyClicks(d->findChild<QLineEdit *>("templateSearch"), QStringLiteral("shirt"));
    QCOMPARE(column(table, 0), QStringList({ "Shirt 基础", "SHIRT 后整" }));
    QCOMPARE(status->text(), QStringLiteral("共2个模板"));

    server.scriptJson(
        "POST", kList, TestServer::ok(QJsonArray { listed("t1", "Shirt 基础"), listed("t4", "shirt 新") }));
    QTest::mouseClick(button(d.get(), QStringLiteral("刷新列表")), Qt::LeftButton);
    QTRY_COMPARE(column(table, 0), QStringList({ "Shirt 基础", "shirt 新" }));

    // With the filter gone the table shows the second answer in full: two rows. Three or more
    // would mean that templates of the first answer had been kept.
    d->findChild<QLineEdit *>("templateSearch")->clear();
    QCOMPARE(table->rowCount(), 2);

    server.scriptJson("POST", kList, TestServer::ok(QJsonArray()));
    QTest::mouseClick(button(d.get(), QStringLiteral("刷新列表")), Qt::LeftButton);
    QTRY_COMPARE(status->text(), QStringLiteral("共0个模板"));
    QCOMPARE(table->rowCount(), 0);
    // The list request has no parameters. The search is done in the dialog and is not sent.
    QCOMPARE(server.requests(kList).last().json(), QJsonObject());
}

// The two reloads fail in different ways, one refused with a message and one answered with success
// but with a text where the array belongs. After both, the row that was loaded first must still be
// there.
void TestTemplates::failedReloadKeepsList()
{
    auto d = openList({}, { listed("t1", "甲") });
    auto *table = d->findChild<QTableWidget *>("templateList");
    auto *status = d->findChild<QLabel *>("templateListStatus");
    server.scriptJson("POST", kList, TestServer::refused(QStringLiteral("登录已过期")));
    QTest::mouseClick(button(d.get(), QStringLiteral("刷新列表")), Qt::LeftButton);
    QTRY_COMPARE(status->text(), QStringLiteral("加载失败"));
    QCOMPARE(texts("toast").last(), QStringLiteral("登录已过期"));
    server.script("POST", kList, { TestServer::Reply::json({ { "status", 1 }, { "data", "oops" } }) });
    QTest::mouseClick(button(d.get(), QStringLiteral("刷新列表")), Qt::LeftButton);
    // The status may still read "加载失败" from the first failure, so waiting for that text alone
    // could end before the second reload has been sent. The request count comes first for that
    // reason: the opening load and two reloads make 3.
    QTRY_COMPARE(server.count(kList), 3);
    QTRY_COMPARE(status->text(), QStringLiteral("加载失败"));
    QCOMPARE(column(table, 0), QStringList({ "甲" }));
    QTRY_VERIFY(d->isEnabled());
}

// The listing has no processes, so applying has to fetch the detail before it can ask, as the
// question names the number of processes in the template. The case goes through a cancel, a
// refused detail and a success on the same open dialog.
void TestTemplates::applyFetchesDetailFirst()
{
    const QJsonArray full { tp("A"), tp("B") };
    auto d = openList({ tp("X") }, { listed("t1", "甲") });
    QSignalSpy chosen(d.get(), &ProcessTemplateListDialog::templateChosen);
    server.scriptJson("POST", kDetail, TestServer::ok(listed("t1", "甲", full)));
    auto *table = d->findChild<QTableWidget *>("templateList");
    table->setCurrentCell(0, 0);

    // "取消" in the question leaves the list open, selection kept.
    UiSeam::setNextButton(QStringLiteral("取消"));
    QTest::mouseClick(button(d.get(), QStringLiteral("应用选中模板")), Qt::LeftButton);
    QTRY_COMPARE(UiSeam::boxesOfKind("box").size(), 1);
    // The extra parentheses keep the commas inside the braces from being read as further arguments
    // of the macro.
    QCOMPARE(server.requests(kDetail).first().json(), (QJsonObject { { "template_id", "t1" } }));
    const UiSeam::BoxRecord box = UiSeam::boxesOfKind("box").first();
    QCOMPARE(box.title, QStringLiteral("应用模板"));
    // The 1 is the single process handed to openList and the 2 is the length of "processes" in the
    // detail. The listing's "count" is also 2, so the wording alone does not tell the two apart;
    // the detail request checked above does.
    QCOMPARE(box.text, QStringLiteral("当前订单已有 1 个工序，模板包含 2 个工序。"));
    QCOMPARE(box.informative, QStringLiteral("请选择应用方式："));
    QVERIFY(d->isVisible());
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(table->currentRow(), 0);

    // A failed detail applies nothing.
    server.scriptJson("POST", kDetail, TestServer::refused(QStringLiteral("模板不存在或已被删除")));
    QTest::mouseClick(button(d.get(), QStringLiteral("应用选中模板")), Qt::LeftButton);
    QTRY_COMPARE(texts("toast").value(0), QStringLiteral("模板不存在或已被删除"));
    // Still the one box from the cancelled attempt: the refusal was told in a toast and no
    // question followed it.
    QCOMPARE(UiSeam::boxesOfKind("box").size(), 1);

    server.scriptJson("POST", kDetail, TestServer::ok(listed("t1", "甲", full)));
    UiSeam::setNextButton(QStringLiteral("追加到末尾"));
    QTest::mouseClick(button(d.get(), QStringLiteral("应用选中模板")), Qt::LeftButton);
    QTRY_COMPARE(chosen.count(), 1);
    // The signal carries the template with the processes of the detail, not the shorter object
    // from the list. Its second argument is true for replacing and false for appending, so "追加到末尾"
    // gives false.
    QCOMPARE(chosen.first().at(0).toJsonObject().value("processes").toArray(), full);
    QCOMPARE(chosen.first().at(1).toBool(), false);
    QTRY_COMPARE(d->result(), int(QDialog::Accepted));
}

void TestTemplates::applyAsksOnlyWithProcesses()
{
    // No current processes: replace at once, no box; a template with its
    // processes needs no detail.
    auto d = openList({}, { listed("t1", "甲", QJsonArray { tp("A") }) });
    QSignalSpy chosen(d.get(), &ProcessTemplateListDialog::templateChosen);
    auto *table = d->findChild<QTableWidget *>("templateList");
    // The rectangle is in the coordinates of the table's viewport, so the clicks go to the
    // viewport and not to the table. The single click comes first so that the row is selected when
    // the double click applies it.
    const QPoint cell = table->visualItemRect(table->item(0, 1)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTRY_COMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().at(1).toBool(), true);
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(UiSeam::boxesOfKind("box").size(), 0);
    // The listing already held the template's processes, so no detail was asked for. With no
    // processes in the order there is nothing to lose either, and the choice falls on replacing
    // without a question.
    QCOMPARE(server.count(kDetail), 0);

    // Nothing selected.
    auto e = openList({}, { listed("t1", "甲") });
    // The three buttons stay usable without a selection and each answers with a toast of its own.
    // None of them sends a request or opens a box.
    QTest::mouseClick(button(e.get(), QStringLiteral("应用选中模板")), Qt::LeftButton);
    QTest::mouseClick(button(e.get(), QStringLiteral("编辑选中模板")), Qt::LeftButton);
    QTest::mouseClick(button(e.get(), QStringLiteral("删除选中模板")), Qt::LeftButton);
    QCOMPARE(texts("toast"), QStringList({ "请先选择要应用的模板", "请选择模板", "请先选择要删除的模板" }));
}

void TestTemplates::contextMenuBelowRows()
{
    auto d = openList({}, { listed("t1", "甲") });
    auto *table = d->findChild<QTableWidget *>("templateList");
    QList<bool> enabled;
    QStringList entries;
    // The menu runs its own event loop inside the signal call, so nothing after the emit can reach
    // it. The timer fires within that loop, reads the entries and closes the menu, which lets the
    // emit return. It stops itself at the first menu and is started again for the second.
    auto poll = std::make_shared<QTimer>();
    poll->setInterval(10);
    QObject::connect(poll.get(), &QTimer::timeout, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            poll->stop();
            for (QAction *a : menu->actions()) {
                if (!a->isSeparator()) {
                    entries << a->text();
                    enabled << a->isEnabled();
                }
            }
            menu->close();
        }
    });
    poll->start();
    // Five pixels above the lower edge is below the single row. With no template under the pointer
    // only the refresh entry can be used, and no row gets selected.
    emit table->customContextMenuRequested(QPoint(10, table->viewport()->height() - 5));
    QCOMPARE(entries, QStringList({ "应用此模板", "编辑模板内容", "删除此模板", "刷新列表" }));
    QCOMPARE(enabled, QList<bool>({ false, false, false, true }));
    QCOMPARE(table->currentRow(), -1);

    entries.clear();
    enabled.clear();
    poll->start();
    // On the row all four entries are enabled, and the right click has made it the current row, so
    // that the entries act on the template that was pointed at.
    emit table->customContextMenuRequested(table->visualItemRect(table->item(0, 2)).center());
    QCOMPARE(enabled, QList<bool>({ true, true, true, true }));
    QCOMPARE(table->currentRow(), 0);
}

void TestTemplates::deleteConfirmsByName()
{
    auto d = openList({}, { listed("t1", "甲"), listed("t2", "乙") });
    auto *table = d->findChild<QTableWidget *>("templateList");
    // The second row is chosen so that the name in the question and the id in the request prove
    // that the selected template is meant, not the first one.
    table->setCurrentCell(1, 0);
    UiSeam::setNextAnswer(false);
    QTest::mouseClick(button(d.get(), QStringLiteral("删除选中模板")), Qt::LeftButton);
    const UiSeam::BoxRecord box = UiSeam::boxesOfKind("box").value(0);
    QCOMPARE(box.title, QStringLiteral("确认删除模板"));
    QCOMPARE(box.text, QStringLiteral("确定要删除模板「乙」吗？"));
    QCOMPARE(server.count(kRemove), 0);

    // Both answers are scripted before the click, since a successful removal is followed at once
    // by a reload of the list. The row goes away because the second answer no longer has it.
    server.scriptJson("POST", kRemove, TestServer::ok());
    server.scriptJson("POST", kList, TestServer::ok(QJsonArray { listed("t1", "甲") }));
    UiSeam::setNextAnswer(true);
    QTest::mouseClick(button(d.get(), QStringLiteral("删除选中模板")), Qt::LeftButton);
    QTRY_COMPARE(column(table, 0), QStringList({ "甲" }));
    QCOMPARE(server.requests(kRemove).first().json(), (QJsonObject { { "template_id", "t2" } }));
    QVERIFY(texts("toast").contains(QStringLiteral("已删除")));
}

// Two lists are opened, one without processes behind it and one with two. The editor is looked at
// from inside its own event loop and then rejected, so nothing is saved.
void TestTemplates::addPassesCurrentProcesses()
{
    // Without current processes the editor gets no "processes": it shows
    // the one default row of a new template.
    auto d = openList({}, {});
    QStringList shown;
    onNext<ProcessTemplateEditDialog>([&](ProcessTemplateEditDialog *e) {
        // The names of all rows come first, then their categories. With one default row and the
        // title added, the expected list is an empty name, "车缝工坊" and "新增模板".
        shown = column(editorTable(e), 0) + column(editorTable(e), 1);
        shown << e->windowTitle();
        e->reject();
    });
    QTest::mouseClick(button(d.get(), QStringLiteral("新增模板")), Qt::LeftButton);
    QCOMPARE(shown, QStringList({ "", "车缝工坊", "新增模板" }));

    auto withRows = openList({ tp("A", "成品工艺"), tp("B") }, {});
    onNext<ProcessTemplateEditDialog>([&](ProcessTemplateEditDialog *e) {
        shown = column(editorTable(e), 0) + column(editorTable(e), 1);
        e->reject();
    });
    QTest::mouseClick(button(withRows.get(), QStringLiteral("新增模板")), Qt::LeftButton);
    QCOMPARE(shown, QStringList({ "A", "B", "成品工艺", "车缝工坊" }));
    // One load for each of the two lists. A third request would mean that the list reads again
    // although the editor was closed without anything to save.
    QCOMPARE(server.count(kList), 2); // rejected: no reload
}

void TestTemplates::editFetchesDetailFirst()
{
    auto d = openList({}, { listed("t1", "甲") });
    d->findChild<QTableWidget *>("templateList")->setCurrentCell(0, 0);
    // Both answers must be ready before the click: it fetches the detail, opens the editor with it
    // and, through the callback, also presses save before control comes back here.
    server.scriptJson("POST", kDetail, TestServer::ok(listed("t1", "甲", QJsonArray { tp("A"), tp("B") })));
    server.scriptJson("POST", kUpdate, TestServer::ok());
    QStringList shown;
    QString title;
    onNext<ProcessTemplateEditDialog>([&](ProcessTemplateEditDialog *e) {
        shown = column(editorTable(e), 0);
        title = e->windowTitle();
        button(e, QStringLiteral("保存模板"))->click();
    });
    QTest::mouseClick(button(d.get(), QStringLiteral("编辑选中模板")), Qt::LeftButton);
    QTRY_COMPARE(server.count(kUpdate), 1);
    // The detail was fetched once, for opening the editor. A save with a clear answer does not
    // read the template again.
    QCOMPARE(server.count(kDetail), 1);
    QCOMPARE(shown, QStringList({ "A", "B" }));
    QCOMPARE(title, QStringLiteral("编辑模板"));
    QCOMPARE(server.requests(kUpdate).first().json().value("template_id"), QJsonValue("t1"));
    // Saved: the list is read again.
    QTRY_COMPARE(server.count(kList), 2);
}

// --- the editor -------------------------------------------------------------

void TestTemplates::saveChecksInOrder()
{
    // The first argument is 1 for editing and 0 for a new template. A new one without processes
    // starts with one default row, as namelessRowMustBeNamed shows, while this one starts empty,
    // which the second of the checks below needs.
    ProcessTemplateEditDialog e(1, QJsonObject { { "_id", "t1" }, { "processes", QJsonArray() } });
    e.show();
    QCOMPARE(editorTable(&e)->rowCount(), 0); // an edited template with no processes stays empty
    auto *name = e.findChild<QLineEdit *>("templateName");
    QPushButton *save = button(&e, QStringLiteral("保存模板"));

    // Three saves run into three different checks: a name of blanks only, then a template without
    // processes, then "锁边" beside " 锁边 ", which are the same name once trimmed. The toasts come in
    // that order, and no request goes out.
    QTest::keyClicks(name, QStringLiteral("  "));
    QTest::mouseClick(save, Qt::LeftButton);
    name->setText(QStringLiteral("模板"));
    QTest::mouseClick(save, Qt::LeftButton);
    e.appendProcessRow(tp("锁边"));
    e.appendProcessRow(tp(" 锁边 "));
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(texts("toast"), QStringList({ "请输入模板名称", "请至少添加一个工序", "存在重复的工序名称" }));
    QCOMPARE(server.count(kUpdate), 0);

    // Letter case makes another name.
    editorTable(&e)->item(1, 0)->setText(QStringLiteral("锁边A"));
    e.appendProcessRow(tp("锁边a"));
    server.scriptJson("POST", kUpdate, TestServer::ok());
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_COMPARE(server.count(kUpdate), 1);
    QTRY_COMPARE(e.result(), int(QDialog::Accepted));
}

// Adding a process goes through two dialogs, the category picker and then the process dialog. The
// case also covers editing and removing, all on the same table, so the row numbers further down
// depend on what was added before.
void TestTemplates::addThroughDialog()
{
    SetInidate("CONFIG/SHOW_EMPTY_PIECE_PRICE_TIP", "false");
    ProcessTemplateEditDialog e(1, QJsonObject { { "processes", QJsonArray { tp("锁边") } } });
    e.show();
    struct Case
    {
        QString name;
        QString category;
        QString measure;
        QString price;
    };
    // The amount entered lands in a different field depending on the measure: for "计时方式" the 25
    // becomes "wage" and "price" stays empty, and for "月薪人员" both are empty. The third entry is
    // "锁边" with blanks around it, which the first row already has, so it is refused.
    const Case cases[] = {
        { QStringLiteral("整烫"), QStringLiteral("成品工艺"), QStringLiteral("计时方式"), QStringLiteral("25") },
        { QStringLiteral("质检"), QStringLiteral("半成品工艺"), QStringLiteral("月薪人员"), QString() },
        { QStringLiteral(" 锁边 "), QStringLiteral("车缝工坊"), kPiece, QStringLiteral("1") },
    };
    for (const Case &c : cases) {
        // Both handlers are set before the one click that opens the two dialogs in turn. Each
        // matches its own dialog, so they do not get in each other's way.
        onPicker(c.category);
        onNext<gyDialog>([c](gyDialog *d) {
            d->setZgyName(c.name);
            d->setMeasureType(c.measure);
            d->setPrice(c.price);
            button(d, QStringLiteral("确定"))->click();
        });
        QTest::mouseClick(button(&e, QStringLiteral("新增工序")), Qt::LeftButton);
    }
    const QJsonArray got = e.collectProcesses();
    // Three rows from one present and three attempts: the duplicate added none, and it is also the
    // source of the single toast.
    QCOMPARE(names(got), QStringList({ "锁边", "整烫", "质检" }));
    QCOMPARE(got.at(1).toObject().value("gyname"), QJsonValue("成品工艺"));
    QCOMPARE(got.at(1).toObject().value("wage"), QJsonValue("25"));
    QCOMPARE(got.at(1).toObject().value("price"), QJsonValue(""));
    QCOMPARE(got.at(2).toObject().value("gyname"), QJsonValue("半成品工艺"));
    QCOMPARE(got.at(2).toObject().value("wage"), QJsonValue(""));
    QCOMPARE(got.at(2).toObject().value("price"), QJsonValue(""));
    QCOMPARE(texts("toast"), QStringList({ "工序名称已存在" }));

    // Editing keeps name and category; the picker's "取消" adds nothing.
    onNext<gyDialog>([](gyDialog *d) {
        QVERIFY(!d->findChild<QLineEdit *>("lineEdit_name")->isEnabled());
        d->setContent(QStringLiteral("注意线色"));
        button(d, QStringLiteral("确定"))->click();
    });
    // Row 1 is "整烫", the first one added. After the edit its name, category and wage must be as
    // before, with only the content changed; the wage is checked because the dialog writes the row
    // back as a whole.
    emit editorTable(&e)->cellDoubleClicked(1, 3);
    QTRY_COMPARE(TestHelpers::cellText(editorTable(&e), 1, 5), QStringLiteral("注意线色"));
    QCOMPARE(editorTable(&e)->item(1, 0)->text(), QStringLiteral("整烫"));
    QCOMPARE(editorTable(&e)->item(1, 1)->text(), QStringLiteral("成品工艺"));
    QCOMPARE(editorTable(&e)->item(1, 4)->text(), QStringLiteral("25"));
    onPicker(QStringLiteral("取消"));
    QTest::mouseClick(button(&e, QStringLiteral("新增工序")), Qt::LeftButton);
    QCOMPARE(editorTable(&e)->rowCount(), 3);

    // Removing asks by name; "取消" keeps the row.
    editorTable(&e)->setCurrentCell(2, 0);
    UiSeam::setNextAnswer(false);
    QTest::mouseClick(button(&e, QStringLiteral("删除工序")), Qt::LeftButton);
    QCOMPARE(editorTable(&e)->rowCount(), 3);
    UiSeam::setNextAnswer(true);
    QTest::mouseClick(button(&e, QStringLiteral("删除工序")), Qt::LeftButton);
    QCOMPARE(editorTable(&e)->rowCount(), 2);
    QCOMPARE(UiSeam::boxesOfKind("box").first().text, QStringLiteral("确定要删除工序「质检」吗？"));
}

void TestTemplates::editKeepsStoredGroups_data()
{
    QTest::addColumn<bool>("processEditor");
    QTest::addColumn<QString>("measure");
    QTest::addColumn<QString>("secondPriceAfter");
    // Two editors times three measures make six rows. They go through the same process dialog but
    // write its result back in different code, which is why both are run.
    for (bool processEditor : { true, false }) {
        const char *where = processEditor ? "process editor" : "template editor";
        // The dialog hands back a second price for piece rate only.
        QTest::addRow("%s, piece rate", where) << processEditor << kPiece << QStringLiteral("3");
        QTest::addRow("%s, time rate", where) << processEditor << QStringLiteral("计时方式") << QString();
        QTest::addRow("%s, salaried", where) << processEditor << QStringLiteral("月薪人员") << QString();
    }
}

// Editing a stored process and pressing "确定" without a change keeps the
// per-size groups it came with, whatever its measure, in both editors.
void TestTemplates::editKeepsStoredGroups()
{
    QFETCH(bool, processEditor);
    QFETCH(QString, measure);
    QFETCH(QString, secondPriceAfter);
    const QJsonArray groups { QJsonObject { { "sizes", QJsonArray { "XL" } }, { "price", "2" } } };
    QJsonObject stored = orderProc("锁边");
    stored.insert("measure", measure);
    // The amounts are set up as the measure demands: a price for piece rate, a wage for time rate,
    // neither for salaried. "secondprice" is "3" in every row, so the rows show where it is kept
    // and where it is emptied.
    stored.insert("price", measure == kPiece ? "1" : "");
    stored.insert("wage", measure == QStringLiteral("计时方式") ? "25" : "");
    stored.insert("secondprice", "3");
    stored.insert("multiprices", groups);

    QJsonObject after;
    QString groupCell;
    onNext<gyDialog>([](gyDialog *d) {
        // The dialog must have received the groups before it can hand them back. Without this
        // check a later loss could not be placed on the way in or the way out.
        QCOMPARE(d->getMultiPrices().size(), 1);
        button(d, QStringLiteral("确定"))->click();
    });
    if (processEditor) {
        auto m = openEditor(QJsonObject { { "_id", "o-1" }, { "cpgf", QJsonArray { stored } } });
        auto *t = m->findChild<QTableWidget *>("tableWidget");
        emit t->cellDoubleClicked(0, ZgyManager::COL_CONTENT);
        // The status text is set when the edit has been taken over, so it marks the point from
        // which the table and the collected data can be read.
        QTRY_COMPARE(m->findChild<QLabel *>("label_status")->text(), QStringLiteral("已修改工序，请点击提交更改保存"));
        groupCell = t->item(0, ZgyManager::COL_MULTIPRICES)->text();
        after = m->orderData().value("cpgf").toArray().first().toObject();
    } else {
        // A template process names its category itself, whereas in the order above it followed
        // from the "cpgf" key.
        QJsonObject tpl = stored;
        tpl.insert("gyname", "车缝工坊");
        ProcessTemplateEditDialog e(1, QJsonObject { { "name", "甲" }, { "processes", QJsonArray { tpl } } });
        e.show();
        emit editorTable(&e)->cellDoubleClicked(0, 5);
        QTRY_COMPARE(e.findChild<QLabel *>("templateStatus")->text(), QStringLiteral("已修改工序"));
        groupCell = editorTable(&e)->item(0, 12)->text();
        after = e.collectProcesses().first().toObject();
    }
    // The cell shows just the number of groups, "1组", so the check of the collected "multiprices"
    // that follows is needed to prove that the sizes and prices survived too.
    QCOMPARE(groupCell, QStringLiteral("1组"));
    QCOMPARE(after.value("multiprices").toArray(), groups);
    QCOMPARE(after.value("measure").toString(), measure);
    QCOMPARE(after.value("secondprice").toString(), secondPriceAfter);
}

void TestTemplates::namelessRowMustBeNamed()
{
    SetInidate("CONFIG/SHOW_EMPTY_PIECE_PRICE_TIP", "false");
    ProcessTemplateEditDialog e(0, QJsonObject { { "name", "新模板" } });
    e.show();
    QCOMPARE(column(editorTable(&e), 0), QStringList({ "" }));
    QTest::mouseClick(button(&e, QStringLiteral("保存模板")), Qt::LeftButton);
    QCOMPARE(texts("toast"), QStringList({ "工序名称不能为空" }));
    // The refused save moves to the row at fault, so the user sees which process needs a name.
    QCOMPARE(editorTable(&e)->currentRow(), 0);
    QCOMPARE(server.count(kAdd), 0);

    // The nameless row opens the dialog with its name editable.
    bool editable = false;
    onNext<gyDialog>([&](gyDialog *d) {
        editable = d->findChild<QLineEdit *>("lineEdit_name")->isEnabled();
        d->setZgyName(QStringLiteral("上领"));
        d->setPrice(QStringLiteral("0.8"));
        button(d, QStringLiteral("确定"))->click();
    });
    emit editorTable(&e)->cellDoubleClicked(0, 0);
    QVERIFY(editable);
    QCOMPARE(column(editorTable(&e), 0), QStringList({ "上领" }));
    QCOMPARE(editorTable(&e)->item(0, 2)->text(), QStringLiteral("0.8"));
}

void TestTemplates::saveBody()
{
    // The first process is wrong in three places and each is repaired on the way out: the empty
    // category becomes "车缝工坊", the number 3 in "price" becomes an empty text, and the text in
    // "multiprices" becomes an empty array.
    QJsonObject odd = tp("A", QString(), QString());
    odd.insert("price", 3); // a number where a text belongs
    odd.insert("multiprices", "not an array");
    // "后道" is not one of the known categories. It must be sent unchanged, as must the group of
    // per-size prices.
    QJsonObject groups = tp("B", QStringLiteral("后道"));
    groups.insert("multiprices", QJsonArray { QJsonObject { { "sizes", QJsonArray { "S" } }, { "price", "2" } } });
    ProcessTemplateEditDialog e(0, QJsonObject { { "name", " 卫衣 " }, { "processes", QJsonArray { odd, groups } } });
    e.show();
    server.scriptJson("POST", kAdd, TestServer::ok());
    QTest::mouseClick(button(&e, QStringLiteral("保存模板")), Qt::LeftButton);
    QTRY_COMPARE(server.count(kAdd), 1);
    // The raw bytes are compared because the order of the keys is part of what is checked. A
    // parsed QJsonObject would not show it, since it keeps its keys sorted.
    const QByteArray body = server.requests(kAdd).first().body;
    const QByteArray first = R"({"zgyname":"A","gyname":"车缝工坊","price":"","secondprice":"","wage":"","content":"",)"
                             R"("measure":"计件方式","bundletype":"分扎登记","limit":"多次登记但不超总数",)"
                             R"("autonum":"自动填入裁床数量","showallbundle":"只显示扫码扎","hideprice":"不隐藏工价",)"
                             R"("multiprices":[]})";
    QVERIFY2(body.startsWith(QByteArray(R"({"name":"卫衣","processes":[)") + first + ','), body.constData());
    const QJsonObject second = QJsonDocument::fromJson(body).object().value("processes").toArray().at(1).toObject();
    QCOMPARE(second.value("gyname"), QJsonValue("后道"));
    QCOMPARE(second.value("multiprices").toArray().size(), 1);

    // Editing sends the id first.
    ProcessTemplateEditDialog edit(
        1, QJsonObject { { "_id", "t9" }, { "name", "甲" }, { "processes", QJsonArray { tp("A") } } });
    edit.show();
    server.scriptJson("POST", kUpdate, TestServer::ok());
    QTest::mouseClick(button(&edit, QStringLiteral("保存模板")), Qt::LeftButton);
    QTRY_COMPARE(server.count(kUpdate), 1);
    // The same comparison of bytes for an edit: "template_id" stands before the name, and the rest
    // follows as for a new template.
    QVERIFY(server.requests(kUpdate).first().body.startsWith(R"({"template_id":"t9","name":"甲","processes":[)"));
}

// One editor goes through a refusal, a refusal without a message, a server error, a lost answer
// and at last a success. The steps build on each other: the request id of a failed save is used
// again by the next, so they cannot be reordered freely.
void TestTemplates::saveOutcomes()
{
    ProcessTemplateEditDialog e(0, QJsonObject { { "name", "甲" }, { "processes", QJsonArray { tp("A") } } });
    e.show();
    auto *status = e.findChild<QLabel *>("templateStatus");
    QPushButton *save = button(&e, QStringLiteral("保存模板"));

    server.scriptJson("POST", kAdd, TestServer::refused(QStringLiteral("模板名称已存在")));
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_COMPARE(status->text(), QStringLiteral("保存失败"));
    QCOMPARE(texts("toast").last(), QStringLiteral("模板名称已存在"));
    QVERIFY(e.isVisible());
    QTRY_VERIFY(e.isEnabled());

    // A refusal without a message still says something: longer than a
    // toast holds, in the box.
    server.scriptJson("POST", kAdd, QJsonObject { { "status", 0 } });
    QTest::mouseClick(save, Qt::LeftButton);
    // The count is waited for first, as the status may still show the outcome of the save before.
    QTRY_COMPARE(server.count(kAdd), 2);
    QTRY_COMPARE(texts("information"), QStringList { QStringLiteral("温馨提示/") + Service::badReplyText() });

    server.script("POST", kAdd, { TestServer::Reply::error(503) });
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_COMPARE(status->text(), QStringLiteral("网络错误"));
    QVERIFY(e.isVisible());
    QTRY_VERIFY(e.isEnabled());

    // Sent, answer lost: the editor asks the service, which holds no such
    // template, and says so in one box; what was typed stays for another
    // save.
    UiSeam::clearRecords();
    // Forgets the requests made so far, so that the order compared below starts with the save
    // whose answer is lost.
    server.clearRequests();
    server.script("POST", kAdd, { TestServer::Reply::dropped() });
    // The listed template has the same process but the name "乙", so it is not the one that was
    // sent. The check finds nothing else and concludes that the save did not arrive.
    server.scriptJson("POST", kList, TestServer::ok(QJsonArray { listed("t1", "乙", QJsonArray { tp("A") }) }));
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_COMPARE(status->text(), QStringLiteral("模板没有保存到服务器，请重新保存"));
    QCOMPARE(texts("information"),
        QStringList { QStringLiteral("模板未保存/保存时未收到服务器的确认，核对后确认模板没有保存到服务器。\n"
                                     "编辑的内容已保留，可以再次保存。") });
    QCOMPARE(texts("toast"), QStringList());
    // The save went under the request id of the one that failed above, so
    // what the service held before it was read then; now only the check.
    QStringList order;
    for (const TestServer::Request &r : server.requests())
        order << r.path;
    QCOMPARE(order, QStringList({ kAdd, kList }));
    QVERIFY(e.isVisible());
    QTRY_VERIFY(e.isEnabled());

    // Saved again unchanged: under the lost save's request id, so a late
    // arrival of that one is not stored twice.
    server.scriptJson("POST", kAdd, QJsonObject { { "status", 1 } });
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_COMPARE(e.result(), int(QDialog::Accepted));
    QVERIFY(!e.isVisible());
    const QList<TestServer::Request> sent = server.requests(kAdd);
    QCOMPARE(sent.last().header("X-Request-Id"), sent.first().header("X-Request-Id"));
    // Still the one request of the check. The second save did not read the list again, because it
    // is the same save being repeated.
    QCOMPARE(server.count(kList), 1);
}

// A new template's save reads what the service holds first; a read that
// does not come back sends nothing, and what was typed stays.
void TestTemplates::readBeforeSaveFails_data()
{
    // Each row gives one way for the read to fail, with the status, the toast and the box it leads
    // to. An empty text in the last two means that nothing of that kind may appear.
    QTest::addColumn<TestServer::Reply>("read");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("box");
    QTest::newRow("refused") << TestServer::Reply::json(TestServer::refused(QStringLiteral("登录已过期")))
                             << QStringLiteral("保存失败") << QStringLiteral("登录已过期") << QString();
    // Longer than the toast holds: read in a box.
    QTest::newRow("unreadable") << TestServer::Reply::raw("<html>502</html>") << QStringLiteral("保存失败")
                                << QString() << QStringLiteral("温馨提示/") + Service::badReplyText();
    QTest::newRow("failed") << TestServer::Reply::error(503) << QStringLiteral("网络错误")
                            << QStringLiteral("网络错误") << QString();
}

void TestTemplates::readBeforeSaveFails()
{
    QFETCH(TestServer::Reply, read);
    ProcessTemplateEditDialog e(0, QJsonObject { { "name", "甲" }, { "processes", QJsonArray { tp("A") } } });
    e.show();
    // The first answer fails the read and the second lets the repeated save through. This replaces
    // the empty list scripted by init.
    server.script("POST", kList, { read, TestServer::Reply::json(TestServer::ok(QJsonArray())) });
    server.scriptJson("POST", kAdd, TestServer::ok());
    QTest::mouseClick(button(&e, QStringLiteral("保存模板")), Qt::LeftButton);
    QTRY_VERIFY(e.isEnabled());
    QTEST(e.findChild<QLabel *>("templateStatus")->text(), "status");
    QTEST(texts("toast").join('|'), "toast");
    QTEST(texts("information").join('|'), "box");
    // Nothing was sent, so nothing is in doubt: the editor must not count this as an unsure save,
    // or its next click would look for a template that cannot exist.
    QCOMPARE(server.count(kAdd), 0);
    QVERIFY(!e.saveUnsure());

    // The repeated save reads the list anew, since the first read gave it nothing to compare with
    // later. That makes two list requests and the single add.
    QTest::mouseClick(button(&e, QStringLiteral("保存模板")), Qt::LeftButton);
    QTRY_COMPARE(e.result(), int(QDialog::Accepted));
    QCOMPARE(server.count(kList), 2);
    QCOMPARE(server.count(kAdd), 1);
}

// A save whose answer was lost or could not be read: the editor learns from
// the service whether the template is there before it offers to save again.
// Stored, it closes as saved; not stored, it stays open and a second save
// goes under the first one's request id. A new template's is the one
// template the service did not hold before the save went out that holds it;
// two such, or a check that did not read the template, leave the editor
// unsure.
void TestTemplates::unsureSaveIsChecked_data()
{
    QTest::addColumn<int>("isEdit");
    QTest::addColumn<TestServer::Reply>("lost");
    QTest::addColumn<QJsonArray>("before"); // what a new template's save read first
    QTest::addColumn<QJsonArray>("list"); // of the check of a new template
    QTest::addColumn<QList<TestServer::Reply>>("details");
    QTest::addColumn<QStringList>("asked"); // the template ids of the detail requests
    QTest::addColumn<QString>("outcome");

    const TestServer::Reply dropped = TestServer::Reply::dropped();
    // What the editor sends in each row: "A" in the default category and "B" in "成品工艺".
    // unsureSaveIsChecked builds its template from the same two processes, so both places must be
    // changed together.
    const QJsonArray sent { tp("A"), tp("B", "成品工艺") };
    const auto detail = [](const QString &id, const QString &name, const QJsonArray &processes) {
        return TestServer::Reply::json(TestServer::ok(listed(id, name, processes)));
    };
    const QString stored = QStringLiteral("模板已保存");
    const QString notStored = QStringLiteral("模板没有保存到服务器，请重新保存");
    const QString unsure = QStringLiteral("未能确认模板是否已保存");
    const QString undecidable = QStringLiteral("无法确认模板是否已保存，再次保存将另存为新模板");
    // "t0" holds the same processes under another name, "t1" the right name too. The listing
    // already contains the processes, so the answer is found without a detail request.
    QTest::newRow("new, listed with its processes") << 0 << dropped << QJsonArray { listed("t0", "乙") }
                                                    << QJsonArray { listed("t0", "乙", sent), listed("t1", "甲", sent) }
                                                    << QList<TestServer::Reply>() << QStringList() << stored;
    // "t2" is left out by its name, and " 甲 " counts as "甲" once trimmed, so two details are asked
    // for. In that of "t0" the process "B" has the default category instead of "成品工艺", which
    // leaves "t1" as the match.
    QTest::newRow("new, the second of its name holds it")
        << 0 << dropped << QJsonArray() << QJsonArray { listed("t0", "甲"), listed("t2", "乙"), listed("t1", " 甲 ") }
        << QList<TestServer::Reply> { detail("t0", "甲", QJsonArray { tp("A"), tp("B") }), detail("t1", "甲", sent) }
        << QStringList { "t0", "t1" } << stored;
    // An empty array in the listing is not taken as a template without processes, and the detail
    // is asked for. Taking it literally would report a stored template as missing.
    QTest::newRow("new, listed with its processes left out")
        << 0 << dropped << QJsonArray() << QJsonArray { listed("t1", "甲", QJsonArray()) }
        << QList<TestServer::Reply> { detail("t1", "甲", sent) } << QStringList { "t1" } << stored;
    // "t0" has the name but lists different processes, which settles it without a detail. "t2" has
    // the processes but not the name.
    QTest::newRow("new, its name holds other processes")
        << 0 << dropped << QJsonArray()
        << QJsonArray { listed("t0", "甲", QJsonArray { tp("A") }), listed("t2", "乙", sent) }
        << QList<TestServer::Reply>() << QStringList() << notStored;
    QTest::newRow("new, nothing listed") << 0 << dropped << QJsonArray() << QJsonArray() << QList<TestServer::Reply>()
                                         << QStringList() << notStored;
    QTest::newRow("new, reply unreadable")
        << 0 << TestServer::Reply::raw("<html>502</html>") << QJsonArray() << QJsonArray { listed("t1", "甲", sent) }
        << QList<TestServer::Reply>() << QStringList() << stored;
    // The same template made earlier, or by another user, is not this save's.
    QTest::newRow("new, the same template there before")
        << 0 << dropped << QJsonArray { listed("t1", "甲") } << QJsonArray { listed("t1", "甲", sent) }
        << QList<TestServer::Reply>() << QStringList() << notStored;
    // The same rule saves a request here: of the two named "甲", the older "t1" is not even asked
    // about, and the detail of "t2" decides.
    QTest::newRow("new, the same there before and one the save made")
        << 0 << dropped << QJsonArray { listed("t1", "甲") } << QJsonArray { listed("t1", "甲"), listed("t2", "甲") }
        << QList<TestServer::Reply> { detail("t2", "甲", sent) } << QStringList { "t2" } << stored;
    // Made since by anyone: another user's save of the same name and
    // processes cannot be told from this one's.
    QTest::newRow("new, two made since hold it")
        << 0 << dropped << QJsonArray { listed("t0", "乙") }
        << QJsonArray { listed("t1", "甲", sent), listed("t0", "乙", sent), listed("t2", "甲", sent) }
        << QList<TestServer::Reply>() << QStringList() << undecidable;
    // A match in the listing does not end the search. "t2" is still read, turns out to hold the
    // same, and the result changes from stored to undecidable.
    QTest::newRow("new, one listed and one by its detail hold it")
        << 0 << dropped << QJsonArray() << QJsonArray { listed("t1", "甲", sent), listed("t2", "甲") }
        << QList<TestServer::Reply> { detail("t2", "甲", sent) } << QStringList { "t2" } << undecidable;
    // The counterpart to the row above: the detail of "t2" has one process fewer, so "t1" remains
    // the single match.
    QTest::newRow("new, one holds it, the other of its name by its detail not")
        << 0 << dropped << QJsonArray() << QJsonArray { listed("t1", "甲", sent), listed("t2", "甲") }
        << QList<TestServer::Reply> { detail("t2", "甲", QJsonArray { tp("A") }) } << QStringList { "t2" } << stored;
    // A refused read is no reading: the template may be this save's.
    QTest::newRow("new, its detail refused")
        << 0 << dropped << QJsonArray() << QJsonArray { listed("t0", "甲") }
        << QList<TestServer::Reply> { TestServer::Reply::json(TestServer::refused("模板不存在或已被删除")) }
        << QStringList { "t0" } << unsure;
    // An edit already knows its id, so the check reads that one template and needs no list,
    // neither before the save nor after it.
    QTest::newRow("edit, stored") << 1 << dropped << QJsonArray() << QJsonArray()
                                  << QList<TestServer::Reply> { detail("t9", "甲", sent) } << QStringList { "t9" }
                                  << stored;
    // The processes are as sent but the name is still the old one, so the update did not arrive.
    QTest::newRow("edit, not stored") << 1 << dropped << QJsonArray() << QJsonArray()
                                      << QList<TestServer::Reply> { detail(
                                             "t9", "旧名", QJsonArray { tp("A"), tp("B", "成品工艺") }) }
                                      << QStringList { "t9" } << notStored;
}

void TestTemplates::unsureSaveIsChecked()
{
    QFETCH(int, isEdit);
    QFETCH(TestServer::Reply, lost);
    QFETCH(QJsonArray, before);
    QFETCH(QJsonArray, list);
    QFETCH(QList<TestServer::Reply>, details);
    QFETCH(QStringList, asked);
    QFETCH(QString, outcome);

    QWidget opener;
    opener.show();
    QJsonObject tpl { { "name", "甲" }, { "processes", QJsonArray { tp("A"), tp("B", "成品工艺") } } };
    if (isEdit)
        tpl.insert("_id", "t9");
    ProcessTemplateEditDialog e(isEdit, tpl, &opener);
    e.show();
    const QString path = isEdit ? kUpdate : kAdd;
    server.script("POST", path, { lost });
    // The two list answers are used in order: the first by the read before the save, the second by
    // the check. An edit uses neither, which the count further down confirms.
    server.script("POST", kList,
        { TestServer::Reply::json(TestServer::ok(before)), TestServer::Reply::json(TestServer::ok(list)) });
    server.script("POST", kDetail, details);
    QTest::mouseClick(button(&e, QStringLiteral("保存模板")), Qt::LeftButton);
    auto *status = e.findChild<QLabel *>("templateStatus");
    const QStringList ends { QStringLiteral("模板没有保存到服务器，请重新保存"),
        QStringLiteral("未能确认模板是否已保存"), QStringLiteral("无法确认模板是否已保存，再次保存将另存为新模板") };
    // A stored template closes the editor and the other outcomes leave it open with a final status
    // text. Waiting for either lets one function serve all rows, and texts shown in between, such
    // as that of a running check, do not end the wait.
    QTRY_VERIFY(e.result() == QDialog::Accepted || ends.contains(status->text()));
    QCOMPARE(e.result() == QDialog::Accepted ? QStringLiteral("模板已保存") : status->text(), outcome);
    // True for everything except a clear "not stored": also for a stored template and for the two
    // outcomes that stay open. The list relies on this to decide whether it must read again.
    QCOMPARE(e.serviceMayHoldSave(), outcome != QStringLiteral("模板没有保存到服务器，请重新保存"));
    QCOMPARE(server.count(kList), isEdit ? 0 : 2);
    QStringList detailIds;
    for (const TestServer::Request &r : server.requests(kDetail))
        detailIds << r.json().value("template_id").toString();
    QCOMPARE(detailIds, asked);
    // The check reads and never sends: the save itself has gone out once, whatever was learned.
    QCOMPARE(server.count(path), 1);
    // Said once, after the check, as it learned it: the shared box of the
    // unknown outcome only when nothing was learned, never before another.
    const QStringList boxes = texts("information");
    if (outcome == QStringLiteral("模板已保存")) {
        QCOMPARE(boxes, QStringList());
        QVERIFY(texts("toast").contains(QStringLiteral("模板已保存")));
        QVERIFY(!e.isVisible());
        return;
    }
    QCOMPARE(boxes.size(), 1);
    // The shared title and first line mark an outcome that is still unknown. They must be absent
    // when the check found that nothing was stored, because then the user can be told plainly to
    // save again.
    const bool unknownBox = boxes.first().startsWith(
        Service::unknownOutcomeTitle() + QLatin1Char('/') + Service::unknownOutcomeFirstLine());
    QVERIFY2(unknownBox == (outcome != QStringLiteral("模板没有保存到服务器，请重新保存")), qPrintable(boxes.first()));
    QTRY_VERIFY(e.isEnabled());
    if (outcome == QStringLiteral("未能确认模板是否已保存")) {
        QVERIFY(e.saveUnsure());
        QVERIFY(boxes.first().contains(QStringLiteral("未能确认模板是否已保存")));
        QVERIFY(!texts("toast").contains(QStringLiteral("模板没有保存到服务器，请重新保存")));
        return;
    }
    // Told what to do; what the next save does: undecidableSaveGoesAsANewTemplate.
    if (outcome.contains(QStringLiteral("另存为新模板")))
        return;
    server.scriptJson("POST", path, TestServer::ok());
    QTest::mouseClick(button(&e, QStringLiteral("保存模板")), Qt::LeftButton);
    QTRY_COMPARE(e.result(), int(QDialog::Accepted));
    const QList<TestServer::Request> sent = server.requests(path);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.last().body, sent.first().body);
    QCOMPARE(sent.last().header("X-Request-Id"), sent.first().header("X-Request-Id"));
    // Sent again under the same request id: what the service held before
    // the first one went out still holds.
    QCOMPARE(server.count(kList), isEdit ? 0 : 2);
}

// While the check after a lost save waits for its answer, the editor stays
// busy and nothing is said yet: the one message comes with what it learned.
void TestTemplates::lostSaveSaysNothingUntilChecked()
{
    const QJsonArray sent { tp("A") };
    ProcessTemplateEditDialog e(0, QJsonObject { { "name", "甲" }, { "processes", sent } });
    e.show();
    server.script("POST", kAdd, { TestServer::Reply::dropped() });
    // The held second answer keeps the check waiting for as long as the case needs, so the state
    // in between can be examined without depending on timing.
    server.script("POST", kList,
        { TestServer::Reply::json(TestServer::ok(QJsonArray())),
            TestServer::Reply::held(TestServer::ok(QJsonArray { listed("t1", "甲", sent) })) });
    QTest::mouseClick(button(&e, QStringLiteral("保存模板")), Qt::LeftButton);
    // The read before the save and the check. Once the second has reached the server, the lost
    // answer has been noticed, so silence from here on is meant and not just early.
    QTRY_COMPARE(server.count(kList), 2);
    QCOMPARE(texts("information"), QStringList());
    QCOMPARE(texts("toast"), QStringList());
    QVERIFY(!e.isEnabled());
    QCOMPARE(e.findChild<QLabel *>("templateStatus")->text(), QStringLiteral("正在核对服务器上的模板..."));

    server.releaseDelayedReplies();
    QTRY_COMPARE(e.result(), int(QDialog::Accepted));
    QCOMPARE(texts("toast"), QStringList { QStringLiteral("模板已保存") });
    QCOMPARE(texts("information"), QStringList());
}

// The check after a lost save is lost too: the editor stays open without
// knowing, and its next "保存模板" asks the service first. The template
// the save made is changed, never made a second time, and never one that
// was there before.
void TestTemplates::uncheckedSaveAsksFirst_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QJsonArray>("before");
    QTest::addColumn<QJsonArray>("check");
    QTest::addColumn<int>("adds");
    QTest::addColumn<QString>("updated"); // the template id the update went to

    const QJsonArray sent { tp("A") };
    // The check finds "t1" exactly as it was sent and as the editor still has it. Nothing is left
    // to send, so there is one add and no update.
    QTest::newRow("saved again unchanged")
        << false << QJsonArray() << QJsonArray { listed("t1", "甲", sent) } << 1 << QString();
    // The template is found by what was sent first, not by what the editor holds now. The new
    // price then goes to it as an update.
    QTest::newRow("a price changed meanwhile")
        << true << QJsonArray() << QJsonArray { listed("t1", "甲", sent) } << 1 << QStringLiteral("t1");
    // Both templates hold what was sent, but "t1" was there before the save. The update must go to
    // "t2", or it would overwrite somebody else's template.
    QTest::newRow("a price changed, the same template there before")
        << true << QJsonArray { listed("t1", "甲") }
        << QJsonArray { listed("t1", "甲", sent), listed("t2", "甲", sent) } << 1 << QStringLiteral("t2");
    // The one match was there before, so the save never arrived. It is sent a second time, which
    // gives two adds under one request id.
    QTest::newRow("saved again unchanged, only the same template there before")
        << false << QJsonArray { listed("t1", "甲") } << QJsonArray { listed("t1", "甲", sent) } << 2 << QString();
}

void TestTemplates::uncheckedSaveAsksFirst()
{
    QFETCH(bool, changed);
    QFETCH(QJsonArray, before);
    QFETCH(QJsonArray, check);
    QFETCH(int, adds);
    QFETCH(QString, updated);
    const QJsonArray sent { tp("A") };
    ProcessTemplateEditDialog e(0, QJsonObject { { "name", "甲" }, { "processes", sent } });
    e.show();
    auto *status = e.findChild<QLabel *>("templateStatus");
    server.script("POST", kAdd, { TestServer::Reply::dropped(), TestServer::Reply::json(TestServer::ok()) });
    // The first list request succeeds and the second, the check, fails. That leaves the editor
    // knowing what was there before but not whether its save arrived.
    server.script("POST", kList, { TestServer::Reply::json(TestServer::ok(before)), TestServer::Reply::error(500) });
    QTest::mouseClick(button(&e, QStringLiteral("保存模板")), Qt::LeftButton);
    QTRY_COMPARE(status->text(), QStringLiteral("未能确认模板是否已保存"));
    QTRY_VERIFY(e.isEnabled());
    QVERIFY(e.isVisible());
    // Column 2 is the price. The listing scripted next still has the old price of 1, so the lookup
    // has to use the content of the lost save to find it.
    if (changed)
        editorTable(&e)->item(0, 2)->setText(QStringLiteral("2.5"));

    server.scriptJson("POST", kList, TestServer::ok(check));
    server.scriptJson("POST", kUpdate, TestServer::ok());
    QTest::mouseClick(button(&e, QStringLiteral("保存模板")), Qt::LeftButton);
    QTRY_COMPARE(e.result(), int(QDialog::Accepted));
    // The read before the save, the failed check and the repeated check. The second click does not
    // add a fresh read before saving, as that would count the save's own template among the older
    // ones.
    QCOMPARE(server.count(kList), 3);
    QCOMPARE(server.count(kAdd), adds);
    const QList<TestServer::Request> added = server.requests(kAdd);
    // With one add this compares a request with itself; in the row with two adds it proves that
    // the repeated save kept its request id.
    QCOMPARE(added.last().header("X-Request-Id"), added.first().header("X-Request-Id"));
    QCOMPARE(server.count(kUpdate), updated.isEmpty() ? 0 : 1);
    if (!updated.isEmpty()) {
        const QJsonObject body = server.requests(kUpdate).first().json();
        QCOMPARE(body.value("template_id"), QJsonValue(updated));
        QCOMPARE(body.value("processes").toArray().first().toObject().value("price"), QJsonValue("2.5"));
    }
}

// Two templates made since the lost save hold what it sent: asking again
// would find them again, so the user is told to look at the list or save as
// a new template, and the next "保存模板" goes: read against what the service
// holds now, under a request id of its own, with what the editor holds.
void TestTemplates::undecidableSaveGoesAsANewTemplate_data()
{
    QTest::addColumn<bool>("changed");
    QTest::newRow("saved again unchanged") << false;
    QTest::newRow("a price changed meanwhile") << true;
}

void TestTemplates::undecidableSaveGoesAsANewTemplate()
{
    QFETCH(bool, changed);
    const QJsonArray sent { tp("A") };
    QWidget opener;
    opener.show();
    ProcessTemplateEditDialog e(0, QJsonObject { { "name", "甲" }, { "processes", sent } }, &opener);
    e.show();
    auto *status = e.findChild<QLabel *>("templateStatus");
    const QJsonArray twoMadeSince { listed("t1", "甲", sent), listed("t2", "甲", sent) };
    server.script("POST", kAdd, { TestServer::Reply::dropped(), TestServer::Reply::json(TestServer::ok()) });
    // Three reads with different uses: what was there before the first save, the check that finds
    // two matches, and what is there before the second save. In the third the two templates count
    // as older ones.
    server.script("POST", kList,
        { TestServer::Reply::json(TestServer::ok(QJsonArray())), TestServer::Reply::json(TestServer::ok(twoMadeSince)),
            TestServer::Reply::json(TestServer::ok(twoMadeSince)) });
    QTest::mouseClick(button(&e, QStringLiteral("保存模板")), Qt::LeftButton);
    QTRY_COMPARE(status->text(), QStringLiteral("无法确认模板是否已保存，再次保存将另存为新模板"));
    QTRY_VERIFY(e.isEnabled());
    const QStringList boxes = texts("information");
    QVERIFY2(
        boxes.last().contains(QStringLiteral("模板列表")) && boxes.last().contains(QStringLiteral("另存为一个新模板")),
        qPrintable(boxes.join('|')));
    // The two flags part here. Asking again would bring nothing new, so the next save need not
    // check first; but a stored template is still possible, so the list has to be read again after
    // closing.
    QVERIFY(!e.saveUnsure());
    QVERIFY(e.serviceMayHoldSave());
    QCOMPARE(server.count(kList), 2);
    if (changed)
        editorTable(&e)->item(0, 2)->setText(QStringLiteral("2.5"));

    QTest::mouseClick(button(&e, QStringLiteral("保存模板")), Qt::LeftButton);
    QTRY_COMPARE(e.result(), int(QDialog::Accepted));
    // Read first, then sent as a new template; never checked again.
    QStringList order;
    for (const TestServer::Request &r : server.requests())
        order << r.path;
    // In words: read, save with lost answer, check, then read again and save. There is no list
    // request after the last add, because its answer came back.
    QCOMPARE(order, QStringList({ kList, kAdd, kList, kList, kAdd }));
    const QList<TestServer::Request> added = server.requests(kAdd);
    QVERIFY(!added.last().header("X-Request-Id").isEmpty());
    // An id of its own marks this as a different save. Under the old one the service could take it
    // for a repeat of the first and store nothing new.
    QVERIFY(added.last().header("X-Request-Id") != added.first().header("X-Request-Id"));
    const QJsonObject body = added.last().json();
    QVERIFY(!body.contains("template_id"));
    QCOMPARE(body.value("name"), QJsonValue("甲"));
    // The body is made from the rows as they are at the second click, so a changed price of 2.5 is
    // sent, and an unchanged one stays at 1.
    QCOMPARE(body.value("processes").toArray().first().toObject().value("price"),
        QJsonValue(changed ? QStringLiteral("2.5") : QStringLiteral("1")));
    QCOMPARE(server.count(kUpdate), 0);
    QCOMPARE(server.count(kDetail), 0);
}

// Opened from the list: the list reads again once the editor is closed,
// after a save, and with "取消" whenever the service may hold what the list
// has not read: a save the editor could not confirm, or one it found stored
// before the save that followed was refused.
void TestTemplates::listReadsAgainAfterUnsureSave_data()
{
    QTest::addColumn<bool>("foundThenRefused");
    QTest::newRow("not confirmed") << false;
    QTest::newRow("found stored, the update that followed refused") << true;
}

void TestTemplates::listReadsAgainAfterUnsureSave()
{
    QFETCH(bool, foundThenRefused);
    // The one process becomes the first row of the new template, so the callback below just has to
    // fill in the name before it can save.
    auto d = openList({ tp("A") }, {});
    server.script("POST", kAdd, { TestServer::Reply::dropped() });
    server.script(
        "POST", kList, { TestServer::Reply::json(TestServer::ok(QJsonArray())), TestServer::Reply::error(500) });
    server.scriptJson("POST", kUpdate, TestServer::refused(QStringLiteral("模板名称已存在")));
    // Stays at -1 if the callback never runs, which the comparison below would then report.
    int whileOpen = -1;
    QString statusAtClose;
    onNext<ProcessTemplateEditDialog>([&](ProcessTemplateEditDialog *e) {
        e->findChild<QLineEdit *>("templateName")->setText(QStringLiteral("甲"));
        button(e, QStringLiteral("保存模板"))->click();
        auto *status = e->findChild<QLabel *>("templateStatus");
        // Closed whatever happens, so that a failure cannot leave exec() up.
        const auto ended = [&](const QString &text) {
            // Waits inside the callback and so within the dialog's own event loop. Both conditions
            // are needed: a click on the save button has no effect while the editor is still
            // disabled.
            return QTest::qWaitFor([&] { return status->text() == text && e->isEnabled(); }, 30000);
        };
        // The listing now holds "t1" as first sent, so the editor finds its lost save and sends
        // the price of 2.5 as an update, which is refused. The editor still has an error on
        // screen, yet the service holds a template the list has never shown.
        if (ended(QStringLiteral("未能确认模板是否已保存")) && foundThenRefused) {
            editorTable(e)->item(0, 2)->setText(QStringLiteral("2.5"));
            server.scriptJson("POST", kList, TestServer::ok(QJsonArray { listed("t1", "甲", QJsonArray { tp("A") }) }));
            button(e, QStringLiteral("保存模板"))->click();
            ended(QStringLiteral("保存失败"));
        }
        whileOpen = server.count(kList);
        statusAtClose = status->text();
        // Scripted before the reject, as the list reads again as soon as the editor's event loop
        // ends.
        server.scriptJson("POST", kList, TestServer::ok(QJsonArray { listed("t1", "甲") }));
        e->reject();
    });
    QTest::mouseClick(button(d.get(), QStringLiteral("新增模板")), Qt::LeftButton);
    // The first load, the editor's read before its save and its checks.
    QCOMPARE(whileOpen, foundThenRefused ? 4 : 3);
    QCOMPARE(statusAtClose, foundThenRefused ? QStringLiteral("保存失败") : QStringLiteral("未能确认模板是否已保存"));
    QCOMPARE(server.count(kUpdate), foundThenRefused ? 1 : 0);
    auto *table = d->findChild<QTableWidget *>("templateList");
    QTRY_COMPARE(column(table, 0), QStringList { "甲" });
    // Exactly one more than while the editor was open: the reload on closing, and no other.
    QCOMPARE(server.count(kList), whileOpen + 1);
}

void TestTemplates::templateHolds_data()
{
    QTest::addColumn<QJsonObject>("stored");
    QTest::addColumn<bool>("holds");
    const QJsonArray sent { tp("A"), tp("B", "成品工艺", "0.5") };
    const auto stored = [](const QJsonValue &name, const QJsonValue &processes) {
        return QJsonObject { { "_id", "t1" }, { "name", name }, { "count", 2 }, { "processes", processes } };
    };
    // Gives a copy of what was sent with one key of process `i` changed, or taken out when the
    // value is Undefined. Arrays and objects are values here, so both the process and the array
    // have to be written back.
    const auto with = [&](int i, const QString &key, const QJsonValue &v) {
        QJsonArray out = sent;
        QJsonObject p = out.at(i).toObject();
        if (v.isUndefined())
            p.remove(key);
        else
            p.insert(key, v);
        out.replace(i, p);
        return out;
    };
    QTest::newRow("as sent") << stored("甲", sent) << true;
    QTest::newRow("name kept with blanks") << stored(" 甲 ", sent) << true;
    QTest::newRow("another name") << stored("甲2", sent) << false;
    QTest::newRow("name not a text") << stored(7, sent) << false;
    QTest::newRow("no processes") << QJsonObject { { "name", "甲" } } << false;
    QTest::newRow("one process fewer") << stored("甲", QJsonArray { sent.at(0) }) << false;
    // The order of the processes is part of the content, so the same two the other way round are
    // not a match.
    QTest::newRow("processes in another order") << stored("甲", QJsonArray { sent.at(1), sent.at(0) }) << false;
    QTest::newRow("a process not an object") << stored("甲", QJsonArray { sent.at(0), "B" }) << false;
    QTest::newRow("another price") << stored("甲", with(1, "price", "0.6")) << false;
    QTest::newRow("another category") << stored("甲", with(1, "gyname", "车缝工坊")) << false;
    // The number 0.5 and the text "0.5" are taken as the same value, since the service may return
    // a price in either form. The check would otherwise miss a template that was stored.
    QTest::newRow("a price kept as a number") << stored("甲", with(1, "price", 0.5)) << true;
    // A missing key counts as an empty text. Together with the row after it, where an extra "_id"
    // is ignored, this means that only the keys that were sent are compared.
    QTest::newRow("an empty text left out") << stored("甲", with(0, "content", QJsonValue::Undefined)) << true;
    QTest::newRow("a key of the service's own") << stored("甲", with(0, "_id", "p1")) << true;
    QTest::newRow("other per-size prices") << stored(
        "甲", with(0, "multiprices", QJsonArray { QJsonObject { { "sizes", QJsonArray { "S" } }, { "price", "2" } } }))
                                           << false;
}

void TestTemplates::templateHolds()
{
    // The name and the processes given to the check are the same as `sent` in the data function.
    // They are written out twice, so a change to one needs the other.
    QFETCH(QJsonObject, stored);
    QTEST(ProcessTemplate::holds(stored, QStringLiteral("甲"), QJsonArray { tp("A"), tp("B", "成品工艺", "0.5") }),
        "holds");
}

void TestTemplates::saveStaysBusyUntilAnswered()
{
    // A slow reply outlasts the time-out: the retry carries the same request
    // id, and nothing can send the template a second time meanwhile.
    // Both answers are held: the first attempt is timed out once the server
    // has it, the retry waits under the long limit until the second click
    // has been refused.
    Service::setTestLimits(120000, 1);
    const HeldRepliesTimeOut timeOut(server, 1);
    ProcessTemplateEditDialog e(0, QJsonObject { { "name", "甲" }, { "processes", QJsonArray { tp("A") } } });
    e.show();
    // The answer is held and not just slow, so the case decides when it arrives: not before the
    // second click has been tried.
    server.script("POST", kAdd, { TestServer::Reply::held(TestServer::ok()) });
    QPushButton *save = button(&e, QStringLiteral("保存模板"));
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY(texts("toast").contains(QStringLiteral("网络超时")));
    // Either the whole dialog or the button alone may be blocked; both keep the click that follows
    // from doing anything.
    QVERIFY(!e.isEnabled() || !save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    // Two requests, from the first attempt and its retry. A third would have come from the second
    // click.
    QTRY_COMPARE(server.count(kAdd), 2);
    server.releaseDelayedReplies();
    QTRY_COMPARE(e.result(), int(QDialog::Accepted));
    const QList<TestServer::Request> sent = server.requests(kAdd);
    QVERIFY(!sent.isEmpty());
    for (const TestServer::Request &r : sent)
        QCOMPARE(r.header("X-Request-Id"), sent.first().header("X-Request-Id"));
    // The case must not end while an answer is still going out, as the next one clears the same
    // server.
    QTRY_VERIFY(server.idle());
}

// --- the process editor -----------------------------------------------------

std::unique_ptr<ZgyManager> TestTemplates::openEditor(const QJsonObject &data)
{
    // The editor loads its order as it opens, so the answer has to be in place first. As in
    // openList, the waits stand in a lambda because their macros return without a value.
    server.scriptJson("POST", kLoad, TestServer::ok(data));
    auto m = std::make_unique<ZgyManager>(QStringLiteral("o-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    m->show();
    [&] {
        QTRY_VERIFY(m->isLoaded());
        QTRY_VERIFY(m->isEnabled());
    }();
    return m;
}

// Appending and replacing treat names in opposite ways: appended processes are renamed until they
// are unique, while a replace takes the names as stored. The steps share one editor, so each
// begins with the rows the one before left.
void TestTemplates::applyReplaceAndAppend()
{
    const QJsonObject data { { "_id", "o-1" }, { "bcpgy", QJsonArray() }, { "cpgf", QJsonArray { orderProc("A") } },
        { "cpgy", QJsonArray() } };
    const QJsonObject tpl { { "processes", QJsonArray { tp("A"), tp("A", "成品工艺") } } };
    auto m = openEditor(data);
    auto *table = m->findChild<QTableWidget *>("tableWidget");

    // A template without processes changes nothing even when it should replace, so the order's
    // rows are not wiped and the editor does not count as changed.
    m->applyTemplate(QJsonObject(), true);
    QCOMPARE(texts("toast"), QStringList({ "模板没有工序内容" }));
    QCOMPARE(column(table, 0), QStringList({ "A" }));
    QVERIFY(!m->hasUnsavedChanges());

    m->applyTemplate(tpl, false);
    // Names must be unique over the whole order and not just within a category. "A" is taken, so
    // the first becomes "A(2)" and the second, although in "成品工艺", becomes "A(3)".
    QCOMPARE(column(table, 0), QStringList({ "A", "A(2)", "A(3)" }));
    QCOMPARE(column(table, 1), QStringList({ "车缝工坊", "车缝工坊", "成品工艺" }));
    QCOMPARE(texts("toast").last(), QStringLiteral("已追加2个工序"));
    QCOMPARE(texts("information"), QStringList({ "工序名称已调整/为避免重名，已自动调整2个工序名称。" }));
    QVERIFY(m->hasUnsavedChanges());

    // Replacing keeps the stored names, repeats and blanks included.
    m->applyTemplate(QJsonObject { { "processes", QJsonArray { tp("A"), tp("A"), QJsonValue(1) } } }, true);
    QCOMPARE(column(table, 0), QStringList({ "A", "A", "" }));
    QCOMPARE(texts("toast").last(), QStringLiteral("已应用模板"));
    QCOMPARE(texts("information").size(), 1);
    // So saving refuses until they are fixed.
    QTest::mouseClick(button(m.get(), QStringLiteral("确定保存")), Qt::LeftButton);
    QCOMPARE(server.count(kSave), 0);

    // Answers the question about unsaved changes with no, so the editor has to stay open.
    UiSeam::setNextAnswer(false);
    m->reject();
    QVERIFY(m->isVisible());
}

void TestTemplates::applyInOneCategoryView()
{
    const QJsonObject data { { "_id", "o-1" }, { "bcpgy", QJsonArray { orderProc("裁片") } },
        { "cpgf", QJsonArray { orderProc("合肩") } }, { "cpgy", QJsonArray { orderProc("包装") } } };
    auto m = openEditor(data);
    auto *combo = m->findChild<QComboBox *>("comboBox_category");
    auto *table = m->findChild<QTableWidget *>("tableWidget");
    combo->setCurrentText(QStringLiteral("成品工艺"));
    // A price typed in the view is kept through the switch.
    table->item(0, ZgyManager::COL_PRICE)->setText(QStringLiteral("0.9"));

    m->applyTemplate(
        QJsonObject { { "processes", QJsonArray { tp("绣花", "半成品工艺"), tp("上袖"), tp("包装", "成品工艺") } } },
        false);
    // The appended processes belong to three categories, so the view goes back to all of them;
    // otherwise two of the new rows would be out of sight.
    QCOMPARE(combo->currentText(), QStringLiteral("全部"));

    server.scriptJson("POST", kSave, TestServer::ok());
    QTest::mouseClick(button(m.get(), QStringLiteral("确定保存")), Qt::LeftButton);
    QTRY_COMPARE(server.count(kSave), 1);
    const QJsonObject body = server.requests(kSave).first().json();
    // Each process is filed by its category, behind those already there. "包装" is taken, so the
    // appended one is "包装(2)", and the price of 0.9 is found on the first of the two.
    QCOMPARE(names(body.value("bcpgy").toArray()), QStringList({ "裁片", "绣花" }));
    QCOMPARE(names(body.value("cpgf").toArray()), QStringList({ "合肩", "上袖" }));
    QCOMPARE(names(body.value("cpgy").toArray()), QStringList({ "包装", "包装(2)" }));
    QCOMPARE(body.value("cpgy").toArray().first().toObject().value("price"), QJsonValue("0.9"));
    // The total goes out as a text: three processes from the order and three from the template.
    // The second load request after it shows that the editor reads the order again once it is
    // saved.
    QCOMPARE(body.value("allzgynum"), QJsonValue("6"));
    QTRY_COMPARE(server.count(kLoad), 2);
}

void TestTemplates::openListAndAppend()
{
    const QJsonObject data { { "_id", "o-1" }, { "bcpgy", QJsonArray() }, { "cpgf", QJsonArray { orderProc("A") } },
        { "cpgy", QJsonArray { orderProc("B") } } };
    auto m = openEditor(data);
    m->findChild<QComboBox *>("comboBox_category")->setCurrentText(QStringLiteral("成品工艺"));
    server.scriptJson("POST", kList, TestServer::ok(QJsonArray { listed("t1", "甲", QJsonArray { tp("C") }) }));
    QString asked;
    // The list opened by the editor is handled in a callback. The click on apply returns after the
    // question has been answered, so the recorded text can be read on the next line.
    onNext<ProcessTemplateListDialog>([&](ProcessTemplateListDialog *d) {
        auto *t = d->findChild<QTableWidget *>("templateList");
        QTRY_COMPARE(t->rowCount(), 1);
        t->setCurrentCell(0, 0);
        UiSeam::setNextButton(QStringLiteral("追加到末尾"));
        button(d, QStringLiteral("应用选中模板"))->click();
        asked = UiSeam::boxesOfKind("box").value(0).text;
    });
    QPushButton *templates = button(m.get(), QStringLiteral("模板管理"));
    QVERIFY(templates->isEnabled());
    QTest::mouseClick(templates, Qt::LeftButton);
    // The question counts the whole order, not only the category shown.
    QCOMPARE(asked, QStringLiteral("当前订单已有 2 个工序，模板包含 1 个工序。"));
    // The table had shown "B" alone. After the append it holds all three, as the view has gone
    // back to all categories.
    QCOMPARE(column(m->findChild<QTableWidget *>("tableWidget"), 0), QStringList({ "A", "B", "C" }));
    UiSeam::setNextAnswer(true);
}

// In one category's view a new template holds the rows the table shows,
// both from "保存为模板" and from the list's "新增模板"; the list's apply
// question still counts the whole order, which "覆盖工序" would replace.
void TestTemplates::oneCategoryTemplatesTakeShownRows()
{
    const QJsonObject data { { "_id", "o-1" }, { "bcpgy", QJsonArray { orderProc("裁片") } },
        { "cpgf", QJsonArray { orderProc("合肩"), orderProc("上袖") } }, { "cpgy", QJsonArray() } };
    auto m = openEditor(data);
    auto *combo = m->findChild<QComboBox *>("comboBox_category");
    combo->setCurrentText(QStringLiteral("车缝工坊"));

    server.scriptJson("POST", kAdd, TestServer::ok());
    QStringList saved;
    onNext<ProcessTemplateEditDialog>([&](ProcessTemplateEditDialog *e) {
        // The shown category has two rows. "裁片" from the other category must be missing, although
        // the order holds it.
        saved = column(editorTable(e), 0) + column(editorTable(e), 1);
        e->reject();
    });
    QTest::mouseClick(button(m.get(), QStringLiteral("保存为模板")), Qt::LeftButton);
    QCOMPARE(saved, QStringList({ "合肩", "上袖", "车缝工坊", "车缝工坊" }));

    server.scriptJson("POST", kList, TestServer::ok(QJsonArray { listed("t1", "甲", QJsonArray { tp("C") }) }));
    QStringList preset;
    QString asked;
    onNext<ProcessTemplateListDialog>([&](ProcessTemplateListDialog *d) {
        auto *t = d->findChild<QTableWidget *>("templateList");
        QTRY_VERIFY(t->rowCount() == 1 && d->isEnabled());
        // Set from inside the list's callback, because the editor opens on top of the list. The
        // inner click returns when the editor has been rejected, and the list can then be used
        // further.
        onNext<ProcessTemplateEditDialog>([&](ProcessTemplateEditDialog *e) {
            preset = column(editorTable(e), 0);
            e->reject();
        });
        button(d, QStringLiteral("新增模板"))->click();
        t->setCurrentCell(0, 0);
        UiSeam::setNextButton(QStringLiteral("取消"));
        button(d, QStringLiteral("应用选中模板"))->click();
        asked = UiSeam::boxesOfKind("box").value(0).text;
        d->reject();
    });
    QTest::mouseClick(button(m.get(), QStringLiteral("模板管理")), Qt::LeftButton);
    QCOMPARE(preset, QStringList({ "合肩", "上袖" }));
    QCOMPARE(asked, QStringLiteral("当前订单已有 3 个工序，模板包含 1 个工序。"));

    // A shown category without rows applies nothing without asking: the
    // other categories still hold processes a replace would remove.
    combo->setCurrentText(QStringLiteral("成品工艺"));
    QTest::mouseClick(button(m.get(), QStringLiteral("保存为模板")), Qt::LeftButton);
    QCOMPARE(texts("toast"), QStringList({ "请先添加工序" }));
    onNext<ProcessTemplateListDialog>([&](ProcessTemplateListDialog *d) {
        auto *t = d->findChild<QTableWidget *>("templateList");
        QTRY_VERIFY(t->rowCount() == 1 && d->isEnabled());
        t->setCurrentCell(0, 0);
        UiSeam::setNextButton(QStringLiteral("取消"));
        button(d, QStringLiteral("应用选中模板"))->click();
        // Index 1, since the records of this case still include the question from the first visit
        // to the list.
        asked = UiSeam::boxesOfKind("box").value(1).text;
        d->reject();
    });
    QTest::mouseClick(button(m.get(), QStringLiteral("模板管理")), Qt::LeftButton);
    QCOMPARE(asked, QStringLiteral("当前订单已有 3 个工序，模板包含 1 个工序。"));
    QCOMPARE(column(m->findChild<QTableWidget *>("tableWidget"), 0), QStringList());
    QCOMPARE(server.count(kAdd), 0);
    QVERIFY(!m->hasUnsavedChanges());
}

void TestTemplates::saveAsTemplate()
{
    // An order without processes is turned away before any editor opens, so no handler is needed
    // for this click.
    auto empty = openEditor(QJsonObject { { "_id", "o-1" }, { "cpgf", QJsonArray() } });
    QTest::mouseClick(button(empty.get(), QStringLiteral("保存为模板")), Qt::LeftButton);
    QCOMPARE(texts("toast"), QStringList({ "请先添加工序" }));

    QJsonObject withGroups = orderProc("B");
    withGroups.insert("multiprices", QJsonArray { QJsonObject { { "sizes", QJsonArray { "S" } }, { "price", "2" } } });
    auto m = openEditor(QJsonObject {
        { "_id", "o-1" }, { "bcpgy", QJsonArray { orderProc("A") } }, { "cpgf", QJsonArray { withGroups } } });
    server.scriptJson("POST", kAdd, TestServer::ok());
    // Saves the editor as it was filled, so the request below shows exactly what the process
    // editor passed on: the order's name and its rows in the order of the categories.
    onNext<ProcessTemplateEditDialog>(
        [](ProcessTemplateEditDialog *e) { button(e, QStringLiteral("保存模板"))->click(); });
    QTest::mouseClick(button(m.get(), QStringLiteral("保存为模板")), Qt::LeftButton);
    QTRY_COMPARE(server.count(kAdd), 1);
    const QJsonObject body = server.requests(kAdd).first().json();
    QCOMPARE(body.value("name"), QJsonValue("卫衣"));
    const QJsonArray processes = body.value("processes").toArray();
    QCOMPARE(names(processes), QStringList({ "A", "B" }));
    QCOMPARE(processes.at(0).toObject().value("gyname"), QJsonValue("半成品工艺"));
    // Per-size prices do not travel into templates.
    QCOMPARE(processes.at(1).toObject().value("multiprices"), QJsonValue(QJsonArray()));
    // Making a template reads the order's rows and leaves them alone, so closing the process
    // editor afterwards has nothing to ask about.
    QVERIFY(!m->hasUnsavedChanges());
}

TESS_TEST_MAIN(TestTemplates)
#include "tst_templates.moc"
