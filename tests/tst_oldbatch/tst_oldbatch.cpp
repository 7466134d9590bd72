// The older batch dialog: bundles from selected sizes and colours, the
// ratio dialog for their quantities, and the cutting form's batch button
// going back and forth between the two batch dialogs.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/batchcutdialog.h"
#include "cutting/bundletable.h"
#include "cutting/cutform.h"
#include "cutting/newbatchcutdialog.h"
#include "cutting/numruledialog.h"
#include "fixtures.h"
#include "net/service.h"
#include "records/sizecolourgeneration.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QValidator>

#include <functional>
#include <memory>

namespace {

// "sequence size colour batch num" of each bundle.
QStringList describe(const QVector<GeneratedBundle> &bundles)
{
    // An empty field still takes its place, so a bundle without a batch shows two spaces in a row.
    QStringList out;
    for (const GeneratedBundle &b : bundles)
        out << QStringList { b.sequence, b.size, b.colour, b.batch, b.num }.join(' ');
    return out;
}

// "number sequence size colour batch num" of each table row.
QStringList tableRows(const BundleTable *t)
{
    // Reads through BundleTable::text, the first column being the row number. With an empty batch
    // two spaces meet, as the rows in previewWithoutRatios are written.
    QStringList out;
    for (int r = 0; r < t->table()->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < BundleTable::COL_COUNT; ++c)
            cells << t->text(r, c);
        out << cells.join(' ');
    }
    return out;
}

// Repeats each row in place and not the list as a whole: times(2, {a, b}) gives a, a, b, b. That
// is the order the generator must keep, with the bundles of one pair side by side.
QStringList times(int n, const QStringList &rows)
{
    QStringList out;
    for (const QString &row : rows)
        for (int i = 0; i < n; ++i)
            out << row;
    return out;
}

// Answers the modal dialogs that open one after another, each step given
// the next visible modal window that is not the one before; a step returns
// false while the window is not the one it waits for.
class ModalScript : public QObject
{
public:
    using Step = std::function<bool(QWidget *)>;
    // Has to exist before the click that opens the first dialog: that click returns only when the
    // dialogs are closed, so the steps run from the timer inside the dialogs' own event loops. The
    // steps are matched strictly in the order given.
    explicit ModalScript(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *w = QApplication::activeModalWidget();
            // A window that has been answered can stay the active modal one for another tick while
            // it closes; the comparison with m_last keeps the following step from being run on it.
            if (m_steps.isEmpty() || !w || w == m_last || !w->isVisible())
                return;
            // A step is dropped only once it has returned true. On false it stays first in the
            // list and is tried again 5 ms later, when the awaited window may have opened.
            if (m_steps.first()(w)) {
                m_last = w;
                m_steps.removeFirst();
            }
        });
        m_timer.start(5);
    }
    // Checked by the tests after the blocking click has returned; a step still in the list means
    // that its dialog never came up.
    bool done() const { return m_steps.isEmpty(); }

private:
    QList<Step> m_steps;
    // A QPointer, because the next dialog may be created at the address of the one just destroyed.
    // It turns null on destruction, so such a dialog is not mistaken for the one already answered.
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

// Turns an action on one dialog type into a step: a window of another type makes the step return
// false and wait. A QCOMPARE failing inside the action leaves only the action, so the step still
// counts as done and the script goes on; the test is marked failed all the same. T needs Q_OBJECT
// for the qobject_cast.
template <typename T> ModalScript::Step on(std::function<void(T *)> act)
{
    return [act](QWidget *w) {
        T *t = qobject_cast<T *>(w);
        if (!t)
            return false;
        act(t);
        return true;
    };
}

// Selects a preset by calling the dialog's double-click slot directly with the first item of
// exactly this text. The flag says which pair of list and slot is meant, and must agree with the
// list passed in. For an unknown text value(0) is null, and the check reports the text before the
// slot is reached; it leaves this helper only, not the calling test.
void pick(QListWidget *presets, const QString &text, batchCutDialog &dialog, bool size)
{
    QListWidgetItem *item = presets->findItems(text, Qt::MatchExactly).value(0);
    QVERIFY2(item, qPrintable(text));
    if (size)
        dialog.on_listWidget_preSize_itemDoubleClicked(item);
    else
        dialog.on_listWidget_preColour_itemDoubleClicked(item);
}

// Fills the ratio dialog and presses OK. QLineEdit::setText does not consult the validator, so
// texts that could not be typed, or are only half typed such as "1:2:", reach the check made on
// OK.
void fillRule(NumRuleDialog *rule, const QString &base, const QString &sizes, const QString &colours)
{
    rule->ui->lineEdit_base->setText(base);
    rule->ui->lineEdit_size->setText(sizes);
    rule->ui->lineEdit_color->setText(colours);
    QTest::mouseClick(rule->ui->pushButton_ok, Qt::LeftButton);
}

// Expected both from the generator, for 0 bundles per pair, and from the batch dialog, for an
// empty or zero N, so the two have to word it alike.
const QString kRefuseN = QStringLiteral("请先输入 同尺码颜色分N扎 再点击预览");

} // namespace

// Tests the batch feature from the inside out: the generator called directly, the ratio dialog on
// its own, the batch dialog around both, and last the cutting form that opens it. Message boxes
// are not answered on screen but recorded by UiSeam, which also supplies the answer to a question;
// real modal dialogs are driven by ModalScript or a zero timer. The settings, the box records and
// the service address are shared by the whole process, which is why init sets them anew.
class TestOldBatch : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void generation_data();
    void generation();
    void generationRefusals_data();
    void generationRefusals();

    void ruleChecks_data();
    void ruleChecks();
    void ruleHintsSingleEntriesAndDots();
    void ruleNoLongerShownIsStored();

    void listsPresetsAndManualAdd();
    void previewChecks_data();
    void previewChecks();
    void previewWithRatiosAndSend();
    void previewWithoutRatios();
    void togglesAskToPreviewAgain();
    void switchToNewStoresTheChoice();
    void batchButtonGoesBackAndForth();

