// Awkward figures registered on the real stand-in, then every window that
// shows, sums or exports their amounts: each cell, total and exported line
// must be the service's own figure for the same registration, and every
// exported column must add up to the total beside it.

#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "progress/progressform.h"
#include "records/moneyrule.h"
#include "registrations/allzgyform.h"
#include "registrations/zgyrecordlistdialog.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testopener.h"
#include "wages/employeedetaildialog.h"
#include "wages/wageform.h"
#include "wages/zgypagemodel.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTableWidget>

#include <memory>

namespace {

// These are the measure texts the service stores; they are compared with database values and
// select which fields a correction fills.
const QString kByTime = QStringLiteral("计时方式");
const QString kByPiece = QStringLiteral("计件方式");

// One registration's pay terms as typed in a correction, and the amount the
// service works out for them.
struct Figure
{
    // Rates, amounts and results are kept as text, so what is sent and compared is the exact
    // decimal and never a rounded double.
    const char *name;
    QString measure;
    const char *rate; // wage or price
    const char *amountOf; // duration or pieces
    const char *service;
};

const Figure kFigures[] = {
    { "hourly 1.15 x 0.5 h", kByTime, "1.15", "0.5", "0.58" },
    { "piece 1.005 x 1", kByPiece, "1.005", "1", "1.01" },
    { "piece 0.125 x 3", kByPiece, "0.125", "3", "0.38" },
    { "hourly, the largest wage x the largest duration", kByTime, "99999", "99999", "9999800001.00" },
    { "hourly 99998.995 x the largest duration", kByTime, "99998.995", "99999", "9999799501.01" },
    { "piece 99998.995 x 1", kByPiece, "99998.995", "1", "99999.00" },
};

// Fields of one CSV line (RFC 4180: quoted fields, doubled quotes).
QStringList csvFields(const QString &line)
{
    // One pass with a single state, inside or outside quotes. The line "a,""b""",2 gives two
    // fields: a,"b" and 2.
    QStringList out;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            // Must be tested before the closing quote: a doubled quote stands for one quote
            // character, and the extra step skips its second half.
            if (c == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            out << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so it is added here. An empty line therefore gives one
    // empty field.
    out << field;
    return out;
}

// The lines of an exported file, each split in fields, the header first.
QList<QStringList> readCsv(const QString &path)
{
    // A file that cannot be opened gives an empty list, which exportMismatches reports as no file.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    // Drops the UTF-8 byte order mark, so that it cannot become part of the first column's name.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.mid(3);
    QList<QStringList> lines;
    // Lines are cut at CRLF before quotes are looked at, so this suits only files whose fields
    // contain no CRLF.
    for (const QString &line : QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines << csvFields(line);
    return lines;
}

// The cents of the shown money text in a label after `caption`.
qint64 centsAfter(const QString &text, const QString &caption, bool *found)
{
    QString plain = text;
    // Labels hold rich text, and a tag between caption and amount would stop the match. For
    // example, 累计工资：<b>12.50</b> becomes 累计工资：12.50 and gives 1250.
    plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    const QRegularExpression re(QRegularExpression::escape(caption) + QStringLiteral("\\s*(-?[0-9]+\\.[0-9]{2})"));
    const QRegularExpressionMatch m = re.match(plain);
    *found = m.hasMatch();
    // The 0 for no match looks like a real amount of 0.00; only *found tells the two apart.
    return m.hasMatch() ? Money::cents(m.captured(1)) : 0;
}

} // namespace

class TestE2eMoney : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinProcess> standin;
    // The administrator's session, whose id and token go with every request the tests send
    // themselves.
    StandinProcess::Login login;
    QString mainid, style, orderNumber, workerId, workerName;
    QStringList ids; // one registration per figure, in kFigures' order

    // The service's figure of a registration: the stored total it replies.
    QString serviceFigure(const QString &id) const
    {
        // A failed request or a missing field ends as an empty string, which equals none of the
        // expected figures.
        const QJsonObject reply
            = standin->post(QStringLiteral("/admin/findzgybyid"), { { "_id", id } }, login.userId, login.token);
        return reply.value("data").toObject().value("sumup").toString();
    }
    // The service's sum over registrations, in cents, as its totals add.
    qint64 serviceSum(const QString &where, const QVariantList &binds) const
    {
        return standin
            ->readValue(QStringLiteral("SELECT COALESCE(SUM(r.cents), 0) FROM registrations r"
                                       " JOIN orders o ON o._id = r.mainid WHERE r.deleted = 0 AND o.deleted = 0 AND ")
                    + where,
                binds)
            .toLongLong();
    }
    // Each figure's cell in a table whose rows carry the id in idColumn's user
    // data; the mismatches, named.
    QStringList cellMismatches(QTableWidget *t, int idColumn, int amountColumn) const
    {
        // Relies on ids holding one entry per figure. Cells are compared as text, so a right
        // amount in another format, such as 0.580 for 0.58, is also reported. A figure without a
        // row is a mismatch too, so the table must show all of them at once.
        QStringList bad;
        for (int f = 0; f < int(std::size(kFigures)); ++f) {
            int row = -1;
            for (int r = 0; r < t->rowCount() && row < 0; ++r) {
                if (t->item(r, idColumn) && t->item(r, idColumn)->data(Qt::UserRole).toString() == ids.at(f))
                    row = r;
            }
            const QString shown = row < 0 || !t->item(row, amountColumn) ? QStringLiteral("(no row)")
                                                                         : t->item(row, amountColumn)->text();
            if (shown != QLatin1String(kFigures[f].service))
                bad << QStringLiteral("%1: shows %2, the service %3").arg(kFigures[f].name, shown, kFigures[f].service);
        }
        return bad;
    }
    // An export's amount column against the table's, line by line, and its
    // sum in cents.
    static QStringList exportMismatches(
        const QList<QStringList> &lines, QTableWidget *t, const QString &header, int amountColumn, qint64 *sum)
    {
        QStringList bad;
        *sum = 0;
        // The sum is zeroed before the early returns, so the caller reads a defined value even
        // without a file or column.
        if (lines.isEmpty())
            return { QStringLiteral("no file") };
        // The column is found by its header in the file, while the table's column is given by
        // number; the two need not be in the same position.
        const int c = lines.first().indexOf(header);
        if (c < 0)
            return { QStringLiteral("no column ") + header };
        // One line more than the rows, for the header. When the counts differ, the loop below
        // still compares the lines both sides have.
        if (lines.size() != t->rowCount() + 1)
            bad << QStringLiteral("%1 lines for %2 rows").arg(lines.size() - 1).arg(t->rowCount());
        for (int r = 0; r + 1 < lines.size() && r < t->rowCount(); ++r) {
            // Line r + 1 belongs to row r because of the header. A line that is too short gives an
            // empty field and not an error.
            const QString written = lines.at(r + 1).value(c);
            if (written != t->item(r, amountColumn)->text())
                bad << QStringLiteral("line %1 writes %2, the row shows %3")
                           .arg(r + 1)
                           .arg(written, t->item(r, amountColumn)->text());
            *sum += Money::cents(written);
        }
        return bad;
    }

private slots:
    // If this fails, Qt Test runs none of the tests below, so they can count on ids and the
    // worker's details being filled.
    void initTestCase();
    void orderRegistrations();
    void registrationPage();
    void processRegistrations();
    void workerDetails();
    void allStaffExport();
};

void TestE2eMoney::initTestCase()
{
    TestOpener::installApp();
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    login = standin->signIn();
    QVERIFY(login.ok);
    UserStore::current().permissionTexts = QJsonArray { QStringLiteral("超级管理员") };

    // One worker's open registrations of one order, both hourly and by the
    // piece, few enough for one page of every list.
    const QString open = QStringLiteral(" r.deleted = 0 AND r.settled = 0 AND o.lockorder = 0 AND o.lockregister = 0"
                                        " AND o.stopregister = 0 AND o.completed = 0 AND o.deleted = 0");
    // Three rows of each measure are needed because kFigures has three hourly and three piece
    // figures, and each takes a registration of its own. Summing a comparison counts the rows
    // where it holds. Piece rows need at least 3 pieces, the most that a figure types in, so a
    // correction never raises a count. At most 20 rows keep the worker's registrations of the
    // order on one page.
    QSqlQuery q(standin->readDatabase());
    QVERIFY(
        q.exec(QStringLiteral(
                   "SELECT r.mainid, r.userid, o.style, o.id,"
                   " MAX(COALESCE(NULLIF(r.work, ''), u.name)) FROM registrations r"
                   " JOIN orders o ON o._id = r.mainid JOIN users u ON u._id = r.userid WHERE r.belong_id = '%1' AND")
                   .arg(login.belongId)
            + open
            + QStringLiteral(" GROUP BY r.mainid, r.userid HAVING SUM(r.measure = '计件方式' AND r.num >= 3) >= 3"
                             " AND SUM(r.measure = '计时方式') >= 3 AND COUNT(*) <= 20 LIMIT 1")));
    QVERIFY2(q.next(), "the demo has a worker with hourly and piece registrations of one open order");
    mainid = q.value(0).toString();
    workerId = q.value(1).toString();
    style = q.value(2).toString();
    orderNumber = q.value(3).toString();
    workerName = q.value(4).toString();
    QVERIFY(!workerName.isEmpty());

    // Ids still to be used, by measure, beside each registration's present piece count, which an
    // hourly correction has to send back unchanged.
    QHash<QString, QStringList> free; // by measure
    QHash<QString, int> pieces;
    QSqlQuery r(standin->readDatabase());
    // Takes the same conditions as the search above, so it finds at least the three rows per
    // measure counted there.
    r.prepare(QStringLiteral("SELECT r._id, r.measure, r.num FROM registrations r JOIN orders o ON o._id = r.mainid"
                             " WHERE r.mainid = ? AND r.userid = ? AND")
        + open + QStringLiteral(" AND (r.measure = '计时方式' OR r.num >= 3) ORDER BY r.created_at DESC"));
    r.addBindValue(mainid);
    r.addBindValue(workerId);
    QVERIFY(r.exec());
    while (r.next()) {
        free[r.value(1).toString()] << r.value(0).toString();
        pieces.insert(r.value(0).toString(), r.value(2).toInt());
    }

    // Each figure is typed into a correction, as a user would.
    for (const Figure &f : kFigures) {
        // Must come first: takeFirst needs a list that is not empty.
        QVERIFY2(!free.value(f.measure).isEmpty(), f.name);
        // Taken off the list, so no registration is corrected twice and no figure overwrites
        // another.
        const QString id = free[f.measure].takeFirst();
        const bool hourly = f.measure == kByTime;
        QJsonObject body { { "_id", id }, { "updatereason", QStringLiteral("金额核对") } };
        // Hourly work keeps its piece count and sends wage and duration; piece work sends its
        // count and price. The fields of the other kind go out empty. The first figure thus sends
        // wage 1.15 and duration 0.5 with an empty price, the second num 1 and price 1.005 with an
        // empty wage and duration.
        body.insert("num", hourly ? QString::number(pieces.value(id)) : QString::fromLatin1(f.amountOf));
        body.insert("price", hourly ? QString() : QString::fromLatin1(f.rate));
        body.insert("wage", hourly ? QString::fromLatin1(f.rate) : QString());
        body.insert("duration", hourly ? QString::fromLatin1(f.amountOf) : QString());
        const QJsonObject reply = standin->post(QStringLiteral("/admin/updatezgy"), body, login.userId, login.token);
        QVERIFY2(reply.value("status").toInt() == 1,
            qPrintable(QString::fromUtf8(f.name) + QLatin1Char(' ') + reply.value("message").toString()));
        // The service's own figure, to hold every window against.
        QCOMPARE(serviceFigure(id), QString::fromLatin1(f.service));
        // Added once the service has confirmed the figure, in step with kFigures, so that
        // ids.at(f) is the registration of figure f.
        ids << id;
    }
}

// "登记和统计" of the order: each cell, 累计工资 and the export.
void TestE2eMoney::orderRegistrations()
{
    progressForm form(mainid, style, orderNumber);
    form.show();
    QTableWidget *t = form.tableWidget;
    QTRY_VERIFY(form.showingRows() && form.isEnabled());
    // The total covers the whole order while the cells and the export cover the rows shown, so
    // they can agree only if everything is on one page.
    QVERIFY2(form.totalCount == t->rowCount(), "the order's registrations fit one page");
    // In this table column 1 carries the registration id and column 16 shows the amount.
    const QStringList cells = cellMismatches(t, 1, 16);
    QVERIFY2(cells.isEmpty(), qPrintable(cells.join(QStringLiteral("; "))));

    // Covers all workers of the order, not just the one whose registrations were corrected.
    const qint64 service = serviceSum(QStringLiteral("r.mainid = ?"), { mainid });
    bool found = false;
    const qint64 shownTotal = centsAfter(form.labelName->text(), QStringLiteral("累计工资："), &found);
    QVERIFY2(found, qPrintable(form.labelName->text()));
    QCOMPARE(shownTotal, service);

    const QString path = TestEnv::home() + QStringLiteral("/订单登记.csv");
    // The answer to the file question has to be in place before the export asks it.
    UiSeam::setNextFileName(path);
    form.on_pushButton_saveFile_clicked();
    qint64 sum = 0;
    const QStringList lines = exportMismatches(readCsv(path), t, QStringLiteral("小结"), 16, &sum);
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QStringLiteral("; "))));
    QCOMPARE(Money::centsText(sum), Money::centsText(service)); // the file adds up to what the page says
}

