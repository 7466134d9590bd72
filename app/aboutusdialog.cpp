/*
 * Builds the about box and the engineering dialog behind it. Their slots are not connected one by
 * one: connectSlotsByName() pairs a child's object name with a slot called on_NAME_SIGNAL, so the
 * object names are part of the wiring. Clicks on the version button feed a counter at file level
 * that outlives the dialogs, and once it passes the limit the slot opens the engineering dialog,
 * which switches the log and opens folders.
 */
#include "aboutusdialog.h"

#include "base/logfile.h"
#include "base/privatefiles.h"
#include "common/uiseam.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// One count for the whole run, over every about box.
int g_versionClicks = 0;

} // namespace

aboutUsDialog::aboutUsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutUsDialog"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto *column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout"));

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("label"));
    logo->setFixedSize(120, 120);
    logo->setPixmap(QPixmap(QStringLiteral(":/assets/images/APPICO-5.png")));
    logo->setScaledContents(true);

    auto *name = new QLabel(this);
    name->setObjectName(QStringLiteral("label_Name"));
    QFont nameFont(QStringLiteral("Agency FB"), 16);
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->setText(QStringLiteral("<h1><span style=\"font-size:xx-large; font-weight:600;\">Tessaloom</span></h1>"));
    name->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    m_version = new QPushButton(this);
    m_version->setObjectName(QStringLiteral("pushButton_version"));

    auto *copyright = new QLabel(QStringLiteral("Copyright © 2026 Tessaloom. All rights reserved."), this);
    copyright->setObjectName(QStringLiteral("label_3"));
    copyright->setStyleSheet(QStringLiteral("font: 8pt \"Times New Roman\"; color: rgb(161, 161, 161);"));
    copyright->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto *phone = new QLabel(QStringLiteral("服务热线：400-000-0000"), this);
    phone->setObjectName(QStringLiteral("label_4"));
    phone->setStyleSheet(QStringLiteral("font: 10pt \"Times New Roman\"; color: rgb(40, 184, 161);"));
    phone->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    auto spacer = [] { return new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding); };
    column->addItem(spacer());
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addItem(spacer());
    column->addWidget(name);
    column->addWidget(m_version);
    column->addItem(spacer());
    column->addWidget(copyright);
    column->addWidget(phone);
    column->addItem(spacer());
    // One stretch per item of the column, in the order added above: index 1 is the logo with 2,
    // index 4 the version button with 0, index 8 the last spacer with 1. Adding or moving an item
    // means changing this table and the 9 in the loop.
    const int stretches[] = { 1, 2, 2, 1, 0, 2, 1, 1, 1 };
    for (int i = 0; i < 9; ++i)
        column->setStretch(i, stretches[i]);
    grid->addLayout(column, 0, 0);

    // Must run while the button is still called pushButton_version, since the slot is found by
    // that name. The connection made here survives the renaming below.
    QMetaObject::connectSlotsByName(this);

    resize(360, 480);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("关于我们"));
    // The style sheet shows this name as plain text.
    m_version->setObjectName(QStringLiteral("fontButton"));
    // A style sheet rule chosen by object name is not looked up again when the name changes;
    // dropping and reapplying the style makes the button take the rules for its new name.
    m_version->style()->unpolish(m_version);
    m_version->style()->polish(m_version);
    m_version->setText(QCoreApplication::applicationVersion());
}

int aboutUsDialog::versionClicks()
{
    return g_versionClicks;
}

void aboutUsDialog::resetVersionClicks()
{
    g_versionClicks = 0;
}

void aboutUsDialog::on_pushButton_version_clicked()
{
    ++g_versionClicks;
    // The count is raised before this test, so with a limit of 20 click 20 still returns and click
    // 21 goes on. Opening the dialog does not reset the count.
    if (g_versionClicks <= clicksBeforeEngineering)
        return;
    qDebug("show hidden button");
    auto *dialog = new debugDialog(this); // deletes itself when closed
    // Blocks until the dialog is closed; the pointer must not be used after that.
    dialog->exec();
}

debugDialog::debugDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("debugDialog"));
    auto *grid = new QGridLayout(this);
    auto *column = new QVBoxLayout;
    auto *debug = new QCheckBox(QStringLiteral("调试模式"), this);
    debug->setObjectName(QStringLiteral("checkBox_Debug"));
    auto *data = new QCommandLinkButton(QStringLiteral("数据目录"), this);
    data->setObjectName(QStringLiteral("commandLinkButton_data"));
    auto *crash = new QCommandLinkButton(QStringLiteral("崩溃信息"), this);
    crash->setObjectName(QStringLiteral("commandLinkButton_crash"));
    column->addWidget(debug);
    column->addWidget(data);
    column->addWidget(crash);
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    grid->addLayout(column, 0, 0);
    // Looks the children up by name, so it has to follow the setObjectName() calls.
    QMetaObject::connectSlotsByName(this);

    resize(360, 480);
    setWindowTitle(QStringLiteral("工程模式"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // Comes after the wiring, so a box that turns from clear to ticked also runs the slot, which
    // enables the already enabled log again. With the log off nothing changes and no signal is
    // sent.
    debug->setChecked(LogFile::instance()->isEnabled());
}

void debugDialog::on_checkBox_Debug_stateChanged(int state)
{
    qDebug() << "on_checkBox_Debug_stateChanged" << state;
    qDebug(state == Qt::Checked ? "show log" : "hide log");
    LogFile::instance()->setEnabled(state == Qt::Checked);
}

void debugDialog::on_commandLinkButton_data_clicked()
{
    qDebug("on_commandLinkButton_data_clicked");
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    qDebug().noquote() << "path:" << path;
    UiSeam::openUrl(QUrl::fromLocalFile(path));
}

void debugDialog::on_commandLinkButton_crash_clicked()
{
    qDebug("on_commandLinkButton_crash_clicked");
    // Created (private) when it is missing.
    const QString path = crashDumpDir();
    qDebug().noquote() << "crashLogPath:" << path;
    // An empty path means there is no folder to show, so nothing is opened.
    if (path.isEmpty())
        return;
    UiSeam::openUrl(QUrl::fromLocalFile(path));
}
