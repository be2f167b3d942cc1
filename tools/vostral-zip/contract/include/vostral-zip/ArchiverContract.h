// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1StringView>

/// What vostral-zip and the program that starts it agree on, beside the command line: the environment
/// variables the archiver reads and the JSON object it writes to the file VOSTRAL_ZIP_RESULT names:
///
///     {"program": "vostral-zip", "format": 1, "operation": "add", "exitStatus": 1, "written": true,
///      "cancelled": false,
///      "archive": "/media/usb/Letters.zip", "filesSelected": 3, "filesStored": 2, "filesNotStored": 1,
///      "bytesRead": 10240, "bytesWritten": 4711, "reason": "", "message": "",
///      "problems": [{"path": "/home/ann/Letters/pipe", "reason": "it is not a regular file"}]}
///
/// "reason" is the cause in a few words ("No space left on device"), "message" the whole account of why
/// nothing was written; both are empty when the archive was written.
namespace ArchiverContract {

/// Names the file the result goes to; without it no result is written.
inline constexpr char ResultVariable[] = "VOSTRAL_ZIP_RESULT";
/// Set to 1: nobody waits at the run, so the window closes by itself after every end, not only after a
/// clean success.
inline constexpr char UnattendedVariable[] = "VOSTRAL_ZIP_UNATTENDED";
/// Set to 1: progress as plain lines even when a display is available (the same as --text).
inline constexpr char TextVariable[] = "VOSTRAL_ZIP_TEXT";
/// Set to 1: the program that started the archiver holds the computer's sleep off until the run ends, and
/// the progress window says so.
inline constexpr char SleepHeldVariable[] = "VOSTRAL_ZIP_SLEEP_HELD";

/// Set to 1: -add keeps the archive's earlier states (see VersionHistory.h) and writes only what changed.
/// An archive that already keeps them goes on doing so without it.
inline constexpr char VersionsVariable[] = "VOSTRAL_ZIP_VERSIONS";
/// How many earlier states -add keeps after its run: "all", or "7,30,26,24" (see Retention.h). Without it
/// the default policy holds.
inline constexpr char KeepVariable[] = "VOSTRAL_ZIP_KEEP";
/// For tests: the moment of the run, in seconds since 1970 (UTC), instead of the clock's.
inline constexpr char NowVariable[] = "VOSTRAL_ZIP_NOW";

/// The value of "program" that marks a text as vostral-zip's result, and the result's "format".
inline constexpr QLatin1StringView Program("vostral-zip");
inline constexpr int Format = 1;

/// The keys of the result.
namespace Key {
inline constexpr QLatin1StringView Program("program");
inline constexpr QLatin1StringView Format("format");
inline constexpr QLatin1StringView Operation("operation");
inline constexpr QLatin1StringView ExitStatus("exitStatus");
inline constexpr QLatin1StringView Written("written");
inline constexpr QLatin1StringView Cancelled("cancelled");
inline constexpr QLatin1StringView Archive("archive");
inline constexpr QLatin1StringView FilesSelected("filesSelected");
inline constexpr QLatin1StringView FilesStored("filesStored");
inline constexpr QLatin1StringView FilesNotStored("filesNotStored");
inline constexpr QLatin1StringView BytesRead("bytesRead");
inline constexpr QLatin1StringView BytesWritten("bytesWritten");
inline constexpr QLatin1StringView Reason("reason");
inline constexpr QLatin1StringView Message("message");
inline constexpr QLatin1StringView Problems("problems");
/// The number of the state the run recorded, for an archive that keeps versions (absent otherwise).
inline constexpr QLatin1StringView State("state");
/// The keys of one entry of "problems": the file and why it was not stored.
inline constexpr QLatin1StringView ProblemPath("path");
inline constexpr QLatin1StringView ProblemReason("reason");
} // namespace Key

/// The values of "operation".
namespace Operation {
inline constexpr QLatin1StringView Add("add");
inline constexpr QLatin1StringView Extract("extract");
inline constexpr QLatin1StringView Test("test");
} // namespace Operation

} // namespace ArchiverContract
