// The loader of the print module (printmodule.h); the module itself is
// printmodule.cpp.

#include "printmodule.h"

#include "printlog.h"

#include "platform/lazymodule.h"

namespace PrintModule {

const Api *api(QString *error)
{
    static const Api *loaded = nullptr;
    if (loaded)
        return loaded;
    QString why;
    const auto get = reinterpret_cast<GetApi>(resolveModuleFunction(QLatin1String(kModule), kGetApi, &why));
    loaded = get ? get() : nullptr;
    if (!loaded) {
        qCWarning(lcPrint).noquote() << "print module not loaded:" << why;
        if (error)
            *error = why;
    }
    return loaded;
}

} // namespace PrintModule
