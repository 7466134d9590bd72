// Money typed, pasted and committed by an input method into the windows that
// send a figure: the correction of one registration, the batch correction,
// the process editor's price cell and the cutting work's registration, each
// against the loopback test server. What the field shows, what goes into the
// request, and the note a refused input leaves under the field.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/cutregisterdialog.h"
#include "fixtures.h"
#include "net/service.h"
#include "processes/zgymanager.h"
#include "progress/batcheditzgydialog.h"
#include "records/processentry.h"
#include "registrations/editregist.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <memory>

namespace {

const QString kOne = QStringLiteral("/admin/getzgyone");
const QString kUpdate = QStringLiteral("/admin/updatezgy");
const QString kByIds = QStringLiteral("/admin/getzgybyids");
const QString kBatch = QStringLiteral("/admin/batchupdatezgy");
const QString kOrder = QStringLiteral("/admin/getorderinfo");
const QString kSaveOrder = QStringLiteral("/admin/updateorder");
const QString kAddCut = QStringLiteral("/admin/addzgymain");
const QString kPiece = QStringLiteral("计件方式");

QJsonObject registration(const QString &id)
{
    return { { "_id", id }, { "orderid", "NO-1" }, { "style", "衬衫" }, { "measure", kPiece }, { "work", "赵小红" },
        { "zgyname", "上领" }, { "bundle", "5" }, { "size", "M" }, { "price", "0.5" }, { "num", "20" },
        { "duration", "" }, { "wage", "" }, { "sumup", "" }, { "desc", "" } };
}

QJsonObject unpricedOrder()
{
    ProcessEntry e;
    e.zgyname = QStringLiteral("车缝");
    e.measure = kPiece;
    return { { "_id", "o-1" }, { "id", "NO-1" }, { "style", "卫衣" }, { "bcpgy", QJsonArray { e.toJson() } },
        { "cpgf", QJsonArray() }, { "cpgy", QJsonArray() }, { "num", "100" } };
}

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
    QString name;
    int decimals = 0; // the field's own, for the note about decimals
    std::function<QLineEdit *()> open; // opens the window, returns the field
    std::function<QJsonValue()> send; // sends the form, returns the figure sent
    std::function<void()> close;
};

} // namespace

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

private:
    QList<MoneyForm> forms();

    TestServer server;
    std::unique_ptr<QWidget> mainWindow;
    std::unique_ptr<QWidget> window;
};

void TestMoneyInput::initTestCase()
{
    serviceBaseUrl = server.baseUrl();
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" }, { "name", "王裁床" },
        { "permissions", QJsonArray { "业务跟单" } } });
    mainWindow = std::make_unique<QWidget>();
    UserStore::setMainWindow(mainWindow.get());
}

void TestMoneyInput::init()
{
    server.clear();
    UiSeam::clearRecords();
    SetInidate(QStringLiteral("zgyManager/stepGuide"), QStringLiteral("false"));
    SetInidate(QStringLiteral("CUT/CURTYPE"), kPiece);
}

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
        server.scriptJson("POST", kOne, TestServer::ok(QJsonArray { registration(QStringLiteral("z-1")) }));
        auto *d = new editRegist(QStringLiteral("z-1"));
        window.reset(d);
        d->show();
        auto *price = d->findChild<QLineEdit *>(QStringLiteral("lineEdit_price"));
        [&] { QTRY_COMPARE(price->text(), QStringLiteral("0.5")); }();
        [&] { QTRY_VERIFY(d->isEnabled()); }();
        price->clear();
        return price;
    };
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
        QTest::mouseClick(
            t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(0, ZgyManager::COL_PRICE)).center());
        QLineEdit *editor = nullptr;
        [&] {
            QTRY_VERIFY((editor = t->findChild<QLineEdit *>(QStringLiteral("priceEditor"))) && editor->isVisible());
        }();
        return editor;
    };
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
// takes is shown in plain ASCII and sent as read ("12." as "12"); a refused
// input leaves the field as it was and a note under it ("%1": the field's
// decimals).
void TestMoneyInput::figureShownAndSent_data()
{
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
    QTest::newRow("typed minus") << "keys"
                                 << "-5"
                                 << "5"
                                 << "5"
                                 << "不能为负数";
    QTest::newRow("pasted with blanks") << "paste"
                                        << " 12.5 "
                                        << "12.5"
                                        << "12.5"
                                        << "";
    QTest::newRow("pasted ending in its point, blank after") << "paste"
                                                             << "12. "
                                                             << "12."
                                                             << "12"
                                                             << "";
    QTest::newRow("pasted with ideographic blanks") << "paste" << QStringLiteral("\u3000８\u3000") << "8"
                                                    << "8"
                                                    << "";
    QTest::newRow("pasted thousands") << "paste"
                                      << "1,234.5"
                                      << "1234.5"
                                      << "1234.5"
                                      << "";
    QTest::newRow("pasted full-width") << "paste" << QStringLiteral("１２．５") << "12.5"
                                       << "12.5"
                                       << "";
    QTest::newRow("pasted full-width thousands") << "paste" << QStringLiteral("１，２３４．５") << "1234.5"
                                                 << "1234.5"
                                                 << "";
    QTest::newRow("pasted ideographic comma") << "paste" << QStringLiteral("1、234") << "1234"
                                              << "1234"
                                              << "";
    QTest::newRow("pasted decimal comma") << "paste"
                                          << "12,5"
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
    QTest::newRow("pasted seven decimals") << "paste"
                                           << "0.1234567"
                                           << ""
                                           << ""
                                           << "最多%1位小数";
    QTest::newRow("input method full-width") << "ime" << QStringLiteral("１２．５") << "12.5"
                                             << "12.5"
                                             << "";
    QTest::newRow("input method ideographic full stop") << "ime" << QStringLiteral("１２。５") << "12.5"
                                                        << "12.5"
                                                        << "";
    QTest::newRow("input method digits, then its point") << "ime" << QStringLiteral("１２．") << "12."
                                                         << "12"
                                                         << "";
    QTest::newRow("input method letters") << "ime"
                                          << "abc"
                                          << ""
                                          << ""
                                          << "只能填写数字和小数点";
}

