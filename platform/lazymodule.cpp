/*
 * Finds, loads and checks the program's shared modules and hands out their functions. A request
 * goes through load(), which opens the file in folder(), compares build keys and remembers the
 * outcome by name, and only then is the wanted symbol resolved. Refusals are remembered as well,
 * so the folder must be settled before a module is first asked for.
 */
#include "lazymodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcModules, "tess.platform.modules")

namespace {

// Relative to the program's folder, in the build tree as installed.
constexpr const char *kRelativeFolder = "../lib/tessaloom";

// Another folder, set by a test harness only.
QString &testFolder()
{
    static QString folder;
    return folder;
}

struct Loaded
{
    QLibrary *library = nullptr; // null when it could not be used
    QString error;
};

// Loads (once per run) and checks one module.
const Loaded &load(const QString &name)
{
    // Holds failures too: a module refused once is not tried again in this run, and later callers
    // get the same error text.
    static QHash<QString, Loaded> modules;
    auto found = modules.constFind(name);
    if (found != modules.constEnd())
        return *found;

    Loaded result;
    const QString path = LazyModule::folder() + QLatin1Char('/') + name + QStringLiteral(".so");
    // Never unloaded once accepted: objects and callbacks of the module may
    // outlive any one caller.
    auto *library = new QLibrary(path);
    using KeyFunction = decltype(&tessModuleBuildKey);
    // The key is compared before any other function of the module is handed out, since a differing
    // build may have other signatures behind the same names.
    if (!library->load()) {
        result.error = library->errorString();
    } else if (const auto key = reinterpret_cast<KeyFunction>(library->resolve("tessModuleBuildKey")); !key) {
        result.error = QStringLiteral("%1 is not a module of this program (no build key)").arg(path);
    } else if (const QString theirs = QString::fromUtf8(key()); theirs != LazyModule::buildKey()) {
        result.error = QStringLiteral("%1 comes from another build (its build key %2, this program's %3)")
                           .arg(path, theirs, LazyModule::buildKey());
    } else {
        result.library = library;
    }
    // Deleting a QLibrary does not unload it, hence the explicit unload. The error text holds its
    // own copy of the module's key, so it outlives the library.
    if (!result.library) {
        library->unload();
        delete library;
        qCWarning(lcModules).noquote() << "module" << name << "refused:" << result.error;
    } else {
        qCInfo(lcModules).noquote() << "module" << name << "loaded from" << path;
    }
    // The reference points into the hash, so use it before another load() can insert and move
    // entries.
    return *modules.insert(name, result);
}

} // namespace

namespace LazyModule {

QString buildKey()
{
    return QStringLiteral(TESS_BUILD_KEY);
}

QString folder()
{
    if (!testFolder().isEmpty())
        return testFolder();
    // applicationDirPath() needs an application object; before one exists the program's own link
    // in /proc serves. section() drops the file name: /opt/x/bin/tessaloom gives /opt/x/bin, and
    // the result is /opt/x/lib/tessaloom.
    const QString programFolder = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    return QDir::cleanPath(programFolder + QLatin1Char('/') + QLatin1String(kRelativeFolder));
}

void setFolderForTests(const QString &folder)
{
    // Has no effect on modules load() has already remembered.
    testFolder() = !folder.isEmpty() && QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder) : QString();
}

} // namespace LazyModule

QFunctionPointer resolveModuleFunction(const QString &name, const char *symbol, QString *error)
{
    const Loaded &module = load(name);
    if (!module.library) {
        if (error)
            *error = module.error;
        return nullptr;
    }
    const QFunctionPointer function = module.library->resolve(symbol);
    if (!function && error)
        *error = QStringLiteral("%1 has no function %2").arg(module.library->fileName(), QLatin1String(symbol));
    return function;
}
