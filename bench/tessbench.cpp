// Runs every measurement of the bench and prints one table: the project
// beside its plain baseline measured in the same run, medians of repeated
// runs, and their ratio.
//
//     tess-bench [--quick]              the table
//     tess-bench --serve REPLY_FILE     the trivial server (a baseline)
//     tess-bench --floor DB FACTORY     the stand-in's floor (a baseline)
//     tess-bench --floor DB FACTORY normal   the same, its commits not synced
//
// --quick only checks that every measurement runs: one short run each and
// smaller data. Its figures mean nothing.

#include "standin/db.h"
#include "standin/demo_seed.h"
#include "standin/jsontext.h"
#include "standin/modules.h"
#include "standin/money.h"
#include "standin/orderstore.h"
#include "standin/pictureaddress.h"
#include "standin/registrationstore.h"
#include "standin/router.h"
#include "standin/security.h"
#include "standin/server.h"

#include <httplib.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSharedPointer>
#include <QTemporaryDir>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Set by main from --quick or TESS_BENCH_QUICK before the first part runs, and only read after
// that. Each part picks its sizes, process counts and repeats from it when it starts, so a change
// halfway through would put full-size and shortened rows side by side in one table.
bool g_quick = false;

// Ends the whole bench with status 1 at the first measurement that cannot be trusted to mean what
// its row says. The rows gathered so far are not printed, because main prints the table only after
// the last part. As it never returns, functions such as registrationBatch may end in a call to it
// without returning a value.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "tess-bench: %s\n", qPrintable(what));
    std::exit(1);
}

// Takes its list by value because sorting reorders it, and the callers still need theirs in the
// order measured or want to append to it.
double median(QList<double> v)
{
    // No times give 0, which ratioText and PairedRounds::add both treat as a baseline that cannot
    // be divided by.
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const int n = v.size();
    // An even count takes the mean of the two middle values: 1, 2, 3, 10 has n = 4, so elements 1
    // and 2 give 2.5 and the outlier 10 has no pull on the result.
    return n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2;
}

// ---------------------------------------------------------------- table

struct Row
{
    // One line of the table, its five cells already formatted as text. printTable only pads them,
    // so units, decimals and plural forms have to be settled where the row is made.
    QString what;
    QString project;
    // Usually the name of what the project is compared with, followed by its figure in the same
    // cell; "-" where there is nothing to compare with.
    QString baseline;
    // The project's figure divided by the baseline's. For times and memory a smaller value is
    // better, for rows in requests per second a larger one, which is why some targets read "<="
    // and others ">=".
    QString ratio;
    // Text for the reader alone. No code compares it with the ratio, so a missed target neither
    // stops the bench nor changes its exit status.
    QString target;
};
// Rows in the order they are to be printed. The parts append to it one after another from the main
// thread, so it needs no lock; the threads some parts start must hand back their figures instead
// of adding rows.
QList<Row> g_rows;

// Formats milliseconds with two decimals below 10 and one from there on, so that short times keep
// about three significant digits: 9.876 becomes "9.88 ms" and 12.34 becomes "12.3 ms".
QString ms(double v)
{
    return v < 10 ? QString::number(v, 'f', 2) + QStringLiteral(" ms")
                  : QString::number(v, 'f', 1) + QStringLiteral(" ms");
}

// Formats a / b as a factor. A baseline of zero or less gives "-" instead of a division. Ratios
// under 0.1 get a third decimal, as two would leave a single digit: 3 against 60 prints "0.050x",
// while 3 against 2 prints "1.50x".
QString ratioText(double a, double b)
{
    if (b <= 0)
        return QStringLiteral("-");
    return QString::number(a / b, 'f', a / b < 0.1 ? 3 : 2) + QLatin1Char('x');
}

// Rounds of one project run beside one baseline run, back to back: the
// ratio is the median of the rounds' ratios (of their medians), so a machine
// that speeds up or slows down during the table moves both sides of a round
// alike.
struct PairedRounds
{
    QList<double> project, baseline; // every time measured
    QList<double> ratios; // one per round

    // Adds one round: all its times go into the pools the printed medians come from, and one ratio
    // goes into ratios. With project times 10, 12, 11 and baseline times 10, 10, 10 the round's
    // ratio is 11 / 10 = 1.1. Both lists must come from runs made next to each other, or the
    // pairing says nothing.
    void add(const QList<double> &projectTimes, const QList<double> &baselineTimes)
    {
        project += projectTimes;
        baseline += baselineTimes;
        // A round whose baseline median is 0 has no ratio to offer and is left out of ratios,
        // while its times still count in the pools.
        const double b = median(baselineTimes);
        if (b > 0)
            ratios << median(projectTimes) / b;
    }
    // The median ratio is already a quotient, so it is formatted over 1. It can differ from the
    // quotient of the two medians printed beside it: rounds of 10/10, 40/20 and 60/40 have ratios
    // 1, 2 and 1.5, so this says 1.50x, although the medians 40 and 20 would give 2.
    QString ratio() const { return ratios.isEmpty() ? QStringLiteral("-") : ratioText(median(ratios), 1); }
};

// Counts terminal columns rather than characters, so that cells with Chinese text line up: units
// from 0x2E80 up take two columns, the rest one. "a红" is two characters and 3 columns wide.
int displayWidth(const QString &s)
{
    int w = 0;
    for (const QChar c : s)
        w += c.unicode() >= 0x2E80 ? 2 : 1;
    return w;
}

// Prints the rows as a Markdown table in two passes: the first finds the widest cell of each
// column, the second pads every cell to that width.
void printTable()
{
    const QStringList head { QStringLiteral("what"), QStringLiteral("project"), QStringLiteral("raw baseline"),
        QStringLiteral("ratio"), QStringLiteral("target") };
    QVector<int> widths(5, 0);
    // The one place that fixes the order of a row's cells. It must match the order of the headings
    // above, because both passes address columns by number alone.
    auto cells = [](const Row &r) { return QStringList { r.what, r.project, r.baseline, r.ratio, r.target }; };
    for (int c = 0; c < 5; ++c)
        widths[c] = displayWidth(head.at(c));
    for (const Row &r : g_rows) {
        const QStringList cs = cells(r);
        for (int c = 0; c < 5; ++c)
            widths[c] = qMax(widths[c], displayWidth(cs.at(c)));
    }
    auto line = [&](const QStringList &cs) {
        QString out = QStringLiteral("|");
        // The padding cannot be negative, since widths[c] is the largest displayWidth of that
        // column, heading included. In a column 10 wide the cell "a红" takes 3 columns and gets 7
        // spaces; the widest cell gets none.
        for (int c = 0; c < 5; ++c)
            out += QLatin1Char(' ') + cs.at(c) + QString(widths[c] - displayWidth(cs.at(c)), QLatin1Char(' '))
                + QStringLiteral(" |");
        std::printf("%s\n", qUtf8Printable(out));
    };
    line(head);
    // The line of dashes between heading and rows is what makes Markdown read the block as a
    // table.
    QStringList rule;
    for (int c = 0; c < 5; ++c)
        rule << QString(widths[c], QLatin1Char('-'));
    line(rule);
    for (const Row &r : g_rows)
        line(cells(r));
    std::fflush(stdout);
}

// ---------------------------------------------------------------- processes

QString binary(const char *path)
{
    // Checked before anything is started, so that a program that was not built ends with advice to
    // build it rather than as a process that did not paint or printed no times.
    if (!QFile::exists(QString::fromUtf8(path)))
        fail(QStringLiteral("missing program %1 (build the bench first)").arg(QString::fromUtf8(path)));
    return QString::fromUtf8(path);
}

// On a desktop the runtime folder, where the single-instance lock and socket
// live, is a memory file system (/run/user/<uid>); the bench's homes are on
// disk, where the lock's sync would cost a disk flush no user pays. One such
// folder per home, so that a later start finds what the earlier one left.
QString runtimeDirFor(const QString &home)
{
    // Maps a home to its runtime folder for as long as the bench runs. Being static, it keeps each
    // temporary folder alive between calls, so repeated starts with the same home get the same
    // path; the folders are removed when the program exits and the map is destroyed.
    static QHash<QString, QSharedPointer<QTemporaryDir>> dirs;
    // Without a writable memory file system the runtime folder falls back to a subfolder of the
    // home itself, and the lock's sync then does count in the times.
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        return home + QStringLiteral("/XDG_RUNTIME_DIR");
    // operator[] inserts a null pointer for a home not seen before, and the reference lets the
    // next lines fill that very entry. A home already in the map keeps its folder untouched.
    QSharedPointer<QTemporaryDir> &dir = dirs[home];
    if (!dir)
        dir.reset(new QTemporaryDir(QStringLiteral("/dev/shm/tess-bench-XXXXXX")));
    // A temporary folder that could not be made falls back to the home as well, so the caller gets
    // a usable path in either case.
    return dir->isValid() ? dir->path() : home + QStringLiteral("/XDG_RUNTIME_DIR");
}

// Builds the environment of a measured program: the caller's own environment, a display that works
// without a screen, and, given a home, private folders for settings, data, cache, runtime files
// and temporary files. Two runs with different homes therefore share none of these, and two with
// the same home share all of them.
QProcessEnvironment guiEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A platform chosen by whoever runs the bench is kept, so the same measurements can be made on
    // a real display.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // With an empty home the user's own folders and service address stay as they are;
    // benchPeriodRead uses that for the helper that only writes a reply file.
    if (!home.isEmpty()) {
        env.insert(QStringLiteral("HOME"), home);
        for (const char *dir : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR" }) {
            const QString path = qstrcmp(dir, "XDG_RUNTIME_DIR") == 0 ? runtimeDirFor(home)
                                                                      : home + QLatin1Char('/') + QLatin1String(dir);
            QDir().mkpath(path);
            // Owner-only access is what the XDG base directory rules ask of the runtime folder.
            // The other folders get the same mode, which does them no harm.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QLatin1String(dir), path);
        }
        // Replaces any service address the user's environment holds, so that a measured client is
        // not pointed at a real service. The parts that do need a server pass its address or port
        // to the program as an argument.
        env.insert(QStringLiteral("TESSALOOM_SERVICE_URL"), QStringLiteral("http://127.0.0.1:9"));
    }
    return env;
}

// Milliseconds from starting the program to its "painted" line. A first
// start gets a new, empty home each time; a later start is given the home of
// an earlier one.
double timeToPaint(const QString &program, const QString &givenHome = QString())
{
    // Made on each call but used only when no home was given. It is removed when the function
    // returns, which is why a first start cannot find anything an earlier one left.
    QTemporaryDir fresh;
    const QString home = givenHome.isEmpty() ? fresh.path() : givenHome;
    QProcess p;
    p.setProcessEnvironment(guiEnvironment(home));
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    // Started before the process is, so the time covers creating the process, loading its
    // libraries and everything up to the paint.
    timer.start();
    p.start(program, QStringList());
    QByteArray out;
    // The output is gathered across reads, because a pipe may deliver the line in pieces. The
    // program must print it with its newline and flush it, or the wait runs into its limit.
    while (!out.contains("painted\n")) {
        // Returns false both when 30 seconds pass without output and when the program ends without
        // having painted; either way what it wrote to its error channel goes into the message.
        if (!p.waitForReadyRead(30000))
            fail(QStringLiteral("%1 did not paint: %2").arg(program, QString::fromLocal8Bit(p.readAllStandardError())));
        out += p.readAllStandardOutput();
    }
    // Taken before waiting for the program's end, so that its shutdown does not count as start-up.
    const double elapsed = timer.nsecsElapsed() / 1e6;
    // The wait keeps this program from running beside the next one measured, and from still using
    // its home when that is removed or handed to the next start.
    p.waitForFinished(10000);
    return elapsed;
}

struct ListRun
{
    // Milliseconds, one entry for each repeat the program made.
    QList<double> times;
    int paints = 0;
    // Converted from the KiB the program prints; it stays 0 when the program printed no such line.
    double peakMiB = 0;
};

// Runs the order list program once in one mode and reads back its figures. Each call is a process
// of its own with a new home, so the peak memory belongs to that mode and size alone and no state
// carries over between calls.
ListRun orderListRun(const QString &mode, int rows, int repeats)
{
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(guiEnvironment(home.path()));
    p.start(binary(TESS_BENCH_ORDERLIST), { mode, QString::number(rows), QString::number(repeats) });
    // The time limit, a crash and a non-zero exit status all count as failure. A run that broke
    // off halfway could have printed times that look plausible, so none of its output is used.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("order list bench (%1, %2 rows) failed: %3")
                 .arg(mode)
                 .arg(rows)
                 .arg(QString::fromLocal8Bit(p.readAllStandardError())));
    ListRun run;
    // The program answers in lines of a keyword and values separated by blanks, such as "times
    // 41.2 40.8" or "peak_kib 20480", the latter stored as 20 MiB. Lines with another first word
    // are passed over, and value() makes an empty line harmless.
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "times") {
            for (int i = 1; i < words.size(); ++i)
                run.times << words.at(i).toDouble();
        } else if (words.value(0) == "paints") {
            run.paints = words.value(1).toInt();
        } else if (words.value(0) == "peak_kib") {
            run.peakMiB = words.value(1).toDouble() / 1024;
        }
    }
    if (run.times.isEmpty())
        fail(QStringLiteral("order list bench printed no times"));
    return run;
}

// ---------------------------------------------------------------- start

void benchStart()
{
    // Each program is started this many times per kind of start; the medians of those starts make
    // the rows. The bare window has a first start only, since it is compared with nothing but the
    // client's first start.
    const int runs = g_quick ? 1 : 25;
    QList<double> client, later, login, loginLater, bare;
    QTemporaryDir home; // of the later starts: the program has run in it once
    QTemporaryDir loginHome; // the same for the floor
    timeToPaint(binary(TESS_BENCH_START_CLIENT)); // disk cache
    timeToPaint(binary(TESS_BENCH_START_LOGIN));
    timeToPaint(binary(TESS_BENCH_START_BARE));
    // These two starts are not timed either: they are the first ones in the two kept homes, so
    // that each start measured with those homes below is truly a later one.
    timeToPaint(binary(TESS_BENCH_START_CLIENT), home.path());
    timeToPaint(binary(TESS_BENCH_START_LOGIN), loginHome.path());
    // Interleaved, so that a slower stretch of the shared machine weighs on
    // every program alike.
    for (int i = 0; i < runs; ++i) {
        // A call without a home is a first start, one with a home a later start. All five kinds
        // take one turn per round, so each list ends up with the same number of entries spread
        // over the same stretch of time.
        client << timeToPaint(binary(TESS_BENCH_START_CLIENT));
        login << timeToPaint(binary(TESS_BENCH_START_LOGIN));
        later << timeToPaint(binary(TESS_BENCH_START_CLIENT), home.path());
        loginLater << timeToPaint(binary(TESS_BENCH_START_LOGIN), loginHome.path());
        bare << timeToPaint(binary(TESS_BENCH_START_BARE));
    }
    g_rows << Row { QStringLiteral("start to login window painted, first start"), ms(median(client)),
        QStringLiteral("same window, plain Qt ") + ms(median(login)), ratioText(median(client), median(login)),
        QStringLiteral("<= 1.15x") };
    g_rows << Row { QStringLiteral("start to login window painted, later start"), ms(median(later)),
        QStringLiteral("same window, plain Qt ") + ms(median(loginLater)), ratioText(median(later), median(loginLater)),
        QStringLiteral("<= 1.15x") };
    // For the record: a bare window of the same size, no target.
    g_rows << Row { QStringLiteral("start to login window painted, first start"), ms(median(client)),
        QStringLiteral("bare Qt window ") + ms(median(bare)), ratioText(median(client), median(bare)),
        QStringLiteral("none (for the record)") };
}

// ---------------------------------------------------------------- order list

void benchOrderList()
{
    // The code below relies on there being three sizes in rising order: the second and third are
    // the two points of the cost per row, and the third also carries the memory and text-only
    // rows.
    const QList<int> sizes = g_quick ? QList<int> { 20, 200, 1000 } : QList<int> { 20, 2000, 10000 };
    // Milliseconds per row at the second size [0] and at the third size [1].
    double perRow[2] = { 0, 0 };
    for (int s = 0; s < sizes.size(); ++s) {
        const int rows = sizes.at(s);
        // Larger lists get fewer processes and fewer repeats, as each run takes longer. In a full
        // run 20 rows give 5 x 15 = 75 times per side, 2,000 rows 5 x 5 = 25, and 10,000 rows 3 x
        // 3 = 9.
        const int processes = g_quick ? 1 : (rows <= 2000 ? 5 : 3);
        const int repeats = g_quick ? 1 : (rows <= 20 ? 15 : rows <= 2000 ? 5 : 3);
        QList<double> client;
        QList<double> raw;
        QList<double> clientPeak;
        QList<double> rawPeak;
        int paints = 0;
        for (int i = 0; i < processes; ++i) {
            // Client and baseline take turns process by process, so a slow stretch of the machine
            // falls on both sides instead of on one.
            const ListRun c = orderListRun(QStringLiteral("client"), rows, repeats);
            const ListRun r = orderListRun(QStringLiteral("raw"), rows, repeats);
            client += c.times;
            raw += r.times;
            clientPeak << c.peakMiB;
            rawPeak << r.peakMiB;
            // The largest count of the runs is kept, so a single run that repainted more often
            // than the others still shows in the table.
            paints = qMax(paints, c.paints);
        }
        const double c = median(client);
        const double r = median(raw);
        g_rows << Row { QStringLiteral("order list, %L1 rows parsed, filled, painted (CPU)").arg(rows),
            ms(c) + QStringLiteral(" (%1 repaint%2)").arg(paints).arg(paints == 1 ? "" : "s"),
            QStringLiteral("QJsonDocument + QTableWidget, same cells ") + ms(r), ratioText(c, r),
            QStringLiteral("<= 1.2x") };
        if (s == 1)
            perRow[0] = c / rows;
        if (s == 2) {
            // Times 1000 below turns milliseconds into microseconds. If 2,000 rows take 50 ms and
            // 10,000 take 300 ms, the row shows "25.0 / 30.0 us" and 1.20x; cost that grows in
            // step with the rows stays near 1, while quadratic cost would show about 5x.
            perRow[1] = c / rows;
            g_rows << Row { QStringLiteral("order list, cost per row at %L1 / %L2 rows").arg(sizes.at(1)).arg(rows),
                QStringLiteral("%1 / %2 us").arg(perRow[0] * 1000, 0, 'f', 1).arg(perRow[1] * 1000, 0, 'f', 1),
                QStringLiteral("-"), ratioText(perRow[1], perRow[0]), QStringLiteral("linear: ~1x") };
            // The same rows against cells of text alone: what the colours
            // and tooltips cost, for the record.
            QList<double> plain;
            // Run only at the largest size, and after the client's runs rather than between them,
            // so this row is more exposed to changes in the machine's speed than the ones above
            // it.
            for (int i = 0; i < processes; ++i)
                plain += orderListRun(QStringLiteral("plain"), rows, repeats).times;
            g_rows << Row { QStringLiteral("order list, %L1 rows, against cells of text alone (CPU)").arg(rows), ms(c),
                QStringLiteral("QJsonDocument + QTableWidget, texts only ") + ms(median(plain)),
                ratioText(c, median(plain)), QStringLiteral("for the record") };
            // One peak per process, so these medians rest on as many values as there were
            // processes, not on one per repeat.
            const double cp = median(clientPeak);
            const double rp = median(rawPeak);
            g_rows << Row { QStringLiteral("peak memory at %L1 rows").arg(rows),
                QString::number(cp, 'f', 0) + QStringLiteral(" MiB"),
                QString::number(rp, 'f', 0) + QStringLiteral(" MiB"), ratioText(cp, rp), QStringLiteral("<= 1.3x") };
        }
    }
}

// ---------------------------------------------------------------- settlement workbook

