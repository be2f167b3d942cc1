// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/WebEngineEnvironment.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QtGlobal>

#include <algorithm>

void prepareWebEngineEnvironment()
{
    // The page engine renders with OpenGL contexts shared with the toolkit's; sharing must be switched on
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // The engine's renderer processes run in a sandbox that refuses to start for root, and then no page is
    // ever shown. A root user (a container, a test machine) gets pages without the sandbox; an explicit
    // choice in the environment is left as it stands.
    if (runsAsRoot() && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QString missingWebEngineParts(const QStringList& processCandidates, const QStringList& resourceFolders)
{
    const auto anyExists = [](const QStringList& files) {
        return std::any_of(files.cbegin(), files.cend(),
                           [](const QString& f) { return QFileInfo::exists(f); });
    };
    QStringList resourceFiles;
    for (const QString& folder : resourceFolders)
        resourceFiles << folder + QStringLiteral("/qtwebengine_resources.pak");

    QStringList problems;
    if (!anyExists(processCandidates))
        problems << QStringLiteral("Its helper program %1 is missing. %2")
                        .arg(QDir::toNativeSeparators(processCandidates.value(0)),
                             Platform::installAdvice(Platform::SystemPart::WebEngineProcess));
    if (!anyExists(resourceFiles))
        problems << QStringLiteral("Its resource file %1 is missing. %2")
                        .arg(QDir::toNativeSeparators(resourceFiles.value(0)),
                             Platform::installAdvice(Platform::SystemPart::WebEngineResources));
    if (problems.isEmpty())
        return QString();
    return QStringLiteral("Web pages cannot be shown: Qt WebEngine is not completely installed. ") +
           problems.join(QLatin1Char(' '));
}

QString missingWebEngineParts()
{
    // The places where the engine itself looks; a folder named in the environment replaces them for the
    // helper program and comes first for the resources.
    const QString program = QCoreApplication::applicationDirPath();
    QStringList processCandidates;
    const QString processFromEnvironment = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!processFromEnvironment.isEmpty())
        processCandidates << processFromEnvironment;
    else
        processCandidates << QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QLatin1Char('/') +
                                 webEngineProcessFileName()
                          << program + QLatin1Char('/') + webEngineProcessFileName();

    QStringList resourceFolders;
    const QString resourcesFromEnvironment = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    if (!resourcesFromEnvironment.isEmpty())
        resourceFolders << resourcesFromEnvironment;
    const QString data = QLibraryInfo::path(QLibraryInfo::DataPath);
    resourceFolders << data + QStringLiteral("/resources") << data << program;
    return missingWebEngineParts(processCandidates, resourceFolders);
}
