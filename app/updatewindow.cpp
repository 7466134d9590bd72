/*
 * Builds the manual update window in code and ties its button to the shared updater. A click runs
 * checkForUpdates(), which sets the options for updateFeedUrl and then starts the check; when the
 * updater reports a finished check, updateChangelog() puts that feed's notes into the text view.
 * The updater's signals carry a URL, and only results for updateFeedUrl change what is shown.
 * Closing merely hides the window, so the connections made in the constructor stay in place.
 */
#include "updatewindow.h"

#include "updater.h"

#include "common/messageboxstyle.h"
#include "net/service.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>

// The first call builds widgets, so it has to come from the GUI thread once the QApplication
// exists. Later calls return the same pointer, which callers must not delete.
updateWindow *updateWindow::instance()
{
    static updateWindow *window = new updateWindow; // lives until the process ends
    return window;
}

updateWindow::updateWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("updateWindow"));
    setMinimumSize(480, 480);
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *layout = new QVBoxLayout(central);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    auto *head = new QFrame(central);
    head->setObjectName(QStringLiteral("frame_2"));
    head->setFrameShape(QFrame::NoFrame);
    auto *headLayout = new QHBoxLayout(head);
    auto *logo = new QLabel(head);
    logo->setObjectName(QStringLiteral("label_2"));
    logo->setMaximumSize(80, 80);
    logo->setPixmap(QPixmap(QStringLiteral(":/assets/images/APPICO-5.png")));
    // The image is stretched to the label, which is at most 80 by 80, so one that isn't square
    // would look distorted.
    logo->setScaledContents(true);
    headLayout->addWidget(logo);
    auto *names = new QFrame(head);
    names->setObjectName(QStringLiteral("frame_3"));
    names->setFrameShape(QFrame::NoFrame);
    auto *namesLayout = new QVBoxLayout(names);
    auto *title = new QLabel(names);
    title->setObjectName(QStringLiteral("label_3"));
    title->setText(
        QStringLiteral("<h1 style=\"margin-top:18px; margin-bottom:12px;\"><span style=\"font-size:xx-large; "
                       "font-weight:600;\">Tessaloom</span></h1>"));
    auto *subtitle = new QLabel(names);
    subtitle->setObjectName(QStringLiteral("label_4"));
    subtitle->setText(QStringLiteral("<p>服装生产智能管理</p>"));
    namesLayout->addWidget(title);
    namesLayout->addWidget(subtitle);
    headLayout->addWidget(names);
    headLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(head);

    m_changelogText = new QTextBrowser(central);
    m_changelogText->setObjectName(QStringLiteral("changelogText"));
    m_changelogText->setReadOnly(true);
    // Notes from the feed never load anything or follow links.
    m_changelogText->setOpenLinks(false);
    m_changelogText->setFont(QFont(QStringLiteral("Microsoft YaHei"), 9));
    // A font in a style sheet wins over setFont(), so a change of font has to be made here too.
    m_changelogText->setStyleSheet(QStringLiteral("font: 25 9pt \"Microsoft YaHei\";"));
    m_changelogText->setHtml(
        QStringLiteral("<p><span style=\"font-size:13pt;\">点击 &quot;检查更新&quot; 更新你的软件...</span></p>"));
    layout->addWidget(m_changelogText);

    auto *foot = new QFrame(central);
    foot->setObjectName(QStringLiteral("frame"));
    auto *footLayout = new QHBoxLayout(foot);
    m_versionLabel = new QLabel(QStringLiteral("当前版本："), foot);
    m_versionLabel->setObjectName(QStringLiteral("label_Version"));
    footLayout->addWidget(m_versionLabel);
    footLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_checkButton = new QPushButton(QStringLiteral("检查更新"), foot);
    m_checkButton->setObjectName(QStringLiteral("checkButton"));
    footLayout->addWidget(m_checkButton);
    layout->addWidget(foot);
    setCentralWidget(central);

    resize(480, 480);
    setWindowTitle(QStringLiteral("Tessaloom"));
    // This replaces the whole set of flags instead of adding one. Qt hides a widget whose flags
    // change, so it is done before the first show().
    setWindowFlags(Qt::WindowCloseButtonHint);

    m_updater = QSimpleUpdater::instance();
    // The updater is shared, so these signals also arrive for checks started elsewhere in the
    // program.
    connect(m_updater, &QSimpleUpdater::checkingFinished, this, &updateWindow::updateChangelog);
    connect(m_updater, &QSimpleUpdater::appcastDownloaded, this, &updateWindow::displayAppcast);
    connect(m_checkButton, &QPushButton::clicked, this, &updateWindow::checkForUpdates);

    // Read once, here: the application version must be set before the first instance() call.
    m_versionLabel->setText(QStringLiteral("当前版本：") + QCoreApplication::applicationVersion());
}

// The updater keeps its options per URL. Setting them all before each check means that values left
// by another caller for this feed don't carry over.
void updateWindow::checkForUpdates()
{
    const QString version = QCoreApplication::applicationVersion();
    m_updater->setModuleVersion(updateFeedUrl, version);
    m_updater->setNotifyOnFinish(updateFeedUrl, true);
    m_updater->setNotifyOnUpdate(updateFeedUrl, true);
    // With a custom appcast off, the updater parses the reply itself, and the notes can then be
    // read through changelogFor().
    m_updater->setUseCustomAppcast(updateFeedUrl, false);
    m_updater->setDownloaderEnabled(updateFeedUrl, true);
    m_updater->setMandatoryUpdate(updateFeedUrl, false);
    m_updater->checkForUpdates(updateFeedUrl);
}

void updateWindow::updateChangelog(const QString &url)
{
    if (url != updateFeedUrl)
        return;
    // Text from the service: shown as plain text, cut.
    m_changelogText->setPlainText(MessageBoxStyle::boundedText(m_updater->changelogFor(url), maxChangelogChars));
}

void updateWindow::displayAppcast(const QString &url, const QByteArray &reply)
{
    // Only a custom feed format would come here; no check asks for one.
    Q_UNUSED(url)
    Q_UNUSED(reply)
}

void updateWindow::closeEvent(QCloseEvent *event)
{
    // Closing only hides it: it holds the update check.
    hide();
    // An ignored event makes close() return false and Qt does no closing of its own; the last
    // notes are still there at the next show().
    event->ignore();
}
