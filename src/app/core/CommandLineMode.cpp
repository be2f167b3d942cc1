// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/CommandLineMode.h"

#include "app/core/CommandLineOptions.h"
#include "app/core/StartUp.h"
#include "app/core/VersionCommands.h"
#include "backup/BackupRowTexts.h"
#include "backup/BackupRunner.h"
#include "backup/BackupSchedule.h"
#include "backup/BatteryDeferral.h"
#include "backup/DueBackups.h"
#include "backup/ItemStatus.h"
#include "backup/Overdue.h"
#include "backup/OverdueCheck.h"
#include "backup/RunSupervisor.h"
#include "catalogue/Catalogue.h"
#include "catalogue/ItemSelection.h"
#include "journal/RunJournal.h"
#include "journal/RunSummary.h"
#include "platform/DesktopNotifier.h"
#include "platform/StopRequest.h"
#include "platform/TextLine.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <algorithm>

namespace {

// The one form every date and time takes in the list, history and status columns: local time to
// the second, so that times of one column line up.
const QString TimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

/// Lines of columns, each as wide as its widest text, two blanks apart; the last column is not padded.
QString columns(const QList<QStringList>& lines)
{
    // Lines may differ in how many columns they hold; the widths grow as longer lines appear, each
    // the widest text seen in that column. For {"KEY", "NAME"} and {"I1", "Letters"} the widths
    // come to 3 and 7.
    QList<qsizetype> widths;
    for (const QStringList& line : lines)
        for (qsizetype c = 0; c < line.size(); ++c) {
            if (widths.size() <= c)
                widths << 0;
            widths[c] = std::max(widths[c], line.at(c).size());
        }
    QString text;
    for (const QStringList& line : lines) {
        QString row;
        for (qsizetype c = 0; c < line.size(); ++c)
            row += c + 1 < line.size() ? line.at(c).leftJustified(widths.at(c) + 2) : line.at(c);
        text += row + QLatin1Char('\n');
    }
    return text;
}

// A time that is not valid, such as a run that never recorded one, gives an empty text instead of
// a date.
QString localTime(const QDateTime& utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(TimeForm) : QString();
}

/// The exit status a run's end gives: whole, part, or nothing written.
CommandLineMode::Status statusOf(const std::optional<RunRecord>& run)
{
    // No record at all, as when the run could not be prepared or recorded, counts as a run that
    // wrote nothing; so does every end state other than Ok and Partial.
    if (!run)
        return CommandLineMode::NothingWritten;
    if (run->end.state == RunState::Ok)
        return CommandLineMode::AllOk;
    if (run->end.state == RunState::Partial)
        return CommandLineMode::FilesNotStored;
    return CommandLineMode::NothingWritten;
}

// The key and the name as the progress and result lines name an item, such as "I12 Letters"; a
// name of several lines is flattened to one.
QString itemLabel(const ItemRowView& row)
{
    return row.key + QLatin1Char(' ') + oneLine(row.name);
}

} // namespace

// Only references and stream pointers are kept, so the catalogue and the streams must outlive this
// object.
CommandLineMode::CommandLineMode(Catalogue& catalogue, std::FILE* out, std::FILE* err)
    : m_catalogue(catalogue), m_out(out), m_err(err)
{}

void CommandLineMode::write(std::FILE* stream, const QString& text) const
{
    // The text is converted to the locale's 8-bit encoding, the form the terminal is expected to
    // read.
    std::fputs(text.toLocal8Bit().constData(), stream);
    // The archiver writes to the same output between these lines.
    std::fflush(stream);
}

void CommandLineMode::settleAbandonedRuns()
{
    // Runs whose supervisor is gone can never end: they are shown as interrupted, as the window shows them.
    // A catalogue that can only be read is not written to.
    if (m_catalogue.isReadOnly())
        return;
    try {
        // The journal is opened on the catalogue's store for this one call and not kept.
        RunJournal(m_catalogue.store()).settleAbandonedRuns();
    } catch (const VostralError& error) {
        // A busy or unwritable journal is no reason not to list or back up; the next start tries again.
        write(m_err, QStringLiteral("vostral: %1\n").arg(error.description()));
    }
}

