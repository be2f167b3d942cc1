// SPDX-License-Identifier: GPL-3.0-or-later
// Times the History window over a journal of 100,000 runs of 50 items: the first page of its model, the
// window opened and painted (for all items and for one), the main window's read of each item's last
// run, and a walk through every page.
//   QT_QPA_PLATFORM=offscreen bench_history [runs]
#include "catalogue/Catalogue.h"
#include "history/HistoryModel.h"
#include "history/frmHistory.h"
#include "journal/RunMonitor.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdio>

namespace {

// Runs are spread over this many items. Run i belongs to item 1 + i % 50, so run 1 goes to item 2
// and run 50 to item 1.
constexpr int Items = 50;

/// Fills the journal through a connection of its own, in one transaction (far faster than one
/// transaction per run, which is how the program writes).
bool fill(const QString& path, int runs)
{
    {
        // The connection has its own name, so it does not clash with the connections the program
        // opens. It is removed after this scope.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        if (!db.open())
            return false;
        QSqlQuery query(db);
        query.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        db.transaction();
        // The ten placeholders take, in order, ITEM, STATE, STARTED, ENDED, EXIT_STATUS,
        // FILES_STORED, FILES_NOT_STORED, REASON, OUTPUT and CHANGE. The addBindValue calls below
        // must keep that order.
        query.prepare(QStringLiteral(
            "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, ENDED, STAMP_DATE, STAMP_TIME, PROGRAM, "
            "ARGUMENTS, "
            "ARCHIVE, EXIT_STATUS, FILES_SELECTED, FILES_STORED, FILES_NOT_STORED, BYTES_READ, "
            "BYTES_WRITTEN, "
            "REASON, OUTPUT, CHANGE) VALUES (?, 'backup', ?, ?, ?, '01/01/2026', '10:00:00', "
            "'/usr/bin/vostral-zip', ' -add -max -dir=root /media/usb/Item /home/ann/Item/*.*', "
            "'/media/usb/Item.zip', ?, 1204, ?, ?, 222298112, 84934656, ?, ?, ?)"));
        QSqlQuery problem(db);
        problem.prepare(QStringLiteral("INSERT INTO RunProblems (RUN, PATH, REASON) VALUES (?, ?, ?)"));
        // Every run carries the same output of 40 identical lines.
        const QString output = QStringLiteral("adding: home/ann/Item/file.doc (deflated 61%)\n").repeated(40);
        const QDateTime start = QDateTime(QDate(2020, 1, 1), QTime(10, 0), Qt::UTC);
        for (int i = 1; i <= runs; ++i) {
            // Every tenth run is partial and every 25th failed, and failed is tested first. In 100
            // runs, 25, 50, 75 and 100 fail, 8 are partial and 88 are ok.
            const bool partial = i % 10 == 0, failed = i % 25 == 0;
            // Runs start 600 seconds apart, so run 1 starts at 10:10 UTC on the first day, and
            // each run ends 4.1 seconds after it starts.
            const QDateTime started = start.addSecs(qint64(i) * 600);
            query.addBindValue(1 + i % Items);
            query.addBindValue(failed ? "failed" : partial ? "partial" : "ok");
            query.addBindValue(started.toString(Qt::ISODateWithMs));
            query.addBindValue(started.addMSecs(4100).toString(Qt::ISODateWithMs));
            query.addBindValue(failed ? 3 : partial ? 1 : 0);
            query.addBindValue(failed ? 0 : partial ? 1202 : 1204);
            query.addBindValue(failed ? 0 : partial ? 2 : 0);
            query.addBindValue(failed ? QStringLiteral("no space left on device") : QString());
            query.addBindValue(output);
            query.addBindValue(i);
            if (!query.exec()) {
                std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
                return false;
            }
            // Only runs that are partial and not failed get problem rows, two each. Their RUN is
            // the loop index i.
            if (partial && !failed)
                for (const char* name : {"locked.doc", "pipe"}) {
                    problem.addBindValue(i);
                    problem.addBindValue(QStringLiteral("/home/ann/Item/%1").arg(QLatin1String(name)));
                    problem.addBindValue(QStringLiteral("Permission denied"));
                    problem.exec();
                }
        }
        db.commit();
        db.close();
    }
    // The connection is removed only after the scope above has destroyed the QSqlDatabase and its
    // queries.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return true;
}

double ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    initResources();
    const int runs = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Backup.db"));
    {
        // The 50 items are appended through a Catalogue before fill adds runs to the same file
        // through its own connection.
        Catalogue c;
        c.OpenCatalogue(path);
        c.inTransaction([&] {
            for (int i = 0; i < Items; ++i)
                c.AppendItem(QStringLiteral("Item %1").arg(i), QStringLiteral("/home/ann/Item%1/").arg(i),
                             QStringLiteral("*.*"), QString(), true);
        });
    }
    // If the fill fails, the benchmark ends with status 1 and prints no timings.
    if (!fill(path, runs))
        return 1;

    Catalogue catalogue;
    catalogue.OpenCatalogue(path);
    QElapsedTimer timer;

    timer.start();
    // The timing covers building the monitor and reading the last run of each item.
    RunMonitor monitor(catalogue.store());
    const qsizetype latest = monitor.latestRuns().size();
    const double latestMs = ms(timer);

    timer.restart();
    HistoryModel model(catalogue, std::nullopt);
    // A single fetchMore on the root index reads the first page.
    model.fetchMore(QModelIndex());
    const double firstPageMs = ms(timer);

    double windowMs[2] = {};
    // Pass 0 opens the window for all items (nullopt), and pass 1 opens it for item 7 only.
    for (int one = 0; one < 2; ++one) {
        timer.restart();
        frmHistory window(catalogue, one ? std::optional<qint64>(7) : std::nullopt, QStringLiteral("Item 6"),
                          &monitor);
        window.show();
        // If the offscreen window is never exposed, the benchmark stops with status 1.
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        // Painted once, with the first rows and the selected run's details.
        window.grab();
        windowMs[one] = ms(timer);
        // A window whose model has no rows ends the run with status 1, so an empty result is never
        // reported as a time.
        if (window.model()->rowCount() == 0)
            return 1;
    }

    timer.restart();
    // The count starts at 1 for the page already fetched above, and this walk uses that same
    // model.
    int pages = 1;
    while (model.canFetchMore(QModelIndex())) {
        model.fetchMore(QModelIndex());
        ++pages;
    }
    const double allMs = ms(timer);

    std::printf("runs in the journal                     %d of %d items (%d rows read in %d pages)\n", runs,
                Items, model.rowCount(), pages);
    std::printf("main window: last run of each item      %.1f ms (%lld items)\n", latestMs,
                static_cast<long long>(latest));
    std::printf("History model: first page (%d runs)    %.1f ms\n", HistoryModel::PageSize, firstPageMs);
    std::printf("History window, all items: shown        %.1f ms\n", windowMs[0]);
    std::printf("History window, one item: shown         %.1f ms\n", windowMs[1]);
    std::printf("every page, to the oldest run           %.1f ms\n", allMs);
    return 0;
}
