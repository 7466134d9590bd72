/*
 * Exports the registrations of all staff for a range of days as CSV files: one per member who has
 * any, and a summary file that gains a line with the total after each member file written. The
 * start button fixes the dates and folder and fetches the staff list. From there nextMember sends
 * one request, its reply is written by writeWorkerCsv, and memberDone queues the next, so a single
 * request is under way at a time. The run is steered by m_running, m_stop and m_next, and finish
 * puts the window back however it ends.
 */
#include "wageform.h"

#include "base/clock.h"
#include "base/settings.h"
#include "common/calendarstyle.h"
#include "common/csvexport.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/wholefigures.h"
#include "periodread.h"
#include "records/moneyrule.h"
#include "records/zgyrecord.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

Q_DECLARE_LOGGING_CATEGORY(lcWages)

namespace {

const QString kDirKey = QStringLiteral("WAGE/DIR");
const QString kSummary = QStringLiteral("A总表.csv");
const QString kSummaryFailed = QStringLiteral("A总表.csv文件打开失败");
const QString kDay = QStringLiteral("yyyy-MM-dd");
const QString kReady = QStringLiteral("准备就绪");
const QString kStart = QStringLiteral("生成报表");
const QString kStop = QStringLiteral("取消生成");

// Fifteen titles: the first fourteen stand over the keys listed in wageMemberCsv, in the same
// order, and the last over the computed amount. The two lists must be changed together.
const QStringList &memberHeader()
{
    static const QStringList h { QStringLiteral("姓名"), QStringLiteral("编号"), QStringLiteral("款号"),
        QStringLiteral("工序"), QStringLiteral("工艺"), QStringLiteral("捆数"), QStringLiteral("数量"),
        QStringLiteral("颜色"), QStringLiteral("尺码"), QStringLiteral("日期"), QStringLiteral("时长"),
        QStringLiteral("时薪"), QStringLiteral("计量"), QStringLiteral("单价"), QStringLiteral("小结") };
    return h;
}

// One line as bytes, ready to be appended to the summary. Fields go through csvField before they
// are joined, so the separators added here stay distinct from what a name contains.
QByteArray csvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &f : fields)
        quoted << csvField(f);
    return quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

// Writes bytes whole or not at all; append adds to what is there. A file is
// replaced by renaming a finished copy over it, without the sync to disk a
// QSaveFile does: these files can be made again, and a sync per member made a
// long export wait on the disk hundreds of times.
bool writeFile(const QString &path, const QByteArray &bytes, bool append)
{
    if (append) {
        QFile file(path);
        // The steps stop at the first that fails, and a short write counts as a failure. The flush
        // is included because write alone may leave the bytes in QFile's buffer.
        return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size() && file.flush();
    }
    // As a QSaveFile would: a link is followed, a file that may not be
    // written (or a folder) is left as it is, a replaced file keeps its
    // permissions.
    QString target = path;
    QFileInfo info(target);
    // Renaming over a link would replace the link itself, so the file it points to becomes the
    // target. The limit of 16 hops ends a chain of links that leads back to itself.
    for (int hops = 0; info.isSymLink() && hops < 16; ++hops) {
        target = info.symLinkTarget();
        info.setFile(target);
    }
    // Needed because a rename asks for rights on the folder and not on the file: without this
    // check a read-only file could be replaced.
    if (info.exists() && (info.isDir() || !info.isWritable()))
        return false;
    // The copy lies beside the target, so the rename stays within one folder and need not cross
    // file systems.
    const QString part = target + QStringLiteral(".part");
    QFile file(part);
    // The order matters: the copy must exist before it can be given permissions, and it gets those
    // of the old file before any content goes in. A new target keeps the default permissions.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && (!info.exists() || file.setPermissions(info.permissions())) && file.write(bytes) == bytes.size();
    if (file.isOpen()) {
        // Flush stands on the left so that it runs even when an earlier step failed.
        written = file.flush() && written;
        file.close();
        // QFile::close returns nothing, so a failure while closing shows only in error().
        written = written && file.error() == QFileDevice::NoError;
    }
    // The target is touched by this step alone; a failure before it leaves the old content as it
    // was.
    if (written && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    // Reached when any step failed, the rename included, so no half-written copy stays behind.
    QFile::remove(part);
    return false;
}

} // namespace

