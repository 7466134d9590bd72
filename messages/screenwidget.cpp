/*
 * Freezes a picture of the desktop, lets the user drag out and move a rectangle over it, and
 * decodes or saves what lies inside. showEvent takes the picture and clears the old rectangle, the
 * mouse handlers change m_sel, and paintEvent draws a dimmed copy with the bright original inside
 * the rectangle. Decoding runs from scanQRcode through decode and classify; an order code goes on
 * to requestOrderInfo and onOrderInfo. The one window comes from instance() and is hidden, not
 * destroyed, on closing.
 */
#include "screenwidget.h"

#include "barcodemodule.h"
#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "platform/lazymodule.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int kButtonWidth = 150;
constexpr int kButtonHeight = 40;
constexpr int kMaxDecodeWidth = 2560;
constexpr int kMaxDecodeHeight = 1440;

// The time parts are joined with dashes too, because the result goes into file names and Windows
// allows no colon there.
QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
}

// virtualGeometry spans the whole virtual desktop, not just the primary monitor. Without a screen
// the fallback still gives the picture and the move limits a size.
QSize desktopSize()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().size() : QSize(1920, 1080);
}

} // namespace

// Leaves mode and the screen size alone. With the edges at -1, contains() is false for every
// point, so the next press starts a new rectangle even in mode 1.
void CaptureSelection::clear()
{
    left = top = right = bottom = -1;
    pressX = pressY = currentX = currentY = -1;
}

// The press point stays fixed and the edges are sorted around it: a press at (300, 200) dragged to
// (100, 250) gives left 100, right 300, top 200, bottom 250.
void CaptureSelection::dragTo(int x, int y)
{
    currentX = x;
    currentY = y;
    left = qMin(pressX, x);
    right = qMax(pressX, x);
    top = qMin(pressY, y);
    bottom = qMax(pressY, y);
}

// Each axis is worked out from the old edges, which are overwritten only at the end. On a screen
// 1920 wide, edges 1800 and 1900 moved by 30 would reach 1930, so the right edge stops at 1920 and
// the left one stays at 1800. Edges 5 and 105 moved by -10 become 0 and 105.
void CaptureSelection::moveBy(int dx, int dy)
{
    int newLeft = left + dx;
    int newRight = newLeft < 0 ? right : right + dx;
    int newTop = top + dy;
    int newBottom = newTop < 0 ? bottom : bottom + dy;
    if (newLeft < 0)
        newLeft = 0;
    if (newRight > screenWidth) {
        newLeft = left;
        newRight = screenWidth;
    }
    if (newTop < 0)
        newTop = 0;
    if (newBottom > screenHeight) {
        newTop = top;
        newBottom = screenHeight;
    }
    left = newLeft;
    right = newRight;
    top = newTop;
    bottom = newBottom;
    pressX = left;
    pressY = top;
    currentX = right;
    currentY = bottom;
}

ScreenWidget *ScreenWidget::instance()
{
    static QMutex mutex;
    // The QPointer turns null if the window is ever destroyed, and the next call then makes a new
    // one.
    static QPointer<ScreenWidget> window;
    if (!window) {
        QMutexLocker lock(&mutex);
        if (!window)
            window = new ScreenWidget;
    }
    return window;
}

void ScreenWidget::startCapture()
{
    // The main window is minimised first because showing the capture window runs showEvent, which
    // grabs whatever is on the desktop.
    if (QWidget *main = UserStore::mainWindow())
        main->showMinimized();
    instance()->showFullScreen();
}

ScreenWidget::ScreenWidget(QWidget *parent)
    : QWidget(parent)
{
    m_scan = new QPushButton(QStringLiteral("识别二维码"), this);
    m_save = new QPushButton(QStringLiteral("保存截图"), this);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton *b : { m_scan, m_save, m_close })
        b->resize(kButtonWidth, kButtonHeight);
    connect(m_scan, &QPushButton::clicked, this, &ScreenWidget::scanQRcode);
    connect(m_save, &QPushButton::clicked, this, &ScreenWidget::saveScreenOther);
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    const QSize size = desktopSize();
    m_sel.screenWidth = size.width();
    m_sel.screenHeight = size.height();
}

ScreenWidget::CodeKind ScreenWidget::classify(const QString &text, QString *orderNumber)
{
    if (text.contains(orderQrPrefix)) {
        // With no "/" in the text lastIndexOf gives -1, so mid(0) returns the whole text; a text
        // ending in "/" gives an empty number.
        if (orderNumber)
            *orderNumber = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
        return CodeKind::Order;
    }
    if (text.contains(factoryQrPrefix))
        return CodeKind::Factory;
    if (text.contains(customerQrPrefix))
        return CodeKind::Customer;
    return CodeKind::Other;
}

