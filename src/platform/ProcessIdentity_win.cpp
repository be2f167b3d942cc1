// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessIdentity.h"

#include <windows.h>

// When this process cannot be queried, the identity falls back to its own ID and machine with an
// empty token.
ProcessIdentity ProcessIdentity::current()
{
    return of(static_cast<qint64>(::GetCurrentProcessId()))
        .value_or(ProcessIdentity{static_cast<qint64>(::GetCurrentProcessId()), thisMachine(), QString()});
}

std::optional<ProcessIdentity> ProcessIdentity::of(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    // Limited query rights are enough for both the exit code and the creation time.
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Access denied means some process holds the ID; it passes with an empty token, so liveness
    // answers Unknown. Any other failure reads as no such process.
    if (!process)
        return ::GetLastError() == ERROR_ACCESS_DENIED
                   ? std::optional<ProcessIdentity>(ProcessIdentity{pid, thisMachine(), QString()})
                   : std::nullopt;
    DWORD exitCode = 0;
    FILETIME created{}, exited{}, kernel{}, user{};
    // An ended process can still be opened while a handle to it is open, so its exit code is
    // checked too.
    const bool running = ::GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    const bool timed = ::GetProcessTimes(process, &created, &exited, &kernel, &user);
    ::CloseHandle(process);
    if (!running)
        return std::nullopt;
    // The creation time (in 100 ns steps since 1601) is unique to this process, across restarts too.
    const quint64 stamp = (quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    // When the times cannot be read, the token stays empty.
    return ProcessIdentity{pid, thisMachine(), timed ? QString::number(stamp) : QString()};
}
