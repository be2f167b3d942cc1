// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/RunMonitor.h"

#include "journal/RunJournal.h"
#include "platform/VostralError.h"
#include "store/Store.h"

#include <QTimer>

#include <cstdio>

// The timer's ticks call poll(false), so a scheduled check reads the journal only when its data
// version has moved or settling reports runs.
RunMonitor::RunMonitor(Store& store, QObject* parent)
    : QObject(parent), m_store(store), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, [this] { poll(false); });
}

void RunMonitor::begin(RunJournal& journal)
{
    // The baseline below is taken after settling, so the runs settled here are not reported again
    // as changes by the next check.
    journal.settleAbandonedRuns();
    m_dataVersion = journal.dataVersion();
    m_lastChange = journal.lastChange();
    // The open set is rebuilt from scratch because begin runs again on every latestRuns or
    // latestItemRuns call.
    m_open.clear();
    for (const RunRecord& run : journal.latestRunPerItem())
        if (isOpen(run.end.state))
            m_open.insert(run.id);
}

QList<RunRecord> RunMonitor::latestRuns()
{
    // Each call reads through a fresh RunJournal over the shared store and resets the point from
    // which changes are reported.
    RunJournal journal(m_store);
    begin(journal);
    return journal.latestRunPerItem();
}

QList<ItemRuns> RunMonitor::latestItemRuns()
{
    RunJournal journal(m_store);
    begin(journal);
    return journal.latestItemRuns();
}

QHash<qint64, QDateTime> RunMonitor::lastWrittenBackups()
{
    return RunJournal(m_store).lastWrittenBackups();
}

void RunMonitor::start(int intervalMs)
{
    m_timer->start(intervalMs);
}

void RunMonitor::stop()
{
    m_timer->stop();
}

void RunMonitor::poll(bool force)
{
    // A catalogue that is busy or gone for a moment is asked again at the next tick; the window goes on.
    try {
        check(force);
    } catch (const VostralError& error) {
        std::fprintf(stderr, "vostral: the run journal could not be read: %s\n",
                     qPrintable(error.description()));
    }
}

void RunMonitor::check(bool force)
{
    // With the store closed nothing is read, and the version, change number and open set keep
    // their values for a later tick.
    if (!m_store.isOpen())
        return;
    RunJournal journal(m_store);
    const qint64 version = journal.dataVersion();
    // The version is stored even when unchanged, so each tick compares with the one before it.
    bool changed = force || version != m_dataVersion;
    m_dataVersion = version;
    // The supervisor check is asked only while some run is known open; with none open this costs
    // nothing.
    const QList<qint64> settled = m_open.isEmpty() ? QList<qint64>() : journal.settleAbandonedRuns();
    if (!settled.isEmpty())
        changed = true;
    // Where they could not be written as interrupted (a catalogue that can only be read) their change
    // number stays, so they are reported here.
    QList<qint64> items;
    if (m_store.isReadOnly())
        for (const qint64 id : settled)
            if (const auto run = journal.run(id)) {
                // Once no other run is open, removing these ids stops later ticks from asking to
                // settle again.
                m_open.remove(id);
                if (!items.contains(run->itemId))
                    items << run->itemId;
                emit runChanged(*run);
            }
    if (!changed)
        return;

    // m_lastChange is raised to the highest change seen, so the next check reads only rows changed
    // after this batch.
    for (const RunRecord& run : journal.changedSince(m_lastChange)) {
        if (!items.contains(run.itemId))
            items << run.itemId;
        m_lastChange = std::max(m_lastChange, run.change);
        if (isOpen(run.end.state))
            m_open.insert(run.id);
        else
            m_open.remove(run.id);
        emit runChanged(run);
        // Only a backup that wrote its archive, wholly or in part, restamps the item; a missing
        // date or time is sent as a single space.
        if (run.kind == RunKind::Backup && wroteArchive(run.end.state))
            if (const auto stamp = m_store.itemStamp(run.itemId))
                emit itemStamped(run.itemId, stamp->date.value_or(QStringLiteral(" ")),
                                 stamp->time.value_or(QStringLiteral(" ")));
    }
    // Each affected item is reported once, after all of its runChanged signals, so listeners see
    // its settled standing.
    for (const qint64 item : std::as_const(items))
        emit itemRunsChanged(journal.itemRuns(item));
}
