#include "../common/TestUtil.h"
#include "app/Main.h"
#include "app/core/StartUp.h"
#include "app/frmSplash.h"
#include "catalogue/Catalogue.h"
#include "main/ItemListView.h"
#include "main/frmMain.h"
#include "platform/Platform.h"
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"
#include "ui/MessageBox.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using TestUtil::sqlite;

class TestStartUp : public QObject
{
    Q_OBJECT

    QString legacyPath() const { return QDir::homePath() + QStringLiteral("/backup/ktback.dbf"); }
    QString defaultCatalogue() const { return QDir::currentPath() + QStringLiteral("/Backup.mdb"); }

    void placeLegacyFile(const char* fixture)
    {
        QDir().mkpath(QDir::homePath() + QStringLiteral("/backup"));
        QFile::remove(legacyPath());
        QVERIFY(
            QFile::copy(QStringLiteral(VOSTRAL_TEST_DATA "/") + QString::fromLatin1(fixture), legacyPath()));
    }

    void resetSettings()
    {
        QFile::remove(SettingsStore::storeFilePath());
        QFile::remove(defaultCatalogue());
        QFile::remove(legacyPath());
    }

    /// The per-user data folder, removed with everything in it.
    QString freshDataFolder() const
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        [&] {
            QVERIFY(data.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + QLatin1Char('/')));
            QVERIFY(QDir(data).removeRecursively());
        }();
        return data;
    }

    QString importedRows() const
    {
        return sqlite(
            defaultCatalogue(),
            QStringLiteral(
                "SELECT APPLIC, quote(PATH), MASK, quote(\"GROUP\"), quote(DATE), quote(TIME), SUBS "
                "FROM Backups ORDER BY ID"));
    }

