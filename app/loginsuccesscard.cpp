/*
 * Puts up a full-window dimmed overlay with a white card in its middle and blocks the caller until
 * that card is dismissed. The widgets are built from top to bottom, with every text label made by
 * centredLabel(), and exec() then runs a nested event loop. That loop lets a downloaded avatar
 * still replace the first picture while the caller waits. Nothing about how the card was closed is
 * reported back.
 */
#include "loginsuccesscard.h"

#include "common/messageboxstyle.h"
#include "common/userstore.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// The first bound above the hour wins, so a bound belongs to the next greeting: 8:59 still gives
// 早上好 while 9:00 gives 上午好, and 20:00 to 23:59 fall through to the last line. Hours from midnight
// on count as morning, and so does an invalid time, whose hour() is -1.
QString greetingText(const QTime &time)
{
    const int hour = time.hour();
    if (hour < 9)
        return QStringLiteral("早上好，");
    if (hour < 12)
        return QStringLiteral("上午好，");
    if (hour < 14)
        return QStringLiteral("中午好，");
    if (hour < 20)
        return QStringLiteral("下午好，");
    return QStringLiteral("晚上好，");
}

// The card shows names the service sent: plain text, of a sane length.
static QLabel *centredLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // QLabel guesses the format by default and would render a name containing HTML tags as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(MessageBoxStyle::boundedText(text, 100));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Makes the text bold as well as setting its size. font() gives a const reference, so a copy is
// changed and set back.
static void setPointSize(QLabel *label, int points)
{
    QFont font = label->font();
    font.setPointSize(points);
    font.setBold(true);
    label->setFont(font);
}

