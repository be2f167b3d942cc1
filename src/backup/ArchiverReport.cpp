// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/ArchiverReport.h"

#include "vostral-zip/ArchiverContract.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ArchiverReport {

namespace {

namespace Key = ArchiverContract::Key;

/// A reason reads as part of a sentence ("Failed: no space left on device"); a word that is all
/// capitals ("ZIP") keeps its case.
QString asPartOfSentence(QString reason)
{
    // Only a capital followed by a lower-case letter is lowered: "No space" becomes "no space",
    // while "ZIP error" and one-character reasons are kept.
    if (reason.size() > 1 && reason.at(0).isUpper() && reason.at(1).isLower())
        reason[0] = reason.at(0).toLower();
    return reason;
}

// A missing key, or a value that is not a number, gives nothing rather than 0.
std::optional<qint64> number(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? std::optional<qint64>(value.toInteger()) : std::nullopt;
}

} // namespace

std::optional<RunEnd> fromResult(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    const QJsonObject result = document.object();
    // A non-object document gives an empty object, so it fails the program check as well.
    if (error.error != QJsonParseError::NoError ||
        result.value(Key::Program).toString() != ArchiverContract::Program ||
        !result.value(Key::ExitStatus).isDouble())
        return std::nullopt;

    RunEnd end;
    end.exitStatus = result.value(Key::ExitStatus).toInt();
    end.archive = result.value(Key::Archive).toString();
    end.filesSelected = number(result, Key::FilesSelected);
    end.filesStored = number(result, Key::FilesStored);
    end.filesNotStored = number(result, Key::FilesNotStored);
    end.bytesRead = number(result, Key::BytesRead);
    end.bytesWritten = number(result, Key::BytesWritten);
    for (const QJsonValue& value : result.value(Key::Problems).toArray()) {
        const QJsonObject problem = value.toObject();
        end.problems.append(
            {problem.value(Key::ProblemPath).toString(), problem.value(Key::ProblemReason).toString()});
    }
    // When the result gives no count, the problems listed stand in for it; from here on
    // filesNotStored always holds a value, which the state choice below dereferences.
    if (!end.filesNotStored)
        end.filesNotStored = end.problems.size();

    const bool written = result.value(Key::Written).toBool();
    // Cancelled is checked first, so a cancelled run is reported as cancelled even when it wrote
    // an archive.
    if (result.value(Key::Cancelled).toBool()) {
        end.state = RunState::Cancelled;
    } else if (written) {
        // A written archive with, say, 3 files not stored is Partial; with 0 it is Ok.
        end.state = *end.filesNotStored > 0 ? RunState::Partial : RunState::Ok;
    } else {
        // No archive was written, whatever the exit status says (an archiver that found no file to store
        // may well end with 0): nothing is backed up, so the run failed.
        end.state = RunState::Failed;
        end.reason = asPartOfSentence(result.value(Key::Reason).toString());
        // The fallback reasons are tried in order: files not stored first, then exit status 0,
        // then the status itself, e.g. "exit status 12".
        if (end.reason.isEmpty())
            end.reason = *end.filesNotStored > 0 ? QStringLiteral("no file could be stored")
                         : *end.exitStatus == 0  ? QStringLiteral("nothing backed up: no archive was written")
                                                 : QStringLiteral("exit status %1").arg(*end.exitStatus);
    }
    return end;
}

RunEnd fromExit(std::optional<int> exitStatus)
{
    RunEnd end;
    end.exitStatus = exitStatus;
    // A comparison with an empty optional is false, so a crash or kill falls into the failure
    // branch.
    if (exitStatus == 0) {
        end.state = RunState::Ok;
    } else {
        end.state = RunState::Failed;
        end.reason = exitStatus ? QStringLiteral("the archiver ended with exit status %1").arg(*exitStatus)
                                : QStringLiteral("the archiver ended abnormally");
    }
    return end;
}

} // namespace ArchiverReport
