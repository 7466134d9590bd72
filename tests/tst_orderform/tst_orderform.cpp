// The order form: the quantity dialog, the order record, the deadline field,
// the form's modes and picture box, and the way from "新增订单" through
// "设置比例" back into the form.

#include "common/wholenumbervalidator.h"
#include "app/mainview.h"
#include "base/clock.h"
#include "base/settings.h"
#include "common/getlistdialog.h"
#include "common/quantitygrid.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "orders/deadlineedit.h"
#include "orders/neworderform.h"
#include "orders/orderdetaildialog.h"
#include "records/orderrecord.h"
#include "stepguidewalk.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"
#include "testopener.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// The text must match a whole entry, so "" and " " can be picked as well, which the refusal rows
// need. With duplicate entries the first is taken. A failed QVERIFY2 leaves only this helper: the
// failure is recorded, but the calling test runs on.
void doubleClickEntry(QListWidget *list, const QString &text)
{
    // Exact matching matters with the default sizes: a search for entries containing "S" would
    // find "XS" first.
    const QList<QListWidgetItem *> items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(text));
    list->scrollToItem(items.first());
    // The view's own signal, as a double-click emits it: synthetic clicks are
    // taken as two single clicks when the machine is slow.
    emit list->itemDoubleClicked(items.first());
}

// Sends real key events, so the field's validator and its editing signals take part, which
// setText() would partly bypass.
void typeInto(QLineEdit *edit, const QString &text)
{
    QVERIFY(edit);
    edit->setFocus();
    // Selecting first makes the typed text replace the old: a cell holding 20 becomes 8, not 208.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Picks S and M, 白 and 黑, and types 10/20 and 5/5, as a user would.
void enterExample(orderDetailDialog *dialog)
{
    auto *sizes = dialog->findChild<QListWidget *>(QStringLiteral("listWidget_preSize"));
    auto *colours = dialog->findChild<QListWidget *>(QStringLiteral("listWidget_preColour"));
    QVERIFY(sizes && colours);
    // The order of the double-clicks fixes the order of the grid: S and M become columns 0 and 1,
    // 白 and 黑 rows 0 and 1. The cell indexes further down rely on it.
    doubleClickEntry(sizes, QStringLiteral("S"));
    doubleClickEntry(sizes, QStringLiteral("M"));
    doubleClickEntry(colours, QStringLiteral("白"));
    doubleClickEntry(colours, QStringLiteral("黑"));
    QuantityGrid *grid = dialog->grid();
    // Indexes are row, then column, so (0, 1) is 白 in M. The rows add up to 30 and 10, the columns
    // to 15 and 25, and the whole to 40; the expected texts and tables in the tests rest on these
    // sums.
    typeInto(grid->inputEdit(0, 0), QStringLiteral("10"));
    typeInto(grid->inputEdit(0, 1), QStringLiteral("20"));
    typeInto(grid->inputEdit(1, 0), QStringLiteral("5"));
    typeInto(grid->inputEdit(1, 1), QStringLiteral("5"));
}

// The stored form of the example: a header row, one row per colour and a row of totals, with the
// totals also in the last column. Quantities are JSON numbers, so a comparison fails if a table
// holds them as texts.
QJsonArray exampleTable()
{
    return QJsonDocument::fromJson(R"([["颜色/尺码","S","M","合计"],["白",10,20,30],["黑",5,5,10],["合计",15,25,40]])")
        .array();
}

// Looks only at boxes recorded since init() cleared the records. With none it gives an empty text,
// so a comparison with the expected message fails in the normal way instead of calling last() on
// an empty list.
QString lastInformation()
{
    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind(QStringLiteral("information"));
    return boxes.isEmpty() ? QString() : boxes.last().text;
}

// The overall total sits one past the last colour and the last size: at (2, 2) for the example and
// at (0, 0) for an empty grid. Reading the counts on each call keeps the position right after the
// grid has grown or been cleared.
QString cornerText(orderDetailDialog &dialog)
{
    QuantityGrid *g = dialog.grid();
    return g->totalsEdit(g->colourCount(), g->sizeCount())->text();
}

} // namespace

// Qt Test runs the private slots as tests, calls init() before each of them and before each data
// row, and pairs a slot with the one of the same name ending in _data. Settings, box records and
// the server outlive a single test, so a test may rely only on what init() or the test itself has
// set.
class tst_OrderForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestOpener::installApp(); }
    void init();

private:
    // One server for the whole run; init() clears it and scripts the common answers again before
    // each test.
    TestServer server;

private slots:

    void detailDialogSavesTheExample();
    void detailDialogLoads_data();
    void detailDialogLoads();
    void detailDialogRefusals_data();
    void detailDialogRefusals();
    void presetDefaultsAreWrittenBack();
    void clearButtonAndCopyOptions();
    void presetEditors();

    void orderRecordFromJson();
    void orderRecordProcessCounts_data();
    void orderRecordProcessCounts();

    void deadlineTexts_data();
    void deadlineTexts();
    void deadlineField();

    void modes_data();
    void modes();
    void newModeAndInstance();
    void editModeWindow();
    void fitPicture_data();
    void fitPicture();
    void stepGuide_data();
    void stepGuide();

    void newOrderThroughTheRatioGrid();
};

// Gives each test and each data row the same starting point. Tests that need other settings or
// answers set them afterwards, before they build the dialog or form that reads them.
void tst_OrderForm::init()
{
    // Whatever the windows send goes to the loopback server, answered well.
    serviceBaseUrl = server.baseUrl();
    server.clear();
    // Only the two common calls are answered here; a test with further needs scripts its own, as
    // stepGuide() does for the order it loads.
    for (const char *path : { "/miniapps/updateuser", "/admin/getorderlistbyids" })
        server.scriptJson("POST", path, TestServer::ok(QJsonArray()));
    // The home page's first good list would show the quick start once.
    SetInidate("FIRST/FILE_ISFIRSTSHOWHELP", "1");
    // Several tests assert that no box was shown at all, which holds only if the records of
    // earlier tests are gone.
    UiSeam::clearRecords();
    // An empty preset makes the dialog fall back to its default lists, and those contain the S, M,
    // 白 and 黑 that enterExample() picks.
    SetInidate("PRESET/SIZE", "");
    SetInidate("PRESET/COLOUR", "");
    // With copying switched on, a number typed into one cell also lands in others, and the example
    // would no longer add up to 40.
    SetInidate(QuantityGrid::rowCopyKey(), "0");
    SetInidate(QuantityGrid::colCopyKey(), "0");
}

