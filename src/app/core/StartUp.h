#pragma once

#include <QString>

/// The steps of start-up that need no window.
namespace StartUp {

/// The catalogue path from the settings; when none is stored, the default in the current directory,
/// which is stored for the next start.
QString resolveCataloguePath();

/// Whether the one-time legacy import still has to run.
bool legacyImportDue();

/// Records that the legacy import step has been passed.
void markLegacyImportDone();

} // namespace StartUp
