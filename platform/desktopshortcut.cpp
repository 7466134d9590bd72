#include "desktopshortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace DesktopShortcut {
namespace {

// Exec= quoting of the desktop entry format: inside double quotes, ", `, $
// and \ are escaped with a backslash, and then every backslash is escaped once
// more because the value itself is a string; % is a field code, so %%.
QString quoteExec(const QString &path)
{
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Line breaks would start a new key in the file.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

QString shortcutPath(const QString &desktopDir, const QString &name)
{
#ifdef Q_OS_WIN
    return QStringLiteral("%1/%2.lnk").arg(desktopDir, name);
#else
    return QStringLiteral("%1/%2.desktop").arg(desktopDir, name);
#endif
}

QString iconFor(const QString &executable)
{
    const QFileInfo program(executable);
    const QString installed = QDir::cleanPath(program.absolutePath() + QLatin1Char('/') + QLatin1String(kInstalledIcon));
    return QFileInfo(installed).isFile() ? installed : QLatin1String(kIconName);
}

QString desktopEntryText(const QString &name, const QString &executable, const QString &icon)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.0\n");
    text += QStringLiteral("Name=%1\n").arg(oneLine(name));
    text += QStringLiteral("Exec=%1\n").arg(oneLine(quoteExec(executable)));
    if (!icon.isEmpty()) {
        // A plain value: only the backslash is an escape.
        QString value = icon;
        value.replace(QLatin1String("\\"), QLatin1String("\\\\"));
        text += QStringLiteral("Icon=%1\n").arg(oneLine(value));
    }
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("Categories=Office;\n");
    return text;
}

bool place(const QString &desktopDir, const QString &name, const QString &executable)
{
    if (desktopDir.isEmpty() || !QFileInfo(desktopDir).isDir())
        return false;
    const QString path = shortcutPath(desktopDir, name);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return true;
#ifdef Q_OS_WIN
    return QFile::link(executable, path);
#else
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(desktopEntryText(name, executable, iconFor(executable)).toUtf8());
    if (!file.commit())
        return false;
    // File managers only launch entries that are marked executable.
    QFile::setPermissions(path,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    return true;
#endif
}

void remove(const QString &desktopDir, const QString &name)
{
    if (desktopDir.isEmpty())
        return;
    const QString path = shortcutPath(desktopDir, name);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        QFile::remove(path);
}

} // namespace DesktopShortcut
