// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/StartUp.h"

#include "platform/Platform.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Start-up reads the sentinel of an absent "Data" in any letter case.
bool isStoredDataPath(const QString& stored)
{
    // The sentinel is matched in any letter case, so "#error#" also counts as absent; any other
    // string is taken as the stored path.
    return stored.toUpper() != QStringLiteral("#ERROR#");
}

} // namespace

namespace StartUp {

QString resolveCataloguePath()
{
    // Resolving the path stores a default only when the sentinel comes back, so later starts read
    // the stored path and no longer depend on the directory they start in.
    const QString stored = SettingsStore::GetConfig(QStringLiteral("Data"));
    if (isStoredDataPath(stored))
        return stored;
    const QString path = defaultCataloguePath();
    SettingsStore::SaveConfig(QStringLiteral("Data"), path);
    return path;
}

QString defaultCataloguePath()
{
    // The default follows the current directory at the time of the call, so two starts from
    // different folders get different defaults until one of them is stored.
    return Platform::join(Platform::currentDirectory(), QStringLiteral("Backup.mdb"));
}

QString pathReport()
{
    // The same keys as resolveCataloguePath are read here, but nothing is saved: the catalogue
    // line shows the default that would be used.
    const QString data = SettingsStore::GetConfig(QStringLiteral("Data"));
    const QString archiver = SettingsStore::GetConfig(QStringLiteral("PKZip"));
    const QStringList lines = {
        QStringLiteral("data-folder=") +
            QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)),
        QStringLiteral("working-folder=") + Platform::currentDirectory(),
        QStringLiteral("settings=") + QDir::toNativeSeparators(SettingsStore::storeFilePath()),
        QStringLiteral("catalogue=") + (isStoredDataPath(data) ? data : defaultCataloguePath()),
        QStringLiteral("archiver=") +
            (archiver == QStringLiteral("#Error#") ? Platform::defaultArchiverPath() : archiver),
        QStringLiteral("product-page=") +
            QDir::toNativeSeparators(Platform::installedFilePath(QStringLiteral("doc/index.html"))),
    };
    // Every line ends in a newline, the last included.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool legacyImportDue()
{
    // Any value but "yes" in some letter case, the sentinel among them, leaves the import due;
    // markLegacyImportDone writes "Yes", which reads here as done.
    return SettingsStore::GetConfig(QStringLiteral("Upgraded")).toUpper() != QStringLiteral("YES");
}

void markLegacyImportDone()
{
    SettingsStore::SaveConfig(QStringLiteral("Upgraded"), QStringLiteral("Yes"));
}

} // namespace StartUp