// Follows the example from double-clicks and keys to the three results a caller reads after
// saving: the table, the ratio text and the total. show() is used instead of exec(), so the test
// keeps control and can check right after each click.
void tst_OrderForm::detailDialogSavesTheExample()
{
    orderDetailDialog dialog { QJsonArray() };
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("客户下单明细"));
    // Even with no sizes and no colours the corner total exists and shows zero.
    QCOMPARE(cornerText(dialog), QStringLiteral("总数：0"));
    enterExample(&dialog);
    QCOMPARE(cornerText(dialog), QStringLiteral("总数：40"));

    QTest::mouseClick(TestHelpers::buttonByText(&dialog, QStringLiteral("确认保存")), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.m_detailTable, exampleTable());
    // The ratio lists the column sums in size order, then the row sums in colour order. They are
    // not reduced: 15:25 stays as it is and does not become 3:5.
    QCOMPARE(dialog.m_ratioText, QStringLiteral("S:M=15:25 白:黑=30:10"));
    QCOMPARE(dialog.m_totalNum, 40);
    QVERIFY(UiSeam::boxes().isEmpty());

    // The pure builder gives the same for the same names and numbers.
    const OrderDetail d = buildOrderDetail({ "S", "M" }, { "白", "黑" }, { { 10, 20 }, { 5, 5 } });
    QCOMPARE(d.table, exampleTable());
    // The builder's total is a qint64, and QCOMPARE wants the same type on both sides, hence the
    // cast.
    QCOMPARE(d.total, qint64(40));
}

// Each row gives a stored table and what the grid must show for it. In a stored table the names
// lie between the first and the last cell of the header row and of the first column.
void tst_OrderForm::detailDialogLoads_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("sizes");
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<QStringList>("cells"); // row by row
    QTest::addColumn<QString>("corner");

    QTest::newRow("empty") << QByteArray("[]") << QStringList() << QStringList() << QStringList()
                           << QStringLiteral("总数：0");
    // A table with sizes but no colours opens as an empty grid; the size S is dropped as well.
    QTest::newRow("no colour rows") << QByteArray(R"([["颜色/尺码","S","合计"],["合计",0,0]])") << QStringList()
                                    << QStringList() << QStringList() << QStringLiteral("总数：0");
    // The reverse case: without sizes the colour 白 is dropped too.
    QTest::newRow("no sizes") << QByteArray(R"([["颜色/尺码","合计"],["白",0],["合计",0]])") << QStringList()
                              << QStringList() << QStringList() << QStringLiteral("总数：0");
    // The number 0 and the value true both show as an empty cell, while the text "7" is read as a
    // number. The total is 7 + 3 = 10, whatever the stored totals of 999 and 1 say.
    QTest::newRow("stored zeros show empty, totals recounted")
        << QByteArray(R"([["颜色/尺码","S","M","合计"],["白",0,"7",999],["黑",3,true,1],["合计",1,1,1]])")
        << QStringList { "S", "M" } << QStringList { "白", "黑" } << QStringList { "", "7", "3", "" }
        << QStringLiteral("总数：10");
    // The column under the header 5 is kept with its quantity 2, only its name is empty. Saving
    // such a grid is refused until the size is named.
    QTest::newRow("a header that is no text loads unnamed")
        << QByteArray(R"([["颜色/尺码",5,"合计"],["白",2,2],["合计",2,2]])") << QStringList { "" }
        << QStringList { "白" } << QStringList { "2" } << QStringLiteral("总数：2");
}

// Building the dialog is enough to fill the grid from the table, so it is not shown here.
void tst_OrderForm::detailDialogLoads()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, sizes);
    QFETCH(QStringList, colours);
    QFETCH(QStringList, cells);
    QFETCH(QString, corner);

    orderDetailDialog dialog { QJsonDocument::fromJson(json).array() };
    QuantityGrid *g = dialog.grid();
    QCOMPARE(g->sizeNames(), sizes);
    QCOMPARE(g->colourNames(), colours);
    QStringList shown;
    // Collects row by row to match the order of the expected list: for two by two that is (0,0),
    // (0,1), (1,0), (1,1).
    for (int r = 0; r < g->colourCount(); ++r)
        for (int c = 0; c < g->sizeCount(); ++c)
            shown << g->cellText(r, c);
    QCOMPARE(shown, cells);
    QCOMPARE(cornerText(dialog), corner);
}

// A row reaches its grid in one of two ways: through double-clicks on preset entries, or through a
// stored table given to the dialog. Empty preset texts stand for the default lists.
void tst_OrderForm::detailDialogRefusals_data()
{
    QTest::addColumn<QString>("sizePreset");
    QTest::addColumn<QString>("colourPreset");
    QTest::addColumn<QStringList>("sizes"); // preset entries double-clicked
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty grid") << QString() << QString() << QStringList() << QStringList() << QByteArray("[]")
                                << QStringLiteral("表格为空，请先填写颜色、尺码和数量");
    // A size without any colour has no cell to fill, so it gets the same message as an empty grid.
    QTest::newRow("size only") << QString() << QString() << QStringList { "S" } << QStringList() << QByteArray("[]")
                               << QStringLiteral("表格为空，请先填写颜色、尺码和数量");
    // "S,,M" splits into three entries, and the empty one in the middle can be picked like the
    // others, which gives a column without a name.
    QTest::newRow("unnamed size column from an empty preset entry")
        << QStringLiteral("S,,M") << QString() << QStringList { "S", "" } << QStringList { "白" } << QByteArray("[]")
        << QStringLiteral("存在未命名的尺码列，请先设置好尺码");
    // The entry after "S," is a single space, kept as it is by the split but counted as no name.
    // The colour is unnamed too, yet the message speaks of the size, which fixes the order of the
    // checks.
    QTest::newRow("a blank size counts as unnamed, sizes before colours")
        << QStringLiteral("S, ") << QStringLiteral("白,") << QStringList { " " } << QStringList { "" }
        << QByteArray("[]") << QStringLiteral("存在未命名的尺码列，请先设置好尺码");
    QTest::newRow("unnamed colour row") << QString() << QStringLiteral("白,,黑") << QStringList { "S" }
                                        << QStringList { "" } << QByteArray("[]")
                                        << QStringLiteral("存在未命名的颜色行，请先设置好颜色");
    // Each quantity fits in nine digits, but 999999999 + 1 gives 1000000000. The stored totals are
    // all 0, so the refusal must come from a fresh count.
    QTest::newRow("a total beyond nine digits")
        << QString() << QString() << QStringList() << QStringList()
        << QByteArray(R"([["颜色/尺码","S","M","合计"],["白",999999999,1,0],["合计",0,0,0]])")
        << QStringLiteral("数量合计为 1000000000，超过了订单数量的上限 999999999，请检查数量");
}

