// Processes leaving and entering an editor: the clipboard (copy, paste, view
// in the process editor and the template editor) and the process Excel file
// (export, import), driven through the real windows.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/workbook.h"
#include "fixtures.h"
#include "modalanswerer.h"
#include "net/service.h"
#include "processes/processclipboard.h"
#include "records/processentry.h"
#include "processes/processtemplateeditdialog.h"
#include "processes/processworkbook.h"
#include "processes/zgymanager.h"
#include "testenv.h"
#include "testserver.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The address openEditor() scripts a reply for; every editor in these cases takes its order from
// that reply.
const QString kLoad = QStringLiteral("/admin/getorderinfo");
// Used both as valid input and as an expected result: the import puts this value in when the
// measure cell is blank or not recognised, as importWarnings() checks.
const QString kPiece = QStringLiteral("计件方式");

// Built through ProcessEntry, not as a bare literal, so the row has every key that toJson()
// writes. exportThenImportRoundTrip() compares whole objects and needs that. The option texts are
// ones the import accepts without a warning.
QJsonObject proc(const QString &name, const QString &price = QStringLiteral("1"))
{
    ProcessEntry e;
    e.zgyname = name;
    e.measure = kPiece;
    e.price = price;
    e.bundletype = QStringLiteral("分扎登记");
    e.limit = QStringLiteral("多次登记但不超总数");
    e.autonum = QStringLiteral("自动填入裁床数量");
    e.showallbundle = QStringLiteral("只显示扫码扎");
    e.hideprice = QStringLiteral("不隐藏工价");
    return e.toJson();
}

// The three lists are passed in the order of the editor's categories: 半成品工艺 (bcpgy), 车缝工坊 (cpgf),
// 成品工艺 (cpgy). The ids and the style match the arguments openEditor() gives the window.
QJsonObject order(const QJsonArray &bcpgy, const QJsonArray &cpgf, const QJsonArray &cpgy)
{
    return QJsonObject { { "_id", "o-1" }, { "id", "NO-1" }, { "style", "卫衣" }, { "bcpgy", bcpgy }, { "cpgf", cpgf },
        { "cpgy", cpgy }, { "num", "100" } };
}

// Finds by the exact label, at any depth, and returns null when there is none. Callers use the
// result straight away, so a changed label in the window has to be changed here too.
QPushButton *button(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Gives one string per recorded box, "title/text", or the text alone when there is no title, as
// with the toasts. Records pile up until UiSeam::clearRecords(), so a comparison with a whole list
// also proves that no further box came up.
QStringList boxTexts(const QString &kind)
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(kind))
        out << (b.title.isEmpty() ? b.text : b.title + QLatin1Char('/') + b.text);
    return out;
}

// Reads the rows from top to bottom as shown. Every cell of the column must hold an item, since
// QTableWidget::item() returns null for a cell that was never set.
QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << t->item(r, c)->text();
    return out;
}

// An entry without a name gives an empty string and is not skipped, so comparing the result checks
// the number of processes as well as their order.
QStringList names(const QJsonArray &list)
{
    QStringList out;
    for (const QJsonValue &v : list)
        out << v.toObject().value("zgyname").toString();
    return out;
}

// This is the application's real clipboard, shared by all windows of a case. That lets one
// editor's copy be pasted into another, and it is why init() clears it.
void setClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString clipboard()
{
    return QGuiApplication::clipboard()->text();
}

// The title and the thirteen titles of a process workbook.
void writeHeader(Workbook &book)
{
    // Rows and columns of the workbook count from 1. The title is in row 1, the column titles are
    // in row 3, and the first process is in row 4.
    book.write(1, 1, QStringLiteral("工序数据"));
    for (int c = 0; c < 13; ++c)
        book.write(3, c + 1, ProcessWorkbook::columnTitles().at(c));
}

// A row with valid values in every column but those given.
void writeRow(Workbook &book, int row, const QMap<int, QVariant> &cells)
{
    // The list counts from 0 and the sheet from 1, so a key of 2 in cells replaces values.at(1),
    // the category. The name comes from the row: row 4 is called P4 unless column 1 is given.
    const QVariantList values { QStringLiteral("P%1").arg(row), QStringLiteral("车缝工坊"), QStringLiteral("1"),
        QString(), QString(), QString(), kPiece, QStringLiteral("分扎登记"), QStringLiteral("多次登记但不超总数"),
        QStringLiteral("自动填入裁床数量"), QStringLiteral("只显示扫码扎"), QStringLiteral("不隐藏工价"), QString() };
    for (int c = 0; c < 13; ++c) {
        const QVariant v = cells.value(c + 1, values.at(c));
        // An empty value leaves the cell unwritten. A case gets a blank cell by passing QString()
        // for its column, as { 7, QString() } does for the measure.
        if (!v.toString().isEmpty())
            book.write(row, c + 1, v);
    }
}

} // namespace

// Cases share the server, the main window and the folder, while each opens its own editors.
// Answers to questions and file dialogs are queued in UiSeam before the click that needs them, and
// what was shown is read back from its records afterwards.
class TestProcessTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void copyHoldsTheShownRows();
    void pasteTakesTheShownCategory();
    // Qt Test calls the slot with the _data suffix first to fill a table, then runs the case once
    // per row, with init() and cleanup() around each run.
    void pasteRefusals_data();
    void pasteRefusals();
    void pasteKeepsNamesUniqueInTheOrder();
    void viewLines_data();
    void viewLines();
    void viewClearsTheClipboard();
    void editorToTemplateEditor();
    void templateEditorMessages();

    void suggestedNames_data();
    void suggestedNames();
    void exportThenImportRoundTrip();
    void exportStoresPricesTypedInPlace();
    void exportFileNames();
    void importWarnings();
    void importInOneCategoryReplacesAllLists();
    void importRefusesForeignFiles();

