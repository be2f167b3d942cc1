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
