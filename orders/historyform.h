#pragma once

// The home list of recent orders ("历史记录"): the orders last opened on this
// computer (MYLIST/SELFSELECT), reloaded whenever that list changes, with the
// row menu that reaches every order window, the add-by-number box and the
// unread-message button.

#include "ordertable.h"

#include "net/service.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProcessIndicator;
class QPushButton;
class QTableWidget;

class historyForm : public QWidget
{
    Q_OBJECT
public:
    static historyForm *instance();

    // The program uses instance(); tests build pages of their own.
    explicit historyForm(QWidget *parent = nullptr);
    ~historyForm() override;

    // The screen-capture lookup (also the tray's entry).
    void showScan();
    void fillOrderTable(const QString &reply);

    static constexpr int kUnreadTimeoutMs = 5000;

    // The caption and style sheet of the message button for a count.
    static QString messageCaption(int count);
    static QString messageStyleSheet(int count);

public slots:
    void on_pushButton_firstPage_clicked();
    void historyList();
    void onSuccess(const QByteArray &result);
    void checkUnreadMessages();
    void updateMessageButtonDisplay(int unreadCount);
    void openMessageCenter();
    void tableDelRow();

    void on_pushButton_add_clicked();
    void on_pushButton_scan_clicked();
    void on_pushButton_first_clicked();
    void on_pushButton_help_clicked();
    void on_pushButton_min_clicked();
    void on_pushButton_mianIndex_clicked();
    void on_pushButton_wechat_clicked();


protected:
    void showEvent(QShowEvent *event) override;

public:
    // The widgets of the page; object names are those of the form.
    struct Form
    {
        QLineEdit *lineEdit_Search = nullptr;
        QPushButton *pushButton_add = nullptr;
        QPushButton *pushButton_scan = nullptr;
        QTableWidget *tableWidget = nullptr;
        QLabel *label = nullptr;
        QPushButton *pushButton_message = nullptr;
        QPushButton *pushButton_first = nullptr;
        QPushButton *pushButton_help = nullptr;
        QPushButton *pushButton_min = nullptr;
        QPushButton *pushButton_mianIndex = nullptr;
        QPushButton *pushButton_wechat = nullptr;
    };
    Form *ui = nullptr;

    // The table with its row menu (rowMenu and the lock actions).
    OrderTable *orderTable = nullptr;
    QString lastIdsText;
    QProcessIndicator *indicator = nullptr;
    int unreadCount = 0;

private:
    void buildForm();
    void sendListRequest(const QString &ids);
    void showPicture(const QString &resource, const QString &title, const QSize &size, bool scroll);

    // Every list reload (timer or "刷新") belongs to one series: a reply to
    // an older request never overwrites a newer one.
    Service::RequestSeries m_requests;
    Service::RequestSeries m_unreadChecks;
};
