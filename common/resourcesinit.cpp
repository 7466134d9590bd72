/*
 * Registers the static library's resources from a function outside any namespace, as
 * Q_INIT_RESOURCE requires.
 */
#include "resourcesinit.h"

#include <QtGlobal>

void tessInitResources()
{
    Q_INIT_RESOURCE(resources);
}
