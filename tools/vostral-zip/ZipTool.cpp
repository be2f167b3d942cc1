#include "ZipTool.h"

#include "Archiver.h"
#include "CommandLine.h"
#include "Extractor.h"
#include "ProgressWindow.h"
#include "ResultFile.h"
#include "TextProgress.h"
#include "Verifier.h"
#include "WindowProgress.h"

#include <QApplication>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

std::atomic<ArchiveJob*> g_running{nullptr};

void stopOnSignal(int)
{
    // Stop cleanly: the temporary file goes, the previous archive (or the file being replaced) stays.
    if (ArchiveJob* job = g_running.load())
        job->cancel();
}

std::unique_ptr<ArchiveJob> makeJob(const ArchiveOptions& options)
{
    switch (options.operation) {
    case ArchiveOperation::Extract: {
        ExtractOptions extract;
        extract.target = options.target;
        extract.existing = options.overwrite     ? ExistingFiles::Replace
                           : options.missingOnly ? ExistingFiles::Leave
                                                 : ExistingFiles::Report;
        auto extractor = std::make_unique<Extractor>(options.archive, extract);
        extractor->setPatterns(options.patterns);
        return extractor;
    }
    case ArchiveOperation::Test:
        return std::make_unique<Verifier>(options.archive, options.patterns);
    case ArchiveOperation::Add:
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
        app.exec();
        return ArchiveResult::UsageError;
    }
    std::unique_ptr<ArchiveJob> job = makeJob(*options);
    window.setOperation(options->operation);
    WindowProgress sink;
    window.follow(&sink);
    QObject::connect(&window, &ProgressWindow::cancelRequested, &window, [&job] { job->cancel(); });
    int status = ArchiveResult::NotWritten;
    g_running = job.get();
    QThread* worker = QThread::create([&] {
        result = job->run(sink);
        status = result.exitStatus();
        // The result is handed over when the work ends, not when the user closes the window.
        ResultFile::writeIfAsked(result, status);
    });
    worker->start();
    app.exec();
    // The window is gone only once the run has finished (closing a running window cancels it).
    worker->wait();
    delete worker;
    g_running = nullptr;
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
    if (textForced || qEnvironmentVariableIntValue("VOSTRAL_ZIP_TEXT") == 1 || !displayAvailable())
        return Presentation::PlainText;
    return Presentation::Window;
}

int ZipTool::main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool textForced = arguments.contains(QStringLiteral("--text"), Qt::CaseInsensitive);
    const Presentation presentation = choosePresentation(textForced);

    ArchiveOptions options;
    ArchiveResult result;
    try {
        options = CommandLine::parse(arguments);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vostral-zip: %s\n\n%s", e.message().toLocal8Bit().constData(),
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

    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, stopOnSignal);
#endif
    int status = ArchiveResult::NotWritten;
    if (presentation == Presentation::Window) {
        status = runWindow(argc, argv, &options, QString(), result);
    } else {
        TextProgress sink(stdout, stderr, presentation == Presentation::Terminal);
        sink.setOperation(options.operation);
        std::unique_ptr<ArchiveJob> job = makeJob(options);
        g_running = job.get();
        result = job->run(sink);
        status = result.exitStatus();
        g_running = nullptr;
        ResultFile::writeIfAsked(result, status);
    }
    return status;
}
