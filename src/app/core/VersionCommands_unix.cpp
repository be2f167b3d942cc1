// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/VersionCommands.h"
#include "backup/BackupRowTexts.h"
#include "backup/HistoryKeeping.h"
#include "backup/ItemArchive.h"
#include "backup/RestoreJob.h"
#include "catalogue/ItemSelection.h"
#include "journal/RunSummary.h"
#include "platform/Platform.h"
#include "platform/TextLine.h"
#include "vostral-zip/ArchiveListing.h"
#include "vostral-zip/ArchiverContract.h"
#include "vostral-zip/Retention.h"
#include "vostral-zip/VersionHistory.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// These are the exit statuses the three commands return to the calling process.
enum Status
{
    Done = 0,
    SomeNotDone = 1, ///< not backed up yet, or some files not restored
    Wrong = 2,       ///< an unknown state, a time before every state
    Unusable = 3,    ///< the archive or its record cannot be read
};

// One format both shows run times and parses --as-of, so a time copied from the listing is
// accepted as it stands.
const QString RunForm = QStringLiteral("yyyy-MM-dd HH:mm");

QString when(int64_t time)
{
    // Seconds since the epoch are shown in local time to the minute; the seconds are dropped.
    return QDateTime::fromSecsSinceEpoch(time).toLocalTime().toString(RunForm);
}

QString filesText(uint64_t files)
{
    return files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(files);
}

/// A path as the terminal shows it: native separators, and no control character that could move the
/// cursor or end the line.
QString native(const QString& path)
{
    return oneLine(QDir::toNativeSeparators(path));
}

/// What an item's archive holds to go back to: the states its record keeps, or, for an archive written
/// without versions, the archive itself as the one state (numbered 1, dated by the file).
struct ItemStates
{
    BackupRowTexts row;
    ItemArchive archive;
    bool exists = false;
    bool versioned = false;
    VersionHistory history;
    // versions lists these from the back as newest first, and restore takes the back one as the
    // newest.
    std::vector<StoredState> states;
    /// For an archive without versions: its entries.
    std::vector<EntryInfo> entries;
    /// Why the archive or its record cannot be read.
    QString error;

    const StoredState* state(uint64_t number) const
    {
        // The search is linear by state number; nullptr when no state has it, which restore
        // reports as Wrong.
        const auto found = std::find_if(states.cbegin(), states.cend(),
                                        [number](const StoredState& s) { return s.number == number; });
        return found == states.cend() ? nullptr : &*found;
    }

    const StoredState* stateAt(int64_t time) const
    {
        // The latest state not after `time` wins, and on equal times the later one in the list,
        // since >= is used; with none at or before it the result is nullptr.
        const StoredState* newest = nullptr;
        for (const StoredState& s : states)
            if (s.time <= time && (!newest || s.time >= newest->time))
                newest = &s;
        return newest;
    }

    std::vector<EntryInfo> entriesOf(uint64_t number) const
    {
        // An archive without versions gives the same entries whatever number is asked for.
        return versioned ? history.entriesOf(number) : entries;
    }
};

ItemStates statesOf(Catalogue& catalogue, const QString& item)
{
    const ItemRowView view = ItemSelection::item(catalogue, item);
    ItemStates found;
    found.row = {view.key, view.name, view.subItem(1), view.subItem(2), view.subItem(6)};
    found.archive = ItemArchive::of(catalogue, found.row);
    const QFileInfo file(found.archive.path);
    found.exists = file.exists();
    // The version record is tried first; when it opens, its states are used whether or not the
    // archive file itself exists.
    if (found.history.open(found.archive.path, found.error)) {
        found.versioned = true;
        found.states = found.history.states();
        return found;
    }
    // A record that failed to open leaves `error` set, and a missing archive has nothing to list;
    // both return with no states, which the callers turn into exit statuses.
    if (!found.error.isEmpty() || !found.exists)
        return found;
    ArchiveListing listing;
    if (!listing.open(found.archive.path, found.error))
        return found;
    found.entries = listing.entries();
    StoredState only;
    only.number = 1;
    // The archive's modification time is the only date an archive without versions has.
    only.time = file.lastModified().toSecsSinceEpoch();
    for (const EntryInfo& entry : found.entries)
        if (!entry.isFolder) {
            ++only.files;
            only.bytes += entry.size;
        }
    found.states.push_back(only);
    return found;
}

