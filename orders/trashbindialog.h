#pragma once

// The factory's recycle bin: deleted orders, bundles and registrations, one
// tab each, restored or deleted for good. A tab loads when it is first shown
// and grows by 50 records as the user scrolls.

#include <QDialog>

class DeletedList;
class QLabel;
class QProcessIndicator;
class QPushButton;
class QTabWidget;
class QTableWidget;

class TrashBinDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TrashBinDialog(QWidget *parent = nullptr);
    ~TrashBinDialog() override;

    DeletedList *orderList() const { return m_orders; }
    DeletedList *cutList() const { return m_cuts; }
    DeletedList *zgyList() const { return m_zgys; }

private slots:
    void on_tabWidget_currentChanged(int index);
    void on_pushButton_refresh_clicked();
    void orderTableContextMenu(const QPoint &pos);
    void orderRestore();
    void orderHardDelete();
    void cutTableContextMenu(const QPoint &pos);
    void cutRestore();
    void cutHardDelete();
    void zgyTableContextMenu(const QPoint &pos);
    void zgyRestore();
    void zgyHardDelete();
    void onOrderTableScrolled(int value);
    void onCutTableScrolled(int value);
    void onZgyTableScrolled(int value);

private:
    DeletedList *listAt(int index) const;

    QTabWidget *m_tabs = nullptr;
    QProcessIndicator *m_indicator = nullptr;
    DeletedList *m_orders = nullptr;
    DeletedList *m_cuts = nullptr;
    DeletedList *m_zgys = nullptr;
};
