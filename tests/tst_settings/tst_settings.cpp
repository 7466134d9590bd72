/*
 * Exercises the INI-backed settings store, the recent-order list kept under one of its keys, and
 * the desktop shortcut that another key switches on and off. Values go in through SetInidate and
 * come back through GetInidate; where the stored form matters, the file at settingsFilePath is
 * read directly. Log output is checked by swapping in a message handler around the calls of
 * interest. The slots share one settings file and Qt Test runs them in declaration order, so the
 * first-run test, which expects nothing but defaults, has to stay first.
 */
#include "base/settings.h"
#include "platform/desktopshortcut.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Filled while captureHandler is installed. It is not emptied on its own, so a test clears it just
// before it starts capturing.
QStringList g_messages;

// Keeps the text only and passes nothing on, so messages logged during a capture do not reach the
// test output. Whoever installs it puts the old handler back straight after the calls under test.
void captureHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

// A file that cannot be opened reads as an empty array, the same as an empty file. Compare the
// result with known content, or check that the file exists first.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString desktopDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

} // namespace

// There is no init() here, so a value set by one slot is still stored when the next one runs. A
// slot writes the keys it depends on, with one exception: desktopShortcutFollowsTheSetting counts
// on no earlier slot having changed SETTING/IsShortcut.
class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void firstRunWritesDefaultsOnce();
    void userChoicesSurviveLaterStarts();
    void valuesRoundTripAsUtf8Text();
    void secretValuesAreMaskedInTheLog_data();
    void secretValuesAreMaskedInTheLog();
    void recentOrderList_data();
    void recentOrderList();
    void recentOrderListKeepsTwentyNewest();
    void desktopShortcutFollowsTheSetting();
    void desktopEntryQuotesTheProgramPath();
    void shortcutNamesTheInstalledIcon();
};

// Compares the complete key set after the first start, then starts again and requires the same
// bytes and no logged write. A new first-run default has to be added to the expected map, or the
// key comparison fails.
void tst_Settings::firstRunWritesDefaultsOnce()
{
    IniSettingFlie();
    QVERIFY(QFile::exists(settingsFilePath));
    QVERIFY(settingsFilePath.endsWith(QStringLiteral("/tst_settings/tst_settings.ini")));

    // QMap keeps its keys in order, so expected.keys() can be compared directly with the sorted
    // key list of the file. With the loop and the two inserts below it holds 3 + 12 + 2 = 17 keys.
    QMap<QString, QString> expected {
        { "HASSETTING", "init" },
        { "SETTING/SETTINGISLOGFILE", "0" },
        { "SETTING/IsShortcut", "2" },
    };
    for (const char *word :
        { "DATE", "STYLE", "ID", "MEASURE", "WORK", "GYNAME", "ZGYNAME", "BUNDLE", "SIZE", "PRICE", "NUM", "SUMUP" })
        expected.insert(QStringLiteral("CUT/ISZGYSHOW") + QLatin1String(word), QStringLiteral("1"));
    // These two columns start hidden, unlike the twelve above: DURATION and WAGE get "0" where
    // DATE, for example, gets "1".
    expected.insert(QStringLiteral("CUT/ISZGYSHOWDURATION"), QStringLiteral("0"));
    expected.insert(QStringLiteral("CUT/ISZGYSHOWWAGE"), QStringLiteral("0"));

    QSettings ini(settingsFilePath, QSettings::IniFormat);
    QStringList keys = ini.allKeys();
    keys.sort();
    // Equality in both directions: a missing default fails here, and so does a key that was
    // written without being expected.
    QCOMPARE(keys, QStringList(expected.keys()));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(GetInidate(it.key()), it.value());
    // Registration columns without a first-run value stay empty.
    QVERIFY(IsInidateEmpty(QStringLiteral("CUT/ISZGYSHOWBATCH")));
    // An invalid variant means the key is absent. The empty text checked above could also come
    // from a key stored with an empty value.
    QVERIFY(!GetInidateVariant(QStringLiteral("CUT/ISZGYSHOWREMARK")).isValid());

    // The raw bytes are kept rather than parsed values, so a second start that only reorders or
    // reformats the file is noticed too.
    const QByteArray first = readAll(settingsFilePath);
    g_messages.clear();
    QtMessageHandler old = qInstallMessageHandler(captureHandler);
    IniSettingFlie();
    qInstallMessageHandler(old);
    QCOMPARE(readAll(settingsFilePath), first);
    // Catches a default written again with the value it already had, which would leave the bytes
    // equal. Comparing with an empty list prints the offending lines on failure.
    QCOMPARE(g_messages.filter(QStringLiteral("SetInidate")), QStringList());
}