void benchSettlementWorkbook()
{
    // Compares the client's workbook with the same cells written straight through the library.
    // Each mode runs in its own process, so that one mode's memory does not raise the other's
    // peak, and the figures of all processes are pooled before the medians are taken.
    const int workers = 50;
    const int records = g_quick ? 20 : 2000;
    const int processes = g_quick ? 1 : 3;
    const int repeats = g_quick ? 1 : 2;
    QList<double> client, raw, clientPeak, rawPeak;
    for (int i = 0; i < processes; ++i) {
        for (const char *mode : { "client", "raw" }) {
            QProcess p;
            // Started with the bench's own environment: no separate home and no choice of display
            // are set for this program.
            p.start(binary(TESS_BENCH_SETTLEMENTWORKBOOK),
                { QLatin1String(mode), QString::number(workers), QString::number(records), QString::number(repeats) });
            if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                fail(QStringLiteral("settlement workbook bench (%1) failed").arg(QLatin1String(mode)));
            // Wrapped in a QByteArray so that the texts are compared; comparing the two char
            // pointers would only ask whether they are the same address.
            const bool isClient = QByteArray(mode) == "client";
            for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (words.value(0) == "times") {
                    for (int w = 1; w < words.size(); ++w)
                        (isClient ? client : raw) << words.at(w).toDouble();
                } else if (words.value(0) == "peak_kib") {
                    (isClient ? clientPeak : rawPeak) << words.value(1).toDouble() / 1024;
                }
            }
        }
    }
    // Checked once after all runs. Each run has already been checked for its exit status, so this
    // catches a program that ended well but printed no "times" line.
    if (client.isEmpty() || raw.isEmpty())
        fail(QStringLiteral("settlement workbook bench printed no times"));
    const double c = median(client);
    const double r = median(raw);
    g_rows << Row { QStringLiteral("settlement workbook, %1 workers x %L2 registrations, all five sheet kinds")
                        .arg(workers)
                        .arg(records),
        ms(c), QStringLiteral("libxlsxwriter, same cells ") + ms(r), ratioText(c, r), QStringLiteral("<= 1.2x") };
    const double cp = median(clientPeak);
    const double rp = median(rawPeak);
    g_rows << Row { QStringLiteral("peak memory of that workbook (data included)"),
        QString::number(cp, 'f', 0) + QStringLiteral(" MiB"), QString::number(rp, 'f', 0) + QStringLiteral(" MiB"),
        ratioText(cp, rp), QStringLiteral("for the record") };
}

// ---------------------------------------------------------------- measuring programs

// The times and peak memory a measuring program printed ("times ...",
// "peak_kib N"), over several runs of it.
struct ProgramRuns
{
    QList<double> times;
    QList<double> peakMiB;
};

// Runs one measuring program to its end and appends its figures to *into, which may already hold
// those of earlier runs; a caller that wants one run's figures apart passes an empty ProgramRuns.
// Without a home the program inherits the bench's environment.
void runProgram(const QString &program, const QStringList &args, ProgramRuns *into, const QString &home = QString())
{
    QProcess p;
    if (!home.isEmpty())
        p.setProcessEnvironment(guiEnvironment(home));
    p.start(program, args);
    if (!p.waitForFinished(900000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("%1 %2 failed: %3")
                 .arg(QFileInfo(program).fileName(), args.join(QLatin1Char(' ')),
                     QString::fromLocal8Bit(p.readAllStandardError())));
    // Tells whether this run printed a time. Testing into->times for emptiness would not do,
    // because an earlier run may have filled it and a silent run would then go unnoticed.
    bool any = false;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "times") {
            for (int w = 1; w < words.size(); ++w) {
                into->times << words.at(w).toDouble();
                any = true;
            }
        } else if (words.value(0) == "peak_kib") {
            into->peakMiB << words.value(1).toDouble() / 1024;
        }
    }
    if (!any)
        fail(QStringLiteral("%1 printed no times").arg(QFileInfo(program).fileName()));
}

QString mib(double v)
{
    return QString::number(v, 'f', 0) + QStringLiteral(" MiB");
}

// ---------------------------------------------------------------- workbook rows

void benchWorkbookRows()
{
    // Measured in pairs: each round runs the client and then the library, and the ratio is the
    // median over the rounds. Memory is not paired, because a process's peak does not depend on
    // how fast the machine happens to be.
    const int rows = g_quick ? 200 : 20000;
    const int processes = g_quick ? 1 : 7;
    const int repeats = g_quick ? 1 : 3;
    ProgramRuns client, raw;
    PairedRounds rounds;
    for (int i = 0; i < processes; ++i) {
        const QStringList args { QString::number(rows), QString::number(repeats) };
        // New for each round, since rounds.add must get the times of this round only. The peaks
        // are then moved to the lists that span all rounds.
        ProgramRuns c, r;
        runProgram(binary(TESS_BENCH_WORKBOOKROWS), QStringList { QStringLiteral("client") } + args, &c);
        runProgram(binary(TESS_BENCH_WORKBOOKROWS), QStringList { QStringLiteral("raw") } + args, &r);
        rounds.add(c.times, r.times);
        client.peakMiB += c.peakMiB;
        raw.peakMiB += r.peakMiB;
    }
    const double c = median(rounds.project);
    const double r = median(rounds.baseline);
    g_rows << Row { QStringLiteral("workbook class, %L1 rows x 7 columns").arg(rows), ms(c),
        QStringLiteral("libxlsxwriter, same cells ") + ms(r), rounds.ratio(), QStringLiteral("<= 1.2x") };
    const double cp = median(client.peakMiB);
    const double rp = median(raw.peakMiB);
    g_rows << Row { QStringLiteral("peak memory of that workbook (data included)"), mib(cp), mib(rp), ratioText(cp, rp),
        QStringLiteral("for the record") };
}

// ---------------------------------------------------------------- all-staff export

void benchWageExport()
{
    // Both sides pool their times over all processes and the ratio is taken between the two
    // medians, not round by round. Within a round both programs get the same new home, one after
    // the other.
    const int members = g_quick ? 5 : 200;
    const int records = g_quick ? 20 : 1000;
    const int processes = g_quick ? 1 : 2;
    const int repeats = g_quick ? 1 : 2;
    ProgramRuns client, raw;
    for (int i = 0; i < processes; ++i) {
        const QStringList args { QString::number(members), QString::number(records), QString::number(repeats) };
        QTemporaryDir home;
        runProgram(
            binary(TESS_BENCH_WAGEEXPORT), QStringList { QStringLiteral("client") } + args, &client, home.path());
        runProgram(binary(TESS_BENCH_WAGEEXPORT), QStringList { QStringLiteral("raw") } + args, &raw, home.path());
    }
    const double c = median(client.times);
    const double r = median(raw.times);
    g_rows << Row { QStringLiteral("all-staff registration export, %1 members x %L2 registrations (loopback)")
                        .arg(members)
                        .arg(records),
        ms(c), QStringLiteral("Qt requests + file writes, same lines ") + ms(r), ratioText(c, r),
        QStringLiteral("<= 1.2x") };
}

// ---------------------------------------------------------------- cut sheet

void benchCutSheet()
{
    const int bundles = g_quick ? 200 : 2000;
    const int processes = g_quick ? 1 : 3;
    const int repeats = g_quick ? 1 : 3;
    QList<double> client, raw;
    // The page count of the client's file, read from its output because it follows from the layout
    // and is not known beforehand. It only completes the row's label.
    QString pages;
    for (int i = 0; i < processes; ++i) {
        for (const char *mode : { "client", "raw" }) {
            QProcess p;
            p.start(binary(TESS_BENCH_CUTSHEET),
                { QLatin1String(mode), QString::number(bundles), QString::number(repeats) });
            if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                fail(QStringLiteral("cut sheet bench (%1) failed").arg(QLatin1String(mode)));
            const bool isClient = QByteArray(mode) == "client";
            for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (words.value(0) == "times") {
                    for (int w = 1; w < words.size(); ++w)
                        (isClient ? client : raw) << words.at(w).toDouble();
                } else if (words.value(0) == "pages" && isClient) {
                    // Overwritten by each client run; the runs all lay out the same number of
                    // bundles.
                    pages = QString::fromLatin1(words.value(1));
                }
            }
        }
    }
    if (client.isEmpty() || raw.isEmpty())
        fail(QStringLiteral("cut sheet bench printed no times"));
    const double c = median(client);
    const double r = median(raw);
    g_rows << Row { QStringLiteral("cut sheet of %L1 bundles to PDF (%2 A4 pages, 1200 dpi)").arg(bundles).arg(pages),
        ms(c), QStringLiteral("QPdfWriter, same cells ") + ms(r), ratioText(c, r), QStringLiteral("<= 1.2x") };
}

// ---------------------------------------------------------------- wage page registrations

void benchWageRegistrations()
{
    const int rows = g_quick ? 500 : 50000;
    const int processes = g_quick ? 1 : 3;
    const int repeats = g_quick ? 1 : 3;
    // Index 0 is the client and 1 the plain table, the same order as the mode argument chosen
    // below. One process yields three kinds of figures: the first filling, the filtering and its
    // peak memory.
    QList<double> fill[2], filter[2], peak[2];
    for (int i = 0; i < processes; ++i) {
        for (int m = 0; m < 2; ++m) {
            QTemporaryDir home;
            QProcess p;
            p.setProcessEnvironment(guiEnvironment(home.path()));
            p.start(binary(TESS_BENCH_WAGEREGISTRATIONS),
                { QLatin1String(m == 0 ? "client" : "raw"), QString::number(rows), QString::number(repeats) });
            if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                fail(QStringLiteral("wage page registrations bench failed: %1")
                         .arg(QString::fromLocal8Bit(p.readAllStandardError())));
            for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                // Picks the list that a line's numbers belong to. It is null for lines with other
                // keywords, and the loop below tests the pointer before each step, so those lines
                // are skipped without a branch of their own.
                QList<double> *into = words.value(0) == "fill" ? &fill[m]
                    : words.value(0) == "filter"               ? &filter[m]
                                                               : nullptr;
                for (int w = 1; into && w < words.size(); ++w)
                    *into << words.at(w).toDouble();
                if (words.value(0) == "peak_kib")
                    peak[m] << words.value(1).toDouble() / 1024;
            }
        }
    }
    // All four lists feed a row, so each must hold something; a program that measured the filling
    // but not the filtering would otherwise put a median of 0 into the table.
    if (fill[0].isEmpty() || fill[1].isEmpty() || filter[0].isEmpty() || filter[1].isEmpty())
        fail(QStringLiteral("wage page registrations bench printed no times"));
    g_rows << Row { QStringLiteral("older wage page, %L1 registrations parsed, filled, painted (CPU)").arg(rows),
        ms(median(fill[0])), QStringLiteral("QJsonDocument + QTableWidget, same cells ") + ms(median(fill[1])),
        ratioText(median(fill[0]), median(fill[1])), QStringLiteral("<= 1.2x") };
    g_rows << Row { QStringLiteral("older wage page, %L1 registrations filtered, painted (CPU)").arg(rows),
        ms(median(filter[0])), QStringLiteral("QTableWidget rows hidden one by one ") + ms(median(filter[1])),
        ratioText(median(filter[0]), median(filter[1])), QStringLiteral("<= 1.2x") };
    g_rows << Row { QStringLiteral("peak memory at %L1 registrations").arg(rows),
        QString::number(median(peak[0]), 'f', 0) + QStringLiteral(" MiB"),
        QString::number(median(peak[1]), 'f', 0) + QStringLiteral(" MiB"), ratioText(median(peak[0]), median(peak[1])),
        QStringLiteral("for the record") };
}

// ---------------------------------------------------------------- bundle generation

void benchBundleGeneration()
{
    const int rows = g_quick ? 400 : 2000;
    const int processes = g_quick ? 1 : 3;
    const int repeats = g_quick ? 1 : 5;
    // Each entry is one way of making bundles: kind is the argument that selects it in the
    // measuring program, what is the text in the table. A further kind needs an entry here and
    // support for its name in that program.
    const struct
    {
        const char *kind;
        const char *what;
    } generators[] = { { "newbatch", "newer batch dialog (grid by sets)" }, { "lay", "lay dialog" },
        { "oldbatch", "older batch dialog (sizes x colours)" } };
    for (const auto &g : generators) {
        QList<double> client, raw;
        int paints = 0;
        for (int i = 0; i < processes; ++i) {
            for (const char *mode : { "client", "raw" }) {
                // A new home for each process, so neither mode finds settings left behind by the
                // other.
                QTemporaryDir home;
                QProcess p;
                p.setProcessEnvironment(guiEnvironment(home.path()));
                p.start(binary(TESS_BENCH_BUNDLEGENERATION),
                    { QLatin1String(g.kind), QLatin1String(mode), QString::number(rows), QString::number(repeats) });
                if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                    fail(QStringLiteral("bundle generation bench (%1, %2) failed: %3")
                             .arg(QLatin1String(g.kind), QLatin1String(mode),
                                 QString::fromLocal8Bit(p.readAllStandardError())));
                const bool isClient = QByteArray(mode) == "client";
                for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
                    const QList<QByteArray> words = line.split(' ');
                    if (words.value(0) == "times") {
                        for (int w = 1; w < words.size(); ++w)
                            (isClient ? client : raw) << words.at(w).toDouble();
                    } else if (words.value(0) == "paints" && isClient) {
                        // Only the client's repaints are reported. The largest count seen is kept,
                        // so an occasional extra repaint is not hidden by the other runs.
                        paints = qMax(paints, words.value(1).toInt());
                    }
                }
            }
        }
        if (client.isEmpty() || raw.isEmpty())
            fail(QStringLiteral("bundle generation bench printed no times"));
        const double c = median(client);
        const double r = median(raw);
        g_rows << Row {
            QStringLiteral("%L1 bundles generated and shown, %2 (CPU)").arg(rows).arg(QLatin1String(g.what)),
            ms(c) + QStringLiteral(" (%1 repaint%2)").arg(paints).arg(paints == 1 ? "" : "s"),
            QStringLiteral("QTableWidget, same rows ") + ms(r), ratioText(c, r), QStringLiteral("<= 1.2x")
        };
    }
}

// ---------------------------------------------------------------- dashboard

QList<double> bundleCardsRun(const QString &mode, int n, int m, int repeats)
{
    // One process in one mode, its times handed back to the caller, which pairs them. n and m are
    // whatever the mode counts: processes and bundles for the cards, colours and sizes for the
    // grids.
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(guiEnvironment(home.path()));
    p.start(binary(TESS_BENCH_BUNDLECARDS), { mode, QString::number(n), QString::number(m), QString::number(repeats) });
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("dashboard bench (%1) failed: %2")
                 .arg(mode, QString::fromLocal8Bit(p.readAllStandardError())));
    QList<double> times;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "times") {
            for (int i = 1; i < words.size(); ++i)
                times << words.at(i).toDouble();
        }
    }
    if (times.isEmpty())
        fail(QStringLiteral("dashboard bench (%1) printed no times").arg(mode));
    return times;
}

void benchDashboard()
{
    const int processes = g_quick ? 1 : 7;
    const int repeats = g_quick ? 1 : 5;
    // One row of the table with the two modes that are compared for it, its full and quick sizes,
    // and its texts.
    struct Case
    {
        const char *mode;
        const char *raw;
        int n, m;
        int quickN, quickM;
        // Holds %1 and %2 for n and m. They are filled in when the row is made, so that a quick
        // run shows the sizes it really used.
        QString what;
        QString baseline;
    };
    const Case cases[] = {
        { "cards", "rawcards", 30, 500, 3, 20,
            QStringLiteral("dashboard bundle tab, %1 processes x %2 bundles filled, painted (CPU)"),
            QStringLiteral("one plain QWidget painting the same squares ") },
        { "grids", "rawgrids", 30, 20, 3, 2,
            QStringLiteral("dashboard comparison grids, %1 colours x %2 sizes filled, painted (CPU)"),
            QStringLiteral("QJsonDocument + three QTableWidgets, same cells ") },
    };
    for (const Case &c : cases) {
        const int n = g_quick ? c.quickN : c.n;
        const int m = g_quick ? c.quickM : c.m;
        PairedRounds rounds;
        for (int i = 0; i < processes; ++i) {
            // The project runs first and the baseline right after it, and the two go into the same
            // round; the ratio is only as good as their closeness in time.
            const QList<double> project = bundleCardsRun(QLatin1String(c.mode), n, m, repeats);
            rounds.add(project, bundleCardsRun(QLatin1String(c.raw), n, m, repeats));
        }
        g_rows << Row { c.what.arg(n).arg(m), ms(median(rounds.project)), c.baseline + ms(median(rounds.baseline)),
            rounds.ratio(), QStringLiteral("<= 1.2x") };
    }
}

// ---------------------------------------------------------------- order import workbook

QList<double> orderImportRun(const QString &mode, int rows, int repeats)
{
    // One process in one mode, such as "read-client" or "write-raw"; benchOrderImport builds these
    // names from the kind and the side, so they must match what the program accepts.
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(guiEnvironment(home.path()));
    p.start(binary(TESS_BENCH_ORDERIMPORT), { mode, QString::number(rows), QString::number(repeats) });
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("order import bench (%1) failed: %2")
                 .arg(mode, QString::fromLocal8Bit(p.readAllStandardError())));
    QList<double> times;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "times") {
            for (int i = 1; i < words.size(); ++i)
                times << words.at(i).toDouble();
        }
    }
    if (times.isEmpty())
        fail(QStringLiteral("order import bench (%1) printed no times").arg(mode));
    return times;
}

void benchOrderImport()
{
    const int rows = g_quick ? 50 : 5000;
    const int processes = g_quick ? 1 : 7;
    const int repeats = g_quick ? 1 : 5;
    // Reading and writing are separate measurements with rounds and a row each. They also have
    // different baselines: reading is set against unzipping, parsing and filling a plain table by
    // hand, writing against the workbook library itself.
    for (const char *kind : { "read", "write" }) {
        PairedRounds rounds;
        for (int i = 0; i < processes; ++i) {
            const QList<double> client
                = orderImportRun(QStringLiteral("%1-client").arg(QLatin1String(kind)), rows, repeats);
            rounds.add(client, orderImportRun(QStringLiteral("%1-raw").arg(QLatin1String(kind)), rows, repeats));
        }
        const double c = median(rounds.project);
        const double r = median(rounds.baseline);
        const bool read = QByteArray(kind) == "read";
        g_rows << Row { read ? QStringLiteral("order workbook, %L1 rows read into the import table, painted").arg(rows)
                             : QStringLiteral("order workbook, %L1 rows written").arg(rows),
            ms(c),
            (read ? QStringLiteral("minizip + QXmlStreamReader + QTableWidget ")
                  : QStringLiteral("libxlsxwriter, same cells "))
                + ms(r),
            rounds.ratio(), QStringLiteral("<= 1.2x") };
    }
}

// ---------------------------------------------------------------- stand-in

struct Server
{
    // A server program run as a child: start() returns once it listens, port then says where, and
    // stop() or the destructor ends it.
    QProcess process;
    // Stays 0 until start() has read the port from the program's output.
    int port = 0;

