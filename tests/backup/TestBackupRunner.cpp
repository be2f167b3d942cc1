// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/Recorder.h"
#include "../common/TestUtil.h"
#include "backup/BackupRowTexts.h"
#include "backup/BackupRunner.h"
#include "backup/BackupStamp.h"
#include "backup/RunLauncher.h"
#include "catalogue/Catalogue.h"
#include "platform/Platform.h"
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

/// The backup runner with a recording program in the archiver's place.
class TestBackupRunner : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before and cleanup after each test function below, so every one starts
    // with no settings store file and a fresh catalogue in a folder of its own.
    void initTestCase();
    void init();
    void cleanup();

    // Data-driven: each row added by the _data function runs the test once, with that row's values
    // fetched by QFETCH.
    void startsArchiverWithItsArguments_data();
    void startsArchiverWithItsArguments();
    void stampIsWrittenAndReturned();
    void programPathWithBlanks();
    void defaultsAreStoredOnce();
    void defaultDeviceIsStored();
    void failedStartLeavesRecordUnstamped_data();
    void failedStartLeavesRecordUnstamped();
    void malformedKeyStartsNothing();
    void secondBackupWhileFirstRuns();

private:
    // Recorder outputs and the device folder both lie inside the per-test temporary folder, so
    // they go when m_dir is reset.
    QString output(const QString& name) const { return m_dir->filePath(name); }
    /// Points the next started recorder at an output file of its own.
    QString expectOutput(const QString& name, Recorder::Run run = Recorder::Run::ToTheEnd);
    /// The arguments the recorder wrote to the file, once it has written them.
    QString sqlite(const QString& sql);
    // Every item added this way is in the group named Group, with false as AppendItem's last
    // argument; name, path and mask pass straight through.
    qint64 addItem(const QString& name, const QString& path, const QString& mask);
    QString device() const { return m_dir->filePath(QStringLiteral("device")); }

    // Rebuilt in init and reset in cleanup; holding them by pointer lets cleanup close the
    // catalogue before the folder holding its file is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Catalogue> m_catalogue;
    // Every output file handed out by expectOutput during the current test, so cleanup can wait on
    // each recorder.
    QStringList m_outputs;
};

void TestBackupRunner::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
    // A failed check in initTestCase skips every test, so nothing writes settings outside a
    // temporary XDG_CONFIG_HOME or runs without sqlite3.
    QVERIFY2(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"), "the test must run in its own temporary home");
    // sqlite3 is the independent reader the tests use to look at the catalogue file apart from the
    // Catalogue class.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(), "sqlite3 is needed");
    // Every backup run is started through the supervisor program built with the tests.
    RunLauncher::setSupervisorProgram(QStringLiteral(VOSTRAL_RUN));
}

void TestBackupRunner::init()
{
    // A fresh folder under the home folder for each test; QTemporaryDir removes it, with whatever
    // the recorders wrote, when it is destroyed.
    m_dir = std::make_unique<QTemporaryDir>(QDir::home().filePath(QStringLiteral("runner-XXXXXX")));
    QVERIFY(m_dir->isValid());
    // Removing the store file means nothing is stored at the start of each test, which
    // defaultsAreStoredOnce and malformedKeyStartsNothing rely on.
    QFile::remove(SettingsStore::storeFilePath());
    m_catalogue = std::make_unique<Catalogue>();
    m_catalogue->OpenCatalogue(m_dir->filePath(QStringLiteral("Backup.db")));
}

void TestBackupRunner::cleanup()
{
    // Let every recorder that was started finish before its folder goes.
    for (const QString& file : std::as_const(m_outputs)) {
        // A file that never appeared belongs to a recorder that was never started, so there is
        // nothing to wait for.
        if (QFile::exists(file)) {
            // A test that failed early may have left its recorder held.
            Recorder::release(file);
            // The .done file beside the output marks that the recorder has ended; waiting for it
            // keeps a recorder from writing into a folder already removed.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file + QStringLiteral(".done")), 15000);
        }
    }
    m_outputs.clear();
    // Unset so a hold asked for in one test cannot carry over to the recorders of the next.
    qunsetenv("VOSTRAL_RECORDER_HOLD");
    // The catalogue goes first, while its database file still exists, then the folder.
    m_catalogue.reset();
    m_dir.reset();
}

QString TestBackupRunner::expectOutput(const QString& name, Recorder::Run run)
{
    const QString file = output(name);
    // The file is registered for cleanup before the recorder is told about it, so even a test that
    // fails right after still waits for its recorder.
    m_outputs << file;
    Recorder::expect(file, run);
    return file;
}