private:
    // Replaced before each test row, so request counts and scripted replies do not carry over.
    std::unique_ptr<TestServer> server;
};

// Qt Test calls this by its name before each test function, and for a data-driven one before each
// of its rows.
void TestOldBatch::init()
{
    // The records are global, and tests count boxes from zero, for instance exactly one after a
    // refused preview.
    UiSeam::clearRecords();
    server = std::make_unique<TestServer>();
    // Each new server has its own address, so the global one must be set again after the server is
    // made and before a dialog sends anything.
    serviceBaseUrl = server->baseUrl();
    Fixtures::logInAs({ { "_id", "u-1" }, { "name", "张三" }, { "password", "tok" } });
    // Settings outlast a dialog, and the tests store choices in these keys. Without the reset, a
    // sort order or a hidden ratio dialog chosen in one test would steer the next.
    for (const char *key : { "CUT/ISSORTSIZE", "CUT/ISAUTONUM", "CUT/BATCHADD_USENEW", "CUT/ISCLEARCHECKED",
             "PRESET/SIZE", "PRESET/COLOUR" })
        SetInidate(QLatin1String(key), "");
    SetInidate(QStringLiteral("newBatchCutDialog/stepGuide"), "false");
}

// A sequence reads "position of the size - position of the colour", both from 1, whichever list is
// walked first. A quantity is base x size ratio x colour ratio: with base 10, sizes 1:2 and
// colours 2:1, M in the first colour gets 10 x 2 x 2 = 40.
void TestOldBatch::generation_data()
{
    QTest::addColumn<QStringList>("sizes");
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<int>("perPair");
    QTest::addColumn<bool>("sizeFirst");
    QTest::addColumn<QStringList>("ratios"); // base, size ratios, colour ratios; empty: typed in later
    QTest::addColumn<QStringList>("expected");

    const QStringList sm { "S", "M" };
    const QStringList redBlack { QStringLiteral("红"), QStringLiteral("黑") };
    // Without ratios the generator puts the table's placeholder in place of a number, so the
    // expected rows are built from the same function and not from a copied text.
    const QString p = BundleTable::quantityPlaceholder();
    // The size is the outer loop: S in both colours, then M in both, which gives 1-1, 1-2, 2-1,
    // 2-2.
    QTest::newRow("size by size") << sm << redBlack << 2 << true << QStringList()
                                  << times(2,
                                         { "1-1 S 红 8 " + p, "1-2 S 黑 8 " + p, "2-1 M 红 8 " + p,
                                             "2-2 M 黑 8 " + p });
    // The same four pairs with the colour as the outer loop. The sequences stay with their pairs
    // and only the order changes: 1-1, 2-1, 1-2, 2-2.
    QTest::newRow("colour by colour") << sm << redBlack << 2 << false << QStringList()
                                      << times(2,
                                             { "1-1 S 红 8 " + p, "2-1 M 红 8 " + p, "1-2 S 黑 8 " + p,
                                                 "2-2 M 黑 8 " + p });
    // Every bundle of a pair gets the whole product, not a share of it.
    QTest::newRow("ratios, base 10") << sm << redBlack << 2 << true << QStringList { "10", "1:2", "2:1" }
                                     << times(
                                            2, { "1-1 S 红 8 20", "1-2 S 黑 8 10", "2-1 M 红 8 40", "2-2 M 黑 8 20" });
    // Equal sizes are gathered where the first of them stands, but each keeps the number of its
    // own place in the list. M, L, M therefore comes out as 1, 3, 2.
    QTest::newRow("a size picked twice stands together")
        << QStringList { "M", "L", "M" } << QStringList { QStringLiteral("白") } << 1 << true << QStringList()
        << QStringList { "1-1 M 白 8 " + p, "3-1 M 白 8 " + p, "2-1 L 白 8 " + p };
    // A ratio belongs to a place in the list and not to a name. The two equal colours at places 1
    // and 3 take ratios 1 and 3, giving 5 x 1 x 1 = 5 and 5 x 1 x 3 = 15, and the one between them
    // gives 5 x 1 x 2 = 10.
    QTest::newRow("a colour picked twice, colour by colour")
        << QStringList { "S" } << QStringList { QStringLiteral("白"), QStringLiteral("红"), QStringLiteral("白") } << 2
        << false << QStringList { "5", "1", "1:2:3" }
        << QStringList { "1-1 S 白 8 5", "1-1 S 白 8 5", "1-3 S 白 8 15", "1-3 S 白 8 15", "1-2 S 红 8 10",
               "1-2 S 红 8 10" };
    // A ratio missing from the list counts 0.
    QTest::newRow("a missing ratio") << sm << QStringList { QStringLiteral("红") } << 1 << true
                                     << QStringList { "3", "2", "1" } << QStringList { "1-1 S 红 8 6", "2-1 M 红 8 0" };
}

