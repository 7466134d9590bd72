// The all-staff registration export against the loopback test server: the
// files it writes, where, with what amounts and names; members without
// records; a refused range; a cancelled folder chooser; and a stop that takes
// effect after the member on its way.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"
#include "wages/periodread.h"
#include "wages/wageform.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The export uses two POST addresses: one request to kStaff for the member list, then one to
// kRecords for each member in it. Counting the kRecords requests therefore tells how many members
// the run got to.
const QString kStaff = QStringLiteral("/admin/getuserlist");
const QString kRecords = QStringLiteral("/admin/zgybyworkiddate");

// Builds one registration with text values throughout, numbers included. The arguments run
// measure, price, num, sumup, which is not the order of the columns in the file. Which of them
// make up the amount depends on the measure.
QJsonObject record(const QString &work, const QString &measure, const QString &price, const QString &num,
    const QString &sumup = QStringLiteral("0"))
{
    return { { "work", work }, { "orderid", "A01" }, { "style", "T恤" }, { "zgyname", "车缝" }, { "gyname", "" },
        { "bundle", "1" }, { "num", num }, { "colour", "红" }, { "size", "M" }, { "date", "2026-12-01 08:00" },
        { "duration", "" }, { "wage", "" }, { "measure", measure }, { "price", price }, { "sumup", sumup } };
}

QJsonObject member(const QString &id, const QString &name)
{
    return { { "_id", id }, { "name", name } };
}

// A file that cannot be opened gives a marker text, so a failed comparison shows that instead of
// an empty string. Reading without the Text flag keeps \r\n as written. QString::fromUtf8 drops a
// leading byte order mark, so comparisons through this helper say nothing about one.
QString fileText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

// Takes only the "information" boxes, in the order recorded, each as title/text. Error boxes with
// the title 错误提示 are of this kind too; toasts are not, and the cases that care count them
// separately.
QStringList boxTexts()
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind("information"))
        out << b.title + QLatin1Char('/') + b.text;
    return out;
}