// Runs one statement through the sqlite3 command on the catalogue's file; a failure comes back as
// a text no expected value matches, so the QCOMPARE shows sqlite3's error.
QString TestBackupRunner::sqlite(const QString& sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {m_catalogue->path(), sql});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("<sqlite3 failed: %1>")
            .arg(QString::fromLocal8Bit(process.readAllStandardError()));
    // trimmed drops the newline sqlite3 prints after a row, so a query of one row and one column
    // yields just its value, such as 1 for a true test.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

qint64 TestBackupRunner::addItem(const QString& name, const QString& path, const QString& mask)
{
    return m_catalogue->AppendItem(name, path, mask, QStringLiteral("Group"), false);
}

// Each row gives the item's name, source path, mask and sub-folder text, and the arguments
// expected after the fixed first three.
void TestBackupRunner::startsArchiverWithItsArguments_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("subFolders");
    QTest::addColumn<QStringList>("tail"); // after -add -max -dir=root; %D is the device

    // The name's first word, Letters, names the archive; a mask without a leading dash is joined
    // to the path as it stands.
    QTest::newRow("plain") << "Letters 1999"
                           << "/home/ann/Letters/"
                           << "*.doc"
                           << "No" << QStringList{"%D/Letters", "/home/ann/Letters/*.doc"};
    // A mask beginning with a dash is an exclusion: -exc= takes the rest and the source becomes
    // *.*; Yes puts -rec first.
    QTest::newRow("exclusion with sub-folders")
        << "Projects"
        << "/srv/projects/"
        << "-*.tmp"
        << "Yes" << QStringList{"-rec", "-exc=*.tmp", "%D/Projects", "/srv/projects/*.*"};
    // A name of a single letter gives the archive name Backup instead.
    QTest::newRow("one-letter name") << "Q"
                                     << "/home/ann/Accounts/"
                                     << "*.xls"
                                     << "Yes" << QStringList{"-rec", "%D/Backup", "/home/ann/Accounts/*.xls"};
    // A dash alone gives an empty exclusion, and the sub-folder text no in lower case adds no
    // -rec.
    QTest::newRow("dash alone") << "Accounts"
                                << "/a/"
                                << "-"
                                << "no" << QStringList{"-exc=", "%D/Accounts", "/a/*.*"};
    // A mask that is only a blank is kept as the mask, not dropped.
    QTest::newRow("mask of one blank") << "Accounts"
                                       << "/a/"
                                       << " "
                                       << "No" << QStringList{"%D/Accounts", "/a/ "};
    // The double quotes in the source path are left out, while its blank stays.
    QTest::newRow("source with blanks and quotes")
        << "Letters"
        << "/home/ann/My \"Letters\"/"
        << "*.odt"
        << "No" << QStringList{"%D/Letters", "/home/ann/My Letters/*.odt"};
    // A blank after the name is not part of the archive name.
    QTest::newRow("base name ending in a blank") << "Letters "
                                                 << "/a/"
                                                 << "*"
                                                 << "No" << QStringList{"%D/Letters", "/a/*"};
    // A blank before the name is kept, so the archive name begins with it.
    QTest::newRow("base name beginning with a blank") << " Letters"
                                                      << "/a/"
                                                      << "*"
                                                      << "No" << QStringList{"%D/ Letters", "/a/*"};
}

void TestBackupRunner::startsArchiverWithItsArguments()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QString, mask);
    QFETCH(QString, subFolders);
    QFETCH(QStringList, tail);

    SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_RECORDER));
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), device());
    const qint64 id = addItem(name, path, mask);
    const QString file = expectOutput(QStringLiteral("args.json"));

    const BackupResult result = BackupRunner(*m_catalogue).run({ItemKey(id), name, path, mask, subFolders});

    // Every start begins with these three arguments; replacing %D with the device folder builds
    // the rest of the expected list.
    QStringList expected{"-add", "-max", "-dir=root"};
    for (const QString& piece : tail)
        expected << QString(piece).replace(QStringLiteral("%D"), device());
    // Both the arguments the recorder actually received and those the result reports must match,
    // so what is reported is what ran.
    QCOMPARE(Recorder::recordedArguments(file), expected);
    QCOMPARE(result.command.arguments, expected);
    QCOMPARE(result.command.program, QStringLiteral(VOSTRAL_RECORDER));
    // A positive process id is what callers such as the end-to-end test wait on.
    QVERIFY(result.processId > 0);
}

