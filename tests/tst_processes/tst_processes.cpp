// The process record, the single-process dialog and the process editor
// against the loopback test server: what the editor shows, what it sends
// when it saves, and what it refuses to send.

#include "base/settings.h"
#include "common/getlistdialog.h"
#include "common/stepguidewidget.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "modalanswerer.h"
#include "net/httpclient.h"
#include "net/service.h"
#include "processes/gydialog.h"
#include "processes/processtemplatelistdialog.h"
#include "processes/zgymanager.h"
#include "records/processentry.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Both paths serve as keys for the replies scripted on the test server and for the requests read
// back from it. A count on kLoad therefore shows how often the editor has read the order: 1 after
// opening, 2 once a save has been accepted, still 1 after a refused one.
const QString kLoad = QStringLiteral("/admin/getorderinfo");
const QString kSave = QStringLiteral("/admin/updateorder");
// The piecework measure. It is compared as text, and it decides which field a figure lands in:
// this one pays by price, "计时方式" by wage, and "月薪人员" has neither.
const QString kPiece = QStringLiteral("计件方式");

// Builds the row through ProcessEntry instead of by hand, so it carries the full set of keys that
// toJson() writes and looks like a stored process. The five registration rules are fixed because
// no caller varies them; the wage stays empty unless the row is paid by the hour.
QJsonObject proc(const QString &name, const QString &measure, const QString &price, const QString &wage = QString())
{
    ProcessEntry e;
    e.zgyname = name;
    e.measure = measure;
    e.price = price;
    e.wage = wage;
    e.bundletype = QStringLiteral("分扎登记");
    e.limit = QStringLiteral("多次登记但不超总数");
    e.autonum = QStringLiteral("自动填入裁床数量");
    e.showallbundle = QStringLiteral("只显示扫码扎");
    e.hideprice = QStringLiteral("不隐藏工价");
    return e.toJson();
}

// The arguments follow the order in which the editor lists the categories: "半成品工艺", "车缝工坊",
// "成品工艺". The "_id", number and style match what openEditor() passes to the editor, so the reply
// belongs to the order asked for.
QJsonObject order(const QJsonArray &bcpgy, const QJsonArray &cpgf, const QJsonArray &cpgy)
{
    return QJsonObject { { "_id", "o-1" }, { "id", "NO-1" }, { "style", "卫衣" }, { "bcpgy", bcpgy }, { "cpgf", cpgf },
        { "cpgy", cpgy }, { "num", "100" } };
}

// Matches the whole caption and returns the first hit, hidden buttons included, or null when there
// is none. Callers such as addProcess() use the result directly, so a changed caption in the
// program ends in a null pointer here and not in a readable comparison.
QPushButton *button(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Joins title and text as "title/text", or gives the text alone when the box has no title. Records
// pile up in the order shown until they are cleared, so last() is the newest box, and a comparison
// of the whole list also proves that no further box of that kind appeared.
QStringList boxTexts(const QString &kind)
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(kind))
        out << (b.title.isEmpty() ? b.text : b.title + QLatin1Char('/') + b.text);
    return out;
}

// Reads one column from top to bottom, so a comparison checks the rows and their order together.
// Each cell of that column must hold an item: item() returns null for a cell never filled, and it
// is used unchecked.
QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << t->item(r, c)->text();
    return out;
}

} // namespace

// One test server and one main window serve all cases. initTestCase() connects them to the program
// once; init() then resets requests, recorded boxes and remembered settings before each case and
// each data row, and cleanup() waits until the main window is usable again. A case can therefore
// count requests and boxes from zero, but a setting that init() does not list has to be set by the
// case that depends on it.
class TestProcesses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entryReading_data();
    void entryReading();
    void entryWriting();

    void dialogOkChecksInOrder();
    void dialogRefusesUnfinishedPrices_data();
    void dialogRefusesUnfinishedPrices();
    void dialogHandsOutFiguresAsRead();
    void dialogKeepsStoredPrices_data();
    void dialogKeepsStoredPrices();
    void widenedPriceNamesTheFirstKey_data();
    void widenedPriceNamesTheFirstKey();
    void editKeepsAPriceTheDialogCannotTake();
    void dialogPriceSaysWhatItRefuses_data();
    void dialogPriceSaysWhatItRefuses();
    void dialogGroups();
    void dialogSignButtonsShowTheirSigns();
    void dialogRememberedChoices();
    void dialogMeasures();
    void dialogRenameOnlyWhenOffered();

    void editorLoadsAndTotals();
    void templateListKeepsTheCategoryView();
    void editorEmptyOrder();
    void priceEditorKeys();
    void addRefusesNamesOfOtherCategories();
    void addTrimsNames();
    void singleCategorySaveKeepsOtherLists();
    void allViewSaveBody();
    void duplicatesSendNothing();
    void refusedSaveKeepsTable();
    void failedLoadBlocksSaving_data();
    void failedLoadBlocksSaving();
    void closingWithChangesAsks();
    void movesAndContextDelete();
    void editThroughTheDialog();
    void closingMidRequestFreesMainWindow();
    void registrationsOfTheOrder();

private:
    // Returns an editor that has read the given order and is ready for input; the caller owns it.
    // It only suits replies that load, because it waits for isLoaded(). Cases with a failing or
    // held load build their ZgyManager themselves.
    std::unique_ptr<ZgyManager> openEditor(const QJsonObject &data);
    // The table belongs to the editor, so the pointer is good only as long as the editor lives.
    QTableWidget *table(ZgyManager *m) { return m->findChild<QTableWidget *>("tableWidget"); }
    // Gives the raw label text, markup included, which is why the expected totals contain the bold
    // tags. The name must exist, since the result of the lookup is not checked.
    QString label(ZgyManager *m, const char *name) { return m->findChild<QLabel *>(name)->text(); }
    // Adds a process through "新增工序" as the user does; category is the
    // chooser's button in the all-categories view.
    void addProcess(ZgyManager *m, const QString &name, const QString &price, const QString &category = QString());

    // Declared before mainWindow, so it is destroyed after it and still stands while the window
    // goes.
    TestServer server;
    // Stands in for the program's main window, which the editor disables while a request is
    // running and enables again afterwards. cleanup() and closingMidRequestFreesMainWindow() watch
    // that state.
    std::unique_ptr<QWidget> mainWindow;
};

void TestProcesses::initTestCase()
{
    // Has to be set before the first request, or the program's calls would not reach the test
    // server.
    serviceBaseUrl = server.baseUrl();
    // The "belong_id" given here comes back in the body of the load request, which
    // editorLoadsAndTotals() compares as a whole; change both together.
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" } });
    mainWindow = std::make_unique<QWidget>();
    // Only the plain pointer is handed over; this object keeps the ownership. The window is thus
    // kept for the whole run and not made anew for each case.
    UserStore::setMainWindow(mainWindow.get());
}

void TestProcesses::init()
{
    // Without this, requests(...).first() could return a request of the case before, and the exact
    // counts such as "one save, two loads" would not hold.
    server.clear();
    UiSeam::clearRecords();
    // A case that failed in the middle of a request may leave the window disabled; the next one
    // must not inherit that.
    mainWindow->setEnabled(true);
    // Keeps the step guide from appearing over the editor. editorEmptyOrder() empties the same key
    // because it wants to see the guide.
    SetInidate("zgyManager/stepGuide", "false");
    // The dialog stores the choices made for these rules and presets the next dialog with them, as
    // dialogRememberedChoices() shows. Emptying them lets each case start from the dialog's
    // defaults, whatever ran before.
    for (const char *key : { "CUT/ISBUNDLE", "CUT/ISLIMIT", "CUT/ISAUTONUM", "CUT/ISSHOWALL", "CUT/ISHIDEPRICE" })
        SetInidate(QLatin1String(key), QString());
    // As long as a hold: an immediate reply may take seconds on a busy
    // machine, and a time-out comes only where a case asks for one.
    Service::setTestLimits(120000, 0);
}

void TestProcesses::cleanup()
{
    // Keeps the event loop running until the window is enabled again, so a request finishing late
    // ends within the case that sent it. If the window stays disabled, the wait runs out and that
    // case fails, not the next one.
    QTRY_VERIFY(mainWindow->isEnabled());
}

// --- the record -----------------------------------------------------------

void TestProcesses::entryReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("groups");
    // The ordinary form: figures are stored as text, and one object in the list makes one group.
    QTest::newRow("texts") << QByteArray(
        R"({"zgyname":"绣花","price":"1.5","multiprices":[{"sizes":["S"],"price":"2"}]})")
                           << "1.5"
                           << "绣花" << 1;
    // Numbers are not converted. The name 7 and the price 5 are both expected as empty text, so a
    // figure stored as a JSON number reads as not set.
    QTest::newRow("number where text is expected") << QByteArray(R"({"zgyname":7,"price":5})") << ""
                                                   << "" << 0;
    // A text that merely looks like a list is not parsed: "[]" in quotes counts as no groups, and
    // the name beside it is still read.
    QTest::newRow("groups not an array") << QByteArray(R"({"zgyname":"A","multiprices":"[]"})") << ""
                                         << "A" << 0;
    QTest::newRow("missing keys") << QByteArray("{}") << ""
                                  << "" << 0;
}

