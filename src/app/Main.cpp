#include "app/Main.h"

#include "app/core/LegacyImport.h"
#include "app/core/StartUp.h"
#include "app/frmSplash.h"
#include "browser/WebEngineEnvironment.h"
#include "catalogue/Catalogue.h"
#include "main/frmMain.h"
#include "platform/Platform.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QDir>

void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                                .arg(VOSTRAL_VERSION_MAJOR)
                                                .arg(VOSTRAL_VERSION_MINOR)
                                                .arg(VOSTRAL_VERSION_PATCH));
}

std::unique_ptr<frmMain> StartApplication(Catalogue& catalogue)
{
    const QString path = StartUp::resolveCataloguePath();
    catalogue.OpenCatalogue(path);

    if (StartUp::legacyImportDue()) {
        const QString legacy = Platform::legacyItemFilePath();
        const LegacyImportResult result = ImportLegacyItems(catalogue, legacy);
        if (!result.deletionError.isEmpty())
            MessageBox::show(
                nullptr,
                QStringLiteral("The old item file %1 was imported (items: %2), but it could not be "
                               "deleted: %3. It will not be imported again.")
                    .arg(QDir::toNativeSeparators(legacy))
                    .arg(result.imported)
                    .arg(result.deletionError),
                MessageBox::Buttons::Ok, MessageBox::Icon::Information);
    }
    StartUp::markLegacyImportDone();

    frmSplash splash;
    splash.show();
    splash.repaint();
    // Let the window system map and paint the splash window; user input waits for the main window.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    auto window = std::make_unique<frmMain>(catalogue);
    window->Form_Load();
    splash.close();
    window->show();
    return window;
}

int Main(int argc, char* argv[])
{
    prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    setApplicationIdentity();
    initResources();

    Catalogue catalogue;
    std::unique_ptr<frmMain> window;
    ErrorReport::runHandler(nullptr, [&] { window = StartApplication(catalogue); });
    if (!window)
        return ErrorReport::ExitStatus;
    return app.exec();
}
