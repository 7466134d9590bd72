#pragma once

// The staff page ("我的员工"): every member of the factory in one table,
// coloured by category, price priority, extra rights and status; the list of
// those waiting for approval, a local filter with its history, approval,
// refusal, removal to the staff recycle bin, the staff editor and the CSV
// export of the rows shown.

#include "net/busyhold.h"
#include "net/service.h"

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCompleter;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProcessIndicator;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class StepGuideWidget;
struct StaffRecord;

class userForm : public QWidget
{
    Q_OBJECT
public:
    static userForm *instance();

    // The program uses instance(); tests build pages of their own.
    explicit userForm(QWidget *parent = nullptr);
    ~userForm() override;

    static constexpr int kColumns = 10;

    // The widgets of the page; the style sheet's object names replace some
    // of their names, so tests reach them here.
    struct Form
    {
        QGroupBox *groupBox = nullptr;
        QLineEdit *lineEdit_Search = nullptr;
        QPushButton *pushButton_Search = nullptr;
        QPushButton *pushButton_Wage = nullptr;
        QPushButton *pushButton_addUser = nullptr;
        QPushButton *pushButton_addFakeUser = nullptr;
        QPushButton *pushButton_All = nullptr;
        QPushButton *waitingButton = nullptr;
        QPushButton *pushButton_fakeUser = nullptr;
        QPushButton *pushButton_saveFile = nullptr;
        QPushButton *pushButton_trash = nullptr;
        QPushButton *pushButton_refresh = nullptr;
        QTableWidget *tableWidget = nullptr;
        QLabel *label_msg = nullptr;
        QPushButton *selectButton = nullptr;
        QPushButton *refuseButton = nullptr;
        QPushButton *agreeButton = nullptr;
    };
    Form *ui = nullptr;
    QMenu tableMenu;

    // The member of a row (empty for the placeholder row) and the row of a
    // member (-1 when it is no longer in the table).
    QString memberId(int row) const;
    int rowOfMember(const QString &id) const;
    bool showingRows() const { return m_showingRows; }

public slots:
    void on_pushButton_All_clicked();
    void on_pushButton_trash_clicked();
    void on_pushButton_addFakeUser_clicked();
    void on_pushButton_Wage_clicked();
    void on_pushButton_refresh_clicked();
    void on_waitingButton_clicked();
    void on_pushButton_Search_clicked();
    void on_LineEditReturnPressed();
    void on_pushButton_fakeUser_clicked();
    void on_selectButton_clicked();
    void tableSelectAll();
    void tableContextMenuRequested(const QPoint &pos);
    void tableEditRow();
    void tableCancelRow();
    void on_pushButton_addUser_clicked();
    void on_agreeButton_clicked();
    void on_refuseButton_clicked();
    void tableAgreeRow();
    void tableRefuseRow();
    void tableDeleteRow();
    void tableDeleteRowTmp();
    void on_pushButton_saveFile_clicked();
    void onSuccess(const QJsonObject &reply);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void buildTable();
    void loadList(bool waitingOnly);
    void fillRow(int row, int number, const StaffRecord &record);
    void showPlaceholder();
    void setBusy(bool busy);
    void rememberSearch(const QString &text);
    void changeTicked(const QString &status, const QString &toast);
    void changeStatus(const QString &id, const QString &status, const QString &toast);
    void showStepGuide();

    Service::RequestSeries m_loads;

    bool m_listWaitingOnly = false; // what the last load asked for
    QProcessIndicator *m_indicator = nullptr;
    Service::BusyHold m_busyHold; // setBusy
    QCompleter *m_completer = nullptr;
    QPointer<StepGuideWidget> m_guide;
    bool m_guideScheduled = false;
    bool m_showingRows = false;
};

// Applies a cell look to an item.
void applyStaffCellStyle(QTableWidgetItem *item, const struct StaffCellStyle &style);
