/*
 * Edits a list of texts whose only store is the list widget itself: setList fills it, the add and
 * remove slots change it directly, and getList reads it back. Accepting or cancelling only sets
 * the dialog's result.
 */
#include "getlistdialog.h"

#include "ui_getlistdialog.h"

#include <QPushButton>

getListDialog::getListDialog(QWidget *parent, const QString &title, const QString &placeholder)
    : QDialog(parent)
    , ui(new Ui::getListDialog)
{
    ui->setupUi(this);
    resize(360, 480);
    setWindowTitle(QStringLiteral("Tessaloom"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    ui->label_title->setText(title);
    ui->lineEdit_newOne->setPlaceholderText(placeholder);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Style-sheet names, set after setupUi has connected the slots by name.
    ui->pushButton_add->setObjectName(QStringLiteral("SmallButton"));
    ui->pushButton_rm->setObjectName(QStringLiteral("SmallBlackButton"));
}

getListDialog::~getListDialog()
{
    // The Ui object is no child of the dialog and must be deleted by hand; the widgets it points
    // to belong to the dialog.
    delete ui;
}

void getListDialog::setList(const QStringList &list)
{
    ui->listWidget->addItems(list);
}

QStringList getListDialog::getList() const
{
    QStringList list;
    for (int i = 0; i < ui->listWidget->count(); ++i)
        list << ui->listWidget->item(i)->text();
    return list;
}

void getListDialog::on_pushButton_add_clicked()
{
    const QString text = ui->lineEdit_newOne->text();
    if (!text.isEmpty()) {
        ui->listWidget->addItem(text);
        ui->lineEdit_newOne->clear();
    }
    ui->lineEdit_newOne->setFocus();
}

void getListDialog::on_pushButton_rm_clicked()
{
    // Deleting an item also takes it out of its list widget. With no current item the pointer is
    // null and nothing happens.
    delete ui->listWidget->currentItem();
}
