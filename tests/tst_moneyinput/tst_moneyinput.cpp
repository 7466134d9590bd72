// Money typed, pasted and committed by an input method into the windows that
// send a figure: the correction of one registration, the batch correction,
// the process editor's price cell and the cutting work's registration, each
// against the loopback test server. What the field shows, what goes into the
// request, and the note a refused input leaves under the field. Full-width
// keys one at a time go through every money field of the program.

#include "base/settings.h"
#include "common/moneyvalidator.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/cutregisterdialog.h"
#include "fixtures.h"
#include "net/service.h"
#include "processes/gydialog.h"
#include "processes/zgymanager.h"
#include "progress/batcheditzgydialog.h"
#include "records/processentry.h"
#include "records/moneyrule.h"
#include "records/zgyrecord.h"
#include "registrations/editregist.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"
#include "wages/batchbonusdialog.h"
#include "wages/bonusdialog.h"

#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <memory>

namespace {

// Paths on the loopback server. Each serves twice: the tests script the reply under it before an
// action, then count and read the requests that arrived under it. A path that differs from the one
// a window really posts to leaves its count at 0, and the waiting comparison fails when it times
// out.
const QString kOne = QStringLiteral("/admin/getzgyone");
const QString kUpdate = QStringLiteral("/admin/updatezgy");
const QString kByIds = QStringLiteral("/admin/getzgybyids");
const QString kBatch = QStringLiteral("/admin/batchupdatezgy");
const QString kOrder = QStringLiteral("/admin/getorderinfo");
const QString kSaveOrder = QStringLiteral("/admin/updateorder");
const QString kAddCut = QStringLiteral("/admin/addzgymain");
const QString kBonusList = QStringLiteral("/admin/getbonuslist");
const QString kAddBonus = QStringLiteral("/admin/addbonusrecord");
const QString kBatchBonus = QStringLiteral("/admin/addbonusbatch");
// The measure under which a unit price is the figure to fill in. The registration, the order's
// process, the CUT/CURTYPE setting and the cutting dialog's combo box all take it from here, so
// the windows in forms() agree on it.
const QString kPiece = QStringLiteral("计件方式");

// One stored registration as the server returns it. Figures are strings here, numbers included.
// The price "0.5" doubles as a signal: the correction's open() waits until the field shows it to
// know that loading is over. The wage, duration and per-bed total stay blank until everyField()
// fills them in.
QJsonObject registration(const QString &id)
{
    return { { "_id", id }, { "orderid", "NO-1" }, { "style", "衬衫" }, { "measure", kPiece }, { "work", "赵小红" },
        { "zgyname", "上领" }, { "bundle", "5" }, { "size", "M" }, { "price", "0.5" }, { "num", "20" },
        { "duration", "" }, { "wage", "" }, { "sumup", "" }, { "desc", "" } };
}

// An order with a single process, in "bcpgy", and two empty lists beside it. The process therefore
// sits in row 0 of the table and at index 0 of the saved array, which is where the price cell's
// open() and send() look. No price is set on it, so its cell starts out blank.
QJsonObject unpricedOrder()
{
    ProcessEntry e;
    e.zgyname = QStringLiteral("车缝");
    e.measure = kPiece;
    return { { "_id", "o-1" }, { "id", "NO-1" }, { "style", "卫衣" }, { "bcpgy", QJsonArray { e.toJson() } },
        { "cpgf", QJsonArray() }, { "cpgy", QJsonArray() }, { "num", "100" } };
}

// Finds a button by its whole label, for windows whose buttons are not looked up by object name.
// The first match wins, and nullptr comes back when no label is equal. Callers use the result at
// once, so the text passed has to be exactly what the button shows.
QPushButton *buttonWithText(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// One window with a money field: open, the field to type into, and the
// figure its request carried once the form is sent.
struct MoneyForm
{
    // Put in front of both sides of a comparison, so that a failure inside the loop over windows
    // says which window it came from. The name "process price cell" is also tested for in
    // unfinishedFigureIsNamed(), so renaming that one changes which branch runs.
    QString name;
    int decimals = 0; // the field's own, for the note about decimals
    // Leaves the window in the fixture's window member and its field empty, ready for input. The
    // returned pointer belongs to that window and dies with it.
    std::function<QLineEdit *()> open; // opens the window, returns the field
    // Works on the window that open() left behind, so it may only follow open(). The figure comes
    // back as a raw JSON value because a form may send it as a string or as a number.
    std::function<QJsonValue()> send; // sends the form, returns the figure sent
    std::function<void()> close;
};

} // namespace

// The tests share one pattern: take a list of MoneyForm, and for each one clear the server and the
// UI records, call open(), feed the field, compare its text and the notes, then call send() for
// the figure. The forms' functions keep no window of their own; they meet in the server and window
// members, so one form is open at a time.
class TestMoneyInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void figureShownAndSent_data();
    void figureShownAndSent();
    void unfinishedFigureIsNamed();
    void loadedValueGoesBackAsLoaded();
    void fullLoadedFieldNamesTheCut_data();
    void fullLoadedFieldNamesTheCut();
    void fullWidthKeysOneAtATime_data();
    void fullWidthKeysOneAtATime();

private:
    // Opens nothing by itself: it returns functions that capture this and act on the fixture when
    // called. The order of the list is part of the contract, since unfinishedFigureIsNamed() pairs
    // its expected messages with it by index.
    QList<MoneyForm> forms();
    // forms() and every other money field: the correction's wage, duration
    // and per-bed total, the cutting work's per-bed total, the process
    // dialog's price, second price and hourly wage, both bonus amounts.
    QList<MoneyForm> everyField();