void tst_OrderForm::detailDialogRefusals()
{
    QFETCH(QString, sizePreset);
    QFETCH(QString, colourPreset);
    QFETCH(QStringList, sizes);
    QFETCH(QStringList, colours);
    QFETCH(QByteArray, table);
    QFETCH(QString, message);

    // The dialog reads the presets while it is being built, so both must be stored before that.
    SetInidate("PRESET/SIZE", sizePreset);
    SetInidate("PRESET/COLOUR", colourPreset);
    orderDetailDialog dialog { QJsonDocument::fromJson(table).array() };
    dialog.show();
    for (const QString &s : sizes)
        doubleClickEntry(dialog.findChild<QListWidget *>(QStringLiteral("listWidget_preSize")), s);
    for (const QString &c : colours)
        doubleClickEntry(dialog.findChild<QListWidget *>(QStringLiteral("listWidget_preColour")), c);

    QTest::mouseClick(TestHelpers::buttonByText(&dialog, QStringLiteral("确认保存")), Qt::LeftButton);
    QCOMPARE(lastInformation(), message);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).last().title, QStringLiteral("温馨提示"));
    // A refusal keeps the dialog open, so the user can correct the grid without losing it.
    QVERIFY(dialog.isVisible());
    // Rejected is also the result a QDialog starts with. Together with the dialog still being
    // visible, this shows that it was neither accepted nor closed.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The result fields are filled only by a save that succeeds; after a refusal they still have
    // their initial values.
    QVERIFY(dialog.m_detailTable.isEmpty());
    QVERIFY(dialog.m_ratioText.isEmpty());
    QCOMPARE(dialog.m_totalNum, 0);
}

// init() has stored empty presets, and building the dialog alone must replace them with the
// defaults, both in the settings and in the two lists.
void tst_OrderForm::presetDefaultsAreWrittenBack()
{
    orderDetailDialog dialog { QJsonArray() };
    QCOMPARE(GetInidate("PRESET/SIZE"), QStringLiteral("F,XS,S,M,L,XL,XXL,XXXL"));
    QCOMPARE(GetInidate("PRESET/COLOUR"), QStringLiteral("白,黑,杏,红,卡其,蓝,黄,绿,紫"));
    auto *sizes = dialog.findChild<QListWidget *>(QStringLiteral("listWidget_preSize"));
    QCOMPARE(sizes->count(), 8);
    QCOMPARE(sizes->item(0)->text(), QStringLiteral("F"));
    QCOMPARE(dialog.findChild<QListWidget *>(QStringLiteral("listWidget_preColour"))->count(), 9);

    // A stored list is used as it is, empty entries kept.
    SetInidate("PRESET/SIZE", "S,,M");
    orderDetailDialog second { QJsonArray() };
    QCOMPARE(GetInidate("PRESET/SIZE"), QStringLiteral("S,,M"));
    // The empty text between the commas counts as an entry: S, nothing and M make three.
    QCOMPARE(second.findChild<QListWidget *>(QStringLiteral("listWidget_preSize"))->count(), 3);
}

