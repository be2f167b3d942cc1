// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

struct BackupRowTexts;

/// The archiver's command line for one backup, in the archiver's own syntax:
///     P -add -max -dir=root[ -rec] D<sep>B "SM"
///     P -add -max -dir=root[ -rec] -exc=X D<sep>B "S*.*"
/// Every text goes in unchanged: nothing is trimmed, collapsed or checked. The archive argument D<sep>B is
/// put in double quotes only when a blank inside it would split it (blanks at its end stay outside).
struct BackupCommand
{
    /// The whole command line: the program followed by the argument text.
    QString text;
    /// The program path, blanks included; it always names the program as a whole.
    QString program;
    /// Everything after the program path; it begins with a space.
    QString argumentText;
    /// The argument text split by the Windows command-line rules.
    QStringList arguments;

    /// Builds the command line from the archiver program, the backup device, the row's texts and the
    /// separator that joins the device and the archive's base name.
    static BackupCommand build(const QString& program, const QString& device, const BackupRowTexts& row,
                               QChar separator);

    /// Why the row cannot be backed up safely, naming the item, or an empty text when it can: its archive
    /// (the first word of its name) would not lie in the backup folder `device` (a word holding "/" or "\\",
    /// or "." or ".."), or a double quote in that word would break the command line apart.
    static QString refusal(const QString& device, const BackupRowTexts& row);
};
