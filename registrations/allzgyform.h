#pragma once

// The registration list page ("登记管理"): every piece-work registration of
// the factory, 20 to a page, newest first, with a search line whose text the
// service interprets (words, "yyyy-MM", "yyyy-MM-dd", "@5" for a bundle,
// "start@end" for a date range), date buttons, paging, the column chooser,
// the row menu and the CSV export of the page shown.

#include "net/service.h"
#include "common/zgytable.h"

#include <QMenu>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QCompleter;
class QGroupBox;
class QJsonObject;
class QLabel;
class QLineEdit;
class QProcessIndicator;
class QPushButton;

class allZgyForm : public QWidget
{
    Q_OBJECT
public:
    static allZgyForm *instance();

    // The program uses instance(); tests build pages of their own.
    explicit allZgyForm(QWidget *parent = nullptr);
    ~allZgyForm() override;

    // Called by the main window each time it shows the page: reloads the
    // plain list at its page; a search result shown stays as it is.
    void switchUpdate();
    void fillRegistrationTable(const QString &reply);

    static constexpr int pageSize = 20;

public slots:
    void getListData(int page);
    void getSearchData(const QString &keyword, int page = 0);
    void onSuccess(const QByteArray &result);

    void on_LineEditReturnPressed();
    void on_pushButton_Search_clicked();
    void on_pushButton_continue_clicked();
    void on_pushButton_showSet_clicked();
    void on_pushButton_today_clicked();
    void on_pushButton_lastDay_clicked();
    void on_pushButton_month_clicked();
    void on_pushButton_lastMonth_clicked();
    void on_pushButton_firstPage_clicked();
    void on_pushButton_prePage_clicked();
    void on_pushButton_nextPage_clicked();
    void onCompleterActivated(const QString &text);

    void on_searchProcess();
    void on_searchUserZgy();
    void on_searchStyle();
    void on_searchOrderId();
    void on_searchDate();

    void on_copyContent();
    void tableSelectAll();
    void on_pushButton_saveFile_clicked();
    void on_viewRecordDetail();
    void on_pushButton_edit_clicked();
    void on_pushButton_editPrice_clicked();
    void on_pushButton_delete_clicked();
    void on_orderZgyShow();
    void tableContextMenuRequested(const QPoint &pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // The widgets of the page; the style sheet's object names replace some
    // of the form's names, so tests reach them here.
    struct Form
    {
        QGroupBox *groupBox_2 = nullptr;
        QLineEdit *lineEdit_Search = nullptr;
        QPushButton *pushButton_Search = nullptr;
        QPushButton *pushButton_continue = nullptr;
        QPushButton *pushButton_showSet = nullptr;
        QPushButton *pushButton_today = nullptr;
        QPushButton *pushButton_lastDay = nullptr;
        QPushButton *pushButton_month = nullptr;
        QPushButton *pushButton_lastMonth = nullptr;
        QLabel *labelCount = nullptr;
        ZgyTable *tableWidget = nullptr;
        QLabel *label_msg = nullptr;
        QPushButton *pushButton_firstPage = nullptr;
        QPushButton *pushButton_prePage = nullptr;
        QPushButton *pushButton_nextPage = nullptr;
    };
    Form *ui = nullptr;

    int currentPage = 0;
    int lastPage = 0;
    QString listType = QStringLiteral("SUCCESS");

    QMenu tableMenu;
    QMenu *quickSearchMenu = nullptr;
    // Entries of the row menu, for tests and for the windows still to come.
    QAction *detailAction = nullptr;
    QAction *editAction = nullptr;
    QAction *orderZgyAction = nullptr;
    QCompleter *searchCompleter = nullptr;
    QProcessIndicator *indicator = nullptr;

    // The two quick functions the completer lists before the history.
    static const QString quickBundleText;
    static const QString quickDateRangeText;

    // The ticked rows (column 0) and the registration id of a row (user data
    // of column 1), as the table shows them.
    QList<int> tickedRows() const;
    QString registrationId(int row) const;
    // The registration of the first selected cell, empty without one.
    QString selectedRegistrationId() const;
    bool showingRows() const;

private:
    void buildForm();
    void buildTable();
    void buildMenu();
    void refreshCompleterModel();
    void rememberSearch(const QString &text);
    void sendLoad(const QString &path, const QJsonObject &body, int page, const QString &keyword);
    void loadPage(int page);
    void quickSearchFromColumn(int column, int length = -1);
    void applyReply(const QJsonObject &reply);
    void deleteRegistrations(const QStringList &ids);
    void removeRowOf(const QString &id);
    void onSearchTextChanged(const QString &text);

    // A newer list or search replaces an older one still on its way.
    Service::RequestSeries m_loads;
    // What the newest load asked for; a reply is applied only for the newest.
    int m_sentPage = 0;
    QString m_sentKeyword;
    // The search whose result the table shows: paging pages it as it was sent.
    QString m_shownKeyword;
};
