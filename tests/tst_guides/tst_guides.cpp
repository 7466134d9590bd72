/*
 * Tests the two kinds of first-use help: the modal page of GuideDialog and the step bubble that
 * StepGuideWidget lays over a host widget. Either is switched off by "false" stored under its key
 * in the settings file, so init() removes that file before each test, and the tests read the key
 * back after the different ways of leaving a guide. A plain host window with controls at fixed
 * coordinates lets placement be checked to the pixel, and other tests use the program's own
 * windows. A modal page holds up its caller, so whatever answers it is registered before it opens.
 */
#include "modalanswerer.h"
#include "stepguidewalk.h"
#include "testenv.h"
#include "testhelpers.h"

#include "base/settings.h"
#include "common/guidedialog.h"
#include "common/rowscroller.h"
#include "common/stepguidewidget.h"
#include "common/userstore.h"
#include "cutting/jggcutadddialog.h"
#include "cutting/layercutdialog.h"
#include "cutting/newbatchcutdialog.h"
#include "orders/allorderform.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Runs `act` on the next modal dialog once it is up.
void whenModal(std::function<void(QDialog *)> act)
{
    // Call this before the code that opens the dialog: that code does not return until the dialog
    // is closed, so nothing after it could do the closing.
    onNextModal<QDialog>(act);
}

StepGuideWidget::Step step(const QString &title, QWidget *target, bool below = false)
{
    StepGuideWidget::Step s;
    s.title = title;
    s.text = title + QStringLiteral(" 的说明");
    s.target = target;
    // False puts the bubble above the target with its arrow at the bottom, true puts it below.
    s.placeBelow = below;
    return s;
}

// A host window with controls at known places.
struct Host
{
    QWidget window;
    // Both buttons are children of the window and are deleted with it. The left one touches the
    // window's edge, so a bubble centred on it would stick out; the middle one leaves room on both
    // sides.
    QPushButton *left = nullptr;
    QPushButton *middle = nullptr;
    Host()
    {
        window.resize(900, 600);
        left = new QPushButton(QStringLiteral("左"), &window);
        left->setGeometry(0, 300, 40, 30);
        middle = new QPushButton(QStringLiteral("中"), &window);
        middle->setGeometry(400, 300, 100, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

template <typename T> T *part(QWidget *w, const char *name)
{
    T *child = w->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no %s", name);
    return child;
}

} // namespace

class tst_Guides : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void guideDialogRemembersOnlyTickAndOk_data();
    void guideDialogRemembersOnlyTickAndOk();
    void guideDialogLook();

    void oneStepGuide();
    void dontShowAgainDrawsATick();
    void stepsForwardAndBack();
    void finishingStoresOnlyWhenTicked_data();
    void finishingStoresOnlyWhenTicked();
    void escapeEndsTheGuideNotTheWindow_data();
    void escapeEndsTheGuideNotTheWindow();
    void escapeEndsATourWhereverTheFocusIsInItsWindow_data();
    void escapeEndsATourWhereverTheFocusIsInItsWindow();
    void nothingShownWhenDismissedOrEmpty();
    void placementRules();
    void followsTheHostWhenResized();
    void toursFollowTheirWindowWhenResized_data();
    void toursFollowTheirWindowWhenResized();
    void followsATargetThatMovesInItsHost();
    void pointsAtATargetInARowThatScrolls();
    void longTextIsShownWhole();
    void controlBehindAToolBarsExtension();

    void orderListShowsItsGuideOnce();
    void firstUsePagesOfTheCuttingDialogs_data();
    void firstUsePagesOfTheCuttingDialogs();
};

void tst_Guides::init()
{
    // init() runs before every data row too, so each row starts with nothing stored and
    // GetInidate() gives an empty string until a guide writes its key.
    settingsFilePath = TestEnv::home() + QStringLiteral("/tessaloom.ini");
    QFile::remove(settingsFilePath);
}

void tst_Guides::guideDialogRemembersOnlyTickAndOk_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("how"); // "ok", "close", "escape"
    // The value expected under the key afterwards; empty means that nothing was stored.
    QTest::addColumn<QString>("stored");

    QTest::newRow("ticked, 确定") << true << "ok"
                                  << "false";
    QTest::newRow("unticked, 确定") << false << "ok"
                                    << "";
    QTest::newRow("ticked, window closed") << true << "close"
                                           << "";
    QTest::newRow("ticked, Escape") << true << "escape"
                                    << "";
}

