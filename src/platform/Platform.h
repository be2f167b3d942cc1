// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

/// What differs between Windows and other systems, in one place.
namespace Platform {

/// The path separator of the system's own path texts: a backslash on Windows, a slash elsewhere.
QChar pathSeparator();

/// The program's command-line arguments as the system passed them, the program's name first.
QStringList commandLineArguments(int argc, char* argv[]);

/// The process's current directory in native form; it ends with a separator only at a root.
QString currentDirectory();

/// Where a path really leads: its deepest folder that exists with every link resolved, and the rest of the
/// path below it as written. A folder not made yet behind a link (a backup folder on a drive that is away)
/// is followed through the link too.
QString resolvedPath(const QString& path);

/// The per-user data folder (created when missing), where the program works.
QString dataFolder();

/// Makes the folder the program works in its current directory, however it was started: the per-user data
/// folder (created when missing), as a desktop shortcut's start folder would. On Windows the start folder
/// that the shortcut gives stays. Raises a VostralError when the folder cannot be made or entered.
void enterWorkingFolder();

/// A read-only file installed with the program, by its path below the program's own data files (such as
/// "doc/index.html"): <prefix>/share/vostral on Unix, beside the program on Windows. The build tree has the
/// same layout, so the program finds its files there too.
QString installedFilePath(const QString& relativePath);

/// Parts of the system the program needs but does not link, which a package provides.
enum class SystemPart
{
    SqliteDriver,      ///< the SQLite driver of Qt (QSQLITE)
    DisplayPlugin,     ///< the platform plugin of Qt that connects to the desktop's display
    WebEngineProcess,  ///< the helper program of Qt WebEngine (QtWebEngineProcess)
    WebEngineResources ///< the resource files of Qt WebEngine
};

/// What the user can do when a part of the system is missing: the package to install, in one sentence.
QString installAdvice(SystemPart part);

/// The legacy item file of the previous version, imported once at the first start.
QString legacyItemFilePath();

/// The archiver that the backup command uses while none is configured.
QString defaultArchiverPath();

/// Whether `program` is Vostral's own archiver, vostral-zip (known by its file name, wherever it is
/// installed), which understands the variables that turn on versions; any other is a user's own.
bool isOwnArchiver(const QString& program);

/// The program that supervises a run (vostral-run), installed beside this program.
QString supervisorProgramPath();

/// The wildcard text of the file dialog that looks for the archiver program.
QString archiverFileFilter();

/// The file dialog's name filter for a wildcard text with its Windows meaning: "*.*" is every file (a name
/// needs no dot) and letter case does not matter. The text itself stays what the user reads.
QString fileDialogNameFilter(const QString& wildcards);

/// Why this user has no home folder to keep the settings and the catalogue in (HOME unset, empty or not
/// an absolute path), or an empty text when there is one. Without one, the per-user folders would land
/// at the root of the file system.
QString missingHomeFolder();

/// The backup device used while none is configured.
QString defaultBackupDevice();

/// The address of a local channel that only this user's programs can reach, for a name: a socket in the
/// user's runtime folder, or in a folder of the user's own in the temporary folder (made with mode 0700
/// when missing), or a named pipe. Raises VostralError when that folder is not the user's alone.
QString localChannelAddress(const QString& name);

/// Why a folder is not one only this user can write (a link, not a folder, another owner, access for
/// others); empty when it is.
QString privateFolderProblem(const QString& folder);

/// Why no window can be shown here because no display is set, in a few words; empty when one may be.
QString missingDisplay();

/// Joins a folder and a name with the path separator, exactly: nothing collapsed or trimmed.
QString join(const QString& folder, const QString& name);

} // namespace Platform
