// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// The slots drive SettingsStore only through its static calls. The store's place follows the
// application name, so slots that rename the application affect only themselves, because init sets
// the name back before each one.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before every test function, which undoes the renames made in
    // applicationTitleIsReadAtEveryCall, failedWriteIsReported and
    // unreadableFileIsReportedAndKept.
    void init() { QCoreApplication::setApplicationName(QStringLiteral("Vostral")); }

    // A missing configuration key reads as the text "#Error#", while ReadSetting hands back its
    // default as text, whether it was given as the number 1000 or as the string "0". QTest runs
    // slots in declaration order, so this runs before any slot writes these keys.
    void absentConfigurationKeysReadAsSentinel()
    {
        for (const char* key : {"Data", "PKZip", "BackupDevice", "Upgraded"})
            QCOMPARE(SettingsStore::GetConfig(QString::fromLatin1(key)), QStringLiteral("#Error#"));
        QCOMPARE(SettingsStore::ReadSetting(QStringLiteral("Settings"), QStringLiteral("MainLeft"), 1000),
                 QStringLiteral("1000"));
        QCOMPARE(SettingsStore::ReadSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"),
                                            QStringLiteral("0")),
                 QStringLiteral("0"));
    }

    void writtenValuesAreOnDiskAtOnce()
    {
        // The value holds backslashes, spaces and a comma, so it must come back whole, neither
        // split at the comma nor escaped.
        SettingsStore::SaveConfig(QStringLiteral("PKZip"),
                                  QStringLiteral("C:\\Program Files\\PK, Zip\\PKZIP25.EXE"));
        SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MainTop"),
                                    QStringLiteral("1234"));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("PKZip")),
                 QStringLiteral("C:\\Program Files\\PK, Zip\\PKZIP25.EXE"));
        // The file itself holds the values: nothing waits in a cache.
        QFile file(SettingsStore::storeFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // "[Configuration]" is the section that SaveConfig writes into, and "MainTop=1234" shows
        // WriteSetting's key stored bare under its own section.
        QVERIFY(text.contains("[Configuration]"));
        QVERIFY(text.contains("MainTop=1234"));
        // cleanPath on both sides drops doubled or trailing slashes, so the prefix check only asks
        // whether the file lies inside the XDG_CONFIG_HOME folder.
        QVERIFY(QDir::cleanPath(file.fileName())
                    .startsWith(QDir::cleanPath(qEnvironmentVariable("XDG_CONFIG_HOME"))));
    }

    /// Values written into the file by hand, commas and all, read back as written.
    void handWrittenValuesWithCommas()
    {
        QFile file(SettingsStore::storeFilePath());
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // This replaces whatever earlier slots wrote. KeepHistory and Data hold bare commas, and
        // PKZip holds a quoted value whose quotes GetConfig must drop.
        file.write("[Configuration]\nKeepHistory=1,0,0,0\nData=/srv/a,b/Backup.mdb\nPKZip=\"/opt/pk, zip\"\n"
                   "BackupDevice=/media/usb\n");
        file.close();
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("KeepHistory")), QStringLiteral("1,0,0,0"));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Data")), QStringLiteral("/srv/a,b/Backup.mdb"));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("PKZip")), QStringLiteral("/opt/pk, zip"));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("BackupDevice")), QStringLiteral("/media/usb"));
    }

    void emptyTextStaysEmpty()
    {
        // A null QString saved this way reads back as empty, not as the "#Error#" of a key that is
        // absent.
        SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), QString());
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("BackupDevice")), QString());
    }

    void applicationTitleIsReadAtEveryCall()
    {
        // The store's file is found again on every call from the application name. Under "Other",
        // the value saved under "Vostral" is not found; it comes back once the name is restored.
        SettingsStore::SaveConfig(QStringLiteral("Data"), QStringLiteral("first"));
        QCoreApplication::setApplicationName(QStringLiteral("Other"));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Data")), QStringLiteral("#Error#"));
        QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("Data")), QStringLiteral("first"));
    }

    void failedWriteIsReported()
    {
        // A plain file where the settings folder should be: the store cannot be written, also not by root.
        QCoreApplication::setApplicationName(QStringLiteral("Blocked"));
        // A plain file where the folder "Blocked" would be created makes that folder impossible to
        // make, whatever the permissions. So SaveConfig must throw a VostralError whose
        // description names the place.
        QFile blocker(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        try {
            SettingsStore::SaveConfig(QStringLiteral("Data"), QStringLiteral("x"));
            QFAIL("the write was dropped silently");
        } catch (const VostralError& error) {
            QVERIFY2(error.description().contains(QStringLiteral("Blocked")),
                     qPrintable(error.description()));
        }
    }

    // A settings file that is not in the settings format is a read problem: it is named as such, and left
    // as it was rather than written anew without the lines that could not be read.
    void unreadableFileIsReportedAndKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        // One row holds bytes that are not text at all, and the other has a section header missing
        // its closing bracket.
        QTest::newRow("binary") << QByteArray("\x01\x02garbage[[[\n=\n\xff\xfe");
        QTest::newRow("section not closed") << QByteArray("[Configuration\nData=/srv/Backup.mdb\n");
    }
    void unreadableFileIsReportedAndKept()
    {
        QFETCH(QByteArray, content);
        QCoreApplication::setApplicationName(QStringLiteral("Garbled"));
        const QString path = SettingsStore::storeFilePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        try {
            SettingsStore::SaveConfig(QStringLiteral("Data"), QStringLiteral("x"));
            QFAIL("a setting was written over a file that could not be read");
        } catch (const VostralError& error) {
            // The error is numbered as a write error. Yet its description gives the native path
            // and the format problem and never mentions the disk as the cause.
            QCOMPARE(error.number(), ErrorNumber::SettingsWrite);
            QVERIFY2(error.description().contains(QDir::toNativeSeparators(path)) &&
                         error.description().contains(QStringLiteral("not in the settings format")) &&
                         !error.description().contains(QStringLiteral("disk")),
                     qPrintable(error.description()));
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file must still match the written bytes exactly, which shows that SaveConfig did not
        // rewrite it.
        QCOMPARE(file.readAll(), content);
    }
};

// QTEST_GUILESS_MAIN sets up a QCoreApplication, so setApplicationName works without any widgets.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "TestSettingsStore.moc"