    // Declared before the two windows, so it is destroyed after them and no window outlives the
    // server it talks to.
    TestServer server;
    std::unique_ptr<QWidget> mainWindow;
    // Owns the window under test. Resetting it with a new dialog deletes the previous one, so a
    // test that skips the reset leaves nothing behind once the next open() runs. It is held as a
    // plain QWidget, and the forms cast it back to the type they put in.
    std::unique_ptr<QWidget> window;
};

// Runs once, before any window exists: the base address has to point at the loopback server and a
// user has to be logged in by the time the first dialog sends a request. The bare widget stands in
// as the program's main window for the whole run.
void TestMoneyInput::initTestCase()
{
    serviceBaseUrl = server.baseUrl();
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" }, { "name", "王裁床" },
        { "permissions", QJsonArray { "业务跟单" } } });
    mainWindow = std::make_unique<QWidget>();
    UserStore::setMainWindow(mainWindow.get());
}

// Qt Test calls this before each test function and again before each data row. Both settings are
// written anew each time, so a value left by an earlier row or an earlier run cannot decide how a
// window opens.
void TestMoneyInput::init()
{
    server.clear();
    UiSeam::clearRecords();
    SetInidate(QStringLiteral("zgyManager/stepGuide"), QStringLiteral("false"));
    SetInidate(QStringLiteral("CUT/CURTYPE"), kPiece);
}

// Runs after a failed test too, so it also deletes a window that a failing comparison left open.
// The window goes first; only then is the main window expected to be enabled again, and the wait
// gives pending events time to get it there.
void TestMoneyInput::cleanup()
{
    window.reset();
    QTRY_VERIFY(mainWindow->isEnabled());
}