void tst_Guides::guideDialogRemembersOnlyTickAndOk()
{
    QFETCH(bool, tick);
    QFETCH(QString, how);
    QFETCH(QString, stored);
    const QString key = QStringLiteral("jggCutAddDialog/showGuide");

    bool shown = false;
    // The lambda runs while showIfNeeded() below is still waiting, so the locals it captures by
    // reference are alive.
    whenModal([&](QDialog *dialog) {
        shown = true;
        if (tick)
            part<QCheckBox>(dialog, "guideDontShowAgain")->setChecked(true);
        // The tick is set before any of the three ways out, so the rows differ only in how the
        // dialog is left: closing or Escape must drop a tick that the OK button would have stored.
        if (how == QLatin1String("ok"))
            QTest::mouseClick(part<QPushButton>(dialog, "guideOkButton"), Qt::LeftButton);
        else if (how == QLatin1String("close"))
            dialog->close();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    GuideDialog::showIfNeeded(QStringLiteral("<b>第一步</b>"), key, nullptr);
    QVERIFY(shown);
    QCOMPARE(GetInidate(key), stored);

    // Next time: nothing when "false" was stored, the dialog again otherwise.
    bool shownAgain = false;
    // A handler is registered only when a dialog has to come, since it is the handler that closes
    // it and lets the call return.
    if (stored.isEmpty()) {
        whenModal([&](QDialog *dialog) {
            shownAgain = true;
            dialog->close();
        });
    }
    GuideDialog::showIfNeeded(QStringLiteral("<b>第一步</b>"), key, nullptr);
    QCOMPARE(shownAgain, stored.isEmpty());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void tst_Guides::guideDialogLook()
{
    // Built but never shown: the title, size, flags and texts are all set by the constructor.
    GuideDialog dialog(QStringLiteral("<p>请先<b>选择</b>颜色</p>"), QStringLiteral("k/showGuide"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("操作指导"));
    QCOMPARE(dialog.size(), QSize(800, 600));
    QVERIFY(dialog.isModal());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    auto *text = part<QTextEdit>(&dialog, "guideText");
    QVERIFY(text->isReadOnly());
    // The plain text has lost its tags, which shows that the string was read as rich text and not
    // displayed literally.
    QCOMPARE(text->toPlainText(), QStringLiteral("请先选择颜色"));
    QVERIFY(part<QPushButton>(&dialog, "guideOkButton")->isDefault());
}

void tst_Guides::oneStepGuide()
{
    Host host;
    StepGuideWidget *guide = StepGuideWidget::showGuide(
        &host.window, QStringLiteral("one/stepGuide"), { step(QStringLiteral("唯一"), host.middle) });
    QVERIFY(guide);
    QCOMPARE(guide->parentWidget(), &host.window);
    QVERIFY(guide->isVisible());
    QCOMPARE(part<QLabel>(guide, "stepGuideCounter")->text(), QStringLiteral("1 / 1"));
    QCOMPARE(part<QLabel>(guide, "stepGuideTitle")->text(), QStringLiteral("唯一"));
    QVERIFY(!part<QPushButton>(guide, "stepGuidePrev")->isVisible());
    // The only step is also the last one, so the button already offers to finish.
    QCOMPARE(part<QPushButton>(guide, "stepGuideNext")->text(), QStringLiteral("完成"));
    QCOMPARE(guide->width(), 320);
    delete guide;
}

// Ticked, the "不再提示" box is filled teal with a white tick in it;
// unticked it is white.
void tst_Guides::dontShowAgainDrawsATick()
{
    Host host;
    StepGuideWidget *guide = StepGuideWidget::showGuide(
        &host.window, QStringLiteral("tick/stepGuide"), { step(QStringLiteral("唯一"), host.middle) });
    QVERIFY(guide);
    auto *box = part<QCheckBox>(guide, "stepGuideDontShowAgain");
    QStyleOptionButton option;
    // Takes over the box's size, state and palette, so that the style computes the indicator's
    // place as it does when painting.
    option.initFrom(box);
    // Inside the indicator's one-pixel border.
    const QRect inside
        = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).adjusted(2, 2, -2, -2);
    // A missing or tiny indicator would leave too few pixels for the counts below to mean
    // anything; this asks for at least 10 by 10, or 100 pixels.
    QVERIFY(inside.width() >= 10 && inside.height() >= 10);
    // Sets the state, paints the box into an image and counts the white and teal pixels inside the
    // indicator; the pair is (white, teal).
    auto count = [&](bool ticked) {
        box->setChecked(ticked);
        const QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int white = 0, teal = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // White means every channel above 235. Teal means each channel within 11 of (40,
                // 184, 161), so red may run from 29 to 51. Blended pixels along the tick's outline
                // may fit neither and are then not counted.
                if (c.red() > 235 && c.green() > 235 && c.blue() > 235)
                    ++white;
                else if (qAbs(c.red() - 0x28) < 12 && qAbs(c.green() - 0xb8) < 12 && qAbs(c.blue() - 0xa1) < 12)
                    ++teal;
            }
        }
        return qMakePair(white, teal);
    };
    const auto unticked = count(false);
    QCOMPARE(unticked.second, 0);
    // Unticked, the box is seen: its edge is drawn (the style draws none
    // for a check box without a border of its own).
    const QRect edge = inside.adjusted(-2, -2, 2, 2);
    // The box is still unticked here, because count(false) was the last to set it.
    const QImage plain = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int drawn = 0;
    for (int y = edge.top(); y <= edge.bottom(); ++y) {
        for (int x = edge.left(); x <= edge.right(); ++x) {
            // True in the ring two pixels wide between the inner area and the indicator's outer
            // limit.
            const bool onEdge = x <= inside.left() - 1 || x >= inside.right() + 1 || y <= inside.top() - 1
                || y >= inside.bottom() + 1;
            const QColor c = plain.pixelColor(x, y);
            if (onEdge && (c.red() < 230 || c.green() < 230 || c.blue() < 230))
                ++drawn;
        }
    }
    // With an inner width of 10 the whole ring is 14 by 14 and a one-pixel outline of it has 52
    // pixels. Asking for 20 leaves room for rounded corners, yet fails when no border is drawn.
    QVERIFY2(drawn >= 2 * inside.width(), qPrintable(QStringLiteral("edge pixels %1").arg(drawn)));
    const auto ticked = count(true);
    // The tick must show as some white, while the fill must still cover more of the box than the
    // tick does.
    QVERIFY2(ticked.first >= 6, qPrintable(QStringLiteral("white %1").arg(ticked.first)));
    QVERIFY2(ticked.second > ticked.first, qPrintable(QStringLiteral("teal %1").arg(ticked.second)));
    delete guide;
}

void tst_Guides::stepsForwardAndBack()
{
    Host host;
    // A QPointer, because the guide deletes itself once finished: the pointer then turns null,
    // which the end of the test waits for.
    QPointer<StepGuideWidget> guide = StepGuideWidget::showGuide(&host.window, QStringLiteral("three/stepGuide"),
        { step(QStringLiteral("一"), host.middle), step(QStringLiteral("二"), host.left, true),
            step(QStringLiteral("三"), host.middle) });
    QVERIFY(guide);
    auto *counter = part<QLabel>(guide, "stepGuideCounter");
    auto *prev = part<QPushButton>(guide, "stepGuidePrev");
    auto *next = part<QPushButton>(guide, "stepGuideNext");
    QCOMPARE(counter->text(), QStringLiteral("1 / 3"));
    QVERIFY(!prev->isVisible());
    QCOMPARE(next->text(), QStringLiteral("下一步"));

    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(counter->text(), QStringLiteral("2 / 3"));
    QCOMPARE(part<QLabel>(guide, "stepGuideTitle")->text(), QStringLiteral("二"));
    QVERIFY(prev->isVisible());
    // The second step points below the left control.
    QVERIFY(!guide->arrowIsAtBottom());
    // QRect::bottom() is the last row inside the control: y 300 with height 30 gives 329, so the
    // bubble starts at 337.
    QCOMPARE(guide->y(), host.left->geometry().bottom() + 8);

    QTest::mouseClick(prev, Qt::LeftButton);
    QCOMPARE(counter->text(), QStringLiteral("1 / 3"));
    // The placement belongs to the step, not to the guide: back on the first step, which did not
    // ask for below, the bubble is above its control again.
    QVERIFY(guide->arrowIsAtBottom());

    guide->showStep(7); // outside: ignored
    QCOMPARE(guide->currentStep(), 0);

    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(counter->text(), QStringLiteral("3 / 3"));
    QCOMPARE(next->text(), QStringLiteral("完成"));
    QTest::mouseClick(next, Qt::LeftButton);
    // The guide hides at once but is deleted later from the event loop, hence the plain check here
    // and the waiting one after it.
    QVERIFY(guide->isHidden());
    QTRY_VERIFY(guide.isNull());
}

void tst_Guides::finishingStoresOnlyWhenTicked_data()
{
    QTest::addColumn<bool>("tick");
    QTest::newRow("ticked") << true;
    QTest::newRow("unticked") << false;
}

void tst_Guides::finishingStoresOnlyWhenTicked()
{
    QFETCH(bool, tick);
    const QString key = QStringLiteral("userForm/stepGuide");
    Host host;
    QPointer<StepGuideWidget> guide = StepGuideWidget::showGuide(
        &host.window, key, { step(QStringLiteral("一"), host.middle), step(QStringLiteral("二"), host.left) });
    part<QCheckBox>(guide, "stepGuideDontShowAgain")->setChecked(tick);
    // Ticking alone stores nothing: only finishing does.
    QCOMPARE(GetInidate(key), QString());
    // The first click only goes from step one to step two and must store nothing; the second, on
    // the last step, finishes the guide and counts the tick.
    QTest::mouseClick(part<QPushButton>(guide, "stepGuideNext"), Qt::LeftButton);
    QCOMPARE(GetInidate(key), QString());
    QTest::mouseClick(part<QPushButton>(guide, "stepGuideNext"), Qt::LeftButton);
    QCOMPARE(GetInidate(key), tick ? QStringLiteral("false") : QString());
    QTRY_VERIFY(guide.isNull());

    // A finished guide no longer follows the host.
    host.window.resize(700, 500);
    // Delivers the resize while the finished guide is already gone, so anything still reacting on
    // its behalf would show up here.
    QCoreApplication::processEvents();

    // The same key decides whether the guide comes back: null after a ticked finish, a new bubble
    // after an unticked one.
    StepGuideWidget *again = StepGuideWidget::showGuide(&host.window, key, { step(QStringLiteral("一"), host.middle) });
    QCOMPARE(again != nullptr, !tick);
    // Deleting a null pointer does nothing, so the ticked row needs no branch.
    delete again;
}

void tst_Guides::escapeEndsTheGuideNotTheWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("pressedOn"); // "bubble" or "window"
    QTest::addColumn<bool>("tick");
    QTest::newRow("on the bubble") << "dialog"
                                   << "bubble" << false;
    QTest::newRow("in the window, ticked") << "dialog"
                                           << "window" << true;
    QTest::newRow("batch bundles, table focused") << "newBatchCutDialog"
                                                  << "window" << false;
}

