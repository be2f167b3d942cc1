// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/HistoryKeeping.h"

#include "settings/SettingsStore.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QString PolicyKey = QStringLiteral("KeepHistory");
const QString VerifyKey = QStringLiteral("VerifyEveryWeeks");

} // namespace

bool HistoryKeeping::isPolicy(const QString& text)
{
    // Four comma-separated counts of one to five digits each, with no blanks; "7,30,26,24"
    // matches, "7, 30,26,24" does not.
    static const QRegularExpression counts(QStringLiteral(R"(^\d{1,5},\d{1,5},\d{1,5},\d{1,5}$)"));
    return text == EveryRun || counts.match(text).hasMatch();
}

HistoryKeeping HistoryKeeping::load()
{
    HistoryKeeping keeping;
    // The stored text is trimmed before the check. An invalid text leaves DefaultPolicy in place.
    const QString policy = SettingsStore::GetConfig(PolicyKey).trimmed();
    if (isPolicy(policy))
        keeping.policy = policy;
    bool number = false;
    const int weeks = SettingsStore::GetConfig(VerifyKey).trimmed().toInt(&number);
    // Not a number keeps 4 weeks; 60 gives 52, -1 gives 0, which never verifies.
    if (number)
        keeping.verifyEveryWeeks = std::clamp(weeks, 0, MaxVerifyWeeks);
    return keeping;
}

void HistoryKeeping::save() const
{
    // An invalid policy in memory is stored as DefaultPolicy, so load() always reads back a policy
    // it accepts.
    SettingsStore::SaveConfig(PolicyKey, isPolicy(policy) ? policy : DefaultPolicy);
    SettingsStore::SaveConfig(VerifyKey, QString::number(std::clamp(verifyEveryWeeks, 0, MaxVerifyWeeks)));
}
