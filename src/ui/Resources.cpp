#include "ui/Resources.h"

#include <QtGlobal>

void initResources()
{
    // The resources live in a static library, so nothing registers them on its own.
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(registered);
}