    // Starts the program and waits until it has printed its address. The servers are told to take
    // any free port, or do so by themselves, so this line of output is the only way to learn which
    // port it is, and it also shows that connecting will work.
    void start(const QString &program, const QStringList &args)
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(program, args);
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            // Returns false if the program ends or stays silent for the whole minute. The loop
            // then breaks and the failure below reports what the program wrote to its error
            // channel.
            if (!process.waitForReadyRead(60000))
                break;
            out += process.readAllStandardOutput();
            const int at = out.indexOf("http://127.0.0.1:");
            const int end = out.indexOf('\n', at);
            // Wants the newline too, since the pipe may deliver the line in two pieces: with
            // ":432" arrived and "11" still to come, the port would be read as 432.
            if (at >= 0 && end > at) {
                // 17 is the length of the address prefix searched for above, so mid() starts at
                // the first digit of the port and runs up to the end of the line.
                port = out.mid(at + 17, end - at - 17).trimmed().toInt();
                return;
            }
        }
        fail(QStringLiteral("%1 did not start: %2")
                 .arg(program, QString::fromLocal8Bit(process.readAllStandardError())));
    }

    // Asks the program to end and returns only when it has, by force after 20 seconds. Callers
    // rely on that: they go on to grow or copy the database file, or start another server on it.
    void stop()
    {
        process.terminate();
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Lets a server end with its scope. The check makes it harmless after an explicit stop() and
    // for a server that was not started.
    ~Server()
    {
        if (process.state() != QProcess::NotRunning)
            stop();
    }
};

// ---------------------------------------------------------------- a period read whole

void benchPeriodRead()
{
    // Measures a worker's period read in one piece, against a server that does nothing but send
    // prepared bytes. What remains in the times is the reading program's own work: receiving,
    // parsing and showing the rows.
    const int rows = g_quick ? 500 : 50000;
    const int chars = 150;
    const int processes = g_quick ? 1 : 3;
    const int repeats = g_quick ? 1 : 3;
    QTemporaryDir dir;
    const QString replyFile = dir.filePath(QStringLiteral("period.json"));
    {
        // The measuring program writes the reply itself in its "reply" mode, so the rows it later
        // expects and the rows in the file come from the same code.
        QProcess p;
        // A program of the toolkit's: without a display it takes the offscreen one.
        p.setProcessEnvironment(guiEnvironment(QString()));
        p.start(binary(TESS_BENCH_PERIODREAD),
            { QStringLiteral("reply"), replyFile, QString::number(rows), QString::number(chars) });
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            fail(QStringLiteral("period reply not written: %1").arg(QString::fromLocal8Bit(p.readAllStandardError())));
    }
    // In millions of bytes, not MiB; it is used only in the row's text.
    const double replyMB = QFileInfo(replyFile).size() / 1e6;
    // This same executable started again with --serve. As a process of its own it does not compete
    // with the measuring programs for memory in their peaks.
    Server trivial;
    trivial.start(
        QCoreApplication::applicationFilePath(), { QStringLiteral("--serve"), replyFile, QStringLiteral("--nodelay") });
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(trivial.port);
    PairedRounds rounds;
    ProgramRuns client, raw;
    for (int i = 0; i < processes; ++i) {
        const QStringList args { url, QString::number(rows), QString::number(repeats) };
        ProgramRuns c, r;
        QTemporaryDir home;
        runProgram(binary(TESS_BENCH_PERIODREAD), QStringList { QStringLiteral("client") } + args, &c, home.path());
        runProgram(binary(TESS_BENCH_PERIODREAD), QStringList { QStringLiteral("raw") } + args, &r, home.path());
        rounds.add(c.times, r.times);
        client.peakMiB += c.peakMiB;
        raw.peakMiB += r.peakMiB;
    }
    // Ended before the rows are written, so that it is gone when the next part begins.
    trivial.stop();
    g_rows << Row { QStringLiteral("worker's registrations, %L1 with names of %2 characters (%3 MB) read and shown")
                        .arg(rows)
                        .arg(chars)
                        .arg(replyMB, 0, 'f', 0),
        ms(median(rounds.project)),
        QStringLiteral("QNetworkAccessManager + QJsonDocument + QTableWidget ") + ms(median(rounds.baseline)),
        rounds.ratio(), QStringLiteral("<= 1.5x") };
    const double cp = median(client.peakMiB);
    const double rp = median(raw.peakMiB);
    g_rows << Row { QStringLiteral("peak memory of that read"), mib(cp), mib(rp), ratioText(cp, rp),
        QStringLiteral("<= 1.3x") };
}

struct Session
{
    // Sent as the "username" header of each request.
    QString userId;
    // What the login reply holds under "password"; it goes back as the "password" header and is
    // not the password typed in. An empty one means that the login was refused.
    QString token;
    // The factory of the user, by which the statements in this file select orders, registrations
    // and bundles.
    QString belongId;
};

// The two headers that carry the session, and, where asked for, a request id made anew on each
// call. With a new id no request counts as the repeat of an earlier one, so every write is carried
// out and leaves its own row in the replay table.
httplib::Headers headers(const Session &s, bool requestId)
{
    httplib::Headers h { { "username", s.userId.toStdString() }, { "password", s.token.toStdString() } };
    if (requestId)
        h.emplace("X-Request-Id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
    return h;
}

std::string listBody(const Session &s, qint64 offset)
{
    const QJsonObject body { { QStringLiteral("limit"), 20 }, { QStringLiteral("offset"), offset },
        { QStringLiteral("belong_id"), s.belongId }, { QStringLiteral("filterMode"), QStringLiteral("all") } };
    return QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
}

// Signs a demo user in and returns the session. The password goes out as the hex text of its MD5
// hash, the form this login route takes.
Session login(int port, const QString &phone = QStringLiteral("13800000001"))
{
    httplib::Client client("127.0.0.1", port);
    const QJsonObject body { { QStringLiteral("wxphone"), phone },
        { QStringLiteral("password"),
            QString::fromLatin1(QCryptographicHash::hash("demo1234", QCryptographicHash::Md5).toHex()) } };
    auto res = client.Post(
        "/admin/login", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    if (!res)
        fail(QStringLiteral("login: no reply"));
    // A reply that is not JSON, or has no data object, yields empty objects all the way down. It
    // therefore ends in the check for an empty token below and shows the server's text, instead of
    // failing in the parsing.
    const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
                                 .object()
                                 .value(QStringLiteral("data"))
                                 .toObject();
    Session s { data.value(QStringLiteral("_id")).toString(), data.value(QStringLiteral("password")).toString(),
        data.value(QStringLiteral("belong_id")).toString() };
    if (s.token.isEmpty())
        fail(QStringLiteral("login refused: %1").arg(QString::fromStdString(res->body)));
    return s;
}

// The demo database made at dbPath by the stand-in, and its administrator
// signed in on it; the stand-in stops, its file (with the session) stays.
Session demoDatabase(const QString &dbPath)
{
    Server standin;
    standin.start(binary(TESS_BENCH_STANDIN),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), dbPath, QStringLiteral("--seed"),
            QStringLiteral("demo") });
    const Session session = login(standin.port);
    standin.stop();
    return session;
}

// Requests per second over `connections` kept-alive connections, each
// request `body` to `path` with an id of its own; fails on any refusal.
double throughput(int port, const Session &s, int connections, double seconds,
    const std::string &path = "/admin/getorderlist", std::string body = std::string())
{
    // An empty body stands for the order list's first page. It is filled in here because the
    // default has to carry the session's factory.
    if (body.empty())
        body = listBody(s, 0);
    std::atomic<bool> stop { false };
    std::atomic<long> done { 0 };
    std::atomic<long> failed { 0 };
    std::mutex lastFailureLock;
    std::string lastFailure;
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i) {
        // Each thread has a client of its own and so one connection. The next request goes out as
        // soon as the reply is there, which means at most `connections` requests are under way at
        // any moment and the rate also depends on how fast each is answered.
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(60, 0);
            while (!stop) {
                auto res = client.Post(path, headers(s, true), body, "application/json");
                // An HTTP 200 is not enough: the service reports refusals in the body, so the
                // reply must also hold status 1. Searching the text spares the bench from parsing
                // each reply while it competes with the server for the processor.
                if (res && res->status == 200 && res->body.find("\"status\":1") != std::string::npos) {
                    ++done;
                } else {
                    ++failed;
                    // Only the last failure is kept, cut to 300 bytes, as an example for the
                    // message. The lock is needed because a string cannot be written by several
                    // threads at once; the counters are atomic and need none.
                    std::lock_guard<std::mutex> lock(lastFailureLock);
                    lastFailure = res ? res->body.substr(0, 300) : "no reply: " + httplib::to_string(res.error());
                }
            }
        });
    }
    QElapsedTimer timer;
    timer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    stop = true;
    // A thread sees the flag only after its current reply, so a few requests end after the planned
    // time. They are waited for and counted.
    for (auto &t : threads)
        t.join();
    // Read after the threads have ended, so that those late requests and the time they took both
    // count: 3,200 requests over 3.2 seconds give 1,000 per second even though 3 seconds were
    // asked for.
    const double elapsed = timer.nsecsElapsed() / 1e9;
    // A single refusal voids the measurement. Refusals tend to be quicker than real work, so
    // counting them would make the server look faster than it is.
    if (failed > 0)
        fail(QStringLiteral("%1 requests to %2 failed: %3")
                 .arg(failed.load())
                 .arg(QString::fromStdString(path), QString::fromStdString(lastFailure)));
    return done / elapsed;
}

// A request made to prepare a measurement, not to time one: a connection of its own, no request
// id, the reply parsed. It fails only when there is no reply; the status inside is for the caller
// to look at.
QJsonObject postJson(int port, const Session &s, const std::string &path, const QJsonValue &body)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60, 0);
    // QJsonDocument holds either an array or an object, so the value has to be unpacked to match.
    // A value that is neither goes out as an empty object.
    const QByteArray text = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                           : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    auto res = client.Post(path, headers(s, false), text.toStdString(), "application/json");
    if (!res)
        fail(QStringLiteral("%1: no reply").arg(QString::fromStdString(path)));
    return QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
}

// The same unpacking as in postJson, for bodies that are built once and then sent many times.
std::string compact(const QJsonValue &v)
{
    return (v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject()))
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// A batch of `count` piece-work registrations the stand-in takes: the first
// order of the list with bundles and a priced piece-rate process, the caller
// as the worker.
std::string registrationBatch(int port, const Session &s, int count)
{
    const QJsonArray orders = postJson(port, s, "/admin/getorderlist",
        QJsonObject { { QStringLiteral("limit"), 50 }, { QStringLiteral("offset"), 0 },
            { QStringLiteral("filterMode"), QStringLiteral("all") } })
                                  .value(QStringLiteral("data"))
                                  .toArray();
    for (const QJsonValue &o : orders) {
        const QJsonObject order = o.toObject();
        const QString mainid = order.value(QStringLiteral("_id")).toString();
        const QJsonArray bundles
            = postJson(port, s, "/admin/getcuttinglistforbatch", QJsonObject { { QStringLiteral("mainid"), mainid } })
                  .value(QStringLiteral("data"))
                  .toArray();
        QString process, price;
        // The order keeps its processes in three lists. The first process that is paid by the
        // piece and has a price above 0 wins; an empty measure counts as piece-rate, and the test
        // for an empty `process` keeps later ones from replacing it.
        for (const char *list : { "cpgy", "cpgf", "bcpgy" }) {
            for (const QJsonValue &p : order.value(QLatin1String(list)).toArray()) {
                const QJsonObject po = p.toObject();
                const QString measure = po.value(QStringLiteral("measure")).toString();
                // Goes through a variant so that a price stored as a number and one stored as text
                // both come out as text.
                const QString text = po.value(QStringLiteral("price")).toVariant().toString();
                if ((measure.isEmpty() || measure == QStringLiteral("计件方式")) && text.toDouble() > 0
                    && process.isEmpty()) {
                    process = po.value(QStringLiteral("zgyname")).toString();
                    price = text;
                }
            }
        }
        // An order without bundles or without such a process cannot take the batch, so the next
        // order is tried.
        if (bundles.isEmpty() || process.isEmpty())
            continue;
        QJsonArray records;
        for (int i = 0; i < count; ++i) {
            // The bundles are used in turn, so an order with fewer bundles than records still
            // fills the batch: with 6 bundles, record 7 goes to bundle 7 % 6 = 1 again.
            const QJsonObject b = bundles.at(i % bundles.size()).toObject();
            // One piece per record, so the wage equals the price.
            records.append(QJsonObject { { QStringLiteral("mainid"), mainid }, { QStringLiteral("workid"), s.userId },
                { QStringLiteral("work"), QStringLiteral("bench") },
                { QStringLiteral("maincutid"), b.value(QStringLiteral("_id")).toString() },
                { QStringLiteral("bundle"), b.value(QStringLiteral("bundleno")).toVariant().toString() },
                { QStringLiteral("zgyname"), process }, { QStringLiteral("price"), price },
                { QStringLiteral("num"), QStringLiteral("1") }, { QStringLiteral("wage"), price },
                { QStringLiteral("desc"), QString() } });
        }
        // An order that refuses the batch, for instance because it is locked, is passed over as
        // well. Only the text that was answered with status 1 is returned.
        if (postJson(port, s, "/admin/addzgy", records).value(QStringLiteral("status")).toInt() == 1)
            return compact(records);
    }
    fail(QStringLiteral("no order of the demo factory takes a batch of registrations"));
}

// Milliseconds of each of `count` order list requests on one kept-alive
// connection (after one that opens it).
QList<double> pageTimes(int port, const Session &s, qint64 offset, int count)
{
    // One client for the whole loop, so the connection stays open between requests and the times
    // hold no connection set-up.
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const std::string body = listBody(s, offset);
    QList<double> times;
    // Runs count + 1 times. Round 0 opens the connection and is checked like the others but not
    // recorded, so `count` times are returned.
    for (int i = 0; i <= count; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto res = client.Post("/admin/getorderlist", headers(s, true), body, "application/json");
        const double t = timer.nsecsElapsed() / 1e6;
        if (!res || res->body.find("\"status\":1") == std::string::npos)
            fail(QStringLiteral("order list page at %1 failed").arg(offset));
        if (i > 0)
            times << t;
    }
    return times;
}

// The client's own HTTP stack: Qt, one connection kept alive, the request as
// the client sends it (headers, then the body).
QList<double> qtRequestTimes(int port, const Session &s, int count)
{
    // The manager keeps connections for reuse, so it has to outlive the loop; made anew for each
    // request it would add a connection set-up to every time.
    QNetworkAccessManager manager;
    const QByteArray body = QByteArray::fromStdString(listBody(s, 0));
    QList<double> times;
    for (int i = 0; i <= count; ++i) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/admin/getorderlist").arg(port)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("username", s.userId.toUtf8());
        request.setRawHeader("password", s.token.toUtf8());
        request.setRawHeader("X-Request-Id", QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
        QElapsedTimer timer;
        timer.start();
        QNetworkReply *reply = manager.post(request, body);
        // The loop blocks until the reply has ended. Connecting after post() is early enough,
        // because the finished signal is sent only once events are processed, which happens in
        // exec().
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const double t = timer.nsecsElapsed() / 1e6;
        if (reply->error() != QNetworkReply::NoError)
            fail(QStringLiteral("Qt request failed: %1").arg(reply->errorString()));
        // A reply belongs to the caller and may not be deleted directly while its signals are
        // being delivered; deleteLater leaves that to a later turn of the event loop.
        reply->deleteLater();
        if (i > 0)
            times << t;
    }
    return times;
}

