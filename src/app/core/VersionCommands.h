// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/core/CommandLineOptions.h"

#include <QString>

#include <cstdint>
#include <cstdio>

class Catalogue;

/// --versions, --restore and --prune: the earlier states of an item's archive. They are read in this process
/// with the archiver's own reader of the record beside the archive; restoring and pruning are the
/// archiver's work, started with an argument list. An archive written without versions counts as its one
/// state. Each returns an exit status of CommandLineMode; an unknown item raises the VostralError that
/// the other modes raise.
class VersionCommands
{
public:
    VersionCommands(Catalogue& catalogue, std::FILE* out, std::FILE* err);

    /// The item's states newest first: number, local date and time of the run, files, size.
    int versions(const QString& item);
    /// Restores the request's files as they were in the state asked for.
    int restore(const CommandLineOptions::RestoreRequest& request);
    /// Drops the states the History setting does not keep, or with `dryRun` only lists them.
    int prune(const QString& item, bool dryRun);

private:
    void write(std::FILE* stream, const QString& text) const;

    Catalogue& m_catalogue;
    std::FILE* m_out;
    std::FILE* m_err;
};
