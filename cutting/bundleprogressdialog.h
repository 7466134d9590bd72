#pragma once

// The process progress of one bundle: every process of the order with what
// is registered for it on this bundle, the bundle's cut quantity, whether the
// service counts it complete, who registered it and how it is registered.
// For "业务跟单", a double click lists the process's registrations (of this
// bundle, or of the whole order for a process registered for the whole order
// at once); the list is theirs only, so others are not offered it.

#include "net/service.h"

#include <QDialog>
#include <QJsonValue>
#include <QModelIndex>
#include <QString>

class QProcessIndicator;
class QTableWidget;

class BundleProgressDialog : public QDialog
{
    Q_OBJECT
public:
    // The first cell of a row keeps the process name (Qt::UserRole) and its
    // registration type (the next role) for the double click.
    static constexpr int kBundleTypeRole = Qt::UserRole + 1;

    BundleProgressDialog(QString mainid, QString bundle, QString style, QString orderid, QWidget *parent = nullptr);
    ~BundleProgressDialog() override;

    void loadData();
    void updateShow(const QByteArray &body);

private slots:
    void on_pushButton_refresh_clicked();
    void on_tableWidget_doubleClicked(QModelIndex index);

private:
    const QString m_mainid;
    const QString m_bundle;
    const QString m_style;
    const QString m_orderid;
    const bool m_listsRegistrations;
    QTableWidget *m_table = nullptr;
    QProcessIndicator *m_indicator = nullptr;
    Service::RequestSeries m_loads;
};