void tst_OrderForm::clearButtonAndCopyOptions()
{
    // Stored before the dialog exists, because the check boxes take their state from the settings
    // when it opens.
    SetInidate(QuantityGrid::rowCopyKey(), "1");
    orderDetailDialog dialog { exampleTable() };
    dialog.show();
    auto *rowCopy = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox_rowCopy"));
    auto *colCopy = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox_colCopy"));
    QVERIFY(rowCopy->isChecked());
    QVERIFY(!colCopy->isChecked());
    QCOMPARE(cornerText(dialog), QStringLiteral("总数：40"));

    // The options are stored as soon as they are toggled and rule the next
    // keystroke.
    QTest::mouseClick(rowCopy, Qt::LeftButton);
    QCOMPARE(GetInidate(QuantityGrid::rowCopyKey()), QStringLiteral("0"));
    QTest::mouseClick(colCopy, Qt::LeftButton);
    QCOMPARE(GetInidate(QuantityGrid::colCopyKey()), QStringLiteral("1"));
    // This is 白 in M. Column copying carries the 8 down to 黑 in M at (1, 1), while 白 in S keeps
    // its 10, since row copying was switched off just before.
    typeInto(dialog.grid()->inputEdit(0, 1), QStringLiteral("8"));
    QCOMPARE(dialog.grid()->cellText(1, 1), QStringLiteral("8"));
    QCOMPARE(dialog.grid()->cellText(0, 0), QStringLiteral("10"));

    QTest::mouseClick(TestHelpers::buttonByText(&dialog, QStringLiteral("清空表格")), Qt::LeftButton);
    // The line of totals is part of the table's rows and columns, so a cleared grid measures one
    // by one, not zero by zero.
    QCOMPARE(dialog.findChild<QTableWidget *>(QStringLiteral("tableWidget"))->rowCount(), 1);
    QCOMPARE(dialog.findChild<QTableWidget *>(QStringLiteral("tableWidget"))->columnCount(), 1);
    QCOMPARE(cornerText(dialog), QStringLiteral("总数：0"));
    QVERIFY(UiSeam::boxes().isEmpty()); // no question asked
    QVERIFY(dialog.isVisible());

    QTest::mouseClick(TestHelpers::buttonByText(&dialog, QStringLiteral("取消保存")), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The table given to the constructor fills the grid but not this field, so after a cancel it
    // is empty even though the dialog was opened with an order's table. A caller has to look at
    // the result before using it.
    QVERIFY(dialog.m_detailTable.isEmpty());
}

// Runs the preset editor that the click opens: removes the first `remove`
// entries, adds `add`, then "确定" or "取消". Returns the label and the
// entries the editor was opened with.
QStringList editPresetWith(QPushButton *opener, int remove, const QString &add, bool accept)
{
    QStringList seen;
    // The click at the end opens a modal editor and does not return until that closes, so the work
    // is queued beforehand and runs inside the editor's own event loop. For the same reason the
    // lambda can use the locals by reference.
    QTimer::singleShot(0, [&] {
        auto *editor = qobject_cast<getListDialog *>(QApplication::activeModalWidget());
        // With no editor open the lambda leaves before it touches anything captured. The returned
        // list then stays empty, and the caller's comparison fails.
        if (!editor)
            return;
        seen << editor->findChild<QLabel *>(QStringLiteral("label_title"))->text();
        auto *line = editor->findChild<QLineEdit *>(QStringLiteral("lineEdit_newOne"));
        seen << line->placeholderText();
        // Read before any entry is removed or added, so it shows what the editor was opened with.
        seen << editor->getList();
        auto *list = editor->findChild<QListWidget *>(QStringLiteral("listWidget"));
        for (int i = 0; i < remove; ++i) {
            // Row 0 every time: after a deletion the next entry moves up into it.
            list->setCurrentRow(0);
            QTest::mouseClick(TestHelpers::buttonByText(editor, QStringLiteral("删除")), Qt::LeftButton);
        }
        if (!add.isEmpty()) {
            QTest::keyClicks(line, add);
            QTest::mouseClick(TestHelpers::buttonByText(editor, QStringLiteral("增加")), Qt::LeftButton);
        }
        // Closing the editor ends its event loop, and only then does the click that opened it
        // return. Leaving it open would block the test.
        QTest::mouseClick(TestHelpers::buttonByText(editor, accept ? QStringLiteral("确定") : QStringLiteral("取消")),
            Qt::LeftButton);
    });
    QTest::mouseClick(opener, Qt::LeftButton);
    return seen;
}

// Takes the two preset editors through accepting, cancelling and emptying, and checks after each
// step the stored text and the list in the dialog that stays open behind them.
void tst_OrderForm::presetEditors()
{
    SetInidate("PRESET/SIZE", "S,M");
    SetInidate("PRESET/COLOUR", "白,黑");
    orderDetailDialog dialog { exampleTable() };
    dialog.show();
    auto *sizes = dialog.findChild<QListWidget *>(QStringLiteral("listWidget_preSize"));
    auto *colours = dialog.findChild<QListWidget *>(QStringLiteral("listWidget_preColour"));
    QPushButton *sizeSet = TestHelpers::buttonByText(&dialog, QStringLiteral("码数预置"));
    QPushButton *colourSet = TestHelpers::buttonByText(&dialog, QStringLiteral("颜色预置"));
    QVERIFY(sizeSet->isEnabled() && colourSet->isEnabled());

    // The returned list begins with the title and the hint of the input line; the old entries
    // follow, without XL.
    QCOMPARE(editPresetWith(sizeSet, 0, QStringLiteral("XL"), true),
        (QStringList { "正在编辑预置尺码列表", "请输入如\"XL\"，并点击增加", "S", "M" }));
    // Accepting does two things at once: it stores the joined list and refills the list in the
    // open dialog.
    QCOMPARE(GetInidate("PRESET/SIZE"), QStringLiteral("S,M,XL"));
    QCOMPARE(sizes->count(), 3);
    QCOMPARE(sizes->item(2)->text(), QStringLiteral("XL"));
    // The list is filled again after an edit, so an entry added later must be centred as well.
    QCOMPARE(sizes->item(2)->textAlignment(), int(Qt::AlignCenter));

    // Cancelled: nothing changes.
    QCOMPARE(editPresetWith(colourSet, 1, QStringLiteral("Navy"), false),
        (QStringList { "正在编辑预置颜色列表", "请输入如\"黑\"，并点击增加", "白", "黑" }));
    // The editor had removed 白 and added Navy when it was cancelled; neither change may reach the
    // settings or the list.
    QCOMPARE(GetInidate("PRESET/COLOUR"), QStringLiteral("白,黑"));
    QCOMPARE(colours->count(), 2);

    // Emptied and accepted: an empty text is stored, the grid is untouched,
    // and the next opening brings the defaults back.
    editPresetWith(sizeSet, 3, QString(), true);
    // S, M and XL are all gone. The empty text is the same state as presets never stored, and so
    // the next dialog writes the defaults.
    QCOMPARE(GetInidate("PRESET/SIZE"), QString());
    QCOMPARE(sizes->count(), 0);
    // The grid has its own names, so removing a preset does not take away a column already in use.
    QCOMPARE(dialog.grid()->sizeNames(), QStringList({ "S", "M" }));
    QCOMPARE(cornerText(dialog), QStringLiteral("总数：40"));
    orderDetailDialog next { QJsonArray() };
    QCOMPARE(GetInidate("PRESET/SIZE"), QStringLiteral("F,XS,S,M,L,XL,XXL,XXXL"));
}

// Covers the record both ways: reading an order as the service may send it, and writing the body
// the form submits. The sample mixes types on purpose: the id is a number, while the quantity and
// one of the counts are texts.
void tst_OrderForm::orderRecordFromJson()
{
    const QJsonObject obj = QJsonDocument::fromJson(R"({
        "_id": "o1", "id": 1714521600, "style": "KS001", "customer": "客户甲", "customerstyle": "KH-1",
        "num": "40", "content": "S:M=15:25", "desc": "第一行\n第二行", "classid": "T恤",
        "deadline": "2024-05-01", "ordertabledata": [["颜色/尺码","S","合计"],["合计",0,0]],
        "logo": "https://img.example/o1.png?t=1", "allzgynum": "2", "otherzgynum": 3,
        "fabricmoney": 12.5, "hasgy": true
    })")
                                .object();
    const OrderRecord r = OrderRecord::fromJson(obj);
    // Numbers and texts are taken either way: the number 1714521600 becomes a text here, and the
    // text "40" becomes a number just below.
    QCOMPARE(r.id, QStringLiteral("1714521600"));
    QCOMPARE(r.num, qint64(40));
    QCOMPARE(r.customerstyle, QStringLiteral("KH-1"));
    QCOMPARE(r.desc, QStringLiteral("第一行\n第二行"));
    QCOMPARE(r.classid, QStringLiteral("T恤"));
    QCOMPARE(r.deadline, QStringLiteral("2024-05-01"));
    QCOMPARE(r.ordertabledata.size(), 2);
    QCOMPARE(r.logo, QStringLiteral("https://img.example/o1.png?t=1"));
    QCOMPARE(r.allzgynum, 2);
    QCOMPARE(r.otherzgynum, 3);
    QCOMPARE(r.fabricmoney, QStringLiteral("12.5"));
    // A key without a field of its own can still be reached through raw, with its type unchanged.
    QCOMPARE(r.raw.value(QStringLiteral("hasgy")).toBool(), true);

    // What the form writes: texts, except the table, the process lists and
    // the two counts.
    OrderRecord w = r;
    w.deadline.clear();
    // The sample has no process lists, so the recount replaces the 2 and 3 it was read with by 0
    // and 1. The body checked below must carry the new counts.
    w.countProcesses();
    const QJsonObject body = w.toOrderBody();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. It also shows
    // what is left out: _id, fabricmoney and hasgy were read but are not sent.
    QCOMPARE(body.keys(),
        (QStringList { "allzgynum", "bcpgy", "classid", "content", "cpgf", "cpgy", "customer", "customerstyle",
            "deadline", "desc", "id", "logo", "num", "ordertabledata", "otherzgynum", "style" }));
    QCOMPARE(body.value("num").toString(), QStringLiteral("40"));
    QCOMPARE(body.value("deadline").toString(), QString()); // a cleared deadline is "", not a placeholder date
    QVERIFY(body.value("deadline").isString());
    QVERIFY(body.value("ordertabledata").isArray());
    QVERIFY(body.value("cpgf").isArray());
    // toInt(-1) gives -1 for anything that is not a number, so a count sent as the text "0" would
    // fail here.
    QCOMPARE(body.value("allzgynum").toInt(-1), 0);
    QCOMPARE(body.value("otherzgynum").toInt(-1), 1);

    // Missing keys read as empty; the list fields stay as they were read.
    const OrderRecord empty = OrderRecord::fromJson(QJsonObject());
    QVERIFY(empty.deadline.isEmpty() && empty.logo.isEmpty() && empty.ordertabledata.isEmpty());
    // The count of other processes is 1 for an empty order even without a call to
    // countProcesses().
    QCOMPARE(empty.otherzgynum, 1);
    // toJson() must write what fromJson() can read back, including the fields whose names differ
    // only slightly, such as customer and customerstyle.
    QCOMPARE(OrderRecord::fromJson(r.toJson()).customerstyle, QStringLiteral("KH-1"));
    QCOMPARE(OrderRecord::fromJson(r.toJson()).ordertabledata, r.ordertabledata);
}

