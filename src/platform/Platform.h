#pragma once

#include <QChar>
#include <QString>

/// What differs between Windows and other systems, in one place.
namespace Platform {

/// The path separator of the system's own path texts: a backslash on Windows, a slash elsewhere.
QChar pathSeparator();

/// The process's current directory in native form; it ends with a separator only at a root.
QString currentDirectory();

/// The per-user data folder (created when missing), where the launcher starts the program.
QString dataFolder();

/// The legacy item file of the previous version, imported once at the first start.
QString legacyItemFilePath();

/// The archiver that the backup command uses while none is configured.
QString defaultArchiverPath();

/// The wildcard text of the file dialog that looks for the archiver program.
QString archiverFileFilter();

/// The file dialog's name filter for a wildcard text with its Windows meaning: "*.*" is every file (a name
/// needs no dot) and letter case does not matter. The text itself stays what the user reads.
QString fileDialogNameFilter(const QString& wildcards);

/// The backup device used while none is configured.
QString defaultBackupDevice();

/// Joins a folder and a name with the path separator, exactly: nothing collapsed or trimmed.
QString join(const QString& folder, const QString& name);

} // namespace Platform