QString ScreenWidget::decode(const QImage &picture, QString *notWorking)
{
    // zxing-cpp is loaded with the first decode of the run.
    static QString moduleError;
    // Being static, the result of the first load is kept for the whole run, a failed one included.
    // The module is checked before the picture, so a missing one is reported even when nothing is
    // selected.
    static const auto read = TESS_MODULE_FUNCTION(BarcodeModule::kModule, tessReadBarcode, &moduleError);
    if (!read) {
        qWarning().noquote() << "barcode module not loaded:" << moduleError;
        if (notWorking)
            *notWorking = QStringLiteral("无法识别二维码：Tessaloom 识别二维码的组件缺失或不完整。"
                                         "请重新安装 Tessaloom 后再试。");
        return QString();
    }
    if (picture.isNull())
        return QString();
    QImage image = picture;
    // The aspect ratio is kept: 3840 x 1080 becomes 2560 x 720.
    if (image.width() > kMaxDecodeWidth || image.height() > kMaxDecodeHeight)
        image = image.scaled(kMaxDecodeWidth, kMaxDecodeHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // One byte per pixel. QImage pads its rows to four bytes, so a picture 101 wide has 104 bytes
    // per line and the reader needs that stride as well as the width. gray must stay alive during
    // the call, which reads its buffer directly.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    QString text;
    return read(gray.constBits(), gray.width(), gray.height(), gray.bytesPerLine(), &text) ? text : QString();
}

// The right and bottom edges are left out: left 100 and right 300 give a width of 200, pixels 100
// to 299. A cleared selection gives an empty rectangle.
QRect ScreenWidget::selectedRect() const
{
    return QRect(m_sel.left, m_sel.top, m_sel.right - m_sel.left, m_sel.bottom - m_sel.top);
}

void ScreenWidget::showEvent(QShowEvent *event)
{
    const int mode = m_sel.mode;
    m_sel.clear();
    m_sel.mode = mode;
    // Qt sends this event just before the window appears, so the grab does not contain the capture
    // window itself. If the grab fails, a black picture stands in and painting and saving still
    // have one to work on.
    m_screenshot = UiSeam::grabScreen(QRect(0, 0, m_sel.screenWidth, m_sel.screenHeight));
    if (m_screenshot.isNull()) {
        m_screenshot = QPixmap(m_sel.screenWidth, m_sel.screenHeight);
        m_screenshot.fill(Qt::black);
    }
    // The copy shares its pixels until the painter writes to it; the tint then lands on
    // m_background alone and m_screenshot keeps the true colours for decoding and saving.
    m_background = m_screenshot;
    QPainter painter(&m_background);
    painter.fillRect(m_background.rect(), QColor(100, 100, 100, 100));
    QWidget::showEvent(event);
}

void ScreenWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
    const QRect rect = selectedRect();
    if (rect.width() > 0 && rect.height() > 0)
        painter.drawPixmap(rect.topLeft(), m_screenshot, rect);
    painter.setPen(QPen(Qt::white, 0, Qt::SolidLine));
    painter.drawRect(rect);
    // The buttons stack along the right edge and end at the bottom one: with bottom 600 their tops
    // are 480, 520 and 560. With no selection bottom is -1, which puts them above the screen and
    // out of sight.
    m_scan->move(m_sel.right, m_sel.bottom - 120);
    m_save->move(m_sel.right, m_sel.bottom - 80);
    m_close->move(m_sel.right, m_sel.bottom - 40);
}

void ScreenWidget::mousePressEvent(QMouseEvent *event)
{
    const int x = event->pos().x();
    const int y = event->pos().y();
    // A press inside a finished rectangle starts a move; anywhere else it starts a new selection.
    // The old rectangle stays drawn until the first mouse move calls dragTo.
    if (m_sel.mode == 1 && m_sel.contains(x, y)) {
        m_moveX = x;
        m_moveY = y;
        setCursor(Qt::SizeAllCursor);
    } else {
        m_sel.mode = 0;
        m_sel.pressX = x;
        m_sel.pressY = y;
    }
    update();
}

void ScreenWidget::mouseMoveEvent(QMouseEvent *event)
{
    const int x = event->pos().x();
    const int y = event->pos().y();
    if (m_sel.mode == 0) {
        if (m_sel.pressX >= 0)
            m_sel.dragTo(x, y);
    } else {
        // The distance is counted from the last mouse event, not from the press, so the stored
        // point has to advance with each step.
        m_sel.moveBy(x - m_moveX, y - m_moveY);
        m_moveX = x;
        m_moveY = y;
    }
    update();
}

void ScreenWidget::mouseReleaseEvent(QMouseEvent *)
{
    // The release after a drag finishes the selection; releases in mode 1 end a move and only put
    // the cursor back.
    if (m_sel.mode == 0)
        m_sel.mode = 1;
    else
        setCursor(Qt::ArrowCursor);
}

void ScreenWidget::contextMenuEvent(QContextMenuEvent *)
{
    setCursor(Qt::ArrowCursor);
}

void ScreenWidget::closeEvent(QCloseEvent *event)
{
    // The window lives as long as the program. Closing it only hides it; the
    // quit-on-last-window setting stays as start-up left it, so the program
    // and its tray keep running.
    hide();
    event->ignore();
}

