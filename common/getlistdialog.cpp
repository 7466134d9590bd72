#include "getlistdialog.h"

#include "ui_getlistdialog.h"

#include <QKeyEvent>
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
    ui->lineEdit_newOne->installEventFilter(this);
}

getListDialog::~getListDialog()
{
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

// Enter on a typed item adds it, as "增加" would, instead of closing the
// dialog through its default button and dropping what was typed; on an
// empty line Enter still means "确定".
bool getListDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lineEdit_newOne && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !ui->lineEdit_newOne->text().isEmpty()) {
            on_pushButton_add_clicked();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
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
    delete ui->listWidget->currentItem();
}
