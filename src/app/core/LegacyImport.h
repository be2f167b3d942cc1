// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Catalogue;

/// What the one-time import of the previous version's item file did.
struct LegacyImportResult
{
    bool fileFound = false;
    int imported = 0;
    /// Empty when the legacy file was deleted (or there was none); otherwise why it could not be.
    QString deletionError;
};

/// Copies the items of the legacy dBase III file into the catalogue, all or nothing, and deletes the file
/// once they are committed. A file that cannot be read raises a VostralError; nothing is imported then and
/// the file stays.
LegacyImportResult ImportLegacyItems(Catalogue& catalogue, const QString& legacyFilePath);

/// Moves a legacy item file that cannot be imported out of the way, beside itself, under a name that says
/// so ("ktback.dbf.not-imported", or with a number when that name is taken), and returns the new path.
/// Nothing is deleted or overwritten; a failure raises a VostralError and leaves the file where it was.
QString SetAsideLegacyFile(const QString& legacyFilePath);
