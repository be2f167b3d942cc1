// Takes the pictures of the main window and the item editor for the documentation: a catalogue of a few
// items with runs that ended in different ways, in a temporary folder, the main window in details view, the
// editor over one of its rows, and the History window.
// Usage: vostral-screenshots MAIN.png EDITOR.png [HISTORY.png] (run by scripts/screenshots.sh under a
// virtual display). VOSTRAL_SHOT_POINTS=N sets a larger font, VOSTRAL_SHOT_DARK=1 a dark palette, to look
// at the windows as such desktops show them.

#include "../common/DarkPalette.h"
#include "app/Main.h"
#include "catalogue/Catalogue.h"
#include "history/HistoryModel.h"
#include "history/frmHistory.h"
#include "item/ItemData.h"
#include "item/frmItem.h"
#include "journal/RunJournal.h"
#include "main/ItemListView.h"
#include "main/frmMain.h"
#include "platform/ProcessIdentity.h"
#include "settings/SettingsStore.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdio>

namespace {

/// One ended run of an item, as the supervisor records it.
void recordRun(Catalogue& catalogue, qint64 item, const QDateTime& started, const RunEnd& end,
               const QString& date, const QString& time)
{
    RunJournal journal(catalogue);
    NewRun run;
    run.itemId = item;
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
    recordRun(catalogue, accounts, QDateTime::currentDateTimeUtc(), RunEnd{}, QString(), QString());
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: vostral-screenshots MAIN.png EDITOR.png [HISTORY.png]\n");
        return 2;
    }
    setApplicationIdentity();
    initResources();
    if (const int points = qEnvironmentVariableIntValue("VOSTRAL_SHOT_POINTS"); points > 0) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    if (qEnvironmentVariableIsSet("VOSTRAL_SHOT_DARK"))
        QApplication::setPalette(DarkPalette::make());
    // Pictures of a first start, whatever the settings of the one who takes them.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"), QStringLiteral("3"));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MainWidth"),
                                QStringLiteral("12000"));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MainHeight"),
                                QStringLiteral("5000"));

    Catalogue catalogue;
    catalogue.OpenCatalogue(home.filePath(QStringLiteral("Backup.db")));
    const qint64 letters =
        catalogue.AppendItem(QStringLiteral("Letters 1999"), QStringLiteral("/home/ann/Letters/"),
                             QStringLiteral("*.doc"), QString(), false);
    catalogue.StampItemById(letters, QStringLiteral("14/12/1999"), QStringLiteral("09:41:07"));
    const qint64 projects = catalogue.AppendItem(QStringLiteral("Projects"), QStringLiteral("/srv/projects/"),
                                                 QStringLiteral("-*.tmp"), QString(), true);
    catalogue.StampItemById(projects, QStringLiteral("02/01/2000"), QStringLiteral("18:05:33"));
    const qint64 accounts =
        catalogue.AppendItem(QStringLiteral("Accounts"), QStringLiteral("/home/ann/Accounts/"),
                             QStringLiteral("*.xls"), QString(), true);
    catalogue.AppendItem(QStringLiteral("Photos 2000"), QStringLiteral("/home/ann/Photos/"),
                         QStringLiteral("*.jpg"), QString(), true);
    recordRuns(catalogue, letters, projects, accounts);

    frmMain window(catalogue);
    window.Form_Load();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.lvItems->selectRow(1);
    window.lvItems_Click();
    QTest::qWait(300);
    if (!window.grab().save(QString::fromLocal8Bit(argv[1])))
        return 1;

    const ItemListModel::Row& row = window.lvItems->model()->row(1);
    ItemData[0] = row.text;
    for (std::size_t i = 1; i <= 5; ++i)
        ItemData[i] = row.subItems[i - 1];
    ItemSubFolders = row.subItems[5] == QLatin1String("Yes");
    frmItem editor(&window);
    editor.setWindowTitle(QStringLiteral("Vostral v2.0 Edit Item"));
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        return 1;
    QTest::qWait(300);
    if (!editor.grab().save(QString::fromLocal8Bit(argv[2])))
        return 1;
    editor.close();

    if (argc == 4) {
        frmHistory history(catalogue, std::nullopt, QString(), nullptr, &window);
        history.show();
        if (!QTest::qWaitForWindowExposed(&history))
            return 1;
        // The partial run, with the files it could not store.
        history.tvRuns->setCurrentIndex(history.model()->index(2, 0));
        history.tabRun->setCurrentIndex(1);
        QTest::qWait(300);
        if (!history.grab().save(QString::fromLocal8Bit(argv[3])))
            return 1;
    }
    window.close();
    return 0;
}
