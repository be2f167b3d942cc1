// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/LegacyImport.h"

#include "app/core/DbfReader.h"
#include "catalogue/Catalogue.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// A path that is missing or is not a regular file is not an error. The result then keeps fileFound
// false and imported 0.
LegacyImportResult ImportLegacyItems(Catalogue& catalogue, const QString& legacyFilePath)
{
    LegacyImportResult result;
    if (!QFileInfo(legacyFilePath).isFile())
        return result;
    result.fileFound = true;

    const DbfTable table = DbfReader::readFile(legacyFilePath);
    const QStringList names = {QStringLiteral("APPLIC"), QStringLiteral("PATH"), QStringLiteral("MASK"),
                               QStringLiteral("GROUP")};
    // Holds the column numbers in the order APPLIC, PATH, MASK, GROUP, as AppendItem takes them. A
    // missing field throws here, before the catalogue is touched.
    QList<int> columns;
    for (const QString& name : names) {
        const int column = table.fieldIndex(name);
        if (column < 0)
            throw VostralError(
                ErrorNumber::LegacyFile,
                QStringLiteral("The legacy item file %1 cannot be imported: it has no field \"%2\".")
                    .arg(QDir::toNativeSeparators(legacyFilePath), name));
        columns << column;
    }

    catalogue.inTransaction([&] {
        for (const auto& record : table.records) {
            const auto& name = record.at(columns[0]);
            // The old version kept no sub-folder flag; a name starting with "Y" marked one.
            const bool subFolders = name && !name->isEmpty() && name->at(0).toUpper() == QLatin1Char('Y');
            catalogue.AppendItem(name, record.at(columns[1]), record.at(columns[2]), record.at(columns[3]),
                                 subFolders);
        }
    });
    // Counts every record that was not marked deleted, whether or not AppendItem kept all of its
    // values.
    result.imported = static_cast<int>(table.records.size());

    // The file is removed only after inTransaction has returned. If removal fails, the import
    // still stands and the failure is only reported in deletionError.
    QFile file(legacyFilePath);
    if (!file.remove())
        result.deletionError = file.errorString();
    return result;
}

QString SetAsideLegacyFile(const QString& legacyFilePath)
{
    // Tries the base name first, then "-2", "-3", and so on. The symlink check catches a dangling
    // link, which exists() reports as absent.
    const QString base = legacyFilePath + QStringLiteral(".not-imported");
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + QStringLiteral("-%1").arg(n);
    QFile file(legacyFilePath);
    if (!file.rename(target))
        throw VostralError(ErrorNumber::LegacyFile,
                           QStringLiteral("The legacy item file %1 could not be moved to %2: %3.")
                               .arg(QDir::toNativeSeparators(legacyFilePath),
                                    QDir::toNativeSeparators(target), file.errorString()));
    return target;
}