QList<MoneyForm> TestMoneyInput::forms()
{
    QList<MoneyForm> out;

    MoneyForm one { QStringLiteral("correction"), 3, {}, {}, {} };
    one.open = [this] {
        // The reply is scripted before the dialog is built, because the dialog asks for its
        // registration without further prompting. The same order, script first and act second,
        // holds for the other requests in these forms.
        server.scriptJson("POST", kOne, TestServer::ok(QJsonArray { registration(QStringLiteral("z-1")) }));
        auto *d = new editRegist(QStringLiteral("z-1"));
        window.reset(d);
        d->show();
        auto *price = d->findChild<QLineEdit *>(QStringLiteral("lineEdit_price"));
        // The QTRY macros leave the function with a bare return when they fail, which would not
        // compile in a function that returns a pointer or a value. Wrapping each in a small void
        // lambda solves that. The price is that a failure ends only the wrapper: it is recorded,
        // but the lines after it still run.
        [&] { QTRY_COMPARE(price->text(), QStringLiteral("0.5")); }();
        [&] { QTRY_VERIFY(d->isEnabled()); }();
        // Cleared only after the load has finished and the dialog is enabled again; earlier, the
        // arriving reply could put "0.5" back into the field. The input under test then starts
        // from an empty field, so the expected text is the input alone.
        price->clear();
        return price;
    };
    // Waits for the request and then for the dialog to be accepted, which happens once the reply
    // is handled. Without the second wait the caller could delete the dialog while its reply is
    // still on the way. The count must be exactly 1, so a double submission fails as well.
    one.send = [this] {
        server.scriptJson("POST", kUpdate, TestServer::ok());
        window->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
        [&] { QTRY_COMPARE(server.count(kUpdate), 1); }();
        [&] { QTRY_COMPARE(static_cast<QDialog *>(window.get())->result(), int(QDialog::Accepted)); }();
        return server.requests(kUpdate).first().json().value(QStringLiteral("price"));
    };
    out << one;

    MoneyForm batch { QStringLiteral("batch correction"), 3, {}, {}, {} };
    batch.open = [this] {
        server.scriptJson("POST", kByIds, TestServer::ok(QJsonArray { registration(QStringLiteral("z-1")) }));
        auto *d = new BatchEditZgyDialog({ QStringLiteral("z-1") }, QStringLiteral("o-1"));
        window.reset(d);
        d->show();
        [&] { QTRY_COMPARE(server.count(kByIds), 1); }();
        [&] { QTRY_VERIFY(d->isEnabled()); }();
        // Only the price is changed.
        d->findChild<QLineEdit *>(QStringLiteral("zgynameEdit"))->clear();
        return d->findChild<QLineEdit *>(QStringLiteral("priceEdit"));
    };
    // This dialog is not accepted after the submission; it loads its registrations again. The
    // second request under kByIds is that reload, the first having come from open(). Waiting for
    // it and for the enabled window keeps the reload from running into the next form.
    batch.send = [this] {
        server.scriptJson("POST", kBatch, TestServer::ok());
        window->findChild<QPushButton *>(QStringLiteral("submitButton"))->click();
        [&] { QTRY_COMPARE(server.count(kBatch), 1); }();
        [&] { QTRY_COMPARE(server.count(kByIds), 2); }();
        [&] { QTRY_VERIFY(window->isEnabled()); }();
        return server.requests(kBatch).first().json().value(QStringLiteral("price"));
    };
    out << batch;

    MoneyForm cell { QStringLiteral("process price cell"), 6, {}, {}, {} };
    cell.open = [this]() -> QLineEdit * {
        server.scriptJson("POST", kOrder, TestServer::ok(unpricedOrder()));
        auto *m = new ZgyManager(QStringLiteral("o-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
        window.reset(m);
        m->show();
        [&] { QTRY_VERIFY(m->isLoaded()); }();
        [&] { QTRY_VERIFY(m->isEnabled()); }();
        auto *t = m->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        // The editor exists only while a cell is being edited, so the price cell is clicked to
        // create it. The click goes to the viewport because visualItemRect() gives viewport
        // coordinates. Both waits above must come first: item(0, COL_PRICE) needs the loaded row,
        // and a disabled window takes no clicks.
        QTest::mouseClick(
            t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(0, ZgyManager::COL_PRICE)).center());
        QLineEdit *editor = nullptr;
        [&] {
            // The search is repeated on each poll, and the assignment inside the condition keeps
            // the latest result. The null check comes before isVisible(), since the editor may not
            // be there on the first polls.
            QTRY_VERIFY((editor = t->findChild<QLineEdit *>(QStringLiteral("priceEditor"))) && editor->isVisible());
        }();
        return editor;
    };
    // Two steps, as the figure travels from the editor to the cell and from there to the order.
    // Return commits the editor's text; the save button then sends the whole order, so the price
    // has to be dug out of the first entry of "bcpgy". Saving loads the order again, hence the
    // wait for a second kOrder request.
    cell.send = [this] {
        auto *t = window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QTest::keyClick(t->findChild<QLineEdit *>(QStringLiteral("priceEditor")), Qt::Key_Return);
        server.scriptJson("POST", kSaveOrder, TestServer::ok());
        QTest::mouseClick(buttonWithText(window.get(), QStringLiteral("确定保存")), Qt::LeftButton);
        [&] { QTRY_COMPARE(server.count(kSaveOrder), 1); }();
        [&] { QTRY_COMPARE(server.count(kOrder), 2); }();
        [&] { QTRY_VERIFY(window->isEnabled()); }();
        const QJsonArray processes
            = server.requests(kSaveOrder).first().json().value(QStringLiteral("bcpgy")).toArray();
        return processes.at(0).toObject().value(QStringLiteral("price"));
    };
    out << cell;

    MoneyForm cut { QStringLiteral("cutting work"), 4, {}, {}, {} };
    // No reply is scripted and nothing is awaited here: the dialog gets its data through the
    // constructor. The measure is chosen explicitly so that the unit price is the field in use,
    // whatever the dialog started with.
    cut.open = [this] {
        auto *d = new cutRegisterDialog(QStringLiteral("m-1"), QStringLiteral("卫衣A"), QStringLiteral("NO-7"),
            QStringLiteral("2"), QStringLiteral("120"), nullptr);
        window.reset(d);
        d->show();
        d->ui.comboBox_measure->setCurrentText(kPiece);
        return d->ui.lineEdit_price;
    };
    cut.send = [this] {
        server.scriptJson("POST", kAddCut, TestServer::ok());
        auto *d = static_cast<cutRegisterDialog *>(window.get());
        QTest::mouseClick(d->ui.pushButton_confirm, Qt::LeftButton);
        [&] { QTRY_COMPARE(server.count(kAddCut), 1); }();
        [&] { QTRY_COMPARE(d->result(), int(QDialog::Accepted)); }();
        return server.requests(kAddCut).first().json().value(QStringLiteral("price"));
    };
    out << cut;
    return out;
}

// Each input through each window: keys one by one, a paste from the
// clipboard (Ctrl+V) or an input method's commit string. A figure the field
// takes is shown as it came and sent as read ("12." as "12", "１２．５" as
// "12.5"); a refused input leaves the field as it was and a note under it
// ("%1": the field's decimals).
void TestMoneyInput::figureShownAndSent_data()
{
    // "keys" and "paste" are matched by name in the test; anything else is delivered as an input
    // method's commit.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("sent"); // empty: nothing sent
    QTest::addColumn<QString>("hint"); // empty: no note

    QTest::newRow("typed, ending in its point") << "keys"
                                                << "12."
                                                << "12."
                                                << "12"
                                                << "";
    QTest::newRow("typed, trailing zero kept") << "keys"
                                               << "12.50"
                                               << "12.50"
                                               << "12.50"
                                               << "";
    QTest::newRow("typed letter refused, figure kept") << "keys"
                                                       << "12a"
                                                       << "12"
                                                       << "12"
                                                       << "只能填写数字和小数点";
    // Keys are judged one by one: the minus is refused and leaves its note, then the 5 is taken,
    // so the field ends as "5" and the note stays on record. The same sign in a paste refuses the
    // whole text, as the row "pasted negative" shows.
    QTest::newRow("typed minus") << "keys"
                                 << "-5"
                                 << "5"
                                 << "5"
                                 << "不能为负数";
    QTest::newRow("pasted with blanks") << "paste"
                                        << " 12.5 "
                                        << " 12.5 "
                                        << "12.5"
                                        << "";
    QTest::newRow("pasted ending in its point, blank after") << "paste"
                                                             << "12. "
                                                             << "12. "
                                                             << "12"
                                                             << "";
    QTest::newRow("pasted with ideographic blanks") << "paste" << QStringLiteral("\u3000８\u3000")
                                                    << QStringLiteral("\u3000８\u3000")
                                                    << "8"
                                                    << "";
    QTest::newRow("pasted thousands") << "paste"
                                      << "1,234.5"
                                      << "1,234.5"
                                      << "1234.5"
                                      << "";
    QTest::newRow("pasted full-width") << "paste" << QStringLiteral("１２．５") << QStringLiteral("１２．５")
                                       << "12.5"
                                       << "";
    QTest::newRow("pasted full-width thousands") << "paste" << QStringLiteral("１，２３４．５")
                                                 << QStringLiteral("１，２３４．５")
                                                 << "1234.5"
                                                 << "";
    // "、" lists figures, it does not group digits.
    QTest::newRow("pasted ideographic comma") << "paste" << QStringLiteral("3、500") << ""
                                              << ""
                                              << "逗号只能用来分隔千位（如 1,234.5），小数请用小数点";
    // On the way to "1,234.5" the field passes through "1,", "1,2" and "1,23", none of them a
    // complete figure. They have to be let through without a note, or the grouped figure could
    // never be typed.
    QTest::newRow("typed thousands, key by key") << "keys"
                                                 << "1,234.5"
                                                 << "1,234.5"
                                                 << "1234.5"
                                                 << "";
    // The first five keys make "1,234". A further 5 would give the group four digits, so only that
    // key is refused and the figure stays 1234.
    QTest::newRow("typed a comma that makes no group") << "keys"
                                                       << "1,2345"
                                                       << "1,234"
                                                       << "1234"
                                                       << "逗号只能用来分隔千位（如 1,234.5），小数请用小数点";
    QTest::newRow("pasted point first") << "paste"
                                        << ".5"
                                        << ".5"
                                        << "0.5"
                                        << "";
    QTest::newRow("pasted, a blank before its point") << "paste"
                                                      << "5 ."
                                                      << "5 ."
                                                      << "5"
                                                      << "";
    // A group on its way reads as no figure yet; a comma that can make no
    // group is refused.
    QTest::newRow("pasted decimal comma") << "paste"
                                          << "12,5"
                                          << "12,5"
                                          << ""
                                          << "";
    // The second comma settles it: the group before it has one digit and can no longer be
    // completed, so the whole paste is refused.
    QTest::newRow("pasted comma where no group can be") << "paste"
                                          << "12,5,"
                                          << ""
                                          << ""
                                          << "逗号只能用来分隔千位（如 1,234.5），小数请用小数点";
    QTest::newRow("pasted with its unit") << "paste" << QStringLiteral("12.5元") << ""
                                          << ""
                                          << "只能填写数字和小数点";
    QTest::newRow("pasted negative") << "paste"
                                     << "-12.5"
                                     << ""
                                     << ""
                                     << "不能为负数";
    QTest::newRow("pasted two points") << "paste"
                                       << "1.2.3"
                                       << ""
                                       << ""
                                       << "只能有一个小数点";
    // Seven decimals are one more than the process price cell takes, the most generous of the four
    // windows with 6. That makes this one input a refusal in each of them, with a note that
    // differs only in its number.
    QTest::newRow("pasted seven decimals") << "paste"
                                           << "0.1234567"
                                           << ""
                                           << ""
                                           << "最多%1位小数";
    QTest::newRow("input method full-width") << "ime" << QStringLiteral("１２．５") << QStringLiteral("１２．５")
                                             << "12.5"
                                             << "";
    QTest::newRow("input method ideographic full stop") << "ime" << QStringLiteral("１２。５")
                                                        << QStringLiteral("１２。５")
                                                        << "12.5"
                                                        << "";
    QTest::newRow("input method digits, then its point") << "ime" << QStringLiteral("１２．")
                                                         << QStringLiteral("１２．")
                                                         << "12"
                                                         << "";
    QTest::newRow("input method letters") << "ime"
                                          << "abc"
                                          << ""
                                          << ""
                                          << "只能填写数字和小数点";
}

// Runs one data row through the four windows in turn. The first failing comparison returns from
// the test, so the windows after it are not tried for that row.
void TestMoneyInput::figureShownAndSent()
{
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, shown);
    QFETCH(QString, sent);
    QFETCH(QString, hint);
    for (const MoneyForm &form : forms()) {
        // init() clears only once per row, while the loop opens several windows. Each send()
        // expects a request count of exactly 1, and the notes are compared as a whole list, so
        // leftovers from the previous window would break both.
        server.clear();
        UiSeam::clearRecords();
        QLineEdit *field = form.open();
        QVERIFY2(field, qPrintable(form.name));
        if (how == QLatin1String("keys")) {
            QTest::keyClicks(field, input);
        } else if (how == QLatin1String("paste")) {
            // Pasting goes through the clipboard and the shortcut rather than setText(), because a
            // text set by the program does not count as the user's input.
            QGuiApplication::clipboard()->setText(input);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(input);
            QCoreApplication::sendEvent(field, &commit);
        }
        QCOMPARE(form.name + QLatin1String(": ") + field->text(), form.name + QLatin1String(": ") + shown);
        // Fills in the field's own decimals: the correction, with 3, expects "最多3位小数", the process
        // cell "最多6位小数". Notes without "%1" keep their wording. Comparing the whole list also
        // demands that a refusal is noted once and that accepted input leaves no note.
        const QStringList hints = hint.isEmpty() ? QStringList() : QStringList { hint.arg(form.decimals) };
        QCOMPARE(UiSeam::hints(), hints);
        if (!sent.isEmpty())
            QCOMPARE(form.name + QLatin1String(": ") + form.send().toString(), form.name + QLatin1String(": ") + sent);
        window.reset();
    }
}

