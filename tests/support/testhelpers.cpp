#include "testhelpers.h"

#include "common/uiseam.h"
#include "net/httpclient.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTableWidget>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

namespace TestHelpers {

QPushButton *buttonByText(QWidget *w, const QString &text)
{
    if (!w)
        return nullptr;
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

bool nothingInFlight()
{
    const QStringList urls = AeaQt::HttpClient::instance()->urlsInFlight();
    if (!urls.isEmpty())
        qWarning() << "still in flight:" << urls;
    return urls.isEmpty();
}

bool nothingInFlightTo(const QString &path)
{
    const QStringList urls = AeaQt::HttpClient::instance()->urlsInFlight();
    for (const QString &url : urls) {
        if (QUrl(url).path() == path)
            return false;
    }
    return true;
}

int requestsInFlight()
{
    return AeaQt::HttpClient::instance()->requestsInFlight();
}

void drainEvents()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void letTimersFire(int ms)
{
    QEventLoop loop;
    QTimer sentinel;
    sentinel.setSingleShot(true);
    sentinel.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sentinel, &QTimer::timeout, &loop, &QEventLoop::quit);
    sentinel.start(ms + ms / 20 + 1);
    loop.exec();
    drainEvents();
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table ? table->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

QStringList boxTexts()
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxes())
        out << b.title + QLatin1Char('/') + b.text;
    return out;
}

ProgramLook::ProgramLook()
    : m_font(QApplication::font())
{
    QFile sheet(QStringLiteral(":/styles/styles/default.qss"));
    m_loaded = sheet.open(QIODevice::ReadOnly);
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei")));
    qApp->setStyleSheet(m_loaded ? QString::fromUtf8(sheet.readAll()) : QString());
}

ProgramLook::~ProgramLook()
{
    qApp->setStyleSheet(QString());
    QApplication::setFont(m_font);
}

} // namespace TestHelpers
