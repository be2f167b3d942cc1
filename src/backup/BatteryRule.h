// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PowerSource.h"

#include <QString>

/// The rule that keeps scheduled backups from draining a battery: while it is on ("Do not run scheduled
/// backups on battery below N %" in Options, off unless set) and the computer runs on its battery with
/// less charge than the minimum, a scheduled run is put off until the power comes back. A power the
/// system does not tell (no battery charge known, no power service) never holds a run back.
struct BatteryRule
{
    static constexpr int DefaultMinimum = 30;

    bool enabled = false;
    /// The least charge, in percent, at which a scheduled run still goes on.
    int minimum = DefaultMinimum;

    bool operator==(const BatteryRule&) const = default;

    /// The stored rule; a value missing or not a number gives its default, a minimum out of 1 to 100 is
    /// brought into that range.
    static BatteryRule load();
    /// Stores the rule. Raises a VostralError when the settings cannot be written.
    void save() const;

    /// Why a scheduled run is held back in this power state ("on battery at 18 %, below 30 %"); empty
    /// when it may go on.
    QString holdsBack(const PowerSource::State& power) const;
};
