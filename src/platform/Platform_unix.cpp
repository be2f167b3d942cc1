// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Platform.h"
#include "platform/VostralError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Platform {

QChar pathSeparator()
{
    return QLatin1Char('/');
}

QStringList commandLineArguments(int argc, char* argv[])
{
    QStringList arguments;
    // Each argument, argv[0] included, is decoded with the local 8-bit encoding, so the program's
    // name stays first.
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
    // The archiver sits beside the running program, not in the current directory.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vostral-zip");
}

bool isOwnArchiver(const QString& program)
{
    // Only the file name is compared, and letter case matters here, so a vostral-zip in any folder
    // counts as the own archiver.
    return QFileInfo(program).fileName() == QLatin1String("vostral-zip");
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
        // "*.*" becomes "*", so that names without a dot match too.
        if (pattern == QLatin1String("*.*")) {
            pattern = QStringLiteral("*");
            continue;
        }
        QString anyCase;
        // Each letter that has two cases becomes a bracket pair: "*.zip" turns into
        // "*.[Zz][Ii][Pp]". Digits, '*' and '?' stay as they are.
        for (const QChar c : pattern)
            anyCase += c.isLetter() && c.toUpper() != c.toLower()
                           ? QStringLiteral("[%1%2]").arg(c.toUpper(), c.toLower())
                           : QString(c);
        pattern = anyCase;
    }
    // The label keeps the user's text and the brackets hold the patterns, so "*.*" gives "*.*
    // (*)".
    return QStringLiteral("%1 (%2)").arg(wildcards, patterns.join(QLatin1Char(' ')));
}

QString missingHomeFolder()
{
    // qEnvironmentVariable gives an empty text both when HOME is unset and when it is set to
    // nothing, so one test covers both cases.
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return QStringLiteral("There is no home folder: HOME is not set. Vostral keeps its settings and "
                              "catalogue in the home folder; set HOME and start it again.");
    // A relative HOME such as "user" is refused as well.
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
    // The folder is encoded with the system's file-name encoding, so that std::filesystem sees the
    // same bytes Qt would use.
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    std::error_code error;
    // create_directories succeeds when the folder already exists. The change of directory runs
    // only when no error came first, and either error is reported with the same message.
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
    // This return is reached only for a value outside the enum, and it gives empty advice.
    return QString();
}

QString localChannelAddress(const QString& name)
{
    // A channel lives in a folder that only this user can write, so that nobody else can take its name
    // first: the runtime folder where it is such a folder, otherwise one of the user's own, made private.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it is set, absolute, and passes the same private-folder
    // checks as the fallback.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && privateFolderProblem(runtime).isEmpty())
        return QDir(runtime).filePath(name);
    // The fallback name carries the effective user ID, such as <temp>/vostral-1000 for user 1000.
    const QString folder = QDir::tempPath() + QStringLiteral("/vostral-%1").arg(::geteuid());
    // EEXIST is accepted because whatever already holds the name is checked next. The 0700 mode is
    // further reduced by the umask.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw VostralError(ErrorNumber::PermissionDenied,
                           QStringLiteral("The folder %1 cannot be created: %2.")
                               .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    // A folder made just now is checked too, so an existing file, link or foreign folder at that
    // name raises PermissionDenied.
    if (const QString problem = privateFolderProblem(folder); !problem.isEmpty())
        throw VostralError(ErrorNumber::PermissionDenied,
                           QStringLiteral("The folder %1 cannot be used: %2.").arg(folder, problem));
    return QDir(folder).filePath(name);
}

QString privateFolderProblem(const QString& folder)
{
    struct stat st
    {};
    // lstat does not follow a link, so a link to a private folder is reported as a link and never
    // passes.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a symbolic link, not a folder");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    // The owner is compared with the effective user ID, the same ID used in the fallback folder's
    // name.
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user (user ID %1)").arg(st.st_uid);
    // Any group or other bit fails the check: mode 0750 has 050 set and is reported as "750",
    // three octal digits padded with zeros.
    if (st.st_mode & 077)
        return QStringLiteral("other users have access to it (its mode is %1, not 700)")
            .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    return {};
}

QString missingDisplay()
{
    // A platform chosen by name that needs no display (offscreen, minimal, vnc) is left to Qt.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // When no platform is named, either display variable is enough.
    if (platform.isEmpty() && !x11 && !wayland)
        return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    // The platform is the text before its first colon, so "xcb:option" is checked as xcb.
    if (platform == QLatin1String("xcb") && !x11)
        return QStringLiteral("DISPLAY is not set");
    // startsWith also covers names such as "wayland-egl".
    if (platform.startsWith(QLatin1String("wayland")) && !wayland)
        return QStringLiteral("WAYLAND_DISPLAY is not set");
    // Any other named platform is left to Qt.
    return {};
}

} // namespace Platform
