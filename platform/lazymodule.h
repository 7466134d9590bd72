#pragma once

// Our own small shared modules (CMake: tess_add_module), each around a
// library that the login window does not need. A library linked into the
// program is mapped and relocated at every start, with everything it pulls
// in; a module is loaded on the first call that needs it and stays loaded.
//
// - Every function a module exports is declared once, with
//   TESS_MODULE_EXPORT, in the module's header; the module's source defines
//   it with TESS_MODULE_EXPORT too and the loading side takes its type from
//   that declaration (TESS_MODULE_FUNCTION), so a changed signature fails to
//   compile on whichever side was left behind.
// - Every module carries the build key of the build that made it
//   (tessModuleBuildKey, from platform/modulebuildkey.cpp); a module of
//   another build is refused.
// - Modules are looked for only relative to the program's own file:
//   <program's folder>/../lib/tessaloom/<name>.so, in the build tree
//   (app/tessaloom, lib/tessaloom/) as in an installed prefix (bin/,
//   lib/tessaloom/). The program reads no setting or variable for it; a test
//   executable, which sits elsewhere in the build tree, is given the build's
//   module folder by its harness (setFolderForTests).

#include <QString>
#include <QtGlobal>

#define TESS_MODULE_EXPORT extern "C" Q_DECL_EXPORT

// The build key of the build the module comes from.
TESS_MODULE_EXPORT const char *tessModuleBuildKey();

// The function `symbol` exported by the module `name` (its file name without
// ".so"), loading the module on the first call. nullptr when the module is
// missing, of another build or lacks the function; *error then says why, for
// the log (it names files; never show it to a user).
QFunctionPointer resolveModuleFunction(const QString &name, const char *symbol, QString *error = nullptr);

// The same, typed by the function's declaration in the module's header:
//     const auto start = TESS_MODULE_FUNCTION(KeychainModule::kModule, tessKeychainStartJob, &why);
#define TESS_MODULE_FUNCTION(module, function, error)                                                      \
    reinterpret_cast<decltype(&function)>(resolveModuleFunction(QLatin1String(module), #function, error))

namespace LazyModule {

// The build key of this program (fixed when the build was configured).
QString buildKey();
// The folder modules are loaded from.
QString folder();
// Tests only: modules are loaded from `folder` (absolute; empty or relative
// goes back to the program's own). Called by the test harness before any
// module is loaded (TestEnv::init, from TESS_MODULE_DIR); the program never
// calls it, so an installed or copied program finds its modules beside
// itself or not at all.
void setFolderForTests(const QString &folder);

} // namespace LazyModule
