// SPDX-License-Identifier: GPL-3.0-or-later
#include "../main/MainWindowFixture.h"
#include "backup/RunLauncher.h"
#include "main/ItemListView.h"
#include "main/frmMain.h"
#include "restore/frmRestore.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using MainWindowFixture::Environment;

/// Restore and Verify in the main window: they follow the selection, sit in the Item menu and the list's
/// context menu, and act on the selected item's archive.
class TestArchiveCommands : public QObject
{
    Q_OBJECT

private slots:
    // Every test needs the fixture's prepared application; the check stops the whole run if the
    // temporary home or the sqlite3 command cannot be had.
    void initTestCase()
    {
        QVERIFY2(MainWindowFixture::prepareApplication(), "needs a temporary home and the sqlite3 command");
        // Runs are started through the supervisor program named by VOSTRAL_RUN.
        RunLauncher::setSupervisorProgram(QStringLiteral(VOSTRAL_RUN));
        qputenv("VOSTRAL_ZIP_TEXT", "1");
    }

    void commandsFollowTheSelection()
    {
        Environment env;
        env.addItem(QStringLiteral("Letters"));
        auto w = env.openWindow();
        // The two commands are expected in the Item menu and among the list's own actions; with
        // ActionsContextMenu, those actions are what the list's context menu shows.
        QVERIFY(w->mnuItem->actions().contains(w->mnuItemRestore));
        QVERIFY(w->mnuItem->actions().contains(w->mnuItemVerify));
        QVERIFY(w->lvItems->actions().contains(w->mnuItemRestore));
        QVERIFY(w->lvItems->actions().contains(w->mnuItemVerify));
        QCOMPARE(w->lvItems->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(!w->mnuItemRestore->isEnabled());
        QVERIFY(!w->mnuItemVerify->isEnabled());
        // The only item is row 0: with nothing selected both commands are disabled, and selecting
        // it enables both.
        w->lvItems->selectRow(0);
        QVERIFY(w->mnuItemRestore->isEnabled());
        QVERIFY(w->mnuItemVerify->isEnabled());
    }

    void verifyIsAJournalRun()
    {
        Environment env;
        // PKZip names the archiver and BackupDevice the folder the archive is looked for in, so
        // the item Letters maps to Letters.zip in env's folder, which nothing ever writes.
        SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_ZIP));
        SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), env.folder());
        const qint64 id = env.addItem(QStringLiteral("Letters"));
        auto w = env.openWindow();
        w->lvItems->selectRow(0);
        // trigger only starts the run: the journal row is polled for up to 60 seconds, and sqlite3
        // prints its columns joined by '|'.
        w->mnuItemVerify->trigger();
        // No archive was ever written: the verify fails, and says why, in the journal.
        QTRY_COMPARE_WITH_TIMEOUT(
            env.sqlite(QStringLiteral("SELECT ITEM, KIND, STATE, EXIT_STATUS, ARCHIVE FROM Runs")),
            QStringLiteral("%1|verify|failed|3|%2").arg(id).arg(env.path(QStringLiteral("Letters.zip"))),
            60000);
        // The failure is told by the journal alone: no message box is shown, and the status panel
        // goes back to Ready.
        QCOMPARE(MessageBox::shown().size(), 0);
        QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    }

    // A real archive is written first, so the Restore window has an entry to count. The source
    // path is canonical, so the archive and the item name the same path.
    void restoreOpensOverTheItemsArchive()
    {
        Environment env;
        SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_ZIP));
        SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), env.folder());
        const QString source = QFileInfo(env.folder()).canonicalFilePath() + QStringLiteral("/Letters");
        TestUtil::writeFile(source + QStringLiteral("/a.txt"), "a");
        QProcess add;
        add.start(QStringLiteral(VOSTRAL_ZIP),
                  {QStringLiteral("-add"), QStringLiteral("-dir=root"), QStringLiteral("--text"),
                   env.path(QStringLiteral("Letters.zip")), source + QStringLiteral("/*.*")});
        QVERIFY(add.waitForFinished(60000));
        QCOMPARE(add.exitCode(), 0);
        // The item's folder is given with a trailing separator; the window's target folder is
        // expected without it.
        env.addItem(QStringLiteral("Letters"), source + QLatin1Char('/'));
        auto w = env.openWindow();
        w->lvItems->selectRow(0);
        QString seen;
        // The test relies on trigger showing the Restore window modally and returning only once it
        // closes. A timer polling every 20 ms inside that window's event loop reads its title,
        // archive line and target folder, then clicks Close. If no frmRestore ever becomes the
        // active modal widget, seen stays empty and the comparison fails.
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto* restore = qobject_cast<frmRestore*>(QApplication::activeModalWidget())) {
                seen = restore->windowTitle() + QLatin1Char('\n') + restore->lblArchive->text() +
                       QLatin1Char('\n') + restore->targetFolder();
                restore->cmdClose->click();
            }
        });
        closer.start();
        w->mnuItemRestore->trigger();
        closer.stop();
        // The archive line names the archive's path and counts its one file, a.txt.
        QCOMPARE(seen, QStringLiteral("Restore Letters\nArchive: %1 (where its backup puts it), 1 file.\n%2")
                           .arg(env.path(QStringLiteral("Letters.zip")), source));
        // Closing the window leaves the status panel at Ready.
        QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    }
};

// QTEST_MAIN makes a full QApplication, which the main window needs.
QTEST_MAIN(TestArchiveCommands)
#include "TestArchiveCommands.moc"