int CommandLineMode::run(const CommandLineOptions& options)
{
    // Only these actions settle abandoned runs first, so that their lists, histories and backups
    // see such runs as ended; the overdue check and any other action leave the journal as it is.
    switch (options.action()) {
    case CommandLineOptions::Action::ListItems:
    case CommandLineOptions::Action::ShowHistory:
    case CommandLineOptions::Action::BackUp:
    case CommandLineOptions::Action::ShowStatus:
    case CommandLineOptions::Action::ShowVersions:
    case CommandLineOptions::Action::Restore:
    case CommandLineOptions::Action::Prune:
        settleAbandonedRuns();
        break;
    default:
        break;
    }
    // An error raised by any action ends it with one line on err. An unknown item gives UsageError
    // (2), since the command line named it; every other error gives NothingWritten (3).
    try {
        switch (options.action()) {
        case CommandLineOptions::Action::ListItems:
            return list();
        case CommandLineOptions::Action::ShowHistory:
            return history(options.historyItem());
        case CommandLineOptions::Action::ShowStatus:
            return status(options.quiet(), options.json());
        case CommandLineOptions::Action::CheckOverdue:
            return checkOverdue();
        case CommandLineOptions::Action::ShowVersions:
            return VersionCommands(m_catalogue, m_out, m_err).versions(options.versionsItem());
        case CommandLineOptions::Action::Restore:
            return VersionCommands(m_catalogue, m_out, m_err).restore(options.restoreRequest());
        case CommandLineOptions::Action::Prune:
            return VersionCommands(m_catalogue, m_out, m_err).prune(options.versionsItem(), options.dryRun());
        case CommandLineOptions::Action::BackUp: {
            const CommandLineOptions::BackupRequest request = options.backupRequest();
            // A due request picks its own items from the schedule; the items, groups and all of
            // the request are not read for it.
            if (request.due)
                return backUpDue(QDateTime::currentDateTimeUtc(), request.scheduled);
            return backUp(request.items, request.groups, request.all, request.scheduled);
        }
        default:
            break;
        }
    } catch (const VostralError& error) {
        write(m_err, QStringLiteral("vostral: %1\n").arg(error.description()));
        return error.number() == ErrorNumber::UnknownItem ? UsageError : NothingWritten;
    }
    // Any other action, such as help, version, paths or a usage error, is not carried out here and
    // gives UsageError.
    return UsageError;
}

int CommandLineMode::list()
{
    // The last backup of each item, with what a later verify found beside it.
    // An item not backed up for too long says so after its last outcome.
    QList<QStringList> lines{{QStringLiteral("KEY"), QStringLiteral("NAME"), QStringLiteral("GROUP"),
                              QStringLiteral("LAST BACKUP")}};
    // Each item's standing is judged at the clock's time now against the overdue limit of days.
    for (const ItemStatus& item :
         ItemStatus::all(m_catalogue, QDateTime::currentDateTimeUtc(), Overdue::limitDays())) {
        const ItemRowView& row = item.row;
        const ItemRuns& runs = item.runs;
        QString last;
        // The last backup's time and summary come from the journal when it has a backup run;
        // without one, the row's own texts in its sub-items 4 and 5 are shown, joined by one
        // blank; without those either, the never-backed-up text.
        if (runs.backup)
            last = localTime(runs.backup->started) + QStringLiteral("  ") + RunSummary::itemText(runs);
        else if (!row.subItem(4).trimmed().isEmpty())
            last = (row.subItem(4) + QLatin1Char(' ') + row.subItem(5)).trimmed();
        else
            last = RunSummary::neverBackedUp();
        // With a backup run, itemText is given all the item's runs; the verify note is added on
        // its own only when there is no backup run to carry it.
        if (!runs.backup && runs.verify)
            last += QStringLiteral("; ") + RunSummary::verifyNote(*runs.verify);
        // An item whose standing says it was never written gets no overdue note, even when it
        // counts as overdue.
        if (item.standing.overdue && !item.standing.neverWritten())
            last += QStringLiteral("; ") + Overdue::text(item.standing);
        lines << QStringList{row.key, oneLine(row.name), oneLine(ItemSelection::groupOf(row)), oneLine(last)};
    }
    write(m_out, columns(lines));
    return AllOk;
}