void tst_OrderForm::orderRecordProcessCounts_data()
{
    QTest::addColumn<QByteArray>("lists"); // {"bcpgy": [...], "cpgf": [...], "cpgy": [...]}
    QTest::addColumn<int>("all");
    QTest::addColumn<int>("other");
    // The second count starts at 1, so an order without processes gives 0 and 1.
    QTest::newRow("no processes") << QByteArray("{}") << 0 << 1;
    // Two entries of 分扎登记 in two different lists make the first count 2. The single 整单登记 raises
    // the second from 1 to 2.
    QTest::newRow("per bundle and whole order") << QByteArray(
        R"({"cpgf":[{"bundletype":"分扎登记"},{"bundletype":"整单登记"}],"cpgy":[{"bundletype":"分扎登记"}]})")
                                                << 2 << 2;
    // An empty type, a missing one and one with a trailing space are three entries that do not
    // match 分扎登记 exactly. Added to the starting 1 they make 4, and the first count stays 0.
    QTest::newRow("empty or other bundle types count as other")
        << QByteArray(R"({"bcpgy":[{"bundletype":""},{}],"cpgf":[{"bundletype":"分扎登记 "}]})") << 0 << 4;
}

void tst_OrderForm::orderRecordProcessCounts()
{
    QFETCH(QByteArray, lists);
    QFETCH(int, all);
    QFETCH(int, other);
    OrderRecord r = OrderRecord::fromJson(QJsonDocument::fromJson(lists).object());
    r.countProcesses();
    QCOMPARE(r.allzgynum, all);
    QCOMPARE(r.otherzgynum, other);
}

// The accepted rows all mean the same day, written differently; for the others an invalid QDate
// stands for no date.
void tst_OrderForm::deadlineTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    const QDate may1(2024, 5, 1);
    QTest::newRow("dashes") << "2024-05-01" << may1;
    QTest::newRow("slashes with spaces") << " 2024/05/01 " << may1;
    QTest::newRow("dots") << "2024.05.01" << may1;
    QTest::newRow("eight digits") << "20240501" << may1;
    QTest::newRow("with a time of day") << "2024-05-01 10:30:00" << may1;
    QTest::newRow("ISO date and time") << "2024-05-01T10:30:00.000Z" << may1;
    QTest::newRow("one-digit month and day") << "2024/5/1" << may1;
    QTest::newRow("empty") << "" << QDate();
    QTest::newRow("no date") << "下周" << QDate();
    // The pattern is right, but February 2024 ends on the 29th, so the calendar has to be checked
    // as well as the digits.
    QTest::newRow("not on the calendar") << "2024-02-30" << QDate();
    QTest::newRow("mixed separators") << "2024-05/01" << QDate();
    // Nine digits are refused as a whole; the first eight alone would read as a valid day.
    QTest::newRow("digits run on") << "202405011" << QDate();
}