void runLoginSuccessCard(
    const QString &userName, const QString &factoryName, const QString &avatarAddress, QWidget *parent)
{
    // The parent supplies nothing but the position and size; it does not own the dialog. With no
    // active window either, the geometry is left to the layout.
    if (!parent)
        parent = QApplication::activeWindow();

    // A guarded pointer, because the nested event loop of exec() could see the dialog destroyed;
    // it then reads as null and the delete at the end does nothing.
    QPointer<QDialog> dialog = new QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setObjectName(QStringLiteral("loginSuccessDialog"));
    // Lets the window underneath show through the overlay's 45 percent tint, which would otherwise
    // be blended onto an opaque dialog.
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setWindowModality(Qt::ApplicationModal);
    // The frame geometry includes the title bar, so the frameless dialog dims the whole window and
    // not just its contents.
    if (parent)
        dialog->setGeometry(parent->frameGeometry());

    auto *dialogLayout = new QVBoxLayout(dialog);
    dialogLayout->setContentsMargins(0, 0, 0, 0);
    dialogLayout->setSpacing(0);

    auto *overlay = new QWidget(dialog);
    overlay->setAttribute(Qt::WA_StyledBackground);
    overlay->setStyleSheet(QStringLiteral("background: rgba(17, 24, 39, 0.45);"));
    dialogLayout->addWidget(overlay);

    auto *overlayLayout = new QVBoxLayout(overlay);
    overlayLayout->setContentsMargins(24, 24, 24, 24);
    overlayLayout->setSpacing(0);

    auto *card = new QFrame(overlay);
    card->setObjectName(QStringLiteral("loginSuccessCard"));
    card->setFixedWidth(360);
    // The overlay's sheet has no selector, so its grey background also reaches the widgets inside
    // it. These rules override it with a white card and transparent labels.
    card->setStyleSheet(QStringLiteral(
        "#loginSuccessCard { background: #ffffff; border-radius: 16px; }"
        "#loginSuccessCard QLabel { background: transparent; border: none; }"
        "#loginSuccessCard QPushButton#OkButton {  background-color: #24a08c;  color: #ffffff;  border: none;  "
        "border-radius: 4px;}"
        "#loginSuccessCard QPushButton#OkButton:hover { background-color: #1a7d6d; }"));
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(24);
    shadow->setColor(QColor(15, 23, 42, 30));
    shadow->setOffset(0, 8);
    card->setGraphicsEffect(shadow);

    overlayLayout->addStretch(1);
    overlayLayout->addWidget(card, 0, Qt::AlignHCenter);
    overlayLayout->addStretch(1);

    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(28, 28, 28, 28);
    cardLayout->setSpacing(12);

    QLabel *title = centredLabel(QStringLiteral("登录成功"), card);
    setPointSize(title, 18);
    title->setStyleSheet(QStringLiteral("color: #0f766e;"));
    cardLayout->addWidget(title);

    QLabel *greeting = centredLabel(greetingText(QTime::currentTime()) + userName, card);
    greeting->setObjectName(QStringLiteral("label_greeting"));
    greeting->setStyleSheet(QStringLiteral("color: #6b7280; font-size: 13px;"));
    cardLayout->addWidget(greeting);
    cardLayout->addSpacing(4);

    // The card never waits for the picture: it shows what is cached (or the
    // fallback) and swaps in the downloaded avatar when it arrives.
    auto *avatar = new QLabel(card);
    avatar->setObjectName(QStringLiteral("label_avatar"));
    avatar->setFixedSize(96, 96);
    avatar->setScaledContents(false);
    avatar->setStyleSheet(QStringLiteral("background: transparent;"));
    avatar->setPixmap(cachedAvatarPixmap(avatarAddress, 96));
    cardLayout->addWidget(avatar, 0, Qt::AlignHCenter);
    // An empty address has nothing to download, and a cached one was already drawn by the line
    // above.
    if (!avatarAddress.trimmed().isEmpty() && !avatarCache().contains(avatarAddress.trimmed())) {
        // When the download fails, the picture set above stays.
        loadAvatarAsync(avatarAddress, avatar, [avatar, avatarAddress](bool ok) {
            if (ok)
                avatar->setPixmap(cachedAvatarPixmap(avatarAddress, 96));
        });
    }

    QLabel *nameLabel = centredLabel(userName, card);
    setPointSize(nameLabel, 16);
    cardLayout->addWidget(nameLabel);

    auto *factoryBox = new QFrame(card);
    // QLabel derives from QFrame, so this rule matches the two labels in the box as well; their
    // own sheets therefore reset the background and border.
    factoryBox->setStyleSheet(QStringLiteral("QFrame { background: #f9fafb; border-radius: 10px; border: none; }"));
    auto *factoryLayout = new QVBoxLayout(factoryBox);
    factoryLayout->setContentsMargins(16, 12, 16, 12);
    factoryLayout->setSpacing(4);
    QLabel *factoryCaption = centredLabel(QStringLiteral("当前工厂"), factoryBox);
    factoryCaption->setStyleSheet(
        QStringLiteral("color: #9ca3af; font-size: 12px; background: transparent; border: none;"));
    factoryLayout->addWidget(factoryCaption);
    QLabel *factoryLabel = centredLabel(factoryName, factoryBox);
    factoryLabel->setObjectName(QStringLiteral("label_factoryName"));
    setPointSize(factoryLabel, 14);
    factoryLabel->setWordWrap(true);
    factoryLabel->setStyleSheet(QStringLiteral("color: #ed7b2f; background: transparent; border: none;"));
    factoryLayout->addWidget(factoryLabel);
    cardLayout->addWidget(factoryBox);

    QLabel *thanks = centredLabel(QStringLiteral("欢迎回来，感谢您选择Tessaloom！"), card);
    thanks->setWordWrap(true);
    thanks->setStyleSheet(QStringLiteral("color: #6b7280; font-size: 13px;"));
    cardLayout->addWidget(thanks);
    cardLayout->addSpacing(4);

    auto *button = new QPushButton(QStringLiteral("确认进入"), card);
    button->setObjectName(QStringLiteral("OkButton"));
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, dialog.data(), &QDialog::accept);
    cardLayout->addWidget(button);

    // The button, Escape and closing the window all end this call alike, since its result is not
    // used.
    dialog->exec();
    // The dialog has no parent and no delete-on-close attribute, so it is freed here, and the
    // overlay, card and labels go with it.
    delete dialog.data();
}