// Milliseconds of each of `count` light requests, each on a new connection,
// while `dripping` peers send a head that never ends a byte at a time every
// 50 ms and `idle` peers send nothing: the wait for a worker another user
// sees beside slow peers.
QList<double> besideSlowPeers(int port, const Session &s, int dripping, int idle, int count)
{
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit on open files, within the hard one, since a thousand peer connections
    // come close to or exceed a common default of 1,024. With soft 1,024 and hard 4,096 the result
    // is max(1024, min(4096, 8192)) = 4096; the outer max keeps a higher limit from being lowered.
    // It holds for the rest of the bench.
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 8192));
    ::setrlimit(RLIMIT_NOFILE, &files);
    // Opens a bare TCP connection that sends nothing. A plain socket is used because an HTTP
    // client would insist on sending a complete request.
    auto open = [port] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(quint16(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            fail(QStringLiteral("cannot open a peer connection"));
        return fd;
    };
    std::vector<int> drips, idles;
    for (int i = 0; i < dripping; ++i)
        drips.push_back(open());
    for (int i = 0; i < idle; ++i)
        idles.push_back(open());
    std::atomic<bool> stop { false };
    // Sends the request line and one header to each dripping peer, then one more letter to each
    // every 50 ms. The blank line that ends a request head does not come, so the server keeps
    // getting data without ever having a request to answer. The letters all extend one unfinished
    // header line.
    std::thread dripper([&] {
        const std::string start = "POST /admin/getorderlist HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (int fd : drips)
            (void)!::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        while (!stop) {
            // The result of send is dropped on purpose: the server may close such a peer, and the
            // others go on. MSG_NOSIGNAL turns writing to a closed connection into an error code
            // instead of a signal that would end the bench.
            for (int fd : drips)
                (void)!::send(fd, "X", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    QList<double> times;
    for (int i = 0; i < count; ++i) {
        // A client per request, so that each one has to be accepted and given a worker beside the
        // peers; a kept connection would have its place already and hide that wait.
        httplib::Client client("127.0.0.1", port);
        client.set_tcp_nodelay(true);
        QElapsedTimer timer;
        timer.start();
        // An empty list of ids asks for next to no work, which leaves the waiting as the main part
        // of the time.
        auto res = client.Post("/admin/getorderlistbyids", headers(s, false), R"({"ids":""})", "application/json");
        times << timer.nsecsElapsed() / 1e6;
        if (!res || res->body.find("\"status\":1") == std::string::npos)
            fail(QStringLiteral("a request beside slow peers failed"));
    }
    // The dripper is stopped and joined before the descriptors are closed. In the other order it
    // could still send on a number that has been closed, or that the system has given to another
    // connection in the meantime.
    stop = true;
    dripper.join();
    for (const std::vector<int> &peers : { drips, idles })
        for (int fd : peers)
            ::close(fd);
    return times;
}

// Logins that arrive while the write lock is held hash their passwords
// beside it and only store their sessions under it: milliseconds from the
// lock's release to the last of `logins` answers, and of one login alone.
void loginsBesideTheWriteLock(int logins, int rounds, QList<double> *afterRelease, QList<double> *alone)
{
    QTemporaryDir dir;
    standin::StandinServer server(dir.filePath(QStringLiteral("lock.sqlite")));
    if (!server.withDb([](standin::Db &d) { return standin::seedDemo(d); }))
        fail(QStringLiteral("cannot seed the write-lock database"));
    // Moves what the seeding left in the write-ahead log into the database file and empties the
    // log, so that this work does not fall into one of the timed logins.
    server.withDb([](standin::Db &d) { d.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
    const int port = server.start(0);
    if (port <= 0)
        fail(QStringLiteral("the in-process stand-in did not start"));
    // Opens its own connection on each call, so it can run in many threads at once without sharing
    // anything but the port number.
    const auto loginOnce = [port] {
        httplib::Client client("127.0.0.1", port);
        const QJsonObject body { { QStringLiteral("wxphone"), QStringLiteral("13800000001") },
            { QStringLiteral("password"),
                QString::fromLatin1(QCryptographicHash::hash("demo1234", QCryptographicHash::Md5).toHex()) } };
        auto res = client.Post(
            "/admin/login", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        if (!res || res->body.find("\"status\":1") == std::string::npos)
            fail(QStringLiteral("a login beside the write lock failed"));
    };
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer one;
        // Each round first times a login with the lock free, so the comparison figure comes from
        // the same moments as the one beside the lock.
        one.start();
        loginOnce();
        *alone << one.nsecsElapsed() / 1e6;

        // One clock for the holder and the login threads. It is started before any of them exists
        // and only read afterwards, so their times can be subtracted from each other.
        QElapsedTimer clock;
        clock.start();
        std::atomic<bool> held { false };
        std::atomic<qint64> releasedNs { 0 };
        std::thread holder([&] {
            server.withDb([&](standin::Db &) {
                held = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                // Noted as the last act before the callback returns, so the lock's release follows
                // at once and the difference below starts as near to it as the bench can tell.
                releasedNs = clock.nsecsElapsed();
            });
        });
        // The logins may start only once the lock is held. Otherwise an early one could finish
        // before the holder gets its turn and the round would measure an ordinary login.
        while (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Sized before the threads start, so each thread writes an element of its own and no lock
        // is needed; growing the vector from the threads would move the elements under the others.
        std::vector<qint64> doneNs(size_t(logins), 0);
        std::vector<std::thread> threads;
        for (int i = 0; i < logins; ++i)
            threads.emplace_back([&, i] {
                loginOnce();
                doneNs[size_t(i)] = clock.nsecsElapsed();
            });
        // Joined before releasedNs is read below, which makes its value final. If the lock is
        // released at 801 ms and the last login is answered at 861 ms, the round records 60 ms.
        // The logins did their hashing during the 800 ms, so this is mostly the storing of eight
        // sessions in turn.
        holder.join();
        for (std::thread &t : threads)
            t.join();
        *afterRelease << (*std::max_element(doneNs.begin(), doneNs.end()) - releasedNs) / 1e6;
    }
    server.stop();
}

// The value below which `share` of the times lie (0.99: the 99th percentile).
double percentile(QList<double> v, double share)
{
    // As with median, no times give 0 instead of an access outside the list.
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    // Of 200 times at 0.99 this is index 198, the second largest; of only 5 it is index 4, the
    // largest. The qMin keeps a share of 1 inside the list.
    return v.at(qMin(v.size() - 1, int(v.size() * share)));
}

// Adds `copies` rows to `table`, each a copy of the first row `source`
// picks (a WHERE over the table, its values bound in turn), in one
// statement; `changed` gives an SQL expression over the copy number n for
// some columns.
void copyRows(sqlite3 *db, const QString &table, const QString &source, const QStringList &values, int copies,
    const QHash<QString, QString> &changed)
{
    // Callers pass the number still missing, total minus present, so a database that already has
    // enough rows is left as it is.
    if (copies <= 0)
        return;
    QStringList columns;
    sqlite3_stmt *info = nullptr;
    // The columns are read from the database itself, so the copies stay complete when the table
    // gains a column. Column 1 of table_info is the name.
    sqlite3_prepare_v2(db, QStringLiteral("PRAGMA table_info(%1)").arg(table).toUtf8().constData(), -1, &info, nullptr);
    while (sqlite3_step(info) == SQLITE_ROW)
        columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
    sqlite3_finalize(info);
    QStringList selected;
    // A column named in `changed` takes the expression given there, the others are copied from the
    // row o. Columns that must differ between copies, such as the id, have to be in `changed`.
    for (const QString &c : columns)
        selected << changed.value(c, QStringLiteral("o.") + c);
    // k counts from 1 to `copies`, and joining it with the single row o gives one new row per
    // number: "'bench' || n" yields bench1, bench2 and so on. `source` is placed right before
    // LIMIT 1, so it may end in an ORDER BY that decides which row is copied, as growOrders does.
    // The table and column texts go in unquoted and come from this file only.
    const QString sql
        = QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < %1) "
                         "INSERT INTO %2 (%3) SELECT %4 FROM k, (SELECT * FROM %2 WHERE %5 LIMIT 1) o")
              .arg(copies)
              .arg(table, columns.join(QStringLiteral(", ")), selected.join(QStringLiteral(", ")), source);
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &insert, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot copy %1: %2").arg(table, QString::fromUtf8(sqlite3_errmsg(db))));
    QList<QByteArray> bound;
    for (int i = 0; i < values.size(); ++i) {
        bound << values.at(i).toUtf8();
        // Parameters count from 1. SQLITE_TRANSIENT makes SQLite take a copy, so the bytes need
        // not outlive the call.
        sqlite3_bind_text(insert, i + 1, bound.last().constData(), -1, SQLITE_TRANSIENT);
    }
    // One statement is one transaction, so 100,000 rows cost a single commit and a failure leaves
    // none of them behind.
    if (sqlite3_step(insert) != SQLITE_DONE)
        fail(QStringLiteral("cannot copy %1: %2").arg(table, QString::fromUtf8(sqlite3_errmsg(db))));
    sqlite3_finalize(insert);
}

// Returns the first column of the first row as a whole number, so it serves for MIN and MAX as
// well as for COUNT. SQLite reads NULL as 0 here, which is what MAX over an empty table gives.
qint64 countOf(sqlite3 *db, const QString &sql, const QStringList &values)
{
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &count, nullptr);
    QList<QByteArray> bound;
    for (int i = 0; i < values.size(); ++i) {
        bound << values.at(i).toUtf8();
        sqlite3_bind_text(count, i + 1, bound.last().constData(), -1, SQLITE_TRANSIENT);
    }
    sqlite3_step(count);
    const qint64 n = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    return n;
}

sqlite3 *openDb(const QString &dbPath)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK)
        fail(QStringLiteral("cannot open %1").arg(dbPath));
    // The registrations' amount triggers call the money rule.
    if (standin::registerMoneyFunctions(db) != SQLITE_OK)
        fail(QStringLiteral("cannot register the amount functions on %1").arg(dbPath));
    return db;
}

// The factory's order with the most registrations.
QString mostRegisteredOrder(sqlite3 *db, const QString &belongId)
{
    sqlite3_stmt *pick = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT mainid FROM registrations WHERE deleted = 0 AND belong_id = ? GROUP BY mainid"
        " ORDER BY COUNT(*) DESC LIMIT 1",
        -1, &pick, nullptr);
    const QByteArray belong = belongId.toUtf8();
    sqlite3_bind_text(pick, 1, belong.constData(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(pick) != SQLITE_ROW)
        fail(QStringLiteral("the demo factory has no registrations"));
    // Copied into a QString before the statement is finalized, because the text SQLite returns
    // lives only as long as its row.
    const QString orderId = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(pick, 0)));
    sqlite3_finalize(pick);
    return orderId;
}

// Copies the factory's oldest order until it has `total`, each copy a minute
// older than the last.
void growOrders(const QString &dbPath, const QString &belongId, int total)
{
    sqlite3 *db = openDb(dbPath);
    const qint64 have
        = countOf(db, QStringLiteral("SELECT COUNT(*) FROM orders WHERE belong_id = ? AND deleted = 0"), { belongId });
    copyRows(db, QStringLiteral("orders"), QStringLiteral("belong_id = ? AND deleted = 0 ORDER BY created_at"),
        { belongId }, int(total - have),
        { { QStringLiteral("_id"), QStringLiteral("'bench' || n") },
            { QStringLiteral("id"), QStringLiteral("'B' || n") },
            { QStringLiteral("created_at"), QStringLiteral("o.created_at - n * 60") } });
    sqlite3_close(db);
}

