// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/ItemArchive.h"

#include "backup/BackupCommand.h"
#include "backup/BackupRowTexts.h"
#include "catalogue/Catalogue.h"
#include "journal/RunJournal.h"
#include "platform/Platform.h"
#include "settings/SettingsStore.h"

#include <QFileInfo>

namespace {

QString configOr(const QString& key, const QString& defaultValue)
{
    const QString value = SettingsStore::GetConfig(key);
    return value == SettingsStore::Sentinel ? defaultValue : value;
}

/// The archive argument as the archiver reads it: ".zip" is added to a name without an extension.
QString withZipExtension(const QString& archive)
{
    const QString name = QFileInfo(archive).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < name.size() - 1)
        return archive;
    return archive + (dot == name.size() - 1 && dot > 0 ? QStringLiteral("zip") : QStringLiteral(".zip"));
}

} // namespace

ItemArchive ItemArchive::of(Catalogue& catalogue, const BackupRowTexts& row)
{
    ItemArchive found;
    found.program = configOr(QStringLiteral("PKZip"), Platform::defaultArchiverPath());
    const qint64 itemId = ParseItemId(row.key);
    RunJournal journal(catalogue.store());
    std::optional<qint64> before;
    for (;;) {
        const QList<RunRecord> runs = journal.page(itemId, before, 64);
        for (const RunRecord& run : runs) {
            if (run.kind == RunKind::Backup && wroteArchive(run.end.state) && !run.end.archive.isEmpty()) {
                // An archiver that reports nothing leaves the archive argument in the journal, which it
                // read with ".zip" added; vostral-zip's own report names the file it wrote.
                found.path = withZipExtension(run.end.archive);
                found.fromJournal = true;
                return found;
            }
        }
        if (runs.size() < 64)
            break;
        before = runs.last().id;
    }
    const QString device = configOr(QStringLiteral("BackupDevice"), Platform::defaultBackupDevice());
    const BackupCommand command = BackupCommand::build(found.program, device, row, Platform::pathSeparator());
    if (command.arguments.size() >= 2)
        found.path = withZipExtension(command.arguments.at(command.arguments.size() - 2));
    return found;
}
