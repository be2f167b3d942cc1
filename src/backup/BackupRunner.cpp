#include "backup/BackupRunner.h"

#include "backup/BackupRowTexts.h"
#include "backup/BackupStamp.h"
#include "catalogue/Catalogue.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"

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

} // namespace

BackupRunner::BackupRunner(Catalogue& catalogue) : m_catalogue(catalogue)
{}

BackupResult BackupRunner::run(const BackupRowTexts& row) const
{
    const qint64 id = ParseItemId(row.key);
    const QString program = configOrStoredDefault(QStringLiteral("PKZip"), Platform::defaultArchiverPath());
    const QString device =
        configOrStoredDefault(QStringLiteral("BackupDevice"), Platform::defaultBackupDevice());

    BackupResult result;
    result.command = BackupCommand::build(program, device, row, Platform::pathSeparator());
    try {
        result.processId =
            Process::startDetachedWithArgumentText(result.command.program, result.command.argumentText);
    } catch (const VostralError& error) {
        // One number for every start that failed, so the window can tell it from other errors.
        throw VostralError(ErrorNumber::ProcessStart, error.description());
    }

    // The stamp records the start, so it is taken only once the archiver is running.
    const BackupStamp stamp = BackupStamp::of(QDateTime::currentDateTime());
    m_catalogue.StampItemById(id, stamp.dateText, stamp.timeText);
    result.dateText = stamp.dateText;
    result.timeText = stamp.timeText;
    return result;
}
