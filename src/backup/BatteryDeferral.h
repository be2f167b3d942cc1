// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/BatteryRule.h"
#include "platform/PowerSource.h"

#include <QList>
#include <QString>

#include <functional>

class Catalogue;
struct ItemRowView;

/// A scheduled run held back by the battery rule: each of its items is recorded once in the journal as
/// deferred (nothing started, no notification), then the process waits for the power to come back (on
/// mains, or charged to the minimum) and lets the run go on as a normal one, which makes the items up.
class BatteryDeferral
{
public:
    /// Asks how the computer is powered now.
    using PowerQuery = std::function<PowerSource::State()>;
    /// Says one line of what happens.
    using Say = std::function<void(const QString&)>;

    /// The rule given, the power asked through `query`, and `watcher` telling when to ask again.
    BatteryDeferral(Catalogue& catalogue, const BatteryRule& rule, PowerQuery query, PowerSource& watcher);

    /// For a scheduled run of these rows: at once true when the rule lets it go on. Otherwise records each
    /// row as deferred with the reason, says so, and waits: true once the power is back, false when stop()
    /// came first (the rows stay deferred). A row whose run cannot be recorded is said as such and still
    /// waited for.
    bool waitForPower(const QList<ItemRowView>& rows, const Say& sayOut, const Say& sayErr);
    /// Ends the wait (a stop request); the wait returns false.
    void stop();

    /// How many runs the last wait recorded as deferred.
    qsizetype deferredCount() const { return m_deferred; }

private:
    void record(const ItemRowView& row, const QString& reason, const Say& sayOut, const Say& sayErr);

    Catalogue& m_catalogue;
    BatteryRule m_rule;
    PowerQuery m_query;
    PowerSource& m_watcher;
    std::function<void()> m_stop;
    bool m_stopped = false;
    qsizetype m_deferred = 0;
};
