// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DriveSource.h"

namespace {

// A function-local static, so the installed source exists on first use and stays empty until
// install runs.
std::shared_ptr<const DriveSource>& installed()
{
    static std::shared_ptr<const DriveSource> source;
    return source;
}

} // namespace

std::shared_ptr<const DriveSource> DriveSource::current()
{
    // An empty installed pointer falls back to the system's source, so installing no source
    // restores it.
    return installed() ? installed() : system();
}

void DriveSource::install(std::shared_ptr<const DriveSource> source)
{
    installed() = std::move(source);
}
