#include "ui/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function of the global namespace, so it is called from a global function.
static bool registerResources()
{
    Q_INIT_RESOURCE(resources);
    return true;
}

void initResources()
{
    static const bool registered = registerResources();
    Q_UNUSED(registered);
}