// "登记管理", searched for the worker in the order, page by page: cells,
// each page's export, and the search total the exports add up to.
void TestE2eMoney::registrationPage()
{
    allZgyForm page;
    page.show();
    // The order number and the worker's name, separated by a space, narrow the search to the
    // registrations that serviceSum is asked for below.
    const QString keyword = orderNumber + QLatin1Char(' ') + workerName;
    QTableWidget *t = page.ui->tableWidget;
    QStringList bad;
    QSet<QString> seen;
    qint64 exported = 0;
    qint64 shownTotal = -1;
    for (int p = 0; p <= 100; ++p) {
        // Emptied first, so that the text left by the page before cannot pass for the new one.
        // Pages are requested from 0 but shown from 1: p = 0 waits for 第1页.
        page.ui->label_msg->clear();
        page.getSearchData(keyword, p);
        QTRY_VERIFY(page.ui->label_msg->text().startsWith(QStringLiteral("第%1页").arg(p + 1)) && page.isEnabled());
        bool found = false;
        const qint64 total = centsAfter(page.ui->labelCount->text(), QStringLiteral("工资："), &found);
        QVERIFY2(found, qPrintable(page.ui->labelCount->text()));
        // The total belongs to the whole search, so each page must repeat the first one's. The
        // starting value of -1 stands for no page read yet.
        QVERIFY(shownTotal < 0 || total == shownTotal);
        shownTotal = total;
        for (int f = 0; f < int(std::size(kFigures)); ++f) {
            // A figure may be on any page, so its absence here is no mismatch; seen gathers those
            // found, and their number is checked after the last page.
            for (int r = 0; r < t->rowCount(); ++r) {
                if (t->item(r, 1)->data(Qt::UserRole).toString() != ids.at(f))
                    continue;
                seen.insert(ids.at(f));
                if (t->item(r, 16)->text() != QLatin1String(kFigures[f].service))
                    bad << QStringLiteral("%1: shows %2, the service %3")
                               .arg(kFigures[f].name, t->item(r, 16)->text(), kFigures[f].service);
            }
        }
        // Each page gets a file of its own, so an export that wrote nothing shows as a missing
        // file instead of passing on the last page's lines.
        const QString path = TestEnv::home() + QStringLiteral("/登记导出%1.csv").arg(p);
        UiSeam::setNextFileName(path);
        page.on_pushButton_saveFile_clicked();
        qint64 sum = 0;
        bad << exportMismatches(readCsv(path), t, QStringLiteral("小结"), 16, &sum);
        exported += sum;
        // The page just read is the last when the label's page count equals its number: with three
        // pages the loop ends at p = 2.
        if (page.ui->label_msg->text().contains(QStringLiteral("共%1页").arg(p + 1)))
            break;
    }
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral("; "))));
    QCOMPARE(seen.size(), int(std::size(kFigures)));
    // The search total is the service's; the exported pages add up to it.
    QCOMPARE(shownTotal, serviceSum(QStringLiteral("r.mainid = ? AND r.userid = ?"), { mainid, workerId }));
    QCOMPARE(Money::centsText(exported), Money::centsText(shownTotal));
}