/// The item's folder as the archive names it: stored from the root, without the leading separator.
QString archiveFolderOf(const QString& sourceFolder)
{
    // A source of "/srv/letters/" becomes "srv/letters"; "/" becomes empty, which stands for the
    // whole archive.
    QString prefix = QDir::cleanPath(QDir::fromNativeSeparators(sourceFolder));
    while (prefix.startsWith(QLatin1Char('/')))
        prefix.remove(0, 1);
    return prefix == QLatin1String(".") ? QString() : prefix;
}

bool inside(const QString& name, const QString& folder)
{
    // An empty folder matches every name; the added "/" keeps "srv/let" from matching
    // "srv/letters/a".
    return folder.isEmpty() || name == folder || name.startsWith(folder + QLatin1Char('/'));
}

/// The moment of this run: the clock's, or the one tests give the archiver, so that the states listed as
/// to be dropped are those the archiver would drop.
int64_t now()
{
    bool number = false;
    // A value that is not a number falls back to the clock.
    const qint64 given = qEnvironmentVariable(ArchiverContract::NowVariable).toLongLong(&number);
    return number ? given : QDateTime::currentSecsSinceEpoch();
}

/// The archiver that restores and prunes: the one set in Options when it is Vostral's own, else the one
/// installed beside this program (only it reads the record of kept states).
QString ownArchiverOf(const ItemArchive& archive)
{
    return Platform::isOwnArchiver(archive.program) ? archive.program : Platform::defaultArchiverPath();
}

/// Says why the states of an item cannot be looked at (unreadable, or no archive yet) and returns the
/// exit status for it; Done when they can.
int reportUnusable(const ItemStates& found, const QString& name, std::FILE* err)
{
    QString why;
    // The error is checked first, so a record that cannot be read gives Unusable even when the
    // archive file is missing.
    int status = Done;
    if (!found.error.isEmpty()) {
        why = QStringLiteral("vostral: the states of %1 cannot be read: %2\n").arg(name, found.error);
        status = Unusable;
    } else if (!found.exists) {
        why = QStringLiteral("vostral: %1 has not been backed up yet: its archive %2 does not exist.\n")
                  .arg(name, native(found.archive.path));
        status = SomeNotDone;
    }
    if (!why.isEmpty()) {
        std::fputs(why.toLocal8Bit().constData(), err);
        std::fflush(err);
    }
    return status;
}

} // namespace

VersionCommands::VersionCommands(Catalogue& catalogue, std::FILE* out, std::FILE* err)
    : m_catalogue(catalogue), m_out(out), m_err(err)
{}