void benchStandin()
{
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("standin.sqlite"));
    // Length of one throughput measurement, and `requests` the number of single requests per timed
    // series. The full run asks enough times for a median that a few slow moments do not move.
    const double seconds = g_quick ? 0.3 : 3.0;
    const int runs = g_quick ? 1 : 3;
    const int requests = g_quick ? 3 : 50;

    Server standin;
    standin.start(binary(TESS_BENCH_STANDIN),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), dbPath, QStringLiteral("--seed"),
            QStringLiteral("demo") });
    const Session session = login(standin.port);

    // The trivial server answers every request with this very reply.
    {
        httplib::Client client("127.0.0.1", standin.port);
        auto res
            = client.Post("/admin/getorderlist", headers(session, false), listBody(session, 0), "application/json");
        if (!res)
            fail(QStringLiteral("no order list from the stand-in"));
        QFile reply(dir.filePath(QStringLiteral("reply.json")));
        if (!reply.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write %1").arg(reply.fileName()));
        reply.write(QByteArray::fromStdString(res->body));
    }
    Server trivial;
    trivial.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--serve"), dir.filePath(QStringLiteral("reply.json")), QStringLiteral("--nodelay") });
    Server floor;
    // The floor gets the factory as an argument, as it has no session lookup for the page and the
    // batch.
    floor.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--floor"), dbPath, session.belongId });
    // The same floor with the log synced only at its checkpoints: what a
    // save answered done on disk costs.
    Server unsynced;
    unsynced.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--floor"), dbPath, session.belongId, QStringLiteral("normal") });
    // The floor must answer with the stand-in's very bytes.
    {
        // Both are asked for the same page and must return identical text. If the floor read or
        // wrote something else, its rate would be the cost of a different reply and the ratio
        // would mean nothing.
        httplib::Client a("127.0.0.1", standin.port);
        httplib::Client b("127.0.0.1", floor.port);
        auto ra = a.Post("/admin/getorderlist", headers(session, true), listBody(session, 0), "application/json");
        auto rb = b.Post("/admin/getorderlist", headers(session, true), listBody(session, 0), "application/json");
        if (!ra || !rb || ra->body != rb->body)
            fail(QStringLiteral("the floor's order page differs from the stand-in's"));
    }
    // The same batch goes out again and again: its processes register
    // without a bound per bundle, as the floor's plain inserts do.
    {
        sqlite3 *db = openDb(dbPath);
        sqlite3_exec(db,
            "UPDATE orders SET cpgy = replace(cpgy, '\"多次登记但不超总数\"', '\"不限制\"'),"
            " cpgf = replace(cpgf, '\"多次登记但不超总数\"', '\"不限制\"'),"
            " bcpgy = replace(bcpgy, '\"多次登记但不超总数\"', '\"不限制\"')",
            nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string batch = registrationBatch(standin.port, session, 20);
    const std::string single = registrationBatch(standin.port, session, 1);
    // The highest row number before the measured writes. Rows above it were added by the
    // measurements and can be deleted afterwards; what registrationBatch stored in its trials lies
    // at or below it and stays.
    qint64 registrationsBefore = 0;
    {
        sqlite3 *db = openDb(dbPath);
        registrationsBefore = countOf(db, QStringLiteral("SELECT MAX(rowid) FROM registrations"), {});
        sqlite3_close(db);
    }

    QList<double> standinRate, floorRate, trivialRate, standinWrite, floorWrite, unsyncedWrite;
    QList<double> standinSave, floorSave, unsyncedSave, insertSave;
    for (int i = 0; i < runs; ++i) {
        // The servers take turns within each run, so none of them gets all the quiet or all the
        // busy moments. The servers not being asked stay up but idle.
        standinRate << throughput(standin.port, session, 8, seconds);
        floorRate << throughput(floor.port, session, 8, seconds);
        trivialRate << throughput(trivial.port, session, 8, seconds);
        standinWrite << throughput(standin.port, session, 8, seconds, "/admin/addzgy", batch);
        floorWrite << throughput(floor.port, session, 8, seconds, "/admin/addzgy", batch);
    }
    // The registrations those writes added go first, or the page would be
    // slower for its larger sums alone.
    const auto dropAddedRegistrations = [&] {
        // Opens and closes its own connection each time, so that the bench holds nothing on the
        // database while the servers are measured.
        sqlite3 *db = openDb(dbPath);
        sqlite3_exec(db,
            QStringLiteral("DELETE FROM registrations WHERE rowid > %1").arg(registrationsBefore).toUtf8().constData(),
            nullptr, nullptr, nullptr);
        sqlite3_close(db);
    };
    // The replay table now holds every write above: the same again shows
    // whether the stand-in slows as it fills.
    dropAddedRegistrations();
    // As many runs as the first measurement had: one run alone can fall on
    // a moment the machine was busy elsewhere.
    QList<double> laterRate;
    for (int i = 0; i < runs; ++i)
        laterRate << throughput(standin.port, session, 8, seconds);
    // Compared with the order list rate from the start of the part. The registrations are back to
    // what they were, so the filled replay table is the difference that remains between the two.
    const double later = median(laterRate);
    // Saves of one registration, where the sync of each commit weighs most,
    // and the floor's writes with the log synced only at checkpoints.
    for (int i = 0; i < runs; ++i) {
        standinSave << throughput(standin.port, session, 8, seconds, "/admin/addzgy", single);
        floorSave << throughput(floor.port, session, 8, seconds, "/floor/save", single);
        unsyncedSave << throughput(unsynced.port, session, 8, seconds, "/floor/save", single);
        insertSave << throughput(floor.port, session, 8, seconds, "/admin/addzgy", single);
        unsyncedWrite << throughput(unsynced.port, session, 8, seconds, "/admin/addzgy", batch);
    }
    // Deleted once more, because the page times measured further down should not include the sums
    // over these registrations either.
    dropAddedRegistrations();
    const auto rate = [](double v) { return QStringLiteral("%1 req/s").arg(v, 0, 'f', 0); };
    g_rows << Row { QStringLiteral("stand-in order list, 8 connections, X-Request-Id"), rate(median(standinRate)),
        QStringLiteral("floor: same query and reply on a kept connection ") + rate(median(floorRate)),
        ratioText(median(standinRate), median(floorRate)), QStringLiteral(">= 0.7x") };
    g_rows << Row { QStringLiteral("stand-in batch registration of 20, 8 connections, X-Request-Id"),
        rate(median(standinWrite)),
        QStringLiteral("floor: the 20 inserts in one transaction ") + rate(median(floorWrite)),
        ratioText(median(standinWrite), median(floorWrite)), QStringLiteral(">= 0.8x") };
    g_rows << Row { QStringLiteral("stand-in save of one registration, 8 connections, X-Request-Id"),
        rate(median(standinSave)),
        QStringLiteral("floor: the same statements on a kept connection, synced ") + rate(median(floorSave)),
        ratioText(median(standinSave), median(floorSave)), QStringLiteral(">= 0.8x") };
    g_rows << Row { QStringLiteral("the floor's save of one registration, each commit synced"), rate(median(floorSave)),
        QStringLiteral("synced at checkpoints only ") + rate(median(unsyncedSave)),
        ratioText(median(floorSave), median(unsyncedSave)), QStringLiteral("for the record") };
    g_rows << Row { QStringLiteral("the floor's save of one registration by the stand-in's statements"),
        rate(median(floorSave)),
        QStringLiteral("the insert alone in one transaction, synced ") + rate(median(insertSave)),
        ratioText(median(floorSave), median(insertSave)), QStringLiteral("for the record") };
    g_rows << Row { QStringLiteral("the floor's batch registration of 20, each commit synced"),
        rate(median(floorWrite)), QStringLiteral("synced at checkpoints only ") + rate(median(unsyncedWrite)),
        ratioText(median(floorWrite), median(unsyncedWrite)), QStringLiteral("for the record") };
    g_rows << Row { QStringLiteral("the order list against a server that does no work at all"),
        rate(median(standinRate)), QStringLiteral("trivial server with TCP_NODELAY ") + rate(median(trivialRate)),
        ratioText(median(standinRate), median(trivialRate)), QStringLiteral("for the record") };
    g_rows << Row { QStringLiteral("the order list once the replay table holds those writes"), rate(later),
        QStringLiteral("first run ") + rate(median(standinRate)), ratioText(later, median(standinRate)),
        QStringLiteral("not slower") };
    floor.stop();
    unsynced.stop();

    const double qtStandin = median(qtRequestTimes(standin.port, session, requests));
    const double qtTrivial = median(qtRequestTimes(trivial.port, session, requests));
    g_rows << Row { QStringLiteral("one request on a reused loopback connection (Qt)"), ms(qtStandin),
        QStringLiteral("trivial cpp-httplib server ") + ms(qtTrivial), QStringLiteral("-"), QStringLiteral("< 5 ms") };

    const int peerRequests = g_quick ? 5 : 200;
    // The same function with no peers gives the comparison figure, so both sides open a new
    // connection per request and differ only in the peers.
    const double alone = percentile(besideSlowPeers(standin.port, session, 0, 0, peerRequests), 0.99);
    const double besidePeers = percentile(besideSlowPeers(standin.port, session, 500, 500, peerRequests), 0.99);
    g_rows << Row { QStringLiteral("stand-in beside 500 dripping and 500 idle peers: another user's request, p99"),
        ms(besidePeers), QStringLiteral("without the peers ") + ms(alone), ratioText(besidePeers, alone),
        QStringLiteral("< 100 ms") };

    QList<double> afterRelease, oneLogin;
    loginsBesideTheWriteLock(8, g_quick ? 1 : 5, &afterRelease, &oneLogin);
    g_rows << Row { QStringLiteral("stand-in: 8 logins held by the write lock, the last after its release"),
        ms(median(afterRelease)), QStringLiteral("one login alone ") + ms(median(oneLogin)),
        ratioText(median(afterRelease), median(oneLogin)), QStringLiteral("< 150 ms") };

    // Taken while the database still has its demo size. It is the reference for the page times on
    // the grown one below, so it has to come before growOrders.
    const double smallPage = median(pageTimes(standin.port, session, 0, requests));
    standin.stop();
    trivial.stop();

    const int total = g_quick ? 2000 : 100000;
    growOrders(dbPath, session.belongId, total);
    Server big;
    big.start(
        binary(TESS_BENCH_STANDIN), { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), dbPath });
    const Session bigSession = login(big.port);
    // The offset of the last page: whole-number division rounds down to a multiple of 20, so
    // 100,000 orders give 99,999 / 20 * 20 = 99,980, a page that still holds 20 orders. Offset
    // 100,000 would ask for an empty page.
    const qint64 lastOffset = (total - 1) / 20 * 20;
    const double first = median(pageTimes(big.port, bigSession, 0, requests));
    const double last = median(pageTimes(big.port, bigSession, lastOffset, requests));
    // The ratio uses the slower of the two pages, so a list that is quick at the start but slow at
    // the end cannot look good.
    g_rows << Row { QStringLiteral("stand-in with %L1 orders: page at offset 0 / %L2").arg(total).arg(lastOffset),
        ms(first) + QStringLiteral(" / ") + ms(last), QStringLiteral("demo factory's first page ") + ms(smallPage),
        ratioText(qMax(first, last), smallPage), QStringLiteral("< 20 ms") };
    big.stop();
}

// ---------------------------------------------------------------- search

// The factory's registration search with the most words, on 100,000
// registrations of one order whose process is 500 letters "a", each word a
// piece of that name (every row holds every word: the index narrows
// nothing and every word is decided on every row), over HTTP on a kept
// connection; beside it the same search run by the router in this process
// on a kept database connection, no HTTP.
void benchRegistrationSearch()
{
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("standin.sqlite"));
    const int total = g_quick ? 2000 : 100000;
    const int runs = g_quick ? 1 : 5;
    QString orderId;
    const Session session = demoDatabase(dbPath);
    {
        sqlite3 *db = openDb(dbPath);
        orderId = mostRegisteredOrder(db, session.belongId);
        const qint64 have = countOf(
            db, QStringLiteral("SELECT COUNT(*) FROM registrations WHERE mainid = ? AND deleted = 0"), { orderId });
        // Fills the order up to the total, with the times of the copies spread over ten minutes
        // before the original so that they do not all share one second.
        copyRows(db, QStringLiteral("registrations"), QStringLiteral("mainid = ? AND deleted = 0"), { orderId },
            int(total - have),
            { { QStringLiteral("_id"), QStringLiteral("'searchreg' || n") },
                { QStringLiteral("created_at"), QStringLiteral("o.created_at - n % 600") } });
        // Comes after the copying, so that the original rows and the copies all get the long name.
        const QByteArray rename = QStringLiteral("UPDATE registrations SET zgyname = '%1' WHERE mainid = '%2'")
                                      .arg(QString(500, QLatin1Char('a')), orderId)
                                      .toUtf8();
        if (sqlite3_exec(db, rename.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QStringLiteral("cannot rename the process: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
        sqlite3_close(db);
    }
    // Ten words of 40 to 49 letters. They are all different, so none can be dropped as a repeat,
    // and each is contained in the name of 500 letters.
    QStringList words;
    for (int i = 0; i < 10; ++i)
        words << QString(40 + i, QLatin1Char('a'));
    const QByteArray body = QJsonDocument(QJsonObject { { QStringLiteral("keywords"), words.join(QLatin1Char(' ')) } })
                                .toJson(QJsonDocument::Compact);
    // Both sides have to find every registration of the order. A search that missed some would be
    // doing less work, and its time would not be the one the row speaks of.
    const auto check = [&](const QByteArray &reply) {
        const QJsonObject r = QJsonDocument::fromJson(reply).object();
        if (r.value(QStringLiteral("status")).toInt() != 1 || r.value(QStringLiteral("allCount")).toInt() != total)
            fail(QStringLiteral("the search found not what it should: %1").arg(QString::fromUtf8(reply.left(300))));
    };

    QList<double> served, kept;
    {
        Server standin;
        standin.start(binary(TESS_BENCH_STANDIN),
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), dbPath });
        httplib::Client client("127.0.0.1", standin.port);
        client.set_keep_alive(true);
        client.set_read_timeout(120, 0);
        // One request more than is recorded; the reply of the first is still checked.
        for (int i = 0; i <= runs; ++i) {
            QElapsedTimer t;
            t.start();
            auto res = client.Post("/admin/searchzgy", headers(session, false), body.toStdString(), "application/json");
            const double took = t.nsecsElapsed() / 1e6;
            if (!res)
                fail(QStringLiteral("no reply to the search"));
            check(QByteArray::fromStdString(res->body));
            if (i > 0) // the first warms the caches
                served << took;
        }
        standin.stop();
    }
    {
        standin::StandinServer local(dbPath);
        // Stands in for the HTTP headers of a request: the router asks for them by name and gets
        // the session's two, and an empty text for anything else.
        const auto header = [&session](const char *name) {
            if (qstrcmp(name, "username") == 0)
                return session.userId;
            if (qstrcmp(name, "password") == 0)
                return session.token;
            return QString();
        };
        for (int i = 0; i <= runs; ++i) {
            QElapsedTimer t;
            t.start();
            const QJsonObject reply = local.router().dispatch(QStringLiteral("/admin/searchzgy"), body, header);
            // Taken before the reply is turned into text for the check, so on this side the time
            // is the search alone, without writing its JSON.
            const double took = t.nsecsElapsed() / 1e6;
            check(QJsonDocument(reply).toJson(QJsonDocument::Compact));
            if (i > 0)
                kept << took;
        }
    }
    g_rows << Row { QStringLiteral(
                        "stand-in registration search, 10 words on %L1 registrations of a 500-letter process")
                        .arg(total),
        ms(median(served)), QStringLiteral("the same search in-process on a kept connection ") + ms(median(kept)),
        ratioText(median(served), median(kept)), QStringLiteral("< 1 s") };
}

// ---------------------------------------------------------------- regreads

// Reads of one order of 100,000 registrations, each process name followed
// by 249 distinct letters, the workers taking turns: its page of 3,000
// sorted by worker with a one-letter keyword every row holds, the
// factory's search for the 249 letters as one-letter words (every row holds
// every word) and the older wage page's staff list of a period holding them
// all, over HTTP on a kept connection; beside each the same request
// run by the router in this process on a kept database connection, no
// HTTP. Then eight clients at once asking the order's last page by worker,
// and the stand-in's peak memory.
void benchRegistrationReads()
{
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("standin.sqlite"));
    const int total = g_quick ? 4000 : 100000;
    const int runs = g_quick ? 1 : 5;
    QString orderId;
    const Session session = demoDatabase(dbPath);
    // 249 different Chinese characters, every seventh from U+4E00 on. The last one is at 0x4E00 +
    // 7 * 248 = 0x54C8, still inside the block of unified ideographs.
    QString letters;
    for (int i = 0; i < 249; ++i)
        letters += QChar(0x4E00 + 7 * i);
    std::pair<QDate, QDate> period; // the days of the order's registrations
    {
        sqlite3 *db = openDb(dbPath);
        orderId = mostRegisteredOrder(db, session.belongId);
        // The copies below bring the order up to `total`. Their worker is the member who has
        // exactly n % 7 members with smaller ids before him: copy 9 looks for 9 % 7 = 2 and so
        // gets the third member by id.
        const qint64 have = countOf(
            db, QStringLiteral("SELECT COUNT(*) FROM registrations WHERE mainid = ? AND deleted = 0"), { orderId });
        // The factory's members take turns as the copies' workers, by name.
        copyRows(db, QStringLiteral("registrations"), QStringLiteral("mainid = ? AND deleted = 0"), { orderId },
            int(total - have),
            { { QStringLiteral("_id"), QStringLiteral("'readreg' || n") },
                { QStringLiteral("userid"),
                    QStringLiteral("(SELECT _id FROM users u WHERE u.belong_id = o.belong_id AND u.deleted = 0"
                                   " AND (SELECT COUNT(*) FROM users v WHERE v.belong_id = u.belong_id"
                                   " AND v.deleted = 0 AND v._id < u._id) = n % 7)") },
                { QStringLiteral("work"), QStringLiteral("''") },
                { QStringLiteral("created_at"), QStringLiteral("o.created_at - n % 86000") } });
        // Appends the letters instead of replacing the name, so the order keeps its different
        // processes while every registration holds each letter.
        const QByteArray rename
            = QStringLiteral("UPDATE registrations SET zgyname = zgyname || '%1' WHERE mainid = '%2'")
                  .arg(letters, orderId)
                  .toUtf8();
        if (sqlite3_exec(db, rename.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QStringLiteral("cannot rename the processes: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
        const qint64 first
            = countOf(db, QStringLiteral("SELECT MIN(created_at) FROM registrations WHERE mainid = ?"), { orderId });
        const qint64 last
            = countOf(db, QStringLiteral("SELECT MAX(created_at) FROM registrations WHERE mainid = ?"), { orderId });
        // The days are those of the local time zone. They are read from the data after copying,
        // because the copies reach back almost a day before the original and may begin on an
        // earlier date.
        period = { QDateTime::fromSecsSinceEpoch(first).date(), QDateTime::fromSecsSinceEpoch(last).date() };
        sqlite3_close(db);
    }
    const auto compactBody = [](const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    // Each letter becomes a word of its own, which makes the search check 249 words against every
    // row.
    QStringList words;
    for (const QChar c : letters)
        words << QString(c);
    const struct
    {
        QString what;
        const char *path;
        QByteArray body;
        const char *count; // the reply's count of what it found: all of the order's
    } reads[] = {
        { QStringLiteral("stand-in order page of 3,000 by worker, one letter all %L1 registrations hold").arg(total),
            "/admin/getzgylistpaged",
            compactBody({ { QStringLiteral("mainid"), orderId }, { QStringLiteral("limit"), 3000 },
                { QStringLiteral("offset"), 0 }, { QStringLiteral("keyword"), words.at(5) },
                { QStringLiteral("sortField"), QStringLiteral("work") },
                { QStringLiteral("sortOrder"), QStringLiteral("asc") } }),
            "total" },
        { QStringLiteral("stand-in registration search, 249 one-letter words all %L1 registrations hold").arg(total),
            "/admin/searchzgy",
            compactBody({ { QStringLiteral("keywords"), words.join(QLatin1Char(' ')) },
                { QStringLiteral("limit"), 500 }, { QStringLiteral("offset"), 0 } }),
            "allCount" },
        { QStringLiteral("stand-in older wage page's staff list, a period of those %L1 registrations").arg(total),
            "/admin/getuserwagelist",
            compactBody({ { QStringLiteral("startDate"), period.first.toString(QStringLiteral("yyyy-MM-dd")) },
                { QStringLiteral("endDate"), period.second.toString(QStringLiteral("yyyy-MM-dd")) },
                { QStringLiteral("today"), period.second.toString(QStringLiteral("yyyy-MM-dd")) } }),
            nullptr },
    };
    // Sizes the arrays of times below, so a read added to the list above gets its place by itself.
    constexpr int kReads = int(sizeof(reads) / sizeof(reads[0]));
    // Starts 3,000 before the end of the sorted list, so the rows to be returned come last and the
    // order of all those before them has to be settled too.
    const QByteArray lastPage = compactBody({ { QStringLiteral("mainid"), orderId }, { QStringLiteral("limit"), 3000 },
        { QStringLiteral("offset"), total - 3000 }, { QStringLiteral("sortField"), QStringLiteral("work") },
        { QStringLiteral("sortOrder"), QStringLiteral("asc") } });
    // With a count name the reply must report every registration of the order. Without one, as for
    // the staff list, there is no such figure, and the data must at least not be empty.
    const auto check = [&](const QByteArray &reply, const char *count, const QString &what) {
        const QJsonObject r = QJsonDocument::fromJson(reply).object();
        if (r.value(QStringLiteral("status")).toInt() != 1
            || (count ? r.value(QLatin1String(count)).toInt() != total
                      : r.value(QStringLiteral("data")).toArray().isEmpty()))
            fail(QStringLiteral("%1 found not what it should: %2").arg(what, QString::fromUtf8(reply.left(300))));
    };

    QList<double> served[kReads], kept[kReads];
    qint64 peakMb = 0;
    {
        Server standin;
        standin.start(binary(TESS_BENCH_STANDIN),
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), dbPath });
        // Eight at once first, on a stand-in that has served nothing else.
        std::vector<std::thread> clients;
        // The threads only count their failures; the message is made once, after all of them have
        // ended.
        std::atomic<int> failed { 0 };
        for (int i = 0; i < 8; ++i) {
            clients.emplace_back([&] {
                httplib::Client client("127.0.0.1", standin.port);
                client.set_read_timeout(120, 0);
                auto res = client.Post(
                    "/admin/getzgylistpaged", headers(session, false), lastPage.toStdString(), "application/json");
                if (!res || res->body.find("\"status\":1") == std::string::npos)
                    ++failed;
            });
        }
        for (std::thread &t : clients)
            t.join();
        if (failed > 0)
            fail(QStringLiteral("%1 of the eight last pages failed").arg(failed.load()));
        // VmHWM is the largest resident size the process has had so far. It only ever rises, so it
        // is read here, right after the eight and before the single reads, which could raise it
        // for another reason.
        QFile status(QStringLiteral("/proc/%1/status").arg(standin.process.processId()));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    peakMb = line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
        }
        httplib::Client client("127.0.0.1", standin.port);
        client.set_keep_alive(true);
        client.set_read_timeout(120, 0);
        // Each read is repeated on the same connection before the next one begins, so its first,
        // unrecorded request warms the caches for that read.
        for (int k = 0; k < kReads; ++k) {
            for (int i = 0; i <= runs; ++i) {
                QElapsedTimer t;
                t.start();
                auto res = client.Post(
                    reads[k].path, headers(session, false), reads[k].body.toStdString(), "application/json");
                const double took = t.nsecsElapsed() / 1e6;
                if (!res)
                    fail(QStringLiteral("no reply: %1").arg(reads[k].what));
                check(QByteArray::fromStdString(res->body), reads[k].count, reads[k].what);
                if (i > 0) // the first warms the caches
                    served[k] << took;
            }
        }
        standin.stop();
    }
    {
        standin::StandinServer local(dbPath);
        const auto header = [&session](const char *name) {
            if (qstrcmp(name, "username") == 0)
                return session.userId;
            if (qstrcmp(name, "password") == 0)
                return session.token;
            return QString();
        };
        for (int k = 0; k < kReads; ++k) {
            for (int i = 0; i <= runs; ++i) {
                QElapsedTimer t;
                t.start();
                const QJsonObject reply
                    = local.router().dispatch(QString::fromLatin1(reads[k].path), reads[k].body, header);
                // Writing the JSON is inside the time here, as the HTTP side also has to produce
                // the text; what is left between the two is the transport and the request handling
                // around it.
                const QByteArray written = QJsonDocument(reply).toJson(QJsonDocument::Compact);
                const double took = t.nsecsElapsed() / 1e6;
                check(written, reads[k].count, reads[k].what);
                if (i > 0)
                    kept[k] << took;
            }
        }
    }
    for (int k = 0; k < kReads; ++k) {
        g_rows << Row { reads[k].what, ms(median(served[k])),
            QStringLiteral("the same in-process on a kept connection, JSON written ") + ms(median(kept[k])),
            ratioText(median(served[k]), median(kept[k])), QStringLiteral("< 1 s") };
    }
    g_rows << Row { QStringLiteral("stand-in peak memory, 8 clients at once asking that order's last page by worker"),
        QStringLiteral("%1 MB").arg(peakMb), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("< 600 MB") };
}

// ---------------------------------------------------------------- growth

// Five readers of the client, each by 50 connections at once, on the demo
// database and on one grown the way a busy factory's grows: one order with
// 7,500 registrations, 26,000 live replay rows, 100,000 orders; the bundle
// cards' reader once another order holds 28,000 more bundles too (of a
// colour and size of their own, so that a page of the demo's colour shows
// what it showed). The other readers are measured before those bundles: the
// order list counts each listed order's bundles as it is read.
void benchGrowth()
{
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("standin.sqlite"));
    const double seconds = g_quick ? 0.3 : 2.0;
    const int runs = g_quick ? 1 : 3;
    const int connections = g_quick ? 10 : 50;
    const int registrations = g_quick ? 500 : 7500;
    const int replays = g_quick ? 1000 : 26000;
    const int orders = g_quick ? 2000 : 100000;
    const int bundles = g_quick ? 2000 : 28000;

    // One kind of request together with its rates on both databases. The path and body are fixed
    // when the list is made, so the small and the grown database get exactly the same question.
    struct Reader
    {
        QString what;
        std::string path;
        std::string body;
        QList<double> demo, grown;
        bool afterBundles = false; // measured once the bundles have grown
    };
    QList<Reader> readers;
    QString orderId;
    QString cutOrderId;
    // Which readers run: all on the demo database, then on the grown one
    // those before the bundles grow, then the others.
    auto measure = [&](bool grown, bool afterBundles = false) {
        Server standin;
        QStringList args { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), dbPath };
        // Only the first call seeds the demo data; the later ones open the file as it has been
        // grown.
        if (!grown)
            args << QStringLiteral("--seed") << QStringLiteral("demo");
        standin.start(binary(TESS_BENCH_STANDIN), args);
        const Session session = login(standin.port);
        // Runs once, on the demo database, where the orders can still be told apart by what the
        // demo gave them. Later calls must ask about the same orders, or the two rates would
        // belong to different questions.
        if (readers.isEmpty()) {
            // The order with the most registrations is the one that grows.
            sqlite3 *db = openDb(dbPath);
            sqlite3_stmt *pick = nullptr;
            sqlite3_prepare_v2(db,
                "SELECT o._id, o.id FROM registrations r JOIN orders o ON o._id = r.mainid WHERE r.deleted = 0"
                " AND o.deleted = 0 AND o.belong_id = ? GROUP BY o._id ORDER BY COUNT(*) DESC LIMIT 1",
                -1, &pick, nullptr);
            const QByteArray belong = session.belongId.toUtf8();
            sqlite3_bind_text(pick, 1, belong.constData(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(pick) != SQLITE_ROW)
                fail(QStringLiteral("the demo factory has no registrations"));
            orderId = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(pick, 0)));
            const QString orderNo = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(pick, 1)));
            sqlite3_finalize(pick);
            // The order whose bundles grow: another with the most bundles,
            // and the colour of its first one.
            sqlite3_prepare_v2(db,
                "SELECT b.mainid, (SELECT colour FROM bundles f WHERE f.mainid = b.mainid AND f.deleted = 0"
                " ORDER BY f.bundleno LIMIT 1) FROM bundles b JOIN orders o ON o._id = b.mainid"
                " WHERE b.deleted = 0 AND o.deleted = 0 AND o.belong_id = ? AND b.mainid <> ?"
                " GROUP BY b.mainid ORDER BY COUNT(*) DESC LIMIT 1",
                -1, &pick, nullptr);
            sqlite3_bind_text(pick, 1, belong.constData(), -1, SQLITE_TRANSIENT);
            // The order whose registrations grow is excluded, so that the bundle cards are slowed
            // by their bundles and not by those registrations as well.
            const QByteArray grown = orderId.toUtf8();
            sqlite3_bind_text(pick, 2, grown.constData(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(pick) != SQLITE_ROW)
                fail(QStringLiteral("the demo factory has no second order with bundles"));
            cutOrderId = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(pick, 0)));
            const QString colour = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(pick, 1)));
            sqlite3_finalize(pick);
            sqlite3_close(db);
            // The wage totals run from the first of the current month to today. How much they
            // cover thus depends on the day the bench is run, but it is the same for both
            // databases.
            const QDate today = QDate::currentDate();
            readers = {
                { QStringLiteral("order list"), "/admin/getorderlist", listBody(session, 0), {}, {} },
                { QStringLiteral("order search"), "/admin/searchorder",
                    compact(QJsonObject { { QStringLiteral("keywords"), orderNo } }), {}, {} },
                { QStringLiteral("wage totals of the month"), "/admin/getmonthsalarytotal",
                    compact(QJsonObject {
                        { QStringLiteral("startDate"), QDate(today.year(), today.month(), 1).toString(Qt::ISODate) },
                        { QStringLiteral("endDate"), today.toString(Qt::ISODate) }, { QStringLiteral("limit"), 10000 },
                        { QStringLiteral("offset"), 0 } }),
                    {}, {} },
                { QStringLiteral("order record (registrations, first page)"), "/admin/getzgylistpaged",
                    compact(QJsonObject { { QStringLiteral("mainid"), orderId }, { QStringLiteral("limit"), 100 },
                        { QStringLiteral("offset"), 0 } }),
                    {}, {} },
                { QStringLiteral("bundle progress of the order of %L1 more bundles, a page of one colour").arg(bundles),
                    "/admin/getallbundlesprogress",
                    compact(QJsonObject { { QStringLiteral("mainid"), cutOrderId }, { QStringLiteral("page"), 0 },
                        { QStringLiteral("pageSize"), 10 }, { QStringLiteral("filterColours"), QJsonArray { colour } },
                        { QStringLiteral("filterSizes"), QJsonArray() } }),
                    {}, {}, true },
            };
        }
        // All readers take a turn in each run, so a busy moment of the machine is spread over
        // them.
        for (int i = 0; i < runs; ++i) {
            for (Reader &r : readers) {
                // On the demo database every reader runs. On the grown one a call measures only
                // the group it was asked for, so each reader ends up with the same number of rates
                // on both sides.
                if (grown && r.afterBundles != afterBundles)
                    continue;
                (grown ? r.grown : r.demo) << throughput(standin.port, session, connections, seconds, r.path, r.body);
            }
        }
        standin.stop();
        return session;
    };
    const Session session = measure(false);

    sqlite3 *db = openDb(dbPath);
    const qint64 have = countOf(
        db, QStringLiteral("SELECT COUNT(*) FROM registrations WHERE mainid = ? AND deleted = 0"), { orderId });
    copyRows(db, QStringLiteral("registrations"), QStringLiteral("mainid = ? AND deleted = 0"), { orderId },
        int(registrations - have),
        { { QStringLiteral("_id"), QStringLiteral("'benchreg' || n") },
            { QStringLiteral("created_at"), QStringLiteral("o.created_at - n % 600") } });
    // The copied replay rows all get the present time, which keeps them within the period for
    // which replies are kept while the measurement runs; older rows could be purged and the table
    // would not be large.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // copyRows needs a row to copy, so an empty replay table is given a first one.
    if (countOf(db, QStringLiteral("SELECT COUNT(*) FROM request_replay"), {}) == 0)
        sqlite3_exec(db,
            QStringLiteral("INSERT INTO request_replay (user_id, path, request_id, reply, created_at) VALUES "
                           "('%1', '/admin/addzgy', 'bench', '{}', %2)")
                .arg(session.userId)
                .arg(now)
                .toUtf8()
                .constData(),
            nullptr, nullptr, nullptr);
    // The source "1" is a condition that holds for every row, so whichever row comes first is
    // copied. User, request id and time are replaced; the path and the reply stay those of the
    // copied row.
    copyRows(db, QStringLiteral("request_replay"), QStringLiteral("1"), {}, replays,
        { { QStringLiteral("user_id"), QStringLiteral("'%1'").arg(session.userId) },
            { QStringLiteral("request_id"), QStringLiteral("'benchreplay' || n") },
            { QStringLiteral("created_at"), QString::number(now) } });
    sqlite3_close(db);
    growOrders(dbPath, session.belongId, orders);
    // With the variable set, the grown database is also kept at the path it names, for looking
    // into a slow reader afterwards. That copy has the orders, registrations and replays but not
    // yet the added bundles.
    if (qEnvironmentVariableIsSet("TESS_BENCH_KEEP_DB"))
        QFile::copy(dbPath, qEnvironmentVariable("TESS_BENCH_KEEP_DB"));
    measure(true);
    db = openDb(dbPath);
    // Unlike the other tables, this one gets `bundles` rows on top of those present. Their numbers
    // begin at 1,000,001, away from the demo's, and their colour is one the filter of the bundle
    // reader does not ask for.
    copyRows(db, QStringLiteral("bundles"), QStringLiteral("mainid = ? AND deleted = 0"), { cutOrderId }, bundles,
        { { QStringLiteral("_id"), QStringLiteral("'benchbundle' || n") },
            { QStringLiteral("bundleno"), QStringLiteral("1000000 + n") },
            { QStringLiteral("colour"), QStringLiteral("'灰'") }, { QStringLiteral("size"), QStringLiteral("'XL'") } });
    sqlite3_close(db);
    measure(true, true);

    // The grown rate is divided by the demo rate, so 0.5x means that a busy factory gets half the
    // requests per second a new one does.
    for (const Reader &r : readers) {
        const double demo = median(r.demo);
        const double grown = median(r.grown);
        g_rows << Row { QStringLiteral("grown database, %1, %2 readers").arg(r.what).arg(connections),
            QStringLiteral("%1 req/s").arg(grown, 0, 'f', 0),
            QStringLiteral("demo database %1 req/s").arg(demo, 0, 'f', 0), ratioText(grown, demo),
            QStringLiteral(">= 0.5x") };
    }
}

