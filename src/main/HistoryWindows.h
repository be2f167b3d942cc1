// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPointer>

#include <optional>

class Catalogue;
class QWidget;
class RunMonitor;
class frmHistory;

/// The History windows a main window has open: at most one per item and one of every item, each following
/// the runs through the window's monitor. They go when the main window closes.
class HistoryWindows
{
public:
    HistoryWindows(Catalogue& catalogue, RunMonitor* runs, QWidget* owner);

    /// Brings the open window of one item (or of all, for none) to the front; none when it is not open.
    frmHistory* raise(std::optional<qint64> itemId);
    /// Opens a new window of one item, named `itemName` in its title, or of all; it is deleted when closed.
    frmHistory* open(std::optional<qint64> itemId, const QString& itemName);
    void closeAll();

private:
    Catalogue& m_catalogue;
    RunMonitor* m_runs;
    QWidget* m_owner;
    QList<QPointer<frmHistory>> m_windows;
};
