// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Main.h"

#include "app/core/CommandLineMode.h"
#include "app/core/CommandLineOptions.h"
#include "app/core/LegacyImport.h"
#include "app/core/SingleInstance.h"
#include "app/core/StartUp.h"
#include "app/core/UnseenOutcomes.h"
#include "app/frmSplash.h"
#include "backup/ItemStatus.h"
#include "backup/Overdue.h"
#include "browser/WebEngineEnvironment.h"
#include "catalogue/Catalogue.h"
#include "main/frmMain.h"
#include "options/frmOptions.h"
#include "platform/Platform.h"
#include "platform/VostralError.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

QtMessageHandler g_toolkitHandler = nullptr;

/// A message of the toolkit's display plugins, held back while the application object starts.
struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> g_heldBack;

void passOn(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_toolkitHandler)
        g_toolkitHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

/// While the application object starts: a display that cannot be opened ends the program with what to do
/// about it, instead of the toolkit's own abort. The display plugins' messages are held back until it is
/// known whether the display opened, since for a display that is simply not there they only confuse.
void adviseOnMissingDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    if (type != QtFatalMsg && category.startsWith("qt.qpa")) {
        g_heldBack.append({type, category, message});
        return;
    }
    if (type == QtFatalMsg && message.contains(QLatin1String("Qt platform plugin"))) {
        for (const HeldMessage& held : std::as_const(g_heldBack))
            if (held.text.contains(QLatin1String("could not connect to display"))) {
                std::fprintf(stderr,
                             "vostral: no display is available (the display \"%s\" cannot be reached), "
                             "so the window cannot open.\n",
                             qgetenv("DISPLAY").constData());
                std::_Exit(MissingDisplayStatus);
            }
        for (const HeldMessage& held : std::as_const(g_heldBack))
            passOn(held.type, QMessageLogContext(nullptr, 0, nullptr, held.category.constData()), held.text);
        passOn(type, context, message);
        std::fprintf(stderr, "vostral: cannot open the main window. %s\n",
                     qPrintable(Platform::installAdvice(Platform::SystemPart::DisplayPlugin)));
        std::_Exit(MissingDisplayStatus);
    }
    passOn(type, context, message);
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