// ---------------------------------------------------------------- large order

// Peak resident memory of a process so far, in MB.
qint64 peakMbOf(qint64 pid)
{
    // Reads the kernel's high-water mark, a line such as "VmHWM: 123456 kB", and gives 123456 /
    // 1024 = 120. The process must still be running, since its entry disappears with it, so
    // callers ask before they stop the server. Without the entry the result is 0.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    }
    return 0;
}

// An order of the demo factory grown the way a large order fills: 1,000
// bundles of 30 pieces, then `registrations` of one piece, 25 of each of its
// piece-rate processes on every bundle, the workers in turn with every other
// one the first worker's (a worker holding half). `empty` is the database
// with the bundles alone, `full` with the registrations too; every part
// starts the stand-in on a copy of one of them.
struct LargeOrder
{
    // Paths of two closed database files. They are treated as masters: the measurements work on
    // copies made by freshCopy, so that writes of one do not reach the next.
    QString empty, full;
    QString orderId;
    QString worker; // the one holding half
    QList<QPair<QString, QString>> processes; // piece-rate name, price
    // Valid in both databases, because the login was stored before the second was copied from the
    // first.
    Session session;
};

// Builds both databases. The work is done in a few SQL statements instead of through the service,
// which would take far longer for 100,000 registrations and would have to pass its checks one by
// one.
LargeOrder largeOrder(const QTemporaryDir &dir, int registrations)
{
    LargeOrder large;
    large.empty = dir.filePath(QStringLiteral("empty.sqlite"));
    large.full = dir.filePath(QStringLiteral("full.sqlite"));
    large.session = demoDatabase(large.empty);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray processes, workers;
    {
        standin::Db db;
        db.open(large.empty);
        // The registrations' and bundles' triggers are the service's own.
        standin::trustOwnSchema(db, standin::allModules());
        // Takes an order that is locked in none of the four ways, since the batch measured later
        // has to be accepted on it, and that names a piece-rate process. Among those it takes the
        // one with the most registrations.
        const QVariantMap order = db.one(
            QStringLiteral("SELECT _id, bcpgy, cpgf, cpgy FROM orders WHERE belong_id = ? AND deleted = 0"
                           " AND lockorder = 0 AND lockregister = 0 AND stopregister = 0 AND lockall = 0"
                           " AND cpgf LIKE '%计件方式%' ORDER BY (SELECT COUNT(*) FROM registrations r"
                           " WHERE r.mainid = orders._id) DESC LIMIT 1"),
            { large.session.belongId });
        large.orderId = order.value(QStringLiteral("_id")).toString();
        for (const char *list : { "bcpgy", "cpgf", "cpgy" }) {
            for (const QJsonValue &v :
                QJsonDocument::fromJson(order.value(QLatin1String(list)).toString().toUtf8()).array()) {
                const QJsonObject p = v.toObject();
                const QString measure = p.value(QStringLiteral("measure")).toString();
                const QString price = p.value(QStringLiteral("price")).toVariant().toString();
                if ((measure.isEmpty() || measure == QStringLiteral("计件方式")) && price.toDouble() > 0) {
                    // The processes are kept in two forms: pairs for the callers, and JSON arrays
                    // of name and price that the insert below unpacks again.
                    large.processes << qMakePair(p.value(QStringLiteral("zgyname")).toString(), price);
                    processes.append(QJsonArray { large.processes.last().first, price });
                }
            }
        }
        if (large.orderId.isEmpty() || large.processes.isEmpty())
            fail(QStringLiteral("the demo factory has no open order with a priced piece-rate process"));
        // Ordered by id, so the same database gives the same workers in the same order. The first
        // of them becomes the one who holds half of the registrations.
        for (const QVariantMap &w : db.query(
                 QStringLiteral("SELECT _id FROM users WHERE belong_id = ? AND deleted = 0 ORDER BY _id"),
                 { large.session.belongId }))
            workers.append(w.value(QStringLiteral("_id")).toString());
        large.worker = workers.first().toString();
        // Numbers 0 to 999 become the bundles. Number 250, for example, gets the bundle number
        // 100,250, colour 250 % 3 = 1 (蓝), size 250 % 4 = 2 (L) and batch 1 + 250 / 100 = 3. The
        // batch sent in benchLargeOrder relies on these ids and numbers.
        db.exec(QStringLiteral("INSERT INTO bundles (_id, belong_id, mainid, bundleno, colour, size, num, batch, loss,"
                               " created_at) WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k"
                               " WHERE n < 999) SELECT 'largebundle' || n, ?, ?, 100000 + n,"
                               " CASE n % 3 WHEN 0 THEN '红' WHEN 1 THEN '蓝' ELSE '黑' END,"
                               " CASE n % 4 WHEN 0 THEN 'S' WHEN 1 THEN 'M' WHEN 2 THEN 'L' ELSE 'XL' END, 30,"
                               " 1 + n / 100, '0', ? FROM k"),
            { large.session.belongId, large.orderId, now - 50 * 86400 });
        // Closed before copying: QFile::copy takes the database file alone, so anything still in a
        // log beside it would be missing from the copy.
        db.close();
    }
    QFile::copy(large.empty, large.full);
    standin::Db db;
    db.open(large.full);
    standin::trustOwnSchema(db, standin::allModules());
    // Registration n goes to bundle n % 1000, and the process changes every 1,000, so each round
    // of 1,000 covers all bundles once. For n = 2501 that is bundle 501, process 2, batch 1 + 501
    // / 100 = 6 like the bundle's own, and a worker picked by n % count; an even n would go to the
    // first worker. The days reach back 39 at most, so the period of 60 days used later covers
    // them all.
    db.exec(QStringLiteral("INSERT INTO registrations (_id, belong_id, mainid, bundle_id, zgyname, userid, num, price,"
                           " created_at, measure, bundletype, gyname, batch)"
                           " WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < ? - 1)"
                           " SELECT 'largereg' || n, ?, ?, 'largebundle' || (n % 1000), p.value ->> 0,"
                           " CASE WHEN n % 2 = 0 THEN ? ELSE w.value END, 1, p.value ->> 1,"
                           " ? - (n % 40) * 86400 - n % 3600, '计件方式', '分扎登记', '车缝工坊', 1 + n % 1000 / 100"
                           " FROM k JOIN json_each(?) p ON p.key = (n / 1000) % ? JOIN json_each(?) w"
                           " ON w.key = n % ?"),
        { registrations, large.session.belongId, large.orderId, large.worker, now,
            QString::fromUtf8(QJsonDocument(processes).toJson(QJsonDocument::Compact)), processes.size(),
            QString::fromUtf8(QJsonDocument(workers).toJson(QJsonDocument::Compact)), workers.size() });
    db.close();
    return large;
}

// A read of a large order (list: one run after the warming one).
struct OrderRead
{
    QString what;
    QString path;
    QJsonObject body;
    // Marks the reads that return tens of thousands of rows; measuring them once after the warming
    // run keeps the bench's length within bounds.
    bool list = false;
};

// `copy` made anew from `source`, without the log of an earlier run.
void freshCopy(const QString &source, const QString &copy)
{
    // The old copy has to go because QFile::copy does not overwrite. Its -wal and -shm files have
    // to go too, since SQLite would otherwise find a log beside the new file that belongs to the
    // old one. No server may have the copy open at this point.
    for (const char *suffix : { "", "-wal", "-shm" })
        QFile::remove(copy + QLatin1String(suffix));
    if (!QFile::copy(source, copy))
        fail(QStringLiteral("cannot copy %1").arg(source));
}

// A read or write of the large order must have been answered done.
void checkOrderReply(const QString &path, const std::string &reply)
{
    // Looks for the status in the text instead of parsing replies that can run to many megabytes.
    // It keeps no state, so the eight threads below can call it at the same time.
    if (reply.find("\"status\":1") == std::string::npos)
        fail(QStringLiteral("%1 on the large order: %2").arg(path, QString::fromStdString(reply.substr(0, 300))));
}

// A read of the large order over HTTP on a kept connection, on a stand-in of
// its own on a fresh copy (`copy`) of `source`: the times of `times` asks
// after one that warms the caches, each answered done; the last reply in
// *reply and the stand-in's peak in *peakMb where asked.
QList<double> servedOnAKeptConnection(const QString &source, const QString &copy, const Session &session,
    const QString &path, const std::string &body, int times, std::string *reply = nullptr, qint64 *peakMb = nullptr)
{
    QList<double> served;
    freshCopy(source, copy);
    Server standin;
    standin.start(binary(TESS_BENCH_STANDIN), { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), copy });
    httplib::Client client("127.0.0.1", standin.port);
    client.set_keep_alive(true);
    client.set_read_timeout(300, 0);
    for (int i = 0; i <= times; ++i) {
        QElapsedTimer t;
        t.start();
        auto res = client.Post(path.toStdString(), headers(session, false), body, "application/json");
        const double took = t.nsecsElapsed() / 1e6;
        if (!res)
            fail(QStringLiteral("no reply to %1").arg(path));
        checkOrderReply(path, res->body);
        // Overwritten in each round, so the caller gets the reply of the last one.
        // benchFinishedCards compares the floor's text with it.
        if (reply)
            *reply = res->body;
        if (i > 0) // the first warms the caches
            served << took;
    }
    // Read while the process still runs. As only one request was under way at a time, this is the
    // figure to set beside the peak with eight at once.
    if (peakMb)
        *peakMb = peakMbOf(standin.process.processId());
    standin.stop();
    return served;
}

// Each read over HTTP on a kept connection beside the same route run by the
// router in this process on a kept database connection (no HTTP, its text
// written whole), and the stand-in's peak memory with eight of it at once,
// each on a stand-in of its own on a copy (`copy`) of `source`.
void measureOrderReads(const QString &source, const QString &copy, const Session &session, const QString &rowHead,
    const QList<OrderRead> &reads, int runs)
{
    // Each of the three measurements of a read starts from a fresh copy, so they find the same
    // data in the same state.
    auto fresh = [&] { freshCopy(source, copy); };
    const auto check = checkOrderReply;
    for (const OrderRead &r : reads) {
        const std::string body = compact(r.body);
        const int times = r.list ? 1 : runs;
        QList<double> kept;
        qint64 peakMb = 0;
        qint64 onePeakMb = 0; // one request at a time
        const QList<double> served
            = servedOnAKeptConnection(source, copy, session, r.path, body, times, nullptr, &onePeakMb);
        {
            // Eight at once on a stand-in of their own.
            fresh();
            Server standin;
            standin.start(binary(TESS_BENCH_STANDIN),
                { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), copy });
            std::vector<std::thread> eight;
            for (int i = 0; i < 8; ++i)
                eight.emplace_back([&] {
                    httplib::Client client("127.0.0.1", standin.port);
                    client.set_read_timeout(300, 0);
                    auto res = client.Post(r.path.toStdString(), headers(session, false), body, "application/json");
                    if (!res)
                        fail(QStringLiteral("no reply to %1 of eight").arg(r.path));
                    check(r.path, res->body);
                });
            for (std::thread &t : eight)
                t.join();
            // After all eight have been answered and before the stop, so the mark includes the
            // moment of their greatest overlap.
            peakMb = peakMbOf(standin.process.processId());
            standin.stop();
        }
        {
            fresh();
            standin::StandinServer local(copy);
            // Built whole here, under one watch: no time limit for the list.
            local.router().setQueryTimeLimit(0);
            const auto header = [&session](const char *name) {
                if (qstrcmp(name, "username") == 0)
                    return session.userId;
                if (qstrcmp(name, "password") == 0)
                    return session.token;
                return QString();
            };
            const QByteArray text = QByteArray::fromStdString(body);
            for (int i = 0; i <= times; ++i) {
                QElapsedTimer t;
                t.start();
                // The reply's text as the router writes it (a list's items
                // written as they are read), as over HTTP.
                std::string reply;
                // With `reply` given, the router writes the text itself, which is the work it also
                // does over HTTP. The time therefore covers the query and the writing, and the
                // difference to the served time is transport and server overhead.
                local.router().dispatch(r.path, text, header, QString(), QStringList(), &reply);
                const double took = t.nsecsElapsed() / 1e6;
                check(r.path, reply);
                if (i > 0)
                    kept << took;
            }
        }
        // Two rows per read: the time with its in-process counterpart, then the memory. The second
        // row's label says only "them", so it has to follow the first directly.
        g_rows << Row { rowHead + r.what, ms(median(served)),
            QStringLiteral("the same in-process on a kept connection ") + ms(median(kept)),
            ratioText(median(served), median(kept)), QStringLiteral("< 1 s") };
        g_rows << Row { QStringLiteral("stand-in peak memory, eight of them at once"),
            QStringLiteral("%1 MB").arg(peakMb), QStringLiteral("one at a time %1 MB").arg(onePeakMb),
            QStringLiteral("-"), QStringLiteral("< 600 MB") };
    }
}

// The largest reads a member can send on an order of 100,000 registrations,
// each over HTTP on a kept connection beside the same route run by the
// router in this process on a kept database connection (no HTTP); the
// stand-in's peak memory with eight of each at once, each on a stand-in of
// its own; and a batch registration of 7,000 on that order beside the same
// batch on the order before its registrations.
void benchLargeOrder()
{
    const int registrations = g_quick ? 4000 : 100000;
    const int batchSize = g_quick ? 700 : 7000;
    const int runs = g_quick ? 1 : 3;
    QTemporaryDir dir;
    const LargeOrder large = largeOrder(dir, registrations);
    // Sixty days back to today, more than the 40 days over which largeOrder spreads the
    // registrations, so the two lists of a worker hold all of his.
    const QString from = QDate::currentDate().addDays(-60).toString(Qt::ISODate);
    const QString to = QDate::currentDate().toString(Qt::ISODate);
    const QList<OrderRead> reads {
        { QStringLiteral("what each worker earned on the order"), QStringLiteral("/admin/getzgysumbyuser"),
            { { QStringLiteral("mainid"), large.orderId } } },
        { QStringLiteral("the order's process figures"), QStringLiteral("/admin/getorderprocessstats"),
            { { QStringLiteral("mainid"), large.orderId } } },
        { QStringLiteral("one process by colour and size"), QStringLiteral("/admin/getzgyjggsumbyzgy"),
            { { QStringLiteral("mainid"), large.orderId },
                { QStringLiteral("zgyname"), large.processes.first().first } } },
        { QStringLiteral("a worker's %L1 registrations of the period").arg(registrations / 2),
            QStringLiteral("/admin/getuserzgybydate"),
            { { QStringLiteral("workid"), large.worker }, { QStringLiteral("startDate"), from },
                { QStringLiteral("endDate"), to }, { QStringLiteral("limit"), 100000 },
                { QStringLiteral("offset"), 0 } },
            true },
        { QStringLiteral("a worker's %L1 registrations for the export").arg(registrations / 2),
            QStringLiteral("/admin/zgybyworkiddate"),
            { { QStringLiteral("workid"), large.worker }, { QStringLiteral("startdate"), from },
                { QStringLiteral("enddate"), to }, { QStringLiteral("limit"), 100000 },
                { QStringLiteral("offset"), 0 } },
            true },
    };
    // One path used again by every step below; each begins by replacing the file, so the steps
    // must run one after another.
    const QString copy = dir.filePath(QStringLiteral("run.sqlite"));
    measureOrderReads(large.full, copy, large.session,
        QStringLiteral("large order (%L1 registrations): ").arg(registrations), reads, runs);
    auto fresh = [&](const QString &source) { freshCopy(source, copy); };
    const auto check = checkOrderReply;

    // The batch: every bundle in turn, each process in turn after 1,000.
    QJsonArray batch;
    // The records follow the layout of largeOrder: record 2345 goes to bundle "largebundle345"
    // with number 100,345 and to process 2 (modulo their count). A full batch of 7,000 so puts
    // seven registrations on each bundle.
    for (int i = 0; i < batchSize; ++i) {
        const QPair<QString, QString> &p = large.processes.at((i / 1000) % large.processes.size());
        batch.append(QJsonObject { { QStringLiteral("mainid"), large.orderId },
            { QStringLiteral("workid"), large.worker }, { QStringLiteral("work"), QStringLiteral("bench") },
            { QStringLiteral("maincutid"), QStringLiteral("largebundle%1").arg(i % 1000) },
            { QStringLiteral("bundle"), QString::number(100000 + i % 1000) }, { QStringLiteral("zgyname"), p.first },
            { QStringLiteral("price"), p.second }, { QStringLiteral("num"), QStringLiteral("1") },
            { QStringLiteral("desc"), QString() } });
    }
    const std::string batchText = compact(batch);
    auto batchTime = [&](const QString &source) {
        fresh(source);
        Server standin;
        standin.start(
            binary(TESS_BENCH_STANDIN), { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), copy });
        httplib::Client client("127.0.0.1", standin.port);
        client.set_read_timeout(300, 0);
        QElapsedTimer t;
        t.start();
        auto res = client.Post("/admin/addzgy", headers(large.session, false), batchText, "application/json");
        const double took = t.nsecsElapsed() / 1e6;
        if (!res)
            fail(QStringLiteral("no reply to the batch registration"));
        check(QStringLiteral("/admin/addzgy"), res->body);
        standin.stop();
        return took;
    };
    QList<double> onFull, onEmpty;
    // The empty and the full order take turns, so changes in the machine's speed reach both
    // medians.
    for (int i = 0; i < runs; ++i) {
        onEmpty << batchTime(large.empty);
        onFull << batchTime(large.full);
    }
    g_rows << Row { QStringLiteral("batch registration of %L1 on an order of %L2 registrations").arg(batchSize).arg(
                        registrations),
        ms(median(onFull)), QStringLiteral("the same batch on the order empty ") + ms(median(onEmpty)),
        ratioText(median(onFull), median(onEmpty)), QStringLiteral("<= 1.5x") };
}

