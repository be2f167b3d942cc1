// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/VersionAccess.h"

#include "files/FileSystem.h"
#include "files/FolderLock.h"

#include <QFile>

#include <chrono>
#include <thread>

namespace versionaccess {

namespace {
// True for a path of any type but Missing, so a folder or link by the record's name also counts as
// present.
bool exists(const std::string& path)
{
    return filesystem::status(path, false).type != filesystem::FileType::Missing;
}
} // namespace

bool keepsVersions(const std::string& archive)
{
    // A journal alone is enough, so an archive whose run broke off before any record was written
    // still counts as keeping versions.
    return exists(VersionRecord::recordPath(archive)) || exists(VersionRecord::journalPath(archive));
}

QString repairIfInterrupted(const std::string& archive, bool& repaired, const std::atomic<bool>* cancelled)
{
    // Cleared first, so every early return leaves it false.
    repaired = false;
    // Nothing to undo when neither the journal nor a half-written record ("<record>.new") exists;
    // then no lock is taken at all.
    if (!exists(VersionRecord::journalPath(archive)) && !exists(VersionRecord::recordPath(archive) + ".new"))
        return QString();
    FolderLock lock;
    // Each call of this callback sleeps 200 ms and returns false once `cancelled` is set; with a
    // null `cancelled` it never asks to stop waiting.
    const bool locked = lock.lock(filesystem::folderOf(archive), [cancelled] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return !(cancelled && *cancelled);
    });
    if (!locked)
        return QStringLiteral("the run was cancelled.");
    std::string why;
    // On failure the text left in `why` is the message handed back.
    if (!VersionRecord::recover(archive, repaired, why))
        return QString::fromLocal8Bit(why.c_str());
    return QString();
}

QString repairedNote()
{
    return QStringLiteral(
        "An interrupted run was undone first: the archive is again as the last finished run left it.");
}

QString selectState(ZipReader& reader, const std::string& archive, uint64_t state)
{
    VersionRecord record;
    std::string why;
    const QString shown = QFile::decodeName(archive.c_str());
    // A failed load with an empty `why` is taken as no record at all; any other text is passed on
    // as the error itself.
    if (!record.load(archive, why))
        return why.empty() ? QStringLiteral("%1 keeps no earlier states, so there is no state %2.")
                                 .arg(shown)
                                 .arg(state)
                           : QString::fromLocal8Bit(why.c_str());
    // The record is checked against what the reader has open before any listing from it is used.
    if (!record.matches(reader))
        return QStringLiteral(
                   "the record of earlier states of %1 no longer matches it (the archive was written "
                   "since by another program).")
            .arg(shown);
    // States are found by their number, not by their place in the list; the first match wins.
    for (size_t i = 0; i < record.states.size(); ++i)
        if (record.states[i].number == state) {
            // From here on the reader lists that state's entries in place of the newest ones.
            reader.setEntries(record.listing(i));
            return QString();
        }
    return QStringLiteral("%1 keeps no state %2.").arg(shown).arg(state);
}

} // namespace versionaccess
