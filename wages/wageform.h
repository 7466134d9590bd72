#pragma once

// "全员登记导出": every member's registrations of a range as CSV files, one
// per member plus the summary "A总表.csv", in a folder named after the range
// inside the folder the user chose. One window per process. The export is a
// chain of single requests, each sent when the previous reply was handled,
// so the window stays usable and "取消生成" stops after the current member.

#include "net/service.h"

#include <QJsonArray>
#include <QSet>
#include <QString>
#include <QWidget>

class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QProcessIndicator;
class QPushButton;
class QTimer;

// A member's file name without ".csv": one safe path component (the
// characters / \ : * ? " < > | and control characters become "_", leading
// dots and blanks are stripped; "_" when nothing is left).
QString wageExportFileStem(const QString &work);
// A member file: the header, one line per registration, the total line;
// *total is the sum of the amounts written, in cents.
QByteArray wageMemberCsv(const QJsonArray &records, qint64 *total);
// What the export says of a member whose registrations of the range pass
// what one reply may bring.
QString wageExportTooLargeText(const QString &member);

class wageForm : public QWidget
{
    Q_OBJECT
public:
    static wageForm *instance();
    explicit wageForm(QWidget *parent = nullptr);
    ~wageForm() override;

    bool isRunning() const { return m_running; }

    QDateEdit *dateEdit_from = nullptr;
    QDateEdit *dateEdit_end = nullptr;
    QLineEdit *lineEdit_dir = nullptr;
    QPushButton *pushButton_dir = nullptr;
    QListWidget *listWidget = nullptr;
    QPushButton *pushButton_ok = nullptr;
    QLabel *label_msg = nullptr;

public slots:
    void on_pushButton_ok_clicked();
    void updateTime();
    void on_pushButton_dir_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void exportAllWorkers(const QJsonArray &staff);
    void nextMember();
    void writeWorkerCsv(const QJsonArray &records);
    void memberDone();
    void finish(bool completed);
    void setRunning(bool running);

    bool m_running = false;
    bool m_stop = false;
    QString m_progress;
    QString m_dots = QStringLiteral(". ");
    QTimer *m_timer = nullptr;
    QProcessIndicator *m_indicator = nullptr;
    Service::RequestSeries m_requests;

    // The export under way.
    QString m_from; // yyyy-MM-dd
    QString m_to;
    QString m_folder; // the range folder
    QJsonArray m_staff;
    int m_next = 0;
    QString m_currentId;
    QSet<QString> m_usedStems;
};