// Turns a member's name into a usable file name without extension. " ..a/b " becomes " .._"-free
// in two steps: the slash turns into "_", then the leading spaces and dots and the trailing space
// go, leaving "a_b". Different names can give the same stem, which writeWorkerCsv has to handle.
QString wageExportFileStem(const QString &work)
{
    QString out;
    // Control characters and those that Windows forbids in file names become "_". This comes
    // before the trimming, so a tab at either end stays as "_" and is not cut off.
    for (const QChar c : work)
        out += (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) ? QLatin1Char('_') : c;
    // Leading dots go because they would hide the file on Unix, and dots and spaces may be mixed,
    // so one loop takes both.
    int start = 0;
    while (start < out.size() && (out.at(start) == QLatin1Char('.') || out.at(start).isSpace()))
        ++start;
    out = out.mid(start).trimmed();
    // Long names would exceed what the file system takes.
    out = out.left(100);
    // An empty name, or one made of dots and spaces such as "..", has nothing left by now and gets
    // "_".
    return out.isEmpty() ? QStringLiteral("_") : out;
}

// Builds a member's whole file in memory: the titles, a line per record with its computed amount,
// and a closing line with the sum. The sum is also handed back in cents through total, which may
// be null, so the summary shows the same figure as the file.
QByteArray wageMemberCsv(const QJsonArray &records, qint64 *total)
{
    // The columns in file order; the amount rule reads five of them.
    static const char *const keys[] = { "work", "orderid", "style", "zgyname", "gyname", "bundle", "num", "colour",
        "size", "date", "duration", "wage", "measure", "price" };
    // Positions in keys, counted from 0. Moving or inserting a key shifts them, and the amount
    // would then be worked out from the wrong columns.
    enum { Num = 6, Duration = 10, Wage = 11, Measure = 12, Price = 13, Columns = 14 };
    // Lines of about a hundred bytes: the file is sized once.
    CsvBuilder csv(128 * (records.size() + 2));
    csv.addLine(memberHeader());
    qint64 sum = 0; // cents
    // Reused from record to record. All the entries are overwritten each time round, so nothing
    // carries over from the line before.
    QString texts[Columns];
    ZgyAmountTexts amountTexts;
    for (const QJsonValue &v : records) {
        const QJsonObject r = v.toObject();
        for (int c = 0; c < Columns; ++c) {
            // Each text is read once and serves both the cell and the amount rule, so the amount
            // rests on exactly what the line shows.
            texts[c] = JsonValue::string(r.value(QLatin1String(keys[c])));
            csv.addField(texts[c]);
        }
        amountTexts.measure = texts[Measure];
        amountTexts.wage = texts[Wage];
        amountTexts.duration = texts[Duration];
        amountTexts.price = texts[Price];
        amountTexts.num = texts[Num];
        const qint64 amount = computeZgyAmount(r, amountTexts, ZgyAmountFallback::StoredTotal);
        sum += amount;
        csv.addField(Money::centsText(amount));
        csv.endLine();
    }
    // Thirteen empty fields push the label into column 14, under the price, and the sum into
    // column 15, under the amounts.
    for (int i = 0; i < 13; ++i)
        csv.addField(QString());
    csv.addField(QStringLiteral("总工资:"));
    csv.addField(Money::centsText(sum));
    csv.endLine();
    if (total)
        *total = sum;
    return csv.document();
}

// The window is made on the first call and has no parent; later calls return the same one, so
// dates and messages stay between openings.
wageForm *wageForm::instance()
{
    static wageForm *window = new wageForm;
    return window;
}

wageForm::wageForm(QWidget *parent)
    : QWidget(parent)
{
    // The form is built before the timer and indicator exist, so buildForm must not call
    // setRunning, which uses the timer.
    buildForm();
    m_timer = new QTimer(this);
    // Sets the pace of the moving dots, two steps a second. The timer starts with a run, in
    // setRunning.
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &wageForm::updateTime);
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->resize(64, 32);
}

wageForm::~wageForm()
{
    // The reply handlers capture this window, so the requests still open are dropped before its
    // members go.
    m_requests.dropAll();
    if (m_indicator)
        m_indicator->stopAnimation();
}

