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
    bool help = false;        ///< --help
    bool version = false;     ///< --version
};