void TestProcesses::entryReading()
{
    QFETCH(QByteArray, json);
    const ProcessEntry e = ProcessEntry::fromJson(QJsonDocument::fromJson(json).object());
    // QTEST compares with the column of the current row, so these three checks need no QFETCH for
    // the expected values.
    QTEST(e.price, "price");
    QTEST(e.zgyname, "name");
    QTEST(e.multiprices.size(), "groups");
    // Written back, the groups are always an array and every other value a text.
    const QJsonObject out = e.toJson();
    QVERIFY(out.value("multiprices").isArray());
    // The number is the same for each row, the empty object included: toJson() writes its keys
    // whether or not they were read. That makes 19 texts and the groups.
    // singleCategorySaveKeepsOtherLists() relies on the same 20, so a new key changes both places.
    QCOMPARE(out.size(), 20);
    // Passes the key as the message, because a bare failure inside the loop would not tell which
    // value was not a text.
    for (auto it = out.begin(); it != out.end(); ++it)
        QVERIFY2(it.key() == "multiprices" || it.value().isString(), qPrintable(it.key()));
}

void TestProcesses::entryWriting()
{
    // A group is written with exactly these two keys, the sizes as a list and the price as text,
    // "12.5" and not 12.5.
    const MultiPriceGroup g { { "S", "M" }, "12.5" };
    QCOMPARE(g.toJson(), (QJsonObject { { "sizes", QJsonArray { "S", "M" } }, { "price", "12.5" } }));

    const QJsonArray groups { g.toJson() };
    ProcessEntry e;
    // The price goes where the measure pays; second price and groups stay as
    // handed in, whatever the measure.
    e.setPay(QStringLiteral("月薪人员"), QStringLiteral("无"), QStringLiteral("3"), groups);
    // Under "月薪人员" the "无" handed in as price is dropped: price and wage are both empty, while the
    // "3" arrives in secondprice.
    QCOMPARE(e.price, QString());
    QCOMPARE(e.secondprice, QStringLiteral("3"));
    QCOMPARE(e.wage, QString());
    QCOMPARE(e.toJson().value("multiprices").toArray(), groups);

    // The same record is used again on purpose, so leftovers would show. The "25" goes to wage,
    // and the empty second price replaces the "3" of the call before.
    e.setPay(QStringLiteral("计时方式"), QStringLiteral("25"), QString(), groups);
    QCOMPARE(e.wage, QStringLiteral("25"));
    QCOMPARE(e.price, QString());
    QCOMPARE(e.secondprice, QString());
    QCOMPARE(e.multiprices, groups);

    // Back to piecework: "1.5" goes to price, and the wage of 25 from the call before has to be
    // emptied, or the process would be paid both ways.
    e.setPay(kPiece, QStringLiteral("1.5"), QStringLiteral("2"), groups);
    QCOMPARE(e.price, QStringLiteral("1.5"));
    QCOMPARE(e.secondprice, QStringLiteral("2"));
    QCOMPARE(e.wage, QString());
    QCOMPARE(e.toJson().value("multiprices").toArray(), groups);
}

// --- the dialog -----------------------------------------------------------

void TestProcesses::dialogOkChecksInOrder()
{
    // Emptied so that the question about an empty piece price is asked further down. init() does
    // not reset this key, so the case must do it before the dialog needs it.
    SetInidate("CONFIG/SHOW_EMPTY_PIECE_PRICE_TIP", QString());
    gyDialog d(nullptr, QStringLiteral("新增工序"), false);
    d.show();
    auto *name = d.findChild<QLineEdit *>("lineEdit_name");
    auto *price = d.findChild<QLineEdit *>("lineEdit_price");
    QPushButton *ok = button(&d, QStringLiteral("确定"));

    // The first click meets an empty name, the second a name of three blanks. Both give the same
    // message, so the list below must hold it twice.
    QTest::mouseClick(ok, Qt::LeftButton);
    QTest::keyClicks(name, QStringLiteral("   "));
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(
        boxTexts("information"), QStringList({ "温馨提示/请先选择或输工序名称", "温馨提示/请先选择或输工序名称" }));

    // Prices of four decimals and wages of three, below ten million.
    const QList<QPair<QString, QString>> typedAndKept { { "12345678", "1234567" }, { "1.23456", "1.2345" },
        { "1,000.5", "1,000.5" }, { "-1e3", "13" } };
    // keyClicks sends one key at a time and each is judged against the text so far. From "-1e3"
    // the sign and the exponent are refused and 13 remains; the 8 of "12345678" would reach ten
    // million; the 6 of "1.23456" would be a fifth decimal. The comma of "1,000.5" is accepted.
    for (const auto &row : typedAndKept) {
        QTest::keyClicks(price, row.first);
        QCOMPARE(price->text(), row.second);
        price->clear();
    }
    auto *wage = d.findChild<QLineEdit *>("lineEdit_wage");
    QTest::keyClicks(wage, QStringLiteral("1.2345"));
    QCOMPARE(wage->text(), QStringLiteral("1.234"));
    wage->clear();

    // The name is checked before the price, so it must be filled in for the click to get as far as
    // the price check.
    name->setText(QStringLiteral("绣花"));
    // A lone point is the start of a valid figure, so the field has to let it be typed. Only "确定"
    // can tell that the figure was never finished.
    QTest::keyClicks(price, QStringLiteral("."));
    QCOMPARE(price->text(), QStringLiteral("."));
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(boxTexts("information").last(), QStringLiteral("温馨提示/计件单价不是完整的数字，请修改后再确定"));
    QVERIFY(d.isVisible());

    // An empty price asks; "取消" keeps the dialog open, "确定" accepts.
    price->clear();
    // The answer is laid down before the click because the box opens and is answered while the
    // click is still being handled.
    UiSeam::setNextAnswer(false);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(boxTexts("box").last(),
        QStringLiteral("温馨提示/计件单价未设置，如留空，员工扫码登记工序时，可自行填写单价，是否继续？"));
    QVERIFY(d.isVisible());
    UiSeam::setNextAnswer(true);
    QTest::mouseClick(ok, Qt::LeftButton);
    // Checks that the answer "确定" to the question closes the dialog as accepted, with the price
    // still empty.
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.getZgyName(), QStringLiteral("绣花"));
}

void TestProcesses::dialogRefusesUnfinishedPrices_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored"); // shown as the process holds it; empty: a lone "." typed
    QTest::addColumn<QString>("said");
    QTest::newRow("second price") << kPiece << "lineEdit_secondPrice"
                                  << ""
                                  << "第二单价不是完整的数字";
    QTest::newRow("hourly pay") << "计时方式"
                                << "lineEdit_wage"
                                << ""
                                << "计时时薪不是完整的数字";
    // The message counts the groups from 1, so the first and only group here is "第1组".
    QTest::newRow("group price") << kPiece << "lineEdit_groupPrice"
                                 << ""
                                 << "第1组分码单价不是完整的数字";
}

