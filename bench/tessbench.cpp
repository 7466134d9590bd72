// Runs every measurement of the bench and prints one table: the project
// beside its plain baseline measured in the same run, medians of repeated
// runs, and their ratio.
//
//     tess-bench [--quick]              the table
//     tess-bench --serve REPLY_FILE     the trivial server (a baseline)
//
// --quick only checks that every measurement runs: one short run each and
// smaller data. Its figures mean nothing.

#include <httplib.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

bool g_quick = false;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "tess-bench: %s\n", qPrintable(what));
    std::exit(1);
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const int n = v.size();
    return n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2;
}

// ---------------------------------------------------------------- table

struct Row
{
    QString what;
    QString project;
    QString baseline;
    QString ratio;
    QString target;
};
QList<Row> g_rows;

QString ms(double v)
{
    return v < 10 ? QString::number(v, 'f', 2) + QStringLiteral(" ms")
                  : QString::number(v, 'f', 1) + QStringLiteral(" ms");
}

QString ratioText(double a, double b)
{
    if (b <= 0)
        return QStringLiteral("-");
    return QString::number(a / b, 'f', a / b < 0.1 ? 3 : 2) + QLatin1Char('x');
}

int displayWidth(const QString &s)
{
    int w = 0;
    for (const QChar c : s)
        w += c.unicode() >= 0x2E80 ? 2 : 1;
    return w;
}

void printTable()
{
    const QStringList head { QStringLiteral("what"), QStringLiteral("project"), QStringLiteral("raw baseline"),
        QStringLiteral("ratio"), QStringLiteral("target") };
    QVector<int> widths(5, 0);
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
        for (int c = 0; c < 5; ++c)
            out += QLatin1Char(' ') + cs.at(c) + QString(widths[c] - displayWidth(cs.at(c)), QLatin1Char(' '))
                + QStringLiteral(" |");
        std::printf("%s\n", qUtf8Printable(out));
    };
    line(head);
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
    if (!QFile::exists(QString::fromUtf8(path)))
        fail(QStringLiteral("missing program %1 (build the bench first)").arg(QString::fromUtf8(path)));
    return QString::fromUtf8(path);
}

QProcessEnvironment guiEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!home.isEmpty()) {
        env.insert(QStringLiteral("HOME"), home);
        for (const char *dir : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR" }) {
            const QString path = home + QLatin1Char('/') + QLatin1String(dir);
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QLatin1String(dir), path);
        }
        env.insert(QStringLiteral("TESSALOOM_SERVICE_URL"), QStringLiteral("http://127.0.0.1:9"));
    }
    return env;
}

// Milliseconds from starting the program to its "painted" line, first start:
// a new, empty home each time.
double timeToPaint(const QString &program)
{
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(guiEnvironment(home.path()));
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    p.start(program, QStringList());
    QByteArray out;
    while (!out.contains("painted\n")) {
        if (!p.waitForReadyRead(30000))
            fail(QStringLiteral("%1 did not paint: %2").arg(program, QString::fromLocal8Bit(p.readAllStandardError())));
        out += p.readAllStandardOutput();
    }
    const double elapsed = timer.nsecsElapsed() / 1e6;
    p.waitForFinished(10000);
    return elapsed;
}

struct ListRun
{
    QList<double> times;
    int paints = 0;
    double peakMiB = 0;
};

ListRun orderListRun(const QString &mode, int rows, int repeats)
{
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(guiEnvironment(home.path()));
    p.start(binary(TESS_BENCH_ORDERLIST), { mode, QString::number(rows), QString::number(repeats) });
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("order list bench (%1, %2 rows) failed: %3")
                 .arg(mode)
                 .arg(rows)
                 .arg(QString::fromLocal8Bit(p.readAllStandardError())));
    ListRun run;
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
    const int runs = g_quick ? 1 : 25;
    QList<double> client;
    QList<double> bare;
    timeToPaint(binary(TESS_BENCH_START_CLIENT)); // disk cache
    timeToPaint(binary(TESS_BENCH_START_BARE));
    for (int i = 0; i < runs; ++i) {
        client << timeToPaint(binary(TESS_BENCH_START_CLIENT));
        bare << timeToPaint(binary(TESS_BENCH_START_BARE));
    }
    g_rows << Row { QStringLiteral("start to login window painted, first start"), ms(median(client)),
        QStringLiteral("bare Qt window ") + ms(median(bare)), ratioText(median(client), median(bare)),
        QStringLiteral("<= 1.5x") };
}