int CommandLineMode::history(const QString& item)
{
    // An empty item asks for the runs of every item; a name or key is resolved to the item's key,
    // and that key is parsed to the id the journal pages by.
    std::optional<qint64> itemId;
    if (!item.isEmpty())
        itemId = ParseItemId(ItemSelection::item(m_catalogue, item).key);

    const RunJournal journal(m_catalogue.store());
    QList<QStringList> lines{{QStringLiteral("RUN"), QStringLiteral("STARTED"), QStringLiteral("ITEM"),
                              QStringLiteral("KIND"), QStringLiteral("OUTCOME")}};
    std::optional<qint64> before;
    // The journal is read in pages of 500, each next page starting below the last id of the one
    // before, until a page comes back empty. 1200 runs give pages of 500, 500 and 200, then an
    // empty page ends the loop.
    for (;;) {
        const QList<RunRecord> page = journal.page(itemId, before, 500);
        for (const RunRecord& run : page)
            lines << QStringList{QString::number(run.id), localTime(run.started),
                                 QStringLiteral("I%1 %2").arg(run.itemId).arg(oneLine(run.itemName)),
                                 run.kind, oneLine(RunSummary::text(run))};
        if (page.isEmpty())
            break;
        before = page.constLast().id;
    }
    // Only the heading line is left, so no run matched: a sentence is printed instead of an empty
    // table.
    if (lines.size() == 1) {
        write(m_out, item.isEmpty() ? QStringLiteral("No run is recorded.\n")
                                    : QStringLiteral("No run of %1 is recorded.\n").arg(oneLine(item)));
        return AllOk;
    }
    write(m_out, columns(lines));
    return AllOk;
}

