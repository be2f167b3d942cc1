#include "platform/Platform.h"
#include "platform/VostralError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace Platform {

QChar pathSeparator()
{
    return QLatin1Char('/');
}

QStringList commandLineArguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QString legacyItemFilePath()
{
    return QDir::homePath() + QStringLiteral("/backup/ktback.dbf");
}

QString defaultArchiverPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vostral-zip");
}

QString supervisorProgramPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vostral-run");
}

QString archiverFileFilter()
{
    // PKZIP where one is installed, and our own archiver, which has no extension here.
    return QStringLiteral("PK*.exe vostral-zip");
}

QString fileDialogNameFilter(const QString& wildcards)
{
    QStringList patterns = wildcards.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
        if (pattern == QLatin1String("*.*")) {
            pattern = QStringLiteral("*");
            continue;
        }
        QString anyCase;
        for (const QChar c : pattern)
            anyCase += c.isLetter() && c.toUpper() != c.toLower()
                           ? QStringLiteral("[%1%2]").arg(c.toUpper(), c.toLower())
                           : QString(c);
        pattern = anyCase;
    }
    return QStringLiteral("%1 (%2)").arg(wildcards, patterns.join(QLatin1Char(' ')));
}

QString missingHomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return QStringLiteral("There is no home folder: HOME is not set. Vostral keeps its settings and "
                              "catalogue in the home folder; set HOME and start it again.");
    if (!QDir::isAbsolutePath(home))
        return QStringLiteral("There is no home folder: HOME (%1) is not an absolute path. Vostral keeps "
                              "its settings and catalogue in the home folder; set HOME and start it again.")
            .arg(home);
    return {};
}

QString defaultBackupDevice()
{
    return QDir::homePath();
}

void enterWorkingFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (!error)
        std::filesystem::current_path(path, error);
    if (error)
        throw VostralError(
            ErrorNumber::PathNotFound,
            QStringLiteral("The data folder %1 cannot be used: %2.")
                .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(error.message().c_str())));
}

QString installAdvice(SystemPart part)
{
    switch (part) {
    case SystemPart::SqliteDriver:
        return QStringLiteral("Install the SQLite driver of Qt 6 (on Debian and Ubuntu: the package "
                              "libqt6sql6-sqlite).");
    case SystemPart::DisplayPlugin:
        return QStringLiteral("Start Vostral in a desktop session, and install the platform plugins of Qt 6 "
                              "(on Debian and Ubuntu: the package libqt6gui6 for X11, qt6-wayland for "
                              "Wayland).");
    case SystemPart::WebEngineProcess:
        return QStringLiteral("Install the helper program of Qt WebEngine (on Debian and Ubuntu: the package "
                              "libqt6webenginecore6-bin).");
    case SystemPart::WebEngineResources:
        return QStringLiteral("Install the resource files of Qt WebEngine (on Debian and Ubuntu: the package "
                              "libqt6webengine6-data).");
    }
    return QString();
}

QString localChannelAddress(const QString& name)
{
    // The runtime folder belongs to the user alone, so nobody else can put a socket of that name there.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

} // namespace Platform