void TestMoneyInput::figureShownAndSent()
{
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, shown);
    QFETCH(QString, sent);
    QFETCH(QString, hint);
    for (const MoneyForm &form : forms()) {
        server.clear();
        UiSeam::clearRecords();
        QLineEdit *field = form.open();
        QVERIFY2(field, qPrintable(form.name));
        if (how == QLatin1String("keys")) {
            QTest::keyClicks(field, input);
        } else if (how == QLatin1String("paste")) {
            QGuiApplication::clipboard()->setText(input);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(input);
            QCoreApplication::sendEvent(field, &commit);
        }
        QCOMPARE(form.name + QLatin1String(": ") + field->text(), form.name + QLatin1String(": ") + shown);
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
    const QStringList said { QStringLiteral("温馨提示/单价不是完整的数字，请修改后再确定"),
        QStringLiteral("温馨提示/单价不是完整的数字，请修改后再提交"), QString(),
        QStringLiteral("温馨提示/单价必须大于0") };
    for (int i = 0; i < all.size(); ++i) {
        server.clear();
        UiSeam::clearRecords();
        QLineEdit *field = all.at(i).open();
        QTest::keyClicks(field, QStringLiteral("."));
        QCOMPARE(field->text(), QStringLiteral("."));
        if (all.at(i).name == QLatin1String("process price cell")) {
            auto *t = window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(t->item(0, ZgyManager::COL_PRICE)->text(), QString());
            QCOMPARE(UiSeam::hints(), QStringList { QStringLiteral("不是完整的数字，单价未修改") });
            QVERIFY(!static_cast<ZgyManager *>(window.get())->isModified());
            continue;
        }
        const int before = server.requests().size();
        if (auto *ok = window->findChild<QPushButton *>(QStringLiteral("pushButton_ok")))
            ok->click();
        else if (auto *submit = window->findChild<QPushButton *>(QStringLiteral("submitButton")))
            submit->click();
        else
            QTest::mouseClick(static_cast<cutRegisterDialog *>(window.get())->ui.pushButton_confirm, Qt::LeftButton);
        QCOMPARE(all.at(i).name + QLatin1Char(' ') + TestHelpers::boxTexts().join(QLatin1Char('|')),
            all.at(i).name + QLatin1Char(' ') + said.at(i));
        QVERIFY(TestHelpers::nothingInFlight());
        QCOMPARE(server.requests().size(), before);
    }
}

// The correction sends a figure it did not change as loaded, even one with
// more decimals than may be typed, and a changed one as read.
void TestMoneyInput::loadedValueGoesBackAsLoaded()
{
    QJsonObject stored = registration(QStringLiteral("z-1"));
    stored.insert(QStringLiteral("price"), QStringLiteral("0.123456"));
    server.scriptJson("POST", kOne, TestServer::ok(QJsonArray { stored }));
    auto d = std::make_unique<editRegist>(QStringLiteral("z-1"));
    d->show();
    auto *price = d->findChild<QLineEdit *>(QStringLiteral("lineEdit_price"));
    QTRY_COMPARE(price->text(), QStringLiteral("0.123456"));
    QTRY_VERIFY(d->isEnabled());
    QVERIFY(UiSeam::hints().isEmpty()); // loading is not typing
    d->findChild<QLineEdit *>(QStringLiteral("lineEdit_num"))->setText(QStringLiteral("18"));
    server.scriptJson("POST", kUpdate, TestServer::ok());
    d->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
    QTRY_COMPARE(server.count(kUpdate), 1);
    QCOMPARE(server.requests(kUpdate).first().json().value(QStringLiteral("price")), QJsonValue("0.123456"));
}

TESS_TEST_MAIN(TestMoneyInput)
#include "tst_moneyinput.moc"