// Each value chosen here is the opposite of its first-run default (log file 0 to 1, WAGE 0 to 1,
// DATE 1 to 0), so a second start that wrote defaults over stored values would fail on the keys
// concerned.
void tst_Settings::userChoicesSurviveLaterStarts()
{
    IniSettingFlie();
    SetInidate("SETTING/SETTINGISLOGFILE", "1");
    SetInidate("CUT/ISZGYSHOWWAGE", "1");
    SetInidate("CUT/ISZGYSHOWDATE", "0");
    IniSettingFlie();
    QCOMPARE(GetInidate("SETTING/SETTINGISLOGFILE"), QStringLiteral("1"));
    QCOMPARE(GetInidate("CUT/ISZGYSHOWWAGE"), QStringLiteral("1"));
    QCOMPARE(GetInidate("CUT/ISZGYSHOWDATE"), QStringLiteral("0"));
}

// Numbers and flags go in as variants and come back as text: 3 as "3", true as "true". Texts with
// commas have to come back whole, whether SetInidate wrote them or someone typed them into the
// file.
void tst_Settings::valuesRoundTripAsUtf8Text()
{
    IniSettingFlie();
    SetInidate("PRESET/COLOR", "红色,蓝色,黑色");
    SetInidate(QStringLiteral("PRINT/COPIES"), QVariant(3));
    SetInidate(QStringLiteral("WAGE/USENEWVERSION"), QVariant(true));
    QCOMPARE(GetInidate("PRESET/COLOR"), QStringLiteral("红色,蓝色,黑色"));
    QCOMPARE(GetInidate("PRINT/COPIES"), QStringLiteral("3"));
    QCOMPARE(GetInidate("WAGE/USENEWVERSION"), QStringLiteral("true"));
    // Readable in the file itself, not percent-escaped.
    QVERIFY(readAll(settingsFilePath).contains(QStringLiteral("红色").toUtf8()));

    // A list typed into the file by hand (no quotes) still reads as its text.
    QFile f(settingsFilePath);
    QVERIFY(f.open(QIODevice::Append));
    // The leading line break puts the section header on a line of its own whatever the file ended
    // with. QSettings parses an unquoted a,b,c as a list of three, and a plain toString() on such
    // a list is empty, so the reader has to join the parts again.
    f.write("\n[HAND]\nLIST=a,b,c\n");
    // Closing flushes QFile's buffer; without it GetInidate could read the file before the new
    // section is in it.
    f.close();
    QCOMPARE(GetInidate("HAND/LIST"), QStringLiteral("a,b,c"));
}

// The value is the same in each row, so masking can depend on the key alone. "SecretKey" in mixed
// case checks that the match is not tied to capitals.
void tst_Settings::secretValuesAreMaskedInTheLog_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("masked");
    QTest::newRow("login password") << "LOGIN/PASSWORD" << true;
    QTest::newRow("login phone") << "LOGIN/PHONE" << true;
    QTest::newRow("access token") << "OSS/ACCESSTOKEN" << true;
    QTest::newRow("secret key") << "UPLOAD/SecretKey" << true;
    QTest::newRow("admin password") << "ENGINEER/ADMINPASSWORD" << true;
    QTest::newRow("preset") << "PRESET/SIZE" << false;
    QTest::newRow("print style") << "PRINT/PRINT_TYPE" << false;
}

