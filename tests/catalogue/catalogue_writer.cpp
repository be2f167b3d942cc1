// SPDX-License-Identifier: GPL-3.0-or-later
// Appends and stamps items in a loop, printing "done ID N" after each pair is committed: until killed, or
// for COUNT pairs. Further arguments are SQL statements run on the catalogue's own connection once it is
// open, so that a test can weaken the catalogue's settings and see its checks fail.
//   catalogue_writer PATH START [COUNT [SQL...]]
#include "catalogue/Catalogue.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const int start = QString::fromLocal8Bit(argv[2]).toInt();
    const int count = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : -1;
    Catalogue catalogue;
    catalogue.OpenCatalogue(QString::fromLocal8Bit(argv[1]));
    for (int i = 4; i < argc; ++i) {
        QSqlQuery query(QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst()));
        if (!query.exec(QString::fromLocal8Bit(argv[i]))) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            return 2;
        }
    }
    for (int n = start; count < 0 || n < start + count; ++n) {
        const qint64 id =
            catalogue.AppendItem(QStringLiteral("item %1").arg(n), QStringLiteral("/data/%1/").arg(n),
                                 QStringLiteral("*.*"), QString(), n % 2 == 0);
        catalogue.StampItemById(id, QStringLiteral("date %1").arg(n), QStringLiteral("time %1").arg(n));
        std::printf("done %lld %d\n", static_cast<long long>(id), n);
        std::fflush(stdout);
    }
}
