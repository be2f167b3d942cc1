#include "backup/BackupCommand.h"

#include "backup/ArchiveBaseName.h"
#include "backup/BackupRowTexts.h"
#include "platform/Process.h"

BackupCommand BackupCommand::build(const QString& program, const QString& device, const BackupRowTexts& row,
                                   QChar separator)
{
    QString arguments = QStringLiteral(" -add -max -dir=root");
    if (row.subFolders == QLatin1String("Yes"))
        arguments += QStringLiteral(" -rec");

    // A mask that begins with "-" is an exclusion pattern: every file of the folder except those.
    const bool exclusion = row.mask.startsWith(QLatin1Char('-'));
    if (exclusion)
        arguments += QStringLiteral(" -exc=") + row.mask.mid(1);

    // The source is always quoted. The archive argument goes in bare unless a blank inside it (a device
    // such as "/media/ann/My Passport", a base name that begins with a blank) would split it; blanks at
    // its end stay outside, so they never become part of the archive's name.
    arguments +=
        QLatin1Char(' ') + Process::quoteWhereBlanksSplit(device + separator + ArchiveBaseName(row.name)) +
        QStringLiteral(" \"") + row.path + (exclusion ? QStringLiteral("*.*") : row.mask) + QLatin1Char('"');

    BackupCommand command;
    command.program = program;
    command.argumentText = arguments;
    command.text = program + arguments;
    command.arguments = Process::splitWindowsArguments(arguments);
    return command;
}
