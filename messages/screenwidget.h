#pragma once

// The screen-capture lookup: a frozen picture of the desktop shown full
// screen, a rectangle the user drags over it, and the QR code (or EAN-13)
// inside it decoded. An order code is looked up on the service and can be put
// on the home list's recent orders; the capture can be saved as a PNG file.
// The desktop is grabbed through UiSeam::grabScreen, so tests give it a
// picture.

#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QProcessIndicator;
class QPushButton;

// The selection in screen pixels; -1 everywhere when there is none.
struct CaptureSelection
{
    int left = -1, top = -1, right = -1, bottom = -1;
    int pressX = -1, pressY = -1;
    int currentX = -1, currentY = -1;
    int screenWidth = 0, screenHeight = 0;
    int mode = 0; // 0 selecting, 1 selected (a press inside moves it)

    void clear();
    // Selecting: the rectangle between the press point and (x, y), whatever
    // the direction of the drag.
    void dragTo(int x, int y);
    // Moving by (dx, dy): an edge that would leave the screen stops there
    // and the rectangle stretches to it.
    void moveBy(int dx, int dy);
    bool contains(int x, int y) const { return left < x && x < right && top < y && y < bottom; }
};

class ScreenWidget : public QWidget
{
    Q_OBJECT

public:
    static ScreenWidget *instance();
    // Minimises the main window and shows the capture full screen (the home
    // list's scan button and the tray's "扫二维码").
    static void startCapture();

    enum class CodeKind { Order, Factory, Customer, Other };
    // What a decoded text is, by its address prefix; *orderNumber is the text
    // after the last "/" of an order code.
    static CodeKind classify(const QString &text, QString *orderNumber = nullptr);
    // The text of a QR code or EAN-13 in the picture (scaled down to at most
    // 2560 x 1440 first), empty when there is none. Where codes cannot be
    // read at all (the barcode module did not load), *notWorking gets what
    // to tell the user.
    static QString decode(const QImage &picture, QString *notWorking = nullptr);

    const CaptureSelection &selection() const { return m_sel; }

public slots:
    void saveScreen();
    void saveFullScreen();
    void saveScreenOther();
    void saveFullOther();
    void scanQRcode();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    explicit ScreenWidget(QWidget *parent = nullptr);
    QRect selectedRect() const;
    void requestOrderInfo(const QString &number);
    void onOrderInfo(const QJsonObject &reply);
    void bringUpMainWindow();
    bool savePicture(const QPixmap &picture, const QString &path);

    CaptureSelection m_sel;
    int m_moveX = -1;
    int m_moveY = -1;
    QPixmap m_screenshot;
    QPixmap m_background;
    QPushButton *m_scan = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
    QPointer<QProcessIndicator> m_indicator;
};
