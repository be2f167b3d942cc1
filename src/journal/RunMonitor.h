// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journal/RunRecord.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>

class RunJournal;
class Store;
class QTimer;

/// Watches the journal for runs that start, change or end, whichever process made the change: a few
/// times a second it asks the catalogue file whether another connection has changed it (a question that
/// costs next to nothing when nothing has changed), and reads only what changed. While runs are open it
/// also checks that their supervisors live, and marks those whose supervisor is gone as interrupted.
class RunMonitor : public QObject
{
    Q_OBJECT

public:
    explicit RunMonitor(Store& store, QObject* parent = nullptr);

    /// The newest run of each item, as they stand now; the monitor reports changes from here on.
    QList<RunRecord> latestRuns();
    /// How each item with runs stands now (its last backup and verify); changes are reported from here on.
    QList<ItemRuns> latestItemRuns();
    /// The start of each item's latest backup that wrote its archive (whole or in part), by item ID.
    QHash<qint64, QDateTime> lastWrittenBackups();
    /// Starts checking every `intervalMs` milliseconds.
    void start(int intervalMs = 500);
    void stop();

public slots:
    /// Checks now. `force` reads the changes even when no other connection has written (after this
    /// process wrote to the journal itself).
    void poll(bool force = false);

signals:
    /// A run was recorded or changed.
    void runChanged(const RunRecord& run);
    /// A run of the item was recorded or changed: how the item stands now.
    void itemRunsChanged(const ItemRuns& runs);
    /// A run's end changed the item's DATE and TIME: these are the texts the record now holds.
    void itemStamped(qint64 itemId, const QString& dateText, const QString& timeText);

private:
    void check(bool force);
    /// Settles abandoned runs and takes the journal's state as the point changes are reported from.
    void begin(RunJournal& journal);

    Store& m_store;
    QTimer* m_timer;
    qint64 m_dataVersion = -1;
    qint64 m_lastChange = 0;
    QSet<qint64> m_open;
};
