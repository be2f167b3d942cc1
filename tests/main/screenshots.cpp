// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the pictures of the documentation: a catalogue of a few items with runs that ended in different
// ways, in a temporary folder; the main window in details view, the item editor over one of its rows, the
// Options dialog and the History window (on a verify that found damaged entries), and the main window over an
// empty catalogue at its first-start size, each at the desktop's font, at a 15-point font and in a dark
// colour scheme.
// Usage: vostral-screenshots FOLDER (run by scripts/screenshots.sh under a virtual display).

#include "../common/DarkPalette.h"
#include "../common/LayoutCheck.h"
#include "app/Main.h"
#include "backup/BackupStamp.h"
#include "catalogue/Catalogue.h"
#include "history/HistoryModel.h"
#include "history/frmHistory.h"
#include "item/ItemData.h"
#include "item/frmItem.h"
#include "journal/RunJournal.h"
#include "main/ItemListView.h"
#include "main/frmMain.h"
#include "options/frmOptions.h"
#include "platform/ProcessIdentity.h"
#include "settings/SettingsStore.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

namespace {

/// One ended run of an item, as the supervisor records it.
qint64 recordRun(Catalogue& catalogue, qint64 item, const QDateTime& started, const RunEnd& end,
                 const QString& date, const QString& time, const QString& kind = RunKind::Backup)
{
    RunJournal journal(catalogue.store());
    NewRun run;
    run.itemId = item;
    run.kind = kind;
    run.started = started;
    run.stampDate = date;
    run.stampTime = time;
    run.program = QStringLiteral("/usr/bin/vostral-zip");
    run.argumentText =
        QStringLiteral(" -add -max -dir=root -rec \"/media/ann/My Passport/Projects\" /srv/projects/*.*");
    run.archive = QStringLiteral("/media/ann/My Passport/Projects");
    const qint64 id = journal.beginRun(run, ProcessIdentity::current());
    journal.markRunning(id, 0);
    if (end.ended.isValid())
        journal.finishRun(id, end);
    return id;
}

/// Runs that ended in different ways: a good one, one that could not store two files, a failed one, and
/// one still running.
void recordRuns(Catalogue& catalogue, qint64 letters, qint64 projects, qint64 accounts)
{
    const QDateTime monday(QDate(2000, 1, 3), QTime(18, 5, 33), Qt::LocalTime);
    RunEnd ok;
    ok.state = RunState::Ok;
    ok.exitStatus = 0;
    ok.filesSelected = ok.filesStored = 1204;
    ok.filesNotStored = 0;
    ok.bytesRead = 222298112;
    ok.bytesWritten = 84934656;
    ok.archive = QStringLiteral("/media/ann/My Passport/Projects.zip");
    ok.output = QStringLiteral("vostral-zip: 1,204 files stored in /media/ann/My Passport/Projects.zip\n");
    for (int day = 0; day < 6; ++day) {
        ok.ended = monday.addDays(day - 6).addMSecs(4100 + day * 300).toUTC();
        recordRun(catalogue, projects, monday.addDays(day - 6).toUTC(), ok, QStringLiteral("02/01/2000"),
                  QStringLiteral("18:05:33"));
    }
    RunEnd partial = ok;
    partial.state = RunState::Partial;
    partial.exitStatus = 1;
    partial.filesSelected = 57;
    partial.filesStored = 55;
    partial.filesNotStored = 2;
    partial.bytesRead = 3355443;
    partial.bytesWritten = 1048576;
    partial.archive = QStringLiteral("/media/ann/My Passport/Letters.zip");
    partial.problems = {{QStringLiteral("/home/ann/Letters/tax.doc"), QStringLiteral("Permission denied")},
                        {QStringLiteral("/home/ann/Letters/~lock.doc"),
                         QStringLiteral("the file changed while it was read")}};
    partial.output = QStringLiteral("vostral-zip: cannot read /home/ann/Letters/tax.doc: Permission denied\n"
                                    "vostral-zip: /home/ann/Letters/~lock.doc changed while it was read; "
                                    "the previous entry is kept\n"
                                    "vostral-zip: 55 of 57 files stored, 2 not stored\n");
    partial.ended = monday.addSecs(-3600).addMSecs(2300).toUTC();
    recordRun(catalogue, letters, monday.addSecs(-3600).toUTC(), partial, QStringLiteral("14/12/1999"),
              QStringLiteral("09:41:07"));
    RunEnd failed;
    failed.state = RunState::Failed;
    failed.exitStatus = 3;
    failed.filesSelected = 812;
    failed.filesStored = 0;
    failed.filesNotStored = 0;
    failed.bytesRead = 0;
    failed.bytesWritten = 0;
    failed.reason = QStringLiteral("no space left on device");
    failed.output =
        QStringLiteral("vostral-zip: writing /media/ann/My Passport/Projects.zip: No space left on "
                       "device\nvostral-zip: nothing was written; the archive is unchanged\n");
    failed.ended = monday.addMSecs(61200).toUTC();
    recordRun(catalogue, projects, monday.toUTC(), failed, QStringLiteral("03/01/2000"),
              QStringLiteral("18:05:33"));
    // A verify of the letters' archive that found two entries damaged.
    RunEnd damaged;
    damaged.state = RunState::Failed;
    damaged.exitStatus = 1;
    damaged.archive = QStringLiteral("/media/ann/My Passport/Letters.zip");
    damaged.reason = QStringLiteral("2 damaged entries");
    damaged.problems = {
        {QStringLiteral("home/ann/Documents/Correspondence/Letters 1999/To the tax office.doc"),
         QStringLiteral("CRC error: the data is damaged")},
        {QStringLiteral("home/ann/Documents/Correspondence/Letters 1999/Christmas.doc"),
         QStringLiteral("CRC error: the data is damaged")}};
    damaged.ended = monday.addSecs(600).addMSecs(1800).toUTC();
    recordRun(catalogue, letters, monday.addSecs(600).toUTC(), damaged, QString(), QString(),
              RunKind::Verify);
    recordRun(catalogue, accounts, QDateTime::currentDateTimeUtc(), RunEnd{}, QString(), QString());
}

bool save(QWidget* window, const QDir& folder, const QString& name)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    // Let the window settle: fitted columns, wrapped names, the status bar's clock.
    QTest::qWait(300);
    const QString file = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = window->grab().save(file);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(QDir::toNativeSeparators(file)));
    return saved;
}