void VersionCommands::write(std::FILE* stream, const QString& text) const
{
    // Text is converted to the local 8-bit encoding and flushed at once, so lines on out and err
    // appear in the order written.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int VersionCommands::versions(const QString& item)
{
    const ItemStates found = statesOf(m_catalogue, item);
    const QString name = oneLine(found.row.name);
    if (const int status = reportUnusable(found, name, m_err); status != Done)
        return status;
    // An archive without versions gets this note, and its single state is still listed below.
    if (!found.versioned)
        write(m_out,
              QStringLiteral("%1 keeps no earlier versions: its archive %2 was not written by Vostral's "
                             "own archiver with versions.\n")
                  .arg(name, native(found.archive.path)));
    // The header row also fixes the column count for every row.
    QList<QStringList> lines{{QStringLiteral("STATE"), QStringLiteral("RUN"), QStringLiteral("FILES"),
                              QStringLiteral("SIZE"), QStringLiteral("VERIFIED")}};
    for (auto s = found.states.crbegin(); s != found.states.crend(); ++s)
        lines << QStringList{QString::number(s->number), when(s->time), QString::number(s->files),
                             RunSummary::sizeText(qint64(s->bytes)),
                             s->verified ? QStringLiteral("yes") : QString()};
    // Each column is as wide as its longest cell, header included.
    QList<qsizetype> widths(lines.constFirst().size(), 0);
    for (const QStringList& line : lines)
        for (qsizetype c = 0; c < line.size(); ++c)
            widths[c] = std::max(widths[c], line.at(c).size());
    QString text;
    for (const QStringList& line : lines) {
        QString row;
        for (qsizetype c = 0; c < line.size(); ++c)
            row += c + 1 < line.size() ? line.at(c).leftJustified(widths.at(c) + 2) : line.at(c);
        // An empty VERIFIED cell leaves the SIZE padding behind, which is chopped here.
        while (row.endsWith(QLatin1Char(' ')))
            row.chop(1);
        text += row + QLatin1Char('\n');
    }
    write(m_out, text);
    return Done;
}

int VersionCommands::restore(const CommandLineOptions::RestoreRequest& request)
{
    const ItemStates found = statesOf(m_catalogue, request.item);
    const QString name = oneLine(found.row.name);
    // restore does not use reportUnusable, because it also turns away an archive with no states.
    if (!found.error.isEmpty()) {
        write(m_err, QStringLiteral("vostral: %1 cannot be restored: %2\n").arg(name, found.error));
        return Unusable;
    }
    // A record with no states is reported like an archive not yet written.
    if (!found.exists || found.states.empty()) {
        write(m_err,
              QStringLiteral("vostral: %1 has not been backed up yet: its archive %2 does not exist.\n")
                  .arg(name, native(found.archive.path)));
        return SomeNotDone;
    }

    // The state: by its number, by a date and time (the newest at or before its minute), or the newest.
    const StoredState* state = &found.states.back();
    // Only a string of digits is taken as a state number; any other non-empty --as-of is parsed as
    // a date and time, and an empty one keeps the newest state.
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    if (number.match(request.asOf).hasMatch()) {
        state = found.state(request.asOf.toULongLong());
        if (!state) {
            write(m_err, QStringLiteral("vostral: the archive of %1 keeps no state %2; vostral --versions %3 "
                                        "lists those it keeps.\n")
                             .arg(name, request.asOf, found.row.key));
            return Wrong;
        }
    } else if (!request.asOf.isEmpty()) {
        const QDateTime moment = QDateTime::fromString(request.asOf, RunForm);
        if (!moment.isValid()) {
            write(m_err, QStringLiteral("vostral: --as-of takes the number of a state or a date and time "
                                        "written YYYY-MM-DD HH:MM, not \"%1\".\n")
                             .arg(oneLine(request.asOf)));
            return Wrong;
        }
        // A state listed at 14:05 is one of that minute: it counts as at or before "14:05".
        state = found.stateAt(moment.toSecsSinceEpoch() + 59);
        // Here every state is later than the given minute; the message names the oldest, the front
        // of the list.
        if (!state) {
            write(m_err,
                  QStringLiteral("vostral: the archive of %1 keeps no state of %2 or before: its oldest "
                                 "is of %3.\n")
                      .arg(name, request.asOf, when(found.states.front().time)));
            return Wrong;
        }
    }

    // The names as they stood in the source folder, relative to it or absolute below it, as the archive
    // names them; a folder stands for everything below it.
    const QString source = QDir::cleanPath(QDir::fromNativeSeparators(found.row.path));
    const QString prefix = archiveFolderOf(found.row.path);
    // With prefix "srv/letters", "a/b.txt" becomes "srv/letters/a/b.txt"; an empty relative name
    // gives the prefix itself.
    const auto join = [&](const QString& relative) {
        return prefix.isEmpty()     ? relative
               : relative.isEmpty() ? prefix
                                    : prefix + QLatin1Char('/') + relative;
    };
    std::vector<EntryInfo> entries = found.entriesOf(state->number);
    // Only files inside the item's folder are candidates; folders are dropped, since a folder is
    // restored through the files below it.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const EntryInfo& e) { return e.isFolder || !inside(e.name, prefix); }),
                  entries.end());
    QStringList chosen;
    QSet<QString> taken;
    QList<QPair<QString, QString>> notRestored;
    // The count includes entries already taken, so a name typed twice is not reported as missing,
    // while each entry is added to `chosen` once.
    const auto choose = [&](const QString& wanted) {
        int matched = 0;
        for (const EntryInfo& e : entries)
            if (inside(e.name, wanted)) {
                ++matched;
                if (!taken.contains(e.name)) {
                    taken.insert(e.name);
                    chosen << e.name;
                }
            }
        return matched;
    };
    // With no names given, the whole folder of the item is restored.
    if (request.names.isEmpty())
        choose(prefix);
    for (const QString& typed : request.names) {
        const QString path = QDir::fromNativeSeparators(typed);
        QString relative;
        if (QDir::isAbsolutePath(path)) {
            const QString clean = QDir::cleanPath(path);
            // Source "/srv/letters" accepts "/srv/letters/a" but not "/srv/lettersx"; a source of
            // "/" is used as it is, so "//" is never expected.
            if (clean != source && !clean.startsWith(source == QLatin1String("/") ? source : source + '/')) {
                notRestored.append(
                    {typed,
                     QStringLiteral("it is not in the source folder %1 of %2").arg(native(source), name)});
                continue;
            }
            relative =
                clean == source ? QString() : clean.mid(source.size()).remove(QRegularExpression("^/+"));
        } else {
            relative = QDir::cleanPath(path);
            if (relative == QLatin1String("."))
                relative.clear();
            // The check runs after cleanPath, so "a/../../b", which cleans to "../b", is caught
            // too.
            if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../"))) {
                notRestored.append(
                    {typed,
                     QStringLiteral("it leads out of the source folder %1 of %2").arg(native(source), name)});
                continue;
            }
        }
        // No matching entry means the chosen state does not hold the name, and it is listed as not
        // restored.
        if (choose(join(relative)) == 0)
            notRestored.append(
                {typed, QStringLiteral("state %1 holds no such file or folder").arg(state->number)});
    }

    RestoreJob::Report report;
    if (!chosen.isEmpty()) {
        RestoreJob::Request job;
        job.program = ownArchiverOf(found.archive);
        job.archive = found.archive.path;
        job.target = QDir(request.target).absolutePath();
        job.from = prefix;
        // A state number of 0 is passed for an archive without versions.
        job.asOf = found.versioned ? state->number : 0;
        (request.replace ? job.replace : job.write) = chosen;
        RestoreJob restoring;
        QEventLoop loop;
        QObject::connect(&restoring, &RestoreJob::finished, &loop, [&](const RestoreJob::Report& ended) {
            report = ended;
            loop.quit();
        });
        restoring.start(job);
        // The loop is entered only while the job runs; otherwise `report` keeps what `finished`
        // set, or stays empty.
        if (restoring.isRunning())
            loop.exec();
    }
    for (const auto& [entry, reason] : report.problems) {
        // Named as the user names them, below the source folder; a file left alone because it differs is
        // replaced with --replace.
        const QString shown = !prefix.isEmpty() && entry.startsWith(prefix + QLatin1Char('/'))
                                  ? entry.mid(prefix.size() + 1)
                                  : entry;
        // Without --replace, an archiver reason that mentions "-overwrite" is reworded to name the
        // option that replaces the file.
        notRestored.append({shown, !request.replace && reason.contains(QLatin1String("-overwrite"))
                                       ? QStringLiteral("a different file is there (--replace replaces it)")
                                       : reason});
    }
    for (const auto& [what, reason] : notRestored)
        write(m_err, QStringLiteral("vostral: %1: not restored: %2\n").arg(oneLine(what), oneLine(reason)));
    // A stopped restore returns Unusable whatever else was done, after the names not restored have
    // been listed.
    if (!report.stopped.isEmpty()) {
        write(m_err,
              QStringLiteral("vostral: the restore of %1 stopped: %2\n").arg(name, oneLine(report.stopped)));
        return Unusable;
    }
    QString done = QStringLiteral("%1 of %2 restored into %3 as of state %4 (%5)")
                       .arg(filesText(uint64_t(report.extracted + report.alreadyThere)))
                       .arg(name, native(QDir(request.target).absolutePath()))
                       .arg(state->number)
                       .arg(when(state->time));
    if (report.alreadyThere > 0)
        done += QStringLiteral(", %1 of them already there").arg(report.alreadyThere);
    if (!notRestored.isEmpty())
        done += QStringLiteral("; %1 not restored").arg(notRestored.size());
    write(m_out, done + QStringLiteral(".\n"));
    // Any name not restored, whether typed or reported by the job, makes the status SomeNotDone.
    return notRestored.isEmpty() ? Done : SomeNotDone;
}