// Writes through both the text and the variant overload, since each has to mask by itself, and
// checks that masking touches the log line but not the stored value.
void tst_Settings::secretValuesAreMaskedInTheLog()
{
    QFETCH(QString, key);
    QFETCH(bool, masked);
    IniSettingFlie();
    // Occurs in none of the keys, so a log line can contain it only as the logged value.
    const QString value = QStringLiteral("v4lue-Zq9");

    g_messages.clear();
    QtMessageHandler old = qInstallMessageHandler(captureHandler);
    SetInidate(key, value);
    SetInidate(key, QVariant(value));
    qInstallMessageHandler(old);

    QCOMPARE(GetInidate(key), value);
    const QStringList lines = g_messages.filter(QStringLiteral("SetInidate key = ") + key);
    // One line for each of the two overloads. If one of them stopped logging, the loop below would
    // check too little without this count.
    QCOMPARE(lines.size(), 2);
    for (const QString &line : lines) {
        // A masked line only has to leave the value out; what it shows instead is not fixed here.
        // An unmasked line is compared in full.
        QCOMPARE(line.contains(value), !masked);
        if (!masked)
            QCOMPARE(line, QStringLiteral("SetInidate key = %1, value = %2").arg(key, value));
    }
}

// Each row gives the stored list, the operation, the id and the list expected afterwards. Adding
// puts the id in front and keeps the order of the others; deleting closes the gap without leaving
// a stray comma.
void tst_Settings::recentOrderList_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("after");

    QTest::newRow("add front id: unchanged") << "a1,b2,c3"
                                             << "add"
                                             << "a1"
                                             << "a1,b2,c3";
    QTest::newRow("add middle id: moves to front") << "a1,b2,c3"
                                                   << "add"
                                                   << "b2"
                                                   << "b2,a1,c3";
    QTest::newRow("add last id: moves to front") << "a1,b2,c3"
                                                 << "add"
                                                 << "c3"
                                                 << "c3,a1,b2";
    QTest::newRow("add new id") << "a1,b2"
                                << "add"
                                << "x9"
                                << "x9,a1,b2";
    QTest::newRow("add to empty list: no comma") << ""
                                                 << "add"
                                                 << "a1"
                                                 << "a1";
    QTest::newRow("add the only id") << "a1"
                                     << "add"
                                     << "a1"
                                     << "a1";
    // Putting an empty id in front would give ",a1,b2", a list with an empty entry.
    QTest::newRow("add empty id: ignored") << "a1,b2"
                                           << "add"
                                           << ""
                                           << "a1,b2";
    // Both copies of a1 go before one is put in front, so adding also clears a repeat already in
    // the file.
    QTest::newRow("add id listed twice") << "a1,b2,a1"
                                         << "add"
                                         << "a1"
                                         << "a1,b2";
    QTest::newRow("delete only id") << "a1"
                                    << "del"
                                    << "a1"
                                    << "";
    QTest::newRow("delete first") << "a1,b2,c3"
                                  << "del"
                                  << "a1"
                                  << "b2,c3";
    QTest::newRow("delete middle") << "a1,b2,c3"
                                   << "del"
                                   << "b2"
                                   << "a1,c3";
    QTest::newRow("delete last") << "a1,b2,c3"
                                 << "del"
                                 << "c3"
                                 << "a1,b2";
    QTest::newRow("delete absent id") << "a1,b2"
                                      << "del"
                                      << "x9"
                                      << "a1,b2";
    QTest::newRow("delete from empty") << ""
                                       << "del"
                                       << "a1"
                                       << "";

    // Ids that are parts of one another are still whole ids.
    QTest::newRow("sub: add 12 among 112,120") << "112,12,120"
                                               << "add"
                                               << "12"
                                               << "12,112,120";
    // The text "12" is found in this list, but only inside 112 and 120, so the id counts as new.
    QTest::newRow("sub: add 12 when only 112,120") << "112,120"
                                                   << "add"
                                                   << "12"
                                                   << "12,112,120";
    QTest::newRow("sub: add 1 before 112,12") << "112,12"
                                              << "add"
                                              << "1"
                                              << "1,112,12";
    QTest::newRow("sub: add 20 to 120,2") << "120,2"
                                          << "add"
                                          << "20"
                                          << "20,120,2";
    QTest::newRow("sub: add 12 to 112") << "112"
                                        << "add"
                                        << "12"
                                        << "12,112";
    // Removing the first "12" found in the text would cut into 112 and leave "1,12,120"; comparing
    // whole entries leaves the neighbours alone.
    QTest::newRow("sub: delete 12 keeps 112,120") << "112,12,120"
                                                  << "del"
                                                  << "12"
                                                  << "112,120";
    QTest::newRow("sub: delete absent 1 from 112,120") << "112,120"
                                                       << "del"
                                                       << "1"
                                                       << "112,120";
    QTest::newRow("sub: delete absent 12 from 112") << "112"
                                                    << "del"
                                                    << "12"
                                                    << "112";
}

