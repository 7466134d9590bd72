/*
 * Checks that comma-separated preset lists kept in the settings reach the windows with the right
 * entries, that empty settings are filled with defaults, and that the editor writes back only what
 * was confirmed. Each test first writes the setting, then lets a window or PresetList read it, and
 * compares both what is shown and what is stored afterwards. The settings are shared between
 * tests, so each one sets its key before reading. Answers to modal dialogs are registered before
 * the call that opens the dialog.
 */
#include "modalanswerer.h"
#include "testenv.h"

#include "base/settings.h"
#include "common/getlistdialog.h"
#include "common/presetlist.h"
#include "cutting/addcutdialog.h"
#include "cutting/batchcutdialog.h"
#include "cutting/jggcutadddialog.h"
#include "cutting/layercutdialog.h"
#include "cutting/newbatchcutdialog.h"
#include "orders/orderdetaildialog.h"
#include "processes/gydialog.h"
#include "testopener.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>

#include <functional>
#include <memory>

namespace {

const QString kSize = QStringLiteral("PRESET/SIZE");
const QString kProcess = QStringLiteral("PRESET/PREZGY");

using Factory = std::function<QWidget *()>;

// What a window offers as presets, from its list or its combo box.
QStringList offered(QWidget *window, const QString &objectName)
{
    // The list widget is looked up first and the combo box only if there is none. Blank entries
    // are kept as empty strings, since the tests depend on them.
    QStringList out;
    if (auto *list = window->findChild<QListWidget *>(objectName)) {
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
    } else if (auto *combo = window->findChild<QComboBox *>(objectName)) {
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
    } else {
        // A missing widget yields one marker entry, such as "<no comboBox_size>", so it cannot
        // pass for an empty list and the failure names what was not found.
        out << QStringLiteral("<no %1>").arg(objectName);
    }
    return out;
}

} // namespace

// Qt Test needs this to carry the factory in a data column. The macro must stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Factory)

