// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/TestUtil.h"
#include "app/Main.h"
#include "app/core/StartUp.h"
#include "app/core/UnseenOutcomes.h"
#include "app/frmSplash.h"
#include "catalogue/Catalogue.h"
#include "history/HistoryModel.h"
#include "history/frmHistory.h"
#include "main/ItemListView.h"
#include "main/frmMain.h"
#include "options/frmOptions.h"
#include "platform/Platform.h"
#include "platform/ProcessIdentity.h"
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"
#include "ui/MessageBox.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using TestUtil::sqlite;

namespace {

/// Acts on the Options dialog once something opens it modally, inside its own event loop.
void onOptions(std::function<void(frmOptions&)> action)
{
    // Parented to qApp so the timer outlives this call; it keeps ticking every 10 ms while the
    // code under test blocks in a dialog's modal event loop, because a modal loop still delivers
    // timer events.
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        // activeModalWidget gives whatever modal window is on top. A message box shown before the
        // Options dialog is not a frmOptions, so this tick does nothing and the poll waits for the
        // next one.
        auto* options = qobject_cast<frmOptions*>(QApplication::activeModalWidget());
        if (!options)
            return;
        // Stopping before acting makes the action run at most once, even if it opens further modal
        // windows. deleteLater avoids destroying the timer inside its own timeout handler.
        poll->stop();
        poll->deleteLater();
        action(*options);
    });
    poll->start();
}

/// Types a catalogue path into the Options dialog and presses OK.
std::function<void(frmOptions&)> chooseCatalogue(const QString& path)
{
    // The path is captured by value because the lambda runs later, from the poll timer, after the
    // caller's string may be gone.
    return [path](frmOptions& options) {
        // The line edit and OK button are looked up by object name, so these names must match the
        // ones frmOptions gives its widgets.
        options.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(path);
        options.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    };
}

} // namespace

// Each test starts from the state that init leaves: no settings store, no catalogue and no legacy
// file. Message boxes answer from a script. The test calls StartApplication and then checks the
// stored settings, the files, the catalogue's rows and the messages that were recorded.
class TestStartUp : public QObject
{
    Q_OBJECT

    QString legacyPath() const { return QDir::homePath() + QStringLiteral("/backup/ktback.dbf"); }
    // The default catalogue follows the current folder. Tests that call
    // Platform::enterWorkingFolder therefore expect it in the data folder, and their scope guards
    // move back so that later tests expect it where they started.
    QString defaultCatalogue() const { return QDir::currentPath() + QStringLiteral("/Backup.mdb"); }

    // QFile::copy does not overwrite an existing target, so the old legacy file is removed first.
    // A failing QVERIFY here returns from this helper only, and the calling test goes on.
    void placeLegacyFile(const char* fixture)
    {
        QDir().mkpath(QDir::homePath() + QStringLiteral("/backup"));
        QFile::remove(legacyPath());
        QVERIFY(
            QFile::copy(QStringLiteral(VOSTRAL_TEST_DATA "/") + QString::fromLatin1(fixture), legacyPath()));
    }

    // These are the three files a start reads or writes. Removing them makes each test a first
    // start.
    void resetSettings()
    {
        QFile::remove(SettingsStore::storeFilePath());
        QFile::remove(defaultCatalogue());
        QFile::remove(legacyPath());
    }

    /// The per-user data folder, removed with everything in it.
    QString freshDataFolder() const
    {
        // On Linux this location lies below XDG_DATA_HOME and is named after the application
        // identity that is set in initTestCase.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // QVERIFY returns from its enclosing function without a value, so it cannot appear
        // directly in a QString function; the lambda gives it a void one. The prefix check keeps
        // the recursive removal inside the test's XDG_DATA_HOME.
        [&] {
            QVERIFY(data.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + QLatin1Char('/')));
            QVERIFY(QDir(data).removeRecursively());
        }();
        return data;
    }

    // The sqlite helper joins columns with '|' and rows with newlines. quote() prints NULL as NULL
    // and text in single quotes, so the comparison tells an empty string apart from a missing
    // value.
    QString importedRows() const
    {
        return sqlite(
            defaultCatalogue(),
            QStringLiteral(
                "SELECT APPLIC, quote(PATH), MASK, quote(\"GROUP\"), quote(DATE), quote(TIME), SUBS "
                "FROM Backups ORDER BY ID"));
    }

