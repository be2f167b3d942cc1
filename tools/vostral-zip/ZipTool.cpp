#include "ZipTool.h"

#include "Archiver.h"
#include "CommandLine.h"
#include "ProgressWindow.h"
#include "TextProgress.h"
#include "WindowProgress.h"

#include <QApplication>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<Archiver*> g_running{nullptr};

void stopOnSignal(int)
{
    // Stop cleanly: the temporary file goes, the previous archive stays.
    if (Archiver* a = g_running.load())
        a->cancel();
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

int runWindow(int argc, char** argv, const ArchiveOptions* options, const QString& usageError)
{
    QApplication app(argc, argv);
    ProgressWindow window;
    window.show();
    if (!options) {
        window.finishWithError(usageError);
        app.exec();
        return ArchiveResult::UsageError;
    }
    Archiver archiver(*options);
    WindowProgress sink;
    window.follow(&sink);
    QObject::connect(&window, &ProgressWindow::cancelRequested, &window, [&archiver] { archiver.cancel(); });
    int status = ArchiveResult::NotWritten;
    g_running = &archiver;
    QThread* worker = QThread::create([&] { status = archiver.run(sink).exitStatus(); });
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
    try {
        options = CommandLine::parse(arguments);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vostral-zip: %s\n\n%s", e.message().toLocal8Bit().constData(),
                     CommandLine::usage().toLocal8Bit().constData());
        if (presentation == Presentation::Window)
            runWindow(argc, argv, nullptr, e.message() + QStringLiteral("\n\n") + CommandLine::usage());
        return ArchiveResult::UsageError;
    }
    if (options.help) {
        std::fputs(CommandLine::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }

    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, stopOnSignal);
#endif
    if (presentation == Presentation::Window)
        return runWindow(argc, argv, &options, QString());

    TextProgress sink(stdout, stderr, presentation == Presentation::Terminal);
    Archiver archiver(options);
    g_running = &archiver;
    const int status = archiver.run(sink).exitStatus();
    g_running = nullptr;
    return status;
}
