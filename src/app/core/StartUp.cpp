#include "app/core/StartUp.h"

#include "platform/Platform.h"
#include "settings/SettingsStore.h"

namespace StartUp {

QString resolveCataloguePath()
{
    const QString stored = SettingsStore::GetConfig(QStringLiteral("Data"));
    if (stored.toUpper() != QStringLiteral("#ERROR#"))
        return stored;
    const QString path = Platform::join(Platform::currentDirectory(), QStringLiteral("Backup.mdb"));
    SettingsStore::SaveConfig(QStringLiteral("Data"), path);
    return path;
}

bool legacyImportDue()
{
    return SettingsStore::GetConfig(QStringLiteral("Upgraded")).toUpper() != QStringLiteral("YES");
}

void markLegacyImportDone()
{
    SettingsStore::SaveConfig(QStringLiteral("Upgraded"), QStringLiteral("Yes"));
}

} // namespace StartUp
