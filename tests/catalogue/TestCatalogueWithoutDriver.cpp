// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Catalogue.h"
#include "platform/VostralError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

/// A system without the SQLite driver of Qt: opening a catalogue says which package to install.
class TestCatalogueWithoutDriver : public QObject
{
    Q_OBJECT

    QTemporaryDir m_noPlugins;

private slots:
    void initTestCase()
    {
        // Qt finds its plugins, the SQLite driver among them, only in these folders: here, in none.
        QCoreApplication::setLibraryPaths({m_noPlugins.path()});
    }

    void openingNamesThePackageAndMakesNoFile()
    {
        const QString path = QDir::currentPath() + QStringLiteral("/Backup.mdb");
        Catalogue catalogue;
        try {
            catalogue.OpenCatalogue(path);
            QFAIL("a catalogue opened without its driver");
        } catch (const VostralError& e) {
            QVERIFY2(
                e.description().startsWith(QStringLiteral("The catalogue %1 could not be opened: the SQLite "
                                                          "driver of Qt (QSQLITE) is not installed.")
                                               .arg(QDir::toNativeSeparators(path))),
                qPrintable(e.description()));
            QVERIFY2(e.description().contains(QStringLiteral("libqt6sql6-sqlite")),
                     qPrintable(e.description()));
        }
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestCatalogueWithoutDriver)
#include "TestCatalogueWithoutDriver.moc"
