/*
 * Checks message boxes, toasts, combo box popups and the busy indicator by what a user would see:
 * widths, texts, positions and pixels. In test mode UiSeam records a box and answers it at once;
 * tests that need the real box turn that mode off, register a function for the next modal box and
 * only then open it. init() empties the records, and cleanup() turns test mode back on even after
 * a failed check. Time does not have to pass: toasts follow a clock the test moves, and the
 * indicator is stepped by calling its timeout slot.
 */
#include "base/clock.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/uiseam.h"
#include "modalanswerer.h"
#include "testenv.h"
#include "testhelpers.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>

namespace {

// Set in pixels, so the widths do not depend on the screen's resolution. The table below counts on
// a Chinese character being as wide as the font's size: two at 13 make 26, five at 20 make 100.
QFont cjkFont(int pixelSize)
{
    QFont f(QStringLiteral("Microsoft YaHei"));
    f.setPixelSize(pixelSize);
    return f;
}

// Hidden labels are found too, so a toast that has closed but is not yet deleted still counts.
QList<QLabel *> toastsOf(QWidget *parent, const QString &text)
{
    QList<QLabel *> out;
    for (QLabel *l : parent->findChildren<QLabel *>()) {
        if (l->text() == text)
            out << l;
    }
    return out;
}

QImage renderIndicator(QProcessIndicator &indicator)
{
    QImage image(indicator.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined data; without the fill, leftovers could pass for drawing or
    // make equal frames differ.
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background. Any pixel that is not transparent was
    // therefore painted by the indicator itself. Rendering works without showing the widget.
    indicator.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// An image without pixels would count as transparent too, so the indicator needs a size before it
// is rendered.
bool allTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

// Runs `act` on the next modal message box once it is up.
void onNextBox(std::function<void(QMessageBox *)> act)
{
    onNextModal<QMessageBox>(act);
}

// Null when no button has this exact text, or when the one that has it is not a QPushButton.
QPushButton *buttonWithText(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return qobject_cast<QPushButton *>(b);
    }
    return nullptr;
}

} // namespace

class tst_MessageBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buttonFitsItsText_data();
    void buttonFitsItsText();
    void boxButtonsAreFittedWhenShown();
    void questionBoxAnswers_data();
    void questionBoxAnswers();
    void questionKeepsLineBreaks();
    void seamRecordsAndAnswersInTestMode();

    void serviceTextIsPlainAndBounded_data();
    void serviceTextIsPlainAndBounded();
    void boundedTextCuts_data();
    void boundedTextCuts();
    void toastSizeAndPlace_data();
    void toastSizeAndPlace();
    void toastsCloseOnTheirOwnTime();
    void toastShowsItsWholeTextElseABox_data();
    void toastShowsItsWholeTextElseABox();

    void comboPopupRowsAreReadable_data();
    void comboPopupRowsAreReadable();

    void stoppedIndicatorDrawsNothing_data();
    void stoppedIndicatorDrawsNothing();
    void dotsTurnOnceInEightSteps();
    void barsCycleThroughFivePhases();
};

void tst_MessageBox::initTestCase()
{
    // Installed once on the application, before the first combo box of these tests is created.
    installComboBoxPopupFix(qApp);
}

void tst_MessageBox::init()
{
    UiSeam::setTestMode(true);
    // The records are shared by all tests, and several tests compare their number exactly.
    UiSeam::clearRecords();
}

void tst_MessageBox::cleanup()
{
    UiSeam::setTestMode(true);
}

void tst_MessageBox::buttonFitsItsText_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("advance");
    QTest::addColumn<int>("width");

    // The width is the advance plus 28, but at least 80: 26 + 28 = 54 is raised to 80, 52 + 28 is
    // just 80, and 100 + 28 = 128 stands.
    QTest::newRow("short text: 80") << 13 << "确定" << 26 << 80;
    QTest::newRow("advance 52: exactly 80") << 13 << "录入裁床" << 52 << 80;
    QTest::newRow("advance 100: 128") << 20 << "发送二维码" << 100 << 128;
    QTest::newRow("advance 125: 153") << 25 << "发送二维码" << 125 << 153;
}