private slots:
    void initTestCase()
    {
        setApplicationIdentity();
        initResources();
        MessageBox::setScripted(true);
    }

    void init()
    {
        resetSettings();
        MessageBox::clearShown();
    }

    void firstStartWritesDataAndMarker()
    {
        Catalogue c;
        auto window = StartApplication(c);
        QVERIFY(window->isVisible());
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Data")),
                 QDir::toNativeSeparators(defaultCatalogue()));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Upgraded")), QStringLiteral("Yes"));
        QVERIFY(QFile::exists(defaultCatalogue()));
        QCOMPARE(window->panelText(1), QStringLiteral("Ready"));
        // The splash window is gone once the main window shows.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<frmSplash*>(w) || !w->isVisible());
    }

    void sentinelInAnyCaseMeansNoData()
    {
        SettingsStore::SaveConfig(QStringLiteral("Data"), QStringLiteral("#error#"));
        Catalogue c;
        StartApplication(c);
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Data")),
                 QDir::toNativeSeparators(defaultCatalogue()));
    }

    void storedDataIsUsed()
    {
        const QString other = QDir::currentPath() + QStringLiteral("/other.mdb");
        SettingsStore::SaveConfig(QStringLiteral("Data"), other);
        Catalogue c;
        StartApplication(c);
        QCOMPARE(c.path(), other);
        QVERIFY(!QFile::exists(defaultCatalogue()));
    }

    void importsLegacyItemsOnce()
    {
        placeLegacyFile("legacy-three.dbf");
        {
            Catalogue c;
            auto window = StartApplication(c);
            QCOMPARE(window->lvItems->model()->rowCount(), 3);
        }
        QCOMPARE(importedRows(),
                 QStringLiteral("Letters|'C:\\Data\\Letters\\'|*.doc|'Office'|NULL|NULL|0\n"
                                "Yearly accounts|'C:\\Accounts\\'|*.xls|NULL|NULL|NULL|1\n"
                                "Caf\u00e9 M\u00fcller|'C:\\Caf\u00e9\\'|-*.tmp|'Kunden'|NULL|NULL|0"));
        QVERIFY(!QFile::exists(legacyPath()));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Upgraded")), QStringLiteral("Yes"));

        // A legacy file that turns up later is never imported.
        placeLegacyFile("legacy-three.dbf");
        Catalogue again;
        StartApplication(again);
        QCOMPARE(sqlite(defaultCatalogue(), QStringLiteral("SELECT count(*) FROM Backups")),
                 QStringLiteral("3"));
        QVERIFY(QFile::exists(legacyPath()));
    }

    void markerInAnyCaseSkipsTheImport()
    {
        SettingsStore::SaveConfig(QStringLiteral("Upgraded"), QStringLiteral("yES"));
        placeLegacyFile("legacy-three.dbf");
        Catalogue c;
        StartApplication(c);
        QCOMPARE(sqlite(defaultCatalogue(), QStringLiteral("SELECT count(*) FROM Backups")),
                 QStringLiteral("0"));
        QVERIFY(QFile::exists(legacyPath()));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Upgraded")), QStringLiteral("Yes"));
    }

    void emptyLegacyTableIsDeletedAndMarked()
    {
        placeLegacyFile("legacy-empty.dbf");
        Catalogue c;
        StartApplication(c);
        QCOMPARE(sqlite(defaultCatalogue(), QStringLiteral("SELECT count(*) FROM Backups")),
                 QStringLiteral("0"));
        QVERIFY(!QFile::exists(legacyPath()));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Upgraded")), QStringLiteral("Yes"));
    }

    void unreadableLegacyFileImportsNothing_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("reason");
        QTest::newRow("truncated") << "legacy-truncated.dbf"
                                   << "truncated";
        QTest::newRow("missing field") << "legacy-nomask.dbf"
                                       << "\"MASK\"";
    }
    void unreadableLegacyFileImportsNothing()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, reason);
        placeLegacyFile(fixture.toLatin1().constData());
        const QByteArray before = TestUtil::fileHash(legacyPath());
        Catalogue c;
        try {
            StartApplication(c);
            QFAIL("the damaged legacy file was accepted");
        } catch (const VostralError& e) {
            QVERIFY2(e.description().contains(reason), qPrintable(e.description()));
        }
        QCOMPARE(sqlite(defaultCatalogue(), QStringLiteral("SELECT count(*) FROM Backups")),
                 QStringLiteral("0"));
        QCOMPARE(TestUtil::fileHash(legacyPath()), before);
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Upgraded")), QStringLiteral("#Error#"));
    }

    void catalogueThatIsNotOneStopsTheStart()
    {
        TestUtil::writeFile(defaultCatalogue(), "not a database");
        SettingsStore::SaveConfig(QStringLiteral("Data"), defaultCatalogue());
        const QByteArray before = TestUtil::fileHash(defaultCatalogue());
        Catalogue c;
        QVERIFY_THROWS_EXCEPTION(VostralError, StartApplication(c));
        QCOMPARE(TestUtil::fileHash(defaultCatalogue()), before);
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Upgraded")), QStringLiteral("#Error#"));
    }

    void worksInTheDataFolderWhereverItWasStarted()
    {
        const QString data = freshDataFolder();
        const QString home = QDir::currentPath();
        const auto backHome = qScopeGuard([&] { QDir::setCurrent(home); });
        QTemporaryDir elsewhere;
        QVERIFY(QDir::setCurrent(elsewhere.path()));

        Platform::enterWorkingFolder();
        QCOMPARE(QDir::currentPath(), data);
        QVERIFY(QFileInfo(data).isDir());

        // A first start makes its catalogue there, not where it was started from.
        Catalogue c;
        StartApplication(c);
        const QString catalogue = data + QStringLiteral("/Backup.mdb");
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Data")), QDir::toNativeSeparators(catalogue));
        QVERIFY(QFileInfo::exists(catalogue));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    void storedDataStaysWhenTheWorkingFolderChanges()
    {
        freshDataFolder();
        const QString other = QDir::currentPath() + QStringLiteral("/other.mdb");
        SettingsStore::SaveConfig(QStringLiteral("Data"), other);
        const QString home = QDir::currentPath();
        const auto backHome = qScopeGuard([&] { QDir::setCurrent(home); });
        Platform::enterWorkingFolder();
        Catalogue c;
        StartApplication(c);
        QCOMPARE(c.path(), other);
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Data")), other);
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/Backup.mdb")));
    }

    void dataFolderThatCannotBeMadeIsNamed()
    {
        // The data folder's parent is a file: nothing can be made below it.
        const QString blocker = QDir::currentPath() + QStringLiteral("/not-a-folder");
        TestUtil::writeFile(blocker, "x");
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        const QString home = QDir::currentPath();
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_DATA_HOME", saved);
            QDir::setCurrent(home);
        });
        qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
        try {
            Platform::enterWorkingFolder();
            QFAIL("a data folder below a file was accepted");
        } catch (const VostralError& e) {
            QVERIFY2(e.description().contains(blocker + QStringLiteral("/Vostral")),
                     qPrintable(e.description()));
            QVERIFY2(e.description().contains(QStringLiteral("Not a directory")),
                     qPrintable(e.description()));
        }
        QCOMPARE(QDir::currentPath(), home);
    }

    void pathReportNamesWhatThisStartUses()
    {
        const QString home = QDir::currentPath();
        const auto backHome = qScopeGuard([&] { QDir::setCurrent(home); });
        Platform::enterWorkingFolder();
        const QString data = QDir::currentPath();
        const QString program = QCoreApplication::applicationDirPath();
        const QString expected =
            QStringLiteral("data-folder=%1\nworking-folder=%1\nsettings=%2\ncatalogue=%1/Backup.mdb\n"
                           "archiver=%3/vostral-zip\nproduct-page=%4/share/vostral/doc/index.html\n")
                .arg(data, SettingsStore::storeFilePath(), program,
                     QDir::cleanPath(program + QStringLiteral("/..")));
        QCOMPARE(StartUp::pathReport(), expected);

        // What is stored is reported, and the report itself stores nothing.
        QVERIFY(!QFileInfo::exists(SettingsStore::storeFilePath()));
        SettingsStore::SaveConfig(QStringLiteral("Data"), QStringLiteral("/srv/items.mdb"));
        SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral("/opt/pk/pkzip25"));
        const QString report = StartUp::pathReport();
        QVERIFY2(report.contains(QStringLiteral("\ncatalogue=/srv/items.mdb\narchiver=/opt/pk/pkzip25\n")),
                 qPrintable(report));
    }

    void splashShowsTitleAndVersion()
    {
        frmSplash splash;
        QCOMPARE(splash.lblProductName->text(), QStringLiteral("Vostral"));
        QCOMPARE(splash.lblVersion->text(), QStringLiteral("Version 2.0.1"));
    }
};

QTEST_MAIN(TestStartUp)
#include "TestStartUp.moc"
