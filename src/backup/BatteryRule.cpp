// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BatteryRule.h"

#include "settings/SettingsStore.h"

#include <algorithm>

namespace {

// Settings keys; the texts are what the store holds.
const QString EnabledKey = QStringLiteral("BatteryRule");
const QString MinimumKey = QStringLiteral("BatteryMinimum");

} // namespace

BatteryRule BatteryRule::load()
{
    BatteryRule rule;
    // Only the exact text "1", trimmed, turns the rule on; anything else, missing included, leaves
    // it off.
    rule.enabled = SettingsStore::GetConfig(EnabledKey).trimmed() == QLatin1String("1");
    bool number = false;
    const int minimum = SettingsStore::GetConfig(MinimumKey).toInt(&number);
    // A value that is not a number keeps DefaultMinimum; "150" gives 100, "0" gives 1.
    if (number)
        rule.minimum = std::clamp(minimum, 1, 100);
    return rule;
}

void BatteryRule::save() const
{
    SettingsStore::SaveConfig(EnabledKey, enabled ? QStringLiteral("1") : QStringLiteral("0"));
    SettingsStore::SaveConfig(MinimumKey, QString::number(std::clamp(minimum, 1, 100)));
}

QString BatteryRule::holdsBack(const PowerSource::State& power) const
{
    // The run goes on when the rule is off, on mains, with the charge unknown, or with the charge
    // at or above the minimum; 30 % at a minimum of 30 goes on.
    if (!enabled || !power.onBattery() || !power.percent || *power.percent >= minimum)
        return {};
    return QStringLiteral("on battery at %1 %, below %2 %").arg(*power.percent).arg(minimum);
}
