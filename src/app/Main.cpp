#include "app/Main.h"

#include "app/core/CommandLineOptions.h"
#include "app/core/LegacyImport.h"
#include "app/core/StartUp.h"
#include "app/frmSplash.h"
#include "browser/WebEngineEnvironment.h"
#include "catalogue/Catalogue.h"
#include "main/frmMain.h"
#include "platform/Platform.h"
#include "platform/VostralError.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

QtMessageHandler g_toolkitHandler = nullptr;

/// While the application object starts: a display that cannot be opened ends the program with what to do
/// about it, instead of the toolkit's own abort.
void adviseOnMissingDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_toolkitHandler)
        g_toolkitHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg && message.contains(QLatin1String("Qt platform plugin"))) {
        std::fprintf(stderr, "vostral: cannot open the main window. %s\n",
                     qPrintable(Platform::installAdvice(Platform::SystemPart::DisplayPlugin)));
        std::_Exit(MissingDisplayStatus);
    }
}

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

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
    setApplicationIdentity();
    const CommandLineOptions options(Platform::commandLineArguments(argc, argv));
    switch (options.action()) {
    case CommandLineOptions::Action::ShowHelp:
        print(stdout, options.helpText());
        return 0;
    case CommandLineOptions::Action::ShowVersion:
        print(stdout, CommandLineOptions::versionText());
        return 0;
    case CommandLineOptions::Action::UsageError:
        print(stderr, QStringLiteral("vostral: %1\nTry 'vostral --help' for more information.\n")
                          .arg(options.errorText()));
        return CommandLineOptions::UsageErrorStatus;
    case CommandLineOptions::Action::ShowPaths:
    case CommandLineOptions::Action::OpenWindow:
        break;
    }

    // However the program was started (menu, terminal, any folder), it works in its data folder.
    std::optional<VostralError> folderError;
    try {
        Platform::enterWorkingFolder();
    } catch (const VostralError& e) {
        folderError = e;
    }
    if (options.action() == CommandLineOptions::Action::ShowPaths) {
        // The program's own folder is known once an application object exists; this one needs no display.
        const QCoreApplication core(argc, argv);
        if (folderError)
            print(stderr, QStringLiteral("vostral: %1\n").arg(folderError->description()));
        print(stdout, StartUp::pathReport());
        return folderError ? 1 : 0;
    }

    prepareWebEngineEnvironment();
    g_toolkitHandler = qInstallMessageHandler(adviseOnMissingDisplay);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_toolkitHandler);
    QGuiApplication::setDesktopFileName(QStringLiteral(VOSTRAL_APP_ID));
    initResources();

    if (folderError)
        MessageBox::show(nullptr,
                         folderError->description() +
                             QStringLiteral(" Vostral works in the folder it was started from, %1.")
                                 .arg(Platform::currentDirectory()),
                         MessageBox::Buttons::Ok, MessageBox::Icon::Critical);

    Catalogue catalogue;
    std::unique_ptr<frmMain> window;
    ErrorReport::runHandler(nullptr, [&] { window = StartApplication(catalogue); });
    if (!window)
        return ErrorReport::ExitStatus;
    return app.exec();
}