private slots:
    // Runs once, before any test asks for a settings path or data location that depends on the
    // application identity.
    void initTestCase()
    {
        setApplicationIdentity();
        initResources();
        // In scripted mode each message is recorded and answered by the answerer set in init, or
        // by setNextAnswer, instead of waiting for a user.
        MessageBox::setScripted(true);
    }

    // Runs before every test function and before every data row.
    void init()
    {
        resetSettings();
        MessageBox::setScripted(true);
        // Tests index shown() from 0 (constFirst, at(1)), so it must hold only this test's
        // messages.
        MessageBox::clearShown();
        // A choice nobody scripted takes its last button ("Quit" at a catalogue that cannot be opened), so
        // that a failing test ends instead of asking for ever.
        MessageBox::setAnswerer([](const MessageBox::Shown& shown) {
            // For example, a question with three choices gets the answer 2, its last choice.
            if (shown.buttons == MessageBox::Buttons::Choice)
                return static_cast<int>(shown.choices.size()) - 1;
            // A Yes/No question gets Yes and any other kind gets Ok. setNextAnswer overrides this
            // for a single question only, which secondFailureAsksAgain relies on.
            return shown.buttons == MessageBox::Buttons::YesNo ? int(MessageBox::Yes) : int(MessageBox::Ok);
        });
    }

    // With nothing stored, a start makes Backup.mdb in the current folder, stores its native path
    // as Data, and sets Upgraded to Yes even though there is no legacy file.
    void firstStartWritesDataAndMarker()
    {
        Catalogue c;
        auto window = StartApplication(c);
        QVERIFY(window->isVisible());
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Data")),
                 QDir::toNativeSeparators(defaultCatalogue()));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Upgraded")), QStringLiteral("Yes"));
        QVERIFY(QFile::exists(defaultCatalogue()));
        // Status panel 1 reads "Ready" once the start has finished.
        QCOMPARE(window->panelText(1), QStringLiteral("Ready"));
        // The splash window is gone once the main window shows.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<frmSplash*>(w) || !w->isVisible());
    }

    void sentinelInAnyCaseMeansNoData()
    {
        // The lowercase "#error#" must count as no stored path, just as "#Error#" does, so a
        // default catalogue is made and stored.
        SettingsStore::SaveConfig(QStringLiteral("Data"), QStringLiteral("#error#"));
        Catalogue c;
        StartApplication(c);
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Data")),
                 QDir::toNativeSeparators(defaultCatalogue()));
    }

    // A stored path is used exactly as written, not converted to native separators, and no default
    // catalogue is made beside it.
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
            // The inner block ends the window and the catalogue before the file is read directly
            // through sqlite.
            Catalogue c;
            auto window = StartApplication(c);
            QCOMPARE(window->lvItems->model()->rowCount(), 3);
        }
        // This shows how legacy fields map to columns: empty group, date and time become NULL,
        // SUBS becomes 0 or 1, and non-ASCII text, paths and masks are kept as they were.
        QCOMPARE(importedRows(),
                 QStringLiteral("Letters|'C:\\Data\\Letters\\'|*.doc|'Office'|NULL|NULL|0\n"
                                "Yearly accounts|'C:\\Accounts\\'|*.xls|NULL|NULL|NULL|1\n"
                                "Caf\u00e9 M\u00fcller|'C:\\Caf\u00e9\\'|-*.tmp|'Kunden'|NULL|NULL|0"));
        // A successful import deletes the legacy file and writes the marker.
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
        // "yES" must count as the marker. After the start it reads back as "Yes".
        SettingsStore::SaveConfig(QStringLiteral("Upgraded"), QStringLiteral("yES"));
        placeLegacyFile("legacy-three.dbf");
        Catalogue c;
        StartApplication(c);
        QCOMPARE(sqlite(defaultCatalogue(), QStringLiteral("SELECT count(*) FROM Backups")),
                 QStringLiteral("0"));
        QVERIFY(QFile::exists(legacyPath()));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Upgraded")), QStringLiteral("Yes"));
    }

    // A legacy file with no rows is treated as imported: it is deleted and the marker is set.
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

    // A legacy file that cannot be read is reported as before; then the user goes on, and no data is lost.
    void damagedLegacyFileLetsTheUserGoOn_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("choice");     // 0 leave it, 1 skip it, 2 move it aside
        QTest::addColumn<bool>("nameTaken"); // the aside name is taken already
        // The rows cover both ways a file can be unreadable, each of the three choices, and an
        // aside name that is already taken.
        QTest::newRow("truncated, left") << "legacy-truncated.dbf"
                                         << "truncated" << 0 << false;
        QTest::newRow("missing field, left") << "legacy-nomask.dbf"
                                             << "\"MASK\"" << 0 << false;
        QTest::newRow("truncated, skipped") << "legacy-truncated.dbf"
                                            << "truncated" << 1 << false;
        QTest::newRow("missing field, moved aside") << "legacy-nomask.dbf"
                                                    << "\"MASK\"" << 2 << false;
        QTest::newRow("moved aside, name taken") << "legacy-truncated.dbf"
                                                 << "truncated" << 2 << true;
    }
    void damagedLegacyFileLetsTheUserGoOn()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, reason);
        QFETCH(int, choice);
        QFETCH(bool, nameTaken);
        placeLegacyFile(fixture.toLatin1().constData());
        // When this name is taken, "-2" is added to it. Both names are cleared so that one data
        // row does not leave files for the next.
        const QString aside = legacyPath() + QStringLiteral(".not-imported");
        QFile::remove(aside);
        QFile::remove(aside + QStringLiteral("-2"));
        if (nameTaken)
            TestUtil::writeFile(aside, "an earlier file");
        // The hash proves that the bytes are unchanged, whether the file stays in place or is
        // moved.
        const QByteArray before = TestUtil::fileHash(legacyPath());

        // The answer is the index of the choice taken in the three-way question.
        MessageBox::setNextAnswer(choice);
        Catalogue c;
        auto window = StartApplication(c);
        QVERIFY(window && window->isVisible());

        // The question about the damaged file must be the first message shown.
        const MessageBox::Shown asked = MessageBox::shown().constFirst();
        QCOMPARE(asked.buttons, MessageBox::Buttons::Choice);
        QCOMPARE(asked.choices.size(), 3);
        // The message of an unreadable file is kept: number, file and reason.
        QVERIFY2(
            asked.prompt.startsWith(QStringLiteral("Run-time error '%1'").arg(ErrorNumber::LegacyFile)) &&
                asked.prompt.contains(QDir::toNativeSeparators(legacyPath())) &&
                asked.prompt.contains(reason),
            qPrintable(asked.prompt));
        QCOMPARE(sqlite(defaultCatalogue(), QStringLiteral("SELECT count(*) FROM Backups")),
                 QStringLiteral("0"));
        // Only skipping (1) writes the marker. Leaving the file or moving it aside leaves Upgraded
        // reading "#Error#" after this start.
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Upgraded")),
                 choice == 1 ? QStringLiteral("Yes") : QStringLiteral("#Error#"));
        // For example, in the "moved aside, name taken" row the existing ktback.dbf.not-imported
        // keeps its content and the legacy file becomes ktback.dbf.not-imported-2.
        const QString movedTo = nameTaken ? aside + QStringLiteral("-2") : aside;
        QCOMPARE(TestUtil::fileHash(choice == 2 ? movedTo : legacyPath()), before);
        QCOMPARE(QFile::exists(legacyPath()), choice != 2);
        if (nameTaken)
            QCOMPARE(TestUtil::fileHash(aside),
                     QCryptographicHash::hash("an earlier file", QCryptographicHash::Sha256));
        if (choice == 2) {
            // A clear note of where it went.
            QCOMPARE(MessageBox::shown().size(), 2);
            QVERIFY2(MessageBox::shown().at(1).prompt.contains(QDir::toNativeSeparators(movedTo)),
                     qPrintable(MessageBox::shown().at(1).prompt));
        }
        // Ends the first window before the second start.
        window.reset();

        // The next start asks again only about a file left in place; a skipped one is never read again.
        MessageBox::clearShown();
        // If the file is asked about again, answer "leave it" again.
        MessageBox::setNextAnswer(0);
        Catalogue next;
        QVERIFY(StartApplication(next));
        // Only a file left in place is asked about again. A skipped file is held back by the
        // marker, and after a move no legacy file remains, so that start sets Yes as a plain first
        // start does.
        QCOMPARE(MessageBox::shown().size(), choice == 0 ? 1 : 0);
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Upgraded")),
                 choice == 0 ? QStringLiteral("#Error#") : QStringLiteral("Yes"));
        QCOMPARE(TestUtil::fileHash(choice == 2 ? movedTo : legacyPath()), before);
    }

    // A catalogue that cannot be opened is reported as before; the user may then name another one in the
    // Options dialog, or quit. The file is left as it was.
    void catalogueThatCannotBeOpenedLetsTheUserChoose_data()
    {
        QTest::addColumn<QString>("chosen"); // what the user names in the Options dialog; empty: quits
        QTest::addColumn<bool>("exists");    // the chosen file is a catalogue already
        QTest::newRow("quit") << QString() << false;
        QTest::newRow("a new catalogue") << "fresh.mdb" << false;
        QTest::newRow("another catalogue") << "other.mdb" << true;
    }
    void catalogueThatCannotBeOpenedLetsTheUserChoose()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, exists);
        // A plain text file stored as Data makes the open fail with NotACatalogue.
        TestUtil::writeFile(defaultCatalogue(), "not a database");
        SettingsStore::SaveConfig(QStringLiteral("Data"), defaultCatalogue());
        // The item of the other catalogue was never backed up; the overdue notice has a test of its own.
        SettingsStore::SaveConfig(QStringLiteral("OverdueDays"), QStringLiteral("0"));
        const QByteArray before = TestUtil::fileHash(defaultCatalogue());
        const QString other = QDir::currentPath() + QLatin1Char('/') + chosen;
        QFile::remove(other);
        // The existing catalogue is built through Catalogue itself, with one item, and is closed
        // when the block ends.
        if (exists) {
            Catalogue made;
            made.OpenCatalogue(other);
            made.AppendItem(QStringLiteral("Letters"), QString(), QString(), QString(), false);
        }

        // In the "quit" row no Options poll is set, and the default answerer picks the last
        // choice, Quit. Otherwise choice 0 opens the Options dialog and the poll types the path
        // in.
        if (!chosen.isEmpty()) {
            MessageBox::setNextAnswer(0);
            onOptions(chooseCatalogue(other));
        }
        Catalogue c;
        auto window = StartApplication(c);

        const MessageBox::Shown asked = MessageBox::shown().constFirst();
        QVERIFY2(
            asked.prompt.startsWith(QStringLiteral("Run-time error '%1'").arg(ErrorNumber::NotACatalogue)) &&
                asked.prompt.contains(QDir::toNativeSeparators(defaultCatalogue())),
            qPrintable(asked.prompt));
        QCOMPARE(asked.buttons, MessageBox::Buttons::Choice);
        // Whatever the user chooses, the broken file keeps its bytes.
        QCOMPARE(TestUtil::fileHash(defaultCatalogue()), before);
        if (chosen.isEmpty()) {
            // After Quit, no window is returned, no catalogue is open, and Upgraded still reads
            // "#Error#": the marker step was never reached.
            QVERIFY(!window);
            QVERIFY(!c.isOpen());
            QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Upgraded")), QStringLiteral("#Error#"));
            return;
        }
        QVERIFY(window && window->isVisible());
        // A file named in Options that opens, whether new or existing, brings no further question.
        // It is stored as given and then goes through the usual marker step.
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(c.path(), other);
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Data")), other);
        QCOMPARE(window->lvItems->model()->rowCount(), exists ? 1 : 0);
        QCOMPARE(sqlite(other, QStringLiteral("SELECT count(*) FROM Backups")),
                 exists ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Upgraded")), QStringLiteral("Yes"));
    }

    void worksInTheDataFolderWhereverItWasStarted()
    {
        // The data folder is removed first, so enterWorkingFolder has to create it.
        const QString data = freshDataFolder();
        const QString home = QDir::currentPath();
        // The guard moves back to the start folder even when a QVERIFY returns early, so later
        // tests look for defaultCatalogue in the right place.
        const auto backHome = qScopeGuard([&] { QDir::setCurrent(home); });
        QTemporaryDir elsewhere;
        QVERIFY(QDir::setCurrent(elsewhere.path()));

        // Makes the per-user data folder if needed and enters it, whatever folder the process was
        // in.
        Platform::enterWorkingFolder();
        QCOMPARE(QDir::currentPath(), data);
        QVERIFY(QFileInfo(data).isDir());

        // A first start makes its catalogue there, not where it was started from.
        Catalogue c;
        StartApplication(c);
        const QString catalogue = data + QStringLiteral("/Backup.mdb");
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Data")), QDir::toNativeSeparators(catalogue));
        QVERIFY(QFileInfo::exists(catalogue));
        // Nothing at all is written relative to the folder the process was started from.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    // A Data path stored before the working folder changed still wins, and no default catalogue is
    // made in the data folder.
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
        // The guard restores XDG_DATA_HOME and the current folder even after QFAIL returns.
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        const QString home = QDir::currentPath();
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_DATA_HOME", saved);
            QDir::setCurrent(home);
        });
        // With XDG_DATA_HOME pointing at a plain file, the folder below it cannot be made.
        qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
        try {
            Platform::enterWorkingFolder();
            QFAIL("a data folder below a file was accepted");
        } catch (const VostralError& e) {
            // The error must name the full folder it tried to make and the system's reason text.
            QVERIFY2(e.description().contains(blocker + QStringLiteral("/Vostral")),
                     qPrintable(e.description()));
            QVERIFY2(e.description().contains(QStringLiteral("Not a directory")),
                     qPrintable(e.description()));
        }
        // A failed enterWorkingFolder leaves the current folder as it was.
        QCOMPARE(QDir::currentPath(), home);
    }

    void pathReportNamesWhatThisStartUses()
    {
        const QString home = QDir::currentPath();
        const auto backHome = qScopeGuard([&] { QDir::setCurrent(home); });
        // Entering first makes the data folder and the working folder the same path, so %1 fills
        // both lines.
        Platform::enterWorkingFolder();
        const QString data = QDir::currentPath();
        const QString program = QCoreApplication::applicationDirPath();
        // %1 appears three times, and arg with four strings fills %1 to %4. The archiver is
        // expected beside the program, and the product page under the cleaned parent of the
        // program folder.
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
        // Stored Data and PKZip values replace the defaults word for word.
        QVERIFY2(report.contains(QStringLiteral("\ncatalogue=/srv/items.mdb\narchiver=/opt/pk/pkzip25\n")),
                 qPrintable(report));
    }

    // Options that name another file that cannot be opened either: the user is asked again.
    void secondFailureAsksAgain()
    {
        // A path in a folder that does not exist cannot be opened.
        SettingsStore::SaveConfig(QStringLiteral("Data"),
                                  QDir::currentPath() + QStringLiteral("/no/such/Backup.mdb"));
        // Choice 0 opens Options once; the poll fires only once, so the second question gets the
        // default answer, Quit.
        MessageBox::setNextAnswer(0);
        onOptions(chooseCatalogue(QDir::currentPath() + QStringLiteral("/still/missing.mdb")));
        Catalogue c;
        QVERIFY(!StartApplication(c)); // the second question is answered "Quit"
        QCOMPARE(MessageBox::shown().size(), 2);
        // The second question names the path newly chosen in Options.
        QVERIFY2(MessageBox::shown().at(1).prompt.contains(QStringLiteral("still")),
                 qPrintable(MessageBox::shown().at(1).prompt));
    }

