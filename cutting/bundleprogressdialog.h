#pragma once

// The process progress of one bundle. Until the progress views bring its
// figures it shows the bundle, the style and the order number only.

#include <QDialog>
#include <QString>

class BundleProgressDialog : public QDialog
{
    Q_OBJECT
public:
    BundleProgressDialog(QString mainid, QString bundle, QString style, QString orderid, QWidget *parent = nullptr);

private:
    QString m_mainid;
    QString m_bundle;
};
