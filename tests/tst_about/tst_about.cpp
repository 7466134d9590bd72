// The about box and its engineering mode.

#include "aboutusdialog.h"
#include "systemtray.h"
#include "testenv.h"

#include "base/logfile.h"
#include "base/privatefiles.h"
#include "base/settings.h"
#include "common/uiseam.h"
#include "testopener.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

class tst_About : public QObject
{
    Q_OBJECT

    // Clicks the version `count` times; returns how many engineering
    // dialogs opened (each is closed as the user would, and must be gone
    // then), -1 when one stayed.
    int clickVersion(aboutUsDialog *about, int count)
    {
        auto *version = about->findChild<QPushButton *>("fontButton");
        if (!version)
            return -1;
        int opened = 0;
        for (int i = 0; i < count; ++i) {
            // Looks for the dialog while the click runs (its exec() included).
            QPointer<QWidget> seen;
            bool found = false;
            QTimer closer;
            closer.setInterval(5);
            connect(&closer, &QTimer::timeout, this, [&] {
                QWidget *modal = QApplication::activeModalWidget();
                if (modal && modal->objectName() == QLatin1String("debugDialog")) {
                    seen = modal;
                    found = true;
                    m_titles << modal->windowTitle();
                    modal->close();
                }
            });
            closer.start();
            QTest::mouseClick(version, Qt::LeftButton);
            closer.stop();
            if (found)
                ++opened;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (seen)
                return -1;
        }
        return opened;
    }

    QStringList m_titles;

private slots:
    void initTestCase()
    {
        TestOpener::installApp();
        QCoreApplication::setApplicationVersion(QStringLiteral("8.26.07.20"));
        settingsFilePath = TestEnv::home() + "/tessaloom.ini";
    }

    void init()
    {
        aboutUsDialog::resetVersionClicks();
        UiSeam::clearRecords();
    }

    // Each use of the tray entry opens a new box; a closed box is gone.
    void trayOpensBoxes()
    {
        auto boxes = [] {
            QList<QPointer<QWidget>> found;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("aboutUsDialog"))
                    found << w;
            return found;
        };
        SystemTray::instance()->ActionAbout();
        SystemTray::instance()->ActionAbout();
        const QList<QPointer<QWidget>> open = boxes();
        QCOMPARE(open.size(), 2);
        QVERIFY(open.first()->isVisible() && !open.first()->isModal());
        for (const QPointer<QWidget> &w : open)
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!open.first() && !open.last());
    }

    void box()
    {
        aboutUsDialog about;
        QCOMPARE(about.windowTitle(), QStringLiteral("关于我们"));
        QCOMPARE(about.findChild<QPushButton *>("fontButton")->text(), QStringLiteral("8.26.07.20"));
    }

    // Twenty clicks show nothing; from the 21st on every click opens the
    // engineering mode.
    void twentyOneClicks()
    {
        aboutUsDialog about;
        about.show();
        QCOMPARE(clickVersion(&about, 20), 0);
        QCOMPARE(clickVersion(&about, 1), 1);
        QCOMPARE(clickVersion(&about, 1), 1);
        QCOMPARE(aboutUsDialog::versionClicks(), 22);
        QCOMPARE(m_titles, (QStringList { "工程模式", "工程模式" }));
    }

    // The count runs over every about box of the run.
    void clicksAcrossBoxes()
    {
        {
            aboutUsDialog first;
            first.show();
            QCOMPARE(clickVersion(&first, 10), 0);
        }
        aboutUsDialog second;
        second.show();
        QCOMPARE(clickVersion(&second, 10), 0);
        QCOMPARE(clickVersion(&second, 1), 1);
    }

    // "调试模式" switches the log and stores the choice; the box shows it
    // the next time. The folders open through the seam; the crash folder is
    // made when missing.
    void engineeringMode()
    {
        LogFile::instance()->setEnabled(false);
        aboutUsDialog about;
        auto *debug = new debugDialog(&about);
        auto *box = debug->findChild<QCheckBox *>("checkBox_Debug");
        QCOMPARE(box->text(), QStringLiteral("调试模式"));
        QVERIFY(!box->isChecked());
        box->click();
        QVERIFY(LogFile::instance()->isEnabled());
        QCOMPARE(GetInidate("SETTING/SETTINGISLOGFILE"), QStringLiteral("1"));
        debug->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        auto *again = new debugDialog(&about);
        QVERIFY(again->findChild<QCheckBox *>("checkBox_Debug")->isChecked());
        again->findChild<QCheckBox *>("checkBox_Debug")->click();
        QCOMPARE(GetInidate("SETTING/SETTINGISLOGFILE"), QStringLiteral("0"));

        const QString crashDir = crashDumpDir();
        QVERIFY(QDir(crashDir).removeRecursively());
        again->findChild<QCommandLinkButton *>("commandLinkButton_crash")->click();
        QVERIFY(QDir(crashDir).exists());
        again->findChild<QCommandLinkButton *>("commandLinkButton_data")->click();
        QCOMPARE(UiSeam::openedUrls(),
            (QList<QUrl> { QUrl::fromLocalFile(crashDir),
                QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)) }));
        delete again;
    }
};

TESS_TEST_MAIN(tst_About)

#include "tst_about.moc"