private:
    // The caller owns the window. It is destroyed when the case returns, which is before cleanup()
    // runs.
    std::unique_ptr<ZgyManager> openEditor(const QJsonObject &data);
    // Takes any widget, so it serves the process editor and the template editor alike. It returns
    // the first table found below the window.
    QTableWidget *table(QWidget *m) { return m->findChild<QTableWidget *>(); }
    QString status(ZgyManager *m) { return m->findChild<QLabel *>("label_status")->text(); }
    void showCategory(ZgyManager *m, const QString &name)
    {
        // In a combo box that is not editable, setCurrentText() does nothing for a text that is
        // not in the list, so a misspelt category would leave the former view in place.
        m->findChild<QComboBox *>("comboBox_category")->setCurrentText(name);
    }

    // Members are destroyed in reverse order, so the server outlives the main window and the
    // folder.
    TestServer server;
    std::unique_ptr<QWidget> mainWindow;
    // Removed with its contents when the test object goes. All cases write into this one folder,
    // so each uses file names of its own.
    QTemporaryDir dir;
};

void TestProcessTransfer::initTestCase()
{
    // Must be set before the first editor opens, because the editors load their order from this
    // address.
    serviceBaseUrl = server.baseUrl();
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" } });
    mainWindow = std::make_unique<QWidget>();
    // UserStore gets a plain pointer; the window stays owned by this class, and cleanup() watches
    // its enabled state.
    UserStore::setMainWindow(mainWindow.get());
    QVERIFY(dir.isValid());
}

void TestProcessTransfer::init()
{
    server.clear();
    // Many checks compare the full list of boxes, so a record left by the former case would make
    // them fail.
    UiSeam::clearRecords();
    SetInidate("zgyManager/stepGuide", "false");
    // A successful export stores its folder under this key. Emptying it keeps one case's folder
    // from reaching the next and lets exportFileNames() see that a cancelled export stores
    // nothing.
    SetInidate("ExportDir", QString());
    // As long as a hold: an immediate reply may take seconds on a busy
    // machine, and a time-out comes only where a case asks for one.
    Service::setTestLimits(120000, 0);
    QGuiApplication::clipboard()->clear();
}

void TestProcessTransfer::cleanup()
{
    // Polls while events are handled, so a main window that is still disabled gets time to come
    // back before the next case starts. If it stays disabled, the case fails here.
    QTRY_VERIFY(mainWindow->isEnabled());
}

