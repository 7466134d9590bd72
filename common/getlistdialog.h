#pragma once

// The one editor of the program's preset lists (sizes, colours, process
// names, label remarks, bonus reasons). The caller owns the list: it fills
// the dialog with setList, runs exec() and, only when accepted, reads
// getList and stores it (most join it with "," under their settings key).
// Items are kept exactly as typed, blanks and repeats included; a caller that
// needs them cleaned does so itself.
//
//     getListDialog dialog(this, QStringLiteral("正在编辑预置尺码列表"),
//                          QStringLiteral("请输入如“XL”，并点击增加"));
//     dialog.setList(GetInidate("PRESET/SIZE").split(','));
//     if (dialog.exec() == QDialog::Accepted)
//         SetInidate("PRESET/SIZE", dialog.getList().join(','));

#include <QDialog>
#include <QStringList>

namespace Ui {
class getListDialog;
}

class getListDialog : public QDialog
{
    Q_OBJECT

public:
    getListDialog(QWidget *parent, const QString &title, const QString &placeholder);
    ~getListDialog() override;

    // Appends the texts at the end, in order.
    void setList(const QStringList &list);
    // The items' texts, first to last.
    QStringList getList() const;

private slots:
    void on_pushButton_add_clicked();
    void on_pushButton_rm_clicked();

private:
    Ui::getListDialog *ui;
};
