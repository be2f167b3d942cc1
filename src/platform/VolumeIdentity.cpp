// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VolumeIdentity.h"

namespace {

// One slot, shared by every caller, holding the installed source; it stays empty until install
// puts one in.
std::shared_ptr<const VolumeIdentity>& installed()
{
    static std::shared_ptr<const VolumeIdentity> source;
    return source;
}

} // namespace

std::shared_ptr<const VolumeIdentity> VolumeIdentity::current()
{
    // An empty slot falls back to system() on each call, so installing no source brings the
    // system's back.
    return installed() ? installed() : system();
}

void VolumeIdentity::install(std::shared_ptr<const VolumeIdentity> source)
{
    installed() = std::move(source);
}
