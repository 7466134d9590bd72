// Every toast text of the program is read whole: drawn by the toast itself
// at the application's font (the style sheet and font the start-up sets), it
// stays within the toast's 120 x 50. The texts are read from the source
// (toastsource.h), so a new toast is measured without being listed here;
// a toast whose text is not the program's own (the service's message, a
// cell's value) is named below, and one that is neither fails.

#include "startup.h"
#include "testenv.h"
#include "toastsource.h"

#include "common/messageboxstyle.h"
#include "common/resourcesinit.h"
#include "common/uiseam.h"
#include "processes/processclipboard.h"

#include <QApplication>
#include <QFile>
#include <QLabel>

namespace {

// Calls that return one of a few fixed texts: what they return is measured.
QMap<QString, QStringList> fixedCalls()
{
    using Stop = ProcessClipboard::PastePlan::Stop;
    QStringList stops;
    for (Stop stop : { Stop::Empty, Stop::Invalid, Stop::NoProcesses, Stop::NoneValid }) {
        ProcessClipboard::PastePlan plan;
        plan.stop = stop;
        stops << plan.stopText();
    }
    return { { QStringLiteral("plan.stopText()"), stops } };
}

// Texts that stand for the service's answer or a value, not the program's
// own notes; showToast puts one that does not fit into the "温馨提示" box
// (tst_messagebox), where the request convention says refusals.
const QMap<QString, QString> &notTheProgramsOwn()
{
    static const QMap<QString, QString> terms {
        { QStringLiteral("Service::refusalText(reply)"), QStringLiteral("the service's refusal") },
        { QStringLiteral("Service::badReplyText()"), QStringLiteral("in place of an answer the client cannot use") },
        { QStringLiteral("reply.value(QStringLiteral(\"message\")).toString()"),
            QStringLiteral("the service's message") },
        { QStringLiteral("item->text()"), QStringLiteral("the copied cell") },
    };
    return terms;
}

QList<ToastSource::Use> programToasts()
{
    static const QList<ToastSource::Use> uses = ToastSource::scan(QStringLiteral(TESS_SOURCE_DIR), fixedCalls());
    return uses;
}

} // namespace

class tst_ToastTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readerFollowsTexts_data();
    void readerFollowsTexts();
    void everyToastTextIsKnown();
    void everyToastTextFits_data();
    void everyToastTextFits();
};

void tst_ToastTexts::initTestCase()
{
    tessInitResources();
    QFile sheet(QStringLiteral(":/styles/styles/default.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(applyInterfaceFont(QString::fromUtf8(sheet.readAll())));
}

// The reader on small sources: what it follows to texts and what it names
// as not followed.
void tst_ToastTexts::readerFollowsTexts_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("unresolved");
    const QString n = ToastSource::kCount;
    QTest::newRow("literal, .arg, ternary")
        << "void f(bool a) { showToast(this, a ? QStringLiteral(\"甲%1\").arg(x.size()) : QStringLiteral(\"乙\"), "
           "500); }"
        << QStringList { "甲" + n, "乙" } << QStringList();
    QTest::newRow("local constant and comment") << "// showToast(this, nope(), 1);\n"
                                                   "void f() { const QString done = QStringLiteral(\"好\");\n"
                                                   "  call.onData = [done] { showToast(w, done, 500); }; }"
                                                << QStringList { "好" } << QStringList();
    QTest::newRow("parameter, through two functions")
        << "void A::g(const QString &id, const QString &toast) {\n call.onData = [toast](const QJsonObject &) "
           "{ showToast(this, toast, 500); };\n}\n"
           "void A::h(const QString &toast) { g(id, toast); }\n"
           "void A::k() { h(QStringLiteral(\"一\")); g(x, QStringLiteral(\"二\")); }"
        << QStringList { "一", "二" } << QStringList();
    QTest::newRow("request member") << "void f() { call.failedToast = QStringLiteral(\"丙\");\n"
                                       " showToast(window, shared->failedToast, 500); }"
                                    << QStringList { "丙" } << QStringList();
    QTest::newRow("the service's text")
        << "void f() { showToast(this, QStringLiteral(\"未保存：\") + Service::refusalText(reply), 500); }"
        << QStringList() << QStringList { "Service::refusalText(reply)" };
    // Each .arg() at its argument's bound.
    QTest::newRow(".arg of a count")
        << "void f(const QStringList &ids) { const int count = ids.size();\n"
           "  call.onData = [count] { showToast(w, QStringLiteral(\"已标记 %1 条\").arg(count), 500); }; }"
        << QStringList { "已标记 " + n + " 条" } << QStringList();
    QTest::newRow(".arg of texts")
        << "void f(bool a) { const QString who = a ? QStringLiteral(\"甲\") : QStringLiteral(\"乙乙\");\n"
           "  showToast(this, QStringLiteral(\"%1和%2\").arg(who, QStringLiteral(\"丙\")), 500); }"
        << QStringList { "甲和丙", "乙乙和丙" } << QStringList();
    QTest::newRow(".arg of a value") << "void f(const QJsonObject &row) { showToast(this, QStringLiteral(\"已删除%1\")"
                                        ".arg(row.value(\"name\").toString()), 500); }"
                                     << QStringList() << QStringList { "row.value(\"name\").toString()" };
    QTest::newRow(".arg of a number with its width")
        << "void f(int page) { showToast(this, QStringLiteral(\"第%1页\").arg(page, 3, 10, QLatin1Char('0')), "
           "500); }"
        << QStringList { "第" + n + "页" } << QStringList();
    QTest::newRow("a call with fixed texts") << "void f() { showToast(this, plan.stopText(), 500); }"
                                             << fixedCalls().value("plan.stopText()") << QStringList();
}

void tst_ToastTexts::readerFollowsTexts()
{
    QFETCH(QString, source);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, unresolved);
    QStringList gotTexts;
    QStringList gotUnresolved;
    for (const ToastSource::Use &use : ToastSource::scanSources({ { "f.cpp", source } }, fixedCalls())) {
        gotTexts += use.texts;
        gotUnresolved += use.unresolved;
    }
    gotTexts.removeDuplicates();
    QCOMPARE(gotTexts, texts);
    QCOMPARE(gotUnresolved, unresolved);
}

