// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ZipTool.h"

#include "cli/CommandLine.h"
#include "cli/Maintenance.h"
#include "cli/ResultFile.h"
#include "cli/SignalWatcher.h"
#include "files/NativePath.h"
#include "jobs/Archiver.h"
#include "jobs/Extractor.h"
#include "jobs/Verifier.h"
#include "progress/ProgressWindow.h"
#include "progress/TeeProgress.h"
#include "progress/TextProgress.h"
#include "progress/WindowProgress.h"
#include "vostral-zip/ArchiverContract.h"

#include <QApplication>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

std::unique_ptr<ArchiveJob> makeJob(const ArchiveOptions& options)
{
    switch (options.operation) {
    case ArchiveOperation::Extract: {
        ExtractOptions extract;
        extract.target = options.target;
        extract.stripPrefix = options.from;
        extract.existing = options.overwrite     ? ExistingFiles::Replace
                           : options.missingOnly ? ExistingFiles::Leave
                                                 : ExistingFiles::Report;
        auto extractor = std::make_unique<Extractor>(options.archive, extract);
        extractor->setState(options.asOf);
        if (options.byNames)
            extractor->setNames(options.names);
        else
            extractor->setPatterns(options.patterns);
        return extractor;
    }
    case ArchiveOperation::Test:
        return std::make_unique<Verifier>(options.archive, options.patterns);
    case ArchiveOperation::Add:
    case ArchiveOperation::Versions:
    case ArchiveOperation::Prune:
    case ArchiveOperation::Repair:
        break;
    }
    return std::make_unique<Archiver>(options);
}

bool displayAvailable()
{
#ifdef Q_OS_WIN
    return true;
#else
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

int runWindow(int argc, char** argv, const ArchiveOptions* options, const QString& usageError,
              ArchiveResult& result)
{
    QApplication app(argc, argv);
    ProgressWindow window;
    window.show();
    if (!options) {
        window.finishWithError(usageError);
        SignalWatcher::setHandler([&app] { QMetaObject::invokeMethod(&app, &QApplication::quit); });
        app.exec();
        SignalWatcher::setHandler(nullptr);
        return ArchiveResult::UsageError;
    }
    std::unique_ptr<ArchiveJob> job = makeJob(*options);
    window.setOperation(options->operation);
    WindowProgress sink;
    window.follow(&sink);
    // A run nobody waits at (a batch of backups) closes its window after every end: its outcome is told
    // elsewhere, and the next run must not wait for someone to press Close.
    window.setCloseAfterEveryRun(qEnvironmentVariableIntValue(ArchiverContract::UnattendedVariable) == 1);
    window.setSleepHeld(qEnvironmentVariableIntValue(ArchiverContract::SleepHeldVariable) == 1);
    // A supervisor that takes the result keeps the output in its journal: it gets the same plain account
    // of the run as without a window, so that what the window showed is kept.
    TextProgress account(stdout, stderr, false);
    account.setOperation(options->operation);
    TeeProgress both(sink, account);
    const bool supervised = !qEnvironmentVariableIsEmpty(ArchiverContract::ResultVariable);
    ProgressSink& reports = supervised && !::isatty(STDOUT_FILENO) ? static_cast<ProgressSink&>(both) : sink;
    QObject::connect(&window, &ProgressWindow::cancelRequested, &window, [&job] { job->cancel(); });
    // A stop from outside (the session ends, a kill) ends the window as soon as the run has stopped:
    // nobody may be there to press Close. The last of the two to happen quits.
    std::atomic<bool> stopped{false}, runDone{false};
    auto quitWhenBoth = [&] {
        QMetaObject::invokeMethod(&app, [&] {
            if (stopped && runDone)
                app.quit();
        });
    };
    int status = ArchiveResult::NotWritten;
    QThread* worker = QThread::create([&] {
        result = job->run(reports);
        status = result.exitStatus();
        // The result is handed over when the work ends, not when the user closes the window.
        ResultFile::writeIfAsked(result, status);
        runDone = true;
        quitWhenBoth();
    });
    SignalWatcher::setHandler([&] {
        stopped = true;
        job->cancel();
        quitWhenBoth();
    });
    worker->start();
    app.exec();
    // The window is gone only once the run has finished (closing a running window cancels it).
    worker->wait();
    SignalWatcher::setHandler(nullptr);
    delete worker;
    return status;
}

bool hasControllingTerminal()
{
    // A program started detached from a desktop program (in a session of its own) may still have its
    // standard output on the terminal that desktop program was started from; that terminal is not the
    // user's view of this run.
    const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

ZipTool::Presentation ZipTool::choosePresentation(bool textForced)
{
    if (::isatty(STDOUT_FILENO) && hasControllingTerminal())
        return Presentation::Terminal;
    if (textForced || qEnvironmentVariableIntValue(ArchiverContract::TextVariable) == 1 ||
        !displayAvailable())
        return Presentation::PlainText;
    return Presentation::Window;
}

int ZipTool::main(int argc, char** argv)
{
    // Before any thread starts, so that every thread leaves the stop signals to the watcher.
    SignalWatcher::start();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << NativePath::decode(QByteArray(argv[i])); // paths keep their exact bytes
    const bool textForced = arguments.contains(QStringLiteral("--text"), Qt::CaseInsensitive);
    const Presentation presentation = choosePresentation(textForced);

    ArchiveOptions options;
    ArchiveResult result;
    try {
        options = CommandLine::parse(arguments);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vostral-zip: %s\n\n%s",
                     TextProgress::escaped(e.message()).toLocal8Bit().constData(),
                     CommandLine::usage().toLocal8Bit().constData());
        result.fatal = result.reason = e.message();
        ResultFile::writeIfAsked(result, ArchiveResult::UsageError);
        if (presentation == Presentation::Window)
            runWindow(argc, argv, nullptr, e.message() + QStringLiteral("\n\n") + CommandLine::usage(),
                      result);
        return ArchiveResult::UsageError;
    }
    // Asked for on a command line, the answer goes there, never into a window.
    if (options.help || options.version) {
        std::fputs((options.help ? CommandLine::usage() : CommandLine::version()).toLocal8Bit().constData(),
                   stdout);
        return 0;
    }

    // What the program that started this run asks besides the command line.
    options.versions = qEnvironmentVariableIntValue(ArchiverContract::VersionsVariable) == 1;
    if (options.keep.isEmpty())
        options.keep = qEnvironmentVariable(ArchiverContract::KeepVariable);
    options.now = qEnvironmentVariable(ArchiverContract::NowVariable).toLongLong();
    if (options.operation == ArchiveOperation::Versions || options.operation == ArchiveOperation::Prune ||
        options.operation == ArchiveOperation::Repair)
        return maintenance::run(options, stdout, stderr);

    if (presentation == Presentation::Window)
        return runWindow(argc, argv, &options, QString(), result);

    TextProgress sink(stdout, stderr, presentation == Presentation::Terminal);
    sink.setOperation(options.operation);
    std::unique_ptr<ArchiveJob> job = makeJob(options);
    // Stop cleanly: the temporary file goes, the previous archive (or the file being replaced) stays.
    SignalWatcher::setHandler([&job] { job->cancel(); });
    result = job->run(sink);
    const int status = result.exitStatus();
    SignalWatcher::setHandler(nullptr);
    ResultFile::writeIfAsked(result, status);
    return status;
}