namespace {

/// Opens the catalogue that the settings name. One that cannot be opened is reported as an unhandled
/// error would be; then the user may name another catalogue file, or a new one, in the Options dialog, or
/// quit. Returns false when the user quits. The file that failed is left as it is.
bool openCatalogue(Catalogue& catalogue)
{
    QString path = StartUp::resolveCataloguePath();
    for (;;) {
        try {
            catalogue.OpenCatalogue(path);
            return true;
        } catch (const VostralError& error) {
            const int choice = MessageBox::choose(
                nullptr,
                ErrorReport::messageFor(error.number(), error.description()) +
                    QStringLiteral("\n\nVostral needs a catalogue to start. In the Options dialog, choose "
                                   "another catalogue file, or name a new one to be made. The file named "
                                   "above is left as it is."),
                {QStringLiteral("&Options..."), QStringLiteral("&Quit")}, MessageBox::Icon::Critical);
            if (choice != 0)
                return false;
            frmOptions options;
            options.exec();
            path = StartUp::resolveCataloguePath();
        }
    }
}

/// Runs the one-time import of the old item file. Returns whether the import step is passed, so that it
/// never runs again; it is not when the file is left for a later start.
bool importLegacyItems(Catalogue& catalogue)
{
    const QString legacy = Platform::legacyItemFilePath();
    const QString shown = QDir::toNativeSeparators(legacy);
    if (catalogue.isReadOnly() && QFileInfo(legacy).isFile()) {
        MessageBox::show(
            nullptr,
            QStringLiteral("The old item file %1 is not imported now, since the catalogue can only "
                           "be read. It is imported at a start when the catalogue can be changed.")
                .arg(shown),
            MessageBox::Buttons::Ok, MessageBox::Icon::Information);
        return false;
    }
    try {
        const LegacyImportResult result = ImportLegacyItems(catalogue, legacy);
        if (!result.deletionError.isEmpty())
            MessageBox::show(
                nullptr,
                QStringLiteral("The old item file %1 was imported (items: %2), but it could not be "
                               "deleted: %3. It will not be imported again.")
                    .arg(shown)
                    .arg(result.imported)
                    .arg(result.deletionError),
                MessageBox::Buttons::Ok, MessageBox::Icon::Information);
        return true;
    } catch (const VostralError& error) {
        if (error.number() != ErrorNumber::LegacyFile)
            throw;
        // Nothing was imported. The file is the user's: it is never deleted here.
        const int choice = MessageBox::choose(
            nullptr,
            ErrorReport::messageFor(error.number(), error.description()) +
                QStringLiteral(
                    "\n\nNothing was imported, and the file is not deleted. Leave it where it is "
                    "and be asked again at the next start, skip it for good (it stays where it is), "
                    "or move it aside (it is renamed beside itself and not imported)?"),
            {QStringLiteral("&Leave It"), QStringLiteral("&Skip It"), QStringLiteral("&Move It Aside")},
            MessageBox::Icon::Critical);
        if (choice == 1)
            return true;
        if (choice == 2) {
            try {
                const QString moved = SetAsideLegacyFile(legacy);
                MessageBox::show(nullptr,
                                 QStringLiteral("The old item file %1 was moved to %2. It is not imported.")
                                     .arg(shown, QDir::toNativeSeparators(moved)),
                                 MessageBox::Buttons::Ok, MessageBox::Icon::Information);
            } catch (const VostralError& moveError) {
                MessageBox::show(
                    nullptr,
                    moveError.description() +
                        QStringLiteral(" It stays where it is; Vostral asks again at the next start."),
                    MessageBox::Buttons::Ok, MessageBox::Icon::Critical);
            }
        }
        return false;
    }
}

/// Lists the runs that went wrong while the window was closed, once, and the items not backed up for a
/// while, once a day, with a way to their History; and records at the window's end that what it showed has
/// been seen.
void showUnseenOutcomes(Catalogue& catalogue, frmMain& window)
{
    QList<RunRecord> unseen;
    QList<ItemStatus> overdue;
    try {
        unseen = UnseenOutcomes::takeUnseen(catalogue);
    } catch (const VostralError& error) {
        // The window works without the list; the runs stay in History.
        std::fprintf(stderr, "vostral: %s\n", qPrintable(error.description()));
    }
    try {
        // Every item is looked at only once a day, not at every start (a large catalogue takes a moment).
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (Overdue::limitDays() > 0 && !UnseenOutcomes::overdueToldOn(now))
            overdue = UnseenOutcomes::takeOverdue(ItemStatus::all(catalogue, now, Overdue::limitDays()), now);
    } catch (const VostralError& error) {
        // The rows of the window say the same.
        std::fprintf(stderr, "vostral: %s\n", qPrintable(error.description()));
    }
    QObject::connect(&window, &QObject::destroyed, [&catalogue] {
        try {
            UnseenOutcomes::markSeen(catalogue);
        } catch (const VostralError& error) {
            std::fprintf(stderr, "vostral: %s\n", qPrintable(error.description()));
        }
    });
    if (unseen.isEmpty() && overdue.isEmpty())
        return;
    const int choice =
        MessageBox::choose(&window, UnseenOutcomes::noticeText(unseen, overdue),
                           {QStringLiteral("Open &History"), QStringLiteral("&Close")},
                           MessageBox::Icon::Warning, QStringLiteral("Runs that did not go well"));
    if (choice == 0)
        window.showHistory(std::nullopt);
}

/// The work of --list, --backup... and --history: in a terminal, with or without a display.
int runInTerminal(int argc, char* argv[], const CommandLineOptions& options,
                  const std::optional<VostralError>& folderError)
{
    const QCoreApplication core(argc, argv);
    if (folderError)
        print(stderr, QStringLiteral("vostral: %1 Vostral works in the folder it was started from, %2.\n")
                          .arg(folderError->description(), Platform::currentDirectory()));
    return runCommandLineMode(options);
}

} // namespace

