#include "browser/WebEngineEnvironment.h"

#include <QCoreApplication>
#include <QtGlobal>

void prepareWebEngineEnvironment()
{
    // The page engine renders with OpenGL contexts shared with the toolkit's; sharing must be switched on
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // The engine's renderer processes run in a sandbox that refuses to start for root, and then no page is
    // ever shown. A root user (a container, a test machine) gets pages without the sandbox; an explicit
    // choice in the environment is left as it stands.
    if (runsAsRoot() && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
