// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/AccessibilityCheck.h"
#include "../common/DarkPalette.h"
#include "../common/LayoutCheck.h"
#include "../common/TestUtil.h"
#include "app/Main.h"
#include "restore/RestoreTreeModel.h"
#include "restore/frmFileVersions.h"
#include "restore/frmRestore.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/ReadablePlaceholder.h"
#include "ui/Resources.h"
#include "vostral-zip/ArchiverContract.h"
#include "vostral-zip/VersionHistory.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <sys/stat.h>
#include <time.h>

namespace {

/// Answers of the question asked before a different file is replaced.
enum Consent
{
    // The values are the indexes of the question's choices, in order, as MessageBox::setNextAnswer
    // takes them.
    Replace = 0,
    ReplaceAll = 1,
    Keep = 2,
    KeepAll = 3,
    CancelRestore = 4
};

// Each byte is drawn from 0 to 255 on the global generator, so the content differs on every run
// and matches no other file of the tree.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

/// The Restore window over an archive written by vostral-zip from a small tree, after parts of the tree
/// were deleted or changed. What it restores is checked against the archive with unzip.
class TestfrmRestore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_work;
    QString m_source; ///< the item's folder, without a separator at its end
    // The archive is device/Letters.zip in the work folder, written by makeFixture.
    QString m_archive;

    /// The files of the tree, below the item's folder.
    const QStringList Files{QStringLiteral("same.txt"),      QStringLiteral("gone.txt"),
                            QStringLiteral("changed.txt"),   QStringLiteral("also changed.txt"),
                            QStringLiteral("Letters/a.txt"), QStringLiteral("Letters/old/b \u00e9.txt"),
                            QStringLiteral("noise.bin")};

    // An archive name is the full path without its leading separator: with m_source /w/Letters of
    // Ann, same.txt is w/Letters of Ann/same.txt.
    QString entryName(const QString& file) const { return m_source.mid(1) + QLatin1Char('/') + file; }