void tst_MessageBox::buttonFitsItsText()
{
    QFETCH(int, pixelSize);
    QFETCH(QString, text);
    QFETCH(int, advance);
    QFETCH(int, width);

    QMessageBox box;
    // Comes before the buttons are added, because each is fitted at that moment to the font it
    // takes from the box.
    box.setFont(cjkFont(pixelSize));
    QPushButton *ok = MessageBoxStyle::addOkButton(&box, text, QMessageBox::AcceptRole);
    QPushButton *black = MessageBoxStyle::addBlackButton(&box, text, QMessageBox::RejectRole);
    QPushButton *orange = MessageBoxStyle::addOrangeButton(&box, text, QMessageBox::ActionRole);
    // The font must be the one the widths in the table were worked out for.
    QCOMPARE(ok->fontMetrics().horizontalAdvance(text), advance);

    QCOMPARE(ok->objectName(), QStringLiteral("OkButton"));
    QCOMPARE(black->objectName(), QStringLiteral("BlackButton"));
    QCOMPARE(orange->objectName(), QStringLiteral("OrangeButton"));
    for (QPushButton *b : { ok, black, orange }) {
        // Equal lower and upper limits pin the width, so a layout can neither stretch nor squeeze
        // the button.
        QCOMPARE(b->minimumWidth(), width);
        QCOMPARE(b->maximumWidth(), width);
        QCOMPARE(b->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(b->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }

    QPushButton plain(text);
    plain.setFont(cjkFont(pixelSize));
    MessageBoxStyle::styleButton(&plain, false);
    QCOMPARE(plain.objectName(), QStringLiteral("BlackButton"));
    // A button outside any box gets its real width at once, with no layout needed to apply the
    // limits.
    QCOMPARE(plain.width(), width);
    // Styling the same button again replaces its name, so it can pass from one look to the other.
    MessageBoxStyle::styleButton(&plain, true);
    QCOMPARE(plain.objectName(), QStringLiteral("OkButton"));
}

void tst_MessageBox::boxButtonsAreFittedWhenShown()
{
    // A box a window builds itself: fonts may change after the buttons were
    // added, so they are fitted again when it is shown.
    UiSeam::setTestMode(false);
    QMessageBox box;
    box.setFont(cjkFont(13));
    QPushButton *send = MessageBoxStyle::addOkButton(&box, QStringLiteral("发送二维码"), QMessageBox::AcceptRole);
    MessageBoxStyle::addBlackButton(&box, QStringLiteral("取消"), QMessageBox::RejectRole);
    QCOMPARE(send->width(), 93); // 65 + 28
    // The same five characters now take 100 pixels instead of 65, so the button has to grow from
    // 93 to 128; the width fitted earlier would be too narrow for the text.
    box.setFont(cjkFont(20));
    int shownWidth = 0;
    // Registered first, since execBox() returns only after the box has closed. Should the function
    // not run, shownWidth stays 0 and the comparison fails.
    onNextBox([&](QMessageBox *shown) {
        shownWidth = buttonWithText(shown, QStringLiteral("发送二维码"))->width();
        // Ends the modal loop; without it execBox() would go on waiting.
        shown->reject();
    });
    MessageBoxStyle::execBox(&box);
    QCOMPARE(shownWidth, 128);
}

// A question written on two lines (a count, then the worker's name) shows
// two lines, though the box reads rich text.
void tst_MessageBox::questionKeepsLineBreaks()
{
    UiSeam::setTestMode(false);
    // The name is already escaped: &lt; and &gt; have to come out as < and >, while the newline
    // has to survive as a line break.
    const QString text = QStringLiteral("确认提交 3 条登记记录？\n登记员工：王&lt;五&gt;");
    QString shown;
    onNextBox([&](QMessageBox *box) {
        QTextDocument doc;
        // Reads the text as a rich text label would. HTML turns a bare newline into a blank, so a
        // question that passed it on unchanged would come out as one line here. A line separator
        // is then mapped to the newline that the comparison expects.
        doc.setHtml(box->text());
        shown = doc.toPlainText().replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QVERIFY(!MessageBoxStyle::question(nullptr, QStringLiteral("确认提交"), text, QString(), 2));
    QCOMPARE(shown, QStringLiteral("确认提交 3 条登记记录？\n登记员工：王<五>"));
}

void tst_MessageBox::questionBoxAnswers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("iconKind");
    QTest::addColumn<bool>("result");
    // Only the click on 确定 answers true. Esc, Enter and closing by the title bar all count as 取消,
    // so a key pressed by habit does not confirm. The rows also cover the three icon kinds: 1 is
    // information, 2 is critical, 0 is no icon.
    QTest::newRow("escape") << "escape" << 1 << false;
    QTest::newRow("enter takes the default") << "enter" << 2 << false;
    QTest::newRow("title-bar close") << "close" << 0 << false;
    QTest::newRow("click 取消") << "cancel" << 1 << false;
    QTest::newRow("click 确定") << "ok" << 1 << true;
}

void tst_MessageBox::questionBoxAnswers()
{
    QFETCH(QString, action);
    QFETCH(int, iconKind);
    QFETCH(bool, result);

    UiSeam::setTestMode(false);
    QWidget parent;
    parent.resize(400, 300);
    parent.show();

    // The box may be gone once question() returns, so its details are copied out while it is up
    // and compared afterwards.
    QString defaultText, escapeText, okName, cancelName;
    int okWidth = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Starts with a value the check does not accept, so the test fails if the function below never
    // ran.
    Qt::TextFormat format = Qt::PlainText;
    onNextBox([&](QMessageBox *box) {
        // A missing button is noted as an empty text. The test then fails at a comparison rather
        // than by following a null pointer while the box is open.
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        escapeText = box->escapeButton() ? box->escapeButton()->text() : QString();
        QPushButton *ok = buttonWithText(box, QStringLiteral("确定"));
        QPushButton *cancel = buttonWithText(box, QStringLiteral("取消"));
        okName = ok ? ok->objectName() : QString();
        cancelName = cancel ? cancel->objectName() : QString();
        okWidth = ok ? ok->width() : 0;
        icon = box->icon();
        format = box->textFormat();
        if (action == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (action == QLatin1String("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (action == QLatin1String("close"))
            box->close();
        else if (action == QLatin1String("cancel"))
            QTest::mouseClick(cancel, Qt::LeftButton);
        else
            QTest::mouseClick(ok, Qt::LeftButton);
    });
    const bool answer = MessageBoxStyle::question(&parent, QStringLiteral("温馨提示"),
        QStringLiteral("确定删除该订单吗？"), QStringLiteral("删除后可在回收站恢复"), iconKind);
    QCOMPARE(answer, result);
    QCOMPARE(defaultText, QStringLiteral("取消"));
    QCOMPARE(escapeText, QStringLiteral("取消"));
    QCOMPARE(okName, QStringLiteral("OkButton"));
    QCOMPARE(cancelName, QStringLiteral("BlackButton"));
    // A lower limit is all that can be asked here: unlike the fitting tests, this one sets no
    // font.
    QVERIFY(okWidth >= 80);
    QCOMPARE(format, Qt::RichText);
    const QMessageBox::Icon expectedIcon = iconKind == 1 ? QMessageBox::Information
        : iconKind == 2                                  ? QMessageBox::Critical
                                                         : QMessageBox::NoIcon;
    QCOMPARE(icon, expectedIcon);
}

void tst_MessageBox::seamRecordsAndAnswersInTestMode()
{
    // In test mode the call returns after making its record, so neither a parent nor somebody to
    // close the box is needed.
    MessageBoxStyle::information(nullptr, QStringLiteral("错误"), QStringLiteral("网络错误"));
    // Good for one question: the one after it is back to false.
    UiSeam::setNextAnswer(true);
    QVERIFY(MessageBoxStyle::question(
        nullptr, QStringLiteral("温馨提示"), QStringLiteral("继续吗？"), QStringLiteral("说明"), 2));
    // Nothing queued: the safe answer.
    QVERIFY(!MessageBoxStyle::question(nullptr, QStringLiteral("温馨提示"), QStringLiteral("再来？")));

    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxes();
    // Records keep the order of the calls: the information box first, then the two questions.
    QCOMPARE(boxes.size(), 3);
    QCOMPARE(boxes[0].kind, QStringLiteral("information"));
    QCOMPARE(boxes[0].title, QStringLiteral("错误"));
    QCOMPARE(boxes[0].text, QStringLiteral("网络错误"));
    QCOMPARE(boxes[1].kind, QStringLiteral("question"));
    QCOMPARE(boxes[1].informative, QStringLiteral("说明"));
    QCOMPARE(boxes[1].icon, 2);
    QCOMPARE(boxes[2].text, QStringLiteral("再来？"));
}

void tst_MessageBox::serviceTextIsPlainAndBounded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("information") << "information";
    QTest::newRow("toast") << "toast";
}

// A refusal whose message is markup, a local picture and a million
// characters: shown as the characters they are, cut short, at once.
void tst_MessageBox::serviceTextIsPlainAndBounded()
{
    QFETCH(QString, kind);
    // Qt's automatic format would take this text for rich text, draw a heading and try to load the
    // picture. Shown as plain text, the tags stay visible as characters.
    const QString head = QStringLiteral("<h1>拒绝</h1><img src='file:///etc/hostname'>");
    const QString message = head + QString(1000000, QLatin1Char('x'));
    // The real box is needed, because the text formats of the labels inside it are examined.
    UiSeam::setTestMode(false);
    QWidget parent;
    parent.resize(400, 300);
    parent.show();

    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    // The box's own format is not enough to go by: no label inside it may read rich text either.
    QList<Qt::TextFormat> labelFormats;
    onNextBox([&](QMessageBox *box) {
        shownText = box->text();
        format = box->textFormat();
        for (QLabel *label : box->findChildren<QLabel *>())
            labelFormats << label->textFormat();
        box->reject();
    });
    // Far longer than a toast holds: the toast says it in the box.
    if (kind == QLatin1String("toast"))
        showToast(&parent, message, 5000);
    else
        MessageBoxStyle::information(&parent, QStringLiteral("温馨提示"), message);
    QVERIFY(!parent.findChild<QLabel *>(QStringLiteral("toast")));
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(!labelFormats.contains(Qt::RichText));
    // The limit includes the ellipsis, so the cut text is exactly this long and U+2026 is its last
    // character.
    QCOMPARE(shownText.size(), MessageBoxStyle::maxShownChars);
    QVERIFY(shownText.startsWith(head));
    QVERIFY(shownText.endsWith(QChar(0x2026)));
}

void tst_MessageBox::boundedTextCuts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("expected");
    // Seven characters with a limit of 7: a text that just fits is not cut.
    QTest::newRow("short stays") << "账号或密码错误" << 7 << "账号或密码错误";
    // The ellipsis takes one of the five places, which leaves four letters.
    QTest::newRow("one over") << "abcdef" << 5 << QStringLiteral("abcd…");
    QTest::newRow("empty") << "" << 5 << "";
    // A character outside the basic plane is never split in two.
    QTest::newRow("surrogate pair at the cut") << QStringLiteral("ab😀cd") << 4 << QStringLiteral("ab…");
}

void tst_MessageBox::boundedTextCuts()
{
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(QString, expected);
    // QString counts UTF-16 units, and 😀 takes two. With a limit of 4, three units remain beside
    // the ellipsis, and the third would be half of the pair; the cut moves back to give "ab…".
    QCOMPARE(MessageBoxStyle::boundedText(text, max), expected);
}

void tst_MessageBox::toastSizeAndPlace_data()
{
    QTest::addColumn<QSize>("parentSize");
    QTest::addColumn<QPoint>("pos");
    // The toast is centred: (400 - 120) / 2 = 140 and (300 - 50) / 2 = 125.
    QTest::newRow("ordinary window") << QSize(400, 300) << QPoint(140, 125);
    // (501 - 120) / 2 is 190.5 and (251 - 50) / 2 is 100.5; integer division drops the halves.
    QTest::newRow("odd sizes round down") << QSize(501, 251) << QPoint(190, 100);
    // (100 - 120) / 2 = -10 and (40 - 50) / 2 = -5. The toast is not pushed back inside, so its
    // edges lie beyond the parent's.
    QTest::newRow("smaller than the toast: negative") << QSize(100, 40) << QPoint(-10, -5);
}

void tst_MessageBox::toastSizeAndPlace()
{
    QFETCH(QSize, parentSize);
    QFETCH(QPoint, pos);
    QWidget parent;
    parent.resize(parentSize);
    parent.show();
    // Unlike a box, a toast really appears in test mode and is recorded as well, so both can be
    // checked.
    showToast(&parent, QStringLiteral("保存成功，共计一百二十件"), 5000);

    const QList<QLabel *> toasts = toastsOf(&parent, QStringLiteral("保存成功，共计一百二十件"));
    QCOMPARE(toasts.size(), 1);
    QLabel *toast = toasts.first();
    QCOMPARE(toast->geometry(), QRect(pos, QSize(120, 50)));
    QVERIFY(toast->isVisible());
    // A child of the parent and not a window of its own; with the attribute below, clicks go
    // through to what lies under it.
    QVERIFY(!toast->isWindow());
    QVERIFY(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(toast->alignment(), Qt::AlignCenter);

    const QList<UiSeam::BoxRecord> records = UiSeam::boxesOfKind(QStringLiteral("toast"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().durationMs, 5000);

    // No parent: nothing at all.
    showToast(nullptr, QStringLiteral("无处显示"), 100);
}

void tst_MessageBox::toastsCloseOnTheirOwnTime()
{
    // A toast lives its time on the user's clock, stood still here: each ends
    // when its time is up, not a moment before, the short one first.
    const TestHelpers::StillClock still;
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    showToast(&parent, QStringLiteral("网络错误"), 100);
    showToast(&parent, QStringLiteral("网络超时"), 1500);
    // value(0) gives null for an empty list, where first() must not be called, so a toast that
    // never came is reported by the check below.
    QPointer<QLabel> first = toastsOf(&parent, QStringLiteral("网络错误")).value(0);
    QPointer<QLabel> second = toastsOf(&parent, QStringLiteral("网络超时")).value(0);
    QVERIFY(first && second);
    // Toasts shown at the same time are not stacked or moved apart: both take the centre of the
    // parent.
    QCOMPARE(first->geometry(), second->geometry());
    QVERIFY(first->isVisible() && second->isVisible());

    // Up to here 99 of the first toast's 100 ms are gone, and the next step ends it. For the
    // second, 99 + 1 + 1399 = 1499 of 1500 ms pass while it still has to be visible.
    Clock::advance(99);
    QVERIFY(first->isVisible() && second->isVisible());
    Clock::advance(1);
    // Closed but not yet deleted: the pointer still holds, because the deletion waits for an event
    // that is delivered further down.
    QVERIFY(first && !first->isVisible());
    QVERIFY(second->isVisible());
    Clock::advance(1399);
    QVERIFY(second->isVisible());
    Clock::advance(1);
    QVERIFY(second && !second->isVisible());
    // Closed, each is gone: nothing is left on the parent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull() && second.isNull());
    QCOMPARE(parent.findChildren<QLabel *>().size(), 0);
}

void tst_MessageBox::toastShowsItsWholeTextElseABox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("toast");
    QTest::newRow("one line") << QStringLiteral("网络错误") << true;
    QTest::newRow("two lines") << QStringLiteral("请先选择要复制的单元格") << true;
    QTest::newRow("the service's long refusal")
        << QStringLiteral("该订单已被其他管理员锁定，暂时不能修改，请联系锁定订单的管理员解锁后再试") << false;
    QTest::newRow("one long word") << QStringLiteral("已复制: ORDER-20261217-000123-A-REWORK") << false;
}

// A toast shows its text whole within its 120 x 50, as it draws it; a text
// it cannot hold is shown whole in the "温馨提示" box instead.
void tst_MessageBox::toastShowsItsWholeTextElseABox()
{
    QFETCH(QString, text);
    QFETCH(bool, toast);
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    showToast(&parent, text, 5000);
    auto *label = parent.findChild<QLabel *>(QStringLiteral("toast"));
    const QList<UiSeam::BoxRecord> boxes = UiSeam::boxes();
    // One record in either case: a text that goes to the box must not leave a toast record as
    // well.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, text);
    if (!toast) {
        QVERIFY(!label);
        QCOMPARE(boxes.first().kind, QStringLiteral("information"));
        QCOMPARE(boxes.first().title, QStringLiteral("温馨提示"));
        return;
    }
    QVERIFY(label);
    QCOMPARE(boxes.first().kind, QStringLiteral("toast"));
    QCOMPARE(label->size(), QSize(120, 50));
    const QRect room = label->contentsRect();
    // Repeats the way the label paints: its contents rectangle, its alignment and, if set, its
    // word wrap. boundingRect() does not clip to the room given, so a text that needs more space
    // yields a rectangle reaching outside it.
    const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect drawn = label->fontMetrics().boundingRect(room, flags, text);
    QVERIFY2(room.contains(drawn), qPrintable(QStringLiteral("drawn %1 x %2").arg(drawn.width()).arg(drawn.height())));
}

void tst_MessageBox::comboPopupRowsAreReadable_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("viewReplaced");
    QTest::newRow("small font") << 8 << false;
    // The replaced view is created after the combo box was polished, so a fix made just once at
    // that point would miss it.
    QTest::newRow("small font, own view") << 8 << true;
    QTest::newRow("large font") << 30 << false;
}

void tst_MessageBox::comboPopupRowsAreReadable()
{
    QFETCH(int, pixelSize);
    QFETCH(bool, viewReplaced);
    QWidget window;
    auto *combo = new QComboBox(&window);
    combo->setFont(cjkFont(pixelSize));
    combo->addItems({ QStringLiteral("红色"), QStringLiteral("蓝色"), QStringLiteral("黑色") });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (viewReplaced)
        combo->setView(new QListView); // after polish: fixed when the popup shows
    combo->showPopup();
    // Fetched after the popup opens, so that in the second row it is the replaced view that is
    // examined.
    auto *list = qobject_cast<QListView *>(combo->view());
    QVERIFY(list);
    // The row height is the font's height plus 4, but not less than 22. The small font falls to
    // that floor; the large one goes by its own height.
    const int expected = qMax(combo->fontMetrics().height() + 4, 22);
    QTRY_COMPARE(list->gridSize().height(), expected);
    // Guards the test's own data: if the small font did not reach the floor, that rule would go
    // unchecked.
    if (pixelSize < 12)
        QCOMPARE(expected, 22);
    combo->hidePopup();
}

void tst_MessageBox::stoppedIndicatorDrawsNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("spokes") << 0;
    QTest::newRow("bars") << 1;
    QTest::newRow("dots") << 2;
}

void tst_MessageBox::stoppedIndicatorDrawsNothing()
{
    QFETCH(int, type);
    QProcessIndicator indicator;
    indicator.m_type = type;
    // The indicator is never shown, so no layout gives it a size; it has to be set by hand to have
    // anything to render.
    indicator.setGeometry(0, 0, 64, 32);
    QVERIFY(allTransparent(renderIndicator(indicator)));

    indicator.startAnimation();
    indicator.startAnimation(); // a second start just restarts
    QVERIFY(indicator.isAnimated());
    QVERIFY(!allTransparent(renderIndicator(indicator)));

    // After a stop the widget must be blank, not frozen on its last frame.
    indicator.stopAnimation();
    indicator.stopAnimation(); // harmless
    QVERIFY(!indicator.isAnimated());
    QVERIFY(allTransparent(renderIndicator(indicator)));
}

void tst_MessageBox::dotsTurnOnceInEightSteps()
{
    QProcessIndicator indicator;
    indicator.m_type = 2;
    // Running but never ticking by itself: the steps are taken by hand so
    // that every frame is known.
    indicator.m_interval = 3600 * 1000;
    indicator.setGeometry(0, 0, 64, 32);
    indicator.startAnimation();

    const QImage start = renderIndicator(indicator);
    QVERIFY(!allTransparent(start));
    // Steps 1 to 7 must each differ from the start, and step 8 must match it pixel for pixel. A
    // turn of four steps would already fail at step 4.
    for (int step = 1; step <= 8; ++step) {
        indicator.onTimeout();
        const QImage frame = renderIndicator(indicator);
        if (step < 8)
            QVERIFY2(frame != start, qPrintable(QStringLiteral("step %1 repeats the start").arg(step)));
        else
            QCOMPARE(frame, start);
    }
}

void tst_MessageBox::barsCycleThroughFivePhases()
{
    QProcessIndicator indicator;
    indicator.m_type = 1;
    // An hour between ticks, so that the calls below are what moves the phase.
    indicator.m_interval = 3600 * 1000;
    indicator.setGeometry(0, 0, 64, 32);
    indicator.startAnimation();

    // Three full turns: always the same five phases, never a sixth.
    QList<double> seen;
    for (int step = 0; step < 15; ++step) {
        // Read before the step is taken, so the first value is the phase right after the start, 0.
        seen << indicator.phase();
        indicator.onTimeout();
    }
    // The phase goes 0, 0.1, 0.2, 0.3, 0.4 and starts again: step 7 gives 7 % 5 = 2, hence 0.2.
    // The small tolerance is there because most tenths have no exact double.
    for (int step = 0; step < 15; ++step)
        QVERIFY2(qAbs(seen.at(step) - (step % 5) / 10.0) < 1e-9,
            qPrintable(QStringLiteral("step %1: phase %2").arg(step).arg(seen.at(step))));
    // The drawing follows the phase: the first frame comes back after five steps.
    const QImage first = renderIndicator(indicator);
    // Fifteen steps are three whole cycles, so the frame just kept belongs to phase 0. The next
    // four must look different, and the fifth must bring it back.
    for (int step = 1; step <= 5; ++step) {
        indicator.onTimeout();
        if (step < 5)
            QVERIFY(renderIndicator(indicator) != first);
    }
    QCOMPARE(renderIndicator(indicator), first);
}

TESS_TEST_MAIN(tst_MessageBox)
#include "tst_messagebox.moc"