void TestBackupRunner::stampIsWrittenAndReturned()
{
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_RECORDER));
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), device());
    // A second item that is not backed up, to check the stamp lands on one row only.
    const qint64 other = addItem(QStringLiteral("Other"), QStringLiteral("/b/"), QStringLiteral("*"));
    const qint64 id = addItem(QStringLiteral("Accounts"), QStringLiteral("/a/"), QStringLiteral("*.xls"));
    const QString file = expectOutput(QStringLiteral("args.json"));

    // The start is bracketed by two clock readings; the stamp must fall between them.
    const QDateTime before = QDateTime::currentDateTime();
    const BackupResult result =
        BackupRunner(*m_catalogue).run({ItemKey(id), "Accounts", "/a/", "*.xls", "No"});
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(!Recorder::recordedArguments(file).isEmpty());

    // The stamp is written once the run has ended with its archive written, with the moment of the start.
    QTRY_VERIFY_WITH_TIMEOUT(m_catalogue->ReadItemById(id)->date.has_value(), 15000);
    // The texts the window shows are the ones in the catalogue, seen by an independent reader too.
    const std::optional<BackupItemRecord> record = m_catalogue->ReadItemById(id);
    QVERIFY(record);
    QCOMPARE(record->date, std::optional<QString>(result.dateText));
    QCOMPARE(record->time, std::optional<QString>(result.timeText));
    // The SQL || joins date and time so one query checks both columns against the texts the result
    // carries.
    QCOMPARE(sqlite(QStringLiteral("SELECT DATE || '|' || TIME FROM Backups WHERE ID = %1").arg(id)),
             result.dateText + QLatin1Char('|') + result.timeText);
    // The other item's columns are still NULL, so sqlite3 prints 1 for the IS NULL test.
    QCOMPARE(
        sqlite(QStringLiteral("SELECT DATE IS NULL AND TIME IS NULL FROM Backups WHERE ID = %1").arg(other)),
        QStringLiteral("1"));

    // The system's short date and a time with seconds, of the moment of the start.
    const QLocale locale = QLocale::system();
    // Read back, the date is the day of the start (a two-digit year reads back in the 1900s).
    const QDate day = locale.toDate(result.dateText, QLocale::ShortFormat);
    // Only month, day and the last two digits of the year are compared: a two-digit year 26 reads
    // back as 1926, and 1926 % 100 equals 2026 % 100.
    const auto sameDay = [&day](const QDate& date) {
        return day.isValid() && day.month() == date.month() && day.day() == date.day() &&
               day.year() % 100 == date.year() % 100;
    };
    // Either end of the bracket may match, in case the start straddled midnight.
    QVERIFY2(sameDay(before.date()) || sameDay(after.date()), qPrintable(result.dateText));
    // The time text is parsed with the system's long time format turned into one with seconds by
    // BackupStamp.
    const QTime time = locale.toTime(
        result.timeText, BackupStamp::timeFormatWithSeconds(locale.timeFormat(QLocale::LongFormat)));
    QVERIFY2(time.isValid(), qPrintable(result.timeText));
    // before loses its milliseconds so it is compared with the stamp in whole seconds: at
    // 10:00:00.700 with a stamp of 10:00:00, fromBefore is 0.
    const int fromBefore = before.time().addMSecs(-before.time().msec()).secsTo(time);
    // When the start crossed midnight the range is not checked, since times on two days cannot be
    // ordered.
    QVERIFY2((fromBefore >= 0 && time <= after.time()) || before.date() != after.date(),
             qPrintable(result.timeText));
}

void TestBackupRunner::programPathWithBlanks()
{
    // The whole path names the program, blanks included; no shell splits it.
    const QString folder = m_dir->filePath(QStringLiteral("My Tools"));
    QVERIFY(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/zip recorder");
    // A copy of the recorder with a blank in its name, inside a folder with a blank in its name.
    QVERIFY(QFile::copy(QStringLiteral(VOSTRAL_RECORDER), program));
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), program);
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), device());
    const qint64 id = addItem(QStringLiteral("Web site"), QStringLiteral("/srv/www/"), QStringLiteral("*.*"));
    const QString file = expectOutput(QStringLiteral("args.json"));

    BackupRunner(*m_catalogue).run({ItemKey(id), "Web site", "/srv/www/", "*.*", "Yes"});

    // Web site gives the archive Web and Yes gives -rec; the recorder wrote anything at all only
    // because the program path was not split.
    QCOMPARE(Recorder::recordedArguments(file),
             (QStringList{"-add", "-max", "-dir=root", "-rec", device() + "/Web", "/srv/www/*.*"}));
}

