#include "settings.h"

#include "privatefiles.h"

#include "platform/desktopshortcut.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSslSocket>
#include <QStandardPaths>

QString settingsFilePath;

namespace {

const QString kRecentKey = QStringLiteral("MYLIST/SELFSELECT");
const int kRecentMax = 20;

struct SettingDefault
{
    const char *key;
    const char *value;
};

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

// The settings as written: the folder and the file are made private before
// every write (a settings write reads and rewrites the whole file anyway).
// Reading needs neither, so a first start creates them after the login
// window's first paint, with its defaults.
class WritableIni : public Ini
{
public:
    WritableIni()
    {
        const QString path = fileName();
        makePrivateDir(QFileInfo(path).absolutePath());
        makePrivateFile(path);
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

QString settingsFolder()
{
    return QFileInfo(currentPath()).absolutePath();
}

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
        WritableIni ini;
        ini.setValue(key, value);
    }
    logSet(key, value);
}

void SetInidate(const QString &key, const QVariant &value)
{
    {
        WritableIni ini;
        ini.setValue(key, value);
    }
    logSet(key, value.toString());
}

void SetInidate(const QString &key, const char *value)
{
    SetInidate(key, QString::fromUtf8(value));
}

void RemoveInidate(const QString &key)
{
    {
        WritableIni ini;
        ini.remove(key);
    }
    qDebug("RemoveInidate key = %s", qUtf8Printable(key));
}

void prepareSettingsFile()
{
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    qDebug() << "IniSettingFlie";
    qDebug() << "QSslSocket=" << QSslSocket::sslLibraryBuildVersionString();
    // Whether OpenSSL loads is not asked here: asking loads it, some 20 ms of
    // every start, for a service that is mostly reached over loopback http.
    // The network layer loads it with the first https request.
    qDebug() << "path" << configDir;
    qDebug() << "temppath" << QStandardPaths::writableLocation(QStandardPaths::TempLocation);

    settingsFilePath = defaultSettingsPath();
    qDebug() << "AppSettingPath_=" << settingsFilePath;
    // The folder and the file are the user's own; they are made so before
    // the first write (WritableIni), not here: a first start would create
    // them before the login window's first paint.
}

void writeFirstRunDefaults()
{
    // The first start's defaults go through one settings object and reach
    // the disk in one write, instead of a read, a write and a sync per key.
    static const SettingDefault general[] = {
        { "HASSETTING", "init" },
        { "SETTING/SETTINGISLOGFILE", "0" },
        { "SETTING/IsShortcut", "2" },
    };
    static const SettingDefault columns[] = {
        { "CUT/ISZGYSHOWDATE", "1" },
        { "CUT/ISZGYSHOWSTYLE", "1" },
        { "CUT/ISZGYSHOWID", "1" },
        { "CUT/ISZGYSHOWMEASURE", "1" },
        { "CUT/ISZGYSHOWWORK", "1" },
        { "CUT/ISZGYSHOWGYNAME", "1" },
        { "CUT/ISZGYSHOWZGYNAME", "1" },
        { "CUT/ISZGYSHOWBUNDLE", "1" },
        { "CUT/ISZGYSHOWSIZE", "1" },
        { "CUT/ISZGYSHOWPRICE", "1" },
        { "CUT/ISZGYSHOWNUM", "1" },
        { "CUT/ISZGYSHOWDURATION", "0" },
        { "CUT/ISZGYSHOWWAGE", "0" },
        { "CUT/ISZGYSHOWSUMUP", "1" },
    };
    WritableIni ini;
    auto isEmpty = [&ini](const char *key) {
        const QVariant value = ini.value(QLatin1String(key));
        return value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(',')).isEmpty()
                                                    : value.toString().isEmpty();
    };
    auto write = [&ini](const auto &defaults) {
        for (const auto &d : defaults) {
            const QString key = QLatin1String(d.key);
            const QString value = QLatin1String(d.value);
            ini.setValue(key, value);
            logSet(key, value);
        }
    };
    if (isEmpty("HASSETTING"))
        write(general);
    if (isEmpty("CUT/ISZGYSHOWDATE"))
        write(columns);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        qWarning() << "settings could not be written:" << settingsFilePath;
}

void IniSettingFlie()
{
    prepareSettingsFile();
    writeFirstRunDefaults();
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
