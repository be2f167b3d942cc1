// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// The steps of start-up that need no window.
namespace StartUp {

/// The catalogue path from the settings; when none is stored, the default in the current directory,
/// which is stored for the next start.
QString resolveCataloguePath();

/// The catalogue path used while none is stored: "Backup.mdb" in the current directory.
QString defaultCataloguePath();

/// Where this start finds its files, one "name=path" line each: the data folder, the folder the program
/// works in, the settings file, the catalogue, the archiver and the product page. Stores nothing.
QString pathReport();

/// Whether the one-time legacy import still has to run.
bool legacyImportDue();

/// Records that the legacy import step has been passed.
void markLegacyImportDone();

} // namespace StartUp
