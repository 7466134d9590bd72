#include "lazymodule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

QFunctionPointer resolveModuleFunction(const QString &name, const char *symbol, QString *error)
{
    const QString fileName = name + QStringLiteral(".so");
    QString path = QStringLiteral(TESS_MODULE_DIR "/") + fileName;
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/modules/") + fileName;
        if (QFileInfo::exists(beside))
            path = beside;
    }
    // Never unloaded: objects and callbacks of the module may outlive any
    // one caller.
    QLibrary library(path);
    if (!library.load()) {
        if (error)
            *error = library.errorString();
        return nullptr;
    }
    const QFunctionPointer function = library.resolve(symbol);
    if (!function && error)
        *error = QStringLiteral("%1 has no function %2").arg(path, QLatin1String(symbol));
    return function;
}