// ---------------------------------------------------------------- order list

void benchOrderList()
{
    const QList<int> sizes = g_quick ? QList<int> { 20, 200, 1000 } : QList<int> { 20, 2000, 10000 };
    double perRow[2] = { 0, 0 };
    for (int s = 0; s < sizes.size(); ++s) {
        const int rows = sizes.at(s);
        const int processes = g_quick ? 1 : (rows <= 2000 ? 5 : 3);
        const int repeats = g_quick ? 1 : (rows <= 20 ? 15 : rows <= 2000 ? 5 : 3);
        QList<double> client;
        QList<double> raw;
        QList<double> clientPeak;
        QList<double> rawPeak;
        int paints = 0;
        for (int i = 0; i < processes; ++i) {
            const ListRun c = orderListRun(QStringLiteral("client"), rows, repeats);
            const ListRun r = orderListRun(QStringLiteral("raw"), rows, repeats);
            client += c.times;
            raw += r.times;
            clientPeak << c.peakMiB;
            rawPeak << r.peakMiB;
            paints = qMax(paints, c.paints);
        }
        const double c = median(client);
        const double r = median(raw);
        g_rows << Row { QStringLiteral("order list, %L1 rows parsed, filled, painted (CPU)").arg(rows),
            ms(c) + QStringLiteral(" (%1 repaint%2)").arg(paints).arg(paints == 1 ? "" : "s"),
            QStringLiteral("QJsonDocument + QTableWidget, same cells ") + ms(r), ratioText(c, r),
            QStringLiteral("<= 1.5x") };
        if (s == 1)
            perRow[0] = c / rows;
        if (s == 2) {
            perRow[1] = c / rows;
            g_rows << Row { QStringLiteral("order list, cost per row at %L1 / %L2 rows").arg(sizes.at(1)).arg(rows),
                QStringLiteral("%1 / %2 us").arg(perRow[0] * 1000, 0, 'f', 1).arg(perRow[1] * 1000, 0, 'f', 1),
                QStringLiteral("-"), ratioText(perRow[1], perRow[0]), QStringLiteral("linear: ~1x") };
            // The same rows against cells of text alone: what the colours
            // and tooltips cost, for the record.
            QList<double> plain;
            for (int i = 0; i < processes; ++i)
                plain += orderListRun(QStringLiteral("plain"), rows, repeats).times;
            g_rows << Row { QStringLiteral("order list, %L1 rows, against cells of text alone (CPU)").arg(rows), ms(c),
                QStringLiteral("QJsonDocument + QTableWidget, texts only ") + ms(median(plain)),
                ratioText(c, median(plain)), QStringLiteral("for the record") };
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
    const int workers = 50;
    const int records = g_quick ? 20 : 2000;
    const int processes = g_quick ? 1 : 3;
    const int repeats = g_quick ? 1 : 2;
    QList<double> client, raw, clientPeak, rawPeak;
    for (int i = 0; i < processes; ++i) {
        for (const char *mode : { "client", "raw" }) {
            QProcess p;
            p.start(binary(TESS_BENCH_SETTLEMENTWORKBOOK),
                { QLatin1String(mode), QString::number(workers), QString::number(records), QString::number(repeats) });
            if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                fail(QStringLiteral("settlement workbook bench (%1) failed").arg(QLatin1String(mode)));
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
    const int rows = g_quick ? 200 : 20000;
    const int processes = g_quick ? 1 : 3;
    const int repeats = g_quick ? 1 : 3;
    ProgramRuns client, raw;
    for (int i = 0; i < processes; ++i) {
        const QStringList args { QString::number(rows), QString::number(repeats) };
        runProgram(binary(TESS_BENCH_WORKBOOKROWS), QStringList { QStringLiteral("client") } + args, &client);
        runProgram(binary(TESS_BENCH_WORKBOOKROWS), QStringList { QStringLiteral("raw") } + args, &raw);
    }
    const double c = median(client.times);
    const double r = median(raw.times);
    g_rows << Row { QStringLiteral("workbook class, %L1 rows x 7 columns").arg(rows), ms(c),
        QStringLiteral("libxlsxwriter, same cells ") + ms(r), ratioText(c, r), QStringLiteral("<= 1.2x") };
    const double cp = median(client.peakMiB);
    const double rp = median(raw.peakMiB);
    g_rows << Row { QStringLiteral("peak memory of that workbook (data included)"), mib(cp), mib(rp), ratioText(cp, rp),
        QStringLiteral("for the record") };
}

// ---------------------------------------------------------------- all-staff export

void benchWageExport()
{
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
                QList<double> *into = words.value(0) == "fill" ? &fill[m] : words.value(0) == "filter" ? &filter[m] : nullptr;
                for (int w = 1; into && w < words.size(); ++w)
                    *into << words.at(w).toDouble();
                if (words.value(0) == "peak_kib")
                    peak[m] << words.value(1).toDouble() / 1024;
            }
        }
    }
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
    const int processes = g_quick ? 1 : 3;
    const int repeats = g_quick ? 1 : 5;
    struct Case
    {
        const char *mode;
        const char *raw;
        int n, m;
        int quickN, quickM;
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
        QList<double> project, raw;
        for (int i = 0; i < processes; ++i) {
            project += bundleCardsRun(QLatin1String(c.mode), n, m, repeats);
            raw += bundleCardsRun(QLatin1String(c.raw), n, m, repeats);
        }
        g_rows << Row { c.what.arg(n).arg(m), ms(median(project)), c.baseline + ms(median(raw)),
            ratioText(median(project), median(raw)), QStringLiteral("<= 1.2x") };
    }
}

// ---------------------------------------------------------------- order import workbook

QList<double> orderImportRun(const QString &mode, int rows, int repeats)
{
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
    const int processes = g_quick ? 1 : 3;
    const int repeats = g_quick ? 1 : 5;
    for (const char *kind : { "read", "write" }) {
        QList<double> client, raw;
        for (int i = 0; i < processes; ++i) {
            client += orderImportRun(QStringLiteral("%1-client").arg(QLatin1String(kind)), rows, repeats);
            raw += orderImportRun(QStringLiteral("%1-raw").arg(QLatin1String(kind)), rows, repeats);
        }
        const double c = median(client);
        const double r = median(raw);
        const bool read = QByteArray(kind) == "read";
        g_rows << Row { read ? QStringLiteral("order workbook, %L1 rows read into the import table, painted").arg(rows)
                             : QStringLiteral("order workbook, %L1 rows written").arg(rows),
            ms(c),
            (read ? QStringLiteral("minizip + QXmlStreamReader + QTableWidget ")
                  : QStringLiteral("libxlsxwriter, same cells "))
                + ms(r),
            ratioText(c, r), QStringLiteral("<= 1.2x") };
    }
}

// ---------------------------------------------------------------- stand-in

struct Server
{
    QProcess process;
    int port = 0;

    void start(const QString &program, const QStringList &args)
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(program, args);
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            if (!process.waitForReadyRead(60000))
                break;
            out += process.readAllStandardOutput();
            const int at = out.indexOf("http://127.0.0.1:");
            const int end = out.indexOf('\n', at);
            if (at >= 0 && end > at) {
                port = out.mid(at + 17, end - at - 17).trimmed().toInt();
                return;
            }
        }
        fail(QStringLiteral("%1 did not start: %2")
                 .arg(program, QString::fromLocal8Bit(process.readAllStandardError())));
    }

    void stop()
    {
        process.terminate();
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    ~Server()
    {
        if (process.state() != QProcess::NotRunning)
            stop();
    }
};