#ifdef Q_OS_LINUX
    // A catalogue this user cannot change: said at start; a due legacy import waits for a start when it can.
    void readOnlyCatalogueIsSaidAtStart()
    {
        {
            // Makes a real catalogue and closes it before its permissions are changed.
            Catalogue made;
            made.OpenCatalogue(defaultCatalogue());
        }
        SettingsStore::SaveConfig(QStringLiteral("Data"), defaultCatalogue());
        // The imported items were never backed up; the overdue notice has a test of its own.
        SettingsStore::SaveConfig(QStringLiteral("OverdueDays"), QStringLiteral("0"));
        placeLegacyFile("legacy-three.dbf");
        TestUtil::PermissionBitsObeyed obeyed;
        // The permission checks below mean something only when obeyed.ok() holds.
        QVERIFY(obeyed.ok());
        // Owner read only: the catalogue opens, but nothing can be written to it.
        QVERIFY(QFile::setPermissions(defaultCatalogue(), QFileDevice::ReadOwner));
        {
            Catalogue c;
            auto window = StartApplication(c);
            QVERIFY(window && window->isVisible());
            QVERIFY(c.isReadOnly());
            // Two messages: first the read-only notice, then the question about the legacy file.
            QCOMPARE(MessageBox::shown().size(), 2);
            const QString said = MessageBox::shown().constFirst().prompt;
            // The read-only notice must not carry the overdue wording; OverdueDays 0 keeps that
            // notice out.
            QVERIFY2(said.contains(QStringLiteral("can only be read")) &&
                         said.contains(QStringLiteral("no backup can be run")) &&
                         !said.contains(QStringLiteral("backed up")) &&
                         said.contains(QDir::toNativeSeparators(defaultCatalogue())),
                     qPrintable(said));
            QVERIFY2(MessageBox::shown().at(1).prompt.contains(QDir::toNativeSeparators(legacyPath())),
                     qPrintable(MessageBox::shown().at(1).prompt));
        }
        // The import needs writes, so the file stays and the marker is not set.
        QVERIFY(QFile::exists(legacyPath()));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Upgraded")), QStringLiteral("#Error#"));

        // Once the catalogue can be changed, the import runs.
        QVERIFY(QFile::setPermissions(defaultCatalogue(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        MessageBox::clearShown();
        Catalogue c;
        QVERIFY(StartApplication(c));
        QVERIFY(MessageBox::shown().isEmpty());
        QCOMPARE(sqlite(defaultCatalogue(), QStringLiteral("SELECT count(*) FROM Backups")),
                 QStringLiteral("3"));
    }
#endif

#ifdef Q_OS_LINUX
    // Read-only: a catalogue from before the journal, and one holding a run whose supervisor is gone, open
    // and show everything without a single write.
    void readOnlyCatalogueOpensWithoutWriting_data()
    {
        QTest::addColumn<bool>("journal");
        QTest::newRow("older catalogue without a journal") << false;
        QTest::newRow("run whose supervisor is gone") << true;
    }
    void readOnlyCatalogueOpensWithoutWriting()
    {
        QFETCH(bool, journal);
        if (journal) {
            {
                Catalogue made;
                made.OpenCatalogue(defaultCatalogue());
            }
            // The owner has this process's pid and machine but a token with "0" appended, so it
            // differs from the current token.
            const ProcessIdentity self = ProcessIdentity::current();
            sqlite(defaultCatalogue(),
                   QStringLiteral(
                       "INSERT INTO Backups (APPLIC, PATH, MASK, SUBS) VALUES ('Letters', '/l/', '*.*', 0);"
                       "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, OWNER_PID, OWNER_MACHINE, "
                       "OWNER_TOKEN, CHANGE) VALUES (1, 'backup', 'running', '2026-03-02T10:00:00.000Z', "
                       "%1, '%2', '%3', 1)")
                       .arg(self.pid)
                       .arg(self.machine, self.token + QStringLiteral("0")));
        } else {
            // An older catalogue: a hand-made Backups table and no Runs table.
            sqlite(defaultCatalogue(),
                   QStringLiteral(
                       "CREATE TABLE Backups (ID INTEGER PRIMARY KEY AUTOINCREMENT, APPLIC TEXT, PATH TEXT, "
                       "MASK TEXT, \"GROUP\" TEXT, DATE TEXT, TIME TEXT, SUBS INTEGER NOT NULL DEFAULT 0);"
                       "INSERT INTO Backups (APPLIC, PATH, MASK, DATE, TIME, SUBS) VALUES "
                       "('Letters', '/l/', '*.*', '14/12/1999', '09:41:07', 0)"));
        }
        SettingsStore::SaveConfig(QStringLiteral("Data"), defaultCatalogue());
        // Upgraded Yes keeps the start away from the legacy import.
        SettingsStore::SaveConfig(QStringLiteral("Upgraded"), QStringLiteral("Yes"));
        // The item's date is decades old; its overdue warning is not what this is about.
        SettingsStore::SaveConfig(QStringLiteral("OverdueDays"), QStringLiteral("0"));
        TestUtil::PermissionBitsObeyed obeyed;
        QVERIFY(obeyed.ok());
        QVERIFY(QFile::setPermissions(defaultCatalogue(), QFileDevice::ReadOwner));
        // Gives write permission back after the test, whatever its outcome.
        const auto restore = qScopeGuard([this] {
            QFile::setPermissions(defaultCatalogue(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        });
        // Any write during the start, including one that marks a run, would change this hash.
        const QByteArray before = TestUtil::fileHash(defaultCatalogue());
        {
            Catalogue c;
            auto window = StartApplication(c);
            QVERIFY(window && window->isVisible());
            QVERIFY(c.isReadOnly());
            QCOMPARE(MessageBox::shown().size(), 1);
            QVERIFY(MessageBox::shown().constFirst().prompt.contains(QStringLiteral("can only be read")));
            QCOMPARE(window->lvItems->model()->rowCount(), 1);
            QCOMPARE(window->lvItems->model()->row(0).text, QStringLiteral("Letters"));
            const QString result =
                window->lvItems->model()->index(0, ItemListModel::ResultColumn).data().toString();
            QCOMPARE(result, journal ? QStringLiteral("Interrupted") : QString());
            // std::nullopt opens History for all items, with no item filter.
            frmHistory* history = window->showHistory(std::nullopt);
            QCOMPARE(history->model()->rowCount(), journal ? 1 : 0);
        }
        QCOMPARE(TestUtil::fileHash(defaultCatalogue()), before);
        if (journal)
            QCOMPARE(sqlite(defaultCatalogue(), QStringLiteral("SELECT STATE FROM Runs")),
                     QStringLiteral("running"));
        else
            QCOMPARE(
                sqlite(defaultCatalogue(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name "
                                                          "LIKE 'Run%'")),
                QStringLiteral("0"));
    }
#endif

    // Runs that went wrong while the window was closed are listed once at its next start.
    void unseenFailuresAreListedOnce()
    {
        SettingsStore::SaveConfig(QStringLiteral("Upgraded"), QStringLiteral("Yes"));
        // These runs are months old; the overdue warning has a test of its own.
        SettingsStore::SaveConfig(QStringLiteral("OverdueDays"), QStringLiteral("0"));
        {
            // The first start creates the catalogue and its tables and has nothing to report.
            Catalogue c;
            auto window = StartApplication(c);
            QVERIFY(window);
            QVERIFY(MessageBox::shown().isEmpty());
        }
        // While it was closed, a timer backed up three items: one failed, one stored part, one went well; and
        // a backup was cancelled by its user.
        sqlite(defaultCatalogue(),
               QStringLiteral(
                   "INSERT INTO Backups (APPLIC, PATH, MASK, SUBS) VALUES ('Letters', '/l/', '*.*', 0), "
                   "('Photos', '/p/', '*.*', 0), ('Music', '/m/', '*.*', 0);"
                   "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, FILES_NOT_STORED, REASON, CHANGE) VALUES "
                   "(1, 'backup', 'failed', '2026-03-02T02:00:00.000Z', NULL, 'no space left on device', 1), "
                   "(2, 'backup', 'partial', '2026-03-02T02:05:00.000Z', 3, NULL, 2), "
                   "(3, 'backup', 'ok', '2026-03-02T02:10:00.000Z', NULL, NULL, 3), "
                   "(3, 'backup', 'cancelled', '2026-03-02T02:15:00.000Z', NULL, NULL, 4)"));
        // Choice 0 of the notice opens History.
        MessageBox::setNextAnswer(0); // Open History
        {
            Catalogue c;
            auto window = StartApplication(c);
            QVERIFY(window);
            QCOMPARE(MessageBox::shown().size(), 1);
            const MessageBox::Shown notice = MessageBox::shown().constFirst();
            QCOMPARE(notice.choices,
                     (QStringList{QStringLiteral("Open &History"), QStringLiteral("&Close")}));
            const QLocale locale;
            // Turns a UTC timestamp into the short local form that the notice uses.
            auto at = [&locale](const char* utc) {
                return locale.toString(
                    QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate).toLocalTime(),
                    QLocale::ShortFormat);
            };
            // Only the failed and partial backups are counted, 2 of the 4. The ok run and the
            // cancelled one are left out.
            QCOMPARE(notice.prompt,
                     QStringLiteral("Since Vostral's window was last open, 2 runs did not go well:\n\n"
                                    "\u2022 Letters, backup of %1: Failed: no space left on device\n"
                                    "\u2022 Photos, backup of %2: 3 files not stored\n\n"
                                    "History shows each run with the files it could not store and the "
                                    "archiver's own words.")
                         .arg(at("2026-03-02T02:00:00Z"), at("2026-03-02T02:05:00Z")));
            auto* history = window->findChild<frmHistory*>();
            QVERIFY(history && history->isVisible());
            // History is opened for all items, not just one.
            QCOMPARE(history->itemId(), std::nullopt);
        }
        // The last change the notice has covered is stored as SeenChange, and it equals
        // RunChanges.LAST. This is how the next start knows what is new.
        QCOMPARE(
            SettingsStore::ReadSetting(QStringLiteral("Journal"), QStringLiteral("SeenChange"), QString()),
            sqlite(defaultCatalogue(), QStringLiteral("SELECT LAST FROM RunChanges")));

        // Shown once: the next start has nothing new to say, until a run fails again.
        MessageBox::clearShown();
        {
            Catalogue c;
            QVERIFY(StartApplication(c));
            QVERIFY(MessageBox::shown().isEmpty());
        }
        // Change 5 is newer than the stored SeenChange. A partial verify with 1 file is worded "1
        // entry damaged".
        sqlite(
            defaultCatalogue(),
            QStringLiteral("INSERT INTO Runs (ITEM, KIND, STATE, STARTED, FILES_NOT_STORED, CHANGE) VALUES "
                           "(2, 'verify', 'partial', '2026-03-03T02:00:00.000Z', 1, 5)"));
        Catalogue c;
        QVERIFY(StartApplication(c));
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY2(MessageBox::shown().constFirst().prompt.contains(QStringLiteral("1 run did not go well")) &&
                     MessageBox::shown().constFirst().prompt.contains(QStringLiteral("Photos, verify of ")) &&
                     MessageBox::shown().constFirst().prompt.contains(QStringLiteral(": 1 entry damaged")),
                 qPrintable(MessageBox::shown().constFirst().prompt));
    }

    /// The overdue items the window's notice names: said once per calendar day, judged on the clock given.
    void overdueItemsAreTakenOnceADay()
    {
        // A fixed clock makes the day checks independent of when the test runs.
        const QDateTime noon(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
        // A negative daysAgo means never written. Otherwise the last write is daysAgo days and one
        // minute before noon, judged against a limit of 7 days.
        const auto item = [&noon](const char* name, int daysAgo) {
            ItemStatus status;
            status.row.name = QString::fromUtf8(name);
            std::optional<QDateTime> written;
            if (daysAgo >= 0)
                written = noon.addDays(-daysAgo).addSecs(-60);
            status.standing = Overdue::of(written, noon, 7);
            return status;
        };
        // Letters at 9 days is overdue, Tax at 1 day is not, and Photos, never backed up, is
        // overdue.
        const QList<ItemStatus> items{item("Letters", 9), item("Tax", 1), item("Photos", -1)};
        QList<ItemStatus> taken = UnseenOutcomes::takeOverdue(items, noon);
        QCOMPARE(taken.size(), 2);
        QCOMPARE(taken.at(0).row.name, QStringLiteral("Letters"));
        QCOMPARE(taken.at(1).row.name, QStringLiteral("Photos"));
        // Five hours later is the same day, so nothing is taken again.
        QVERIFY(UnseenOutcomes::takeOverdue(items, noon.addSecs(5 * 3600)).isEmpty());
        // On the next day the same two items are taken again.
        QCOMPARE(UnseenOutcomes::takeOverdue(items, noon.addDays(1)).size(), 2);
        // Nothing overdue uses up no day.
        QVERIFY(UnseenOutcomes::takeOverdue({item("Tax", 1)}, noon.addDays(2)).isEmpty());
        // The earlier call on this day found nothing overdue, so the day is still free and both
        // items are taken.
        QCOMPARE(UnseenOutcomes::takeOverdue(items, noon.addDays(2)).size(), 2);

        QCOMPARE(UnseenOutcomes::noticeText({}, taken),
                 QStringLiteral("2 items have not been backed up for a while:\n\n"
                                "\u2022 Letters: No backup for 9 days\n"
                                "\u2022 Photos: Never backed up\n\n"
                                "Options sets after how many days an item counts as overdue (0 turns the "
                                "warning off)."));
        QVERIFY(UnseenOutcomes::noticeText({}, {taken.at(0)}).startsWith("1 item has not been backed up"));
        QList<ItemStatus> many;
        // Twelve overdue items: ten are listed and the rest are summed up as "and 2 more".
        for (int i = 0; i < 12; ++i)
            many << item("Letters", 9);
        QVERIFY(
            UnseenOutcomes::noticeText({}, many).contains("Letters: No backup for 9 days\nand 2 more\n\n"));
    }

    /// At the window's start the notice names the overdue items, beside the runs that did not go well, or
    /// alone; once a day, and never with the warning off.
    void overdueItemsAreSaidAtTheStart()
    {
        SettingsStore::SaveConfig(QStringLiteral("Upgraded"), QStringLiteral("Yes"));
        {
            Catalogue c;
            QVERIFY(StartApplication(c));
            QVERIFY(MessageBox::shown().isEmpty());
        }
        // Times are relative to 'now', so the start judges them by the real clock. Letters was
        // last backed up 9 days and 1 hour ago, Photos 1 hour ago. With OverdueDays unset, Letters
        // counts as overdue.
        sqlite(defaultCatalogue(),
               QStringLiteral(
                   "INSERT INTO Backups (APPLIC, PATH, MASK, SUBS) VALUES ('Letters', '/l/', '*.*', 0), "
                   "('Photos', '/p/', '*.*', 0);"
                   "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, CHANGE) VALUES "
                   "(1, 'backup', 'ok', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-9 days', '-1 hour'), 1),"
                   "(2, 'backup', 'ok', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 hour'), 2)"));
        {
            Catalogue c;
            QVERIFY(StartApplication(c));
            QCOMPARE(MessageBox::shown().size(), 1);
            const MessageBox::Shown notice = MessageBox::shown().constFirst();
            // The title stays the same even when the notice speaks only of overdue items.
            QCOMPARE(notice.title, QStringLiteral("Runs that did not go well"));
            QVERIFY2(notice.prompt.startsWith("1 item has not been backed up for a while:\n\n"
                                              "\u2022 Letters: No backup for 9 days\n\n"),
                     qPrintable(notice.prompt));
        }
        // The same day: only what is new, a run that failed, is said.
        MessageBox::clearShown();
        // The overdue items were already said today, so only the new failure is reported.
        sqlite(defaultCatalogue(),
               QStringLiteral("INSERT INTO Runs (ITEM, KIND, STATE, STARTED, REASON, CHANGE) VALUES "
                              "(2, 'backup', 'failed', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), 'gone', 3)"));
        {
            Catalogue c;
            QVERIFY(StartApplication(c));
            QCOMPARE(MessageBox::shown().size(), 1);
            const QString prompt = MessageBox::shown().constFirst().prompt;
            QVERIFY2(prompt.contains("1 run did not go well") && !prompt.contains("Letters"),
                     qPrintable(prompt));
        }
        // Another day says the overdue item again, unless the warning is off.
        MessageBox::clearShown();
        // Setting the stored day to an old one makes the start treat today as a new day for the
        // overdue notice.
        SettingsStore::WriteSetting(QStringLiteral("Journal"), QStringLiteral("OverdueShownDay"),
                                    QStringLiteral("2000-01-01"));
        {
            Catalogue c;
            QVERIFY(StartApplication(c));
            QCOMPARE(MessageBox::shown().size(), 1);
            QVERIFY(MessageBox::shown().constFirst().prompt.contains("Letters: No backup for 9 days"));
        }
        MessageBox::clearShown();
        SettingsStore::WriteSetting(QStringLiteral("Journal"), QStringLiteral("OverdueShownDay"),
                                    QStringLiteral("2000-01-01"));
        // OverdueDays 0 turns the warning off even on a new day.
        SettingsStore::SaveConfig(QStringLiteral("OverdueDays"), QStringLiteral("0"));
        {
            Catalogue c;
            QVERIFY(StartApplication(c));
            QVERIFY(MessageBox::shown().isEmpty());
        }
    }

    void splashShowsTitleAndVersion()
    {
        frmSplash splash;
        // The splash reads its product name and version text from fixed values.
        QCOMPARE(splash.lblProductName->text(), QStringLiteral("Vostral"));
        QCOMPARE(splash.lblVersion->text(), QStringLiteral("Version 2.0.1"));
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order. init runs before
// each one, and once per data row for the data-driven tests.
QTEST_MAIN(TestStartUp)
#include "TestStartUp.moc"
