// SPDX-License-Identifier: GPL-3.0-or-later
// Times a full visit of a 100,000-item catalogue and 1,000 stamps on random IDs, beside the same read
// done by the sqlite3 command.
//   bench_catalogue [items]
#include "catalogue/Catalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

// The first argument sets the item count; without one, 100,000 items are used.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Backup.mdb"));
    {
        Catalogue c;
        c.OpenCatalogue(path);
        // All the appends run inside one inTransaction call, and the enclosing scope destroys this
        // Catalogue, so the timed part below starts with a new Catalogue object and its own
        // OpenCatalogue.
        c.inTransaction([&] {
            for (int i = 0; i < items; ++i)
                c.AppendItem(QStringLiteral("Item %1 documents").arg(i),
                             QStringLiteral("/home/user/data/%1/").arg(i), QStringLiteral("*.*"), QString(),
                             i % 2 == 0);
        });
    }

    QElapsedTimer timer;
    timer.start();
    Catalogue c;
    c.OpenCatalogue(path);
    qint64 visited = 0;
    // Each row with a non-empty key adds one, so the visit does some work on every row. The time
    // includes the open above.
    c.ForEachItem([&](const ItemRowView& row) { visited += row.key.size() > 0; });
    const double visitMs = timer.nsecsElapsed() / 1e6;

    auto* random = QRandomGenerator::global();
    timer.restart();
    // bounded(items) gives 0 to items-1, so the IDs drawn run from 1 to items. With 100,000 items
    // they run from 1 to 100,000.
    for (int i = 0; i < 1000; ++i)
        c.StampItemById(1 + random->bounded(items), QStringLiteral("15/12/2026"), QStringLiteral("06:00:00"));
    const double stampMs = timer.nsecsElapsed() / 1e6;

    timer.restart();
    QProcess sqlite;
    // The rows go to the null device, so printing them to a terminal does not add to the measured
    // time.
    sqlite.setStandardOutputFile(QProcess::nullDevice());
    sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT * FROM Backups ORDER BY ID")});
    // With -1 the wait has no timeout.
    sqlite.waitForFinished(-1);
    const double sqliteMs = timer.nsecsElapsed() / 1e6;

    std::printf("items                         %d (visited %lld)\n", items, static_cast<long long>(visited));
    std::printf("open + ForEachItem            %.1f ms\n", visitMs);
    std::printf("sqlite3 command, same read    %.1f ms (process start included)\n", sqliteMs);
    std::printf("1000 x StampItemById          %.1f ms (%.2f ms each, synchronous=FULL)\n", stampMs,
                stampMs / 1000);
    return 0;
}
