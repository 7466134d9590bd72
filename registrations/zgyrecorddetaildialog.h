#pragma once

// Everything the service holds about one registration, read-only: order,
// process and bundle, the first registration, the last correction, the
// amount, the settled state and the remark.

#include "net/service.h"

#include <QDialog>

class QGroupBox;
class QGridLayout;
class QLineEdit;
class QProcessIndicator;
class QTextEdit;

class ZgyRecordDetailDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ZgyRecordDetailDialog(const QString &id, QWidget *parent = nullptr);
    ~ZgyRecordDetailDialog() override;

    void loadData();
    void updateShow(const QByteArray &body);

private:
    QGroupBox *addGroup(const char *name, const QString &title, QGridLayout **grid);
    QLineEdit *addValue(QGridLayout *grid, int row, int column, const char *key, const QString &caption);

    QString m_id;
    QGroupBox *m_update = nullptr;
    QTextEdit *m_desc = nullptr;
    QWidget *m_content = nullptr;
    QProcessIndicator *m_indicator = nullptr;
    Service::RequestSeries m_loads;
};
