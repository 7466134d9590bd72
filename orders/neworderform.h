#pragma once

// The order form: one production order created ("new", the sidebar page
// "新增订单"), changed ("edit") or created anew as a copy of another ("add"),
// the last two as windows of their own. Basic data, the optional deadline,
// the colour x size quantities (the "设置比例" dialog), the style picture
// and the three process tables.

#include "lostcreate.h"
#include "net/busyhold.h"
#include "net/resendid.h"
#include "net/service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QCloseEvent;
class QDateEdit;
class QModelIndex;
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
    // The same, but never `used` again: a number sent once may be taken.
    static QString nextOrderNumber(const QString &used);

    // Loading an order ("edit" and "add"): asks the service for m_orderId and
    // fills every widget from the reply. Until a load succeeded the form
    // cannot be submitted.
    void loadOrderInfo();
    void fillFromOrderInfo(const QString &text);
    bool isLoaded() const { return m_loadState == LoadState::Loaded; }

    // The picture cache under the configuration folder: the address's MD5
    // followed by "tmp.png" while it is downloaded, ".png" when complete.
    static QString pictureCacheFolder();
    static QString cachedPicturePath(const QString &address, bool downloading);
    static QString finalPicturePath(const QString &path);
    // The chosen picture's 200 x 240 cut waiting for upload, and the copy of
    // a source order's picture.
    static QString pendingPicturePath();
    static QString copyPicturePath();

    // Puts the file in the object store under objectKey (a signed PUT, about
    // 20 s at most); true when the store took it. Waits in a local loop.
    // *unknown (when given) is set when the store may have taken it without
    // its answer coming back.
    bool uploadToObjectStore(const QString &localPath, const QString &bucket, const QString &objectKey,
        const QString &region, const QString &accessKeyId, const QString &secretKey, bool *unknown = nullptr);
    // After a create: uploads the pending picture (or a copy of the source
    // order's) under the new order's key and writes its "logo". Set when
    // nothing was to be done or all of it succeeded; MaybeSet when the
    // service may have taken the "logo" without the answer coming back;
    // UploadUnknown when the store may hold the picture but the order does
    // not name it.
    enum class LogoSync { Set, NotSet, MaybeSet, UploadUnknown };
    LogoSync syncLogoAfterOrderCreated(
        const QString &orderId, const QString &pendingPath, const QString &copySourceUrl);
    // Tests only: the picture transfers' time-out in ms (below 0: the usual 20 s).
    static void setTransferTimeoutForTests(int ms);
    void showPicturePreview();

    QString logoUrl() const { return m_logoUrl; }
    bool hasPendingPicture() const { return m_hasPendingPicture; }
    bool isSubmitting() const { return m_submitting; }

public slots:
    void on_pushButton_cancle_clicked();
    void on_pushButton_setDetail_clicked();
    void on_pushButton_comfirm_clicked();
    void on_pushButton_addPic_clicked();
    void on_pushButton_cancelPic_clicked();
    void on_pushButton_bcpgy_add_clicked();
    void on_pushButton_cpgf_add_clicked();
    void on_pushButton_cpgy_add_clicked();
    void on_pushButton_bcpgy_rm_clicked();
    void on_pushButton_cpgf_rm_clicked();
    void on_pushButton_cpgy_rm_clicked();
    void on_tableWidget_bcpgy_doubleClicked(const QModelIndex &index);
    void on_tableWidget_cpgf_doubleClicked(const QModelIndex &index);
    void on_tableWidget_cpgy_doubleClicked(const QModelIndex &index);
    void onRenameGy(const QString &oldName, const QString &newName);
    void onSuccess(const QByteArray &result);
    void onSuccessImage(const QString &name);
    void onfailedImage(const QString &error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    enum class LoadState { NotNeeded, Loading, Loaded, Failed };

    // The submission: checks, body, the edit-mode upload and the request.
    // True when a request was handed over (the form stays busy until its
    // final outcome).
    bool on_comfirm_process();
    // foundAfterLoss: the create's answer was lost and the search found the
    // order; the success box says so.
    void onOrderCreated(const QJsonObject &reply, const QString &copySource, bool foundAfterLoss = false);
    // After a create whose answer was lost (no box yet): asks the service
    // whether the order of that number is this form's, and then says in one
    // box what it learned (lostcreate.h, lostcreate.cpp).
    void checkLostCreate(const SentCreate &sent, const QString &copySource);
    // Not learned: a fresh number for the next order, and the unknown
    // outcome's box that says so.
    void lostCreateUnsure(const QString &number, const QString &copySource);
    void finishSubmission();
    void SetImage(const QString &path);
    void setBusy(bool on);
    void loadFailed(const QString &toast);
    void loadPicture();
    // A blocking GET of a picture address to a file; false (no file left)
    // when it failed, timed out or is no address of the store.
    bool downloadPicture(const QString &address, const QString &path);
    QList<QStringList> tableRows(QTableWidget *table) const;
    void setProcessRow(QTableWidget *table, int row, const QStringList &cells);
    void fillProcessTable(QTableWidget *table, const QJsonArray &processes);
    void addProcess(QTableWidget *table, const QString &title);
    void removeProcess(QTableWidget *table);
    void editProcess(QTableWidget *table, const QString &title);

    // The form's content as text, to tell whether it changed since the load.
    QString formSnapshot() const;

    LoadState m_loadState = LoadState::NotNeeded;
    Service::RequestSeries m_loadSeries;
    int m_reloads = 0; // fills of the process tables from the service
    QString m_loadedSnapshot;
    bool m_submitting = false;
    // A create sent again unchanged after its answer was lost goes under the
    // first one's request id, so the service books it once.
    Service::ResendId m_createResend;
    // When the first create under the request id m_createSentId went out:
    // an order made before then is not this form's.
    QString m_createSentId;
    QDateTime m_createSentAt;
    int m_transfers = 0; // picture transfers and uploads under way

    void buildForm();
    void setupProcessTable(QTableWidget *table);
    static void setCategoryLabel(QLabel *label, const QString &name);
    void showStepGuide();

    QString m_editMode;
    QString m_orderId;
    QProcessIndicator *m_busyIndicator = nullptr;
    Service::BusyHold m_busyHold; // setBusy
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