void wageForm::buildForm()
{
    setObjectName(QStringLiteral("wageForm"));
    setWindowTitle(QStringLiteral("全员登记导出"));
    resize(420, 560);
    auto *grid2 = new QGridLayout(this);
    grid2->setObjectName(QStringLiteral("gridLayout_2"));
    auto *outer = new QVBoxLayout;
    grid2->addLayout(outer, 0, 0);
    auto *group = new QGroupBox(QStringLiteral("登记记录导出"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto *grid = new QGridLayout(group);
    auto *inner = new QVBoxLayout;
    grid->addLayout(inner, 0, 0);
    inner->addWidget(new QLabel(QStringLiteral("统计日期选择："), group));
    auto *dates = new QHBoxLayout;
    dates->setSpacing(4);
    dates->setContentsMargins(0, 0, 0, 0);
    const QString dateStyle
        = QStringLiteral(
              "QDateEdit { padding: 4px 22px 4px 8px; border: 1px solid #ddd; border-radius: 4px; background: #fafafa;"
              " font-size: 13px; }"
              "QDateEdit:focus { border-color: #28b8a1; background: #fff; }"
              "QDateEdit:disabled { background: #f5f5f5; color: #aaa; }"
              "QDateEdit::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 20px;"
              " border-left: 1px solid #ddd; }"
              "QDateEdit::drop-down:disabled { border-left: 1px solid #e0e0e0; }"
              "QDateEdit::down-arrow { image: url(:/assets/images/more.png); width: 10px; height: 10px; }");
    auto dateEdit = [&](const char *name, const QDate &date) {
        auto *e = new QDateEdit(date, group);
        e->setObjectName(QLatin1String(name));
        e->setDisplayFormat(kDay);
        CalendarStyle::apply(e);
        e->setFocusPolicy(Qt::ClickFocus);
        e->setMinimumWidth(118);
        e->setStyleSheet(dateStyle);
        keepDateWhole(e);
        return e;
    };
    // Read once, so both dates start from the same day. QDate::addMonths falls back to the last
    // day of a shorter month: from 31 March it gives 28 or 29 February.
    const QDate today = Clock::today();
    dateEdit_from = dateEdit("dateEdit_from", today.addMonths(-1));
    dateEdit_end = dateEdit("dateEdit_end", today);
    auto *tilde = new QLabel(QStringLiteral("~"), group);
    tilde->setFixedWidth(10);
    tilde->setAlignment(Qt::AlignCenter);
    tilde->setStyleSheet(QStringLiteral("color: #666; font-size: 13px; padding: 0; margin: 0;"));
    dates->addWidget(dateEdit_from);
    dates->addWidget(tilde);
    dates->addWidget(dateEdit_end);
    dates->addStretch();
    inner->addLayout(dates);
    inner->addWidget(new QLabel(QStringLiteral("保存目录选择："), group));
    auto *dirRow = new QHBoxLayout;
    // Starts with the folder kept in the settings. It is read-only, so the text changes through
    // the folder button alone.
    lineEdit_dir = new QLineEdit(GetInidate(kDirKey), group);
    lineEdit_dir->setObjectName(QStringLiteral("lineEdit_dir"));
    lineEdit_dir->setReadOnly(true);
    lineEdit_dir->setFocusPolicy(Qt::ClickFocus);
    pushButton_dir = new QPushButton(QStringLiteral("选择目录"), group);
    dirRow->addWidget(lineEdit_dir, 6);
    dirRow->addWidget(pushButton_dir, 1);
    inner->addLayout(dirRow);
    listWidget = new QListWidget(group);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    inner->addWidget(listWidget);
    pushButton_ok = new QPushButton(kStart, group);
    pushButton_ok->setObjectName(QStringLiteral("pushButton_ok"));
    inner->addWidget(pushButton_ok);
    outer->addWidget(group);
    label_msg = new QLabel(kReady, this);
    label_msg->setObjectName(QStringLiteral("label_msg"));
    outer->addWidget(label_msg);

    connect(pushButton_ok, &QPushButton::clicked, this, &wageForm::on_pushButton_ok_clicked);
    // The button's object name is SmallButton, so the slot cannot be found by name matching and
    // depends on this connection.
    connect(pushButton_dir, &QPushButton::clicked, this, &wageForm::on_pushButton_dir_clicked);
    pushButton_dir->setObjectName(QStringLiteral("SmallButton"));
}

void wageForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Waits for the event loop, so that the focus given while the window is being shown is already
    // in place and can be cleared. With this as context, the call lapses if the window is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (QWidget *w = focusWidget())
            w->clearFocus();
    });
}

