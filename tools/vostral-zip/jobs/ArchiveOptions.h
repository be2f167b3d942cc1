// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/ArchiveResult.h"

#include <QString>
#include <QStringList>

/// What one run of the archiver is asked to do, as read from its command line.
struct ArchiveOptions
{
    ArchiveOperation operation = ArchiveOperation::Add; ///< -add (the default), -extract or -test
    bool add = false;                                   ///< -add (also what happens without it)
    bool maximum = false;                               ///< -max: strongest compression
    bool rootPaths = false;                             ///< -dir=root: names from the root of the file system
    bool recurse = false;                               ///< -rec
    QStringList excludes;                               ///< -exc=PATTERN, each one
    QString archive;          ///< archive file, ".zip" already added when it had no extension
    QString sourceFolder;     ///< the folder part of the source specification
    QString mask;             ///< the wildcard part of the source specification
    QString target;           ///< -extract: the folder to write into
    QStringList patterns;     ///< -extract, -test: the entries to work on (every entry when empty)
    QString from;             ///< -extract -from=FOLDER: that archive folder's contents go into TARGET
    bool byNames = false;     ///< -extract -names=FILE: only the entries named exactly in the file
    QStringList names;        ///< -names=FILE: the names read from the file
    bool overwrite = false;   ///< -extract -overwrite: replace existing files that differ
    bool missingOnly = false; ///< -extract -missing: leave every existing file as it is, without complaint
    bool textMode = false;    ///< --text
    bool versions = false;    ///< -add: keep the archive's earlier states (VOSTRAL_ZIP_VERSIONS=1)
    QString keep;             ///< the retention policy ("all", "7,30,26,24"); empty: the default
    qint64 now = 0;           ///< the run's moment, seconds since 1970 (0: the clock's)
    quint64 asOf = 0;         ///< -extract -as-of=N: from that kept state (0: the newest)
    bool dryRun = false;      ///< -prune -dry-run
    bool help = false;        ///< --help
    bool version = false;     ///< --version
};