std::unique_ptr<ZgyManager> TestProcessTransfer::openEditor(const QJsonObject &data)
{
    // Scripted before the window exists, so the reply is ready whenever the editor asks for its
    // order.
    server.scriptJson("POST", kLoad, TestServer::ok(data));
    auto m = std::make_unique<ZgyManager>(QStringLiteral("o-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    m->show();
    // QTRY_VERIFY leaves the enclosing function with a plain return, which does not compile in a
    // function that returns a pointer. The void lambda takes that return; after a failure the case
    // is marked as failed and the editor is still handed back.
    [&] {
        QTRY_VERIFY(m->isLoaded());
        // Waiting for the load alone is not enough: the buttons of a disabled window take no
        // clicks.
        QTRY_VERIFY(m->isEnabled());
    }();
    return m;
}

// --- the clipboard ---------------------------------------------------------

void TestProcessTransfer::copyHoldsTheShownRows()
{
    // Four processes over three categories, of which only the two in 成品工艺 may be copied once that
    // view is shown.
    auto m = openEditor(order({ proc("裁片") }, { proc("车缝") }, { proc("包装"), proc("整烫") }));
    for (const char *name : { "导出", "导入", "复制工序", "粘贴工序", "查看剪切板" })
        QVERIFY2(button(m.get(), QString::fromUtf8(name))->isEnabled(), name);
    showCategory(m.get(), QStringLiteral("成品工艺"));
    QTest::mouseClick(button(m.get(), QStringLiteral("复制工序")), Qt::LeftButton);

    const QString text = clipboard();
    // The JSON must be compact, on one line and without a space after the commas.
    QVERIFY(!text.contains(QLatin1Char('\n')) && !text.contains(QStringLiteral(", ")));
    const QJsonObject data = QJsonDocument::fromJson(text.toUtf8()).object();
    QCOMPARE(data.value("version"), QJsonValue(1));
    QCOMPARE(data.value("count"), QJsonValue(2));
    // The bound tells milliseconds from seconds: a present-day time is above 1.7e12 in
    // milliseconds but only about 1.7e9 in seconds.
    QVERIFY(data.value("copiedAt").toDouble() > 1.5e12);
    const QJsonArray processes = data.value("processes").toArray();
    QCOMPARE(names(processes), QStringList({ "包装", "整烫" }));
    // Each copied row names its category twice, by key and by shown name, and has an array for
    // multiprices even when there are no groups.
    for (const QJsonValue &v : processes) {
        QCOMPARE(v.toObject().value("category"), QJsonValue("cpgy"));
        QCOMPARE(v.toObject().value("categoryname"), QJsonValue("成品工艺"));
        QCOMPARE(v.toObject().value("multiprices"), QJsonValue(QJsonArray()));
    }
    QCOMPARE(status(m.get()), QStringLiteral("已复制2个工序"));
    QCOMPARE(boxTexts("information"), QStringList({ "复制成功/已复制 2 个工序到剪切板" }));

    // An empty view copies nothing and leaves the clipboard alone.
    auto empty = openEditor(order({}, {}, {}));
    QTest::mouseClick(button(empty.get(), QStringLiteral("复制工序")), Qt::LeftButton);
    // The box of the first copy is still on record, hence last().
    QCOMPARE(boxTexts("information").last(), QStringLiteral("温馨提示/当前没有可复制的工序"));
    // Compares the whole text, copiedAt included, so even writing the same rows again would most
    // likely show up.
    QCOMPARE(clipboard(), text);
}

void TestProcessTransfer::pasteTakesTheShownCategory()
{
    // One entry gives its category as a key, the other as a shown name, and both mean 车缝工坊.
    // Neither means 成品工艺, so the first paste shows that a single-category view overrides them and
    // the second that both forms are understood.
    const QString pasted = QStringLiteral(
        R"({"processes":[{"zgyname":"锁边","category":"cpgf","price":"2"},{"zgyname":"钉扣","categoryname":"车缝工坊"}]})");

    // In 成品工艺, "覆盖" replaces that list only, every row filed under it.
    auto m = openEditor(order({ proc("裁片") }, { proc("车缝") }, { proc("包装") }));
    showCategory(m.get(), QStringLiteral("成品工艺"));
    setClipboard(pasted);
    UiSeam::setNextButton(QStringLiteral("覆盖"));
    QTest::mouseClick(button(m.get(), QStringLiteral("粘贴工序")), Qt::LeftButton);
    // The question counts the rows of the shown view, 1 here, not the three processes of the whole
    // order.
    QCOMPARE(boxTexts("box"), QStringList({ "粘贴工序/当前已有1个工序，剪切板2个工序，请选择覆盖或追加。" }));
    QCOMPARE(column(table(m.get()), ZgyManager::COL_NAME), QStringList({ "锁边", "钉扣" }));
    QCOMPARE(column(table(m.get()), ZgyManager::COL_CATEGORY), QStringList({ "成品工艺", "成品工艺" }));
    QCOMPARE(status(m.get()), QStringLiteral("已粘贴并覆盖为2个工序"));
    QVERIFY(m->hasUnsavedChanges());
    QCOMPARE(names(m->orderData().value("cpgy").toArray()), QStringList({ "锁边", "钉扣" }));
    QCOMPARE(names(m->orderData().value("cpgf").toArray()), QStringList({ "车缝" }));
    QCOMPARE(names(m->orderData().value("bcpgy").toArray()), QStringList({ "裁片" }));
    QCOMPARE(m->orderData().value("cpgy").toArray().first().toObject().value("price"), QJsonValue("2"));

    // Under 全部 each takes its own category; "追加" keeps the rows.
    auto all = openEditor(order({ proc("裁片") }, {}, {}));
    UiSeam::setNextButton(QStringLiteral("追加"));
    // The clipboard still holds the text of the first half, since pasting does not use it up. The
    // editor has not been given a category, so it shows all of them.
    QTest::mouseClick(button(all.get(), QStringLiteral("粘贴工序")), Qt::LeftButton);
    QCOMPARE(column(table(all.get()), ZgyManager::COL_CATEGORY), QStringList({ "半成品工艺", "车缝工坊", "车缝工坊" }));
    QCOMPARE(names(all->orderData().value("cpgf").toArray()), QStringList({ "锁边", "钉扣" }));
    QCOMPARE(status(all.get()), QStringLiteral("已追加2个工序"));

    // "取消" changes nothing.
    UiSeam::setNextButton(QStringLiteral("取消"));
    QTest::mouseClick(button(all.get(), QStringLiteral("粘贴工序")), Qt::LeftButton);
    // One row from the order and two from the append before; the cancelled paste adds none.
    QCOMPARE(table(all.get())->rowCount(), 3);
}

void TestProcessTransfer::pasteRefusals_data()
{
    // "asks" says whether the question about replacing or appending comes up before the refusal.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("box");
    QTest::newRow("blank") << "  \n" << false << "温馨提示/剪切板为空，无法粘贴工序";
    QTest::newRow("not json") << "锁边" << false << "粘贴失败/剪切板内容不是有效的工序数据";
    // Valid JSON is not enough: a lone string is refused with the same message as text that cannot
    // be parsed.
    QTest::newRow("json text") << "\"a\"" << false << "粘贴失败/剪切板内容不是有效的工序数据";
    QTest::newRow("empty array") << "[]" << false << "温馨提示/剪切板没有可粘贴的工序";
    QTest::newRow("empty object") << "{}" << false << "温馨提示/剪切板没有可粘贴的工序";
    QTest::newRow("processes not an array")
        << R"({"processes":{"zgyname":"A"}})" << false << "温馨提示/剪切板没有可粘贴的工序";
    // Two entries are counted, so the editor asks first; only after the answer does it find that
    // none of them is an object. This is the one row where a question comes before the refusal.
    QTest::newRow("numbers") << "[1,2]" << true << "温馨提示/剪切板中没有有效的工序数据";
}

void TestProcessTransfer::pasteRefusals()
{
    QFETCH(QString, text);
    QFETCH(bool, asks);
    QFETCH(QString, box);
    auto m = openEditor(order({ proc("裁片") }, {}, {}));
    setClipboard(text);
    if (asks)
        UiSeam::setNextButton(QStringLiteral("覆盖"));
    QTest::mouseClick(button(m.get(), QStringLiteral("粘贴工序")), Qt::LeftButton);
    QCOMPARE(boxTexts("box"),
        asks ? QStringList({ "粘贴工序/当前已有1个工序，剪切板2个工序，请选择覆盖或追加。" }) : QStringList());
    QCOMPARE(boxTexts("information"), QStringList({ box }));
    // "覆盖" was chosen for the numbers, yet nothing was replaced.
    QCOMPARE(column(table(m.get()), ZgyManager::COL_NAME), QStringList({ "裁片" }));
    QVERIFY(!m->hasUnsavedChanges());
}

void TestProcessTransfer::pasteKeepsNamesUniqueInTheOrder()
{
    // In 车缝工坊's view, A is taken by 半成品工艺: a pasted A becomes A(2),
    // so the save never finds two A in the order.
    auto m = openEditor(order({ proc("A") }, { proc("B") }, {}));
    showCategory(m.get(), QStringLiteral("车缝工坊"));
    // Three entries for three rules: A clashes with another category, " B " is trimmed and then
    // clashes within the view, and the empty object has no name and gets a default one.
    setClipboard(QStringLiteral(R"([{"zgyname":"A"},{"zgyname":" B "},{}])"));
    UiSeam::setNextButton(QStringLiteral("追加"));
    QTest::mouseClick(button(m.get(), QStringLiteral("粘贴工序")), Qt::LeftButton);
    QCOMPARE(column(table(m.get()), ZgyManager::COL_NAME), QStringList({ "B", "A(2)", "B(2)", "生产工序2" }));
    // Only A and B count as adjusted. The default name given to the empty object is not reported.
    QCOMPARE(boxTexts("information"), QStringList({ "工序名称已调整/为避免重名，已自动调整 2 个工序名称" }));
    QVERIFY(!m->hasDuplicateNames());
    // The submitted data joins the shown view with the categories that are not shown, so the A in
    // 半成品工艺 must come through under its old name.
    const QJsonObject body = m->buildSubmitData();
    QCOMPARE(names(body.value("cpgf").toArray()), QStringList({ "B", "A(2)", "B(2)", "生产工序2" }));
    QCOMPARE(names(body.value("bcpgy").toArray()), QStringList({ "A" }));
}

void TestProcessTransfer::viewLines_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("templateEditor");
    QTest::addColumn<QString>("lines");
    QTest::newRow("empty object") << "[{}]" << false << "1. 生产工序1";
    // An entry that is no object is listed under a default name and keeps its number. Viewing is
    // more lenient here than pasting, which refuses a list made only of numbers.
    QTest::newRow("no object") << "[3, {\"zgyname\":\" 锁边 \"}]" << false << "1. 生产工序1\n2. 锁边";
    // Fixes the order of the parts and their labels. The key cpgy is turned into its shown name,
    // and multiprices is given as a number of groups, so two empty objects make 2组.
    QTest::newRow("every part")
        << R"({"processes":[{"zgyname":"A","category":"cpgy","measure":"计件方式","bundletype":"分扎登记","price":"1","wage":"2","secondprice":"3","multiprices":[{},{}]}]})"
        << false << "1. A | 分类:成品工艺 | 计件方式 | 分扎登记 | 单价:1 | 时薪:2 | 第二单价:3 | 分码单价:2组";
    // A category key that is not known and an empty group list each leave their part out.
    QTest::newRow("unknown key, no part") << R"([{"zgyname":"A","category":"x","multiprices":[]}])" << false << "1. A";
    // Groups may also come as text. Text holding a JSON array counts its elements, so "[1,2,3]"
    // gives 3; other text that is not blank counts as 1; blank text and a plain number give no
    // part.
    QTest::newRow("groups as text") << R"([{"zgyname":"A","multiprices":"abc"},{"zgyname":"B","multiprices":" "},)"
                                       R"({"zgyname":"C","multiprices":"[1,2,3]"},{"zgyname":"D","multiprices":5}])"
                                    << false << "1. A | 分码单价:1组\n2. B\n3. C | 分码单价:3组\n4. D";
    // For the template editor gyname goes before categoryname, and categoryname goes before the
    // category key: B says bcpgy by key, yet 成品工艺 is shown.
    QTest::newRow("template reads gyname first")
        << R"([{"zgyname":"A","gyname":"车缝工坊","categoryname":"成品工艺"},{"zgyname":"B","categoryname":"成品工艺","category":"bcpgy"}])"
        << true << "1. A | 分类:车缝工坊\n2. B | 分类:成品工艺";
}

void TestProcessTransfer::viewLines()
{
    QFETCH(QString, json);
    QFETCH(bool, templateEditor);
    QJsonArray processes;
    // The rows use both accepted forms, a bare array and an object with a "processes" array.
    // Entries that are not objects must pass decode(), or viewText() could not list them.
    QCOMPARE(ProcessClipboard::decode(json, &processes), ProcessClipboard::ReadState::Ok);
    QTEST(ProcessClipboard::viewText(processes, templateEditor), "lines");
}

void TestProcessTransfer::viewClearsTheClipboard()
{
    auto m = openEditor(order({ proc("裁片") }, {}, {}));
    setClipboard(QStringLiteral(R"([{"zgyname":"A"}])"));
    // Set up before the click, because the dialog is modal: the click returns only after the
    // handler has closed it.
    onNextModal<ClipboardProcessViewDialog>([](ClipboardProcessViewDialog *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("剪切板工序"));
        QCOMPARE(d->findChild<QTextEdit *>()->toPlainText(), QStringLiteral("1. A"));
        d->findChild<QPushButton *>("btnOk")->click();
    });
    QTest::mouseClick(button(m.get(), QStringLiteral("查看剪切板")), Qt::LeftButton);
    // Closing with btnOk leaves the clipboard as it was; only btnClear empties it.
    QCOMPARE(clipboard(), QStringLiteral(R"([{"zgyname":"A"}])"));

    onNextModal<ClipboardProcessViewDialog>(
        [](ClipboardProcessViewDialog *d) { d->findChild<QPushButton *>("btnClear")->click(); });
    QTest::mouseClick(button(m.get(), QStringLiteral("查看剪切板")), Qt::LeftButton);
    QCOMPARE(clipboard(), QString());
    QCOMPARE(status(m.get()), QStringLiteral("剪切板已清空"));

    // Nothing left to view; text that is no JSON is said to be so.
    QTest::mouseClick(button(m.get(), QStringLiteral("查看剪切板")), Qt::LeftButton);
    // The click before this line met the emptied clipboard and the next one meets text that is no
    // JSON. Both bring up a box in place of the dialog, so no handler is queued for them.
    setClipboard(QStringLiteral("abc"));
    QTest::mouseClick(button(m.get(), QStringLiteral("查看剪切板")), Qt::LeftButton);
    QCOMPARE(boxTexts("information"),
        QStringList({ "剪切板为空/复制工序和粘贴工序可用于跨订单复制工序", "剪切板内容无效/剪切板不是工序数据" }));
}