class TestPresets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestOpener::installApp(); }
    void cleanup() { ModalAnswerer::cancelAll(); }

    // Each window shows a stored list by its own rule: most keep the blank
    // entry a doubled comma makes (the order grid refuses the unnamed column
    // it gives), the lay-based and set-based generators drop it. An empty
    // setting is seeded with the defaults and never shows as one blank entry.
    void eachWindowReadsByItsRule_data()
    {
        // The column holds a factory and not a window, because the data function runs before the
        // test body has written the setting that the window reads.
        QTest::addColumn<Factory>("make");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shownIn");
        QTest::addColumn<bool>("keepsBlanks");
        QTest::addColumn<int>("defaults");
        // The lambdas capture these texts by value, as they run after this function has returned.
        const QString m = QStringLiteral("m-1"), s = QStringLiteral("卫衣"), n = QStringLiteral("NO-1");
        const QString sizes = QStringLiteral("listWidget_preSize");
        QTest::newRow("order quantities")
            << Factory([] { return new orderDetailDialog(QJsonArray()); }) << kSize << sizes << true << 8;
        // This row is found through the combo box branch of offered(); the others name list
        // widgets.
        QTest::newRow("add bundle") << Factory([m] { return new addCutDialog(m); }) << kSize
                                    << QStringLiteral("comboBox_size") << true << 8;
        QTest::newRow("batch cutting") << Factory([=] { return new batchCutDialog(m, s, n); }) << kSize << sizes
                                       << true << 8;
        QTest::newRow("ratio cutting") << Factory([=] { return new jggCutAddDialog(m, s, n); }) << kSize << sizes
                                       << true << 8;
        QTest::newRow("new batch cutting") << Factory([=] { return new newBatchCutDialog(m, s, n); }) << kSize
                                           << sizes << false << 8;
        QTest::newRow("layer cutting") << Factory([=] { return new layerCutDialog(m, s, n); }) << kSize << sizes
                                       << false << 8;
        QTest::newRow("process") << Factory([] { return new gyDialog(nullptr, QStringLiteral("增加工序"), false); })
                                 << kProcess << QStringLiteral("listWidget_preZgy") << true << 11;
    }
    void eachWindowReadsByItsRule()
    {
        QFETCH(Factory, make);
        QFETCH(QString, key);
        QFETCH(QString, shownIn);
        QFETCH(bool, keepsBlanks);
        QFETCH(int, defaults);

        // The doubled comma tells the two rules apart: "S,,M" gives three entries with blanks kept
        // and two with blanks dropped.
        SetInidate(key, QStringLiteral("S,,M"));
        {
            // The inner block destroys this window before the setting is emptied and a second one
            // is built.
            std::unique_ptr<QWidget> window(make());
            const QStringList expected = keepsBlanks
                ? QStringList { QStringLiteral("S"), QString(), QStringLiteral("M") }
                : QStringList { QStringLiteral("S"), QStringLiteral("M") };
            QCOMPARE(offered(window.get(), shownIn), expected);
            // Showing the list must not rewrite the setting, even where the window drops the blank
            // entry.
            QCOMPARE(GetInidate(key), QStringLiteral("S,,M"));
        }

        SetInidate(key, QString());
        std::unique_ptr<QWidget> window(make());
        const QStringList shown = offered(window.get(), shownIn);
        // The number of entries proves that defaults replaced the empty setting; the next check
        // rules out a blank among them.
        QCOMPARE(shown.size(), defaults);
        QVERIFY(!shown.contains(QString()));
        // The defaults must also be stored, in the order shown and joined with commas.
        QCOMPARE(GetInidate(key), shown.join(QLatin1Char(',')));
    }

    // A list never set is seeded with the defaults, which are stored; a list
    // without defaults stays empty and unset, never one blank entry.
    void readSeedsOnlyWithDefaults()
    {
        const QString key = QStringLiteral("PRESET/TEST");
        SetInidate(key, QString());
        // Splitting an empty text with blanks kept would give one empty entry, so the empty result
        // has to hold with and without SkipEmptyParts.
        QCOMPARE(PresetList::read(key), QStringList());
        QCOMPARE(PresetList::read(key, QString(), Qt::SkipEmptyParts), QStringList());
        QCOMPARE(GetInidate(key), QString());
        // Comes last because this read stores "F,S" under the key. The extra parentheses keep the
        // commas inside the braces from splitting the macro's arguments.
        QCOMPARE(PresetList::read(key, QStringLiteral("F,S")), (QStringList { QStringLiteral("F"), QStringLiteral("S") }));
        QCOMPARE(GetInidate(key), QStringLiteral("F,S"));
    }

    // The editor opens on the stored items, stores what was confirmed, and
    // leaves the setting alone when cancelled.
    void editStoresConfirmedListOnly()
    {
        const QString key = QStringLiteral("PRESET/TEST");
        QListWidget shown;
        // The starting value differs from both expected lists, so the comparison fails if the
        // dialog handler never ran.
        QStringList opened { QStringLiteral("unset") };

        // An empty setting opens an empty editor, not one blank entry.
        SetInidate(key, QString());
        // Registered before edit(), because the dialog opens and closes inside that call.
        onNextModalClosed<getListDialog>([&](getListDialog *d) {
            opened = d->getList();
            d->reject();
        });
        PresetList::edit(nullptr, &shown, key, QStringLiteral("正在编辑预置尺码列表"), QString());
        QCOMPARE(opened, QStringList());

        SetInidate(key, QStringLiteral("S,,M"));
        onNextModalClosed<getListDialog>([&](getListDialog *d) {
            opened = d->getList();
            d->reject();
        });
        PresetList::edit(nullptr, &shown, key, QStringLiteral("正在编辑预置尺码列表"), QString());
        QCOMPARE(opened, (QStringList { QStringLiteral("S"), QString(), QStringLiteral("M") }));
        QCOMPARE(GetInidate(key), QStringLiteral("S,,M"));
        // Cancelling leaves the visible list alone as well: it stays empty although the setting
        // holds three entries.
        QCOMPARE(shown.count(), 0);

        onNextModalClosed<getListDialog>([](getListDialog *d) {
            auto *line = d->findChild<QLineEdit *>();
            line->setText(QStringLiteral("XL"));
            // The Return key adds the typed text to the editor's list; accept() then confirms the
            // whole list.
            QTest::keyClick(line, Qt::Key_Return);
            d->accept();
        });
        PresetList::edit(nullptr, &shown, key, QStringLiteral("正在编辑预置尺码列表"), QString());
        // The new entry is appended and the blank one survives the round trip from "S,,M" to
        // "S,,M,XL".
        QCOMPARE(GetInidate(key), QStringLiteral("S,,M,XL"));
        // The visible list is filled from the confirmed entries, the blank included, which puts
        // "XL" at index 3.
        QCOMPARE(shown.count(), 4);
        QCOMPARE(shown.item(3)->text(), QStringLiteral("XL"));
        QCOMPARE(shown.item(3)->textAlignment(), int(Qt::AlignCenter));
    }
};

TESS_TEST_MAIN(TestPresets)
#include "tst_presets.moc"