void TestOldBatch::generation()
{
    QFETCH(QStringList, sizes);
    QFETCH(QStringList, colours);
    QFETCH(int, perPair);
    QFETCH(bool, sizeFirst);
    QFETCH(QStringList, ratios);
    QFETCH(QStringList, expected);
    SizeColourGeneration::Ratios r;
    // The row holds base, size ratios and colour ratios in the order of the struct's members; the
    // last two are split at the colons, one entry for each size or colour.
    if (!ratios.isEmpty())
        r = { ratios.at(0), ratios.at(1).split(':'), ratios.at(2).split(':') };
    // A null pointer means that no ratios were given, which is different from ratios that are
    // empty: missing entries would count 0.
    const SizeColourGeneration g = SizeColourGeneration::generate(
        sizes, colours, perPair, QStringLiteral("8"), sizeFirst, ratios.isEmpty() ? nullptr : &r);
    // Checked before the bundles, so that a refusal shows its own message and not a difference
    // between two lists.
    QVERIFY2(g.error.isEmpty(), qPrintable(g.error));
    QCOMPARE(describe(g.bundles), expected);
}

// Two limits are tested on both sides: 10,000 bundles in one generation, and 999,999,999 as the
// quantity of one bundle. The expected text is only searched for within the error, so the message
// has to name the limit but may be worded freely around it.
void TestOldBatch::generationRefusals_data()
{
    QTest::addColumn<int>("sizes");
    QTest::addColumn<int>("colours");
    QTest::addColumn<int>("perPair");
    QTest::addColumn<QStringList>("ratios"); // base, size ratio, colour ratio (the same for every entry)
    QTest::addColumn<QString>("error"); // a part of it; empty: generated

    const QString limit = QStringLiteral("10000");
    const QString cap = QStringLiteral("999999999");
    // 100 x 50 x 2 = 10,000, which is still allowed; the next row, at 15,000, is not.
    QTest::newRow("exactly the limit") << 100 << 50 << 2 << QStringList() << QString();
    QTest::newRow("past it") << 100 << 50 << 3 << QStringList() << limit;
    // The count per pair alone can pass the limit, even with a single size and a single colour.
    QTest::newRow("past it by the count per pair") << 1 << 1 << 10001 << QStringList() << limit;
    QTest::newRow("no bundles per pair") << 2 << 2 << 0 << QStringList() << kRefuseN;
    // Products past 32 bits, computed in 64.
    QTest::newRow("nine digits exactly") << 1 << 1 << 1 << QStringList { "999999", "1000", "1" } << QString();
    // 999,999 x 1,000 x 2 = 1,999,998,000. This still fits a signed 32-bit integer, so it is the
    // limit itself that refuses it and not an overflow.
    QTest::newRow("ten digits") << 1 << 1 << 1 << QStringList { "999999", "1000", "2" } << cap;
    // 65,536 x 65,536 is exactly 2^32. Computed in 32 bits it would wrap to 0 and slip under the
    // limit.
    QTest::newRow("past 32 bits") << 1 << 1 << 1 << QStringList { "65536", "65536", "1" } << cap;
    // Twenty digits do not fit 64 bits, and Qt's number conversion yields 0 for such a text. Taken
    // as it comes, that would pass for a quantity of 0, so the failed conversion has to count as
    // too large.
    QTest::newRow("a ratio past 64 bits") << 1 << 1 << 1 << QStringList { "1", "99999999999999999999", "1" } << cap;
    QTest::newRow("base 0") << 1 << 1 << 1 << QStringList { "0", "1", "1" } << QStringLiteral("基础倍数");
}

void TestOldBatch::generationRefusals()
{
    QFETCH(int, sizes);
    QFETCH(int, colours);
    QFETCH(int, perPair);
    QFETCH(QStringList, ratios);
    QFETCH(QString, error);
    QStringList s, c;
    // The names are all different, so the gathering of equal entries plays no part here and the
    // count depends on the three numbers alone.
    for (int i = 0; i < sizes; ++i)
        s << QStringLiteral("S%1").arg(i);
    for (int j = 0; j < colours; ++j)
        c << QStringLiteral("C%1").arg(j);
    SizeColourGeneration::Ratios r;
    // Each size gets the same ratio and each colour the same, so one bundle's product decides the
    // row.
    if (!ratios.isEmpty()) {
        r.base = ratios.at(0);
        for (int i = 0; i < sizes; ++i)
            r.sizeRatios << ratios.at(1);
        for (int j = 0; j < colours; ++j)
            r.colourRatios << ratios.at(2);
    }
    const SizeColourGeneration g
        = SizeColourGeneration::generate(s, c, perPair, QString(), true, ratios.isEmpty() ? nullptr : &r);
    if (error.isEmpty()) {
        QVERIFY2(g.error.isEmpty(), qPrintable(g.error));
        // An accepted generation is complete: one bundle for each size, colour and repetition.
        QCOMPARE(g.bundles.size(), sizes * colours * perPair);
    } else {
        QVERIFY2(g.error.contains(error), qPrintable(g.error));
        // A refusal hands back no bundles at all, not the ones made before the limit was met.
        QVERIFY(g.bundles.isEmpty());
    }
}

// The rows also fix the order of the checks, since several have more than one thing wrong and
// expect a single message: the base first, then missing colour ratios, missing size ratios, the
// number of colour ratios and last the number of size ratios. ruleChecks sets three sizes and two
// colours for all of them.
void TestOldBatch::ruleChecks_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QString>("colourText");
    QTest::addColumn<QString>("message"); // empty: accepted

    const QString sizeCount = QStringLiteral("尺码比例输入错误，请对比尺码比例和尺码个数是否一致");
    const QString colourCount = QStringLiteral("颜色比例输入错误，请对比颜色比例和颜色个数是否一致");
    QTest::newRow("all right") << "50"
                               << "1:2:3"
                               << "1:4" << QString();
    QTest::newRow("an empty base comes first") << ""
                                               << ""
                                               << "" << QStringLiteral("基础倍数不能为空");
    // Both ratio fields are empty here, and the colours are the ones reported.
    QTest::newRow("no colour ratios") << "50"
                                      << ""
                                      << "" << QStringLiteral("请输入颜色比例");
    QTest::newRow("no size ratios") << "50"
                                    << ""
                                    << "1:4" << QStringLiteral("请输入尺码比例");
    QTest::newRow("three sizes, two ratios") << "50"
                                             << "1:2"
                                             << "1:4" << sizeCount;
    // Splitting "1:2:" gives three parts, as many as there are sizes, so counting parts is not
    // enough: an empty part has to count as missing.
    QTest::newRow("three sizes, the third part empty") << "50"
                                                       << "1:2:"
                                                       << "1:4" << sizeCount;
    // Wrong on both sides, two ratios for three sizes and three for two colours; the colours are
    // reported.
    QTest::newRow("colours counted before sizes") << "50"
                                                  << "1:2"
                                                  << "1:4:5" << colourCount;
    QTest::newRow("two colours, the second part empty") << "50"
                                                        << "1:2:3"
                                                        << "1:" << colourCount;
}

