// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "zip/VersionRecord.h"
#include "zip/ZipReader.h"

#include <QString>

#include <atomic>
#include <string>

/// What extracting and verifying do with an archive that keeps its versions.
namespace versionaccess {

/// Whether the archive has a record or the journal of an interrupted run beside it.
bool keepsVersions(const std::string& archive);

/// Puts an archive whose run was interrupted back as the last finished run left it, with its folder
/// locked (waiting for a run that is still going). `repaired` tells whether anything was undone; the
/// message of what went wrong, or nothing.
QString repairIfInterrupted(const std::string& archive, bool& repaired, const std::atomic<bool>* cancelled);

/// What a run says after it undid an interrupted one.
QString repairedNote();

/// Lets `reader` (open on the archive) list the state numbered `state` instead of its newest one; the
/// message of what is wrong, or nothing.
QString selectState(ZipReader& reader, const std::string& archive, uint64_t state);

} // namespace versionaccess
