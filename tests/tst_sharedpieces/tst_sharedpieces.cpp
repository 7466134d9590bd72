/*
 * Exercises the small pieces that several windows share: the preset and search dialogs, the order
 * QR card, starting WeChat, the start folder of file dialogs, number reading, the input validators
 * and the line breaking of totals. A modal dialog blocks in exec(), so a test first registers a
 * callback with onNextModalClosed, which works the dialog's widgets and closes it, and checks the
 * outcome after exec() returns. Message boxes, started programs, opened links and file dialogs go
 * through UiSeam, which records them for comparison. init() clears those records and resets two
 * settings before each test and data row.
 */
#include "base/clock.h"
#include "modalanswerer.h"
#include "testenv.h"

#include "base/settings.h"
#include "common/getlistdialog.h"
#include "common/itemslabel.h"
#include "common/moneyvalidator.h"
#include "common/searchinputdialog.h"
#include "common/uiseam.h"
#include "common/wechatlaunch.h"
#include "common/wholenumbervalidator.h"
#include "net/service.h"
#include "orders/qrcodeform.h"
#include "platform/wechatclient.h"
#include "records/jsonvalue.h"

#include <QClipboard>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QUrlQuery>

#include <ZXing/ReadBarcode.h>

#include <functional>
#include <limits>

namespace {

// Searches the whole widget tree below parent and returns the first button with exactly this text,
// or nullptr. An ampersand marking a shortcut key is part of text(), so such a label has to be
// given with it.
QPushButton *buttonWithText(QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QStringList items(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The preset button of a window: edits the stored list, keeps it on cancel.
int editSizePresets(QWidget *parent)
{
    getListDialog dialog(parent, QStringLiteral("正在编辑预置尺码列表"), QStringLiteral("请输入如“XL”，并点击增加"));
    // split keeps empty parts: "S,M,L" gives three entries, and an empty setting gives a list with
    // one empty entry, not an empty list.
    dialog.setList(GetInidate(QStringLiteral("PRESET/SIZE")).split(QLatin1Char(',')));
    const int result = dialog.exec();
    // Written on acceptance only. After a rejection the edited list goes away with the dialog and
    // the stored text stays as it was.
    if (result == QDialog::Accepted)
        SetInidate(QStringLiteral("PRESET/SIZE"), dialog.getList().join(QLatin1Char(',')));
    return result;
}

// Returns the text of the QR code found in the picture, or an empty string if none can be read.
// That makes a failed decode show up as a plain mismatch in the caller's comparison.
QString decodeQr(const QImage &picture)
{
    // One byte per pixel, the layout ImageFormat::Lum describes. The view only points into this
    // image, so the image has to stay alive until ReadBarcode returns.
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    // bytesPerLine is passed because QImage pads its rows to a multiple of four bytes: a row of
    // 301 gray pixels takes 304. Without it the rows of such a picture would be read skewed.
    const ZXing::ImageView view(
        gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, gray.bytesPerLine());
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// Joins kind, title and text of each recorded box, so one list comparison checks how many boxes
// appeared, in which order, and what they said.
QStringList boxTexts()
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxes())
        out << b.kind + QLatin1Char('|') + b.title + QLatin1Char('|') + b.text;
    return out;
}

// In the form boxTexts() builds. It is expected both when no install path is set and when the
// launch itself fails.
const QString missingBox = QStringLiteral("information|温馨提示|没有找到微信程序，请先安装微信");

} // namespace

class tst_SharedPieces : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row as well as each plain test. Without the clearing, a
    // check such as "exactly one program started" would also count the rows before it.
    void init()
    {
        UiSeam::clearRecords();
        SetInidate(QStringLiteral("PRESET/SIZE"), "S,M,L");
        SetInidate(QStringLiteral("WECHAT/INSTALLPATH"), "");
    }