void TestBackupRunner::defaultsAreStoredOnce()
{
    // Nothing stored yet: the archiver beside the program and the home folder are stored and used.
    // No archiver is installed beside this test, so the start fails after the defaults are stored.
    const qint64 id = addItem(QStringLiteral("Accounts"), QStringLiteral("/a/"), QStringLiteral("*.xls"));
    // Where the program's own archiver would sit; the next check proves nothing is there in the
    // test build.
    const QString defaultProgram = TestUtil::defaultArchiverBesideThisProgram();
    QVERIFY(!QFileInfo(defaultProgram).isFile());
    // run reports a failed start by throwing VostralError.
    try {
        BackupRunner(*m_catalogue).run({ItemKey(id), "Accounts", "/a/", "*.xls", "No"});
        QFAIL("the start of a missing default archiver succeeded");
    } catch (const VostralError& error) {
        QCOMPARE(error.number(), ErrorNumber::ProcessStart);
        // The message names the program in the platform's native separators.
        QVERIFY2(error.description().contains(QDir::toNativeSeparators(defaultProgram)),
                 qPrintable(error.description()));
    }
    // The defaults were stored even though the start failed.
    QCOMPARE(SettingsStore::GetConfig(QStringLiteral("PKZip")), defaultProgram);
    QCOMPARE(SettingsStore::GetConfig(QStringLiteral("BackupDevice")), QDir::homePath());

    // Values changed since (as the Options dialog would) are read afresh and stored over by nothing.
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_RECORDER));
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), device());
    // The store's bytes are kept to prove the next run writes nothing to it.
    QFile store(SettingsStore::storeFilePath());
    QVERIFY(store.open(QIODevice::ReadOnly));
    const QByteArray storedBefore = store.readAll();
    store.close();
    const QString file = expectOutput(QStringLiteral("args.json"));

    // Settings are read again at each run, so the recorder saved after the failed run is the
    // program started.
    BackupRunner(*m_catalogue).run({ItemKey(id), "Accounts", "/a/", "*.xls", "No"});

    QCOMPARE(Recorder::recordedArguments(file),
             (QStringList{"-add", "-max", "-dir=root", device() + "/Accounts", "/a/*.xls"}));
    QVERIFY(store.open(QIODevice::ReadOnly));
    QCOMPARE(store.readAll(), storedBefore);
}

void TestBackupRunner::defaultDeviceIsStored()
{
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_RECORDER));
    const qint64 id = addItem(QStringLiteral("Accounts"), QStringLiteral("/a/"), QStringLiteral("*.xls"));
    const QString file = expectOutput(QStringLiteral("args.json"));

    // Only the archiver is stored; the device is not.
    BackupRunner(*m_catalogue).run({ItemKey(id), "Accounts", "/a/", "*.xls", "No"});

    QCOMPARE(SettingsStore::GetConfig(QStringLiteral("BackupDevice")), QDir::homePath());
    // value(3) is the fourth argument, the archive path, when no -rec is given; value gives an
    // empty text rather than failing if the list is short.
    QCOMPARE(Recorder::recordedArguments(file).value(3), QDir::homePath() + QStringLiteral("/Accounts"));
}

void TestBackupRunner::failedStartLeavesRecordUnstamped_data()
{
    QTest::addColumn<QString>("program"); // %T is the test's folder
    QTest::addColumn<QString>("reason");

    // %T is replaced by the test's folder in the test, so the message is matched against the full
    // path.
    QTest::newRow("missing program") << "%T/no such folder/vostral-zip"
                                     << "No such file or directory";
    // This stored text is still started as a program name, and fails as a missing file.
    QTest::newRow("upper-case sentinel is a program name") << "#ERROR#"
                                                           << "No such file or directory";
    // A folder and a file without execute permission both fail with Permission denied.
    QTest::newRow("a folder") << "%T"
                              << "Permission denied";
    QTest::newRow("not executable") << "%T/Backup.db"
                                    << "Permission denied";
}