// The registrations of each figure's process ("登记记录"): its 总价 cell.
void TestE2eMoney::processRegistrations()
{
    QStringList bad;
    for (int f = 0; f < int(std::size(kFigures)); ++f) {
        // The dialog lists one process of the order, so the process name of the corrected
        // registration is looked up in the database first.
        const QString process
            = standin->readValue(QStringLiteral("SELECT zgyname FROM registrations WHERE _id = ?"), { ids.at(f) })
                  .toString();
        ZgyRecordListDialog dialog(mainid, process, QStringLiteral("全部"), style, orderNumber);
        dialog.show();
        auto *t = dialog.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        // The first item is waited for as well as the row, since the loop below reads the items of
        // column 0 without a null check.
        QTRY_VERIFY(t->rowCount() > 0 && t->item(0, 0) && t->isEnabled() && dialog.isEnabled());
        bool seen = false;
        for (int r = 0; r < t->rowCount(); ++r) {
            // This dialog keeps the id in column 0 and the amount in column 9, unlike the other
            // tables here with 1 and 16.
            if (t->item(r, 0)->data(Qt::UserRole).toString() != ids.at(f))
                continue;
            seen = true;
            if (t->item(r, 9)->text() != QLatin1String(kFigures[f].service))
                bad << QStringLiteral("%1: shows %2, the service %3")
                           .arg(kFigures[f].name, t->item(r, 9)->text(), kFigures[f].service);
        }
        // Without this a missing registration would go unnoticed, as the loop only reports rows it
        // has found.
        if (!seen)
            bad << QStringLiteral("%1: no row").arg(kFigures[f].name);
    }
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral("; "))));
}