void TestProcessTransfer::editorToTemplateEditor()
{
    auto m = openEditor(order({ proc("裁片") }, {}, { proc("包装", "0.5") }));
    // Copied from the view of all categories, so the clipboard holds one row each from 半成品工艺 and
    // 成品工艺.
    QTest::mouseClick(button(m.get(), QStringLiteral("复制工序")), Qt::LeftButton);

    // A new template starts with one default row: the paste asks.
    ProcessTemplateEditDialog editor(0, QJsonObject());
    editor.show();
    QVERIFY(button(&editor, QStringLiteral("粘贴工序"))->isEnabled());
    UiSeam::setNextButton(QStringLiteral("覆盖"));
    QTest::mouseClick(button(&editor, QStringLiteral("粘贴工序")), Qt::LeftButton);
    const QJsonArray rows = editor.collectProcesses();
    QCOMPARE(names(rows), QStringList({ "裁片", "包装" }));
    // The process editor's category keys are not read: both land in 车缝工坊.
    for (const QJsonValue &v : rows) {
        QCOMPARE(v.toObject().value("gyname"), QJsonValue("车缝工坊"));
        // The template's rows must not take over the order editor's category key along with the
        // other fields.
        QVERIFY(!v.toObject().contains("category"));
    }
    QCOMPARE(rows.at(1).toObject().value("price"), QJsonValue("0.5"));
    QCOMPARE(editor.findChild<QLabel *>("templateStatus")->text(), QStringLiteral("已粘贴并覆盖为2个工序"));

    // And back: the template's copy carries gyname, which the process
    // editor's all-categories view reads.
    QTest::mouseClick(button(&editor, QStringLiteral("复制工序")), Qt::LeftButton);
    QCOMPARE(editor.findChild<QLabel *>("templateStatus")->text(), QStringLiteral("已复制2个工序"));
    const QJsonObject data = QJsonDocument::fromJson(clipboard().toUtf8()).object();
    QCOMPARE(data.value("count"), QJsonValue(2));
    QCOMPARE(data.value("processes").toArray().first().toObject().value("gyname"), QJsonValue("车缝工坊"));
    auto other = openEditor(order({}, {}, {}));
    // No answer is queued: with no rows in the editor there is nothing to choose between, and the
    // paste goes ahead without asking. The status still reports it as a replacement.
    QTest::mouseClick(button(other.get(), QStringLiteral("粘贴工序")), Qt::LeftButton);
    QCOMPARE(names(other->orderData().value("cpgf").toArray()), QStringList({ "裁片", "包装" }));
    QCOMPARE(status(other.get()), QStringLiteral("已粘贴并覆盖为2个工序"));
}

