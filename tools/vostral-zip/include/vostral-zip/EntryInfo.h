// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry;

/// What an archive says about one entry, read the way this program shows and extracts it.
///
/// Names: a name flagged as UTF-8, or carrying a checked Unicode path field, is UTF-8. Otherwise a name
/// written on DOS or Windows is in the OEM code page and read as CP437; a name written elsewhere (Unix) is
/// kept as the bytes it was stored with, so that a file comes back under exactly the name it had, and is
/// shown as UTF-8 when it is valid UTF-8, as CP437 when not. A backslash separates folders in names
/// written on DOS or Windows; elsewhere it is part of a file name.
struct EntryInfo
{
    size_t index = 0;               ///< position in the archive's central directory
    QString name;                   ///< for showing and for patterns: folders joined by "/", no end "/"
    std::vector<std::string> parts; ///< the native names of the path below the folder extracted into
    bool isFolder = false;
    bool isLink = false;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    uint32_t crc = 0;
    int64_t modified = 0;        ///< seconds since 1970, UTC
    uint32_t permissions = 0;    ///< rwx bits for owner, group and others; never set-user-ID, set-group-ID
    bool hasPermissions = false; ///< false when the archive keeps no Unix permissions for it
    bool readOnly = false;       ///< the DOS read-only attribute, for entries without permissions
    /// Why the entry must never be written: a name that would lead out of the folder extracted into (an
    /// absolute name, a drive letter, a ".." part) or that no file system accepts. Empty when it is safe.
    QString refusal;

    /// Reads an entry of the central directory.
    static EntryInfo of(const ZipEntry& entry, size_t index);

    /// Takes a folder of the archive (its names as shown, "home/me/Letters") off the front of the path
    /// below the target, so that its contents go straight into the target. False when the entry lies
    /// outside that folder (or is the folder itself and not a folder entry).
    bool stripPrefix(const QStringList& folder);

    /// The permission bits to give a restored file or folder, under `umask` when the archive has none.
    uint32_t modeToApply(uint32_t umask) const;
};