void wageForm::on_pushButton_dir_clicked()
{
    const QString dir
        = UiSeam::getExistingDirectory(this, QStringLiteral("选择报表要保存的路径"), QStringLiteral("./"));
    // An empty text means the dialog was cancelled; the folder chosen before is kept.
    if (dir.isEmpty())
        return;
    lineEdit_dir->setText(dir);
    SetInidate(kDirKey, dir);
}

void wageForm::updateTime()
{
    // Each step is two characters, a dot and a blank. At ten characters, five dots, it starts
    // again with one.
    m_dots = m_dots.size() >= 10 ? QStringLiteral(". ") : m_dots + QStringLiteral(". ");
    label_msg->setText(m_progress + m_dots);
}

// Switches the controls and the timer between the two states. It does not set m_running or enable
// the start button; its callers see to both.
void wageForm::setRunning(bool running)
{
    dateEdit_from->setReadOnly(running);
    dateEdit_end->setReadOnly(running);
    pushButton_dir->setEnabled(!running);
    pushButton_ok->setText(running ? kStop : kStart);
    if (running) {
        m_timer->start();
    } else {
        m_timer->stop();
        label_msg->setText(kReady);
    }
}

// Starts a run or asks the current one to stop, depending on m_running.
void wageForm::on_pushButton_ok_clicked()
{
    qCInfo(lcWages) << "on_pushButton_ok_clicked()";
    if (m_running) {
        // The member on its way is finished first; the button comes back
        // when its reply is in.
        m_stop = true;
        // m_running stays true until nextMember sees m_stop and calls finish. The button is
        // disabled meanwhile, so no second run can start on the same state.
        setRunning(false);
        pushButton_ok->setEnabled(false);
        return;
    }
    // The range is fixed as text here and used for all the requests and summary lines of the run.
    m_from = dateEdit_from->date().toString(kDay);
    m_to = dateEdit_end->date().toString(kDay);
    m_stop = false;
    listWidget->clear();
    // Comparing texts works because the format puts year, month and day in that order with leading
    // zeros. Equal dates pass and export one day.
    if (m_to < m_from) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("开始时间不能大于结束时间"));
        return;
    }
    // The same dialog as the folder button. It can be cancelled, hence the second look at the
    // text.
    if (lineEdit_dir->text().isEmpty())
        on_pushButton_dir_clicked();
    // Without a folder nothing is written (never at the root).
    if (lineEdit_dir->text().isEmpty())
        return;
    // The subfolder is named after both dates, so a second run over the same range writes into the
    // same one and replaces files of the same name.
    m_folder = lineEdit_dir->text() + QLatin1Char('/') + dateEdit_from->date().toString(QStringLiteral("yyyyMMdd"))
        + QLatin1Char('-') + dateEdit_end->date().toString(QStringLiteral("yyyyMMdd"));
    // Set before the request goes out, so that a handler ending the run through finish has the
    // last word.
    m_running = true;
    setRunning(true);

    Service::Call call;
    call.path = QStringLiteral("/admin/getuserlist");
    call.body = QJsonObject { { QStringLiteral("limit"), 50000 }, { QStringLiteral("offset"), 0 },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_indicator;
    call.busyState = false;
    call.series = &m_requests;
    call.logName = QStringLiteral("getUserList");
    // Centred again before each request, as the window may have been resized. The 64 and 32 are
    // the indicator's size from the constructor; at a width of 420 it stands at 178.
    m_indicator->move((width() - 64) / 2, (height() - 32) / 2);
    m_indicator->startAnimation();
    // A reply must parse, carry status 1 and hold an array under data. If one of these fails, the
    // run ends after its message and without the closing box, as nothing has been written yet.
    call.onBody = [this](const QByteArray &body) {
        m_indicator->stopAnimation();
        QJsonObject reply;
        if (!Service::parseReply(body, &reply, QStringLiteral("getUserList"))) {
            MessageBoxStyle::information(this, QStringLiteral("错误提示"), Service::badReplyText());
            finish(false);
            return;
        }
        // toInt gives 0 for a missing status or one sent as text, so these count as a refusal.
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, QStringLiteral("错误提示"), Service::refusalText(reply));
            finish(false);
            return;
        }
        const QJsonValue data = reply.value(QStringLiteral("data"));
        if (!data.isArray()) {
            MessageBoxStyle::information(this, QStringLiteral("错误提示"), Service::badReplyText());
            finish(false);
            return;
        }
        exportAllWorkers(data.toArray());
    };
    call.onFailed = [this](const QString &) {
        m_indicator->stopAnimation();
        finish(false);
    };
    Service::send(call);
}