// A lone point is no figure: each window says so and sends nothing; the
// process cell keeps its price and says why under the cell.
void TestMoneyInput::unfinishedFigureIsNamed()
{
    const QList<MoneyForm> all = forms();
    // Matched to forms() by index: correction, batch correction, process price cell, cutting work.
    // The third entry is blank because the cell reports under itself and leaves the loop before
    // this list is read. A form added or moved in forms() needs the same change here.
    const QStringList said { QStringLiteral("温馨提示/单价不是完整的数字，请修改后再确定"),
        QStringLiteral("温馨提示/单价不是完整的数字，请修改后再提交"), QString(),
        QStringLiteral("温馨提示/单价必须大于0") };
    for (int i = 0; i < all.size(); ++i) {
        server.clear();
        UiSeam::clearRecords();
        QLineEdit *field = all.at(i).open();
        QTest::keyClicks(field, QStringLiteral("."));
        QCOMPARE(field->text(), QStringLiteral("."));
        // Return tries to commit the lone point. The cell must still show its blank price and the
        // window must not count as modified, otherwise a refused figure would look like an edit
        // that needs saving.
        if (all.at(i).name == QLatin1String("process price cell")) {
            auto *t = window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(t->item(0, ZgyManager::COL_PRICE)->text(), QString());
            QCOMPARE(UiSeam::hints(), QStringList { QStringLiteral("不是完整的数字，单价未修改") });
            QVERIFY(!static_cast<ZgyManager *>(window.get())->isModified());
            continue;
        }
        // Taken after open(), so the requests that loaded the window are not held against it; only
        // one caused by the button would raise the number.
        const int before = server.requests().size();
        // The window is told apart by its button: the correction has pushButton_ok, the batch
        // correction submitButton. What is left must be the cutting dialog, since the cast in the
        // last branch relies on it.
        if (auto *ok = window->findChild<QPushButton *>(QStringLiteral("pushButton_ok")))
            ok->click();
        else if (auto *submit = window->findChild<QPushButton *>(QStringLiteral("submitButton")))
            submit->click();
        else
            QTest::mouseClick(static_cast<cutRegisterDialog *>(window.get())->ui.pushButton_confirm, Qt::LeftButton);
        // The messages are joined with "|", so a second box would show up in the text and fail the
        // comparison just as a wrong one would.
        QCOMPARE(all.at(i).name + QLatin1Char(' ') + TestHelpers::boxTexts().join(QLatin1Char('|')),
            all.at(i).name + QLatin1Char(' ') + said.at(i));
        // Checked before the count, because a request still under way might not have reached the
        // server's list yet.
        QVERIFY(TestHelpers::nothingInFlight());
        QCOMPARE(server.requests().size(), before);
    }
}

