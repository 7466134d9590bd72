#include "settings.h"

#include "privatefiles.h"

#include "platform/desktopshortcut.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSslSocket>
#include <QStandardPaths>

QString settingsFilePath;

namespace {

const QString kRecentKey = QStringLiteral("MYLIST/SELFSELECT");
const int kRecentMax = 20;

QString defaultSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1Char('/')
        + QCoreApplication::applicationName() + QStringLiteral(".ini");
}

// Before the initialiser has run (a test, a helper called early) the file
// still goes where the initialiser will put it, never to a nameless file.
QString currentPath()
{
    return settingsFilePath.isEmpty() ? defaultSettingsPath() : settingsFilePath;
}

class Ini : public QSettings
{
public:
    Ini()
        : QSettings(currentPath(), QSettings::IniFormat)
    {
        setIniCodec("UTF-8");
    }
};

// Values of login data and credentials never reach the log file.
bool isSecretKey(const QString &key)
{
    const QString upper = key.toUpper();
    return upper.startsWith(QLatin1String("LOGIN/")) || upper.contains(QLatin1String("PASSWORD"))
        || upper.contains(QLatin1String("TOKEN")) || upper.contains(QLatin1String("SECRET"));
}

void logSet(const QString &key, const QString &value)
{
    const QString shown = isSecretKey(key) ? QStringLiteral("******") : value;
    qDebug("SetInidate key = %s, value = %s", qUtf8Printable(key), qUtf8Printable(shown));
}

QStringList recentList()
{
    return GetInidate(kRecentKey).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void storeRecentList(const QStringList &ids)
{
    SetInidate(kRecentKey, ids.join(QLatin1Char(',')));
}

} // namespace

QString GetInidate(const QString &key)
{
    const QVariant value = GetInidateVariant(key);
    // An unquoted value with commas (a hand-edited file) reads back as a list.
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

QVariant GetInidateVariant(const QString &key)
{
    Ini ini;
    return ini.value(key);
}

bool IsInidateEmpty(const QString &key)
{
    return GetInidate(key).isEmpty();
}

void SetInidate(const QString &key, const QString &value)
{
    {
        Ini ini;
        ini.setValue(key, value);
    }
    logSet(key, value);
}

void SetInidate(const QString &key, const QVariant &value)
{
    {
        Ini ini;
        ini.setValue(key, value);
    }
    logSet(key, value.toString());
}

void SetInidate(const QString &key, const char *value)
{
    SetInidate(key, QString::fromUtf8(value));
}

void IniSettingFlie()
{
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    qDebug() << "IniSettingFlie";
    qDebug() << "QSslSocket=" << QSslSocket::sslLibraryBuildVersionString();
    qDebug() << "OpenSSL Support:" << QSslSocket::supportsSsl();
    qDebug() << "path" << configDir;
    qDebug() << "temppath" << QStandardPaths::writableLocation(QStandardPaths::TempLocation);

    // The user's own: other users of the computer read neither file nor folder.
    makePrivateDir(configDir);

    settingsFilePath = defaultSettingsPath();
    qDebug() << "AppSettingPath_=" << settingsFilePath;

    // Rewrites keep the file's mode, so it is made private once here.
    makePrivateFile(settingsFilePath);

    if (GetInidate(QStringLiteral("HASSETTING")).isEmpty()) {
        SetInidate(QStringLiteral("HASSETTING"), "init");
        SetInidate(QStringLiteral("SETTING/SETTINGISLOGFILE"), "0");
        SetInidate(QStringLiteral("SETTING/IsShortcut"), "2");
    }

    if (GetInidate(QStringLiteral("CUT/ISZGYSHOWDATE")).isEmpty()) {
        static const struct
        {
            const char *word;
            const char *value;
        } columns[] = {
            { "DATE", "1" },
            { "STYLE", "1" },
            { "ID", "1" },
            { "MEASURE", "1" },
            { "WORK", "1" },
            { "GYNAME", "1" },
            { "ZGYNAME", "1" },
            { "BUNDLE", "1" },
            { "SIZE", "1" },
            { "PRICE", "1" },
            { "NUM", "1" },
            { "DURATION", "0" },
            { "WAGE", "0" },
            { "SUMUP", "1" },
        };
        for (const auto &c : columns)
            SetInidate(QStringLiteral("CUT/ISZGYSHOW") + QLatin1String(c.word), c.value);
    }
}

void createDesktopShortcut(const QString &name)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (GetInidate(QStringLiteral("SETTING/IsShortcut")) == QLatin1String("2"))
        DesktopShortcut::place(desktop, name, QCoreApplication::applicationFilePath());
    else
        DesktopShortcut::remove(desktop, name);
}

// The list is kept as whole ids, so an id that is part of another id ("12"
// inside "112,120") is never taken for it.
void AddStockNumToFile(const QString &id)
{
    if (id.isEmpty())
        return;
    QStringList ids = recentList();
    const int at = ids.indexOf(id);
    qDebug("indexofadd = %d", at);
    if (at == 0 && ids.count(id) == 1) {
        qDebug("StockNum already exists in file first one.");
    }
    ids.removeAll(id);
    ids.prepend(id);
    while (ids.size() > kRecentMax)
        ids.removeLast();
    storeRecentList(ids);
}

void DeleteStockNumToFile(const QString &id)
{
    QStringList ids = recentList();
    const int at = id.isEmpty() ? -1 : ids.indexOf(id);
    qDebug("DeleteStockNumToFile finishedSlot = %d", at);
    if (at >= 0)
        ids.removeAll(id);
    storeRecentList(ids);
}

QString GetStockNumList()
{
    return GetInidate(kRecentKey);
}