// Each toast shows the program's own texts, or one of the named texts it
// cannot know beforehand.
void tst_ToastTexts::everyToastTextIsKnown()
{
    const QList<ToastSource::Use> uses = programToasts();
    QVERIFY2(uses.size() > 40, "the program's toasts are found");
    QStringList unknown;
    QSet<QString> seen;
    for (const ToastSource::Use &use : uses) {
        for (const QString &term : use.unresolved) {
            seen << term;
            if (!notTheProgramsOwn().contains(term))
                unknown << use.where + QStringLiteral(": ") + term;
        }
    }
    QVERIFY2(unknown.isEmpty(),
        qPrintable(QStringLiteral("toast texts that are not followed to the program's texts (give the toast "
                                  "fixed texts, or show the text in a box or a status line):\n")
            + unknown.join(QLatin1Char('\n'))));
    for (auto it = notTheProgramsOwn().begin(); it != notTheProgramsOwn().end(); ++it)
        QVERIFY2(seen.contains(it.key()), qPrintable(QStringLiteral("no toast shows ") + it.key() + " any more"));
}

void tst_ToastTexts::everyToastTextFits_data()
{
    QTest::addColumn<QString>("text");
    QSet<QString> rows;
    for (const ToastSource::Use &use : programToasts()) {
        for (const QString &text : use.texts) {
            if (text.isEmpty())
                continue; // an empty text shows no toast
            const QString row = use.where + QLatin1Char(' ') + text;
            if (!rows.contains(row)) {
                rows << row;
                QTest::newRow(qPrintable(row)) << text;
            }
        }
    }
}

// Shown as a toast (not handed to the box), in the toast's label at its
// font, and whole by the measure showToast takes.
void tst_ToastTexts::everyToastTextFits()
{
    QFETCH(QString, text);
    UiSeam::clearRecords();
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    showToast(&parent, text, 60000);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 0);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("toast")).size(), 1);
    auto *toast = parent.findChild<QLabel *>(QStringLiteral("toast"));
    QVERIFY(toast);
    QCOMPARE(toast->size(), QSize(120, 50));
    QCOMPARE(toast->text(), text);
    QCOMPARE(toast->font().family(), QApplication::font().family());
    QCOMPARE(toast->font().pointSizeF(), QApplication::font().pointSizeF());
    QVERIFY(toast->font().bold());

    // The toast's own measure, the one showToast decides by.
    QVERIFY(toastFits(toast));
}

TESS_TEST_MAIN(tst_ToastTexts)
#include "tst_toasttexts.moc"
