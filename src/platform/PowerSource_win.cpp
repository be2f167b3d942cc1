// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PowerSource.h"

#include <windows.h>

PowerSource::State PowerSource::current()
{
    State state;
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status))
        return state;
    // 0 is offline (the battery), 1 online; 255 means the system cannot tell.
    if (status.ACLineStatus == 0)
        state.supply = State::Supply::Battery;
    else if (status.ACLineStatus == 1)
        state.supply = State::Supply::Mains;
    if (state.onBattery() && status.BatteryLifePercent <= 100)
        state.percent = status.BatteryLifePercent;
    return state;
}

bool PowerSource::subscribe()
{
    // The slow poll alone notices the mains coming back.
    return false;
}
