// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BatteryDeferral.h"

#include "backup/BackupRowTexts.h"
#include "backup/BackupRunner.h"
#include "catalogue/Catalogue.h"
#include "catalogue/ItemRowView.h"
#include "journal/RunJournal.h"
#include "journal/RunSummary.h"
#include "platform/TextLine.h"
#include "platform/VostralError.h"

#include <QEventLoop>

BatteryDeferral::BatteryDeferral(Catalogue& catalogue, const BatteryRule& rule, PowerQuery query,
                                 PowerSource& watcher)
    : m_catalogue(catalogue), m_rule(rule), m_query(std::move(query)), m_watcher(watcher)
{}

// Prepares the run just as a backup would, to get a run id with its command line and archive, then
// finishes it at once as Deferred with the reason. Only a row recorded this way adds to
// m_deferred, so a row whose preparation raised is said on sayErr and not counted.
void BatteryDeferral::record(const ItemRowView& row, const QString& reason, const Say& sayOut,
                             const Say& sayErr)
{
    const QString label = row.key + QLatin1Char(' ') + oneLine(row.name);
    try {
        // The run is recorded as the backup it would have been (its command line, its archive), and ends
        // before anything is started.
        const BackupRunner::Prepared prepared =
            BackupRunner(m_catalogue)
                .prepare(BackupRowTexts{row.key, row.name, row.subItem(1), row.subItem(2), row.subItem(6)});
        RunEnd end;
        end.state = RunState::Deferred;
        end.ended = QDateTime::currentDateTimeUtc();
        end.reason = reason;
        RunJournal(m_catalogue.store()).finishRun(prepared.runId, end);
        ++m_deferred;
        RunRecord shown;
        shown.end = end;
        sayOut(QStringLiteral("%1: %2\n").arg(label, RunSummary::text(shown)));
    } catch (const VostralError& error) {
        // The make-up run meets the same refusal and reports it as a run would.
        sayErr(QStringLiteral("vostral: %1\n").arg(oneLine(error.description())));
    }
}

bool BatteryDeferral::waitForPower(const QList<ItemRowView>& rows, const Say& sayOut, const Say& sayErr)
{
    // Both are reset for each wait, so deferredCount() tells of this wait alone, and a stop() that
    // came before this call has no effect on it.
    m_deferred = 0;
    m_stopped = false;
    // The power is asked once here; an empty reason lets the run go on at once, with nothing
    // recorded or said.
    const QString reason = m_rule.holdsBack(m_query());
    if (reason.isEmpty())
        return true;

    for (const ItemRowView& row : rows)
        record(row, reason, sayOut, sayErr);
    sayOut(QStringLiteral("Waiting for the power to come back (on mains, or the battery at %1 % or more) "
                          "to make up %2.\n")
               .arg(m_rule.minimum)
               .arg(m_deferred == 1 ? QStringLiteral("1 deferred item")
                                    : QStringLiteral("%1 deferred items").arg(m_deferred)));

    QEventLoop loop;
    bool back = false;
    // Asks the power again and quits the loop only when the rule no longer holds back. It captures
    // locals by reference, so it must not run after this call returns.
    const auto ask = [&] {
        if (!m_rule.holdsBack(m_query()).isEmpty())
            return;
        back = true;
        loop.quit();
    };
    // Queued, so ask() runs from the loop's own event handling and not inside the watcher's
    // signal.
    const QMetaObject::Connection changed =
        QObject::connect(&m_watcher, &PowerSource::mayHaveChanged, &loop, ask, Qt::QueuedConnection);
    // Lets stop() quit this loop. It is cleared again before returning, since it refers to the
    // local loop.
    m_stop = [&] { loop.quit(); };
    m_watcher.watch();
    // The power may have come back between the first question and the watch.
    ask();
    // Either may already hold here: ask() found the power back, or stop() came during watch().
    // Without this check exec() would wait for a change that has already come.
    if (!back && !m_stopped)
        loop.exec();
    QObject::disconnect(changed);
    m_stop = nullptr;
    if (back)
        sayOut(QStringLiteral("The power is back: making up the deferred items.\n"));
    // Power back followed by a stop still says the power is back, but returns false.
    return back && !m_stopped;
}

void BatteryDeferral::stop()
{
    m_stopped = true;
    if (m_stop)
        m_stop();
}