void tst_Settings::recentOrderList()
{
    QFETCH(QString, before);
    QFETCH(QString, op);
    QFETCH(QString, id);
    QFETCH(QString, after);
    IniSettingFlie();
    SetInidate("MYLIST/SELFSELECT", before);
    // An operation other than "add" deletes, so a mistyped word in a row would quietly test
    // deletion.
    if (op == QLatin1String("add"))
        AddStockNumToFile(id);
    else
        DeleteStockNumToFile(id);
    QCOMPARE(GetStockNumList(), after);
    // On disk when the call returns.
    QCOMPARE(QSettings(settingsFilePath, QSettings::IniFormat).value("MYLIST/SELFSELECT").toString(), after);
}

// The list is capped at twenty. A new id pushes out the one at the end, while an id already listed
// only moves.
void tst_Settings::recentOrderListKeepsTwentyNewest()
{
    IniSettingFlie();
    SetInidate("MYLIST/SELFSELECT", "");
    // Each add goes to the front, so after the loop the list runs id20, id19, down to id1.
    for (int i = 1; i <= 20; ++i)
        AddStockNumToFile(QStringLiteral("id%1").arg(i));
    QStringList ids = GetStockNumList().split(',');
    QCOMPARE(ids.size(), 20);
    QCOMPARE(ids.first(), QStringLiteral("id20"));
    QCOMPARE(ids.last(), QStringLiteral("id1"));

    // The twenty-first id drops id1, the oldest: id21, id20, down to id2.
    AddStockNumToFile(QStringLiteral("id21"));
    ids = GetStockNumList().split(',');
    QCOMPARE(ids.size(), 20);
    QCOMPARE(ids.first(), QStringLiteral("id21"));
    QCOMPARE(ids.last(), QStringLiteral("id2"));
    QVERIFY(!ids.contains(QStringLiteral("id1")));

    // Re-opening an order already in a full list drops nothing.
    AddStockNumToFile(QStringLiteral("id2"));
    ids = GetStockNumList().split(',');
    QCOMPARE(ids.size(), 20);
    QCOMPARE(ids.first(), QStringLiteral("id2"));
    QCOMPARE(ids.last(), QStringLiteral("id3"));
}