// The worker's registration details: 小计, the summary and the export.
void TestE2eMoney::workerDetails()
{
    // Wide enough to take in every registration of the demo, because serviceSum, which the results
    // are compared with, has no date condition.
    const QString from = QStringLiteral("2000-01-01"), to = QStringLiteral("2099-12-31");
    EmployeeDetailDialog details(workerId, workerName, from, to);
    details.show();
    auto *t = details.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QTRY_VERIFY(t->isEnabled() && t->rowCount() > 0 && details.isEnabled());
    const QStringList cells = cellMismatches(t, 1, 16);
    QVERIFY2(cells.isEmpty(), qPrintable(cells.join(QStringLiteral("; "))));

    // "已结算：<b>N件 (x元)</b> | 未结算：... (y元)": the two amounts, in order.
    const QString summary = details.findChild<QLabel *>(QStringLiteral("summaryLabel"))->text();
    // Only amounts in brackets that end in 元 are taken, so the piece counts before them are left
    // out: 12件 (3.50元) gives 3.50.
    const QRegularExpression amounts(QStringLiteral("\\((-?[0-9]+\\.[0-9]{2})元\\)"));
    QStringList shown;
    for (auto it = amounts.globalMatch(summary); it.hasNext();)
        shown << it.next().captured(1);
    // Exactly two amounts are required before they are read by position, settled first and
    // unsettled second.
    QVERIFY2(shown.size() == 2, qPrintable(summary));
    // The two conditions split the worker's registrations without overlap, so their sums together
    // make up the whole.
    const qint64 serviceSettled = serviceSum(QStringLiteral("r.userid = ? AND r.settled <> 0"), { workerId });
    const qint64 serviceUnsettled = serviceSum(QStringLiteral("r.userid = ? AND r.settled = 0"), { workerId });
    QCOMPARE(shown.at(0), Money::centsText(serviceSettled));
    QCOMPARE(shown.at(1), Money::centsText(serviceUnsettled));

    const QString path = TestEnv::home() + QStringLiteral("/登记明细.csv");
    UiSeam::setNextFileName(path);
    details.onExportClicked();
    qint64 sum = 0;
    const QStringList lines = exportMismatches(readCsv(path), t, QStringLiteral("小计"), 16, &sum);
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QStringLiteral("; "))));
    // The details list settled and unsettled work alike, so the file must add up to both sums
    // together.
    QCOMPARE(Money::centsText(sum), Money::centsText(serviceSettled + serviceUnsettled));
}

