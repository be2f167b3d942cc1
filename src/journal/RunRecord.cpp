// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/RunRecord.h"

#include <array>
#include <utility>

namespace {

// The table holds one word for each of the ten states, and both lookups below walk it in order.
const std::array<std::pair<RunState, const char*>, 10> StateWords{{
    {RunState::Starting, "starting"},
    {RunState::Running, "running"},
    {RunState::Ok, "ok"},
    {RunState::Partial, "partial"},
    {RunState::Failed, "failed"},
    {RunState::Cancelled, "cancelled"},
    {RunState::NotStarted, "not started"},
    {RunState::Interrupted, "interrupted"},
    {RunState::DriveMissing, "drive missing"},
    {RunState::Deferred, "deferred"},
}};

} // namespace

QString runStateText(RunState state)
{
    for (const auto& [s, word] : StateWords)
        if (s == state)
            return QString::fromLatin1(word);
    // A state missing from the table is written as "failed", which matches how an unknown word
    // reads back.
    return QStringLiteral("failed");
}

RunState runStateFromText(const QString& text)
{
    // The match is exact and case-sensitive, so "OK" or "Running" read as Failed.
    for (const auto& [s, word] : StateWords)
        if (text == QLatin1String(word))
            return s;
    return RunState::Failed;
}
