// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/ArchiveOptions.h"

#include <QStringList>

#include <stdexcept>

/// A command line the archiver cannot act on; the message says what is wrong.
class UsageError : public std::runtime_error
{
public:
    explicit UsageError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

/// Reads the archiver's command line: options in any order and letter case, then the archive name and one
/// source specification (a folder followed by a wildcard mask).
class CommandLine
{
public:
    /// Parses the arguments after the program name; throws UsageError.
    static ArchiveOptions parse(const QStringList& arguments);

    /// The entry names listed in a file for -names (see usage); throws UsageError when it cannot be read.
    static QStringList readNames(const QString& path);
    /// The archive name with ".zip" added when its file name has no extension.
    static QString withZipExtension(const QString& archive);
    /// Splits a source specification into its folder and its mask; an empty or blank mask means "*.*".
    static void splitSource(const QString& source, QString& folder, QString& mask);
    /// Turns backslash separators into slashes where the path gives no other sign of its separator.
    static QString normalizeSeparators(const QString& path);

    /// The usage text printed by --help and after a usage error.
    static QString usage();
    /// The text printed by --version: the program's name and version.
    static QString version();
};