void TestBackupRunner::failedStartLeavesRecordUnstamped()
{
    QFETCH(QString, program);
    QFETCH(QString, reason);
    program.replace(QStringLiteral("%T"), m_dir->path());

    SettingsStore::SaveConfig(QStringLiteral("PKZip"), program);
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), device());
    const qint64 id = addItem(QStringLiteral("Accounts"), QStringLiteral("/a/"), QStringLiteral("*.xls"));

    try {
        BackupRunner(*m_catalogue).run({ItemKey(id), "Accounts", "/a/", "*.xls", "No"});
        QFAIL("the start succeeded");
    } catch (const VostralError& error) {
        QCOMPARE(error.number(), ErrorNumber::ProcessStart);
        // The message must carry both the program as stored and the system's reason.
        QVERIFY2(error.description().contains(program), qPrintable(error.description()));
        QVERIFY2(error.description().contains(reason), qPrintable(error.description()));
    }

    // A failed start leaves the item's date and time empty, seen through Catalogue and through
    // sqlite3 alike.
    const std::optional<BackupItemRecord> record = m_catalogue->ReadItemById(id);
    QVERIFY(record);
    QCOMPARE(record->date, std::nullopt);
    QCOMPARE(record->time, std::nullopt);
    QCOMPARE(
        sqlite(QStringLiteral("SELECT DATE IS NULL AND TIME IS NULL FROM Backups WHERE ID = %1").arg(id)),
        QStringLiteral("1"));
    // The run is in the journal all the same, as one that did not start, with the same message.
    QCOMPARE(sqlite(QStringLiteral("SELECT STATE FROM Runs WHERE ITEM = %1").arg(id)),
             QStringLiteral("not started"));
    const QString recorded = sqlite(QStringLiteral("SELECT REASON FROM Runs WHERE ITEM = %1").arg(id));
    // The journal row keeps the same message as the exception: the program and the system's
    // reason.
    QVERIFY2(recorded.contains(program) && recorded.contains(reason), qPrintable(recorded));
    // The stored value is used as it stands, never replaced by the default.
    QCOMPARE(SettingsStore::GetConfig(QStringLiteral("PKZip")), program);
}

void TestBackupRunner::malformedKeyStartsNothing()
{
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_RECORDER));
    const QString file = expectOutput(QStringLiteral("args.json"));

    // X1 is not a key made by ItemKey, so run must throw before starting any program.
    QVERIFY_THROWS_EXCEPTION(VostralError,
                             BackupRunner(*m_catalogue).run({"X1", "Accounts", "/a/", "*", "No"}));

    // A short wait gives a wrongly started recorder time to write its file, so the file's absence
    // means something.
    QTest::qWait(300);
    QVERIFY(!QFile::exists(file));
    // The device key was never stored: reading it back gives SettingsStore::Sentinel, so no
    // default was written before the key was rejected.
    QCOMPARE(SettingsStore::GetConfig(QStringLiteral("BackupDevice")), SettingsStore::Sentinel);
}

void TestBackupRunner::secondBackupWhileFirstRuns()
{
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_RECORDER));
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), device());
    const qint64 first = addItem(QStringLiteral("Letters"), QStringLiteral("/l/"), QStringLiteral("*.doc"));
    const qint64 second = addItem(QStringLiteral("Accounts"), QStringLiteral("/a/"), QStringLiteral("*.xls"));
    // One runner for both runs, to show that a second run does not wait for the first archiver.
    BackupRunner runner(*m_catalogue);

    // UntilReleased keeps the first recorder running until Recorder::release is called for its
    // file.
    const QString firstFile = expectOutput(QStringLiteral("first.json"), Recorder::Run::UntilReleased);
    runner.run({ItemKey(first), "Letters", "/l/", "*.doc", "No"});
    QCOMPARE(Recorder::recordedArguments(firstFile).value(3), device() + QStringLiteral("/Letters"));

    const QString secondFile = expectOutput(QStringLiteral("second.json"));
    const BackupResult result = runner.run({ItemKey(second), "Accounts", "/a/", "*.xls", "No"});
    QCOMPARE(Recorder::recordedArguments(secondFile).value(3), device() + QStringLiteral("/Accounts"));

    // The first archiver was still running when the second one started and finished.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(secondFile + QStringLiteral(".done")), 10000);
    // No .done for the first recorder yet: it is still held.
    QVERIFY(!QFile::exists(firstFile + QStringLiteral(".done")));
    // The second item is stamped while the first run is still going.
    QTRY_COMPARE_WITH_TIMEOUT(m_catalogue->ReadItemById(second)->time,
                              std::optional<QString>(result.timeText), 10000);
    // The first item is stamped only once its own run has written its archive.
    QCOMPARE(m_catalogue->ReadItemById(first)->time, std::nullopt);
    // Releasing lets the first recorder end, after which its item gets its stamp.
    Recorder::release(firstFile);
    QTRY_VERIFY_WITH_TIMEOUT(m_catalogue->ReadItemById(first)->time.has_value(), 15000);
}

// QTEST_GUILESS_MAIN provides a QCoreApplication whose event loop the QTRY_ waits and qWait run.
QTEST_GUILESS_MAIN(TestBackupRunner)
#include "TestBackupRunner.moc"