// The all-staff export's file of the worker: each line's 小结 and its total.
void TestE2eMoney::allStaffExport()
{
    // Fetches the worker's records as JSON without opening a window. The large limit is there to
    // get them all in one reply, because the totals below are compared with sums over all of them.
    const QJsonObject reply = standin->post(QStringLiteral("/admin/getuserzgybydate"),
        { { "workid", workerId }, { "belong_id", login.belongId }, { "startDate", "2000-01-01" },
            { "endDate", "2099-12-31" }, { "limit", 50000 }, { "offset", 0 } },
        login.userId, login.token);
    const QJsonArray records = reply.value("data").toArray();
    QVERIFY(!records.isEmpty());
    qint64 total = 0;
    // Gives the file's bytes and, through the pointer, the total in cents; both are checked
    // against the service.
    const QByteArray bytes = wageMemberCsv(records, &total);
    const QString path = TestEnv::home() + QStringLiteral("/全员.csv");
    {
        // The inner block closes the file at its end, so the bytes are written out before readCsv
        // opens it again.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QList<QStringList> lines = readCsv(path);
    QCOMPARE(lines.size(), records.size() + 2); // header, lines, total
    const int c = lines.first().indexOf(QStringLiteral("小结"));
    QVERIFY(c >= 0);
    QStringList bad;
    for (int f = 0; f < int(std::size(kFigures)); ++f) {
        int line = -1;
        for (int i = 0; i < records.size() && line < 0; ++i) {
            // Record i is expected on line i + 1, after the header. A record that is not found
            // leaves -1 and is reported as having no line.
            if (records.at(i).toObject().value("_id").toString() == ids.at(f))
                line = i + 1;
        }
        const QString written = line < 0 ? QStringLiteral("(no line)") : lines.at(line).value(c);
        if (written != QLatin1String(kFigures[f].service))
            bad << QStringLiteral("%1: writes %2, the service %3").arg(kFigures[f].name, written, kFigures[f].service);
    }
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral("; "))));
    const qint64 service = serviceSum(QStringLiteral("r.userid = ?"), { workerId });
    // The last line holds the total, in the same column as the amounts it adds.
    QCOMPARE(lines.last().value(c), Money::centsText(service));
    QCOMPARE(total, service);

    // The older wage page's rows of the same records: each 小结 cell, and the
    // amounts its totals add.
    ZgyPageModel model;
    // Takes the very records the file was made from, so both are held against the same sum.
    model.setRecords(records);
    qint64 pageSum = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        pageSum += model.amount(row);
        // Most rows belong to no figure and give -1: they add to the sum, but their text is not
        // compared.
        const int f = ids.indexOf(model.recordId(row));
        if (f >= 0 && model.text(row, ZgyPageModel::ColAmount) != QLatin1String(kFigures[f].service))
            bad << QStringLiteral("%1: the older wage page shows %2, the service %3")
                       .arg(kFigures[f].name, model.text(row, ZgyPageModel::ColAmount), kFigures[f].service);
    }
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral("; "))));
    QCOMPARE(Money::centsText(pageSum), Money::centsText(service));
}

TESS_TEST_MAIN(TestE2eMoney)
#include "tst_e2e_money.moc"
