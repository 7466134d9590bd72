// Built into every module (tess_add_module), not into the platform library:
// the key of the build that made the module.

#include "lazymodule.h"

const char *tessModuleBuildKey()
{
    return TESS_MODULE_BUILD_KEY;
}
