#include "bundleprogressdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BundleProgressDialog::BundleProgressDialog(
    QString mainid, QString bundle, QString style, QString orderid, QWidget *parent)
    : QDialog(parent)
    , m_mainid(std::move(mainid))
    , m_bundle(std::move(bundle))
{
    setObjectName(QStringLiteral("BundleProgressDialog"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QStringLiteral("第 %1 扎 - 工序进度").arg(m_bundle));
    setModal(true);
    resize(420, 200);
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("款式：%1    编号：%2").arg(style, orderid), this));
    auto *note = new QLabel(QStringLiteral("该扎的工序进度暂未开放"), this);
    note->setObjectName(QStringLiteral("label_notYet"));
    note->setAlignment(Qt::AlignCenter);
    v->addWidget(note, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    v->addLayout(row);
}