// The dialog is opened with show() and not exec(), so the click on OK returns and the test can
// look at the dialog afterwards, whether it was accepted or is still open.
void TestOldBatch::ruleChecks()
{
    QFETCH(QString, base);
    QFETCH(QString, sizeText);
    QFETCH(QString, colourText);
    QFETCH(QString, message);
    NumRuleDialog rule;
    rule.setSizeList({ "S", "M", "L" });
    rule.setColorList({ QStringLiteral("白"), QStringLiteral("红") });
    rule.show();
    fillRule(&rule, base, sizeText, colourText);
    if (message.isEmpty()) {
        QVERIFY(UiSeam::boxes().isEmpty());
        QCOMPARE(rule.result(), int(QDialog::Accepted));
        QCOMPARE(rule.sizeRatios(), QStringList({ "1", "2", "3" }));
    } else {
        // Exactly one box: the checks stop at the first failure and do not report the rest.
        QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
        QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).first().title, QStringLiteral("温馨提示"));
        QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).first().text, message);
        // A refusal leaves the dialog open for the entry to be corrected.
        QVERIFY(rule.isVisible());
        QCOMPARE(rule.ui->lineEdit_size->text(), sizeText); // kept as typed
    }
}

// Covers the ratio dialog's help while typing: the hint above each field, dots taken as colons,
// the validators, and fields hidden when there is nothing to weigh.
void TestOldBatch::ruleHintsSingleEntriesAndDots()
{
    NumRuleDialog rule;
    QCOMPARE(rule.windowTitle(), QStringLiteral("智能批量设置数量"));
    rule.setSizeList({ "S", "M", "L" });
    rule.setColorList({ QStringLiteral("白"), QStringLiteral("红"), QStringLiteral("黑") });
    rule.show();
    QCOMPARE(rule.ui->label_size->text(), QStringLiteral("尺码比例  【S:M:L】"));
    // Entered key by key, so the field itself has to turn each dot into a colon while the text is
    // still incomplete.
    QTest::keyClicks(rule.ui->lineEdit_size, QStringLiteral("1.2.3"));
    QCOMPARE(rule.ui->lineEdit_size->text(), QStringLiteral("1:2:3"));
    QCOMPARE(rule.ui->label_size->text(), QStringLiteral("尺码比例  【S1:M2:L3】"));
    // Two ratios for three colours: the hint shows the third as 0, which is also how the generator
    // counts a missing ratio.
    QTest::keyClicks(rule.ui->lineEdit_color, QStringLiteral("1.4"));
    QCOMPARE(rule.ui->label_color->text(), QStringLiteral("颜色比例  【白1:红4:黑0】"));

    // Whole ratios from 1; the base a whole number from 1 too.
    int pos = 0;
    // Invalid is stronger than Intermediate: a line edit rejects the key that would lead to such a
    // text, so it can never be typed. A zero, a leading zero and an empty part between two colons
    // are all among them.
    for (const char *bad : { "0", "01", "1:0", "1::2", "a" }) {
        // validate() takes its text by non-const reference and may change it, hence a fresh
        // variable for each try.
        QString text = QLatin1String(bad);
        QCOMPARE(rule.ui->lineEdit_size->validator()->validate(text, pos), QValidator::Invalid);
    }
    // The last entry has seven digits; a base of six, such as the 999999 in
    // generationRefusals_data, is one the generator accepts.
    for (const char *bad : { "0", "1.5", "-1", "1234567" }) {
        QString text = QLatin1String(bad);
        QCOMPARE(rule.ui->lineEdit_base->validator()->validate(text, pos), QValidator::Invalid);
    }

    // A single size or colour needs no ratio: hidden, read as 1, never refused.
    NumRuleDialog single;
    single.setSizeList({ "M" });
    single.setColorList({ QStringLiteral("白"), QStringLiteral("红") });
    // Shown before the checks below, because isVisible() is false for the children of a window
    // that is not open, and the two hidden widgets would then prove nothing.
    single.show();
    QVERIFY(!single.ui->lineEdit_size->isVisible());
    QVERIFY(!single.ui->label_size->isVisible());
    QVERIFY(single.ui->lineEdit_color->isVisible());
    // Hands the hidden field its own text back, so acceptance rests on what the dialog keeps there
    // and not on something the test supplies.
    fillRule(&single, QStringLiteral("50"), single.ui->lineEdit_size->text(), QStringLiteral("1:4"));
    QCOMPARE(single.result(), int(QDialog::Accepted));
    QCOMPARE(single.sizeRatios(), QStringList({ "1" }));
    QCOMPARE(single.colorRatios(), QStringList({ "1", "4" }));
}