int VersionCommands::prune(const QString& item, bool dryRun)
{
    const ItemStates found = statesOf(m_catalogue, item);
    const QString name = oneLine(found.row.name);
    if (const int status = reportUnusable(found, name, m_err); status != Done)
        return status;
    if (!found.versioned) {
        write(m_out,
              QStringLiteral("%1 keeps no earlier versions: its archive %2 was not written by Vostral's "
                             "own archiver with versions. Nothing to prune.\n")
                  .arg(name, native(found.archive.path)));
        return Done;
    }
    // The same policy text drives both the dry-run list and the archiver's -keep argument.
    const QString policyText = HistoryKeeping::load().policy;
    if (dryRun) {
        RetentionPolicy policy;
        RetentionPolicy::parse(policyText, policy);
        // `keep` runs parallel to `states`; using now() makes the listed states the ones the
        // archiver would drop at the same moment.
        const std::vector<bool> keep = statesToKeep(found.states, policy, now());
        QString text;
        for (size_t i = 0; i < found.states.size(); ++i)
            if (!keep[i])
                text += QStringLiteral("Would remove state %1 of %2 (%3).\n")
                            .arg(found.states[i].number)
                            .arg(when(found.states[i].time), filesText(found.states[i].files));
        write(m_out, text.isEmpty() ? QStringLiteral("Nothing would be removed.\n") : text);
        return Done;
    }
    QProcess archiver;
    // The archiver's own output goes straight to this process's terminal streams.
    archiver.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString program = ownArchiverOf(found.archive);
    archiver.start(program,
                   {QStringLiteral("-prune"), QStringLiteral("--text"), QStringLiteral("-keep=") + policyText,
                    QStringLiteral("--"), found.archive.path});
    // -1 waits without a time limit, here and for the end of the archiver.
    if (!archiver.waitForStarted(-1)) {
        write(m_err, QStringLiteral("vostral: the archiver %1 could not be started: %2\n")
                         .arg(native(program), archiver.errorString()));
        return Unusable;
    }
    archiver.waitForFinished(-1);
    // A crash and a non-zero exit status both leave the states unpruned and give Unusable.
    if (archiver.exitStatus() != QProcess::NormalExit || archiver.exitCode() != 0) {
        write(m_err,
              QStringLiteral("vostral: the states of %1 were not pruned (the archiver %2 ended with %3).\n")
                  .arg(name, native(program),
                       archiver.exitStatus() == QProcess::NormalExit
                           ? QStringLiteral("exit status %1").arg(archiver.exitCode())
                           : QStringLiteral("a crash")));
        return Unusable;
    }
    return Done;
}
