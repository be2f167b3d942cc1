// Appends and stamps items in a loop, printing "done ID N" after each pair is committed, until killed.
#include "catalogue/Catalogue.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const int start = QString::fromLocal8Bit(argv[2]).toInt();
    Catalogue catalogue;
    catalogue.OpenCatalogue(QString::fromLocal8Bit(argv[1]));
    for (int n = start;; ++n) {
        const qint64 id =
            catalogue.AppendItem(QStringLiteral("item %1").arg(n), QStringLiteral("/data/%1/").arg(n),
                                 QStringLiteral("*.*"), QString(), n % 2 == 0);
        catalogue.StampItemById(id, QStringLiteral("date %1").arg(n), QStringLiteral("time %1").arg(n));
        std::printf("done %lld %d\n", static_cast<long long>(id), n);
        std::fflush(stdout);
    }
}