int CommandLineMode::status(bool quiet, bool json, const QDateTime& now)
{
    const int limit = Overdue::limitDays();
    const QList<ItemStatus> items = ItemStatus::all(m_catalogue, now, limit);
    // The worst level is the largest level number over all items; with no items it stays Good, so
    // an empty catalogue gives exit status 0.
    int worst = ItemStatus::Good;
    for (const ItemStatus& item : items)
        worst = std::max(worst, int(item.level()));
    // With quiet nothing is written at all; only the exit status tells the level.
    if (quiet)
        return worst;

    const auto levelWord = [](ItemStatus::Level level) {
        return level == ItemStatus::Good      ? QStringLiteral("ok")
               : level == ItemStatus::Warning ? QStringLiteral("warning")
                                              : QStringLiteral("bad");
    };
    const auto lastRunText = [](const ItemStatus& item) {
        return item.runs.backup || item.runs.verify ? RunSummary::itemText(item.runs)
                                                    : QStringLiteral("No run recorded");
    };
    if (json) {
        QJsonArray list;
        for (const ItemStatus& item : items) {
            QJsonObject entry{{"key", item.row.key},
                              {"name", item.row.name},
                              {"group", ItemSelection::groupOf(item.row)},
                              {"status", levelWord(item.level())},
                              {"overdue", item.standing.overdue},
                              {"lastRun", lastRunText(item)}};
            // The last good backup is written in ISO form in UTC, with its age in days; an item
            // never written has null for both, not an absent key, so every entry has the same
            // keys.
            if (item.standing.lastWritten) {
                entry.insert("lastGoodBackup", item.standing.lastWritten->toUTC().toString(Qt::ISODate));
                entry.insert("ageDays", item.standing.days);
            } else {
                entry.insert("lastGoodBackup", QJsonValue::Null);
                entry.insert("ageDays", QJsonValue::Null);
            }
            if (item.runs.backup)
                entry.insert("lastRunState", runStateText(item.runs.backup->end.state));
            list.append(entry);
        }
        // The document's status is the same worst level the program exits with, and overdueDays is
        // the limit the ages were judged against.
        const QJsonObject document{{"overdueDays", limit}, {"status", worst}, {"items", list}};
        write(m_out, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
        return worst;
    }

    // An empty catalogue gets a sentence naming its path instead of a table; the status is still
    // returned, Good with no items.
    if (items.isEmpty()) {
        write(m_out, QStringLiteral("The catalogue %1 holds no items.\n")
                         .arg(QDir::toNativeSeparators(m_catalogue.path())));
        return worst;
    }
    QList<QStringList> lines{{QStringLiteral("KEY"), QStringLiteral("NAME"),
                              QStringLiteral("LAST GOOD BACKUP"), QStringLiteral("AGE"),
                              QStringLiteral("LAST RUN")}};
    for (const ItemStatus& item : items) {
        // An overdue item shows the overdue text in the age column; any other item shows its plain
        // age.
        const QString age =
            item.standing.overdue ? Overdue::text(item.standing) : Overdue::ageText(item.standing);
        lines << QStringList{item.row.key, oneLine(item.row.name),
                             item.standing.lastWritten ? localTime(item.standing.lastWritten->toUTC())
                                                       : QStringLiteral("-"),
                             age, oneLine(lastRunText(item))};
    }
    write(m_out, columns(lines));
    return worst;
}

int CommandLineMode::backUp(const QStringList& items, const QStringList& groups, bool all, bool scheduled)
{
    // Every name is checked before the first run starts.
    const QList<ItemRowView> rows =
        all ? ItemSelection::all(m_catalogue) : ItemSelection::select(m_catalogue, items, groups);
    // Nothing to back up is not a failure: the exit status is AllOk.
    if (rows.isEmpty()) {
        write(m_out, QStringLiteral("The catalogue %1 holds no items: nothing to back up.\n")
                         .arg(QDir::toNativeSeparators(m_catalogue.path())));
        return AllOk;
    }

    // A stop request (Ctrl+C, the session or the service ending) stops the archiver at work, which records
    // its run as cancelled, and no further item is begun.
    bool stopped = false;
    // archiver holds the process id of the archiver at work, so that a stop request can be
    // forwarded to it; it is set back to 0 once a run has ended.
    qint64 archiver = 0;
    PowerSource power;
    BatteryDeferral deferral(m_catalogue, BatteryRule::load(), &PowerSource::current, power);
    // The handler captures these locals by reference; the scope guard below unwatches on every
    // return, so it is never called after they are gone.
    StopRequest::watch([&] {
        stopped = true;
        deferral.stop();
        StopRequest::forward(archiver);
    });
    const auto unwatch = qScopeGuard([] { StopRequest::unwatch(); });
    // say makes a writer bound to one stream, the form in which the battery deferral reports what
    // it waits for.
    const auto say = [this](std::FILE* stream) {
        return [this, stream](const QString& text) { write(stream, text); };
    };
    // A run the schedule started, on a battery running low, waits for the power first; its items are
    // recorded as deferred, and a stop request while it waits leaves them so.
    if (scheduled && !deferral.waitForPower(rows, say(m_out), say(m_err))) {
        write(m_err, QStringLiteral("vostral: stopped; %1 left deferred, not backed up.\n")
                         .arg(deferral.deferredCount() == 1
                                  ? QStringLiteral("1 item")
                                  : QStringLiteral("%1 items").arg(deferral.deferredCount())));
        return NothingWritten;
    }

    // Exit statuses are ordered AllOk 0, FilesNotStored 1, NothingWritten 3, so the largest status
    // over all items is the worst outcome.
    int status = AllOk;
    int ok = 0, partial = 0, failed = 0;
    qsizetype i = 0;
    // The loop also ends once a stop was requested, so afterwards i is the count of items begun.
    for (; i < rows.size() && !stopped; ++i) {
        const ItemRowView& row = rows.at(i);
        write(m_out,
              QStringLiteral("Backing up %1 (%2 of %3)\n").arg(itemLabel(row)).arg(i + 1).arg(rows.size()));
        std::optional<RunRecord> end;
        QString notRun = QStringLiteral("Not backed up");
        try {
            // The run is prepared from the row's key, name and sub-items 1, 2 and 6; preparing
            // records the run whose id the supervisor then follows.
            const BackupRunner::Prepared prepared =
                BackupRunner(m_catalogue)
                    .prepare(
                        BackupRowTexts{row.key, row.name, row.subItem(1), row.subItem(2), row.subItem(6)});
            RunSupervisor::Options supervision;
            // The archiver draws its progress on this terminal itself, or writes plain lines without one.
            supervision.forwardOutput = true;
            // One run after the other: an archiver's window never keeps the next run waiting.
            supervision.unattended = true;
            // A stop request that came before the archiver's process id was known could not be
            // forwarded then, so it is forwarded as soon as the archiver has started. An archiver
            // that failed to start has its message written to err.
            supervision.onStart = [this, &archiver, &stopped](const RunSupervisor::Start& start) {
                archiver = start.processId;
                if (start.started && stopped)
                    StopRequest::forward(archiver);
                if (!start.started)
                    write(m_err, QStringLiteral("vostral: %1\n").arg(start.message));
            };
            // supervise gives the run's end record, or none; statusOf reads it below.
            end = RunSupervisor(m_catalogue).supervise(prepared.runId, supervision);
            archiver = 0;
        } catch (const VostralError& error) {
            // A run that could not be recorded (a catalogue that can only be read, an item deleted since) or
            // was refused (an item whose archive would land outside the backup folder) counts as one that
            // wrote nothing; the others still run. The message names the item: it is kept on one line.
            write(m_err, QStringLiteral("vostral: %1\n").arg(oneLine(error.description())));
            // A missing drive gets its own text in the result line; every other error keeps "Not
            // backed up".
            if (error.number() == ErrorNumber::DriveMissing)
                notRun = QStringLiteral("Drive not present; not backed up");
        }
        // Each item counts once in exactly one of ok, partial or failed; items statused AllOk,
        // FilesNotStored and NothingWritten give counts of 1, 1 and 1 and an exit status of 3.
        const Status itemStatus = statusOf(end);
        status = std::max(status, int(itemStatus));
        (itemStatus == AllOk ? ok : itemStatus == FilesNotStored ? partial : failed)++;
        write(m_out,
              QStringLiteral("%1: %2\n").arg(itemLabel(row), end ? oneLine(RunSummary::text(*end)) : notRun));
    }
    // A stop left items not begun: they count as failed and the exit status becomes
    // NothingWritten. With five items and a stop during the second, i is 2 and three more items
    // are named.
    if (i < rows.size()) {
        const qsizetype left = rows.size() - i;
        write(m_err, QStringLiteral("vostral: stopped; %1 not backed up.\n")
                         .arg(left == 1 ? QStringLiteral("1 more item")
                                        : QStringLiteral("%1 more items").arg(left)));
        failed += int(rows.size() - i);
        status = NothingWritten;
    }
    // ok, partial and failed add up to the number of items selected, the not-begun ones included.
    write(m_out, QStringLiteral("%1 of %2 backed up whole, %3 with files not stored, %4 not backed up.\n")
                     .arg(ok)
                     .arg(rows.size())
                     .arg(partial)
                     .arg(failed));
    return status;
}

int CommandLineMode::checkOverdue(const QDateTime& now)
{
    // The check is handed a way to send a desktop notification with normal urgency and the
    // "dialog-warning" icon; what notify returns is passed back to the check.
    OverdueCheck::run(m_catalogue, now, [](const QString& summary, const QString& body) {
        return DesktopNotifier::notify(summary, body, DesktopNotifier::Urgency::Normal,
                                       QStringLiteral("dialog-warning"));
    });
    // Items not backed up are what the check reports, not a failure of the check.
    return AllOk;
}

int CommandLineMode::backUpDue(const QDateTime& now, bool scheduled)
{
    // An empty group in the schedule means every item; otherwise only the items of that group can
    // be due.
    const BackupSchedule schedule = BackupSchedule::load();
    const QList<ItemRowView> rows = schedule.group.isEmpty()
                                        ? ItemSelection::all(m_catalogue)
                                        : ItemSelection::select(m_catalogue, {}, {schedule.group});
    const RunJournal journal(m_catalogue.store());
    // Which items are due is judged from each item's latest runs and its last written backup,
    // against the schedule's timing at now.
    const QStringList due =
        DueBackups::keys(rows, journal.latestItemRuns(), journal.lastWrittenBackups(), schedule.timing, now);
    if (due.isEmpty()) {
        write(m_out,
              QStringLiteral("Nothing is due: the schedule (%1, %2) has backed up every item in time.\n")
                  .arg(oneLine(schedule.description()), scheduleText(schedule.timing)));
        return AllOk;
    }
    // The due keys are passed as item names, so they are resolved and checked just as keys typed
    // after --backup would be.
    return backUp(due, {}, false, scheduled);
}

int runCommandLineMode(const CommandLineOptions& options)
{
    // The catalogue named on the command line comes first; without one, the start-up sequence's
    // own choice is used. A catalogue that cannot be opened is reported on stderr before any
    // CommandLineMode exists, and gives NothingWritten.
    Catalogue catalogue;
    try {
        catalogue.OpenCatalogue(options.cataloguePath().isEmpty() ? StartUp::resolveCataloguePath()
                                                                  : options.cataloguePath());
    } catch (const VostralError& error) {
        std::fprintf(stderr, "vostral: %s\n", error.description().toLocal8Bit().constData());
        return CommandLineMode::NothingWritten;
    }
    return CommandLineMode(catalogue).run(options);
}
