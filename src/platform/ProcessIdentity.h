// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

/// What tells one process from every other, now and after a restart: its ID, the machine it runs on,
/// and a token made from the system's boot and the moment the process started, so that an ID the system
/// has given to another process since, or a restart of the computer, never passes for it.
struct ProcessIdentity
{
    qint64 pid = 0;
    QString machine;
    /// Empty where the system cannot tell when a process started.
    QString token;

    enum class Liveness
    {
        Alive,
        Gone,
        /// Another machine's process, or a system that cannot tell: it may be running.
        Unknown
    };

    /// The identity of this process.
    static ProcessIdentity current();
    /// The identity of a running process, or nothing when no such process runs (an ended process that
    /// its parent has not yet collected counts as ended).
    static std::optional<ProcessIdentity> of(qint64 pid);
    /// Whether the process this identity names still runs.
    Liveness liveness() const;

    /// This machine, as the identities made here name it.
    static QString thisMachine();
};