// The tick is stored at the moment it is set, not on OK, so cancelling the dialog afterwards does
// not take it back.
void TestOldBatch::ruleNoLongerShownIsStored()
{
    NumRuleDialog rule;
    rule.show();
    QVERIFY(!rule.ui->checkBox_noUse->isChecked());
    QTest::mouseClick(rule.ui->checkBox_noUse, Qt::LeftButton);
    QCOMPARE(GetInidate(QStringLiteral("CUT/ISAUTONUM")), QStringLiteral("1"));
    QTest::mouseClick(rule.ui->pushButton_cancel, Qt::LeftButton);
    QCOMPARE(rule.result(), int(QDialog::Rejected));
    QCOMPARE(GetInidate(QStringLiteral("CUT/ISAUTONUM")), QStringLiteral("1"));

    // Each opening starts unticked; unticking stores "0".
    NumRuleDialog again;
    QVERIFY(!again.ui->checkBox_noUse->isChecked());
    // Ticked first, because setChecked(false) on a box that is already clear changes nothing and
    // sends no signal, so no "0" would be stored.
    again.ui->checkBox_noUse->setChecked(true);
    again.ui->checkBox_noUse->setChecked(false);
    QCOMPARE(GetInidate(QStringLiteral("CUT/ISAUTONUM")), QStringLiteral("0"));
}

void TestOldBatch::listsPresetsAndManualAdd()
{
    batchCutDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("裁床扎号批量新增   款式：卫衣   编号：NO-1"));
    // Opening the dialog has written its default sizes to the setting that init reset.
    QCOMPARE(GetInidate(QStringLiteral("PRESET/SIZE")), QStringLiteral("F,XS,S,M,L,XL,XXL,XXXL"));
    QCOMPARE(dialog.ui->listWidget_preColour->count(), 9);
    QCOMPARE(dialog.ui->lineEdit_divNum->text(), QStringLiteral("1"));
    QCOMPARE(dialog.ui->lineEdit_batch->text(), QStringLiteral("8"));
    // Before the first preview the table is disabled and holds a placeholder row where the bundles
    // will be.
    QVERIFY(!dialog.ui->tableWidget->isEnabled());
    QCOMPARE(dialog.ui->tableWidget->item(0, 0)->text(), BundleTable::openingPlaceholder());
    int pos = 0;
    // Three digits are refused, so at most 99 bundles per pair can be typed; previewChecks_data
    // builds its largest case on that.
    for (const char *bad : { "123", "a" }) {
        QString text = QLatin1String(bad);
        QCOMPARE(dialog.ui->lineEdit_divNum->validator()->validate(text, pos), QValidator::Invalid);
    }
    QString five = QStringLiteral("12345");
    QCOMPARE(dialog.ui->lineEdit_batch->validator()->validate(five, pos), QValidator::Invalid);

    // A preset picked twice is selected twice; a typed entry keeps its input.
    pick(dialog.ui->listWidget_preSize, "M", dialog, true);
    pick(dialog.ui->listWidget_preSize, "M", dialog, true);
    dialog.on_pushButton_sizeAdd_clicked();
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).last().text,
        QStringLiteral("请先输入其它尺码再点击添加到已选"));
    // The leading space is deliberate: the entry is selected exactly as typed, without trimming,
    // as the comparison below shows.
    dialog.ui->lineEdit_otherSize->setText(QStringLiteral(" 4XL"));
    dialog.on_pushButton_sizeAdd_clicked();
    QCOMPARE(dialog.ui->lineEdit_otherSize->text(), QStringLiteral(" 4XL"));
    QCOMPARE(dialog.selectedSizes(), QStringList({ "M", "M", " 4XL" }));
    dialog.on_pushButton_colourAdd_clicked();
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).last().text,
        QStringLiteral("请先输入其它颜色再点击添加到已选"));
    // A double-click on a selected entry removes it.
    QListWidget *selected = dialog.ui->listWidget_sizeSelect;
    // Makes the entry current as well as passing it to the slot, as a real double-click does. Row
    // 1 is the second M, so one M has to remain.
    selected->setCurrentRow(1);
    dialog.on_listWidget_sizeSelect_itemDoubleClicked(selected->item(1));
    QCOMPARE(dialog.selectedSizes(), QStringList({ "M", " 4XL" }));

    // Preset editing: a cancel changes nothing; accepted with no entries it
    // stores an empty list and leaves the selected sizes alone.
    QTimer::singleShot(0, &dialog, [] {
        // Runs inside the editor's event loop. The slot called below returns only once the editor
        // is closed, so the timer has to be started before it.
        if (QWidget *editor = QApplication::activeModalWidget())
            editor->close();
    });
    dialog.on_pushButton_sizeSet_clicked();
    QCOMPARE(dialog.ui->listWidget_preSize->count(), 8);
    QTimer::singleShot(0, &dialog, [] {
        auto *editor = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        QCOMPARE(editor->findChild<QListWidget *>()->count(), 8);
        // Empties the list in the editor itself and then accepts, so an empty preset list has to
        // be stored as such and not be treated like a cancel.
        editor->findChild<QListWidget *>()->clear();
        editor->accept();
    });
    dialog.on_pushButton_sizeSet_clicked();
    QCOMPARE(GetInidate(QStringLiteral("PRESET/SIZE")), QString());
    QCOMPARE(dialog.ui->listWidget_preSize->count(), 0);
    QCOMPARE(dialog.selectedSizes(), QStringList({ "M", " 4XL" }));
}