// The floor of an order's first page of bundle cards: one aggregate of the
// order's registrations by bundle and process, one pass over its bundles,
// both held whole, then the reply's text written from them.
std::string floorCards(sqlite3 *db, const QString &belongId, const QString &orderId)
{
    const QByteArray belong = belongId.toUtf8();
    const QByteArray order = orderId.toUtf8();
    // Prepares a statement and binds the order to its first and the factory to its second
    // parameter, so each SQL text used here has to name them in that order. SQLITE_STATIC avoids a
    // copy and is allowed because both byte arrays live until the function returns. The caller
    // finalizes the statement.
    auto prepare = [&](const char *sql) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            fail(QStringLiteral("floor: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
        sqlite3_bind_text(st, 1, order.constData(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, belong.constData(), -1, SQLITE_STATIC);
        return st;
    };
    // Builds the text with its byte count and as a copy, so it stays valid after the next step of
    // the statement.
    auto text = [](sqlite3_stmt *st, int i) {
        return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    };
    struct Process
    {
        QString name;
        QString type;
        // True for a process that is registered on the order as a whole; its card has a total but
        // no bundles.
        bool whole = false;
        qint64 sum = 0; // of the whole order
    };
    QVector<Process> processes;
    // From a process's name to its index in `processes`. Names are trimmed, empty ones left out,
    // and of two equal ones the first list to name it wins.
    QHash<QByteArray, int> byName;
    sqlite3_stmt *st = prepare("SELECT bcpgy, cpgf, cpgy FROM orders WHERE _id = ? AND belong_id = ?");
    if (sqlite3_step(st) == SQLITE_ROW) {
        for (int list = 0; list < 3; ++list) {
            for (const QJsonValue &v : QJsonDocument::fromJson(text(st, list)).array()) {
                const QString name = v.toObject().value(QStringLiteral("zgyname")).toString().trimmed();
                if (name.isEmpty() || byName.contains(name.toUtf8()))
                    continue;
                const QString type = v.toObject().value(QStringLiteral("bundletype")).toString();
                byName.insert(name.toUtf8(), processes.size());
                processes.append({ name, type, type == QStringLiteral("整单登记") });
            }
        }
    }
    sqlite3_finalize(st);
    QHash<QByteArray, QVector<qint64>> done; // bundle -> per process
    st = prepare("SELECT bundle_id, zgyname, SUM(num) FROM registrations WHERE mainid = ? AND belong_id = ?"
                 " AND deleted = 0 GROUP BY bundle_id, zgyname");
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Registrations of a process the order no longer names have no card to go to and are
        // skipped.
        const auto at = byName.constFind(text(st, 1));
        if (at == byName.constEnd())
            continue;
        const qint64 sum = sqlite3_column_int64(st, 2);
        // Adds up over all bundles and also takes registrations without one; only the cards of
        // whole-order processes use it.
        processes[*at].sum += sum;
        if (sqlite3_column_type(st, 0) != SQLITE_NULL) {
            QVector<qint64> &sums = done[text(st, 0)];
            // Grows a new entry to one place per process, filled with zeros, so a process without
            // registrations on this bundle reads as 0. The assignment below need not add, because
            // the grouping gives one row per bundle and process.
            sums.resize(processes.size());
            sums[*at] = sum;
        }
    }
    sqlite3_finalize(st);
    struct Bundle
    {
        QByteArray id;
        qint64 number = 0;
        qint64 num = 0;
    };
    QVector<Bundle> bundles;
    QStringList colours, sizes;
    qint64 cut = 0;
    // The row number settles the order of bundles with equal numbers. The sequence matters, as the
    // text must match the reply byte for byte, and colours and sizes are listed in the order in
    // which they first appear.
    st = prepare("SELECT _id, bundleno, num, colour, size FROM bundles WHERE mainid = ? AND belong_id = ?"
                 " AND deleted = 0 ORDER BY bundleno, rowid");
    while (sqlite3_step(st) == SQLITE_ROW) {
        bundles.append({ text(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2) });
        cut += bundles.last().num;
        const QString colour = QString::fromUtf8(text(st, 3));
        const QString size = QString::fromUtf8(text(st, 4));
        if (!colours.contains(colour))
            colours << colour;
        if (!sizes.contains(size))
            sizes << size;
    }
    sqlite3_finalize(st);

    // The text is put together by hand, with the keys of each object in alphabetical order as
    // QJsonObject keeps them. A key added or moved in the service's reply has to be followed here,
    // or benchFinishedCards stops the bench.
    std::string out = "{\"data\":{\"allColours\":[";
    for (int i = 0; i < colours.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        standin::appendJsonString(&out, colours.at(i));
    }
    out.append("],\"allSizes\":[");
    for (int i = 0; i < sizes.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        standin::appendJsonString(&out, sizes.at(i));
    }
    out.append("],\"bundleProgressList\":[");
    const QVector<qint64> none(processes.size());
    // At most ten processes, the page size asked for in benchFinishedCards.
    for (int p = 0; p < processes.size() && p < 10; ++p) {
        out.append(p > 0 ? ",{\"bundleStates\":[" : "{\"bundleStates\":[");
        // These two values are right for a whole-order process: its own sum against all pieces
        // cut. For the others both are set to 0 and added up again bundle by bundle, which leaves
        // out registrations that belong to no listed bundle.
        qint64 finished = processes.at(p).sum;
        qint64 target = cut;
        if (!processes.at(p).whole) {
            finished = 0;
            target = 0;
            for (int i = 0; i < bundles.size(); ++i) {
                const Bundle &b = bundles.at(i);
                const auto sums = done.constFind(b.id);
                const qint64 d = sums == done.constEnd() ? 0 : sums->at(p);
                // The tests run in this order: nothing registered gives 0, a bundle without pieces
                // 4, and then exactly full 1, fewer 2, more 3. On a bundle of 20 pieces, 20
                // registered give 1, 12 give 2 and 25 give 3; 5 registered on a bundle of 0 pieces
                // give 4.
                const int state = d == 0 ? 0 : b.num <= 0 ? 4 : d == b.num ? 1 : d < b.num ? 2 : 3;
                out.append(i > 0 ? ",{\"bundle\":\"" : "{\"bundle\":\"");
                standin::appendDecimal(&out, b.number);
                out.append("\",\"color\":");
                standin::appendJsonNumber(&out, state);
                out.append(",\"finishedNum\":");
                standin::appendJsonNumber(&out, double(d));
                out.append(",\"targetNum\":");
                standin::appendJsonNumber(&out, double(b.num));
                out.push_back('}');
                finished += d;
                target += b.num;
            }
        }
        out.append("],\"bundletype\":");
        standin::appendJsonString(&out, processes.at(p).type);
        out.append(",\"totalFinished\":");
        standin::appendJsonNumber(&out, double(finished));
        out.append(",\"totalTarget\":");
        standin::appendJsonNumber(&out, double(target));
        out.append(",\"zgyname\":");
        standin::appendJsonString(&out, processes.at(p).name);
        out.push_back('}');
    }
    out.append("],\"cuttingList\":[");
    // The reply holds one 0 per bundle here, so the floor has to write them too.
    for (int i = 0; i < bundles.size(); ++i)
        out.append(i > 0 ? ",0" : "0");
    out.append(
        processes.size() > 10 ? "],\"hasMore\":true,\"totalBundles\":" : "],\"hasMore\":false,\"totalBundles\":");
    standin::appendJsonNumber(&out, double(bundles.size()));
    out.append("},\"message\":\"\",\"status\":1}");
    return out;
}

// The first page of cards of a finished order over HTTP on a kept
// connection, against the floor on a kept connection in this process; the
// floor's text must be the reply's.
void benchFinishedCards(
    const QString &source, const QString &copy, const Session &session, const QString &orderId, int bundles, int runs)
{
    // The first page of ten processes with no filter is the one case floorCards can produce;
    // another page, size or filter here would make the two texts differ.
    const std::string body = compact(QJsonObject { { QStringLiteral("mainid"), orderId }, { QStringLiteral("page"), 0 },
        { QStringLiteral("pageSize"), 10 }, { QStringLiteral("filterColours"), QJsonArray() },
        { QStringLiteral("filterSizes"), QJsonArray() } });
    QList<double> floor;
    std::string reply;
    const QList<double> served = servedOnAKeptConnection(
        source, copy, session, QStringLiteral("/admin/getallbundlesprogress"), body, runs, &reply);
    sqlite3 *db = openDb(copy);
    // A negative cache size is counted in KiB, so this allows about 16 MB. It holds for this
    // connection only.
    sqlite3_exec(db, "PRAGMA cache_size = -16000", nullptr, nullptr, nullptr);
    // All rounds run in one read transaction, so SQLite need not take and give back its read lock,
    // or check for changes, at each statement.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer t;
        t.start();
        const std::string text = floorCards(db, session.belongId, orderId);
        const double took = t.nsecsElapsed() / 1e6;
        if (text != reply) {
            // Finds the first byte that differs, so that the message can show the reply from 40
            // bytes before it. The two texts run to many thousands of bytes, and saying only that
            // they differ would be of little help.
            size_t at = 0;
            while (at < text.size() && at < reply.size() && text[at] == reply[at])
                ++at;
            fail(QStringLiteral("the floor's cards differ from the reply at byte %1 of %2: %3")
                     .arg(at)
                     .arg(reply.size())
                     .arg(QString::fromStdString(reply.substr(at > 40 ? at - 40 : 0, 120))));
        }
        if (i > 0)
            floor << took;
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    g_rows << Row { QStringLiteral("order of %L1 bundles finished (nine processes on every bundle):"
                                   " bundle cards of nine processes")
                        .arg(bundles),
        ms(median(served)),
        QStringLiteral("one aggregate and one pass over the bundles, in process ") + ms(median(floor)),
        ratioText(median(served), median(floor)), QStringLiteral("<= 1.5x") };
}

// An order of 30,000 bundles through nine processes (one named with 500
// letters), each registered on some of them: its bundle cards, the batch
// dialog's bundles, the print list and one process by bundle, as the
// large order's reads are measured.
void benchBundleLists()
{
    const int bundles = g_quick ? 3000 : 30000;
    const int runs = g_quick ? 1 : 3;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("bundles.sqlite"));
    const Session session = demoDatabase(source);
    // A name of 500 Chinese characters, 1,500 bytes in UTF-8, so the cost of comparing, grouping
    // and sending long names shows.
    const QString longName = QString(500, QChar(0x7F1D));
    QString orderId;
    {
        standin::Db db;
        db.open(source);
        standin::trustOwnSchema(db, standin::allModules());
        // The first open order by row number is emptied and refilled below, so it matters only
        // that registering is not locked on it.
        orderId = db.scalar(QStringLiteral("SELECT _id FROM orders WHERE belong_id = ? AND deleted = 0"
                                           " AND lockorder = 0 AND lockregister = 0 AND stopregister = 0"
                                           " ORDER BY rowid LIMIT 1"),
                        { session.belongId })
                      .toString();
        if (orderId.isEmpty())
            fail(QStringLiteral("the demo factory has no open order"));
        QJsonArray processes;
        const QStringList names { QStringLiteral("裁片检查"), QStringLiteral("车缝"), QStringLiteral("锁边"),
            QStringLiteral("上领"), QStringLiteral("钉扣"), QStringLiteral("整烫"), QStringLiteral("包装"),
            QStringLiteral("质检"), longName };
        // All nine go into one of the order's three lists and the other two are emptied, so the
        // cards show these nine and no others. One of them is registered on the whole order, which
        // makes the cards cover both kinds.
        for (const QString &name : names)
            processes.append(QJsonObject { { QStringLiteral("zgyname"), name },
                { QStringLiteral("bundletype"),
                    name == QStringLiteral("整烫") ? QStringLiteral("整单登记") : QStringLiteral("分扎登记") },
                { QStringLiteral("measure"), QStringLiteral("计件方式") },
                { QStringLiteral("price"), QStringLiteral("0.5") } });
        db.exec(QStringLiteral("UPDATE orders SET bcpgy = '[]', cpgf = ?, cpgy = '[]' WHERE _id = ?"),
            { QString::fromUtf8(QJsonDocument(processes).toJson(QJsonDocument::Compact)), orderId });
        // The order's own registrations and bundles are removed, so that the counts in the table
        // are exactly those made here.
        db.exec(QStringLiteral("DELETE FROM registrations WHERE mainid = ?"), { orderId });
        db.exec(QStringLiteral("DELETE FROM bundles WHERE mainid = ?"), { orderId });
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Bundle n gets the number n + 1, one of six colours and one of five sizes, and 120
        // bundles share a batch: n = 250 is in 1 + 250 / 120 = 3, written '第3床'. Every ninth
        // bundle carries a loss of 0.5.
        db.exec(QStringLiteral(
                    "INSERT INTO bundles (_id, belong_id, mainid, bundleno, sequence, colour, size, num,"
                    " batch, loss, des, work, workid, created_at)"
                    " WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < ? - 1)"
                    " SELECT 'benchcut' || n, ?, ?, 1 + n, 1 + n % 6,"
                    " CASE n % 6 WHEN 0 THEN '红' WHEN 1 THEN '藏青' WHEN 2 THEN '白' WHEN 3 THEN '黑'"
                    "   WHEN 4 THEN '卡其' ELSE '灰' END,"
                    " CASE n % 5 WHEN 0 THEN 'S' WHEN 1 THEN 'M' WHEN 2 THEN 'L' WHEN 3 THEN 'XL' ELSE 'XXL' END,"
                    " 20, '第' || (1 + n / 120) || '床', CASE n % 9 WHEN 0 THEN 0.5 ELSE 0 END, '',"
                    " '裁床', ?, ? - n FROM k"),
            { bundles, session.belongId, orderId, session.userId, now });
        // The first three processes on every bundle, the long one on every
        // other: a registration each.
        db.exec(QStringLiteral("INSERT INTO registrations (_id, belong_id, mainid, bundle_id, zgyname, userid, num,"
                               " price, created_at, measure, bundletype)"
                               " SELECT 'benchreg' || p.key || '-' || b.rowid, b.belong_id, b.mainid, b._id, p.value,"
                               " ?, 20, '0.5', ?, '计件方式', '分扎登记'"
                               " FROM bundles b JOIN json_each(?) p"
                               " WHERE b.mainid = ? AND (p.key < 3 OR b.rowid % 2 = 0)"),
            { session.userId, now,
                QString::fromUtf8(QJsonDocument(QJsonArray { names.at(0), names.at(1), names.at(2), longName })
                                      .toJson(QJsonDocument::Compact)),
                orderId });
        db.close();
    }
    const QList<OrderRead> reads {
        { QStringLiteral("bundle cards of nine processes"), QStringLiteral("/admin/getallbundlesprogress"),
            { { QStringLiteral("mainid"), orderId }, { QStringLiteral("page"), 0 }, { QStringLiteral("pageSize"), 10 },
                { QStringLiteral("filterColours"), QJsonArray() }, { QStringLiteral("filterSizes"), QJsonArray() } } },
        { QStringLiteral("bundle cards of one colour"), QStringLiteral("/admin/getallbundlesprogress"),
            { { QStringLiteral("mainid"), orderId }, { QStringLiteral("page"), 0 }, { QStringLiteral("pageSize"), 10 },
                { QStringLiteral("filterColours"), QJsonArray { QStringLiteral("藏青") } },
                { QStringLiteral("filterSizes"), QJsonArray() } } },
        { QStringLiteral("the batch dialog's bundles"), QStringLiteral("/admin/getcuttinglistforbatch"),
            { { QStringLiteral("mainid"), orderId } } },
        { QStringLiteral("the print list"), QStringLiteral("/admin/getcuttingforprint"),
            { { QStringLiteral("mainid"), orderId }, { QStringLiteral("filterType"), QStringLiteral("all") } } },
        { QStringLiteral("the process of 500 letters by bundle"), QStringLiteral("/admin/getzgyjggsumbybundle"),
            { { QStringLiteral("mainid"), orderId }, { QStringLiteral("zgyname"), longName } } },
    };
    measureOrderReads(source, dir.filePath(QStringLiteral("run.sqlite")), session,
        QStringLiteral("order of %L1 bundles: ").arg(bundles), reads, runs);

    // The order finished: every bundle registered once in each of the nine
    // processes. Its first page of cards over HTTP against the floor.
    const QString finished = dir.filePath(QStringLiteral("finished.sqlite"));
    // Starts from the database as built above, since the reads worked on a copy. It already has
    // the right bundles and processes, and only the registrations are made anew.
    freshCopy(source, finished);
    {
        standin::Db db;
        db.open(finished);
        standin::trustOwnSchema(db, standin::allModules());
        db.exec(QStringLiteral("DELETE FROM registrations WHERE mainid = ?"), { orderId });
        // Joins each bundle with each process in the order's list, so the full run stores 30,000 x
        // 9 = 270,000 registrations of 20 pieces, the whole of each bundle. The kind of
        // registration comes from the process itself.
        db.exec(QStringLiteral("INSERT INTO registrations (_id, belong_id, mainid, bundle_id, zgyname, userid, num,"
                               " price, created_at, measure, bundletype, bundleno)"
                               " SELECT 'benchdone' || p.key || '-' || b.rowid, b.belong_id, b.mainid, b._id, p.value"
                               " ->> '$.zgyname', ?, 20, '0.5', ?, '计件方式', p.value ->> '$.bundletype', b.bundleno"
                               " FROM bundles b JOIN orders o ON o._id = b.mainid JOIN json_each(o.cpgf) p"
                               " WHERE b.mainid = ?"),
            { session.userId, QDateTime::currentSecsSinceEpoch(), orderId });
        db.close();
    }
    // Run on a separate file name, so the master of the finished order stays unchanged.
    benchFinishedCards(finished, dir.filePath(QStringLiteral("finishedrun.sqlite")), session, orderId, bundles, runs);
}

// ---------------------------------------------------------------- cutting batch change

void benchCutBatch()
{
    const int bundles = g_quick ? 20 : 1000;
    const int processes = g_quick ? 1 : 4;
    const int repeats = g_quick ? 1 : 3;
    QTemporaryDir dir;
    Server standin;
    standin.start(binary(TESS_BENCH_STANDIN),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
            dir.filePath(QStringLiteral("standin.sqlite")), QStringLiteral("--seed"), QStringLiteral("demo") });
    QStringList session;
    QStringList order;
    {
        // A first run of the measuring program signs in, prepares an order with the bundles and
        // prints what the later runs need. They all work on that order, so none of them spends its
        // time on preparing.
        QProcess p;
        p.setProcessEnvironment(guiEnvironment(dir.path()));
        p.start(binary(TESS_BENCH_CUTBATCH),
            { QStringLiteral("setup"), QString::number(standin.port), QString::number(bundles) });
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            fail(
                QStringLiteral("cutting batch setup failed: %1").arg(QString::fromLocal8Bit(p.readAllStandardError())));
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            const QStringList words = QString::fromUtf8(line).split(QLatin1Char(' '));
            if (words.value(0) == QLatin1String("session"))
                session = words.mid(1);
            else if (words.value(0) == QLatin1String("order"))
                order = words.mid(1);
        }
        // Both lines carry three values, which are passed on unread as arguments of the later
        // runs. A wrong number would shift the arguments behind them, so it is checked here.
        if (session.size() != 3 || order.size() != 3)
            fail(QStringLiteral("cutting batch setup printed no session"));
    }
    PairedRounds rounds;
    int value = 100; // each run sets a larger quantity than the last
    for (int i = 0; i < processes; ++i) {
        ProgramRuns client, raw;
        for (const char *mode : { "client", "raw" }) {
            QTemporaryDir home;
            runProgram(binary(TESS_BENCH_CUTBATCH),
                QStringList { QLatin1String(mode), QString::number(standin.port) } + session + order
                    + QStringList { QString::number(bundles), QString::number(repeats), QString::number(value) },
                QByteArray(mode) == "client" ? &client : &raw, home.path());
            // Moves on by the number of repeats: with three of them the first client run gets 100,
            // the baseline 103 and the next client run 106. No run is thus asked to set what the
            // bundles already hold.
            value += repeats;
        }
        rounds.add(client.times, raw.times);
    }
    standin.stop();
    const double c = median(rounds.project);
    const double r = median(rounds.baseline);
    g_rows << Row { QStringLiteral("cutting form batch change of %L1 bundles on the stand-in").arg(bundles), ms(c),
        QStringLiteral("%L1 sequential Qt requests ").arg(bundles) + ms(r), rounds.ratio(), QStringLiteral("<= 1.1x") };
}

