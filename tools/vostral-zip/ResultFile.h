// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

struct ArchiveResult;

/// Hands a run's result to the program that started the archiver, without any change to the command
/// line: when the environment variable VOSTRAL_ZIP_RESULT names a file, the result is written there as
/// one JSON object, whole or not at all (a temporary file renamed into place):
///
///     {"program": "vostral-zip", "format": 1, "operation": "add", "exitStatus": 1, "written": true,
///     "cancelled": false,
///      "archive": "/media/usb/Letters.zip", "filesSelected": 3, "filesStored": 2, "filesNotStored": 1,
///      "bytesRead": 10240, "bytesWritten": 4711, "reason": "", "message": "",
///      "problems": [{"path": "/home/ann/Letters/pipe", "reason": "it is not a regular file"}]}
///
/// "reason" is the cause in a few words ("No space left on device"), "message" the whole account of why
/// nothing was written; both are empty when the archive was written.
namespace ResultFile {

inline constexpr char EnvironmentVariable[] = "VOSTRAL_ZIP_RESULT";

QByteArray toJson(const ArchiveResult& result, int exitStatus);

/// Writes the result where VOSTRAL_ZIP_RESULT says, if it says anything. A file that cannot be written
/// is reported on standard error; the exit status stays what the run gave.
void writeIfAsked(const ArchiveResult& result, int exitStatus);

} // namespace ResultFile