    /// What unzip reads from the archive for a file of the tree.
    QByteArray inArchive(const QString& file) const
    {
        // unzip -p writes the entry to standard output. A missing entry or a timeout gives empty
        // or partial bytes, which then fail the caller's comparison rather than this helper.
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), m_archive, entryName(file)});
        unzip.waitForFinished(30000);
        return unzip.readAllStandardOutput();
    }

    // A file that cannot be opened reads as the marker <absent>, which differs from every archive
    // content used here, so an absent file never passes as restored.
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }

    ItemArchive archive() const { return {m_archive, QStringLiteral(VOSTRAL_ZIP), true}; }
    // The item's row texts; its folder carries a trailing separator, which m_source lacks.
    BackupRowTexts row() const
    {
        return {QStringLiteral("I1"), QStringLiteral("Letters"), m_source + QLatin1Char('/'),
                QStringLiteral("*.*"), QStringLiteral("Yes")};
    }

    // A comparison that has already finished emits nothing more, so statesKnown is asked first;
    // otherwise the compared signal is awaited for up to 60 seconds.
    static bool waitCompared(frmRestore& window)
    {
        if (window.model()->statesKnown())
            return true;
        QSignalSpy compared(&window, &frmRestore::compared);
        return compared.wait(60000);
    }

    static bool waitRestored(frmRestore& window)
    {
        QSignalSpy ended(&window, &frmRestore::restoreEnded);
        return ended.count() > 0 || ended.wait(120000);
    }

    // A linear search over the model's entries by full entry name. The index is of the source
    // model, not of the filtered view, and it is invalid when no entry matches.
    QModelIndex rowOf(frmRestore& window, const QString& file) const
    {
        const auto& entries = window.model()->entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == entryName(file))
                return window.model()->indexOfEntry(int(i));
        return {};
    }

    // For an entry that is not in the model, the index is invalid and the text empty, so a missing
    // row fails the caller's comparison.
    QString diskText(frmRestore& window, const QString& file) const
    {
        const QModelIndex at = rowOf(window, file);
        return at.siblingAtColumn(RestoreTreeModel::DiskColumn).data().toString();
    }

    // The earlier selection is cleared, so only the files asked for end up chosen.
    void select(frmRestore& window, const QStringList& files) const
    {
        window.tvFiles->selectionModel()->clearSelection();
        for (const QString& file : files) {
            // A folder is chosen by its row, the one above the files directly inside it.
            QModelIndex at;
            // A name ending in a separator is a folder: an entry directly inside it gives the
            // folder as its row's parent. With m_source /w/L, the entry w/L/Letters/a.txt, less
            // its first m_source.size() characters, is Letters/a.txt, and that row's parent is
            // Letters.
            if (file.endsWith(QLatin1Char('/'))) {
                for (const EntryInfo& e : window.model()->entries())
                    if (e.name.startsWith(entryName(file)) &&
                        !e.name.mid(entryName(file).size()).contains('/'))
                        at = rowOf(window, e.name.mid(m_source.size())).parent();
            } else {
                at = rowOf(window, file);
            }
            // A failing QVERIFY returns only from this helper; the caller then goes on and checks
            // the Restore Selected button as the selection left it.
            QVERIFY(at.isValid());
            // The selection model works on the filtered view, so the source index is first mapped
            // through the filter.
            window.tvFiles->selectionModel()->select(window.filtered()->mapFromSource(at),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    /// Backs the item's folder up into the archive with the real archiver, as the backup command does.
    void backUp()
    {
        // A failure returns only from backUp, so callers ask QTest::currentTestFailed before going
        // on.
        QProcess add;
        add.start(QStringLiteral(VOSTRAL_ZIP),
                  {QStringLiteral("-add"), QStringLiteral("-dir=root"), QStringLiteral("-rec"),
                   QStringLiteral("--text"), m_archive, m_source + QStringLiteral("/*.*")});
        QVERIFY(add.waitForFinished(120000));
        QCOMPARE(add.exitCode(), 0);
    }

    /// The moments of the three backups of the versioned fixture (UTC; the test runs in UTC).
    static constexpr qint64 FirstRun = 1796115600;  // 1 Dec 2026 09:00
    static constexpr qint64 SecondRun = 1796725800; // 8 Dec 2026 10:30
    static constexpr qint64 ThirdRun = 1797356700;  // 15 Dec 2026 17:45
    /// notes.txt as each of the three backups found it; steady.txt never changes, added.txt comes with the
    /// second backup.
    const QList<QByteArray> Notes{"first notes", "second notes, a good deal longer", "third"};
    QString m_diary;    ///< the versioned item's folder
    QString m_diaryZip; ///< its archive, which keeps its states

    // Entry names of the diary are built the way entryName builds them.
    QString diaryEntry(const QString& file) const { return m_diary.mid(1) + QLatin1Char('/') + file; }

    /// Backs the diary up as a run at `when`, keeping every state.
    void backUpDiary(qint64 when)
    {
        // NowVariable hands the run's moment to the archiver, so each kept state is named by a set
        // time and not by the clock; KeepVariable all keeps every one of the three states.
        QProcess add;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ArchiverContract::VersionsVariable), QStringLiteral("1"));
        environment.insert(QString::fromLatin1(ArchiverContract::KeepVariable), QStringLiteral("all"));
        environment.insert(QString::fromLatin1(ArchiverContract::NowVariable), QString::number(when));
        add.setProcessEnvironment(environment);
        add.start(QStringLiteral(VOSTRAL_ZIP),
                  {QStringLiteral("-add"), QStringLiteral("-dir=root"), QStringLiteral("-rec"),
                   QStringLiteral("--text"), m_diaryZip, m_diary + QStringLiteral("/*.*")});
        QVERIFY(add.waitForFinished(120000));
        QCOMPARE(add.exitCode(), 0);
    }

    /// Writes a file of the diary with its time an hour before the backup that is to store it.
    void writeDiary(const QString& file, const QByteArray& bytes, qint64 run)
    {
        // The file is written first and then opened again, because QFileDevice sets a file time
        // only on an open file; the time is the run minus 3600 seconds.
        TestUtil::writeFile(m_diary + QLatin1Char('/') + file, bytes);
        QFile f(m_diary + QLatin1Char('/') + file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(run - 3600), QFileDevice::FileModificationTime));
    }

    /// An archive that keeps its states, written by three backups of the diary with notes.txt changed
    /// before each; the disk then holds what the third one stored.
    void makeDiary()
    {
        // Both paths lie in the work folder of makeFixture, which init has already run: m_work
        // exists and device/ is made.
        m_diary = QFileInfo(m_work->path()).canonicalFilePath() + QStringLiteral("/Diary");
        m_diaryZip = m_work->filePath(QStringLiteral("device/Diary.zip"));
        // steady.txt is written once, dated an hour before the first run, and never again.
        writeDiary(QStringLiteral("steady.txt"), "never changes", FirstRun);
        const qint64 runs[] = {FirstRun, SecondRun, ThirdRun};
        // notes.txt gets Notes[run] before each run, and added.txt joins before the second. The
        // states' totals follow from this: 13 + 11 = 24 bytes in the first, 13 + 32 + 23 = 68 in
        // the second, and 13 + 5 + 23 = 41 in the third.
        for (int run = 0; run < 3; ++run) {
            writeDiary(QStringLiteral("notes.txt"), Notes[run], runs[run]);
            if (run == 1)
                writeDiary(QStringLiteral("added.txt"), "added before the second", runs[run]);
            backUpDiary(runs[run]);
            // A failed backup stops the loop, so no later run builds on a broken archive.
            if (QTest::currentTestFailed())
                return;
        }
    }

    ItemArchive diaryArchive() const { return {m_diaryZip, QStringLiteral(VOSTRAL_ZIP), true}; }
    BackupRowTexts diaryRow() const
    {
        return {QStringLiteral("I3"), QStringLiteral("Diary"), m_diary + QLatin1Char('/'),
                QStringLiteral("*.*"), QStringLiteral("Yes")};
    }

    QModelIndex diaryRowOf(frmRestore& window, const QString& file) const
    {
        const auto& entries = window.model()->entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == diaryEntry(file))
                return window.model()->indexOfEntry(int(i));
        return {};
    }

    /// Chooses a state on the timeline as a keyboard user does, and waits for the disk to be compared.
    static bool chooseState(frmRestore& window, int row)
    {
        // A row out of range or a disabled box gives false at once. Each Up or Down press moves
        // one row toward the target, with at most ten presses; the comparison is awaited only once
        // the box lands on the row.
        if (row < 0 || row >= window.cboState->count() || !window.cboState->isEnabled())
            return false;
        window.cboState->setFocus();
        for (int step = 0; step < 10 && window.cboState->currentIndex() != row; ++step)
            QTest::keyClick(window.cboState,
                            window.cboState->currentIndex() < row ? Qt::Key_Down : Qt::Key_Up);
        return window.cboState->currentIndex() == row && waitCompared(window);
    }

    /// Opens the Versions dialog of a file, lets `act` work in it while it is shown, and waits for it to
    /// close.
    static void inVersionsDialog(frmRestore& window, const QModelIndex& file,
                                 const std::function<void(frmFileVersions*)>& act)
    {
        // The file is made current through the filter; with a file current, cmdVersions is
        // enabled.
        window.tvFiles->setCurrentIndex(window.filtered()->mapFromSource(file));
        QVERIFY(window.cmdVersions->isEnabled());
        bool seen = false;
        // click shows the dialog modally, so the zero timer queued before it fires inside the
        // dialog's own event loop. There act works on the dialog. A dialog still shown afterwards
        // is rejected, so click returns even when act leaves it open or a check inside act fails.
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = qobject_cast<frmFileVersions*>(QApplication::activeModalWidget());
            seen = dialog != nullptr;
            if (!dialog)
                return;
            act(dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        window.cmdVersions->click();
        // seen stays false when no frmFileVersions became the active modal widget.
        QVERIFY(seen);
    }

    /// What a screen reader or keyboard user misses in a window. Of two radio buttons, Tab reaches the
    /// chosen one and the arrow keys the other, as everywhere on the desktop: that is no miss.
    static QStringList accessibilityProblems(QWidget* window)
    {
        QStringList problems = AccessibilityCheck::problems(window);
        // A problem about Tab is dropped when its first word names a radio button that is
        // auto-exclusive and not checked. For example, "optFolder is not reached by Tab" is no
        // miss while optOriginal is chosen.
        problems.removeIf([window](const QString& problem) {
            if (!problem.endsWith(QLatin1String(" is not reached by Tab")))
                return false;
            auto* radio = window->findChild<QRadioButton*>(problem.section(QLatin1Char(' '), 0, 0));
            return radio && radio->autoExclusive() && !radio->isChecked();
        });
        return problems;
    }

    /// Makes the tree, backs it up with the real archiver, then changes the tree: gone.txt and
    /// Letters/old deleted, changed.txt and "also changed.txt" written anew.
    void makeFixture()
    {
        // The work folder lies below home and goes away with m_work; each test function and data
        // row gets a new one, since init calls makeFixture.
        m_work = std::make_unique<QTemporaryDir>(QDir::home().filePath(QStringLiteral("restore-XXXXXX")));
        QVERIFY(m_work->isValid());
        // The canonical path has symbolic links resolved, and the item's folder name holds blanks.
        m_source = QFileInfo(m_work->path()).canonicalFilePath() + QStringLiteral("/Letters of Ann");
        // Each text file holds "archived " followed by its own name, so same.txt holds 17 bytes;
        // noise.bin holds 256 KiB of random bytes.
        for (const QString& file : Files)
            TestUtil::writeFile(m_source + QLatin1Char('/') + file, file == QLatin1String("noise.bin")
                                                                        ? randomBytes(256 * 1024)
                                                                        : ("archived " + file).toUtf8());
        ::chmod(QFile::encodeName(m_source + QStringLiteral("/gone.txt")).constData(), 0640);
        // gone.txt was given mode 0640 above, and restores checks that mode again once the file
        // comes back. The archive lives in device/, which is made before the backup writes there.
        m_archive = m_work->filePath(QStringLiteral("device/Letters.zip"));
        QDir().mkpath(m_work->filePath(QStringLiteral("device")));
        backUp();
        // If the backup failed, the tree is left unchanged and the test ends on that failure.
        if (QTest::currentTestFailed())
            return;
        // After the backup the disk differs from the archive: two files are missing (gone.txt and
        // Letters/old/b é.txt), two are different, and three are the same.
        QVERIFY(QFile::remove(m_source + QStringLiteral("/gone.txt")));
        QVERIFY(QDir(m_source + QStringLiteral("/Letters/old")).removeRecursively());
        TestUtil::writeFile(m_source + QStringLiteral("/changed.txt"), "changed on the disk");
        TestUtil::writeFile(m_source + QStringLiteral("/also changed.txt"), "also changed on the disk");
    }

private slots:
    void initTestCase()
    {
        // The states are named by their local time: the test fixes it.
        qputenv("TZ", "UTC");
        // tzset makes the C library read TZ again, so local times are UTC from here on.
        tzset();
        setApplicationIdentity();
        initResources();
    }

    // Each test function and each data row starts with scripted dialogs, empty records of what
    // they showed, and a fresh fixture.
    void init()
    {
        MessageBox::setScripted(true);
        MessageBox::clearShown();
        FileDialog::setScripted(true);
        FileDialog::clearRequests();
        makeFixture();
    }

    void showsTheArchiveAgainstTheDisk()
    {
        frmRestore window(archive(), row());
        window.show();
        QVERIFY(waitCompared(window));
        // The archive line shows the path with native separators.
        QVERIFY2(window.lblArchive->text().contains(QDir::toNativeSeparators(m_archive)),
                 qPrintable(window.lblArchive->text()));
        QCOMPARE(diskText(window, QStringLiteral("same.txt")), QStringLiteral("Same"));
        QCOMPARE(diskText(window, QStringLiteral("noise.bin")), QStringLiteral("Same"));
        QCOMPARE(diskText(window, QStringLiteral("gone.txt")), QStringLiteral("Missing"));
        QCOMPARE(diskText(window, QStringLiteral("changed.txt")), QStringLiteral("Different"));
        QCOMPARE(diskText(window, QStringLiteral("Letters/old/b \u00e9.txt")), QStringLiteral("Missing"));
        // A folder sums up what is inside it.
        const QModelIndex letters = rowOf(window, QStringLiteral("Letters/a.txt")).parent();
        QCOMPARE(letters.data().toString(), QStringLiteral("Letters"));
        QCOMPARE(letters.siblingAtColumn(RestoreTreeModel::DiskColumn).data().toString(),
                 QStringLiteral("1 missing"));
        // The item's folder sums up its two missing files (gone.txt and b é.txt) and its two
        // changed ones (changed.txt and also changed.txt).
        const QModelIndex item = letters.parent();
        QCOMPARE(item.data().toString(), QStringLiteral("Letters of Ann"));
        QCOMPARE(item.siblingAtColumn(RestoreTreeModel::DiskColumn).data().toString(),
                 QStringLiteral("2 missing, 2 different"));
        // same.txt holds "archived same.txt", which is 17 bytes.
        QCOMPARE(
            rowOf(window, QStringLiteral("same.txt")).siblingAtColumn(RestoreTreeModel::SizeColumn).data(),
            QVariant(QStringLiteral("17 bytes")));
        // The filter keeps the matching names and the folders that lead to them.
        window.txtFilter->setText(QStringLiteral("\u00c9.TXT"));
        // The filter É.TXT, in capitals, still finds b é.txt, so matching ignores case beyond
        // ASCII as well.
        QSortFilterProxyModel* shown = window.filtered();
        QVERIFY(shown->mapFromSource(rowOf(window, QStringLiteral("Letters/old/b \u00e9.txt"))).isValid());
        QVERIFY(!shown->mapFromSource(rowOf(window, QStringLiteral("same.txt"))).isValid());
        QVERIFY(!shown->mapFromSource(rowOf(window, QStringLiteral("Letters/a.txt"))).isValid());
        // Another folder: there, everything is missing.
        FileDialog::setNextAnswer(m_work->filePath(QStringLiteral("elsewhere")));
        // The scripted file dialog answers with the path queued above. Choosing it also selects
        // optFolder and starts a new comparison against a folder that does not exist.
        window.cmdBrowse->click();
        QVERIFY(window.optFolder->isChecked());
        QVERIFY(waitCompared(window));
        QCOMPARE(diskText(window, QStringLiteral("same.txt")), QStringLiteral("Missing"));
    }

    void siblingFolderOfASimilarNameIsNotInside()
    {
        // The item's folder is docs; the archive also holds docs-old beside it, whose name starts the same.
        const QString ann = QFileInfo(m_work->path()).canonicalFilePath() + QStringLiteral("/home/ann");
        // The tree below ann is backed up and then removed, so every one of its files is missing
        // on the disk.
        TestUtil::writeFile(ann + QStringLiteral("/docs/a.txt"), "a in docs");
        TestUtil::writeFile(ann + QStringLiteral("/docs-old/b.txt"), "b in docs-old");
        const QString zip = m_work->filePath(QStringLiteral("device/Ann.zip"));
        QProcess add;
        add.start(QStringLiteral(VOSTRAL_ZIP),
                  {QStringLiteral("-add"), QStringLiteral("-dir=root"), QStringLiteral("-rec"),
                   QStringLiteral("--text"), zip, ann + QStringLiteral("/*.*")});
        QVERIFY(add.waitForFinished(60000));
        QCOMPARE(add.exitCode(), 0);
        // With the sources gone, whatever docs holds afterwards was written by the restore.
        QVERIFY(QDir(ann).removeRecursively());

        const BackupRowTexts docs{QStringLiteral("I2"), QStringLiteral("Docs"),
                                  ann + QStringLiteral("/docs/"), QStringLiteral("*.*"),
                                  QStringLiteral("Yes")};
        frmRestore window({zip, QStringLiteral(VOSTRAL_ZIP), true}, docs);
        window.show();
        QVERIFY(waitCompared(window));
        // docs-old is not inside docs: by default only docs is shown, its files going back into docs.
        QCOMPARE(window.model()->entries().size(), size_t(1));
        // Whole archive can be switched on, because the archive holds more than the item's folder.
        QVERIFY(window.chkWholeArchive->isEnabled());
        QCOMPARE(window.targetFolder(), ann + QStringLiteral("/docs"));
        // diskPath maps an entry name, which has no leading separator, to the path that entry is
        // restored to.
        QCOMPARE(window.diskPath(ann.mid(1) + QStringLiteral("/docs/a.txt")),
                 ann + QStringLiteral("/docs/a.txt"));

        // The whole archive: not every entry lies inside docs, so the files go back to where they came
        // from, from the root.
        window.chkWholeArchive->setChecked(true);
        QVERIFY(waitCompared(window));
        // The whole archive adds docs-old/b.txt to the entries.
        QCOMPARE(window.model()->entries().size(), size_t(2));
        QCOMPARE(window.optOriginal->text(), QStringLiteral("&Where the files came from (%1)")
                                                 .arg(QDir::toNativeSeparators(QStringLiteral("/"))));
        // With the whole archive shown, files go back to their full paths from the root.
        QCOMPARE(window.targetFolder(), QStringLiteral("/"));
        QCOMPARE(window.diskPath(ann.mid(1) + QStringLiteral("/docs/a.txt")),
                 ann + QStringLiteral("/docs/a.txt"));
        QCOMPARE(window.diskPath(ann.mid(1) + QStringLiteral("/docs-old/b.txt")),
                 ann + QStringLiteral("/docs-old/b.txt"));

        // The spy is made before the click, and count covers a restore that ends within the click
        // itself.
        QSignalSpy ended(&window, &frmRestore::restoreEnded);
        window.cmdRestoreAll->click();
        QVERIFY(ended.count() > 0 || ended.wait(60000));
        QCOMPARE(contents(ann + QStringLiteral("/docs/a.txt")), QByteArray("a in docs"));
        QCOMPARE(contents(ann + QStringLiteral("/docs-old/b.txt")), QByteArray("b in docs-old"));
        // Nothing of docs-old landed inside docs.
        QDirIterator inDocs(ann + QStringLiteral("/docs"),
                            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
        // Paths are taken relative to ann, so docs/a.txt is the only one expected.
        QStringList found;
        while (inDocs.hasNext())
            found << inDocs.next().mid(ann.size() + 1);
        QCOMPARE(found, QStringList{QStringLiteral("docs/a.txt")});
    }

    void restores_data()
    {
        QTest::addColumn<QString>("how");          // "selected", "missing", "everything"
        QTest::addColumn<QStringList>("chosen");   // rows selected, for "selected"
        QTest::addColumn<QList<int>>("answers");   // to the questions before a replace, in order
        QTest::addColumn<bool>("elsewhere");       // into another folder
        QTest::addColumn<QStringList>("restored"); // files that hold the archive's data afterwards
        QTest::addColumn<QString>("outcome");      // a line of the outcome

        // all is every file of the tree. kept are the three whose disk contents already equal the
        // archive's, so they hold the archive's data in every row.
        const QStringList all{QStringLiteral("same.txt"),      QStringLiteral("gone.txt"),
                              QStringLiteral("changed.txt"),   QStringLiteral("also changed.txt"),
                              QStringLiteral("Letters/a.txt"), QStringLiteral("Letters/old/b \u00e9.txt"),
                              QStringLiteral("noise.bin")};
        const QStringList kept{QStringLiteral("same.txt"), QStringLiteral("Letters/a.txt"),
                               QStringLiteral("noise.bin")};
        // Only gone.txt is selected, and it is missing: no question is asked, and one file is
        // restored.
        QTest::newRow("a missing file")
            << "selected" << QStringList{QStringLiteral("gone.txt")} << QList<int>{} << false
            << (kept + QStringList{QStringLiteral("gone.txt")}) << "Restored into %1: 1 file.";
        // Letters/ holds a.txt, which is already the same, and old/b é.txt, which is missing: one
        // file is restored and one left alone.
        QTest::newRow("a folder") << "selected" << QStringList{QStringLiteral("Letters/")} << QList<int>{}
                                  << false << (kept + QStringList{QStringLiteral("Letters/old/b \u00e9.txt")})
                                  << "Already as in the archive, left alone: 1 file.";
        QTest::newRow("a changed file, replaced")
            << "selected" << QStringList{QStringLiteral("changed.txt")} << QList<int>{Replace} << false
            << (kept + QStringList{QStringLiteral("changed.txt")}) << "Restored into %1: 1 file.";
        // The two different files are asked about in an order this test leaves open, so the
        // placeholders are filled from the prompts: the first file asked shows up, kept, in the
        // outcome below the source path, and the second then holds the archive's data.
        QTest::newRow("everything, one kept one replaced")
            << "everything" << QStringList{} << QList<int>{Keep, Replace} << false
            << (kept + QStringList{QStringLiteral("gone.txt"), QStringLiteral("Letters/old/b \u00e9.txt"),
                                   QStringLiteral("<second asked>")})
            << "    %2/<first asked>";
        // ReplaceAll answers the first question for both different files: the two missing and the
        // two different files make four in all.
        QTest::newRow("everything, all replaced") << "everything" << QStringList{} << QList<int>{ReplaceAll}
                                                  << false << all << "Restored into %1: 4 files.";
        QTest::newRow("everything, all kept")
            << "everything" << QStringList{} << QList<int>{KeepAll} << false
            << (kept + QStringList{QStringLiteral("gone.txt"), QStringLiteral("Letters/old/b \u00e9.txt")})
            << "Kept as they are on the disk, as you chose (2):";
        // Restore Missing asks nothing and leaves the two different files as they are.
        QTest::newRow("only what is missing")
            << "missing" << QStringList{} << QList<int>{} << false
            << (kept + QStringList{QStringLiteral("gone.txt"), QStringLiteral("Letters/old/b \u00e9.txt")})
            << "Left as they are: they differ from the archive, and only missing files were restored (2):";
        // Cancelling at the first question ends no restore and leaves the disk as it was.
        QTest::newRow("cancelled at the question")
            << "everything" << QStringList{} << QList<int>{CancelRestore} << false << kept << "";
        // The other folder does not exist, so nothing there differs, and all seven files are
        // written without a question.
        QTest::newRow("everything into another folder")
            << "everything" << QStringList{} << QList<int>{} << true << all << "Restored into %1: 7 files.";
    }

    void restores()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, chosen);
        QFETCH(QList<int>, answers);
        QFETCH(bool, elsewhere);
        QFETCH(QStringList, restored);
        QFETCH(QString, outcome);

        // Each data row starts from the fixture that init made: two files missing and two
        // different.
        frmRestore window(archive(), row());
        window.show();
        QVERIFY(waitCompared(window));
        const QString target = elsewhere ? m_work->filePath(QStringLiteral("elsewhere")) : m_source;
        if (elsewhere) {
            window.optFolder->setChecked(true);
            // setText alone does not emit editingFinished, so it is emitted here to make the
            // window take the folder and compare again.
            window.txtFolder->setText(target);
            emit window.txtFolder->editingFinished();
            QVERIFY(waitCompared(window));
        }
        QCOMPARE(window.targetFolder(), target);
        // The questions take the queued answers in order.
        for (int answer : answers)
            MessageBox::setNextAnswer(answer);
        // The spy is made before the click, so a restore that ends within the click is still
        // counted.
        QSignalSpy ended(&window, &frmRestore::restoreEnded);
        if (how == QLatin1String("selected")) {
            select(window, chosen);
            QVERIFY(window.cmdRestoreSelected->isEnabled());
            window.cmdRestoreSelected->click();
        } else if (how == QLatin1String("missing")) {
            window.cmdRestoreMissing->click();
        } else {
            window.cmdRestoreAll->click();
        }
        // One question per different file, until an answer for all.
        QCOMPARE(MessageBox::shown().size(), answers.size());
        QStringList asked;
        for (const MessageBox::Shown& question : MessageBox::shown()) {
            // The text checked is part of the prompt for both changed.txt and also changed.txt,
            // the only different files.
            QVERIFY2(question.prompt.contains(QStringLiteral("changed.txt on the disk is not the same")),
                     qPrintable(question.prompt));
            // The file asked about is the first line's text before " on the disk", less the source
            // folder and its separator: /w/L/also changed.txt gives also changed.txt.
            asked << question.prompt.section(QLatin1Char('\n'), 0, 0)
                         .section(QStringLiteral(" on the disk"), 0, 0)
                         .mid(m_source.size() + 1);
        }
        // Only the two-question row has placeholders to fill.
        if (asked.size() == 2) {
            restored.replaceInStrings(QStringLiteral("<second asked>"), asked[1]);
            outcome.replace(QStringLiteral("<first asked>"), asked[0]);
        }
        // An empty outcome marks the cancelled row: no end is awaited there, and the window must
        // not still be restoring.
        if (!outcome.isEmpty()) {
            QVERIFY(ended.count() > 0 || ended.wait(120000));
            // %1 takes the target with native separators and %2 the source, as the rows' lines
            // need.
            QVERIFY2(window.txtOutcome->toPlainText()
                         .split(QLatin1Char('\n'))
                         .contains(outcome.arg(QDir::toNativeSeparators(target), m_source)),
                     qPrintable(window.txtOutcome->toPlainText()));
        } else {
            QCOMPARE(ended.count(), 0);
            QVERIFY(!window.isRestoring());
        }
        // Each file of the tree either holds the archive's data or, when it was left alone,
        // differs from it; an absent file reads as the marker and so differs.
        for (const QString& file : Files) {
            // Each path is the target joined by '/' to the file's relative name from Files.
            const QString path = target + QLatin1Char('/') + file;
            if (restored.contains(file))
                QVERIFY2(contents(path) == inArchive(file), qPrintable(file));
            else
                QVERIFY2(contents(path) != inArchive(file), qPrintable(file));
        }
        // A restored gone.txt carries the mode it had when it was backed up; only the permission
        // bits are compared.
        if (restored.contains(QStringLiteral("gone.txt"))) {
            struct stat status
            {};
            QCOMPARE(::stat(QFile::encodeName(target + QStringLiteral("/gone.txt")).constData(), &status), 0);
            QCOMPARE(status.st_mode & 07777, mode_t(0640));
        }
        // No temporary .vztmp file may be left anywhere below the target.
        QDirIterator temporaries(target, {QStringLiteral("*.vztmp")}, QDir::Files | QDir::Hidden,
                                 QDirIterator::Subdirectories);
        QVERIFY(!temporaries.hasNext());
        // The disk was compared again: what was restored is now the same.
        QVERIFY(waitCompared(window));
        // Each restored file now shows Same.
        for (const QString& file : restored)
            QCOMPARE(diskText(window, file), QStringLiteral("Same"));
    }

    void stopLeavesOnlyWholeFiles()
    {
        // Enough data that the archiver is still at work when the stop comes.
        for (int i = 0; i < 40; ++i)
            TestUtil::writeFile(m_source + QStringLiteral("/bulk/%1.bin").arg(i), randomBytes(1 << 20));
        // A second backup adds the forty bulk files to the archive.
        backUp();
        if (QTest::currentTestFailed())
            return;
        const QString target = m_work->filePath(QStringLiteral("elsewhere"));
        frmRestore window(archive(), row());
        window.show();
        window.optFolder->setChecked(true);
        window.txtFolder->setText(target);
        emit window.txtFolder->editingFinished();
        // The new folder is compared before the restore starts, so every entry is missing there.
        QVERIFY(waitCompared(window));
        QSignalSpy ended(&window, &frmRestore::restoreEnded);
        window.cmdRestoreAll->click();
        // Right after the click the restore is running: Stop can be used and Close cannot.
        QVERIFY(window.isRestoring());
        QVERIFY(window.cmdStop->isEnabled());
        QVERIFY(!window.cmdClose->isEnabled());
        // Stop comes right after the start, while forty megabytes are still being written.
        window.cmdStop->click();
        QVERIFY(ended.count() > 0 || ended.wait(60000));
        QVERIFY2(window.txtOutcome->toPlainText().startsWith(
                     QStringLiteral("Stopped: The restore was cancelled.")),
                 qPrintable(window.txtOutcome->toPlainText()));
        QVERIFY(window.cmdClose->isEnabled());
        // Whatever was written is whole; nothing half-written is left behind.
        QDirIterator written(target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // Every file found must equal its archive entry, found by its path below the target; any
        // .vztmp file fails at once.
        while (written.hasNext()) {
            const QString path = written.next();
            QVERIFY2(!path.endsWith(QLatin1String(".vztmp")), qPrintable(path));
            const QString file = path.mid(target.size() + 1);
            QVERIFY2(contents(path) == inArchive(file), qPrintable(file));
        }
    }

    void damagedArchiveIsToldTruthfully()
    {
        // Random data is stored as it is: flip a byte in the middle of noise.bin's entry.
        const QByteArray noise = contents(m_source + QStringLiteral("/noise.bin"));
        QFile zip(m_archive);
        QVERIFY(zip.open(QIODevice::ReadWrite));
        const QByteArray bytes = zip.readAll();
        // 64 bytes from the middle of noise.bin are looked for among the archive's bytes. Finding
        // them needs noise.bin stored unpacked.
        const qsizetype at = bytes.indexOf(noise.mid(100000, 64));
        QVERIFY(at > 0);
        // An XOR with 0x55 always changes the byte, seven bytes into the found run and so inside
        // noise.bin's data.
        zip.seek(at + 7);
        zip.write(QByteArray(1, char(bytes.at(at + 7) ^ 0x55)));
        zip.close();
        // With noise.bin removed it is missing, so Restore Missing tries it along with gone.txt
        // and b é.txt: two are restored and one is not.
        QVERIFY(QFile::remove(m_source + QStringLiteral("/noise.bin")));

        frmRestore window(archive(), row());
        window.show();
        QVERIFY(waitCompared(window));
        QSignalSpy ended(&window, &frmRestore::restoreEnded);
        window.cmdRestoreMissing->click();
        QVERIFY(ended.count() > 0 || ended.wait(120000));
        const QStringList lines = window.txtOutcome->toPlainText().split(QLatin1Char('\n'));
        // gone.txt and b é.txt are restored into the source folder.
        QVERIFY2(lines.contains(QStringLiteral("Restored into %1: 2 files.").arg(m_source)),
                 qPrintable(lines.join('\n')));
        const qsizetype heading = lines.indexOf(QStringLiteral("Not restored (1):"));
        QVERIFY2(heading >= 0, qPrintable(lines.join('\n')));
        // The line under the heading names the file, then gives the reason after a colon.
        QVERIFY2(lines.value(heading + 1).startsWith(QStringLiteral("    %1/noise.bin: ").arg(m_source)),
                 qPrintable(lines.join('\n')));
        // The damaged file is not left on the disk, not even in part.
        QVERIFY(!QFile::exists(m_source + QStringLiteral("/noise.bin")));
        QCOMPARE(contents(m_source + QStringLiteral("/gone.txt")), inArchive(QStringLiteral("gone.txt")));

        // An archive that is no ZIP at all: said so, and nothing can be started.
        QVERIFY(zip.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The same archive file is cut to nothing and filled with plain text.
        zip.write("not an archive");
        zip.close();
        // The window says it cannot read the archive as soon as it is built, and no restore can be
        // started.
        frmRestore unreadable(archive(), row());
        unreadable.show();
        QVERIFY2(unreadable.lblArchive->text().startsWith(
                     QStringLiteral("The archive %1 cannot be read: ").arg(m_archive)),
                 qPrintable(unreadable.lblArchive->text()));
        QVERIFY(!unreadable.cmdRestoreAll->isEnabled());
        QVERIFY(!unreadable.cmdRestoreMissing->isEnabled());
    }

    void sharedArchiveShowsTheItemsOwnFolder()
    {
        // Another item whose name begins with the same word backs up into the same archive: a sibling
        // folder whose name begins as the item's does, and one elsewhere.
        const QString sibling = m_source + QStringLiteral("-old");
        // other lies beside the item's folder but begins differently; sibling begins with the
        // item's own folder name.
        const QString other = m_work->filePath(QStringLiteral("Letters to Bob"));
        TestUtil::writeFile(sibling + QStringLiteral("/draft.txt"), "a draft");
        TestUtil::writeFile(other + QStringLiteral("/bob.txt"), "to Bob");
        // Both folders are backed up into the item's own archive, which then holds nine files.
        for (const QString& folder : {sibling, other}) {
            QProcess add;
            add.start(QStringLiteral(VOSTRAL_ZIP),
                      {QStringLiteral("-add"), QStringLiteral("-dir=root"), QStringLiteral("-rec"),
                       QStringLiteral("--text"), m_archive, folder + QStringLiteral("/*.*")});
            QVERIFY(add.waitForFinished(120000));
            QCOMPARE(add.exitCode(), 0);
        }

        frmRestore window(archive(), row());
        window.show();
        QVERIFY(waitCompared(window));
        // Only the item's folder is shown, and the tree starts at it.
        QCOMPARE(window.filtered()->rowCount(), 1);
        // The filtered view has the item's folder as its only top row, with the full path as its
        // tool tip.
        const QModelIndex top = window.filtered()->index(0, 0);
        QCOMPARE(top.data().toString(), QStringLiteral("Letters of Ann"));
        QCOMPARE(top.data(Qt::ToolTipRole).toString(), m_source);
        for (const EntryInfo& e : window.model()->entries())
            QVERIFY2(e.name.startsWith(entryName(QString())), qPrintable(e.name));
        // entryName of an empty name is the item's folder with a trailing separator, so the
        // sibling's draft.txt is left out and only the seven files of the tree remain.
        QCOMPARE(window.model()->entries().size(), size_t(Files.size()));
        QVERIFY(window.chkWholeArchive->isEnabled());
        QVERIFY(!window.chkWholeArchive->isChecked());
        // The two files outside are the sibling's file and the other item's.
        QVERIFY2(window.lblArchive->text().contains(
                     QStringLiteral("2 of them lie outside %1: the archive is shared with another item.")
                         .arg(m_source)),
                 qPrintable(window.lblArchive->text()));
        // By default, files go back into the item's own folder.
        QCOMPARE(window.targetFolder(), m_source);

        // Everything of the item, into another folder: the other item's files stay out.
        const QString target = m_work->filePath(QStringLiteral("elsewhere"));
        // Here the folder is only set, with no editingFinished, and the restore takes it all the
        // same.
        window.optFolder->setChecked(true);
        window.txtFolder->setText(target);
        QSignalSpy ended(&window, &frmRestore::restoreEnded);
        window.cmdRestoreAll->click();
        QVERIFY(ended.count() > 0 || ended.wait(120000));
        QCOMPARE(contents(target + QStringLiteral("/same.txt")), inArchive(QStringLiteral("same.txt")));
        // Seven files are written, none of them the other items'.
        QDirIterator written(target, QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (written.hasNext()) {
            const QString path = written.next();
            QVERIFY2(!path.contains(QLatin1String("draft")) && !path.contains(QLatin1String("bob")),
                     qPrintable(path));
            ++count;
        }
        QCOMPARE(count, Files.size());

        // The whole archive, from the root of the file system.
        window.chkWholeArchive->setChecked(true);
        // With the whole archive the model holds all nine entries, and the original place is the
        // root.
        QVERIFY(waitCompared(window));
        QCOMPARE(window.model()->entries().size(), size_t(Files.size() + 2));
        window.optOriginal->setChecked(true);
        QCOMPARE(window.targetFolder(), QStringLiteral("/"));
        QVERIFY(window.optOriginal->text().endsWith(QStringLiteral("(/)")));
    }

    void oneClickRestoresIntoATypedFolder()
    {
        const QString target = m_work->filePath(QStringLiteral("typed"));
        frmRestore window(archive(), row());
        window.show();
        // The window must be active for the focus and the typed keys to reach it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(waitCompared(window));
        // Typed as a user types it, then one click on Restore Everything: the click that leaves the box
        // starts a new comparison, and the restore follows it.
        window.txtFolder->setFocus();
        window.txtFolder->selectAll();
        // Typing into the box selects optFolder.
        QTest::keyClicks(window.txtFolder, target);
        QVERIFY(window.optFolder->isChecked());
        QSignalSpy ended(&window, &frmRestore::restoreEnded);
        // The typed folder does not exist: nothing is asked, and all files are written.
        QTest::mouseClick(window.cmdRestoreAll, Qt::LeftButton);
        QVERIFY(ended.count() > 0 || ended.wait(120000));
        for (const QString& file : Files)
            QVERIFY2(contents(target + QLatin1Char('/') + file) == inArchive(file), qPrintable(file));
        // No question was asked.
        QVERIFY(MessageBox::shown().isEmpty());

        // The same with the keyboard: Alt+E from the box, which leaves the focus where it is.
        const QString second = m_work->filePath(QStringLiteral("typed again"));
        window.txtFolder->setFocus();
        window.txtFolder->selectAll();
        QTest::keyClicks(window.txtFolder, second);
        QSignalSpy again(&window, &frmRestore::restoreEnded);
        // Alt+E is sent to the window while the box keeps the focus, so no focus-out comes before
        // the restore starts; the typed folder must be used all the same.
        QTest::keyClick(&window, Qt::Key_E, Qt::AltModifier);
        QVERIFY(again.count() > 0 || again.wait(120000));
        QCOMPARE(contents(second + QStringLiteral("/same.txt")), inArchive(QStringLiteral("same.txt")));
    }

    void returnOpensNothingAndTheFocusStartsInFind()
    {
        frmRestore window(archive(), row());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(waitCompared(window));
        // The filter box has the focus at the start.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.txtFilter));
        // No push button is the default, so Return in the window clicks none of them.
        for (QPushButton* button : window.findChildren<QPushButton*>())
            QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
        QTest::keyClicks(window.txtFilter, QStringLiteral("same"));
        QTest::keyClick(window.txtFilter, Qt::Key_Return);
        window.tvFiles->setFocus();
        window.tvFiles->setCurrentIndex(
            window.filtered()->mapFromSource(rowOf(window, QStringLiteral("same.txt"))));
        QTest::keyClick(window.tvFiles, Qt::Key_Return);
        // Return in the filter and on a file row opens no file dialog, keeps the window open and
        // starts no restore.
        QVERIFY(FileDialog::requests().isEmpty());
        QVERIFY(window.isVisible());
        QVERIFY(!window.isRestoring());
    }

    void replaceQuestionSaysWhichIsNewer()
    {
        // changed.txt was changed on the disk after the backup; "also changed.txt" is older on the disk.
        const QDateTime now = QDateTime::currentDateTime();
        // changed.txt gets a time an hour after now, and also changed.txt one thirty days back;
        // both still differ from the archive in content.
        for (const auto& [file, when] : {std::pair{QStringLiteral("changed.txt"), now.addSecs(3600)},
                                         std::pair{QStringLiteral("also changed.txt"), now.addDays(-30)}}) {
            QFile f(m_source + QLatin1Char('/') + file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        }
        frmRestore window(archive(), row());
        window.show();
        QVERIFY(waitCompared(window));
        // Both questions are answered Keep, so nothing is replaced.
        MessageBox::setNextAnswer(Keep);
        MessageBox::setNextAnswer(Keep);
        QSignalSpy ended(&window, &frmRestore::restoreEnded);
        window.cmdRestoreAll->click();
        QVERIFY(ended.count() > 0 || ended.wait(120000));
        QCOMPARE(MessageBox::shown().size(), 2);
        for (const MessageBox::Shown& question : MessageBox::shown()) {
            // Each prompt starts with the file's path; the other prompt is also changed.txt's.
            if (question.prompt.startsWith(m_source + QStringLiteral("/changed.txt"))) {
                QVERIFY2(question.prompt.contains(
                             QStringLiteral("The file on the disk is newer than the archive's.")),
                         qPrintable(question.prompt));
                // When the disk's copy is newer, Keep is the default answer; when the archive's is
                // newer, Replace is.
                QCOMPARE(question.defaultAnswer, int(Keep));
            } else {
                QVERIFY2(question.prompt.contains(
                             QStringLiteral("The archive's file is newer than the one on the disk.")),
                         qPrintable(question.prompt));
                QCOMPARE(question.defaultAnswer, int(Replace));
            }
        }
    }

    void timelineListsTheKeptStates()
    {
        makeDiary();
        if (QTest::currentTestFailed())
            return;
        frmRestore window(diaryArchive(), diaryRow());
        window.show();
        QVERIFY(waitCompared(window));
        // An archive that keeps its states shows the state box and the Versions button, and hides
        // the line shown when no earlier state can be chosen.
        QVERIFY(window.cboState->isVisible());
        QVERIFY(window.cmdVersions->isVisible());
        QVERIFY(!window.lblVersions->isVisible());
        QStringList states;
        for (int i = 0; i < window.cboState->count(); ++i)
            states << window.cboState->itemText(i);
        // The states are listed newest first, and the byte totals are the files' sizes in each
        // state, as traced in makeDiary: 41, 68 and 24.
        QCOMPARE(
            states,
            (QStringList{
                QStringLiteral("Newest: 15 Dec 2026 17:45 \u00b7 3 files \u00b7 41 bytes \u00b7 1 changed"),
                QStringLiteral("8 Dec 2026 10:30 \u00b7 3 files \u00b7 68 bytes \u00b7 2 changed"),
                QStringLiteral("1 Dec 2026 09:00 \u00b7 2 files \u00b7 24 bytes \u00b7 2 changed")}));
        // The newest is chosen at the start, and the disk holds what it stored.
        QCOMPARE(window.cboState->currentIndex(), 0);
        // shownState numbers the three runs 1 to 3, so the newest is 3, and row 2 of the box is
        // state 1.
        QCOMPARE(window.shownState(), uint64_t(3));
        QVERIFY(diaryRowOf(window, QStringLiteral("added.txt")).isValid());
        const auto column = [&](const QString& file, int c) {
            return diaryRowOf(window, file).siblingAtColumn(c).data().toString();
        };
        // At the start the disk holds the third state's notes, so notes.txt shows Same.
        QCOMPARE(column(QStringLiteral("notes.txt"), RestoreTreeModel::DiskColumn), QStringLiteral("Same"));

        // The first state: notes.txt as it was then, added.txt not yet there; compared with the disk as now.
        QVERIFY(chooseState(window, 2));
        // Row 2, the last row, is the first state: shownState 1.
        QCOMPARE(window.shownState(), uint64_t(1));
        QVERIFY(!diaryRowOf(window, QStringLiteral("added.txt")).isValid());
        // notes.txt there is "first notes", 11 bytes, dated an hour before the first run.
        QCOMPARE(column(QStringLiteral("notes.txt"), RestoreTreeModel::SizeColumn),
                 QStringLiteral("11 bytes"));
        QCOMPARE(column(QStringLiteral("notes.txt"), RestoreTreeModel::ModifiedColumn),
                 QLocale().toString(QDateTime::fromSecsSinceEpoch(FirstRun - 3600), QLocale::ShortFormat));
        // Compared with the disk as it is now, notes.txt differs, while steady.txt, unchanged
        // through all runs, is the same.
        QCOMPARE(column(QStringLiteral("notes.txt"), RestoreTreeModel::DiskColumn),
                 QStringLiteral("Different"));
        QCOMPARE(column(QStringLiteral("steady.txt"), RestoreTreeModel::DiskColumn), QStringLiteral("Same"));
        // The status line counts the one different file.
        QVERIFY2(window.lblStatus->text().contains(QStringLiteral("1 different")),
                 qPrintable(window.lblStatus->text()));

        // The second, then back to the newest.
        QVERIFY(chooseState(window, 1));
        // State 2 has notes.txt at 32 bytes, and added.txt is already there and the same as on the
        // disk.
        QCOMPARE(window.shownState(), uint64_t(2));
        QCOMPARE(column(QStringLiteral("notes.txt"), RestoreTreeModel::SizeColumn),
                 QStringLiteral("32 bytes"));
        QCOMPARE(column(QStringLiteral("added.txt"), RestoreTreeModel::DiskColumn), QStringLiteral("Same"));
        QVERIFY(chooseState(window, 0));
        QCOMPARE(window.shownState(), uint64_t(3));
        // Back at the newest state, notes.txt is "third", 5 bytes.
        QCOMPARE(column(QStringLiteral("notes.txt"), RestoreTreeModel::SizeColumn),
                 QStringLiteral("5 bytes"));
    }

    void restoresAnEarlierState_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<QList<int>>("answers");  // to the question before notes.txt is replaced
        QTest::addColumn<QByteArray>("notes");    // notes.txt afterwards
        QTest::addColumn<QStringList>("outcome"); // lines of the outcome
        // The first state holds only steady.txt and notes.txt, and into a new folder both are
        // written.
        QTest::newRow("into another folder")
            << true << QList<int>{} << Notes[0]
            << QStringList{QStringLiteral("Restored into %1 from the state of 1 Dec 2026 09:00: 2 files.")};
        // In place, steady.txt is already as in the first state, while notes.txt differs and is
        // replaced.
        QTest::newRow("in place, notes.txt replaced")
            << false << QList<int>{Replace} << Notes[0]
            << QStringList{QStringLiteral("Restored into %1 from the state of 1 Dec 2026 09:00: 1 file."),
                           QStringLiteral("Already as in the archive, left alone: 1 file.")};
        // Keeping notes.txt writes nothing, so the disk keeps the third notes.
        QTest::newRow("in place, notes.txt kept")
            << false << QList<int>{Keep} << Notes[2]
            << QStringList{QStringLiteral("Restored into %1 from the state of 1 Dec 2026 09:00: 0 files."),
                           QStringLiteral("Kept as they are on the disk, as you chose (1):")};
    }

    void restoresAnEarlierState()
    {
        QFETCH(bool, elsewhere);
        QFETCH(QList<int>, answers);
        QFETCH(QByteArray, notes);
        QFETCH(QStringList, outcome);
        makeDiary();
        if (QTest::currentTestFailed())
            return;
        frmRestore window(diaryArchive(), diaryRow());
        window.show();
        QVERIFY(waitCompared(window));
        // The first state is chosen before the target, so the comparison with the other folder
        // uses that state.
        QVERIFY(chooseState(window, 2));
        const QString target = elsewhere ? m_work->filePath(QStringLiteral("elsewhere")) : m_diary;
        if (elsewhere) {
            window.optFolder->setChecked(true);
            window.txtFolder->setText(target);
            emit window.txtFolder->editingFinished();
            QVERIFY(waitCompared(window));
        }
        for (int answer : answers)
            MessageBox::setNextAnswer(answer);
        QSignalSpy ended(&window, &frmRestore::restoreEnded);
        // Restore Everything takes the chosen state, not the newest.
        window.cmdRestoreAll->click();
        QVERIFY(ended.count() > 0 || ended.wait(120000));
        // The question is about the first state's notes.txt, not the newest one.
        QCOMPARE(MessageBox::shown().size(), answers.size());
        // The question quotes the first state's notes.txt, 11 bytes.
        if (!answers.isEmpty())
            QVERIFY2(MessageBox::shown().first().prompt.contains(QStringLiteral("In the archive: 11 bytes")),
                     qPrintable(MessageBox::shown().first().prompt));
        const QStringList lines = window.txtOutcome->toPlainText().split(QLatin1Char('\n'));
        for (const QString& line : outcome)
            QVERIFY2(lines.contains(line.arg(QDir::toNativeSeparators(target))),
                     qPrintable(lines.join('\n')));
        // Into a new folder nothing was there before.
        if (elsewhere)
            QCOMPARE(lines.size(), outcome.size());
        // notes.txt holds what the row expects, and steady.txt is the same in every state.
        QCOMPARE(contents(target + QStringLiteral("/notes.txt")), notes);
        QCOMPARE(contents(target + QStringLiteral("/steady.txt")), QByteArray("never changes"));
        // added.txt came later: the first state does not hold it, and what is there stays.
        QCOMPARE(contents(target + QStringLiteral("/added.txt")),
                 elsewhere ? QByteArray("<absent>") : QByteArray("added before the second"));
        // A restored copy gets back the time it was stored with, an hour before the first run.
        if (notes == Notes[0]) {
            QFileInfo restored(target + QStringLiteral("/notes.txt"));
            QCOMPARE(restored.lastModified().toSecsSinceEpoch(), FirstRun - 3600);
        }
        // The disk is compared again with the state still chosen.
        QVERIFY(waitCompared(window));
        // After the restore the first state stays chosen, and notes.txt shows Same only if it was
        // replaced.
        QCOMPARE(window.shownState(), uint64_t(1));
        QCOMPARE(diaryRowOf(window, QStringLiteral("notes.txt"))
                     .siblingAtColumn(RestoreTreeModel::DiskColumn)
                     .data(),
                 QVariant(notes == Notes[0] ? QStringLiteral("Same") : QStringLiteral("Different")));
    }

    void fileVersionsListsAndRestoresACopy_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<QList<int>>("answers"); // to the question before notes.txt is replaced
        QTest::addColumn<QByteArray>("notes");   // notes.txt afterwards
        QTest::addColumn<QString>("outcome");    // a line of the outcome
        // The question about one file alone offers Replace (0) and Keep (1).
        QTest::newRow("in place, replaced") << false << QList<int>{0} << Notes[1]
                                            << "Restored into %1 from the state of 8 Dec 2026 10:30: 1 file.";
        // Keeping leaves the third notes on the disk and restores nothing.
        QTest::newRow("in place, kept")
            << false << QList<int>{1} << Notes[2] << "Kept as they are on the disk, as you chose (1):";
        // A new folder receives the chosen copy with no question.
        QTest::newRow("into another folder")
            << true << QList<int>{} << Notes[1]
            << "Restored into %1 from the state of 8 Dec 2026 10:30: 1 file.";
    }

    void fileVersionsListsAndRestoresACopy()
    {
        QFETCH(bool, elsewhere);
        QFETCH(QList<int>, answers);
        QFETCH(QByteArray, notes);
        QFETCH(QString, outcome);
        makeDiary();
        if (QTest::currentTestFailed())
            return;
        frmRestore window(diaryArchive(), diaryRow());
        window.show();
        QVERIFY(waitCompared(window));
        const QString target = elsewhere ? m_work->filePath(QStringLiteral("elsewhere")) : m_diary;
        if (elsewhere) {
            window.optFolder->setChecked(true);
            window.txtFolder->setText(target);
            emit window.txtFolder->editingFinished();
            QVERIFY(waitCompared(window));
        }
        // A folder has no versions of its own; the command is on the file's context menu as well.
        const QModelIndex notesRow = diaryRowOf(window, QStringLiteral("notes.txt"));
        // notes.txt's parent row is the diary folder, and with a folder current the Versions
        // button and action are disabled.
        window.tvFiles->setCurrentIndex(window.filtered()->mapFromSource(notesRow.parent()));
        QVERIFY(!window.cmdVersions->isEnabled());
        QVERIFY(!window.actVersions->isEnabled());
        QCOMPARE(window.tvFiles->contextMenuPolicy(), Qt::ActionsContextMenu);
        // The Versions action is on the list's context menu, which is built from the list's
        // actions.
        QVERIFY(window.tvFiles->actions().contains(window.actVersions));

        for (int answer : answers)
            MessageBox::setNextAnswer(answer);
        QSignalSpy ended(&window, &frmRestore::restoreEnded);
        // The dialog lists three copies of notes.txt, newest first, with sizes 5, 32 and 11 bytes
        // and times an hour before each run. Down moves from the newest to the copy of state 2,
        // which is then restored.
        inVersionsDialog(window, notesRow, [&](frmFileVersions* dialog) {
            QTreeWidget* list = dialog->lvVersions;
            QCOMPARE(list->topLevelItemCount(), 3);
            const qint64 runs[] = {ThirdRun, SecondRun, FirstRun};
            const QStringList moments{QStringLiteral("15 Dec 2026 17:45"), QStringLiteral("8 Dec 2026 10:30"),
                                      QStringLiteral("1 Dec 2026 09:00")};
            for (int row = 0; row < 3; ++row) {
                QCOMPARE(list->topLevelItem(row)->text(0), moments[row]);
                // Notes[2 - row] pairs the newest row with the third notes.
                QCOMPARE(list->topLevelItem(row)->text(1),
                         QStringLiteral("%1 bytes").arg(Notes[2 - row].size()));
                QCOMPARE(list->topLevelItem(row)->text(2),
                         QLocale().toString(QDateTime::fromSecsSinceEpoch(runs[row] - 3600),
                                            QLocale::ShortFormat));
            }
            // The newest copy is current when the dialog opens.
            QCOMPARE(list->currentItem(), list->topLevelItem(0));
            QTest::keyClick(list, Qt::Key_Down);
            // chosen gives the copy under the current row, here state 2.
            QCOMPARE(dialog->chosen()->state, uint64_t(2));
            dialog->cmdRestoreVersion->click();
        });
        QVERIFY(ended.count() > 0 || ended.wait(120000));
        QCOMPARE(MessageBox::shown().size(), answers.size());
        if (!answers.isEmpty()) {
            const MessageBox::Shown& question = MessageBox::shown().first();
            // The question is about the copy of state 2, 32 bytes.
            QVERIFY2(question.prompt.contains(QStringLiteral("In the archive: 32 bytes")),
                     qPrintable(question.prompt));
            // The file on the disk is newer than that copy: Keep is what Return answers.
            QCOMPARE(question.choices, (QStringList{QStringLiteral("&Replace"), QStringLiteral("&Keep")}));
            // The disk's notes.txt, dated for the third run, is newer than that copy, so Keep,
            // answer 1, is the default.
            QCOMPARE(question.defaultAnswer, 1);
        }
        QVERIFY2(window.txtOutcome->toPlainText()
                     .split(QLatin1Char('\n'))
                     .contains(outcome.arg(QDir::toNativeSeparators(target))),
                 qPrintable(window.txtOutcome->toPlainText()));
        QCOMPARE(contents(target + QStringLiteral("/notes.txt")), notes);
        // Only that one file was written.
        QCOMPARE(contents(target + QStringLiteral("/steady.txt")),
                 elsewhere ? QByteArray("<absent>") : QByteArray("never changes"));
        // The newest state is still the one listed.
        QCOMPARE(window.shownState(), uint64_t(3));

        // A file that never changed has one copy; closing the dialog restores nothing.
        inVersionsDialog(
            window, diaryRowOf(window, QStringLiteral("steady.txt")), [&](frmFileVersions* dialog) {
                // steady.txt never changed, so its only copy is the first state's.
                QCOMPARE(dialog->lvVersions->topLevelItemCount(), 1);
                QCOMPARE(dialog->lvVersions->topLevelItem(0)->text(0), QStringLiteral("1 Dec 2026 09:00"));
                dialog->cmdClose->click();
            });
        // Closing the dialog restored nothing, so still only the one restore has ended.
        QCOMPARE(ended.count(), 1);
        QVERIFY(!window.isRestoring());
    }

    void aBackupCutOffIsInNoState()
    {
        // A backup killed while it writes the archive in place: until it is undone the archive's own
        // directory may be the unfinished run's, and its files are in no state.
        makeDiary();
        if (QTest::currentTestFailed())
            return;
        // 96 MiB of random bytes, filled four bytes at a time, make the run last long enough to be
        // cut off while it writes.
        QByteArray big(96 << 20, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
        TestUtil::writeFile(m_diary + QStringLiteral("/big.bin"), big);
        QProcess add;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ArchiverContract::VersionsVariable), QStringLiteral("1"));
        // NowVariable dates this run a day after the third; no KeepVariable is set for it.
        environment.insert(QString::fromLatin1(ArchiverContract::NowVariable),
                           QString::number(ThirdRun + 86400));
        add.setProcessEnvironment(environment);
        add.start(QStringLiteral(VOSTRAL_ZIP),
                  {QStringLiteral("-add"), QStringLiteral("-max"), QStringLiteral("-dir=root"),
                   QStringLiteral("-rec"), QStringLiteral("--text"), m_diaryZip,
                   m_diary + QStringLiteral("/*.*")});
        // The journal that undoes the run is there while it writes in place; the run is cut off once it has
        // written a good part of big.bin over the archive's old directory.
        const QString journal = m_diaryZip + QStringLiteral(".undo");
        // This is the archive's size before the run. The cut comes once the archive has grown more
        // than 8 MiB past it while the journal is present, or once the run has ended by itself.
        const qint64 before = QFileInfo(m_diaryZip).size();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return (QFile::exists(journal) && QFileInfo(m_diaryZip).size() > before + (8 << 20)) ||
                       add.state() == QProcess::NotRunning;
            },
            60000));
        // kill sends SIGKILL, so the archiver can neither finish the run nor undo it itself.
        add.kill();
        QVERIFY(add.waitForFinished(30000));
        // Without the journal the run had already finished, and there is nothing left to test.
        if (!QFile::exists(journal))
            QSKIP("the backup ended before it could be cut off");

        frmRestore window(diaryArchive(), diaryRow());
        window.show();
        QVERIFY(waitCompared(window));
        // There are still three states, with the third the newest; big.bin is in none of them, and
        // notes.txt is the third run's 5 bytes.
        QCOMPARE(window.cboState->count(), 3);
        QCOMPARE(window.shownState(), uint64_t(3));
        QVERIFY(!diaryRowOf(window, QStringLiteral("big.bin")).isValid());
        QCOMPARE(diaryRowOf(window, QStringLiteral("notes.txt"))
                     .siblingAtColumn(RestoreTreeModel::SizeColumn)
                     .data(),
                 QVariant(QStringLiteral("5 bytes")));
        // Everything of the newest state: the archiver undoes the run first, then restores it whole.
        const QString target = m_work->filePath(QStringLiteral("elsewhere"));
        window.optFolder->setChecked(true);
        window.txtFolder->setText(target);
        emit window.txtFolder->editingFinished();
        QVERIFY(waitCompared(window));
        QSignalSpy ended(&window, &frmRestore::restoreEnded);
        window.cmdRestoreAll->click();
        QVERIFY(ended.count() > 0 || ended.wait(120000));
        const QStringList lines = window.txtOutcome->toPlainText().split(QLatin1Char('\n'));
        // The outcome is exactly one line, three files, which leaves out big.bin, and afterwards
        // the journal is gone.
        QCOMPARE(
            lines,
            QStringList{QStringLiteral("Restored into %1: 3 files.").arg(QDir::toNativeSeparators(target))});
        QCOMPARE(contents(target + QStringLiteral("/notes.txt")), Notes[2]);
        QCOMPARE(contents(target + QStringLiteral("/added.txt")), QByteArray("added before the second"));
        // big.bin is not restored.
        QVERIFY(!QFile::exists(target + QStringLiteral("/big.bin")));
        QVERIFY(!QFile::exists(journal));
    }

    void noEarlierStateToChoose_data()
    {
        QTest::addColumn<QString>("archiver");
        QTest::addColumn<bool>("foreignRecord"); // another archive's record beside this one
        QTest::addColumn<QString>("line");
        // A plain vostral-zip archive with no record of states.
        QTest::newRow("no record") << QStringLiteral(VOSTRAL_ZIP) << false
                                   << QStringLiteral("This archive keeps only its newest state.");
        // Another archiver's path is given as the item's archiver.
        QTest::newRow("another archiver")
            << QStringLiteral("/opt/pkzip/PKZIP25.EXE") << false
            << QStringLiteral("Your own archiver keeps only the newest state: earlier versions are kept by "
                              "Vostral's own archiver only.");
        // The diary's record, copied beside Letters.zip, does not describe that archive; only the
        // start of the line is checked, because the reason that follows it is left open.
        QTest::newRow("a record that does not describe the archive")
            << QStringLiteral(VOSTRAL_ZIP) << true
            << QStringLiteral("The archive's earlier states cannot be read: ");
    }

    void noEarlierStateToChoose()
    {
        QFETCH(QString, archiver);
        QFETCH(bool, foreignRecord);
        QFETCH(QString, line);
        if (foreignRecord) {
            makeDiary();
            if (QTest::currentTestFailed())
                return;
            // recordPath gives where an archive's record of states lies, and the diary's record is
            // copied to Letters.zip's place.
            QVERIFY(
                QFile::copy(VersionHistory::recordPath(m_diaryZip), VersionHistory::recordPath(m_archive)));
        }
        frmRestore window({m_archive, archiver, true}, row());
        window.show();
        QVERIFY(waitCompared(window));
        // Without states, the line is shown in place of the state box, the Versions button and the
        // action.
        QVERIFY(window.lblVersions->isVisible());
        QVERIFY2(window.lblVersions->text().startsWith(line), qPrintable(window.lblVersions->text()));
        QVERIFY(!window.cboState->isVisible());
        QVERIFY(!window.cmdVersions->isVisible());
        QVERIFY(!window.tvFiles->actions().contains(window.actVersions));
        // The archive's newest state is listed all the same.
        QCOMPARE(window.model()->entries().size(), size_t(Files.size()));
        QCOMPARE(diskText(window, QStringLiteral("same.txt")), QStringLiteral("Same"));
        // With no state to choose, shownState is 0.
        QCOMPARE(window.shownState(), uint64_t(0));
    }

    void placeholdersReadOnADarkScheme()
    {
        // A dark scheme that leaves the placeholder colour at the light scheme's half-transparent black.
        const DarkPalette::Scope dark;
        QPalette palette = QApplication::palette();
        // The light scheme's placeholder colour is forced onto the dark palette, and the window
        // must still give both boxes readable placeholders.
        palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
        QApplication::setPalette(palette);
        frmRestore window(archive(), row());
        window.show();
        QVERIFY(waitCompared(window));
        for (QWidget* box :
             {static_cast<QWidget*>(window.txtFilter), static_cast<QWidget*>(window.txtOutcome)})
            QVERIFY2(placeholderContrast(box) >= 4.5, qPrintable(QString::number(placeholderContrast(box))));
    }

    void everyTextIsWhole_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("versions"); // an archive that keeps its states, and a file's versions
        // Each font size runs with both archives; the versions rows add the state box and the
        // Versions dialog to the checks.
        QTest::newRow("desktop font") << 1 << false;
        QTest::newRow("large font") << 2 << false;
        QTest::newRow("desktop font, versions") << 1 << true;
        QTest::newRow("large font, versions") << 2 << true;
    }

    void everyTextIsWhole()
    {
        QFETCH(int, scale);
        QFETCH(bool, versions);
        // The versioned rows need the diary archive, built on top of init's fixture.
        if (versions) {
            makeDiary();
            if (QTest::currentTestFailed())
                return;
        }
        // The font is put back however the test ends, so that a failure does not enlarge the next row's.
        struct FontScope
        {
            // before is copied when the scope is made, and the destructor puts it back even when a
            // check returns early.
            QFont before = QApplication::font();
            ~FontScope() { QApplication::setFont(before); }
        } scope;
        QFont font = scope.before;
        // scale 2 doubles the point size.
        font.setPointSizeF(scope.before.pointSizeF() * scale);
        QApplication::setFont(font);
        {
            // The window lives in its own block, so it is destroyed before scope puts the font
            // back.
            frmRestore window(versions ? diaryArchive() : archive(), versions ? diaryRow() : row());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(waitCompared(window));
            // Layout problems and accessibility problems are gathered together, with the
            // radio-button misses already dropped.
            QStringList problems = LayoutCheck::problems(&window) + accessibilityProblems(&window);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
            // Labels name their boxes, and the list has a name for screen readers.
            QVERIFY(!window.tvFiles->accessibleName().isEmpty());
            const QList<QLabel*> labels = window.findChildren<QLabel*>();
            QVERIFY(std::any_of(labels.begin(), labels.end(),
                                [&](QLabel* l) { return l->buddy() == window.txtFilter; }));
            if (versions) {
                QVERIFY(std::any_of(labels.begin(), labels.end(),
                                    [&](QLabel* l) { return l->buddy() == window.cboState; }));
                QVERIFY(!window.cboState->accessibleDescription().isEmpty());
                inVersionsDialog(window, diaryRowOf(window, QStringLiteral("notes.txt")),
                                 [&](frmFileVersions* dialog) {
                                     // problems is overwritten inside the dialog and checked after
                                     // it closes, since a check inside act returns only from act.
                                     problems = LayoutCheck::problems(dialog) + accessibilityProblems(dialog);
                                     QVERIFY(!dialog->lvVersions->accessibleName().isEmpty());
                                 });
                QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
            }
        }
    }
};

// QTEST_MAIN makes a QApplication, which the windows need.
QTEST_MAIN(TestfrmRestore)
#include "TestfrmRestore.moc"