struct Session
{
    QString userId;
    QString token;
    QString belongId;
};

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

Session login(int port)
{
    httplib::Client client("127.0.0.1", port);
    const QJsonObject body { { QStringLiteral("wxphone"), QStringLiteral("13800000001") },
        { QStringLiteral("password"),
            QString::fromLatin1(QCryptographicHash::hash("demo1234", QCryptographicHash::Md5).toHex()) } };
    auto res = client.Post(
        "/admin/login", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    if (!res)
        fail(QStringLiteral("login: no reply"));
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

// Order list requests per second over `connections` kept-alive connections.
double throughput(int port, const Session &s, int connections, double seconds)
{
    std::atomic<bool> stop { false };
    std::atomic<long> done { 0 };
    std::atomic<long> failed { 0 };
    std::vector<std::thread> threads;
    const std::string body = listBody(s, 0);
    for (int i = 0; i < connections; ++i) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            while (!stop) {
                auto res = client.Post("/admin/getorderlist", headers(s, true), body, "application/json");
                if (res && res->status == 200 && res->body.find("\"status\":1") != std::string::npos)
                    ++done;
                else
                    ++failed;
            }
        });
    }
    QElapsedTimer timer;
    timer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    stop = true;
    for (auto &t : threads)
        t.join();
    const double elapsed = timer.nsecsElapsed() / 1e9;
    if (failed > 0)
        fail(QStringLiteral("%1 order list requests failed").arg(failed.load()));
    return done / elapsed;
}