// As in the ratio dialog, the order of the checks matters: N comes before the lists, and the limit
// is checked before the ratio dialog opens.
void TestOldBatch::previewChecks_data()
{
    QTest::addColumn<QString>("perPair");
    QTest::addColumn<QStringList>("sizes");
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<QString>("message");

    const QStringList s { "S" };
    const QStringList c { QStringLiteral("白") };
    QTest::newRow("N empty") << "" << s << c << kRefuseN;
    // N and both lists are wrong at once; only N is reported.
    QTest::newRow("N 0 comes before the lists") << "0" << QStringList() << QStringList() << kRefuseN;
    QTest::newRow("no size") << "1" << QStringList() << c << QStringLiteral("请先添加 尺码 到 已选 再点击预览");
    QTest::newRow("no colour") << "1" << s << QStringList() << QStringLiteral("请先添加 颜色 到 已选 再点击预览");
    // Every preset size twice x every preset colour x 99 = 14,256 bundles:
    // refused before the ratios are asked for.
    const QStringList allSizes = QStringLiteral("F,XS,S,M,L,XL,XXL,XXXL").split(',');
    QTest::newRow("past the limit") << "99" << allSizes + allSizes
                                    << QStringLiteral("白,黑,杏,红,卡其,蓝,黄,绿,紫").split(',')
                                    << QStringLiteral("10000");
}

void TestOldBatch::previewChecks()
{
    QFETCH(QString, perPair);
    QFETCH(QStringList, sizes);
    QFETCH(QStringList, colours);
    QFETCH(QString, message);
    batchCutDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    dialog.show();
    for (const QString &s : sizes)
        pick(dialog.ui->listWidget_preSize, s, dialog, true);
    for (const QString &c : colours)
        pick(dialog.ui->listWidget_preColour, c, dialog, false);
    dialog.ui->lineEdit_divNum->setText(perPair);
    bool ruleShown = false;
    // Stands ready in case the ratio dialog opens against expectation: it notes the fact and
    // closes the dialog, so the test fails at the check below and does not hang in the click.
    QTimer::singleShot(0, &dialog, [&] {
        if (auto *rule = qobject_cast<NumRuleDialog *>(QApplication::activeModalWidget())) {
            ruleShown = true;
            rule->reject();
        }
    });
    QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QVERIFY2(UiSeam::boxesOfKind(QStringLiteral("information")).first().text.contains(message),
        qPrintable(UiSeam::boxesOfKind(QStringLiteral("information")).first().text));
    QVERIFY(!ruleShown);
    // A refused preview leaves the table as it was, with its placeholder.
    QVERIFY(dialog.bundles()->showsPlaceholder());
    // With no modal dialog opened, the zero timer may not have fired yet. It writes to ruleShown
    // by reference, so it is let run while that variable still exists.
    QCoreApplication::processEvents();
}

void TestOldBatch::previewWithRatiosAndSend()
{
    // The reply is scripted before anything is clicked, so it is ready when the submission reaches
    // the server.
    server->scriptJson("POST", QStringLiteral("/admin/addcutting"), TestServer::ok());
    batchCutDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    dialog.show();
    pick(dialog.ui->listWidget_preSize, "S", dialog, true);
    pick(dialog.ui->listWidget_preSize, "M", dialog, true);
    pick(dialog.ui->listWidget_preColour, QStringLiteral("红"), dialog, false);
    pick(dialog.ui->listWidget_preColour, QStringLiteral("黑"), dialog, false);
    dialog.ui->lineEdit_divNum->setText(QStringLiteral("2"));
    dialog.ui->lineEdit_batch->setText(QStringLiteral("3"));

    // Made before the click on preview, which does not return until the ratio dialog has been
    // answered. The ratios are given with dots, and are read as 1:2 and 2:1.
    ModalScript script({ on<NumRuleDialog>([](NumRuleDialog *rule) {
        QCOMPARE(rule->ui->label_size->text(), QStringLiteral("尺码比例  【S:M】"));
        QCOMPARE(rule->ui->label_color->text(), QStringLiteral("颜色比例  【红:黑】"));
        fillRule(rule, QStringLiteral("10"), QStringLiteral("1.2"), QStringLiteral("2.1"));
    }) });
    QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
    QVERIFY(script.done());
    QVERIFY(dialog.ui->tableWidget->isEnabled());
    // The sort setting was reset by init, so the order is colour by colour: S and M in the first
    // colour, then both in the second, each twice. The quantities are 10 x 1 x 2 = 20, 10 x 2 x 2
    // = 40, 10 x 1 x 1 = 10 and 10 x 2 x 1 = 20.
    QCOMPARE(tableRows(dialog.bundles()),
        QStringList({ "1 1-1 S 红 3 20", "2 1-1 S 红 3 20", "3 2-1 M 红 3 40", "4 2-1 M 红 3 40", "5 1-2 S 黑 3 10",
            "6 1-2 S 黑 3 10", "7 2-2 M 黑 3 20", "8 2-2 M 黑 3 20" }));
    // Two bundles for each of the four pairs: 2 x (20 + 40 + 10 + 20) = 180.
    QCOMPARE(dialog.bundles()->totalsLabel()->text(), QStringLiteral("总扎数：8    总数量：180"));
    QCOMPARE(dialog.ui->tableWidget->item(0, BundleTable::COL_NUM)->foreground().color(), QColor(40, 184, 161));

    // The batch dialog's table copies a quantity down its column.
    dialog.ui->tableWidget->setCurrentCell(0, BundleTable::COL_NUM);
    dialog.ui->tableWidget->setCurrentCell(1, BundleTable::COL_NUM);
    QCOMPARE(dialog.bundles()->text(1, BundleTable::COL_NUM), QStringLiteral("20"));

    QTest::mouseClick(dialog.ui->pushButton_addCut, Qt::LeftButton);
    // Waits, because the dialog accepts only after the server's reply has come in through the
    // event loop.
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(
        UiSeam::boxesOfKind(QStringLiteral("information")).last().text, QStringLiteral("您已成功批量添加裁床扎号数据"));
    const QJsonArray sent
        = server->requests(QStringLiteral("/admin/addcutting")).first().json().value("data").toArray();
    QCOMPARE(sent.size(), 8);
    // Index 4 is the table's row 5, the first one where the colour changes, so a mix-up of order
    // or of columns would show here.
    QCOMPARE(sent.at(4).toObject().value("sequence").toString(), QStringLiteral("1-2"));
    QCOMPARE(sent.at(4).toObject().value("colour").toString(), QStringLiteral("黑"));
    // Read through a QVariant, so the quantity compares equal whether it was sent as a number or
    // as a string.
    QCOMPARE(sent.at(4).toObject().value("num").toVariant().toString(), QStringLiteral("10"));
    QVERIFY(!dialog.m_switchToNew);
}