void TestProcessTransfer::templateEditorMessages()
{
    ProcessTemplateEditDialog editor(
        1, QJsonObject { { "name", "T" }, { "processes", QJsonArray { QJsonObject { { "zgyname", "A" } } } } });
    editor.show();
    // The template editor tells these refusals by toast, where the order editor uses a box.
    // Viewing "{}" counts as an empty clipboard, while "x" is reported as not being process data.
    const struct
    {
        const char *clipboard;
        const char *button;
        const char *toast;
    } cases[] = {
        { "", "粘贴工序", "剪切板为空，无法粘贴工序" },
        { "x", "粘贴工序", "剪切板内容不是有效的工序数据" },
        { "[]", "粘贴工序", "剪切板没有可粘贴的工序" },
        { "", "查看剪切板", "剪切板为空" },
        { "{}", "查看剪切板", "剪切板为空" },
        { "x", "查看剪切板", "剪切板内容不是工序数据" },
    };
    for (const auto &c : cases) {
        // Cleared on every turn, so the one expected toast must come from this click.
        UiSeam::clearRecords();
        setClipboard(QString::fromUtf8(c.clipboard));
        QTest::mouseClick(button(&editor, QString::fromUtf8(c.button)), Qt::LeftButton);
        QCOMPARE(boxTexts("toast"), QStringList({ QString::fromUtf8(c.toast) }));
        QVERIFY(boxTexts("information").isEmpty());
    }
    // Numbers only: the question, then the toast, the row untouched.
    UiSeam::clearRecords();
    setClipboard(QStringLiteral("[1]"));
    UiSeam::setNextButton(QStringLiteral("覆盖"));
    QTest::mouseClick(button(&editor, QStringLiteral("粘贴工序")), Qt::LeftButton);
    QCOMPARE(boxTexts("toast"), QStringList({ "剪切板中没有有效的工序数据" }));
    // "覆盖" was chosen, but the row is still there: the entries are checked before the old rows are
    // removed.
    QCOMPARE(names(editor.collectProcesses()), QStringList({ "A" }));

    // Appending A beside A: A(2) and the box.
    UiSeam::clearRecords();
    setClipboard(QStringLiteral(R"([{"zgyname":"A","gyname":"成品工艺"}])"));
    UiSeam::setNextButton(QStringLiteral("追加"));
    QTest::mouseClick(button(&editor, QStringLiteral("粘贴工序")), Qt::LeftButton);
    QCOMPARE(names(editor.collectProcesses()), QStringList({ "A", "A(2)" }));
    // The renamed row keeps the category that its gyname gave.
    QCOMPARE(editor.collectProcesses().at(1).toObject().value("gyname"), QJsonValue("成品工艺"));
    QCOMPARE(boxTexts("information"), QStringList({ "工序名称已调整/为避免重名，已自动调整 1 个工序名称" }));

    // An empty table: the toast, no box.
    UiSeam::clearRecords();
    // Empties the table widget directly. Copying takes its rows from the table, so this is enough
    // to leave it nothing to copy.
    table(&editor)->setRowCount(0);
    QTest::mouseClick(button(&editor, QStringLiteral("复制工序")), Qt::LeftButton);
    QCOMPARE(boxTexts("toast"), QStringList({ "当前没有可复制的工序" }));
}