// Resets what belongs to a single run, starts the summary file and sets off the chain of members.
void wageForm::exportAllWorkers(const QJsonArray &staff)
{
    m_staff = staff;
    m_next = 0;
    m_usedStems.clear();
    // A member of the summary's name gets a file of their own beside it.
    m_usedStems.insert(QFileInfo(kSummary).completeBaseName());
    // Creates missing parent folders too. The result is not looked at; if there is no folder, the
    // write below fails and reports it.
    QDir().mkpath(m_folder);
    const QStringList header { QStringLiteral("名字"), QStringLiteral("开始日期"), QStringLiteral("结束日期"),
        QStringLiteral("总工资") };
    // Written with append off, so the summary of an earlier run is replaced and its lines do not
    // pile up.
    if (!writeFile(m_folder + QLatin1Char('/') + kSummary, csvDocument(header, {}), false)) {
        qCWarning(lcWages) << "open file failed";
        MessageBoxStyle::information(this, QStringLiteral("错误提示"), kSummaryFailed);
        listWidget->addItem(kSummaryFailed);
        // The run ends here, and says so with its usual closing box.
        finish(true);
        return;
    }
    nextMember();
}

void wageForm::nextMember()
{
    // Looked at before a request is sent, so a stop takes effect between two members and the files
    // written so far remain. A stop during the staff request ends here too, with the summary
    // holding just its titles.
    if (m_stop) {
        qCInfo(lcWages).noquote() << QStringLiteral("停止生成工资表");
        finish(true);
        return;
    }
    // An empty staff list ends here at once.
    if (m_next >= m_staff.size()) {
        finish(true);
        return;
    }
    const QJsonObject member = m_staff.at(m_next).toObject();
    m_progress = QStringLiteral("正在生成%1/%2").arg(m_next + 1).arg(m_staff.size());
    // Moved on before the request, so a member whose reply fails is passed over and not asked for
    // again. The progress text above still needed the old value, showing 1/12 for the first of
    // twelve.
    ++m_next;
    // Kept in a member because writeWorkerCsv needs it for a repeated name. That holds as long as
    // one request is open at a time.
    m_currentId = member.value(QStringLiteral("_id")).toString();
    const QString name = member.value(QStringLiteral("name")).toString();
    qCInfo(lcWages).noquote() << QStringLiteral("正在分析：") + name;

    Service::Call call;
    call.path = QStringLiteral("/admin/zgybyworkiddate");
    call.body = QJsonObject { { QStringLiteral("limit"), kPeriodRegistrationLimit }, { QStringLiteral("offset"), 0 },
        { QStringLiteral("workid"), m_currentId }, { QStringLiteral("startdate"), m_from },
        { QStringLiteral("enddate"), m_to } };
    // The whole limit's worth of registrations, past the HTTP kit's general cap.
    call.maxReplyBytes = periodReplyCap();
    call.window = this;
    call.busyState = false;
    call.series = &m_requests;
    call.logName = QStringLiteral("zgyByWorkidDate");
    m_indicator->move((width() - 64) / 2, (height() - 32) / 2);
    m_indicator->startAnimation();
    call.onBody = [this](const QByteArray &body) {
        m_indicator->stopAnimation();
        QJsonObject reply;
        const bool parsed = Service::parseReply(body, &reply, QStringLiteral("zgyByWorkidDate"));
        const QJsonValue data = reply.value(QStringLiteral("data"));
        // A reply that does not parse, or says status 1 without an array, is a bad reply; another
        // status is a refusal. Either costs just this member: all branches lead to memberDone.
        if (!parsed || (reply.value(QStringLiteral("status")).toInt() == 1 && !data.isArray())) {
            MessageBoxStyle::information(this, QStringLiteral("错误提示"), Service::badReplyText());
        } else if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, QStringLiteral("错误提示"), Service::refusalText(reply));
        } else {
            writeWorkerCsv(data.toArray());
        }
        memberDone();
    };
    // The toast is the convention's; this member is left out.
    call.onFailed = [this](const QString &) {
        m_indicator->stopAnimation();
        memberDone();
    };
    // This member is left out too, named, with what to do about it.
    const QString who = name.isEmpty() ? m_currentId : name;
    call.onTooLarge = [this, who] {
        m_indicator->stopAnimation();
        MessageBoxStyle::information(this, QStringLiteral("错误提示"), wageExportTooLargeText(who));
        memberDone();
    };
    Service::send(call);
}

