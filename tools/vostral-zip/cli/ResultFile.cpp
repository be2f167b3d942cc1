// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ResultFile.h"

#include "jobs/ArchiveResult.h"
#include "vostral-zip/ArchiverContract.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

namespace ResultFile {

namespace Key = ArchiverContract::Key;

// Problems become an array of path and reason pairs, and FilesNotStored is their count. The
// unsigned counters are cast to qint64 because QJsonValue takes signed 64-bit numbers.
QByteArray toJson(const ArchiveResult& result, int exitStatus)
{
    QJsonArray problems;
    for (const FileProblem& p : result.problems)
        problems.append(QJsonObject{{Key::ProblemPath, p.path}, {Key::ProblemReason, p.reason}});
    // Only Extract and Test have names of their own; every other operation is reported as Add.
    const QLatin1StringView operation =
        result.operation == ArchiveOperation::Extract ? ArchiverContract::Operation::Extract
        : result.operation == ArchiveOperation::Test  ? ArchiverContract::Operation::Test
                                                      : ArchiverContract::Operation::Add;
    QJsonObject object{
        {Key::Program, ArchiverContract::Program},
        {Key::Format, ArchiverContract::Format},
        {Key::Operation, operation},
        {Key::ExitStatus, exitStatus},
        {Key::Written, result.written},
        {Key::Cancelled, result.cancelled},
        {Key::Archive, result.archive},
        {Key::FilesSelected, qint64(result.selected)},
        {Key::FilesStored, qint64(result.stored)},
        {Key::FilesNotStored, qint64(result.problems.size())},
        {Key::BytesRead, qint64(result.bytesRead)},
        {Key::BytesWritten, qint64(result.bytesWritten)},
        {Key::Reason, result.reason},
        {Key::Message, result.fatal},
        {Key::Problems, problems},
    };
    // The state key is written only for a positive state; zero leaves it out of the object.
    if (result.state > 0)
        object.insert(Key::State, qint64(result.state));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An unset or empty variable writes nothing. QSaveFile writes to a temporary file, and commit puts
// it in place, so a failed open, a short write or a failed commit leaves no partial file.
void writeIfAsked(const ArchiveResult& result, int exitStatus)
{
    const QString path = qEnvironmentVariable(ArchiverContract::ResultVariable);
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    const QByteArray json = toJson(result, exitStatus);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        std::fprintf(stderr, "vostral-zip: the result could not be written to %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
}

} // namespace ResultFile