void TestOldBatch::previewWithoutRatios()
{
    batchCutDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    dialog.show();
    pick(dialog.ui->listWidget_preSize, "S", dialog, true);
    pick(dialog.ui->listWidget_preColour, QStringLiteral("白"), dialog, false);
    pick(dialog.ui->listWidget_preColour, QStringLiteral("红"), dialog, false);
    // An empty batch is allowed in a preview; it is the reason for the two spaces in a row in the
    // expected table.
    dialog.ui->lineEdit_batch->clear();

    // "不再显示" then "暂不使用": quantities to be typed, the switch stored and
    // shown, and the next preview asks nothing.
    ModalScript script({ on<NumRuleDialog>([](NumRuleDialog *rule) {
        // With one size selected, the ratio dialog hides the size field and asks for the colours
        // only.
        QVERIFY(!rule->ui->lineEdit_size->isVisible());
        rule->ui->checkBox_noUse->setChecked(true);
        QTest::mouseClick(rule->ui->pushButton_cancel, Qt::LeftButton);
    }) });
    QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
    QVERIFY(script.done());
    QCOMPARE(GetInidate(QStringLiteral("CUT/ISAUTONUM")), QStringLiteral("1"));
    // The tick made in the ratio dialog shows in the batch dialog's own box as well.
    QVERIFY(dialog.ui->checkBox_noUse->isChecked());
    const QString p = BundleTable::quantityPlaceholder();
    // Cancelling the ratio dialog does not cancel the preview: the bundles are made, with the
    // placeholder for each quantity.
    QCOMPARE(tableRows(dialog.bundles()), QStringList({ "1 1-1 S 白  " + p, "2 1-2 S 红  " + p }));
    // Taking over the tick must not raise the question that a change by hand can raise.
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("question")).isEmpty());

    bool ruleShown = false;
    QTimer::singleShot(0, &dialog, [&] {
        if (auto *rule = qobject_cast<NumRuleDialog *>(QApplication::activeModalWidget())) {
            ruleShown = true;
            rule->reject();
        }
    });
    pick(dialog.ui->listWidget_preSize, "M", dialog, true);
    QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
    QVERIFY(!ruleShown);
    // Two sizes, two colours and one bundle per pair.
    QCOMPARE(dialog.ui->tableWidget->rowCount(), 4);
    // The submission refuses quantities not typed in yet.
    QTest::mouseClick(dialog.ui->pushButton_addCut, Qt::LeftButton);
    QCOMPARE(server->count(QStringLiteral("/admin/addcutting")), 0);
    QCoreApplication::processEvents();
}

void TestOldBatch::togglesAskToPreviewAgain()
{
    // Stored before the dialog is made, since the dialog takes the state of its box from the
    // setting when it opens.
    SetInidate(QStringLiteral("CUT/ISAUTONUM"), "1");
    batchCutDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    dialog.show();
    QVERIFY(dialog.ui->checkBox_noUse->isChecked());
    QVERIFY(!dialog.ui->checkBox_sortSize->isChecked());

    // Nothing selected: the sort order is stored without a question.
    dialog.ui->checkBox_sortSize->setChecked(true);
    QCOMPARE(GetInidate(QStringLiteral("CUT/ISSORTSIZE")), QStringLiteral("1"));
    QVERIFY(UiSeam::boxes().isEmpty());

    pick(dialog.ui->listWidget_preSize, "S", dialog, true);
    pick(dialog.ui->listWidget_preSize, "M", dialog, true);
    pick(dialog.ui->listWidget_preColour, QStringLiteral("红"), dialog, false);
    pick(dialog.ui->listWidget_preColour, QStringLiteral("黑"), dialog, false);
    QTest::mouseClick(dialog.ui->pushButton_preview, Qt::LeftButton);
    // The second row tells the two orders apart: size by size the sizes run S, S, M, M, colour by
    // colour S, M, S, M.
    QCOMPARE(dialog.bundles()->text(1, BundleTable::COL_SIZE), QStringLiteral("S"));

    // Back to colour by colour; "确定" previews again in that order.
    UiSeam::setNextAnswer(true);
    dialog.ui->checkBox_sortSize->setChecked(false);
    QCOMPARE(GetInidate(QStringLiteral("CUT/ISSORTSIZE")), QStringLiteral("0"));
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).size(), 1);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).last().text,
        QStringLiteral("排序方式变更，是否重新生成预览？"));
    QCOMPARE(dialog.bundles()->text(1, BundleTable::COL_SIZE), QStringLiteral("M"));

    // Unticking "不使用智能生成数量" asks (here "取消"); ticking asks nothing.
    dialog.ui->checkBox_noUse->setChecked(false);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).size(), 2);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).last().text,
        QStringLiteral("使用自动生成数量，是否重新生成预览？"));
    QCOMPARE(GetInidate(QStringLiteral("CUT/ISAUTONUM")), QStringLiteral("0"));
    dialog.ui->checkBox_noUse->setChecked(true);
    // Still two, so ticking added no question to the one from unticking.
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).size(), 2);
    QCOMPARE(GetInidate(QStringLiteral("CUT/ISAUTONUM")), QStringLiteral("1"));

    // Unticking and "确定": the ratio dialog is offered by the new preview.
    ModalScript script({ on<NumRuleDialog>([](NumRuleDialog *rule) {
        fillRule(rule, QStringLiteral("5"), QStringLiteral("1:2"), QStringLiteral("1:1"));
    }) });
    // Both the answer and the script have to be ready before the box changes: the change asks the
    // question, the answer starts the preview, and the preview opens the ratio dialog, all before
    // setChecked returns.
    UiSeam::setNextAnswer(true);
    dialog.ui->checkBox_noUse->setChecked(false);
    QVERIFY(script.done());
    // The second row is M in the first colour: 5 x 2 x 1 = 10. The first row would give 5 and
    // would not show that the size ratio was used.
    QCOMPARE(dialog.bundles()->text(1, BundleTable::COL_NUM), QStringLiteral("10"));
}