void bringApplicationToFront()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow*>(window) || !window->isVisible())
            continue;
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->raise();
        window->activateWindow();
    }
    // A question or dialog the user has not answered yet stays on top, and has the keys.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

namespace {

/// When a copy of the program runs already, it is asked to bring its window to the front, and this start
/// ends with the exit status returned. Otherwise this copy goes on, and listens for later starts.
std::optional<int> handOverToRunningCopy(SingleInstance& instance)
{
    switch (instance.claim()) {
    case SingleInstance::Claim::First:
        QObject::connect(&instance, &SingleInstance::activationRequested, &bringApplicationToFront);
        return std::nullopt;
    case SingleInstance::Claim::HandedOver:
        print(stderr, QStringLiteral("vostral: already running; its window is brought to the front.\n"));
        return 0;
    case SingleInstance::Claim::Blocked:
        print(stderr, QStringLiteral("vostral: %1\n").arg(instance.problem()));
        MessageBox::show(nullptr, instance.problem(), MessageBox::Buttons::Ok, MessageBox::Icon::Critical);
        return 1;
    case SingleInstance::Claim::NoAnswer:
        MessageBox::show(nullptr,
                         QStringLiteral("Vostral is already running, but its window does not answer. "
                                        "Wait until it does, or close it, and start Vostral again."),
                         MessageBox::Buttons::Ok, MessageBox::Icon::Information);
        return 1;
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<frmMain> StartApplication(Catalogue& catalogue)
{
    if (!openCatalogue(catalogue))
        return nullptr;
    if (catalogue.isReadOnly())
        MessageBox::show(
            nullptr,
            QStringLiteral("The catalogue %1 can only be read: %2.\n\nIts items and their history can be "
                           "looked at, but no backup can be run, and items cannot be added, changed or "
                           "deleted, until the catalogue can be changed.")
                .arg(QDir::toNativeSeparators(catalogue.path()), catalogue.readOnlyReason()),
            MessageBox::Buttons::Ok, MessageBox::Icon::Information);

    if (!StartUp::legacyImportDue() || importLegacyItems(catalogue))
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
    showUnseenOutcomes(catalogue, *window);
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
    default:
        break;
    }

    // Nothing is read or written before it is known where the user's own folders are.
    if (const QString problem = Platform::missingHomeFolder(); !problem.isEmpty()) {
        print(stderr, QStringLiteral("vostral: %1\n").arg(problem));
        // The terminal's modes say the catalogue could not be used; a start of the window, that it could
        // not open.
        return options.isCommandLineMode() ? int(CommandLineMode::NothingWritten) : 1;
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
    if (options.isCommandLineMode())
        return runInTerminal(argc, argv, options, folderError);

    if (const QString missing = Platform::missingDisplay(); !missing.isEmpty()) {
        print(stderr, QStringLiteral("vostral: no display is available (%1), so the window cannot open. The "
                                     "command-line modes need none: see vostral --help.\n")
                          .arg(missing));
        return MissingDisplayStatus;
    }
    prepareWebEngineEnvironment();
    g_toolkitHandler = qInstallMessageHandler(adviseOnMissingDisplay);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_toolkitHandler);
    for (const HeldMessage& held : std::as_const(g_heldBack))
        passOn(held.type, QMessageLogContext(nullptr, 0, nullptr, held.category.constData()), held.text);
    g_heldBack.clear();
    QGuiApplication::setDesktopFileName(QStringLiteral(VOSTRAL_APP_ID));
    initResources();

    // Only a start that opens the window gets here: the command-line modes answer above.
    SingleInstance instance;
    if (const std::optional<int> status = handOverToRunningCopy(instance))
        return *status;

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
