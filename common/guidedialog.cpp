/*
 * Shows an HTML page in a modal dialog and stores the wish not to see it again. showIfNeeded
 * checks the setting before it builds the dialog; onOkClicked writes "false" under the same key,
 * which a later showIfNeeded finds.
 */
#include "guidedialog.h"

#include "base/settings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

GuideDialog::GuideDialog(const QString &html, const QString &settingsKey, QWidget *parent)
    : QDialog(parent)
    , m_settingsKey(settingsKey)
{
    setupUi(html);
    setWindowTitle(QStringLiteral("操作指导"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setModal(true);
    resize(800, 600);
}

void GuideDialog::showIfNeeded(const QString &html, const QString &settingsKey, QWidget *parent)
{
    // Only the exact text "false" suppresses the guide; any other value shows it.
    if (GetInidate(settingsKey) == QLatin1String("false"))
        return;
    GuideDialog dialog(html, settingsKey, parent);
    dialog.exec();
}

void GuideDialog::setupUi(const QString &html)
{
    setObjectName(QStringLiteral("guideDialog"));
    auto *layout = new QVBoxLayout(this);
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("guideText"));
    m_text->setHtml(html);
    m_text->setReadOnly(true);
    layout->addWidget(m_text);

    // Made without a parent: addLayout below hands the row to the outer layout, which then owns
    // it.
    auto *row = new QHBoxLayout;
    m_dontShowAgain = new QCheckBox(QStringLiteral("不再提示"), this);
    m_dontShowAgain->setObjectName(QStringLiteral("guideDontShowAgain"));
    m_okButton = new QPushButton(QStringLiteral("确定"), this);
    m_okButton->setObjectName(QStringLiteral("guideOkButton"));
    m_okButton->setDefault(true);
    row->addWidget(m_dontShowAgain);
    // The stretch takes the spare width, keeping the check box left and the button right.
    row->addStretch();
    row->addWidget(m_okButton);
    layout->addLayout(row);

    connect(m_okButton, &QPushButton::clicked, this, &GuideDialog::onOkClicked);
}

void GuideDialog::onOkClicked()
{
    // Only this button remembers the choice; closing the window does not.
    if (m_dontShowAgain->isChecked())
        SetInidate(m_settingsKey, "false");
    accept();
}
