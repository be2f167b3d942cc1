// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Catalogue;
struct BackupRowTexts;

/// Verifies an item's archive: records a run of kind verify in the journal and starts the archiver's
/// test of every entry (`-test ARCHIVE`) supervised, like a backup, without waiting for it. Its outcome
/// reaches the journal as a backup's does; a verify never stamps the item's DATE and TIME.
class VerifyRunner
{
public:
    explicit VerifyRunner(Catalogue& catalogue);

    struct Prepared
    {
        qint64 runId = 0;
        QString program;
        QString archive;
        QString argumentText;
    };

    /// Finds the archive (ItemArchive) and records the run, not yet started. Raises a VostralError when
    /// the catalogue can only be read or no longer holds the item.
    Prepared prepare(const BackupRowTexts& row) const;

    /// Prepares the run and launches it supervised (RunLauncher); returns the archiver's process ID.
    /// Raises a VostralError numbered ErrorNumber::ProcessStart when the archiver cannot be started.
    qint64 run(const BackupRowTexts& row) const;

    /// One argument for the argument text, read back whole by the Windows command-line rules whatever
    /// it holds (blanks, double quotes, backslashes).
    static QString quoted(const QString& argument);

private:
    Catalogue& m_catalogue;
};
