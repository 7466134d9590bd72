#pragma once

// The two detail views of one process of an order, opened from the
// dashboard's process summary: every bundle with its registered against its
// cut quantity (ZgyBundleDetailDialog), and a colour x size grid of
// done/planned coloured cell by cell (ZgyDetailDialog). Each asks the
// service once when it opens; it opens at once with the busy indicator and
// fills when the reply arrives.

#include "net/service.h"

#include <QDialog>
#include <QJsonArray>
#include <QString>

class QProcessIndicator;
class QVBoxLayout;

class ZgyBundleDetailDialog : public QDialog
{
    Q_OBJECT
public:
    ZgyBundleDetailDialog(const QString &mainid, const QString &style, const QString &orderNumber,
        const QString &zgyname, QWidget *parent = nullptr);
    ~ZgyBundleDetailDialog() override;

    void loadData();
    void onDataReply(const QByteArray &body);

private:
    void fill(const QJsonArray &data);

    QString mainid;
    QString style;
    QString orderNumber;
    QString zgyname;
    QVBoxLayout *m_layout = nullptr;
    QProcessIndicator *m_indicator = nullptr;
    Service::RequestSeries m_loads;
};

class ZgyDetailDialog : public QDialog
{
    Q_OBJECT
public:
    ZgyDetailDialog(const QString &mainid, const QString &style, const QString &orderNumber, const QString &zgyname,
        QWidget *parent = nullptr);
    ~ZgyDetailDialog() override;

    void loadData();
    void onDataReply(const QByteArray &body);

private:
    void fill(const QJsonArray &data);

    QString mainid;
    QString style;
    QString orderNumber;
    QString zgyname;
    QVBoxLayout *m_layout = nullptr;
    QProcessIndicator *m_indicator = nullptr;
    Service::RequestSeries m_loads;
};