// Sends the same text through the parser alone and through the date field, so the two cannot come
// to differ.
void tst_OrderForm::deadlineTexts()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(parseDeadlineText(text), date);

    // The field takes the same date, or none.
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    auto *edit = new QDateEdit(&host);
    layout->addWidget(edit);
    // The edit has to be in the layout already, because the setup puts a wrapper in its place.
    newOrderForm::setupDeadlineEdit(edit, layout);
    newOrderForm::setDeadlineFromText(edit, text);
    // Whatever the spelling was, the field gives the date back with dashes: " 2024/05/01 " returns
    // as "2024-05-01". A text without a valid date returns as empty.
    QCOMPARE(newOrderForm::deadlineText(edit), date.isValid() ? date.toString(Qt::ISODate) : QString());
}

// Takes the field through its states in order: empty, calendar open, day picked, cleared, and set
// from a text. The clear button must be visible exactly while there is a deadline.
void tst_OrderForm::deadlineField()
{
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    layout->addWidget(new QLabel(QStringLiteral("预计货期:"), &host));
    auto *edit = new QDateEdit(&host);
    layout->addWidget(edit);
    newOrderForm::setupDeadlineEdit(edit, layout);
    host.resize(400, 60);
    host.show();
    // Visibility and global positions are checked below, and these mean something only once the
    // window is on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    auto *clear = host.findChild<QToolButton *>(QStringLiteral("deadlineClearButton"));
    QVERIFY(clear);
    // The wrapper took the edit's place in the layout.
    QCOMPARE(layout->indexOf(edit), -1);
    // The label has index 0, so the wrapper stands at index 1, where the edit was.
    QCOMPARE(layout->itemAt(1)->widget(), edit->parentWidget());
    // A QDateEdit cannot be without a date, so one fixed date stands for "none". deadlineText()
    // turns it into an empty text, and the field must not show it to the user.
    QCOMPARE(edit->date(), noDeadlineDate);
    QVERIFY(!clear->isVisible());
    QCOMPARE(newOrderForm::deadlineText(edit), QString());
    QTRY_COMPARE(edit->findChild<QLineEdit *>()->text().trimmed(), QString());

    // A click anywhere opens the calendar below the field, at this month.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, edit->height() / 2));
    QCalendarWidget *calendar = edit->calendarWidget();
    QTRY_VERIFY(calendar->isVisible());
    // The field still holds the date that stands for "none"; without special care the calendar
    // would open at that date's month.
    QCOMPARE(calendar->yearShown(), Clock::today().year());
    QCOMPARE(calendar->monthShown(), Clock::today().month());
    // Allows four pixels, added over both directions, between the calendar's corner and the lower
    // left corner of the field.
    QVERIFY((calendar->pos() - edit->mapToGlobal(edit->rect().bottomLeft())).manhattanLength() <= 4);

    // Picking a day sets the deadline and closes the calendar.
    const QDate day(Clock::today().year(), Clock::today().month(), 15);
    // Setting the date from code does not emit clicked(), so the signal follows by hand, as a
    // user's click would send it. The 15th exists in every month.
    calendar->setSelectedDate(day);
    emit calendar->clicked(day);
    QCOMPARE(edit->date(), day);
    QVERIFY(!calendar->isVisible());
    QVERIFY(clear->isVisible());
    QCOMPARE(newOrderForm::deadlineText(edit), day.toString(QStringLiteral("yyyy-MM-dd")));

    // "×" empties the field and hides itself.
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(edit->date(), noDeadlineDate);
    QVERIFY(!clear->isVisible());
    QCOMPARE(newOrderForm::deadlineText(edit), QString());
    QTRY_COMPARE(edit->findChild<QLineEdit *>()->text().trimmed(), QString());

    newOrderForm::setDeadlineFromText(edit, QStringLiteral("2024-05-01"));
    // The button also has to appear when the date comes from a text, as it does when an order is
    // loaded, and not only after a pick in the calendar.
    QVERIFY(clear->isVisible());
    QCOMPARE(newOrderForm::deadlineText(edit), QStringLiteral("2024-05-01"));
}

// The mode must match exactly: neither a capital letter nor a leading space is forgiven.
void tst_OrderForm::modes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("valid");
    QTest::newRow("new") << "new" << true;
    QTest::newRow("edit") << "edit" << true;
    QTest::newRow("add") << "add" << true;
    QTest::newRow("capitalised") << "Edit" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("padded") << " new" << false;
}

void tst_OrderForm::modes()
{
    QFETCH(QString, mode);
    QFETCH(bool, valid);
    // On the heap and behind a QPointer, because a form with an unknown mode deletes itself; the
    // pointer then turns null and the test can see it.
    QPointer<newOrderForm> form = new newOrderForm(QStringLiteral("o1"), mode);
    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind(QStringLiteral("information"));
    if (valid) {
        QVERIFY(boxes.isEmpty());
        // Carries out pending deleteLater() calls now. A valid form that had wrongly scheduled its
        // own end would be gone at the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(form);
        delete form;
        return;
    }
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("温馨提示"));
    QCOMPARE(boxes.first().text, QStringLiteral("请指明是新建订单还是编辑订单"));
    QVERIFY(form); // construction ran to its end
    QTRY_VERIFY(!form);
}