// Esc while a guide shows ends the guide (as "完成" does, the tick counted),
// not the dialog under it; the next Esc is the dialog's again.
void tst_Guides::escapeEndsTheGuideNotTheWindow()
{
    QFETCH(QString, window);
    QFETCH(QString, pressedOn);
    QFETCH(bool, tick);
    std::unique_ptr<QDialog> dialog;
    QWidget *control = nullptr;
    QString key;
    if (window == QLatin1String("newBatchCutDialog")) {
        // This has to be the dialog's own key, as the dialog starts its tour itself and the stored
        // value is read back under this key below.
        key = QStringLiteral("newBatchCutDialog/stepGuide");
        dialog = std::make_unique<newBatchCutDialog>("m1", "KS1", "1700000000");
        control = part<QTableWidget>(dialog.get(), "tableWidget");
    } else {
        key = QStringLiteral("escape/stepGuide");
        dialog = std::make_unique<QDialog>();
        dialog->resize(600, 400);
        control = new QLineEdit(dialog.get());
        control->setGeometry(200, 300, 200, 30);
    }
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Only the plain dialog needs a guide made for it. Its two steps mean that Esc is pressed on
    // the first one, so it must end the whole tour and not just move it on.
    if (window == QLatin1String("dialog"))
        StepGuideWidget::showGuide(dialog.get(), key, { step(QStringLiteral("一"), control), step("二", control) });
    // Waits because the batch dialog brings up its tour in its own time, not necessarily by the
    // time the window is exposed.
    QTRY_VERIFY(dialog->findChild<StepGuideWidget *>());
    QPointer<StepGuideWidget> guide = dialog->findChild<StepGuideWidget *>();
    part<QCheckBox>(guide, "stepGuideDontShowAgain")->setChecked(tick);

    // The key goes either to a button inside the bubble or to a control of the dialog beneath it;
    // both must end the guide.
    QWidget *pressed = pressedOn == QLatin1String("bubble") ? part<QPushButton>(guide, "stepGuideNext") : control;
    QTest::keyClick(pressed, Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    // Right after the key the guide may be hidden or already deleted, so the QPointer is tested
    // before it is used.
    QVERIFY(!guide || guide->isHidden());
    QTRY_VERIFY(guide.isNull());
    QCOMPARE(GetInidate(key), tick ? QStringLiteral("false") : QString());

    // With the guide gone, the same key on the same control reaches the dialog, which closes as
    // rejected.
    QTest::keyClick(control, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
}

void tst_Guides::escapeEndsATourWhereverTheFocusIsInItsWindow_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("ends");
    QTest::newRow("sidebar beside the page") << "sidebar" << true;
    QTest::newRow("control in the page") << "field" << true;
    QTest::newRow("control in a panel of the page") << "nested" << true;
    QTest::newRow("the window itself") << "window" << true;
    // The one row in which the tour must survive the key.
    QTest::newRow("another window") << "other" << false;
}

// A tour over a page of a main window: the page is its host, the sidebar
// stands beside it. An Esc that no control takes ends the tour wherever the
// focus is in that window, and only in that window.
void tst_Guides::escapeEndsATourWhereverTheFocusIsInItsWindow()
{
    QFETCH(QString, focus);
    QFETCH(bool, ends);
    QWidget window;
    window.resize(900, 600);
    auto *sidebar = new QToolButton(&window);
    sidebar->setText(QStringLiteral("我的订单"));
    sidebar->setGeometry(0, 0, 100, 80);
    auto *page = new QWidget(&window);
    page->setGeometry(100, 0, 800, 600);
    auto *field = new QLineEdit(page);
    field->setGeometry(20, 20, 200, 30);
    auto *panel = new QFrame(page);
    panel->setGeometry(20, 300, 400, 100);
    auto *nested = new QPushButton(QStringLiteral("查询"), panel);
    nested->setGeometry(10, 10, 90, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget other;
    auto *otherField = new QLineEdit(&other);
    other.show();

    const QString key = QStringLiteral("focus/stepGuide");
    // The host is the page and not the window, so the sidebar lies outside the host although it is
    // in the same window.
    QPointer<StepGuideWidget> guide = StepGuideWidget::showGuide(page, key, { step(QStringLiteral("一"), nested) });
    QVERIFY(guide);
    // The casts give the branches a common type: the conditional operator does not convert
    // pointers to two unrelated widget classes by itself.
    QWidget *pressed = focus == QLatin1String("sidebar") ? static_cast<QWidget *>(sidebar)
        : focus == QLatin1String("field")                ? static_cast<QWidget *>(field)
        : focus == QLatin1String("nested")               ? static_cast<QWidget *>(nested)
        : focus == QLatin1String("window")               ? &window
                                                         : static_cast<QWidget *>(otherField);
    QTest::keyClick(pressed, Qt::Key_Escape);
    if (!ends) {
        QVERIFY(guide && guide->isVisible());
        // The key left the tour standing, so it is removed by hand before the page that holds it
        // is destroyed.
        delete guide.data();
        return;
    }
    QVERIFY(!guide || guide->isHidden());
    QTRY_VERIFY(guide.isNull());
    QVERIFY(window.isVisible());
    // The box was never ticked, so ending the tour this way stores nothing.
    QCOMPARE(GetInidate(key), QString());
}

void tst_Guides::nothingShownWhenDismissedOrEmpty()
{
    Host host;
    // Compared again at the end, so that a bubble built and left on the window by a refused call
    // is noticed even though the call returned null.
    const int childrenBefore = host.window.findChildren<StepGuideWidget *>().size();
    // No host here and no steps in the next call: both run before anything is stored, so the key
    // cannot be what refuses them.
    QCOMPARE(StepGuideWidget::showGuide(nullptr, QStringLiteral("a/stepGuide"), { step("x", host.middle) }), nullptr);
    QCOMPARE(StepGuideWidget::showGuide(&host.window, QStringLiteral("a/stepGuide"), {}), nullptr);
    SetInidate("a/stepGuide", "false");
    QCOMPARE(
        StepGuideWidget::showGuide(&host.window, QStringLiteral("a/stepGuide"), { step("x", host.middle) }), nullptr);
    QCOMPARE(host.window.findChildren<StepGuideWidget *>().size(), childrenBefore);
}

void tst_Guides::placementRules()
{
    Host host;
    // At the left edge: the bubble stops 12 px from it and the pointer stays
    // over the control, never closer than 16 px to the bubble's end.
    StepGuideWidget *guide
        = StepGuideWidget::showGuide(&host.window, QStringLiteral("p/stepGuide"), { step("左", host.left) });
    QVERIFY(guide);
    // The control's centre is at x 19, so centring a bubble 320 wide would put it at -141; it is
    // held at the margin of 12 instead.
    QCOMPARE(guide->x(), 12);
    // The arrow's position is counted from the bubble's own left edge, not from the host's.
    QCOMPARE(guide->arrowPosition(), host.left->geometry().center().x() - 12);
    QVERIFY(guide->arrowIsAtBottom());
    // Above a control, the bubble's height and a gap of 8 px are taken off the control's top.
    QCOMPARE(guide->y(), host.left->y() - guide->height() - 8);
    delete guide;

    // Centred over a control in the middle.
    guide = StepGuideWidget::showGuide(&host.window, QStringLiteral("p/stepGuide"), { step("中", host.middle) });
    // The centre of 400 to 499 is 449 in whole numbers, so the bubble starts at 289 and ends well
    // inside the 900 px window. Neither margin applies and the arrow sits at half the width, 160.
    QCOMPARE(guide->x(), host.middle->geometry().center().x() - 160);
    QCOMPARE(guide->arrowPosition(), 160);
    delete guide;

    // At the right edge and at the top: kept 12 px inside the host.
    auto *corner = new QPushButton(QStringLiteral("角"), &host.window);
    corner->setGeometry(860, 0, 40, 20);
    // A child added to a window that is already visible stays hidden until it is shown itself.
    corner->show();
    guide = StepGuideWidget::showGuide(&host.window, QStringLiteral("p/stepGuide"), { step("角", corner) });
    // Centred on x 879 the bubble would start at 719 and run past the window, so it stops at 568.
    // Above a control at y 0 there is no room either, so the top is held at 12.
    QCOMPARE(guide->x(), 900 - 320 - 12);
    QCOMPARE(guide->y(), 12);
    delete guide;
}

void tst_Guides::longTextIsShownWhole()
{
    // A step's text of several lines, under the program's own font and style
    // sheet: the bubble is as tall as the wrapped text needs, none cut off.
    const TestHelpers::ProgramLook look;
    // Checked first, because with another font or style sheet the text would wrap differently and
    // the height below would say nothing about the program.
    QVERIFY(look.loaded());
    Host host;
    StepGuideWidget::Step s = step("中", host.middle);
    s.text = QStringLiteral("若一捆衣服需拆分成多个部位打印，可在此填写备注；备注列表可通过「设置备注列表」修改。"
                            "每次改好备注后点击「确认备注」，再重复打印，一个部位一张菲票。");
    StepGuideWidget *guide = StepGuideWidget::showGuide(&host.window, QStringLiteral("t/stepGuide"), { s });
    QVERIFY(guide);
    auto *text = guide->findChild<QLabel *>(QStringLiteral("stepGuideText"));
    QVERIFY(text);
    // Lets pending layout work finish before the label's size is read.
    QCoreApplication::processEvents();
    // heightForWidth() gives the height the wrapped text needs at the label's present width; a
    // smaller label would cut off its last lines.
    QVERIFY2(text->height() >= text->heightForWidth(text->width()),
        qPrintable(QStringLiteral("%1 < %2").arg(text->height()).arg(text->heightForWidth(text->width()))));
    // Long text makes the bubble taller, never wider.
    QCOMPARE(guide->width(), 320);
    delete guide;
}

// A tool bar narrower than its controls hides the last ones behind its
// extension button: a step on such a control points at that button, and at
// the control itself once the bar is wide enough.
void tst_Guides::controlBehindAToolBarsExtension()
{
    Host host;
    auto *bar = new QToolBar(&host.window);
    QPushButton *last = nullptr;
    for (int i = 0; i < 5; ++i) {
        last = new QPushButton(QStringLiteral("按钮%1").arg(i), bar);
        // Five buttons of 120 px need 600 px, so a bar 300 px wide has room for two at most and
        // the last one is sure to be pushed out.
        last->setFixedWidth(120);
        bar->addWidget(last);
    }
    bar->setGeometry(0, 0, 300, 40);
    bar->show();
    // The bar hides what does not fit when it lays itself out, which may come later than the
    // resize.
    QTRY_VERIFY(!last->isVisibleTo(&host.window));
    QAbstractButton *extension = nullptr;
    for (QAbstractButton *b : bar->findChildren<QAbstractButton *>())
        if (b->inherits("QToolBarExtension"))
            extension = b;
    QVERIFY(extension && extension->isVisible());

    StepGuideWidget *guide
        = StepGuideWidget::showGuide(&host.window, QStringLiteral("x/stepGuide"), { step("末", last, true) });
    QVERIFY(guide);
    // The bar has its own coordinates, so the button's centre is mapped to the host, in which the
    // bubble is placed.
    const QPoint tip = extension->mapTo(&host.window, extension->rect().center());
    QCOMPARE(guide->arrowPosition(), tip.x() - guide->x());
    QCOMPARE(guide->y(), extension->mapTo(&host.window, QPoint(0, extension->rect().bottom())).y() + 8);

    // 880 px holds the five buttons with their spacing, so the last one returns to the bar and the
    // guide has to leave the extension button.
    bar->setGeometry(0, 0, 880, 40);
    QTRY_VERIFY(last->isVisibleTo(&host.window));
    // Asked for directly, so that the check does not depend on when the guide notices the wider
    // bar.
    guide->updatePosition();
    QCOMPARE(guide->arrowPosition(), last->mapTo(&host.window, last->rect().center()).x() - guide->x());
    delete guide;
}

void tst_Guides::followsTheHostWhenResized()
{
    Host host;
    auto *anchored = new QPushButton(QStringLiteral("右下"), &host.window);
    anchored->setGeometry(700, 500, 80, 30);
    anchored->show();
    StepGuideWidget *guide
        = StepGuideWidget::showGuide(&host.window, QStringLiteral("r/stepGuide"), { step("右下", anchored) });
    QVERIFY(guide);
    const QPoint before = guide->pos();
    // The old place at (700, 500) would lie outside the smaller window, so the control moves with
    // it as an anchored one would.
    anchored->move(300, 200);
    host.window.resize(600, 400);
    // Waits for the guide to catch up with the resize: the control's new top is 200, less the
    // bubble's height and the gap of 8.
    QTRY_COMPARE(guide->y(), 200 - guide->height() - 8);
    QVERIFY(guide->pos() != before);
    QCOMPARE(guide->arrowPosition(), anchored->geometry().center().x() - guide->x());
    delete guide;
}

void tst_Guides::toursFollowTheirWindowWhenResized_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("pointed");
    QTest::newRow("order list") << "allOrderForm"
                                << "tableWidget";
    QTest::newRow("batch bundles") << "newBatchCutDialog"
                                   << "双击选择码数";
}

// The windows leave following to the guide: made smaller and larger again,
// the pointer still touches the control of the step, inside the window.
void tst_Guides::toursFollowTheirWindowWhenResized()
{
    QFETCH(QString, window);
    QFETCH(QString, pointed);
    std::unique_ptr<QWidget> shown;
    if (window == QLatin1String("allOrderForm")) {
        SetInidate("allOrderForm/stepGuide", QString());
        auto *page = new allOrderForm;
        // The unique_ptr owns the page from here on; the typed pointer is kept because
        // showStepGuide() has to be called on this page, while the batch dialog starts its tour
        // itself.
        shown.reset(page);
        page->resize(1200, 700);
        page->show();
        page->showStepGuide();
    } else {
        SetInidate("newBatchCutDialog/stepGuide", QString());
        shown = std::make_unique<newBatchCutDialog>("m1", "KS1", "1700000000");
        shown->resize(1200, 700);
        shown->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    QTRY_VERIFY(findStepGuide(shown.get()) && findStepGuide(shown.get())->isVisible());
    // Held over both resizes, so the checks follow one bubble and would not pass through a newly
    // made one.
    StepGuideWidget *guide = findStepGuide(shown.get());
    QCOMPARE(pointedControlName(guide, shown.get()), pointed);
    // From 1200 by 700 the window first shrinks in both directions, then grows beyond its first
    // size.
    for (const QSize size : { QSize(1000, 600), QSize(1300, 740) }) {
        shown->resize(size);
        QTRY_COMPARE(shown->size(), size);
        // The new size alone is not enough: layouts and the guide's own move may still be waiting
        // in the event queue.
        TestHelpers::drainEvents();
        QCOMPARE(pointedControlName(guide, shown.get()), pointed);
        // Pointing at the right control does not rule out a bubble hanging over the window's edge,
        // so that is checked on its own.
        QVERIFY(shown->rect().contains(guide->geometry()));
    }
}

void tst_Guides::followsATargetThatMovesInItsHost()
{
    // A late reply or layout moves the target while the host keeps its
    // size (a table grows above it, its panel moves): the pointer still
    // touches it.
    Host host;
    auto *panel = new QWidget(&host.window);
    panel->setGeometry(0, 300, 600, 100);
    auto *target = new QPushButton(QStringLiteral("目标"), panel);
    target->setGeometry(200, 20, 90, 30);
    panel->show();
    StepGuideWidget *guide
        = StepGuideWidget::showGuide(&host.window, QStringLiteral("m/stepGuide"), { step("目标", target) });
    QVERIFY(guide);
    QCOMPARE(pointedControlName(guide, &host.window), QStringLiteral("目标"));
    // The target keeps its position (200, 20) within the panel, so a guide that followed only the
    // target's own moves would miss this one.
    panel->move(0, 420);
    QCOMPARE(pointedControlName(guide, &host.window), QStringLiteral("目标"));
    // Now the panel stays and the target moves inside it, to (400, 460) in the window.
    target->move(400, 40);
    QCOMPARE(pointedControlName(guide, &host.window), QStringLiteral("目标"));
    delete guide;
}

void tst_Guides::pointsAtATargetInARowThatScrolls()
{
    // A row of controls wider than its place scrolls sideways: each step
    // brings its control into view and points at it, not at the control
    // left standing at the row's edge.
    Host host;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("row"));
    auto *layout = new QHBoxLayout(row);
    QList<QPushButton *> buttons;
    for (int i = 0; i < 12; ++i) {
        auto *b = new QPushButton(QStringLiteral("按钮%1").arg(i));
        // Twelve buttons of 90 px come to 1080 px even without spacing, far more than the 400 px
        // given to the scroller.
        b->setFixedWidth(90);
        layout->addWidget(b);
        buttons << b;
    }
    auto *scroller = new RowScroller(row, &host.window);
    scroller->setGeometry(0, 100, 400, scroller->sizeHint().height());
    scroller->show();
    // Until the row is laid out wider than the viewport there is nothing to scroll, and the steps
    // would prove nothing.
    QTRY_VERIFY(row->width() > scroller->viewport()->width());
    // Last, first, then one from the middle: the row has to scroll all the way right, back to the
    // left and then part of the way.
    StepGuideWidget *guide = StepGuideWidget::showGuide(&host.window, QStringLiteral("s/stepGuide"),
        { step(QStringLiteral("末"), buttons.last(), true), step(QStringLiteral("首"), buttons.first(), true),
            step(QStringLiteral("中"), buttons.at(6), true) });
    QVERIFY(guide);
    for (int i = 0; i < 3; ++i) {
        guide->showStep(i);
        guide->updatePosition();
        // Repeats the order of the steps above; change the two together.
        const QString wanted = (i == 0 ? buttons.last() : i == 1 ? buttons.first() : buttons.at(6))->text();
        QCOMPARE(pointedControlName(guide, &host.window), wanted);
    }
    delete guide;
}

void tst_Guides::orderListShowsItsGuideOnce()
{
    allOrderForm *page = allOrderForm::instance();
    page->resize(1200, 700);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    // The tour is started by hand here, after the page is up, so that it has a laid-out table to
    // point at.
    page->showStepGuide();
    auto *guide = page->findChild<StepGuideWidget *>();
    QVERIFY(guide);
    QVERIFY(guide->isVisible());
    QCOMPARE(part<QLabel>(guide, "stepGuideTitle")->text(), QStringLiteral("右键操作订单"));
    QVERIFY(part<QLabel>(guide, "stepGuideText")->text().startsWith(QStringLiteral("这里是最常用的功能")));
    QVERIFY(guide->arrowIsAtBottom());
    // A second call while it shows adds nothing.
    page->showStepGuide();
    QCOMPARE(page->findChildren<StepGuideWidget *>().size(), 1);

    // It follows the page.
    page->resize(900, 600);
    QCoreApplication::processEvents();
    // Either the bubble ends at least 12 px before the right edge of the 900 px page, or it has
    // been pushed to the left margin.
    QVERIFY(guide->geometry().right() <= 900 - 12 || guide->x() == 12);

    part<QCheckBox>(guide, "stepGuideDontShowAgain")->setChecked(true);
    // A single click both finishes the tour and stores the tick, as this tour has only one step.
    QTest::mouseClick(part<QPushButton>(guide, "stepGuideNext"), Qt::LeftButton);
    QCOMPARE(GetInidate("allOrderForm/stepGuide"), QStringLiteral("false"));
    QTRY_COMPARE(page->findChildren<StepGuideWidget *>().size(), 0);
    // Now the stored "false" keeps the guide away, whereas the earlier second call was refused
    // with one still showing.
    page->showStepGuide();
    QCOMPARE(page->findChildren<StepGuideWidget *>().size(), 0);
    // Hidden and not deleted, since the page came from instance() and was not made by this test.
    page->hide();
}

void tst_Guides::firstUsePagesOfTheCuttingDialogs_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("says"); // parts of the page's text, in order

    QTest::newRow("division entry") << "jggCutAddDialog"
                                    << "jggCutAddDialog/showGuide"
                                    << QStringList { "本页支持两种录入方式", "方式一 九宫格录入方式",
                                           "方式二 分包录入方式", "160件分为50、50、60三扎" };
    QTest::newRow("lay entry") << "layerCutDialog"
                               << "layerCutDialog/showGuide"
                               << QStringList { "根据裁床实际铺布数据录入", "1.颜色层数",
                                      "颜色层数为：【18：21：11：22】", "2.尺码套数", "尺码套数为：【3：6：8】" };
}

