/*
 * Shows the bundles made from a colour and size grid and lets the user correct them before they
 * are sent. startPreview turns the grid into bundles and hands them to m_bundles, which owns the
 * work on the visible table from then on: the delete and submit slots only pass the click on to
 * it. The three ids given to the constructor are kept unchanged and go out with the submit.
 * startPreview has to succeed first, as nothing else here puts bundles in the table.
 */
#include "jggcutpreviewdialog.h"

#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Kept as UTF-8 bytes, so each use goes through QString::fromUtf8. The button and the submit call
// share it and stay the same when it changes.
const char *const kSubmitText = "确认添加";
}

jggCutPreviewDialog::jggCutPreviewDialog(QString mainid, QString style, QString orderid, QWidget *parent)
    : QDialog(parent)
    , ui(new Form)
    , m_mainid(std::move(mainid))
    , m_style(std::move(style))
    , m_orderid(std::move(orderid))
{
    setObjectName(QStringLiteral("jggCutPreviewDialog"));
    resize(1024, 600);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    // Reads the members, not the parameters: those were moved from in the initialiser list.
    setWindowTitle(QStringLiteral("九宫格裁床预览   款式：") + m_style + QStringLiteral("   编号：") + m_orderid);

    auto *outer = new QVBoxLayout(this);
    ui->groupBox_4 = new QGroupBox(QStringLiteral("裁床扎数据预览【双击可修改】"), this);
    ui->groupBox_4->setObjectName(QStringLiteral("groupBox_4"));
    auto *boxLayout = new QVBoxLayout(ui->groupBox_4);
    ui->tableWidget = new QTableWidget(ui->groupBox_4);
    ui->tableWidget->setObjectName(QStringLiteral("tableWidget"));
    ui->tableWidget->setToolTip(QStringLiteral("<p>数量填入：</p><p>1.双击空格即可编辑数量；</p>"
                                               "<p>2.右键可插入、复制、移动、删除扎；</p>"
                                               "<p>3.勾选扎号可多选复制、剪切、删除。</p>"));
    boxLayout->addWidget(ui->tableWidget);
    outer->addWidget(ui->groupBox_4, 1);

    // Needs the table widget to exist already, and must itself come before the button row, which
    // takes its totals label from it.
    m_bundles = new BundleTable(ui->tableWidget, BundleTable::GridPreviewKind, this);
    ui->tableWidget->horizontalHeader()->setDefaultSectionSize(140);
    ui->tableWidget->horizontalHeader()->setStretchLastSection(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_bundles->totalsLabel());
    buttons->addStretch(1);
    ui->pushButton_delSelect = new QPushButton(QStringLiteral("删除已选"), this);
    ui->pushButton_delSelect->setObjectName(QStringLiteral("BlackButton"));
    ui->pushButton_addCut = new QPushButton(QString::fromUtf8(kSubmitText), this);
    ui->pushButton_addCut->setObjectName(QStringLiteral("pushButton_addCut"));
    buttons->addWidget(ui->pushButton_delSelect);
    buttons->addWidget(ui->pushButton_addCut);
    outer->addLayout(buttons);
    connect(
        ui->pushButton_delSelect, &QPushButton::clicked, this, &jggCutPreviewDialog::on_pushButton_delSelect_clicked);
    // These connects do the wiring. The slot and object name also fit
    // QMetaObject::connectSlotsByName, so adding that call would run the submit twice for each
    // click.
    connect(ui->pushButton_addCut, &QPushButton::clicked, this, &jggCutPreviewDialog::on_pushButton_addCut_clicked);

    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    // Centred by hand because the indicator is in no layout: at 1024 x 600 it sits at (480, 284).
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);
}

jggCutPreviewDialog::~jggCutPreviewDialog()
{
    // Frees only the struct of pointers. The widgets in it belong to their Qt parents.
    delete ui;
}

bool jggCutPreviewDialog::startPreview(const QStringList &rowHeaders, const QStringList &columnHeaders,
    const QStringList &tableContents, const QString &batch, const QString &div, const QString &divSub,
    bool isColourFirst)
{
    const BundleGeneration g
        = BundleGeneration::generate(rowHeaders, columnHeaders, tableContents, batch, div, divSub, isColourFirst);
    if (!g.error.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), g.error);
        return false;
    }
    m_bundles->fill(g.bundles);
    return true;
}

void jggCutPreviewDialog::on_pushButton_addCut_clicked()
{
    m_bundles->submit(m_mainid, m_style, m_orderid, ui->pushButton_addCut, m_indicator, QString::fromUtf8(kSubmitText),
        QStringLiteral("已成功批量添加裁床数据"));
}

void jggCutPreviewDialog::on_pushButton_delSelect_clicked()
{
    m_bundles->deleteSelected();
}

void jggCutPreviewDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The indicator has to be centred again for each new size. The member is null until the end of
    // the constructor, hence the test.
    if (m_indicator)
        m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);
}