// The correction sends a figure it did not change as loaded, even one with
// more decimals than may be typed, and a changed one as read.
void TestMoneyInput::loadedValueGoesBackAsLoaded()
{
    QJsonObject stored = registration(QStringLiteral("z-1"));
    // Six decimals, where the correction's price field lets the user type 3. Had the dialog passed
    // the loaded text through the typing rule on its way out, this figure could not come back
    // whole.
    stored.insert(QStringLiteral("price"), QStringLiteral("0.123456"));
    server.scriptJson("POST", kOne, TestServer::ok(QJsonArray { stored }));
    auto d = std::make_unique<editRegist>(QStringLiteral("z-1"));
    d->show();
    auto *price = d->findChild<QLineEdit *>(QStringLiteral("lineEdit_price"));
    QTRY_COMPARE(price->text(), QStringLiteral("0.123456"));
    QTRY_VERIFY(d->isEnabled());
    QVERIFY(UiSeam::hints().isEmpty()); // loading is not typing
    // Changes another field and leaves the price alone, so the request is a real correction while
    // its price is still the loaded one.
    d->findChild<QLineEdit *>(QStringLiteral("lineEdit_num"))->setText(QStringLiteral("18"));
    server.scriptJson("POST", kUpdate, TestServer::ok());
    d->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
    QTRY_COMPARE(server.count(kUpdate), 1);
    // Compared as a JSON value, so the type counts too: the price has to go back as the string it
    // came as, not as a number.
    QCOMPARE(server.requests(kUpdate).first().json().value(QStringLiteral("price")), QJsonValue("0.123456"));
}

