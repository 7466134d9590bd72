#pragma once

// The staff recycle bin: deleted staff members, restored (they then need
// authorising again) or deleted for good. Clicking a header sorts the rows.

#include <QDialog>

class DeletedList;
class QProcessIndicator;

class UserTrashDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UserTrashDialog(QWidget *parent = nullptr);
    ~UserTrashDialog() override;

    DeletedList *userList() const { return m_users; }

private slots:
    void on_pushButton_refresh_clicked();
    void tableContextMenu(const QPoint &pos);
    void restoreUser();
    void hardDeleteUser();
    void onTableScrolled(int value);

private:
    QProcessIndicator *m_indicator = nullptr;
    DeletedList *m_users = nullptr;
};
