// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journal/RunRecord.h"

#include <QByteArray>

#include <optional>

/// Judges how an archiver's run ended. vostral-zip hands over a result (see vostral-zip/ArchiverContract.h)
/// that says what was written and what was not, file by file; any other archiver is judged by its exit status
/// alone: 0 is success, anything else a failure that wrote nothing.
namespace ArchiverReport {

/// The end from vostral-zip's result, or nothing when the text is not such a result.
std::optional<RunEnd> fromResult(const QByteArray& json);

/// The end from the exit alone: `exitStatus` is empty when the archiver did not exit by itself (it
/// crashed or was killed).
RunEnd fromExit(std::optional<int> exitStatus);

} // namespace ArchiverReport
