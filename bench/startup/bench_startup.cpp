// SPDX-License-Identifier: GPL-3.0-or-later
// Times the start-up sequence to the shown main window over a catalogue of many items, and reports the
// peak memory of the process. Runs in a temporary home so no real settings are touched.
//   bench_startup [items]     (QT_QPA_PLATFORM=offscreen, or under xvfb-run)
#include "app/Main.h"
#include "catalogue/Catalogue.h"
#include "main/frmMain.h"
#include "ui/MessageBox.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char* argv[])
{
    const int items = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    QDir::setCurrent(home.path());
    {
        Catalogue c;
        c.OpenCatalogue(home.filePath(QStringLiteral("Backup.mdb")));
        c.inTransaction([&] {
            for (int i = 0; i < items; ++i)
                c.AppendItem(QStringLiteral("Item %1 documents").arg(i),
                             QStringLiteral("/home/user/data/%1/").arg(i), QStringLiteral("*.*"), QString(),
                             i % 2 == 0);
        });
    }
    struct rusage before
    {};
    getrusage(RUSAGE_SELF, &before);

    QElapsedTimer timer;
    timer.start();
    QApplication app(argc, argv);
    setApplicationIdentity();
    initResources();
    // The items were never backed up: the start-up tells so in a notice, which nobody is there to close.
    // It is built and answered ("Close", its last button) without a dialog on the screen, so that what
    // the start-up computes for it is still measured.
    MessageBox::setScripted(true);
    MessageBox::setAnswerer([](const MessageBox::Shown& shown) {
        return shown.choices.isEmpty() ? int(MessageBox::Ok) : int(shown.choices.size()) - 1;
    });
    Catalogue catalogue;
    auto window = StartApplication(catalogue);
    QApplication::processEvents();
    const double shownMs = timer.nsecsElapsed() / 1e6;

    struct rusage after
    {};
    getrusage(RUSAGE_SELF, &after);
    std::printf("items                        %d\n", items);
    std::printf("start-up to main window      %.0f ms\n", shownMs);
    std::printf("peak memory (max RSS)        %.0f MB (%.0f MB before the application started)\n",
                after.ru_maxrss / 1024.0, before.ru_maxrss / 1024.0);
    return 0;
}