// Milliseconds of each of `count` order list requests on one kept-alive
// connection (after one that opens it).
QList<double> pageTimes(int port, const Session &s, qint64 offset, int count)
{
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const std::string body = listBody(s, offset);
    QList<double> times;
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
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const double t = timer.nsecsElapsed() / 1e6;
        if (reply->error() != QNetworkReply::NoError)
            fail(QStringLiteral("Qt request failed: %1").arg(reply->errorString()));
        reply->deleteLater();
        if (i > 0)
            times << t;
    }
    return times;
}

// Copies the factory's orders until it has `total`, in one statement.
void growOrders(const QString &dbPath, const QString &belongId, int total)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK)
        fail(QStringLiteral("cannot open %1").arg(dbPath));
    QStringList columns;
    sqlite3_stmt *info = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA table_info(orders)", -1, &info, nullptr);
    while (sqlite3_step(info) == SQLITE_ROW)
        columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
    sqlite3_finalize(info);
    QStringList selected;
    for (const QString &c : columns) {
        if (c == QLatin1String("_id"))
            selected << QStringLiteral("'bench' || n");
        else if (c == QLatin1String("id"))
            selected << QStringLiteral("'B' || n");
        else if (c == QLatin1String("created_at"))
            selected << QStringLiteral("o.created_at - n * 60");
        else
            selected << QStringLiteral("o.") + c;
    }
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM orders WHERE belong_id = ? AND deleted = 0", -1, &count, nullptr);
    const QByteArray belong = belongId.toUtf8();
    sqlite3_bind_text(count, 1, belong.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(count);
    const int have = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    const QString sql = QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?) "
                                       "INSERT INTO orders (%1) SELECT %2 FROM k, "
                                       "(SELECT * FROM orders WHERE belong_id = ? AND deleted = 0 "
                                       "ORDER BY created_at LIMIT 1) o")
                            .arg(columns.join(QStringLiteral(", ")), selected.join(QStringLiteral(", ")));
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &insert, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot copy orders: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    sqlite3_bind_int(insert, 1, total - have);
    sqlite3_bind_text(insert, 2, belong.constData(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE)
        fail(QStringLiteral("cannot copy orders: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

void benchStandin()
{
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("standin.sqlite"));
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
        { QStringLiteral("--serve"), dir.filePath(QStringLiteral("reply.json")) });
    Server trivialNoDelay;
    trivialNoDelay.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--serve"), dir.filePath(QStringLiteral("reply.json")), QStringLiteral("--nodelay") });

    QList<double> standinRate;
    QList<double> trivialRate;
    QList<double> noDelayRate;
    for (int i = 0; i < runs; ++i) {
        standinRate << throughput(standin.port, session, 8, seconds);
        trivialRate << throughput(trivial.port, session, 8, seconds);
        noDelayRate << throughput(trivialNoDelay.port, session, 8, seconds);
    }
    // The replay table now holds every request above: the same again shows
    // whether the stand-in slows as it fills.
    const double later = throughput(standin.port, session, 8, seconds);
    g_rows << Row { QStringLiteral("stand-in order list, 8 connections, X-Request-Id"),
        QStringLiteral("%1 req/s").arg(median(standinRate), 0, 'f', 0),
        QStringLiteral("trivial cpp-httplib server %1 req/s").arg(median(trivialRate), 0, 'f', 0),
        ratioText(median(standinRate), median(trivialRate)), QStringLiteral(">= 0.8x") };
    g_rows << Row { QStringLiteral("the same against a server that does no work at all"),
        QStringLiteral("%1 req/s").arg(median(standinRate), 0, 'f', 0),
        QStringLiteral("trivial server with TCP_NODELAY %1 req/s").arg(median(noDelayRate), 0, 'f', 0),
        ratioText(median(standinRate), median(noDelayRate)), QStringLiteral("for the record") };
    g_rows << Row { QStringLiteral("the same once the replay table holds those requests"),
        QStringLiteral("%1 req/s").arg(later, 0, 'f', 0),
        QStringLiteral("first run %1 req/s").arg(median(standinRate), 0, 'f', 0), ratioText(later, median(standinRate)),
        QStringLiteral("not slower") };

    const double qtStandin = median(qtRequestTimes(standin.port, session, requests));
    const double qtTrivial = median(qtRequestTimes(trivial.port, session, requests));
    g_rows << Row { QStringLiteral("one request on a reused loopback connection (Qt)"), ms(qtStandin),
        QStringLiteral("trivial cpp-httplib server ") + ms(qtTrivial), QStringLiteral("-"), QStringLiteral("< 5 ms") };

    const double smallPage = median(pageTimes(standin.port, session, 0, requests));
    standin.stop();
    trivial.stop();

    const int total = g_quick ? 2000 : 100000;
    growOrders(dbPath, session.belongId, total);
    Server big;
    big.start(
        binary(TESS_BENCH_STANDIN), { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), dbPath });
    const Session bigSession = login(big.port);
    const qint64 lastOffset = (total - 1) / 20 * 20;
    const double first = median(pageTimes(big.port, bigSession, 0, requests));
    const double last = median(pageTimes(big.port, bigSession, lastOffset, requests));
    g_rows << Row { QStringLiteral("stand-in with %L1 orders: page at offset 0 / %L2").arg(total).arg(lastOffset),
        ms(first) + QStringLiteral(" / ") + ms(last), QStringLiteral("demo factory's first page ") + ms(smallPage),
        ratioText(qMax(first, last), smallPage), QStringLiteral("< 20 ms") };
    big.stop();
}