void tst_Settings::desktopShortcutFollowsTheSetting()
{
    IniSettingFlie();
    const QString path = desktopDir() + QStringLiteral("/Tessaloom.desktop");
    // An existing file is left as it is, so one from an earlier run would hide whether the
    // shortcut gets created.
    QFile::remove(path);

    createDesktopShortcut(QStringLiteral("Tessaloom")); // first-run value "2"
    QVERIFY(QFile::exists(path));
    const QString text = QString::fromUtf8(readAll(path));
    QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    QVERIFY(text.contains(QStringLiteral("\nType=Application\n")));
    QVERIFY(text.contains(QStringLiteral("\nName=Tessaloom\n")));
    // The path is compared without escapes, so this holds as long as the test program's own path
    // has no character that desktopEntryText escapes, such as a percent sign.
    QVERIFY(text.contains(QStringLiteral("\nExec=\"%1\"\n").arg(QCoreApplication::applicationFilePath())));
    // No icon is installed beside a test program: the entry names the icon.
    QVERIFY2(text.contains(QStringLiteral("\nIcon=tessaloom\n")), qPrintable(text));

    // One the user changed stays as it is.
    {
        // The inner block closes the file, and so writes it out, before the next call looks at it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Desktop Entry]\nName=Mine\n");
    }
    createDesktopShortcut(QStringLiteral("Tessaloom"));
    QCOMPARE(readAll(path), QByteArray("[Desktop Entry]\nName=Mine\n"));

    // Switching the setting off removes the file at this path even though its content is now the
    // user's own.
    SetInidate("SETTING/IsShortcut", "0");
    createDesktopShortcut(QStringLiteral("Tessaloom"));
    QVERIFY(!QFile::exists(path));
    createDesktopShortcut(QStringLiteral("Tessaloom")); // nothing to remove: harmless
    QVERIFY(!QFile::exists(path));
}

// Exec takes two rounds of escaping. Quoting puts a backslash before a quote, dollar sign,
// backtick or backslash, then each backslash is doubled as in other string values: one quote ends
// up behind two backslashes, one backslash becomes four. A percent sign is doubled, so 50% becomes
// 50%%.
void tst_Settings::desktopEntryQuotesTheProgramPath()
{
    const QString text = DesktopShortcut::desktopEntryText(
        QStringLiteral("Tessaloom"), QStringLiteral("/opt/my \"app\"/50%/$x`\\bin"));
    QVERIFY(text.contains(QStringLiteral("\nExec=\"/opt/my \\\\\"app\\\\\"/50%%/\\\\$x\\\\`\\\\\\\\bin\"\n")));
    // A line break in a name cannot start a key of its own.
    const QString odd = DesktopShortcut::desktopEntryText(QStringLiteral("A\nExec=rm"), QStringLiteral("/bin/app"));
    QCOMPARE(odd.count(QStringLiteral("\nExec=")), 1);
}

// A shortcut names the icon installed beside the program by its path, or
// the icon's name when there is none (a build tree).
void tst_Settings::shortcutNamesTheInstalledIcon()
{
    const QString prefix = TestEnv::home() + QStringLiteral("/my prefix");
    QVERIFY(QDir().mkpath(prefix + "/bin"));
    const QString program = prefix + "/bin/tessaloom";
    // Only the bin folder exists at this point. Neither the program nor an icon is there, so the
    // bare name is returned.
    QCOMPARE(DesktopShortcut::iconFor(program), QStringLiteral("tessaloom"));
    const QString icon = prefix + "/share/icons/hicolor/128x128/apps/tessaloom.png";
    QVERIFY(QDir().mkpath(QFileInfo(icon).absolutePath()));
    // QFile::copy creates no folders, hence the mkpath before it, and it refuses to overwrite.
    // This step and the fallback check above both need a home where the icon is not present yet.
    QVERIFY(QFile::copy(QStringLiteral(":/assets/images/APPICO-5.png"), icon));
    QCOMPARE(DesktopShortcut::iconFor(program), icon);

    QVERIFY(DesktopShortcut::place(desktopDir(), QStringLiteral("Installed"), program));
    const QString text = QString::fromUtf8(readAll(desktopDir() + QStringLiteral("/Installed.desktop")));
    QVERIFY2(text.contains(QStringLiteral("\nIcon=%1\n").arg(icon)), qPrintable(text));
    // A backslash in the path is escaped once, as every string value's.
    QVERIFY(DesktopShortcut::desktopEntryText("A", "/bin/a", "/x\\y.png").contains("\nIcon=/x\\\\y.png\n"));
}

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
TESS_TEST_MAIN(tst_Settings)
#include "tst_settings.moc"