/// The main window over an empty catalogue, at the size of a first start.
bool takeEmptyPicture(const QDir& folder, const QString& suffix)
{
    QTemporaryDir home;
    Catalogue empty;
    empty.OpenCatalogue(home.filePath(QStringLiteral("Empty.db")));
    // A first start's size and view.
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"), QStringLiteral("0"));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MainWidth"),
                                QStringLiteral("6500"));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MainHeight"),
                                QStringLiteral("6500"));
    frmMain window(empty);
    window.Form_Load();
    window.show();
    const bool saved = save(&window, folder, QStringLiteral("main-window-empty") + suffix);
    window.close();
    return saved;
}

/// The windows, as they look now, named with the suffix.
bool takePictures(Catalogue& catalogue, const QDir& folder, const QString& suffix, double fontScale)
{
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"), QStringLiteral("3"));
    // The window a user with this font would have made it: wide enough for its columns, within the screen.
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MainWidth"),
                                QString::number(std::min(qRound(12000 * fontScale), 18500)));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MainHeight"),
                                QString::number(qRound(5000 * fontScale)));

    frmMain window(catalogue);
    window.Form_Load();
    window.show();
    window.lvItems->selectRow(1);
    window.lvItems_Click();
    if (!save(&window, folder, QStringLiteral("main-window") + suffix))
        return false;

    const ItemListModel::Row& row = window.lvItems->model()->row(1);
    ItemData[0] = row.text;
    for (std::size_t i = 1; i <= 5; ++i)
        ItemData[i] = row.subItems[i - 1];
    ItemSubFolders = row.subItems[5] == QLatin1String("Yes");
    {
        frmItem editor(&window);
        editor.setWindowTitle(QStringLiteral("Vostral v2.0 Edit Item"));
        editor.show();
        if (!save(&editor, folder, QStringLiteral("item-editor") + suffix))
            return false;
    }
    {
        frmOptions options(&window);
        // A daily schedule: where none can be set up, the line to set it up by hand shows.
        options.cboScheduleWhen->setCurrentIndex(1);
        options.show();
        if (!save(&options, folder, QStringLiteral("options") + suffix))
            return false;
    }
    {
        frmHistory history(catalogue, std::nullopt, QString(), nullptr, &window);
        history.show();
        // The verify, with the entries it found damaged.
        for (int row = 0; row < history.model()->rowCount(); ++row)
            if (history.model()->run(row).kind == RunKind::Verify)
                history.tvRuns->setCurrentIndex(history.model()->index(row, 0));
        history.tabRun->setCurrentIndex(1);
        if (!save(&history, folder, QStringLiteral("history") + suffix))
            return false;
    }
    window.close();
    return takeEmptyPicture(folder, suffix);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vostral-screenshots FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    setApplicationIdentity();
    initResources();
    // Pictures of a first start, whatever the settings of the one who takes them.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    // The paths of an installed program, not of the build that takes the pictures.
    SettingsStore::SaveConfig(QStringLiteral("Data"),
                              QStringLiteral("/home/ann/.local/share/Vostral/Backup.mdb"));
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral("/usr/bin/vostral-zip"));
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), QDir::homePath());
    Catalogue catalogue;
    catalogue.OpenCatalogue(home.filePath(QStringLiteral("Backup.db")));
    const qint64 letters = catalogue.AppendItem(
        QStringLiteral("Letters 1999"), QStringLiteral("/home/ann/Documents/Correspondence/Letters 1999/"),
        QStringLiteral("*.doc"), QString(), false);
    catalogue.StampItemById(letters, QStringLiteral("14/12/1999"), QStringLiteral("09:41:07"));
    const qint64 projects = catalogue.AppendItem(QStringLiteral("Projects"), QStringLiteral("/srv/projects/"),
                                                 QStringLiteral("-*.tmp"), QString(), true);
    catalogue.StampItemById(projects, QStringLiteral("02/01/2000"), QStringLiteral("18:05:33"));
    const qint64 accounts =
        catalogue.AppendItem(QStringLiteral("Accounts"), QStringLiteral("/home/ann/Accounts/"),
                             QStringLiteral("*.xls"), QString(), true);
    catalogue.AppendItem(QStringLiteral("Photos 2000"),
                         QStringLiteral("/home/ann/Pictures/Holidays/2000 Brittany and Normandy/"),
                         QStringLiteral("*.jpg"), QString(), true);
    recordRuns(catalogue, letters, projects, accounts);
    {
        // An item whose last good backup is twelve days old: overdue.
        const qint64 music = catalogue.AppendItem(QStringLiteral("Music"), QStringLiteral("/home/ann/Music/"),
                                                  QStringLiteral("*.ogg"), QString(), true);
        const QDateTime started = QDateTime::currentDateTime().addDays(-12);
        const BackupStamp stamp = BackupStamp::of(started);
        RunEnd ok;
        ok.state = RunState::Ok;
        ok.exitStatus = 0;
        ok.filesSelected = ok.filesStored = 318;
        ok.filesNotStored = 0;
        ok.ended = started.addSecs(40).toUTC();
        recordRun(catalogue, music, started.toUTC(), ok, stamp.dateText, stamp.timeText);
    }

    if (!takePictures(catalogue, folder, QString(), 1.0))
        return 1;
    {
        const double points = 15;
        const double scale = points / QApplication::font().pointSizeF();
        const LayoutCheck::FontSize font(points);
        if (!takePictures(catalogue, folder, QStringLiteral("-15pt"), scale))
            return 1;
    }
    {
        const DarkPalette::Scope dark;
        if (!takePictures(catalogue, folder, QStringLiteral("-dark"), 1.0))
            return 1;
    }
    return 0;
}