// The help page a cutting dialog opens 100 ms after it is built (switched off
// by the other tests): its text, "不再提示" stored under the dialog's own key,
// and no page at the next opening.
void tst_Guides::firstUsePagesOfTheCuttingDialogs()
{
    QFETCH(QString, dialog);
    QFETCH(QString, key);
    QFETCH(QStringList, says);
    // The division dialog's own tour follows its page; it has its own test.
    SetInidate("jggCutAddDialog/stepGuide", "false");
    // Both openings go through this lambda, so the second differs from the first only in what has
    // been stored in between.
    const auto open = [&]() -> std::unique_ptr<QDialog> {
        if (dialog == QLatin1String("jggCutAddDialog"))
            return std::make_unique<jggCutAddDialog>("m1", "KS1", "1700000000");
        return std::make_unique<layerCutDialog>("m1", "KS1", "1700000000");
    };

    QString text;
    QString parentClass;
    // Registered before the dialog is built, as its page opens by itself. The text and the
    // parent's class name are copied out because the page need not outlive the click on its
    // button.
    onNextModalClosed<GuideDialog>([&](GuideDialog *page) {
        text = part<QTextEdit>(page, "guideText")->toPlainText();
        parentClass = page->parentWidget() ? page->parentWidget()->metaObject()->className() : QString();
        part<QCheckBox>(page, "guideDontShowAgain")->setChecked(true);
        QTest::mouseClick(part<QPushButton>(page, "guideOkButton"), Qt::LeftButton);
    });
    {
        // The inner block destroys this dialog before the second is built, so no page of the first
        // can be mistaken for one of the second.
        const std::unique_ptr<QDialog> first = open();
        // The text is filled in by the handler above, so this waits until the page has come up and
        // been answered.
        QTRY_VERIFY(!text.isEmpty());
        // The page must belong to the dialog that opened it, not merely be on the screen.
        QCOMPARE(parentClass, dialog);
        int from = 0;
        for (const QString &piece : says) {
            // Each search starts behind the piece found before it, so a piece that is present but
            // out of order fails as well.
            const int at = text.indexOf(piece, from);
            QVERIFY2(at >= 0, qPrintable(piece));
            from = at + piece.size();
        }
        QCOMPARE(GetInidate(key), QStringLiteral("false"));
    }

    // Dismissed: the next dialog opens without its page.
    const std::unique_ptr<QDialog> second = open();
    // Longer than the 100 ms after which a page would open, so its absence below means it was held
    // back and not merely late.
    TestHelpers::letTimersFire(150);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(second->findChildren<GuideDialog *>().isEmpty());
}

TESS_TEST_MAIN(tst_Guides)
#include "tst_guides.moc"