// Refusing the question leaves the dialog open and stores nothing. Agreeing closes it as rejected,
// just as a cancel does, so m_switchToNew is what sets a switch apart from a cancel.
void TestOldBatch::switchToNewStoresTheChoice()
{
    batchCutDialog dialog(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    dialog.show();
    UiSeam::setNextAnswer(false);
    QTest::mouseClick(dialog.ui->pushButton_switchNew, Qt::LeftButton);
    QVERIFY(!dialog.m_switchToNew);
    QVERIFY(dialog.isVisible());
    QCOMPARE(GetInidate(QStringLiteral("CUT/BATCHADD_USENEW")), QString());
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).last().text,
        QStringLiteral("确定切换到新版批量添加扎？<br>当前填写内容将不会保留。"));
    UiSeam::setNextAnswer(true);
    QTest::mouseClick(dialog.ui->pushButton_switchNew, Qt::LeftButton);
    QVERIFY(dialog.m_switchToNew);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(GetInidate(QStringLiteral("CUT/BATCHADD_USENEW")), QStringLiteral("1"));
}

void TestOldBatch::batchButtonGoesBackAndForth()
{
    const QString list = QStringLiteral("/admin/getcuttinglist");
    const QString stats = QStringLiteral("/admin/getcuttingstats");
    // Both replies are scripted before the form exists, because it asks for the list and the
    // statistics by itself.
    server->scriptJson("POST", list, TestServer::ok(QJsonArray(), QJsonObject { { "total", 0 } }));
    server->scriptJson("POST", stats, TestServer::ok(QJsonObject { { "maxBundle", 0 } }));
    cutForm form(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-7"), QStringLiteral("300"),
        QStringLiteral("S:1"), nullptr);
    form.show();
    QTRY_COMPARE(server->count(list), 1);
    QTRY_VERIFY(form.isEnabled());
    // The statistics are read beside the list, without holding the form.
    QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);

    // Newer (first use) → older → newer, then closed: one reload, at the end.
    QStringList opened;
    // The first load is the one request so far; a switch between the two dialogs must not add
    // another.
    const auto noReloadYet = [&] { QCOMPARE(server->count(list), 1); };
    ModalScript script({
        on<newBatchCutDialog>([&](newBatchCutDialog *d) {
            opened << "new";
            noReloadYet();
            QVERIFY(d->ui->pushButton_switchOld->isEnabled());
            // Set before the click, because the question is asked and answered within it.
            UiSeam::setNextAnswer(true);
            QTest::mouseClick(d->ui->pushButton_switchOld, Qt::LeftButton);
            // The choice is already stored when the click returns, before the older dialog opens.
            QCOMPARE(GetInidate(QStringLiteral("CUT/BATCHADD_USENEW")), QStringLiteral("0"));
        }),
        on<batchCutDialog>([&](batchCutDialog *d) {
            opened << "old";
            noReloadYet();
            // The form's own style name and number have to reach a dialog that was opened by a
            // switch too.
            QVERIFY(d->windowTitle().endsWith(QStringLiteral("款式：卫衣   编号：NO-7")));
            UiSeam::setNextAnswer(true);
            QTest::mouseClick(d->ui->pushButton_switchNew, Qt::LeftButton);
        }),
        on<newBatchCutDialog>([&](newBatchCutDialog *d) {
            opened << "new";
            noReloadYet();
            d->reject();
        }),
    });
    // Returns only after the whole chain of dialogs has closed, so the script must be complete by
    // then.
    QTest::mouseClick(form.ui->pushButton_batchAdd, Qt::LeftButton);
    QVERIFY(script.done());
    QCOMPARE(opened, QStringList({ "new", "old", "new" }));
    QTRY_COMPARE(server->count(list), 2);
    QTRY_COMPARE(server->count(stats), 2);
    QTRY_VERIFY(form.isEnabled());

    // The stored choice opens the older one first; a cancel reloads too.
    SetInidate(QStringLiteral("CUT/BATCHADD_USENEW"), "0");
    ModalScript cancel({ on<batchCutDialog>([&](batchCutDialog *d) { d->reject(); }) });
    QTest::mouseClick(form.ui->pushButton_batchAdd, Qt::LeftButton);
    QVERIFY(cancel.done());
    QTRY_COMPARE(server->count(list), 3);
    QTRY_COMPARE(server->count(stats), 3);
    QTRY_VERIFY(form.isEnabled());
    // Counted again once the form is enabled, to catch a second reload arriving after the expected
    // one.
    QCOMPARE(server->count(list), 3);
}

TESS_TEST_MAIN(TestOldBatch)
#include "tst_oldbatch.moc"