QStringList entries(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

// Server and folder are shared by all cases, while the window is made anew for each. The folder is
// not emptied between cases, so each exporting case uses a month of its own; one that reused
// another's month would find its files there.
class TestWageForm : public QObject
{
    Q_OBJECT

    TestServer server;
    QTemporaryDir dir;
    std::unique_ptr<wageForm> window;

    // Sets the dates as given, even an end before the start, so a case can bring about the refusal
    // itself. Assigning a new window destroys one still held.
    void open(const QDate &from, const QDate &to)
    {
        window = std::make_unique<wageForm>();
        window->dateEdit_from->setDate(from);
        window->dateEdit_end->setDate(to);
        window->show();
    }

private slots:
    void initTestCase()
    {
        // Set before any window exists, so that every request of the export goes to the loopback
        // server.
        serviceBaseUrl = server.baseUrl();
        // As long as a hold: an immediate reply may take seconds on a busy
        // machine, and a time-out comes only where a case asks for one.
        Service::setTestLimits(120000, 0);
        Fixtures::logInAs({ { "_id", "u-1" }, { "password", "token" }, { "belong_id", "f-1" } });
    }
    // Runs before every case and every data row. The counts of requests and boxes below are
    // absolute, so they hold only if both records start empty. Setting WAGE/DIR again also undoes
    // the case that empties it.
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
        SetInidate("WAGE/DIR", dir.path());
    }
    // Also runs after a case that failed half way, so a window with an export still going does not
    // live on into the next case.
    void cleanup() { window.reset(); }

    // The rows hold object names, which the case looks up with findChild, so renaming a field in
    // the form breaks the case at run time and not at compile time.
    void calendarPopUpsCarryTheLook_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("from") << "dateEdit_from";
        QTest::newRow("to") << "dateEdit_end";
    }

    // Each date field's pop-up, as the user opens it by its arrow: white, its
    // navigation in #333 on white, the chosen day white on #28b8a1.
    void calendarPopUpsCarryTheLook()
    {
        QFETCH(QString, field);
        const TestHelpers::ProgramLook look;
        QVERIFY(look.loaded());
        open(QDate(2026, 11, 16), QDate(2026, 12, 16));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *edit = window->findChild<QDateEdit *>(field);
        QVERIFY(edit);
        // Eight pixels in from the right edge at half height lies on the drop-down arrow; a click
        // in the text part would only place the cursor.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 8, edit->height() / 2));
        QCalendarWidget *calendar = edit->calendarWidget();
        QTRY_VERIFY(calendar->isVisible());
        // QVERIFY and QCOMPARE return from the function when they fail, so the pop-up is hidden by
        // a guard. It hides calendar->window(), the pop-up's top-level widget, and not just the
        // calendar inside it.
        const auto closed = qScopeGuard([calendar] { calendar->window()->hide(); });
        TestHelpers::drainEvents();
        const QColor white(Qt::white);
        const QColor ink(0x33, 0x33, 0x33);
        const QColor green(0x28, 0xb8, 0xa1);

        auto *bar = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar"));
        QVERIFY(bar);
        QCOMPARE(bar->grab().toImage().pixelColor(2, bar->height() / 2), white);
        // The month and the year, the navigation's texts, drawn in #333 on white.
        for (const char *name : { "qt_calendar_monthbutton", "qt_calendar_yearbutton" }) {
            // These are object names Qt gives the calendar's inner widgets, not names set by this
            // program. The null check reports which one was not found.
            auto *button = calendar->findChild<QToolButton *>(QLatin1String(name));
            QVERIFY2(button, name);
            const QImage drawn = button->grab().toImage();
            // Counts only pixels of exactly #333. Smoothed glyph edges are blends and do not
            // count, so the limit of 20 asks for solid strokes without depending on the font's
            // exact shape.
            int inked = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    inked += drawn.pixelColor(x, y) == ink ? 1 : 0;
            QVERIFY2(inked >= 20, qPrintable(QStringLiteral("%1: %2 pixels in #333").arg(name).arg(inked)));
            QCOMPARE(drawn.pixelColor(1, 1), white);
        }

        auto *days = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(days);
        // The calendar's cells carry the day number as their data, so the single selected index
        // can be matched to the field's date, 16 in both fields here.
        const QModelIndexList chosen = days->selectionModel()->selectedIndexes();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().data().toInt(), edit->date().day());
        // visualRect is in viewport coordinates, so the picture is taken of the viewport and not
        // of the view. Three pixels in from the cell's corner is background, away from the centred
        // number.
        const QRect cell = days->visualRect(chosen.first());
        const QImage shown = days->viewport()->grab().toImage();
        // The style shades a selection a little.
        const QColor day = shown.pixelColor(cell.topLeft() + QPoint(3, 3));
        // The allowance is the sum over the three channels. #28b8a1 is 40, 184, 161, so a shaded
        // 38, 178, 156 differs by 2 + 6 + 5 = 13 and passes, while 38, 175, 153 differs by 19 and
        // fails.
        QVERIFY2(
            qAbs(day.red() - green.red()) + qAbs(day.green() - green.green()) + qAbs(day.blue() - green.blue()) <= 16,
            qPrintable(day.name()));
        // The colour of the chosen day's number is read from the palette, since smoothed digits
        // need not hold a pure white pixel.
        QCOMPARE(days->palette().color(QPalette::HighlightedText), white);
        // A day not chosen is dark on white.
        const QModelIndex other = chosen.first().siblingAtColumn((chosen.first().column() + 1) % 7);
        QCOMPARE(shown.pixelColor(days->visualRect(other).topLeft() + QPoint(3, 3)), white);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("stem");
        QTest::newRow("plain") << "赵小红"
                               << "赵小红";
        // The slash becomes an underscore and the leading dots go, so a name cannot lead out of
        // the export folder.
        QTest::newRow("parent folder") << "../x"
                                       << "_x";
        // Each reserved character becomes one underscore and none are merged: the six after the c
        // give six underscores.
        QTest::newRow("reserved") << "a:b*c?\"<>|\\"
                                  << "a_b_c______";
        QTest::newRow("hidden") << " ..隐藏"
                                << "隐藏";
        // With the dots gone nothing is left, and a lone underscore stands in so that the file
        // still has a name before its .csv.
        QTest::newRow("nothing left") << ".."
                                      << "_";
    }
    void fileNames()
    {
        QFETCH(QString, work);
        QFETCH(QString, stem);
        QCOMPARE(wageExportFileStem(work), stem);
    }

    void memberFile()
    {
        // Starts at -1 so that the expected 0 proves the function wrote the total.
        qint64 total = -1;
        // By price and number these rows would come to 3 × 4 + 1 × 1 = 13, but registrations
        // measured 月薪人员 count as 0.
        const QString monthly = QString::fromUtf8(
            wageMemberCsv({ record("甲", "月薪人员", "3", "4"), record("甲", "月薪人员", "1", "1") }, &total));
        QCOMPARE(total, qint64(0));
        // The last row puts its label in the 单价 column and the sum in the 小结 column, under the
        // amounts it adds up.
        QVERIFY2(monthly.endsWith(",,,,,,,,,,,,,总工资:,0.00\r\n"), qPrintable(monthly));
        // An empty measure takes sumup as the amount, here 1234567.5; the second row is 0.5 × 3 =
        // 1.5. Together that is 1234569.00, which total holds in cents as 123456900.
        const QString big = QString::fromUtf8(
            wageMemberCsv({ record("乙", "", "", "", "1234567.5"), record("乙", "计件方式", "0.5", "3") }, &total));
        QCOMPARE(total, qint64(123456900));
        QVERIFY(big.contains(",1234567.50\r\n"));
        QVERIFY(big.contains(",1.50\r\n"));
        QVERIFY(big.contains("总工资:,1234569.00"));
        // Even without registrations the file starts with the UTF-8 byte order mark, by which
        // spreadsheet programs recognise the encoding.
        QVERIFY(wageMemberCsv({}, &total).startsWith("\xEF\xBB\xBF"));
        QVERIFY(big.startsWith(
            QStringLiteral("姓名,编号,款号,工序,工艺,捆数,数量,颜色,尺码,日期,时长,时薪,计量,单价,小结")));
    }

    // The whole member file, byte for byte: column order, the amount of each
    // measure, quoting and the formula guard.
    void memberFileBytes()
    {
        // Paid by time, the row is duration times wage: 1.5 × 20 = 30.00. Price, number and sumup
        // are filled with 9, 7 and 100 so that using any of them would show. The spaces around 1.5
        // do not disturb the sum and are written out as they came.
        QJsonObject byTime = record("=甲", "计时方式", "9", "7", "100");
        byTime["wage"] = "20";
        byTime["duration"] = " 1.5 ";
        byTime["orderid"] = "A,01";
        // 按床收费 takes sumup, rounded to the cent: 3.456 becomes 3.46, and 9 × 7 = 63 plays no part.
        QJsonObject other = record("=甲", "按床收费", "9", "7", "3.456");
        other["style"] = "12\"寸";
        other["colour"] = QJsonValue(5); // not a text: an empty field
        qint64 total = 0;
        const QByteArray bytes = wageMemberCsv({ byTime, record("=甲", "计件方式", "0.5", "3"), other }, &total);
        QCOMPARE(total, qint64(3000 + 150 + 346)); // the stored total to the cent
        const QByteArray expected
            = QStringLiteral("\uFEFF姓名,编号,款号,工序,工艺,捆数,数量,颜色,尺码,日期,时长,时薪,计量,单价,小结\r\n"
                             "'=甲,\"A,01\",T恤,车缝,,1,7,红,M,2026-12-01 08:00, 1.5 ,20,计时方式,9,30.00\r\n"
                             "'=甲,A01,T恤,车缝,,1,3,红,M,2026-12-01 08:00,,,计件方式,0.5,1.50\r\n"
                             "'=甲,A01,\"12\"\"寸\",车缝,,1,7,,M,2026-12-01 08:00,,,按床收费,9,3.46\r\n"
                             ",,,,,,,,,,,,,总工资:,34.96\r\n")
                  .toUtf8();
        QCOMPARE(bytes, expected);
    }

    void aRangeEndingBeforeItStartsIsRefused()
    {
        open(QDate(2026, 12, 2), QDate(2026, 12, 1));
        window->pushButton_ok->click();
        QCOMPARE(boxTexts(), QStringList { "温馨提示/开始时间不能大于结束时间" });
        // The range is checked before anything is sent, so not even the member list is asked for.
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(window->pushButton_ok->text(), QStringLiteral("生成报表"));
    }

    void aCancelledFolderChooserStops()
    {
        // Only without a stored folder does the export ask for one; the other cases rely on the
        // folder that init() sets.
        SetInidate("WAGE/DIR", QString());
        open(QDate(2026, 12, 1), QDate(2026, 12, 31));
        // An empty name is the chooser's answer when the user cancels. The export must then end
        // within the click, as nothing here waits for it.
        UiSeam::setNextFileName(QString());
        window->pushButton_ok->click();
        QCOMPARE(server.requests().size(), 0);
        QVERIFY(!window->isRunning());
    }

    void theExport()
    {
        // The third and fourth members' records carry a name different from the list's. The file
        // names checked below follow the records (赵 and ../x), not the list (赵二 and 坏).
        server.scriptJson("POST", kStaff,
            TestServer::ok(QJsonArray { member("m-0000001", "赵"), member("m-0000002", "空"),
                member("m-0000003", "赵二"), member("m-0000004", "坏") }));
        // The replies are handed out in order, one for each request, so each belongs to the member
        // at the same place in the list.
        server.script("POST", kRecords,
            { TestServer::Reply::json(TestServer::ok(QJsonArray { record("赵", "计件方式", "0.5", "10") })),
                TestServer::Reply::json(TestServer::ok(QJsonArray {})),
                TestServer::Reply::json(TestServer::ok(QJsonArray { record("赵", "月薪人员", "1", "1") })),
                TestServer::Reply::json(TestServer::ok(QJsonArray { record("../x", "计件方式", "2", "1") })) });
        open(QDate(2026, 12, 1), QDate(2026, 12, 31));
        window->pushButton_ok->click();
        QCOMPARE(window->pushButton_ok->text(), QStringLiteral("取消生成"));
        // The stop button stays usable while requests are out.
        QVERIFY(window->isEnabled() && window->pushButton_ok->isEnabled());
        QTRY_VERIFY(!window->isRunning());

        // The first request shows that the member is sent by id and the dates in yyyy-MM-dd form,
        // unlike the folder name, which has no dashes.
        const QJsonObject sent = server.requests(kRecords).first().json();
        QCOMPARE(sent.value("workid").toString(), QStringLiteral("m-0000001"));
        QCOMPARE(sent.value("startdate").toString(), QStringLiteral("2026-12-01"));
        QCOMPARE(sent.value("enddate").toString(), QStringLiteral("2026-12-31"));
        QCOMPARE(server.count(kRecords), 4);

        const QString folder = dir.filePath("20261201-20261231");
        // The second 赵 would overwrite the first one's file, so it gets the last six characters of
        // its member's id: m-0000003 gives 赵_000003. The member without records leaves a log line
        // but no file.
        QCOMPARE(entries(window->listWidget),
            (QStringList { "赵.csv已经生成", "跳过一个无记录", "赵_000003.csv已经生成", "_x.csv已经生成" }));
        QVERIFY(fileText(folder + "/赵.csv").contains("总工资:,5.00"));
        QVERIFY(fileText(folder + "/赵_000003.csv").contains("总工资:,0.00"));
        QVERIFY(QFile::exists(folder + "/_x.csv"));
        // Nothing is written straight into the chosen folder; all files go into the subfolder
        // named after the range.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        // The summary keeps the name as recorded, ../x, where the file is called _x. A total of
        // 0.00 still gets its line, while the member without records has none.
        QCOMPARE(fileText(folder + "/A总表.csv"),
            QStringLiteral("名字,开始日期,结束日期,总工资\r\n赵,2026-12-01,2026-12-31,5.00\r\n"
                           "赵,2026-12-01,2026-12-31,0.00\r\n../x,2026-12-01,2026-12-31,2.00\r\n"));
        // Exactly where the files are; the list holds the log entries only.
        QCOMPARE(boxTexts(), QStringList { "温馨提示/报表生成完毕，保存路径为: " + dir.path() });
        QCOMPARE(window->label_msg->text(), QStringLiteral("准备就绪"));
    }

    // Exporting a range again replaces each member file whole; a file that
    // cannot be replaced keeps what stood there, leaves no partial copy
    // beside it and gets no summary line.
    void aSecondExportReplacesFilesWhole()
    {
        const QString folder = dir.filePath("20261001-20261031");
        QDir().mkpath(folder);
        QFile old(folder + "/甲.csv");
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Far longer than the new content and made of a letter the new file does not contain, so
        // any remainder of the old file would show up in the check.
        old.write(QByteArray(100000, 'x'));
        old.close();
        // Group reading is on and reading by others off, so that both halves of the later check
        // mean something: the replacement has to take over the old file's permissions, not the
        // defaults of a new one.
        const QFileDevice::Permissions kept = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        QVERIFY(old.setPermissions(kept));
        // A folder where the file would go cannot be replaced by a file.
        QVERIFY(QDir().mkpath(folder + "/乙.csv"));
        server.scriptJson("POST", kStaff, TestServer::ok(QJsonArray { member("a1", "甲"), member("a2", "乙") }));
        server.script("POST", kRecords,
            { TestServer::Reply::json(TestServer::ok(QJsonArray { record("甲", "计件方式", "2", "1") })),
                TestServer::Reply::json(TestServer::ok(QJsonArray { record("乙", "计件方式", "1", "1") })) });
        open(QDate(2026, 10, 1), QDate(2026, 10, 31));
        window->pushButton_ok->click();
        QTRY_VERIFY(!window->isRunning());

        // The failure is logged in the place of the success line and does not end the run, which
        // goes on to the summary and the closing box.
        QCOMPARE(entries(window->listWidget), (QStringList { "甲.csv已经生成", "乙.csv文件打开失败" }));
        const QString first = fileText(folder + "/甲.csv");
        QVERIFY2(first.endsWith(",,,,,,,,,,,,,总工资:,2.00\r\n") && !first.contains('x'), qPrintable(first));
        const QFileInfo replaced(folder + "/甲.csv");
        QVERIFY(replaced.permission(kept) && !replaced.permission(QFileDevice::ReadOther));
        QVERIFY(QFileInfo(folder + "/乙.csv").isDir());
        // Hidden files are listed too, so a temporary file left behind under a dotted name would
        // be found. The folder 乙.csv does not appear, as only files are asked for.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList { "A总表.csv", "甲.csv" }));
        QCOMPARE(fileText(folder + "/A总表.csv"),
            QStringLiteral("名字,开始日期,结束日期,总工资\r\n甲,2026-10-01,2026-10-31,2.00\r\n"));
        QCOMPARE(boxTexts().first(), QStringLiteral("错误提示/乙.csv文件打开失败"));
    }

    // A member whose name is the summary's gets a file of their own; the
    // summary keeps every line.
    void aMemberNamedLikeTheSummary()
    {
        server.scriptJson(
            "POST", kStaff, TestServer::ok(QJsonArray { member("s-0000001", "A总表"), member("s-0000002", "丙") }));
        server.script("POST", kRecords,
            { TestServer::Reply::json(TestServer::ok(QJsonArray { record("A总表", "计件方式", "3", "1") })),
                TestServer::Reply::json(TestServer::ok(QJsonArray { record("丙", "计件方式", "1", "1") })) });
        open(QDate(2026, 9, 1), QDate(2026, 9, 30));
        window->pushButton_ok->click();
        QTRY_VERIFY(!window->isRunning());

        const QString folder = dir.filePath("20260901-20260930");
        // The summary's name counts as taken from the start, so even the first member to bear it
        // gets the id suffix, as a repeated name does. Without that the member's file and the
        // summary would be the same file.
        QCOMPARE(entries(window->listWidget), (QStringList { "A总表_000001.csv已经生成", "丙.csv已经生成" }));
        QVERIFY(fileText(folder + "/A总表_000001.csv").contains("总工资:,3.00"));
        QCOMPARE(fileText(folder + "/A总表.csv"),
            QStringLiteral("名字,开始日期,结束日期,总工资\r\nA总表,2026-09-01,2026-09-30,3.00\r\n"
                           "丙,2026-09-01,2026-09-30,1.00\r\n"));
    }

    // A summary file that cannot be opened ends the run, with its box and
    // then the usual closing box.
    void anUnwritableSummaryStillEndsWithTheClosingBox()
    {
        const QString folder = dir.filePath("20260801-20260831");
        // A folder under the summary's name makes opening the file fail, whatever rights the test
        // runs with.
        QVERIFY(QDir().mkpath(folder + "/A总表.csv"));
        server.scriptJson("POST", kStaff, TestServer::ok(QJsonArray { member("a1", "甲") }));
        open(QDate(2026, 8, 1), QDate(2026, 8, 31));
        window->pushButton_ok->click();
        QTRY_VERIFY(!window->isRunning());
        QCOMPARE(boxTexts(),
            (QStringList { "错误提示/A总表.csv文件打开失败", "温馨提示/报表生成完毕，保存路径为: " + dir.path() }));
        QCOMPARE(entries(window->listWidget), QStringList { "A总表.csv文件打开失败" });
        // The summary is opened before the first member's records are asked for, so the failure
        // costs no requests and writes no member files.
        QCOMPARE(server.count(kRecords), 0);
        QVERIFY(window->pushButton_ok->isEnabled());
    }

    // A member's registrations come whole up to the request's 50,000, past
    // the HTTP kit's general cap of 32 MiB.
    void aMemberPastTheGeneralCapIsReadWhole()
    {
        // About 1,200 bytes a registration with long process names.
        QJsonObject big = record("甲", "计件方式", "0.5", "2");
        // Each of these characters takes three bytes in UTF-8, so the two names add 900 bytes to a
        // registration. With 30,000 of them, each must take about 1,119 bytes for the reply to
        // pass 32 MiB, which is 33,554,432.
        big["zgyname"] = QString(150, QChar(0x9501)); // 锁
        big["gyname"] = QString(150, QChar(0x8FB9)); // 边
        const int count = 30000;
        const TestServer::Reply large = TestServer::Reply::repeatedList(big, count);
        // Checks the premise on both sides: a reply under the general cap would prove nothing, and
        // one over periodReplyCap() would rightly be refused.
        QVERIFY2(large.generatedBytes > 32LL * 1024 * 1024 && large.generatedBytes < periodReplyCap(),
            qPrintable(QString::number(large.generatedBytes)));
        server.scriptJson("POST", kStaff, TestServer::ok(QJsonArray { member("a1", "甲"), member("a2", "乙") }));
        server.script("POST", kRecords,
            { large, TestServer::Reply::json(TestServer::ok(QJsonArray { record("乙", "计件方式", "1", "1") })) });
        open(QDate(2026, 7, 1), QDate(2026, 7, 31));
        window->pushButton_ok->click();
        QTRY_VERIFY(!window->isRunning());

        const QString folder = dir.filePath("20260701-20260731");
        QCOMPARE(entries(window->listWidget), (QStringList { "甲.csv已经生成", "乙.csv已经生成" }));
        const QString file = fileText(folder + "/甲.csv");
        // One line for the header, one for each registration and one for the total, so 30,002 line
        // ends; a list cut short would give fewer. At 0.5 × 2 = 1.00 a row, the total equals the
        // number of rows.
        QCOMPARE(file.count(QStringLiteral("\r\n")), 1 + count + 1);
        QVERIFY(file.endsWith(",,,,,,,,,,,,,总工资:,30000.00\r\n"));
        QCOMPARE(fileText(folder + "/A总表.csv"),
            QStringLiteral("名字,开始日期,结束日期,总工资\r\n甲,2026-07-01,2026-07-31,30000.00\r\n"
                           "乙,2026-07-01,2026-07-31,1.00\r\n"));
        QCOMPARE(UiSeam::boxesOfKind("toast").size(), 0);
        QCOMPARE(boxTexts(), QStringList { "温馨提示/报表生成完毕，保存路径为: " + dir.path() });
    }

    // With a declared length the excess can be known before the body arrives; in a chunked reply
    // it shows only as the bytes are counted. Both rows export to the same June folder, so the
    // second replaces the first one's files.
    void aMemberPastTheReadsCapIsNamed_data()
    {
        QTest::addColumn<bool>("declared");
        QTest::newRow("declared length") << true;
        QTest::newRow("chunked") << false;
    }
    // Past what 50,000 registrations may take, the member is named with what
    // to do, gets no file and no summary line, and the others are exported.
    void aMemberPastTheReadsCapIsNamed()
    {
        QFETCH(bool, declared);
        server.scriptJson(
            "POST", kStaff, TestServer::ok(QJsonArray { member("a1", "甲"), member("a2", "乙"), member("a3", "") }));
        // One byte over the cap is enough to be refused. The refused replies follow a good one and
        // each other, which shows that neither ends the run.
        server.script("POST", kRecords,
            { TestServer::Reply::json(TestServer::ok(QJsonArray { record("甲", "计件方式", "1", "1") })),
                TestServer::Reply::huge(periodReplyCap() + 1, declared),
                TestServer::Reply::huge(periodReplyCap() + 1, true) });
        open(QDate(2026, 6, 1), QDate(2026, 6, 30));
        window->pushButton_ok->click();
        QTRY_VERIFY(!window->isRunning());

        QCOMPARE(server.count(kRecords), 3);
        const QString folder = dir.filePath("20260601-20260630");
        // Members that are too large are reported by box only, so the log holds just the file that
        // was written.
        QCOMPARE(entries(window->listWidget), QStringList { "甲.csv已经生成" });
        QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList { "A总表.csv", "甲.csv" }));
        QCOMPARE(fileText(folder + "/A总表.csv"),
            QStringLiteral("名字,开始日期,结束日期,总工资\r\n甲,2026-06-01,2026-06-30,1.00\r\n"));
        // A member without a name is named by the id.
        QCOMPARE(boxTexts(),
            (QStringList { "错误提示/" + wageExportTooLargeText("乙"), "错误提示/" + wageExportTooLargeText("a3"),
                "温馨提示/报表生成完毕，保存路径为: " + dir.path() }));
        QVERIFY(wageExportTooLargeText("乙").startsWith("乙 "));
        QVERIFY(wageExportTooLargeText("乙").contains("请选择较少的天数"));
        // The box is the only message; a refused reply must not also raise a general toast.
        QCOMPARE(UiSeam::boxesOfKind("toast").size(), 0);
    }

    void stopsAfterTheCurrentMember()
    {
        server.scriptJson(
            "POST", kStaff, TestServer::ok(QJsonArray { member("a1", "甲"), member("a2", "乙"), member("a3", "丙") }));
        // The first member's records are held until the stop.
        server.script("POST", kRecords,
            { TestServer::Reply::held(TestServer::ok(QJsonArray { record("甲", "计件方式", "1", "1") })) });
        open(QDate(2026, 11, 1), QDate(2026, 11, 30));
        window->pushButton_ok->click();
        // Waits until the request has reached the server, so that the stop falls while the first
        // member is being read and not before.
        QTRY_COMPARE(server.count(kRecords), 1);
        // The same button starts and stops. Its caption goes back at once, although the run lasts
        // until the held reply has been dealt with.
        window->pushButton_ok->click();
        QCOMPARE(window->pushButton_ok->text(), QStringLiteral("生成报表"));
        server.releaseDelayedReplies();
        QTRY_VERIFY(!window->isRunning());
        // Waited for on its own, so the case does not demand that the button is usable at the very
        // moment the run ends.
        QTRY_VERIFY(window->pushButton_ok->isEnabled());
        // Still one request after the end: 乙 and 丙 were not asked for, while the member on its way
        // was finished and its file written.
        QCOMPARE(server.count(kRecords), 1);
        QCOMPARE(entries(window->listWidget), QStringList { "甲.csv已经生成" });
        QVERIFY(QFile::exists(dir.filePath("20261101-20261130/甲.csv")));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output is included after it;
// without that the program would not link.
TESS_TEST_MAIN(TestWageForm)
#include "tst_wageform.moc"