// Checks the shared page for new orders: what a fresh page contains, that its cancel button leaves
// it alive, and that instance() copes with the page having been deleted.
void tst_OrderForm::newModeAndInstance()
{
    newOrderForm *page = newOrderForm::instance();
    QCOMPARE(newOrderForm::instance(), page);
    QCOMPARE(page->editMode(), QStringLiteral("new"));

    auto *number = page->findChild<QLineEdit *>(QStringLiteral("line_orderid"));
    QVERIFY(number->isReadOnly());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{10}$")).match(number->text()).hasMatch());
    // The order number is the current time in seconds, which has ten digits. Five seconds are
    // allowed between building the page and reading the clock here.
    QVERIFY(qAbs(number->text().toLongLong() - QDateTime::currentSecsSinceEpoch()) < 5);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("main"))->text(), QStringLiteral("新增生产订单"));
    QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("lineEdit_style"))->placeholderText(),
        QStringLiteral("请输入款号，如KS001，同款建议一致，床号和编号可区别"));
    QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("lineEdit_customer"))->text(), QString());
    QCOMPARE(newOrderForm::deadlineText(page->findChild<QDateEdit *>(QStringLiteral("dateEdit_deadline"))), QString());
    // The three process tables have the same layout. In this mode column 3 is shown and column 4
    // hidden.
    for (const char *name : { "tableWidget_bcpgy", "tableWidget_cpgf", "tableWidget_cpgy" }) {
        auto *table = page->findChild<QTableWidget *>(QLatin1String(name));
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(table->columnCount(), 11);
        QVERIFY(!table->isColumnHidden(3));
        QVERIFY(table->isColumnHidden(4));
    }
    QVERIFY(page->hasNoPicture());
    // Without a picture the label still holds a pixmap of the full box size, so hasNoPicture() is
    // the way to tell, not a null pixmap.
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("label_pic"))->pixmap(Qt::ReturnByValue).size(), QSize(200, 240));
    // The quantity is a whole number of digits only ("1,000" and "+5" read
    // as other numbers than typed).
    QVERIFY(qobject_cast<const WholeNumberValidator *>(
        page->findChild<QLineEdit *>(QStringLiteral("lineEdit_ordernum"))->validator()));

    // Every button of the page works; the page's cancel does nothing.
    QVERIFY(TestHelpers::buttonByText(page, QStringLiteral("确认提交"))->isEnabled());
    QVERIFY(TestHelpers::buttonByText(page, QStringLiteral(" 更新"))->isEnabled());
    QVERIFY(TestHelpers::buttonByText(page, QStringLiteral("设置比例"))->isEnabled());
    QPointer<newOrderForm> guard = page;
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("BlackButton")), Qt::LeftButton);
    // Had the click scheduled a deletion, this would carry it out and the guard would be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard);

    // instance() must notice that its page is gone and build a new one; returning the old pointer
    // would be a dangling access. The two calls in the last line show that the new page is kept in
    // turn.
    delete page;
    QVERIFY(newOrderForm::instance() != nullptr);
    QCOMPARE(newOrderForm::instance(), newOrderForm::instance());
}

void tst_OrderForm::editModeWindow()
{
    // Starts the list of orders with one entry, so the test can see where new ones go: o9 comes in
    // front of o0, then o8 in front of both.
    SetInidate("MYLIST/SELFSELECT", "o0");
    QPointer<newOrderForm> form = new newOrderForm(QStringLiteral("o9"), QStringLiteral("edit"));
    QCOMPARE(form->windowTitle(), QStringLiteral("Tessaloom"));
    QCOMPARE(form->findChild<QLabel *>(QStringLiteral("main"))->text(), QStringLiteral("正在编辑订单"));
    QCOMPARE(GetStockNumList(), QStringLiteral("o9,o0"));
    form->show();
    // "取消" closes a window for one order without sending anything.
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BlackButton")), Qt::LeftButton);
    // The window deletes itself, but only once the event loop runs, hence the waiting check.
    QTRY_VERIFY(!form);

    QPointer<newOrderForm> copy = new newOrderForm(QStringLiteral("o8"), QStringLiteral("add"));
    QCOMPARE(copy->findChild<QLabel *>(QStringLiteral("main"))->text(), QStringLiteral("加单复制一个新的订单..."));
    QCOMPARE(GetStockNumList(), QStringLiteral("o8,o9,o0"));
    // This form was neither shown nor cancelled, so nothing else would delete it.
    delete copy;
}

void tst_OrderForm::stepGuide_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("shown");
    QTest::newRow("new") << "new" << true;
    QTest::newRow("add") << "add" << true;
    QTest::newRow("edit") << "edit" << false;
}

// The three-step tour over the form: style, 车缝工坊 table, submit; ticking
// "不再提示" stores "false" and the next form shows none.
void tst_OrderForm::stepGuide()
{
    QFETCH(QString, mode);
    QFETCH(bool, shown);
    const QString key = QStringLiteral("newOrderForm/stepGuide");
    // An empty value means the tour was not dismissed; the previous data row may have left "false"
    // here.
    SetInidate(key, QString());
    server.scriptJson("POST", "/admin/getorderinfo",
        TestServer::ok(QJsonObject { { "_id", "o1" }, { "id", "1700000000" }, { "style", "KS1" } }));
    // An order window may close itself when its load fails.
    QPointer<newOrderForm> form = new newOrderForm(QStringLiteral("o1"), mode);
    QPointer<newOrderForm> again;
    // The checks return from the function when they fail, so the guard deletes both forms on every
    // way out. Deleting a null pointer does nothing, which covers a form that has closed itself
    // and a second one not yet built.
    const auto cleanup = qScopeGuard([&] {
        delete form.data();
        delete again.data();
    });
    form->show();
    if (!shown) {
        // The guide comes after a delay, so checking at once would pass even if it were about to
        // appear.
        TestHelpers::letTimersFire(100); // the 100 ms the other modes wait
        QVERIFY(!findStepGuide(form));
        return;
    }
    QTRY_VERIFY(findStepGuide(form));
    form->resize(1200, 700); // the bubble follows its target
    const StepGuideWalk walk = walkStepGuide(form);
    QCOMPARE(walk.titles,
        QStringList({ QStringLiteral("第一步 · 填写款式名称"), QStringLiteral("第二步 · 填写车缝工坊工序"),
            QStringLiteral("第三步 · 完成提交") }));
    QVERIFY(walk.texts.at(0).startsWith(QStringLiteral("订单款号为唯一必填项")));
    // In the first step the bubble lies below its target, in the other two it does not.
    QCOMPARE(walk.below, QList<bool>({ true, false, false }));
    QVERIFY(walk.finished);
    QCOMPARE(GetInidate(key), QStringLiteral("false"));
    form->resize(1300, 720); // a finished guide is forgotten

    // A second form in the same mode, with nothing changed but the stored choice. The same delay
    // has to pass before its missing guide proves anything.
    again = new newOrderForm(QStringLiteral("o1"), mode);
    again->show();
    TestHelpers::letTimersFire(100);
    QVERIFY(!findStepGuide(again));
}

