#include "platform/Platform.h"

#include <QDir>
#include <QStandardPaths>

namespace Platform {

QString currentDirectory()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

QString dataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return QDir::toNativeSeparators(folder);
}

QString join(const QString& folder, const QString& name)
{
    return folder + pathSeparator() + name;
}

} // namespace Platform