void TestProcesses::dialogRefusesUnfinishedPrices()
{
    QFETCH(QString, measure);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    QFETCH(QString, said);
    gyDialog d(nullptr, QStringLiteral("新增工序"), false);
    d.setZgyName(QStringLiteral("打扣"));
    d.setMeasureType(measure);
    // Gives the process a complete price first, so the field under test is the only one with
    // something to refuse. Under "计时方式" the same setter fills the wage field, which is why that
    // field is emptied before the point is typed.
    d.setPrice(QStringLiteral("1"));
    // A new dialog has no groups and therefore no group price field. The group must be set before
    // the field can be looked up by name.
    if (field == QLatin1String("lineEdit_groupPrice"))
        d.setMultiPricesJson({ QJsonObject { { "sizes", QJsonArray { "S" } }, { "price", "" } } });
    if (field == QLatin1String("lineEdit_secondPrice") && !stored.isEmpty())
        d.setSecondPrice(stored);
    else if (!stored.isEmpty())
        d.setPrice(stored);
    d.show();
    if (stored.isEmpty()) {
        d.findChild<QLineEdit *>(field)->clear();
        QTest::keyClicks(d.findChild<QLineEdit *>(field), QStringLiteral("."));
    }
    QTest::mouseClick(button(&d, QStringLiteral("确定")), Qt::LeftButton);
    // value(0) gives an empty text when no box appeared, so a missing refusal fails as a
    // comparison; first() on an empty list would not.
    QCOMPARE(boxTexts("information").value(0), QStringLiteral("温馨提示/%1，请修改后再确定").arg(said));
    QVERIFY(d.isVisible());
    // Rejected is also the result of a dialog that was never closed, so this says something only
    // together with the visibility check above it.
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

// A price the process holds that its field would not let be typed (from the
// editor's six-decimal cell, the workbook or the clipboard) goes out as it
// was given while the user leaves it: a change of the remark or the limits
// needs no new price. Changed, the field's limits hold, its eight characters
// too though it was widened to show the stored price whole: typed into the
// emptied field, the key past them is refused with a note as in a fresh
// dialog; changed in place, "确定" names the limit it passes.
void TestProcesses::dialogKeepsStoredPrices_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typedKept"); // what typing the stored figure leaves
    QTest::addColumn<QString>("note"); // the note under the field for the refused key
    QTest::addColumn<QString>("said"); // "确定" after a change in place
    // Seven characters fit the field, so only the decimals are at fault: typing stops at "1.2345",
    // and the note and "确定" both speak of four decimals.
    QTest::newRow("price of five decimals") << kPiece << "lineEdit_price"
                                            << "1.23456"
                                            << "1.2345"
                                            << "最多4位小数"
                                            << "计件单价最多4位小数";
    // This figure passes two limits, with nine characters and six decimals. Typing stops at the
    // third decimal, and after a change in place "确定" names the decimals, not the length.
    QTest::newRow("hourly pay of six decimals, longer than the field")
        << "计时方式"
        << "lineEdit_wage"
        << "25.123456"
        << "25.123"
        << "最多3位小数"
        << "计时时薪最多3位小数";
    // The same limit is worded in two ways: the note for the refused key gives the bound,
    // "须小于10000000", while "确定" counts the digits, "最多7位整数".
    QTest::newRow("second price of eight digits") << kPiece << "lineEdit_secondPrice"
                                                  << "12345678"
                                                  << "1234567"
                                                  << "须小于10000000"
                                                  << "第二单价最多7位整数";
    // Four decimals are allowed, so the length alone is at fault here: "1234.567" has eight
    // characters and the final 8 would be the ninth.
    QTest::newRow("price of nine characters") << kPiece << "lineEdit_price"
                                              << "1234.5678"
                                              << "1234.567"
                                              << "最多填写8个字符"
                                              << "计件单价最多填写8个字符";
    QTest::newRow("second price of nine characters") << kPiece << "lineEdit_secondPrice"
                                                     << "1234.5678"
                                                     << "1234.567"
                                                     << "最多填写8个字符"
                                                     << "第二单价最多填写8个字符";
    // Three decimals are allowed for a wage, so again only the ninth character is refused:
    // "12345.67" is what remains.
    QTest::newRow("hourly pay of nine characters") << "计时方式"
                                                   << "lineEdit_wage"
                                                   << "12345.678"
                                                   << "12345.67"
                                                   << "最多填写8个字符"
                                                   << "计时时薪最多填写8个字符";
    // The empty third and fourth values make the test skip the typing step. A group's price has no
    // validator to refuse a key, so its limit of six decimals is met only at "确定".
    QTest::newRow("group price of seven decimals") << kPiece << "lineEdit_groupPrice"
                                                   << "0.1234567"
                                                   << ""
                                                   << ""
                                                   << "第1组分码单价最多6位小数";
}

void TestProcesses::dialogKeepsStoredPrices()
{
    QFETCH(QString, measure);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    QFETCH(QString, typedKept);
    QFETCH(QString, note);
    QFETCH(QString, said);
    const bool group = field == QLatin1String("lineEdit_groupPrice");
    // Each step below needs a dialog in the same starting state. The price of 1 is replaced by the
    // stored one when the price or wage is under test; otherwise it stays, so that an empty first
    // price does not get in the way.
    auto preset = [&](gyDialog &d) {
        d.setZgyName(QStringLiteral("打扣"));
        d.setMeasureType(measure);
        d.setPrice(QStringLiteral("1"));
        if (field == QLatin1String("lineEdit_secondPrice"))
            d.setSecondPrice(stored);
        else if (group)
            d.setMultiPricesJson({ QJsonObject { { "sizes", QJsonArray { "S" } }, { "price", stored } } });
        else
            d.setPrice(stored);
        d.setContent(QStringLiteral("旧备注"));
    };
    // Reads the figure through the getter that belongs to the field. getPrice() serves both the
    // price and the wage, depending on the measure.
    auto handedOut = [&](gyDialog &d) {
        if (field == QLatin1String("lineEdit_secondPrice"))
            return d.getSecondPrice();
        if (group)
            return d.getMultiPrices().first().toObject().value("price").toString();
        return d.getPrice();
    };

    // Left as it was, with the remark changed: accepted, handed out whole.
    gyDialog kept(nullptr, QStringLiteral("编辑工序"), true);
    preset(kept);
    kept.show();
    // The stored figure must appear whole, even where it has nine characters and the field
    // normally takes eight; otherwise showing the process would already change its price.
    QCOMPARE(kept.findChild<QLineEdit *>(field)->text(), stored);
    // insert() writes at the cursor, which setting the text has left at the end. That is why the
    // result reads "旧备注，加固".
    kept.findChild<QLineEdit *>("lineEdit_content")->insert(QStringLiteral("，加固"));
    QTest::mouseClick(button(&kept, QStringLiteral("确定")), Qt::LeftButton);
    QCOMPARE(boxTexts("information"), QStringList());
    QCOMPARE(kept.result(), int(QDialog::Accepted));
    QCOMPARE(handedOut(kept), stored);
    QCOMPARE(kept.getContent(), QStringLiteral("旧备注，加固"));

    // Typed anew: the key past the field's limits is refused with a note.
    if (!typedKept.isEmpty()) {
        gyDialog typed(nullptr, QStringLiteral("编辑工序"), true);
        preset(typed);
        typed.show();
        QLineEdit *edit = typed.findChild<QLineEdit *>(field);
        edit->clear();
        QTest::keyClicks(edit, stored);
        QCOMPARE(edit->text(), typedKept);
        QVERIFY(!UiSeam::hints().isEmpty());
        // Compared as a set because one figure may have several keys refused: "25.123456" loses
        // its last three digits, and each may leave the same note. Another wording among them
        // would still fail.
        QCOMPARE(UiSeam::hints().toSet(), QSet<QString> { note });
        // Drops the notes of the typing step, so that the next step reads only what it causes
        // itself.
        UiSeam::clearRecords();
    }

    // Changed in place, still past the limits: "确定" names the limit.
    gyDialog changed(nullptr, QStringLiteral("编辑工序"), true);
    preset(changed);
    changed.show();
    QLineEdit *edit = changed.findChild<QLineEdit *>(field);
    // Replacing the selected first character keeps length and decimals as they were: "1234.5678"
    // becomes "3234.5678". The price now counts as changed while still breaking the same limit.
    edit->setSelection(0, 1);
    QTest::keyClicks(edit, QStringLiteral("3"));
    QCOMPARE(edit->text(), QStringLiteral("3") + stored.mid(1));
    // Applies to the rows with nine characters only. "1.23456" and "12345678" are within eight, so
    // their fields were not widened.
    if (!group && stored.size() > 8) {
        // Widened to the stored price, it takes no key past it, named by
        // the eight characters the field takes as typed.
        edit->end(false);
        QTest::keyClicks(edit, QStringLiteral("1"));
        QCOMPARE(edit->text(), QStringLiteral("3") + stored.mid(1));
        // Takes the newest note, since the keys before may have left others. With no note at all,
        // value(-1) gives an empty text and the comparison fails.
        QCOMPARE(UiSeam::hints().value(UiSeam::hints().size() - 1), QStringLiteral("最多填写8个字符"));
    }
    QTest::mouseClick(button(&changed, QStringLiteral("确定")), Qt::LeftButton);
    QCOMPARE(boxTexts("information").value(0), QStringLiteral("温馨提示/%1，请修改后再确定").arg(said));
    QVERIFY(changed.isVisible());
    QCOMPARE(changed.result(), int(QDialog::Rejected));
}

// A field widened to a stored price and not yet changed takes no key past
// it, and says so at the first key: the key inserts nothing, so it marks
// nothing changed. Loading the price says nothing, a stored price the
// field's decimals refuse included.
void TestProcesses::widenedPriceNamesTheFirstKey_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<int>("key");
    // Both ends are tried because a key is refused for the length of the whole text, wherever the
    // cursor stands.
    QTest::newRow("price, a digit at its end") << kPiece << "lineEdit_price"
                                               << "1234.5678" << false << int(Qt::Key_1);
    QTest::newRow("price, a digit at its start") << kPiece << "lineEdit_price"
                                                 << "1234.5678" << true << int(Qt::Key_5);
    QTest::newRow("second price, a digit at its end") << kPiece << "lineEdit_secondPrice"
                                                      << "1234.5678" << false << int(Qt::Key_1);
    // This figure also has more decimals than a wage may have. The note expected is still the one
    // about the eight characters.
    QTest::newRow("hourly pay of six decimals, a digit at its end") << "计时方式"
                                                                    << "lineEdit_wage"
                                                                    << "25.123456" << false << int(Qt::Key_1);
}

void TestProcesses::widenedPriceNamesTheFirstKey()
{
    QFETCH(QString, measure);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    QFETCH(bool, atStart);
    QFETCH(int, key);
    gyDialog d(nullptr, QStringLiteral("编辑工序"), true);
    d.setZgyName(QStringLiteral("打扣"));
    d.setMeasureType(measure);
    // For the second price an ordinary first price is set as well; in the other rows the stored
    // figure itself goes in through setPrice(), the wage included.
    if (field == QLatin1String("lineEdit_secondPrice")) {
        d.setPrice(QStringLiteral("1"));
        d.setSecondPrice(stored);
    } else {
        d.setPrice(stored);
    }
    d.show();
    QLineEdit *edit = d.findChild<QLineEdit *>(field);
    QCOMPARE(edit->text(), stored);
    // Has to be checked before the key is sent. Setting the stored price must not leave a note, as
    // the user has done nothing yet.
    QCOMPARE(UiSeam::hints(), QStringList());
    if (atStart)
        edit->home(false);
    else
        edit->end(false);
    QTest::keyClick(edit, Qt::Key(key));
    QCOMPARE(edit->text(), stored);
    // Compares the whole list, so exactly one note is allowed for the one refused key.
    QCOMPARE(UiSeam::hints(), QStringList { QStringLiteral("最多填写8个字符") });
}