// A field the program filled to its length takes no more: the user's key
// or paste inserts nothing, so it marks nothing changed, yet is named by the
// length. A loaded text the field refuses says nothing, nor does its
// refusal come back with a later key, even after Return checked it again.
void TestMoneyInput::fullLoadedFieldNamesTheCut_data()
{
    // Both texts used below are exactly 8 characters long, "1234.567" as well as "1.234567", which
    // is the limit the test sets. Another text of a different length would no longer fill the
    // field and would miss the case.
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<bool>("paste"); // else a key
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<bool>("returnFirst");
    QTest::newRow("key at its end") << "1234.567" << false << false << false;
    QTest::newRow("paste at its start") << "1234.567" << true << true << false;
    QTest::newRow("refused text, key at its end") << "1.234567" << false << false << false;
    QTest::newRow("refused text, key after Return") << "1.234567" << false << false << true;
    QTest::newRow("refused text, paste after Return") << "1.234567" << true << true << true;
}

// Uses a bare QLineEdit with the validator installed, with no window and no server, since only the
// field's own behaviour matters here.
void TestMoneyInput::fullLoadedFieldNamesTheCut()
{
    QFETCH(QString, loaded);
    QFETCH(bool, paste);
    QFETCH(bool, atStart);
    QFETCH(bool, returnFirst);
    QLineEdit edit;
    edit.setMaxLength(8);
    MoneyValidator::install(&edit, Money::Rule { Money::kPrice.maxMicros, 2 });
    edit.show();
    // Set by the program, so no note may appear, not even for a text that typing would not be
    // allowed to produce.
    edit.setText(loaded);
    QCOMPARE(UiSeam::hints(), QStringList());
    // Return makes the line edit consult its validator again. Any refusal found then must not be
    // kept and shown in place of the length note when the next key arrives.
    if (returnFirst)
        QTest::keyClick(&edit, Qt::Key_Return);
    // Moves the cursor without selecting. A selection would be replaced by the paste, which would
    // make room for the 5 and defeat the test.
    if (atStart)
        edit.home(false);
    if (paste) {
        QGuiApplication::clipboard()->setText(QStringLiteral("5"));
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClick(&edit, Qt::Key_1);
    }
    QCOMPARE(edit.text(), loaded);
    QCOMPARE(UiSeam::hints(), QStringList { QStringLiteral("最多填写8个字符") });
}