// ---------------------------------------------------------------- cutting batch change

void benchCutBatch()
{
    const int bundles = g_quick ? 20 : 1000;
    const int processes = g_quick ? 1 : 2;
    const int repeats = g_quick ? 1 : 3;
    QTemporaryDir dir;
    Server standin;
    standin.start(binary(TESS_BENCH_STANDIN),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
            dir.filePath(QStringLiteral("standin.sqlite")), QStringLiteral("--seed"), QStringLiteral("demo") });
    QStringList session;
    QStringList order;
    {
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
        if (session.size() != 3 || order.size() != 3)
            fail(QStringLiteral("cutting batch setup printed no session"));
    }
    ProgramRuns client, raw;
    int value = 100; // each run sets a larger quantity than the last
    for (int i = 0; i < processes; ++i) {
        for (const char *mode : { "client", "raw" }) {
            QTemporaryDir home;
            runProgram(binary(TESS_BENCH_CUTBATCH),
                QStringList { QLatin1String(mode), QString::number(standin.port) } + session + order
                    + QStringList { QString::number(bundles), QString::number(repeats), QString::number(value) },
                QByteArray(mode) == "client" ? &client : &raw, home.path());
            value += repeats;
        }
    }
    standin.stop();
    const double c = median(client.times);
    const double r = median(raw.times);
    g_rows << Row { QStringLiteral("cutting form batch change of %L1 bundles on the stand-in").arg(bundles), ms(c),
        QStringLiteral("%L1 sequential Qt requests ").arg(bundles) + ms(r), ratioText(c, r),
        QStringLiteral("<= 1.2x") };
}

int serve(const QString &replyFile, bool noDelay)
{
    QFile file(replyFile);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(replyFile));
    const std::string reply = file.readAll().toStdString();
    // The library as it comes; with noDelay, TCP_NODELAY too, so that its
    // replies are not held back by Nagle's algorithm.
    httplib::Server server;
    server.set_tcp_nodelay(noDelay);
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
    if ((args.size() == 3 || args.size() == 4) && args.at(1) == QLatin1String("--serve"))
        return serve(args.at(2), args.size() == 4 && args.at(3) == QLatin1String("--nodelay"));
    for (const QString &a : args.mid(1)) {
        if (a == QLatin1String("--quick"))
            g_quick = true;
        else
            fail(QStringLiteral("usage: tess-bench [--quick]"));
    }
    if (qEnvironmentVariableIsSet("TESS_BENCH_QUICK"))
        g_quick = true;

    benchStart();
    benchOrderList();
    benchSettlementWorkbook();
    benchWorkbookRows();
    benchWageExport();
    benchCutSheet();
    benchWageRegistrations();
    benchBundleGeneration();
    benchDashboard();
    benchOrderImport();
    benchStandin();
    benchCutBatch();
    if (g_quick)
        std::printf("quick run: every measurement ran; the figures below are not measurements.\n");
    printTable();
    return 0;
}