// --- the Excel file --------------------------------------------------------

void TestProcessTransfer::suggestedNames_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "卫衣"
                           << "工序模版_卫衣_20240501_080910.xlsx";
    // Both kinds of slash become an underscore, so a style can never name a folder.
    QTest::newRow("separators") << "a/b\\c"
                                << "工序模版_a_b_c_20240501_080910.xlsx";
    // Eight characters follow the x, the line break among them, and each becomes one underscore.
    // With the one that stands before the date, that makes nine.
    QTest::newRow("reserved") << "x:*?\"<>|\n"
                              << "工序模版_x_________20240501_080910.xlsx";
}

void TestProcessTransfer::suggestedNames()
{
    QFETCH(QString, style);
    // Single-digit parts show the padding: 8:09:10 must come out as 080910.
    const QDateTime when(QDate(2024, 5, 1), QTime(8, 9, 10));
    QTEST(ProcessWorkbook::suggestedFileName(style, when), "name");
    // Nothing hides the file or climbs out of the folder.
    const QString name = ProcessWorkbook::suggestedFileName(style, when);
    QVERIFY(!name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')));
}

void TestProcessTransfer::exportThenImportRoundTrip()
{
    // The options set below differ from the import's defaults, so a column that got lost and was
    // filled with its default would not pass the comparison. The content has a comma and quotes,
    // which must survive unchanged.
    QJsonObject shown = proc("车缝", "2.5");
    shown.insert("showallbundle", QStringLiteral("显示所有扎号"));
    shown.insert("limit", QStringLiteral("不限制"));
    shown.insert("content", QStringLiteral("备注, \"引号\""));
    shown.insert("multiprices", QJsonArray { QJsonObject { { "sizes", QJsonArray { "S", "M" } }, { "price", "3" } } });
    // Two processes share a name on purpose. The import keeps both as they are, unlike a paste,
    // which renames.
    const QJsonObject data = order({ proc("裁片"), proc("裁片") }, { shown }, { proc("包装", "0.5") });
    auto m = openEditor(data);
    // Given without a suffix; the export adds .xlsx and names the full path in its message.
    const QString path = dir.filePath(QStringLiteral("round"));
    UiSeam::setNextFileName(path);
    QTest::mouseClick(button(m.get(), QStringLiteral("导出")), Qt::LeftButton);
    QCOMPARE(boxTexts("information"),
        QStringList(
            { QStringLiteral("导出成功/数据已成功导出到:\n%1").arg(QDir::toNativeSeparators(path + ".xlsx")) }));
    QCOMPARE(GetInidate("ExportDir"), dir.path());

    // The file as another spreadsheet reader sees it.
    Workbook book;
    QVERIFY(book.load(path + ".xlsx"));
    QCOMPARE(book.text(1, 1), QStringLiteral("工序数据"));
    QVERIFY(ZgyManager::isProcessTemplate(book));
    // Rows follow the category order: rows 4 and 5 are 半成品工艺, row 6 is 车缝工坊, row 7 is 成品工艺.
    QCOMPARE(book.text(4, 2), QStringLiteral("半成品工艺"));
    QCOMPARE(book.text(6, 2), QStringLiteral("车缝工坊"));
    // The price is stored as text, not as a number, so it comes back exactly as it was typed.
    QCOMPARE(book.read(6, 3), QVariant(QStringLiteral("2.5")));
    // The groups are stored as compact JSON, in which QJsonObject sorts the keys: price comes
    // before sizes. An empty list leaves the cell blank, as the next check shows.
    QCOMPARE(book.text(6, 13), QStringLiteral(R"([{"price":"3","sizes":["S","M"]}])"));
    QCOMPARE(book.text(4, 13), QString());
    QCOMPARE(book.lastRow(), 7);

    auto other = openEditor(order({ proc("旧") }, {}, {}));
    UiSeam::clearRecords();
    UiSeam::setNextFileName(path + ".xlsx");
    QTest::mouseClick(button(other.get(), QStringLiteral("导入")), Qt::LeftButton);
    QCOMPARE(boxTexts("information"), QStringList({ "导入成功/已成功导入 4 条工序数据" }));
    // Compares whole objects, not just names. The old process 旧 must be gone for the first list to
    // match.
    for (const QString &key : ProcessCategory::keys())
        QCOMPARE(other->orderData().value(key).toArray(), data.value(key).toArray());
    QCOMPARE(column(table(other.get()), ZgyManager::COL_NAME), QStringList({ "裁片", "裁片", "车缝", "包装" }));
    QCOMPARE(status(other.get()), QStringLiteral("已导入数据，请点击提交更改保存"));
    // An import is not on the service yet: closing asks.
    QVERIFY(other->hasUnsavedChanges());
    // The number of processes is sent as text.
    QCOMPARE(other->buildSubmitData().value("allzgynum"), QJsonValue("4"));
}

void TestProcessTransfer::exportStoresPricesTypedInPlace()
{
    auto m = openEditor(order({}, { proc("车缝", "1"), proc("锁边", "2") }, {}));
    showCategory(m.get(), QStringLiteral("车缝工坊"));
    // Writes into the cell as typing would, without any further step to confirm the price.
    table(m.get())->item(0, ZgyManager::COL_PRICE)->setText(QStringLiteral("9.9"));
    table(m.get())->setCurrentCell(1, 0);
    // Moving 锁边 up redraws the order of the rows. The typed 9.9 must go along with 车缝 to row 5 of
    // the sheet and not stay at its former position.
    QMetaObject::invokeMethod(m.get(), "moveRowUp");
    const QString path = dir.filePath(QStringLiteral("typed.xlsx"));
    UiSeam::setNextFileName(path);
    QTest::mouseClick(button(m.get(), QStringLiteral("导出")), Qt::LeftButton);
    Workbook book;
    QVERIFY(book.load(path));
    QCOMPARE(book.text(4, 1), QStringLiteral("锁边"));
    QCOMPARE(book.text(5, 1), QStringLiteral("车缝"));
    QCOMPARE(book.text(5, 3), QStringLiteral("9.9"));
}

void TestProcessTransfer::exportFileNames()
{
    auto m = openEditor(order({ proc("A") }, {}, {}));
    // The suffix is recognised in capitals too, so no second .xlsx is added.
    const QString upper = dir.filePath(QStringLiteral("X.XLSX"));
    UiSeam::setNextFileName(upper);
    QTest::mouseClick(button(m.get(), QStringLiteral("导出")), Qt::LeftButton);
    QVERIFY(QFile::exists(upper));
    QVERIFY(!QFile::exists(upper + ".xlsx"));

    // Cancelled: nothing stored, nothing said.
    UiSeam::clearRecords();
    SetInidate("ExportDir", QString());
    // An empty name stands for a cancelled file dialog, as Qt's own dialogs return it.
    UiSeam::setNextFileName(QString());
    QTest::mouseClick(button(m.get(), QStringLiteral("导出")), Qt::LeftButton);
    QVERIFY(UiSeam::boxes().isEmpty());
    QCOMPARE(GetInidate("ExportDir"), QString());

    // A folder that cannot take the file.
    UiSeam::setNextFileName(dir.filePath(QStringLiteral("missing/sub/a.xlsx")));
    QTest::mouseClick(button(m.get(), QStringLiteral("导出")), Qt::LeftButton);
    // The only box on record, since the cancelled export before it said nothing.
    QCOMPARE(boxTexts("information"), QStringList({ "导出失败/无法保存文件，请检查文件路径和权限" }));
}

void TestProcessTransfer::importWarnings()
{
    Workbook book;
    writeHeader(book);
    // The trailing space is enough to make the category invalid, as cells are not trimmed for this
    // check. The price is written as a real number and must come back as the text "1.5".
    writeRow(book, 4, { { 2, QStringLiteral("车缝工坊 ") }, { 3, 1.5 } });
    // "{}" is valid JSON but no array, so it is ignored with the same warning as "not json" in the
    // next row.
    writeRow(book, 5, { { 2, QString() }, { 7, QString() }, { 8, QStringLiteral("x") }, { 13, QStringLiteral("{}") } });
    writeRow(book, 6,
        { { 9, QString() }, { 10, QStringLiteral("y") }, { 11, QString() }, { 12, QStringLiteral("z") },
            { 13, QStringLiteral("not json") } });
    // Takes the name of row 6, which an import allows without a warning. " [] " is a valid empty
    // group list in spite of its spaces. The measure and the blank bundle type give the last two
    // warnings.
    writeRow(book, 7,
        { { 1, QStringLiteral("P6") }, { 7, QStringLiteral("计件 ") }, { 8, QString() },
            { 13, QStringLiteral(" [] ") } });
    writeRow(book, 9, {}); // below the blank row: never read
    const QString path = dir.filePath(QStringLiteral("warnings.xlsx"));
    QVERIFY(book.saveAs(path));

    auto m = openEditor(order({ proc("旧") }, {}, {}));
    UiSeam::setNextFileName(path);
    QTest::mouseClick(button(m.get(), QStringLiteral("导入")), Qt::LeftButton);
    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind("information");
    QCOMPARE(boxes.size(), 1);
    // The title counts every warning: 1 from row 4, 4 from row 5, 5 from row 6 and 2 from row 7.
    // The text lists the first ten and sums up the other two.
    QCOMPARE(boxes.first().title, QStringLiteral("导入成功但有 12 个警告"));
    const QString expected = QStringLiteral("已成功导入 4 条工序数据，但有以下警告：\n\n"
                                            "第 4 行: 分类 \"车缝工坊 \" 无效，已设为默认分类\n"
                                            "第 5 行: 分类为空，已设为默认值\"半成品工艺\"\n"
                                            "第 5 行: 计量方式为空，已设为默认值\"计件方式\"\n"
                                            "第 5 行: 是否分扎 \"x\" 无效，已设为默认值\"分扎登记\"\n"
                                            "第 5 行: 分码单价格式无效，已忽略\n"
                                            "第 6 行: 防错限制为空，已设为默认值\"多次登记但不超总数\"\n"
                                            "第 6 行: 自动上数 \"y\" 无效，已设为默认值\"自动填入裁床数量\"\n"
                                            "第 6 行: 扎号显示为空，已设为默认值\"只显示扫码扎\"\n"
                                            "第 6 行: 隐藏工价 \"z\" 无效，已设为默认值\"不隐藏工价\"\n"
                                            "第 6 行: 分码单价格式无效，已忽略\n"
                                            "\n... 还有 2 个警告未显示");
    QCOMPARE(boxes.first().text, expected);

    const QJsonArray bcpgy = m->orderData().value("bcpgy").toArray();
    // P4 had an invalid category and P5 none; both fall back to 半成品工艺.
    QCOMPARE(names(bcpgy), QStringList({ "P4", "P5" }));
    QCOMPARE(names(m->orderData().value("cpgf").toArray()), QStringList({ "P6", "P6" }));
    QCOMPARE(bcpgy.at(0).toObject().value("price"), QJsonValue("1.5"));
    const QJsonObject last = m->orderData().value("cpgf").toArray().at(1).toObject();
    QCOMPARE(last.value("measure"), QJsonValue(kPiece));
    QCOMPARE(last.value("multiprices"), QJsonValue(QJsonArray()));
    // An imported process has all twenty keys, though the sheet has only thirteen columns.
    QCOMPARE(last.size(), 20);
}

void TestProcessTransfer::importInOneCategoryReplacesAllLists()
{
    Workbook book;
    writeHeader(book);
    // The sheet runs against the category order: P4 is 成品工艺, P5 takes writeRow()'s 车缝工坊, P6 is
    // 半成品工艺.
    writeRow(book, 4, { { 2, QStringLiteral("成品工艺") } });
    writeRow(book, 5, {});
    writeRow(book, 6, { { 2, QStringLiteral("半成品工艺") } });
    const QString path = dir.filePath(QStringLiteral("view.xlsx"));
    QVERIFY(book.saveAs(path));

    auto m = openEditor(order({ proc("a") }, { proc("b") }, { proc("c") }));
    showCategory(m.get(), QStringLiteral("车缝工坊"));
    UiSeam::setNextFileName(path);
    QTest::mouseClick(button(m.get(), QStringLiteral("导入")), Qt::LeftButton);
    // The chosen view stays after the import and shows only its own row, while the other two lists
    // are replaced out of sight.
    QCOMPARE(column(table(m.get()), ZgyManager::COL_NAME), QStringList({ "P5" }));
    QCOMPARE(names(m->orderData().value("bcpgy").toArray()), QStringList({ "P6" }));
    QCOMPARE(names(m->orderData().value("cpgy").toArray()), QStringList({ "P4" }));
    const QJsonObject body = m->buildSubmitData();
    QCOMPARE(names(body.value("cpgf").toArray()), QStringList({ "P5" }));
    QCOMPARE(names(body.value("cpgy").toArray()), QStringList({ "P4" }));
    showCategory(m.get(), QStringLiteral("全部"));
    // Rows are shown by category, not in the order of the sheet.
    QCOMPARE(column(table(m.get()), ZgyManager::COL_NAME), QStringList({ "P6", "P5", "P4" }));

    // Title and header, no row: three empty lists.
    Workbook empty;
    writeHeader(empty);
    const QString emptyPath = dir.filePath(QStringLiteral("empty.xlsx"));
    QVERIFY(empty.saveAs(emptyPath));
    UiSeam::clearRecords();
    UiSeam::setNextFileName(emptyPath);
    QTest::mouseClick(button(m.get(), QStringLiteral("导入")), Qt::LeftButton);
    QCOMPARE(boxTexts("information"), QStringList({ "导入提示/Excel文件中没有找到有效的工序数据，请检查文件" }));
    // The view is on 全部 here, so no rows means that all three lists were emptied, even though the
    // message says nothing was found.
    QCOMPARE(table(m.get())->rowCount(), 0);
    QCOMPARE(status(m.get()), QStringLiteral("导入的Excel文件中没有工序数据"));
}

void TestProcessTransfer::importRefusesForeignFiles()
{
    const QString notZip = dir.filePath(QStringLiteral("fake.xlsx"));
    QFile f(notZip);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Starts with the two letters every zip file starts with, so a look at the first bytes alone
    // would take it for a workbook.
    f.write("PK not really a workbook");
    f.close();
    Workbook other;
    other.write(1, 1, QStringLiteral("工序数据"));
    for (int c = 0; c < 13; ++c)
        other.write(3, c + 1, ProcessWorkbook::columnTitles().at(c));
    // Overwrites the last title only. The sheet title and twelve columns are right, so the check
    // has to reach column 13 to refuse it.
    other.write(3, 13, QStringLiteral("分码"));
    const QString wrongHeader = dir.filePath(QStringLiteral("header.xlsx"));
    QVERIFY(other.saveAs(wrongHeader));

    auto m = openEditor(order({ proc("a") }, {}, {}));
    // The records are not cleared between the files, so the boxes below stand in the order of this
    // list.
    for (const QString &path : { notZip, wrongHeader, dir.filePath(QStringLiteral("absent.xlsx")) }) {
        UiSeam::setNextFileName(path);
        QTest::mouseClick(button(m.get(), QStringLiteral("导入")), Qt::LeftButton);
    }
    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind("information");
    QCOMPARE(boxes.size(), 3);
    QCOMPARE(boxes.at(0).title + "/" + boxes.at(0).text, QStringLiteral("导入失败/无法打开文件，请确认文件格式正确"));
    // A file that opens but has the wrong layout gets a title of its own, apart from the one for
    // files that cannot be opened.
    QCOMPARE(boxes.at(1).title, QStringLiteral("导入工序失败"));
    QVERIFY(boxes.at(1).text.startsWith(QStringLiteral("所选文件不是本系统导出的工序 Excel 模板。")));
    QCOMPARE(boxes.at(2).title, QStringLiteral("导入失败"));
    QCOMPARE(column(table(m.get()), ZgyManager::COL_NAME), QStringList({ "a" }));
    // After three refused files the order must still count as unchanged, or closing the window
    // would ask about saving.
    QVERIFY(!m->hasUnsavedChanges());
}

TESS_TEST_MAIN(TestProcessTransfer)
#include "tst_processtransfer.moc"
