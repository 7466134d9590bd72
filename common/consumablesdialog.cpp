#include "consumablesdialog.h"

#include "productlinks.h"
#include "qrcodeimage.h"
#include "uiseam.h"
#include "userstore.h"
#include "windowhelpers.h"

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <memory>

namespace Consumables {

namespace {

const char *const kShopSite = "https://www.tessaloom.com";

} // namespace

QString shopUrl()
{
    // The session value is a credential: it never goes into an address that
    // ends up in the browser's history. The shop asks the user to log in.
    QUrl url(QString::fromLatin1(kShopSite) + QStringLiteral("/buy.html"));
    QUrlQuery query;
    const QString phone = UserStore::current().wxphone;
    query.addQueryItem(QStringLiteral("phone"), phone);
    query.addQueryItem(QStringLiteral("wxphone"), phone);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QDialog *makeDialog()
{
    auto *dialogPtr = new QDialog(nullptr, Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    QDialog &dialog = *dialogPtr;
    dialog.setWindowTitle(QStringLiteral("微信扫码 购买耗材"));
    dialog.setStyleSheet(QStringLiteral("QDialog { background: #f1fbf8; }"));
    auto *outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(22, 22, 22, 22);
    outer->setSpacing(0);

    auto *card = new QFrame(&dialog);
    card->setObjectName(QStringLiteral("card"));
    card->setStyleSheet(
        QStringLiteral("#card { background: #ffffff; border-radius: 16px; border: 1px solid #e5e7eb; }"));
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(28);
    shadow->setColor(QColor(15, 23, 42, 35));
    shadow->setOffset(0, 10);
    card->setGraphicsEffect(shadow);
    outer->addWidget(card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    auto label = [card](const QString &text, int pointSize, bool bold, const QString &style) {
        auto *l = new QLabel(text, card);
        l->setAlignment(Qt::AlignCenter);
        if (pointSize > 0 || bold) {
            QFont f = l->font();
            if (pointSize > 0)
                f.setPointSize(pointSize);
            if (bold)
                f.setWeight(75);
            l->setFont(f);
        }
        if (!style.isEmpty())
            l->setStyleSheet(style);
        return l;
    };
    layout->addWidget(label(QStringLiteral("微信扫码 购买耗材"), 18, true, QString()));
    layout->addWidget(
        label(QStringLiteral("Tessaloom官方购买 ｜ 微信安全支付"), 0, false, QStringLiteral("color: #6b7280;")));

    auto *info = new QFrame(card);
    info->setObjectName(QStringLiteral("infoCard"));
    info->setStyleSheet(
        QStringLiteral("#infoCard { background: #f8fafc; border: 1px solid #e5e7eb; border-radius: 12px; }"));
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(16, 14, 16, 14);
    infoLayout->setSpacing(6);
    const QString factory = UserStore::current().belongName();
    auto *factoryLabel
        = new QLabel(QStringLiteral("当前工厂：") + (factory.isEmpty() ? QStringLiteral("Tessaloom") : factory), info);
    factoryLabel->setObjectName(QStringLiteral("factoryLabel"));
    factoryLabel->setTextFormat(Qt::PlainText);
    factoryLabel->setStyleSheet(QStringLiteral("color: #374151;"));
    infoLayout->addWidget(factoryLabel);
    auto *channel = new QLabel(QStringLiteral("购买渠道：微信扫码或官网直达"), info);
    QFont channelFont = channel->font();
    channelFont.setPointSize(14);
    channelFont.setWeight(75);
    channel->setFont(channelFont);
    channel->setStyleSheet(QStringLiteral("color: #10b981;"));
    infoLayout->addWidget(channel);
    layout->addWidget(info);

    auto *qrFrame = new QFrame(card);
    qrFrame->setObjectName(QStringLiteral("qrFrame"));
    qrFrame->setStyleSheet(
        QStringLiteral("#qrFrame { background: #ffffff; border: 1px dashed #d1d5db; border-radius: 14px; }"));
    auto *qrLayout = new QVBoxLayout(qrFrame);
    qrLayout->setContentsMargins(12, 12, 12, 12);
    auto *picture = new QLabel(qrFrame);
    picture->setObjectName(QStringLiteral("shopCode"));
    picture->setFixedSize(320, 320);
    picture->setAlignment(Qt::AlignCenter);
    qrLayout->addWidget(picture);
    layout->addWidget(qrFrame, 0, Qt::AlignCenter);

    layout->addWidget(label(QStringLiteral("请使用微信扫一扫完成购买"), 0, false, QStringLiteral("color: #1f2937;")));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *chat = new QPushButton(QStringLiteral("客服微信"), card);
    chat->setStyleSheet(QStringLiteral("QPushButton { background: #111827; color: #ffffff; padding: 10px 18px; "
                                       "border-radius: 10px; } QPushButton:hover { background: #0ea5e9; }"));
    auto *shop = new QPushButton(QStringLiteral("官网购买"), card);
    shop->setStyleSheet(QStringLiteral("QPushButton { background: #28B8A1; color: #ffffff; padding: 10px 18px; "
                                       "border-radius: 10px; }"));
    buttons->addWidget(chat, 1);
    buttons->addWidget(shop, 1);
    layout->addLayout(buttons);
    layout->addWidget(label(QStringLiteral("免选型，快速下单，官方直达"), 13, true, QStringLiteral("color: #0f766e;")));
    layout->addWidget(
        label(QStringLiteral("如需发票或售后，请在官网页面内联系客服"), 0, false, QStringLiteral("color: #6b7280;")));

    QObject::connect(chat, &QPushButton::clicked, [] { UiSeam::openUrl(QUrl(ProductLinks::serviceChat())); });
    QObject::connect(shop, &QPushButton::clicked, [] { UiSeam::openUrl(QUrl(shopUrl())); });

    // 560 x 760 with a 320 px code where the screen has the room; where the
    // card's texts need more beside a 320 px code (776 px under the tests'
    // fonts), the card grows, not the code shrinks. Where the screen has not
    // the room (1366 x 768 less a title bar and a task bar), the card is as
    // tall as the room and the code smaller, rather than the card scrolling.
    // The code still reads at 200 px.
    const int frameHeight = 36; // a usual title bar and border
    const int room = availableScreenArea(nullptr).height() - frameHeight;
    dialog.ensurePolished(); // the style sheets' paddings count
    const int needed = outer->totalMinimumSize().height(); // with the code at 320 px
    const int height = qMin(qMax(760, needed), room);
    const int side = qBound(200, 320 - qMax(0, needed - height), 320);
    picture->setFixedSize(side, side);
    // The shop's code, drawn from its address.
    const QImage code = QrCodeImage::encode(QString::fromLatin1(kShopSite) + QStringLiteral("/buy.html"), Qt::black);
    if (!code.isNull())
        picture->setPixmap(
            QPixmap::fromImage(code).scaled(picture->size(), Qt::KeepAspectRatioByExpanding, Qt::FastTransformation));
    dialog.setFixedSize(560, height);
    return dialogPtr;
}

void showDialog()
{
    std::unique_ptr<QDialog> dialog(makeDialog());
    dialog->exec();
}

} // namespace Consumables
