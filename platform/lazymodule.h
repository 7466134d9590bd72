#pragma once

// Our own small shared modules (CMake: tess_add_module), each around a
// library that the login window does not need. A library linked into the
// program is mapped and relocated at every start, with everything it pulls
// in; a module is loaded on the first call that needs it and stays loaded.

#include <QString>
#include <QtGlobal>

// The function `symbol` exported by the module `name` (its file name without
// ".so"), loading the module on the first call. The module is looked for in
// "modules" beside the program, then in the build's module folder. nullptr
// when the module or the function is missing; *error then says why.
QFunctionPointer resolveModuleFunction(const QString &name, const char *symbol, QString *error = nullptr);
