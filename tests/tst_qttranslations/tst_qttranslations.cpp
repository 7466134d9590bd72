// Qt's own dialogs speak the program's language: the start-up installs Qt's
// zh_CN catalogue (Debian's qttranslations5-l10n, installed by deps.sh).

#include "startup.h"
#include "testenv.h"

#include <QCoreApplication>

// Every row looks up one source text under its Qt context; translate() returns the source itself
// when no installed catalogue has an entry, so an unchanged text means a missing translation.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void qtDialogsSpeakChinese_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("file dialog") << "QFileDialog"
                                     << "&Open" << QStringLiteral("打开(&O)");
        // The null expected text skips the exact comparison: any text other than "Fit page"
        // passes.
        QTest::newRow("print dialog") << "QPrintPreviewDialog"
                                      << "Fit page" << QString();
        QTest::newRow("message box") << "QPlatformTheme"
                                     << "Cancel" << QStringLiteral("取消");
    }

    void qtDialogsSpeakChinese()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, chinese);
        // The body runs once per row in one process, so from the second row on this call is a
        // repeat too and must still return true.
        QVERIFY2(installQtChineseTranslations(), "qttranslations5-l10n is missing");
        QVERIFY(installQtChineseTranslations()); // once is enough; a second call keeps it
        // The toLatin1() temporaries live until the full expression ends, which keeps both
        // constData() pointers valid during the lookup.
        const QString shown
            = QCoreApplication::translate(context.toLatin1().constData(), source.toLatin1().constData());
        QVERIFY2(shown != source, qPrintable(shown));
        if (!chinese.isEmpty())
            QCOMPARE(shown, chinese);
    }
};

TESS_TEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
