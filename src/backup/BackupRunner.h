#pragma once

#include "backup/BackupResult.h"

class Catalogue;
struct BackupRowTexts;

/// Backs up one item: reads the archiver and the backup device from the settings (storing the defaults
/// the first time they are absent), starts the archiver with the item's command line without waiting
/// for it, and only then stamps the item's record with the date and time of the start.
class BackupRunner
{
public:
    explicit BackupRunner(Catalogue& catalogue);

    /// Raises a VostralError numbered ErrorNumber::ProcessStart, naming the program and the system's
    /// reason, when the archiver cannot be started; the record keeps its old stamp then. Errors of the
    /// settings store and the catalogue, and a malformed row key, are raised as they come, the key's
    /// before anything is started or stored.
    BackupResult run(const BackupRowTexts& row) const;

private:
    Catalogue& m_catalogue;
};