QString wageExportTooLargeText(const QString &member)
{
    return QStringLiteral("%1 在这段时间内的登记太多，无法一次导出，未生成该员工的文件。请选择较少的天数后再导出。")
        .arg(member);
}

void wageForm::memberDone()
{
    // Each reply sends the next request from the event loop, so a long
    // export never nests calls.
    QTimer::singleShot(0, this, [this] {
        // finish clears m_running, so a call still queued after the end of a run sends nothing.
        if (m_running)
            nextMember();
    });
}

// Writes one member's file, then the summary line. A member without records gets a note in the
// list, but neither a file nor a line.
void wageForm::writeWorkerCsv(const QJsonArray &records)
{
    if (records.isEmpty()) {
        qCInfo(lcWages).noquote() << QStringLiteral("没有登记记录");
        listWidget->addItem(QStringLiteral("跳过一个无记录"));
        return;
    }
    // The name is taken from the first record and not from the staff list; it goes into the file
    // name and the summary.
    const QString work = JsonValue::string(records.first().toObject().value(QStringLiteral("work")));
    QString stem = wageExportFileStem(work);
    // Two members of one name get two files.
    if (m_usedStems.contains(stem))
        stem += QLatin1Char('_') + wageExportFileStem(m_currentId.right(6));
    // Recorded after a repeated name has got its ending: a second "Li" whose id ends in a1b2c3 is
    // stored as Li_a1b2c3, beside Li.
    m_usedStems.insert(stem);
    QDir().mkpath(m_folder);
    qint64 total = 0;
    const QByteArray bytes = wageMemberCsv(records, &total);
    // The member's file comes first, and a failure returns here, so the summary never lists a
    // total whose file was not written.
    if (!writeFile(m_folder + QLatin1Char('/') + stem + QStringLiteral(".csv"), bytes, false)) {
        qCWarning(lcWages) << "open file failed";
        const QString text = stem + QStringLiteral(".csv文件打开失败");
        MessageBoxStyle::information(this, QStringLiteral("错误提示"), text);
        listWidget->addItem(text);
        return;
    }
    listWidget->addItem(stem + QStringLiteral(".csv已经生成"));
    // Appended, as the file already holds the titles and the earlier members. The line carries the
    // name as recorded, not the altered file stem.
    if (!writeFile(
            m_folder + QLatin1Char('/') + kSummary, csvLine({ work, m_from, m_to, Money::centsText(total) }), true)) {
        qCWarning(lcWages) << "open file failed";
        MessageBoxStyle::information(this, QStringLiteral("错误提示"), kSummaryFailed);
        listWidget->addItem(kSummaryFailed);
    }
}

// Ends a run from any path. completed decides just whether the closing box appears; it is also
// true for a stopped run and for a summary that could not be created.
void wageForm::finish(bool completed)
{
    qCInfo(lcWages) << "finished";
    m_running = false;
    // Stays set while idle; the next start clears it.
    m_stop = true;
    m_indicator->stopAnimation();
    setRunning(false);
    // Needed after a stop, which disabled the button; setRunning changes only its text.
    pushButton_ok->setEnabled(true);
    if (!completed)
        return;
    MessageBoxStyle::information(
        this, QStringLiteral("温馨提示"), QStringLiteral("报表生成完毕，保存路径为: ") + lineEdit_dir->text());
}
