#include "browser/WebEngineEnvironment.h"

#include <unistd.h>

bool runsAsRoot()
{
    return geteuid() == 0;
}
