// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupRunner.h"

#include "backup/BackupDrive.h"
#include "backup/BackupRowTexts.h"
#include "backup/BackupSchedule.h"
#include "backup/RunLauncher.h"
#include "catalogue/Catalogue.h"
#include "journal/RunJournal.h"
#include "platform/Platform.h"
#include "platform/ProcessIdentity.h"
#include "platform/UserScheduler.h"
#include "platform/VolumeIdentity.h"
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"

#include <QDir>

namespace {

/// A "Configuration" key read afresh, or the default, which is then stored for later runs.
QString configOrStoredDefault(const QString& key, const QString& defaultValue)
{
    const QString value = SettingsStore::GetConfig(key);
    if (value != SettingsStore::Sentinel)
        return value;
    SettingsStore::SaveConfig(key, defaultValue);
    return defaultValue;
}

/// A schedule set up before its device's drive was known gets the backups on plugging in once the drive
/// is learned. Nothing depends on it here: a failure leaves the schedule as it was, and Options says why
/// when the schedule is next stored.
void setUpDriveTrigger()
{
    try {
        if (UserScheduler::isInstalled() && !UserScheduler::isDriveTriggerInstalled())
            BackupSchedule::load().installDriveTrigger();
    } catch (const VostralError&) {
    }
}

} // namespace

BackupRunner::BackupRunner(Catalogue& catalogue) : m_catalogue(catalogue)
{}

BackupRunner::Prepared BackupRunner::prepare(const BackupRowTexts& row) const
{
    Prepared prepared;
    prepared.itemId = ParseItemId(row.key);
    // A run whose outcome cannot be recorded, or of an item another copy of the program has deleted, is
    // not started.
    m_catalogue.requireWritable(QStringLiteral("%1 could not be backed up").arg(row.name));
    if (!m_catalogue.FindItemById(prepared.itemId))
        throw VostralError(
            ErrorNumber::NoSuchItem,
            QStringLiteral("%1 could not be backed up: the catalogue %2 has no item with the ID %3.")
                .arg(row.name, QDir::toNativeSeparators(m_catalogue.path()))
                .arg(prepared.itemId));
    const QString program = configOrStoredDefault(QStringLiteral("PKZip"), Platform::defaultArchiverPath());
    const QString device =
        configOrStoredDefault(QStringLiteral("BackupDevice"), Platform::defaultBackupDevice());
    // Checked before anything is recorded: such a run never starts, so there is no run to keep.
    if (const QString refusal = BackupCommand::refusal(device, row); !refusal.isEmpty())
        throw VostralError(ErrorNumber::UnsafeItem, refusal);
    prepared.command = BackupCommand::build(program, device, row, Platform::pathSeparator());

    // The moment of the start, read once: the journal keeps it, and the item's DATE and TIME show it once
    // the archive is written.
    const QDateTime now = QDateTime::currentDateTime();
    prepared.stamp = BackupStamp::of(now);
    NewRun run;
    run.itemId = prepared.itemId;
    run.kind = RunKind::Backup;
    run.started = now.toUTC();
    run.stampDate = prepared.stamp.dateText;
    run.stampTime = prepared.stamp.timeText;
    run.program = prepared.command.program;
    run.argumentText = prepared.command.argumentText;
    const QStringList& arguments = prepared.command.arguments;
    run.archive = arguments.size() >= 2 ? arguments.at(arguments.size() - 2) : QString();
    RunJournal journal(m_catalogue.store());

    // A device on a drive that is not plugged in (or with another drive in its place) is never written
    // to: its folder would be the mount point's own, on the disk below it, or another person's stick.
    // The run is recorded as not run, once for as long as the drive stays away, and nothing is started.
    const std::shared_ptr<const VolumeIdentity> volumes = VolumeIdentity::current();
    const BackupDrive drive = BackupDrive::forRun(device, *volumes);
    if (drive.learnedNow)
        setUpDriveTrigger();
    if (const QString absence = drive.absence(*volumes); !absence.isEmpty()) {
        const std::optional<RunRecord> last = journal.itemRuns(prepared.itemId).backup;
        if (!last || last->end.state != RunState::DriveMissing || last->end.reason != absence) {
            RunEnd end;
            end.state = RunState::DriveMissing;
            end.ended = run.started;
            end.reason = absence;
            journal.finishRun(journal.beginRun(run, ProcessIdentity::current()), end);
        }
        throw VostralError(ErrorNumber::DriveMissing,
                           QStringLiteral("%1 was not backed up: %2.").arg(row.name, absence));
    }
    prepared.runId = journal.beginRun(run, ProcessIdentity::current());
    return prepared;
}

BackupResult BackupRunner::run(const BackupRowTexts& row) const
{
    const Prepared prepared = prepare(row);
    BackupResult result;
    result.runId = prepared.runId;
    result.command = prepared.command;
    result.dateText = prepared.stamp.dateText;
    result.timeText = prepared.stamp.timeText;
    result.processId = RunLauncher::launch(m_catalogue, prepared.runId);
    return result;
}