// "编辑工序" on a process whose price the dialog's field would not let be
// typed: a change of its remark saves the price as it was.
void TestProcesses::editKeepsAPriceTheDialogCannotTake()
{
    // Five decimals are one more than the dialog's price field lets a user type, while the price
    // cell of the table takes six.
    auto m = openEditor(order({}, { proc("车缝", kPiece, "0.12345") }, {}));
    QTableWidget *t = table(m.get());
    // Registered before the double click, because the dialog is modal and the code after the click
    // runs only once it is closed. The handler leaves the price field alone and changes only the
    // remark.
    onNextModal<gyDialog>([](gyDialog *d) {
        d->findChild<QLineEdit *>("lineEdit_content")->setText(QStringLiteral("双针"));
        button(d, QStringLiteral("确定"))->click();
    });
    // The remark cell is used because a click on a price cell opens the editor within the table
    // instead of the dialog.
    const QPoint cell = t->visualItemRect(t->item(0, ZgyManager::COL_CONTENT)).center();
    // An item view takes a double click only on the item pressed before it, so a plain click on
    // the same cell goes first.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell);
    QTRY_COMPARE(TestHelpers::cellText(t, 0, ZgyManager::COL_CONTENT), QStringLiteral("双针"));
    QCOMPARE(boxTexts("information"), QStringList());
    QCOMPARE(t->item(0, ZgyManager::COL_PRICE)->text(), QStringLiteral("0.12345"));
    // The reply must be scripted before the click that sends the request.
    server.scriptJson("POST", kSave, TestServer::ok());
    QTest::mouseClick(button(m.get(), QStringLiteral("确定保存")), Qt::LeftButton);
    QTRY_COMPARE(server.requests(kSave).size(), 1);
    const QJsonObject sent = server.requests(kSave).first().json().value("cpgf").toArray().first().toObject();
    QCOMPARE(sent.value("price"), QJsonValue("0.12345"));
    QCOMPARE(sent.value("content"), QJsonValue("双针"));
    // An accepted save makes the editor read the order again. Waiting for that second load and for
    // the editor to be enabled keeps it from being destroyed in the middle of a request.
    QTRY_COMPARE(server.requests(kLoad).size(), 2);
    QTRY_VERIFY(m->isEnabled());
}

// A paste the price field cannot hold leaves a note under it; one longer
// than the field's eight characters is cut, and says so.
void TestProcesses::dialogPriceSaysWhatItRefuses_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("hints");
    // A paste is judged as one piece. Typed key by key this figure would leave "1.2345"; pasted,
    // nothing of it is taken.
    QTest::newRow("five decimals") << "1.23456"
                                   << "" << QStringList { "最多4位小数" };
    QTest::newRow("ten million") << "10000000"
                                 << "" << QStringList { "须小于10000000" };
    // The leading blank counts as a character: of the ten only " 1234.56" fits. What remains has
    // two decimals and passes, so the note speaks only of the length.
    QTest::newRow("cut at eight characters") << " 1234.5678"
                                             << " 1234.56" << QStringList { "最多填写8个字符" };
    QTest::newRow("blanks around, within eight") << " 12.5 "
                                                 << " 12.5 " << QStringList();
}