// The picture box is 200 by 240; the rows give a picture wider than that shape, a taller one, one
// smaller than the box and one that fits exactly.
void tst_OrderForm::fitPicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide") << QSize(1000, 600);
    QTest::newRow("tall") << QSize(300, 1200);
    QTest::newRow("small square") << QSize(50, 50);
    QTest::newRow("exact") << QSize(200, 240);
}

void tst_OrderForm::fitPicture()
{
    QFETCH(QSize, size);
    // Left half red, right half blue; top half light, bottom half dark.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    // Takes the rest of the width instead of another half, so an odd width would leave no column
    // unpainted. A new QImage has undefined contents.
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), Qt::blue);
    // The painter must let go of the image before it is copied into a pixmap.
    p.end();
    const QImage fitted = newOrderForm::fitPicture(QPixmap::fromImage(image)).toImage();
    QCOMPARE(fitted.size(), QSize(200, 240));
    // The middle was kept: the colour border stays in the centre.
    QCOMPARE(QColor(fitted.pixel(20, 120)), QColor(Qt::red));
    // The border belongs at x = 100, and both samples lie 80 pixels from it, at 20 and 180, so
    // small differences from scaling do not matter.
    QCOMPARE(QColor(fitted.pixel(180, 120)), QColor(Qt::blue));

    // No picture in gives no picture out, not an empty box of the full size.
    QVERIFY(newOrderForm::fitPicture(QPixmap()).isNull());
}

// The whole way in the real main window: open the page, enter the example in the modal grid, find
// it on the page, open the grid again and cancel, then empty the page.
void tst_OrderForm::newOrderThroughTheRatioGrid()
{
    UserStore &store = UserStore::current();
    // The login comes before the main window, so the window is built with the user and the rights
    // in place.
    Fixtures::logInAs(Fixtures::withRights(
        { { "_id", "u1" }, { "name", "王小明" } }, QJsonArray { "超级管理员" }, QStringLiteral("11111")));

    mainView view;
    view.resize(1400, 850);
    view.show();
    QTest::mouseClick(view.findChild<QToolButton *>(QStringLiteral("新增订单")), Qt::LeftButton);
    auto *page = qobject_cast<newOrderForm *>(view.centerStack()->currentWidget());
    QVERIFY(page);
    QCOMPARE(page, newOrderForm::instance());

    // The ratio grid opens modally from "设置比例"; the user picks and types
    // and saves.
    // A write still under way holds the main window and, with it, the
    // dialog; the user (and this driver) acts once it is enabled again.
    bool driven = false;
    // A repeating timer, not a single shot, because the dialog may not be up or not be enabled at
    // the first try. It fires inside the dialog's event loop while the click that opened it is
    // still waiting.
    QTimer first;
    connect(&first, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<orderDetailDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isEnabled())
            return;
        // Stopped before the typing starts: the steps below can run events, and another tick would
        // enter the example a second time.
        first.stop();
        driven = true;
        enterExample(dialog);
        QTest::mouseClick(TestHelpers::buttonByText(dialog, QStringLiteral("确认保存")), Qt::LeftButton);
        // If the save was refused the dialog would stay open and the click below would not return.
        // Closing it lets the test go on to the checks, which then fail.
        if (dialog->isVisible())
            dialog->reject();
    });
    first.start(20);
    QTest::mouseClick(TestHelpers::buttonByText(page, QStringLiteral("设置比例")), Qt::LeftButton);
    // The click has returned, so the dialog is closed; this makes sure that it was the driver
    // above that filled it.
    QVERIFY(driven);
    // Saving hands three things to the page: the ratio text, the total as the order quantity, and
    // the table.
    QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("lineEdit_ordercontent"))->text(),
        QStringLiteral("S:M=15:25 白:黑=30:10"));
    QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("lineEdit_ordernum"))->text(), QStringLiteral("40"));
    QCOMPARE(page->orderTableData(), exampleTable());

    // Opened again, the grid shows the order's table; "取消保存" changes
    // nothing.
    QString cornerSeen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<orderDetailDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isEnabled())
            return;
        // The grid is filled once the dialog is up; a slow machine shows it a
        // little later. A grid never filled leaves the dialog to the harness,
        // which closes it after a minute, and the check below fails.
        if (cornerText(*dialog).isEmpty())
            return;
        poll.stop();
        cornerSeen = cornerText(*dialog);
        // Changes the total from 40 to 129 before cancelling, so the page would show it if the
        // dialog wrote through to the order while open.
        dialog->grid()->setCellText(0, 0, QStringLiteral("99"));
        QTest::mouseClick(TestHelpers::buttonByText(dialog, QStringLiteral("取消保存")), Qt::LeftButton);
    });
    poll.start(20);
    // The presets the dialog saved go to the service as a write, which holds
    // the main window until it is answered.
    QTRY_VERIFY(view.isEnabled());
    // A disabled window ignores mouse clicks, so without the wait above the dialog might not open
    // and cornerSeen would stay empty.
    QTest::mouseClick(TestHelpers::buttonByText(page, QStringLiteral("设置比例")), Qt::LeftButton);
    QCOMPARE(cornerSeen, QStringLiteral("总数：40"));
    QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("lineEdit_ordernum"))->text(), QStringLiteral("40"));
    QCOMPARE(page->orderTableData(), exampleTable());

    // Emptying the page for the next order drops the quantities too.
    page->resetForNew();
    // The table is not visible on the page itself, so a leftover would go unnoticed into the next
    // order.
    QVERIFY(page->orderTableData().isEmpty());
    QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("lineEdit_ordernum"))->text(), QString());
    // The user store is shared by the whole process; the login must not reach into later tests.
    store.reset();
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included below; without it the meta-object would be missing when linking.
TESS_TEST_MAIN(tst_OrderForm)
#include "tst_orderform.moc"
