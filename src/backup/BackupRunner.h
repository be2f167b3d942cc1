// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/BackupResult.h"
#include "backup/BackupStamp.h"

class Catalogue;
struct BackupRowTexts;

/// Backs up one item: reads the archiver and the backup device from the settings (storing the defaults
/// the first time they are absent), records the run in the journal and starts it supervised, without
/// waiting for the archiver. The item's DATE and TIME are stamped by the run's supervisor, with the
/// moment of the start, only once the archive has been written.
class BackupRunner
{
public:
    explicit BackupRunner(Catalogue& catalogue);

    /// A backup recorded in the journal (state Starting, owned by this process) and not yet started.
    struct Prepared
    {
        qint64 runId = 0;
        qint64 itemId = 0;
        BackupStamp stamp;
        BackupCommand command;
    };

    /// Reads the settings, builds the command line and records the run. A process that supervises the
    /// run itself (RunSupervisor) starts it from here. A malformed row key raises a VostralError before
    /// anything is read, stored or recorded. When the device's drive is known and not there (see
    /// BackupDrive::absence), the run is recorded as DriveMissing (unless the item's last run already says
    /// so) and a VostralError numbered ErrorNumber::DriveMissing, naming the item and the drive, is raised.
    Prepared prepare(const BackupRowTexts& row) const;

    /// Prepares the run and launches it supervised in a process of its own (RunLauncher). Raises a
    /// VostralError numbered ErrorNumber::ProcessStart, naming the program and the system's reason, when
    /// the archiver cannot be started; the journal then holds the run as not started and the record keeps
    /// its old stamp. Errors of the settings store and the catalogue are raised as they come.
    BackupResult run(const BackupRowTexts& row) const;

private:
    Catalogue& m_catalogue;
};