void TestProcesses::dialogPriceSaysWhatItRefuses()
{
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    QFETCH(QStringList, hints);
    gyDialog d(nullptr, QStringLiteral("新增工序"), false);
    d.setMeasureType(kPiece);
    d.show();
    auto *price = d.findChild<QLineEdit *>("lineEdit_price");
    // The price goes through the real clipboard and the paste key, since setText() would not take
    // the path of a user's paste.
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(price, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(price->text(), shown);
    QCOMPARE(UiSeam::hints(), hints);
}

// A figure typed up to its point is the figure ("12." is 12), in every price
// field; a group's price, which has no validator, is read the same way.
void TestProcesses::dialogHandsOutFiguresAsRead()
{
    gyDialog d(nullptr, QStringLiteral("新增工序"), false);
    d.setZgyName(QStringLiteral("打扣"));
    d.setMeasureType(kPiece);
    d.setMultiPricesJson({ QJsonObject { { "sizes", QJsonArray { "S" } }, { "price", "" } } });
    d.show();
    QTest::keyClicks(d.findChild<QLineEdit *>("lineEdit_price"), QStringLiteral("12."));
    QTest::keyClicks(d.findChild<QLineEdit *>("lineEdit_secondPrice"), QStringLiteral("1.50"));
    // Inserted in one go: full-width digits and a full-width point between blanks. They are read
    // as 13, the same as if the plain characters had been typed.
    d.findChild<QLineEdit *>("lineEdit_groupPrice")->insert(QStringLiteral(" １３． "));
    QTest::mouseClick(button(&d, QStringLiteral("确定")), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.getPrice(), QStringLiteral("12"));
    // Only an unfinished point is removed. The trailing zero of "1.50" stays, so the figure is not
    // rewritten as a number.
    QCOMPARE(d.getSecondPrice(), QStringLiteral("1.50"));
    QCOMPARE(d.getMultiPrices(), (QJsonArray { QJsonObject { { "sizes", QJsonArray { "S" } }, { "price", "13" } } }));

    gyDialog hourly(nullptr, QStringLiteral("新增工序"), false);
    hourly.setZgyName(QStringLiteral("整烫"));
    hourly.setMeasureType(QStringLiteral("计时方式"));
    hourly.show();
    // The wage field follows the same rule, and its figure comes out through getPrice(), because
    // the measure decides which field that getter reads.
    QTest::keyClicks(hourly.findChild<QLineEdit *>("lineEdit_wage"), QStringLiteral("25."));
    QTest::mouseClick(button(&hourly, QStringLiteral("确定")), Qt::LeftButton);
    QCOMPARE(hourly.result(), int(QDialog::Accepted));
    QCOMPARE(hourly.getPrice(), QStringLiteral("25"));
}

void TestProcesses::dialogGroups()
{
    gyDialog d(nullptr, QStringLiteral("新增工序"), false);
    d.show();
    QPushButton *plus = button(&d, QStringLiteral("+"));
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(plus, Qt::LeftButton);
    // The button stops at three groups, so the fourth press changes nothing.
    QCOMPARE(d.groupCount(), 3);
    // The hint comes before each group while it is switched on; the fourth press shows nothing.
    QCOMPARE(boxTexts("box").size(), 3);
    QCOMPARE(UiSeam::boxesOfKind("box").first().title, QStringLiteral("分码单价"));

    // Groups without sizes or without a price are not handed out.
    d.setMultiPricesJson({ QJsonObject { { "sizes", QJsonArray { "S", "M" } }, { "price", "12.5" } },
        QJsonObject { { "sizes", QJsonArray {} }, { "price", "3" } },
        QJsonObject { { "sizes", QJsonArray { "L" } }, { "price", "" } }, QJsonObject { { "price", "1" } },
        QJsonObject { { "sizes", QJsonArray { "XL" } }, { "price", "4" } },
        QJsonObject { { "sizes", QJsonArray { "F" } }, { "price", "5" } },
        QJsonObject { { "sizes", QJsonArray { "XS" } }, { "price", "6" } } });
    // The limit of the button does not apply to stored groups: the seven entries replace the three
    // groups and leave six rows. Of these, four are handed out, those of "S,M", "XL", "F" and
    // "XS", as only they have both sizes and a price.
    QCOMPARE(d.groupCount(), 6);
    const QJsonArray out = d.getMultiPrices();
    QCOMPARE(out.size(), 4);
    QCOMPARE(out.at(0).toObject(), (QJsonObject { { "sizes", QJsonArray { "S", "M" } }, { "price", "12.5" } }));

    // Choosing sizes: the chooser shows the chosen ones selected.
    onNextModal<QDialog>([](QDialog *chooser) {
        auto *list = chooser->findChild<QListWidget *>("listWidget_sizes");
        // These are S and M from the first group. Selecting the last size adds to them and does
        // not replace them, which the text "S,M,XXXL" confirms afterwards.
        QCOMPARE(list->selectedItems().size(), 2);
        list->item(list->count() - 1)->setSelected(true); // XXXL
        button(chooser, QStringLiteral("确定"))->click();
    });
    QTest::mouseClick(d.findChildren<QLineEdit *>("lineEdit_groupSizes").first(), Qt::LeftButton);
    QCOMPARE(d.findChildren<QLineEdit *>("lineEdit_groupSizes").first()->text(), QStringLiteral("S,M,XXXL"));

    // The measure "月薪人员" removes them all.
    d.setMeasureType(QStringLiteral("月薪人员"));
    // The rows themselves are gone, not merely hidden, so their prices cannot be handed out for a
    // worker on monthly pay.
    QCOMPARE(d.groupCount(), 0);
    QCOMPARE(d.getMultiPrices(), QJsonArray());
}

// Under the program's own style sheet, whose buttons have a wide padding:
// "+" (添加分码单价) and each group's "-" show their sign, not an empty box.
void TestProcesses::dialogSignButtonsShowTheirSigns()
{
    // Created before the dialog, so that the dialog is built under the style sheet and, being
    // destroyed first, never outlives this object.
    const TestHelpers::ProgramLook look;
    QVERIFY(look.loaded());
    gyDialog d(nullptr, QStringLiteral("新增工序"), false);
    d.setMultiPricesJson({ QJsonObject { { "sizes", QJsonArray { "S" } }, { "price", "1" } } });
    d.show();
    // Sizes are final only once the window is on the screen; measured earlier, the buttons might
    // not have the width they are shown with.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Looked up by object name because the caption is what is being tested.
    QPushButton *plus = d.findChild<QPushButton *>(QStringLiteral("pushButton_addGroup"));
    QPushButton *minus = d.findChild<QPushButton *>(QStringLiteral("pushButton_removeGroup"));
    QVERIFY(plus && minus);
    for (QPushButton *b : { plus, minus }) {
        QVERIFY(b->isVisible());
        QVERIFY(!b->text().isEmpty());
        // An empty result means nothing is cut off; otherwise the text says what is, and it serves
        // as the failure message.
        const QString cut = TestHelpers::cutText(b);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }
    QCOMPARE(plus->toolTip(), QStringLiteral("添加分码单价"));
}

void TestProcesses::dialogRememberedChoices()
{
    SetInidate("CUT/ISAUTONUM", "1"); // written by the bundle dialogs
    SetInidate("CUT/ISBUNDLE", "整单登记");
    SetInidate("CUT/ISLIMIT", "不限制");
    {
        gyDialog d(nullptr, QStringLiteral("新增工序"), false);
        d.show();
        // The stored "1" is understood as this option, though it is not its text. The check at the
        // end of the block makes sure that merely showing the dialog does not rewrite it.
        QCOMPARE(d.getAutoNum(), QStringLiteral("自动填入裁床数量"));
        QCOMPARE(d.getIsBundle(), QStringLiteral("整单登记"));
        QCOMPARE(d.getLimitType(), QStringLiteral("不限制"));
        // With "整单登记" remembered, the button for group prices is hidden and a note on the mode is
        // shown in the dialog.
        QVERIFY(!button(&d, QStringLiteral("+"))->isVisible());
        QVERIFY(d.findChild<QLabel *>("label_bundleNote")->isVisible());
        QCOMPARE(d.findChild<QLabel *>("label_limitNote")->text(),
            QStringLiteral("不限制：登记数量不做上限校验，可能出现多次超数登记。"));
        QCOMPARE(GetInidate("CUT/ISAUTONUM"), QStringLiteral("1")); // nothing chosen yet
    }
    {
        // Presetting an edit stores its rules, except the mode, even when cancelled.
        gyDialog d(nullptr, QStringLiteral("编辑工序"), true);
        d.setIsBundle(QStringLiteral("分扎登记"));
        d.setLimitType(QStringLiteral("登记一次且不超总数"));
        d.setShowAllBundle(QStringLiteral("显示所有扎号"));
        d.setIsHidePrice(QStringLiteral("登记前隐藏"));
        d.setAutoNum(QStringLiteral("员工手动计算填入"));
        // A text that is not among the options is ignored: the choice before it stays, and so does
        // the stored setting checked further down.
        d.setAutoNum(QStringLiteral("不存在的选项"));
        QCOMPARE(d.getAutoNum(), QStringLiteral("员工手动计算填入"));
        d.reject();
    }
    // Still the value set at the start of the case, although the second dialog was given "分扎登记".
    // The mode is the one rule that presetting does not store; the four below have all taken the
    // new values.
    QCOMPARE(GetInidate("CUT/ISBUNDLE"), QStringLiteral("整单登记"));
    QCOMPARE(GetInidate("CUT/ISLIMIT"), QStringLiteral("登记一次且不超总数"));
    QCOMPARE(GetInidate("CUT/ISSHOWALL"), QStringLiteral("显示所有扎号"));
    QCOMPARE(GetInidate("CUT/ISHIDEPRICE"), QStringLiteral("登记前隐藏"));
    QCOMPARE(GetInidate("CUT/ISAUTONUM"), QStringLiteral("员工手动计算填入"));

    // An emptied preset list comes back as the default.
    SetInidate("PRESET/PREZGY", QString());
    gyDialog d(nullptr, QStringLiteral("新增工序"), false);
    // Building the dialog is enough to restore the eleven presets, and the next line shows that
    // they are written back to the settings as well.
    QCOMPARE(d.findChild<QListWidget *>("listWidget_preZgy")->count(), 11);
    QVERIFY(GetInidate("PRESET/PREZGY").startsWith(QStringLiteral("绣花,印花")));

    // Its editor's example is quoted as in every other preset editor.
    QString placeholder;
    // The local variable may be captured by reference because click() returns only after the modal
    // editor has been closed.
    onNextModal<getListDialog>([&placeholder](getListDialog *editor) {
        placeholder = editor->findChild<QLineEdit *>()->placeholderText();
        editor->reject();
    });
    button(&d, QStringLiteral("设置"))->click();
    QCOMPARE(placeholder, QStringLiteral("请输入如\"绣花\"，并点击增加"));
}

void TestProcesses::dialogMeasures()
{
    gyDialog d(nullptr, QStringLiteral("新增工序"), false);
    d.show();
    d.setMeasureType(QStringLiteral("计时方式"));
    // Under hourly pay setPrice() fills the wage field and getPrice() reads it back; the price
    // field stays hidden.
    d.setPrice(QStringLiteral("25"));
    d.setSecondPrice(QStringLiteral("9"));
    QCOMPARE(d.getPrice(), QStringLiteral("25"));
    // The "9" set just above is not handed out, since a second price belongs to piecework only.
    QCOMPARE(d.getSecondPrice(), QString());
    QVERIFY(d.findChild<QLineEdit *>("lineEdit_wage")->isVisible());
    QVERIFY(!d.findChild<QLineEdit *>("lineEdit_price")->isVisible());
    d.setMeasureType(QStringLiteral("月薪人员"));
    // Monthly pay has no figure, so the getter gives the word "无" whatever was set before.
    // ProcessEntry::setPay() drops that word again, as entryWriting() shows.
    QCOMPARE(d.getPrice(), QStringLiteral("无"));
    QVERIFY(!d.findChild<QLineEdit *>("lineEdit_wage")->isVisible());
}

void TestProcesses::dialogRenameOnlyWhenOffered()
{
    gyDialog plain(nullptr, QStringLiteral("编辑工序"), true);
    plain.show();
    // The button may be missing or merely hidden; both count as not offered. The null check comes
    // first so that the second lookup is used only when there is a button.
    QVERIFY(!button(&plain, QStringLiteral("改名")) || !button(&plain, QStringLiteral("改名"))->isVisible());

    gyDialog offered(nullptr, QStringLiteral("编辑工序"), true);
    offered.setZgyName(QStringLiteral("绣花"));
    offered.setRenameOffered(true);
    offered.show();
    QVERIFY(button(&offered, QStringLiteral("改名"))->isVisible());
    // Has to be listening before the click, as the signal is sent while the rename dialog is still
    // being handled.
    QSignalSpy renamed(&offered, &gyDialog::sigRenameGy);
    onNextModal<QDialog>([](QDialog *r) {
        r->findChild<QLineEdit *>("lineEdit_newName")->setText(QStringLiteral(" 印花 "));
        button(r, QStringLiteral("确认修改"))->click();
    });
    QTest::mouseClick(button(&offered, QStringLiteral("改名")), Qt::LeftButton);
    QCOMPARE(renamed.size(), 1);
    // The second argument is the new name, already without the blanks typed around it. The dialog
    // shows the same trimmed name afterwards.
    QCOMPARE(renamed.at(0).at(1).toString(), QStringLiteral("印花"));
    QCOMPARE(offered.getZgyName(), QStringLiteral("印花"));
}

// --- the editor -----------------------------------------------------------

std::unique_ptr<ZgyManager> TestProcesses::openEditor(const QJsonObject &data)
{
    // Scripted before the editor is built, since the editor asks for the order on its own.
    server.scriptJson("POST", kLoad, TestServer::ok(data));
    auto m = std::make_unique<ZgyManager>(QStringLiteral("o-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    m->show();
    // The QTRY macros leave the function with a bare return when they fail, which a function
    // returning a pointer does not allow. The lambda returns nothing, so they compile here. After
    // a failure the editor is still handed out and the case goes on, already marked as failed.
    [&] {
        QTRY_VERIFY(m->isLoaded());
        QTRY_VERIFY(m->isEnabled());
    }();
    return m;
}

// "查看员工登记明细" opens the order's registrations over the editor, once
// the program has said how; without that it stays disabled.
void TestProcesses::registrationsOfTheOrder()
{
    RecordingOpener opener;
    // Installed before the editor is built; the last line of this case shows that an editor opened
    // without an opener keeps the button disabled.
    WindowOpener::install(&opener);
    auto m = openEditor(order({}, { proc("车缝", kPiece, "12.5") }, {}));
    QPushButton *details = button(m.get(), QStringLiteral("查看员工登记明细"));
    QVERIFY(details->isEnabled());
    QTest::mouseClick(details, Qt::LeftButton);
    // The record names the call and its arguments: the order's id, style and number, then the
    // window it was opened from.
    QCOMPARE(opener.calls, QStringList({ "openOrderRegistrations: o-1, 卫衣, NO-1, ZgyManager" }));
    TestOpener::uninstall();
    // The temporary editor lives until the end of the whole statement, so the button is still
    // there when isEnabled() is called.
    QVERIFY(!button(openEditor(order({}, {}, {})).get(), QStringLiteral("查看员工登记明细"))->isEnabled());
}

void TestProcesses::addProcess(ZgyManager *m, const QString &name, const QString &price, const QString &category)
{
    // With a category two dialogs follow each other, the chooser and then the process dialog. The
    // handler for the second is registered inside the first, right before the button that opens
    // it, so each handler meets its own dialog.
    if (!category.isEmpty()) {
        onNextModal<QDialog>([category, name, price](QDialog *chooser) {
            onNextModal<gyDialog>([name, price](gyDialog *d) {
                d->setZgyName(name);
                d->setPrice(price);
                button(d, QStringLiteral("确定"))->click();
            });
            button(chooser, category)->click();
        });
    } else {
        onNextModal<gyDialog>([name, price](gyDialog *d) {
            d->setZgyName(name);
            d->setPrice(price);
            button(d, QStringLiteral("确定"))->click();
        });
    }
    // Comes last because the click returns only after the dialogs have closed. Callers can
    // therefore look at the table or the boxes right away, without waiting.
    QTest::mouseClick(button(m, QStringLiteral("新增工序")), Qt::LeftButton);
}

void TestProcesses::editorLoadsAndTotals()
{
    // The hourly process has both a price of 7 and a wage of 25, so that a total which counted
    // either of them would show.
    auto m = openEditor(order({ proc("裁片检验", "计时方式", "7", "25") }, { proc("车缝", kPiece, "12.5") },
        { proc("包装", kPiece, "0.5"), proc("质检", "月薪人员", "无") }));
    QCOMPARE(m->windowTitle(), QStringLiteral("工序管理-款式：卫衣 编号：NO-1"));
    const QJsonObject sent = server.requests(kLoad).first().json();
    QCOMPARE(sent, (QJsonObject { { "_id", "o-1" }, { "belong_id", "f-1" } }));
    // Opening an order puts it at the front of the remembered list.
    QCOMPARE(GetStockNumList().split(',').first(), QStringLiteral("o-1"));

    QTableWidget *t = table(m.get());
    QCOMPARE(column(t, 0), QStringList({ "裁片检验", "车缝", "包装", "质检" }));
    QCOMPARE(column(t, 1), QStringList({ "半成品工艺", "车缝工坊", "成品工艺", "成品工艺" }));
    QCOMPARE(label(m.get(), "label_count"), QStringLiteral("工序数量: <b>4</b>"));
    // Only piecework counts: 12.5 + 0.5 = 13.00. The hourly 7 and 25 and the "无" of the monthly
    // process are left out.
    QCOMPARE(label(m.get(), "label_total"), QStringLiteral("计件总价: <b>13.00</b>"));
    QVERIFY(label(m.get(), "label_status").startsWith(QStringLiteral("小技巧")));
    QVERIFY(!button(m.get(), QStringLiteral("查看员工登记明细"))->isEnabled());
    for (const char *usable : { "导出", "导入", "复制工序", "粘贴工序", "查看剪切板", "模板管理", "保存为模板" })
        QVERIFY(button(m.get(), QString::fromUtf8(usable))->isEnabled());

    // One category: only its rows, and the labels follow.
    m->findChild<QComboBox *>("comboBox_category")->setCurrentText(QStringLiteral("成品工艺"));
    QCOMPARE(column(t, 0), QStringList({ "包装", "质检" }));
    // The total follows the visible rows: 0.50 for "包装" alone, as "质检" is on monthly pay.
    QCOMPARE(label(m.get(), "label_total"), QStringLiteral("计件总价: <b>0.50</b>"));
}

// Opening "模板管理" and closing it without applying a template leaves the
// one-category view as it was.
void TestProcesses::templateListKeepsTheCategoryView()
{
    auto m = openEditor(order({ proc("裁片检验", kPiece, "1") }, { proc("车缝", kPiece, "2") },
        { proc("包装", kPiece, "0.5"), proc("质检", kPiece, "0.3") }));
    auto *category = m->findChild<QComboBox *>("comboBox_category");
    category->setCurrentText(QStringLiteral("成品工艺"));
    QString seenWhileOpen;
    onNextModal<ProcessTemplateListDialog>([&](ProcessTemplateListDialog *d) {
        // Read while the template list is open. A view that was switched to another category and
        // back again would pass the check made after closing.
        seenWhileOpen = category->currentText();
        d->reject();
    });
    QTest::mouseClick(button(m.get(), QStringLiteral("模板管理")), Qt::LeftButton);
    QCOMPARE(seenWhileOpen, QStringLiteral("成品工艺"));
    QCOMPARE(category->currentText(), QStringLiteral("成品工艺"));
    QCOMPARE(column(table(m.get()), 0), QStringList({ "包装", "质检" }));
    // Waits for whatever the template list may have asked the server, so that no reply arrives
    // after the case has ended.
    QTRY_VERIFY(server.idle());
}

void TestProcesses::editorEmptyOrder()
{
    SetInidate("zgyManager/stepGuide", QString());
    // An order without its three lists loads as an order with no processes. A list of the wrong
    // kind is a failed load instead, see failedLoadBlocksSaving_data().
    auto m = openEditor(QJsonObject { { "_id", "o-1" } });
    QCOMPARE(table(m.get())->rowCount(), 0);
    QCOMPARE(label(m.get(), "label_count"), QStringLiteral("工序数量: <b>0</b>"));
    QCOMPARE(label(m.get(), "label_total"), QStringLiteral("计件总价: <b>0.00</b>"));
    const QString text = QStringLiteral("当前款式没有工序数据，请添加工序或导入工序模板");
    QCOMPARE(boxTexts("information"), QStringList { QStringLiteral("温馨提示/") + text });
    QCOMPARE(label(m.get(), "label_status"), text);
    QTRY_VERIFY(m->findChild<StepGuideWidget *>());
}

void TestProcesses::priceEditorKeys()
{
    auto m = openEditor(order({}, { proc("车缝", kPiece, "1"), proc("锁边", kPiece, "2") }, {}));
    QTableWidget *t = table(m.get());
    auto cellCentre = [t](int r, int c) { return t->visualItemRect(t->item(r, c)).center(); };
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cellCentre(0, ZgyManager::COL_PRICE));
    QLineEdit *editor = nullptr;
    // Looked up anew at each try, because the table makes its editor only when a cell is opened
    // and an earlier pointer may no longer be valid.
    QTRY_VERIFY((editor = t->findChild<QLineEdit *>("priceEditor")) && editor->isVisible());
    // The old price is selected as a whole, so the first key typed replaces it instead of adding
    // to it.
    QCOMPARE(editor->selectedText(), QStringLiteral("1"));

    // No sign, no exponent, at most six decimals, the point as separator.
    QTest::keyClicks(editor, QStringLiteral("-3e1.12345678"));
    // The sign and the "e" are refused, which joins 3 and 1 to 31, and the digits 7 and 8 would be
    // the seventh and eighth decimals.
    QCOMPARE(editor->text(), QStringLiteral("31.123456"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(t->item(0, ZgyManager::COL_PRICE)->text(), QStringLiteral("31.123456"));
    QVERIFY(m->isModified());
    // 31.123456 + 2 = 33.123456, shown with two decimals. The cell itself keeps all six.
    QCOMPARE(label(m.get(), "label_total"), QStringLiteral("计件总价: <b>33.12</b>"));
    QCOMPARE(label(m.get(), "label_status"), QStringLiteral("已修改计件单价，请点击\"确定保存\"提交"));

    // The editor went on to the next row; Escape leaves its text as it was.
    QTRY_VERIFY((editor = t->findChild<QLineEdit *>("priceEditor")) && editor->isVisible());
    QCOMPARE(t->currentRow(), 1);
    QTest::keyClicks(editor, QStringLiteral("9"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(t->item(1, ZgyManager::COL_PRICE)->text(), QStringLiteral("2"));

    // Return on the last row commits, closes and stays there; a trailing
    // zero is kept as typed.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cellCentre(1, ZgyManager::COL_PRICE));
    QTRY_VERIFY((editor = t->findChild<QLineEdit *>("priceEditor")) && editor->isVisible());
    QTest::keyClicks(editor, QStringLiteral("2.50"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(t->item(1, ZgyManager::COL_PRICE)->text(), QStringLiteral("2.50"));
    QCOMPARE(t->currentRow(), 1);
    // Either is right: the table may have deleted the editor already or only hidden it.
    QTRY_VERIFY(!t->findChild<QLineEdit *>("priceEditor") || !t->findChild<QLineEdit *>("priceEditor")->isVisible());

    // Up from row 1 goes to row 0.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cellCentre(1, ZgyManager::COL_PRICE));
    QTRY_VERIFY((editor = t->findChild<QLineEdit *>("priceEditor")) && editor->isVisible());
    QTest::keyClick(editor, Qt::Key_Up);
    QTRY_COMPARE(t->currentRow(), 0);
}

void TestProcesses::addRefusesNamesOfOtherCategories()
{
    auto m = openEditor(order({ proc("A", kPiece, "1") }, { proc("B", kPiece, "1") }, {}));
    // In this view only "B" is visible. The name "A" lies in a list that is not shown, so the
    // refusal proves that the stored lists are searched and not just the table.
    m->findChild<QComboBox *>("comboBox_category")->setCurrentText(QStringLiteral("车缝工坊"));
    addProcess(m.get(), QStringLiteral("A"), QStringLiteral("1"));
    QCOMPARE(boxTexts("information"), QStringList { QStringLiteral("添加失败/工序名称 \"A\" 已存在，不能重复添加") });
    QCOMPARE(column(table(m.get()), 0), QStringList { "B" });

    m->findChild<QComboBox *>("comboBox_category")->setCurrentText(QStringLiteral("全部"));
    // Removes the first refusal, so that the second comparison sees only its own message.
    UiSeam::clearRecords();
    addProcess(m.get(), QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("成品工艺"));
    QCOMPARE(boxTexts("information"), QStringList { QStringLiteral("添加失败/工序名称 \"B\" 已存在，不能重复添加") });
    QCOMPARE(table(m.get())->rowCount(), 2);
    QVERIFY(server.requests(kSave).isEmpty());
}

void TestProcesses::addTrimsNames()
{
    auto m = openEditor(order({}, { proc("B", kPiece, "1") }, {}));
    addProcess(m.get(), QStringLiteral("A "), QStringLiteral("12.5"), QStringLiteral("成品工艺"));
    QTableWidget *t = table(m.get());
    // In the view of all categories the new process comes after "B", because "成品工艺" is the last of
    // the three lists.
    QCOMPARE(column(t, 0), QStringList({ "B", "A" }));
    QCOMPARE(t->item(1, 1)->text(), QStringLiteral("成品工艺"));
    QCOMPARE(label(m.get(), "label_total"), QStringLiteral("计件总价: <b>13.50</b>"));
    // The new process is in the stored order at once, already without the blank, before anything
    // has been saved.
    QCOMPARE(m->orderData().value("cpgy").toArray().first().toObject().value("zgyname"), QJsonValue("A"));

    // The name stored a moment ago was typed as "A ". Had the blank been kept, this "A" would have
    // passed as a different name, and in a different category.
    addProcess(m.get(), QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("车缝工坊"));
    QCOMPARE(boxTexts("information").last(), QStringLiteral("添加失败/工序名称 \"A\" 已存在，不能重复添加"));
    QCOMPARE(t->rowCount(), 2);
}

void TestProcesses::singleCategorySaveKeepsOtherLists()
{
    QJsonObject kept = proc("裁片", kPiece, "1");
    // The same additional key goes into a process of a hidden list and into one of the visible
    // list, because saving treats the two differently.
    kept.insert("extra", "kept"); // a key the table does not show
    QJsonObject shown = proc("车缝", kPiece, "2");
    shown.insert("extra", "dropped");
    const QJsonArray cpgy { proc("包装", kPiece, "0.5"), proc("整烫", kPiece, "0.8") };
    auto m = openEditor(order({ kept }, { shown }, cpgy));
    m->findChild<QComboBox *>("comboBox_category")->setCurrentText(QStringLiteral("车缝工坊"));
    table(m.get())->item(0, ZgyManager::COL_PRICE)->setText(QStringLiteral("3"));

    server.scriptJson("POST", kSave, TestServer::ok());
    QTest::mouseClick(button(m.get(), QStringLiteral("确定保存")), Qt::LeftButton);
    QTRY_COMPARE(server.requests(kSave).size(), 1);
    const QJsonObject body = server.requests(kSave).first().json();
    // QJsonObject returns its keys sorted, so this list is alphabetical and does not reflect the
    // order of sending. It also proves that nothing else of the order, such as its style or
    // number, is sent.
    QCOMPARE(body.keys(), QStringList({ "_id", "allzgynum", "bcpgy", "cpgf", "cpgy", "otherzgynum" }));
    QCOMPARE(body.value("_id"), QJsonValue("o-1"));
    // All three lists are counted, not just the visible one: 1 + 1 + 2 = 4. This count is sent as
    // text, while "otherzgynum" is sent as a number.
    QCOMPARE(body.value("allzgynum"), QJsonValue("4"));
    QCOMPARE(body.value("otherzgynum"), QJsonValue(1));
    // Hidden lists go out exactly as they were loaded, with keys the program does not know.
    QCOMPARE(body.value("bcpgy").toArray(), QJsonArray { kept });
    QCOMPARE(body.value("cpgy").toArray(), cpgy);
    const QJsonObject row = body.value("cpgf").toArray().first().toObject();
    QCOMPARE(row.value("price"), QJsonValue("3"));
    // The visible list is rebuilt from the table, so only the keys that ProcessEntry writes
    // remain, the 20 counted in entryReading().
    QVERIFY(!row.contains("extra"));
    QCOMPARE(row.size(), 20);

    // Success: the box, and the order is read again.
    QTRY_COMPARE(server.requests(kLoad).size(), 2);
    QVERIFY(boxTexts("information").contains(QStringLiteral("提交成功/工序数据已成功更新")));
    QTRY_VERIFY(m->isEnabled());
    QVERIFY(!m->hasUnsavedChanges());
}

void TestProcesses::allViewSaveBody()
{
    auto m = openEditor(order({ proc("a1", kPiece, "1"), proc("a2", kPiece, "1"), proc("a3", kPiece, "1") },
        { proc("b1", kPiece, "1"), proc("b2", kPiece, "1"), proc("b3", kPiece, "1"), proc("b4", kPiece, "1"),
            proc("b5", kPiece, "1") },
        {}));
    server.scriptJson("POST", kSave, TestServer::ok());
    QTest::mouseClick(button(m.get(), QStringLiteral("确定保存")), Qt::LeftButton);
    QTRY_COMPARE(server.requests(kSave).size(), 1);
    const QJsonObject body = server.requests(kSave).first().json();
    // Nothing was changed, and the save is sent all the same. The count covers 3 + 5 + 0
    // processes.
    QCOMPARE(body.value("allzgynum"), QJsonValue("8"));
    QCOMPARE(body.value("otherzgynum"), QJsonValue(1));
    QCOMPARE(body.value("bcpgy").toArray().size(), 3);
    QCOMPARE(body.value("cpgf").toArray().size(), 5);
    // The empty list is sent as an empty array and not left out.
    QCOMPARE(body.value("cpgy"), QJsonValue(QJsonArray()));
    QTRY_COMPARE(server.requests(kLoad).size(), 2);
    QTRY_VERIFY(m->isEnabled());
}

void TestProcesses::duplicatesSendNothing()
{
    // The same name in two categories, in the view of one of them.
    auto m = openEditor(
        order({ proc("车缝", kPiece, "1") }, { proc("车缝", kPiece, "1"), proc("锁边", kPiece, "1") }, {}));
    // Only one "车缝" is visible here. The other is in "半成品工艺", so the check before saving has to
    // cover all lists, since all of them are sent.
    m->findChild<QComboBox *>("comboBox_category")->setCurrentText(QStringLiteral("车缝工坊"));
    QTest::mouseClick(button(m.get(), QStringLiteral("确定保存")), Qt::LeftButton);
    QCOMPARE(label(m.get(), "label_status"), QStringLiteral("发现重复的工序名称: 车缝"));
    QCOMPARE(boxTexts("information").last(), QStringLiteral("提交失败/存在重复的工序名称，请修改后再提交"));
    QVERIFY(server.requests(kSave).isEmpty());
}

void TestProcesses::refusedSaveKeepsTable()
{
    auto m = openEditor(order({}, { proc("车缝", kPiece, "1") }, {}));
    table(m.get())->item(0, ZgyManager::COL_PRICE)->setText(QStringLiteral("5"));
    // A status of 0 in a normal reply is the server's refusal; its message is shown to the user
    // word for word.
    server.scriptJson("POST", kSave, QJsonObject { { "status", 0 }, { "message", "订单已锁定，无法修改" } });
    QTest::mouseClick(button(m.get(), QStringLiteral("确定保存")), Qt::LeftButton);
    QTRY_COMPARE(label(m.get(), "label_status"), QStringLiteral("提交失败"));
    QCOMPARE(boxTexts("information").last(), QStringLiteral("提交失败/订单已锁定，无法修改"));
    QCOMPARE(table(m.get())->item(0, ZgyManager::COL_PRICE)->text(), QStringLiteral("5"));
    QVERIFY(m->isModified());
    // A second load would overwrite the table and with it the price just typed, so the order must
    // not be read again after a refusal.
    QCOMPARE(server.requests(kLoad).size(), 1);
    QTRY_VERIFY(m->isEnabled());
}

void TestProcesses::failedLoadBlocksSaving_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<QString>("status");
    QTest::newRow("refused") << TestServer::Reply::json(QJsonObject { { "status", 0 }, { "message", "订单不存在" } })
                             << "数据加载失败";
    // The only row that expects "网络错误": here the request itself fails, while in the others a reply
    // arrives that cannot be used.
    QTest::newRow("http 500") << TestServer::Reply::error(500) << "网络错误";
    QTest::newRow("not json") << TestServer::Reply::raw("<html>") << "数据加载失败";
    QTest::newRow("data not an object") << TestServer::Reply::json(QJsonObject { { "status", 1 }, { "data", "x" } })
                                        << "数据加载失败";
    // The data is an object, but one list is a text. Read as an empty list, it would look like an
    // order without processes, and a later save could wipe what the server holds.
    QTest::newRow("lists of the wrong kind")
        << TestServer::Reply::json(QJsonObject { { "status", 1 }, { "data", QJsonObject { { "cpgf", "x" } } } })
        << "数据加载失败";
}

void TestProcesses::failedLoadBlocksSaving()
{
    QFETCH(TestServer::Reply, reply);
    // openEditor() cannot be used, as it waits for a load that succeeds. Here the end of the
    // request shows only in the editor being enabled again.
    server.script("POST", kLoad, { reply });
    ZgyManager m(QStringLiteral("o-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    m.show();
    QTRY_VERIFY(m.isEnabled());
    QTEST(label(&m, "label_status"), "status");
    QVERIFY(!m.isLoaded());
    QCOMPARE(table(&m)->rowCount(), 0);

    // Saving sends all three lists, empty ones included, so a save from this empty table would
    // replace the order's processes with nothing. It must be stopped before any request goes out.
    QTest::mouseClick(button(&m, QStringLiteral("确定保存")), Qt::LeftButton);
    QCOMPARE(boxTexts("information").last(),
        QStringLiteral("提交失败/工序数据尚未加载成功，不能保存，请关闭窗口后重新打开"));
    QVERIFY(server.requests(kSave).isEmpty());
}

void TestProcesses::closingWithChangesAsks()
{
    auto m = openEditor(order({}, { proc("车缝", kPiece, "1") }, {}));
    m->reject(); // nothing changed: closes without a question
    QVERIFY(!m->isVisible());
    QVERIFY(UiSeam::boxesOfKind("question").isEmpty());

    // The same editor is shown again, with the order still loaded, and now gets a change.
    m->show();
    table(m.get())->item(0, ZgyManager::COL_PRICE)->setText(QStringLiteral("4"));
    // Declining the question keeps the window open. Escape and close() are both tried, because
    // each must ask before changes are lost.
    UiSeam::setNextAnswer(false);
    QTest::keyClick(m.get(), Qt::Key_Escape);
    QVERIFY(m->isVisible());
    QCOMPARE(UiSeam::boxesOfKind("question").size(), 1);
    UiSeam::setNextAnswer(true);
    m->close();
    QVERIFY(!m->isVisible());
    QVERIFY(server.requests(kSave).isEmpty());
}

void TestProcesses::movesAndContextDelete()
{
    auto m = openEditor(order({}, { proc("c1", kPiece, "1"), proc("c2", kPiece, "1") },
        { proc("p1", kPiece, "1"), proc("p2", kPiece, "1") }));
    QTableWidget *t = table(m.get());
    // Move "p1" above both sewing rows; its own list keeps its order.
    t->setCurrentCell(2, 0);
    // The slots are called by name, as the menu would trigger them; invokeMethod returns false if
    // no such slot exists. "p1" goes from row 2 to row 1 and then to row 0.
    QVERIFY(QMetaObject::invokeMethod(m.get(), "moveRowUp"));
    QVERIFY(QMetaObject::invokeMethod(m.get(), "moveRowUp"));
    QCOMPARE(column(t, 0), QStringList({ "p1", "c1", "c2", "p2" }));
    // The selection moves along with the row; otherwise the second call would have moved a
    // different process.
    QCOMPARE(t->currentRow(), 0);
    QVERIFY(QMetaObject::invokeMethod(m.get(), "moveRowUp")); // first row: nothing
    QCOMPARE(column(t, 0), QStringList({ "p1", "c1", "c2", "p2" }));

    // Delete "c2" from the menu, then switch views: it stays deleted.
    t->setCurrentCell(2, 0);
    UiSeam::setNextAnswer(true);
    QVERIFY(QMetaObject::invokeMethod(m.get(), "deleteSelectedRow"));
    // Row 2 held "c2" after the moves, and the status names the process that was removed.
    QCOMPARE(label(m.get(), "label_status"), QStringLiteral("已删除工序: c2"));
    m->findChild<QComboBox *>("comboBox_category")->setCurrentText(QStringLiteral("成品工艺"));
    QCOMPARE(column(t, 0), QStringList({ "p1", "p2" }));
    m->findChild<QComboBox *>("comboBox_category")->setCurrentText(QStringLiteral("全部"));
    // The view is built anew from the stored lists, one category after the other. The place of
    // "p1" above the sewing rows is therefore lost, and "c2" does not come back.
    QCOMPARE(column(t, 0), QStringList({ "c1", "p1", "p2" }));

    // The button delete asks and removes from the stored lists at once.
    t->setCurrentCell(0, 0);
    UiSeam::setNextAnswer(true);
    QTest::mouseClick(button(m.get(), QStringLiteral("删除工序")), Qt::LeftButton);
    QCOMPARE(column(t, 0), QStringList({ "p1", "p2" }));
    // "c1" was the last sewing process, so its list is empty now, without a switch of the view or
    // a save in between.
    QCOMPARE(m->orderData().value("cpgf").toArray().size(), 0);
    QVERIFY(m->hasUnsavedChanges());
}

void TestProcesses::editThroughTheDialog()
{
    QJsonObject stored = proc("车缝", kPiece, "1");
    // A key that the dialog does not know, to see whether an edit replaces the stored process or
    // only updates it.
    stored.insert("extra", "kept");
    auto m = openEditor(order({}, { stored, proc("锁边", kPiece, "2") }, {}));
    QTableWidget *t = table(m.get());
    onNextModal<gyDialog>([](gyDialog *d) {
        // Preset from the row; the name cannot be changed here.
        QCOMPARE(d->getZgyName(), QStringLiteral("车缝"));
        QCOMPARE(d->getPrice(), QStringLiteral("1"));
        QVERIFY(!d->findChild<QLineEdit *>("lineEdit_name")->isEnabled());
        d->setPrice(QStringLiteral("1.5"));
        d->setContent(QStringLiteral("双针"));
        d->setMultiPricesJson({ QJsonObject { { "sizes", QJsonArray { "XL" } }, { "price", "2" } } });
        button(d, QStringLiteral("确定"))->click();
    });
    const QPoint cell = t->visualItemRect(t->item(0, ZgyManager::COL_CONTENT)).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell);
    QTRY_COMPARE(TestHelpers::cellText(t, 0, ZgyManager::COL_PRICE), QStringLiteral("1.5"));
    QCOMPARE(t->item(0, ZgyManager::COL_CONTENT)->text(), QStringLiteral("双针"));
    // The cell shows only the number of groups; the sizes and prices are kept in the stored
    // process, checked at the end.
    QCOMPARE(t->item(0, ZgyManager::COL_MULTIPRICES)->text(), QStringLiteral("1组"));
    QCOMPARE(label(m.get(), "label_status"), QStringLiteral("已修改工序，请点击提交更改保存"));
    // 1.5 + 2 = 3.50. The group price of 2 for "XL" does not count towards the total.
    QCOMPARE(label(m.get(), "label_total"), QStringLiteral("计件总价: <b>3.50</b>"));
    QVERIFY(m->isModified());
    // The stored process took the new values and kept its other keys.
    const QJsonObject p = m->orderData().value("cpgf").toArray().first().toObject();
    QCOMPARE(p.value("price"), QJsonValue("1.5"));
    QCOMPARE(p.value("extra"), QJsonValue("kept"));
    QCOMPARE(p.value("multiprices").toArray().size(), 1);
}

void TestProcesses::closingMidRequestFreesMainWindow()
{
    // Held until the window is gone.
    server.script("POST", kLoad, { TestServer::Reply::held(TestServer::ok(order({}, {}, {}))) });
    {
        // Lives in its own block, so that the editor is destroyed while its request is still
        // waiting for an answer.
        ZgyManager m(QStringLiteral("o-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
        m.show();
        // Waits until the request has reached the server; before that, the check of the disabled
        // main window would prove little.
        QTRY_COMPARE(server.requests(kLoad).size(), 1);
        QVERIFY(!mainWindow->isEnabled());
    }
    // No reply has come yet, so only the end of the editor can have enabled the main window again.
    QVERIFY(mainWindow->isEnabled());
    // The late reply reaches nothing.
    server.releaseDelayedReplies();
    // Both sides must be finished, the server with sending and the client with receiving. The
    // events handled afterwards give a stray callback its chance to show a box, which the last
    // check would find.
    QTRY_VERIFY(server.idle() && AeaQt::HttpClient::instance()->requestsInFlight() == 0);
    QCoreApplication::processEvents();
    QVERIFY(UiSeam::boxes().isEmpty());
}

// The class with Q_OBJECT stands in this source file and not in a header, so the moc output has to
// be included below.
TESS_TEST_MAIN(TestProcesses)
#include "tst_processes.moc"
