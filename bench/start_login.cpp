// The honest floor for start-up: a plain Qt program that shows the same
// login window as the client, from the same form (app/loginform.ui), style
// sheet, pictures and interface font, its hidden parts (factory chooser,
// change-password button and panel) built after the first paint as the
// client builds them; none of the client's other code.

#include "paintprobe.h"
#include "ui_loginform.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// The style sheet's first installed family, named alone as the client does.
QString withInstalledFont(QString sheet)
{
    const QStringList families { QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Sans CJK SC") };
    const QString listed
        = QStringLiteral("\"Microsoft YaHei\", \"WenQuanYi Micro Hei\", \"Noto Sans CJK SC\", sans-serif");
    const QStringList installed = QFontDatabase().families();
    for (const QString &family : families) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            QApplication::setFont(QFont(family));
            return sheet.replace(listed, QLatin1Char('"') + family + QLatin1Char('"'));
        }
    }
    return sheet;
}

void buildHiddenParts(QWidget *window, Ui::loginForm *ui)
{
    auto hidden = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        w->hide();
        return w;
    };
    auto password = [&](const char *name) {
        auto *edit = new QLineEdit(window);
        edit->setEchoMode(QLineEdit::Password);
        return hidden(edit, name);
    };
    QVBoxLayout *column = ui->verticalLayout_column;
    int at = column->indexOf(ui->lineEdit_password) + 1;
    column->insertWidget(at++, hidden(new QLabel(QStringLiteral("切换工厂："), window), "label_factory"));
    column->insertWidget(at++, hidden(new QComboBox(window), "comboBox_factory"));
    auto *changePassword = new QPushButton(QStringLiteral("重置密码"), window);
    changePassword->setFlat(true);
    ui->horizontalLayout_changePwd->insertWidget(1, hidden(changePassword, "fontButton"));
    at = column->indexOf(ui->pushButton_qrcodeSetPwd) + 1;
    column->insertWidget(at++, hidden(new QLabel(QStringLiteral("原密码："), window), "label_old"));
    column->insertWidget(at++, password("lineEdit_oldPassword"));
    column->insertWidget(at++, hidden(new QLabel(QStringLiteral("新的密码："), window), "label_new"));
    column->insertWidget(at++, password("lineEdit_newPassword"));
    column->insertWidget(at++, hidden(new QLabel(QStringLiteral("再次输入："), window), "label_new2"));
    column->insertWidget(at++, password("lineEdit_newPassword2"));
    at = column->indexOf(ui->verticalSpacer_panel) + 1;
    column->insertWidget(at++, hidden(new QPushButton(QStringLiteral("取消"), window), "BlackButton"));
    column->insertWidget(at++, hidden(new QPushButton(QStringLiteral("确认"), window), "pushButton_confirm"));
}

// Runs `work` once, after the window's first paint has been handled.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *window, std::function<void()> work)
        : QObject(window)
        , m_work(std::move(work))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { m_work(); });
        }
        return false;
    }

private:
    std::function<void()> m_work;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    app.installEventFilter(new PaintProbe("QWidget", PaintProbe::Ending::Normally));
    QFile file(QStringLiteral(":/styles/styles/default.qss"));
    if (file.open(QIODevice::ReadOnly))
        app.setStyleSheet(withInstalledFont(QString::fromUtf8(file.readAll())));

    QWidget window;
    Ui::loginForm ui;
    ui.setupUi(&window);
    // The same face: style hooks, field modes and hints as the client sets them.
    ui.label_tip->setObjectName(QStringLiteral("main"));
    ui.label_tip->setTextFormat(Qt::PlainText);
    ui.pushButton_qrcodeSetPwd->setObjectName(QStringLiteral("BlackButton"));
    ui.lineEdit_password->setEchoMode(QLineEdit::Password);
    ui.lineEdit_phone->setPlaceholderText(QStringLiteral("输入手机号"));
    ui.lineEdit_password->setPlaceholderText(QStringLiteral("请输入密码"));
    window.setWindowFlags(Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    window.setFixedSize(400, 400);
    window.show();
    new AfterFirstPaint(&window, [&] { buildHiddenParts(&window, &ui); });
    return app.exec();
}
