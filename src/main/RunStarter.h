// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class Catalogue;
class ItemListView;
class QWidget;
class RunMonitor;

/// Starts what the main window runs for its items: the backup and the verify of the selected item
/// (supervised, without waiting for them), its restore, and the backups of a group or of every item in a
/// process of their own. A run that cannot be started or recorded is said so; the outcome of one that
/// starts reaches the rows through the journal, which is looked at at once.
class RunStarter
{
public:
    /// Shows a text in the window's status panel.
    using StatusText = std::function<void(const QString&)>;

    /// `owner` owns the message boxes and the windows opened.
    RunStarter(Catalogue& catalogue, ItemListView& list, RunMonitor& runs, QWidget* owner, StatusText status);

    void backupItem();
    void verifyItem();
    void restoreItem();
    /// Backs up the items of one group, chosen in a list.
    void backupGroup();
    void backupAll();

private:
    /// Starts the backups of a group (every item for none) in a process of their own; the runs reach the
    /// rows through the journal.
    void startBatch(const QString& group, const QString& command);

    Catalogue& m_catalogue;
    ItemListView& m_list;
    RunMonitor& m_runs;
    QWidget* m_owner;
    StatusText m_status;
};
