// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultFile.h"

#include "ArchiveResult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

namespace ResultFile {

// Builds one JSON object. The unsigned counts become qint64 because QJsonValue has no unsigned
// 64-bit type, and filesNotStored is simply the number of problems.
QByteArray toJson(const ArchiveResult& result, int exitStatus)
{
    QJsonArray problems;
    for (const FileProblem& p : result.problems)
        problems.append(QJsonObject{{QStringLiteral("path"), p.path}, {QStringLiteral("reason"), p.reason}});
    // Extract and Test get their own names, and every other operation is written as "add".
    const QJsonObject object{
        {QStringLiteral("program"), QStringLiteral("vostral-zip")},
        {QStringLiteral("format"), 1},
        {QStringLiteral("operation"), result.operation == ArchiveOperation::Extract
                                          ? QStringLiteral("extract")
                                      : result.operation == ArchiveOperation::Test ? QStringLiteral("test")
                                                                                   : QStringLiteral("add")},
        {QStringLiteral("exitStatus"), exitStatus},
        {QStringLiteral("written"), result.written},
        {QStringLiteral("cancelled"), result.cancelled},
        {QStringLiteral("archive"), result.archive},
        {QStringLiteral("filesSelected"), qint64(result.selected)},
        {QStringLiteral("filesStored"), qint64(result.stored)},
        {QStringLiteral("filesNotStored"), qint64(result.problems.size())},
        {QStringLiteral("bytesRead"), qint64(result.bytesRead)},
        {QStringLiteral("bytesWritten"), qint64(result.bytesWritten)},
        {QStringLiteral("reason"), result.reason},
        {QStringLiteral("message"), result.fatal},
        {QStringLiteral("problems"), problems},
    };
    // Compact output keeps the whole object on one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void writeIfAsked(const ArchiveResult& result, int exitStatus)
{
    // An unset or empty variable means nobody asked, so nothing is written.
    const QString path = qEnvironmentVariable(EnvironmentVariable);
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    const QByteArray json = toJson(result, exitStatus);
    // QSaveFile writes to a temporary file, and commit renames it into place. A failed open skips
    // the rest, and a short write or a failed commit leaves any earlier file at that path as it
    // was.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        std::fprintf(stderr, "vostral-zip: the result could not be written to %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
}

} // namespace ResultFile
