// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupBatch.h"

#include "platform/Process.h"

#include <QCoreApplication>

namespace {

// Empty until setProgram is called; read by program(), and so by launch.
QString g_program;

} // namespace

namespace BackupBatch {

QString program()
{
    // An empty path means this program itself, so setProgram with an empty text restores the
    // default.
    return g_program.isEmpty() ? QCoreApplication::applicationFilePath() : g_program;
}

void setProgram(const QString& path)
{
    g_program = path;
}

QStringList arguments(const QString& cataloguePath, const QString& group)
{
    // Group "Photos" and catalogue /x.db give "--catalogue=/x.db" and "--backup-group=Photos".
    return {QStringLiteral("--catalogue=") + cataloguePath,
            group.isEmpty() ? QStringLiteral("--backup-all") : QStringLiteral("--backup-group=") + group};
}

qint64 launch(const QString& cataloguePath, const QString& group)
{
    // Starts the program detached, with no wait for the batch to end.
    return Process::startDetached(program(), arguments(cataloguePath, group));
}

} // namespace BackupBatch
