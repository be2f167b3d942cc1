// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

struct ArchiveResult;

/// Hands a run's result to the program that started the archiver, without any change to the command
/// line: when the environment variable VOSTRAL_ZIP_RESULT names a file, the result is written there as
/// one JSON object, whole or not at all (a temporary file renamed into place). Its keys are in
/// vostral-zip/ArchiverContract.h, shared with the program that reads it.
namespace ResultFile {

QByteArray toJson(const ArchiveResult& result, int exitStatus);

/// Writes the result where VOSTRAL_ZIP_RESULT says, if it says anything. A file that cannot be written
/// is reported on standard error; the exit status stays what the run gave.
void writeIfAsked(const ArchiveResult& result, int exitStatus);

} // namespace ResultFile