    // Walks through one editing session: a refused empty add, three adds by mouse, one by Enter, a
    // delete with nothing selected and a real one, then confirmation. Steps build on the list left
    // by the one before, so their order matters.
    void presetEditorEditsAsTyped()
    {
        QWidget window;
        window.show();
        // Filled inside the callback and compared after exec(), when the dialog itself is gone.
        QStringList seen;
        // Registered before editSizePresets creates the dialog. A failed check in here returns
        // from the callback only, not from the test function.
        onNextModalClosed<getListDialog>([&](getListDialog *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Tessaloom"));
            QCOMPARE(d->size(), QSize(360, 480));
            auto *title = d->findChild<QLabel *>(QStringLiteral("label_title"));
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("lineEdit_newOne"));
            auto *list = d->findChild<QListWidget *>(QStringLiteral("listWidget"));
            QPushButton *add = d->findChild<QPushButton *>(QStringLiteral("SmallButton"));
            QPushButton *remove = d->findChild<QPushButton *>(QStringLiteral("SmallBlackButton"));
            // The pointers are used without further checks from here on, so a renamed child widget
            // stops the callback at this line.
            QVERIFY(title && edit && list && add && remove);
            QCOMPARE(title->text(), QStringLiteral("正在编辑预置尺码列表"));
            QCOMPARE(edit->placeholderText(), QStringLiteral("请输入如“XL”，并点击增加"));
            QCOMPARE(add->text(), QStringLiteral("增加"));
            QCOMPARE(remove->text(), QStringLiteral("删除"));
            QCOMPARE(items(list), (QStringList { "S", "M", "L" }));

            // An empty line adds nothing, only brings the focus back.
            list->setFocus();
            QTest::mouseClick(add, Qt::LeftButton);
            QCOMPARE(list->count(), 3);
            // Retried while events run, since the focus need not have moved by the time the click
            // returns.
            QTRY_VERIFY(edit->hasFocus());

            // Typed text is added as it is: blanks and repeats included.
            for (const QString &text : { QStringLiteral("XL"), QStringLiteral("  "), QStringLiteral("M") }) {
                QTest::keyClicks(edit, text);
                QTest::mouseClick(add, Qt::LeftButton);
                // The line is cleared after an add, otherwise the next text would be typed behind
                // the previous one.
                QCOMPARE(edit->text(), QString());
            }
            QCOMPARE(items(list), (QStringList { "S", "M", "L", "XL", "  ", "M" }));

            // Enter on a typed item adds it and keeps the dialog open.
            QTest::keyClicks(edit, QStringLiteral("3XL"));
            QTest::keyClick(edit, Qt::Key_Return);
            // In a dialog Enter may also trigger the default button; here it has to add the entry
            // and leave the dialog open.
            QVERIFY(d->isVisible());
            QCOMPARE(edit->text(), QString());
            QCOMPARE(list->item(list->count() - 1)->text(), QStringLiteral("3XL"));
            // takeItem hands the item to the caller, so it has to be deleted here. This puts the
            // list back to six entries for the counts below.
            delete list->takeItem(list->count() - 1);

            // Delete without a current item does nothing; with one, removes it.
            list->setCurrentItem(nullptr);
            QTest::mouseClick(remove, Qt::LeftButton);
            QCOMPARE(list->count(), 6);
            // Row 0 is "S". Removing it leaves five entries, the second "M" still among them.
            list->setCurrentRow(0);
            QTest::mouseClick(remove, Qt::LeftButton);
            // Read before the click on the confirm button, because that click ends the dialog.
            seen = items(list);
            auto *buttons = d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QTest::mouseClick(buttonWithText(buttons, QStringLiteral("确定")), Qt::LeftButton);
        });
        QCOMPARE(editSizePresets(&window), int(QDialog::Accepted));
        QCOMPARE(seen, (QStringList { "M", "L", "XL", "  ", "M" }));
        // The stored text keeps the entry of two blanks and the repeated M, so nothing is trimmed
        // or merged on the way to the settings either.
        QCOMPARE(GetInidate(QStringLiteral("PRESET/SIZE")), QStringLiteral("M,L,XL,  ,M"));
    }

    void presetEditorRejectKeepsTheStoredList_data()
    {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("取消") << false;
        QTest::newRow("close button") << true;
    }

    // Adds an entry and then leaves by the cancel button or by closing the window. Both have to
    // count as a rejection.
    void presetEditorRejectKeepsTheStoredList()
    {
        QFETCH(bool, closeButton);
        onNextModalClosed<getListDialog>([&](getListDialog *d) {
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("lineEdit_newOne"));
            QTest::keyClicks(edit, QStringLiteral("XXL"));
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("SmallButton")), Qt::LeftButton);
            // Three stored entries plus "XXL". This proves the dialog's own list did change, so
            // the unchanged setting below comes from the rejection.
            QCOMPARE(d->getList().size(), 4);
            if (closeButton)
                d->close();
            else
                QTest::mouseClick(buttonWithText(d, QStringLiteral("取消")), Qt::LeftButton);
        });
        QCOMPARE(editSizePresets(nullptr), int(QDialog::Rejected));
        QCOMPARE(GetInidate(QStringLiteral("PRESET/SIZE")), QStringLiteral("S,M,L"));
    }

    // The result is "@" followed by the typed text without its outer blanks.
    void searchInputBundleNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("blanks around") << QStringLiteral("  12 ") << QStringLiteral("@12");
        // An empty field is accepted as well and gives the bare "@".
        QTest::newRow("empty") << QString() << QStringLiteral("@");
        QTest::newRow("inner blank kept") << QStringLiteral(" 1 2") << QStringLiteral("@1 2");
    }

    // In this mode the dialog has a single text field and no date fields; searchInputDateRange
    // checks the opposite.
    void searchInputBundleNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        SearchInputDialog dialog(SearchInputDialog::BundleNumber);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("快捷输入"));
        QVERIFY(!dialog.findChild<QDateEdit *>());
        onNextModalClosed<SearchInputDialog>([&](SearchInputDialog *d) {
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("bundleEdit"));
            QVERIFY(edit);
            QCOMPARE(edit->placeholderText(), QStringLiteral("例如: 5"));
            QTRY_VERIFY(edit->hasFocus());
            // Keys go to whatever widget has the focus, not to the field by pointer, so the test
            // also shows that a user can type at once without clicking.
            QTest::keyClicks(QApplication::focusWidget(), typed);
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.resultText(), result);
    }

    // Rows give the mode, two dates and the text expected, start and end joined by "@". A null
    // date leaves the dialog's own defaults in place.
    void searchInputDateRange_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QDate>("start"); // null: leave the default
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("result");
        const QDate today = Clock::today();
        // Built from the current day because the default range runs from one month back until
        // today. addMonths stays inside the target month: 31 March gives the last day of February.
        const QString defaults = today.addMonths(-1).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('@')
            + today.toString(QStringLiteral("yyyy-MM-dd"));
        QTest::newRow("defaults") << 1 << QDate() << QDate() << defaults;
        // Only BundleNumber asks for a number; 7 is simply another value and gets the date fields,
        // as 1 does.
        QTest::newRow("other mode numbers ask for dates") << 7 << QDate() << QDate() << defaults;
        // A start after the end is neither swapped nor refused, so whoever uses the result has to
        // cope with a reversed range.
        QTest::newRow("reversed passes unchanged")
            << 1 << QDate(2026, 12, 10) << QDate(2026, 12, 1) << QStringLiteral("2026-12-10@2026-12-01");
    }

    void searchInputDateRange()
    {
        QFETCH(int, mode);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, result);
        SearchInputDialog dialog(mode);
        QVERIFY(!dialog.findChild<QLineEdit *>(QStringLiteral("bundleEdit")));
        onNextModalClosed<SearchInputDialog>([&](SearchInputDialog *d) {
            auto *startEdit = d->findChild<QDateEdit *>(QStringLiteral("startDate"));
            auto *endEdit = d->findChild<QDateEdit *>(QStringLiteral("endDate"));
            QVERIFY(startEdit && endEdit);
            QCOMPARE(startEdit->displayFormat(), QStringLiteral("yyyy-MM-dd"));
            QVERIFY(startEdit->calendarPopup());
            // The start date alone decides: if it is valid, both are set, so a row has to give
            // both dates or neither.
            if (start.isValid()) {
                startEdit->setDate(start);
                endEdit->setDate(end);
            }
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.resultText(), result);
    }

    void searchInputRejects_data()
    {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("取消") << false;
        QTest::newRow("close button") << true;
    }

    // Cancelling and closing the window must both return Rejected, which is how a caller tells
    // them from an accepted empty input, whose result is "@".
    void searchInputRejects()
    {
        QFETCH(bool, closeButton);
        SearchInputDialog dialog(SearchInputDialog::BundleNumber);
        onNextModalClosed<SearchInputDialog>([&](SearchInputDialog *d) {
            if (closeButton)
                d->close();
            else
                QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }

    // Follows one card through its life: the constructor copies a first picture, a later call
    // fills in the labels and copies again, and closing destroys the card.
    void orderQrCardDecodesAndCopies()
    {
        const QString number = QStringLiteral("2612140001");
        QWidget page;
        QClipboard *clipboard = QApplication::clipboard();
        // Known content to begin with, so an image found afterwards must have been put there by
        // the card.
        clipboard->setText(QStringLiteral("before"));

        auto *card = new qrcodeForm(number, &page);
        QVERIFY(card->hasCode());
        QCOMPARE(card->qrText(), orderQrPrefix + number);
        // The picture is copied without the card being shown, so copying must not depend on a
        // visible window.
        QVERIFY(!card->isVisible());
        // Copied at once, before style and number are filled in.
        const QImage first = clipboard->image();
        QVERIFY(!first.isNull());
        QCOMPARE(first.size(), QSize(300, 400));
        // Still the placeholder text of the form: the first picture carries the code but no order
        // details.
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("label_style"))->text(), QStringLiteral("TextLabel"));
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("label_id"))->text(), QStringLiteral("TextLabel"));
        // Decoding the copied picture, not just reading qrText(), shows that the code is still
        // readable after drawing and copying.
        QCOMPARE(decodeQr(first), orderQrPrefix + number);

        QVERIFY(card->copyOrderQrToClipboard(number, QStringLiteral("春季T恤"), QStringLiteral("120")));
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("label_style"))->text(), QStringLiteral("春季T恤"));
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("label_id"))->text(), QStringLiteral("编号 ") + number);
        const QImage full = clipboard->image();
        QVERIFY(full != first);
        // The clipboard may hand the image back in another pixel format, so the grab is converted
        // first and the comparison is about the picture itself.
        QCOMPARE(full, card->grab().toImage().convertToFormat(full.format()));
        QCOMPARE(decodeQr(full), orderQrPrefix + number);
        QVERIFY(UiSeam::boxes().isEmpty());

        // Shown, it closes and deletes itself.
        QPointer<qrcodeForm> guard(card);
        onNextModalClosed<qrcodeForm>([](qrcodeForm *d) { d->close(); });
        card->exec();
        // Retried because the deletion may happen only once the event loop runs.
        QTRY_VERIFY(guard.isNull());
    }

    // 400 digits are more than the card accepts as a code. One box appears, the clipboard stays
    // untouched, and the card still has to be cleaned up.
    void orderQrTooLongShowsABoxAndNoCard()
    {
        QClipboard *clipboard = QApplication::clipboard();
        clipboard->setText(QStringLiteral("before"));
        QWidget page;
        QPointer<qrcodeForm> card = new qrcodeForm(QString(400, QLatin1Char('9')), &page);
        QVERIFY(!card->hasCode());
        QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
        QCOMPARE(UiSeam::boxes().first().title, QStringLiteral("温馨提示"));
        // A short number does not rescue the card: without a code from its constructor, copying
        // fails and leaves the clipboard alone.
        QVERIFY(!card->copyOrderQrToClipboard(QStringLiteral("1"), QStringLiteral("款"), QString()));
        QCOMPARE(clipboard->text(), QStringLiteral("before"));
        QVERIFY(clipboard->image().isNull());
        QCOMPARE(card->exec(), int(QDialog::Rejected)); // returns without showing
        // The card deletes itself even though it was not shown, so a caller can use the same
        // new-and-exec() sequence whether or not a code was made.
        QTRY_VERIFY(card.isNull());
    }

    // Rows give the stored folder, whether the launch succeeds, the program expected to start and
    // the boxes expected to appear.
    void startWeChat_data()
    {
        QTest::addColumn<QString>("installPath");
        QTest::addColumn<bool>("launches");
        QTest::addColumn<QString>("program"); // empty: none started
        QTest::addColumn<QStringList>("shown");
        // The file name comes from WeChatClient, so the expected paths follow whatever name it
        // gives instead of fixing one here.
        const QString exe = WeChatClient::programFileName();
        QTest::newRow("not installed") << QString() << true << QString() << QStringList { missingBox };
        // Blanks count as no path. Otherwise a program below a folder named by blanks would be
        // tried.
        QTest::newRow("blank setting") << QStringLiteral("   ") << true << QString() << QStringList { missingBox };
        QTest::newRow("installed") << QStringLiteral("/opt/微信 客户端") << true
                                   << QStringLiteral("/opt/微信 客户端/") + exe << QStringList();
        // Quote, semicolon and blanks stay in the program path and the argument list stays empty,
        // so no shell gets to split the text into commands.
        QTest::newRow("shell characters stay in the one path")
            << QStringLiteral("/opt/we\"chat; touch /tmp/x") << true
            << QStringLiteral("/opt/we\"chat; touch /tmp/x/") + exe << QStringList();
        // The attempt is recorded although it fails, and the user gets the same box as when
        // nothing is installed.
        QTest::newRow("does not start") << QStringLiteral("/opt/wechat") << false
                                        << QStringLiteral("/opt/wechat/") + exe << QStringList { missingBox };
    }

    // The call needs its leading "::" because this slot has the same name; without it the slot
    // would be found instead of the function under test.
    void startWeChat()
    {
        QFETCH(QString, installPath);
        QFETCH(bool, launches);
        QFETCH(QString, program);
        QFETCH(QStringList, shown);
        SetInidate(QStringLiteral("WECHAT/INSTALLPATH"), installPath);
        // Has to come before the call: it decides what the next launch reports, and with it
        // whether the box appears.
        UiSeam::setNextLaunchResult(launches);
        QWidget page;
        ::startWeChat(&page);
        const QList<UiSeam::ProcessRecord> started = UiSeam::startedProcesses();
        if (program.isEmpty()) {
            QVERIFY(started.isEmpty());
        } else {
            QCOMPARE(started.size(), 1);
            QCOMPARE(started.first().program, program);
            QCOMPARE(started.first().arguments, QStringList());
        }
        QCOMPARE(boxTexts(), shown);
        QVERIFY(UiSeam::openedUrls().isEmpty());
    }

    // The id goes into a link as a query value. The last row holds "&path=/x", which would become
    // a second item if it were not encoded.
    void openMiniProgram_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("opened") << QStringLiteral("wx0123456789abcdef") << true << QStringList();
        QTest::newRow("no handler") << QStringLiteral("wx0123456789abcdef") << false << QStringList { missingBox };
        QTest::newRow("id cannot add items") << QStringLiteral("wx1&path=/x") << true << QStringList();
    }

    void openMiniProgram()
    {
        QFETCH(QString, appId);
        QFETCH(bool, opens);
        QFETCH(QStringList, shown);
        UiSeam::setNextLaunchResult(opens);
        ::openMiniProgram(appId);
        QCOMPARE(UiSeam::openedUrls().size(), 1);
        // Taking the first record is safe only after the count above has passed; first() on an
        // empty list is not allowed.
        const QUrl url = UiSeam::openedUrls().first();
        QCOMPARE(url.scheme(), QStringLiteral("weixin"));
        QCOMPARE(url.host(), QStringLiteral("launchapplet"));
        const QUrlQuery query(url);
        // The link is split into items before decoding, so an encoded "&" stays inside app_id and
        // the count stays 1.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 1);
        QCOMPARE(query.queryItemValue(QStringLiteral("app_id"), QUrl::FullyDecoded), appId);
        // Only the plain id is compared as a complete link. The other one appears in encoded form,
        // and the decoded check above already covers it.
        if (appId == QLatin1String("wx0123456789abcdef"))
            QCOMPARE(url.toString(), QStringLiteral("weixin://launchapplet/?app_id=wx0123456789abcdef"));
        QCOMPARE(boxTexts(), shown);
        QVERIFY(UiSeam::startedProcesses().isEmpty());
    }

    // Where a save dialog starts for the suggestion a window gives: the
    // remembered folder when it still exists, else the home folder, never
    // the working folder.
    void saveDialogStartFolder_data()
    {
        // Rows pair a suggestion with the path the dialog should start at. When the folder cannot
        // be used, only the file name is kept and put below the home folder.
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        // Has to exist on disk, because an existing folder is kept and a missing one replaced.
        QDir(home).mkpath(QStringLiteral("导出"));
        const QString kept = home + QStringLiteral("/导出");
        QTest::newRow("nothing") << QString() << home;
        QTest::newRow("a bare file name") << QStringLiteral("订单导出.csv") << home + QStringLiteral("/订单导出.csv");
        // This is what an empty folder joined with "/" and a name gives. Taken literally it would
        // point at the root folder.
        QTest::newRow("no folder remembered")
            << QStringLiteral("/订单导出.csv") << home + QStringLiteral("/订单导出.csv");
        QTest::newRow("a relative folder") << QStringLiteral("out/a.csv") << home + QStringLiteral("/a.csv");
        QTest::newRow("remembered folder") << kept + QStringLiteral("/a.csv") << kept + QStringLiteral("/a.csv");
        // The folder "gone" is not created, so the name moves up to the home folder.
        QTest::newRow("removed folder") << home + QStringLiteral("/gone/a.csv") << home + QStringLiteral("/a.csv");
        QTest::newRow("a folder alone") << kept << kept;
    }

    void saveDialogStartFolder()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, expected);
        // If both folders were the same, a start in the working folder would look just like the
        // expected fallback and the test would prove nothing.
        QVERIFY(QDir::currentPath() != QDir::homePath());
        UiSeam::setNextFileName(QString());
        UiSeam::getSaveFileName(nullptr, QStringLiteral("保存文件"), suggested, QStringLiteral("CSV文件(*.csv)"));
        UiSeam::getOpenFileName(nullptr, QStringLiteral("打开"), suggested, QString());
        // Two equal entries: opening and saving apply the same rule to the same suggestion.
        QCOMPARE(UiSeam::fileDialogStartPaths(), (QStringList { expected, expected }));
    }
    // Whole values print without point or exponent as long as they are below the range limit,
    // others with up to fifteen significant digits.
    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("negative whole") << -3.0 << "-3";
        QTest::newRow("fraction") << 2.5 << "2.5";
        QTest::newRow("large whole, no exponent") << 1234567890123456.0 << "1234567890123456";
        // Past the limit for plain digits, so the exponent form takes over. The row above, with
        // sixteen digits, is still written out.
        QTest::newRow("beyond whole range") << 1e16 << "1e+16";
        // The sum is stored as roughly 0.30000000000000004. Fifteen digits round that away and
        // leave "0.3".
        QTest::newRow("fifteen digits") << 0.1 + 0.2 << "0.3";
    }

    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(JsonValue::decimalText(value), text);
    }

    // Numbers and numeric texts round to the nearest whole number, values outside the 64-bit range
    // stop at its ends, and what is not a number gives 0.
    void wholeNumber_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("number");
        QTest::newRow("number") << QJsonValue(42) << qint64(42);
        QTest::newRow("rounded up") << QJsonValue(99.6) << qint64(100);
        QTest::newRow("rounded down") << QJsonValue(12.2) << qint64(12);
        QTest::newRow("text") << QJsonValue(" 7 ") << qint64(7);
        QTest::newRow("decimal text") << QJsonValue("44.7") << qint64(45);
        // This is 2^53 + 1, which a double cannot hold; read through one it would come out as
        // 9007199254740992. Whole-number texts therefore need a path of their own.
        QTest::newRow("long text kept exact") << QJsonValue("9007199254740993") << qint64(9007199254740993LL);
        // Converting a double this large straight to qint64 is undefined in C++, so the limit has
        // to be applied before the conversion.
        QTest::newRow("too large saturates") << QJsonValue(1e30) << std::numeric_limits<qint64>::max();
        QTest::newRow("too small saturates") << QJsonValue(-1e30) << std::numeric_limits<qint64>::min();
        QTest::newRow("not a number") << QJsonValue("abc") << qint64(0);
        // A flag gives 0 and not 1, so true cannot slip through as a quantity.
        QTest::newRow("flag") << QJsonValue(true) << qint64(0);
        QTest::newRow("null") << QJsonValue() << qint64(0);
    }

    void wholeNumber()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, number);
        QCOMPARE(JsonValue::whole(value), number);
    }

    // Every whole-number field (a bundle's pieces, an order's quantity, a
    // batch number) takes ASCII digits up to its limit and nothing else: a
    // sign or a group separator read as another number than the one typed.
    void wholeNumberInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("bottom"); // 0 or 1
        // validate() has three answers: acceptable, not finished yet, and refused. QLineEdit keeps
        // text of the first two kinds and rejects a change that leads to the third.
        const int ok = QValidator::Acceptable, typing = QValidator::Intermediate, no = QValidator::Invalid;
        QTest::newRow("empty, still typing") << "" << typing << 0;
        QTest::newRow("zero") << "0" << ok << 0;
        QTest::newRow("digits") << "30" << ok << 0;
        QTest::newRow("leading zero") << "030" << ok << 0;
        QTest::newRow("the limit") << "99999" << ok << 0;
        QTest::newRow("above the limit") << "100000" << no << 0;
        // The value is 1, but six digits are more than "99999" has, so the length is limited as
        // well as the value.
        QTest::newRow("more digits than the limit") << "000001" << no << 0;
        QTest::newRow("group separator") << "1,000" << no << 0;
        QTest::newRow("Chinese group separator") << QStringLiteral("1，000") << no << 0;
        QTest::newRow("plus sign") << "+5" << no << 0;
        QTest::newRow("minus sign") << "-5" << no << 0;
        QTest::newRow("leading blank") << " 5" << no << 0;
        QTest::newRow("trailing blank") << "5 " << no << 0;
        QTest::newRow("decimal point") << "29.5" << no << 0;
        QTest::newRow("exponent") << "1e3" << no << 0;
        QTest::newRow("hexadecimal") << "0x10" << no << 0;
        QTest::newRow("full-width digits") << QStringLiteral("１２") << no << 0;
        // Unicode counts this character as a digit, and QChar::isDigit would accept it. Only 0 to
        // 9 may pass.
        QTest::newRow("Arabic-Indic digit") << QStringLiteral("\u0663") << no << 0;
        // A number of sets or bundles counts from 1.
        QTest::newRow("from 1: one") << "1" << ok << 1;
        QTest::newRow("from 1: the limit") << "99999" << ok << 1;
        QTest::newRow("from 1: zero") << "0" << no << 1;
        // With 1 as the lowest value a leading zero is refused outright, whereas from 0 the text
        // "030" is fine.
        QTest::newRow("from 1: leading zero") << "05" << no << 1;
        QTest::newRow("from 1: empty, still typing") << "" << typing << 1;
        QTest::newRow("from 1: decimal point") << "1.5" << no << 1;
    }

    void wholeNumberInput()
    {
        QFETCH(QString, input);
        QFETCH(int, state);
        QFETCH(int, bottom);
        WholeNumberValidator validator(bottom, 99999, nullptr);
        // validate() takes the text and the cursor position by reference and may change both,
        // hence the copies.
        int pos = input.size();
        QString text = input;
        QCOMPARE(int(validator.validate(text, pos)), state);
        QCOMPARE(text, input); // never rewritten into another number

        // A line edit with it refuses the characters that are not digits,
        // typed one by one, and the whole text pasted at once.
        QLineEdit edit;
        edit.setValidator(&validator);
        // Refused characters drop out one at a time, so "1,000" ends as "1000" and "-5" as "5".
        // That is why only the kind and number of characters are checked after this loop, not the
        // text.
        for (const QChar c : input)
            edit.insert(QString(c));
        for (const QChar c : edit.text())
            QVERIFY(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        // Five is the number of digits in the limit 99999; the last zero of "100000" is turned
        // away.
        QVERIFY(edit.text().size() <= 5);
        edit.clear();
        // Inserted in one piece, the text is taken or refused whole: "1,000" leaves the field
        // empty instead of turning into 1000.
        edit.insert(input);
        QCOMPARE(edit.text(), state == QValidator::Invalid ? QString() : input);
    }

    // A money field takes what the money rule reads with the field's limit
    // and decimals (here a correction's: 0 to 99999, three decimals; a
    // bonus, which may start with "+"), the same in every locale, and keeps
    // the text as it came (a paste, an input method's full-width digits);
    // the figure it reads and sends comes from the same reading as its
    // acceptance. What it refuses, it says why.
    void moneyInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("bonus");
        QTest::addColumn<QString>("figure"); // what the field sends; empty: no figure
        // Millionths, held as whole numbers so that no rounding comes in: 1.125 is 1125000.
        QTest::addColumn<qint64>("micros"); // as the field reads it; -1: not a figure
        QTest::addColumn<QString>("refusal");
        const int ok = QValidator::Acceptable, typing = QValidator::Intermediate, no = QValidator::Invalid;
        // The refusal texts are compared word for word, so rewording a message means changing it
        // here too.
        const QString digits = QStringLiteral("只能填写数字和小数点");
        const QString comma = QStringLiteral("逗号只能用来分隔千位（如 1,234.5），小数请用小数点");
        QTest::newRow("empty, still typing") << "" << typing << false << "" << qint64(-1) << "";
        QTest::newRow("blanks, still typing") << "  " << typing << false << "" << qint64(-1) << "";
        QTest::newRow("whole") << "12" << ok << false << "12" << qint64(12000000) << "";
        QTest::newRow("leading zeros") << "007" << ok << false << "7" << qint64(7000000) << "";
        QTest::newRow("decimals") << "1.125" << ok << false << "1.125" << qint64(1125000) << "";
        QTest::newRow("point first") << ".5" << ok << false << "0.5" << qint64(500000) << "";
        QTest::newRow("a lone point, still typing") << "." << typing << false << "" << qint64(-1) << "";
        // Unfinished but already worth something: the state is Intermediate, yet the figure is 12
        // and micros is 12000000. The lone point above has no figure yet.
        QTest::newRow("its point typed, still typing") << "12." << typing << false << "12" << qint64(12000000) << "";
        QTest::newRow("a blank before its point") << "5 ." << typing << false << "5" << qint64(5000000) << "";
        QTest::newRow("the limit") << "99999" << ok << false << "99999" << qint64(99999000000) << "";
        QTest::newRow("past the limit") << "100000" << no << false << "" << qint64(-1) << "不能大于99999";
        QTest::newRow("past the limit by a decimal")
            << "99999.001" << no << false << "" << qint64(-1) << "不能大于99999";
        // The fourth decimal is not zero, so dropping it would change the amount.
        QTest::newRow("a decimal too many") << "1.1255" << no << false << "" << qint64(-1) << "最多3位小数";
        // Decimals beyond the third are zeros here and lose nothing. The figure is cut to "1.500",
        // keeping the zeros that fit.
        QTest::newRow("zeros after the decimals") << "1.5000" << ok << false << "1.500" << qint64(1500000) << "";
        QTest::newRow("a zero past the decimals") << "1.2340" << ok << false << "1.234" << qint64(1234000) << "";
        QTest::newRow("thousands") << "1,000.5" << ok << false << "1000.5" << qint64(1000500000) << "";
        QTest::newRow("thousands, whole") << "12,345" << ok << false << "12345" << qint64(12345000000) << "";
        QTest::newRow("thousands, past the limit") << "100,000" << no << false << "" << qint64(-1) << "不能大于99999";
        // Typed key by key, a group is taken while it can still complete.
        QTest::newRow("a comma typed") << "1," << typing << false << "" << qint64(-1) << "";
        // One more digit makes it 12,340 to 12,349, which is within the limit. There is no figure
        // meanwhile, so 1234 is not sent by mistake.
        QTest::newRow("a group on its way") << "12,34" << typing << false << "" << qint64(-1) << "";
        // The smallest number this can grow into is 100,000, above 99999, so it is refused at the
        // comma already.
        QTest::newRow("a group that cannot complete within the limit")
            << "100," << no << false << "" << qint64(-1) << "不能大于99999";
        QTest::newRow("a group of four") << "1,2345" << no << false << "" << qint64(-1) << comma;
        QTest::newRow("comma in the decimals") << "1.234,5" << no << false << "" << qint64(-1) << comma;
        // The point arrives while the group has two of its three digits, so the group can no
        // longer be completed.
        QTest::newRow("a point after a group on its way") << "1,23." << no << false << "" << qint64(-1) << comma;
        // With both a comma and a letter in the text, the message is about the letter, because the
        // grouping itself is correct.
        QTest::newRow("a letter beside a group") << "1,234a" << no << false << "" << qint64(-1) << digits;
        QTest::newRow("ideographic comma lists") << QStringLiteral("3、500") << no << false << "" << qint64(-1)
                                                 << comma;
        QTest::newRow("two points") << "1.000.5" << no << false << "" << qint64(-1) << "只能有一个小数点";
        QTest::newRow("plus sign") << "+5" << no << false << "" << qint64(-1) << digits;
        QTest::newRow("minus sign") << "-5" << no << false << "" << qint64(-1) << "不能为负数";
        QTest::newRow("exponent") << "1e3" << no << false << "" << qint64(-1) << digits;
        QTest::newRow("blank inside") << "1 5" << no << false << "" << qint64(-1) << digits;
        QTest::newRow("blank after the point") << "1. 5" << no << false << "" << qint64(-1) << digits;
        QTest::newRow("blanks around") << " 5\t" << ok << false << "5" << qint64(5000000) << "";
        QTest::newRow("full-width digits") << QStringLiteral("１２") << ok << false << "12" << qint64(12000000) << "";
        QTest::newRow("full-width point") << QStringLiteral("１．５") << ok << false << "1.5" << qint64(1500000) << "";
        QTest::newRow("full-width, its point typed")
            << QStringLiteral("１２．") << typing << false << "12" << qint64(12000000) << "";
        QTest::newRow("ideographic full stop")
            << QStringLiteral("1。5") << ok << false << "1.5" << qint64(1500000) << "";
        QTest::newRow("full-width comma")
            << QStringLiteral("１２，３４５") << ok << false << "12345" << qint64(12345000000) << "";
        // The escape takes exactly four hex digits, so this is the wide blank U+3000 followed by
        // the digit 7.
        QTest::newRow("ideographic blank") << QStringLiteral("\u30007") << ok << false << "7" << qint64(7000000) << "";
        QTest::newRow("full-width letter") << QStringLiteral("１ａ") << no << false << "" << qint64(-1) << digits;
        QTest::newRow("bonus: plus sign") << "+5" << ok << true << "5" << qint64(5000000) << "";
        QTest::newRow("bonus: plus sign, a blank after it") << "+ 5" << ok << true << "5" << qint64(5000000) << "";
        QTest::newRow("bonus: full-width plus")
            << QStringLiteral("＋５") << ok << true << "5" << qint64(5000000) << "";
        QTest::newRow("bonus: plus, still typing") << "+" << typing << true << "" << qint64(-1) << "";
        QTest::newRow("bonus: plus and thousands") << "+1,000" << ok << true << "1000" << qint64(1000000000) << "";
        QTest::newRow("bonus: a blank before its point") << "5 ." << typing << true << "5" << qint64(5000000) << "";
        // The message mentions the leading plus only where the field accepts one; a correction
        // gets the shorter text.
        QTest::newRow("bonus: two plus signs")
            << "++5" << no << true << "" << qint64(-1) << "只能填写数字和小数点，可以+开头";
        QTest::newRow("bonus: plus after the figure")
            << "5+" << no << true << "" << qint64(-1) << "只能填写数字和小数点，可以+开头";
        // A bonus has two decimals and a limit of 999999, so the same 0.125 would pass as a
        // correction with three.
        QTest::newRow("bonus: a third decimal") << "0.125" << no << true << "" << qint64(-1) << "最多2位小数";
        QTest::newRow("bonus: the limit") << "+999999" << ok << true << "999999" << qint64(999999000000) << "";
        QTest::newRow("bonus: past the limit") << "1000000" << no << true << "" << qint64(-1) << "不能大于999999";
    }

    // Runs each row under four default locales and asks the validator and a real line edit about
    // the same text, so that state, refusal, amount and figure can be seen to agree.
    void moneyInput()
    {
        QFETCH(QString, input);
        QFETCH(int, state);
        QFETCH(bool, bonus);
        QFETCH(QString, figure);
        QFETCH(qint64, micros);
        QFETCH(QString, refusal);
        // A default-constructed QLocale is a copy of the current default, taken here before the
        // loop changes it.
        const QLocale was;
        // A failing QCOMPARE returns from the function at once; the guard still puts the locale
        // back, so later tests are not run in the wrong one.
        auto restore = qScopeGuard([was] { QLocale::setDefault(was); });
        // German swaps the roles of point and comma. A reading that followed the locale would take
        // "1,234" for a decimal number there.
        for (const char *name : { "zh_CN", "en_US", "C", "de_DE" }) {
            QLocale::setDefault(QLocale(QLatin1String(name)));
            const auto sign = bonus ? MoneyValidator::Sign::Plus : MoneyValidator::Sign::None;
            MoneyValidator validator(bonus ? Money::kBonus : Money::kTyped, sign, nullptr);
            int pos = input.size();
            QString text = input;
            QCOMPARE(int(validator.validate(text, pos)), state);
            // Never rewritten: a rewritten text is set anew, which resets the
            // input method and the undo history.
            QCOMPARE(text, input);
            QCOMPARE(pos, input.size());
            // Asked straight after validate(), so the message belongs to this text. Rows that are
            // accepted or unfinished expect it to be empty.
            QCOMPARE(validator.takeRefusal(), refusal);
            QCOMPARE(validator.micros(input), micros);
            QCOMPARE(validator.figure(input), figure);

            // A line edit with it holds what is pasted only when it reads,
            // or may still become a figure.
            QLineEdit edit;
            edit.setValidator(&validator);
            edit.insert(input);
            // Unfinished text such as "12," stays in the field, otherwise a group could not be
            // typed key by key.
            QCOMPARE(edit.text(), state == QValidator::Invalid ? QString() : input);
        }
    }

    // What a field sends: the figure as read, digits as typed up to the
    // field's decimals; nothing for a text that reads as no figure.
    void moneyFigureSent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bonus");
        QTest::addColumn<QString>("figure");
        QTest::newRow("its point typed") << "12." << false << "12";
        // Trailing zeros within the three decimals are kept as typed, so the result is a text and
        // not a number printed again.
        QTest::newRow("trailing zeros kept") << "12.50" << false << "12.50";
        QTest::newRow("point first") << ".5" << false << "0.5";
        QTest::newRow("zeros past the field's decimals") << "1.2340" << false << "1.234";
        // Several leading zeros shrink to the one before the point.
        QTest::newRow("leading zeros") << "00.50" << false << "0.50";
        QTest::newRow("a blank before its point") << "5 ." << false << "5";
        QTest::newRow("blanks and full width") << QStringLiteral(" １２．５０ ") << false << "12.50";
        // The group is complete and the point just typed, so the figure is there without comma or
        // point.
        QTest::newRow("thousands") << "1,234." << false << "1234";
        QTest::newRow("a lone point") << "." << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("past the limit") << "100000" << false << "";
        QTest::newRow("bonus: plus") << "+5." << true << "5";
        QTest::newRow("bonus: plus, a blank after it") << "+ 5" << true << "5";
        QTest::newRow("plus where no sign is taken") << "+5" << false << "";
    }
    // Uses the static figureText, which needs the rule and the sign but no validator object. An
    // empty result means there is nothing to send.
    void moneyFigureSent()
    {
        QFETCH(QString, text);
        QFETCH(bool, bonus);
        QFETCH(QString, figure);
        QCOMPARE(MoneyValidator::figureText(text, bonus ? Money::kBonus : Money::kTyped,
                     bonus ? MoneyValidator::Sign::Plus : MoneyValidator::Sign::None),
            figure);
    }

    // A row of totals breaks between its items only, never inside one (a
    // word-wrapping label breaks Chinese between any two characters).
    void itemLines_data()
    {
        QTest::addColumn<QString>("text");
        // Widths are given as sample texts and measured at run time, so the rows hold no pixel
        // numbers.
        QTest::addColumn<QString>("room"); // the room is this text's width ...
        QTest::addColumn<int>("less"); // ... less this many pixels
        QTest::addColumn<QStringList>("lines");
        // Two blanks separate the items. They stay between items on one line and disappear where a
        // line breaks.
        const QString four = QStringLiteral("甲乙丙  丁戊己  庚辛壬  癸子丑");
        QTest::newRow("all on one line") << four << four << 0 << QStringList { four };
        QTest::newRow("two items a line")
            << four << "甲乙丙  丁戊己" << 0 << QStringList { "甲乙丙  丁戊己", "庚辛壬  癸子丑" };
        // One pixel short of the first pair, so no two items fit together and each gets its own
        // line.
        QTest::newRow("a pixel less: one a line")
            << four << "甲乙丙  丁戊己" << 1 << QStringList { "甲乙丙", "丁戊己", "庚辛壬", "癸子丑" };
        const QString totals = QStringLiteral("实裁：230  总扎数：13  累计件数：700  累计工资：738.00");
        // The room is a single character wide. An item that does not fit overflows rather than
        // being cut.
        QTest::newRow("items wider than the room stay whole")
            << totals << "实" << 0 << QStringList { "实裁：230", "总扎数：13", "累计件数：700", "累计工资：738.00" };
        // The room would hold the four items side by side, so the break can only come from the
        // text itself.
        QTest::newRow("a line break of the text stays") << "甲  乙\n丙  丁"
                                                        << "甲  乙  丙  丁" << 0 << QStringList { "甲  乙", "丙  丁" };
        QTest::newRow("one item") << "当前暂无登记"
                                  << "当" << 0 << QStringList { "当前暂无登记" };
    }

    void itemLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, room);
        QFETCH(int, less);
        QFETCH(QStringList, lines);
        // Room and items are measured with the same metrics. The two-item row also needs the
        // Chinese characters to be equally wide, since the second pair must fit a room taken from
        // the first.
        const QFontMetrics metrics(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
        QCOMPARE(ItemsLabel::itemLines(text, metrics, metrics.horizontalAdvance(room) - less), lines);
    }
};

TESS_TEST_MAIN(tst_SharedPieces)
#include "tst_sharedpieces.moc"
