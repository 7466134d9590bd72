#pragma once

// The order form: one production order created ("new", the sidebar page
// "新增订单"), changed ("edit") or created anew as a copy of another ("add"),
// the last two as windows of their own. Basic data, the optional deadline,
// the colour x size quantities (the "设置比例" dialog), the style picture
// and the three process tables.

#include <QJsonArray>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QDateEdit;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProcessIndicator;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QTextEdit;
class StepGuideWidget;

class newOrderForm : public QWidget
{
    Q_OBJECT
public:
    // The new-order page of the main window; made again when the previous one
    // was destroyed.
    static newOrderForm *instance();

    // mode: "new", "edit" or "add".
    newOrderForm(const QString &orderId, const QString &mode, QWidget *parent = nullptr);
    ~newOrderForm() override;

    QString editMode() const { return m_editMode; }
    QString orderId() const { return m_orderId; }
    QJsonArray orderTableData() const { return m_orderTableData; }
    bool hasNoPicture() const { return m_noPicture; }

    // Empties the form for the next new order.
    void resetForNew();

    // The picture box: the picture scaled to fill 200 x 240 and the middle cut
    // out; a null pixmap stays null.
    static QPixmap fitPicture(const QPixmap &pixmap);
    void setPicture(const QPixmap &pixmap);
    void showNoPicture();

    // The deadline field (see deadlineedit.h).
    static void setupDeadlineEdit(QDateEdit *edit, QHBoxLayout *layout);
    // "" for no deadline, else "yyyy-MM-dd".
    static QString deadlineText(QDateEdit *edit);
    static void setDeadlineFromText(QDateEdit *edit, const QString &text);
    static void alignDeadlineHeight(QDateEdit *edit, QLineEdit *line);

    // A new order number: the current time in whole seconds since 1970.
    static QString newOrderNumber();

public slots:
    void on_pushButton_cancle_clicked();
    void on_pushButton_setDetail_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildForm();
    void setupProcessTable(QTableWidget *table);
    static void setCategoryLabel(QLabel *label, const QString &name);
    void showStepGuide();
    void updateStepGuidePosition();

    QString m_editMode;
    QString m_orderId;
    QProcessIndicator *m_busyIndicator = nullptr;
    QJsonArray m_orderTableData;
    bool m_noPicture = true;
    QPixmap m_picture;
    QString m_pendingPicturePath;
    bool m_hasPendingPicture = false;
    QString m_logoUrl;
    StepGuideWidget *m_stepGuide = nullptr;

    // The widgets of the form; object names are those of the form.
    QLabel *labelName = nullptr;
    QScrollArea *scrollArea = nullptr;
    QGroupBox *groupBox_basic = nullptr;
    QLineEdit *lineEdit_style = nullptr;
    QLineEdit *line_orderid = nullptr;
    QLineEdit *lineEdit_customer = nullptr;
    QLineEdit *lineEdit_customerStyle = nullptr;
    QLineEdit *lineEdit_classid = nullptr;
    QDateEdit *dateEdit_deadline = nullptr;
    QHBoxLayout *horizontalLayout_10 = nullptr;
    QHBoxLayout *horizontalLayout_10_left = nullptr;
    QHBoxLayout *horizontalLayout_10_right = nullptr;
    QLineEdit *lineEdit_ordercontent = nullptr;
    QPushButton *pushButton_setDetail = nullptr;
    QLineEdit *lineEdit_ordernum = nullptr;
    QTextEdit *textEdit_orderdesc = nullptr;
    QGroupBox *groupBox_pic = nullptr;
    QLabel *label_pic = nullptr;
    QPushButton *pushButton_cancelPic = nullptr;
    QPushButton *pushButton_addPic = nullptr;
    QGroupBox *groupBox_3 = nullptr;
    QLabel *label_bcpgy = nullptr;
    QLabel *label_cpgf = nullptr;
    QLabel *label_cpgy = nullptr;
    QTableWidget *tableWidget_bcpgy = nullptr;
    QTableWidget *tableWidget_cpgf = nullptr;
    QTableWidget *tableWidget_cpgy = nullptr;
    QPushButton *pushButton_bcpgy_rm = nullptr;
    QPushButton *pushButton_bcpgy_add = nullptr;
    QPushButton *pushButton_cpgf_rm = nullptr;
    QPushButton *pushButton_cpgf_add = nullptr;
    QPushButton *pushButton_cpgy_rm = nullptr;
    QPushButton *pushButton_cpgy_add = nullptr;
    QLabel *label_tip = nullptr;
    QLabel *label_msg = nullptr;
    QPushButton *pushButton_cancle = nullptr;
    QPushButton *pushButton_comfirm = nullptr;
};
