#pragma once

// The registrations of one process of an order, over all bundles ("全部") or
// of one bundle: view, correct or delete one of them.

#include "net/service.h"

#include <QDialog>
#include <QMenu>
#include <QModelIndex>
#include <QPoint>

class QProcessIndicator;
class QTableWidget;

class ZgyRecordListDialog : public QDialog
{
    Q_OBJECT
public:
    // At most this many registrations are shown; no later page is asked for.
    static constexpr int kMaxRows = 1000;

    ZgyRecordListDialog(const QString &mainid, const QString &zgyname, const QString &bundle, const QString &style,
        const QString &orderid, QWidget *parent = nullptr);
    ~ZgyRecordListDialog() override;

    void loadData();
    void updateShow(const QByteArray &body);

private slots:
    void on_pushButton_refresh_clicked();
    void on_tableWidget_doubleClicked(QModelIndex index);
    void tableContextMenuRequested(QPoint pos);
    void on_viewDetail_clicked();
    void on_editRecord_clicked();
    void on_deleteRecord_clicked();

private:
    void showPlaceholder();
    // The current row's id, or empty after telling the user why not.
    QString currentId();

    const QString m_mainid;
    const QString m_zgyname;
    const QString m_bundle;
    const QString m_style;
    const QString m_orderid;
    QTableWidget *m_table = nullptr;
    QMenu m_menu;
    bool m_showingRows = false;
    QProcessIndicator *m_indicator = nullptr;
    Service::RequestSeries m_loads;
};