// ---------------------------------------------------------------- print list beside readers

// Eight sessions of the demo's workers loop the print list of an order of
// 20,000 bundles (never paged, sent in pieces); another user's trivial read
// beside them, against the same read alone, and the stand-in's peak memory.
void benchPrintList()
{
    const int bundles = g_quick ? 2000 : 20000;
    const double seconds = g_quick ? 1.0 : 10.0;
    QTemporaryDir dir;
    Server standin;
    standin.start(binary(TESS_BENCH_STANDIN),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
            dir.filePath(QStringLiteral("standin.sqlite")), QStringLiteral("--seed"), QStringLiteral("demo") });
    const Session admin = login(standin.port);
    QString order;
    // Tries the orders of the list in turn until one takes all the bundles; a locked one, for
    // example, refuses them.
    for (const QJsonValue &o : postJson(standin.port, admin, "/admin/getorderlist",
             QJsonObject { { QStringLiteral("limit"), 50 }, { QStringLiteral("offset"), 0 },
                 { QStringLiteral("filterMode"), QStringLiteral("all") } })
                                   .value(QStringLiteral("data"))
                                   .toArray()) {
        int added = 0;
        // Sent in parts of at most 10,000, so 20,000 bundles take two requests. `added` counts
        // only what was accepted.
        while (added < bundles) {
            QJsonArray add;
            for (int i = 1; i <= qMin(10000, bundles - added); ++i)
                add.append(QJsonObject { { QStringLiteral("bundle"), i }, { QStringLiteral("num"), 10 },
                    { QStringLiteral("size"), QStringLiteral("M") }, { QStringLiteral("colour"), QStringLiteral("红") },
                    { QStringLiteral("sequence"), QString::number(i) },
                    { QStringLiteral("batch"), QStringLiteral("1") }, { QStringLiteral("des"), QString() } });
            const QJsonObject reply = postJson(standin.port, admin, "/admin/addcutting",
                QJsonObject { { QStringLiteral("mainid"), o.toObject().value(QStringLiteral("_id")) },
                    { QStringLiteral("data"), add } });
            // A refusal gives up this order, and the check after the loop then sends the search on
            // to the next.
            if (reply.value(QStringLiteral("status")).toInt() != 1)
                break;
            added += add.size();
        }
        if (added >= bundles) {
            order = o.toObject().value(QStringLiteral("_id")).toString();
            break;
        }
    }
    if (order.isEmpty())
        fail(QStringLiteral("no demo order took %1 bundles").arg(bundles));
    const std::string listBody = compact(
        QJsonObject { { QStringLiteral("mainid"), order }, { QStringLiteral("filterType"), QStringLiteral("all") } });
    // Two accounts, so the eight sessions are shared out four to each. None of them is the
    // administrator's, whose session does the trivial reads.
    const QStringList phones { QStringLiteral("13800000005"), QStringLiteral("13800000006") };

    // Asks the same light question again and again for the given time and returns each answer's
    // time. The pause of 5 ms keeps these reads from being a load of their own.
    auto trivialReads = [&](double forSeconds) {
        httplib::Client client("127.0.0.1", standin.port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_read_timeout(60, 0);
        QList<double> times;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < forSeconds * 1000) {
            QElapsedTimer timer;
            timer.start();
            auto res
                = client.Post("/admin/getorderlistbyids", headers(admin, false), R"({"ids":""})", "application/json");
            times << timer.nsecsElapsed() / 1e6;
            if (!res || res->body.find("\"status\":1") == std::string::npos)
                fail(QStringLiteral("a trivial read beside the print lists failed"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return times;
    };
    // Measured before the loops start, with the same function and connection settings, so the
    // print lists are the one difference between the two series.
    const QList<double> alone = trivialReads(g_quick ? 0.5 : 3.0);
    std::atomic<bool> stop { false };
    std::atomic<long> lists { 0 };
    std::vector<std::thread> loopers;
    for (int i = 0; i < 8; ++i) {
        const Session s = login(standin.port, phones.at(i % phones.size()));
        // Takes the session by value, because the loop variable is gone by the time the thread
        // uses it.
        loopers.emplace_back([&, s] {
            httplib::Client client("127.0.0.1", standin.port);
            client.set_keep_alive(true);
            client.set_read_timeout(120, 0);
            while (!stop) {
                auto res = client.Post("/admin/getcuttingforprint", headers(s, false), listBody, "application/json");
                if (!res || res->body.find("\"status\":1") == std::string::npos)
                    fail(QStringLiteral("a print list failed"));
                ++lists;
            }
        });
    }
    // Gives the loops half a second to reach their steady state, so the first reads measured
    // already stand beside eight lists under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const QList<double> beside = trivialReads(seconds);
    stop = true;
    for (std::thread &t : loopers)
        t.join();
    qint64 peakMb = 0;
    QFile status(QStringLiteral("/proc/%1/status").arg(standin.process.processId()));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peakMb = line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    }
    standin.stop();
    g_rows << Row { QStringLiteral("another user's trivial read beside 8 sessions looping a %L1-bundle print list, p99")
                        .arg(bundles),
        ms(percentile(beside, 0.99)), QStringLiteral("alone ") + ms(percentile(alone, 0.99)),
        ratioText(percentile(beside, 0.99), percentile(alone, 0.99)), QStringLiteral("< 100 ms") };
    g_rows << Row { QStringLiteral("stand-in peak memory while they loop (%1 lists)").arg(lists.load()),
        QStringLiteral("%1 MB").arg(peakMb), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("< 300 MB") };
}

// The floor under the stand-in: the same order page (its query and record
// code) on a connection each worker keeps open, a batch of registrations
// inserted in one transaction, and a save of one registration by the very
// statements the stand-in runs for it, on cpp-httplib with TCP_NODELAY. No
// routing, no checks, and for the page and the batch no session and no
// replay: what the stand-in spends beyond this is its own per-request work.
// `unsynced`: its commits are synced to disk only at checkpoints, as the
// stand-in's were.
int serveFloor(const QString &dbPath, const QString &belongId, bool unsynced)
{
    // Lets one request write at a time, within this process. SQLite admits one writer anyway, and
    // waiting on a mutex hands the turn on at once, where waiting on the database's lock means
    // asking again after a pause.
    std::mutex writeLock;
    auto connection = [&dbPath, unsynced]() -> standin::Db & {
        // One connection per worker thread, opened at the thread's first request and kept as long
        // as the thread lives. The handlers thus need no lock to read and pay no opening cost per
        // request.
        thread_local standin::Db db;
        if (!db.isOpen()) {
            db.open(dbPath);
            // The registrations' triggers keep its text index.
            standin::trustOwnSchema(db, standin::allModules());
            // In write-ahead mode this setting syncs the log only when it is written back to the
            // database, not at each commit. It belongs to the connection, so each worker has to
            // set it for itself.
            if (unsynced)
                db.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        }
        return db;
    };
    auto json = [](const QJsonObject &reply, httplib::Response &res) {
        res.set_content(
            QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString(), "application/json; charset=utf-8");
    };
    httplib::Server server;
    server.set_tcp_nodelay(true);
    // Sixteen workers, twice the eight connections the bench uses against the floor, so a kept
    // connection does not have to wait for a thread.
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.Post("/admin/getorderlist", [&](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        standin::Db &db = connection();
        const QString where = QStringLiteral("o.belong_id = ? AND o.deleted = 0 AND 1");
        // The same condition and values serve the count and the page, so the two cannot speak of
        // different orders.
        const QVariantList values { belongId };
        const qint64 limit = standin::intArg(body, QStringLiteral("limit"), 20);
        const qint64 offset = standin::intArg(body, QStringLiteral("offset"), 0);
        const qint64 allCount
            = db.scalar(QStringLiteral("SELECT COUNT(*) FROM orders o WHERE ") + where, values).toLongLong();
        const QString servedAt = standin::servedAt(
            [&req](const char *name) { return QString::fromStdString(req.get_header_value(name)); });
        json(standin::ok(standin::orderPage(db, servedAt, where, values, limit, offset),
                 QJsonObject { { QStringLiteral("type"), QStringLiteral("SUCCESS") },
                     { QStringLiteral("allCount"), allCount }, { QStringLiteral("offset"), offset } }),
            res);
    });
    server.Post("/admin/addzgy", [&](const httplib::Request &req, httplib::Response &res) {
        const QJsonArray records = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).array();
        standin::Db &db = connection();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Taken after the request has been parsed, so that the parsing of several requests can go
        // on side by side and only the inserts wait for each other.
        std::lock_guard<std::mutex> lock(writeLock);
        // The records of one request share a single commit, so a batch of 20 costs one sync to
        // disk instead of 20.
        db.transaction([&] {
            for (const QJsonValue &v : records) {
                const QJsonObject r = v.toObject();
                auto text = [&r](const char *key) { return r.value(QLatin1String(key)).toVariant().toString(); };
                db.exec(QStringLiteral("INSERT INTO registrations (_id, belong_id, mainid, bundle_id, zgyname, userid,"
                                       " num, price, created_at, settled, measure, bundletype, gyname, wage, loss,"
                                       " remark, work, batch, pushname, pushid, logo)"
                                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, '', '', ?, '0', ?, ?, '', ?, ?, '')"),
                    { standin::newId(), belongId, text("mainid"), text("maincutid"), text("zgyname"), text("workid"),
                        text("num").toLongLong(), text("price"), now, QStringLiteral("计件方式"), text("wage"),
                        text("desc"), text("work"), text("work"), text("workid") });
            }
        });
        json(standin::ok(QJsonValue(), QJsonObject { { QStringLiteral("count"), records.size() } }), res);
    });
    // A save of one registration as the stand-in's statements make it: the
    // same SQL texts, prepared once on this worker's kept connection, each
    // run once a request with the values they take, and none of the work
    // around them (no routing, no checks of the values, no watch). The
    // session, the rights and the earlier reply are read before the write
    // turn, as the stand-in reads them; the rest is one transaction. The
    // order and the bundle are the reads the piece limit stands on; the
    // registrations stored on the bundle are read by the stand-in only for
    // a process with a bound, and the bench's processes have none.
    qint64 nextPurge = 0; // under the write lock
    server.Post("/floor/save", [&](const httplib::Request &req, httplib::Response &res) {
        const QByteArray text = QByteArray::fromStdString(req.body);
        // The first element only: this route takes the batch of one registration that benchStandin
        // sends it.
        const QJsonObject r = QJsonDocument::fromJson(text).array().first().toObject();
        auto field = [&r](const char *key) { return r.value(QLatin1String(key)).toVariant().toString(); };
        const QString userId = QString::fromStdString(req.get_header_value("username"));
        const QString requestId = QString::fromStdString(req.get_header_value("X-Request-Id"));
        const QString path = QStringLiteral("/admin/addzgy");
        standin::Db &db = connection();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QVariantMap session
            = db.one(QStringLiteral("SELECT s.token_hash, u._id, u.belong_id, u.openid "
                                    "FROM sessions s JOIN users u ON u._id = s.user_id "
                                    "WHERE s.token_hash = ? AND s.user_id = ? AND s.expires_at > ? AND u.deleted = 0 "
                                    "AND u.status = '同意使用'"),
                { standin::sha256Hex(QString::fromStdString(req.get_header_value("password"))), userId, now });
        const QString factory = session.value(QStringLiteral("belong_id")).toString();
        // Found, or the bench would time a save of nothing.
        const auto refused = [&res](const char *what) {
            res.set_content(std::string(R"({"status":0,"message":")") + what + "\"}", "application/json");
        };
        if (factory.isEmpty())
            return refused("no session");
        db.one(QStringLiteral("SELECT permissions, allowViewAllOrder, allowEditAddOrder, allowEditModifyCut,"
                              " allowEditModifyRegister, allowViewWageManagement FROM users WHERE _id = ?"),
            { userId });
        const qint64 kept = standin::Router::kReplaySeconds;
        db.one(QString::fromLatin1(standin::Router::kReplayLookSql),
            { userId, path, requestId, now - kept });
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
        const QString reply = QStringLiteral(R"({"count":1,"message":"","status":1})");
        // Set to false inside the transaction when a row is missing. The reply can only be chosen
        // once the transaction is over, so the finding has to be carried out of the lambda.
        bool stored = true;
        std::lock_guard<std::mutex> lock(writeLock);
        db.transaction([&] {
            const QString pushName
                = db.scalar(QStringLiteral("SELECT name FROM users WHERE _id = ?"), { userId }).toString();
            const QVariantMap order
                = db.one(QStringLiteral("SELECT * FROM orders WHERE _id = ? AND belong_id = ? AND deleted = 0"),
                    { field("mainid"), factory });
            const QVariantMap bundle = db.one(QStringLiteral("SELECT _id, batch, size, bundleno, num, loss FROM bundles"
                                                             " WHERE _id IN (SELECT value FROM json_each(?))"
                                                             " AND mainid = ? AND belong_id = ? AND deleted = 0"),
                { QStringLiteral("[\"%1\"]").arg(field("maincutid")), field("mainid"), factory });
            const QVariantMap worker = db.one(QStringLiteral("SELECT name, pricepriority FROM users"
                                                             " WHERE _id = ? AND belong_id = ? AND deleted = 0"),
                { field("workid"), factory });
            if (order.isEmpty() || bundle.isEmpty() || worker.isEmpty()) {
                stored = false;
                return;
            }
            const qint64 num = field("num").toLongLong();
            // The values stand in the order in which kInsertRegistrationRowsSql takes them from
            // the array, so a column added there needs its place here. The statement takes a JSON
            // list of rows, of which this is the only one.
            const QJsonArray row { standin::newId(), field("mainid"), field("maincutid"), field("zgyname"),
                field("workid"), num, field("price"), QString(), QString(), field("wage"), field("desc"),
                worker.value(QStringLiteral("name")).toString(), bundle.value(QStringLiteral("batch")).toString(),
                order.value(QStringLiteral("logo")).toString(),
                standin::pieceCents(standin::parseMoney(field("price"), standin::money::kPrice), num),
                bundle.value(QStringLiteral("bundleno")).toLongLong() };
            db.exec(QString::fromLatin1(standin::kInsertRegistrationRowsSql),
                { QString::fromUtf8(QJsonDocument(QJsonArray { row }).toJson(QJsonDocument::Compact)), factory, now,
                    QStringLiteral("计件方式"), pushName, userId });
            // Old replies are purged at most once a second, however many saves arrive in it: after
            // a purge at second 100 the next waits until 101.
            if (now >= nextPurge) {
                db.exec(QString::fromLatin1(standin::Router::kReplayPurgeSql),
                    { now - kept });
                nextPurge = now + 1;
            }
            // The reply is kept in the same transaction as the registration, so either both are
            // stored or neither is. It is kept with a hash of the body, beside the user, the path
            // and the request id it belongs to.
            db.exec(QString::fromLatin1(standin::Router::kReplayKeepSql),
                { userId, path, requestId, reply, hash, now });
        });
        if (!stored)
            return refused("no such order, bundle or worker");
        res.set_content(reply.toStdString(), "application/json; charset=utf-8");
    });
    // The system picks a free port. The line below tells it to Server::start, which searches for
    // the address in it, so its form must not change.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::printf("floor server on http://127.0.0.1:%d\n", port);
    // The output goes into a pipe, where it would otherwise stay in the buffer while the next call
    // serves requests, and the starting process would wait in vain.
    std::fflush(stdout);
    // Serves until the process is ended from outside, which Server::stop does.
    server.listen_after_bind();
    return 0;
}

int serve(const QString &replyFile, bool noDelay)
{
    QFile file(replyFile);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(replyFile));
    // Read once into memory before the server starts, so that a request costs no file access.
    const std::string reply = file.readAll().toStdString();
    // The library as it comes; with noDelay, TCP_NODELAY too, so that its
    // replies are not held back by Nagle's algorithm.
    httplib::Server server;
    server.set_tcp_nodelay(noDelay);
    // The pattern matches any path, so the same reply answers whatever the measuring programs
    // post, and their checks for status 1 pass if the file holds such a reply.
    server.Post(".*",
        [&reply](const httplib::Request &, httplib::Response &res) { res.set_content(reply, "application/json"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::printf("trivial server on http://127.0.0.1:%d\n", port);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The two server modes are looked at before the other options, because the bench starts itself
    // with them. They depend on the number of arguments, so --serve or --floor with too few or too
    // many ends in the usage message below.
    if ((args.size() == 3 || args.size() == 4) && args.at(1) == QLatin1String("--serve"))
        return serve(args.at(2), args.size() == 4 && args.at(3) == QLatin1String("--nodelay"));
    if ((args.size() == 4 || args.size() == 5) && args.at(1) == QLatin1String("--floor"))
        return serveFloor(args.at(2), args.at(3), args.size() == 5 && args.at(4) == QLatin1String("normal"));
    // The order here is the order in which the parts run and their rows appear. The names are what
    // --only accepts; they also make up the usage message, so a new part needs nothing but an
    // entry.
    const struct
    {
        const char *name;
        void (*run)();
    } parts[] = { { "start", benchStart }, { "orderlist", benchOrderList }, { "settlement", benchSettlementWorkbook },
        { "workbookrows", benchWorkbookRows }, { "wageexport", benchWageExport }, { "cutsheet", benchCutSheet },
        { "wageregistrations", benchWageRegistrations }, { "periodread", benchPeriodRead },
        { "bundlegeneration", benchBundleGeneration }, { "dashboard", benchDashboard },
        { "orderimport", benchOrderImport }, { "standin", benchStandin }, { "growth", benchGrowth },
        { "cutbatch", benchCutBatch }, { "printlist", benchPrintList }, { "search", benchRegistrationSearch },
        { "regreads", benchRegistrationReads }, { "largeorder", benchLargeOrder },
        { "bundlelists", benchBundleLists } };
    QStringList only;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--quick")) {
            g_quick = true;
        } else if (args.at(i) == QLatin1String("--only") && i + 1 < args.size()) {
            // Takes the next argument as a list separated by commas, such as "start,orderlist",
            // and skips over it. Without a following argument --only falls through to the usage
            // message.
            only = args.at(++i).split(QLatin1Char(','));
        } else {
            QStringList names;
            for (const auto &part : parts)
                names << QLatin1String(part.name);
            fail(QStringLiteral("usage: tess-bench [--quick] [--only %1]").arg(names.join(QLatin1Char(','))));
        }
    }
    // Does the same as --quick for callers that can set an environment variable but not pass an
    // option.
    if (qEnvironmentVariableIsSet("TESS_BENCH_QUICK"))
        g_quick = true;

    // Goes through the parts in their own order, whatever the order in --only. A name there that
    // matches no part runs nothing, so a misspelt one shows only by its rows being absent.
    for (const auto &part : parts) {
        if (only.isEmpty() || only.contains(QLatin1String(part.name)))
            part.run();
    }
    // Printed above the table, so that the figures of a shortened run are not taken for results.
    if (g_quick)
        std::printf("quick run: every measurement ran; the figures below are not measurements.\n");
    printTable();
    return 0;
}