// Extends forms() with nine more fields, so the full-width test covers thirteen. The additions
// follow the same contract, an empty visible field from open() and the figure from send(), but
// some of them differ in where the figure is read.
QList<MoneyForm> TestMoneyInput::everyField()
{
    QList<MoneyForm> out = forms();

    // The correction's other figures, each shown by its measure.
    const struct {
        const char *name;
        QString measure;
        const char *field;
        const char *key;
    } corrections[] = { { "correction wage", kMeasureByTime, "lineEdit_wage", "wage" },
        { "correction duration", kMeasureByTime, "lineEdit_duration", "duration" },
        { "correction per-bed total", kMeasurePerBed, "lineEdit_sumup", "sumup" } };
    for (const auto &c : corrections) {
        MoneyForm f { QLatin1String(c.name), 3, {}, {}, {} };
        // Copied into locals that the lambdas capture by value. The functions are called after
        // this method has returned, when the table and the loop variable no longer exist.
        const QString measure = c.measure, field = QLatin1String(c.field), key = QLatin1String(c.key);
        f.open = [this, measure, field] {
            QJsonObject r = registration(QStringLiteral("z-1"));
            r.insert("measure", measure);
            // The price is left blank and the other three figures are filled, so whichever field
            // the row names holds some text once loading is done. open() waits for that text and
            // then clears it.
            r.insert("price", "");
            r.insert("duration", "2");
            r.insert("wage", "10");
            r.insert("sumup", "100");
            server.scriptJson("POST", kOne, TestServer::ok(QJsonArray { r }));
            auto *d = new editRegist(QStringLiteral("z-1"));
            window.reset(d);
            d->show();
            auto *edit = d->findChild<QLineEdit *>(field);
            [&] { QTRY_VERIFY(!edit->text().isEmpty()); }();
            [&] { QTRY_VERIFY(d->isEnabled()); }();
            edit->clear();
            return edit;
        };
        f.send = [this, key] {
            server.scriptJson("POST", kUpdate, TestServer::ok());
            window->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
            [&] { QTRY_COMPARE(server.count(kUpdate), 1); }();
            [&] { QTRY_COMPARE(static_cast<QDialog *>(window.get())->result(), int(QDialog::Accepted)); }();
            return server.requests(kUpdate).first().json().value(key);
        };
        out << f;
    }

    // The same dialog as in the cutting work form, but under the per-bed measure: the total is
    // typed into lineEdit_allprice and travels as "sumup" instead of "price".
    MoneyForm total { QStringLiteral("cutting work per-bed total"), 2, {}, {}, {} };
    total.open = [this] {
        auto *d = new cutRegisterDialog(QStringLiteral("m-1"), QStringLiteral("卫衣A"), QStringLiteral("NO-7"),
            QStringLiteral("2"), QStringLiteral("120"), nullptr);
        window.reset(d);
        d->show();
        d->ui.comboBox_measure->setCurrentText(QStringLiteral("按床收费"));
        return d->ui.lineEdit_allprice;
    };
    total.send = [this] {
        server.scriptJson("POST", kAddCut, TestServer::ok());
        auto *d = static_cast<cutRegisterDialog *>(window.get());
        QTest::mouseClick(d->ui.pushButton_confirm, Qt::LeftButton);
        [&] { QTRY_COMPARE(server.count(kAddCut), 1); }();
        [&] { QTRY_COMPARE(d->result(), int(QDialog::Accepted)); }();
        return server.requests(kAddCut).first().json().value(QStringLiteral("sumup"));
    };
    out << total;

    // The process dialog as "添加工序" opens it.
    const struct {
        const char *name;
        const char *measure;
        const char *field;
        int decimals;
    } processFields[] = { { "process price", "计件方式", "lineEdit_price", 4 },
        { "process second price", "计件方式", "lineEdit_secondPrice", 4 },
        { "process hourly wage", "计时方式", "lineEdit_wage", 3 } };
    for (const auto &p : processFields) {
        MoneyForm f { QLatin1String(p.name), p.decimals, {}, {}, {} };
        const QString measure = QString::fromUtf8(p.measure), field = QLatin1String(p.field);
        // Needs no scripted reply, as the dialog hands its figures to its caller through getters.
        // Name and measure are set before it is shown, the measure deciding which of the money
        // fields is in use.
        f.open = [this, measure, field] {
            auto *d = new gyDialog(nullptr, QStringLiteral("新增工序"), false);
            window.reset(d);
            d->setZgyName(QStringLiteral("车缝"));
            d->setMeasureType(measure);
            // Only one field per form is typed into, so the row for the second price gets its
            // first price from here; the dialog is then complete enough to be accepted.
            if (field == QLatin1String("lineEdit_secondPrice"))
                d->setPrice(QStringLiteral("1"));
            d->show();
            return d->findChild<QLineEdit *>(field);
        };
        f.send = [this, field] {
            auto *d = static_cast<gyDialog *>(window.get());
            buttonWithText(d, QStringLiteral("确定"))->click();
            // A plain comparison without waiting: no request lies between the click and the
            // result, so the dialog must be accepted by the time click() returns.
            [&] { QCOMPARE(d->result(), int(QDialog::Accepted)); }();
            // The hourly wage is read through getPrice() as well; only the second price has a
            // getter of its own.
            return QJsonValue(field == QLatin1String("lineEdit_secondPrice") ? d->getSecondPrice() : d->getPrice());
        };
        out << f;
    }

    MoneyForm bonus { QStringLiteral("bonus amount"), 2, {}, {}, {} };
    bonus.open = [this] {
        server.scriptJson("POST", kBonusList, TestServer::ok(QJsonArray()));
        auto *d = new BonusDialog(QStringLiteral("w1"), QStringLiteral("赵小红"), QStringLiteral("2024-03-01"),
            QStringLiteral("2024-03-31"));
        window.reset(d);
        d->show();
        [&] { QTRY_COMPARE(server.count(kBonusList), 1); }();
        [&] { QTRY_VERIFY(d->isEnabled()); }();
        return d->amountEdit;
    };
    // The dialog stays open after adding and fetches its list again, so the second kBonusList
    // request and the enabled window mark the end of the work, not an accepted result.
    bonus.send = [this] {
        server.scriptJson("POST", kAddBonus, TestServer::ok());
        static_cast<BonusDialog *>(window.get())->addButton->click();
        [&] { QTRY_COMPARE(server.count(kAddBonus), 1); }();
        [&] { QTRY_COMPARE(server.count(kBonusList), 2); }();
        [&] { QTRY_VERIFY(window->isEnabled()); }();
        return server.requests(kAddBonus).first().json().value(QStringLiteral("amount"));
    };
    out << bonus;

    MoneyForm batchBonus { QStringLiteral("batch bonus amount"), 2, {}, {}, {} };
    batchBonus.open = [this] {
        auto *d = new BatchBonusDialog(QJsonArray { QJsonObject { { "_id", "w1" }, { "name", "赵小红" } } },
            QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"));
        window.reset(d);
        d->show();
        // Ticks the only worker in the table, so that the batch has someone to pay the bonus to
        // when it is sent.
        d->table->item(0, 0)->setCheckState(Qt::Checked);
        return d->amountEdit;
    };
    batchBonus.send = [this] {
        server.scriptJson("POST", kBatchBonus,
            TestServer::ok(QJsonObject { { "successCount", 1 }, { "failCount", 0 } }));
        // Set before the click so that the answer is in place when the dialog asks; the scripted
        // reply then reports one success and no failure, and the dialog is accepted.
        UiSeam::setNextAnswer(true);
        auto *d = static_cast<BatchBonusDialog *>(window.get());
        d->addButton->click();
        [&] { QTRY_COMPARE(server.count(kBatchBonus), 1); }();
        [&] { QTRY_COMPARE(d->result(), int(QDialog::Accepted)); }();
        return server.requests(kBatchBonus).first().json().value(QStringLiteral("amount"));
    };
    out << batchBonus;
    return out;
}

// "１", "２", "．", "５" reach a field one at a time, as key presses or as an
// input method's commits, in every money field. The field keeps them as they
// came and never sets its text anew while it is typed (that would also
// reset the input method, which drops a point it has not committed yet, and
// the undo history): Ctrl+Z takes the typing back. The figure sent is 12.5.
void TestMoneyInput::fullWidthKeysOneAtATime_data()
{
    QTest::addColumn<bool>("inputMethod");
    // Two ways of delivery times two characters for the point give the four rows. Both points must
    // end up as the same 12.5 in the request, though the field goes on showing the one that was
    // typed.
    QTest::addColumn<QString>("point");
    QTest::newRow("key presses") << false << QStringLiteral("．");
    QTest::newRow("input method commits") << true << QStringLiteral("．");
    QTest::newRow("key presses, ideographic full stop") << false << QStringLiteral("。");
    QTest::newRow("input method commits, ideographic full stop") << true << QStringLiteral("。");
}

void TestMoneyInput::fullWidthKeysOneAtATime()
{
    QFETCH(bool, inputMethod);
    QFETCH(QString, point);
    const QStringList keys { QStringLiteral("１"), QStringLiteral("２"), point, QStringLiteral("５") };
    const QString typed = keys.join(QString());
    for (const MoneyForm &form : everyField()) {
        server.clear();
        UiSeam::clearRecords();
        QLineEdit *field = form.open();
        // Visibility is checked as well, because several of these fields depend on the measure
        // chosen in open(); one that is hidden could still receive events sent straight to it.
        QVERIFY2(field && field->isVisible(), qPrintable(form.name));
        const QString name = form.name + QLatin1String(": ");
        for (const QString &key : keys) {
            if (inputMethod) {
                QInputMethodEvent commit;
                commit.setCommitString(key);
                QCoreApplication::sendEvent(field, &commit);
            } else {
                // Key code 0 with the character as text: the line edit inserts the text of a key
                // event, and a full-width character has no key code of its own here. Sending each
                // event directly keeps the four characters apart, so the field is checked after
                // each one.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, key);
                QCoreApplication::sendEvent(field, &press);
                QCoreApplication::sendEvent(field, &release);
            }
        }
        QCOMPARE(name + field->text(), name + typed);
        QCOMPARE(UiSeam::hints(), QStringList());
        // A single undo has to empty the field, so the four characters must form one step in the
        // history. Setting the text by program in between would clear that history and leave
        // something standing. The redo then restores the typing, since send() below needs the
        // figure in the field.
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(name + field->text(), name);
        field->redo();
        QCOMPARE(name + field->text(), name + typed);
        const QJsonValue sent = form.send();
        // Some forms may send the amount as a number and others as a string. A number is turned
        // into text first, so both are held to the same "12.5".
        QCOMPARE(name + (sent.isDouble() ? Money::jsonText(sent) : sent.toString()), name + QStringLiteral("12.5"));
        window.reset();
    }
}

TESS_TEST_MAIN(TestMoneyInput)
#include "tst_moneyinput.moc"