void ScreenWidget::bringUpMainWindow()
{
    // With nobody logged in, the main window is left as it is.
    if (QWidget *main = UserStore::mainWindow(); main && UserStore::current().isLoggedIn) {
        main->showNormal();
        main->raise();
        main->activateWindow();
    }
}

void ScreenWidget::scanQRcode()
{
    const QRect rect = selectedRect();
    // The size test is needed because QPixmap::copy takes an empty rectangle to mean the whole
    // picture. A null image makes decode return an empty text instead.
    const QImage picture = rect.width() > 0 && rect.height() > 0 ? m_screenshot.copy(rect).toImage() : QImage();
    QString notWorking;
    const QString text = decode(picture, &notWorking);
    if (!notWorking.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), notWorking);
        hide();
        bringUpMainWindow();
        return;
    }
    QString number;
    switch (classify(text, &number)) {
    case CodeKind::Order:
        requestOrderInfo(number);
        break;
    case CodeKind::Factory:
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("请使用手机扫描工厂二维码，并在手机上确认"));
        break;
    case CodeKind::Customer:
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("请使用手机扫描客户二维码，并在手机上确认"));
        break;
    case CodeKind::Other:
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("截图区域中不存在Tessaloom二维码，请确认"));
        break;
    }
    hide();
    bringUpMainWindow();
}

void ScreenWidget::requestOrderInfo(const QString &number)
{
    // A second scan replaces the indicator of the one before; m_indicator is a QPointer, so one
    // already deleted reads as null here.
    if (m_indicator)
        m_indicator->deleteLater();
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 1;
    m_indicator->resize(64, 32);
    Service::Call call;
    call.path = QStringLiteral("/admin/getorderinfobyorderid");
    call.body = QJsonObject { { QStringLiteral("id"), number },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_indicator;
    // The main window comes up usable while the lookup runs; its answer is a
    // box of its own.
    call.holdMainWindow = false;
    call.logName = QStringLiteral("getOrderInfoByOrderId");
    call.onData = [this](const QJsonObject &reply) { onOrderInfo(reply); };
    call.onRefused = [this](const QJsonObject &reply) {
        MessageBoxStyle::information(this, QStringLiteral("错误提示"), Service::refusalText(reply));
    };
    Service::send(call);
}

void ScreenWidget::onOrderInfo(const QJsonObject &reply)
{
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const QString id = data.value(QStringLiteral("id")).toString();
    const QString style = data.value(QStringLiteral("style")).toString();
    const QString orderId = data.value(QStringLiteral("_id")).toString();
    // "id" is only shown to the user, while "_id" is what gets stored, so a reply without it is of
    // no use.
    if (orderId.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("错误提示"), Service::badReplyText());
        return;
    }
    // Both texts come from the service and the question is rich text. They are cut before
    // escaping, so no entity is split, and filled in by one arg call, so a "%2" inside the first
    // is not replaced.
    const QString text = QStringLiteral("二维码识别成功，是否将编号：%1，款式：%2 的订单添加到历史记录？")
                             .arg(MessageBoxStyle::boundedText(id).toHtmlEscaped(),
                                 MessageBoxStyle::boundedText(style).toHtmlEscaped());
    if (MessageBoxStyle::question(this, QStringLiteral("温馨提示"), text, QString(), 1))
        AddStockNumToFile(orderId);
}

// The picture is written before close(), which ends in closeEvent and hides the window whether or
// not the file was saved.
bool ScreenWidget::savePicture(const QPixmap &picture, const QString &path)
{
    const bool saved = picture.save(path, "png");
    close();
    return saved;
}

void ScreenWidget::saveScreen()
{
    // With nothing selected the rectangle is empty and copy() returns the full picture.
    savePicture(m_screenshot.copy(selectedRect()),
        QStringLiteral("%1/screen_%2.png").arg(QCoreApplication::applicationDirPath(), timeStamp()));
}

void ScreenWidget::saveFullScreen()
{
    savePicture(
        m_screenshot, QStringLiteral("%1/full_%2.png").arg(QCoreApplication::applicationDirPath(), timeStamp()));
}

namespace {

// Returns an empty name when the user cancels, which the callers take as "do not save". A name
// typed as "shot" becomes "shot.png".
QString chosenPngName(QWidget *parent)
{
    QString name = UiSeam::getSaveFileName(parent, QStringLiteral("save image"),
        QStringLiteral("%1.png").arg(timeStamp()), QStringLiteral("png Files (*.png)"));
    if (!name.isEmpty() && !name.endsWith(QLatin1String(".png")))
        name += QLatin1String(".png");
    return name;
}

} // namespace

void ScreenWidget::saveScreenOther()
{
    const QString name = chosenPngName(this);
    if (!name.isEmpty())
        savePicture(m_screenshot.copy(selectedRect()), name);
}

void ScreenWidget::saveFullOther()
{
    const QString name = chosenPngName(this);
    if (!name.isEmpty())
        savePicture(m_screenshot, name);
}
